// The pictures of stored topics: kept beside their topic in the library's file, gone with it, and
// fetched for the window by the keeper with the program's own client against a loopback server
// whose authority is trusted only through SSL_CERT_FILE.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "library/library.h"
#include "library/library_file.h"
#include "library/library_pictures.h"
#include "library/picture_keeper.h"
#include "tests/library/tool_run.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_tls.h"
#include "text/picture_type.h"

namespace {

using namespace std::chrono_literals;
using tovalin::test::FreshFolder;
using tovalin::test::HttpResponse;
using tovalin::test::HttpResponseWithLength;
using tovalin::test::LoopbackServer;
using tovalin::test::ServerConnection;

// A transparent 1x1 GIF: NUL bytes included, as in every real picture.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
    "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;",
    43);

constexpr const char* kTopic = "https://site.test/topic/1/";

TFirstPage First(const std::string& address) {
    TFirstPage first;
    first.TypedAddress = address;
    first.Key = address;
    first.PageAddress = address;
    first.Title = "话题";
    first.StarterName = "楼主";
    first.FirstPost = "<p>一楼</p>";
    return first;
}

std::int64_t CountPictures(TLibrary& library) {
    return library.Db().Integer("SELECT count(*) FROM picture");
}

TEST(LibraryPictures, KeptBesideTheirTopicCountedInTheLimitAndGoneWithTheirTopic) {
    TLibrary library(OpenLibrary(FreshFolder("pictures") + "/library.sqlite3").Db);
    const std::int64_t kept = library.StoreFirstPage(First(kTopic), nullptr, false);
    const std::int64_t other =
        library.StoreFirstPage(First("https://site.test/topic/2/"), nullptr, false);
    const std::int64_t removed =
        library.StoreFirstPage(First("https://site.test/topic/3/"), nullptr, false);
    const std::string address = "https://img.test/a.gif";
    StorePicture(library, kept, address, "image/gif", kGif);
    StorePicture(library, removed, address, "image/gif", kGif);
    const auto stored = StoredPicture(library, kept, address);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Bytes, kGif);
    EXPECT_EQ(stored->MediaType, "image/gif");
    EXPECT_FALSE(StoredPicture(library, other, address));  // keyed by the topic too
    EXPECT_THROW(StorePicture(library, kept, "https://img.test/big.png", "image/png",
                              std::string(kMaxPictureBytes + 1, 'x')),
                 std::invalid_argument);

    library.Remove(removed);
    EXPECT_FALSE(StoredPicture(library, removed, address));
    EXPECT_EQ(CountPictures(library), 1);

    // A large picture of another topic counts toward the limit: storing the next picture of the
    // topic being read drops that topic, its picture with it.
    const std::int64_t before = library.UsedBytes();
    StorePicture(library, other, "https://img.test/large.gif", "image/gif",
                 kGif + std::string(3u << 20, '\0'));
    EXPECT_GE(library.UsedBytes() - before, std::int64_t{3} << 20);
    library.SetLimitBytes(library.UsedBytes() - (std::int64_t{1} << 20));
    StorePicture(library, kept, "https://img.test/b.gif", "image/gif", kGif);
    EXPECT_FALSE(library.Topic(other));
    EXPECT_TRUE(library.Topic(kept));
    EXPECT_EQ(CountPictures(library), 2);
}

// A TLS site with a throwaway authority, trusted only through SSL_CERT_FILE while it lives.
class PictureSite {
  public:
    explicit PictureSite(LoopbackServer::Handler handler)
        : certificate_(ca_.Issue("site", {{"localhost"}, {"127.0.0.1"}})),
          trust_(ca_.CertFile()),
          server_(std::move(handler), 20s, tovalin::test::MakeServerContext(certificate_)) {}

    LoopbackServer& Server() { return server_; }
    std::string Url(const std::string& path) const { return server_.Url(path); }

  private:
    tovalin::test::TestCA ca_;
    tovalin::test::TestCertificate certificate_;
    tovalin::test::TrustOnly trust_;
    LoopbackServer server_;
};

LoopbackServer::Handler Pictures() {
    return tovalin::test::SiteHandler({
        {"/a.gif", HttpResponseWithLength(200, {{"Content-Type", "image/gif"}}, kGif)},
        {"/moved", HttpResponseWithLength(302, {{"Location", "/a.gif"}}, "")},
        {"/fake.png", HttpResponseWithLength(200, {{"Content-Type", "image/png"}},
                                             "<html><body>not a picture</body></html>")},
        {"/drawing.svg",
         HttpResponseWithLength(200, {{"Content-Type", "image/svg+xml"}},
                                "<svg xmlns=\"http://www.w3.org/2000/svg\"><script/></svg>")},
        {"/poster.gif", HttpResponseWithLength(200, {{"Content-Type", "image/gif"}},
                                               kGif + std::string(kMaxPictureBytes, 'x'))},
    });
}

TEST(PictureKeeper, TakesAPictureByItsBytesWithTheClientsTrustAndRedirects) {
    PictureSite site(Pictures());
    TPictureKeeper keeper({}, TLoadWaits{});
    const struct {
        std::string address;
        const char* problem;  // nullptr: the picture is taken
    } cases[] = {
        {site.Url("/a.gif"), nullptr},
        {site.Url("/moved"), nullptr},
        {site.Url("/fake.png"), "not a PNG, JPEG, GIF or WebP picture"},
        {site.Url("/drawing.svg"), "not a PNG, JPEG, GIF or WebP picture"},
        {site.Url("/poster.gif"), "too large"},
        {site.Url("/gone.gif"), "404"},
        {"ftp://127.0.0.1:" + std::to_string(site.Server().port()) + "/a.gif", "not a web address"},
        {"file:///etc/passwd", "not a web address"},
    };
    for (const auto& c : cases) {
        const TPictureFetch picture = keeper.Picture(kTopic, c.address);
        if (c.problem == nullptr) {
            EXPECT_EQ(picture.Problem, "") << c.address;
            EXPECT_EQ(picture.Bytes, kGif) << c.address;
            EXPECT_EQ(picture.MediaType, "image/gif") << c.address;
        } else {
            EXPECT_NE(picture.Problem.find(c.problem), std::string::npos)
                << c.address << ": " << picture.Problem;
            EXPECT_TRUE(picture.Bytes.empty()) << c.address;
        }
    }
    // Every web address once (the redirect twice); the others never reach a host.
    EXPECT_EQ(site.Server().RequestCount(), 7u);
}

