// tovalin-export [OPTIONS] URL
// Reads the topic at URL, following its pages, and writes the topic's title, the starter's name,
// the opening post and every later post of the starter as HTML, Markdown or JSON. The load runs
// on a worker thread; this thread waits for its end, for SIGINT or SIGTERM, and then writes what
// was read. Progress goes to standard error when that is a terminal.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/progress_line.h"
#include "cli/signal_wait.h"
#include "cli/tool_cli.h"
#include "export/epub/epub_book.h"
#include "export/export_outcome.h"
#include "export/output_file.h"
#include "export/topic_export.h"
#include "library/export_storing.h"
#include "library/library_file.h"
#include "markup/post_markup.h"
#include "markup/post_xhtml.h"
#include "net/net_http.h"
#include "net/net_reader_setup.h"
#include "text/text_hygiene.h"
#include "worker/picture_fetch.h"

namespace {

constexpr const char* kTool = "tovalin-export";
// A read of the site that waits longer than this ends that page (the default of --timeout).
constexpr int kDefaultTimeoutSeconds = 60;
// The longest --timeout: a day; the client's wait is counted in milliseconds in an int.
constexpr int kMaxTimeoutSeconds = 24 * 60 * 60;

struct TOptions {
    std::string url;
    TExportFormat format = TExportFormat::Html;
    std::string output;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    bool quiet = false;
    bool noLibrary = false;
    std::string library;
    bool noImages = false;
};

constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0  the whole topic was written\n"
    "  1  nothing could be fetched (the reason is shown), or the output could not be written\n"
    "  2  a bad command line\n"
    "  3  the topic is incomplete: a page gave up or was cut short, a read timed out, or the\n"
    "     run was stopped by SIGINT or SIGTERM; the posts read until then are written and\n"
    "     each missing page is named on standard error; for EPUB also when pictures were\n"
    "     left out (each is named, then their count)\n"
    "  4  the address is not a topic page; nothing is written\n"
    "\n"
    "EPUB: an EPUB 3 book for e-readers and phones, written only to a file (-o). The posts\n"
    "are sanitised as for HTML and written as XHTML under the starter's caption, in files of\n"
    "whole posts (50 at most, each under 260 KB), one table-of-contents entry per file. The\n"
    "pictures are fetched and embedded (PNG, JPEG, GIF, WebP, known by their bytes; at most\n"
    "2000 pictures, 20 MB each, 300 MB in all); one that fails or is refused shows its alt\n"
    "text. The book's identifier comes from the topic's address, its time from the last page\n"
    "fetched.\n"
    "\n"
    "With -o, the file appears only when the run writes it whole; without -o nothing is\n"
    "written to standard output when nothing was fetched.";

// The one client of the export: made and configured here, used on the load's thread only.
void ConfigureClient(TNetHTTP& http, const TOptions& options) {
    ConfigureForReading(http);  // https, redirects, a resend on a connection dropped unseen
    http.ReadTimeout = options.timeoutSeconds * 1000;
}

// While waiting, the posts that have arrived are converted a few at a time, so a signal is
// still answered at once.
constexpr std::size_t kPostsPerStep = 16;

// Runs the load on a worker thread and waits for it, SIGINT or SIGTERM, meanwhile converting the
// posts that arrive. Returns the name of the signal that stopped the wait, or the empty text when
// the load ended by itself. A stopped load is left running: its thread may sit in a read, and
// the process ends without waiting for it.
std::string RunLoad(TExportRecorder& recorder, const TOptions& options, TPreparedPosts& prepared,
                    TExportStoring& storing) {
    std::string stoppedBy = tovalin::cli::RunUntilSignal(
        [&recorder, &options, &storing] {
            TNetHTTP http;
            ConfigureClient(http, options);
            try {
                recorder.Run(storing.Watch(
                    [&http](const std::string& address) { return GetPage(http, address); },
                    [&http] { return http.LastAddress(); }));
            } catch (const std::exception& e) {
                // The load itself catches every failure of a request; this is running out of
                // memory.
                std::fprintf(stderr, "%s: %s: %s\n", kTool, options.url.c_str(), e.what());
            }
        },
        [&recorder, &prepared] { return prepared.CatchUp(recorder.Posts(), kPostsPerStep); });
    if (!stoppedBy.empty()) {
        recorder.Stop();
    }
    return stoppedBy;
}

// The library the load is stored in, unless --no-library; a library that cannot be used is told
// once and the export goes on without it. Lives until the process ends, as the load may.
TExportStoring* OpenStoring(const TOptions& options) {
    TLibrary* library = nullptr;
    const std::string path = LibraryPath(options.library);
    if (!options.noLibrary) {
        try {
            TOpenedLibrary opened = OpenLibrary(path);
            for (const std::string& message : opened.Messages) {
                std::fprintf(stderr, "%s: %s\n", kTool, message.c_str());
            }
            library = new TLibrary(std::move(opened.Db));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s; the export goes on without storing\n", kTool, e.what());
        }
    }
    return new TExportStoring(library, path, options.url);
}

// Fetches the book's pictures on a worker thread, this one waiting for its end, SIGINT or SIGTERM
// (still blocked here since the load). Returns the signal's name, or the empty text. A stopped
// fetch keeps its thread, as a stopped load does; the pictures are frozen as they are.
std::string FetchPictures(TEpubPictures& pictures, const TTopicExport& topic,
                          const TOptions& options) {
    const std::vector<std::string> addresses = TopicPictureAddresses(topic);
    if (addresses.empty()) {
        return {};
    }
    auto* stop = new std::atomic<bool>(false);
    std::string name = tovalin::cli::RunUntilSignal([&pictures, addresses, stop, &options] {
        TNetHTTP http;
        ConfigureClient(http, options);
        // The window's pictures are fetched by the same rule (the body bounded, cut short or not
        // a picture refused); each read waits --timeout at most.
        const auto get = [&http](const std::string& address) {
            TPictureFetch picture = FetchPicture(http, address, std::chrono::milliseconds(0));
            if (!picture.Problem.empty()) {
                throw std::runtime_error(picture.Problem);
            }
            return std::move(picture.Bytes);
        };
        try {
            pictures.Fetch(addresses, get, stop);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s: %s\n", kTool, options.url.c_str(), e.what());
        }
    });
    if (name.empty()) {
        return {};
    }
    stop->store(true);
    pictures.Freeze();
    pictures.LeaveOut(addresses, "stopped by " + name);
    return name;
}

// Writes the book: pictures fetched first unless --no-images; each picture left out is named
// on a line of its own. Returns the exit status.
int WriteBook(const TTopicExport& topic, const TOptions& options, TExportOutput& output,
              int status) {
    auto* pictures = new TEpubPictures();  // lives on: a stopped fetch may still report to it
    const std::string stoppedBy = options.noImages ? "" : FetchPictures(*pictures, topic, options);
    std::string error;
    const bool written = WriteEpub(
        topic, options.noImages ? nullptr : pictures,
        [&output](std::string_view piece) { output.Write(piece); }, error);
    const std::vector<TEpubPicture> leftOut = pictures->LeftOut();
    for (const TEpubPicture& picture : leftOut) {
        std::fprintf(
            stderr, "%s\n",
            ReplaceControls(std::string(kTool) + ": " + PictureAddressForMessages(picture.Address) +
                            ": picture left out: " + picture.Problem)
                .c_str());
    }
    if (!written || !output.Commit(error)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kTool,
                     (written ? error : output.Name() + ": " + error).c_str());
        return kExitFailed;
    }
    if (!leftOut.empty()) {
        std::fprintf(stderr, "%s: %s: pictures left out: %zu (their alt text is shown)%s\n", kTool,
                     ReplaceControls(options.url).c_str(), leftOut.size(),
                     stoppedBy.empty() ? "" : (", stopped by " + stoppedBy).c_str());
        return status == kExitWhole ? kExitPartial : status;
    }
    return status;
}

