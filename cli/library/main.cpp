// tovalin-library [--library FILE] COMMAND ...
// The reading library from the command line: add and refresh topics (by their new pages only),
// follow them, list, search and export them from the store without a request. Loads run on a
// worker thread; this thread waits for their end, SIGINT or SIGTERM. Every page a load fetched
// is stored as it comes, so a stopped load keeps the pages before the one in flight.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/library/library_output.h"
#include "cli/progress_line.h"
#include "cli/signal_wait.h"
#include "cli/tool_cli.h"
#include "export/epub/epub_book.h"
#include "export/export_outcome.h"
#include "export/output_file.h"
#include "export/topic_export.h"
#include "library/library.h"
#include "library/library_file.h"
#include "library/library_load.h"
#include "library/library_pictures.h"
#include "library/library_search.h"
#include "library/post_index.h"
#include "net/net_http.h"
#include "net/net_reader_setup.h"
#include "text/text_hygiene.h"

namespace {

// The prefix of every Say line, and the name CLI11 shows in help and the version flag.
constexpr const char* kTool = "tovalin-library";
constexpr int kDefaultTimeoutSeconds = 60;
// One day: --timeout takes 1 to 86,400 seconds, and RunLoad's times 1000 gives at most 86,400,000
// ms, well within an int.
constexpr int kMaxTimeoutSeconds = 24 * 60 * 60;
// Followed topics are refreshed one at a time with at least this long between two topics, so
// a reader following many topics of one site never asks it in a burst.
constexpr std::chrono::milliseconds kRefreshGap{1000};
// The largest limit `limit` takes: a terabyte.
constexpr std::int64_t kMaxLimitMb = std::int64_t{1024} * 1024;
// Converts between the byte counts the library keeps and the megabytes typed or shown; the largest
// accepted limit, 1,048,576 MB, times this is 2^40 bytes, far within int64.
constexpr std::int64_t kMegabyte = std::int64_t{1024} * 1024;

// CLI11 prints this as the footer of --help; the statuses it lists are the kExit values that
// LoadOne, Export and main return.
constexpr const char* kExitStatusHelp =
    "Commands:\n"
    "  add [--whole] URL        load a topic, or refresh it by its new pages if it is stored;\n"
    "                           --whole reads it again from its first page\n"
    "  refresh [URL...]         the named topics, or every followed one (one at a time, at\n"
    "                           least a second apart; a site that answers 429 or 503 is left\n"
    "                           alone for its Retry-After, or 10 minutes)\n"
    "  list [--json]            the stored topics, most recently used first\n"
    "  search [--json] [--limit N] QUERY\n"
    "                           the posts holding QUERY, taken as typed; post 0 is the opening\n"
    "                           post, and the match is shown [in brackets]\n"
    "  export URL [-f html|markdown|json] [-o FILE]\n"
    "                           the stored topic as tovalin-export writes it, without a request\n"
    "  follow URL, unfollow URL, remove URL\n"
    "  limit [MB]               show or set the size limit (1024 MB at first); past it, the\n"
    "                           topics neither followed nor read for the longest are dropped\n"
    "Any address stored for a topic (the one typed, the one redirected to) names it.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  failed: nothing could be fetched, or the library or the output could not be used\n"
    "  2  a bad command line\n"
    "  3  incomplete: a page gave up, a site asked to wait, or the run was stopped by SIGINT\n"
    "     or SIGTERM (the pages read until then are stored)\n"
    "  4  not a topic page, or not in the library\n"
    "\n"
    "The library is the file named by --library, else by TOVALIN_LIBRARY, else\n"
    "$XDG_DATA_HOME/tovalin/library.sqlite3 (~/.local/share/tovalin/library.sqlite3).";

// Filled by CLI11 before any subcommand runs; library stays empty unless --library was given, and
// LibraryPath receives it as it is.
struct TOptions {
    std::string library;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    bool quiet = false;
};

// One line on standard error: a reason's own line breaks ("Socket Error # 10061\r\nConnection
// refused.") become spaces, and what a site or a command line put in it cannot act on a terminal.
void Say(const std::string& line) {
    // Example: "Error\r\nrefused." becomes "Error refused.": the \r of a \r\n pair is dropped and
    // the \n becomes a space, while a lone \r or \n each becomes one space.
    std::string flat;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
            continue;
        }
        flat += (line[i] == '\r' || line[i] == '\n') ? ' ' : line[i];
    }
    // Both replacements run after the flattening, so the line breaks handled above have already
    // become spaces and are not treated as other controls.
    std::fprintf(stderr, "%s: %s\n", kTool, ReplaceControls(ReplaceInvalidUtf8(flat)).c_str());
}

