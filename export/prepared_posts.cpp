/*
 * Converts posts in two ways. CatchUp converts a few at a time into converted_, in list order,
 * while the load runs. ConvertInOrder later writes those first. It converts the rest in batches
 * across threads and writes each batch in order after every thread has joined.
 */
#include "export/prepared_posts.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// Posts converted at a time: each batch is converted on every core, then written in order, so
// the memory held stays bounded whatever the topic's size.
constexpr std::size_t kConvertBatch = 256;

}  // namespace

bool TPreparedPosts::CatchUp(const std::shared_ptr<TPostList>& posts, std::size_t most) {
    // bytes_ is checked before each post, so the last post converted can carry the total past
    // kMaxBytes by up to its own size.
    if (convert_ == nullptr || !posts || bytes_ >= kMaxBytes) {
        return false;
    }
    const int count = posts->Count();
    std::size_t done = 0;
    while (static_cast<int>(converted_.size()) < count && done < most && bytes_ < kMaxBytes) {
        // converted_.size() is both the number done and the index of the next post, so each call
        // resumes where the last one stopped.
        converted_.push_back(convert_(posts->ViewAt(static_cast<int>(converted_.size()))));
        bytes_ += converted_.back().size();
        ++done;
    }
    return done > 0;
}

void ConvertInOrder(const std::vector<std::string_view>& posts, TPostConverter convert,
                    const TPreparedPosts* prepared,
                    const std::function<void(std::size_t, const std::string&)>& write) {
    std::size_t ready = 0;
    if (prepared != nullptr) {
        // Clamped so that no more prepared posts are written than posts holds.
        ready = std::min(prepared->Posts().size(), posts.size());
        for (std::size_t i = 0; i < ready; ++i) {
            write(i, prepared->Posts()[i]);
        }
    }
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::string> converted(kConvertBatch);
    for (std::size_t start = ready; start < posts.size(); start += kConvertBatch) {
        const std::size_t count = std::min(kConvertBatch, posts.size() - start);
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            // fetch_add hands each thread a distinct index, so every index below count is
            // converted exactly once, whichever thread takes it.
            for (std::size_t i; (i = next.fetch_add(1)) < count;) {
                converted[i] = convert(posts[start + i]);
            }
        };
        std::vector<std::thread> helpers;
        // The calling thread works too, so at most `cores` threads run and no helper starts for a
        // one-post batch. For example, 8 cores and 3 posts start 2 helpers.
        for (std::size_t c = 1; c < cores && c < count; ++c) {
            helpers.emplace_back(work);
        }
        work();
        for (std::thread& helper : helpers) {
            helper.join();
        }
        // Writing waits until all threads have joined, so the order never depends on which thread
        // finished first.
        for (std::size_t i = 0; i < count; ++i) {
            write(start + i, converted[i]);
        }
    }
}
