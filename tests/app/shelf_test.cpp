// The main window's side of the library: followed topics refreshed after the first paint (only
// those not checked for six hours, one at a time with the gap), the status line's count and the
// library window's marks; the address box's drop-down of stored topics by title; Ctrl+L and the
// library button on the real window, which covers none of the face's controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/library_window.h"
#include "app/shelf.h"
#include "app/shelf_tasks.h"
#include "app/unit1.h"
#include "tests/app/shelf_fixture.h"

namespace {

using tovalin::test::ShelfLibrary;
using tovalin::test::WaitFor;

// The refresher appends to this under the mutex. It is held by shared_ptr so the refresher's
// closure keeps it alive for as long as the shelf can call it.
struct StartUp {
    std::mutex mutex;
    std::vector<std::string> refreshed;
};

class ShelfTest : public ::testing::Test {
  protected:
    // The shelf gets the fixture's library, a fixed clock and lists that take what it says and
    // opens. Its refresher logs each URL and reports gained posts only for the old topic. The
    // start queue's Wait is replaced: it records the gap and runs the continuation on the next
    // event-loop turn, with the shelf as context, so a gap takes no real time.
    std::unique_ptr<TShelf> MakeShelf(QWidget* face, std::shared_ptr<StartUp> log) {
        TShelfSetup setup;
        setup.LibraryPath = library.Path();
        setup.Face = face;
        setup.Say = [this](const QString& text) { said.append(text); };
        setup.OpenAddress = [this](const QString& address) { addresses.append(address); };
        setup.Now = [] { return kNow; };
        setup.Refresher = [log](const TRefreshTask& task, TStopSwitch&) {
            std::lock_guard lock(log->mutex);
            log->refreshed.push_back(task.Url);
            // Only old/ reports 3 new posts, so it is the one topic in Gained, and the status line
            // counts 1.
            return TQueuedRefreshOutcome{true, task.Url == "http://site.test/old/" ? 3 : 0, {}};
        };
        auto shelf = std::make_unique<TShelf>(std::move(setup));
        // With the shelf as the singleShot context, the continuation is dropped if the shelf is
        // destroyed first.
        shelf->StartQueue()->Wait = [this, s = shelf.get()](int ms, std::function<void()> then) {
            gaps.push_back(ms);
            QTimer::singleShot(0, s, std::move(then));
        };
        return shelf;
    }

    // fetched_at is overwritten after storing, so a topic's age relative to kNow is exact to the
    // second.
    std::int64_t Store(const std::string& url, const std::string& title, bool followed,
                       std::int64_t fetchedAt) {
        const std::int64_t id = library.Store({url, title, "楼主", "<p>开篇</p>", {"<p>一</p>"}});
        library.Open().SetFollowed(id, followed);
        library.Sql("UPDATE topic SET fetched_at = " + std::to_string(fetchedAt) +
                    " WHERE id = " + std::to_string(id));
        return id;
    }

    static constexpr std::int64_t kNow = 2'000'000'000;
    ShelfLibrary library;
    QStringList said;
    QStringList addresses;
    std::vector<int> gaps;
};

// Ages against kFollowedCheckAge: old is exactly at the limit and is due, older is three times
// past it, and fresh is 60 s short of it. Unfollowed topics are never checked, so exactly two
// refreshes run, with one gap between them.
TEST_F(ShelfTest, FollowedTopicsUncheckedForSixHoursAreRefreshedAfterTheFirstPaint) {
    const std::int64_t old = Store("http://site.test/old/", "旧的", true, kNow - kFollowedCheckAge);
    Store("http://site.test/older/", "更旧", true, kNow - 3 * kFollowedCheckAge);
    Store("http://site.test/fresh/", "刚取回", true, kNow - kFollowedCheckAge + 60);
    Store("http://site.test/unfollowed/", "没关注", false, 0);
    auto log = std::make_shared<StartUp>();
    QWidget face;
    face.resize(200, 100);
    std::unique_ptr<TShelf> shelf = MakeShelf(&face, log);
    QSignalSpy checked(shelf.get(), &TShelf::FollowedChecked);

    // Nothing is asked before the window is painted.
    QCoreApplication::processEvents();
    // Draining the task pool and the event queue shows nothing was started before the first paint.
    shelf->Tasks()->Wait();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log->refreshed.empty());

    face.show();
    ASSERT_TRUE(checked.wait(20000));
    EXPECT_EQ(checked.at(0).at(0).toInt(), 1);
    std::vector<std::string> refreshed = log->refreshed;
    // Sorted because the order of due topics is not checked.
    std::sort(refreshed.begin(), refreshed.end());
    EXPECT_EQ(refreshed,
              (std::vector<std::string>{"http://site.test/old/", "http://site.test/older/"}));
    EXPECT_EQ(gaps, (std::vector<int>{kRefreshGapMs}));
    EXPECT_EQ(said, QStringList{QString::fromUtf8("关注的话题中有 1 个有新帖（Ctrl+L 打开书架）")});
    EXPECT_EQ(shelf->Gained(), std::vector<std::int64_t>{old});

    // The library window, opened afterwards, marks the topic that gained posts.
    shelf->ShowWindow();
    TLibraryWindow* window = shelf->Window();
    ASSERT_NE(window, nullptr);
    // The table lists all four stored topics, followed or not, but marks only the one that gained
    // posts.
    ASSERT_TRUE(WaitFor([window] { return window->topicTable->rowCount() == 4; }, 20000));
    int marked = 0;
    for (int row = 0; row < 4; ++row) {
        const QTableWidgetItem* title = window->topicTable->item(row, kTitleColumn);
        if (title->data(kNewMarkRole).toBool()) {
            ++marked;
            EXPECT_EQ(title->data(kTopicIdRole).toLongLong(), old);
            EXPECT_TRUE(title->font().bold());
        }
    }
    EXPECT_EQ(marked, 1);
}

