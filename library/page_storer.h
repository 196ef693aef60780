#pragma once
// Stores a load as it goes, one transaction per page, so a crash loses at most the page in
// flight. Once the library refuses a write (a full disk, a read-only place, a file another
// process holds past the busy timeout) storing stops for the rest of the load, which goes on;
// one message says why. Messages may be read from another thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.h"

class TPageStorer {
  public:
    // Without a library nothing is stored.
    TPageStorer(TLibrary* library, std::string libraryName);

    // The first page; `replies` are page 0's replies, or null when the load resumes at a later
    // page and page 0 keeps what is stored.
    void FirstPage(const TFirstPage& first, const std::vector<std::string_view>* replies);
    // Page `number` (1 or more) with its replies.
    void Page(std::int64_t number, const std::string& address,
              const std::vector<std::string_view>& replies);
    // The load ran to its end with every page: pages stored beyond the last one go.
    void End();

    // The stored topic, once the first page is stored.
    std::optional<std::int64_t> TopicId() const;
    // Whether the topic was in the library before this load.
    bool WasKnown() const { return known_; }
    // Posts a topic known before gained (a new topic gains none: nothing of it was seen).
    std::int64_t PostsGained() const;
    std::vector<std::string> Messages() const;

  private:
    template <typename Write>
    void Guarded(const Write& write);

    TLibrary* library_;
    std::string name_;
    bool known_ = false;
    std::int64_t last_ = -1;
    mutable std::mutex mutex_;
    std::optional<std::int64_t> id_;
    std::int64_t gained_ = 0;
    bool stopped_ = false;
    std::vector<std::string> messages_;
};
