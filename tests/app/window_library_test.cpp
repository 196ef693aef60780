// The window with the reading library, headless: a load is stored as it goes; Enter on a stored
// topic shows the stored post at the reader's place before any request, then asks the site for
// its new pages only; offline the stored copy stays and the status line says why; a library that
// cannot be used is said once and reading goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "announce/shared_values.h"
#include "app/dialogs.h"
#include "app/reading.h"
#include "app/stored_refresh.h"
#include "app/unit1.h"
#include "app/window_library.h"
#include "library/library.h"
#include "library/library_file.h"
#include "tests/support/event_wait.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_tls.h"
#include "tests/topic/topic_page.h"
#include "topic/my_thread.h"

namespace {

using namespace topic_page;
using tovalin::test::HttpResponseWithLength;
using tovalin::test::LoopbackServer;
using tovalin::test::ServerConnection;

using tovalin::test::WaitFor;

// A topic site whose pages may change while it runs; it logs every target asked for.
class TGrowingSite {
  public:
    TGrowingSite() {
        server_ = std::make_unique<LoopbackServer>([this](ServerConnection& conn) {
            for (;;) {
                const std::string head = conn.ReadRequestHead();
                if (head.empty()) {
                    return;
                }
                const std::string target = tovalin::test::RequestTarget(head);
                std::string body;
                {
                    const std::lock_guard lock(mutex_);
                    log_.push_back(target);
                    const auto page = pages_.find(target);
                    if (page == pages_.end()) {
                        conn.Send(HttpResponseWithLength(404, {}, "not found"));
                        continue;
                    }
                    body = page->second;
                }
                conn.Send(HttpResponseWithLength(
                    200, {{"Content-Type", "text/html; charset=utf-8"}}, body));
            }
        });
    }

    std::string Url(const std::string& target) const { return server_->Url(target); }
    void Set(const std::string& target, const std::string& body) {
        const std::lock_guard lock(mutex_);
        pages_[target] = body;
    }
    std::vector<std::string> TakeLog() {
        const std::lock_guard lock(mutex_);
        return std::exchange(log_, {});
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> pages_;
    std::vector<std::string> log_;
    std::unique_ptr<LoopbackServer> server_;
};

// The first page of the topic: its opening post and two replies of the starter, then page 2.
void TwoPageTopic(TGrowingSite& site, const std::string& lastPage) {
    site.Set("/t/1", Page(Starter("http://s/people/a/", "安娜") + Opening("<p>开篇帖子</p>") +
                          Reply("安娜", "<p>回复一</p>") + Reply("Bob", "b") +
                          Reply("安娜", "<p>回复二</p>") + Next(site.Url("/t/1?p=2"))));
    site.Set("/t/1?p=2", lastPage);
}

class WindowLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        libraryPath = folder_.filePath(QStringLiteral("library.sqlite3")).toStdString();
        qputenv("TOVALIN_LIBRARY", QByteArray::fromStdString(libraryPath));
        saved_ = Dialogs();
        Dialogs().showMessage = [this](const QString& text) { messages.append(text); };
        Dialogs().showError = [this](const QString& text) { errors.append(text); };
        NetworkFailed = 0;
    }

    void TearDown() override {
        CloseWindow();
        Dialogs() = saved_;
        qunsetenv("TOVALIN_LIBRARY");
    }

