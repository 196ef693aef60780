#pragma once
// Fetching one picture of a post with the program's own client: the trust, the redirects and the
// waits of a page load (the caller sets the client up for reading), the body bounded to one
// picture's size and the type taken from the bytes. One try: a picture is not worth the repeats
// of a page, and the view asks again the next time the post is shown.

#include <chrono>
#include <string>

namespace tovalin::net {
class TNetCustomHTTP;
}

struct TPictureFetch {
    std::string Bytes;      // the picture, when it was taken
    std::string MediaType;  // from the bytes: "image/png", "image/jpeg", "image/gif", "image/webp"
    std::string Problem;    // why there is no picture; empty when there is one
    // The whole wait ran out and the client was aborted: it cannot be used again.
    bool ClientSpent = false;
};

// GETs `address` (http or https only: any other address is refused before a request) with
// `http`, whose MaxBodySize is set to the bound of one picture. With a nonzero `limit`, the try
// is ended from outside once that much time has passed, however the server trickles its bytes.
TPictureFetch FetchPicture(tovalin::net::TNetCustomHTTP& http, const std::string& address,
                           std::chrono::milliseconds limit);

// Whether the address is one the program fetches pictures from (http or https, any case).
bool IsPictureWebAddress(const std::string& address);
