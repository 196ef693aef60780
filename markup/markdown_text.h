#pragma once
// Text written into a Markdown document: escaped so that it stays text, whatever a site wrote.
#include <string>
#include <string_view>

// Text for a Markdown paragraph or heading line: one line (line breaks become spaces), with every
// character that could start a block, open emphasis, a link or markup, or an entity escaped by
// a backslash.
std::string MarkdownInline(std::string_view text);

// An address for a Markdown autolink <...>: characters that would end the autolink or are not
// allowed in one (space, control, '<', '>') are percent-encoded.
std::string MarkdownAutolinkAddress(std::string_view address);
