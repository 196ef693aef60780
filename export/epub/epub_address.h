#pragma once
// Addresses in the book: a post's relative address read against the topic's page, and every
// address written in the form a URL checker takes (no blanks, no bytes beyond ASCII unencoded).

#include <string>
#include <string_view>

// The address `reference` as read on the page at `base` (an absolute http or https address):
// relative paths, "/paths", "//hosts", "?queries" and absolute addresses, as browsers read
// them. Empty when it leads nowhere a book can point at (a bare "#fragment", no base).
std::string ResolveAddress(std::string_view base, std::string_view reference);

// Bytes a URL may not hold as they are (blanks, controls, quotes, brackets, bytes beyond
// ASCII, a "%" that starts no escape) become %XX; the rest is kept.
std::string EncodeUrl(std::string_view address);
