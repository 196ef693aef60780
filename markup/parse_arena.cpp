/*
 * Hands out a parse's blocks in power-of-two size classes cut from growing chunks, and keeps freed
 * blocks on one list per class for reuse. Blocks over 64 KiB go to malloc. A header before each
 * block records its class, which is how Free routes a pointer back without being told its size.
 * Heap blocks are kept in large_ so the destructor frees any the parser left; chunks go with their
 * unique_ptrs.
 */
#include "markup/parse_arena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Every block starts with a header naming its class, so Free knows where it goes; it keeps the
// block's start aligned as malloc's would be.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kLargeClass = SIZE_MAX;
constexpr std::size_t kSmallestShift = 4;  // class 0 holds 16 bytes

std::size_t ClassOf(std::size_t size) {
    std::size_t cls = 0;
    // This is the smallest class holding `size`. 16 gives class 0, 17 gives class 1 (32 bytes),
    // 65536 gives class 12, and 65537 gives 13, which is past the last class.
    while ((std::size_t{1} << (cls + kSmallestShift)) < size) {
        ++cls;
    }
    return cls;
}

}  // namespace

TParseArena::~TParseArena() {
    for (void* block : large_) {
        std::free(block);
    }
}

void* TParseArena::Allocate(std::size_t size) {
    const std::size_t cls = ClassOf(size == 0 ? 1 : size);
    if (cls >= kClasses) {
        auto* block = static_cast<std::byte*>(std::malloc(kHeader + size));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        *reinterpret_cast<std::size_t*>(block) = kLargeClass;
        large_.insert(block);
        return block + kHeader;
    }
    // A reused block still carries the class header written when it was first cut, so Free can
    // route it again.
    if (free_[cls] != nullptr) {
        TFreeBlock* block = free_[cls];
        free_[cls] = block->next;
        return block;
    }
    const std::size_t bytes = kHeader + (std::size_t{1} << (cls + kSmallestShift));
    // What is left of the current chunk is abandoned. The new chunk is at least the block's size,
    // and the one after it doubles, up to kLargestChunkBytes.
    if (bytes > left_) {
        while (chunkBytes_ < bytes) {
            chunkBytes_ *= 2;
        }
        chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunkBytes_));
        next_ = chunks_.back().get();
        left_ = chunkBytes_;
        chunkBytes_ = std::min(chunkBytes_ * 2, kLargestChunkBytes);
    }
    std::byte* block = next_;
    next_ += bytes;
    left_ -= bytes;
    *reinterpret_cast<std::size_t*>(block) = cls;
    return block + kHeader;
}

void TParseArena::Free(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    std::byte* block = static_cast<std::byte*>(pointer) - kHeader;
    const std::size_t cls = *reinterpret_cast<std::size_t*>(block);
    if (cls == kLargeClass) {
        large_.erase(block);
        std::free(block);
        return;
    }
    auto* freed = static_cast<TFreeBlock*>(pointer);
    freed->next = free_[cls];
    free_[cls] = freed;
}

void* TParseArena::AllocateFor(void* arena, std::size_t size) {
    return std::memset(static_cast<TParseArena*>(arena)->Allocate(size), 0, size);
}

void TParseArena::FreeFor(void* arena, void* block) {
    static_cast<TParseArena*>(arena)->Free(block);
}
