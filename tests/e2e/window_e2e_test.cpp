// The real tovalin binary under a private X server, reading the bundled sample site: the shaped
// window appears, the ticker shows the announcements and the update question comes once (it is
// answered No), typing a topic address and Enter shows the opening post under the starter's
// caption, the arrow keys (from the address box and from the view) and the next button step
// through the starter's posts, a held key steps once, "%" and "'" typed into the address never
// step, the status line names what happens and why a load found nothing (without a post count),
// a stalled server is waited for visibly and given up on, the caption and the status line never
// overlap, a post of megabytes shows, the reading comes back after a restart, and closing ends
// the process even while a load is running.
//
// What the window shows is judged from screenshots: every post of the starter on the sample
// site opens with a banner in a colour of its own, so the post on display can be told apart by
// its pixels. The status line's texts are read from the program's log (TOVALIN_STATUS_ECHO).
// Screenshots of every stage are kept in the test's output folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "net/net_http.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/window_under_test.h"
#include "tests/e2e/x_session.h"
#include "tests/library/tool_run.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_tls.h"
#include "tests/tools/site_process.h"
#include "tests/topic/topic_page.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/sample_topic.h"

namespace tovalin::e2e {
namespace {

using namespace std::chrono_literals;
using tovalin::test::RunTool;
using tovalin::test::SampleSiteProcess;
using tovalin::test::TToolRun;

// The sample topic's starter writes the opening post and 76 replies.
constexpr const char* kSampleTopicPosts = "77";

// More of the window's layout (client coordinates), beside the shared parts.
constexpr Rect kStatusLine{40, 181, 590, 19};
// The caption's whole row, as far as a long name reaches.
constexpr Rect kCaptionRow{40, 158, 630, 22};
constexpr Rect kTickerCaption{16, 706, 85, 22};
constexpr Rect kNextButton{596, 320, 69, 120};
constexpr Rect kCloseButton{581, 9, 56, 65};

constexpr auto kExitWait = 10s;
// The ticker's first counted tick comes at most two timer periods after the window appears.
constexpr auto kPromptWait = 20s;
// Long enough for a wrong step to have shown up on screen.
constexpr auto kSettle = 1500ms;
// Past the X server's key repeat delay (660 ms by default), so the held key repeats.
constexpr auto kHeld = 1500ms;

std::string MadeFolder(const std::string& folder) {
    RunCommand("mkdir -p '" + folder + "'");
    return folder;
}

// How one run of the program is set up.
struct RunOptions {
    std::vector<std::string> siteArgs{"--idle-exit", "300"};
    std::string announcementPath = "/blog/post/announce-current.html";
    // The sample topic in the address box from the start (TOVALIN_TOPIC_URL); off: the box starts
    // with what the program remembers.
    bool topicInBox = true;
    // Where the program keeps its settings; the test's own folder unless given.
    std::string configHome;
    // A site that outlives this run (for a restart); the run starts its own when null.
    SampleSiteProcess* site = nullptr;
    // More environment for the program (test hooks).
    std::map<std::string, std::string> env;
};

// Everything one run needs: the site, the X server and the program, stopped in reverse order.
class WindowRun {
  public:
    WindowRun(const RunOptions& options, const std::string& folder)
        : folder_(folder),
          ownSite_(options.site == nullptr ? std::make_unique<SampleSiteProcess>(options.siteArgs)
                                           : nullptr),
          site_(options.site != nullptr ? options.site : ownSite_.get()),
          x_(MadeFolder(folder) + "/xvfb.log") {
        const std::string config =
            options.configHome.empty() ? folder + "/config" : options.configHome;
        std::map<std::string, std::string> env{
            {"DISPLAY", x_.Display()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
            {"TOVALIN_TOPIC_URL", options.topicInBox ? site_->Url("/group/topic/1001/") : ""},
            {"TOVALIN_ANNOUNCE_URL", site_->Url(options.announcementPath)},
            {"TOVALIN_STATUS_ECHO", "1"},
            {"XDG_CONFIG_HOME", config},
            // The reading library beside the settings, unless the run names its own file.
            {"XDG_DATA_HOME", config + "/data"},
        };
        for (const auto& [name, value] : options.env) {
            env[name] = value;
        }
        app_ = std::make_unique<ChildProcess>(std::vector<std::string>{ProgramUnderTest()}, env,
                                              folder + "/tovalin.log");
    }

    XSession& X() { return x_; }
    ChildProcess& App() { return *app_; }
    SampleSiteProcess& Site() { return *site_; }
    Screenshot Shoot(const std::string& name) { return x_.Shoot(folder_, name); }

    // Takes screenshots until `seen` holds or the wait passes; the last one is kept as `name`.
    template <typename Predicate>
    bool ShootUntil(const std::string& name, std::chrono::seconds wait, Predicate seen) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            const Screenshot shot = Shoot(name);
            if (seen(shot)) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline || !app_->Running()) {
                return false;
            }
            std::this_thread::sleep_for(250ms);
        }
    }

