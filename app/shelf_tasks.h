#pragma once
// The library window's database work, off the main thread: jobs run one after another on one
// background thread that holds its own connection to the library file. A job's answer comes
// back to the main thread through `Reply`, and only while the receiver still exists.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <string>

class TLibrary;

class TShelfTasks : public QObject {
    Q_OBJECT
  public:
    explicit TShelfTasks(std::string libraryPath, QObject* parent = nullptr);
    ~TShelfTasks() override;

    // Runs `job` on the background thread with the library. A job that throws, or a library
    // that cannot be opened, reaches OnError on the main thread with the reason.
    void Run(std::function<void(TLibrary&)> job);
    // Runs `then` on the main thread, if `receiver` still exists then (from inside a job).
    static void Reply(QObject* receiver, std::function<void()> then);
    // Waits for every job given so far (tests; the window's end).
    void Wait();

    const std::string& LibraryPath() const { return path_; }

    std::function<void(const QString& reason)> OnError;

  private:
    std::string path_;
    QThreadPool pool_;
    // Touched only by the pool's one thread.
    std::shared_ptr<std::unique_ptr<TLibrary>> library_;
};
