#include "text/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // bounds of the second byte, narrowed for the lead bytes that
    unsigned char high = 0xBF;  // would otherwise allow overlong forms, surrogates or > U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

std::size_t Utf8LeadLength(unsigned char byte) {
    if (byte < 0x80) {
        return 1;
    }
    if (byte < 0xC0) {
        return 0;
    }
    return byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
}

char32_t Utf8CodePointAt(std::string_view text, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(text[at + i]) & 0xFF; };
    switch (Utf8SequenceLength(text, at)) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        case 4:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
        default:
            return 0xFFFD;
    }
}

std::size_t Utf8CutPoint(std::string_view text, std::size_t most) {
    if (text.size() <= most) {
        return text.size();
    }
    // Back over continuation bytes (10xxxxxx) to the start of the character the bound splits; a
    // character is at most 4 bytes long, so a longer run is no character and is cut at the bound.
    std::size_t cut = most;
    for (int back = 0; back < 4 && cut > 0; ++back, --cut) {
        if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) {
            return cut;
        }
    }
    return (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 ? cut : most;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsWellFormedUtf8Scalar(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            // Markup is mostly ASCII: step over it sixteen bytes at a time.
            while (i + 16 <= n) {
                std::uint64_t block[2];
                std::memcpy(block, p + i, sizeof block);
                if (((block[0] | block[1]) & 0x8080808080808080ULL) != 0) {
                    break;
                }
                i += 16;
            }
            continue;
        }
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Sixteen bytes at a time with byte shuffles as table lookups: every pair of neighbouring bytes
// is classified by the high nibble of the first, its low nibble and the high nibble of the
// second; a class present in all three lookups is an error. Continuations required by three-
// and four-byte leads further back are checked separately, and a block that ends inside a
// character carries that over to the next block.
constexpr std::uint8_t kTooShort = 1 << 0;   // lead or ASCII, then a lead or ASCII too early
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // F4 90.., F5..
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;   // continuation, then continuation (unless required)
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

// The three lookups, one entry per nibble value; both widths load the same tables.
constexpr std::uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr std::uint8_t kCont1000 =
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
constexpr std::uint8_t kCont1001 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
constexpr std::uint8_t kCont101 = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
// By the high nibble of the first byte of a pair.
alignas(16) constexpr std::uint8_t kByte1High[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
// By the low nibble of the first byte.
alignas(16) constexpr std::uint8_t kByte1Low[16] = {kCarry | kOverlong3 | kOverlong2 | kOverlong4,
                                                    kCarry | kOverlong2,
                                                    kCarry,
                                                    kCarry,
                                                    kCarry | kTooLarge,
                                                    kLarge,
                                                    kLarge,
                                                    kLarge,
                                                    kLarge,
                                                    kLarge,
                                                    kLarge,
                                                    kLarge,
                                                    kLarge,
                                                    kLarge | kSurrogate,
                                                    kLarge,
                                                    kLarge};
// By the high nibble of the second byte.
alignas(16) constexpr std::uint8_t kByte2High[16] = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kCont1000, kCont1001, kCont101,  kCont101,  kTooShort, kTooShort, kTooShort, kTooShort};

__attribute__((target("ssse3"))) __m128i Table(const std::uint8_t (&table)[16]) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(table));
}

__attribute__((target("ssse3"))) __m128i Lookup(__m128i table, __m128i nibbles) {
    return _mm_shuffle_epi8(table, nibbles);
}

__attribute__((target("ssse3"))) __m128i HighNibbles(__m128i bytes) {
    return _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
}

__attribute__((target("ssse3"))) __m128i SpecialCases(__m128i input, __m128i prev1) {
    const __m128i byte1High = Lookup(Table(kByte1High), HighNibbles(prev1));
    const __m128i byte1Low = Lookup(Table(kByte1Low), _mm_and_si128(prev1, _mm_set1_epi8(0x0F)));
    const __m128i byte2High = Lookup(Table(kByte2High), HighNibbles(input));
    return _mm_and_si128(_mm_and_si128(byte1High, byte1Low), byte2High);
}

__attribute__((target("ssse3"))) __m128i BlockErrors(__m128i input, __m128i previous) {
    const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
    const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
    const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
    const __m128i special = SpecialCases(input, prev1);
    // Bytes that must be continuations: two after a three- or four-byte lead, three after a
    // four-byte lead. Exactly there the "two continuations" class is expected, not an error.
    const __m128i thirdByte = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m128i fourthByte = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m128i must23 =
        _mm_and_si128(_mm_or_si128(thirdByte, fourthByte), _mm_set1_epi8(static_cast<char>(0x80)));
    return _mm_xor_si128(must23, special);
}

// Non-zero where the block ends inside a character.
__attribute__((target("ssse3"))) __m128i Incomplete(__m128i input) {
    const __m128i limits = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                         static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
                                         static_cast<char>(0xC0 - 1));
    return _mm_subs_epu8(input, limits);
}

