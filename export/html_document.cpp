/*
 * Writes the HTML export as a stream of pieces. The first piece holds the fixed head, the title,
 * the heading, the starter line and the opening post. Each further post follows through
 * ConvertInOrder in its own div, and the closing tags come last.
 */
#include "export/html_document.h"

#include "markup/post_markup.h"
#include "text/html_escape.h"
#include "text/text_hygiene.h"

namespace {

// The document's own policy forbids scripts and plugins even if something slipped through.
constexpr std::string_view kHtmlHead =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src "
    "'none'\">\n<meta name=\"referrer\" content=\"no-referrer\">\n";

}  // namespace

// Posts go through the converter (the sanitiser); the name and the title are written as text.
void WriteHtmlDocument(const TTopicExport& topic, TPostConverter convert,
                       const TPreparedPosts* prepared, const TExportSink& write) {
    // The starter's name is reduced to text by MarkupText and escaped wherever it is written, so
    // markup in a name shows as characters.
    const std::string name = MarkupText(topic.StarterName);
    const std::string heading = HtmlEscape(DocumentHeading(topic, name));
    const std::string address =
        ReplaceControls(SafeLinkAddress(PercentEncodeInvalidUtf8(topic.StarterUrl)));
    std::string starter = HtmlEscape(name);
    // When the address comes out empty, the escaped name is written without a link.
    if (!address.empty()) {
        starter = "<a href=\"" + HtmlEscape(address) + "\" rel=\"nofollow noopener noreferrer\">" +
                  starter + "</a>";
    }
    write(std::string(kHtmlHead) + "<title>" + heading + "</title></head>\n<body>\n<h1>" + heading +
          "</h1>\n<p class=\"starter\">" + starter + "</p>\n<div class=\"post opening\">\n" +
          convert(topic.FirstPost) + "\n</div>\n");
    // Posts already prepared are written first from memory. The index is ignored because HTML
    // posts are not numbered.
    ConvertInOrder(topic.Posts, convert, prepared, [&write](std::size_t, const std::string& post) {
        write("<hr>\n<div class=\"post\">\n");
        write(post);
        write("\n</div>\n");
    });
    write("</body></html>\n");
}