TEST(PictureKeeper, APictureOfAStoredTopicIsFetchedOnceThenServedFromTheLibraryOffline) {
    const std::string path = FreshFolder("keeper") + "/library.sqlite3";
    {
        TLibrary library(OpenLibrary(path).Db);
        library.StoreFirstPage(First(kTopic), nullptr, false);
    }
    std::string address;
    {
        PictureSite site(Pictures());
        address = site.Url("/a.gif");
        TPictureKeeper keeper(path, TLoadWaits{});
        EXPECT_EQ(keeper.Picture(kTopic, address).Bytes, kGif);
        EXPECT_EQ(keeper.Picture(kTopic, address).Bytes, kGif);
        EXPECT_EQ(site.Server().RequestCount(), 1u);
        // A topic the library does not know gets its picture, kept nowhere.
        EXPECT_EQ(keeper.Picture("https://site.test/unknown/", address).Bytes, kGif);
        EXPECT_EQ(site.Server().RequestCount(), 2u);
    }
    // The server and its authority are gone: the next run shows the kept picture all the same.
    TPictureKeeper keeper(path, TLoadWaits{});
    const TPictureFetch offline = keeper.Picture(kTopic, address);
    EXPECT_EQ(offline.Problem, "");
    EXPECT_EQ(offline.Bytes, kGif);
    EXPECT_EQ(offline.MediaType, "image/gif");
    EXPECT_NE(keeper.Picture("https://site.test/unknown/", address).Problem, "");
    TLibrary library(OpenLibrary(path).Db);
    EXPECT_EQ(CountPictures(library), 1);
}

// The opening post is shown before its load has stored the first page: its picture waits for the
// topic and is kept once the topic is there.
TEST(PictureKeeper, APictureFetchedBeforeItsTopicWasStoredIsKeptWhenTheTopicArrives) {
    const std::string path = FreshFolder("early") + "/library.sqlite3";
    TLibrary library(OpenLibrary(path).Db);
    PictureSite site(Pictures());
    TPictureKeeper keeper(path, TLoadWaits{});
    const std::string address = site.Url("/a.gif");
    EXPECT_EQ(keeper.Picture(kTopic, address).Bytes, kGif);
    const std::int64_t id = library.StoreFirstPage(First(kTopic), nullptr, false);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<TStoredPicture> stored;
    while (!(stored = StoredPicture(library, id, address)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(stored) << "the picture was not kept once its topic was stored";
    EXPECT_EQ(stored->Bytes, kGif);
    EXPECT_EQ(site.Server().RequestCount(), 1u);
}

// A picture that shows twice in a post is asked for twice at once; the host is asked once.
// The server holds its answer until a second request comes (which would be the fault) or a
// second has passed.
TEST(PictureKeeper, OnePictureAskedForTwiceAtOnceIsFetchedOnce) {
    std::atomic<LoopbackServer*> self{nullptr};
    PictureSite site([&self](ServerConnection& conn) {
        while (!conn.ReadRequestHead().empty()) {
            if (self.load() != nullptr) {
                (void)self.load()->WaitForRequests(2, 1s);
            }
            conn.Send(HttpResponseWithLength(200, {{"Content-Type", "image/gif"}}, kGif));
        }
    });
    self = &site.Server();
    TPictureKeeper keeper({}, TLoadWaits{});
    const std::string address = site.Url("/twice.gif");
    TPictureFetch first;
    std::thread other([&] { first = keeper.Picture(kTopic, address); });
    const TPictureFetch second = keeper.Picture(kTopic, address);
    other.join();
    EXPECT_EQ(first.Bytes, kGif);
    EXPECT_EQ(second.Bytes, kGif);
    EXPECT_EQ(site.Server().RequestCount(), 1u);
}

TEST(PictureKeeper, AStalledHostIsGivenUpOnByThePagesWaitOrAtOnceByStop) {
    // Answers with a length it never sends, one byte at a time: no read ever waits long.
    PictureSite site([](ServerConnection& conn) {
        if (conn.ReadRequestHead().empty()) {
            return;
        }
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nGIF89a");
        while (!conn.Stopping() && conn.Send("x")) {
            conn.Pause(100ms);
        }
    });
    TLoadWaits waits;
    waits.Page = 1s;
    TPictureKeeper bounded({}, waits);
    EXPECT_NE(bounded.Picture(kTopic, site.Url("/slow.gif")).Problem.find("EPageWaitExceeded"),
              std::string::npos);

    TPictureKeeper keeper({}, TLoadWaits{});
    TPictureFetch stopped;
    std::thread fetch([&] { stopped = keeper.Picture(kTopic, site.Url("/slow.gif")); });
    ASSERT_TRUE(site.Server().WaitForRequests(2, 10s));
    keeper.Stop();
    fetch.join();
    EXPECT_NE(stopped.Problem, "");
    EXPECT_EQ(keeper.Picture(kTopic, site.Url("/slow.gif")).Problem, "the window is closing");
}

}  // namespace
