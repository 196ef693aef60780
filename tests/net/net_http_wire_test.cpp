// What goes on the wire: the request head byte for byte, cookies sent back, connection reuse and
// the addresses that never reach a server.
#include <gtest/gtest.h>

#include <string>

#include "net/net_http.h"
#include "tests/net/net_test_servers.h"

namespace tovalin::test {
namespace {

std::string Head(const std::string& target, const std::string& host,
                 const std::string& cookie = "") {
    std::string h = "GET " + target + " HTTP/1.1\r\nContent-Type: text/html\r\n";
    if (!host.empty())
        h += "Host: " + host + "\r\n";
    h += "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Tovalin)\r\n";
    if (!cookie.empty())
        h += "Cookie: " + cookie + "\r\n";
    return h + "\r\n";
}

std::string HostOf(const LoopbackServer& s) {
    return "127.0.0.1:" + std::to_string(s.port());
}

TEST(HttpWire, FirstAndSecondRequestCarryExactHeadsAndTheCookie) {
    LoopbackServer server(
        Conversation({HttpResponseWithLength(200, {{"Set-Cookie", "sid=abc; path=/"}}, "one"),
                      HttpResponseWithLength(200, {}, "two")}));
    TNetHTTP http;
    EXPECT_EQ("one", http.Get(server.Url("/group/topic/123/")));
    EXPECT_EQ("two", http.Get(server.Url("/group/topic/123/?start=100#last")));
    server.Stop();
    auto heads = server.Requests();
    ASSERT_EQ(2u, heads.size());
    EXPECT_EQ(Head("/group/topic/123/", HostOf(server)), heads[0]);
    EXPECT_EQ(Head("/group/topic/123/?start=100", HostOf(server), "sid=abc"), heads[1]);
    EXPECT_EQ(1, server.Connections()) << "the kept-alive connection is reused";
}

TEST(HttpWire, ConnectionCloseMakesTheNextRequestConnectAnew) {
    LoopbackServer server(
        AlwaysReply(HttpResponseWithLength(200, {{"Connection", " Close "}}, "x")));
    TNetHTTP http;
    EXPECT_EQ("x", http.Get(server.Url("/a")));
    EXPECT_EQ("x", http.Get(server.Url("/b")));
    server.Stop();
    EXPECT_EQ(2, server.Connections());
}

TEST(HttpWire, LongCookieLineIsFoldedAfterTheSeparators) {
    std::vector<std::pair<std::string, std::string>> setCookies;
    std::string expected;
    // 50 cookies, as many as one response may set, make a line of about 1,800 characters.
    for (int i = 0; i < 50; ++i) {
        std::string name = "c" + std::to_string(i);
        std::string value(30, static_cast<char>('a' + i % 26));
        setCookies.emplace_back("Set-Cookie", name + "=" + value + "; path=/");
    }
    LoopbackServer server(Conversation(
        {HttpResponseWithLength(200, setCookies, ""), HttpResponseWithLength(200, {}, "")}));
    TNetHTTP http;
    http.Get(server.Url("/"));
    http.Get(server.Url("/"));
    server.Stop();
    const std::string head = server.Requests().at(1);
    const auto start = head.find("Cookie: ");
    ASSERT_NE(std::string::npos, start);
    const std::string cookieBlock = head.substr(start, head.size() - 4 - start);
    std::vector<std::string> lines;
    for (std::size_t pos = 0;;) {
        auto end = cookieBlock.find("\r\n", pos);
        lines.push_back(cookieBlock.substr(pos, end - pos));
        if (end == std::string::npos)
            break;
        pos = end + 2;
    }
    ASSERT_GT(lines.size(), 1u);
    std::string rejoined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 1100u);
        if (i > 0) {
            EXPECT_EQ(' ', lines[i][0]);
            EXPECT_NE(' ', lines[i][1]) << "one space begins a continuation line";
            EXPECT_EQ(';', lines[i - 1].back()) << "lines break after the '; ' separators";
            rejoined += " ";
        }
        rejoined += lines[i].substr(i == 0 ? 0 : 1);
    }
    // Candidates of equal paths go from the last stored to the first.
    std::string cookieValue;
    for (int i = 49; i >= 0; --i) {
        if (!cookieValue.empty())
            cookieValue += "; ";
        cookieValue +=
            "c" + std::to_string(i) + "=" + std::string(30, static_cast<char>('a' + i % 26));
    }
    EXPECT_EQ("Cookie: " + cookieValue, rejoined);
}

