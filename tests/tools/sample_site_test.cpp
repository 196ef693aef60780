// The sample site over loopback: its topics read by the real topic loader give exactly the
// starter's posts, its announcement page reads as thirteen records, and the wire behaviours
// the client tests lean on (keep-alive, cookies, failing first requests, chunking, early close,
// idle exit) hold.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "announce/announcement_page.h"
#include "net/net_reader_setup.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_tls.h"
#include "tests/tools/raw_http.h"
#include "tests/tools/site_process.h"
#include "tools/sample-site/announce_page.h"
#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/sample_topic.h"
#include "topic/topic_loader.h"

namespace tovalin::test {
namespace {

using namespace std::chrono_literals;

// Strips spaces, tabs, CR and LF from both ends, so "  a b\r\n" gives "a b". When the text is
// empty or all whitespace, find_first_not_of gives npos and the result is "". A text with any
// other character always has a defined last position, so the substr length is never negative.
std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    const size_t last = s.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// A getter for the topic loader over one kept-alive raw connection, sending back the site's
// session cookie the way a browser would, and connecting anew only when the site hung up.
class KeepAliveGetter {
  public:
    // Only a reference to the site is kept, so the getter must not outlive the SampleSiteProcess.
    // Each test declares the site first, which gives it the longer life.
    explicit KeepAliveGetter(const SampleSiteProcess& site) : site_(site) {}

    // Turns a full address into a path by cutting off the site's base, then sends it over the held
    // connection. It returns the body only for status 200 and throws for anything else, so the
    // loader sees a 503 as a failed try and repeats it.
    std::string operator()(const std::string& address) {
        const std::string prefix = site_.Base();
        // rfind at position 0 is a starts-with test; any address on another host or scheme is
        // refused before a connection is made.
        if (address.rfind(prefix, 0) != 0) {
            throw std::runtime_error("address outside the site: " + address);
        }
        // PeerCloses with no wait only polls. In close-early mode the site hangs up after every
        // reply, so each page opens a new connection and the ClosingEarly case counts 12 of them.
        if (!connection_ || connection_->PeerCloses(0ms)) {
            connection_ = std::make_unique<RawHttpConnection>(site_.Port());
            ++connections;
        }
        // The header line carries its own CRLF so it can be passed as extra head text; with no
        // session yet, nothing extra is sent.
        const std::string cookie = session_.empty() ? "" : "Cookie: " + session_ + "\r\n";
        RawHttpResponse response = connection_->Get(address.substr(prefix.size()), cookie);
        // Counted before the status check, so failed replies count too: FailFirstThree expects 15
        // requests, 12 pages plus 3 answered with 503.
        ++requests;
        const std::string set = response.Header("Set-Cookie");
        if (!set.empty()) {
            // Only the part before the first ';' is kept, dropping attributes: "name=value;
            // path=/" becomes "name=value". A later Set-Cookie replaces the stored session.
            session_ = set.substr(0, set.find(';'));
        }
        if (response.status != 200) {
            throw std::runtime_error("status " + std::to_string(response.status));
        }
        return response.body;
    }

    // Public so a test can read them after the load; they only grow.
    int connections = 0;
    int requests = 0;

