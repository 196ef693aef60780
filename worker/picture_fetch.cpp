/*
 * FetchPicture refuses non-web addresses, caps the client's body size and arms an optional
 * deadline that aborts the client. It then makes one GET and reports one problem, in order:
 * deadline, request error, short body, then the picture check.
 */
#include "worker/picture_fetch.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>

#include "net/net_http.h"
#include "text/picture_type.h"
#include "worker/page_wait.h"

bool IsPictureWebAddress(const std::string& address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return (scheme == "http" || scheme == "https") && address.compare(colon, 3, "://") == 0;
}

TPictureFetch FetchPicture(tovalin::net::TNetCustomHTTP& http, const std::string& address,
                           std::chrono::milliseconds limit) {
    TPictureFetch fetched;
    if (!IsPictureWebAddress(address)) {
        fetched.Problem = "not a web address";
        return fetched;
    }
    http.MaxBodySize = kMaxPictureBytes;
    std::optional<TDeadlineWatch> watch;
    if (limit.count() > 0) {
        watch.emplace(limit, [&http] { http.Abort(); });
    }
    std::string bytes;
    try {
        bytes = http.Get(address);
    } catch (const std::exception& e) {
        fetched.Problem = e.what();  // as a warning names it: "HTTP/1.1 404 Not Found"
    }
    // Checked before the request's own error, so a try that ran out of time reports the deadline
    // and marks the client spent, whatever Get returned or threw.
    if (watch && watch->Passed()) {
        fetched.ClientSpent = true;
        fetched.Problem = std::string(kPageWaitExceeded) + ": no answer within " +
                          std::to_string(limit.count() / 1000) + " s";
        return fetched;
    }
    if (!fetched.Problem.empty()) {
        return fetched;
    }
    if (http.BodyCutShort()) {
        fetched.Problem = "the picture came cut short";
        return fetched;
    }
    fetched.Problem = PictureRefusal(bytes);
    if (fetched.Problem.empty()) {
        // The sniff result is dereferenced unchecked, so this step depends on an empty refusal
        // meaning SniffPictureType found a type.
        fetched.MediaType = std::string(SniffPictureType(bytes)->MediaType);
        fetched.Bytes = std::move(bytes);
    }
    return fetched;
}
