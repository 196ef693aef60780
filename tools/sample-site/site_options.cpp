/*
 * Turns the sample site's command line into SiteOptions and supplies the usage text. Flags set
 * booleans, and the file options take the next argument. Numeric options are looked up in a table
 * of bounded fields that ReadInt fills. Any bad or unknown argument stops parsing and puts the
 * reason in `error`. A certificate given without a key, or a key without a certificate, is refused
 * only after every argument has been read.
 */
#include "tools/sample-site/site_options.h"

#include <charconv>
#include <cstring>

namespace {

// Bounds keep a mistyped number from asking for a topic that cannot be generated in memory.
constexpr int kMaxPages = 100000;
constexpr int kMaxRepliesPerPage = 1000;
// 7 * 24 * 3600 = 604800 seconds, one week.
constexpr int kMaxIdleExitSeconds = 7 * 24 * 3600;
constexpr int kMaxDelayMs = 60 * 1000;

// Succeeds only when the whole text is a decimal int within [low, high]; otherwise `out` is left
// unchanged. from_chars accepts no leading '+' or whitespace, so " 5" and "+5" fail, as do "12x"
// and empty text. For example, "65536" checked against high 65535 is rejected.
bool ReadInt(const char* text, int low, int high, int& out) {
    const char* end = text + std::strlen(text);
    int value = 0;
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace

const char* SiteUsage() {
    return "usage: tovalin-sample-site [--port N] [--idle-exit SECONDS] [--fail-first N]\n"
           "                           [--chunked] [--close-early] [--require-cookie] [--delay-ms "
           "MS]\n"
           "                           [--pages N] [--replies-per-page M]\n"
           "                           [--tls-cert FILE --tls-key FILE] [--request-log FILE]\n"
           "Serves generated topics and an announcement page on 127.0.0.1 and prints its base\n"
           "address (http://127.0.0.1:PORT/) as the first line of standard output. With a TLS\n"
           "certificate chain and key (PEM) it serves https instead (https://127.0.0.1:PORT/).\n"
           "  /group/topic/1001/            the sample topic (12 pages)\n"
           "  /group/topic/2001/            the big topic (--pages x --replies-per-page)\n"
           "  /blog/post/announce.html      the announcement page (version 1.1: update offered)\n"
           "  /blog/post/announce-current.html  the same with version 1.0 (no update)\n"
           "  /control/grow?pages=N         the big topic grows by N pages while the site runs\n"
           "                                (its last page fills up, N - 1 full pages and a\n"
           "                                shorter last one follow)\n"
           "--request-log FILE appends every request's method and target to FILE.\n";
}

// argv[0] is skipped, and an option given twice keeps its last value.
std::optional<SiteOptions> ParseSiteOptions(int argc, char** argv, std::string& error) {
    SiteOptions options;
    struct NumberOption {
        const char* name;
        int* target;
        int low;
        int high;
    };
    // Each entry points into `options`, so a successful ReadInt writes the field directly; low and
    // high also supply the range in the error message.
    const NumberOption numbers[] = {
        {"--port", &options.port, 0, 65535},
        {"--idle-exit", &options.idleExitSeconds, 1, kMaxIdleExitSeconds},
        {"--fail-first", &options.failFirst, 0, 1000000},
        {"--delay-ms", &options.delayMs, 0, kMaxDelayMs},
        {"--pages", &options.bigPages, 1, kMaxPages},
        {"--replies-per-page", &options.bigRepliesPerPage, 1, kMaxRepliesPerPage},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--chunked") {
            options.chunked = true;
            continue;
        }
        if (arg == "--close-early") {
            options.closeEarly = true;
            continue;
        }
        if (arg == "--require-cookie") {
            options.requireCookie = true;
            continue;
        }
        if (arg == "--tls-cert" || arg == "--tls-key" || arg == "--request-log") {
            // An empty next argument counts as missing. A next argument that looks like an option
            // is still taken as the file name.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = arg + " needs a file";
                return std::nullopt;
            }
            (arg == "--tls-cert"  ? options.tlsCert
             : arg == "--tls-key" ? options.tlsKey
                                  : options.requestLog) = argv[++i];
            continue;
        }
        bool known = false;
        for (const NumberOption& number : numbers) {
            if (arg != number.name) {
                continue;
            }
            known = true;
            // A missing value (i + 1 >= argc) gets the same range message as a bad one. On
            // success, ++i below skips the value that was read.
            if (i + 1 >= argc || !ReadInt(argv[i + 1], number.low, number.high, *number.target)) {
                error = arg + " needs a number from " + std::to_string(number.low) + " to " +
                        std::to_string(number.high);
                return std::nullopt;
            }
            ++i;
        }
        // Reached only when neither a flag, a file option nor a table entry matched `arg`.
        if (!known) {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
    }
    // Neither path set means plain http.
    if (options.tlsCert.empty() != options.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    return options;
}
