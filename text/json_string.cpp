#include "text/json_string.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/text_hygiene.h"
#include "text/utf8.h"

namespace {

// Bytes that JSON strings cannot hold as they are: controls, the quote and the backslash.
constexpr std::array<bool, 256> EscapedBytes() {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) {
        table[byte] = true;
    }
    table['"'] = true;
    table['\\'] = true;
    return table;
}
constexpr std::array<bool, 256> kEscaped = EscapedBytes();

// True when none of the eight bytes in word needs an escape (bytes of 0x80 and above never do).
bool PlainBlock(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    const std::uint64_t below32 = (word - kOnes * 0x20) & ~word & kHigh;
    return (below32 | hasZero(word ^ (kOnes * '"')) | hasZero(word ^ (kOnes * '\\'))) == 0;
}

}  // namespace

void AppendJsonWellFormedString(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t run = 0;  // start of the bytes that need no escape, copied in one piece
    std::size_t i = 0;
    while (i < text.size()) {
        // Escapes are rare in markup: skip eight plain bytes at a time.
        if (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if (PlainBlock(word)) {
                i += 8;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!kEscaped[byte]) {
            ++i;
            continue;  // well-formed: multi-byte characters pass unchanged
        }
        out.append(text.substr(run, i - run));
        run = ++i;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default: {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            }
        }
    }
    out.append(text.substr(run));
    out += '"';
}

void AppendJsonString(std::string& out, std::string_view text) {
    if (IsWellFormedUtf8(text)) {
        AppendJsonWellFormedString(out, text);
    } else {
        AppendJsonWellFormedString(out, ReplaceInvalidUtf8(text));
    }
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}