// The library, or null with the reason told.
std::unique_ptr<TLibrary> Open(const std::string& path) {
    // A library that cannot be opened is told here; the caller decides whether that ends the
    // command (refresh, list and the rest) or only stops storing (add).
    try {
        TOpenedLibrary opened = OpenLibrary(path);
        // Messages the opening produced without failing are told too, each as its own line.
        for (const std::string& message : opened.Messages) {
            Say(message);
        }
        return std::make_unique<TLibrary>(std::move(opened.Db));
    } catch (const std::exception& e) {
        Say(e.what());
        return nullptr;
    }
}

// Picks the exit status that matters more. Example: Worst(kExitPartial, kExitNotATopic) ranks 1
// against 2 and gives 4; kExitWhole ranks 0 and never wins over the other three, and on a tie the
// first argument is kept.
int Worst(int a, int b) {
    // 1 (failed) outranks 4 and 3; 4 outranks 3.
    const auto rank = [](int status) {
        // The last comparison yields a bool, so partial ranks 1 and every other status 0.
        return status == kExitFailed ? 3 : status == kExitNotATopic ? 2 : status == kExitPartial;
    };
    return rank(a) >= rank(b) ? a : b;
}

// Runs one load on a worker thread; SIGINT or SIGTERM stops it. Returns the signal's name, or
// the empty text when the load ended by itself.
std::string RunLoad(TLibraryLoad& load, const TOptions& options, TLibraryLoadResult& result) {
    // Freed only when the load ends by itself; after a signal the detached worker may still write
    // to it, so it is left.
    auto* done = new TLibraryLoadResult;  // outlives a worker left behind by a signal
    // The worker builds its own TNetHTTP and client, so no network state is shared with this
    // thread; load and options are taken by reference and must outlive a detached worker, which
    // holds because a signal leads LoadOne to end the process.
    std::string stoppedBy = tovalin::cli::RunUntilSignal([&load, &options, done] {
        TNetHTTP http;
        tovalin::net::ConfigureForReading(http);
        // --timeout is in seconds and ReadTimeout in milliseconds: the default 60 becomes 60000.
        http.ReadTimeout = options.timeoutSeconds * 1000;
        TLibraryClient client;
        // The load reaches the network only through these callbacks; LastAddress and RetryAfter
        // read what the last Get left in http.
        client.Get = [&http](const std::string& address) { return GetPage(http, address); };
        client.LastAddress = [&http] { return http.LastAddress(); };
        client.RetryAfter = [&http] { return http.Response().Headers.Value("Retry-After"); };
        // An exception from Run is only told; done then keeps the value it was constructed with,
        // and that is what the caller gets.
        try {
            *done = load.Run(client);
        } catch (const std::exception& e) {
            Say(e.what());
        }
    });
    // The load is asked to stop without waiting for its thread; result is left as the caller
    // passed it.
    if (!stoppedBy.empty()) {
        load.Stop();
        return stoppedBy;
    }
    // Read only after the worker has joined, so no other thread writes done any more.
    result = *done;
    delete done;
    return {};
}

