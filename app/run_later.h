#pragma once
// Work for a later turn of the event loop, on a timer object of its own that goes with its
// context: QTimer::singleShot with a functor does the same, but clang's analyzer takes the slot
// object it hands to Qt for a leak.

#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

// Runs `then` once, `ms` milliseconds from now (0: the next turn of the event loop), on
// `context`'s thread, unless `context` is destroyed before.
inline void RunLater(QObject* context, int ms, std::function<void()> then) {
    auto* timer = new QTimer(context);  // owned by the context until it fires
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, then = std::move(then)] {
        timer->deleteLater();
        then();
    });
    timer->start(ms);
}
