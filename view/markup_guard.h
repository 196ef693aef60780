#pragma once
// Posts are untrusted markup. With scripts off, what is left for a post to act on its own is a
// handful of attributes the engine obeys without asking anyone:
// - <meta http-equiv="refresh"> reloads or replaces the written page, and such a navigation never
//   asks the page whether it may happen;
// - a frame's srcdoc is a whole document of its own, refreshes and pictures included, that
//   commits without a navigation request; a frame's src, an object's data and an embed's src
//   open nested pages the view never shows anyway;
// - a video's poster is fetched as a picture, so the request filter cannot tell it from one,
//   while the video itself is refused.
// These attributes are removed before the page is shown.

#include <QString>
#include <functional>
#include <string>
#include <string_view>

// The page is parsed once, as the view will parse it (gumbo, an HTML parser of the same
// standard), and every start tag that holds one of the attributes above is written again without
// it (and without the repeats of any of its attributes, which the parser ignores too). Names and
// values are judged as the parser reads them: letter case and character references count for
// nothing. Text, comments and every other tag stay byte for byte, so what the reader sees is
// unchanged. Markup nesting deeper than any post does is flattened first (the engine itself
// stops at 512 levels), so a hostile page costs linear time.
std::string DisarmActiveMarkup(std::string_view markup);
QString DisarmActiveMarkup(const QString& markup);

// The address a picture of the page is loaded from, given the address its <img src> names (as
// the parser reads it: character references decoded); empty leaves the picture without a source.
// Called once for each picture, in the page's order.
using TPictureAddressMap = std::function<std::string(std::string_view src)>;

// The same, and every <img src> of the page replaced by what `pictures` makes of it, the
// "srcset" of every <img> and <source> removed (the engine would choose a candidate there over
// the source it was given), so the view loads each picture from where the program says.
std::string DisarmActiveMarkup(std::string_view markup, const TPictureAddressMap& pictures);
QString DisarmActiveMarkup(const QString& markup, const TPictureAddressMap& pictures);