__attribute__((target("ssse3"))) bool IsWellFormedUtf8Blocks(std::string_view bytes) {
    constexpr std::size_t kBlock = 16;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    __m128i errors = _mm_setzero_si128();
    __m128i previous = _mm_setzero_si128();
    __m128i previousIncomplete = _mm_setzero_si128();
    std::size_t i = 0;
    auto check = [&](__m128i input) {
        if (_mm_movemask_epi8(input) == 0) {
            // All ASCII: only a character left open by the block before can be wrong here.
            errors = _mm_or_si128(errors, previousIncomplete);
        } else {
            errors = _mm_or_si128(errors, BlockErrors(input, previous));
            previousIncomplete = Incomplete(input);
        }
        previous = input;
    };
    for (; i + kBlock <= n; i += kBlock) {
        check(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    }
    if (i < n) {
        // The tail, padded with NUL bytes: a character cut short before them is an error.
        alignas(16) char tail[kBlock] = {};
        std::memcpy(tail, p + i, n - i);
        check(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
    }
    errors = _mm_or_si128(errors, previousIncomplete);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(errors, _mm_setzero_si128())) == 0xFFFF;
}

// The same in blocks of 32 bytes where the processor has AVX2: the byte shuffles work within
// each 16-byte half, so the bytes before a block's first ones come from the block before through
// a swap of halves.
__attribute__((target("avx2"))) __m256i Twice(const std::uint8_t (&table)[16]) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

__attribute__((target("avx2"))) __m256i HighNibbles32(__m256i bytes) {
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

__attribute__((target("avx2"))) __m256i SpecialCases32(__m256i input, __m256i prev1) {
    const __m256i byte1High = _mm256_shuffle_epi8(Twice(kByte1High), HighNibbles32(prev1));
    const __m256i byte1Low =
        _mm256_shuffle_epi8(Twice(kByte1Low), _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
    const __m256i byte2High = _mm256_shuffle_epi8(Twice(kByte2High), HighNibbles32(input));
    return _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
}

__attribute__((target("avx2"))) __m256i BlockErrors32(__m256i input, __m256i previous) {
    // The last half of the block before, then the first half of this one.
    const __m256i carried = _mm256_permute2x128_si256(previous, input, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
    const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
    const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);
    const __m256i special = SpecialCases32(input, prev1);
    const __m256i thirdByte =
        _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourthByte =
        _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must23 = _mm256_and_si256(_mm256_or_si256(thirdByte, fourthByte),
                                            _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must23, special);
}

__attribute__((target("avx2"))) __m256i Incomplete32(__m256i input) {
    const __m256i limits =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    return _mm256_subs_epu8(input, limits);
}

struct TBlockState32 {
    __m256i errors;
    __m256i previous;
    __m256i previousIncomplete;
};

__attribute__((target("avx2"))) void CheckBlock32(TBlockState32& state, __m256i input) {
    if (_mm256_movemask_epi8(input) == 0) {
        // All ASCII: only a character left open by the block before can be wrong here.
        state.errors = _mm256_or_si256(state.errors, state.previousIncomplete);
    } else {
        state.errors = _mm256_or_si256(state.errors, BlockErrors32(input, state.previous));
        state.previousIncomplete = Incomplete32(input);
    }
    state.previous = input;
}

__attribute__((target("avx2"))) bool IsWellFormedUtf8Blocks32(std::string_view bytes) {
    constexpr std::size_t kBlock = 32;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    TBlockState32 state{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        CheckBlock32(state, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    }
    if (i < n) {
        // The tail, padded with NUL bytes: a character cut short before them is an error.
        alignas(32) char tail[kBlock] = {};
        std::memcpy(tail, p + i, n - i);
        CheckBlock32(state, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
    }
    const __m256i errors = _mm256_or_si256(state.errors, state.previousIncomplete);
    return _mm256_testz_si256(errors, errors) != 0;
}

}  // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
    static const int width = __builtin_cpu_supports("avx2")    ? 32
                             : __builtin_cpu_supports("ssse3") ? 16
                                                               : 1;
    if (width == 32) {
        return IsWellFormedUtf8Blocks32(bytes);
    }
    return width == 16 ? IsWellFormedUtf8Blocks(bytes) : IsWellFormedUtf8Scalar(bytes);
}

bool IsWellFormedUtf8Blocks16(std::string_view bytes) {
    return __builtin_cpu_supports("ssse3") ? IsWellFormedUtf8Blocks(bytes)
                                           : IsWellFormedUtf8Scalar(bytes);
}
#else
bool IsWellFormedUtf8(std::string_view bytes) {
    return IsWellFormedUtf8Scalar(bytes);
}

bool IsWellFormedUtf8Blocks16(std::string_view bytes) {
    return IsWellFormedUtf8Scalar(bytes);
}
#endif

std::string DecodePage(std::string body) {
    if (!IsWellFormedUtf8(body)) {
        return {};
    }
    return body;
}
