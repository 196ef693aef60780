#pragma once
// The worker thread of one topic load. It runs the loader on its own thread with its own HTTP
// client and reaches the window only through synchronised steps: every hook it is given runs on
// the thread of the window while the worker waits. The thread is started by its constructor,
// never awaited, and deletes itself when the load ends.
//
// The newest load wins: once a newer TMyThread has been created, an older load runs none of its
// hooks any more (no list, starter values, opening post or status reach the window), its
// connection is shut down so a read it is blocked in ends, and it stops at its next step.

#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "topic/load_waits.h"
#include "topic/topic_loader.h"
#include "worker/worker_thread.h"

// Something that follows a load on its worker thread, beside the window's steps (the window's
// library stores each page there, off the main thread). It is made on the worker thread when the
// load starts and destroyed there when the load ends.
class TLoadFollower {
  public:
    virtual ~TLoadFollower() = default;
    // Wraps the load's getter and hooks before the loader starts; the hooks it is given run the
    // window's steps (synchronised), so work done before calling them stays on the worker.
    // `lastAddress` tells where the last body came from, after redirects.
    virtual void Wrap(TPageGetter& get, TTopicLoaderHooks& hooks,
                      std::function<std::string()> lastAddress) = 0;
};
using TLoadFollowerMaker = std::function<std::unique_ptr<TLoadFollower>()>;

class TMyThread final : public TWorkerThread {
    Q_OBJECT
  public:
    // Starts the load at once. `window` is the object whose thread runs the hooks; a window that
    // is gone ends the load as a newer load would. `waits` bounds how long the site is waited for.
    TMyThread(QObject* window, TTopicLoaderHooks steps, TLoadWaits waits = {},
              TLoadFollowerMaker follower = {});

    // The load itself, on the worker thread.
    void Execute() override;

    // True once a newer load has started (any thread may ask).
    bool Superseded() const;

    // Every load started so far is superseded, as if a newer one had started (the window shows
    // something that needs no load: a stored topic). Main thread only.
    static void SupersedeAll();

    // Workers still running in this process (for orderly test shutdown).
    static int Running();

  protected:
    void CheckStep() override;

  private:
    // Raises ELoadStopped when a newer load has started.
    void StopIfSuperseded() const;

    QPointer<QObject> window_;
    TTopicLoaderHooks steps_;
    TLoadWaits waits_;
    TLoadFollowerMaker follower_;
    // This load's number; a newer load has a larger one.
    const std::uint64_t load_;
    static std::atomic<int> running_;
};
