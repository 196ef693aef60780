// Redirects when the caller switches them on: which responses are followed and where to, the
// limit, the refusal to leave https for plain http, and cookies across the hops.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "net/net_http.h"
#include "tests/net/net_test_servers.h"
#include "tests/support/test_tls.h"

namespace tovalin::test {
namespace {

// Builds a redirect with the given status and Location, and a "moved" body with its length, so a
// client that stops at the redirect can still read the body (the test at 182 checks it).
std::string Redirect(int status, const std::string& location) {
    return HttpResponseWithLength(status, {{"Location", location}}, "moved");
}

// One case: the pages the server answers, where the client starts, and the outcome: either the
// body read or the exception's class name, then the address recorded last and the number of
// requests the server saw.
struct RedirectRow {
    const char* name;
    // Target -> response; "{base}" in a response stands for the server's own http://host:port,
    // "{hostport}" for its host:port alone.
    std::map<std::string, std::string> pages;
    const char* start;
    const char* body;        // expected body, or nullptr for a failure
    const char* errorClass;  // the failure's class
    const char* lastTarget;  // where the last request went
    // Counts the first request and each hop that was sent: ChainOfThree is /1, /2, /3 and /end, so
    // 4.
    std::size_t requests;
};

// ctest lists a case by its name, not by its bytes.
void PrintTo(const RedirectRow& row, std::ostream* os) {
    *os << row.name;
}

class Redirects : public ::testing::TestWithParam<RedirectRow> {};

// The loopback server answers each request target from the row's pages and fills in its own
// address; the client follows redirects, and the test checks the outcome, the last address, the
// request count and that one connection carried every hop.
TEST_P(Redirects, AreFollowedToTheMergedAddressUpToTheLimit) {
    const RedirectRow& row = GetParam();
    // The handler runs on the server's side and keeps its own shared copy of the pages, so it
    // reads no more from the row.
    auto pages = std::make_shared<std::map<std::string, std::string>>(row.pages);
    // The handler must exist before the server, and the port only after it, so the port is stored
    // at 60; the client's first request at 64 comes after that store, so every reply sees the real
    // port.
    auto port = std::make_shared<std::atomic<int>>(0);
    LoopbackServer server([pages, port](ServerConnection& c) {
        // One call of the handler serves a whole connection, reading heads until ReadRequestHead
        // returns empty; hops over the kept-alive connection are answered here, which is what the
        // check at 74 relies on.
        for (std::string head; !(head = c.ReadRequestHead()).empty();) {
            auto it = pages->find(RequestTarget(head));
            // A target missing from the pages is answered with 404 "not found" rather than left
            // without a reply.
            std::string reply =
                it != pages->end() ? it->second : HttpResponseWithLength(404, {}, "not found");
            const std::string base = "http://127.0.0.1:" + std::to_string(port->load());
            for (auto at = reply.find("{base}"); at != std::string::npos; at = reply.find("{base}"))
                reply.replace(at, 6, base);
            const std::string hostPort = "127.0.0.1:" + std::to_string(port->load());
            for (auto at = reply.find("{hostport}"); at != std::string::npos;
                 at = reply.find("{hostport}"))
                reply.replace(at, 10, hostPort);
            c.Send(reply);
        }
    });
    port->store(server.port());
    TNetHTTP http;
    http.HandleRedirects = true;
    // Success and failure are told apart by row.body: a body read where none was expected, or an
    // exception where a body was, fails the case with what was actually received.
    try {
        const std::string body = http.Get(server.Url(row.start));
        ASSERT_NE(nullptr, row.body) << "read: " << body;
        EXPECT_EQ(row.body, body);
    } catch (const ENetException& e) {
        ASSERT_EQ(nullptr, row.body) << e.ClassName() << ": " << e.what();
        EXPECT_STREQ(row.errorClass, e.ClassName()) << e.what();
    }
    // Checked either way: after a refusal the last address stays the page that was read, e.g. "/a"
    // for NotFollowed300 and ToAnotherProtocol.
    EXPECT_EQ(server.Url(row.lastTarget), http.LastAddress());
    server.Stop();
    // Read after Stop: LoopPastTheMaximum expects 16, the first request plus 15 followed hops.
    EXPECT_EQ(row.requests, server.RequestCount());
    EXPECT_EQ(1, server.Connections()) << "the hops reuse the kept-alive connection";
}

// The final page of most rows: 200 with the body "end".
const std::string kEnd = HttpResponseWithLength(200, {}, "end");
// Scheme-relative: another authority over the protocol of the page, slashes either way.
const std::string kToOtherAuthority = Redirect(302, "//{hostport}/end");
// The literal is the text \\{hostport}\end; SchemeRelativeBackslashes expects it to lead to /end
// as the slash form does.
const std::string kToOtherAuthorityBackslashes = Redirect(301, "\\\\{hostport}\\end");

// Each case is named by its row's name through the last argument. Only 300 among the statuses is
// left as an error after one request; an ftp Location is refused before a second request.
INSTANTIATE_TEST_SUITE_P(
    Rows, Redirects,
    ::testing::Values(RedirectRow{"Status301",
                                  {{"/a", Redirect(301, "/end")}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"Status302",
                                  {{"/a", Redirect(302, "/end")}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"Status303",
                                  {{"/a", Redirect(303, "/end")}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"Status307",
                                  {{"/a", Redirect(307, "/end")}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"Status308",
                                  {{"/a", Redirect(308, "/end")}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"NotFollowed300",
                                  {{"/a", Redirect(300, "/end")}, {"/end", kEnd}},
                                  "/a",
                                  nullptr,
                                  "ENetHTTPProtocolException",
                                  "/a",
                                  1},
                      RedirectRow{
                          "RelativeToTheDirectory",
                          {{"/dir/a?x=1", Redirect(302, "next?p=2")}, {"/dir/next?p=2", kEnd}},
                          "/dir/a?x=1",
                          "end",
                          nullptr,
                          "/dir/next?p=2",
                          2},
                      RedirectRow{"Absolute",
                                  {{"/a", Redirect(301, "{base}/end")}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"SchemeRelative",
                                  {{"/a", kToOtherAuthority}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"SchemeRelativeBackslashes",
                                  {{"/a", kToOtherAuthorityBackslashes}, {"/end", kEnd}},
                                  "/a",
                                  "end",
                                  nullptr,
                                  "/end",
                                  2},
                      RedirectRow{"ChainOfThree",
                                  {{"/1", Redirect(301, "/2")},
                                   {"/2", Redirect(302, "/3")},
                                   {"/3", Redirect(307, "/end")},
                                   {"/end", kEnd}},
                                  "/1",
                                  "end",
                                  nullptr,
                                  "/end",
                                  4},
                      // The first request and the 15 redirects it may follow; the 16th is refused.
                      RedirectRow{"LoopPastTheMaximum",
                                  {{"/loop", Redirect(302, "/loop")}},
                                  "/loop",
                                  nullptr,
                                  "ENetRedirectError",
                                  "/loop",
                                  16},
                      RedirectRow{"ToAnotherProtocol",
                                  {{"/a", Redirect(302, "ftp://127.0.0.1/x")}},
                                  "/a",
                                  nullptr,
                                  "ENetRedirectError",
                                  "/a",
                                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// Without HandleRedirects a 302 is an ENetHTTPProtocolException holding the status code, the
// status line as its message and the response body.
TEST(RedirectsOff, ARedirectStaysTheProtocolError) {
    LoopbackServer server(SiteHandler({{"/a", Redirect(302, "/end")}, {"/end", kEnd}}));
    TNetHTTP http;
    try {
        http.Get(server.Url("/a"));
        FAIL() << "a bare client follows no redirect";
    } catch (const ENetHTTPProtocolException& e) {
        EXPECT_EQ(302, e.code());
        EXPECT_STREQ("HTTP/1.1 302 Found", e.what());
        EXPECT_EQ("moved", e.body());
    }
    server.Stop();
    EXPECT_EQ(1u, server.RequestCount());
}

// Cookies set by a redirect response are stored before the hop is taken, and each hop sends what
// matches its path.
TEST(RedirectCookies, EveryHopStoresAndSendsByTheCookieRules) {
    // sid has path "/"; sub has no path, so under the cookie rules it takes the directory of
    // /sub/home, namely /sub, and goes to /sub/page too.
    LoopbackServer server(SiteHandler(
        {{"/login", HttpResponseWithLength(
                        302, {{"Location", "/sub/home"}, {"Set-Cookie", "sid=1; path=/"}}, "")},
         {"/sub/home",
          HttpResponseWithLength(302, {{"Location", "/sub/page"}, {"Set-Cookie", "sub=2"}}, "")},
         {"/sub/page", kEnd}}));
    TNetHTTP http;
    http.HandleRedirects = true;
    EXPECT_EQ("end", http.Get(server.Url("/login")));
    server.Stop();
    // The heads of the three requests, in the order the server read them.
    const auto heads = server.Requests();
    ASSERT_EQ(3u, heads.size());
    EXPECT_EQ(std::string::npos, heads[0].find("Cookie:"));
    EXPECT_NE(std::string::npos, heads[1].find("\r\nCookie: sid=1\r\n")) << heads[1];
    // sub comes before sid: the cookie with the longer path, /sub against /, is listed first.
    EXPECT_NE(std::string::npos, heads[2].find("\r\nCookie: sub=2; sid=1\r\n")) << heads[2];
}

// Between TLS and plain servers: up to https is followed, down to plain http is refused.
class RedirectAcrossTls : public ::testing::Test {
  protected:
    // Every TLS server in these tests uses this certificate from the test authority, which lists
    // 127.0.0.1.
    void SetUp() override { cert_ = ca_.Issue("site", {{}, {"127.0.0.1"}}); }
    std::unique_ptr<TNetHTTP> Client() {
        auto http = std::make_unique<TNetHTTP>();
        // Without this handler an https hop fails, as the test at 263 shows.
        http->IOHandler = std::make_shared<TNetTLSHandler>();
        http->HandleRedirects = true;
        return http;
    }
    TestCA ca_;
    // Members are built in declaration order, so ca_ exists before its CertFile is read here.
    TrustOnly trust_{ca_.CertFile()};
    TestCertificate cert_;
};

TEST_F(RedirectAcrossTls, PlainToHttpsIsFollowed) {
    // The https server is made first, since the plain server's Location needs its address.
    LoopbackServer secure(SiteHandler({{"/topic", kEnd}}), 10s, MakeServerContext(cert_));
    LoopbackServer plain(SiteHandler({{"/topic", Redirect(301, secure.Url("/topic"))}}));
    auto http = Client();
    EXPECT_EQ("end", http->Get(plain.Url("/topic")));
    // The https address is where the last request went.
    EXPECT_EQ(secure.Url("/topic"), http->LastAddress());
}

TEST_F(RedirectAcrossTls, SchemeRelativeFromHttpsStaysHttps) {
    LoopbackServer target(SiteHandler({{"/end", kEnd}}), 10s, MakeServerContext(cert_));
    // A Location with no scheme, from an https page: the hop must keep https.
    const std::string location = "//127.0.0.1:" + std::to_string(target.port()) + "/end";
    LoopbackServer secure(SiteHandler({{"/a", Redirect(302, location)}}), 10s,
                          MakeServerContext(cert_));
    auto http = Client();
    EXPECT_EQ("end", http->Get(secure.Url("/a")));
    // The last address equals the target's own address, so the hop stayed on https.
    EXPECT_EQ(target.Url("/end"), http->LastAddress());
}

// The downgrade is refused before the plain server is contacted: it reads no request.
TEST_F(RedirectAcrossTls, HttpsToPlainIsRefused) {
    LoopbackServer plain(SiteHandler({{"/topic", kEnd}}));
    LoopbackServer secure(SiteHandler({{"/topic", Redirect(302, plain.Url("/topic"))}}), 10s,
                          MakeServerContext(cert_));
    auto http = Client();
    try {
        http->Get(secure.Url("/topic"));
        FAIL() << "https must not lead to plain http";
    } catch (const ENetRedirectError& e) {
        // The refusal is told by its message, which must name the move from https to plain http.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("from https to plain http"));
    }
    plain.Stop();
    EXPECT_EQ(0u, plain.RequestCount());
}

// A followed https hop without a TLS handler throws ENetIOHandlerPropInvalid, as a direct https
// address would.
TEST_F(RedirectAcrossTls, HttpsWithoutTlsHandlerFailsAsAnyHttpsAddress) {
    LoopbackServer secure(SiteHandler({{"/topic", kEnd}}), 10s, MakeServerContext(cert_));
    LoopbackServer plain(SiteHandler({{"/topic", Redirect(301, secure.Url("/topic"))}}));
    TNetHTTP http;
    http.HandleRedirects = true;
    EXPECT_THROW(http.Get(plain.Url("/topic")), ENetIOHandlerPropInvalid);
    secure.Stop();
    // The https server sees no connection: the failure comes before any connecting.
    EXPECT_EQ(0, secure.Connections());
}

}  // namespace
}  // namespace tovalin::test
