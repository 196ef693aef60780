// Text put into HTML stays text: the five characters that could end it are references, at the
// start, the end and next to each other; the rest is copied as it is.
#include "text/html_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlEscape, TheMarkupCharactersBecomeReferencesAndNothingElseChanges) {
    const struct {
        std::string text, html;
    } cases[] = {
        {"", ""},
        {"plain 中文 text", "plain 中文 text"},
        {"<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"},
        {"&&<<", "&amp;&amp;&lt;&lt;"},
        {"x>", "x&gt;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlEscape(c.text), c.html) << c.text;
        std::string out = "kept ";
        AppendHtmlEscaped(out, c.text);
        EXPECT_EQ(out, "kept " + c.html) << c.text;
    }
}

}  // namespace
