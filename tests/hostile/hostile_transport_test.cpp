// Servers that misbehave in time and size: a body that drips, a server that never answers, a
// million tiny chunks, a close-delimited body of 1 GiB, and redirect and error bodies without
// end. The client waits without a limit of
// its own, so the point is that waiting costs no processor time and that memory stays bounded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "tests/hostile/outcome.h"
#include "tests/hostile/process_cpu.h"
#include "tests/support/loopback_server.h"

namespace tovalin::test {
namespace {

// Far more than the client may use while it only waits for a socket.
constexpr double kMaxCpuWhileWaitingSeconds = 0.3;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST(HostileTransport, BodyDrippingOneByteASecondIsWaitedForWithoutSpinning) {
    LoopbackServer server([](ServerConnection& c) {
        if (c.ReadRequestHead().empty())
            return;
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");
        for (char b : std::string("abc")) {
            c.Pause(1s);
            c.Send(std::string(1, b));
        }
        c.WaitForPeerClose();
    });
    TNetHTTP http;
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    std::string body;
    EXPECT_EQ("", GetOutcome(http, server.Url("/"), body));
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    EXPECT_EQ("abc", body);
    EXPECT_GE(Seconds(std::chrono::steady_clock::now() - start), 2.9);
    EXPECT_LT(cpu, kMaxCpuWhileWaitingSeconds) << "the wait burnt processor time";
}

TEST(HostileTransport, ServerThatNeverAnswersIsWaitedForUntilItCloses) {
    // There is no time limit of the client's own: the request stands until the server goes.
    LoopbackServer server([](ServerConnection& c) {
        if (c.ReadRequestHead().empty())
            return;
        c.Pause(2500ms);
        c.Close();
    });
    TNetHTTP http;
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = ProcessCpuSeconds();
    std::string body;
    EXPECT_EQ("ENetConnClosedGracefully|Connection Closed Gracefully.",
              GetOutcome(http, server.Url("/"), body));
    EXPECT_LT(ProcessCpuSeconds() - cpuBefore, kMaxCpuWhileWaitingSeconds);
    EXPECT_GE(Seconds(std::chrono::steady_clock::now() - start), 2.4);
    EXPECT_FALSE(http.IsOpen());
}

TEST(HostileTransport, AMillionOneByteChunksMakeTheWholeBody) {
    constexpr int kChunks = 1000000;
    LoopbackServer server([](ServerConnection& c) {
        if (c.ReadRequestHead().empty())
            return;
        c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        std::string block;
        for (int i = 0; i < 10000; ++i)
            block += "1\r\nx\r\n";
        for (int i = 0; i < kChunks / 10000 && !c.Stopping(); ++i)
            c.Send(block);
        c.Send("0\r\n\r\n");
        c.WaitForPeerClose();
    });
    TNetHTTP http;
    std::string body;
    EXPECT_EQ("", GetOutcome(http, server.Url("/"), body));
    EXPECT_EQ(std::string(kChunks, 'x'), body);
}

// The body is collected in memory, so a close-delimited body has to stop somewhere: past the
// client's body limit (256 MiB) the read fails with a clear error instead of taking all of it.
// The server offers 1 GiB as fast as loopback carries it.
TEST(HostileTransport, GibibyteCloseDelimitedBodyStopsAtTheLimitWithMemoryBounded) {
    constexpr std::size_t kOffered = std::size_t(1) << 30;
    constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::atomic<std::size_t> offered{0};
    LoopbackServer server([&offered](ServerConnection& c) {
        if (c.ReadRequestHead().empty())
            return;
        c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
        const std::string block(kBlock, 'z');
        while (offered < kOffered && !c.Stopping() && !c.WaitForPeerClose(0ms)) {
            c.Send(block);
            offered += kBlock;
        }
        c.Close();
    });
    TNetHTTP http;
    ASSERT_EQ(TNetHTTP::kDefaultMaxBodySize, http.MaxBodySize);
    std::string body;
    EXPECT_EQ("ENetException|Response body too large.", GetOutcome(http, server.Url("/"), body));
    EXPECT_TRUE(body.empty());
    server.Stop();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const std::size_t peakBytes = std::size_t(usage.ru_maxrss) * 1024;
    RecordProperty("peak_rss_mib", std::to_string(peakBytes >> 20));
#if !defined(__SANITIZE_THREAD__)
    // (ThreadSanitizer keeps shadow memory several times the heap, so the figure says nothing
    // there; the plain and AddressSanitizer builds check it.)
    EXPECT_LT(peakBytes, kOffered - kOffered / 8) << "memory grew with the offered body";
#endif
}

// Bodies nobody reads (a redirect's, an error status's) that never end, fast or dripping: the
// client keeps at most kMaxSideBodyBytes of one, leaves the rest unread and closes the
// connection, so the outcome comes in bounded memory and time.
struct SideBodyRow {
    const char* name;
    const char* head;                 // status line and header lines, without the empty line
    std::size_t pieceBytes;           // the endless body comes in pieces of this size...
    std::chrono::milliseconds pause;  // ...with this pause before each
    bool followRedirects;
    std::string outcome;    // GetOutcome's text
    std::size_t bodyBytes;  // the size of the body the outcome carries
};

// ctest lists a case by its name, not by its bytes.
void PrintTo(const SideBodyRow& row, std::ostream* os) {
    *os << row.name;
}

class SideBody : public ::testing::TestWithParam<SideBodyRow> {};

TEST_P(SideBody, EndsWithItsOutcomeInBoundedMemoryAndTime) {
    const SideBodyRow& row = GetParam();
    // Past this the client has plainly read more than it keeps.
    constexpr std::size_t kOfferedAtMost = std::size_t(1) << 30;
    auto offered = std::make_shared<std::atomic<std::size_t>>(0);
    LoopbackServer server([&row, offered](ServerConnection& c) {
        for (std::string head; !(head = c.ReadRequestHead()).empty();) {
            if (RequestTarget(head) == "/end") {
                c.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nend");
                continue;
            }
            c.Send(std::string(row.head) + "\r\n\r\n");
            const std::string piece(row.pieceBytes, 'z');
            while (*offered < kOfferedAtMost && !c.Stopping() && !c.WaitForPeerClose(0ms)) {
                c.Pause(row.pause);
                if (!c.Send(piece))
                    break;
                *offered += piece.size();
            }
            return;
        }
    });
    TNetHTTP http;
    http.HandleRedirects = row.followRedirects;
    const auto start = std::chrono::steady_clock::now();
    std::string body;
    EXPECT_EQ(row.outcome, GetOutcome(http, server.Url("/side"), body));
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(row.bodyBytes, body.size());
    EXPECT_LT(seconds, TNetHTTP::kSideBodyTimeLimitMs / 1000.0 + 3) << "a named bound holds";
    server.Stop();
    // The client stopped reading long before the server stopped offering.
    EXPECT_LT(offered->load(), kOfferedAtMost / 4);
}

constexpr std::size_t kKept = TNetHTTP::kMaxSideBodyBytes;
const std::string kEndlessOutcome = "ENetHTTPProtocolException|HTTP/1.1 404 Not Found|404";

INSTANTIATE_TEST_SUITE_P(
    Rows, SideBody,
    ::testing::Values(
        SideBodyRow{"ErrorUntilClose", "HTTP/1.1 404 Not Found", 1 << 20, 0ms, false,
                    kEndlessOutcome, kKept},
        SideBodyRow{"ErrorHugeLength", "HTTP/1.1 404 Not Found\r\nContent-Length: 99999999999",
                    1 << 20, 0ms, false, kEndlessOutcome, kKept},
        SideBodyRow{"ErrorEndlessChunk",
                    "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "7fffffffffff",
                    1 << 20, 0ms, false, kEndlessOutcome, kKept},
        SideBodyRow{"InterimStatusUntilClose", "HTTP/1.1 102 Processing", 1 << 20, 0ms, false,
                    "ENetHTTPProtocolException|HTTP/1.1 102 Processing|102", kKept},
        SideBodyRow{"RedirectNotFollowedUntilClose", "HTTP/1.1 302 Found\r\nLocation: /end",
                    1 << 20, 0ms, false, "ENetHTTPProtocolException|HTTP/1.1 302 Found|302", kKept},
        // Followed: the rest of the redirect's body is left, the next hop on a new connection.
        SideBodyRow{"RedirectFollowedUntilClose", "HTTP/1.1 302 Found\r\nLocation: /end", 1 << 20,
                    0ms, true, "", 3},
        SideBodyRow{"RedirectFollowedHugeLength",
                    "HTTP/1.1 301 Moved\r\nLocation: /end\r\nContent-Length: 99999999999", 1 << 20,
                    0ms, true, "", 3},
        // A byte every 100 ms never passes the 2000 ms wait; the bound on the whole read ends it.
        SideBodyRow{"ErrorDripping", "HTTP/1.1 404 Not Found", 1, 100ms, false,
                    "ENetReadTimeout|Read Timeout", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovalin::test
