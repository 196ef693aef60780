// The HTML view adapter: the render sequence shows the written page, posts cannot run scripts or
// move the view, and clicked links go out through the opener.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "markup/post_bound.h"
#include "text/utf8.h"
#include "tests/view/view_rendering.h"
#include "view/document_swap.h"
#include "view/markup_guard.h"
#include "view/navigation_policy.h"
#include "view/page_bound.h"
#include "view/web_browser.h"

namespace {

using view_test::ShownHtml;

TEST(WebBrowser, ShowsTheWrittenPageAndNeverRunsItsScripts) {
    TWebBrowser browser;
    browser.show();
    EXPECT_EQ(browser.Document(), nullptr) << "no document before the first Navigate";
    ASSERT_TRUE(view_test::RenderPieces(
        browser,
        {"<html><head><title>post</title></head><body>", "<p id=\"p\">楼主的第一帖 &amp; more</p>",
         "<script>document.title = 'script ran';"
         "document.body.innerHTML = 'replaced';</script></body></html>"},
        QString::fromUtf8("楼主的第一帖")));
    EXPECT_EQ(browser.size(), QSize(538, 489));
    const QString html = ShownHtml(browser);
    EXPECT_TRUE(html.contains(QString::fromUtf8("楼主的第一帖 &amp; more"))) << html.toStdString();
    // Had the script run, the body would hold nothing but its replacement and the title would
    // have changed.
    EXPECT_TRUE(html.contains("<p id=\"p\">"));
    EXPECT_EQ(browser.engineView()->title(), "post");

    // A second render replaces the first page whole.
    ASSERT_TRUE(
        view_test::RenderPieces(browser, {"<html><body><p>second</p></body></html>"}, "second"));
    const QString second = ShownHtml(browser);
    EXPECT_TRUE(second.contains("second"));
    EXPECT_FALSE(second.contains(QString::fromUtf8("楼主的第一帖")));
}

TEST(WebBrowser, ErrorsAreOleErrorsWithAMessage) {
    TWebBrowser browser;
    EXPECT_THROW(browser.Navigate("::not an address"), EOleError);
    EXPECT_THROW(browser.Navigate("http://example.com/"), EOleError) << "the view never browses";
}

// A post near the bound (far past a usual one) shows whole,
// and a page written right after it replaces it: the last page written is the one on display.
TEST(WebBrowser, ShowsPagesUpToTheBoundAndTheLastWrittenWins) {
    TWebBrowser browser;
    browser.show();
    // About 900 KiB of Chinese text once encoded (several messages to the engine), with the
    // characters that need escaping on the way to the engine and a character outside the basic
    // plane at a chunk's edge.
    QString post = QStringLiteral("<p id=\"start\">\"quoted\" back\\slash \u2028 line</p><p>");
    const QString line = QString::fromUtf8("楼主的长帖，第一句话。\n\r\t");
    const qsizetype lines = 900 * 1024 / line.toUtf8().size() + 1;
    post.reserve(post.size() + lines * line.size() + 64);
    for (qsizetype i = 0; i < lines; ++i) {
        post += line;
    }
    post += QString::fromUtf8("𠀀</p><p id=\"end\">长帖的最后一句</p>");
    ASSERT_TRUE(view_test::RenderPieces(browser, {"<html><body>", post, "</body></html>"},
                                        QString::fromUtf8("长帖的最后一句")));
    const QString shown = ShownHtml(browser);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("\"quoted\" back\\slash"))) << "escaping";
    EXPECT_TRUE(shown.contains(QString::fromUtf8("𠀀</p>")));
    EXPECT_GE(shown.size(), post.size() - 64);

    // Three pages in a row without waiting: only the last one stays.
    for (const char* text : {"first of three", "second of three", "third of three"}) {
        browser.Navigate("about:blank");
        browser.Document()->write(QString("<html><body><p>%1</p></body></html>").arg(text));
        browser.Document()->close();
        browser.Refresh();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownHtml(browser).contains("third of three"); },
                                view_test::kViewWaitMs));
    EXPECT_FALSE(ShownHtml(browser).contains("second of three"));
    EXPECT_EQ(browser.engineView()->url(), QUrl("about:blank")) << "no load per page";
}

// A page past the bound per post shows its start, cut, under a note that says so; the next page
// is whole again.
TEST(WebBrowser, APagePastTheBoundShowsCutUnderANote) {
    TWebBrowser browser;
    browser.show();
    // Dense markup, the kind that costs most, written in pieces as the window writes a post.
    const QString block = QString("<i>x</i>").repeated(64 * 1024);
    QStringList pieces{"<html><body><p id=\"start\">the start</p>"};
    for (std::size_t bytes = 0; bytes < 3 * kMaxPostBytes; bytes += block.size()) {
        pieces.append(block);
    }
    pieces.append("<p id=\"end\">the end</p></body></html>");
    ASSERT_TRUE(view_test::RenderPieces(browser, pieces, CutPageNote()));
    const QString shown = ShownHtml(browser);
    EXPECT_TRUE(shown.contains("the start"));
    EXPECT_FALSE(shown.contains("the end"));
    EXPECT_LE(static_cast<std::size_t>(shown.size()), kMaxPostBytes + 4096);
    EXPECT_GE(static_cast<std::size_t>(shown.size()), kMaxPostBytes - 4096);

    ASSERT_TRUE(view_test::RenderPieces(browser, {"<p>a short post</p>"}, "a short post"));
    EXPECT_FALSE(ShownHtml(browser).contains(CutPageNote()));
}

