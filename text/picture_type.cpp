/*
 * Tells a picture's type by its leading signature bytes alone and turns the size bound and that
 * test into a refusal message, checking the size first.
 */
#include "text/picture_type.h"

namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<TPictureType> SniffPictureType(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) {
        return TPictureType{"image/png", "png"};
    }
    if (StartsWith(bytes, "\xFF\xD8\xFF"sv)) {
        return TPictureType{"image/jpeg", "jpg"};
    }
    if (StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv)) {
        return TPictureType{"image/gif", "gif"};
    }
    // The 16-byte minimum keeps substr(8, 4) inside the bytes; a RIFF file tagged otherwise is
    // refused.
    if (bytes.size() >= 16 && StartsWith(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) {
        return TPictureType{"image/webp", "webp"};
    }
    return std::nullopt;
}

std::string PictureRefusal(std::string_view bytes) {
    if (bytes.size() > kMaxPictureBytes) {
        // Whole MB: 20u << 20 shifted right by 20 prints "20".
        return "larger than " + std::to_string(kMaxPictureBytes >> 20) + " MB";
    }
    if (!SniffPictureType(bytes)) {
        return "not a PNG, JPEG, GIF or WebP picture";
    }
    return {};
}