int Export(const TOptions& options) {
    // A closed pipe must fail a write with an error, not end the process unannounced.
    ::signal(SIGPIPE, SIG_IGN);

    // These live until the process ends: a load stopped by a signal keeps its thread, which may
    // still report to them while the output is written.
    auto* progress = new tovalin::cli::TProgressLine(!options.quiet);
    auto* storing = OpenStoring(options);
    auto* recorder = new TExportRecorder(
        options.url,
        [progress, storing](std::size_t pages, std::size_t posts, std::uint64_t bytes) {
            storing->Published(pages);
            char line[128];
            std::snprintf(line, sizeof line, "pages: %zu, posts: %zu, %.1f MB, %.1f s", pages,
                          posts, static_cast<double>(bytes) / 1e6, progress->Seconds());
            progress->Show(line);
        },
        PageTitle, PageLanguage);
    storing->Attach(recorder);
    auto* prepared = new TPreparedPosts(ExportFormatRow(options.format).Convert);
    const std::string stoppedBy = RunLoad(*recorder, options, *prepared, *storing);
    progress->End();

    const TTopicExport topic = recorder->Snapshot();
    // After a signal the load's thread may still store; only its messages so far are told.
    for (const std::string& line :
         stoppedBy.empty() ? storing->Finish(topic) : storing->Messages()) {
        std::fprintf(stderr, "%s: %s\n", kTool, line.c_str());
    }
    const TExportOutcome outcome = DecideOutcome(kTool, options.url, topic, stoppedBy);
    for (const std::string& message : outcome.Messages) {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    if (!outcome.Write) {
        return outcome.ExitStatus;
    }
    TExportOutput output(options.output);
    std::string error;
    if (!output.Open(error)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kTool, error.c_str());
        return kExitFailed;
    }
    if (options.format == TExportFormat::Epub) {
        return WriteBook(topic, options, output, outcome.ExitStatus);
    }
    WriteExport(
        topic, options.format, [&output](std::string_view piece) { output.Write(piece); },
        prepared);
    if (!output.Commit(error)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kTool, error.c_str());
        return kExitFailed;
    }
    return outcome.ExitStatus;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "Read a whole topic of a community site and write the topic's title, the "
        "starter's name, the opening post and every later post of the starter.",
        kTool);
    tovalin::cli::AddVersion(app, kTool);
    TOptions options;
    app.add_option("URL", options.url, "Address of the topic's first page")->required();
    std::string format(ExportFormats().front().Name);
    std::vector<std::string> formats;
    for (const TExportFormatRow& row : ExportFormats()) {
        formats.emplace_back(row.Name);
    }
    app.add_option("-f,--format", format, "Output format: " + ExportFormatChoices())
        ->type_name("FORMAT")
        ->check(CLI::IsMember(formats));
    app.add_option("-o,--output", options.output,
                   "Write to FILE (through a temporary file renamed into place) instead of "
                   "standard output")
        ->type_name("FILE");
    app.add_option("--timeout", options.timeoutSeconds,
                   "Seconds one read of the site may wait before that page is given up")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, kMaxTimeoutSeconds));
    app.add_flag("-q,--quiet", options.quiet, "No progress line on a terminal");
    app.add_flag("--no-library", options.noLibrary, "Do not store the topic in the library");
    app.add_option("--library", options.library,
                   "Store in this library file (default: TOVALIN_LIBRARY, else "
                   "$XDG_DATA_HOME/tovalin/library.sqlite3)")
        ->type_name("FILE");
    app.add_flag("--no-images", options.noImages,
                 "EPUB: fetch no pictures; each is shown as its alt text");
    app.footer(kExitStatusHelp);
    if (const auto done = tovalin::cli::Parse(app, kTool, argc, argv)) {
        return *done;
    }
    options.format = *ParseExportFormat(format);
    if (options.format == TExportFormat::Epub &&
        (options.output.empty() || options.output == "-")) {
        std::fprintf(stderr,
                     "%s: an EPUB is not written to standard output: name its file with -o FILE\n",
                     kTool);
        return kExitUsage;
    }

    const int status = Export(options);
    std::fflush(nullptr);
    // A load stopped by a signal may still hold its thread in a read: end without waiting.
    std::_Exit(status);
}
