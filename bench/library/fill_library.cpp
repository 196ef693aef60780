// fill_library FILE TOPICS POSTS_PER_TOPIC: makes a library of generated topics for the search
// benchmark, stored through the library's own code. Text is built as real text is: words of one
// to three characters (from 2,500 characters, common ones more often) in a vocabulary of 20,000
// words chosen with a Zipf-like skew, punctuation and some Latin words; every post is a
// paragraph of 60 to 300 characters.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/library_file.h"
#include "library/post_index.h"

namespace {

constexpr int kCharacters = 2500;
constexpr int kWords = 20000;
constexpr int kPostsPerPage = 33;

void AppendUtf8(std::string& out, char32_t c) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

// Characters of the first CJK block stand in for the common ones: the rank decides the code.
std::vector<std::string> Vocabulary(std::mt19937& random) {
    std::geometric_distribution<int> rank(1.0 / 300);
    std::uniform_int_distribution<int> size(1, 3);
    std::vector<std::string> words(kWords);
    for (std::string& word : words) {
        for (int i = size(random); i > 0; --i) {
            AppendUtf8(word, U'\u4e00' + static_cast<char32_t>(rank(random) % kCharacters));
        }
    }
    return words;
}

std::string Post(std::mt19937& random, const std::vector<std::string>& words) {
    // A Zipf-like choice: the word's rank is the exponential of a uniform draw.
    std::uniform_real_distribution<double> draw(0.0, std::log(static_cast<double>(kWords)));
    std::uniform_int_distribution<int> length(60, 300);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text = "<p class=\"reply-content\">";
    const std::size_t end = text.size() + static_cast<std::size_t>(length(random)) * 3;
    while (text.size() < end) {
        const int chance = percent(random);
        if (chance < 1) {
            text += " lake ";
        } else if (chance < 10) {
            text += "，";
        } else {
            text += words[static_cast<std::size_t>(std::exp(draw(random))) - 1];
        }
    }
    return text + "</p>";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fill_library FILE TOPICS POSTS_PER_TOPIC\n");
        return 2;
    }
    const int topics = std::atoi(argv[2]);
    const int posts = std::atoi(argv[3]);
    TLibrary library(OpenLibrary(argv[1]).Db);
    std::mt19937 random(20260301);
    const std::vector<std::string> words = Vocabulary(random);
    long long bytes = 0;
    for (int t = 0; t < topics; ++t) {
        const std::string address = "http://site.test/group/topic/" + std::to_string(t) + "/";
        TFirstPage first;
        first.TypedAddress = first.Key = first.PageAddress = address;
        first.Title = "生成的话题 " + std::to_string(t);
        first.StarterName = "楼主";
        first.FirstPost = Post(random, words);
        const std::int64_t id = library.StoreFirstPage(first, nullptr, false);
        for (int page = 0; page * kPostsPerPage < posts; ++page) {
            std::vector<std::string> texts;
            for (int i = 0; i < kPostsPerPage && page * kPostsPerPage + i < posts; ++i) {
                texts.push_back(Post(random, words));
                bytes += static_cast<long long>(texts.back().size());
            }
            library.StorePage(id, page, address + "?start=" + std::to_string(page * 100),
                              {texts.begin(), texts.end()}, false);
        }
    }
    IndexStoredPosts(library.Db());  // as tovalin-library does after each load
    std::printf("%lld\n", bytes);
    return 0;
}
