/*
 * Writes the Markdown export. It starts with a heading and the starter's name, followed by an
 * autolink or the address as text. Then come the opening post and each further post under a
 * numbered second-level heading, in the order ConvertInOrder hands them over.
 */
#include "export/markdown_document.h"

#include "markup/markdown_text.h"
#include "markup/post_markup.h"
#include "text/text_hygiene.h"

namespace {

// A web address becomes an autolink; anything else is written as text.
std::string MarkdownAddress(const std::string& address) {
    const std::string safe = SafeLinkAddress(PercentEncodeInvalidUtf8(address));
    // rfind at position 0 tests for a prefix. Anything else, such as a relative address, is
    // written as inline text from the address as given, not the safe form.
    const bool web = safe.rfind("http://", 0) == 0 || safe.rfind("https://", 0) == 0;
    return web ? "<" + MarkdownAutolinkAddress(safe) + ">" : MarkdownInline(address);
}

}  // namespace

void WriteMarkdownDocument(const TTopicExport& topic, TPostConverter convert,
                           const TPreparedPosts* prepared, const TExportSink& write) {
    const std::string name = MarkupText(topic.StarterName);
    std::string head =
        "# " + MarkdownInline(DocumentHeading(topic, name)) + "\n\n" + MarkdownInline(name);
    if (!topic.StarterUrl.empty()) {
        head += " " + MarkdownAddress(topic.StarterUrl);
    }
    write(head + "\n\n## Opening post\n\n" + convert(topic.FirstPost));
    ConvertInOrder(topic.Posts, convert, prepared,
                   [&write](std::size_t i, const std::string& post) {
                       // Numbers count from 1: the first reply, at index 0, is headed "Post 1".
                       write("\n## Post " + std::to_string(i + 1) + "\n\n");
                       write(post);
                   });
}
