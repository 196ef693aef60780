// A page's whole wait: once its limit has passed the try under way is interrupted, no further
// try starts, and the page gives up with the wait's own reason. Without a limit nothing changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "topic/topic_loader.h"
#include "worker/page_fetch.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A getter that hears nothing until it is interrupted, as a client blocked on a silent server.
class TSilentSite {
  public:
    std::string Get(const std::string&) {
        std::unique_lock lock(mutex_);
        ++tries;
        woken_.wait_for(lock, 10s, [this] { return interrupted_; });
        interrupted_ = false;
        throw std::runtime_error("aborted");
    }
    void Interrupt() {
        {
            const std::lock_guard lock(mutex_);
            interrupted_ = true;
            ++interrupts;
        }
        woken_.notify_all();
    }
    int tries = 0;
    int interrupts = 0;

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool interrupted_ = false;
};

TEST(PageWait, ASilentTryIsInterruptedAtTheLimitAndThePageGivesUp) {
    TSilentSite site;
    TPageWait wait;
    wait.Limit = 200ms;
    wait.Interrupt = [&] { site.Interrupt(); };
    std::vector<int> attempts;
    wait.TryStarted = [&](int attempt) { attempts.push_back(attempt); };
    const auto start = Clock::now();
    const TFetchResult result = FetchWithRetries([&](const std::string& a) { return site.Get(a); },
                                                 [] { return std::string("http://s/"); }, wait);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(result.Body);
    EXPECT_EQ(result.Reason.rfind(kPageWaitExceeded, 0), 0u) << result.Reason;
    EXPECT_EQ(site.tries, 1) << "a try started after the page's time was up";
    EXPECT_EQ(site.interrupts, 1);
    EXPECT_EQ(attempts, std::vector<int>{1});
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 2s);
}

// Tries that fail slowly are repeated until the time is up; each is told with its number; a
// failure that comes at once before the limit keeps its own reason.
TEST(PageWait, SlowFailuresRepeatUntilTheLimitAndQuickOnesKeepTheirReason) {
    std::vector<int> attempts;
    TPageWait wait;
    wait.Limit = 250ms;
    wait.Interrupt = [] {};
    wait.TryStarted = [&](int attempt) { attempts.push_back(attempt); };
    const TFetchResult slow = FetchWithRetries(
        [](const std::string&) -> std::string {
            std::this_thread::sleep_for(100ms);
            throw std::runtime_error("ENetReadTimeout: Read Timeout");
        },
        [] { return std::string("http://s/"); }, wait);
    // Three tries fit the limit on an idle machine, two on a busy one; never more, never one.
    ASSERT_GE(attempts.size(), 2u);
    ASSERT_LE(attempts.size(), 3u);
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        EXPECT_EQ(attempts[i], static_cast<int>(i) + 1);
    }
    EXPECT_EQ(slow.Reason.rfind(kPageWaitExceeded, 0), 0u) << slow.Reason;

    int tries = 0;
    const TFetchResult quick = FetchWithRetries(
        [&](const std::string&) -> std::string {
            ++tries;
            throw std::runtime_error("connection refused");
        },
        [] { return std::string("http://s/"); }, wait);
    EXPECT_EQ(tries, 1 + kMaxRepeats);
    EXPECT_EQ(quick.Reason, "connection refused");
}

// The loader bounds every page and tells which page and which try.
TEST(PageWait, TheLoaderBoundsEachPageAndTellsItsTries) {
    TSilentSite site;
    std::vector<std::pair<int, int>> tries;
    std::vector<std::string> gaveUp;
    TTopicLoaderHooks hooks;
    hooks.ReadAddress = [] { return std::string("http://s/t/1"); };
    hooks.TryStarted = [&](int page, int attempt) { tries.emplace_back(page, attempt); };
    hooks.PageGaveUp = [&](const std::string&, const std::string& reason) {
        gaveUp.push_back(reason);
    };
    TTopicLoader loader([&](const std::string& a) { return site.Get(a); }, hooks);
    loader.LimitPageWait(150ms, [&] { site.Interrupt(); });
    loader.Execute();
    EXPECT_EQ(tries, (std::vector<std::pair<int, int>>{{1, 1}}));
    ASSERT_EQ(gaveUp.size(), 1u);
    EXPECT_EQ(gaveUp[0].rfind(kPageWaitExceeded, 0), 0u) << gaveUp[0];
}

}  // namespace