// A topic checked 60 s ago is not due. FollowedChecked still fires, but Say is never called.
TEST_F(ShelfTest, NothingDueMeansNoRequestAndNoWordOnTheStatusLine) {
    Store("http://site.test/fresh/", "刚取回", true, kNow - 60);
    auto log = std::make_shared<StartUp>();
    QWidget face;
    std::unique_ptr<TShelf> shelf = MakeShelf(&face, log);
    QSignalSpy checked(shelf.get(), &TShelf::FollowedChecked);
    face.show();
    ASSERT_TRUE(checked.wait(20000));
    EXPECT_TRUE(log->refreshed.empty());
    EXPECT_TRUE(said.isEmpty());
}

TEST_F(ShelfTest, TheLibraryWindowStartsNoRefreshWhileTheFollowedOnesRun) {
    Store("http://site.test/old/", "旧的", true, 0);
    Store("http://site.test/older/", "更旧", true, 0);
    auto log = std::make_shared<StartUp>();
    QWidget face;
    std::unique_ptr<TShelf> shelf = MakeShelf(&face, log);
    // The gap after the first refresh never ends by itself: the run stays on.
    shelf->StartQueue()->Wait = [this](int ms, std::function<void()>) { gaps.push_back(ms); };
    face.show();
    ASSERT_TRUE(WaitFor([this] { return !gaps.empty(); }, 20000));

    shelf->ShowWindow();
    TLibraryWindow* window = shelf->Window();
    ASSERT_TRUE(WaitFor([window] { return window->topicTable->rowCount() == 2; }, 20000));
    window->topicTable->selectRow(0);
    // Both refresh buttons are refused while the followed run is on. The window's queue stays idle
    // and no second refresh happens.
    window->refreshButton->click();
    window->refreshAllButton->click();
    EXPECT_EQ(window->note->text(), QString::fromUtf8("关注的话题正在后台刷新，完成后再试"));
    EXPECT_FALSE(window->Queue()->Running());
    EXPECT_EQ(log->refreshed.size(), 1u);

    QSignalSpy checked(shelf.get(), &TShelf::FollowedChecked);
    // Stopping ends the run with one FollowedChecked and does not refresh the second topic.
    shelf->StartQueue()->Stop();
    EXPECT_EQ(checked.size(), 1);
    EXPECT_EQ(log->refreshed.size(), 1u);
}

TEST_F(ShelfTest, TheDropDownListsStoredTopicsByTitleAndOpensTheChosenAddress) {
    Store("http://site.test/a/?x=1&y=2", "A & B 的故事", false, kNow);
    Store("http://site.test/b/", "", false, kNow);  // no title: its address stands in
    auto log = std::make_shared<StartUp>();
    QLineEdit box;
    std::unique_ptr<TShelf> shelf = MakeShelf(nullptr, log);
    QStringList captions;
    // The menu is never shown. Its captions are collected and the first entry is chosen.
    shelf->RunMenu = [&](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* entry : menu.actions()) {
            captions.append(entry->text());
        }
        return menu.actions().value(0);
    };
    shelf->ShowTopicsMenu(&box);
    ASSERT_TRUE(WaitFor([&] { return !addresses.isEmpty(); }, 20000));
    captions.sort();
    // The single & is doubled so the menu does not read it as a mnemonic. An empty title shows the
    // address instead.
    EXPECT_EQ(captions, (QStringList{QString::fromUtf8("A && B 的故事"),
                                     QStringLiteral("http://site.test/b/")}));
    // Either address is accepted, because the first menu entry depends on order.
    EXPECT_TRUE(addresses[0] == QStringLiteral("http://site.test/a/?x=1&y=2") ||
                addresses[0] == QStringLiteral("http://site.test/b/"));
}

TEST_F(ShelfTest, CtrlLAndTheLibraryButtonOpenTheLibraryWindowOnTheRealFace) {
    // The variable is only needed while the form is built, where the shelf takes its library path.
    qputenv("TOVALIN_LIBRARY", QByteArray::fromStdString(library.Path()));
    auto form = std::make_unique<TForm1>();
    qunsetenv("TOVALIN_LIBRARY");
    form->show();
    ASSERT_NE(form->Shelf, nullptr);

    // The button lies on the face's header and over none of its controls.
    const QRect button = form->btn_library->geometry();
    EXPECT_TRUE(form->rect().contains(button));
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The background image and the status label may lie under the button, so they are left out
        // of the overlap check.
        if (control != form->btn_library && control != form->img_BG &&
            control != form->lbl_status) {
            EXPECT_FALSE(control->geometry().intersects(button))
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
    EXPECT_FALSE(form->btn_library->picture().isNull());

    // Ctrl+L is sent from the address box. The window is then hidden, so the button click must
    // show it again.
    QTest::keyClick(form->edt_directory_URL, Qt::Key_L, Qt::ControlModifier);
    ASSERT_NE(form->Shelf->Window(), nullptr);
    EXPECT_TRUE(form->Shelf->Window()->isVisible());
    form->Shelf->Window()->hide();
    QTest::mouseClick(form->btn_library, Qt::LeftButton);
    EXPECT_TRUE(form->Shelf->Window()->isVisible());
    form.reset();
}

}  // namespace
