#pragma once
// The topic as an EPUB 3 publication for e-readers and phones: the posts in content files of
// whole posts (each below what older readers open), a navigation document with one entry per
// file, the pictures embedded (or their alt text), and one small stylesheet. The same topic and
// pictures give the same bytes: every time in the book is the topic's last fetch.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "export/epub/epub_pictures.h"
#include "export/topic_export.h"

// A content file stays below this, so older readers open it.
inline constexpr std::size_t kMaxContentFileBytes = std::size_t{260} * 1000;
// Posts in one content file at most: one navigation entry per file stays a useful step.
inline constexpr std::size_t kPostsPerContentFile = 50;

// The book's identifier: a name-based (version 5, SHA-1) UUID of the topic's address, so a later
// export of the same topic replaces the earlier one on a reader.
std::string TopicUuid(std::string_view address);

// Writes the book in pieces. `pictures` null: every picture is written as its alt text. False
// with the reason in error when the container could not be built.
bool WriteEpub(const TTopicExport& topic, const TEpubPictures* pictures,
               const std::function<void(std::string_view)>& write, std::string& error);

// The same with the pictures `get` has at hand (a store, not the network: each address is asked
// in turn and nothing stops it). Those it has not keep their alt text and are counted in
// `leftOut`.
bool WriteEpubWithPictures(const TTopicExport& topic, const TPictureGetter& get,
                           const std::function<void(std::string_view)>& write, std::string& error,
                           std::size_t& leftOut);
