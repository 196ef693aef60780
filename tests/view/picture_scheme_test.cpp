// The view's pictures through the program's own scheme: the address that carries a picture, the
// page's picture sources rewritten to it, and a shown post whose picture comes from a TLS
// loopback server trusted only through SSL_CERT_FILE, then from the library with the server gone.
#include "view/picture_scheme.h"

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/library_file.h"
#include "library/picture_keeper.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_tls.h"
#include "tests/view/view_rendering.h"
#include "view/markup_guard.h"
#include "view/web_browser.h"

namespace {

using namespace std::chrono_literals;
using tovalin::test::HttpResponseWithLength;
using tovalin::test::LoopbackServer;
using view_test::Evaluate;
using view_test::RenderPost;

const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
    "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;",
    43);

TEST(PictureSchemeAddress, CarriesTheTopicAndThePictureWhateverTheyHold) {
    const struct {
        std::string topic;
        std::string address;
    } cases[] = {
        {"https://site.test/topic/1/", "https://img.test/a.png"},
        {"", "http://img.test/a,b.png?x=1&y=%2C#frag"},
        {"https://site.test/t?id=7,8", "https://img.test/%E5%9B%BE %zz/\xE5\x9B\xBE.gif"},
    };
    for (const auto& c : cases) {
        const QUrl url = PictureSchemeAddress(c.topic, c.address);
        EXPECT_EQ(url.scheme(), QLatin1String(kPictureScheme));
        // As the engine hands it back: read again from its text.
        const auto request = PictureSchemeRequest(QUrl(url.toString(QUrl::FullyEncoded)));
        ASSERT_TRUE(request) << c.address;
        EXPECT_EQ(request->Topic, c.topic);
        EXPECT_EQ(request->Address, c.address);
    }
    // Addresses this run did not write: without its secret, with another, or malformed.
    const QByteArray written =
        PictureSchemeAddress("https://site.test/", "https://img.test/a.png").toEncoded();
    const QByteArray secret = written.sliced(written.indexOf(':') + 1, 32);
    const QByteArray others[] = {
        "https://img.test/a.png",
        "tovalin-picture:no-separator",
        "tovalin-picture:a,b,c",
        "tovalin-picture:topic,",
        "tovalin-picture:https%3A%2F%2Fsite.test%2F,https%3A%2F%2Fimg.test%2Fa.png",
        "tovalin-picture:00000000000000000000000000000000,https%3A%2F%2Fsite.test%2F,"
        "https%3A%2F%2Fimg.test%2Fa.png",
        "tovalin-picture:" + secret + ",topic,",
        "tovalin-picture:" + secret + ",topic,a,b"};
    for (const QByteArray& other : others) {
        EXPECT_FALSE(PictureSchemeRequest(QUrl::fromEncoded(other))) << other.toStdString();
    }
    EXPECT_TRUE(PictureSchemeRequest(QUrl::fromEncoded(written)));
}

TEST(PictureSources, EveryImgSourceIsRewrittenAndEveryCandidateListRemoved) {
    const TPictureAddressMap map = [](std::string_view src) -> std::string {
        return src == "nowhere" ? std::string() : "P(" + std::string(src) + ")";
    };
    const struct {
        const char* markup;
        const char* rewritten;
    } cases[] = {
        {"<p>an image of an img</p>", "<p>an image of an img</p>"},
        {"<p><img src=\"a.png\" alt=\"x\"> b</p>", "<p><img src=\"P(a.png)\" alt=\"x\"> b</p>"},
        {"<IMG SRC='a&amp;b.png\"'>", "<IMG SRC=\"P(a&amp;b.png&quot;)\">"},
        {"<image src=a.png>", "<image src=\"P(a.png)\">"},
        {"<img srcset=\"b.png 2x\" src=\"a.png\"/>", "<img src=\"P(a.png)\"/>"},
        {"<picture><source srcset=\"b.webp\"><img src=a.png></picture>",
         "<picture><source><img src=\"P(a.png)\"></picture>"},
        {"<img src=\"nowhere\" alt=\"x\">", "<img alt=\"x\">"},
        {"<img src=\"a.png\" src=\"b.png\">", "<img src=\"P(a.png)\">"},
        {"<video poster=\"p.png\"></video><img src=a>", "<video></video><img src=\"P(a)\">"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisarmActiveMarkup(std::string_view(c.markup), map), c.rewritten) << c.markup;
        EXPECT_EQ(DisarmActiveMarkup(QString::fromUtf8(c.markup), map).toStdString(), c.rewritten)
            << c.markup;
    }
}

// The window's fetcher: the library's keeper, counting what the view asked of it.
TPictureFetcher KeeperFetcher(const std::string& library, std::shared_ptr<std::atomic<int>> asked) {
    auto keeper = std::make_shared<TPictureKeeper>(library, TLoadWaits{});
    TPictureFetcher fetcher;
    fetcher.Fetch = [keeper, asked](const std::string& topic, const std::string& address) {
        ++*asked;
        TPictureFetch picture = keeper->Picture(topic, address);
        return TPictureAnswer{picture.Bytes, picture.MediaType, picture.Problem};
    };
    fetcher.Stop = [keeper] { keeper->Stop(); };
    return fetcher;
}

// The width the view decoded the post's picture at: 1 once the 1x1 GIF is shown, 0 while it is
// missing (or broken, showing its alt text).
bool PictureShown(TWebBrowser& view) {
    return QTest::qWaitFor(
        [&] {
            return Evaluate(view, "document.images.length ? document.images[0].naturalWidth : -1")
                       .toInt() == 1;
        },
        view_test::kViewWaitMs);
}

