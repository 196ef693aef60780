/*
 * Runs one load of a topic into the library. It picks where the load starts, hands a page getter
 * and hooks to a TTopicLoader, and stores each published batch of posts through storer_. On a
 * refresh the load starts from the last stored page, with the earlier stored addresses given as
 * the pages before it; otherwise it runs whole from the typed address. The getter counts requests,
 * records the first page's title and reached address, and turns a 429 or 503 answer into a stop
 * with a site pause. Afterwards the topic is ended only on a clean full run, and any pause is
 * written to the library.
 */
#include "library/library_load.h"

#include <charconv>
#include <memory>
#include <utility>

#include "markup/post_markup.h"
#include "net/net_exceptions.h"
#include "text/text_hygiene.h"
#include "text/utf8.h"
#include "topic/topic_cutting.h"

namespace {

// A Retry-After beyond a day is taken as a day: a refresh later on is still the reader's call.
constexpr std::int64_t kMaxPauseSeconds = std::int64_t{24} * 60 * 60;

// A body counts as a topic only when it is well-formed UTF-8 and holds both the starter link
// marker and the topic content marker.
bool LooksLikeTopic(const std::string& body) {
    return IsWellFormedUtf8(body) && body.find(topic_markers::kStarterLink) != std::string::npos &&
           body.find(topic_markers::kTopicContent) != std::string::npos;
}

// The views point into posts, so they hold only while that vector lives unchanged.
std::vector<std::string_view> Views(const std::vector<std::string>& posts) {
    return {posts.begin(), posts.end()};
}

}  // namespace

std::string SiteOf(const std::string& address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos) {
        return address;
    }
    const std::size_t end = address.find_first_of("/?#", scheme + 3);
    return address.substr(0, end);
}

std::int64_t PauseSeconds(const std::string& retryAfter) {
    std::int64_t seconds = 0;
    const char* begin = retryAfter.data();
    const char* end = begin + retryAfter.size();
    while (begin < end && *begin == ' ') {
        ++begin;
    }
    // Leading spaces are skipped and only a leading whole number is read. So "120" gives 120,
    // "90000" gives the one-day cap of 86400, and a date form or a negative number gives
    // kDefaultPauseSeconds.
    const auto [ptr, ec] = std::from_chars(begin, end, seconds);
    if (ec != std::errc() || ptr == begin || seconds < 0) {
        return kDefaultPauseSeconds;
    }
    return std::min(seconds, kMaxPauseSeconds);
}

// Without a library there is nothing stored to refresh from, so such a load always runs whole.
TLibraryLoad::TLibraryLoad(TLibrary* library, std::string libraryName, std::string address,
                           bool whole, TProgress progress)
    : library_(library),
      address_(std::move(address)),
      whole_(whole || library == nullptr),
      progress_(std::move(progress)),
      storer_(library, std::move(libraryName)) {}

