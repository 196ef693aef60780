#pragma once
// Search over every stored post's text. A query is always text, never search syntax: quotes,
// stars, AND, NEAR( are looked for as typed. Queries of three characters or more go through the
// trigram index; one or two characters cannot use it and are found by a plain scan of the text.
// Latin letters match in either case.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.h"

struct TSearchHit {
    std::string Url;  // the topic's address
    std::string Title;
    std::int64_t Post = 0;  // 0 is the opening post
    // The words around the match, with the match between kMatchOpen and kMatchClose.
    std::string Snippet;
};

inline constexpr std::string_view kMatchOpen = "[";
inline constexpr std::string_view kMatchClose = "]";
// The most hits one search gives unless asked for fewer.
inline constexpr std::size_t kDefaultSearchHits = 50;

// Hits in the order the posts were stored, at most `limit`.
std::vector<TSearchHit> SearchLibrary(TLibrary& library, std::string_view query, std::size_t limit);

// The snippet of a post's text around its first match of `query` (ASCII letters in either
// case); empty when the text does not hold it.
std::string Snippet(std::string_view text, std::string_view query);