    // Waits until the status line has said a text that `pattern` matches whole.
    bool StatusSaid(const std::string& pattern, std::chrono::seconds wait = kShowWait) {
        const std::regex said("status: " + pattern);
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            std::istringstream log(ReadFile(folder_ + "/tovalin.log"));
            for (std::string line; std::getline(log, line);) {
                if (std::regex_match(line, said)) {
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() >= deadline || !app_->Running()) {
                return false;
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    // The last text the status line showed.
    std::string LastStatus() {
        const std::string log = ReadFile(folder_ + "/tovalin.log");
        const size_t at = log.rfind("status: ");
        return at == std::string::npos ? "" : log.substr(at + 8, log.find('\n', at) - at - 8);
    }

    // Clicks into the address box, which takes the keyboard.
    void ClickAddressBox(const Rect& w) {
        x_.Click(w.x + kAddressBox.x + 200, w.y + kAddressBox.y + kAddressBox.height / 2);
    }
    // Replaces what the address box holds with `address` and presses Enter.
    void EnterAddress(const Rect& w, const std::string& address) {
        ClickAddressBox(w);
        x_.Key("ctrl+a");
        x_.Key("BackSpace");
        x_.Type(address);
        x_.Key("Return");
    }
    // Enter on the address the box holds already.
    void EnterBoxAddress(const Rect& w) {
        ClickAddressBox(w);
        x_.Key("Return");
    }

  private:
    std::string folder_;
    std::unique_ptr<SampleSiteProcess> ownSite_;
    SampleSiteProcess* site_;
    XSession x_;
    std::unique_ptr<ChildProcess> app_;
};

class WindowE2E : public ::testing::Test {
  protected:
    void SetUp() override { SkipWithoutXTools(); }
};

TEST_F(WindowE2E, ReadsTheSampleTopicThroughAddressBoxArrowsAndButtons) {
    const std::string folder = OutputFolder();
    RunOptions options;
    options.announcementPath = "/blog/post/announce.html";
    WindowRun run(options, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const std::string id = window->id;
    const Rect w = window->area;
    EXPECT_EQ(w.width, kWindowWidth);
    EXPECT_EQ(w.height, kWindowHeight);
    EXPECT_EQ(w.x, (1280 - kWindowWidth) / 2);
    EXPECT_EQ(w.y, (1024 - kWindowHeight) / 2);

    // Shown: once its face is painted, its four corners are cut out so the (black) root shows
    // through; the key grey, or the face, would show there if the shape were missing.
    auto painted = [&](const Screenshot& s) {
        const Rgb p = s.At(w.x + w.width / 2, w.y + 150);
        return p.r != 0 || p.g != 0 || p.b != 0;
    };
    ASSERT_TRUE(run.ShootUntil("01-window-shown.png", kShowWait, painted))
        << "the window's face was never painted";
    const Screenshot shown = run.Shoot("01-window-shown.png");
    for (const auto& [cx, cy] :
         {std::pair{w.x, w.y}, std::pair{w.x + w.width - 1, w.y},
          std::pair{w.x, w.y + w.height - 1}, std::pair{w.x + w.width - 1, w.y + w.height - 1}}) {
        const Rgb p = shown.At(cx, cy);
        EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0)
            << "corner " << cx << "," << cy << " is " << int(p.r) << "," << int(p.g) << ","
            << int(p.b);
    }
    const int captionBefore = shown.CountDark(Offset(kCaptionLabel, w));

    // The ticker: caption "澜页留声机 ：" and the first title, fetched from the announcement page.
    EXPECT_TRUE(run.ShootUntil("02-ticker.png", kShowWait, [&](const Screenshot& s) {
        return s.CountDark(Offset(kTickerCaption, w)) >= kTextPixels &&
               s.CountDark(Offset(kTickerTitle, w)) >= kTextPixels;
    })) << "the ticker shows no caption or no title";

    // The page announces 1.1, newer than the running 1.0: the first counted tick asks once.
    // It is a modal box; answering No (Escape) gives the window back.
    const auto prompt = run.X().WaitForDialog(run.App().Pid(), kPromptWait);
    EXPECT_TRUE(prompt) << "no update prompt appeared";
    if (prompt) {
        run.Shoot("03-update-prompt.png");
        // The caption exactly, with nothing of the application's name appended.
        EXPECT_EQ(run.X().Title(prompt->id), "温馨提醒");
        run.X().Focus(prompt->id);
        run.X().Key("Escape");
        EXPECT_TRUE(run.ShootUntil(
            "03-update-prompt-answered.png", kShowWait,
            [&](const Screenshot&) { return !run.X().Visible(run.App().Pid(), prompt->id); }))
            << "the update prompt did not go away";
    }

    // Typing the topic's address and Enter: the opening post under "[青溪旧客] said : ".
    run.X().Focus(id);
    run.EnterAddress(w, run.Site().Url("/group/topic/1001/"));
    EXPECT_TRUE(run.ShootUntil("04-opening-post.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 0);
    })) << "the opening post did not appear";
    const Screenshot opening = run.Shoot("04-opening-post.png");
    // The window alone, as the project's documentation shows it.
    RunCommand("convert '" + folder + "/04-opening-post.png' -crop " + std::to_string(w.width) +
               "x" + std::to_string(w.height) + "+" + std::to_string(w.x) + "+" +
               std::to_string(w.y) + " +repage '" + folder + "/window-opening-post.png'");
    EXPECT_GE(opening.CountDark(Offset(kCaptionLabel, w)) - captionBefore, kTextPixels)
        << "no caption over the post";
    EXPECT_TRUE(run.StatusSaid("正在载入第 1 页…"));
    EXPECT_TRUE(run.StatusSaid("第 1 / \\d+ 帖.*")) << "last said: " << run.LastStatus();
    EXPECT_GE(opening.CountDark(Offset(kStatusLine, w)), kTextPixels) << "no status line";

    // Right arrow in the address box: the starter's first reply.
    run.X().Key("Right");
    EXPECT_TRUE(run.ShootUntil("05-right-arrow.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 1) && !ShowsPost(s, w, 0);
    })) << "the right arrow did not step to the next post";

    // "%" and "'" typed into the address step nowhere (Qt's codes for them are the arrows').
    run.X().Type("%'%'");
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(ShowsPost(run.Shoot("05-typed-percent-quote.png"), w, 1))
        << "typing % or ' stepped";
    EXPECT_TRUE(std::regex_match(run.LastStatus(), std::regex("第 2 / \\d+ 帖.*")))
        << run.LastStatus();
    run.X().Key("BackSpace BackSpace BackSpace BackSpace");

    // The next button: the second reply.
    run.X().Click(w.x + kNextButton.x + kNextButton.width / 2,
                  w.y + kNextButton.y + kNextButton.height / 2);
    EXPECT_TRUE(run.ShootUntil("06-next-button.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 2) && !ShowsPost(s, w, 1);
    })) << "the next button did not step to the next post";

