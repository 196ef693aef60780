#include "library/picture_keeper.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "library/library.h"
#include "library/library_file.h"
#include "library/library_pictures.h"
#include "net/net_http.h"
#include "net/net_reader_setup.h"

namespace {

// Idle sessions kept for the next pictures; more at once are made and dropped after use. The
// view fetches a few pictures at a time.
constexpr std::size_t kKeptSessions = 4;
// Pictures waiting for their topic to be stored hold at most this much memory; more are shown
// and not kept. A post's pictures are a few MB.
constexpr std::size_t kMaxWaitingBytes = 64u << 20;
// How often the library is asked whether the waiting pictures' topics have arrived.
constexpr std::chrono::milliseconds kWaitingLook{500};

}  // namespace

struct TPictureKeeper::Session {
    std::unique_ptr<TNetHTTP> http;
    std::unique_ptr<TLibrary> library;
    bool libraryTried = false;
};

TPictureKeeper::TPictureKeeper(std::string libraryPath, TLoadWaits waits)
    : libraryPath_(std::move(libraryPath)), waits_(waits) {}

TPictureKeeper::~TPictureKeeper() {
    Stop();
    if (storer_.joinable()) {
        storer_.join();
    }
}

void TPictureKeeper::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    wake_.notify_all();
    for (Session* session : busy_) {
        if (session->http) {
            session->http->Abort();
        }
    }
}

std::unique_ptr<TPictureKeeper::Session> TPictureKeeper::Take() {
    std::unique_ptr<Session> session;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            session = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    if (!session) {
        session = std::make_unique<Session>();
    }
    if (!session->http) {
        session->http = std::make_unique<TNetHTTP>();
        ConfigureForReading(*session->http);  // https, redirects: as a page is read
        session->http->ReadTimeout = static_cast<int>(waits_.ReadSilence.count());
        // A picture request tells its host no more than the engine's did: no cookie, no referrer.
        session->http->AllowCookies = false;
    }
    std::lock_guard lock(mutex_);
    if (stopped_) {
        session->http->Abort();
    }
    busy_.push_back(session.get());
    return session;
}

void TPictureKeeper::Give(std::unique_ptr<Session> session) {
    std::lock_guard lock(mutex_);
    busy_.erase(std::find(busy_.begin(), busy_.end(), session.get()));
    if (!stopped_ && idle_.size() < kKeptSessions) {
        idle_.push_back(std::move(session));
    }
}

TPictureFetch TPictureKeeper::Picture(const std::string& topic, const std::string& address) {
    std::promise<TPictureFetch> promise;
    const auto key = std::make_pair(topic, address);
    {
        std::unique_lock lock(mutex_);
        if (stopped_) {
            TPictureFetch refused;
            refused.Problem = "the window is closing";
            return refused;
        }
        if (const auto found = inFlight_.find(key); found != inFlight_.end()) {
            std::shared_future<TPictureFetch> other = found->second;
            lock.unlock();
            return other.get();
        }
        inFlight_.emplace(key, promise.get_future().share());
    }
    TPictureFetch result;
    std::unique_ptr<Session> session;
    try {
        session = Take();
        result = Serve(*session, topic, address);
    } catch (const std::exception& e) {
        result = {};
        result.Problem = e.what();  // out of memory, or a thread that could not start
    }
    if (session) {
        Give(std::move(session));
    }
    promise.set_value(result);
    std::lock_guard lock(mutex_);
    inFlight_.erase(key);
    return result;
}

