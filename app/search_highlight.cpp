#include "app/search_highlight.h"

#include "library/library_search.h"

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Around every match.
constexpr const char* kHighlightOpen = "<span style=\"background:#ffe08a;font-weight:bold\">";
constexpr const char* kHighlightClose = "</span>";

}  // namespace

QString HighlightedSnippet(const std::string& snippet, const std::string& query) {
    QString text = FromUtf8(snippet);
    const QString wanted = FromUtf8(query);
    const QString open = FromUtf8(kMatchOpen);
    const QString close = FromUtf8(kMatchClose);
    // The markers the library put round its match, told from brackets the post itself wrote:
    // only an opening marker followed by the query and a closing marker is one.
    for (qsizetype at = text.indexOf(open); at >= 0 && !wanted.isEmpty();
         at = text.indexOf(open, at + 1)) {
        const qsizetype end = at + open.size() + wanted.size();
        if (text.mid(at + open.size(), wanted.size()).compare(wanted, Qt::CaseInsensitive) == 0 &&
            text.mid(end, close.size()) == close) {
            text.remove(end, close.size());
            text.remove(at, open.size());
            break;
        }
    }
    QString rich;
    qsizetype from = 0;
    for (qsizetype at = wanted.isEmpty() ? -1 : text.indexOf(wanted, 0, Qt::CaseInsensitive);
         at >= 0; at = text.indexOf(wanted, from, Qt::CaseInsensitive)) {
        rich += text.mid(from, at - from).toHtmlEscaped();
        rich += QLatin1String(kHighlightOpen) + text.mid(at, wanted.size()).toHtmlEscaped() +
                QLatin1String(kHighlightClose);
        from = at + wanted.size();
    }
    rich += text.mid(from).toHtmlEscaped();
    return rich;
}
