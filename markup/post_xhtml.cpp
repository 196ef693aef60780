// The XHTML writer: the post parsed once, walked on the sanitiser's allow-list (the elements
// dropped with their content, the elements kept, the attributes and addresses they may carry)
// and written element by element into the places an XHTML content document allows them.
#include "markup/post_xhtml.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "markup/html_tree.h"
#include "markup/post_markup.h"
#include "text/html_escape.h"
#include "text/text_hygiene.h"
#include "text/utf8.h"

using namespace export_html;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// The widest and tallest table cells the checkers accept.
constexpr int kMaxColspan = 1000;
constexpr int kMaxRowspan = 65534;
// Only the start of a page is searched for its <html> element.
constexpr std::size_t kLanguageSearchBytes = std::size_t{64} * 1024;
// The longest subtag of a language tag ("x-" private ones included).
constexpr std::size_t kMaxSubtag = 8;

// What an element may hold, and so what its children are checked against.
enum class TContent {
    Flow,      // blocks and text
    Phrasing,  // text and inline elements only
    List,      // li only (ul, ol)
    Terms,     // dt and dd in groups (a dl checked to hold only those)
    Table,     // caption, thead, tbody, tfoot
    Section,   // tr (thead, tbody, tfoot)
    Row,       // td, th
    Ruby,      // phrasing, rt and rp
};

// How far a table has come: its parts go in this order.
enum class TTablePart { None, Caption, Head, Body };

struct TFrame {
    const char* closing = nullptr;  // the end tag written when the element is left, or null
    std::string_view after;         // written after the end tag: what closes a wrapper
    bool closeItem = false;         // an li was opened around the element by its list
    TContent content = TContent::Flow;
    bool inLink = false;
    bool noHeading = false;  // th and dt hold no headings
    bool noTable = false;    // a caption holds no table
    const GumboNode* node = nullptr;
    TTablePart tablePart = TTablePart::None;
};

bool IsPhrasingTag(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_B:
        case GUMBO_TAG_I:
        case GUMBO_TAG_U:
        case GUMBO_TAG_S:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_MARK:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_ABBR:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_Q:
            return true;
        default:
            return false;
    }
}

// The current element for the obsolete ones the sanitiser keeps.
const char* XhtmlName(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_BIG:
            return "span";
        case GUMBO_TAG_STRIKE:
            return "s";
        case GUMBO_TAG_TT:
            return "code";
        default:
            return gumbo_normalized_tagname(tag);
    }
}

bool IsHeading(GumboTag tag) {
    return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsAsciiSpace);
}

const GumboNode* ElementChild(const GumboNode* node, bool last) {
    const GumboVector* children = Children(node);
    if (children == nullptr) {
        return nullptr;
    }
    for (unsigned int i = 0; i < children->length; ++i) {
        const auto* child =
            static_cast<const GumboNode*>(children->data[last ? children->length - 1 - i : i]);
        if (child->type == GUMBO_NODE_ELEMENT) {
            return child;
        }
    }
    return nullptr;
}

// A dl may stay one when it holds groups of terms followed by their descriptions and nothing else.
bool IsTermGroups(const GumboNode* dl, const TParsedMarkup& parsed) {
    const GumboVector* children = Children(dl);
    GumboTag previous = GUMBO_TAG_UNKNOWN;
    for (unsigned int i = 0; children != nullptr && i < children->length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children->data[i]);
        if (child->type == GUMBO_NODE_TEXT) {
            if (!IsBlankText(parsed.Text(child->v.text.text))) {
                return false;
            }
            continue;
        }
        if (child->type != GUMBO_NODE_ELEMENT) {
            continue;
        }
        const GumboTag tag = child->v.element.tag;
        if (tag == GUMBO_TAG_DD && previous == GUMBO_TAG_UNKNOWN) {
            return false;  // a description without its term
        }
        if (tag != GUMBO_TAG_DT && tag != GUMBO_TAG_DD) {
            return false;
        }
        previous = tag;
    }
    return previous != GUMBO_TAG_DT;  // the last term has its description
}

bool NumberIn(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
}

class TXhtmlWriter {
  public:
    TXhtmlWriter(const TParsedMarkup& parsed, const TXhtmlAddresses& addresses, std::string& out)
        : parsed_(parsed), addresses_(addresses), out_(out) {
        stack_.push_back({});
    }

