// The library window on a real library file: its list, search and opening a hit, follow,
// removal asked first, export through the save dialog's seam, and refreshing the followed
// topics one at a time with a gap and a stop. Refreshes go through a stand-in refresher; the
// gap through a recording wait, so nothing here depends on the clock.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs.h"
#include "app/library_window.h"
#include "app/search_highlight.h"
#include "app/shelf_tasks.h"
#include "tests/app/shelf_fixture.h"

namespace {

using tovalin::test::ShelfLibrary;
using tovalin::test::WaitFor;

// One call to the window's Open seam, as a topic id and a post index; operator== and PrintTo let
// EXPECT_EQ compare vectors of these and print them on failure.
struct Opened {
    std::int64_t id;
    std::int64_t post;
    bool operator==(const Opened&) const = default;
};
void PrintTo(const Opened& o, std::ostream* out) {
    *out << "topic " << o.id << " post " << o.post;
}

// Records what a refresher was asked, from its worker threads.
struct RefreshLog {
    // Guards urls, because the refresher appends from worker threads while the test thread reads.
    std::mutex mutex;
    std::vector<std::string> urls;
    void Add(const std::string& url) {
        std::lock_guard lock(mutex);
        urls.push_back(url);
    }
    // Returns a copy taken under the lock, so callers can check the size without holding the
    // mutex.
    std::vector<std::string> Urls() {
        std::lock_guard lock(mutex);
        return urls;
    }
};

// Each test gets a library holding two topics and dialog seams that record instead of showing
// anything; SetUp saves the real seams and TearDown puts them back.
class LibraryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = Dialogs();
        // Records the question and answers with answerYes, which is false unless a test sets it,
        // so a removal is declined by default.
        Dialogs().askYesNo = [this](const QString& text, const QString&) {
            questions.append(text);
            return answerYes;
        };
        Dialogs().showError = [this](const QString& text) { errors.append(text); };
        lake = library.Store(
            {"http://site.test/t/1/",
             "湖边的日记",
             "阿湖",
             "<p>开篇</p>",
             {"<p>今天去了湖边</p>", "<p>下雨了 <b>Lake</b> side</p>", "<p>第三帖</p>"}});
        city = library.Store(
            {"http://site.test/t/2/", "城里的故事", "阿城", "<p>城市</p>", {"<p>地铁很挤</p>"}});
        // The lake was read (at its fourth post) after the city: it comes first.
        library.Open().SetPosition(lake, 3);
        // read_at is written directly, so the list order does not depend on the clock: lake at
        // 2000 is newer than city at 1000.
        library.Sql("UPDATE topic SET read_at = 2000 WHERE id = " + std::to_string(lake));
        library.Sql("UPDATE topic SET read_at = 1000 WHERE id = " + std::to_string(city));
    }
    void TearDown() override {
        // The window is destroyed first, while the recording seams it may call are still
        // installed.
        window.reset();
        Dialogs() = saved_;
    }

    // Open only records into opened. Without a given refresher, every refresh reports done with
    // zero new posts and touches no network. The list loads asynchronously, so this waits for rows
    // before returning.
    TLibraryWindow& Window(TRefresher refresher = {}) {
        TLibraryWindowSetup setup;
        setup.LibraryPath = library.Path();
        setup.Open = [this](std::int64_t id, std::int64_t post) { opened.push_back({id, post}); };
        setup.Refresher = refresher ? std::move(refresher) : [](const TRefreshTask&, TStopSwitch&) {
            return TQueuedRefreshOutcome{true, 0, {}};
        };
        window = std::make_unique<TLibraryWindow>(std::move(setup));
        window->show();
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a reference.
        EXPECT_TRUE(WaitFor([this] { return window->topicTable->rowCount() > 0; }, 20000));
        return *window;
    }

    QString Cell(int row, int column) const {
        return window->topicTable->item(row, column)->text();
    }
    // Scans the topic id stored on column 0 and returns -1 when no row holds it, which the removal
    // test relies on.
    int RowOf(std::int64_t id) const {
        for (int row = 0; row < window->topicTable->rowCount(); ++row) {
            if (window->topicTable->item(row, 0)->data(kTopicIdRole).toLongLong() == id) {
                return row;
            }
        }
        return -1;
    }
    // Counts only a reload emitted after this spy exists, so the action before it must trigger the
    // reload from the event loop, not inline.
    void Reloaded() {
        QSignalSpy reloaded(window.get(), &TLibraryWindow::Reloaded);
        ASSERT_TRUE(reloaded.wait(20000));
    }

    ShelfLibrary library;
    std::int64_t lake = 0;
    std::int64_t city = 0;
    std::unique_ptr<TLibraryWindow> window;
    std::vector<Opened> opened;
    QStringList questions;
    QStringList errors;
    bool answerYes = false;

  private:
    DialogSeams saved_;
};