// Loads (or refreshes) one topic and tells how it went; the exit status.
int LoadOne(TLibrary* library, const std::string& path, const std::string& url, bool whole,
            const TOptions& options) {
    // Without a library the pause check is skipped and the load runs without storing.
    if (library != nullptr) {
        try {
            // A site still inside a pause it asked for is not contacted at all, and the command
            // counts as incomplete.
            if (const auto until = library->PausedUntil(SiteOf(url))) {
                Say(SiteOf(url) + " asked to be left alone until " + IsoTime(*until) + "; " + url +
                    " is not fetched");
                return kExitPartial;
            }
        } catch (const std::exception&) {
            // An unreadable pause table: the storing below tells what is wrong.
        }
    }
    // Lives as long as the load: a load stopped by a signal keeps its thread, which may still
    // report progress until the process ends.
    auto* progress = new tovalin::cli::TProgressLine(!options.quiet);
    // Heap-allocated like progress: after a signal a detached worker may still be running this
    // load.
    auto* load = new TLibraryLoad(library, path, url, whole, [progress](auto pages, auto posts) {
        // Shows one more than the reported posts, the same figure the summary uses when the
        // library cannot give its own count.
        progress->Show("pages: " + std::to_string(pages) + ", posts: " + std::to_string(posts + 1));
    });
    TLibraryLoadResult result;
    const std::string stoppedBy = RunLoad(*load, options, result);
    // Ends the progress line before any message, so messages start on a fresh line and later
    // reports print nothing.
    progress->End();
    // A non-empty list says why storing failed, and also keeps IndexStoredPosts from running
    // below.
    const std::vector<std::string> storing = load->Storer().Messages();
    for (const std::string& message : storing) {
        Say(message);
    }
    if (!stoppedBy.empty()) {
        Say(url + ": stopped by " + stoppedBy + "; the pages read until then are stored");
        // _Exit skips the flushing of stdio buffers, so every pending line, the stop message
        // included, is written here first.
        std::fflush(nullptr);
        // The load's thread may sit in a read: end without waiting for it.
        std::_Exit(kExitPartial);
    }
    // Reached only when the worker has joined, so both can be freed.
    delete load;
    delete progress;
    // A pause is told before other outcomes; only when nothing was fetched does it end the command
    // here, otherwise the pages are still reported and the status becomes incomplete further down.
    if (result.PausedSeconds) {
        Say(result.PausedSite + " asked to wait (" +
            (result.PagesGivenUp.empty() ? std::string("429") : result.PagesGivenUp.back().Reason) +
            "): its topics are not fetched for " + std::to_string(*result.PausedSeconds) + " s");
        if (!result.Fetched) {
            return kExitPartial;
        }
    }
    // The order decides the status: nothing fetched is a failure (1) before the page is judged a
    // topic, and not a topic (4) comes before any page problem (3).
    if (!result.Fetched) {
        const std::string reason =
            result.PagesGivenUp.empty() ? "no answer" : result.PagesGivenUp.front().Reason;
        Say(url + ": could not fetch the topic: " + reason);
        return kExitFailed;
    }
    if (!result.IsTopic) {
        Say(url + ": not a topic page (no starter and opening post found); nothing stored");
        return kExitNotATopic;
    }
    // Every page problem is told, and any one of them makes the whole load incomplete.
    int status = kExitWhole;
    for (const TPageProblem& page : result.PagesGivenUp) {
        Say(page.Address + ": page gave up: " + page.Reason);
        status = kExitPartial;
    }
    for (const std::string& page : result.PagesMalformed) {
        Say(page + ": page cut short: it held more fragments than a page can");
        status = kExitPartial;
    }
    for (const std::string& page : result.PagesCutShort) {
        Say(page + ": page cut short: the server closed before the length it announced arrived");
        status = kExitPartial;
    }
    if (result.PausedSeconds) {
        status = kExitPartial;
    }
    // The load's own count plus one, replaced by the library's count when the library holds the
    // topic.
    std::int64_t posts = static_cast<std::int64_t>(result.Posts) + 1;
    std::int64_t gained = 0;
    // Only a load that stored a topic has an id; a library error here is told and leaves the
    // status unchanged.
    if (library != nullptr && result.TopicId) {
        try {
            if (const auto topic = library->Topic(*result.TopicId)) {
                posts = topic->Posts;
            }
            gained = result.PostsGained;
            // What the load stored becomes searchable now, in a few large transactions (a
            // library that refused to store has said so once already).
            if (storing.empty()) {
                IndexStoredPosts(library->Db());
            }
            // Shrink returns the topics it dropped to get under the limit, each named here; the
            // division truncates, so 1,572,864 bytes shows as 1 MB.
            for (const TStoredTopic& dropped : library->Shrink(*result.TopicId)) {
                Say("the library is over its limit of " +
                    std::to_string(library->LimitBytes() / kMegabyte) + " MB: dropped " +
                    dropped.Title + " (" + dropped.Url + ")");
            }
        } catch (const std::exception& e) {
            Say(e.what());
        }
    }
    // The summary goes to standard output and everything else to standard error; a title, or the
    // address when there is none, has its controls replaced.
    std::printf("%s\n  posts: %lld, new posts: %lld, pages fetched: %zu%s\n",
                ReplaceControls(result.Title.empty() ? url : result.Title).c_str(),
                static_cast<long long>(posts), static_cast<long long>(gained), result.Pages.size(),
                result.Refreshed ? " (refreshed by new pages)" : "");
    return status;
}