    // Left arrow (the address box still has the focus: buttons take none): back to the first.
    run.ClickAddressBox(w);
    run.X().Key("Left");
    EXPECT_TRUE(run.ShootUntil("07-left-arrow.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 1) && !ShowsPost(s, w, 2);
    })) << "the left arrow did not step back";

    // Right held down past the repeat delay: one step, not one per repeat.
    run.X().Hold("Right", kHeld);
    EXPECT_TRUE(run.ShootUntil("08-held-right.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 2);
    })) << "the held right arrow did not step";
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(ShowsPost(run.Shoot("08-held-right-settled.png"), w, 2))
        << "stepped more than once";
    EXPECT_TRUE(std::regex_match(run.LastStatus(), std::regex("第 3 / \\d+ 帖.*")))
        << run.LastStatus();

    // A click into the post, then Right: the view has the focus and the key steps all the same.
    run.X().Click(w.x + kView.x + kView.width / 2, w.y + kView.y + kView.height - 20);
    run.X().Key("Right");
    EXPECT_TRUE(run.ShootUntil("09-right-in-view.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 3) && !ShowsPost(s, w, 2);
    })) << "Right in the view did not step";
    EXPECT_TRUE(run.StatusSaid("第 4 / \\d+ 帖.*"));
    // The window as the project's documentation shows it: a post being read, with its status.
    RunCommand("convert '" + folder + "/09-right-in-view.png' -crop " + std::to_string(w.width) +
               "x" + std::to_string(w.height) + "+" + std::to_string(w.x) + "+" +
               std::to_string(w.y) + " +repage '" + folder + "/window-reading.png'");

    // Once every page is in, End shows the last post; Right there says that it is the last one.
    const std::string all = kSampleTopicPosts;
    EXPECT_TRUE(run.StatusSaid("第 4 / " + all + " 帖")) << "last said: " << run.LastStatus();
    run.X().Key("End");
    EXPECT_TRUE(run.StatusSaid("第 " + all + " / " + all + " 帖"));
    run.X().Key("Right");
    EXPECT_TRUE(run.StatusSaid("第 " + all + " / " + all + " 帖　已是最后一帖"))
        << "last said: " << run.LastStatus();
    run.X().Key("Home");
    EXPECT_TRUE(run.ShootUntil("10-home.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 0);
    })) << "Home did not show the opening post";

    // The close button ends the program.
    run.X().Click(w.x + kCloseButton.x + kCloseButton.width / 2,
                  w.y + kCloseButton.y + kCloseButton.height / 2);
    const auto status = run.App().WaitForExit(kExitWait);
    ASSERT_TRUE(status) << "still running after the close button";
    EXPECT_EQ(*status, 0);
    // The view draws in software and OpenGL is never loaded: the notices that come of that, and
    // the engine's description of its set-up, stay off the terminal.
    const std::string log = ReadFile(folder + "/tovalin.log");
    for (const char* noise : {"OpenGL", "graphics backend", "qt.webenginecontext"}) {
        EXPECT_EQ(log.find(noise), std::string::npos) << noise << " in:\n" << log;
    }
}

TEST_F(WindowE2E, ClosingWhileALoadRunsEndsTheProcess) {
    const std::string folder = OutputFolder();
    // Every later page takes two seconds, so the twelve-page load is far from done when the
    // window closes.
    constexpr int kPageDelayMs = 2000;
    // The announcement page names the running version, so no prompt gets in the way.
    RunOptions options;
    options.siteArgs = {"--idle-exit", "300", "--delay-ms", std::to_string(kPageDelayMs)};
    WindowRun run(options, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const std::string id = window->id;
    const Rect w = window->area;

    // The address box starts with the sample topic: Enter alone starts the load.
    run.X().Focus(id);
    run.ClickAddressBox(w);
    const auto enter = std::chrono::steady_clock::now();
    run.X().Key("Return");
    ASSERT_TRUE(run.ShootUntil("01-loading.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 0);
    })) << "the opening post did not appear";

    run.X().Click(w.x + kCloseButton.x + kCloseButton.width / 2,
                  w.y + kCloseButton.y + kCloseButton.height / 2);
    const auto status = run.App().WaitForExit(kExitWait);
    const auto closedAfter = std::chrono::steady_clock::now() - enter;
    ASSERT_TRUE(status) << "the process waited for its load";
    EXPECT_EQ(*status, 0);
    // The load could not have finished: its eleven later pages need 22 s at the least.
    EXPECT_LT(closedAfter, std::chrono::milliseconds(11 * kPageDelayMs));
}

