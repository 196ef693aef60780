#pragma once
// What counts as a picture wherever the program takes one in (the window's view, the e-book):
// the raster types readers show, told by their first bytes whatever the server called them, and
// the most one picture may weigh.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One picture beyond this is refused: a photograph is a few MB, this is a poster.
inline constexpr std::size_t kMaxPictureBytes = 20u << 20;

struct TPictureType {
    std::string_view MediaType;
    std::string_view Extension;
};

// PNG, JPEG, GIF or WebP, recognised by their first bytes; nothing for anything else (SVG,
// which may carry scripts, and an HTML page sent in a picture's place included).
std::optional<TPictureType> SniffPictureType(std::string_view bytes);

// Why these bytes are not taken as a picture ("larger than 20 MB", "not a PNG, JPEG, GIF or WebP
// picture"); empty when they are.
std::string PictureRefusal(std::string_view bytes);
