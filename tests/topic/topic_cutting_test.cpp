// The cutting of a page at the site's markers, as pure functions, on the edge cases that matter.
#include "topic/topic_cutting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/topic/topic_page.h"

namespace {

using namespace topic_page;

// Everything one page gives, cut the way a load cuts its first page.
struct TCutResult {
    std::string url;
    std::string name;
    std::string firstPost;
    // The cases expect "</a> (" when the replies carry " (" after the name and "</a>" otherwise,
    // and also "</a>" when the cut finds no replies at all.
    std::string suffix;
    std::vector<std::string> posts;
    // Empty when the page gives no next address, as on the last page.
    std::string next;
};

// Runs the cuts in a load's order, each on what the previous one left: CutStarter splits the page,
// the suffix and reply key come from the name and the remainder, CutReplies consumes the replies
// and NextPageAddress reads only the text after them.
TCutResult CutWholePage(const std::string& page) {
    TCutResult r;
    const TStarterPieces pieces = CutStarter(page);
    r.url = pieces.StarterUrl;
    r.name = pieces.StarterName;
    r.firstPost = pieces.FirstPost;
    // Copied into a std::string so the field owns its text, whatever ChooseSuffix's result refers
    // to.
    r.suffix = std::string(ChooseSuffix(r.name, pieces.Rest));
    const std::string key = ReplyKey(r.name, r.suffix);
    // The returned view points into pieces.Rest, so it is read here before pieces goes out of
    // scope; this key getter always returns the same key, unlike the renaming test further down.
    const std::string_view rest = CutReplies(
        pieces.Rest, [&] { return key; }, [&](std::string_view f) { r.posts.emplace_back(f); });
    r.next = NextPageAddress(rest);
    return r;
}

struct TPageCase {
    const char* label;
    std::string page;
    TCutResult expected;
};

TEST(TopicCutting, PagesGiveTheSpecifiedPieces) {
    const std::string ann = "http://s/people/ann/";
    const std::string opening = "<p>开篇 first</p>";
    // The expected first post keeps the newline and closing </div> that follow the opening text,
    // not the opening alone.
    const std::string openingCut = "<p>开篇 first</p>\n</div>";
    // A missing marker does not stop the cut: it drops the marker's length less one, in
    // characters, so 12 go for the 13-character starter marker and 26 for the 27-character
    // topic-content marker, as the rows below show.
    const TPageCase cases[] = {
        {"typical page: only the starter's replies, in order",
         Page(Starter(ann, "Ann") + Opening(opening) + Reply("Ann", "<p>第一</p>") +
              Reply("Bob", "<p>bob</p>") + Reply("Ann", "<p>第二</p>") +
              Next("http://s/t/1?s=100")),
         {ann,
          "Ann",
          openingCut,
          "</a> (",
          {"<p>第一</p>\n", "<p>第二</p>\n"},
          "http://s/t/1?s=100"}},
        {"no \" (\" after the name: the plain suffix",
         Page(Starter(ann, "Ann") + Opening(opening) + PlainReply("Ann", "一") +
              PlainReply("Bob", "二") + LastPageNext()),
         {ann, "Ann", openingCut, "</a>", {"一\n"}, ""}},
        {"substring match: a longer name ending in the starter's counts",
         Page(Starter(ann, "Ann") + Opening(opening) + Reply("JoAnn", "jo") + Reply("Ann", "ann")),
         {ann, "Ann", openingCut, "</a> (", {"jo\n", "ann\n"}, ""}},
        {"empty name: the bare suffix takes every reply",
         Page(Starter(ann, "") + Opening(opening) + Reply("Bob", "b") + Reply("Cy", "c")),
         {ann, "", openingCut, "</a> (", {"b\n", "c\n"}, ""}},
        {"name kept verbatim, markup and references included",
         Page(Starter(ann, " <b>A&amp;n</b> ") + Opening(opening) + Reply("<b>A&amp;n</b>", "x")),
         {ann, "<b>A&amp;n</b>", openingCut, "</a> (", {"x\n"}, ""}},
        {"Chinese before a missing starter marker: the first 12 characters go",
         "一二三四五六七八九十甲乙http://s/p/\">Ann</a>" + Opening(opening),
         {"http://s/p/", "Ann", openingCut, "</a>", {}, ""}},
        {"no \"\\\">\" after the starter cut: no address, the name from position 3",
         "来自: <a href=\"xyName </a> more",
         {"", "Name", "", "</a>", {}, ""}},
        {"no \"</a>\" at all: empty name",
         "来自: <a href=\"u\">Ann<div class=\"topic-content\">post<div class=\"sns-bar\">",
         {"u", "", "post", "</a>", {}, ""}},
        {"\"</a>\" before the name's start: empty name",
         "来自: <a href=\"long-url</a>\">Ann<div class=\"topic-content\">post<div "
         "class=\"sns-bar\">",
         {"long-url</a>", "", "post", "</a>", {}, ""}},
        {"no topic-content: the text loses its first 26 characters",
         "来自: <a href=\"u\">N</a>" + std::string("一二三四五六七八九十甲乙丙丁戊己庚辛") +
             "开篇<div class=\"sns-bar\">",
         {"u", "N", "开篇", "</a>", {}, ""}},
        {"no sns-bar after the opening: empty opening post",
         Page(Starter(ann, "Ann") + "<div class=\"topic-content\">only text"),
         {ann, "Ann", "", "</a>", {}, ""}},
        {"a reply key without a following </div>: five characters go, empty fragment",
         Page(Starter(ann, "Ann") + Opening(opening)) + "Ann</a> (12345678",
         {ann, "Ann", openingCut, "</a> (", {""}, ""}},
        {"ill-formed page decoded to nothing", "", {"", "", "", "</a>", {}, ""}},
    };
    for (const auto& c : cases) {
        // Each failure then names its row.
        SCOPED_TRACE(c.label);
        const TCutResult r = CutWholePage(c.page);
        EXPECT_EQ(r.url, c.expected.url);
        EXPECT_EQ(r.name, c.expected.name);
        EXPECT_EQ(r.firstPost, c.expected.firstPost);
        EXPECT_EQ(r.suffix, c.expected.suffix);
        EXPECT_EQ(r.posts, c.expected.posts);
        EXPECT_EQ(r.next, c.expected.next);
    }
}

// The rows fix the rules: the tag matches in any case and with attributes, <titles> is no title,
// an unclosed or absent title gives an empty string, references stay undecoded, and a title past
// kMaxTitleBytes is cut back to a whole character.
TEST(TopicCutting, CutTitleGivesTheFirstTitleElementsTextAsWritten) {
    const struct {
        std::string page;
        std::string title;
    } cases[] = {
        {"<html><head><title>江南旧事 &amp; 其他</title></head>", "江南旧事 &amp; 其他"},
        {"<TITLE lang=zh>a</TITLE><title>b</title>", "a"},
        {"<titles>no</titles><title>yes</title>", "yes"},
        {"<title>never closed", ""},
        {"no title at all", ""},
        // Cut at the bound, between characters: 水 is three bytes.
        {"<title>" + std::string(kMaxTitleBytes - 1, 'x') + "水</title>",
         std::string(kMaxTitleBytes - 1, 'x')},
    };
    for (const auto& c : cases) {
        // The failure message shows only the first 60 bytes of the page.
        EXPECT_EQ(CutTitle(c.page), c.title) << c.page.substr(0, 60);
    }
}

TEST(TopicCutting, CutPastAMissingMarkerCountsCharacters) {
    // The marker "来自: <a href=\"" is 13 characters (19 bytes): 12 characters go, not 18 bytes.
    EXPECT_EQ(CutPast("甲乙丙丁戊己庚辛壬癸子丑寅卯", topic_markers::kStarterLink), "寅卯");
    // A found marker cuts just past it and the remainder is trimmed of spaces at both ends.
    EXPECT_EQ(CutPast("  ab来自: <a href=\"  rest ", topic_markers::kStarterLink), "rest");
    // Five characters are fewer than the 12 a missing marker drops, so nothing remains.
    EXPECT_EQ(CutPast("short", topic_markers::kStarterLink), "");
}

TEST(TopicCutting, ReplyKeyIsAskedForAtEveryUse) {
    // A later load renames the starter mid-loop: the rest of the page follows the new name.
    const std::string page =
        Reply("Ann", "a1") + Reply("Bob", "b1") + Reply("Ann", "a2") + Reply("Bob", "b2");
    // Both lambdas capture name by reference, so the sink's rename reaches the next key request.
    std::string name = "Ann";
    std::vector<std::string> posts;
    CutReplies(
        page, [&] { return ReplyKey(name, "</a> ("); },
        [&](std::string_view f) {
            posts.emplace_back(f);
            name = "Bob";
        });
    // Trace: the key for Ann finds a1, the sink renames to Bob, the next search with Bob's key
    // skips a2 and finds b1, then b2.
    EXPECT_EQ(posts, (std::vector<std::string>{"a1\n", "b1\n", "b2\n"}));
}

struct TNextCase {
    const char* label;
    std::string t;
    std::string expected;
};

TEST(TopicCutting, NextPageAddressRules) {
    // Without a link in the span, the address is read from character 24, counting from one, up to
    // the "/>: in <span class="next">abcdX"/> that leaves X, and characters are counted, not
    // bytes.
    const TNextCase cases[] = {
        {"link element: its address", "x" + Next("http://s/t?start=100"), "http://s/t?start=100"},
        {"address taken verbatim", Next(" http://s/t?a=1&amp;b=后 "), "http://s/t?a=1&amp;b=后"},
        {"relative address kept as it stands", Next("/t/1?start=200"), "/t/1?start=200"},
        {"no next span", "<link rel=\"next\" href=\"http://s/t\"/>", ""},
        {"empty page text", "", ""},
        {"last page: the label lands in the address", LastPageNext(), ""},
        {"span without link and no \"/>", "<span class=\"next\">   later page   </span>", ""},
        {"span without link: whatever stands from position 24",
         "<span class=\"next\"><a href=\"http://s/t2\"/>", "ref=\"http://s/t2"},
        {"\"/> at position 24 or earlier: nothing", "<span class=\"next\">abcd\"/>", ""},
        {"\"/> at position 25: one character", "<span class=\"next\">abcdX\"/>", "X"},
        {"characters, not bytes, up to position 24", "<span class=\"next\">一二三四http://s/p\"/>",
         "http://s/p"},
        {"label inside a link address ends the topic", Next("http://s/后页"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NextPageAddress(c.t), c.expected);
    }
}

TEST(TopicCutting, HostileRepliesStayLinear) {
    // Thousands of key matches with no closing markers: each search must not rescan the page.
    std::string page;
    // 200000 copies of the key with no closing marker; the test has no timer, so a rescanning
    // search shows up only as a very slow run.
    for (int i = 0; i < 200000; ++i) {
        page += "Ann</a> (";
    }
    std::size_t count = 0;
    CutReplies(
        page, [] { return std::string("Ann</a> ("); }, [&](std::string_view) { ++count; });
    // Each key match yields a fragment, an empty one when no </div> follows as a row above fixes,
    // so the count only checks that the cutting ran.
    EXPECT_GT(count, 0u);
}

// Take accepts while the running total stays within four times pageSize, and the first refusal is
// final: with pageSize 10, 35 is taken, 35+6=41 exceeds 40 and is refused, and the later 0 and 1
// are refused too.
TEST(TopicCutting, FragmentBudgetKeepsAPrefixWithinFourPages) {
    struct TBudgetCase {
        const char* label;
        std::size_t pageSize;
        std::vector<std::size_t> fragments;
        std::vector<bool> taken;
    };
    const TBudgetCase cases[] = {
        {"exactly four pages fit", 10, {10, 10, 10, 10}, {true, true, true, true}},
        {"one byte past four pages", 10, {10, 10, 10, 11}, {true, true, true, false}},
        {"after the first refusal even empty fragments go",
         10,
         {35, 6, 0, 1},
         {true, false, false, false}},
        {"empty fragments cost nothing", 1, {0, 0, 4, 0, 1}, {true, true, true, true, false}},
        {"an empty page takes empty fragments only", 0, {0, 1, 0}, {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a fresh budget, so refusals never carry between rows.
        TFragmentBudget budget(c.pageSize);
        std::vector<bool> taken;
        for (const std::size_t size : c.fragments) {
            taken.push_back(budget.Take(size));
        }
        EXPECT_EQ(taken, c.taken);
        // Because a refusal is final, the last answer being false is the same as any answer being
        // false, which is what Exceeded is expected to report.
        EXPECT_EQ(budget.Exceeded(), taken.back() == false);
    }
}

}  // namespace