    bool Enter(const GumboNode* node) {
        const TFrame& parent = stack_.back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
            parsed_.UseText(node->v.text.text,
                            [&](std::string_view text) { WriteText(parent, text); });
            return false;
        }
        if (node->type != GUMBO_NODE_ELEMENT || DroppedWithContent(node)) {
            return false;
        }
        TFrame frame = parent;
        frame.closing = nullptr;
        frame.after = {};
        frame.closeItem = false;
        frame.node = node;
        frame.tablePart = TTablePart::None;
        if (parent.content == TContent::List && node->v.element.tag != GUMBO_TAG_LI) {
            out_ += "<li>";
            frame.closeItem = true;
            frame.content = TContent::Flow;
        }
        if (!Place(node, frame)) {
            if (frame.closeItem) {
                out_ += "</li>";
            }
            return false;
        }
        stack_.push_back(frame);
        return true;
    }

    void Leave() {
        const TFrame& frame = stack_.back();
        if (frame.closing != nullptr) {
            out_ += "</";
            out_ += frame.closing;
            out_ += '>';
        }
        out_ += frame.after;
        if (frame.closeItem) {
            out_ += "</li>";
        }
        stack_.pop_back();
    }

  private:
    void WriteText(const TFrame& parent, std::string_view text) {
        switch (parent.content) {
            case TContent::List:
                if (!IsBlankText(text)) {
                    out_ += "<li>";
                    AppendXmlText(out_, text);
                    out_ += "</li>";
                    return;
                }
                break;
            case TContent::Terms:
            case TContent::Table:
            case TContent::Section:
            case TContent::Row:
                if (!IsBlankText(text)) {
                    return;  // checked or moved out of place by the parser: never reached
                }
                break;
            default:
                break;
        }
        AppendXmlText(out_, text);
    }

    // Writes the start of the element as it fits into its parent and sets what its children
    // go into; false when it is written whole here (void elements) or left out with its content.
    bool Place(const GumboNode* node, TFrame& frame) {
        const GumboTag tag = node->v.element.tag;
        const TContent parent = frame.content;
        const bool phrasing = parent == TContent::Phrasing || parent == TContent::Ruby;
        switch (tag) {
            case GUMBO_TAG_A: {
                const char* href = AttributeValue(node, "href");
                const std::string safe = frame.inLink || href == nullptr
                                             ? std::string()
                                             : SafeAddress(parsed_.Text(href), TAddressUse::Link);
                const std::string address = safe.empty() ? safe : addresses_.Link(safe);
                frame.inLink = true;
                if (!address.empty()) {
                    Open("a", node, frame);
                    out_.pop_back();
                    out_ += " href=\"";
                    AppendXmlText(out_, address);
                    out_ += "\">";
                }
                return true;  // its content goes where its parent's would
            }
            case GUMBO_TAG_INS:
            case GUMBO_TAG_DEL:
                Open(XhtmlName(tag), node, frame);
                return true;
            case GUMBO_TAG_BR:
                out_ += "<br/>";
                return false;
            case GUMBO_TAG_HR:
                if (!phrasing) {
                    out_ += "<hr/>";
                }
                return false;
            case GUMBO_TAG_IMG:
                WritePicture(node);
                return false;
            case GUMBO_TAG_RUBY:
                if (parent == TContent::Ruby) {
                    return true;  // a ruby inside a ruby keeps only its content
                }
                Open("ruby", node, frame);
                frame.content = TContent::Ruby;
                return true;
            case GUMBO_TAG_RT:
            case GUMBO_TAG_RP:
                if (parent == TContent::Ruby) {
                    Open(XhtmlName(tag), node, frame);
                    frame.content = TContent::Phrasing;
                }
                return true;
            default:
                break;
        }
        if (IsPhrasingTag(tag)) {
            Open(XhtmlName(tag), node, frame);
            frame.content = TContent::Phrasing;
            return true;
        }
        if (!IsBlock(tag)) {
            return true;  // nothing of the allow-list: the content alone
        }
        if (phrasing) {
            // A block inside a line of text: a span shown as a block keeps the look.
            Open("span", node, frame, "block");
            frame.content = TContent::Phrasing;
            return true;
        }
        return PlaceBlock(node, frame);
    }

    static bool IsBlock(GumboTag tag) {
        switch (tag) {
            case GUMBO_TAG_P:
            case GUMBO_TAG_PRE:
            case GUMBO_TAG_DIV:
            case GUMBO_TAG_BLOCKQUOTE:
            case GUMBO_TAG_FIGURE:
            case GUMBO_TAG_FIGCAPTION:
            case GUMBO_TAG_UL:
            case GUMBO_TAG_OL:
            case GUMBO_TAG_LI:
            case GUMBO_TAG_DL:
            case GUMBO_TAG_DT:
            case GUMBO_TAG_DD:
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                return true;
            default:
                return IsHeading(tag);
        }
    }

    // A block in a place that holds blocks, or a part of a list or a table in its own place.
    bool PlaceBlock(const GumboNode* node, TFrame& frame) {
        const GumboTag tag = node->v.element.tag;
        const TFrame& parent = stack_.back();
        const auto block = [&](const char* name, TContent content) {
            Open(name, node, frame);
            frame.content = content;
            return true;
        };
        const auto division = [&] { return block("div", TContent::Flow); };
        if (IsHeading(tag)) {
            return frame.noHeading ? block("p", TContent::Phrasing)
                                   : block(XhtmlName(tag), TContent::Phrasing);
        }
        switch (tag) {
            case GUMBO_TAG_P:
            case GUMBO_TAG_PRE:
                return block(XhtmlName(tag), TContent::Phrasing);
            case GUMBO_TAG_DIV:
            case GUMBO_TAG_BLOCKQUOTE:
            case GUMBO_TAG_FIGURE:
                return block(XhtmlName(tag), TContent::Flow);
            case GUMBO_TAG_FIGCAPTION: {
                const bool placed = parent.node != nullptr && !frame.closeItem &&
                                    parent.node->v.element.tag == GUMBO_TAG_FIGURE &&
                                    parent.content == TContent::Flow &&
                                    (ElementChild(parent.node, false) == node ||
                                     ElementChild(parent.node, true) == node);
                return placed ? block("figcaption", TContent::Flow) : division();
            }
            case GUMBO_TAG_UL:
            case GUMBO_TAG_OL:
                Open(XhtmlName(tag), node, frame);
                frame.content = TContent::List;
                return true;
            case GUMBO_TAG_LI:
                return parent.content == TContent::List ? block("li", TContent::Flow) : division();
            case GUMBO_TAG_DL:
                return IsTermGroups(node, parsed_) ? block("dl", TContent::Terms) : division();
            case GUMBO_TAG_DT:
                if (parent.content == TContent::Terms) {
                    block("dt", TContent::Flow);
                    frame.noHeading = true;
                    return true;
                }
                return division();
            case GUMBO_TAG_DD:
                return parent.content == TContent::Terms ? block("dd", TContent::Flow) : division();
            case GUMBO_TAG_TABLE:
                return frame.noTable ? division() : block("table", TContent::Table);
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_TFOOT:
                if (parent.content != TContent::Table) {
                    return division();
                }
                return PlaceTablePart(node, frame);
            case GUMBO_TAG_TR:
                return parent.content == TContent::Section ? block("tr", TContent::Row)
                                                           : division();
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                if (parent.content != TContent::Row) {
                    return division();
                }
                block(XhtmlName(tag), TContent::Flow);
                frame.noHeading = frame.noHeading || tag == GUMBO_TAG_TH;
                return true;
            default:
                return true;
        }
    }

    // Caption first, then one head, then bodies; a foot is written as one more body, so the
    // order holds whatever order the post had.
    bool PlaceTablePart(const GumboNode* node, TFrame& frame) {
        TTablePart& reached = stack_.back().tablePart;
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_CAPTION) {
            if (reached != TTablePart::None) {
                // A second caption has no place of its own: its text goes into a row.
                reached = TTablePart::Body;
                out_ += "<tbody><tr>";
                Open("td", node, frame);
                frame.after = "</tr></tbody>";
                frame.content = TContent::Flow;
                frame.noTable = true;
                return true;
            }
            reached = TTablePart::Caption;
            Open("caption", node, frame);
            frame.content = TContent::Flow;
            frame.noTable = true;
            return true;
        }
        const bool head = tag == GUMBO_TAG_THEAD && reached < TTablePart::Head;
        reached = head ? TTablePart::Head : TTablePart::Body;
        Open(head ? "thead" : "tbody", node, frame);
        frame.content = TContent::Section;
        return true;
    }

    // The start tag with the attributes every element may keep; `cls` adds a class.
    void Open(const char* name, const GumboNode* node, TFrame& frame, const char* cls = nullptr) {
        out_ += '<';
        out_ += name;
        if (cls != nullptr) {
            out_ += " class=\"";
            out_ += cls;
            out_ += '"';
        }
        WriteAttribute(node, "title");
        if (const char* lang = AttributeValue(node, "lang")) {
            const std::string value = parsed_.Text(lang);
            if (value.empty() || IsLanguageTag(value)) {
                AppendAttribute("lang", value);
            }
        }
        if (const char* dir = AttributeValue(node, "dir")) {
            const std::string value = parsed_.Text(dir);
            if (value == "ltr" || value == "rtl" || value == "auto") {
                AppendAttribute("dir", value);
            }
        }
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) {
            WriteNumber(node, "colspan", 1, kMaxColspan);
            WriteNumber(node, "rowspan", 0, kMaxRowspan);
        } else if (tag == GUMBO_TAG_OL) {
            WriteNumber(node, "start", 0, 999999);
        }
        out_ += '>';
        frame.closing = name;
    }

    void WritePicture(const GumboNode* node) {
        const char* src = AttributeValue(node, "src");
        const char* alt = AttributeValue(node, "alt");
        const std::string safe =
            src == nullptr ? std::string() : SafeAddress(parsed_.Text(src), TAddressUse::Picture);
        const std::string address = safe.empty() ? safe : addresses_.Picture(safe);
        const std::string text = alt == nullptr ? std::string() : parsed_.Text(alt);
        if (address.empty()) {
            AppendXmlText(out_, text);
            return;
        }
        out_ += "<img src=\"";
        AppendXmlText(out_, address);
        out_ += "\" alt=\"";
        AppendXmlText(out_, text);
        out_ += '"';
        WriteNumber(node, "width", 0, 999999);
        WriteNumber(node, "height", 0, 999999);
        out_ += "/>";
    }

    void WriteAttribute(const GumboNode* node, const char* name) {
        if (const char* value = AttributeValue(node, name)) {
            AppendAttribute(name, parsed_.Text(value));
        }
    }

    void WriteNumber(const GumboNode* node, const char* name, int low, int high) {
        if (const char* value = AttributeValue(node, name)) {
            const std::string text = parsed_.Text(value);
            if (NumberIn(text, low, high)) {
                AppendAttribute(name, text);
            }
        }
    }

    void AppendAttribute(std::string_view name, std::string_view value) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        AppendXmlText(out_, value);
        out_ += '"';
    }

    const TParsedMarkup& parsed_;
    const TXhtmlAddresses& addresses_;
    std::string& out_;
    std::vector<TFrame> stack_;
};

}  // namespace

