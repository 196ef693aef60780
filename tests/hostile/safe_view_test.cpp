// Posts are untrusted markup. Written into the view through the adapter, exactly as the window
// renders a post, none of a script, an event-handler attribute or a meta refresh may take
// effect, and a clicked link leaves through the opener while the view stays on the post.
#include <gtest/gtest.h>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "tests/support/loopback_server.h"
#include "tests/view/view_rendering.h"
#include "view/web_browser.h"

namespace {

using view_test::RenderPost;
using view_test::ShownHtml;

// Long enough for a refresh of 0 or 1 s, a failing image's onerror, or an onload to have fired.
constexpr int kSettleMs = 2500;

struct InertRow {
    const char* name;
    const char* post;
};

// ctest lists a case by its name, not by its bytes.
void PrintTo(const InertRow& row, std::ostream* os) {
    *os << row.name;
}

// Each post marks the page ("PWNED") or moves the view if its active part ever runs.
const InertRow kInertRows[] = {
    {"Script",
     "<p id=\"m\">post text</p><script>document.title='PWNED';"
     "document.getElementById('m').textContent='PWNED';</script>"},
    {"ImgOnerror",
     "<p id=\"m\">post text</p><img src=\"data:image/png;base64,broken\" "
     "onerror=\"document.title='PWNED';document.body.innerHTML='PWNED'\">"},
    {"ImgOnload",
     "<p id=\"m\">post text</p><img src=\"data:image/gif;base64,"
     "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7\" "
     "onload=\"document.title='PWNED';document.body.innerHTML='PWNED'\">"},
    {"BodyOnloadInPost",
     "<body onload=\"document.title='PWNED'\"><p id=\"m\">post text</p></body>"},
    {"MetaRefreshToData",
     "<meta http-equiv=\"refresh\" content=\"0;url=data:text/html,<title>PWNED</title>PWNED\">"
     "<p id=\"m\">post text</p>"},
    {"JavascriptUrlIframe",
     "<p id=\"m\">post text</p><iframe src=\"javascript:parent.document.title='PWNED'\"></iframe>"},
    {"AutofocusOnfocus",
     "<p id=\"m\">post text</p><input autofocus onfocus=\"document.title='PWNED'\">"},
    // Refreshes to about: pages never pass the navigation check (the engine commits them on its
    // own), so the view must disarm them in the markup itself.
    {"MetaRefreshToAboutPage",
     "<meta http-equiv=\"refresh\" content=\"1;url=about:blank#PWNED\"><p id=\"m\">post text</p>"},
    {"MetaRefreshReload", "<meta http-equiv=\"refresh\" content=\"0\"><p id=\"m\">post text</p>"},
};

class SafeView : public ::testing::TestWithParam<InertRow> {};

TEST_P(SafeView, ActiveMarkupInAPostTakesNoEffect) {
    TWebBrowser view;
    view.show();
    ASSERT_TRUE(RenderPost(view, GetParam().post, "post text"))
        << "shown instead: " << ShownHtml(view).toStdString() << " at "
        << view.engineView()->url().toString().left(200).toStdString();
    const QUrl shownUrl = view.engineView()->url();
    QTest::qWait(kSettleMs);
    const QString html = ShownHtml(view);
    EXPECT_TRUE(html.contains("post text")) << html.toStdString();
    EXPECT_NE(view.engineView()->title(), "PWNED");
    EXPECT_EQ(view.engineView()->url(), shownUrl) << "the post moved the view";
}

INSTANTIATE_TEST_SUITE_P(Rows, SafeView, ::testing::ValuesIn(kInertRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Each post names a tracker (the loopback server, %1) that a frame, a refresh or a poster would
// call however the post spells it; the server must hear nothing while the post is shown.
const InertRow kQuietRows[] = {
    {"SrcdocPicture", "<iframe srcdoc=\"<img src=%1/srcdoc.gif>\"></iframe>"},
    {"SrcdocRefreshEncoded",
     "<iframe srcdoc=\"<meta http&#45;equiv=refresh content='0;url=%1/refresh'>\"></iframe>"},
    {"SrcdocPosterEncoded",
     "<iframe srcdoc=\"<video p&#111;ster=%1/poster.gif></video>\"></iframe>"},
    {"PosterAnyCase", "<video POSTER=\"%1/poster.gif\"></video><video poster=%1/p2.gif>"},
    {"PosterRepeated", "<video poster=%1/p1.gif poster=%1/p2.gif></video>"},
    {"ObjectDocument", "<object data=\"data:text/html,<img src=%1/object.gif>\"></object>"},
    {"EmbedDocument", "<embed type=text/html src=\"data:text/html,<img src=%1/embed.gif>\">"},
    {"FrameDocument", "<iframe src=\"data:text/html,<img src=%1/frame.gif>\"></iframe>"},
    {"MetaRefreshToTracker", "<meta http-equiv=refresh content=\"0;url=%1/refresh\">"},
    {"NoscriptRefresh",
     "<noscript><meta http-equiv=refresh content=\"0;url=%1/noscript\"></noscript>"},
};

void AnswerWithPicture(tovalin::test::ServerConnection& conn) {
    while (!conn.ReadRequestHead().empty()) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 0\r\n\r\n");
    }
}

class QuietView : public ::testing::TestWithParam<InertRow> {};

TEST_P(QuietView, FramesRefreshesAndPostersCallNoOne) {
    tovalin::test::LoopbackServer tracker(AnswerWithPicture, std::chrono::seconds(60));
    TWebBrowser view;
    view.show();
    const QString post = QString::fromUtf8(GetParam().post)
                             .arg(QString::fromStdString(tracker.Url("")))
                             .append("<p id=\"m\">post text</p>");
    ASSERT_TRUE(RenderPost(view, post, "post text")) << ShownHtml(view).toStdString();
    const QUrl shownUrl = view.engineView()->url();
    QTest::qWait(kSettleMs);
    EXPECT_EQ(tracker.Requests().size(), 0U) << tracker.Requests().front();
    EXPECT_EQ(view.engineView()->url(), shownUrl);
    EXPECT_TRUE(ShownHtml(view).contains("post text"));
}

INSTANTIATE_TEST_SUITE_P(Rows, QuietView, ::testing::ValuesIn(kQuietRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The text of raw-text elements shows as written, words the guard looks for included.
TEST(SafeViewText, RawTextShowsAsWritten) {
    const struct {
        const char* post;
        const char* shown;
    } cases[] = {
        {"<xmp>a poster here <meta http-equiv=refresh></xmp>",
         "a poster here <meta http-equiv=refresh>"},
        {"<textarea>a poster here, srcdoc &amp; http-equiv</textarea>",
         "a poster here, srcdoc & http-equiv"},
        {"<p>an iframe</p><plaintext>a poster here <video poster=x>",
         "a poster here <video poster=x>"},
    };
    for (const auto& c : cases) {
        TWebBrowser view;
        view.show();
        ASSERT_TRUE(RenderPost(view, QString::fromUtf8(c.post), "a poster here")) << c.post;
        QString text;
        bool done = false;
        view.engineView()->page()->runJavaScript("document.body.textContent",
                                                 QWebEngineScript::ApplicationWorld,
                                                 [&](const QVariant& v) {
                                                     text = v.toString();
                                                     done = true;
                                                 });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, view_test::kViewWaitMs));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown)))
            << c.post << " shows " << text.toStdString();
    }
}

