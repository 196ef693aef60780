#pragma once
// A topic load without a window: the window's own loader, with hooks that gather what it finds
// instead of showing it. The export tool and the library read topics through it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "topic/topic_loader.h"

// What one load gathered: the topic's document before it is written in any format.
struct TTopicExport {
    std::string Title;     // the first page's <title>, as text
    std::string Language;  // the language the first page declares ("zh-CN"), empty when none
    std::string StarterUrl;
    std::string StarterName;  // as the page shows it, markup kept
    std::string FirstPost;
    std::shared_ptr<TPostList> PostList;  // keeps the posts' text alive
    std::vector<std::string_view> Posts;  // views into PostList, in order
    std::vector<std::string> Pages;       // addresses fetched, in order
    std::vector<TPageProblem> PagesGivenUp;
    std::vector<std::string> PagesMalformed;
    std::vector<std::string> PagesCutShort;  // came short of their announced length
    // The first page was fetched and is a topic page: well-formed UTF-8 carrying the starter's
    // link and the opening post's marker, with a starter's name.
    bool IsTopic = false;
    // The title, the starter's name and the posts are well-formed UTF-8: they were cut out of
    // pages the loader checked as it decoded them, so writers need not check them again. Text
    // gathered any other way (a document put together by hand, read back from a file) leaves
    // this false and is checked where it is written.
    bool TextIsWellFormed = false;
    std::uint64_t BytesFetched = 0;
    // When the last page arrived (seconds since 1970, UTC): the book's time, so the same stored
    // topic gives the same EPUB.
    std::int64_t FetchedAt = 0;
};

// Told after every page: pages fetched so far, posts found so far, body bytes fetched so far.
using TExportProgress =
    std::function<void(std::size_t pages, std::size_t posts, std::uint64_t bytes)>;

// Reads a text of the first page's markup: its title (its <title> as text, well-formed UTF-8
// whatever the page's bytes, as PageTitle gives it) or the language it declares (PageLanguage).
// The topic layer does not parse markup itself, so the caller hands over the markup layer's
// readers.
using TPageTextReader = std::function<std::string(std::string_view page)>;

// Gathers what one load has given so far. The load runs on one thread; a snapshot may be taken
// from another at any moment, so a signal or a stalled site can end the export with the pages
// read until then.
class TExportRecorder {
  public:
    explicit TExportRecorder(std::string address, TExportProgress progress = {},
                             TPageTextReader readTitle = {}, TPageTextReader readLanguage = {});

    // The getter the load uses: the given one, watched. A read that timed out is not made
    // again for the same address: a site that stalled for a whole timeout is taken as stalled,
    // so a stall costs one timeout rather than one per repeat. After Stop, every request fails
    // at once.
    TPageGetter Watch(TPageGetter get);
    TTopicLoaderHooks Hooks();
    // Runs a load on the calling thread with the getter and the hooks above.
    void Run(TPageGetter get);
    void Stop();

    TTopicExport Snapshot() const;
    // The list the load has published so far (null before its first publish).
    std::shared_ptr<TPostList> Posts() const;

  private:
    std::string address_;
    TExportProgress progress_;
    TPageTextReader readTitle_;
    TPageTextReader readLanguage_;
    std::atomic<bool> stopping_{false};
    const TTopicLoader* loader_ = nullptr;  // set while Run runs, used on the load's thread only

    mutable std::mutex mutex_;
    TTopicExport topic_;
    bool firstBodySeen_ = false;
    bool starterSeen_ = false;
    bool pageLooksLikeTopic_ = false;
    std::set<std::string> stalled_;
};

// Runs a whole load on the calling thread.
TTopicExport ExportTopic(const std::string& address, TPageGetter get,
                         const TExportProgress& progress = {},
                         const TPageTextReader& readTitle = {});
