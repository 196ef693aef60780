// The library window of the real tovalin binary under a private X server: a topic stored from
// the sample site is listed with its title and the reader's place after Ctrl+L, a search finds a
// post of the starter and Enter on the hit shows that post in the main window. The window's
// rows and hits are read from the program's log (TOVALIN_STATUS_ECHO), the post on display from
// its banner colour. Screenshots of the library window, its list and its hits, are kept as
// library.png and library-search.png in the test's output folder.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/child_process.h"
#include "tests/e2e/window_under_test.h"
#include "tests/e2e/x_session.h"
#include "tests/tools/site_process.h"

namespace tovalin::e2e {
namespace {

using tovalin::test::SampleSiteProcess;

// The sample topic: the opening post and 76 replies of the starter.
constexpr const char* kTopicPath = "/group/topic/1001/";
// The starter's replies open with their number ("（12）"); the first post holding "12" is the
// twelfth reply. Typed in ASCII: the X tools type other characters unreliably.
constexpr const char* kQuery = "12";
constexpr int kFoundPost = 12;

// Waits until the program's log has a line that `pattern` matches whole.
bool Logged(const std::string& log, const std::string& pattern, ChildProcess& app,
            std::chrono::seconds wait = kShowWait) {
    const std::regex said(pattern);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::istringstream lines(ReadFile(log));
        for (std::string line; std::getline(lines, line);) {
            if (std::regex_match(line, said)) {
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline || !app.Running()) {
            return false;
        }
        std::this_thread::sleep_for(200ms);
    }
}

TEST(LibraryWindowE2E, CtrlLListsTheStoredTopicAndASearchOpensTheFoundPost) {
    SkipWithoutXTools();
    const std::string folder = OutputFolder();
    SampleSiteProcess site({"--idle-exit", "300"});
    const std::string url = site.Url(kTopicPath);
    const std::string library = folder + "/library.sqlite3";
    RunCommand("rm -f '" + library + "'*");
    int status = -1;
    RunCommand("'" + std::string(TOVALIN_LIBRARY_BINARY) + "' --library '" + library + "' add '" +
                   url + "' > '" + folder + "/add.log' 2>&1",
               &status);
    ASSERT_EQ(status, 0) << ReadFile(folder + "/add.log");

    XSession x(folder + "/xvfb.log");
    const std::string log = folder + "/tovalin.log";
    ChildProcess app({ProgramUnderTest()},
                     {{"DISPLAY", x.Display()},
                      {"QT_QPA_PLATFORM", "xcb"},
                      {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                      {"TOVALIN_LIBRARY", library},
                      {"TOVALIN_TOPIC_URL", ""},
                      {"TOVALIN_ANNOUNCE_URL", ""},
                      {"TOVALIN_STATUS_ECHO", "1"},
                      {"XDG_CONFIG_HOME", folder + "/config"},
                      {"XDG_DATA_HOME", folder + "/data"}},
                     log);
    const auto main = x.WaitForWindow(app.Pid(), kWindowWait);
    ASSERT_TRUE(main.has_value()) << ReadFile(log);
    x.Focus(main->id);
    x.Key("ctrl+l");

    // The topic with its title and the reader's place (a stored topic starts at its first post).
    ASSERT_TRUE(Logged(log, "library: 江南旧事（连载，楼主只在楼里更新） \\| 1 / 77", app))
        << ReadFile(log);
    std::optional<XSession::Window> shelf;
    const auto deadline = std::chrono::steady_clock::now() + kShowWait;
    while (!shelf && std::chrono::steady_clock::now() < deadline) {
        for (const XSession::Window& w : x.Windows(app.Pid())) {
            if (x.Title(w.id).find("书架") != std::string::npos) {
                shelf = w;
            }
        }
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(shelf.has_value());
    // The window's own area of a screenshot of the whole screen, as `name`.
    const auto shootWindow = [&](const std::string& name) {
        std::this_thread::sleep_for(500ms);  // painted, not only filled
        x.Shoot(folder, "screen-" + name);
        RunCommand("convert '" + folder + "/screen-" + name + "' -crop " +
                   std::to_string(shelf->area.width) + "x" + std::to_string(shelf->area.height) +
                   "+" + std::to_string(shelf->area.x) + "+" + std::to_string(shelf->area.y) +
                   " +repage '" + folder + "/" + name + "'");
    };
    shootWindow("library.png");

    // A search: the hit names the topic and the post; Down then Enter opens it.
    x.Focus(shelf->id);
    x.Type(kQuery);
    ASSERT_TRUE(Logged(log,
                       "library hit: 江南旧事（连载，楼主只在楼里更新） · 第 " +
                           std::to_string(kFoundPost + 1) + " 帖",
                       app))
        << ReadFile(log);
    shootWindow("library-search.png");
    x.Key("Down");
    x.Key("Return");
    // The main window shows that post: its place on the status line and its banner on screen.
    ASSERT_TRUE(Logged(log, "status: 第 " + std::to_string(kFoundPost + 1) + " / 77 帖.*", app))
        << ReadFile(log);
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        shown = ShowsPost(x.Shoot(folder, "opened.png"), main->area, kFoundPost);
        std::this_thread::sleep_for(250ms);
    }
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace tovalin::e2e
