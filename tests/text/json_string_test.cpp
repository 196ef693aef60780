// JSON string literals: every escape JSON requires, at every place of the escaper's blocks, and
// bytes that are no UTF-8 replaced so the output stays valid.
#include "text/json_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

TEST(JsonString, JsonStringsEscapeWhatJsonRequires) {
    EXPECT_EQ(JsonString(""), "\"\"");
    EXPECT_EQ(JsonString("<a href=\"x\">中</a>"), "\"<a href=\\\"x\\\">中</a>\"");
    EXPECT_EQ(JsonString("a\\b\n\r\t\b\f"), "\"a\\\\b\\n\\r\\t\\b\\f\"");
    EXPECT_EQ(JsonString(std::string("\x01\x1f\0", 3)), "\"\\u0001\\u001f\\u0000\"");
    EXPECT_EQ(JsonString("/ \x7f \xF0\x9F\x98\x80"), "\"/ \x7f \xF0\x9F\x98\x80\"");
}

TEST(JsonString, EveryByteAtEveryPlaceOfABlockIsEscapedOrKept) {
    // The escaper skips eight plain bytes at a time: a byte needing an escape must be caught
    // wherever it stands in such a block, and ASCII from 0x20 up kept as is; a byte that is not
    // UTF-8 becomes U+FFFD, so the output stays valid whatever the input.
    for (int byte = 1; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        std::string escaped(1, c);
        if (byte >= 0x80) {
            escaped = "\xEF\xBF\xBD";  // a lone lead or continuation byte is no UTF-8
        } else if (c == '"' || c == '\\') {
            escaped = std::string("\\") + c;
        } else if (byte < 0x20) {
            const std::map<int, std::string> shortForms{
                {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\b', "\\b"}, {'\f', "\\f"}};
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            escaped = shortForms.count(byte) != 0 ? shortForms.at(byte) : code;
        }
        for (int at = 0; at < 17; ++at) {
            const std::string text = std::string(at, 'a') + c + std::string(9, 'z');
            ASSERT_EQ(JsonString(text),
                      "\"" + std::string(at, 'a') + escaped + std::string(9, 'z') + "\"")
                << "byte " << byte << " at " << at;
        }
    }
}

}  // namespace
