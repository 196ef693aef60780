/*
 * One thread per watch waits on the condition variable until the deadline or until the destructor
 * sets done_ and notifies, whichever comes first.
 */
#include "worker/page_wait.h"

#include <utility>

TDeadlineWatch::TDeadlineWatch(std::chrono::milliseconds limit, std::function<void()> interrupt)
    : deadline_(std::chrono::steady_clock::now() + limit), interrupt_(std::move(interrupt)) {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, deadline_, [this] { return done_; })) {
            return;
        }
        passed_ = true;
        // Unlocked before the interrupt runs, so a concurrent Passed() does not wait on it.
        lock.unlock();
        if (interrupt_) {
            interrupt_();
        }
    });
}

TDeadlineWatch::~TDeadlineWatch() {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool TDeadlineWatch::Passed() const {
    const std::lock_guard lock(mutex_);
    return passed_;
}
