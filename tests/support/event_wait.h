#pragma once
// Waiting in a GUI test: the event loop keeps running, so what the workers hand to the main
// thread gets through while the test waits for its effect.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace tovalin::test {

// True as soon as `done` holds; false once `ms` milliseconds have passed without it.
inline bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace tovalin::test
