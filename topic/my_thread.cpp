#include "topic/my_thread.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "net/net_http.h"
#include "net/net_reader_setup.h"
#include "worker/page_fetch.h"

namespace {

// The number of the newest load. Raised on the main thread only, when a load is created, so a
// step that checks it on the main thread cannot race with a newer load's start.
std::atomic<std::uint64_t> newestLoad{0};

// The HTTP clients of the loads that are fetching, by load number, so a newer load can shut
// their connections down. A client is in here only while its load holds it.
std::mutex clientsLock;
std::map<std::uint64_t, TNetHTTP*>& Clients() {
    static std::map<std::uint64_t, TNetHTTP*> clients;
    return clients;
}

}  // namespace

std::atomic<int> TMyThread::running_{0};

namespace {

// Ends the read every load older than `newest` may be blocked in; its next step then sees that
// it was superseded.
void AbortOlderThan(std::uint64_t newest) {
    const std::lock_guard<std::mutex> lock(clientsLock);
    for (const auto& [load, client] : Clients()) {
        if (load < newest) {
            client->Abort();
        }
    }
}

}  // namespace

TMyThread::TMyThread(QObject* window, TTopicLoaderHooks steps, TLoadWaits waits,
                     TLoadFollowerMaker follower)
    : TWorkerThread(running_),
      window_(window),
      steps_(std::move(steps)),
      waits_(waits),
      follower_(std::move(follower)),
      load_(++newestLoad) {
    AbortOlderThan(load_);
    StartDetached();
}

void TMyThread::SupersedeAll() {
    AbortOlderThan(++newestLoad + 1);
}

int TMyThread::Running() {
    return running_.load();
}

bool TMyThread::Superseded() const {
    return newestLoad.load() != load_;
}

void TMyThread::StopIfSuperseded() const {
    if (Superseded()) {
        throw ELoadStopped();
    }
}

void TMyThread::CheckStep() {
    // On the main thread, right before a step: nothing of a load that lost its window or was
    // superseded reaches the window.
    if (window_.isNull() || Superseded()) {
        throw ELoadStopped();
    }
}

void TMyThread::Execute() {
    // The client is created on this thread and serves every request of the load, unless a page
    // ran out of time: its abort is for good, so the next request gets a fresh client.
    const auto newClient = [this] {
        auto client = std::make_unique<TNetHTTP>();
        ConfigureForReading(*client);
        client->ReadTimeout = static_cast<int>(waits_.ReadSilence.count());
        return client;
    };
    std::unique_ptr<TNetHTTP> http = newClient();
    struct Registration {
        std::uint64_t load;
        ~Registration() {
            const std::lock_guard<std::mutex> lock(clientsLock);
            Clients().erase(load);
        }
    };
    {
        const std::lock_guard<std::mutex> lock(clientsLock);
        // A newer load that started before this thread got here found no client to shut down.
        StopIfSuperseded();
        Clients()[load_] = http.get();
    }
    const Registration registration{load_};

    // Runs on the page's watch thread: the client is reached through the registry, under its
    // lock, since the load may be replacing it.
    std::atomic<bool> timedOut{false};
    const auto interrupt = [this, &timedOut] {
        timedOut = true;
        const std::lock_guard<std::mutex> lock(clientsLock);
        if (const auto found = Clients().find(load_); found != Clients().end()) {
            found->second->Abort();
        }
    };

    // A read that ends because a newer load shut the connection down is no failed try: the
    // load stops there.
    const TPageGetter get = [this, &http, &timedOut, &newClient](const std::string& address) {
        if (timedOut.exchange(false)) {
            std::unique_ptr<TNetHTTP> fresh = newClient();
            const std::lock_guard<std::mutex> lock(clientsLock);
            Clients()[load_] = fresh.get();
            http.swap(fresh);  // the aborted one goes at the end of this block, unregistered
        }
        StopIfSuperseded();
        TPageBody body;
        try {
            body = GetPage(*http, address);
        } catch (...) {
            StopIfSuperseded();
            throw;
        }
        StopIfSuperseded();
        return body;
    };

    TTopicLoaderHooks hooks;
    hooks.ReadAddress = Synchronized(steps_.ReadAddress);
    hooks.ShowStarterPost = Synchronized(steps_.ShowStarterPost);
    hooks.PublishPosts = Synchronized(steps_.PublishPosts);
    hooks.StarterFound = Synchronized(steps_.StarterFound);
    hooks.TitleFound = Synchronized(steps_.TitleFound);
    hooks.PageFetched = Synchronized(steps_.PageFetched);
    hooks.PageGaveUp = Synchronized(steps_.PageGaveUp);
    hooks.PageMalformed = Synchronized(steps_.PageMalformed);
    hooks.PageCutShort = Synchronized(steps_.PageCutShort);
    hooks.LoadEnded = Synchronized(steps_.LoadEnded);
    hooks.TryStarted = Synchronized(steps_.TryStarted);
    // The follower goes before the loader's end, on this thread.
    std::unique_ptr<TLoadFollower> follower = follower_ ? follower_() : nullptr;
    TPageGetter followedGet = get;
    if (follower) {
        follower->Wrap(followedGet, hooks, [&http] { return http->LastAddress(); });
    }
    TTopicLoader loader(followedGet, std::move(hooks));
    if (waits_.Page.count() > 0) {
        loader.LimitPageWait(waits_.Page, interrupt);
    }
    loader.Execute();
}
