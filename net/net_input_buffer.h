// The bytes a connection has received and not yet handed on: consumed from the front, received
// into free space at the back. The free space is never cleared before a receive overwrites it,
// and the bytes are moved back to the start only when the space behind them runs short.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tovalin::net {

class TNetInputBuffer {
  public:
    const char* Data() const { return storage_.get() + head_; }
    std::size_t Size() const { return tail_ - head_; }
    bool Empty() const { return tail_ == head_; }

    // Room for at least `atLeast` bytes behind the held ones; the whole free space may be used.
    char* Space(std::size_t atLeast);
    std::size_t SpaceSize() const { return capacity_ - tail_; }
    std::size_t Capacity() const { return capacity_; }
    // The first n bytes of the space now hold received bytes.
    void Commit(std::size_t n) { tail_ += n; }

    void Consume(std::size_t n);
    // Moves the first n bytes to the end of `sink`.
    void MoveTo(std::size_t n, std::string& sink);
    void Clear() { head_ = tail_ = 0; }

  private:
    std::unique_ptr<char[]> storage_;
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
};

}  // namespace tovalin::net
