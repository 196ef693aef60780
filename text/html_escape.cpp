/*
 * Escapes the five characters that can end HTML text or a quoted attribute, copying the plain
 * bytes between them in whole runs; HtmlEscape is the appending form into a fresh string.
 */
#include "text/html_escape.h"

void AppendHtmlEscaped(std::string& out, std::string_view text) {
    std::size_t run = 0;  // start of the bytes kept as they are, copied in one piece
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view with;
        switch (text[i]) {
            case '&':
                with = "&amp;";
                break;
            case '<':
                with = "&lt;";
                break;
            case '>':
                with = "&gt;";
                break;
            case '"':
                with = "&quot;";
                break;
            case '\'':
                with = "&#39;";
                break;
            default:
                continue;
        }
        // Flush the plain bytes since the last escape, then the escape: "a<b" appends "a", "&lt;",
        // and the final append adds "b".
        out.append(text, run, i - run);
        out += with;
        run = i + 1;
    }
    out.append(text, run);
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    AppendHtmlEscaped(out, text);
    return out;
}
