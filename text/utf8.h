#pragma once
// The one UTF-8 rule: well-formed means no overlong forms, no surrogates, nothing past
// U+10FFFF and no truncated sequence. A page is checked once, where its body is decoded; text cut
// out of a decoded page is well-formed and is not checked again.

#include <cstddef>
#include <string>
#include <string_view>

// Length of the well-formed sequence starting at text[at], or 0 when none starts there (a stray
// continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF, a cut-off sequence).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The length of the character a byte of well-formed UTF-8 leads (1 to 4), 0 for a continuation
// byte: how to step through text already checked.
std::size_t Utf8LeadLength(unsigned char byte);

// The code point of the well-formed sequence at text[at]; U+FFFD when none starts there.
char32_t Utf8CodePointAt(std::string_view text, std::size_t at);

// The longest start of text of at most `most` bytes that does not end inside a character: where
// to cut a text that must stay well-formed.
std::size_t Utf8CutPoint(std::string_view text, std::size_t most);

// Appends the code point (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// True when the bytes are well-formed UTF-8, checked sixteen bytes at a time where the processor
// allows it.
bool IsWellFormedUtf8(std::string_view bytes);

// The byte-at-a-time check, the reference for the block-wise ones.
bool IsWellFormedUtf8Scalar(std::string_view bytes);
// The sixteen-byte check alone (IsWellFormedUtf8 takes 32 bytes at a time where it can), so
// both widths are tested against the reference on any processor that has them.
bool IsWellFormedUtf8Blocks16(std::string_view bytes);

// The page text of a body: the body itself when it is well-formed UTF-8, otherwise empty, so no
// cut ever works on half-decoded markup.
std::string DecodePage(std::string body);
