// tovalin-library and tovalin-export's storing, run as the built programs against the sample
// site: refresh by new pages of a topic that grows while the site runs (request counts from the
// site's own log), kill -9 in the middle of a load, two processes on one file, a site that asks
// to wait, a full disk and a place that cannot be written, and the exit statuses.

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library/library.h"
#include "library/library_file.h"
#include "library/library_pictures.h"
#include "library/sqlite_db.h"
#include "net/net_http.h"
#include "tests/library/tool_run.h"
#include "tests/tools/site_process.h"

namespace {

using tovalin::test::FreshFolder;
using tovalin::test::ReadFile;
using tovalin::test::RunTool;
using tovalin::test::SampleSiteProcess;
using tovalin::test::TToolOptions;
using tovalin::test::TToolRun;

// The topic whose length the Site's --pages option and /control/grow set; the tests that need a
// small fixed topic use /group/topic/1001/ instead.
constexpr const char* kBigTopic = "/group/topic/2001/";

// Prepends the library file and a 10 s timeout ahead of the command, so callers pass only the
// command and its arguments; the outcome cases call RunTool directly, so they carry no timeout.
TToolRun Library(const std::string& file, std::vector<std::string> args,
                 const TToolOptions& options = {}) {
    args.insert(args.begin(), {"--library", file, "--timeout", "10"});
    return RunTool(TOVALIN_LIBRARY_BINARY, args, options);
}

// What a whole load from page 1 gives, stored nowhere.
std::string WholeExport(const std::string& url) {
    // The reference result: a fresh load that stores nothing. It makes its own requests to the
    // site, so every test takes its request counts before calling it.
    const TToolRun run = RunTool(TOVALIN_EXPORT_BINARY, {url, "-f", "json", "--no-library"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

std::string StoredExport(const std::string& file, const std::string& url) {
    const TToolRun run = Library(file, {"export", url, "-f", "json"});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// One request per log line: it counts newline characters, so a last line without a newline is not
// counted.
std::size_t Lines(const std::string& path) {
    const std::string text = ReadFile(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// rfind with position 0 tests whether the reply starts with "pages:". The callers read the log
// count after growing, so only the tool's own requests are measured.
void Grow(const SampleSiteProcess& site, int pages) {
    TNetHTTP http;
    EXPECT_EQ(http.Get(site.Url("/control/grow?pages=" + std::to_string(pages))).rfind("pages:", 0),
              0u);
}

// SQLite's integrity_check answers the single row "ok" for a sound file; no row at all gives "",
// which also fails the comparison with "ok".
std::string Integrity(const std::string& file) {
    TSqliteDb db(file, false);
    TSqlStatement check(db, "PRAGMA integrity_check");
    return check.Step() ? check.Text(0) : "";
}

// Counts page rows of every topic in the file; the tests that call it store one topic.
std::int64_t StoredPages(const std::string& file) {
    TSqliteDb db(file, false);
    return db.Integer("SELECT count(*) FROM page");
}

// A site with a small big topic (5 pages of 30 replies) and a request log of the test's own.
struct Site {
    // The extra arguments go after the defaults, so a repeated --pages overrides them: the kill
    // test expects 30 pages and the full-disk test 60, not 5.
    explicit Site(const std::string& folder, std::vector<std::string> extra = {})
        : log(folder + "/requests.log"), process([&] {
              std::vector<std::string> args{"--pages",
                                            "5",
                                            "--replies-per-page",
                                            "30",
                                            "--request-log",
                                            folder + "/requests.log"};
              args.insert(args.end(), extra.begin(), extra.end());
              return args;
          }()) {}
    std::size_t RequestsSince(std::size_t before) const { return Lines(log) - before; }
    std::string log;
    SampleSiteProcess process;
};

// Worked counts: add reads pages 1 to 5 (five requests); a refresh with nothing new asks page 1
// and page 5; after Grow(3) the topic has 8 pages and a refresh asks page 1, stored page 5 and new
// pages 6, 7, 8 (five); --whole asks all 8.
TEST(LibraryTool, RefreshOfAGrowingTopicFetchesOnlyNewPagesAndEqualsAWholeLoad) {
    const std::string folder = FreshFolder("grow");
    const std::string file = folder + "/library.sqlite3";
    Site site(folder);
    const std::string url = site.process.Url(kBigTopic);

    TToolRun run = Library(file, {"add", url});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(site.log), 5u);
    // The sample site's generated title of the big topic shows in the add's output.
    EXPECT_NE(run.out.find("生成的大话题"), std::string::npos) << run.out;

    std::size_t before = Lines(site.log);
    run = Library(file, {"refresh", url});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(site.RequestsSince(before), 2u) << "nothing new: the first page and the last";
    EXPECT_NE(run.out.find("new posts: 0"), std::string::npos) << run.out;

    Grow(site.process, 3);
    before = Lines(site.log);
    run = Library(file, {"add", url});  // a known topic: refreshed
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(site.RequestsSince(before), 5u) << "first, last stored, three new";
    EXPECT_EQ(StoredExport(file, url), WholeExport(url));

    // A whole re-read gives the same, asking every page.
    before = Lines(site.log);
    run = Library(file, {"add", "--whole", url});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(site.RequestsSince(before), 8u);
    EXPECT_EQ(StoredExport(file, url), WholeExport(url));

    // The list keys are checked by substring: pages is 8 after the growth, followed stays false
    // and read_at null because nothing here follows or reads the topic, and fetched_at is matched
    // only on its leading digits.
    run = Library(file, {"list", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* key :
         {"\"url\": ", "\"title\": ", "\"starter_name\": ", "\"starter_url\": ", "\"posts\": ",
          "\"position\": 0", "\"new_posts\": ", "\"followed\": false", "\"pages\": 8",
          "\"fetched_at\": \"20", "\"read_at\": null"}) {
        EXPECT_NE(run.out.find(key), std::string::npos) << key << " in " << run.out;
    }
}

// kill -9 and SIGTERM in the middle of a load: what was stored stays whole, SIGTERM is told and
// counts as an incomplete run, and a refresh completes the topic.
TEST(LibraryTool, AStoppedOrKilledLoadKeepsTheFinishedPagesAndARefreshCompletesThem) {
    // Each signal gets its own folder, file and request log, so the second run starts from
    // nothing.
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        const std::string folder = FreshFolder("kill" + std::to_string(signal));
        const std::string file = folder + "/library.sqlite3";
        // 30 pages with a 40 ms delay each keeps the load running long enough for the signal to
        // arrive in its middle.
        Site site(folder, {"--pages", "30", "--delay-ms", "40"});
        const std::string url = site.process.Url(kBigTopic);
        constexpr std::size_t k = 8;
        TToolOptions options;
        // Nine logged requests mean page 9 has been asked for, so pages 1 to 8 have been read.
        options.killWhen = [&] { return Lines(site.log) >= k + 1; };  // page k+1 asked for
        options.killSignal = signal;
        const TToolRun run = Library(file, {"add", url}, options);
        if (signal == SIGKILL) {
            ASSERT_EQ(run.signal, SIGKILL) << run.err;
        } else {
            EXPECT_EQ(run.status, 3) << run.err;
            EXPECT_NE(
                run.err.find(url + ": stopped by SIGTERM; the pages read until then are stored"),
                std::string::npos)
                << run.err;
        }
        EXPECT_EQ(Integrity(file), "ok");
        const std::int64_t pages = StoredPages(file);
        // With k = 8, at least 7 pages must be stored, allowing the page in hand when the signal
        // came to be missing; fewer than 30 shows the load was really cut.
        EXPECT_GE(pages, static_cast<std::int64_t>(k) - 1);
        EXPECT_LT(pages, 30);

        // The refresh must bring the interrupted topic to all 30 pages and match a whole load.
        const TToolRun refresh = Library(file, {"refresh", url});
        ASSERT_EQ(refresh.status, 0) << refresh.err;
        EXPECT_EQ(StoredPages(file), 30);
        EXPECT_EQ(StoredExport(file, url), WholeExport(url));
    }
}

TEST(LibraryTool, TwoProcessesRefreshingOneFileLoseNothingAndAreNeverLocked) {
    const std::string folder = FreshFolder("two");
    const std::string file = folder + "/library.sqlite3";
    // The 30 ms delay per page keeps both refreshes running at the same time against the one file.
    Site site(folder, {"--delay-ms", "30"});  // both refreshes run side by side
    const std::string url = site.process.Url(kBigTopic);
    ASSERT_EQ(Library(file, {"add", url}).status, 0);
    ASSERT_EQ(Library(file, {"follow", url}).status, 0);
    // Six new pages give both refreshes real work to store at once.
    Grow(site.process, 6);
    TToolRun first;
    TToolRun second;
    // The second process refreshes without an address while this thread refreshes the topic by
    // address.
    std::thread other([&] { second = Library(file, {"refresh"}); });
    first = Library(file, {"refresh", url});
    other.join();
    for (const TToolRun* run : {&first, &second}) {
        EXPECT_EQ(run->status, 0) << run->err;
        // Neither run may report the file as locked, even when both write at once.
        EXPECT_EQ(run->err.find("locked"), std::string::npos) << run->err;
    }
    EXPECT_EQ(Integrity(file), "ok");
    EXPECT_EQ(StoredExport(file, url), WholeExport(url));
}

TEST(LibraryTool, ASiteThatAsksToWaitIsLeftAloneForItsTimeAndSaysSo) {
    const std::string folder = FreshFolder("wait");
    const std::string file = folder + "/library.sqlite3";
    // The site refuses its first request, and the messages checked below show the tool waits 600 s
    // after it.
    Site site(folder, {"--fail-first", "1"});
    const std::string url = site.process.Url(kBigTopic);
    TToolRun run = Library(file, {"add", url});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("asked to wait"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("600 s"), std::string::npos) << run.err;
    // A single logged request shows the refusal was not retried within the run.
    EXPECT_EQ(Lines(site.log), 1u) << "no quick repeats after a 503";

    // A second process started at once must also keep away: the log still holds one request and
    // the message names when the wait ends.
    run = Library(file, {"add", url});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("asked to be left alone until"), std::string::npos) << run.err;
    EXPECT_EQ(Lines(site.log), 1u);
}

TEST(LibraryTool, AFullDiskStopsStoringWithOneMessageAndLosesNothingStored) {
    const std::string folder = FreshFolder("full");
    const std::string file = folder + "/library.sqlite3";
    Site site(folder, {"--pages", "60"});
    const std::string sample = site.process.Url("/group/topic/1001/");
    ASSERT_EQ(Library(file, {"add", sample}).status, 0);
    const std::string before = StoredExport(file, sample);

    TToolOptions full;
    // The cap lies 64 KiB beyond the file as it holds the sample topic; the 60-page topic is
    // expected to outgrow it, as the message checks below show.
    full.fileSizeLimit = static_cast<long>(std::filesystem::file_size(file)) + 64 * 1024;
    const TToolRun run = Library(file, {"add", site.process.Url(kBigTopic)}, full);
    // Running out of room is not a failure: status 0, exactly one line on standard error, all 60
    // pages still fetched, and the sample topic's export unchanged.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("cannot store this topic"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the load goes on without storing"), std::string::npos);
    EXPECT_NE(run.out.find("pages fetched: 60"), std::string::npos) << run.out;
    EXPECT_EQ(Integrity(file), "ok");
    EXPECT_EQ(StoredExport(file, sample), before);
}

TEST(LibraryTool, OutcomesGiveTheirExitStatusAndMessage) {
    const std::string folder = FreshFolder("outcomes");
    const std::string file = folder + "/library.sqlite3";
    Site site(folder);
    const std::string url = site.process.Url(kBigTopic);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* said;  // in standard error
    };
    // Status 4 is for an address the library lacks or that is not a topic, 1 for a fetch or
    // library file that fails, 2 for usage errors and 0 for an empty search; nothing listens on
    // port 1 of the loopback address.
    const std::vector<Case> cases{
        {{"--library", file, "export", url}, 4, "not in the library"},
        {{"--library", file, "follow", url}, 4, "not in the library"},
        {{"--library", file, "add", site.process.Url("/")}, 4, "not a topic page"},
        {{"--library", file, "add", "http://127.0.0.1:1/t/"}, 1, "could not fetch the topic"},
        {{"--library", file, "search", ""}, 0, ""},
        {{"--library", file, "frobnicate"}, 2, "tovalin-library: "},
        {{"--library", file}, 2, "tovalin-library: "},
        {{"--library", file, "limit", "0"}, 2, "tovalin-library: "},
        {{"--library", "/proc/none/library.sqlite3", "list"},
         1,
         "/proc/none/library.sqlite3 cannot be used"},
        {{"--library", "/proc/none/library.sqlite3", "add", url},
         0,
         "the load goes on without storing"},
    };
    for (const Case& c : cases) {
        const TToolRun run = RunTool(TOVALIN_LIBRARY_BINARY, c.args);
        std::string line;
        for (const std::string& arg : c.args) {
            line += arg + " ";
        }
        EXPECT_EQ(run.status, c.status) << line << "\n" << run.err;
        // An empty expected message always matches, since find("") returns 0.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << line << "\n" << run.err;
    }
    EXPECT_EQ(RunTool(TOVALIN_LIBRARY_BINARY, {"--help"}).status, 0);
    EXPECT_NE(RunTool(TOVALIN_LIBRARY_BINARY, {"--version"}).out.find("tovalin-library 1."),
              std::string::npos);
}

TEST(LibraryTool, TovalinExportStoresUnlessToldNotTo) {
    const std::string folder = FreshFolder("export");
    const std::string file = folder + "/library.sqlite3";
    Site site(folder);
    const std::string url = site.process.Url(kBigTopic);
    TToolOptions env;
    // The environment variable points tovalin-export at this test's library file.
    env.env = {"TOVALIN_LIBRARY=" + file};
    TToolRun run = RunTool(TOVALIN_EXPORT_BINARY, {url, "-f", "json", "--no-library"}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    // With --no-library the export must not even create the file.
    EXPECT_FALSE(std::filesystem::exists(file));
    run = RunTool(TOVALIN_EXPORT_BINARY, {url, "-f", "json"}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    // Without it the export stores the topic, and the stored copy exports byte for byte what it
    // printed.
    EXPECT_EQ(StoredExport(file, url), run.out);
    for (const char* format : {"html", "markdown"}) {
        const TToolRun direct = RunTool(TOVALIN_EXPORT_BINARY, {url, "-f", format}, env);
        const TToolRun stored = Library(file, {"export", url, "-f", format});
        EXPECT_EQ(stored.out, direct.out) << format;
    }
}

// The book's entries by name.
std::map<std::string, std::string> BookEntries(const std::string& path) {
    // An unreadable book gives an empty map, so HoldsBytes then reports false.
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* book = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (book == nullptr) {
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(book, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(book, static_cast<zip_uint64_t>(i), 0, &stat);
        std::string bytes(stat.size, '\0');
        zip_file_t* entry = zip_fopen_index(book, static_cast<zip_uint64_t>(i), 0);
        if (entry != nullptr) {
            // The buffer is cut to the bytes actually read; a failed read (negative) leaves it
            // empty, and an entry that cannot be opened keeps stat.size NUL bytes.
            bytes.resize(static_cast<std::size_t>(
                std::max<zip_int64_t>(0, zip_fread(entry, bytes.data(), bytes.size()))));
            zip_fclose(entry);
        }
        entries[stat.name] = bytes;
    }
    zip_close(book);
    return entries;
}

// Matches by content, not by entry name, so the test does not depend on where the book puts the
// picture.
bool HoldsBytes(const std::map<std::string, std::string>& entries, const std::string& bytes) {
    return std::any_of(entries.begin(), entries.end(),
                       [&bytes](const auto& entry) { return entry.second == bytes; });
}

// An EPUB made from the store takes the pictures kept beside the topic (those a window showed)
// and makes no request; the others keep their alt text and are counted.
TEST(LibraryTool, AnEpubFromTheStoreTakesThePicturesKeptBesideTheTopic) {
    const std::string folder = FreshFolder("epub");
    const std::string file = folder + "/library.sqlite3";
    const std::string book = folder + "/topic.epub";
    Site site(folder);
    const std::string url = site.process.Url("/group/topic/1001/");
    ASSERT_EQ(Library(file, {"add", url}).status, 0);
    TNetHTTP http;
    const std::string lake = http.Get(site.process.Url("/img/lake.png"));
    // The direct fetch must give PNG data (its file signature), so the later byte match is
    // meaningful.
    ASSERT_EQ(lake.rfind("\x89PNG", 0), 0u);

    TToolRun run = Library(file, {"export", url, "-f", "epub", "-o", book});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(url + ": pictures not kept in the library: 1 (their alt text is shown)"),
              std::string::npos)
        << run.err;
    // Before the picture is kept, the book must not carry it and the one missing picture is
    // reported.
    EXPECT_FALSE(HoldsBytes(BookEntries(book), lake));

    {
        // The block ends this TLibrary before the tool opens the same file.
        TLibrary library(OpenLibrary(file).Db);
        const std::optional<std::int64_t> id = library.Find(url);
        ASSERT_TRUE(id);
        StorePicture(library, *id, site.process.Url("/img/lake.png"), "image/png", lake);
    }
    // Counted after the direct fetch of the picture, so only the export's own requests would show.
    const std::size_t before = Lines(site.log);
    run = Library(file, {"export", url, "-f", "epub", "-o", book});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(HoldsBytes(BookEntries(book), lake)) << "the kept picture is not in the book";
    EXPECT_EQ(site.RequestsSince(before), 0u);
}

}  // namespace