// Finds the topic an address names, or tells that the library does not hold it.
std::optional<std::int64_t> Known(TLibrary& library, const std::string& url) {
    // Find matches any address stored for the topic; a miss is told here, so callers only return
    // status 4.
    if (auto id = library.Find(url)) {
        return id;
    }
    Say(url + ": not in the library");
    return std::nullopt;
}

// Each topic goes through LoadOne with storing on, and the result is the worst status of all.
int Refresh(const std::string& path, std::vector<std::string> urls, const TOptions& options) {
    std::unique_ptr<TLibrary> library = Open(path);
    if (!library) {
        return kExitFailed;
    }
    int status = kExitWhole;
    // An empty list means every followed topic, in the order Topics gives them.
    if (urls.empty()) {
        for (const TStoredTopic& topic : library->Topics()) {
            if (topic.Followed) {
                urls.push_back(topic.Url);
            }
        }
    }
    // Starting one gap in the past lets the first topic load at once; each later one waits until a
    // full gap has passed since the previous load began. Example: a load of 300 ms leaves 700 ms
    // to wait, one of 2 s leaves none.
    auto last = std::chrono::steady_clock::now() - kRefreshGap;
    for (const std::string& url : urls) {
        // An address the library does not hold is skipped without a wait or a request, but still
        // makes the status 4 unless a worse one is set.
        if (!library->Find(url)) {
            Say(url + ": not in the library");
            status = Worst(status, kExitNotATopic);
            continue;
        }
        std::this_thread::sleep_until(last + kRefreshGap);
        last = std::chrono::steady_clock::now();
        // A signal during any load ends the process inside LoadOne, so the loop never goes on
        // after a stop.
        status = Worst(status, LoadOne(library.get(), path, url, false, options));
    }
    return status;
}

