/*
 * Answers each request of the sample site from a fixed route table in Respond, after logging it
 * and, while failFirst allows, failing it with 503 on purpose. Topic pages come from two
 * SampleTopic objects: a fixed sample, and a big one that /control/grow replaces with a larger
 * copy under bigLock_. Readers hold a shared_ptr, so a page being built keeps its version of the
 * topic alive. With the options set, pages after the first need a session cookie that only a first
 * page issues, and they can be slowed by delayMs. Separate mutexes guard the log file, the big
 * topic and the session set, each held only briefly.
 */
#include "tools/sample-site/sample_site.h"

#include <openssl/evp.h>

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "text/html_escape.h"
#include "tools/sample-site/announce_page.h"

namespace {

constexpr const char* kBigTopicTitle = "生成的大话题（基准测试用）";
// A topic grown while the site runs stays within the pages a command line may ask for.
constexpr int kMaxGrowth = 100000;

// Issued sessions are remembered up to this many; a long benchmark run then forgets the
// oldest ones wholesale instead of growing without bound.
constexpr size_t kMaxSessions = 100000;

// The lake of the sample posts, 240 x 90: sky #dff3f7, hills #6a9f7f, water #3f7fbf and a sun
// #f6d04d. A PNG, as the window and the e-book take only raster pictures (PNG, JPEG, GIF, WebP).
constexpr const char* kLakePngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAPAAAABaCAIAAAAJsExNAAACBklEQVR42u3bzU3DQBCA0emMCmiEJlIKpdACHVAE"
    "ElzhxMEgkIy9np8nfXc2O09Oshvi5fVdalPYAgEtAS0BLQEtoCWgJaAloCWgtb635/tNQKsJ5UtYA61zKS9mDbQW"
    "aV5jGmgBrYU9PN4+66F5gWmgC2hOaxpo7aGck/U+zWebBrqS5lSmgdYBmvOwBlrHUE5iGmgdqfly1kDrYMrXmgZa"
    "p2i+kLVjO51C+SrTQJe/G8us+RLWrr5r343l17x464AufDdWgvL6rfPz0T2Tprn0o3rWD/yr3I3VopyE9ax/wSp0"
    "j1BX84Qv2SlAt59NEsqjWEfdSdPMdArQE8aTVnN71tFgzCgzfQHoCeMppLnrMX90mjTKY01/vZboN2maR7HevIro"
    "OmmU25v+8SVE40nT3JX1L4uP9pOmuZPpP1ceE8aM8pzz0JgzaZonHIbGtOcWyoVY71hqDHxo0Zzf9O51xti3YJRz"
    "sv7nCmPyWzDNqUwfsrzwgZLmTgdH4dPk9wnxWvfUKGjeTIjU0qdGQbMWmz51MYGylrFesIygWQtML1tDoKxTWS/+"
    "60GzOn29DpTVqaBZbUHbDjUBbSPUB7RdUB/QtkBAS0BLQEtAC2ipB+i725PUJqAFtAS0BLQEtICWgJaAloCWgBbQ"
    "EtAS0BLQEtACWgJaAloCWgJaQEtAS0BLB/UBZNg2K/U4B5cAAAAASUVORK5CYII=";

// The output is sized at three bytes per four characters, the most the input can yield, and then
// cut to the real length below.
std::string LakePng() {
    const std::string base64(kLakePngBase64);
    std::string bytes(base64.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(base64.data()),
                                       static_cast<int>(base64.size()));
    // The block decoder counts the padding as zero bytes.
    const std::size_t padding = base64.size() - base64.find_last_not_of('=') - 1;
    // For example, 8 characters ending in one "=" give a length of 6 and a padding of 1, leaving 5
    // bytes.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

constexpr const char* kFaceSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">"
    "<rect width=\"48\" height=\"48\" rx=\"6\" fill=\"#e3e8ee\"/>"
    "<circle cx=\"24\" cy=\"18\" r=\"9\" fill=\"#9aa7b5\"/>"
    "<path d=\"M8 44 Q24 22 40 44 Z\" fill=\"#9aa7b5\"/></svg>";

SiteResponse Page(int status, std::string body) {
    SiteResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// The message goes in unescaped as both title and text, so callers pass only fixed text.
SiteResponse Simple(int status, const std::string& message) {
    return Page(status, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + message +
                            "</title></head><body><p>" + message + "</p></body></html>\n");
}

std::string Link(const std::string& address, const std::string& text) {
    return "<li><a href=\"" + address + "\">" + text + "</a></li>\n";
}

}  // namespace

// Members initialise in declaration order, so base_ is set before sample_ and big_ read it. The
// sample topic has 12 pages of 20 replies and an empty title, which SampleTopic replaces with its
// default. When a request log is named, it is opened for appending, and a failed open throws
// instead of running without the log.
SampleSite::SampleSite(const SiteOptions& options, std::string base)
    : options_(options),
      base_(std::move(base)),
      sample_(TopicShape{kSampleTopicId, 12, 20, ""}, base_),
      big_(std::make_shared<const SampleTopic>(
          TopicShape{kBigTopicId, options.bigPages, options.bigRepliesPerPage, kBigTopicTitle},
          base_)),
      failuresLeft_(options.failFirst) {
    if (!options_.requestLog.empty()) {
        log_ = std::fopen(options_.requestLog.c_str(), "a");
        if (log_ == nullptr) {
            throw std::runtime_error("cannot write the request log " + options_.requestLog);
        }
    }
}

SampleSite::~SampleSite() {
    if (log_ != nullptr) {
        std::fclose(log_);
    }
}

// The pointer is copied under bigLock_, so a concurrent Grow cannot swap it mid-read; the copy
// keeps this version alive after later growth.
std::shared_ptr<const SampleTopic> SampleSite::BigTopicPages() const {
    std::lock_guard<std::mutex> guard(bigLock_);
    return big_;
}

// Writes one "METHOD target" line per request and flushes it at once, so the log can be read while
// the site runs; logLock_ keeps lines from different threads whole.
void SampleSite::Log(const SiteRequest& request) {
    if (log_ == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> guard(logLock_);
    std::fprintf(log_, "%s %s\n", request.method.c_str(), request.target.c_str());
    std::fflush(log_);
}

// pages must be a whole decimal int; text such as "5x", an empty value or an out-of-range number
// leaves 0, which is refused with 400.
SiteResponse SampleSite::Grow(const SiteRequest& request) {
    int pages = 0;
    if (const auto value = request.QueryValue("pages")) {
        const auto [ptr, ec] = std::from_chars(value->data(), value->data() + value->size(), pages);
        if (ec != std::errc() || ptr != value->data() + value->size()) {
            pages = 0;
        }
    }
    std::lock_guard<std::mutex> guard(bigLock_);
    // Comparing against kMaxGrowth minus the current size cannot overflow the way adding could. At
    // 50 pages, pages=10 grows the topic to 60, and pages=99951 is refused.
    if (pages < 1 || pages > kMaxGrowth - big_->Pages()) {
        return Simple(400,
                      "pages=N, from 1 up to a topic of " + std::to_string(kMaxGrowth) + " pages");
    }
    // A new immutable topic replaces the old one and keeps the replies per page, so pages already
    // handed out stay consistent.
    big_ = std::make_shared<const SampleTopic>(
        TopicShape{kBigTopicId, big_->Pages() + pages, big_->RepliesPerPage(), kBigTopicTitle},
        base_);
    return Page(200, "pages: " + std::to_string(big_->Pages()) + "\n");
}

SiteResponse SampleSite::Respond(const SiteRequest& request) {
    Log(request);
    // The load skips the decrement once failures are used up. fetch_sub returning a positive value
    // means this request took one of the remaining failures, so failFirst=2 fails exactly two
    // requests even under concurrency.
    if (failuresLeft_.load() > 0 && failuresLeft_.fetch_sub(1) > 0) {
        return Simple(503, "服务暂时不可用 (sample site: failing on purpose)");
    }
    if (request.method != "GET" && request.method != "HEAD") {
        SiteResponse response = Simple(405, "Method Not Allowed");
        response.headers.emplace_back("Allow", "GET, HEAD");
        return response;
    }
    const std::string& path = request.path;
    if (path == "/") {
        return Page(200,
                    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                    "<title>澜页样例站</title></head><body><h1>澜页样例站</h1><ul>\n" +
                        Link(sample_.PageAddress(0), "样例话题（12 页）") +
                        Link(BigTopicPages()->PageAddress(0), "生成的大话题") +
                        Link(base_ + "/blog/post/announce.html", "公告页") +
                        "</ul></body></html>\n");
    }
    if (path == "/group/topic/" + std::to_string(kSampleTopicId) + "/") {
        return TopicPage(sample_, request);
    }
    if (path == "/group/topic/" + std::to_string(kBigTopicId) + "/") {
        return TopicPage(*BigTopicPages(), request);
    }
    if (path == "/control/grow") {
        return Grow(request);
    }
    if (path == "/blog/post/announce.html") {
        return Page(200, AnnouncementPageHtml(base_));
    }
    if (path == "/blog/post/announce-current.html") {
        return Page(200, AnnouncementPageHtml(base_, kRunningVersion));
    }
    // Any other path equal to an announcement record's address, relative to base_, gets a
    // placeholder page titled after the record.
    for (const AnnouncementRecord& record : AnnouncementRecords(base_)) {
        if (record.address == base_ + path && path != "/group/topic/1001/") {
            return Page(200, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                                 record.title + "</title></head><body><h1>" + record.title +
                                 "</h1><p>澜页样例站的公告正文。</p></body></html>\n");
        }
    }
    // A size above 9 means at least one character between the slashes; for example,
    // "/people/qingxi/" yields "qingxi".
    if (path.rfind("/people/", 0) == 0 && path.size() > 9 && path.back() == '/') {
        // The request's own text goes back into the page only escaped.
        const std::string slug = HtmlEscape(path.substr(8, path.size() - 9));
        return Page(200, "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + slug +
                             "</title></head><body><h1>" + slug +
                             "</h1><p>这个人很懒，什么也没有写。</p></body></html>\n");
    }
    if (path == "/img/lake.png") {
        // The picture is decoded on first use and kept; C++ initialises a function-local static
        // once, even for concurrent first calls.
        static const std::string lake = LakePng();
        SiteResponse response = Page(200, lake);
        response.contentType = "image/png";
        return response;
    }
    if (path == "/img/face.svg") {
        SiteResponse response = Page(200, kFaceSvg);
        response.contentType = "image/svg+xml";
        return response;
    }
    return Simple(404, "Not Found");
}

// A start that is not a whole number, or that is negative, unaligned or past the last page, gives
// 404; a request with no start gets the first page. In the sample topic, start=40 is the third
// page and start=45 is 404.
SiteResponse SampleSite::TopicPage(const SampleTopic& topic, const SiteRequest& request) {
    int page = 0;
    if (const auto start = request.QueryValue("start")) {
        long value = -1;
        const auto [ptr, ec] = std::from_chars(start->data(), start->data() + start->size(), value);
        if (ec != std::errc() || ptr != start->data() + start->size()) {
            value = -1;
        }
        page = topic.PageForStart(value);
        if (page < 0) {
            return Simple(404, "Not Found");
        }
    }
    // The first page stays open so a client can obtain a session before asking for later ones.
    if (page > 0 && options_.requireCookie && !KnownSession(request)) {
        return Simple(403, "需要先打开话题的第一页 (sample site: cookie required)");
    }
    if (page > 0 && options_.delayMs > 0) {
        // A slow site keeps a load running long enough to act on the window meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.delayMs));
    }
    SiteResponse response = Page(200, topic.PageHtml(page));
    // The cookie is set only on a first page and only when no known session came with the request,
    // so a client keeps one session across the topic.
    if (page == 0 && !KnownSession(request)) {
        response.headers.emplace_back(
            "Set-Cookie", std::string(kSessionCookie) + "=" + IssueSession() + "; path=/");
    }
    return response;
}

// When the set is full it is emptied, so every earlier session becomes unknown at once.
std::string SampleSite::IssueSession() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::lock_guard<std::mutex> guard(sessionsLock_);
    if (sessions_.size() >= kMaxSessions) {
        sessions_.clear();
    }
    // The counter changes on every call under the lock, so sessions issued at the same clock
    // reading still differ.
    const unsigned long long mixed =
        (static_cast<unsigned long long>(now) * 0x9E3779B97F4A7C15ULL) ^ ++sessionCounter_;
    char text[17];
    static const char digits[] = "0123456789abcdef";
    // The 64-bit value becomes 16 lowercase hex digits, most significant nibble first.
    for (int i = 0; i < 16; ++i) {
        text[i] = digits[(mixed >> (60 - 4 * i)) & 15];
    }
    text[16] = '\0';
    sessions_.insert(text);
    return text;
}

// True only when the cookie is present and its value was issued and not yet dropped by the
// clearing in IssueSession.
bool SampleSite::KnownSession(const SiteRequest& request) {
    const auto value = request.CookieValue(kSessionCookie);
    if (!value) {
        return false;
    }
    std::lock_guard<std::mutex> guard(sessionsLock_);
    return sessions_.count(*value) != 0;
}