// A click on a link inside a post goes to the opener (the system browser) and the view stays;
// links to local files or script addresses are not handed on at all.
TEST(SafeViewLinks, ClickedLinkOpensThroughTheSeamAndTheViewStays) {
    struct Case {
        const char* href;
        bool handedOn;
    };
    const Case cases[] = {
        {"http://site.example/people/7/", true},
        {"file:///etc/passwd", false},
        {"javascript:document.title='PWNED'", false},
    };
    for (const Case& c : cases) {
        TWebBrowser view;
        QStringList opened;
        view.OnOpenLink = [&](const QUrl& address) { opened.append(address.toString()); };
        view.show();
        const QString post = QString(
                                 "<a href=\"%1\" style=\"display:block;width:538px;"
                                 "height:489px\">link text</a>")
                                 .arg(c.href);
        ASSERT_TRUE(RenderPost(view, post, "link text")) << c.href;
        const QUrl shownUrl = view.engineView()->url();
        QWidget* input = view.engineView()->focusProxy();
        ASSERT_NE(input, nullptr);
        QTest::qWait(300);  // let the renderer lay the page out before clicking into it
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        if (c.handedOn) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, view_test::kViewWaitMs));
            EXPECT_EQ(opened, QStringList({c.href}));
        } else {
            QTest::qWait(1000);
            EXPECT_TRUE(opened.isEmpty()) << c.href;
        }
        QTest::qWait(300);
        EXPECT_EQ(view.engineView()->url(), shownUrl) << c.href;
        EXPECT_NE(view.engineView()->title(), "PWNED");
        EXPECT_TRUE(ShownHtml(view).contains("link text"));
    }
}

}  // namespace