std::string PostToXhtml(std::string_view fragment, const TXhtmlAddresses& addresses) {
    // A post past the bound is converted up to it, with the note every format adds: the parse
    // of a huge post would cost many times its size.
    const std::string_view bounded = BoundedPost(fragment);
    const TParsedMarkup parsed(bounded, GUMBO_TAG_DIV);
    std::string out;
    out.reserve(bounded.size() + bounded.size() / 8);
    TXhtmlWriter writer(parsed, addresses, out);
    Walk(
        parsed.Root(), [&writer](const GumboNode* node) { return writer.Enter(node); },
        [&writer](const GumboNode*) { writer.Leave(); });
    if (IsCutPost(fragment)) {
        out += "\n<p class=\"post-cut\">";
        out += HtmlEscape(PostCutNote());
        out += "</p>";
    }
    return out;
}

std::vector<std::string> PostPictureAddresses(std::string_view fragment) {
    std::vector<std::string> addresses;
    const TParsedMarkup parsed(BoundedPost(fragment), GUMBO_TAG_DIV);
    Walk(
        parsed.Root(),
        [&](const GumboNode* node) {
            if (node->type != GUMBO_NODE_ELEMENT || DroppedWithContent(node)) {
                return false;
            }
            if (node->v.element.tag == GUMBO_TAG_IMG) {
                if (const char* src = AttributeValue(node, "src")) {
                    std::string address = SafeAddress(parsed.Text(src), TAddressUse::Picture);
                    if (!address.empty()) {
                        addresses.push_back(std::move(address));
                    }
                }
            }
            return true;
        },
        [](const GumboNode*) {});
    return addresses;
}

