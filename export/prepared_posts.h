#pragma once
// The posts of a topic converted for a format (sanitised HTML, CommonMark): ahead of writing
// while the load still runs, so the parsing hides behind the network, and in order on every
// core when the document is written.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "topic/post_list.h"

// A post's markup in a format; null where a format writes posts as they are.
using TPostConverter = std::string (*)(std::string_view markup);

// Posts converted ahead of writing. Bounded: past kMaxBytes the rest is converted when written.
class TPreparedPosts {
  public:
    static constexpr std::size_t kMaxBytes = 64u << 20;

    explicit TPreparedPosts(TPostConverter convert) : convert_(convert) {}
    // Converts up to `most` posts of `posts` that are not converted yet; false when there was
    // nothing to do (all converted, the bound reached, or a format without conversion).
    bool CatchUp(const std::shared_ptr<TPostList>& posts, std::size_t most);
    const std::vector<std::string>& Posts() const { return converted_; }

  private:
    TPostConverter convert_;
    std::vector<std::string> converted_;
    std::size_t bytes_ = 0;
};

// Converts the posts with `convert` on every core and hands each result to `write` in order,
// the index counted from the first of `posts`. Posts already in `prepared` (the first ones, in
// order) are handed over from there.
void ConvertInOrder(const std::vector<std::string_view>& posts, TPostConverter convert,
                    const TPreparedPosts* prepared,
                    const std::function<void(std::size_t, const std::string&)>& write);
