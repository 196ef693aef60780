/*
 * Runs the window's library on a thread of its own. The constructor starts Loop, which opens the
 * file, sends the outcome and the stored addresses to the main thread through TMainThreadPost, and
 * then runs posted jobs in order until the destructor sets ending_. State, known_, whenOpen_ and
 * refusalSaid_ are changed in calls run on the main thread. jobs_, positions_, positionsQueued_
 * and ending_ are shared with the loop under mutex_. Calls that the loop or a job sends back go
 * through main_, which Close silences before the thread is joined.
 */
#include "app/window_library.h"

#include <QMetaObject>
#include <utility>

#include "app/dialogs.h"
#include "app/stored_topic_read.h"
#include "library/library.h"
#include "library/library_file.h"

namespace {

// What the reader is told when the library refuses: what happened, then that reading goes on.
constexpr const char* kRefusedLead = "阅读库不能使用，阅读照常进行，但这次读到的内容不会保存：";
constexpr const char* kMovedLead = "阅读库的文件已损坏，已另存一旁，新的阅读库从空开始：";

}  // namespace

std::string WindowLibraryPath() {
    return LibraryPath(std::string());
}

// Posting while holding mutex_ means that once Close has returned, no further call gets through;
// every call after Close is dropped.
void TMainThreadPost::Run(std::function<void()> call) {
    const std::lock_guard lock(mutex_);
    if (receiver_ != nullptr) {
        // Queued to an object that is deleted before it runs, a call is dropped with it.
        QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
    }
}

