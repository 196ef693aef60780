// bench-picture-rewrite: what the view's guard costs a step now that it also writes each picture
// of a post to the program's picture scheme: the guard over a post without pictures (no parse),
// a usual post with three pictures, and a post of 1 MiB with a picture every 2 KiB. Plain C++
// on the guard's own entry (no engine). Prints the median and the 95th percentile of each.
//
//   bench-picture-rewrite [RUNS]     (default 200)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "view/markup_guard.h"

namespace {

constexpr int kDefaultRuns = 200;

std::string Text(std::size_t chars) {
    std::string text;
    while (text.size() < chars) {
        text += "楼主的帖子，一句一句地写下去。";
    }
    return "<p>" + text + "</p>";
}

std::string Pictures(std::size_t bytes, std::size_t every) {
    std::string post;
    int k = 0;
    while (post.size() < bytes) {
        post += Text(every) + "<img src=\"https://img.site.test/photos/2026/" +
                std::to_string(k++) + ".jpg\" alt=\"照片\" width=\"640\">";
    }
    return post;
}

// The map the view uses has this shape: an address of the scheme, topic and picture encoded.
std::string Map(std::string_view src) {
    return "tovalin-picture:https%3A%2F%2Fsite.test%2Fgroup%2Ftopic%2F1%2F," + std::string(src);
}

void Measure(const char* name, const std::string& post, int runs) {
    std::vector<double> ms;
    std::size_t out = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        out += DisarmActiveMarkup(std::string_view(post), Map).size();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-40s %9zu bytes  median %8.3f ms  95th %8.3f ms  (%zu)\n", name, post.size(),
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], out / runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    Measure("post of 1,600 characters, no picture", Text(1600 * 3), runs);
    Measure("post of 1,600 characters, 3 pictures", Pictures(1600 * 3, 1600), runs);
    Measure("post of 1 MiB, a picture every 2 KiB", Pictures(1u << 20, 2048), runs / 10 + 1);
    return 0;
}