// Lake has an opening and three replies, so 4 posts; its position 3 is zero-based and shows as 4 /
// 4. City, at position 0 with one reply, shows 1 / 2.
TEST_F(LibraryWindowTest, ListsTopicsMostRecentlyReadFirstWithTheirPlaceAndCounts) {
    Window();
    ASSERT_EQ(window->topicTable->rowCount(), 2);
    EXPECT_EQ(Cell(0, kTitleColumn), QString::fromUtf8("湖边的日记"));
    EXPECT_EQ(Cell(0, kStarterColumn), QString::fromUtf8("阿湖"));
    EXPECT_EQ(Cell(0, kPostsColumn), QStringLiteral("4"));
    EXPECT_EQ(Cell(0, kPlaceColumn), QStringLiteral("4 / 4"));
    EXPECT_NE(Cell(0, kFetchedColumn), QString::fromUtf8("—"));
    EXPECT_EQ(Cell(1, kTitleColumn), QString::fromUtf8("城里的故事"));
    EXPECT_EQ(Cell(1, kPlaceColumn), QStringLiteral("1 / 2"));
}

// Enter opens city at 0. The single click only selects, so lake is opened once by the double click
// and once by the button, both at its stored position 3.
TEST_F(LibraryWindowTest, OpensTheSelectedTopicAtItsPlaceByEnterDoubleClickAndButton) {
    Window();
    window->topicTable->selectRow(RowOf(city));
    QTest::keyClick(window->topicTable, Qt::Key_Return);
    window->topicTable->selectRow(RowOf(lake));
    const QRect cell = window->topicTable->visualItemRect(window->topicTable->item(RowOf(lake), 0));
    QTest::mouseClick(window->topicTable->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(window->topicTable->viewport(), Qt::LeftButton, {}, cell.center());
    window->openButton->click();
    EXPECT_EQ(opened, (std::vector<Opened>{{city, 0}, {lake, 3}, {lake, 3}}));
}

// lake matches Lake in the second reply regardless of case. With the opening at index 0, that
// reply is post 2, spoken as 第 3 帖 and opened at 2.
TEST_F(LibraryWindowTest, SearchShowsTopicPostAndHighlightedMatchAndOpensThatPost) {
    Window();
    QSignalSpy searched(window.get(), &TLibraryWindow::Searched);
    window->searchBox->setText(QStringLiteral("lake"));
    ASSERT_TRUE(searched.wait(20000));
    ASSERT_EQ(window->pages->currentWidget(), window->hitList);
    ASSERT_EQ(window->hitList->count(), 1);
    QListWidgetItem* hit = window->hitList->item(0);
    const QString spoken = hit->data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.startsWith(QString::fromUtf8("湖边的日记 · 第 3 帖")))
        << spoken.toStdString();
    const auto* label = qobject_cast<QLabel*>(window->hitList->itemWidget(hit));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("font-weight:bold\">Lake</span>")))
        << label->text().toStdString();
    QTest::keyClick(window->hitList, Qt::Key_Return);
    EXPECT_EQ(opened, (std::vector<Opened>{{lake, 2}}));

    // A query nothing holds says so; clearing the box brings the topics back.
    window->searchBox->setText(QString::fromUtf8("沙漠"));
    ASSERT_TRUE(searched.wait(20000));
    ASSERT_EQ(window->hitList->count(), 1);
    // A no-hit row carries no item flags, so it cannot be selected, and the open button then opens
    // nothing.
    EXPECT_EQ(window->hitList->item(0)->flags(), Qt::NoItemFlags);
    window->openButton->click();
    EXPECT_EQ(opened.size(), 1u);
    window->searchBox->clear();
    QTest::keyClick(window->searchBox, Qt::Key_Return);
    EXPECT_EQ(window->pages->currentWidget(), window->topicTable);
}