int Export(TLibrary& library, const std::string& url, const std::string& format,
           const std::string& outputPath) {
    const auto id = Known(library, url);
    if (!id) {
        return kExitNotATopic;
    }
    // ParseExportFormat is used without a check because CLI11's IsMember admitted only names from
    // ExportFormats; an EPUB is refused before any output is opened.
    if (*ParseExportFormat(format) == TExportFormat::Epub &&
        (outputPath.empty() || outputPath == "-")) {
        Say("an EPUB is not written to standard output: name its file with -o FILE");
        return kExitUsage;
    }
    const TTopicExport document = library.Document(*id);
    // The output is opened, written piece by piece and then committed; error holds what the
    // failing step reports.
    TExportOutput output(outputPath);
    std::string error;
    if (!output.Open(error)) {
        Say("cannot write " + error);
        return kExitFailed;
    }
    // Every writer gets the same sink, so the document reaches the output piece by piece.
    const auto write = [&output](std::string_view piece) { output.Write(piece); };
    std::size_t leftOut = 0;
    if (*ParseExportFormat(format) == TExportFormat::Epub) {
        // The book takes the pictures kept beside the topic (those of posts read in the
        // window); this command makes no request, so the others show their alt text.
        if (!WriteEpubWithPictures(
                document,
                [&library, id](const std::string& address) {
                    // Every picture the book asks for is looked up in the store by its address;
                    // leftOut counts those it could not give.
                    return StoredPictureBytes(library, *id, address);
                },
                write, error, leftOut)) {
            Say("cannot write " + output.Name() + ": " + error);
            return kExitFailed;
        }
    } else {
        WriteExport(document, *ParseExportFormat(format), write);
    }
    // Commit finishes the output, and its failure fails the whole export.
    if (!output.Commit(error)) {
        Say("cannot write " + error);
        return kExitFailed;
    }
    // Missing pictures are told only after a successful commit and do not change the status.
    if (leftOut > 0) {
        Say(url + ": pictures not kept in the library: " + std::to_string(leftOut) +
            " (their alt text is shown)");
    }
    return kExitWhole;
}

