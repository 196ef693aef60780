#pragma once
// A search hit's snippet as the library window shows it: plain text (whatever the post wrote is
// never markup here) with every occurrence of the query highlighted, in either case.

#include <QString>
#include <string>

// `snippet` is the library's, with its first match between the match markers; the markers go
// and every match is wrapped in the highlight. Returns rich text for a label.
QString HighlightedSnippet(const std::string& snippet, const std::string& query);
