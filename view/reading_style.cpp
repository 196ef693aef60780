#include "view/reading_style.h"

#include "view/document_swap.h"

namespace {

// Always on. A picture or video never runs past the column (its aspect kept); a run of text
// never sets its lines closer than its letters, whatever size the floor and the zoom give it
// (a post's fixed line-height in pixels would let lines overlap once the floor enlarges them).
// Quotes: the site sets another member's words in div.reply-quote; blockquote is the HTML one.
const char* const kAlways =
    "img, video, canvas { max-width: 100% !important; height: auto !important; }\n"
    "svg, object, embed, iframe, table { max-width: 100% !important; }\n"
    "img { cursor: pointer; }\n"
    "a img { cursor: auto; }\n"
    "body, body * { line-height: 1.5 !important; }\n"
    "blockquote, .reply-quote {\n"
    "  margin: 8px 0 8px 4px !important; padding: 2px 0 2px 12px !important;\n"
    "  border-left: 3px solid #b8b8b8 !important; color: #555 !important;\n"
    "}\n";

const char* const kSans =
    "html, body { font-family: sans-serif !important; }\n"
    "body *:not(pre):not(code):not(kbd):not(samp):not(tt) { font-family: inherit !important; }\n";
const char* const kSerif =
    "html, body { font-family: serif !important; }\n"
    "body *:not(pre):not(code):not(kbd):not(samp):not(tt) { font-family: inherit !important; }\n";

// Dark: every box clear over one dark ground, light text, links and quotes in their own light
// tones. Pictures are left alone.
const char* const kDark =
    "html { color-scheme: dark; }\n"
    "html, body { background: #1f2023 !important; color: #d9d6cf !important; }\n"
    "body * { background-color: transparent !important; color: #d9d6cf !important;"
    " border-color: #4a4b50 !important; }\n"
    "body a, body a * { color: #8fb8ef !important; }\n"
    "body a:visited, body a:visited * { color: #b9a3e3 !important; }\n"
    "blockquote, .reply-quote, blockquote *, .reply-quote * { color: #a9a59c !important; }\n"
    "blockquote, .reply-quote { border-left-color: #6a6b70 !important; }\n";

}  // namespace

QString ReadingStyleSheet(const TReadingStyle& style) {
    QString css = QString::fromLatin1(kAlways);
    css += QString::fromLatin1(style.serif ? kSerif : kSans);
    if (style.dark) {
        css += QString::fromLatin1(kDark);
    }
    return css;
}

QString AdoptStyleScript(const QString& css) {
    // One sheet per document, kept in the isolated world; replacing its text restyles at once.
    return QStringLiteral(
               "(function () {"
               "  var css = %1;"
               "  if (!window.__tovalinSheet || window.__tovalinSheetOf !== document) {"
               "    window.__tovalinSheet = new CSSStyleSheet();"
               "    window.__tovalinSheetOf = document;"
               "    window.__tovalinCss = null;"
               "  }"
               "  var sheet = window.__tovalinSheet;"
               "  if (window.__tovalinCss !== css) {"
               "    sheet.replaceSync(css);"
               "    window.__tovalinCss = css;"
               "  }"
               "  if (document.adoptedStyleSheets.indexOf(sheet) < 0) {"
               "    document.adoptedStyleSheets = document.adoptedStyleSheets.concat([sheet]);"
               "  }"
               "})();")
        .arg(JavaScriptStringLiteral(css));
}