// A bracketed word that matches the query loses its brackets and is highlighted; a bracketed word
// that does not match keeps them; markup from the post is escaped, so <b> becomes &lt;b&gt;.
TEST(SearchHighlight, MarksEveryMatchInEitherCaseAndKeepsThePostsOwnTextPlain) {
    const struct {
        const char* name;
        std::string snippet;
        std::string query;
        std::string rich;
    } cases[] = {
        {"latin, both cases", "the [Lake] and the lake", "lake",
         "the <M>Lake</M> and the <M>lake</M>"},
        {"chinese", "今天去了[湖边]，湖边很冷", "湖边", "今天去了<M>湖边</M>，<M>湖边</M>很冷"},
        {"a bracket the post wrote stays", "[注] 看 [湖]", "湖", "[注] 看 <M>湖</M>"},
        {"markup the post wrote is text", "<b>[x]</b> & y", "x",
         "&lt;b&gt;<M>x</M>&lt;/b&gt; &amp; y"},
    };
    for (const auto& c : cases) {
        // Expected strings use <M> and </M> as placeholders, expanded here into the exact span
        // that HighlightedSnippet writes.
        QString expected = QString::fromStdString(c.rich);
        expected.replace(QStringLiteral("<M>"),
                         QStringLiteral("<span style=\"background:#ffe08a;font-weight:bold\">"));
        expected.replace(QStringLiteral("</M>"), QStringLiteral("</span>"));
        EXPECT_EQ(HighlightedSnippet(c.snippet, c.query), expected) << c.name;
    }
}

// Following changes the button's text and, after a reload, prefixes the title with a star;
// unfollowing is checked in the stored library only.
TEST_F(LibraryWindowTest, FollowAndUnfollowAreStoredAndShown) {
    Window();
    window->topicTable->selectRow(RowOf(city));
    EXPECT_EQ(window->followButton->text(), QString::fromUtf8("关注"));
    window->followButton->click();
    Reloaded();
    EXPECT_TRUE(library.Open().Topic(city)->Followed);
    EXPECT_EQ(Cell(RowOf(city), kTitleColumn), QString::fromUtf8("★ 城里的故事"));
    EXPECT_EQ(window->followButton->text(), QString::fromUtf8("取消关注"));
    window->followButton->click();
    Reloaded();
    EXPECT_FALSE(library.Open().Topic(city)->Followed);
}

TEST_F(LibraryWindowTest, RemoveAsksFirstAndKeepsTheTopicOnNo) {
    Window();
    window->topicTable->selectRow(RowOf(lake));
    window->removeButton->click();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(QString::fromUtf8("湖边的日记")));
    // Drains the window's background tasks, so a declined removal that still deleted the topic
    // would show up in the check below.
    window->Tasks()->Wait();
    EXPECT_TRUE(library.Open().Topic(lake).has_value());

    answerYes = true;
    window->removeButton->click();
    Reloaded();
    EXPECT_FALSE(library.Open().Topic(lake).has_value());
    ASSERT_EQ(window->topicTable->rowCount(), 1);
    EXPECT_EQ(RowOf(lake), -1);
}

// In every round, the save dialog is offered a name built from the topic's title with .html and
// filters that include EPUB; the returned path's extension decides which file is expected.
TEST_F(LibraryWindowTest, ExportsEveryFormatThroughTheSaveDialog) {
    Window();
    window->topicTable->selectRow(RowOf(lake));
    QTemporaryDir out;
    const struct {
        const char* file;
        QByteArray start;  // what the written file begins with or holds
    } cases[] = {
        {"topic.json", "{"},
        {"topic.html", "<!DOCTYPE html>"},
        {"topic.md", "# "},
        {"topic.epub", "PK"},
    };
    for (const auto& c : cases) {
        QString offered;
        Dialogs().saveFileName = [&](const QString&, const QString& suggested,
                                     const QString& filters, QString*) {
            offered = suggested + QLatin1Char('|') + filters;
            return out.filePath(QString::fromUtf8(c.file));
        };
        QSignalSpy exported(window.get(), &TLibraryWindow::Exported);
        window->exportButton->click();
        ASSERT_TRUE(exported.wait(20000)) << c.file;
        // The second argument of Exported tells whether the export succeeded.
        EXPECT_TRUE(exported.at(0).at(1).toBool()) << c.file;
        EXPECT_TRUE(offered.contains(QString::fromUtf8("湖边的日记.html")))
            << offered.toStdString();
        EXPECT_TRUE(offered.contains(QStringLiteral("EPUB (*.epub)"))) << offered.toStdString();
        QFile written(out.filePath(QString::fromUtf8(c.file)));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray bytes = written.readAll();
        EXPECT_TRUE(bytes.startsWith(c.start)) << c.file << ": " << bytes.left(40).toStdString();
        // An EPUB is a zip archive, whose bytes begin with PK, so its text is not searched for in
        // the raw bytes.
        if (c.start != "PK") {
            EXPECT_TRUE(bytes.contains("今天去了湖边")) << c.file;
        }
    }
    // A place that cannot be written: said, and no file.
    Dialogs().saveFileName = [&](const QString&, const QString&, const QString&, QString*) {
        // The missing folder is never created, so the write fails; the error shown must name the
        // path.
        return out.filePath(QStringLiteral("missing/folder/topic.json"));
    };
    QSignalSpy exported(window.get(), &TLibraryWindow::Exported);
    window->exportButton->click();
    ASSERT_TRUE(exported.wait(20000));
    EXPECT_FALSE(exported.at(0).at(1).toBool());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("missing/folder/topic.json")))
        << errors[0].toStdString();
}

