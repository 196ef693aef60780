#pragma once
// The main window's side of the library: the library window (opened by Ctrl+L and the face's
// library button), the address box's drop-down of stored topics, and the followed topics
// refreshed once the window is up.
//
// Followed topics not checked for kFollowedCheckAge are refreshed after the face's first paint
// (start-up is not slowed), one at a time, kRefreshGapMs apart; then the status line says how
// many have new posts and the library window marks them.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/library_window.h"
#include "app/refresh_queue.h"

class QAction;
class QLineEdit;
class QMenu;
class QPoint;
class QWidget;
class TShelfTasks;

// A followed topic is checked again at start when its last fetch is older than this.
inline constexpr std::int64_t kFollowedCheckAge = std::int64_t{6} * 60 * 60;
// The drop-down lists this many topics at most, most recently read first: a longer menu runs
// past the screen.
inline constexpr int kMenuTopics = 50;

struct TShelfSetup {
    std::string LibraryPath;
    // The main window: its first paint starts the refresh of followed topics.
    QWidget* Face = nullptr;
    // Shows stored topic `id` at post `post` (0: the opening post) in the main window.
    std::function<void(std::int64_t id, std::int64_t post)> Open;
    // Loads an address as Enter in the address box does (an entry of the drop-down).
    std::function<void(const QString& address)> OpenAddress;
    // A text for the status line.
    std::function<void(const QString& text)> Say;
    // How one topic is refreshed; empty: with Tovalin's client.
    TRefresher Refresher;
    // Seconds since 1970, now (tests move the clock).
    std::function<std::int64_t()> Now;
};

class TShelf : public QObject {
    Q_OBJECT
  public:
    explicit TShelf(TShelfSetup setup, QObject* parent = nullptr);
    ~TShelf() override;

    // Shows the library window (made on first use), raised and active.
    void ShowWindow();
    // The library window, if it was made.
    TLibraryWindow* Window() const { return window_; }
    // The drop-down under `box`: the stored topics by title; a chosen one is opened.
    void ShowTopicsMenu(QLineEdit* box);
    // The refreshes of followed topics at start.
    TRefreshQueue* StartQueue() { return startQueue_; }
    TShelfTasks* Tasks() { return tasks_; }

    // Runs the drop-down modally and returns the entry chosen (tests pick one instead).
    std::function<QAction*(QMenu& menu, const QPoint& at)> RunMenu;

    // Topics that gained posts in this run's refreshes at start.
    const std::vector<std::int64_t>& Gained() const { return gained_; }

  signals:
    // The refreshes at start are over, or there was nothing to refresh.
    void FollowedChecked(int topicsWithNewPosts);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CheckFollowed();

    TShelfSetup setup_;
    TShelfTasks* tasks_ = nullptr;
    TRefreshQueue* startQueue_ = nullptr;
    QPointer<TLibraryWindow> window_;
    bool painted_ = false;
    std::vector<std::int64_t> gained_;
};
