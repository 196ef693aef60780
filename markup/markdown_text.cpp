#include "markup/markdown_text.h"

#include "text/percent_encoding.h"
#include "text/text_hygiene.h"

std::string MarkdownInline(std::string_view text) {
    const std::string clean = ReplaceControls(text);
    std::string out;
    out.reserve(clean.size() + 8);
    for (const char c : clean) {
        switch (c) {
            case '\n':
            case '\t':
                out += ' ';  // a line break would start a new block (a heading, a list)
                break;
            case '\\':
            case '`':
            case '*':
            case '_':
            case '[':
            case ']':
            case '<':
            case '>':
            case '#':
            case '!':
            case '&':
            case '|':
            case '~':
            case '+':
            case '-':
            case '=':
            case '.':
            case '(':
            case ')':
                // Punctuation a block or an inline could begin with; a backslash before ASCII
                // punctuation is always literal in CommonMark.
                out += '\\';
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string MarkdownAutolinkAddress(std::string_view address) {
    const std::string clean = PercentEncodeInvalidUtf8(address);
    std::string out;
    out.reserve(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto byte = static_cast<unsigned char>(clean[i]);
        // C1 controls (C2 80..C2 9F) are controls to a terminal as much as the C0 ones.
        const bool c1 =
            byte == 0xC2 && i + 1 < clean.size() && static_cast<unsigned char>(clean[i + 1]) < 0xA0;
        if (byte <= 0x20 || byte == 0x7F || clean[i] == '<' || clean[i] == '>') {
            AppendPercentEncoded(out, byte);
        } else if (c1) {
            AppendPercentEncoded(out, byte);
            AppendPercentEncoded(out, static_cast<unsigned char>(clean[++i]));
        } else {
            out += clean[i];
        }
    }
    return out;
}
