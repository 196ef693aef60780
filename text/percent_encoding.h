#pragma once
// Percent-encoding of single bytes (%XX, upper-case hex), the one form every address Tovalin
// writes uses: on the wire, in exported links and in Markdown destinations.

#include <string>

inline void AppendPercentEncoded(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}
