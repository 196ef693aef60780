// tovalin-get [OPTIONS] URL...: GETs each address in turn on one client and writes the bodies to
// standard output; the first failure is printed as "tovalin-get: <address>: <ErrorClass>:
// <message>" and ends the run with 1. "https" addresses are read over TLS, the server's
// certificate checked against the system's trust store (SSL_CERT_FILE / SSL_CERT_DIR name a
// private authority). Redirects are followed only with -L (as curl does); without it a redirect
// is the protocol error.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/tool_cli.h"
#include "net/net_exceptions.h"
#include "net/net_http.h"
#include "net/net_reader_setup.h"
#include "net/net_tls_handler.h"
#include "text/text_hygiene.h"

namespace {

constexpr const char* kTool = "tovalin-get";
constexpr int kExitFailed = 1;

// One message line on standard error. Addresses and reasons come from the command line and from
// servers (a Location, a status line): nothing in them may act on the terminal.
void Tell(const std::string& about, const std::string& what) {
    const std::string line = ReplaceControls(std::string(kTool) + ": " + about + OneLine(what));
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Writes a body and pushes it out at once, so a reader that has gone is noticed before the next
// request is made. False, with errno, when the write failed.
bool WriteOut(const std::string& body) {
    return std::fwrite(body.data(), 1, body.size(), stdout) == body.size() &&
           std::fflush(stdout) == 0;
}

void TellWriteFailed() {
    Tell("cannot write to standard output: ", std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that went away (a closed pipe) is a failed write, told and ended with 1, not a
    // death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app(
        "Fetch addresses with Tovalin's HTTP client and write the bodies to standard "
        "output, for diagnosing a site by hand.",
        kTool);
    tovalin::cli::AddVersion(app, kTool);
    std::vector<std::string> urls;
    bool followRedirects = false;
    app.add_option("URL", urls, "Addresses to fetch, in order, on one connection")->required();
    app.add_flag("-L,--location", followRedirects, "Follow redirects");
    app.footer(
        "Exit status: 0 every address fetched and written, 1 a request or a write failed, "
        "2 a bad command line.");
    if (const auto done = tovalin::cli::Parse(app, kTool, argc, argv)) {
        return *done;
    }

    TNetHTTP http;
    if (followRedirects) {
        ConfigureForReading(http);
    } else {
        http.IOHandler = std::make_shared<TNetTLSHandler>();
        // A request on a kept-alive connection the server dropped unseen is sent once more.
        http.ResendOnDeadConnection = true;
    }
    for (const std::string& url : urls) {
        std::string body;
        try {
            body = http.Get(url);
        } catch (const ENetException& e) {
            Tell(url + ": ", std::string(e.ClassName()) + ": " + e.what());
            return kExitFailed;
        } catch (const std::exception& e) {
            Tell(url + ": ", e.what());
            return kExitFailed;
        }
        if (!WriteOut(body)) {
            TellWriteFailed();
            return kExitFailed;
        }
    }
    if (std::ferror(stdout) != 0) {
        TellWriteFailed();
        return kExitFailed;
    }
    return 0;
}
