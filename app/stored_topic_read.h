#pragma once
// The reads of a stored topic that the window makes on its library thread: what is needed to
// paint the post at the reader's position at once (a few indexed rows), and the whole list of
// replies after it, which for a long topic is tens of thousands of rows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/library.h"
#include "topic/post_list.h"

struct TStoredOpening {
    TStoredTopic Topic;
    std::string OpeningPost;
    // The post to show: -1 the opening post, else a reply's index (bounded by the stored list).
    int PostIndex = -1;
    std::string Post;  // that post's markup
};

// The topic `id` at `postIndex` (-2: the reader's stored position), or nothing when the topic
// is not stored.
std::optional<TStoredOpening> ReadStoredOpening(TLibrary& library, std::int64_t id, int postIndex);

// Every stored reply of the topic, in order (the opening post not among them).
std::shared_ptr<TPostList> ReadStoredReplies(TLibrary& library, std::int64_t id);

// Every address that names a stored topic (topic addresses and aliases), with the topic.
std::vector<std::pair<std::string, std::int64_t>> StoredAddresses(TLibrary& library);

// The window's post index (-1: the opening post) as the library's position (0: the opening
// post) and back.
inline std::int64_t LibraryPosition(int postIndex) {
    return std::int64_t{postIndex} + 1;
}
inline int WindowPostIndex(std::int64_t position) {
    return static_cast<int>(position) - 1;
}
