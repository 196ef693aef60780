#pragma once
// The program's own style over every shown post: pictures fit the column, text keeps its line
// spacing above the size floor, quotes of other members stand apart, and the reader's choices of
// a dark page and of serif or sans-serif text. It is adopted by the document from the program's
// isolated world (a constructed style sheet), so the written markup stays as it was and nothing
// in a post can remove it; its rules are marked important, since posts set colours, fonts and
// sizes inline.

#include <QString>

struct TReadingStyle {
    bool dark = false;   // light text on a dark page; pictures keep their colours
    bool serif = false;  // serif text instead of sans-serif (code stays monospace)
    bool operator==(const TReadingStyle&) const = default;
};

// The style sheet's text for the given choices.
QString ReadingStyleSheet(const TReadingStyle& style);

// A script for the isolated world that puts `css` on the shown document in place of the
// program's earlier sheet, if any; the page's own style sheets stay.
QString AdoptStyleScript(const QString& css);
