#include "worker/page_fetch.h"

#include "net/net_exceptions.h"
#include "net/net_http.h"

TPageBody GetPage(tovalin::net::TNetCustomHTTP& http, const std::string& address) {
    std::string body = http.Get(address);
    return {std::move(body), http.BodyCutShort()};
}

std::string DescribeCurrentError() {
    try {
        throw;
    } catch (const ENetException& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

TFetchResult FetchWithRetries(const TPageGetter& get, const std::function<std::string()>& address) {
    TFetchResult result;
    for (int attempt = 0; attempt <= kMaxRepeats; ++attempt) {
        try {
            result.Address = address();
            TPageBody page = get(result.Address);
            result.Body = std::move(page.Bytes);
            result.CutShort = page.CutShort;
            result.Reason.clear();
            return result;
        } catch (const ELoadStopped&) {
            throw;
        } catch (...) {
            // A failed try only counts; the caller decides what giving up means.
            result.Reason = DescribeCurrentError();
        }
    }
    return result;
}