TPictureFetch TPictureKeeper::Serve(Session& session, const std::string& topic,
                                    const std::string& address) {
    if (!IsPictureWebAddress(address)) {
        TPictureFetch refused;
        refused.Problem = "not a web address";
        return refused;
    }
    if (!session.libraryTried && !libraryPath_.empty()) {
        session.libraryTried = true;
        try {
            session.library = std::make_unique<TLibrary>(OpenLibrary(libraryPath_).Db);
        } catch (const std::exception&) {
            // The window says what is wrong with its library; its pictures still show.
        }
    }
    // The library's answers; a failing library (full, locked for long, damaged) is left alone
    // for this session, and the picture is fetched and shown all the same.
    const auto topicId = [&]() -> std::optional<std::int64_t> {
        try {
            return session.library ? session.library->Find(topic) : std::nullopt;
        } catch (const std::exception&) {
            session.library.reset();
            return std::nullopt;
        }
    };
    if (const std::optional<std::int64_t> id = topicId()) {
        try {
            if (std::optional<TStoredPicture> stored =
                    StoredPicture(*session.library, *id, address)) {
                TPictureFetch kept;
                kept.MediaType = std::move(stored->MediaType);
                kept.Bytes = std::move(stored->Bytes);
                return kept;
            }
        } catch (const std::exception&) {
            session.library.reset();
        }
    }
    TPictureFetch fetched = FetchPicture(*session.http, address, waits_.Page);
    if (fetched.ClientSpent) {
        std::lock_guard lock(mutex_);
        session.http.reset();  // its abort is for good: the next Take makes a new one
    }
    if (!fetched.Problem.empty()) {
        return fetched;
    }
    // Asked again after the fetch: the load that shows the topic may have stored it meanwhile.
    if (const std::optional<std::int64_t> id = topicId()) {
        try {
            StorePicture(*session.library, *id, address, fetched.MediaType, fetched.Bytes);
        } catch (const std::exception&) {
            session.library.reset();  // shown now, fetched again next time
        }
    } else if (session.library) {
        KeepWhenKnown(topic, address, fetched);
    }
    return fetched;
}

void TPictureKeeper::KeepWhenKnown(const std::string& topic, const std::string& address,
                                   const TPictureFetch& picture) {
    std::lock_guard lock(mutex_);
    if (stopped_ || waitingBytes_ + picture.Bytes.size() > kMaxWaitingBytes) {
        return;
    }
    // A load stores its first page within its page wait, or never does.
    waiting_.push_back({topic, address, picture, std::chrono::steady_clock::now() + waits_.Page});
    waitingBytes_ += picture.Bytes.size();
    if (!storerRunning_) {
        if (storer_.joinable()) {
            storer_.join();  // it has ended its work; it only returns
        }
        storerRunning_ = true;
        storer_ = std::thread([this] { StoreWaiting(); });
    }
}

void TPictureKeeper::StoreWaiting() {
    std::unique_ptr<TLibrary> library;
    std::unique_lock lock(mutex_);
    while (!stopped_ && !waiting_.empty()) {
        wake_.wait_for(lock, kWaitingLook, [this] { return stopped_; });
        if (stopped_) {
            break;
        }
        std::vector<Waiting> round = std::move(waiting_);
        waiting_.clear();
        lock.unlock();
        std::vector<Waiting> still;
        std::size_t stored = 0;
        for (Waiting& picture : round) {
            try {
                if (!library) {
                    library = std::make_unique<TLibrary>(OpenLibrary(libraryPath_).Db);
                }
                if (const std::optional<std::int64_t> id = library->Find(picture.Topic)) {
                    StorePicture(*library, *id, picture.Address, picture.Picture.MediaType,
                                 picture.Picture.Bytes);
                    stored += picture.Picture.Bytes.size();
                    continue;
                }
            } catch (const std::exception&) {
                library.reset();  // asked again next round
            }
            if (std::chrono::steady_clock::now() < picture.Until) {
                still.push_back(std::move(picture));
            } else {
                stored += picture.Picture.Bytes.size();  // given up on
            }
        }
        lock.lock();
        waitingBytes_ -= stored;
        for (Waiting& picture : still) {
            waiting_.push_back(std::move(picture));
        }
    }
    waiting_.clear();
    waitingBytes_ = 0;
    storerRunning_ = false;  // the next picture that waits starts the thread again
}