TEST_F(LibraryWindowTest, RefreshAllTakesFollowedTopicsOneAtATimeASecondApartAndMarksNewPosts) {
    // The third topic has no replies. Lake and third are followed and city is not, so exactly two
    // refreshes run. The refresher reports 2 new posts for lake and 0 for third, hence the note's
    // count of 1.
    const std::int64_t third =
        library.Store({"http://site.test/t/3/", "第三个", "阿三", "<p>三</p>", {}});
    for (std::int64_t id : {lake, third}) {
        library.Open().SetFollowed(id, true);
    }
    auto log = std::make_shared<RefreshLog>();
    const std::string lakeUrl = "http://site.test/t/1/";
    // The log is held through a shared_ptr captured by value, so the refresher keeps it alive on
    // its worker threads.
    Window([log, lakeUrl](const TRefreshTask& task, TStopSwitch&) {
        log->Add(task.Url);
        return TQueuedRefreshOutcome{true, task.Url == lakeUrl ? 2 : 0, {}};
    });
    std::vector<int> gaps;
    std::vector<std::size_t> refreshedBeforeGap;
    // Replaces the real gap: records its length and how many refreshes had run, then continues on
    // the window's thread in the next event loop pass instead of after a delay.
    window->Queue()->Wait = [&](int ms, std::function<void()> then) {
        gaps.push_back(ms);
        refreshedBeforeGap.push_back(log->Urls().size());
        QTimer::singleShot(0, window.get(), std::move(then));
    };
    QSignalSpy finished(window.get(), &TLibraryWindow::RefreshesFinished);
    window->refreshAllButton->click();
    EXPECT_FALSE(window->refreshAllButton->isEnabled());
    EXPECT_TRUE(window->stopButton->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(log->Urls().size(), 2u);  // the city is not followed
    EXPECT_EQ(gaps, (std::vector<int>{kRefreshGapMs}));
    EXPECT_GE(kRefreshGapMs, 1000);
    // Two refreshes give one gap between them and none after the last, taken only after the first
    // refresh has finished.
    EXPECT_EQ(refreshedBeforeGap, (std::vector<std::size_t>{1}));  // one finished, then the wait
    EXPECT_EQ(window->note->text(), QString::fromUtf8("刷新完毕：1 个话题有新帖"));
    // The new-post mark is read after the reload that follows the finish signal.
    Reloaded();
    EXPECT_TRUE(window->topicTable->item(RowOf(lake), 0)->data(kNewMarkRole).toBool());
    EXPECT_FALSE(window->topicTable->item(RowOf(third), 0)->data(kNewMarkRole).toBool());
    EXPECT_TRUE(window->refreshAllButton->isEnabled());
    EXPECT_FALSE(window->stopButton->isEnabled());
}

TEST_F(LibraryWindowTest, StopEndsTheRefreshInFlightAndStartsNoOther) {
    for (std::int64_t id : {lake, city}) {
        library.Open().SetFollowed(id, true);
    }
    auto log = std::make_shared<RefreshLog>();
    // The first refresh holds until it is told to stop, as a load waiting for a slow site.
    Window([log](const TRefreshTask& task, TStopSwitch& stop) {
        log->Add(task.Url);
        std::mutex mutex;
        std::condition_variable told;
        bool stopped = false;
        stop.OnStop([&] {
            std::lock_guard lock(mutex);
            stopped = true;
            told.notify_all();
        });
        std::unique_lock lock(mutex);
        told.wait(lock, [&] { return stopped; });
        lock.unlock();
        stop.OnStop({});
        return TQueuedRefreshOutcome{false, 0, "stopped"};
    });
    std::vector<int> gaps;
    window->Queue()->Wait = [&](int ms, std::function<void()> then) {
        gaps.push_back(ms);
        QTimer::singleShot(0, window.get(), std::move(then));
    };
    QSignalSpy finished(window.get(), &TLibraryWindow::RefreshesFinished);
    window->refreshAllButton->click();
    // Waits until the first refresh has begun, so the stop lands on a refresh in flight.
    ASSERT_TRUE(WaitFor([&] { return log->Urls().size() == 1; }, 20000));
    window->stopButton->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(log->Urls().size(), 1u);
    // No gap was requested, so the queue never moved on to the second followed topic.
    EXPECT_TRUE(gaps.empty());
    EXPECT_TRUE(window->note->text().startsWith(QString::fromUtf8("刷新已停止")))
        << window->note->text().toStdString();
}

}  // namespace
