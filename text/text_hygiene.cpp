#include "text/text_hygiene.h"

#include <cstdint>
#include <cstring>

#include "text/percent_encoding.h"
#include "text/utf8.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string PercentEncodeInvalidUtf8(std::string_view address) {
    if (IsWellFormedUtf8(address)) {
        return std::string(address);
    }
    std::string out;
    out.reserve(address.size() + 8);
    for (std::size_t i = 0; i < address.size();) {
        const std::size_t n = Utf8SequenceLength(address, i);
        if (n == 0) {
            AppendPercentEncoded(out, static_cast<unsigned char>(address[i]));
            ++i;
        } else {
            out.append(address.substr(i, n));
            i += n;
        }
    }
    return out;
}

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

namespace {

// Any bytes: each character's length comes from the UTF-8 rule.
std::string ReplaceControlsInAnyBytes(std::string_view text) {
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
            n = n == 0 ? 1 : n;
        }
        if (replace) {
            out.append(text.substr(run, i - run));
            out.append(kReplacement);
            run = i + n;
        }
        i += n;
    }
    out.append(text.substr(run));
    return out;
}

// True when one of the eight bytes at p is below 0x20, 0x7F or C2 (the lead of the C1 controls).
bool MayHoldControl(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    // Below 0x20: the byte's high bit clear and the byte minus 0x20 borrowing into it.
    const std::uint64_t below32 = (word - kOnes * 0x20) & ~word & kHigh;
    return (below32 | hasZero(word ^ (kOnes * 0x7F)) | hasZero(word ^ (kOnes * 0xC2))) != 0;
}

// Well-formed text: the controls are single bytes or C2 80..C2 9F, and C2 is never a
// continuation byte, so one look at each byte finds them.
std::string ReplaceControlsInWellFormed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;  // start of the bytes kept as they are, copied in one piece
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Eight bytes at a time while none of them needs a look.
        while (i + 8 <= text.size() && !MayHoldControl(text.data() + i)) {
            i += 8;
        }
        if (i >= text.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7F && byte != 0xC2) {
            continue;
        }
        std::size_t n = 1;
        if (byte == 0xC2) {
            if (static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
                continue;
            }
            n = 2;
        } else if (byte == '\n' || byte == '\t') {
            continue;
        }
        out.append(text.substr(run, i - run));
        out.append(kReplacement);
        run = i + n;
        i += n - 1;
    }
    out.append(text.substr(run));
    return out;
}

}  // namespace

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

std::string ReplaceControls(std::string_view text) {
    return IsWellFormedUtf8(text) ? ReplaceControlsInWellFormed(text)
                                  : ReplaceControlsInAnyBytes(text);
}
