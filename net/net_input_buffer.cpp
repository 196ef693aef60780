#include "net/net_input_buffer.h"

#include <algorithm>
#include <cstring>

namespace tovalin::net {

char* TNetInputBuffer::Space(std::size_t atLeast) {
    if (head_ == tail_) {
        head_ = tail_ = 0;
    }
    if (capacity_ - tail_ >= atLeast) {
        return storage_.get() + tail_;
    }
    const std::size_t held = Size();
    if (capacity_ - held >= atLeast && head_ >= held) {
        // Moving the held bytes to the front makes room, and the move is no larger than what
        // was consumed since the last one.
        std::memcpy(storage_.get(), storage_.get() + head_, held);
    } else {
        const std::size_t grown = std::max(held + atLeast, capacity_ * 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(grown);
        if (held > 0) {
            std::memcpy(bigger.get(), storage_.get() + head_, held);
        }
        storage_ = std::move(bigger);
        capacity_ = grown;
    }
    head_ = 0;
    tail_ = held;
    return storage_.get() + tail_;
}

void TNetInputBuffer::Consume(std::size_t n) {
    head_ += n;
    if (head_ == tail_) {
        head_ = tail_ = 0;
    }
}

void TNetInputBuffer::MoveTo(std::size_t n, std::string& sink) {
    sink.append(Data(), n);
    Consume(n);
}

}  // namespace tovalin::net