TEST(HttpWire, PortsAndHostValues) {
    LoopbackServer server(AlwaysReply(HttpResponseWithLength(200, {}, "ok")));
    TNetHTTP http;
    // A later relative address goes to the same host, port and directory.
    EXPECT_EQ("ok", http.Get(server.Url("/a/b/")));
    EXPECT_EQ("ok", http.Get("c.html?x=1"));
    EXPECT_EQ("ok", http.Get("..\\d\\e.html"));
    server.Stop();
    auto heads = server.Requests();
    ASSERT_EQ(3u, heads.size());
    EXPECT_EQ(Head("/a/b/c.html?x=1", HostOf(server)), heads[1]);
    EXPECT_EQ(Head("/a/d/e.html", HostOf(server)), heads[2]);
}

TEST(HttpWire, UserInformationIsNeverSent) {
    LoopbackServer server(AlwaysReply(HttpResponseWithLength(200, {}, "ok")));
    TNetHTTP http;
    EXPECT_EQ("ok",
              http.Get("http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/p"));
    server.Stop();
    EXPECT_EQ(Head("/p", HostOf(server)), server.Requests().at(0));
}

TEST(HttpWire, HttpsIsRefusedBeforeAnythingIsSentAndHttpWorksAfter) {
    LoopbackServer server(AlwaysReply(HttpResponseWithLength(200, {}, "ok")));
    TNetHTTP http;
    for (int i = 0; i < 2; ++i) {
        try {
            http.Get("https://127.0.0.1:" + std::to_string(server.port()) + "/");
            FAIL() << "https must fail";
        } catch (const ENetIOHandlerPropInvalid& e) {
            EXPECT_STREQ("IOHandler value is not valid", e.what());
        }
    }
    EXPECT_EQ("ok", http.Get(server.Url("/after")));
    server.Stop();
    EXPECT_EQ(1u, server.RequestCount());
    EXPECT_EQ(1, server.Connections());
}

TEST(HttpWire, AddressErrors) {
    TNetHTTP http;
    try {
        http.Get("ftp://127.0.0.1/x");
        FAIL();
    } catch (const ENetUnknownProtocol& e) {
        EXPECT_STREQ("", e.what());
    }
    try {
        http.Get("http://127.0.0.1:8o/x");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ("'8o' is not a valid integer value", e.what());
    }
    // No "://": no host at all, and an empty name is no host this platform can look up.
    TNetHTTP fresh;
    try {
        fresh.Get("page.html");
        FAIL();
    } catch (const ENetSocketError& e) {
        EXPECT_EQ(11001, e.code());
        EXPECT_STREQ("Socket Error # 11001\r\nHost not found.", e.what());
    }
}

