#pragma once
// The tools' one way to run a long piece of work and still answer Ctrl+C at once: the work runs
// on a thread of its own while the calling thread waits for its end, SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <functional>
#include <string>
#include <thread>

namespace tovalin::cli {

// With nothing to do between waits, the wait for the work's end or a signal looks again after
// this long.
constexpr long kIdleWaitNs = 5'000'000;

// Runs `work` on a worker thread and waits for it, SIGINT or SIGTERM. `between`, when given, is
// called between waits and says whether it did something (then the next wait does not sleep).
// Returns the name of the signal that stopped the wait, or the empty text when the work ended
// by itself. Stopped work is left running: its thread may sit in a read, so it is detached and
// whatever it uses must outlive the call (the process ends soon after a signal).
inline std::string RunUntilSignal(const std::function<void()>& work,
                                  const std::function<bool()>& between = {}) {
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGINT);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGUSR1);  // the worker's "done"
    // Blocked before the worker starts, so it inherits the mask and only this thread takes them.
    pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    const pthread_t waiter = pthread_self();
    std::thread worker([work, waiter] {
        work();
        pthread_kill(waiter, SIGUSR1);
    });
    int signal = -1;
    while (signal != SIGUSR1 && signal != SIGINT && signal != SIGTERM) {
        if (!between) {
            signal = sigwaitinfo(&waited, nullptr);
        } else if (between()) {
            const timespec now{0, 0};
            signal = sigtimedwait(&waited, nullptr, &now);
        } else {
            const timespec idle{0, kIdleWaitNs};
            signal = sigtimedwait(&waited, nullptr, &idle);
        }
    }
    if (signal == SIGUSR1) {
        worker.join();
        return {};
    }
    worker.detach();
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace tovalin::cli
