/*
 * Stores a topic page by page through one library while a load runs, keeping the topic id, the
 * count of posts gained and messages under a mutex. FirstPage must come first: later calls do
 * nothing until it has set the id.
 */
#include "library/page_storer.h"

#include <utility>

TPageStorer::TPageStorer(TLibrary* library, std::string libraryName)
    : library_(library), name_(std::move(libraryName)) {}

// The stop flag is read under the lock, but the write runs outside it, so Messages and TopicId
// stay responsive during a slow write. The first exception sets stopped_, which turns every later
// call into nothing.
template <typename Write>
void TPageStorer::Guarded(const Write& write) {
    {
        std::lock_guard lock(mutex_);
        if (library_ == nullptr || stopped_) {
            return;
        }
    }
    try {
        write();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        messages_.push_back("the library " + name_ + " cannot store this topic: " + e.what() +
                            "; the load goes on without storing");
    }
}

void TPageStorer::FirstPage(const TFirstPage& first, const std::vector<std::string_view>* replies) {
    Guarded([&] {
        // The topic counts as known if either its key or the typed address is already stored.
        known_ =
            library_->Find(first.Key).has_value() || library_->Find(first.TypedAddress).has_value();
        const std::int64_t id = library_->StoreFirstPage(first, nullptr, known_);
        {
            std::lock_guard lock(mutex_);
            id_ = id;
        }
        if (replies != nullptr) {
            const std::int64_t gained =
                library_->StorePage(id, 0, first.PageAddress, *replies, known_);
            std::lock_guard lock(mutex_);
            // Only a topic already known counts gains; for a new topic every post would count.
            gained_ += known_ ? gained : 0;
            last_ = 0;
        }
    });
}

// Without a topic id, because the first page was never stored, the page is skipped.
void TPageStorer::Page(std::int64_t number, const std::string& address,
                       const std::vector<std::string_view>& replies) {
    Guarded([&] {
        const std::optional<std::int64_t> id = TopicId();
        if (!id) {
            return;
        }
        const std::int64_t gained = library_->StorePage(*id, number, address, replies, known_);
        std::lock_guard lock(mutex_);
        gained_ += known_ ? gained : 0;
        last_ = number;
    });
}

// last_ stays -1 when no page was stored, for example a resumed first page and no later pages, so
// EndTopic is not called.
void TPageStorer::End() {
    Guarded([&] {
        const std::optional<std::int64_t> id = TopicId();
        if (id && last_ >= 0) {
            library_->EndTopic(*id, last_);
        }
    });
}

std::optional<std::int64_t> TPageStorer::TopicId() const {
    std::lock_guard lock(mutex_);
    return id_;
}

std::int64_t TPageStorer::PostsGained() const {
    std::lock_guard lock(mutex_);
    return gained_;
}

std::vector<std::string> TPageStorer::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}
