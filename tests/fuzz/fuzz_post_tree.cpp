// A post through every writer twice: with plain posts' trees built straight from their tags, and
// with every post given to the parser. Any difference is a fault of the direct builder (it took a
// post whose tree does not follow from its tags alone) and stops the run.
//
// Input: the post's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "markup/html_tree.h"
#include "markup/post_markup.h"
#include "markup/post_xhtml.h"

namespace {

std::string AllWriters(std::string_view post, bool direct) {
    export_html::SetDirectTreeBuilding(direct);
    const TXhtmlAddresses addresses{[](std::string_view a) { return std::string(a); },
                                    [](std::string_view a) { return std::string(a); }};
    std::string out = SanitizePostHtml(post);
    out += '\x01';
    out += PostToMarkdown(post);
    out += '\x01';
    out += PostToXhtml(post, addresses);
    out += '\x01';
    out += MarkupText(post);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view post(reinterpret_cast<const char*>(data), size);
    const std::string parsed = AllWriters(post, false);
    const std::string direct = AllWriters(post, true);
    if (parsed != direct) {
        std::fprintf(stderr, "the direct tree differs from the parser's for this post\n");
        std::abort();
    }
    return 0;
}