    // A new window, once its library is open (Enter before then loads from the site).
    void OpenWindow() {
        form = std::make_unique<TForm1>();
        form->StartAnnouncements = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return form->Library->State() != TWindowLibrary::TState::Opening; }));
    }
    // Closing the window writes what was handed to the library.
    void CloseWindow() {
        EXPECT_TRUE(
            WaitFor([] { return TMyThread::Running() == 0 && TStoredRefresh::Running() == 0; }));
        QCoreApplication::processEvents();
        form.reset();
    }

    void Enter(const std::string& address) {
        form->edt_directory_URL->setText(QString::fromStdString(address));
        QTest::keyClick(form->edt_directory_URL, Qt::Key_Return);
    }
    QString Status() const { return form->lbl_status->text(); }
    bool StatusHas(const char* part) {
        return WaitFor([&] { return Status().contains(QString::fromUtf8(part)); });
    }
    QString ViewHtml() {
        QString html;
        bool done = false;
        form->wb1->engineView()->page()->toHtml([&](const QString& h) {
            html = h;
            done = true;
        });
        WaitFor([&] { return done; }, 5000);
        return html;
    }
    bool ViewShows(const char* text) {
        return WaitFor([&] { return ViewHtml().contains(QString::fromUtf8(text)); });
    }

    // Loads the topic through the window until it is stored whole, and steps to `postIndex`.
    void LoadAndStore(const std::string& address, int postIndex) {
        OpenWindow();
        Enter(address);
        ASSERT_TRUE(WaitFor([&] { return TMyThread::Running() == 0; }));
        ASSERT_TRUE(WaitFor(
            [&] { return form->Library->Known(QString::fromStdString(address)).has_value(); }));
        while (form->PostIndex < postIndex) {
            form->btn_rightClick(form->btn_right);
        }
        CloseWindow();
    }

    TStoredTopic Stored(const std::string& address) {
        TLibrary library(OpenLibrary(libraryPath).Db);
        const std::optional<std::int64_t> id = library.Find(address);
        EXPECT_TRUE(id.has_value()) << address;
        return id ? library.Topic(*id).value_or(TStoredTopic{}) : TStoredTopic{};
    }

    std::string libraryPath;
    std::unique_ptr<TForm1> form;
    QStringList messages;
    QStringList errors;

  private:
    QTemporaryDir folder_;
    DialogSeams saved_;
};

