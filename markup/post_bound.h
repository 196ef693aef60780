#pragma once
// How much of one post Tovalin takes in. A post is cut from one page body, which the HTTP client
// caps at 256 MiB, and what a post costs grows with its markup: gumbo's tree of dense markup
// ("<i>x</i>" over and over) takes some 55 times the markup's size, and the view's engine some
// 250 MB per MiB of it (measured: bench/view/post_memory_bench.cpp). A 64 MiB post took
// gigabytes. No post anyone writes comes near this bound (a long chapter of a novel is some
// 50 KiB, a whole novel in Chinese some 1 MiB), and at 1 MiB one dense post stays near 55 MB in a
// parser and 330 MB in the engine. A longer post is shown or written cut at the bound, with a
// note that says so: never dropped silently. Plain C++: the view and the export share it.

#include <cstddef>

inline constexpr std::size_t kMaxPostBytes = std::size_t{1} << 20;