// The cut never splits a character, in UTF-8 or in UTF-16.
TEST(PageBound, CutsBetweenCharacters) {
    const struct {
        const char* text;
        qsizetype maxBytes;
        qsizetype chars;
        qsizetype bytes;
    } cases[] = {
        {"abc", 10, 3, 3},         {"abc", 2, 2, 2}, {"a\u00e9", 2, 1, 1},  // é takes 2 bytes
        {"\u6c34\u6c34", 5, 1, 3},                                          // 水 takes 3
        {"a\U00020000b", 4, 1, 1},  // a character beyond the basic plane: 4 bytes, 2 UTF-16 units
        {"a\U00020000b", 5, 3, 5}, {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        qsizetype bytes = -1;
        EXPECT_EQ(CharsWithinUtf8Bytes(QString::fromUtf8(c.text), c.maxBytes, bytes), c.chars)
            << c.text << " in " << c.maxBytes;
        EXPECT_EQ(bytes, c.bytes) << c.text << " in " << c.maxBytes;
    }
    const struct {
        std::string_view utf8;
        std::size_t maxBytes;
        std::size_t size;
    } utf8Cases[] = {
        {"abc", 2, 2},
        {"a\xe6\xb0\xb4"
         "b",
         2, 1},
        {"a\xe6\xb0\xb4"
         "b",
         4, 4},
        {"a\xf0\xa0\x80\x80", 4, 1},
        {"\x80\x80\x80\x80\x80\x80", 5, 5},  // no character at all: cut at the bound
        {"ab", 5, 2},
    };
    for (const auto& c : utf8Cases) {
        EXPECT_EQ(Utf8CutPoint(c.utf8, c.maxBytes), c.size) << c.utf8 << " in " << c.maxBytes;
    }
}

TEST(DocumentSwap, LiteralsEscapeWhatEndsAStringAndChunksKeepCharactersWhole) {
    EXPECT_EQ(JavaScriptStringLiteral(u"a\"b\\c\nd\re\x01"
                                      u"f\u2028g\u2029h"),
              QStringLiteral("\"a\\\"b\\\\c\\nd\\re\\u0001f\\u2028g\\u2029h\""));
    // A surrogate pair on a chunk's edge moves whole into the next chunk.
    const QString text = QStringLiteral("ab") + QString::fromUtf8("𠀀") + QStringLiteral("cd");
    const QStringList scripts = DocumentSwapScripts(text, 3);
    ASSERT_EQ(scripts.size(), 3);
    EXPECT_TRUE(scripts[0].contains("\"ab\"")) << scripts[0].toStdString();
    EXPECT_TRUE(scripts[1].contains(QString::fromUtf8("\"𠀀c\""))) << scripts[1].toStdString();
    EXPECT_TRUE(scripts[2].contains("\"d\"") && scripts[2].contains("DOMParser"));
    EXPECT_EQ(DocumentSwapScripts(QString(), 3).size(), 1) << "an empty page still replaces";
}

// The guard removes what a post could act with and keeps everything the reader sees. Names and
// values count as the parser reads them; text, raw text and comments are never touched.
TEST(DisarmActiveMarkup, RemovesActiveAttributesAsParsedAndKeepsTheText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<p>plain post</p>", "<p>plain post</p>"},
        {"<meta http-equiv=\"refresh\" content=\"0\">", "<meta content=\"0\">"},
        {"<META HTTP-EQUIV=refresh CONTENT=0><meta Http-Equiv='x'>", "<META CONTENT=0><meta>"},
        // A repeat of an attribute takes over once the first is gone: repeats go too.
        {"<meta http-equiv=x HTTP-equiv=refresh content=0>", "<meta content=0>"},
        {"<video src=v.mp4 POSTER=\"http://h/p.gif\" controls>", "<video src=v.mp4 controls>"},
        // A frame's document and addresses: the value is a whole page, whatever its spelling.
        {"<iframe srcdoc=\"<meta http&#45;equiv=refresh content=0>\" width=9></iframe>",
         "<iframe width=9></iframe>"},
        {"<IFRAME SRC=\"http://h/f\" SrcDoc='&lt;video p&#111;ster=x&gt;'></IFRAME>",
         "<IFRAME></IFRAME>"},
        {"<object data=\"data:text/html,x\" type=text/html></object><embed src=x.swf>",
         "<object type=text/html></object><embed>"},
        // Entity spellings in a name are no name the engine knows: left as written.
        {"<video p&#111;ster=x>", "<video p&#111;ster=x>"},
        // Text stays as written: raw-text elements, comments, text and other attributes.
        {"<xmp>a poster here <meta http-equiv=refresh></xmp>",
         "<xmp>a poster here <meta http-equiv=refresh></xmp>"},
        {"<textarea><iframe srcdoc=x></textarea><!-- http-equiv -->",
         "<textarea><iframe srcdoc=x></textarea><!-- http-equiv -->"},
        {"text about a poster, an iframe and http-equiv<plaintext><video poster=p>",
         "text about a poster, an iframe and http-equiv<plaintext><video poster=p>"},
        {"<p title=\"about http-equiv\">a poster</p>",
         "<p title=\"about http-equiv\">a poster</p>"},
        {"<img src=\"http://h/poster.gif\" alt='frame'>",
         "<img src=\"http://h/poster.gif\" alt='frame'>"},
        // "/>" still closes an element of SVG; a slash at the end of an unquoted value stays in it.
        {"<svg><a poster=x/><b poster=\"x\"/></svg>", "<svg><a><b/></svg>"},
        {"<svg><a poster=1 href=x/></svg>", "<svg><a href=x/></svg>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisarmActiveMarkup(std::string_view(c.in)), c.out) << c.in;
        EXPECT_EQ(DisarmActiveMarkup(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    }
}

// A post can neither reload the written page nor send the view elsewhere with a refresh; the
// words it shows stay as written.
TEST(WebBrowser, MetaRefreshInAPostDoesNothing) {
    const char* const posts[] = {
        "<meta http-equiv=\"refresh\" content=\"0\"><p>post text about http-equiv</p>",
        "<meta HTTP-EQUIV=\"Refresh\" content=\"1;url=about:blank#gone\"><p>post text about "
        "http-equiv</p>",
        "<meta http-equiv=refresh content=\"0;url=data:text/html,gone\"><p>post text about "
        "http-equiv</p>",
    };
    for (const char* post : posts) {
        TWebBrowser browser;
        browser.show();
        ASSERT_TRUE(view_test::RenderPieces(browser, {QString::fromUtf8(post)}, "post text"))
            << post;
        const QUrl shown = browser.engineView()->url();
        QTest::qWait(2000);  // past the refresh time
        EXPECT_TRUE(ShownHtml(browser).contains("post text about http-equiv")) << post;
        EXPECT_EQ(browser.engineView()->url(), shown) << post;
    }
}

TEST(NavigationPolicy, AllowsOnlyTheViewsOwnLoads) {
    const struct {
        const char* url;
        TNavigationKind kind;
        bool mainFrame;
        TNavigationVerdict verdict;
    } cases[] = {
        {"about:blank", TNavigationKind::Own, true, TNavigationVerdict::Allow},
        // Written pages need no load of their own any more.
        {"data:text/html;charset=UTF-8,%3Cp%3E", TNavigationKind::Own, true,
         TNavigationVerdict::Refuse},
        {"http://site/topic/2", TNavigationKind::Own, true, TNavigationVerdict::Refuse},
        {"data:text/html,x", TNavigationKind::Own, false, TNavigationVerdict::Refuse},
        {"http://site/people/1/", TNavigationKind::LinkClicked, true, TNavigationVerdict::OpenLink},
        {"https://site/a?b=c", TNavigationKind::LinkClicked, false, TNavigationVerdict::OpenLink},
        {"file:///etc/passwd", TNavigationKind::LinkClicked, true, TNavigationVerdict::Refuse},
        {"javascript:alert(1)", TNavigationKind::LinkClicked, true, TNavigationVerdict::Refuse},
        {"data:text/html,x", TNavigationKind::LinkClicked, true, TNavigationVerdict::Refuse},
        {"http://site/form", TNavigationKind::Other, true, TNavigationVerdict::Refuse},
        {"about:blank", TNavigationKind::Other, true, TNavigationVerdict::Refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecideNavigation(QUrl(c.url), c.kind, c.mainFrame), c.verdict) << c.url;
    }
}

// A real click on a link inside the shown post: the address goes to the opener and the view
// keeps showing the post.
TEST(WebBrowser, AClickedLinkOpensOutsideAndTheViewStays) {
    TWebBrowser browser;
    QStringList opened;
    browser.OnOpenLink = [&](const QUrl& address) { opened.append(address.toString()); };
    browser.show();
    ASSERT_TRUE(view_test::RenderPieces(
        browser,
        {"<html><body style=\"margin:0\">"
         "<a id=\"a\" href=\"http://site.example/people/7/\" style=\"display:block;"
         "width:538px;height:489px\">the starter's page</a>"
         "<a href=\"http://site.example/x\" target=\"_blank\">new window</a>"
         "</body></html>"},
        "the starter's page"));
    const QUrl shown = browser.engineView()->url();
    QWidget* input = browser.engineView()->focusProxy();
    ASSERT_NE(input, nullptr);
    QTest::qWait(300);  // let the renderer lay the page out before clicking into it
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, view_test::kViewWaitMs));
    EXPECT_EQ(opened, QStringList({"http://site.example/people/7/"}));
    QTest::qWait(200);
    EXPECT_EQ(browser.engineView()->url(), shown);
    EXPECT_TRUE(ShownHtml(browser).contains("the starter's page"));
}

}  // namespace
