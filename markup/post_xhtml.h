#pragma once
// A post as well-formed XHTML, for the content files of an e-book. The post is sanitised as the
// HTML export is (the allow-list of SanitizePostHtml, applied in the same walk that writes it,
// so the post is parsed once) and written so that an XML reader takes it and an e-book checker
// finds it valid: void elements closed, every reference numeric, every
// attribute quoted, obsolete elements replaced by their current ones, and each element only where
// its parent may hold it (a block inside a line of text becomes a block-styled span, a list's
// stray content goes into an item of its own, a table part out of its table becomes a div).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the post's addresses become in the book. Each gets the address as the sanitiser keeps it
// (relative, http, https, mailto; pictures also data:image) and returns the address to write, or
// the empty text: a link then keeps only its text, a picture is replaced by its alt text.
struct TXhtmlAddresses {
    std::function<std::string(std::string_view)> Link;
    std::function<std::string(std::string_view)> Picture;
};

std::string PostToXhtml(std::string_view fragment, const TXhtmlAddresses& addresses);

// The picture addresses the sanitised post keeps (each <img> src the allow-list keeps), in
// document order.
std::vector<std::string> PostPictureAddresses(std::string_view fragment);

// Text for XML element content or a double-quoted attribute: the markup characters as numeric
// references; what XML 1.0 cannot hold (controls, U+FFFE, U+FFFF, invalid UTF-8) becomes U+FFFD.
void AppendXmlText(std::string& out, std::string_view text);
std::string XmlText(std::string_view text);

// Whether the text is a well-formed language tag ("zh", "zh-Hans-CN"), as lang may carry.
bool IsLanguageTag(std::string_view tag);

// The language the page declares on its <html> element, when it is a well-formed tag; empty
// otherwise.
std::string PageLanguage(std::string_view page);
