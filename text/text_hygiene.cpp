#include "text/text_hygiene.h"

#include <cstdint>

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
