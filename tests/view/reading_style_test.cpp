// The program's own style over the shown post: pictures fit the column and open outside when
// clicked, text keeps the size floor with its line spacing at every zoom step, quotes stand
// apart, and the reader's dark page and font apply at once, without changing the written page.
#include <gtest/gtest.h>

#include <QTest>
#include <QWebEngineView>
#include <cmath>

#include "markup/topic_title.h"
#include "tests/view/view_rendering.h"
#include "view/reading_style.h"
#include "view/web_browser.h"

namespace {

using view_test::Evaluate;
using view_test::RenderPost;
using view_test::ShownHtml;

// The window's floor and zoom steps.
constexpr int kFloorPixels = 15;
constexpr double kZoomStep = 1.1;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5.0;

// A transparent 1x1 GIF, drawn at whatever size the markup asks.
const QString kGif = QStringLiteral(
    "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");

// A picture of the given size (an SVG drawing, written inline).
QString Picture(int width, int height) {
    const QByteArray svg = QStringLiteral(
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                               "height=\"%2\"><rect width=\"100%\" height=\"100%\" "
                               "fill=\"#48c\"/></svg>")
                               .arg(width)
                               .arg(height)
                               .toUtf8();
    return "data:image/svg+xml;base64," + QString::fromLatin1(svg.toBase64());
}

// Waits until the style is on the page (the swap and the style travel together, but the test
// reads right after the text shows).
bool Styled(TWebBrowser& view) {
    return QTest::qWaitFor(
        [&] { return Evaluate(view, "document.adoptedStyleSheets.length").toInt() > 0; },
        view_test::kViewWaitMs);
}

TEST(ReadingStyle, PicturesFitTheColumnWithTheirAspectAtAnyZoom) {
    TWebBrowser view;
    view.show();
    ASSERT_TRUE(
        RenderPost(view,
                   QString("<p>wide</p><img id=\"w\" width=\"1200\" height=\"300\" src=\"%1\">"
                           "<img id=\"n\" src=\"%2\">")
                       .arg(Picture(1200, 300), Picture(40, 20)),
                   "wide"));
    ASSERT_TRUE(Styled(view));
    for (const double zoom : {1.0, 0.5, 2.0}) {
        view.setZoom(zoom);
        QTest::qWait(200);
        const QVariantList box =
            Evaluate(view,
                     "(function () { var w = document.getElementById('w').getBoundingClientRect();"
                     "  var n = document.getElementById('n').getBoundingClientRect();"
                     "  return [w.width, w.height, document.documentElement.clientWidth,"
                     "          document.documentElement.scrollWidth, n.width, n.height]; })()")
                .toList();
        ASSERT_EQ(box.size(), 6) << zoom;
        EXPECT_GT(box[0].toDouble(), 0) << zoom;
        EXPECT_LE(box[0].toDouble(), box[2].toDouble()) << "wider than the view at " << zoom;
        EXPECT_LE(box[3].toDouble(), box[2].toDouble()) << "scrolls sideways at " << zoom;
        EXPECT_NEAR(box[1].toDouble() / box[0].toDouble(), 0.25, 0.01) << "aspect at " << zoom;
        EXPECT_EQ(box[4].toDouble(), 40) << "a small picture keeps its size";
        EXPECT_EQ(box[5].toDouble(), 20);
    }
}

// At every zoom step the window offers, letters and lines stay at least at the floor on screen,
// even where the post fixes a small line height in pixels.
TEST(ReadingStyle, TheTextFloorHoldsWithItsLineSpacingAtEveryZoomStep) {
    TWebBrowser view;
    view.setMinimumTextPixels(kFloorPixels);
    view.show();
    ASSERT_TRUE(RenderPost(view,
                           "<p id=\"t\" style=\"line-height:9px\">tight lines of text</p>"
                           "<p id=\"s\" style=\"font-size:6px\">small text</p>",
                           "tight lines"));
    ASSERT_TRUE(Styled(view));
    std::vector<double> zooms{kMinZoom};
    for (double z = 1.0; z > kMinZoom; z /= kZoomStep) {
        zooms.push_back(z);
    }
    for (double z = 1.0; z < kMaxZoom; z *= kZoomStep) {
        zooms.push_back(z);
    }
    zooms.push_back(kMaxZoom);
    for (const double zoom : zooms) {
        view.setZoom(zoom);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::abs(Evaluate(view, "window.devicePixelRatio").toDouble() - zoom) < 0.01;
            },
            view_test::kViewWaitMs))
            << zoom;
        for (const char* id : {"t", "s"}) {
            const QVariantList sizes =
                Evaluate(view, QString("(function () { var e = document.getElementById('%1');"
                                       "  var r = e.getClientRects()[0];"
                                       "  return [parseFloat(getComputedStyle(e).fontSize),"
                                       "          parseFloat(getComputedStyle(e).lineHeight),"
                                       "          r.height]; })()")
                                   .arg(id))
                    .toList();
            ASSERT_EQ(sizes.size(), 3);
            // Page zoom shows one CSS pixel as `zoom` pixels of the screen.
            EXPECT_GE(sizes[0].toDouble() * zoom, kFloorPixels - 0.5)
                << id << " letters at " << zoom;
            EXPECT_GE(sizes[1].toDouble() * zoom, kFloorPixels - 0.5) << id << " lines at " << zoom;
            EXPECT_GE(sizes[1].toDouble(), sizes[0].toDouble()) << id << " overlap at " << zoom;
        }
    }
}