TLibraryLoadResult TLibraryLoad::Run(const TLibraryClient& client) {
    TLibraryLoadResult result;
    TLoadStart start;
    std::int64_t nextNumber = 1;
    if (!whole_) {
        try {
            if (const auto id = library_->Find(address_)) {
                std::vector<std::string> pages = library_->Pages(*id).Addresses;
                if (pages.size() > 1) {
                    start.PageAddress = pages.back();
                    pages.pop_back();
                    // Stored pages [p0, p1, p2] start the load at p2 with [p0, p1] before it, and
                    // 2 is the number the next stored page takes.
                    nextNumber = static_cast<std::int64_t>(pages.size());
                    start.PagesBefore = std::move(pages);
                    result.Refreshed = true;
                }
            }
        } catch (const std::exception&) {
            // An unreadable library: the load runs whole, and storing says why it cannot.
        }
    }

    TFirstPage first;
    first.TypedAddress = address_;
    bool firstBody = true;
    const TPageGetter get = [&](const std::string& address) {
        // A stop asked for while pages are being fetched is seen here, before the next request
        // goes out.
        if (stopping_.load()) {
            throw ELoadStopped();
        }
        ++result.Requests;
        TPageBody page;
        try {
            page = client.Get(address);
        } catch (const ENetHTTPProtocolException& e) {
            if (e.code() == 429 || e.code() == 503) {
                // Without a RetryAfter reader the empty value gives the default pause.
                result.PausedSeconds = PauseSeconds(client.RetryAfter ? client.RetryAfter() : "");
                result.PausedSite = SiteOf(address);
                result.PagesGivenUp.push_back(
                    {address, std::string(e.ClassName()) + ": " + e.Message()});
                throw ELoadStopped();
            }
            throw;
        }
        const std::string& body = page.Bytes;
        // Only the first body fetched fills the first page's key, address and title and decides
        // IsTopic.
        if (firstBody) {
            firstBody = false;
            result.Fetched = true;
            result.IsTopic = LooksLikeTopic(body);
            first.Key = client.LastAddress ? client.LastAddress() : address;
            first.PageAddress = address;
            first.Title = PageTitle(body);
            result.Title = first.Title;
        }
        return page;
    };

    TTopicLoader* loader = nullptr;
    std::size_t stored = 0;  // posts of the list already stored
    bool firstPublished = false;
    std::string pending;  // the page fetched since the last publish
    TTopicLoaderHooks hooks;
    hooks.ReadAddress = [this] { return address_; };
    hooks.ShowStarterPost = [&](const std::string& firstPost) {
        // A page that did not look like a topic, or whose starter has no name, ends the load
        // before anything is stored.
        if (!result.IsTopic || loader->OwnStarterName().empty()) {
            result.IsTopic = false;
            throw ELoadStopped();  // not a topic: nothing is stored, nothing more fetched
        }
        first.StarterName = loader->OwnStarterName();
        first.StarterUrl = loader->OwnStarterUrl();
        first.FirstPost = firstPost;
    };
    hooks.PageFetched = [&](const std::string& address) { pending = address; };
    hooks.PageGaveUp = [&](const std::string& address, const std::string& reason) {
        // Clearing pending keeps a given-up page from being stored at the next publish.
        pending.clear();
        result.PagesGivenUp.push_back({address, reason});
    };
    hooks.PageMalformed = [&](const std::string& address) {
        result.PagesMalformed.push_back(address);
    };
    hooks.PageCutShort = [&](const std::string& address) {
        result.PagesCutShort.push_back(address);
    };
    bool ended = false;
    hooks.LoadEnded = [&] { ended = true; };
    hooks.PublishPosts = [&](const std::shared_ptr<TPostList>& posts) {
        const auto count = static_cast<std::size_t>(posts->Count());
        std::vector<std::string> replies;
        // Only posts past the ones already stored are sent: a list grown from 20 to 45 posts sends
        // posts 20 to 44.
        for (std::size_t i = stored; i < count; ++i) {
            replies.push_back(posts->At(static_cast<int>(i)));
        }
        // The first publish stores the first page; page 0's replies go with it only on a whole
        // load, since a refresh starts from a later page.
        if (!firstPublished) {
            firstPublished = true;
            const std::vector<std::string_view> views = Views(replies);
            storer_.FirstPage(first, start.PageAddress.empty() ? &views : nullptr);
        } else if (!pending.empty()) {
            storer_.Page(nextNumber++, pending, Views(replies));
        }
        pending.clear();
        stored = count;
        if (progress_) {
            progress_(loader->PagesFetched().size(), count);
        }
    };
    TTopicLoader topicLoader(get, hooks, start);
    loader = &topicLoader;
    try {
        topicLoader.Execute();
    } catch (const ELoadStopped&) {
        // Stopped is true only for a stop that was asked for; a rate-limit stop or a non-topic
        // stop leaves it false.
        result.Stopped = stopping_.load();
    }
    result.Pages = topicLoader.PagesFetched();
    result.Posts = stored;
    // Pages beyond the last are dropped only after a run that reached its end with no page given
    // up or cut short.
    if (ended && result.PagesGivenUp.empty() && result.PagesCutShort.empty() && result.IsTopic) {
        storer_.End();
    }
    if (result.PausedSeconds && library_ != nullptr) {
        try {
            // The pause is kept as an absolute time, now plus the seconds.
            library_->PauseSite(result.PausedSite, UnixNow() + *result.PausedSeconds);
        } catch (const std::exception&) {
            // The pause is told on the terminal either way.
        }
    }
    result.TopicId = storer_.TopicId();
    result.PostsGained = storer_.PostsGained();
    return result;
}