TEST_F(WindowLibraryTest, ALoadIsStoredAndEnterReopensItAtThePlaceLeftOfflineSayingWhy) {
    std::string address;
    {
        TGrowingSite site;
        TwoPageTopic(site, Page(Reply("安娜", "<p>回复三</p>") + LastPageNext()));
        address = site.Url("/t/1");
        LoadAndStore(address, 1);
        const TStoredTopic topic = Stored(address);
        EXPECT_EQ(topic.Title, "小组话题");
        EXPECT_EQ(topic.StarterName, "安娜");
        EXPECT_EQ(topic.Posts, 4);
        EXPECT_EQ(topic.Pages, 2);
        EXPECT_EQ(topic.Position, 2);  // the second reply, counted after the opening post
    }                                  // the site is gone: nothing answers at its address any more

    OpenWindow();
    Enter(address);
    EXPECT_TRUE(ViewShows("<p>回复二</p>"));
    EXPECT_EQ(form->PostIndex, 1);
    EXPECT_EQ(form->lbl_LZName->text(), QString::fromUtf8("[安娜] said : "));
    EXPECT_TRUE(StatusHas("保存的副本（"));
    ASSERT_TRUE(WaitFor([&] { return form->PostList->Count() == 3; }));
    // The refresh fails: the stored copy stays, and the line says it is one and why.
    ASSERT_TRUE(StatusHas("更新失败：连接被拒绝")) << Status().toStdString();
    EXPECT_TRUE(Status().contains(QString::fromUtf8("第 3 / 4 帖")));
    EXPECT_TRUE(Status().contains(QString::fromUtf8("保存的副本（")));
    form->btn_rightClick(form->btn_right);
    EXPECT_TRUE(ViewShows("<p>回复三</p>"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
}

TEST_F(WindowLibraryTest, ATopicThatGrewShowsItsNewPostsAskingOnlyForTheFirstAndTheNewPages) {
    TGrowingSite site;
    TwoPageTopic(site, Page(Reply("安娜", "<p>回复三</p>") + LastPageNext()));
    const std::string address = site.Url("/t/1");
    LoadAndStore(address, 0);
    site.TakeLog();

    // While the window was closed: a reply on the last page, and a page after it.
    site.Set("/t/1?p=2", Page(Reply("安娜", "<p>回复三</p>") + Reply("安娜", "<p>回复四</p>") +
                              Next(site.Url("/t/1?p=3"))));
    site.Set("/t/1?p=3", Page(Reply("安娜", "<p>回复五</p>") + LastPageNext()));
    OpenWindow();
    Enter(address);
    EXPECT_TRUE(ViewShows("<p>回复一</p>"));
    ASSERT_TRUE(StatusHas("新 2 帖")) << Status().toStdString();
    EXPECT_FALSE(Status().contains(QString::fromUtf8("保存的副本")));
    EXPECT_EQ(site.TakeLog(), (std::vector<std::string>{"/t/1", "/t/1?p=2", "/t/1?p=3"}));
    ASSERT_EQ(form->PostList->Count(), 5);
    form->ShowLastPost();
    EXPECT_TRUE(ViewShows("<p>回复五</p>"));
    EXPECT_EQ(Stored(address).Posts, 6);

    // Nothing new since: two requests, and the line says so.
    CloseWindow();
    OpenWindow();
    Enter(address);
    ASSERT_TRUE(StatusHas("没有新帖")) << Status().toStdString();
    EXPECT_EQ(site.TakeLog(), (std::vector<std::string>{"/t/1", "/t/1?p=3"}));
}

// Whatever keeps the refresh from the site, the stored copy stays on screen and in the library,
// and the status line says it is the saved copy and why the refresh failed.
TEST_F(WindowLibraryTest, ARefreshThatFailsLeavesTheStoredCopyAndSaysWhy) {
    tovalin::test::TestCA untrusted;
    const auto tls =
        tovalin::test::MakeServerContext(untrusted.Issue("site", {{}, {"127.0.0.1"}, -1, 24}));
    struct Case {
        const char* name;
        std::function<std::unique_ptr<LoopbackServer>()> serve;
        const char* said;
        bool paused = false;  // the site asked to be left alone: it is not asked at all
    };
    const auto answering = [](const std::string& body) {
        return [body](ServerConnection& conn) {
            while (!conn.ReadRequestHead().empty()) {
                conn.Send(HttpResponseWithLength(200, {}, body));
            }
        };
    };
    const std::vector<Case> cases{
        {"site gone",
         [&] {
             auto server = std::make_unique<LoopbackServer>(answering(""));
             server->Stop();
             return server;
         },
         "更新失败：连接被拒绝"},
        {"certificate refused",
         [&] {
             return std::make_unique<LoopbackServer>(answering(""), std::chrono::seconds(10), tls);
         },
         "更新失败：证书不被信任"},
        {"no topic any more",
         [&] {
             return std::make_unique<LoopbackServer>(answering(Page("<p>这个话题已被删除</p>")));
         },
         "更新失败：这个地址已不是话题页面"},
        {"site asked for a pause",
         [&] {
             return std::make_unique<LoopbackServer>(answering(Page("<p>这个话题已被删除</p>")));
         },
         "网站要求暂停访问，", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto server = c.serve();
        const std::string address = server->Url("/t/1");
        {
            TLibrary library(OpenLibrary(libraryPath).Db);
            TFirstPage first{address, address, address, "小组话题", "安娜", "", "<p>开篇帖子</p>"};
            const std::vector<std::string_view> replies{"<p>回复一</p>", "<p>回复二</p>"};
            library.StoreFirstPage(first, &replies, false);
            if (c.paused) {
                library.PauseSite(server->Url(""), UnixNow() + 600);
            }
        }
        OpenWindow();
        Enter(address);
        ASSERT_TRUE(StatusHas(c.said)) << Status().toStdString();
        if (c.paused) {
            EXPECT_EQ(server->RequestCount(), 0u);
        }
        EXPECT_TRUE(Status().startsWith(QString::fromUtf8("第 1 / 3 帖　保存的副本（")))
            << Status().toStdString();
        EXPECT_TRUE(ViewShows("<p>开篇帖子</p>"));
        form->btn_rightClick(form->btn_right);
        EXPECT_TRUE(ViewShows("<p>回复一</p>"));
        const TStoredTopic stored = Stored(address);
        EXPECT_EQ(stored.Posts, 3);
        EXPECT_EQ(stored.StarterName, "安娜");
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        CloseWindow();
    }
}

TEST_F(WindowLibraryTest, PositionsRememberedInTheSettingsMoveIntoTheLibraryOnce) {
    TGrowingSite site;
    TwoPageTopic(site, Page(Reply("安娜", "<p>回复三</p>") + LastPageNext()));
    const std::string address = site.Url("/t/1");
    {
        // Stored by a tool, read in a window before the library was the window's.
        TLibrary library(OpenLibrary(libraryPath).Db);
        TFirstPage first{address, address, address, "小组话题", "安娜", "", "<p>开篇帖子</p>"};
        const std::vector<std::string_view> replies{"<p>回复一</p>", "<p>回复二</p>"};
        const std::int64_t id = library.StoreFirstPage(first, &replies, false);
        library.StorePage(id, 1, site.Url("/t/1?p=2"), {"<p>回复三</p>"}, false);
    }
    TReadingMemory memory;
    memory.TopicOpened(QString::fromStdString(address));
    memory.PostShown(QString::fromStdString(address), 2);
    ASSERT_TRUE(memory.Save());
    QSettings(memory.FileName(), QSettings::IniFormat).remove(QStringLiteral("library"));

    OpenWindow();
    EXPECT_TRUE(WaitFor([&] {
        return QSettings(memory.FileName(), QSettings::IniFormat)
                   .value(QStringLiteral("library/positions-moved"))
                   .toString() == QStringLiteral("true");
    }));
    EXPECT_EQ(Stored(address).Position, 3);
    Enter(address);
    EXPECT_TRUE(ViewShows("<p>回复三</p>"));
    EXPECT_EQ(form->PostIndex, 2);
}

// The library window's search results open a stored post by its topic and number.
TEST_F(WindowLibraryTest, AStoredTopicOpensAtTheNumberedPostWithItsAddressInTheBox) {
    const std::string address = "http://127.0.0.1:9/t/1";  // nothing listens on the discard port
    std::int64_t id = 0;
    {
        TLibrary library(OpenLibrary(libraryPath).Db);
        TFirstPage first{"http://alias.test/t/1", address, address, "小组话题", "安娜", "",
                         "<p>开篇帖子</p>"};
        const std::vector<std::string_view> replies{"<p>回复一</p>", "<p>回复二</p>"};
        id = library.StoreFirstPage(first, &replies, false);
    }
    OpenWindow();
    form->OpenStoredTopic(id, 1);
    EXPECT_TRUE(ViewShows("<p>回复二</p>"));
    EXPECT_EQ(form->edt_directory_URL->text().toStdString(), address);
    EXPECT_EQ(form->PostIndex, 1);
    ASSERT_TRUE(StatusHas("更新失败")) << Status().toStdString();
    EXPECT_TRUE(Status().startsWith(QString::fromUtf8("第 3 / 3 帖"))) << Status().toStdString();
    CloseWindow();  // the place handed to the library is written by then
    EXPECT_EQ(Stored(address).Position, 2);
}

// Whatever the library refuses is said once, in one message, and the topic loads from the site
// as it would without a library.
TEST_F(WindowLibraryTest, ALibraryThatCannotBeUsedIsSaidOnceAndReadingGoesOn) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* said;
    };
    const std::vector<Case> cases{
        {"newer schema",
         [](const std::string& path) {
             TOpenedLibrary opened = OpenLibrary(path);
             opened.Db->Exec("PRAGMA user_version=999");
         },
         "newer Tovalin"},
        {"damaged file",
         [](const std::string& path) { std::ofstream(path) << std::string(5000, 'x'); },
         ".broken-"},
        // /proc takes no new files, not even from root.
        {"place that cannot be written", [](const std::string&) {}, "/proc/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir folder;
        std::string path = folder.filePath(QStringLiteral("library.sqlite3")).toStdString();
        if (std::string(c.said) == "/proc/") {
            path = "/proc/tovalin-test/library.sqlite3";
        }
        c.make(path);
        qputenv("TOVALIN_LIBRARY", QByteArray::fromStdString(path));
        errors.clear();
        TGrowingSite site;
        TwoPageTopic(site, Page(Reply("安娜", "<p>回复三</p>") + LastPageNext()));
        OpenWindow();
        Enter(site.Url("/t/1"));
        EXPECT_TRUE(ViewShows("<p>开篇帖子</p>"));
        ASSERT_TRUE(WaitFor([&] { return !errors.isEmpty(); }));
        ASSERT_TRUE(WaitFor([&] { return TMyThread::Running() == 0; }));
        QCoreApplication::processEvents();
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors[0].contains(QString::fromUtf8(c.said))) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].startsWith(QString::fromUtf8("阅读库"))) << errors[0].toStdString();
        EXPECT_EQ(form->PostList->Count(), 3);
        CloseWindow();
    }
}

}  // namespace
