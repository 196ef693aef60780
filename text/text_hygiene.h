#pragma once
// Text hygiene for what the export writes: whatever bytes a site or a command line hands over,
// the JSON stays valid UTF-8, and nothing a terminal would act on reaches it through the HTML or
// Markdown output.

#include <string>
#include <string_view>

// Every byte that is not part of a well-formed UTF-8 sequence becomes %XX; the rest is kept. For
// addresses, where a percent escape keeps the byte's meaning.
std::string PercentEncodeInvalidUtf8(std::string_view address);

// Every byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);

// Replaces what a terminal would act on with U+FFFD: C0 controls other than newline and tab
// (escape sequences begin with ESC), DEL, and the C1 controls (U+0080 to U+009F, which some
// terminals take as escape introducers). Invalid UTF-8 becomes U+FFFD as well.
std::string ReplaceControls(std::string_view text);

// A reason for a one-line message: each line break (CR LF, CR or LF) becomes a space, so a
// reason's own lines ("Socket Error # 10061\r\nConnection refused.") stay on one. The message
// then goes through ReplaceControls as a whole.
std::string OneLine(std::string_view text);

