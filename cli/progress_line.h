#pragma once
// The tools' progress on a terminal: one line of standard error rewritten in place while a load
// runs. A load stopped by a signal may keep its thread and still report after the tool has
// ended the line, so the line stays quiet once ended (and its owner keeps it alive until exit).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace tovalin::cli {

class TProgressLine {
  public:
    // Shown only when `wanted` and standard error is a terminal.
    explicit TProgressLine(bool wanted)
        : shown_(wanted && isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

    // Rewrites the line; nothing once End was called.
    void Show(const std::string& text) {
        std::lock_guard lock(mutex_);
        if (shown_) {
            std::fprintf(stderr, "\r%s", text.c_str());
            std::fflush(stderr);
            used_ = true;
        }
    }

    // Ends the line before other messages; later Show calls print nothing.
    void End() {
        std::lock_guard lock(mutex_);
        if (used_) {
            std::fputc('\n', stderr);
        }
        shown_ = false;
        used_ = false;
    }

    // Seconds since the line was made.
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    bool shown_;
    bool used_ = false;
    const std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
};

}  // namespace tovalin::cli
