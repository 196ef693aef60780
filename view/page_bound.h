#pragma once
// The view's share of the bound per post (markup/post_bound.h): the written page is one post in
// a small wrapper, so the page is held to the post's bound, counted in UTF-8 bytes as the post
// came from the site.

#include <QString>
#include <QStringView>
#include <string_view>

#include "markup/post_bound.h"

// Room in the page for the window's fixed wrapper around the post (some hundred bytes).
inline constexpr qsizetype kPageWrapperRoom = 1024;
inline constexpr qsizetype kMaxPageBytes = static_cast<qsizetype>(kMaxPostBytes) + kPageWrapperRoom;

// The start of a post (UTF-8) worth converting for the view: all of it when it fits the page's
// bound, else the bound and a character past it, so the view still sees the post was cut. A huge
// post converted whole only to be cut in the view would cost three times its size once more.
std::string_view PostForView(std::string_view post);

// The number of characters at the start of `text` whose UTF-8 form fits in `maxBytes`, never
// splitting a pair of surrogates; `bytes` receives that form's size.
qsizetype CharsWithinUtf8Bytes(QStringView text, qsizetype maxBytes, qsizetype& bytes);

// What the view shows above a page it cut: the reader must know the rest is missing.
QString CutPageNote();
