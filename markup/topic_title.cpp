/*
 * Reads the title's text through the Gumbo parser, then collapses and cuts it in one pass over its
 * UTF-8 bytes. Runs of blanks and controls become one pending space, written only before the next
 * kept character.
 */
#include "markup/topic_title.h"

#include <gumbo.h>

namespace {

bool IsBlankOrControl(unsigned char c) {
    return c <= 0x20 || c == 0x7F;
}

bool StartsCharacter(unsigned char c) {
    // A byte not of the form 10xxxxxx opens a UTF-8 character; continuation bytes are copied but
    // never counted.
    return (c & 0xC0U) != 0x80U;
}

}  // namespace

std::string TitleText(std::string_view written) {
    // The title element's text is read as the parser reads it: references decoded, markup
    // inside taken as text.
    const std::string page = "<title>" + std::string(written) + "</title>";
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* parsed = gumbo_parse_with_options(&options, page.data(), page.size());
    std::string text;
    // The title lands in the head the parser builds, the root's first child.
    const GumboNode* head =
        parsed->root->v.element.children.length > 0
            ? static_cast<const GumboNode*>(parsed->root->v.element.children.data[0])
            : nullptr;
    if (head != nullptr && head->type == GUMBO_NODE_ELEMENT) {
        for (unsigned int i = 0; i < head->v.element.children.length; ++i) {
            const auto* title = static_cast<const GumboNode*>(head->v.element.children.data[i]);
            if (title->type != GUMBO_NODE_ELEMENT || title->v.element.tag != GUMBO_TAG_TITLE) {
                continue;
            }
            for (unsigned int k = 0; k < title->v.element.children.length; ++k) {
                const auto* child =
                    static_cast<const GumboNode*>(title->v.element.children.data[k]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
                    text += child->v.text.text;
                }
            }
            // Only the first title element is read.
            break;
        }
    }
    gumbo_destroy_output(&options, parsed);

    std::string out;
    std::size_t characters = 0;
    bool blank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsBlankOrControl(c)) {
            // A blank before any kept byte leaves nothing pending, trimming the start; a trailing
            // one is never written.
            blank = !out.empty();
            continue;
        }
        if (StartsCharacter(c)) {
            // The pending space counts too: with 119 kept and a space pending, 119 + 1 reaches
            // 120, so the text ends in "…" with no space before it.
            if (characters + (blank ? 1 : 0) >= kMaxTitleChars) {
                out += "\xE2\x80\xA6";  // …
                return out;
            }
            if (blank) {
                out += ' ';
                ++characters;
                blank = false;
            }
            ++characters;
        }
        out += static_cast<char>(c);
    }
    return out;
}
