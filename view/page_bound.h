#pragma once
// The view's share of the bound per post (markup/post_bound.h): the written page is one post in
// a small wrapper, so the page is held to the post's bound, counted in UTF-8 bytes as the post
// came from the site.

#include <QString>
#include <QStringView>

// The number of characters at the start of `text` whose UTF-8 form fits in `maxBytes`, never
// splitting a pair of surrogates; `bytes` receives that form's size.
qsizetype CharsWithinUtf8Bytes(QStringView text, qsizetype maxBytes, qsizetype& bytes);

// What the view shows above a page it cut: the reader must know the rest is missing.
QString CutPageNote();