void TMainThreadPost::Close() {
    const std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

// main_ targets this object, so the loop's queued calls run on this object's thread. OnRefused is
// set before the thread starts, because the loop may queue a refusal at once.
TWindowLibrary::TWindowLibrary(QObject* parent, std::string path)
    : QObject(parent), path_(std::move(path)), main_(std::make_shared<TMainThreadPost>(this)) {
    OnRefused = [](const QString& text) { Dialogs().showError(text); };
    thread_ = std::thread([this] { Loop(); });
}

// The order matters. Close comes first, so nothing the loop still sends reaches an object being
// destroyed. Then any running refresh is stopped. Then ending_ wakes the loop, which returns only
// once jobs_ is empty, so join waits for every job already posted.
TWindowLibrary::~TWindowLibrary() {
    main_->Close();
    StopRefresh();
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void TWindowLibrary::Loop() {
    std::unique_ptr<TLibrary> library;
    try {
        TOpenedLibrary opened = OpenLibrary(path_);
        for (const std::string& message : opened.Messages) {
            // Each message is said with kMovedLead, and refusalSaid_ is set so that a later
            // refusal is not said on top of it.
            main_->Run([this, message] {
                refusalSaid_ = true;
                OnRefused(QString::fromUtf8(kMovedLead) + QString::fromStdString(message));
            });
        }
        library = std::make_unique<TLibrary>(std::move(opened.Db));
        // The promise is set before the addresses are gathered. If StoredAddresses then throws,
        // library is already set, so the catch below does not set the promise a second time.
        openedPromise_.set_value(true);
        main_->Run([this, addresses = StoredAddresses(*library)] { Opened(true, addresses); });
    } catch (const std::exception& e) {
        if (library == nullptr) {
            openedPromise_.set_value(false);
        }
        main_->Run([this, reason = std::string(e.what())] {
            Refused(reason);
            // Opened(false) makes the state Unavailable, so Post drops every later job.
            Opened(false, {});
        });
    }
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(mutex_);
            // The loop wakes for a job or for the end; jobs still queued when ending_ is set run
            // first.
            wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return;  // ending, with everything handed in done
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Jobs posted while the file was still opening are taken off and dropped when opening
        // failed.
        if (library == nullptr) {
            continue;
        }
        try {
            job(*library);
        } catch (const std::exception& e) {
            // A failing job is reported, and the loop goes on with the next one.
            main_->Run([this, reason = std::string(e.what())] { Refused(reason); });
        }
    }
}

void TWindowLibrary::Opened(bool ok,
                            const std::vector<std::pair<std::string, std::int64_t>>& addresses) {
    // Called on the main thread from Loop. whenOpen_ is swapped out before the callbacks run, so
    // each one runs once.
    state_ = ok ? TState::Ready : TState::Unavailable;
    for (const auto& [address, id] : addresses) {
        known_.insert(QString::fromStdString(address), id);
    }
    for (const std::function<void()>& then : std::exchange(whenOpen_, {})) {
        then();
    }
}

void TWindowLibrary::WhenOpen(std::function<void()> then) {
    if (state_ == TState::Opening) {
        whenOpen_.push_back(std::move(then));
    } else {
        then();
    }
}

std::optional<std::int64_t> TWindowLibrary::Known(const QString& address) const {
    if (state_ != TState::Ready) {
        return std::nullopt;
    }
    // The lookup trims the address, while Learn and Opened insert keys as given. Before Ready,
    // every address is unknown.
    const auto found = known_.constFind(address.trimmed());
    if (found == known_.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void TWindowLibrary::Learn(const std::vector<std::string>& addresses, std::int64_t id) {
    for (const std::string& address : addresses) {
        if (!address.empty()) {
            known_.insert(QString::fromStdString(address), id);
        }
    }
}

void TWindowLibrary::Post(TJob job) {
    // An Unavailable library drops the job. While Opening, the job is queued and runs once Loop
    // has the library.
    if (state_ == TState::Unavailable) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void TWindowLibrary::NotePosition(const QString& address, int postIndex) {
    if (state_ == TState::Unavailable || address.isEmpty()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        positions_[address.toStdString()] = postIndex;
        // For example, NotePosition("a", 3) and then ("a", 5) before the job runs leave positions_
        // as {a: 5}. The second call finds positionsQueued_ set and returns, and the one job
        // writes 5.
        if (positionsQueued_) {
            return;  // the queued write takes this one too
        }
        positionsQueued_ = true;
    }
    Post([this](TLibrary& library) {
        std::map<std::string, int> positions;
        {
            const std::lock_guard lock(mutex_);
            // Taking the map and clearing positionsQueued_ under the same lock means a position
            // noted afterwards queues a fresh job. Addresses the library cannot find are skipped.
            positions.swap(positions_);
            positionsQueued_ = false;
        }
        for (const auto& [address, postIndex] : positions) {
            if (const std::optional<std::int64_t> id = library.Find(address)) {
                library.SetPosition(*id, LibraryPosition(postIndex));
            }
        }
    });
}

void TWindowLibrary::MovePositions(std::vector<std::pair<std::string, int>> positions,
                                   std::function<void()> done) {
    Post([this, positions = std::move(positions), done = std::move(done)](TLibrary& library) {
        for (const auto& [address, postIndex] : positions) {
            const std::optional<std::int64_t> id = library.Find(address);
            // A topic the reader has read through the library since keeps its own position.
            const std::optional<TStoredTopic> topic = id ? library.Topic(*id) : std::nullopt;
            // Only a stored topic with no ReadAt takes the remembered position; unknown addresses
            // are skipped.
            if (topic && !topic->ReadAt) {
                library.SetPosition(*id, LibraryPosition(postIndex));
            }
        }
        // done runs on the main thread after every position has been handled, unless Close has
        // already dropped it.
        main_->Run(done);
    });
}

void TWindowLibrary::Refused(const std::string& reason) {
    // A refusal is said once for the life of this object, whichever path reports it first.
    if (refusalSaid_) {
        return;
    }
    refusalSaid_ = true;
    OnRefused(QString::fromUtf8(kRefusedLead) + QString::fromStdString(reason));
}

void TWindowLibrary::SetRefreshStop(std::function<void()> stop) {
    // Any earlier stop runs first, so at most one refresh stop is held.
    StopRefresh();
    stopRefresh_ = std::move(stop);
}

void TWindowLibrary::StopRefresh() {
    if (stopRefresh_) {
        // exchange empties stopRefresh_ before the call, so a stop that leads back into
        // StopRefresh does not run twice.
        std::exchange(stopRefresh_, {})();
    }
}
