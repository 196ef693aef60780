#pragma once
// JSON string literals for what the export writes.

#include <string>
#include <string_view>

// Appends a JSON string literal, quotes included. Valid UTF-8 passes unchanged; a byte that is
// not part of a well-formed sequence becomes U+FFFD, so the output is valid whatever the input.
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonString(std::string_view text);

// The same for text already known to be well-formed UTF-8 (cut out of a page checked where it
// was decoded): only the escapes are written, the text is not checked a second time.
void AppendJsonWellFormedString(std::string& out, std::string_view text);
