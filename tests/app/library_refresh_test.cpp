// The library window's refreshes with Tovalin's own client against the sample site on
// loopback: a topic stored by a whole read, then refreshed after the site grew it, gains the new
// posts and is marked in the list; a site that is gone is named in the window's note.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/library_window.h"
#include "app/refresh_queue.h"
#include "net/net_http.h"
#include "tests/app/shelf_fixture.h"
#include "tests/tools/site_process.h"

namespace {

using tovalin::test::SampleSiteProcess;
using tovalin::test::ShelfLibrary;
using tovalin::test::WaitFor;

// Both tests read this topic on the sample site; in the first test, the site's grow control adds a
// page to it between the stored read and the window's refresh.
constexpr const char* kGrowingTopic = "/group/topic/2001/";

TEST(LibraryRefresh, ARefreshFromTheWindowStoresTheSitesNewPostsAndMarksTheTopic) {
    SampleSiteProcess site;
    ShelfLibrary library;
    const std::string url = site.Url(kGrowingTopic);
    TStopSwitch never;
    // The first read calls the refresher directly with a switch that is never stopped, so the
    // topic is already stored when the window opens and lists it.
    const TQueuedRefreshOutcome first =
        LibraryRefresher(library.Path())(TRefreshTask{0, url, "", true}, never);
    ASSERT_TRUE(first.Done) << first.Problem;
    const auto id = library.Open().Find(url);
    ASSERT_TRUE(id.has_value());
    const std::int64_t postsBefore = library.Open().Topic(*id)->Posts;

    tovalin::net::TNetHTTP http;
    // The control request answers with text that starts with pages:, and rfind from position 0
    // checks that prefix; after it, the topic has a page the library does not hold yet.
    ASSERT_EQ(http.Get(site.Url("/control/grow?pages=1")).rfind("pages:", 0), 0u);

    TLibraryWindowSetup setup;
    setup.LibraryPath = library.Path();
    TLibraryWindow window(setup);
    // The window fills its list after it is constructed, so the test polls until the one stored
    // topic appears.
    ASSERT_TRUE(WaitFor([&] { return window.topicTable->rowCount() == 1; }, 20000));
    window.topicTable->selectRow(0);
    QSignalSpy finished(&window, &TLibraryWindow::RefreshesFinished);
    window.refreshButton->click();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(window.note->text(), QString::fromUtf8("刷新完毕：1 个话题有新帖"));
    EXPECT_GT(library.Open().Topic(*id)->Posts, postsBefore);
    // The new-post mark is polled for rather than read once, because it can appear only after the
    // list reloads following the finish signal.
    ASSERT_TRUE(WaitFor(
        [&] {
            return window.topicTable->rowCount() == 1 &&
                   window.topicTable->item(0, kTitleColumn)->data(kNewMarkRole).toBool();
        },
        20000));
    EXPECT_EQ(window.topicTable->item(0, kPostsColumn)->text(),
              QString::number(library.Open().Topic(*id)->Posts));
}

TEST(LibraryRefresh, ASiteThatIsGoneIsNamedAndTheStoredTopicStays) {
    ShelfLibrary library;
    std::string url;
    {
        // The site lives only inside this block; once it is destroyed, its loopback address no
        // longer answers, so the next refresh must fail.
        SampleSiteProcess site;
        url = site.Url(kGrowingTopic);
        TStopSwitch never;
        ASSERT_TRUE(LibraryRefresher(library.Path())(TRefreshTask{0, url, "", true}, never).Done);
    }
    const std::int64_t posts = library.Open().Topic(*library.Open().Find(url))->Posts;
    TStopSwitch never;
    const TQueuedRefreshOutcome outcome =
        LibraryRefresher(library.Path())(TRefreshTask{0, url, "", false}, never);
    EXPECT_FALSE(outcome.Done);
    EXPECT_FALSE(outcome.Problem.empty());
    // The failed refresh leaves the stored post count exactly as it was before.
    EXPECT_EQ(library.Open().Topic(*library.Open().Find(url))->Posts, posts);
}

}  // namespace
