/*
 * Jobs queue on a pool held to one thread, so they run one after another. The first job to find
 * the shared slot empty opens the library there, and later jobs reuse that connection. Any
 * exception from opening or from a job is caught on that thread and reaches OnError through Reply.
 */
#include "app/shelf_tasks.h"

#include <QMetaObject>
#include <exception>

#include "library/library.h"
#include "library/library_file.h"

TShelfTasks::TShelfTasks(std::string libraryPath, QObject* parent)
    : QObject(parent),
      path_(std::move(libraryPath)),
      library_(std::make_shared<std::unique_ptr<TLibrary>>()) {
    // One thread: the connection is used by one job at a time, in the order they were given.
    pool_.setMaxThreadCount(1);
}

TShelfTasks::~TShelfTasks() {
    pool_.waitForDone();
}

void TShelfTasks::Wait() {
    pool_.waitForDone();
}

void TShelfTasks::Reply(QObject* receiver, std::function<void()> then) {
    QPointer<QObject> alive(receiver);
    QMetaObject::invokeMethod(
        receiver,
        [alive, then = std::move(then)] {
            if (alive) {
                then();
            }
        },
        Qt::QueuedConnection);
}

void TShelfTasks::Run(std::function<void(TLibrary&)> job) {
    // The lambda takes its own copy of the shared slot. Opening happens inside the try, so a
    // library that cannot be opened is reported like a failing job, and the empty slot makes the
    // next job try again.
    pool_.start([this, library = library_, path = path_, job = std::move(job)] {
        QString failure;
        try {
            if (!*library) {
                *library = std::make_unique<TLibrary>(OpenLibrary(path).Db);
            }
            job(**library);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        if (!failure.isEmpty()) {
            Reply(this, [this, failure] {
                if (OnError) {
                    OnError(failure);
                }
            });
        }
    });
}
