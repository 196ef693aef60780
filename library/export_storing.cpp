/*
 * Follows a running load and stores it as it goes. Watch wraps the page getter to record the
 * topic's key and which address answered last. Published, called after each page, stores either
 * the first page with the head and the replies gathered so far, or a later page's new replies,
 * through TPageStorer. Finish ends the stored topic and shrinks the library to its limit.
 */
#include "library/export_storing.h"

#include <utility>

TExportStoring::TExportStoring(TLibrary* library, std::string libraryName, std::string address)
    : library_(library), address_(std::move(address)), storer_(library, std::move(libraryName)) {}

TPageGetter TExportStoring::Watch(TPageGetter get, std::function<std::string()> lastAddress) {
    return [this, get = std::move(get),
            lastAddress = std::move(lastAddress)](const std::string& address) {
        TPageBody body = get(address);
        // Only the first body sets the key. The address after redirects, when lastAddress is
        // given, is preferred over the one asked for.
        if (key_.empty()) {
            key_ = lastAddress ? lastAddress() : address;
        }
        // Set after get returns, so it names the body of the page that the next Published stores.
        lastBody_ = address;
        return body;
    };
}

void TExportStoring::Published(std::size_t pages) {
    // An unchanged count means no new page since the last call. Once refused_ is set it stays set
    // for the rest of the load.
    if (library_ == nullptr || recorder_ == nullptr || refused_ || pages == pages_) {
        return;  // nothing new: a page that gave up, or the load's last publish
    }
    if (pages_ == 0) {
        // The first published page carries the topic's head, read from a snapshot of the recorder.
        // Its replies are those gathered so far, and stored_ marks how many were handed over.
        const TTopicExport topic = recorder_->Snapshot();
        if (!topic.IsTopic || topic.Pages.empty()) {
            refused_ = true;  // not a topic: nothing is stored
            return;
        }
        TFirstPage first;
        first.TypedAddress = address_;
        first.Key = key_.empty() ? address_ : key_;
        first.PageAddress = topic.Pages.front();
        first.Title = topic.Title;
        first.StarterName = topic.StarterName;
        first.StarterUrl = topic.StarterUrl;
        first.FirstPost = topic.FirstPost;
        storer_.FirstPage(first, &topic.Posts);
        stored_ = topic.Posts.size();
    } else if (const auto posts = recorder_->Posts()) {
        // Views: the list keeps its posts for the whole load, and a post may be megabytes.
        std::vector<std::string_view> replies;
        const auto count = static_cast<std::size_t>(posts->Count());
        // Only replies past stored_ belong to the new page. For example, 40 stored and 60 now
        // gives replies 40 to 59 for page pages - 1, since pages counts from 1 and page numbers
        // from 0.
        for (std::size_t i = stored_; i < count; ++i) {
            replies.push_back(posts->ViewAt(static_cast<int>(i)));
        }
        storer_.Page(static_cast<std::int64_t>(pages) - 1, lastBody_, replies);
        stored_ = count;
    }
    pages_ = pages;
}

std::vector<std::string> TExportStoring::Finish(const TTopicExport& topic) {
    const std::optional<std::int64_t> id = storer_.TopicId();
    // Skipped when a page gave up, so a partial load does not end the stored topic.
    if (id && topic.IsTopic && topic.PagesGivenUp.empty()) {
        storer_.End();
    }
    std::vector<std::string> lines = storer_.Messages();
    if (id && library_ != nullptr) {
        // A failure while shrinking becomes a message line instead of ending the export. The topic
        // just stored is passed as the one to keep.
        try {
            for (const TStoredTopic& dropped : library_->Shrink(*id)) {
                lines.push_back("the library is over its limit: dropped " + dropped.Title + " (" +
                                dropped.Url + ")");
            }
        } catch (const std::exception& e) {
            lines.push_back(std::string("the library: ") + e.what());
        }
    }
    return lines;
}