  private:
    const SampleSiteProcess& site_;
    std::unique_ptr<RawHttpConnection> connection_;
    std::string session_;
};

// What one load produced. The posts are trimmed and the pages are the addresses fetched, in order.
struct LoadResult {
    std::string starterName;
    std::string starterUrl;
    std::string firstPost;
    std::vector<std::string> posts;
    std::vector<std::string> pages;
};

// Feeds the start address through the ReadAddress hook and routes every page fetch through the
// getter. The getter is captured by reference, so it must live until Execute has returned, which
// it does here because everything is read afterwards.
LoadResult LoadWithRealLoader(KeepAliveGetter& getter, const std::string& address) {
    TTopicLoaderHooks hooks;
    hooks.ReadAddress = [address] { return address; };
    TTopicLoader loader([&getter](const std::string& a) { return getter(a); }, hooks);
    loader.Execute();
    // Braces follow the field order of LoadResult; posts start empty and are filled below.
    LoadResult result{loader.OwnStarterName(),
                      loader.OwnStarterUrl(),
                      loader.FirstPost,
                      {},
                      loader.PagesFetched()};
    // Each post is trimmed so that whitespace around it does not decide the comparison with the
    // starter's replies.
    for (const std::string& post : loader.WorkerPosts->Snapshot()) {
        result.posts.push_back(Trimmed(post));
    }
    return result;
}

// Checks the starter's name, profile and opening post, each reply in order, and one fetched
// address per page, all against the topic built from the same shape and base.
void ExpectStarterPostsOnly(const LoadResult& got, const SampleTopic& topic) {
    EXPECT_EQ(got.starterName, SampleTopic::StarterName());
    EXPECT_EQ(got.starterUrl, topic.StarterProfile());
    EXPECT_EQ(got.firstPost, topic.OpeningPost());
    const std::vector<std::string> expected = topic.StarterReplies();
    // ASSERT rather than EXPECT so that the loop below never indexes past the shorter list.
    ASSERT_EQ(got.posts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(got.posts[i], expected[i]) << "starter reply " << i + 1;
    }
    // Pages must come back in page order: the p-th fetched address is PageAddress(p).
    ASSERT_EQ(got.pages.size(), static_cast<size_t>(topic.Pages()));
    for (int p = 0; p < topic.Pages(); ++p) {
        EXPECT_EQ(got.pages[static_cast<size_t>(p)], topic.PageAddress(p));
    }
}

// --- what a reader finds -------------------------------------------------------------------

struct ServingCase {
    // Used both by PrintTo and as the suffix of each instantiated test's name.
    const char* name;
    std::vector<std::string> args;
    // Expected values of the getter's counters after the whole load.
    int connections;  // how many the whole load should need
    int requests;
};

// ctest lists a case by its name, not by its bytes.
void PrintTo(const ServingCase& row, std::ostream* os) {
    *os << row.name;
}

class SampleTopicReading : public ::testing::TestWithParam<ServingCase> {};

// The shape is 12 pages of 20 replies, matching the site's default topic, so one request per page
// gives the 12 expected in most modes.
TEST_P(SampleTopicReading, RealLoaderCollectsExactlyTheStartersPostsFromEveryPage) {
    const ServingCase& c = GetParam();
    SampleSiteProcess site(c.args);
    KeepAliveGetter getter(site);
    const SampleTopic topic(TopicShape{kSampleTopicId, 12, 20, ""}, site.Base());

    const LoadResult got = LoadWithRealLoader(getter, topic.PageAddress(0));

    ExpectStarterPostsOnly(got, topic);
    // Guards against the comparison passing over a near-empty list of posts.
    EXPECT_GT(got.posts.size(), 40u);
    EXPECT_EQ(getter.connections, c.connections);
    EXPECT_EQ(getter.requests, c.requests);
}

// Modes differ only in the site's options. The connection and request counts are what tells
// keep-alive, retry and early-close behaviour apart.
INSTANTIATE_TEST_SUITE_P(
    ServingModes, SampleTopicReading,
    ::testing::Values(ServingCase{"KeptAlive", {}, 1, 12},
                      ServingCase{"Chunked", {"--chunked"}, 1, 12},
                      // The 503s keep the connection; the loader repeats at once.
                      ServingCase{"FailFirstThree", {"--fail-first", "3"}, 1, 15},
                      ServingCase{"CookieRequired", {"--require-cookie"}, 1, 12},
                      ServingCase{"ClosingEarly", {"--close-early"}, 12, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's own HTTP client against the site in each mode: what the window's worker does.
TEST_P(SampleTopicReading, ProgramsOwnClientReadsTheSameTopic) {
    // Same load through TNetHTTP instead of the raw getter; only the content is compared, not
    // connection counts.
    SampleSiteProcess site(GetParam().args);
    const SampleTopic topic(TopicShape{kSampleTopicId, 12, 20, ""}, site.Base());
    TNetHTTP http;
    TTopicLoaderHooks hooks;
    hooks.ReadAddress = [&] { return topic.PageAddress(0); };
    TTopicLoader loader([&http](const std::string& a) { return http.Get(a); }, hooks);
    loader.Execute();

    // Built by hand as in LoadWithRealLoader, since that helper takes only a KeepAliveGetter.
    LoadResult got{loader.OwnStarterName(),
                   loader.OwnStarterUrl(),
                   loader.FirstPost,
                   {},
                   loader.PagesFetched()};
    for (const std::string& post : loader.WorkerPosts->Snapshot()) {
        got.posts.push_back(Trimmed(post));
    }
    ExpectStarterPostsOnly(got, topic);
}

// The reader's client, as the window and the export set it up, given a plain address that
// redirects to the site served over https with a private authority.
TEST(SampleSiteTls, ReaderClientFollowsARedirectToHttpsAndReadsTheWholeTopic) {
    TestCA ca;
    const TestCertificate cert = ca.Issue("site", {{"localhost"}, {"127.0.0.1"}});
    SampleSiteProcess site({"--tls-cert", cert.certFile, "--tls-key", cert.keyFile});
    ASSERT_EQ(0u, site.Base().rfind("https://", 0));
    // A plain-http loopback server that answers each request head on a connection with a 301 to
    // the same target on the https site, until ReadRequestHead returns an empty head.
    LoopbackServer redirector([&site](ServerConnection& c) {
        for (std::string head; !(head = c.ReadRequestHead()).empty();) {
            c.Send(HttpResponseWithLength(301, {{"Location", site.Url(RequestTarget(head))}}, ""));
        }
    });
    const SampleTopic topic(TopicShape{kSampleTopicId, 12, 20, ""}, site.Base());
    // Same path as the first page, but on the redirector, so the load starts in plain http.
    const std::string start = redirector.Url(topic.PageAddress(0).substr(site.Base().size()));

    // Must stay alive for the whole load so that the client accepts the test authority's
    // certificate.
    TrustOnly trust(ca.CertFile());
    TNetHTTP http;
    ConfigureForReading(http);
    TTopicLoaderHooks hooks;
    hooks.ReadAddress = [&] { return start; };
    TTopicLoader loader([&http](const std::string& a) { return http.Get(a); }, hooks);
    loader.Execute();
    LoadResult got{loader.OwnStarterName(),
                   loader.OwnStarterUrl(),
                   loader.FirstPost,
                   {},
                   loader.PagesFetched()};
    for (const std::string& post : loader.WorkerPosts->Snapshot()) {
        got.posts.push_back(Trimmed(post));
    }
    ASSERT_FALSE(got.pages.empty());
    // The loader reports the address it was given for the first page, not where the redirect led,
    // so it is swapped for the https one before the shared check.
    EXPECT_EQ(start, got.pages[0]);
    got.pages[0] = topic.PageAddress(0);  // the later pages are the site's own https links
    ExpectStarterPostsOnly(got, topic);
    // A single handshake means every https page went over the one kept connection.
    EXPECT_EQ(1, http.IOHandler->Handshakes()) << "one TLS connection for the whole topic";
}

// With 9 pages of 13 replies, the page starts are 0, 13, …, 104. 117 would be a tenth page, 5 is
// not a multiple of 13, and negative or non-numeric starts are refused as well.
TEST(SampleSite, BigTopicTakesItsShapeFromTheOptions) {
    SampleSiteProcess site({"--pages", "9", "--replies-per-page", "13"});
    KeepAliveGetter getter(site);
    const SampleTopic topic(TopicShape{kBigTopicId, 9, 13, ""}, site.Base());

    ExpectStarterPostsOnly(LoadWithRealLoader(getter, topic.PageAddress(0)), topic);

    RawHttpConnection raw(site.Port());
    EXPECT_EQ(raw.Get("/group/topic/2001/?start=104").status, 200);  // the ninth page
    EXPECT_EQ(raw.Get("/group/topic/2001/?start=117").status, 404);  // past the end
    EXPECT_EQ(raw.Get("/group/topic/2001/?start=5").status, 404);    // not a page start
    EXPECT_EQ(raw.Get("/group/topic/2001/?start=-13").status, 404);
    EXPECT_EQ(raw.Get("/group/topic/2001/?start=x").status, 404);
}

TEST(SampleSite, AnnouncementPageReadsAsThirteenRecordsWithANewerVersion) {
    SampleSiteProcess site;
    RawHttpConnection raw(site.Port());
    const RawHttpResponse page = raw.Get("/blog/post/announce.html");
    ASSERT_EQ(page.status, 200);

    const Announcements read = ReadAnnouncements(page.body);
    // 26 items are 13 pairs of title then address; items[25] is the thirteenth record's address,
    // the update page.
    ASSERT_EQ(read.items.size(), 26u);
    EXPECT_EQ(read.latestVersion, "1.1");
    EXPECT_EQ(read.items[25], site.Url("/update/"));
    // The records built from the same base are the expected titles and addresses in page order.
    const std::vector<AnnouncementRecord> records = AnnouncementRecords(site.Base());
    for (size_t k = 0; k < 13; ++k) {
        EXPECT_EQ(read.items[2 * k], records[k].title);
        EXPECT_EQ(read.items[2 * k + 1], records[k].address);
    }
    // The second page announces the running version, which offers no update.
    const Announcements current =
        ReadAnnouncements(raw.Get("/blog/post/announce-current.html").body);
    EXPECT_EQ(current.items.size(), 26u);
    EXPECT_EQ(current.latestVersion, "1.0");
    EXPECT_EQ(current.items[0], read.items[0]);

    // Every address the records hand to the shell is served by the site itself.
    for (size_t k = 0; k < 13; ++k) {
        // Cutting off the base leaves the path that the raw connection can request.
        const std::string path = records[k].address.substr(site.Base().size());
        EXPECT_EQ(raw.Get(path).status, 200) << path;
    }
}

TEST(SampleSite, ServesItsImagesAndPeoplePages) {
    SampleSiteProcess site;
    RawHttpConnection raw(site.Port());
    const RawHttpResponse lake = raw.Get("/img/lake.png");
    EXPECT_EQ(lake.status, 200);
    EXPECT_EQ(lake.Header("Content-Type"), "image/png");
    // A PNG begins with its 8-byte signature and ends with the IEND chunk: a 4-byte type followed
    // by a 4-byte CRC, hence the type 8 bytes before the end.
    EXPECT_EQ(lake.body.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    EXPECT_EQ(lake.body.substr(lake.body.size() - 8, 4), "IEND");  // whole, padding not counted
    EXPECT_EQ(raw.Get("/people/qingxi/").status, 200);
    // The name in the path comes back HTML-escaped, and the raw "<b>" must not appear anywhere in
    // the page.
    const RawHttpResponse person = raw.Get("/people/<b>x&y</b>/");
    EXPECT_NE(person.body.find("&lt;b&gt;x&amp;y&lt;/b&gt;"), std::string::npos) << person.body;
    EXPECT_EQ(person.body.find("<b>"), std::string::npos);
    EXPECT_EQ(raw.Get("/nothing/here").status, 404);
}

// --- the wire ------------------------------------------------------------------------------

TEST(SampleSiteWire, KeepsOneConnectionForSeveralRequestsIncludingPipelinedOnes) {
    SampleSiteProcess site;
    RawHttpConnection raw(site.Port());
    const RawHttpResponse first = raw.Get("/group/topic/1001/");
    EXPECT_EQ(first.status, 200);
    // The declared length equals the body, and no Connection header means the connection stays
    // open by default.
    EXPECT_EQ(std::stoul(first.Header("Content-Length")), first.body.size());
    EXPECT_TRUE(first.Header("Connection").empty());

    // Two requests in one write are answered in order on the same connection.
    raw.Send(RawHttpConnection::GetRequest("/group/topic/1001/?start=20", site.Port()) +
             RawHttpConnection::GetRequest("/people/qingxi/", site.Port()));
    // Replies come back in request order: the first is the start=20 page, whose link to the next
    // page holds start=40; the second is the people page.
    EXPECT_NE(raw.ReadResponse().body.find("?start=40\"/>"), std::string::npos);
    EXPECT_NE(raw.ReadResponse().body.find("qingxi"), std::string::npos);

    raw.Send("HEAD /group/topic/1001/ HTTP/1.1\r\nHost: x\r\n\r\n");
    const RawHttpResponse head = raw.ReadResponse(true);
    // HEAD reports the same length as the GET of that page, after which the connection still
    // serves and stays open for at least 200ms.
    EXPECT_EQ(head.Header("Content-Length"), first.Header("Content-Length"));
    EXPECT_EQ(raw.Get("/").status, 200);
    EXPECT_FALSE(raw.PeerCloses(200ms));
}

TEST(SampleSiteWire, ClosesWhenTheClientAsksOrTheRequestIsBad) {
    SampleSiteProcess site;
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    // Each case uses its own connection. The 70 KiB head never reaches its blank line and gets
    // 431; a Content-Length of 99999999 gets 413.
    const Case cases[] = {
        {"client says close",
         RawHttpConnection::GetRequest("/", site.Port(), "Connection: close\r\n"), 200},
        {"HTTP/1.0 without keep-alive", "GET / HTTP/1.0\r\n\r\n", 200},
        {"no version", "GET /\r\n\r\n", 400},
        {"header without colon", "GET / HTTP/1.1\r\nHost 1\r\n\r\n", 400},
        {"huge head", "GET / HTTP/1.1\r\nX: " + std::string(70 * 1024, 'a'), 431},
        {"huge body", "GET / HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
    };
    for (const Case& c : cases) {
        RawHttpConnection raw(site.Port());
        raw.Send(c.request);
        const RawHttpResponse response = raw.ReadResponse();
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_EQ(response.Header("Connection"), "close") << c.name;
        EXPECT_TRUE(raw.PeerCloses(2s)) << c.name;
    }
    // The site goes on serving after all of them.
    RawHttpConnection raw(site.Port());
    // None of the bad requests stopped the site.
    EXPECT_EQ(raw.Get("/").status, 200);
}

TEST(SampleSiteWire, SetsTheSessionCookieOnTheFirstPageAndCanRequireIt) {
    SampleSiteProcess site({"--require-cookie"});
    RawHttpConnection raw(site.Port());
    const RawHttpResponse first = raw.Get("/group/topic/1001/");
    const std::string set = first.Header("Set-Cookie");
    ASSERT_EQ(set.rfind(std::string(kSessionCookie) + "=", 0), 0u) << set;
    EXPECT_NE(set.find("; path=/"), std::string::npos);
    const std::string cookie = "Cookie: " + set.substr(0, set.find(';')) + "\r\n";

    // A later page is refused with 403 without the cookie and with an unknown session value.
    EXPECT_EQ(raw.Get("/group/topic/1001/?start=20").status, 403);
    EXPECT_EQ(raw.Get("/group/topic/1001/?start=20", "Cookie: tvsid=0000000000000000\r\n").status,
              403);
    // substr(8) drops "Cookie: ", so the session is sent after an unrelated cookie on the same
    // line and is still found.
    EXPECT_EQ(raw.Get("/group/topic/1001/?start=20", "Cookie: a=b; " + cookie.substr(8)).status,
              200);
    // A known session is not given a new cookie.
    EXPECT_TRUE(raw.Get("/group/topic/1001/", cookie).Header("Set-Cookie").empty());
}

// With two failures set, the first two replies are 503 with a body and no Connection header, and
// the third on the same connection is 200.
TEST(SampleSiteWire, FailsTheFirstRequestsWith503AndKeepsTheConnection) {
    SampleSiteProcess site({"--fail-first", "2"});
    RawHttpConnection raw(site.Port());
    for (int i = 0; i < 2; ++i) {
        const RawHttpResponse failed = raw.Get("/group/topic/1001/");
        EXPECT_EQ(failed.status, 503);
        EXPECT_FALSE(failed.body.empty());
        EXPECT_TRUE(failed.Header("Connection").empty());
    }
    EXPECT_EQ(raw.Get("/group/topic/1001/").status, 200);
}

TEST(SampleSiteWire, ChunkedBodiesCarryExactlyThePage) {
    SampleSiteProcess site({"--chunked"});
    RawHttpConnection raw(site.Port());
    const RawHttpResponse page = raw.Get("/group/topic/1001/?start=40");
    EXPECT_TRUE(page.chunked);
    EXPECT_TRUE(page.Header("Content-Length").empty());
    const SampleTopic topic(TopicShape{kSampleTopicId, 12, 20, ""}, site.Base());
    // After the chunks are joined, the body is byte for byte the third page (start=40) of the
    // default topic.
    EXPECT_EQ(page.body, topic.PageHtml(2));
    EXPECT_GT(page.body.size(), 3 * 4096u);  // several chunks
    EXPECT_EQ(raw.Get("/").status, 200);     // and the connection goes on
}

// The reply carries no Connection: close, yet the peer closes within 2s.
TEST(SampleSiteWire, CloseEarlyHangsUpAfterEachResponseWithoutSayingSo) {
    SampleSiteProcess site({"--close-early"});
    RawHttpConnection raw(site.Port());
    const RawHttpResponse page = raw.Get("/group/topic/1001/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.Header("Connection").empty());
    EXPECT_TRUE(raw.PeerCloses(2s));
}

// With a 400ms delay the first page must come at once and the second must take at least the delay.
TEST(SampleSiteWire, DelaysOnlyTheLaterPagesOfATopic) {
    SampleSiteProcess site({"--delay-ms", "400"});
    RawHttpConnection raw(site.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(raw.Get("/group/topic/1001/").status, 200);
    const auto first = std::chrono::steady_clock::now();
    EXPECT_EQ(raw.Get("/group/topic/1001/?start=20").status, 200);
    const auto second = std::chrono::steady_clock::now();
    // Only the lower bound is certain on a busy machine; the first page just must not wait.
    EXPECT_GE(second - first, 400ms);
    EXPECT_LT(first - start, 400ms);
}

// Idle clients beyond the site's places cannot lock a new one out: the one idle longest makes
// room, and a connection that has just been answered keeps its place.
TEST(SampleSiteWire, ServesNewClientsWhileIdleOnesHoldEveryPlace) {
    // Every 50th connection, the first one included, gets one answer before going idle, so idle
    // connections both with and without an answer are present.
    constexpr int kIdle = 300;  // more than the site's places
    SampleSiteProcess site;
    std::vector<std::unique_ptr<RawHttpConnection>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawHttpConnection>(site.Port()));
        if (i % 50 == 0) {
            EXPECT_EQ(idle.back()->Get("/").status, 200);  // idle after an answer, too
        }
    }
    RawHttpConnection recent(site.Port());
    EXPECT_EQ(recent.Get("/").status, 200);
    for (int i = 0; i < 3; ++i) {
        RawHttpConnection newcomer(site.Port());
        EXPECT_EQ(newcomer.Get("/group/topic/1001/").status, 200) << i;
    }
    EXPECT_EQ(recent.Get("/").status, 200) << "the connection answered last keeps its place";
    // idle.front() was opened first and answered at i = 0, so it is the one idle longest even
    // though it was answered once.
    EXPECT_TRUE(idle.front()->PeerCloses(2s)) << "the connection idle longest made room";
}

TEST(SampleSiteProcessTest, EndsByItselfAfterTheIdleTime) {
    // After the only client closes at the end of the block, one idle second lets the process exit
    // by itself with status 0.
    SampleSiteProcess site({"--idle-exit", "1"});
    {
        RawHttpConnection raw(site.Port());
        EXPECT_EQ(raw.Get("/").status, 200);
    }
    EXPECT_EQ(site.WaitForExit(5s), 0);
}

TEST(SampleSiteProcessTest, RefusesBadOptions) {
    for (const char* bad : {"--port=1", "--pages", "--fail-first -1", "--idle-exit 0",
                            "--tls-cert /dev/null", "--tls-key"}) {
        const std::string command = SampleSiteProcess::Binary() + " " + bad + " >/dev/null 2>&1";
        // WEXITSTATUS of system's result is the site's own exit status; every option set listed
        // here must give 2.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << bad;
    }
    // Files that hold no certificate: the site says so and does not start.
    const std::string command = SampleSiteProcess::Binary() +
                                " --idle-exit 1 --tls-cert /dev/null --tls-key /dev/null 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    // Starts empty so that the find below is well defined even when fgets reads nothing.
    char line[256] = "";
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    // Files without a certificate give status 1, and the first line of output names the file.
    EXPECT_EQ(WEXITSTATUS(::pclose(out)), 1);
    EXPECT_TRUE(read);
    EXPECT_NE(std::string(line).find("cannot use the certificate in /dev/null"), std::string::npos)
        << line;
}

}  // namespace
}  // namespace tovalin::test
