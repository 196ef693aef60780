// tovalin-get against a loopback server: bodies in order on standard output on success; the
// tool's name, the address, the error's class and message on standard error and status 1 at the
// first failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/net/net_test_servers.h"
#include "tests/support/test_tls.h"

namespace tovalin::test {
namespace {

// Exit status (-1 when the tool did not exit normally), standard output and standard error.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes.
std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// `env` is put before the command ("NAME=value ...").
ToolRun RunTool(const std::string& args, const std::string& env = "") {
    const std::string dir = ::testing::TempDir();
    // The process id in the file names keeps test processes running side by side from sharing
    // files.
    const std::string out = dir + "tovalin_get_out_" + std::to_string(::getpid());
    const std::string err = dir + "tovalin_get_err_" + std::to_string(::getpid());
    // The command runs through the shell, so env sets variables for the tool alone and the
    // redirections capture both streams.
    const std::string command =
        env + " " + std::string(TOVALIN_GET_PATH) + " " + args + " >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    // Both files are read before being removed.
    ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

TEST(GetTool, WritesEachBodyInTurnOnOneConnection) {
    LoopbackServer server(SiteHandler({{"/a", HttpResponseWithLength(200, {}, "first\n")},
                                       {"/b", HttpResponseWithLength(200, {}, "second\n")}}));
    // Both URLs point to one server, so the tool can reuse its connection.
    ToolRun r = RunTool(server.Url("/a") + " " + server.Url("/b"));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("first\nsecond\n", r.out);
    EXPECT_EQ("", r.err);
    // The server is stopped first so that its connection count is final.
    server.Stop();
    EXPECT_EQ(1, server.Connections());
}

TEST(GetTool, StopsAtTheFirstFailureWithClassAndMessage) {
    LoopbackServer server(SiteHandler({{"/a", HttpResponseWithLength(200, {}, "first\n")}}));
    // The third URL is never fetched, so the server sees only two requests.
    ToolRun r = RunTool(server.Url("/a") + " " + server.Url("/missing") + " " + server.Url("/a"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("first\n", r.out);
    EXPECT_EQ("tovalin-get: " + server.Url("/missing") +
                  ": ENetHTTPProtocolException: HTTP/1.1 404 Not Found\n",
              r.err);
    server.Stop();
    EXPECT_EQ(2u, server.RequestCount());
}

TEST(GetTool, ReportsSocketErrors) {
    std::uint16_t closedPort;
    {
        // The server is destroyed at the end of the block, leaving a port that nothing listens on.
        LoopbackServer server([](ServerConnection&) {});
        closedPort = server.port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    ToolRun r = RunTool(url);
    EXPECT_EQ(1, r.status);
    // The reason's two lines are one on the terminal.
    EXPECT_EQ(
        "tovalin-get: " + url + ": ENetSocketError: Socket Error # 10061 Connection refused.\n",
        r.err);
}

TEST(GetTool, ReadsHttpsOnlyFromAServerItsTrustStoreVouchesFor) {
    TestCA ca;
    LoopbackServer server(SiteHandler({{"/x", HttpResponseWithLength(200, {}, "secret\n")}}), 10s,
                          MakeServerContext(ca.Issue("site", {{}, {"127.0.0.1"}})));
    ToolRun trusted = RunTool(server.Url("/x"), "SSL_CERT_FILE=" + ca.CertFile());
    EXPECT_EQ(0, trusted.status) << trusted.err;
    EXPECT_EQ("secret\n", trusted.out);
    ToolRun untrusted = RunTool(server.Url("/x"));
    EXPECT_EQ(1, untrusted.status);
    EXPECT_EQ("", untrusted.out);
    // A position of 0 means the message starts with this text; more may follow it.
    EXPECT_EQ(0u, untrusted.err.find("tovalin-get: " + server.Url("/x") +
                                     ": ENetTLSCertificateError: TLS certificate of 127.0.0.1 "
                                     "refused: untrusted chain"))
        << untrusted.err;
}

TEST(GetTool, FollowsRedirectsOnlyWithLocation) {
    LoopbackServer server(
        SiteHandler({{"/old", HttpResponseWithLength(301, {{"Location", "/new"}}, "")},
                     {"/new", HttpResponseWithLength(200, {}, "moved here\n")}}));
    for (const char* flag : {"-L", "--location"}) {
        ToolRun r = RunTool(std::string(flag) + " " + server.Url("/old"));
        EXPECT_EQ(0, r.status) << flag << ": " << r.err;
        EXPECT_EQ("moved here\n", r.out) << flag;
    }
    ToolRun plain = RunTool(server.Url("/old"));
    EXPECT_EQ(1, plain.status);
    EXPECT_EQ("tovalin-get: " + server.Url("/old") +
                  ": ENetHTTPProtocolException: HTTP/1.1 301 Moved Permanently\n",
              plain.err);
}

// What a server sends reaches the terminal only as text: escape sequences in a Location or a
// status line are replaced, never printed raw.
TEST(GetTool, MessagesCarryNoTerminalControls) {
    // An OSC title sequence, BEL, a screen-clearing CSI, and the single C1 byte 0x9B.
    const std::string escape = "\x1b]0;owned\x07\x1b[2J\x9b" + std::string("31m");
    LoopbackServer server(
        SiteHandler({{"/location", HttpResponseWithLength(
                                       302, {{"Location", escape + "ftp://x/" + escape}}, "")},
                     {"/status", "HTTP/1.1 404 " + escape + "\r\nContent-Length: 0\r\n\r\n"}}));
    for (const char* path : {"/location", "/status"}) {
        ToolRun r = RunTool("-L " + server.Url(path));
        EXPECT_EQ(1, r.status) << path;
        EXPECT_EQ(0u, r.err.find("tovalin-get: " + server.Url(path) + ": ")) << r.err;
        // ESC is replaced by U+FFFD, so what follows it shows up as plain text.
        EXPECT_NE(std::string::npos, r.err.find("\xEF\xBF\xBD]0;owned")) << r.err;
        for (const char control : {'\x1b', '\x07', '\r'})
            EXPECT_EQ(std::string::npos, r.err.find(control)) << path << ": " << r.err;
        // 0x9B must not come out as its UTF-8 form either.
        EXPECT_EQ(std::string::npos, r.err.find("\xC2\x9B")) << path;
        // The only newline is the one that ends the message.
        EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << "one line: " << r.err;
    }
}

// A reader that has gone (a closed pipe) is a failed write: status 1 with a message, not a
// death by SIGPIPE, and no further request.
TEST(GetTool, AClosedPipeIsAFailedWrite) {
    LoopbackServer server(SiteHandler({{"/a", HttpResponseWithLength(200, {}, "body\n")}}));
    const std::string err =
        ::testing::TempDir() + "tovalin_get_pipe_err_" + std::to_string(::getpid());
    // The read end is closed before the fork, so the tool's first write to the pipe fails.
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    ::close(fds[0]);  // nobody will read
    const std::string url = server.Url("/a");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a shell starts it: SIGPIPE kills unless the program says otherwise.
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(fds[1], STDOUT_FILENO);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(errFd, STDERR_FILENO);
        ::execl(TOVALIN_GET_PATH, TOVALIN_GET_PATH, url.c_str(), url.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    int raw = 0;
    ASSERT_EQ(child, ::waitpid(child, &raw, 0));
    const std::string said = Slurp(err);
    std::remove(err.c_str());
    // If the tool was killed by a signal, no exit status exists.
    ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
    EXPECT_EQ(1, WEXITSTATUS(raw));
    EXPECT_EQ("tovalin-get: cannot write to standard output: Broken pipe\n", said);
    server.Stop();
    EXPECT_EQ(1u, server.RequestCount()) << "nothing more is fetched once the reader has gone";
}

}  // namespace
}  // namespace tovalin::test