TEST(HttpWire, ControlBytesInTheAddressFailBeforeAnythingIsSent) {
    LoopbackServer server(AlwaysReply(HttpResponseWithLength(200, {}, "ok")));
    const std::string port = std::to_string(server.port());
    struct Row {
        std::string address;
        std::string message;
    };
    const Row rows[] = {
        // A next-page link that would smuggle a second request onto the connection.
        {"/next\r\nSET pwned 1\r\n",
         "Control byte 0x0D (CR) at offset 5 of the request target; nothing was sent."},
        {"/a\nb", "Control byte 0x0A (LF) at offset 2 of the request target; nothing was sent."},
        {std::string("/a\0b", 4),
         "Control byte 0x00 (NUL) at offset 2 of the request target; nothing was sent."},
        {"/a?x=\t", "Control byte 0x09 (TAB) at offset 5 of the request target; nothing was sent."},
        {"/\x7f", "Control byte 0x7F (DEL) at offset 1 of the request target; nothing was sent."},
        {"/\x1b", "Control byte 0x1B at offset 1 of the request target; nothing was sent."},
        {"http://127.0.0.1\r\nX: y:" + port + "/",
         "Control byte 0x0D (CR) at offset 9 of the request host; nothing was sent."},
    };
    TNetHTTP http;
    EXPECT_EQ("ok", http.Get(server.Url("/before")));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        try {
            http.Get(row.address.front() == '/' ? server.Url(row.address) : row.address);
            FAIL() << "a control byte must fail the request";
        } catch (const ENetException& e) {
            EXPECT_STREQ("ENetAddressError", e.ClassName());
            EXPECT_EQ(row.message, e.what());
        }
    }
    EXPECT_EQ("ok", http.Get(server.Url("/after")));
    server.Stop();
    EXPECT_EQ(2u, server.RequestCount());
    EXPECT_EQ(1, server.Connections()) << "a refused address leaves the kept connection alone";
}

TEST(HttpWire, SpacesAndHighBytesInTheTargetArePercentEncoded) {
    LoopbackServer server(AlwaysReply(HttpResponseWithLength(200, {}, "ok")));
    TNetHTTP http;
    EXPECT_EQ("ok", http.Get(server.Url("/a b/caf\xC3\xA9?q=x y&r=%41\xFF")));
    server.Stop();
    EXPECT_EQ(Head("/a%20b/caf%C3%A9?q=x%20y&r=%41%FF", HostOf(server)), server.Requests().at(0));
}

TEST(HttpWire, PortOutsideTheSixteenBitRangeIsRefused) {
    TNetHTTP http;
    try {
        http.Get("http://127.0.0.1:65616/");  // would wrap to port 80
        FAIL();
    } catch (const ENetSocketError& e) {
        EXPECT_EQ(10049, e.code());
    }
}

TEST(HttpWire, OneResponseSetsAtMostFiftyCookies) {
    HeaderFields setCookies;
    for (int i = 0; i < 60; ++i)
        setCookies.emplace_back("Set-Cookie", "c" + std::to_string(i) + "=1; path=/");
    LoopbackServer server(Conversation(
        {HttpResponseWithLength(200, setCookies, ""), HttpResponseWithLength(200, {}, "")}));
    TNetHTTP http;
    http.Get(server.Url("/"));
    http.Get(server.Url("/"));
    server.Stop();
    const std::string head = server.Requests().at(1);
    EXPECT_NE(std::string::npos, head.find("Cookie: c49=1; c48=1;"));
    EXPECT_EQ(std::string::npos, head.find("c50=")) << "the cookies past the 50th are ignored";
    EXPECT_EQ(50u, http.CookieManager()->Count());
}

TEST(HttpWire, CookiesNeverLeakToAnotherHost) {
    // localhost and 127.0.0.1 reach the same server under two host names.
    LoopbackServer server(
        AlwaysReply(HttpResponseWithLength(200, {{"Set-Cookie", "k=v; path=/"}}, "ok")));
    TNetHTTP http;
    http.Get(server.Url("/"));
    http.Get("http://localhost:" + std::to_string(server.port()) + "/");
    http.Get(server.Url("/"));
    server.Stop();
    auto heads = server.Requests();
    ASSERT_EQ(3u, heads.size());
    EXPECT_EQ(std::string::npos, heads[1].find("Cookie:"));
    EXPECT_NE(std::string::npos, heads[2].find("Cookie: k=v\r\n"));
}

}  // namespace
}  // namespace tovalin::test