// Each way a load can find nothing is named on the status line.
TEST_F(WindowE2E, TheStatusLineNamesWhyALoadFoundNothing) {
    const std::string folder = OutputFolder();
    WindowRun run(RunOptions{}, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const Rect w = window->area;
    run.X().Focus(window->id);

    // No post count for a topic that never loaded; what failed, and what to try.
    const struct {
        std::string address;
        std::string status;
    } cases[] = {
        // Port 1 on loopback: nothing listens there.
        {"http://127.0.0.1:1/group/topic/1/", "载入失败：连接被拒绝　稍后按 Enter 重试"},
        {"http://nohost.test/group/topic/1/", "载入失败：找不到主机　检查地址后按 Enter 重试"},
        {run.Site().Url("/"), "此页不是话题页面　检查地址后按 Enter 重试"},
        {run.Site().Url("/no/such/page"), "载入失败：服务器回应 HTTP 404　检查地址后按 Enter 重试"},
    };
    for (const auto& c : cases) {
        run.ClickAddressBox(w);
        run.X().Key("ctrl+a");
        run.X().Key("BackSpace");
        run.X().Type(c.address);
        run.Shoot("typed-" + std::to_string(&c - cases) + ".png");
        run.X().Key("Return");
        EXPECT_TRUE(run.StatusSaid(c.status)) << c.address << "; last said: " << run.LastStatus();
    }
    EXPECT_FALSE(run.StatusSaid(".*帖.*(载入失败|不是话题).*", 0s))
        << "a load that found nothing showed a post count";
    run.Shoot("01-last-failure.png");
}

// A post of five megabytes of Chinese text, past the bound per post, shows its start under a
// note that says it was cut; its end is not there.
TEST_F(WindowE2E, AFiveMegabytePostShowsItsStartUnderANote) {
    const std::string folder = OutputFolder();
    constexpr const char* kFirstBanner = "#d7263d";
    constexpr const char* kLastBanner = "#1b998b";
    constexpr const char* kNoteGround = "#fff6d5";  // the view's note over a cut post
    auto banner = [](const char* colour) {
        return std::string("<div style=\"background:") + colour +
               ";width:480px;height:48px\"></div>";
    };
    std::string post = banner(kFirstBanner);
    const std::string line = "<p>楼主的长帖，一句接一句，写了很多很多的话。</p>";
    while (post.size() < 5u * 1024 * 1024) {
        post += line;
    }
    post += banner(kLastBanner);
    const std::string page =
        topic_page::Page(topic_page::Starter("/people/1/", "长帖作者") + topic_page::Opening(post));
    tovalin::test::LoopbackServer server(
        [&](tovalin::test::ServerConnection& conn) {
            while (!conn.ReadRequestHead().empty()) {
                conn.Send(tovalin::test::HttpResponseWithLength(200, {}, page));
            }
        },
        300s);

    WindowRun run(RunOptions{}, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const Rect w = window->area;
    run.X().Focus(window->id);
    run.EnterAddress(w, server.Url("/group/topic/5/"));
    const Rect view = Offset(kView, w);
    EXPECT_TRUE(run.ShootUntil("01-post-start.png", kShowWait, [&](const Screenshot& s) {
        return s.CountColour(view, ParseColour(kFirstBanner)) >= kBannerPixels &&
               s.CountColour(view, ParseColour(kNoteGround)) >= kBannerPixels / 4;
    })) << "the long post's start and the note did not show";
    EXPECT_TRUE(run.StatusSaid("第 1 / 1 帖")) << "last said: " << run.LastStatus();
    // To the end of what is shown (Ctrl+End is the view's own key): the post's end is cut off.
    run.X().Click(view.x + view.width / 2, view.y + view.height / 2);
    run.X().Key("ctrl+End");
    std::this_thread::sleep_for(kSettle);
    EXPECT_LT(run.Shoot("02-shown-end.png").CountColour(view, ParseColour(kLastBanner)), 100)
        << "the post's end is past the bound";
}

// The topic read last is in the address box after a restart, the status line offers to resume
// there, and loading it comes back to the post shown last.
TEST_F(WindowE2E, TheLastTopicAndPostComeBackAfterARestart) {
    const std::string folder = OutputFolder();
    SampleSiteProcess site({"--idle-exit", "300"});
    RunOptions options;
    options.site = &site;
    options.topicInBox = false;
    options.configHome = folder + "/config";
    {
        WindowRun first(options, folder + "/first");
        const auto window = first.X().WaitForWindow(first.App().Pid(), kWindowWait);
        ASSERT_TRUE(window) << "no window; see " << folder << "/first/tovalin.log";
        const Rect w = window->area;
        first.X().Focus(window->id);
        first.EnterAddress(w, site.Url("/group/topic/1001/"));
        ASSERT_TRUE(first.StatusSaid("第 1 / \\d+ 帖.*")) << "last said: " << first.LastStatus();
        first.X().Key("Right");
        first.X().Key("Right");
        ASSERT_TRUE(first.ShootUntil("01-second-reply.png", kShowWait,
                                     [&](const Screenshot& s) { return ShowsPost(s, w, 2); }));
        first.X().Click(w.x + kCloseButton.x + kCloseButton.width / 2,
                        w.y + kCloseButton.y + kCloseButton.height / 2);
        ASSERT_TRUE(first.App().WaitForExit(kExitWait)) << "still running after the close button";
    }
    WindowRun second(options, folder + "/second");
    const auto window = second.X().WaitForWindow(second.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/second/tovalin.log";
    const Rect w = window->area;
    second.X().Focus(window->id);
    // Before any load the status line says what Enter does with the box's address.
    EXPECT_TRUE(second.StatusSaid("按 Enter 从第 3 帖继续"))
        << "last said: " << second.LastStatus();
    // Enter alone: the box holds the topic read last.
    second.EnterBoxAddress(w);
    EXPECT_TRUE(second.ShootUntil("01-restored.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 2) && !ShowsPost(s, w, 0);
    })) << "the post shown last did not come back";
    EXPECT_TRUE(second.StatusSaid("第 3 / \\d+ 帖.*")) << "last said: " << second.LastStatus();
}

// A server that takes every request and never answers: the status line says which page waits
// and which try it is, and the load gives up with "no answer" within the page's limit. The
// limits are the real ones divided by the test hook (30 s and 2 min become 1 s and 4 s).
TEST_F(WindowE2E, AStalledServerIsWaitedForVisiblyAndGivenUpOn) {
    const std::string folder = OutputFolder();
    tovalin::test::LoopbackServer stalled(
        [](tovalin::test::ServerConnection& conn) {
            conn.ReadRequestHead();
            conn.WaitForPeerClose(60s);
        },
        300s);
    constexpr int kDivisor = 30;
    constexpr auto kPageLimit = std::chrono::seconds(120 / kDivisor);
    RunOptions options;
    options.env["TOVALIN_TEST_WAIT_DIVISOR"] = std::to_string(kDivisor);
    WindowRun run(options, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const Rect w = window->area;
    run.X().Focus(window->id);
    run.EnterAddress(w, stalled.Url("/group/topic/9/"));
    const auto entered = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.StatusSaid("正在载入第 1 页…第 2 次尝试.*"))
        << "last said: " << run.LastStatus();
    run.Shoot("01-waiting.png");
    ASSERT_TRUE(run.StatusSaid("载入失败：服务器无响应　稍后按 Enter 重试"))
        << "last said: " << run.LastStatus();
    const auto took = std::chrono::steady_clock::now() - entered;
    // The limit, and the time the status line and this test take to see it.
    EXPECT_LT(took, kPageLimit + 3s);
    EXPECT_GE(stalled.Connections(), 2) << "no try after a silent one";
    EXPECT_TRUE(run.ShootUntil("02-given-up.png", kShowWait, [&](const Screenshot& shot) {
        return shot.CountDark(Offset(kStatusLine, w)) >= kTextPixels;
    })) << "the status line shows nothing";
}

// Short and long starter names crossed with short and long statuses: the caption keeps its row
// and the status line the row below, each readable.
TEST_F(WindowE2E, TheCaptionAndTheStatusLineNeverOverlap) {
    const std::string folder = OutputFolder();
    const std::string names[] = {"安", "一个十五个字的很长很长的名字啊"};
    // A topic of one page; the long status comes from a next page nobody serves (port 1).
    auto topic = [](const std::string& name, bool longStatus) {
        return topic_page::Page(
            topic_page::Starter("/people/1/", name) + topic_page::Opening("<p>帖子</p>") +
            (longStatus ? topic_page::Next("http://127.0.0.1:1/t?p=2") : std::string()));
    };
    tovalin::test::LoopbackServer site(
        [&](tovalin::test::ServerConnection& conn) {
            for (std::string head; !(head = conn.ReadRequestHead()).empty();) {
                const std::string target = tovalin::test::RequestTarget(head);
                const bool longName = target.find("/long-name") != std::string::npos;
                const bool longStatus = target.find("/long-status") != std::string::npos;
                conn.Send(tovalin::test::HttpResponseWithLength(
                    200, {}, topic(names[longName ? 1 : 0], longStatus)));
            }
        },
        300s);
    WindowRun run(RunOptions{}, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const Rect w = window->area;
    run.X().Focus(window->id);
    const struct {
        const char* path;
        const char* status;
    } cases[] = {
        {"/short-name/short-status", "第 1 / 1 帖"},
        {"/short-name/long-status", "第 1 / 1 帖　第 2 页载入失败：连接被拒绝　稍后按 Enter 重试"},
        {"/long-name/short-status", "第 1 / 1 帖"},
        {"/long-name/long-status", "第 1 / 1 帖　第 2 页载入失败：连接被拒绝　稍后按 Enter 重试"},
    };
    for (const auto& c : cases) {
        run.EnterAddress(w, site.Url(c.path));
        EXPECT_TRUE(run.StatusSaid(c.status)) << c.path << "; last said: " << run.LastStatus();
        std::this_thread::sleep_for(kSettle);
        const Screenshot s = run.Shoot("case-" + std::to_string(&c - cases) + ".png");
        // Each row holds text; the gap between them, one pixel row at the caption's foot,
        // holds none of the status line's (nor the caption's) ink.
        EXPECT_GE(s.CountDark(Offset(kCaptionRow, w)), kTextPixels) << c.path << ": no caption";
        EXPECT_GE(s.CountDark(Offset(kStatusLine, w)), kTextPixels) << c.path << ": no status";
        EXPECT_LE(s.CountDark(Offset(Rect{40, 180, 590, 1}, w)), 4) << c.path;
    }
}

// A picture of 1,200 pixels fits the 538-pixel view: its right edge is on screen, and the topic's
// title is in the window's title.
TEST_F(WindowE2E, AWidePictureFitsTheViewAndTheTitleNamesTheTopic) {
    const std::string folder = OutputFolder();
    constexpr const char* kPicture = "#3a86ff";
    constexpr const char* kRightEdge = "#ff006e";
    const std::string svg = std::string(
                                "<svg xmlns='http://www.w3.org/2000/svg' width='1200' height='300'>"
                                "<rect width='1200' height='300' fill='") +
                            kPicture +
                            "'/>"
                            "<rect x='1100' width='100' height='300' fill='" +
                            kRightEdge + "'/></svg>";
    std::string encoded;
    for (const char c : svg) {
        encoded += c == '#'   ? std::string("%23")
                   : c == '<' ? std::string("%3C")
                   : c == '>' ? std::string("%3E")
                              : std::string(1, c);
    }
    const std::string post =
        "<p>一张很宽的图：</p><img width=\"1200\" height=\"300\" src=\"data:image/svg+xml," +
        encoded + "\">";
    const std::string page = "<html><head><title>宽图 &amp; 长卷</title></head><body>" +
                             topic_page::Starter("/people/1/", "画图的人") +
                             topic_page::Opening(post) + "</body></html>";
    tovalin::test::LoopbackServer server(
        [&](tovalin::test::ServerConnection& conn) {
            while (!conn.ReadRequestHead().empty()) {
                conn.Send(tovalin::test::HttpResponseWithLength(200, {}, page));
            }
        },
        300s);
    WindowRun run(RunOptions{}, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const Rect w = window->area;
    run.X().Focus(window->id);
    run.EnterAddress(w, server.Url("/group/topic/6/"));
    const Rect view = Offset(kView, w);
    // Scaled into 538 pixels, the 100-pixel edge is some 44 x 134 pixels.
    EXPECT_TRUE(run.ShootUntil("01-wide-picture.png", kShowWait, [&](const Screenshot& s) {
        return s.CountColour(view, ParseColour(kPicture)) >= 20000 &&
               s.CountColour(view, ParseColour(kRightEdge)) >= 3000;
    })) << "the picture's right edge is not in the view";
    EXPECT_EQ(run.X().Title(window->id), "宽图 & 长卷 — Tovalin 澜页");
}

// A post's picture comes through the program's own client: from a site served over https whose
// authority is trusted only through SSL_CERT_FILE (the engine itself ignores that variable, and
// the view asks no host for anything), asked for once.
TEST_F(WindowE2E, APostsPictureComesFromASiteOfAPrivateAuthority) {
    const std::string folder = OutputFolder();
    constexpr const char* kLakeHills = "#6a9f7f";
    constexpr int kHillPixels = 1000;
    tovalin::test::TestCA ca;
    const tovalin::test::TestCertificate certificate =
        ca.Issue("site", {{"localhost"}, {"127.0.0.1"}});
    const std::string requests = folder + "/requests.log";
    RunCommand("rm -f '" + requests + "' '" + folder + "/library.sqlite3'*");
    SampleSiteProcess site({"--idle-exit", "300", "--tls-cert", certificate.certFile, "--tls-key",
                            certificate.keyFile, "--request-log", requests});
    ASSERT_EQ(site.Base().rfind("https://", 0), 0u);
    RunOptions options;
    options.site = &site;
    options.env = {{"SSL_CERT_FILE", ca.CertFile()},
                   {"TOVALIN_LIBRARY", folder + "/library.sqlite3"}};
    WindowRun run(options, folder);
    const auto window = run.X().WaitForWindow(run.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/tovalin.log";
    const Rect w = window->area;
    run.X().Focus(window->id);
    run.EnterBoxAddress(w);
    EXPECT_TRUE(run.ShootUntil("01-picture.png", kShowWait,
                               [&](const Screenshot& s) {
                                   return ShowsPost(s, w, 0) &&
                                          s.CountColour(Offset(kView, w),
                                                        ParseColour(kLakeHills)) >= kHillPixels;
                               }))
        << "the opening post's picture is not shown; last said: " << run.LastStatus();
    const std::string log = ReadFile(requests);
    const std::string asked = "GET /img/lake.png\n";
    const std::size_t first = log.find(asked);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(asked, first + 1), std::string::npos) << log;
}

// Ctrl+D darkens the page, pictures unchanged, and the dark page is there again after a restart.
// (A post's own background colours, the banners among them, give way to the dark ground, so the
// opening post is told by its picture of a lake.) The screenshots of the normal and the dark page
// are the ones in docs/.
TEST_F(WindowE2E, CtrlDDarkensThePageAndItStaysDarkAfterARestart) {
    const std::string folder = OutputFolder();
    constexpr const char* kDarkGround = "#1f2023";
    constexpr const char* kLakeHills = "#6a9f7f";  // in the opening post's picture
    constexpr int kHillPixels = 1000;
    SampleSiteProcess site({"--idle-exit", "300"});
    RunOptions options;
    options.site = &site;
    options.configHome = folder + "/config";
    RunCommand("rm -rf '" + options.configHome + "'");  // a light page to start with
    // Most of the view is ground around the text: the page counts as dark past this.
    constexpr int kDarkPixels = 538 * 489 / 3;
    {
        WindowRun first(options, folder + "/first");
        const auto window = first.X().WaitForWindow(first.App().Pid(), kWindowWait);
        ASSERT_TRUE(window) << "no window; see " << folder << "/first/tovalin.log";
        const Rect w = window->area;
        const Rect view = Offset(kView, w);
        first.X().Focus(window->id);
        first.EnterBoxAddress(w);
        ASSERT_TRUE(first.ShootUntil("01-normal.png", kShowWait,
                                     [&](const Screenshot& s) {
                                         return ShowsPost(s, w, 0) &&
                                                first.LastStatus().find("第 1 /") == 0;
                                     }))
            << "last said: " << first.LastStatus();
        EXPECT_LT(first.Shoot("01-normal.png").CountColour(view, ParseColour(kDarkGround)), 100);
        first.X().Key("ctrl+d");
        EXPECT_TRUE(first.ShootUntil("02-dark.png", kShowWait, [&](const Screenshot& s) {
            return s.CountColour(view, ParseColour(kDarkGround)) >= kDarkPixels &&
                   s.CountColour(view, ParseColour(kLakeHills)) >= kHillPixels;
        })) << "Ctrl+D did not darken the page";
        first.X().Click(w.x + kCloseButton.x + kCloseButton.width / 2,
                        w.y + kCloseButton.y + kCloseButton.height / 2);
        ASSERT_TRUE(first.App().WaitForExit(kExitWait)) << "still running after the close button";
    }
    WindowRun second(options, folder + "/second");
    const auto window = second.X().WaitForWindow(second.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/second/tovalin.log";
    const Rect w = window->area;
    second.X().Focus(window->id);
    second.EnterBoxAddress(w);
    EXPECT_TRUE(second.ShootUntil("01-dark-again.png", kShowWait, [&](const Screenshot& s) {
        return s.CountColour(Offset(kView, w), ParseColour(kLakeHills)) >= kHillPixels &&
               s.CountColour(Offset(kView, w), ParseColour(kDarkGround)) >= kDarkPixels;
    })) << "the dark page did not come back after the restart";
}

// The targets of the topic's pages the site was asked for, from its request log's line `from` on.
std::vector<std::string> TopicRequests(const std::string& log, std::size_t from,
                                       const std::string& topicPath) {
    std::istringstream lines(ReadFile(log));
    std::vector<std::string> targets;
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        if (n >= from && line.find(topicPath) != std::string::npos) {
            targets.push_back(line.substr(line.find(' ') + 1));
        }
    }
    return targets;
}

std::size_t LogLines(const std::string& log) {
    const std::string text = ReadFile(log);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A topic read once opens at once from the library after a restart with its site gone: the post
// shown last, the status line saying it is the saved copy, from when, and why the refresh
// failed; the arrows step through the stored posts.
TEST_F(WindowE2E, AStoredTopicReopensAtOnceOfflineAfterARestart) {
    const std::string folder = OutputFolder();
    auto site = std::make_unique<SampleSiteProcess>(std::vector<std::string>{"--idle-exit", "300"});
    const std::string address = site->Url("/group/topic/1001/");
    RunOptions options;
    options.site = site.get();
    options.topicInBox = false;
    options.configHome = folder + "/config";
    options.env["TOVALIN_LIBRARY"] = folder + "/library.sqlite3";
    {
        WindowRun first(options, folder + "/first");
        const auto window = first.X().WaitForWindow(first.App().Pid(), kWindowWait);
        ASSERT_TRUE(window) << "no window; see " << folder << "/first/tovalin.log";
        const Rect w = window->area;
        first.X().Focus(window->id);
        first.EnterAddress(w, address);
        // The whole topic loaded (and stored, page by page).
        ASSERT_TRUE(first.StatusSaid(std::string("第 1 / ") + kSampleTopicPosts + " 帖"))
            << "last said: " << first.LastStatus();
        first.X().Key("Right");
        first.X().Key("Right");
        ASSERT_TRUE(first.ShootUntil("01-second-reply.png", kShowWait,
                                     [&](const Screenshot& s) { return ShowsPost(s, w, 2); }));
        first.X().Click(w.x + kCloseButton.x + kCloseButton.width / 2,
                        w.y + kCloseButton.y + kCloseButton.height / 2);
        ASSERT_TRUE(first.App().WaitForExit(kExitWait)) << "still running after the close button";
    }
    site.reset();  // nothing answers at the topic's address any more

    options.site = nullptr;  // the second run's own site serves only the announcements
    WindowRun second(options, folder + "/second");
    const auto window = second.X().WaitForWindow(second.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/second/tovalin.log";
    const Rect w = window->area;
    second.X().Focus(window->id);
    // Enter on the box's address (the topic read last).
    second.EnterBoxAddress(w);
    EXPECT_TRUE(second.ShootUntil("02-stored-copy.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 2) && !ShowsPost(s, w, 0);
    })) << "the stored post did not show";
    EXPECT_TRUE(second.StatusSaid(std::string("第 3 / ") + kSampleTopicPosts +
                                  " 帖　保存的副本（\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d）.*"))
        << "last said: " << second.LastStatus();
    ASSERT_TRUE(second.StatusSaid(".*保存的副本（.*）　更新失败：连接被拒绝"))
        << "last said: " << second.LastStatus();
    const Screenshot offline = second.Shoot("03-offline.png");
    EXPECT_TRUE(ShowsPost(offline, w, 2)) << "the stored post left the view";
    RunCommand("convert '" + folder + "/second/03-offline.png' -crop " + std::to_string(w.width) +
               "x" + std::to_string(w.height) + "+" + std::to_string(w.x) + "+" +
               std::to_string(w.y) + " +repage '" + folder + "/window-offline.png'");
    second.X().Key("Right");
    EXPECT_TRUE(second.ShootUntil("04-stepped-offline.png", kShowWait, [&](const Screenshot& s) {
        return ShowsPost(s, w, 3);
    })) << "the arrows do not step through the stored posts";
}

// A topic that grew while the program was closed: Enter shows the stored copy, then its new
// posts join the list, the site asked only for the first page, the last stored one and the new
// ones. Meanwhile tovalin-library refreshes the same file: no update is lost and no "database
// is locked" is seen by either.
TEST_F(WindowE2E, ATopicThatGrewShowsItsNewPostsAndTheToolMayRefreshTheSameFileMeanwhile) {
    const std::string folder = OutputFolder();
    const std::string log = MadeFolder(folder) + "/requests.log";
    SampleSiteProcess site(
        {"--idle-exit", "300", "--pages", "5", "--replies-per-page", "30", "--request-log", log});
    const std::string topicPath = "/group/topic/2001/";
    const std::string address = site.Url(topicPath);
    const std::string library = folder + "/library.sqlite3";
    RunOptions options;
    options.site = &site;
    options.topicInBox = false;
    options.configHome = folder + "/config";
    options.env["TOVALIN_LIBRARY"] = library;
    {
        WindowRun first(options, folder + "/first");
        const auto window = first.X().WaitForWindow(first.App().Pid(), kWindowWait);
        ASSERT_TRUE(window) << "no window; see " << folder << "/first/tovalin.log";
        first.X().Focus(window->id);
        first.EnterAddress(window->area, address);
        ASSERT_TRUE(first.StatusSaid("第 1 / \\d+ 帖")) << "last said: " << first.LastStatus();
        first.X().Click(window->area.x + kCloseButton.x + kCloseButton.width / 2,
                        window->area.y + kCloseButton.y + kCloseButton.height / 2);
        ASSERT_TRUE(first.App().WaitForExit(kExitWait)) << "still running after the close button";
    }
    TNetHTTP http;
    ASSERT_EQ(http.Get(site.Url("/control/grow?pages=2")).rfind("pages:", 0), 0u);

    const std::size_t before = LogLines(log);
    WindowRun second(options, folder + "/second");
    const auto window = second.X().WaitForWindow(second.App().Pid(), kWindowWait);
    ASSERT_TRUE(window) << "no window; see " << folder << "/second/tovalin.log";
    second.X().Focus(window->id);
    second.EnterAddress(window->area, address);
    EXPECT_TRUE(second.StatusSaid("第 1 / \\d+ 帖　保存的副本.*"))
        << "last said: " << second.LastStatus();
    ASSERT_TRUE(second.StatusSaid("第 1 / \\d+ 帖　新 [1-9]\\d* 帖"))
        << "last said: " << second.LastStatus();
    EXPECT_EQ(TopicRequests(log, before, topicPath),
              (std::vector<std::string>{topicPath, topicPath + "?start=120",
                                        topicPath + "?start=150", topicPath + "?start=180"}));

    // The window and the tool refresh one file at once, after the topic grew again.
    ASSERT_EQ(http.Get(site.Url("/control/grow?pages=3")).rfind("pages:", 0), 0u);
    const std::size_t saidBefore = ReadFile(folder + "/second/tovalin.log").size();
    second.X().Key("Return");
    const TToolRun tool =
        RunTool(TOVALIN_LIBRARY_BINARY, {"--library", library, "refresh", address});
    EXPECT_EQ(tool.status, 0) << tool.err;
    // The window's own refresh ends too (the tool may have stored the new pages first).
    const std::regex refreshed("status: 第 1 / \\d+ 帖　(新 \\d+ 帖|没有新帖)");
    std::string said;
    for (const auto deadline = std::chrono::steady_clock::now() + kShowWait;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        said = ReadFile(folder + "/second/tovalin.log").substr(saidBefore);
        std::istringstream lines(said);
        bool seen = false;
        for (std::string line; std::getline(lines, line);) {
            seen = seen || std::regex_match(line, refreshed);
        }
        if (seen) {
            break;
        }
    }
    EXPECT_TRUE(std::regex_search(said, std::regex("(新 \\d+ 帖|没有新帖)")))
        << "the window's refresh did not end; it said:\n"
        << said;
    for (const std::string& text : {tool.err, said}) {
        EXPECT_EQ(text.find("locked"), std::string::npos) << text;
    }
    EXPECT_FALSE(second.X().WaitForDialog(second.App().Pid(), 2s).has_value())
        << "a message box came up";
    const TToolRun stored =
        RunTool(TOVALIN_LIBRARY_BINARY, {"--library", library, "export", address, "-f", "json"});
    const TToolRun whole = RunTool(TOVALIN_EXPORT_BINARY, {address, "-f", "json", "--no-library"});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(stored.out, whole.out) << "the stored topic is not what a whole load gives";
}

}  // namespace
}  // namespace tovalin::e2e