TEST(ReadingStyle, DarkPageFontAndQuotesApplyAtOnceAndLeaveTheWrittenPage) {
    TWebBrowser view;
    view.show();
    ASSERT_TRUE(RenderPost(view,
                           QString("<p id=\"t\" style=\"color:#000;background:#fff;"
                                   "font-family:monospace\">own words</p>"
                                   "<blockquote id=\"q\">quoted words</blockquote>"
                                   "<div class=\"reply-quote\" id=\"r\">another member</div>"
                                   "<a id=\"a\" href=\"http://site.example/\">a link</a>"
                                   "<pre id=\"c\">code</pre><img id=\"i\" src=\"%1\">")
                               .arg(kGif),
                           "own words"));
    ASSERT_TRUE(Styled(view));
    const QString read = QStringLiteral(
        "(function () { var s = function (id) { return getComputedStyle("
        "  document.getElementById(id)); };"
        "  return [getComputedStyle(document.body).backgroundColor, s('t').color,"
        "          s('t').fontFamily, s('a').color, s('q').borderLeftWidth, s('q').paddingLeft,"
        "          s('r').borderLeftWidth, s('r').paddingLeft, s('c').fontFamily,"
        "          s('i').filter]; })()");
    QVariantList light = Evaluate(view, read).toList();
    ASSERT_EQ(light.size(), 10);
    EXPECT_EQ(light[1].toString(), "rgb(0, 0, 0)") << "a light page keeps the post's colours";
    EXPECT_EQ(light[2].toString(), "sans-serif");
    for (const int i : {4, 6}) {
        EXPECT_EQ(light[i].toString(), "3px") << "quote rule " << i;
        EXPECT_EQ(light[i + 1].toString(), "12px") << "quote indent " << i;
    }
    EXPECT_EQ(light[8].toString(), "monospace") << "code keeps its font";

    view.setReadingStyle({.dark = true, .serif = true});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Evaluate(view, read).toList().value(0).toString() == "rgb(31, 32, 35)"; },
        view_test::kViewWaitMs));
    const QVariantList dark = Evaluate(view, read).toList();
    ASSERT_EQ(dark.size(), 10);
    EXPECT_EQ(dark[1].toString(), "rgb(217, 214, 207)") << "text light on the dark page";
    EXPECT_EQ(dark[2].toString(), "serif");
    EXPECT_EQ(dark[3].toString(), "rgb(143, 184, 239)") << "links in their own tone";
    EXPECT_EQ(dark[8].toString(), "monospace");
    EXPECT_EQ(dark[9].toString(), "none") << "pictures unchanged";
    EXPECT_FALSE(ShownHtml(view).contains("1f2023")) << "the written page stays as it was";

    // The next post comes dark already.
    ASSERT_TRUE(RenderPost(view, "<p>next post</p>", "next post"));
    EXPECT_EQ(Evaluate(view, "getComputedStyle(document.body).backgroundColor").toString(),
              "rgb(31, 32, 35)");
}

// A click on a picture outside any link hands its web address to the opener; a picture that is
// no web address goes nowhere, and one inside a link leaves as that link.
TEST(ReadingStyle, AClickedPictureOpensOutside) {
    const struct {
        const char* post;
        const char* opened;
    } cases[] = {
        {"<img src=\"http://127.0.0.1:9/lake.png\" width=\"538\" height=\"489\">",
         "http://127.0.0.1:9/lake.png"},
        {"<img src=\"%1\" width=\"538\" height=\"489\">", nullptr},
        {"<a href=\"http://site.example/page\"><img src=\"http://127.0.0.1:9/a.png\" "
         "width=\"538\" height=\"489\"></a>",
         "http://site.example/page"},
    };
    for (const auto& c : cases) {
        TWebBrowser view;
        QStringList opened;
        view.OnOpenLink = [&](const QUrl& address) { opened.append(address.toString()); };
        view.show();
        ASSERT_TRUE(RenderPost(
            view, QString("<div style=\"margin:0\">%1</div><p>after</p>").arg(c.post).arg(kGif),
            "after"));
        QWidget* input = view.engineView()->focusProxy();
        ASSERT_NE(input, nullptr);
        QTest::qWait(300);  // let the renderer lay the page out before clicking into it
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        if (c.opened != nullptr) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, view_test::kViewWaitMs))
                << c.post;
            QTest::qWait(300);
            EXPECT_EQ(opened, QStringList({c.opened})) << c.post;
        } else {
            QTest::qWait(1000);
            EXPECT_TRUE(opened.isEmpty()) << c.post;
        }
    }
}

// The title as a reader sees it: references decoded, runs of blanks one space,
// a long one cut with an ellipsis.
TEST(TopicTitle, ReadsAsABrowserShowsIt) {
    const struct {
        std::string written;
        std::string shown;
    } cases[] = {
        {"江南旧事 &amp; 其他", "江南旧事 & 其他"},
        {"  a\n\t b\r c  ", "a b c"},
        {"<b>not markup</b> &lt;", "<b>not markup</b> <"},
        {"", ""},
        {std::string(kMaxTitleChars + 5, 'x'), std::string(kMaxTitleChars, 'x') + "\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleText(c.written), c.shown) << c.written;
    }
}

}  // namespace
