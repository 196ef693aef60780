#pragma once
// The whole wait for one page, repeats included, with an end: once it has passed, the try under
// way is ended from outside (the client's abort) and no further try starts. A read that hears
// nothing is bounded by the client's own read timeout; this bounds everything else too (a
// connect the platform keeps trying for minutes, a handshake fed one byte at a time, a server
// that answers each try just before the read timeout).

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// What a worker gives the fetch of one page about waiting.
struct TPageWait {
    // The most one page may take in all; zero leaves the page unbounded (the export bounds each
    // read by its --timeout and its repeats by its own rule).
    std::chrono::milliseconds Limit{0};
    // Ends the try under way, from another thread, once the limit has passed.
    std::function<void()> Interrupt;
    // Told before every try, 1 for the first (optional).
    std::function<void(int attempt)> TryStarted;
};

// The reason a page gives when its whole wait ran out (the status line says "服务器无响应").
inline constexpr const char* kPageWaitExceeded = "EPageWaitExceeded";

// Calls `interrupt` once `limit` has passed, on a thread of its own, unless it is destroyed
// first; its destructor returns only once that thread has ended, so the interrupt never runs
// after it.
class TDeadlineWatch {
  public:
    TDeadlineWatch(std::chrono::milliseconds limit, std::function<void()> interrupt);
    ~TDeadlineWatch();
    TDeadlineWatch(const TDeadlineWatch&) = delete;
    TDeadlineWatch& operator=(const TDeadlineWatch&) = delete;

    // Whether the time has passed (the interrupt has been called, or is being called).
    bool Passed() const;

  private:
    std::chrono::steady_clock::time_point deadline_;
    std::function<void()> interrupt_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;    // the watch is no longer wanted
    bool passed_ = false;  // the deadline came first
    std::thread thread_;
};
