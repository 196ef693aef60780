/*
 * Runs topic refreshes one after another, each on its own detached thread, and handles their
 * results on the queue's thread. Start takes the task list and Next launches the refresher with a
 * fresh TStopSwitch. The thread posts its outcome back through the shared Link, whose mutex and
 * queue pointer keep a destroyed queue from being reached. After each result, Wait delays the next
 * task by kRefreshGapMs unless the run is stopping or done; Finish then passes OnFinished the
 * tasks that gained posts. The default refresher opens the library, respects a site's pause, runs
 * a TLibraryLoad and turns its result into one problem text.
 */
#include "app/refresh_queue.h"

#include <QMetaObject>
#include <exception>
#include <thread>
#include <utility>

#include "app/run_later.h"
#include "library/library.h"
#include "library/library_file.h"
#include "library/library_load.h"
#include "net/net_http.h"
#include "net/net_reader_setup.h"
#include "worker/page_fetch.h"

// The hook runs under the lock: once OnStop({}) has returned, no hook is running, and the load
// it points to may go.
void TStopSwitch::Stop() {
    // stopped_ is set before the hook runs, so a hook installed later through OnStop still sees
    // the stop.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (hook_) {
        hook_();
    }
}

bool TStopSwitch::Stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

// If Stop already came, the new hook runs at once, so a load registered after a stop is stopped
// too; passing {} clears the hook.
void TStopSwitch::OnStop(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
    if (stopped_ && hook_) {
        hook_();
    }
}

namespace {

TQueuedRefreshOutcome Refresh(const std::string& path, const TRefreshTask& task,
                              TStopSwitch& stop) {
    TQueuedRefreshOutcome outcome;
    std::unique_ptr<TLibrary> library;
    try {
        library = std::make_unique<TLibrary>(OpenLibrary(path).Db);
        // A pause that ends after now returns before any fetch, with Done false and the site named
        // in Problem.
        if (const auto until = library->PausedUntil(SiteOf(task.Url));
            until && *until > UnixNow()) {
            outcome.Problem = SiteOf(task.Url) + " 要求暂缓访问，这次不刷新";
            return outcome;
        }
    } catch (const std::exception& e) {
        outcome.Problem = e.what();
        return outcome;
    }
    TLibraryLoad load(library.get(), path, task.Url, task.Whole);
    // The hook holds load by reference; clearing it with OnStop({}) before load goes out of scope
    // means no Stop can reach a destroyed load.
    stop.OnStop([&load] { load.Stop(); });
    TLibraryLoadResult result;
    try {
        tovalin::net::TNetHTTP http;
        tovalin::net::ConfigureForReading(http);
        TLibraryClient client;
        client.Get = [&http](const std::string& address) { return GetPage(http, address); };
        client.LastAddress = [&http] { return http.LastAddress(); };
        client.RetryAfter = [&http] { return http.Response().Headers.Value("Retry-After"); };
        result = load.Run(client);
    } catch (const std::exception& e) {
        outcome.Problem = e.what();
    }
    stop.OnStop({});
    // Done needs a fetched page that is still a topic. Problem keeps the first reason found, in
    // this order: an exception, a pause, nothing fetched, not a topic, pages given up. The
    // storer's messages follow, joined by the separator.
    outcome.Done = result.Fetched && result.IsTopic;
    outcome.Gained = result.PostsGained;
    if (outcome.Problem.empty()) {
        if (result.PausedSeconds) {
            outcome.Problem = result.PausedSite + " 要求暂缓访问 " +
                              std::to_string(*result.PausedSeconds) + " 秒";
        } else if (!result.Fetched) {
            outcome.Problem = result.PagesGivenUp.empty() ? std::string("没有回应")
                                                          : result.PagesGivenUp.front().Reason;
        } else if (!result.IsTopic) {
            outcome.Problem = "已不是话题页，保存的内容没有改动";
        } else if (!result.PagesGivenUp.empty()) {
            outcome.Problem = "有页面没有取到：" + result.PagesGivenUp.front().Reason;
        }
    }
    for (const std::string& message : load.Storer().Messages()) {
        outcome.Problem += (outcome.Problem.empty() ? "" : "；") + message;
    }
    if (result.TopicId) {
        try {
            library->Shrink(*result.TopicId);
        } catch (const std::exception&) {
            // The limit is kept at the next store; the refresh itself is done.
        }
    }
    return outcome;
}

}  // namespace

