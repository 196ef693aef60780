#pragma once
// The window's reading library: the file the tools use too, opened and used on a thread of its
// own, so no database work runs on the main thread. The window asks it what it knows by address
// (a map kept on the main thread), hands it jobs, and gets their results back on the main
// thread. Whatever the library refuses (a full disk, a read-only place, a damaged file moved
// aside, a newer schema) is said once, and reading goes on without it.

#include <QHash>
#include <QObject>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TLibrary;

// The file the window uses: TOVALIN_LIBRARY, else $XDG_DATA_HOME/tovalin/library.sqlite3.
std::string WindowLibraryPath();

// Runs functions on the main thread for as long as the window's library lives; any thread may
// hand them in. Shared with workers that may outlive the window.
class TMainThreadPost {
  public:
    explicit TMainThreadPost(QObject* receiver) : receiver_(receiver) {}
    void Run(std::function<void()> call);
    void Close();

  private:
    std::mutex mutex_;
    QObject* receiver_;
};

class TWindowLibrary : public QObject {
    Q_OBJECT
  public:
    enum class TState { Opening, Ready, Unavailable };
    using TJob = std::function<void(TLibrary& library)>;

    // Starts opening `path` on the library's thread.
    TWindowLibrary(QObject* parent, std::string path);
    // Finishes the jobs handed in and ends the thread.
    ~TWindowLibrary() override;

    TState State() const { return state_; }
    const std::string& Path() const { return path_; }
    // Runs `then` on the main thread once the library is open or known to be unusable (at once
    // when it is already).
    void WhenOpen(std::function<void()> then);

    // The stored topic an address names, as far as the window has learnt.
    std::optional<std::int64_t> Known(const QString& address) const;
    void Learn(const std::vector<std::string>& addresses, std::int64_t id);

    // Runs `job` on the library's thread with its connection. An error it raises is said once.
    void Post(TJob job);
    // The reader is at `postIndex` of `address`: kept there on the library's thread, the latest
    // position of each topic winning when the thread is busy.
    void NotePosition(const QString& address, int postIndex);
    // The positions the settings remembered, moved into the library once (`done` runs on the
    // main thread when they are in).
    void MovePositions(std::vector<std::pair<std::string, int>> positions,
                       std::function<void()> done);

    // The library refused something: said once through the error display (or OnRefused).
    void Refused(const std::string& reason);
    // How a refusal is said (tests watch it); the error display by default.
    std::function<void(const QString& text)> OnRefused;

    // Whether the file opened (any thread may wait for it): the loads' own connections open
    // after the library's, which may have had a schema to bring up to date.
    std::shared_future<bool> Opened() const { return opened_; }

    // For workers of the window: run a call on the main thread while the window lives.
    std::shared_ptr<TMainThreadPost> MainThread() const { return main_; }

    // The one refresh of a stored topic that may be running: a newer load stops it.
    void SetRefreshStop(std::function<void()> stop);
    void StopRefresh();

  private:
    void Loop();
    void Opened(bool ok, const std::vector<std::pair<std::string, std::int64_t>>& addresses);

    std::string path_;
    TState state_ = TState::Opening;
    bool refusalSaid_ = false;
    std::vector<std::function<void()>> whenOpen_;
    QHash<QString, std::int64_t> known_;
    std::shared_ptr<TMainThreadPost> main_;
    std::function<void()> stopRefresh_;
    std::promise<bool> openedPromise_;
    std::shared_future<bool> opened_ = openedPromise_.get_future().share();

    // The library's thread and what it is handed.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TJob> jobs_;
    std::map<std::string, int> positions_;  // not yet written
    bool positionsQueued_ = false;
    bool ending_ = false;
    std::thread thread_;
};
