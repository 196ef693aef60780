/*
 * Resolves a link found in a page against that page's address, and percent-encodes an address byte
 * by byte. ResolveAddress keeps a reference that has its own scheme as it is. It gives a "//"
 * reference the base's scheme. It joins an absolute-path, query-only or relative reference to the
 * base's origin and path, removing dot segments as it does. It gives the empty text for an empty
 * or fragment-only reference, and for a base without a scheme and "//" authority. EncodeUrl keeps
 * letters, digits, the listed marks, the first "#" and well-formed escapes, and percent-encodes
 * every other byte.
 */
#include "export/epub/epub_address.h"

#include <algorithm>

#include "text/percent_encoding.h"

namespace {

// Both cases are accepted, so an escape already written as "%2f" or "%2F" is kept by EncodeUrl.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The scheme's length including its ":", or 0 when the reference has none.
std::size_t SchemeLength(std::string_view reference) {
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const char c = reference[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ':') {
            return i > 0 ? i + 1 : 0;
        }
        // The first character must be a letter; later ones may also be digits, "+", "-" or ".",
        // and anything else means there is no scheme.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
            return 0;
        }
    }
    return 0;
}

// Removes "." and ".." segments as a browser does.
std::string RemoveDotSegments(std::string_view path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t end = path.find('/', i + 1);
        end = end == std::string_view::npos ? path.size() : end;
        const std::string_view segment = path.substr(i, end - i);  // "/name"
        if (segment == "/.") {
            if (end == path.size()) {
                out += '/';
            }
        } else if (segment == "/..") {
            const std::size_t cut = out.rfind('/');
            out.resize(cut == std::string::npos ? 0 : cut);
            if (end == path.size()) {
                out += '/';
            }
        } else {
            out.append(segment);
        }
        i = end;
    }
    // A path like "/.." empties the output, which then becomes the root "/".
    return out.empty() ? "/" : out;
}

}  // namespace

std::string ResolveAddress(std::string_view base, std::string_view reference) {
    if (reference.empty() || reference.front() == '#') {
        return {};
    }
    if (SchemeLength(reference) > 0) {
        return std::string(reference);
    }
    const std::size_t scheme = SchemeLength(base);
    if (scheme == 0 || base.substr(scheme, 2) != "//") {
        return {};
    }
    const std::size_t authorityEnd = std::min(base.find_first_of("/?#", scheme + 2), base.size());
    const std::string_view origin = base.substr(0, authorityEnd);
    if (reference.substr(0, 2) == "//") {
        return std::string(base.substr(0, scheme)) + std::string(reference);
    }
    std::string_view basePath = base.substr(authorityEnd);
    // The base's query and fragment never carry into a resolved address.
    basePath = basePath.substr(0, std::min(basePath.find_first_of("?#"), basePath.size()));
    if (reference.front() == '/') {
        return std::string(origin) +
               RemoveDotSegments(
                   reference.substr(0, std::min(reference.find_first_of("?#"), reference.size()))) +
               std::string(
                   reference.substr(std::min(reference.find_first_of("?#"), reference.size())));
    }
    if (reference.front() == '?') {
        return std::string(origin) + std::string(basePath.empty() ? "/" : basePath) +
               std::string(reference);
    }
    // Example: base path "/x/y" and reference "z?q" give the directory "/x/", the path "/x/z" and
    // then "?q" appended as it stands.
    const std::size_t split = std::min(reference.find_first_of("?#"), reference.size());
    const std::size_t lastSlash = basePath.rfind('/');
    const std::string directory =
        lastSlash == std::string_view::npos ? "/" : std::string(basePath.substr(0, lastSlash + 1));
    return std::string(origin) +
           RemoveDotSegments(directory + std::string(reference.substr(0, split))) +
           std::string(reference.substr(split));
}

std::string EncodeUrl(std::string_view address) {
    static constexpr std::string_view kKept = "-._~:/?@!$&'()*+,;=";
    std::string out;
    out.reserve(address.size());
    bool fragment = false;  // past the first "#", where another one is text
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || kKept.find(c) != std::string_view::npos ||
                           (c == '#' && !fragment);
        fragment = fragment || c == '#';
        // A "%" followed by two hex digits is an escape already made and is kept, so encoding
        // twice does not double it; a "%" without them is itself encoded.
        const bool escape =
            c == '%' && i + 2 < address.size() && IsHex(address[i + 1]) && IsHex(address[i + 2]);
        if (plain || escape) {
            out += c;
        } else {
            // Bytes outside ASCII are encoded one at a time, so a two-byte UTF-8 character becomes
            // two escapes.
            AppendPercentEncoded(out, byte);
        }
    }
    return out;
}
