/*
 * Wraps a load's page getter and hooks so that what the loader finds lands in one shared
 * TTopicExport instead of a window. Watch filters each request and inspects only the first body it
 * sees; the hooks from Hooks copy each report into topic_ under mutex_. Run builds the loader from
 * both and points loader_ at it before Execute, because ShowStarterPost reads the starter through
 * it. Snapshot and Posts take the same lock, so another thread can read the gathered state while
 * the load runs.
 */
#include "topic/topic_recorder.h"

#include <chrono>
#include <utility>

#include "net/net_exceptions.h"
#include "text/utf8.h"
#include "topic/topic_cutting.h"

TExportRecorder::TExportRecorder(std::string address, TExportProgress progress,
                                 TPageTextReader readTitle, TPageTextReader readLanguage)
    : address_(std::move(address)),
      progress_(std::move(progress)),
      readTitle_(std::move(readTitle)),
      readLanguage_(std::move(readLanguage)) {}

TPageGetter TExportRecorder::Watch(TPageGetter get) {
    return [this, get = std::move(get)](const std::string& address) {
        // Once Stop is called, every request and every repeat throws before reaching the getter,
        // so the load winds down without waiting on the network.
        if (stopping_.load()) {
            throw ENetException("Stopped before " + address);
        }
        {
            std::lock_guard lock(mutex_);
            // A stalled address throws at once here, so the loader's repeats of that page each
            // cost nothing instead of another full timeout.
            if (stalled_.count(address) != 0) {
                throw ENetReadTimeout("Read timed out (the site stalled on this address before)");
            }
        }
        TPageBody page;
        try {
            page = get(address);
        } catch (const ENetReadTimeout&) {
            std::lock_guard lock(mutex_);
            // Recorded before rethrowing, so the loader still sees this try fail and its next
            // repeat is caught by the check above.
            stalled_.insert(address);
            throw;
        }
        const std::string& body = page.Bytes;
        std::lock_guard lock(mutex_);
        topic_.BytesFetched += body.size();
        // Only the first body ever returned decides the title, the language and whether the load
        // looks like a topic; later pages leave them alone.
        if (!firstBodySeen_) {
            firstBodySeen_ = true;
            // The loader takes a body that is not UTF-8 as an empty page.
            pageLooksLikeTopic_ = IsWellFormedUtf8(body) &&
                                  body.find(topic_markers::kStarterLink) != std::string::npos &&
                                  body.find(topic_markers::kTopicContent) != std::string::npos;
            if (readTitle_) {
                topic_.Title = readTitle_(body);
            }
            if (readLanguage_) {
                topic_.Language = readLanguage_(body);
            }
        }
        return page;
    };
}

TTopicLoaderHooks TExportRecorder::Hooks() {
    TTopicLoaderHooks hooks;
    hooks.ReadAddress = [this] { return address_; };
    hooks.ShowStarterPost = [this](const std::string& firstPost) {
        // Runs on the load's thread right after the load cut its starter.
        std::lock_guard lock(mutex_);
        topic_.FirstPost = firstPost;
        topic_.StarterUrl = loader_->OwnStarterUrl();
        topic_.StarterName = loader_->OwnStarterName();
        starterSeen_ = true;
    };
    hooks.PublishPosts = [this](const std::shared_ptr<TPostList>& posts) {
        std::size_t pages = 0;
        std::uint64_t bytes = 0;
        {
            // The values are copied under the lock and progress_ runs outside it, so a progress
            // callback may call Snapshot or Posts without blocking on mutex_.
            std::lock_guard lock(mutex_);
            topic_.PostList = posts;
            pages = topic_.Pages.size();
            bytes = topic_.BytesFetched;
        }
        if (progress_) {
            progress_(pages, static_cast<std::size_t>(posts->Count()), bytes);
        }
    };
    hooks.PageFetched = [this](const std::string& address) {
        std::lock_guard lock(mutex_);
        topic_.Pages.push_back(address);
        // Overwritten on every page, so it ends as the time the last page arrived.
        topic_.FetchedAt = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    };
    hooks.PageGaveUp = [this](const std::string& address, const std::string& reason) {
        std::lock_guard lock(mutex_);
        topic_.PagesGivenUp.push_back({address, reason});
    };
    hooks.PageMalformed = [this](const std::string& address) {
        std::lock_guard lock(mutex_);
        topic_.PagesMalformed.push_back(address);
    };
    hooks.PageCutShort = [this](const std::string& address) {
        std::lock_guard lock(mutex_);
        topic_.PagesCutShort.push_back(address);
    };
    return hooks;
}

void TExportRecorder::Run(TPageGetter get) {
    TTopicLoader loader(Watch(std::move(get)), Hooks());
    loader_ = &loader;
    loader.Execute();
}

void TExportRecorder::Stop() {
    stopping_.store(true);
}

TTopicExport TExportRecorder::Snapshot() const {
    std::lock_guard lock(mutex_);
    TTopicExport topic = topic_;
    topic.TextIsWellFormed = true;  // every text above came out of a decoded page
    // If the load ended before ShowStarterPost ran, starterSeen_ is false and an empty name does
    // not count against the topic; once it ran, an empty name makes IsTopic false.
    topic.IsTopic = pageLooksLikeTopic_ && !topic.Pages.empty() &&
                    (!starterSeen_ || !topic.StarterName.empty());
    if (topic.PostList) {
        // The views stay valid because the copy also holds PostList, which owns their text.
        topic.Posts = topic.PostList->Views();
    }
    return topic;
}

std::shared_ptr<TPostList> TExportRecorder::Posts() const {
    std::lock_guard lock(mutex_);
    return topic_.PostList;
}

TTopicExport ExportTopic(const std::string& address, TPageGetter get,
                         const TExportProgress& progress, const TPageTextReader& readTitle) {
    TExportRecorder recorder(address, progress, readTitle);
    recorder.Run(std::move(get));
    return recorder.Snapshot();
}
