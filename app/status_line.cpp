/*
 * TReadingStatus gathers events from a load and from a stored topic's refresh into plain fields.
 * Text then joins the parts that apply, in a fixed order, with a full-width space between them.
 * FailureWords and FailureAdvice both split a reason "ClassName: message" at the first ": " and
 * choose by the class name. Where it matters, they read a socket code or an HTTP status out of the
 * message.
 */
#include "app/status_line.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "worker/page_wait.h"

namespace {

// Winsock numbering, as the network layer reports them.
constexpr int kHostNotFound = 11001;
constexpr int kConnectionRefused = 10061;
constexpr int kTimedOut = 10060;
constexpr int kHostUnreachable = 10065;

std::string Number(int n) {
    return std::to_string(n);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The socket error's code from "Socket Error # 10061\r\n...", or 0.
int SocketCode(std::string_view message) {
    constexpr std::string_view kMark = "Socket Error # ";
    const std::size_t at = message.find(kMark);
    if (at == std::string_view::npos) {
        return 0;
    }
    // At most 8 characters after the mark are read; atoi stops at the first non-digit, so
    // "10061\r\n" gives 10061, and no digits there gives 0.
    return std::atoi(std::string(message.substr(at + kMark.size(), 8)).c_str());
}

// A load's wait is shown once it is this long: a page that comes at once needs no clock.
constexpr int kShowWaitAfterSeconds = 3;

constexpr const char* kCheckAddress = "检查地址后按 Enter 重试";
constexpr const char* kTryLater = "稍后按 Enter 重试";
constexpr const char* kPrivateCertificate = "这个网站的证书不受信任：见 README 的私有证书一节";

// "ClassName: message" split in two.
std::pair<std::string_view, std::string_view> SplitReason(const std::string& reason) {
    const std::size_t colon = reason.find(": ");
    if (colon == std::string::npos) {
        // With no ": " the whole reason is the name and the message is empty, so a bare class name
        // still matches below.
        return {reason, {}};
    }
    return {std::string_view(reason).substr(0, colon), std::string_view(reason).substr(colon + 2)};
}

// The status code of a status line "HTTP/1.1 404 Not Found", or 0.
int StatusCode(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    // The three characters after the first space are read: "HTTP/1.1 404 Not Found" gives "404",
    // hence 404.
    return std::atoi(std::string(statusLine.substr(space + 1, 3)).c_str());
}

}  // namespace

std::string FailureWords(const std::string& reason) {
    const auto [name, message] = SplitReason(reason);
    if (name == "ENetSocketError") {
        switch (const int code = SocketCode(message)) {
            case kHostNotFound:
                return "找不到主机";
            case kConnectionRefused:
                return "连接被拒绝";
            case kTimedOut:
                return "连接超时";
            case kHostUnreachable:
                return "无法到达主机";
            default:
                // Any other nonzero socket code is appended by number; when no code was found, the
                // plain words stand alone.
                return code != 0 ? "网络错误 " + Number(code) : "网络错误";
        }
    }
    // This check must come before the ENetTLS prefix check below, since the name also starts with
    // that prefix; in the other order, a certificate failure would read as a failed secure
    // connection.
    if (name == "ENetTLSCertificateError") {
        return "证书不被信任";
    }
    if (StartsWith(name, "ENetTLS")) {
        return "安全连接失败";
    }
    if (name == "ENetRedirectError") {
        return "重定向被拒绝";
    }
    if (name == "ENetHTTPProtocolException") {
        const int code = StatusCode(message);
        return code != 0 ? "服务器回应 HTTP " + Number(code) : "服务器回应出错";
    }
    if (name == "ENetIOHandlerPropInvalid") {
        return "不支持 https 地址";
    }
    if (name == "EConvertError" || name == "ENetUnknownProtocol") {
        return "地址无效";
    }
    if (name == "ENetReadTimeout" || name == kPageWaitExceeded) {
        return "服务器无响应";
    }
    return "网络错误";
}

std::string FailureAdvice(const std::string& reason) {
    const auto [name, message] = SplitReason(reason);
    if (name == "ENetTLSCertificateError") {
        return kPrivateCertificate;
    }
    // Only a 4xx status blames the address: a 404 advises checking it, while a 503 advises trying
    // later.
    const int status = name == "ENetHTTPProtocolException" ? StatusCode(message) : 0;
    const bool addressAtFault =
        (name == "ENetSocketError" && SocketCode(message) == kHostNotFound) ||
        name == "EConvertError" || name == "ENetUnknownProtocol" ||
        name == "ENetIOHandlerPropInvalid" || name == "ENetRedirectError" ||
        (status >= 400 && status < 500);
    return addressAtFault ? kCheckAddress : kTryLater;
}

// Resets every field to its default, including resumeAt_ back to -2 and all refresh state, and
// then marks the load as running.
void TReadingStatus::LoadStarted() {
    *this = TReadingStatus();
    loading_ = true;
}

void TReadingStatus::PageFetched() {
    ++pagesDone_;
    attempt_ = 1;
    waited_ = 0;
}

void TReadingStatus::TryStarted(int attempt) {
    attempt_ = attempt;
}

void TReadingStatus::Waited(int seconds, int limitSeconds) {
    waited_ = seconds;
    waitLimit_ = limitSeconds;
}

void TReadingStatus::ResumeOffered(int postIndex) {
    resumeAt_ = postIndex;
}

void TReadingStatus::SaveFailed() {
    saveFailed_ = true;
}

void TReadingStatus::PageGaveUp(const std::string& reason) {
    // Only the first page that gives up is put into words; later ones still count as done, so page
    // numbers stay right.
    if (failure_.empty()) {
        firstPageFailed_ = pagesDone_ == 0;
        // pagesDone_ counts the pages before this one, so with 2 done the failed page is named
        // page 3; a failed first page gets no page number.
        failure_ = (pagesDone_ == 0 ? std::string() : "第 " + Number(pagesDone_ + 1) + " 页") +
                   "载入失败：" + FailureWords(reason) + "　" + FailureAdvice(reason);
    }
    ++pagesDone_;
    attempt_ = 1;
    waited_ = 0;
}

void TReadingStatus::PageMalformed() {
    ++pagesMalformed_;
}

void TReadingStatus::PageCutShort() {
    ++pagesCutShort_;
}

void TReadingStatus::OpeningShown(bool topicFound) {
    opening_ = true;
    postIndex_ = -1;
    // A first page that gave up says so already; an empty page is no topic either way.
    notATopic_ = !topicFound && failure_.empty();
}

bool TReadingStatus::FoundNothing() const {
    return notATopic_ || firstPageFailed_;
}

void TReadingStatus::LoadEnded() {
    loading_ = false;
}

void TReadingStatus::Showing(int postIndex, int listCount) {
    // endReached_ is cleared only when the post or the list length changes, so a repeated Showing
    // of the same post keeps the end notice.
    if (postIndex != postIndex_ || listCount != listCount_) {
        endReached_ = false;
    }
    opening_ = true;
    postIndex_ = postIndex;
    listCount_ = listCount;
}

void TReadingStatus::EndReached() {
    endReached_ = true;
}

void TReadingStatus::StoredShown(const std::string& when) {
    storedAt_ = when;
    refreshing_ = true;
    gained_ = -1;
    refreshFailure_.clear();
}

void TReadingStatus::RefreshGained(int gained) {
    refreshing_ = false;
    gained_ = gained;
    storedAt_.clear();  // what is shown is the site's topic as it is now
}

void TReadingStatus::RefreshFailed(const std::string& reason) {
    refreshing_ = false;
    refreshFailure_ = "更新失败：" + FailureWords(reason);
}

void TReadingStatus::RefreshFoundNoTopic() {
    refreshing_ = false;
    refreshFailure_ = "更新失败：这个地址已不是话题页面";
}

void TReadingStatus::RefreshPaused(const std::string& when) {
    refreshing_ = false;
    refreshFailure_ = "网站要求暂停访问，" + when + " 后再检查新帖";
}

std::string TReadingStatus::Text() const {
    constexpr std::string_view kGap = "　";
    std::string text;
    const auto add = [&](const std::string& part) {
        if (!text.empty()) {
            text += kGap;
        }
        text += part;
    };
    // resumeAt_ counts from the first post after the opening one, and the opening post is number
    // 1, so an offer at -1 reads post 1 and an offer at 0 reads post 2.
    if (resumeAt_ >= -1) {
        add("按 Enter 从第 " + Number(resumeAt_ + 2) + " 帖继续");
    }
    if (notATopic_) {
        add(std::string("此页不是话题页面　") + kCheckAddress);
    } else if (opening_ && !firstPageFailed_) {
        // The opening post counts as the first.
        add("第 " + Number(postIndex_ + 2) + " / " + Number(listCount_ + 1) + " 帖");
    }
    if (endReached_) {
        add(loading_ ? "已是目前最后一帖" : "已是最后一帖");
    }
    if (!failure_.empty()) {
        add(failure_);
    }
    if (pagesMalformed_ > 0) {
        add(Number(pagesMalformed_) + " 页内容异常，未收全");
    }
    if (pagesCutShort_ > 0) {
        add(Number(pagesCutShort_) + " 页传输中断，未收全");
    }
    // The loading part is dropped once a page gave up or the page is no topic, since those parts
    // already say how the load went.
    if (loading_ && failure_.empty() && !notATopic_) {
        std::string loading = "正在载入第 " + Number(pagesDone_ + 1) + " 页…";
        std::string detail;
        if (attempt_ > 1) {
            detail = "第 " + Number(attempt_) + " 次尝试";
        }
        // The wait shows only from kShowWaitAfterSeconds on and only with a known limit: having
        // waited 5 of 30 seconds shows both numbers, while 2 seconds shows nothing.
        if (waited_ >= kShowWaitAfterSeconds && waitLimit_ > 0) {
            detail += (detail.empty() ? "" : "，") + std::string("已等 ") + Number(waited_) +
                      " 秒（最长 " + Number(waitLimit_) + " 秒）";
        }
        add(loading + detail);
    }
    if (!storedAt_.empty()) {
        add("保存的副本（" + storedAt_ + "）");
    }
    if (refreshing_) {
        add("正在检查新帖…");
    }
    if (!refreshFailure_.empty()) {
        add(refreshFailure_);
    }
    // gained_ of -1 means no refresh came back, so neither a count of new posts nor "no new posts"
    // is said.
    if (gained_ > 0) {
        add("新 " + Number(gained_) + " 帖");
    } else if (gained_ == 0) {
        add("没有新帖");
    }
    if (saveFailed_) {
        add("阅读位置未能保存");
    }
    return text;
}