// True only when every byte reached stdout and the flush succeeded; with SIGPIPE ignored in main,
// a reader that has gone makes this fail, and list or search exit with 1 instead of being killed.
bool WriteOut(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(
        "Keep the topics you read in a library on disk: add and refresh them by their new "
        "pages only, follow them, list, search and export them without a request.",
        kTool);
    tovalin::cli::AddVersion(app, kTool);
    // Exactly one subcommand runs, so the variables they share (url, json) are filled by only one
    // of them.
    app.require_subcommand(1);
    TOptions options;
    app.add_option("--library", options.library,
                   "The library file (default: TOVALIN_LIBRARY, else "
                   "$XDG_DATA_HOME/tovalin/library.sqlite3)")
        ->type_name("FILE");
    app.add_option("--timeout", options.timeoutSeconds,
                   "Seconds one read of the site may wait before that page is given up")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, kMaxTimeoutSeconds));
    app.add_flag("-q,--quiet", options.quiet, "No progress line on a terminal");
    app.footer(kExitStatusHelp);

    bool whole = false;
    std::string url;
    auto* add = app.add_subcommand(
        "add", "Load a topic (or refresh it, if the library holds it) and store it");
    add->add_flag("--whole", whole, "Read the whole topic again from its first page");
    add->add_option("URL", url, "Address of the topic's first page")->required();

    std::vector<std::string> urls;
    auto* refresh = app.add_subcommand(
        "refresh", "Fetch the new pages of the named topics, or of every followed topic");
    refresh->add_option("URL", urls, "Addresses of stored topics");

    bool json = false;
    auto* list = app.add_subcommand("list", "List the stored topics, most recently used first");
    list->add_flag("--json", json, "Write a JSON array");

    std::string query;
    std::size_t limit = kDefaultSearchHits;
    auto* search = app.add_subcommand("search", "Find text in every stored post");
    search->add_flag("--json", json, "Write a JSON array");
    search->add_option("--limit", limit, "At most N hits")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    search->add_option("QUERY", query, "The text to find, taken as typed")->required();

    std::string format = "html";
    std::string output;
    auto* exportCommand =
        app.add_subcommand("export", "Write a stored topic as tovalin-export would, no request");
    exportCommand->add_option("URL", url, "Address of a stored topic")->required();
    std::vector<std::string> formats;
    // The format choices are the names ExportFormats lists, so CLI11 rejects any other with exit
    // 2.
    for (const TExportFormatRow& row : ExportFormats()) {
        formats.emplace_back(row.Name);
    }
    exportCommand
        ->add_option("-f,--format", format,
                     "Output format: " + ExportFormatChoices() +
                         "; an EPUB takes the pictures kept beside the topic (those of posts the "
                         "window showed) and shows the others as their alt text (no request "
                         "is made)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember(formats));
    exportCommand->add_option("-o,--output", output, "Write to FILE instead of standard output")
        ->type_name("FILE");

    auto* follow = app.add_subcommand("follow", "Refresh this topic with `refresh`");
    follow->add_option("URL", url, "Address of a stored topic")->required();
    auto* unfollow = app.add_subcommand("unfollow", "Stop refreshing this topic with `refresh`");
    unfollow->add_option("URL", url, "Address of a stored topic")->required();
    auto* remove = app.add_subcommand("remove", "Remove a topic from the library");
    remove->add_option("URL", url, "Address of a stored topic")->required();

    std::int64_t megabytes = 0;
    auto* limitCommand =
        app.add_subcommand("limit", "Show or set the library's size limit (default 1024 MB)");
    // MB stays 0 when omitted, which limit reads as "only show"; the range check keeps any given
    // value between 1 and kMaxLimitMb.
    limitCommand->add_option("MB", megabytes, "The new limit in megabytes")
        ->check(CLI::Range(std::int64_t{1}, kMaxLimitMb));

    // Help, version and a bad command line end here with the status Parse returns.
    if (const auto done = tovalin::cli::Parse(app, kTool, argc, argv)) {
        return *done;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Every command uses this one path, whether it opens the library itself or through Refresh.
    const std::string path = LibraryPath(options.library);

    // Only add goes on when the library cannot be opened: the topic is still fetched and summed
    // up, only not stored.
    if (add->parsed()) {
        std::unique_ptr<TLibrary> library = Open(path);
        if (!library) {
            Say("the load goes on without storing");
        }
        const int status = LoadOne(library.get(), path, url, whole, options);
        std::fflush(nullptr);
        return status;
    }
    if (refresh->parsed()) {
        return Refresh(path, urls, options);
    }
    // Every other command works on the library alone, so without it there is nothing to do.
    std::unique_ptr<TLibrary> library = Open(path);
    if (!library) {
        return kExitFailed;
    }
    // Any exception from the library here is told with the library's path and ends with status 1.
    try {
        if (list->parsed()) {
            const auto topics = library->Topics();
            return WriteOut(json ? TopicsJson(topics) : TopicsText(topics)) ? kExitWhole
                                                                            : kExitFailed;
        }
        if (search->parsed()) {
            const auto hits = SearchLibrary(*library, query, limit);
            return WriteOut(json ? HitsJson(hits) : HitsText(hits)) ? kExitWhole : kExitFailed;
        }
        if (exportCommand->parsed()) {
            return Export(*library, url, format, output);
        }
        if (limitCommand->parsed()) {
            if (megabytes > 0) {
                // Example: 512 becomes 536,870,912 bytes; Shrink then drops topics until the new
                // limit holds, naming each.
                library->SetLimitBytes(megabytes * kMegabyte);
                for (const TStoredTopic& dropped : library->Shrink(-1)) {
                    Say("dropped " + dropped.Title + " (" + dropped.Url + ") to stay within " +
                        std::to_string(megabytes) + " MB");
                }
            }
            // The limit shows in whole megabytes and the use to one decimal: 10,485,760 used bytes
            // shows as 10.0 MB.
            std::printf("limit %lld MB, used %.1f MB\n",
                        static_cast<long long>(library->LimitBytes() / kMegabyte),
                        static_cast<double>(library->UsedBytes()) / kMegabyte);
            return kExitWhole;
        }
        // The commands left, follow, unfollow and remove, all need the topic the address names.
        const auto id = Known(*library, url);
        if (!id) {
            return kExitNotATopic;
        }
        if (follow->parsed() || unfollow->parsed()) {
            // follow sets the flag and unfollow clears it, since the value is whether follow was
            // the command parsed.
            library->SetFollowed(*id, follow->parsed());
        } else if (remove->parsed()) {
            library->Remove(*id);
        }
        return kExitWhole;
    } catch (const std::exception& e) {
        Say("the library " + path + ": " + e.what());
        return kExitFailed;
    }
}
