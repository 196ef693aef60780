#pragma once
// The topic's title as a reader sees it, from the text a page's <title> element holds. Plain C++.

#include <cstddef>
#include <string>
#include <string_view>

// Characters of a title kept for a window's title bar; a longer one ends in "…".
inline constexpr std::size_t kMaxTitleChars = 120;

// `written` (the element's text as the page writes it) with its character references decoded as
// a browser decodes a title, runs of blanks and control characters made one space, trimmed, and
// cut to kMaxTitleChars characters. UTF-8 in, UTF-8 out.
std::string TitleText(std::string_view written);
