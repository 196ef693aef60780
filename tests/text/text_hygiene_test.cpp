// What reaches a terminal: every control (C0 but newline and tab, DEL, C1) and every byte that is
// no UTF-8 becomes U+FFFD, wherever it stands in the eight-byte blocks the scan skips, in
// well-formed text and in text that is not.
#include "text/text_hygiene.h"

#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

namespace {

// The rule, one character at a time.
std::string Reference(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const bool control = n == 0 || (lead < 0x20 && lead != '\n' && lead != '\t') ||
                             lead == 0x7F ||
                             (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        out += control ? std::string("\xEF\xBF\xBD") : text.substr(i, n);
        i += n == 0 ? 1 : n;
    }
    return out;
}

TEST(TextHygiene, ControlsAreReplacedAtEveryPlaceOfABlock) {
    const std::string pieces[] = {"\x1b",     "\x7f",     "\x01",     "\n",       "\t",
                                  "\xC2\x85", "\xC2\x9F", "\xC2\xA0", "\xC3\x80", "中",
                                  "\x80",     "\xE4\xB8", "\xFF"};
    for (const std::string& piece : pieces) {
        for (const std::string& filler : {std::string("a"), std::string("中")}) {
            for (int at = 0; at < 17; ++at) {
                std::string text;
                for (int k = 0; k < at; ++k) {
                    text += filler;
                }
                text += piece;
                for (int k = 0; k < 9; ++k) {
                    text += filler;
                }
                ASSERT_EQ(ReplaceControls(text), Reference(text)) << ::testing::PrintToString(text);
            }
        }
    }
}

}  // namespace