TRefresher LibraryRefresher(std::string libraryPath) {
    return [path = std::move(libraryPath)](const TRefreshTask& task, TStopSwitch& stop) {
        return Refresh(path, task, stop);
    };
}

TRefreshQueue::TRefreshQueue(TRefresher refresher, QObject* parent)
    : QObject(parent), refresher_(std::move(refresher)), link_(std::make_shared<Link>()) {
    link_->queue = this;
    Wait = [this](int ms, std::function<void()> then) { RunLater(this, ms, std::move(then)); };
}

// The current refresh is stopped, then the queue pointer is cleared under the mutex. A thread
// finishing later finds it null and posts nothing.
TRefreshQueue::~TRefreshQueue() {
    if (current_) {
        current_->Stop();
    }
    std::lock_guard lock(link_->mutex);
    link_->queue = nullptr;
}

// A call while running is ignored. Raising run_ turns any wait left from an earlier run into a
// no-op.
void TRefreshQueue::Start(std::vector<TRefreshTask> tasks) {
    if (running_) {
        return;
    }
    tasks_ = std::move(tasks);
    gained_.clear();
    next_ = 0;
    stopping_ = false;
    running_ = true;
    ++run_;
    Next();
}

// While a refresh runs, Stop only flags and stops it, and the run ends when that thread's outcome
// arrives.
void TRefreshQueue::Stop() {
    if (!running_) {
        return;
    }
    stopping_ = true;
    if (current_) {
        current_->Stop();  // its end finishes the run
    } else {
        Finish();  // between two refreshes: the wait's end finds nothing to do
    }
}

// The current_ check keeps one refresh at a time, whether a wait or a result triggers Next.
void TRefreshQueue::Next() {
    if (!running_ || current_) {
        return;
    }
    if (stopping_ || next_ >= tasks_.size()) {
        Finish();
        return;
    }
    const TRefreshTask task = tasks_[next_];
    if (OnStarted) {
        OnStarted(next_, tasks_.size(), task);
    }
    current_ = std::make_shared<TStopSwitch>();
    // The thread gets its own copies of the task, the stop switch, the refresher and the link, and
    // is never joined.
    std::thread([task, stop = current_, refresher = refresher_, link = link_] {
        TQueuedRefreshOutcome outcome;
        try {
            outcome = refresher(task, *stop);
        } catch (const std::exception& e) {
            outcome.Problem = e.what();
        }
        // The lock is held through invokeMethod, so the destructor cannot clear the pointer
        // between this check and the post.
        std::lock_guard lock(link->mutex);
        if (link->queue == nullptr) {
            return;
        }
        TRefreshQueue* queue = link->queue;
        QMetaObject::invokeMethod(
            queue,
            [queue, task, outcome] {
                // This runs on the queue's thread, so current_, next_ and gained_ are only changed
                // there.
                queue->current_.reset();
                ++queue->next_;
                if (outcome.Gained > 0) {
                    queue->gained_.push_back(task);
                }
                if (queue->OnRefreshed) {
                    queue->OnRefreshed(task, outcome);
                }
                if (queue->stopping_ || queue->next_ >= queue->tasks_.size()) {
                    queue->Finish();
                    return;
                }
                // A wait left over from a stopped run must not start this run's next refresh.
                queue->Wait(kRefreshGapMs, [queue, run = queue->run_] {
                    // If the run was stopped and restarted, run_ is now 4: a wait from run 3 fires
                    // and does nothing.
                    if (run == queue->run_) {
                        queue->Next();
                    }
                });
            },
            Qt::QueuedConnection);
    }).detach();
}

// running_ makes a second call a no-op. After a Stop during the second of three tasks, OnFinished
// gets any earlier gains and stopped as true.
void TRefreshQueue::Finish() {
    if (!running_) {
        return;
    }
    running_ = false;
    const bool stopped = stopping_;
    if (OnFinished) {
        OnFinished(gained_, stopped);
    }
}
