/*
 * Cleans text and addresses for export as Markdown. Utf8SequenceLength is the one decoder every
 * other function steps with, so they all share one notion of a bad byte: a byte that starts no
 * well-formed sequence. The Markdown helpers build on the plain ones. MarkdownInline runs
 * ReplaceControls before escaping, and MarkdownAutolinkAddress runs PercentEncodeInvalidUtf8
 * before percent-encoding controls, so each escaping pass sees only well-formed UTF-8.
 */
#include "tools/export/export_text.h"

#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kHex[] = "0123456789ABCDEF";

void AppendPercent(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

// Needs at < text.size(). Byte(1) is read only after the length check passes, so a sequence cut
// off at the end returns 0 without reading past it.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80;   // bounds of the second byte, narrowed for the lead bytes that
    unsigned char high = 0xBF;  // would otherwise allow overlong forms, surrogates or > U+10FFFF
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF could only start
    // values beyond U+10FFFF, so all of them fall through to 0. For example, E0 80 80 fails
    // because E0 needs a second byte of at least A0, and ED A0 80 (a surrogate) fails because ED
    // allows at most 9F.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// Only bad bytes become %XX, and each one is encoded alone. For example, "a\xFFb" becomes "a%FFb".
// Valid input is returned as a plain copy.
std::string PercentEncodeInvalidUtf8(std::string_view address) {
    if (IsValidUtf8(address)) {
        return std::string(address);
    }
    std::string out;
    out.reserve(address.size() + 8);
    for (std::size_t i = 0; i < address.size();) {
        const std::size_t n = Utf8SequenceLength(address, i);
        if (n == 0) {
            AppendPercent(out, static_cast<unsigned char>(address[i]));
            ++i;
        } else {
            out.append(address.substr(i, n));
            i += n;
        }
    }
    return out;
}

// Each bad byte becomes its own U+FFFD. For example, E4 B8 at the end of the text yields two
// replacements: E4 is cut off, and B8 then starts no sequence.
std::string ReplaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, i);
        if (n == 0) {
            out.append(kReplacement);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

// CR LF gives a single space, and a lone CR or LF also gives one space.
std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            line += ' ';
        } else {
            line += text[i];
        }
    }
    return line;
}

// Replaces every C0 control except LF and tab, plus DEL, U+0080 to U+009F and every bad byte, with
// U+FFFD. For example, "a\x01b" becomes "a", U+FFFD, "b".
std::string ReplaceControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;  // start of the bytes kept as they are, copied in one piece
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x20 && lead < 0x7F) {
            ++i;
            continue;
        }
        std::size_t n = 1;
        bool replace;
        if (lead < 0x80) {
            replace = lead != '\n' && lead != '\t';
        } else {
            n = Utf8SequenceLength(text, i);
            // U+0080..U+009F are encoded as C2 80..C2 9F.
            replace = n == 0 || (lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
            // A bad byte advances by one, so the next byte is judged on its own.
            n = n == 0 ? 1 : n;
        }
        if (replace) {
            out.append(text.substr(run, i - run));
            out.append(kReplacement);
            // The copied run restarts after the replaced bytes, so kept text is appended in whole
            // pieces.
            run = i + n;
        }
        i += n;
    }
    out.append(text.substr(run));
    return out;
}

std::string MarkdownInline(std::string_view text) {
    // After ReplaceControls the only controls left are LF and tab, which the switch turns into
    // spaces.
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
    // Percent-encoding the bad bytes first leaves well-formed UTF-8. So a C2 byte that passes the
    // C1 test below always has its second byte, and the two are encoded together.
    const std::string clean = PercentEncodeInvalidUtf8(address);
    std::string out;
    out.reserve(clean.size());
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto byte = static_cast<unsigned char>(clean[i]);
        // C1 controls (C2 80..C2 9F) are controls to a terminal as much as the C0 ones.
        const bool c1 =
            byte == 0xC2 && i + 1 < clean.size() && static_cast<unsigned char>(clean[i + 1]) < 0xA0;
        // A space becomes %20, and '<' becomes %3C, since either would end an autolink.
        if (byte <= 0x20 || byte == 0x7F || clean[i] == '<' || clean[i] == '>') {
            AppendPercent(out, byte);
        } else if (c1) {
            AppendPercent(out, byte);
            AppendPercent(out, static_cast<unsigned char>(clean[++i]));
        } else {
            out += clean[i];
        }
    }
    return out;
}