TEST(PictureScheme, APostsPictureComesThroughTheProgramsClientThenFromTheLibraryOffline) {
    tovalin::test::TestCA ca;
    const auto certificate = ca.Issue("site", {{"localhost"}, {"127.0.0.1"}});
    tovalin::test::TrustOnly trust(ca.CertFile());
    auto server = std::make_unique<LoopbackServer>(
        tovalin::test::SiteHandler(
            {{"/pictures/a.gif",
              HttpResponseWithLength(200, {{"Content-Type", "image/gif"}}, kGif)}}),
        30s, tovalin::test::MakeServerContext(certificate));
    const std::string topic = server->Url("/topic/1/");
    const QTemporaryDir folder;
    const std::string library = folder.path().toStdString() + "/library.sqlite3";
    {
        TLibrary stored(OpenLibrary(library).Db);
        TFirstPage first;
        first.TypedAddress = first.Key = first.PageAddress = topic;
        first.FirstPost = "<p>picture post</p>";
        stored.StoreFirstPage(first, nullptr, false);
    }
    // A relative address, read against the topic's page.
    const QString post =
        QStringLiteral("<p>picture post</p><img alt=\"a picture\" src=\"../../pictures/a.gif\">");
    const auto show = [&](TWebBrowser& view, const std::shared_ptr<std::atomic<int>>& asked) {
        view.setPictureFetcher(KeeperFetcher(library, asked));
        view.setPictureTopic(QString::fromStdString(topic));
        view.show();
        return RenderPost(view, post, "picture post") && PictureShown(view);
    };
    {
        auto asked = std::make_shared<std::atomic<int>>(0);
        TWebBrowser view;
        ASSERT_TRUE(show(view, asked));
        EXPECT_EQ(*asked, 1);
        ASSERT_EQ(server->RequestCount(), 1u);
        EXPECT_EQ(tovalin::test::RequestTarget(server->Requests().front()), "/pictures/a.gif");
    }
    server.reset();
    auto asked = std::make_shared<std::atomic<int>>(0);
    TWebBrowser view;
    ASSERT_TRUE(show(view, asked));
    EXPECT_EQ(*asked, 1);  // the view asked, and the library answered
}

// A post that writes the program's scheme itself (here in a style's background, which no
// rewriting reaches) names no secret of the run: the view asks the fetcher for nothing but the
// post's own picture, and nothing is fetched or kept for the topic the address claims.
TEST(PictureScheme, AnAddressOfTheSchemeWrittenByAPostFetchesNothing) {
    auto asked = std::make_shared<std::vector<std::string>>();
    auto guard = std::make_shared<std::mutex>();
    TPictureFetcher fetcher;
    fetcher.Fetch = [asked, guard](const std::string& topic, const std::string& address) {
        const std::lock_guard lock(*guard);
        asked->push_back(topic + " " + address);
        return TPictureAnswer{kGif, "image/gif", ""};
    };
    TWebBrowser view;
    view.setPictureFetcher(fetcher);
    view.setPictureTopic(QStringLiteral("https://site.test/topic/1/"));
    view.show();
    const QString post = QStringLiteral(
        "<p style=\"background-image:url('tovalin-picture:https%3A%2F%2Fother.test%2Ft%2F,"
        "http%3A%2F%2Ftracker.test%2Fa.gif')\">styled post</p>"
        "<div style=\"width:9px;height:9px;background:url(tovalin-picture:x,y,z)\"></div>"
        "<img src=\"own.gif\">");
    ASSERT_TRUE(RenderPost(view, post, "styled post"));
    ASSERT_TRUE(PictureShown(view));
    QTest::qWait(300);  // time for any further request to reach the fetcher
    const std::lock_guard lock(*guard);
    EXPECT_EQ(*asked, std::vector<std::string>{
                          "https://site.test/topic/1/ https://site.test/topic/1/own.gif"});
}

// The page the engine gets: web pictures through the scheme, read against the topic's page, and
// no more of them than a post may ask for; inline pictures stay as they are, others go nowhere.
TEST(PictureScheme, APostAsksForAtMostFiveHundredPicturesFromTheWeb) {
    QString post = QStringLiteral(
        "<p>many pictures</p><img src=\"data:image/gif;base64,R0lGODlh\">"
        "<img src=\"file:///etc/passwd\">");
    for (int i = 0; i < 501; ++i) {
        post += QStringLiteral("<img src=\"p/%1.gif\">").arg(i);
    }
    TWebBrowser view;
    view.setPictureTopic(QStringLiteral("https://site.test/topic/1/"));
    view.show();
    ASSERT_TRUE(RenderPost(view, post, "many pictures"));
    const QStringList sources =
        Evaluate(view, "Array.from(document.images, i => i.getAttribute('src') || '').join(' ')")
            .toString()
            .split(' ');
    ASSERT_EQ(sources.size(), 503);
    EXPECT_EQ(sources[0], "data:image/gif;base64,R0lGODlh");
    EXPECT_EQ(sources[1], "");
    const auto first = PictureSchemeRequest(QUrl(sources[2]));
    ASSERT_TRUE(first) << sources[2].toStdString();
    EXPECT_EQ(first->Topic, "https://site.test/topic/1/");
    EXPECT_EQ(first->Address, "https://site.test/topic/1/p/0.gif");
    EXPECT_EQ(sources.filter(QStringLiteral("tovalin-picture:")).size(), 500);
    EXPECT_EQ(sources.last(), "");
}

}  // namespace
