// The trees built straight from the tags of plain posts against the parser's trees of the same
// posts: node for node, and through every writer byte for byte. Posts the direct builder gives
// up on must reach the parser, so any post, plain or not, has to come out the same.
#include "markup/direct_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "markup/html_tree.h"
#include "markup/post_markup.h"
#include "markup/post_xhtml.h"

namespace {

using export_html::SetDirectTreeBuilding;
using export_html::TParsedMarkup;

// The tree as text: every node's type, tag, namespace, place in its parent, attributes and text
// (with the text runs put back).
std::string Dump(const TParsedMarkup& parsed) {
    std::string out = gumbo_normalized_tagname(parsed.Root()->v.element.tag);
    export_html::Walk(
        parsed.Root(),
        [&](const GumboNode* node) {
            out += "\n[" + std::to_string(node->index_within_parent) + "] ";
            switch (node->type) {
                case GUMBO_NODE_ELEMENT: {
                    const GumboElement& e = node->v.element;
                    out += "<" + std::to_string(e.tag_namespace) + ":" +
                           gumbo_normalized_tagname(e.tag);
                    for (unsigned int i = 0; i < e.attributes.length; ++i) {
                        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                        out += " " + std::to_string(a->attr_namespace) + ":" + a->name + "=\"" +
                               parsed.Text(a->value) + "\"";
                    }
                    out += ">";
                    return true;
                }
                case GUMBO_NODE_TEXT:
                    out += "text:" + parsed.Text(node->v.text.text);
                    return false;
                case GUMBO_NODE_WHITESPACE:
                    out += "blank:" + parsed.Text(node->v.text.text);
                    return false;
                default:
                    out += "node " + std::to_string(node->type);
                    return false;
            }
        },
        [&](const GumboNode*) { out += "\n</>"; });
    return out;
}

struct TOutputs {
    std::string tree, html, markdown, xhtml, text;
    bool direct = false;
};

TOutputs Convert(const std::string& post, bool direct) {
    SetDirectTreeBuilding(direct);
    TOutputs out;
    {
        const TParsedMarkup parsed(post, GUMBO_TAG_DIV);
        out.tree = Dump(parsed);
        out.direct = parsed.BuiltDirectly();
    }
    out.html = SanitizePostHtml(post);
    out.markdown = PostToMarkdown(post);
    const TXhtmlAddresses addresses{[](std::string_view a) { return "link:" + std::string(a); },
                                    [](std::string_view a) { return "pic:" + std::string(a); }};
    out.xhtml = PostToXhtml(post, addresses);
    out.text = MarkupText(post);
    SetDirectTreeBuilding(true);
    return out;
}

// Returns whether the post was built directly.
bool ExpectSameAsParser(const std::string& post) {
    const TOutputs parser = Convert(post, false);
    const TOutputs direct = Convert(post, true);
    EXPECT_FALSE(parser.direct);
    EXPECT_EQ(direct.tree, parser.tree) << post;
    EXPECT_EQ(direct.html, parser.html) << post;
    EXPECT_EQ(direct.markdown, parser.markdown) << post;
    EXPECT_EQ(direct.xhtml, parser.xhtml) << post;
    EXPECT_EQ(direct.text, parser.text) << post;
    return direct.direct;
}

// Posts as sites write them: each must be built without the parser (else the export loses its
// speed without a word) and come out as the parser's.
TEST(DirectTree, PlainPostsAreBuiltWithoutTheParserAndComeOutTheSame) {
    for (const char* post : {
             "",
             "just text",
             "  \n\t ",
             "第 12 楼: 回复内容，包含中文与 ASCII text, 以及一些 <b>markup</b>。",
             "<p>one</p>\n<p>two<br>three<br/>four<br />five</p>",
             "<P CLASS=\"reply\">Upper <B>case</B> <Em>tags</eM></P >",
             "<a href=\"http://example.com/a?b=c&amp;d=e\" title='it&#39;s'>link</a> after",
             "<a href=\"javascript:alert(1)\" onclick=\"x()\">bad link</a>",
             "<img src=\"http://example.com/p.png\" alt=\"a &lt;picture&gt;\"><img src='x.gif'/>",
             "<img src=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\" alt=\"x\">",
             "5 &lt; 6 &amp;&amp; 7 &gt; 3, &quot;quoted&quot;, non&nbsp;breaking",
             "<blockquote><p>quoted</p></blockquote><ul><li>a</li><li><b>b</b></li></ul>",
             "<ol>\n<li>one</li>\n<li><p>two</p></li>\n</ol>",
             "<h2>Heading</h2><h3 id=\"x\">sub <i>it</i></h3><hr><div><div>deep</div></div>",
             "<b><i><u><s>nested</s></u></i></b> <span lang=\"zh\" dir=\"rtl\">span</span>",
             "<p>unclosed <b>bold",
             "<code>a*b_c`d</code> # not a heading\n- not a list\n1. nor this",
             "<p>* star</p><p>[link](x) ![pic](y) &lt;tag&gt; \\ back</p>",
             "\xC2\xA0 no-break \xEF\xBF\xBD replacement \xF0\x9F\x98\x80 emoji",
             "中文中文中文\xF0\x9F\x98\x80中文中文中文，中文\xC2\xA0中文中文中文中文",
             "<sub>2</sub><sup>3</sup><del>x</del><ins>y</ins><q cite=\"http://example.com\">q</q>",
             "<center>c</center><figure><img src=\"a.png\"><figcaption>cap</figcaption></figure>",
             "<a href=\"x\" hidden>valueless</a><img alt src=\"y\"><p\ttitle=\"\"\n>e</p>",
             "<font color=\"red\" size=\"3\">red</font><a href=\"mailto:a@example.com\">mail</a>",
         }) {
        SCOPED_TRACE(post);
        EXPECT_TRUE(ExpectSameAsParser(post));
    }
}

// Markup whose tree does not follow from its tags alone, each a way the parser closes, reopens,
// moves, rewrites or drops something. Whether or not the direct builder takes them, they must
// come out as the parser's.
TEST(DirectTree, MarkupThatIsNotPlainComesOutAsTheParsers) {
    using namespace std::string_literals;
    std::string manyAttributes = "<a";
    for (int i = 0; i < 40; ++i) {
        manyAttributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    }
    manyAttributes += " href=\"x\">many attributes</a>";
    for (const std::string& post : std::initializer_list<std::string>{
             "<b>misnested <i>formatting</b> text</i> after",
             "<p>a paragraph <div>with a block</div> in it</p>",
             "<p>one<p>two<ul><li>a<li>b</ul>",
             "<li>an item outside a list",
             "<h1>a <h2>heading in a heading</h2></h1>",
             "<a href=a>a link <a href=b>in a link</a></a>",
             "</p>stray end tags</b></br></div>",
             "<b/>self-closed<span/>non-void",
             "<p>a<!-- comment -->b</p><!DOCTYPE html><?pi?>",
             "&copy; &amp &#x41; &#65; &unknown; AT&T",
             "line\r\nbreaks\rand\0nul, form\x0C feed, \x1B escape"s,
             "\xEF\xBB\xBF byte order mark",
             "\xC2\x85 C1 and \xEF\xBF\xBF \xEF\xB7\x90 \xF4\x8F\xBF\xBE non-characters",
             "<a title=\"\xC2\x85\xEF\xBF\xBE\">in a value</a>",
             "中文中文中文中\xC2\x85文中文中文",
             "中文中文中文中文中文\xEF\xBF\xBF中文中文中文",
             "中文中文中文中文\xF4\x8F\xBF\xBF中文中文中文",
             "not \xFF\xFE utf-8 \xC0\xAF",
             "<table><tr><td>cell</td></tr></table>text",
             "<a href=unquoted title=x>u</a><a href=\"a\"title=\"b\">no blank</a>",
             "<img src=\"a\" src=\"b\"><p id=\"a\" ID=\"b\">duplicates</p>",
             "<pre>\npre</pre><textarea>\nt</textarea><listing>\nl</listing>",
             "<script>alert(1)</script><style>x</style><svg><b>foreign</b></svg>",
             "<image src=a.png><isindex><frameset>",
             "<dl><dt>term<dd>definition</dl>",
             "<p>cut off <b class=\"x",
             "<p>cut off <b",
             "a < b and c <3 d </ e>",
             "<ul><li><p>deep</p><ul><li>nested</li></ul></li></ul>",
             "<p><b>bold <p>reopened in the next paragraph",
             manyAttributes,
         }) {
        SCOPED_TRACE(post);
        ExpectSameAsParser(post);
    }
}

// Posts made at random: elements opened and closed in order with text between, and now and then
// a piece that is not plain (a wrong end tag, a block in a paragraph, a reference, a comment...).
// Many come out plain, many one piece away from it. Seeded, so a failure repeats.
TEST(DirectTree, GeneratedPostsComeOutAsTheParsers) {
    const std::vector<std::string> texts = {"text", "中文",   " ", "\n",  "\t",  "&amp;",
                                            "&lt;", "&nbsp;", ">", "a*b", "# x", "\xC2\xA0"};
    const std::vector<std::string> elements = {
        "p",     "b",    "i",          "a href=\"x\"", "ul",
        "ol",    "li",   "div",        "h2",           "h3",
        "span",  "code", "blockquote", "em",           "u class='c' id=\"d\"",
        "P",     "font", "sub",        "strong",       "s",
        "center"};
    const std::vector<std::string> voids = {"<br>", "<br/>", "<img src='y' alt=\"z\">", "<hr>"};
    const std::vector<std::string> odd = {
        "&copy;", "&",        "<",     "\r",   "</br>",      "</p>", "</b>", "<table>",
        "<td>",   "<!--c-->", "<pre>", "<li>", "<a href=x>", "<b/>", "<dd>", "<p>"};
    std::mt19937 random(20261213);
    const auto pick = [&random](const std::vector<std::string>& from) -> const std::string& {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    };
    std::uniform_int_distribution<int> percent(0, 99);
    int direct = 0;
    constexpr int kPosts = 3000;
    for (int n = 0; n < kPosts; ++n) {
        std::string post;
        std::vector<std::string> open;
        for (int step = std::uniform_int_distribution<int>(1, 30)(random); step > 0; --step) {
            const int roll = percent(random);
            if (roll < 40) {
                post += pick(texts);
            } else if (roll < 65) {
                const std::string& element = pick(elements);
                post += "<" + element + ">";
                open.push_back(element.substr(0, element.find(' ')));
            } else if (roll < 88 && !open.empty()) {
                post += "</" + open.back() + ">";
                open.pop_back();
            } else if (roll < 95) {
                post += pick(voids);
            } else {
                post += pick(odd);
            }
        }
        SCOPED_TRACE(post);
        direct += ExpectSameAsParser(post) ? 1 : 0;
        if (HasFailure()) {
            return;  // one post is enough to show the fault
        }
    }
    // The posts must reach the direct builder, or they prove nothing about it.
    EXPECT_GT(direct, kPosts / 5);
}

}  // namespace
