/*
 * Assembles the head of an outgoing HTTP request as a list of lines. The first line is the request
 * line, built from the method, the target's wire form and the given protocol version. The headers
 * follow, and each may be folded into several lines.
 */
#include <utility>

#include "net/net_header_fold.h"
#include "net/net_http.h"
#include "net/net_uri.h"

namespace tovalin::net {

std::vector<std::string> TNetHTTPRequest::HeadLines(const std::string& protocolVersion,
                                                    const std::string& cookie) const {
    std::vector<std::string> lines;
    std::string requestLine = Method;
    requestLine += ' ';
    requestLine += WireTarget(Target);
    requestLine += " HTTP/";
    requestLine += protocolVersion;
    lines.push_back(std::move(requestLine));
    auto add = [&](const std::string& name, const std::string& value) {
        std::string line = name;
        line += ": ";
        line += value;
        for (auto& piece : FoldHeaderLine(line)) {
            lines.push_back(std::move(piece));
        }
    };
    add("Content-Type", ContentType);
    // Only Host and Cookie are skipped when empty; the other headers go out even with an empty
    // value.
    if (!Host.empty()) {
        add("Host", Host);
    }
    add("Accept", Accept);
    add("User-Agent", UserAgent);
    if (!cookie.empty()) {
        add("Cookie", cookie);
    }
    return lines;
}

}  // namespace tovalin::net
