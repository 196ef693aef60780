#pragma once
// The most of one post's markup that is parsed, shown or converted. Parsing costs memory at a
// multiple of the markup (up to about 55 times its size for dense markup such as <i>x</i>), so a
// post's cost must follow a bound, not its density; no real post comes near a mebibyte of
// markup. A post beyond it is cut there, with a note saying so.

#include <cstddef>

inline constexpr std::size_t kMaxPostBytes = std::size_t{1} << 20;
