#pragma once
// The tree of a post that keeps to the plain markup sites write (text, paragraphs, line breaks,
// links, pictures, emphasis, lists, quotes, headings), built straight from its tags.
//
// For such markup the parser's tree follows from the tags alone: every end tag closes the element
// opened last, nothing is closed or reopened behind the writer's back, no reference is ambiguous.
// The scan proves that of the whole post before it hands out a tree, and builds the very nodes
// the parser would (the same types, tags, attributes and texts, in the same order), so the
// writers cannot tell the two apart. Anything else (a comment, an end tag that closes something
// else, a table, a character reference beyond the common few, a carriage return, ...) makes it
// give up, and the post goes to the parser.

#include <gumbo.h>

#include <string_view>

#include "markup/parse_arena.h"

namespace export_html {

// The root (an <html> element holding the post, as the parser gives for the content of a <div>)
// with every node in `arena`; null when the markup is not plain enough (what was taken from the
// arena by then goes with it).
const GumboNode* BuildDirectTree(std::string_view markup, TParseArena& arena);

}  // namespace export_html
