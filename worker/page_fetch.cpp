/*
 * GetPage joins one client GET with its cut-short flag; FetchWithRetries runs a getter up to
 * kMaxRepeats + 1 times under an optional TDeadlineWatch, and DescribeCurrentError turns the last
 * caught exception into the reason text.
 */
#include "worker/page_fetch.h"

#include "net/net_exceptions.h"
#include "net/net_http.h"

TPageBody GetPage(tovalin::net::TNetCustomHTTP& http, const std::string& address) {
    std::string body = http.Get(address);
    return {std::move(body), http.BodyCutShort()};
}

std::string DescribeCurrentError() {
    try {
        // Rethrows the exception in flight so it can be sorted by type, so this must be called
        // from inside a catch block.
        throw;
    } catch (const ENetException& e) {
        return std::string(e.ClassName()) + ": " + e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

TFetchResult FetchWithRetries(const TPageGetter& get, const std::function<std::string()>& address,
                              const TPageWait& wait) {
    TFetchResult result;
    std::optional<TDeadlineWatch> watch;
    if (wait.Limit.count() > 0) {
        watch.emplace(wait.Limit, wait.Interrupt);
    }
    const auto timeUp = [&] { return watch && watch->Passed(); };
    // With kMaxRepeats at 10 this allows attempts 0 to 10, eleven tries in all, and checks the
    // deadline before each one.
    for (int attempt = 0; attempt <= kMaxRepeats && !timeUp(); ++attempt) {
        try {
            if (wait.TryStarted) {
                wait.TryStarted(attempt + 1);
            }
            result.Address = address();
            TPageBody page = get(result.Address);
            result.Body = std::move(page.Bytes);
            result.CutShort = page.CutShort;
            result.Reason.clear();
            return result;  // a body that came whole is taken, even right at the limit
        } catch (const ELoadStopped&) {
            throw;
        } catch (...) {
            // A failed try only counts; the caller decides what giving up means.
            result.Reason = DescribeCurrentError();
        }
    }
    // Reached only after every try failed; a passed deadline replaces the last try's reason, so a
    // 30000 ms limit reads "no answer within 30 s".
    if (timeUp()) {
        result.Reason = std::string(kPageWaitExceeded) + ": no answer within " +
                        std::to_string(wait.Limit.count() / 1000) + " s";
    }
    return result;
}
