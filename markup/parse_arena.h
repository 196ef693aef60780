#pragma once
// The memory of one parse. The parser makes many small allocations (a node, an attribute, a
// buffer that doubles) and frees them one by one when its tree is destroyed; from an arena they
// cost a pointer bump, and the whole tree goes at once with the arena, without a walk over it.
// Freed blocks are kept by size class and handed out again, so a parse holds about what the
// parser holds, not everything it ever asked for.
//
// The parser's blocks are handed out zeroed, as fresh pages from the system would be: it leaves a
// field of its document unset (the quirks mode, which decides whether a <table> closes an open
// <p>) and reads it when parsing a fragment, so memory used before would make the same post parse
// differently from one time to the next.

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

class TParseArena {
  public:
    TParseArena() = default;
    ~TParseArena();
    TParseArena(const TParseArena&) = delete;
    TParseArena& operator=(const TParseArena&) = delete;

    void* Allocate(std::size_t size);
    void Free(void* block);

    // In the shape the parser's options take; blocks zeroed.
    static void* AllocateFor(void* arena, std::size_t size);
    static void FreeFor(void* arena, void* block);

  private:
    // Blocks up to 64 KiB come from the arena, rounded up to a power of two; larger
    // ones from the heap, returned when freed.
    static constexpr std::size_t kClasses = 13;  // 16 B .. 64 KiB
    // Chunks start small (most posts are a few kilobytes) and double up to the largest.
    static constexpr std::size_t kFirstChunkBytes = std::size_t{16} << 10;
    static constexpr std::size_t kLargestChunkBytes = std::size_t{1} << 20;

    struct TFreeBlock {
        TFreeBlock* next;
    };

    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::unordered_set<void*> large_;  // blocks from the heap not freed yet
    std::size_t chunkBytes_ = kFirstChunkBytes;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    TFreeBlock* free_[kClasses] = {};
};