namespace {

// The bytes of well-formed text that are written as they are whatever surrounds them: printable
// ASCII other than the markup characters, and every byte of a character beyond ASCII except the
// leads of the C1 controls (C2) and of U+FFFE/U+FFFF (EF). A continuation byte is never C2 or EF.
constexpr std::array<bool, 256> kQuietBytes = [] {
    std::array<bool, 256> quiet{};
    for (unsigned c = 0x20; c < 0x7F; ++c) {
        quiet[c] = c != '&' && c != '<' && c != '>' && c != '"';
    }
    for (unsigned c = 0x80; c < 0x100; ++c) {
        quiet[c] = c != 0xC2 && c != 0xEF;
    }
    return quiet;
}();

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
    // Checked once as a whole (many bytes at a time), well-formed text needs a look only at the
    // bytes that are not quiet; the rest is checked character by character.
    const bool wellFormed = IsWellFormedUtf8(text);
    std::size_t run = 0;  // start of the bytes kept as they are, copied in one piece
    std::size_t i = 0;
    const auto replace = [&](std::string_view with, std::size_t length) {
        out.append(text.substr(run, i - run));
        out.append(with);
        i += length;
        run = i;
    };
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (i < text.size()) {
        if (wellFormed && kQuietBytes[bytes[i]]) {
            ++i;
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0x20 && lead < 0x7F) {
            switch (lead) {
                case '&':
                    replace("&#38;", 1);
                    break;
                case '<':
                    replace("&#60;", 1);
                    break;
                case '>':
                    replace("&#62;", 1);
                    break;
                case '"':
                    replace("&#34;", 1);
                    break;
                default:
                    ++i;
            }
            continue;
        }
        if (lead < 0x80) {
            if (lead == '\n' || lead == '\t') {
                ++i;
            } else {
                replace(kReplacement, 1);  // other controls, DEL
            }
            continue;
        }
        const std::size_t n = wellFormed ? Utf8LeadLength(lead) : Utf8SequenceLength(text, i);
        const auto second = n > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        const auto third = n > 2 ? static_cast<unsigned char>(text[i + 2]) : 0;
        const bool c1 = lead == 0xC2 && second < 0xA0;
        const bool nonCharacter =
            lead == 0xEF && second == 0xBF && (third == 0xBE || third == 0xBF);
        if (n == 0 || c1 || nonCharacter) {
            replace(kReplacement, n == 0 ? 1 : n);
        } else {
            i += n;
        }
    }
    out.append(text.substr(run));
}

