/*
 * Refreshes one stored topic on a detached thread with its own library connection and HTTP client,
 * then hands the outcome to the caller's callback on that thread. The returned handle and the
 * thread share one TShared, guarded by its mutex. Stop sets its flag and reaches the load and
 * client only while the thread has them published there. The running counter rises in Start and
 * falls only after the callback returns.
 */
#include "app/stored_refresh.h"

#include <thread>
#include <utility>

#include "app/stored_topic_read.h"
#include "library/library_file.h"
#include "library/library_load.h"
#include "library/post_index.h"
#include "net/net_http.h"
#include "net/net_reader_setup.h"
#include "worker/page_fetch.h"

namespace {

// Counts refreshes whose threads have not yet finished; it rises before the thread starts, so
// Running never misses one that was just launched.
std::atomic<int> running{0};

}  // namespace

struct TStoredRefresh::TShared {
    std::mutex mutex;
    bool stopping = false;
    TLibraryLoad* load = nullptr;  // while it runs
    TNetHTTP* http = nullptr;
};

int TStoredRefresh::Running() {
    return running.load();
}

// A Stop that comes before the thread publishes its load still counts: the thread checks stopping
// under this same mutex before publishing.
void TStoredRefresh::Stop() {
    const std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    if (shared_->load != nullptr) {
        shared_->load->Stop();
    }
    if (shared_->http != nullptr) {
        shared_->http->Abort();
    }
}

std::shared_ptr<TStoredRefresh> TStoredRefresh::Start(std::string libraryPath, std::string address,
                                                      TLoadWaits waits, TDone done) {
    auto refresh = std::make_shared<TStoredRefresh>();
    refresh->shared_ = std::make_shared<TShared>();
    ++running;
    // The lambda captures only the shared state, not the handle, so dropping the returned handle
    // neither stops nor frees the running thread.
    std::thread([shared = refresh->shared_, libraryPath = std::move(libraryPath),
                 address = std::move(address), waits, done = std::move(done)] {
        TRefreshOutcome outcome;
        try {
            TLibrary library(OpenLibrary(libraryPath).Db);
            TNetHTTP http;
            ConfigureForReading(http);
            http.ReadTimeout = static_cast<int>(waits.ReadSilence.count());
            if (const auto until = library.PausedUntil(SiteOf(address))) {
                // The site asked to be left alone (429, 503): the stored copy is all there is.
                outcome.PausedUntil = until;
                done(std::move(outcome));
                --running;
                return;
            }
            TLibraryLoad load(&library, libraryPath, address, false);
            // Stop reaches the load and its client only while both live, however Run ends.
            struct TReachable {
                TShared& shared;
                ~TReachable() {
                    const std::lock_guard lock(shared.mutex);
                    shared.load = nullptr;
                    shared.http = nullptr;
                }
            };
            // Declared after http and load, so it is destroyed before them and clears the pointers
            // before either object dies, on a normal end or on an exception.
            const TReachable reachable{*shared};
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->stopping) {
                    load.Stop();
                }
                shared->load = &load;
                shared->http = &http;
            }
            TLibraryClient client;
            client.Get = [&http](const std::string& page) { return GetPage(http, page); };
            client.LastAddress = [&http] { return http.LastAddress(); };
            client.RetryAfter = [&http] { return http.Response().Headers.Value("Retry-After"); };
            const TLibraryLoadResult result = load.Run(client);
            {
                const std::lock_guard lock(shared->mutex);
                // Read after Run, so a Stop that arrives during the last request still marks the
                // outcome Stopped and skips the failure checks below.
                outcome.Stopped = shared->stopping;
            }
            outcome.LibraryMessages = load.Storer().Messages();
            if (!outcome.Stopped) {
                // A page that gave up after the first one came leaves the topic short of what
                // the site has: that is a failed refresh too, whatever it brought before.
                if (!result.PagesGivenUp.empty()) {
                    // Given-up pages outrank everything else: a topic whose third page gave up
                    // reports Failed with that page's reason, even though it was fetched.
                    outcome.Failed = true;
                    outcome.Reason = result.PagesGivenUp.front().Reason;
                } else if (!result.Fetched) {
                    outcome.Failed = true;
                } else if (!result.IsTopic) {
                    outcome.NoTopic = true;
                }
                if (result.IsTopic && result.TopicId) {
                    outcome.Gained = result.PostsGained;
                    if (outcome.Gained > 0) {
                        outcome.Replies = ReadStoredReplies(library, *result.TopicId);
                        // The new posts become searchable now; should the file refuse the
                        // write, the next search indexes them before it looks.
                        try {
                            // The exception is swallowed so that a failed index write does not
                            // discard the Gained count and Replies already filled in.
                            IndexStoredPosts(library.Db());
                        } catch (const std::exception&) {
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            // Fields set before the throw stay in the outcome; only Failed and the message are
            // added.
            outcome.LibraryMessages.emplace_back(e.what());
            outcome.Failed = true;
        }
        done(std::move(outcome));
        // Lowered after done returns, so Running still counts a refresh whose callback is in
        // progress.
        --running;
    }).detach();
    return refresh;
}
