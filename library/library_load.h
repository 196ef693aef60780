#pragma once
// One topic load into the library: a whole load from the first page, or a refresh by new pages
// only: the first page again (the title, the starter and the opening post may have changed),
// then the last stored page, whose replies are replaced by its new cut, and the next links from
// there. Nothing new costs two requests. Each page is stored as it comes (TPageStorer).
//
// A 429 or 503 answer ends the load at once: the site asked to be left alone, and the quick
// repeats of a failed request would only ask again.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/page_storer.h"
#include "topic/topic_loader.h"

// How the load reaches the site.
struct TLibraryClient {
    TPageGetter Get;
    // Where the last body came from, after redirects (optional: the address asked for).
    std::function<std::string()> LastAddress;
    // The Retry-After value of the last failed answer (optional).
    std::function<std::string()> RetryAfter;
};

// A site's pause when its answer named no Retry-After: ten minutes.
inline constexpr std::int64_t kDefaultPauseSeconds = 10 * 60;

struct TLibraryLoadResult {
    bool Fetched = false;  // the first page came
    bool IsTopic = false;
    bool Refreshed = false;  // started from a stored page
    bool Stopped = false;
    std::size_t Requests = 0;
    std::vector<std::string> Pages;  // fetched, in order
    std::vector<TPageProblem> PagesGivenUp;
    std::vector<std::string> PagesMalformed;
    std::vector<std::string> PagesCutShort;  // came short of their announced length
    std::string Title;
    std::size_t Posts = 0;  // replies the load holds (a refresh: from its resumed page on)
    std::optional<std::int64_t> TopicId;  // the stored topic
    std::int64_t PostsGained = 0;         // posts the stored topic gained
    // The site asked to be left alone for this many seconds (429, 503).
    std::optional<std::int64_t> PausedSeconds;
    std::string PausedSite;
};

class TLibraryLoad {
  public:
    using TProgress = std::function<void(std::size_t pages, std::size_t posts)>;

    // `library` may be null: the load runs without storing (and always whole).
    TLibraryLoad(TLibrary* library, std::string libraryName, std::string address, bool whole,
                 TProgress progress = {});

    // Runs on the calling thread.
    TLibraryLoadResult Run(const TLibraryClient& client);
    // Ends the load before its next request (from any thread).
    void Stop() { stopping_.store(true); }

    const TPageStorer& Storer() const { return storer_; }

  private:
    TLibrary* library_;
    std::string address_;
    bool whole_;
    TProgress progress_;
    TPageStorer storer_;
    std::atomic<bool> stopping_{false};
};

// The site part of an address ("http://host:port"), by which pauses are kept.
std::string SiteOf(const std::string& address);
// Seconds a Retry-After value asks for: a number of seconds, else the default pause.
std::int64_t PauseSeconds(const std::string& retryAfter);