std::string XmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendXmlText(out, text);
    return out;
}

bool IsLanguageTag(std::string_view tag) {
    std::size_t subtags = 0;
    std::size_t start = 0;
    while (start <= tag.size()) {
        std::size_t end = tag.find('-', start);
        end = end == std::string_view::npos ? tag.size() : end;
        const std::string_view part = tag.substr(start, end - start);
        if (part.empty() || part.size() > kMaxSubtag) {
            return false;
        }
        for (const char c : part) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            if (!letter && !(digit && subtags > 0)) {
                return false;  // the primary subtag is letters only
            }
        }
        ++subtags;
        start = end + 1;
    }
    return subtags > 0;
}

std::string PageLanguage(std::string_view page) {
    // Every load reads this, whatever the format: only the <html> start tag is parsed, not the
    // page.
    const std::string_view head = page.substr(0, std::min(page.size(), kLanguageSearchBytes));
    std::size_t at = 0;
    for (;; ++at) {
        at = head.find('<', at);
        if (at == std::string_view::npos || head.size() - at < 6) {
            return {};
        }
        const std::string_view name = head.substr(at + 1, 5);
        const bool html = std::equal(name.begin(), name.begin() + 4, "html", [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
        });
        if (html && (IsAsciiSpace(name[4]) || name[4] == '>' || name[4] == '/')) {
            break;
        }
    }
    const std::size_t end = head.find('>', at);
    const std::string tag(
        head.substr(at, end == std::string_view::npos ? head.size() - at : end - at + 1));
    const TParsedMarkup parsed(tag, GUMBO_TAG_LAST);
    const GumboNode* html = parsed.Root();  // a whole document's root is its <html>
    const char* lang = AttributeValue(html, "lang");
    const std::string value = lang == nullptr ? std::string() : parsed.Text(lang);
    return IsLanguageTag(value) ? value : std::string();
}
