#pragma once
// The library window: every stored topic, most recently read first, with its title, starter,
// posts, the reader's place, the posts not yet seen and when it was last fetched; a search over
// every stored post; and what can be done with a topic: open it in the main window, follow or
// unfollow it, refresh it (by its new pages, or whole again), refresh every followed topic,
// remove it (asked first) and export it. The database work runs off the main thread.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/refresh_queue.h"
#include "library/library.h"
#include "library/library_search.h"

class TShelfTasks;

// A search hit with the stored topic it is in.
struct TSearchHitRow {
    std::int64_t Id = 0;
    TSearchHit Hit;
};

struct TLibraryWindowSetup {
    std::string LibraryPath;
    // Shows topic `id` in the main window at post `post` (0: the opening post).
    std::function<void(std::int64_t id, std::int64_t post)> Open;
    // How one topic is refreshed; empty: with Tovalin's client into the library.
    TRefresher Refresher;
    // Whether refreshes started elsewhere (the followed topics at start) are running: the window
    // starts none of its own meanwhile, so a site is never asked for two topics at once.
    std::function<bool()> OtherRefreshesRunning;
};

// Columns of the topic table, left to right.
enum TLibraryColumn {
    kTitleColumn,
    kStarterColumn,
    kPostsColumn,
    kPlaceColumn,
    kUnseenColumn,
    kFetchedColumn,
    kLibraryColumns
};

// Data roles the rows and hits carry.
inline constexpr int kTopicIdRole = Qt::UserRole;
inline constexpr int kPostRole = Qt::UserRole + 1;
inline constexpr int kNewMarkRole = Qt::UserRole + 2;  // the topic gained posts this run

class TLibraryWindow : public QWidget {
    Q_OBJECT
  public:
    explicit TLibraryWindow(TLibraryWindowSetup setup, QWidget* parent = nullptr);
    ~TLibraryWindow() override;

    // Reads the topics again (and the search, when one is typed).
    void Reload();
    // Topics whose refresh found new posts: marked in the list until they are opened.
    void MarkNew(const std::vector<std::int64_t>& ids);
    // The topics as last read.
    const std::vector<TStoredTopic>& StoredTopics() const { return topics_; }
    TRefreshQueue* Queue() { return queue_; }
    TShelfTasks* Tasks() { return tasks_; }

    // Controls, for the tests and the screen reader's names.
    QLineEdit* searchBox = nullptr;
    QStackedWidget* pages = nullptr;
    QTableWidget* topicTable = nullptr;
    QListWidget* hitList = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* followButton = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* wholeButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* exportButton = nullptr;
    QPushButton* refreshAllButton = nullptr;
    QPushButton* stopButton = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* note = nullptr;

  signals:
    void Reloaded();
    void Searched();
    void Exported(const QString& path, bool ok);
    void RefreshesFinished();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void Fill(std::vector<TStoredTopic> topics);
    void ShowHits(int serial, const QString& query, const std::vector<TSearchHitRow>& hits);
    void Search();
    // The topic of the selected row, if any.
    const TStoredTopic* Selected() const;
    void OpenSelected();
    void OpenHit(const QListWidgetItem* item);
    void ToggleFollow();
    void RefreshSelected(bool whole);
    void RefreshAllFollowed();
    // Says so when refreshes started elsewhere are running.
    bool RefreshingElsewhere();
    void RemoveSelected();
    void ExportSelected();
    void UpdateButtons();
    void Say(const QString& text);

    TLibraryWindowSetup setup_;
    TShelfTasks* tasks_ = nullptr;
    TRefreshQueue* queue_ = nullptr;
    QTimer searchSoon_;
    int searchSerial_ = 0;
    int reloadSerial_ = 0;
    std::vector<TStoredTopic> topics_;
    std::set<std::int64_t> marked_;
};
