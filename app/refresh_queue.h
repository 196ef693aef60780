#pragma once
// Topics refreshed one at a time, a gap between one refresh's end and the next one's start, so a
// site is never asked for two topics at once or in a quick row. Each refresh runs on a thread of
// its own with its own connection to the library (TLibraryLoad); the queue, its progress and
// its end live on the main thread. Stop ends the refresh in flight before its next request and
// starts no other.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A site is asked for one topic at a time, at least this long after the one before.
inline constexpr int kRefreshGapMs = 1000;

struct TRefreshTask {
    std::int64_t Id = 0;
    std::string Url;
    std::string Title;
    bool Whole = false;  // read the whole topic again rather than its new pages only
};

struct TQueuedRefreshOutcome {
    bool Done = false;        // the topic's first page came and it is still a topic
    std::int64_t Gained = 0;  // posts the stored topic gained
    std::string Problem;      // what went wrong, for the reader (empty: nothing)
};

// Set by the queue's Stop; the refresh in flight hooks its own stop into it.
class TStopSwitch {
  public:
    void Stop();
    bool Stopped() const;
    // `hook` runs at once when already stopped, else when Stop comes; it must not call back
    // into the switch. OnStop({}) returns only once a running hook is done.
    void OnStop(std::function<void()> hook);

  private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::function<void()> hook_;
};

// One refresh, run on a worker thread.
using TRefresher = std::function<TQueuedRefreshOutcome(const TRefreshTask&, TStopSwitch&)>;
// The refresh of the library at `libraryPath` with Tovalin's client.
TRefresher LibraryRefresher(std::string libraryPath);

class TRefreshQueue : public QObject {
    Q_OBJECT
  public:
    TRefreshQueue(TRefresher refresher, QObject* parent = nullptr);
    ~TRefreshQueue() override;

    // Starts the tasks (ignored while a run is going on: one run at a time).
    void Start(std::vector<TRefreshTask> tasks);
    void Stop();
    bool Running() const { return running_; }

    // How the queue waits before the next refresh; tests record the gaps and go on at once.
    std::function<void(int ms, std::function<void()> then)> Wait;

    // Before each refresh: how many are done, of how many, and which starts now.
    std::function<void(std::size_t done, std::size_t total, const TRefreshTask& task)> OnStarted;
    // After each refresh.
    std::function<void(const TRefreshTask& task, const TQueuedRefreshOutcome& outcome)> OnRefreshed;
    // The run is over (all done, or stopped): the topics that gained posts.
    std::function<void(const std::vector<TRefreshTask>& gained, bool stopped)> OnFinished;

  private:
    void Next();
    void Finish();

    TRefresher refresher_;
    std::vector<TRefreshTask> tasks_;
    std::vector<TRefreshTask> gained_;
    std::size_t next_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    int run_ = 0;  // which run a wait belongs to
    std::shared_ptr<TStopSwitch> current_;
    // Shared with the refresh threads: null once the queue is gone.
    struct Link {
        std::mutex mutex;
        TRefreshQueue* queue = nullptr;
    };
    std::shared_ptr<Link> link_;
};
