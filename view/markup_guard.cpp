#include "view/markup_guard.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "markup/html_nesting.h"
#include "markup/markup_scan.h"

namespace {

// A tag can carry one of the removed attributes only if one of these occurs in the markup as
// written, in some letter case: attribute and tag names are never decoded, and "frame" is in
// "iframe" too. A page without any of them is shown as it is, without a parse.
constexpr std::array<std::string_view, 6> kTellTales = {"http-equiv", "poster", "srcdoc",
                                                        "frame",      "object", "embed"};

bool MayHoldActiveMarkup(std::string_view markup) {
    return std::any_of(kTellTales.begin(), kTellTales.end(), [&](std::string_view name) {
        return markup_scan::FindNoCase(markup, name, 0) != std::string_view::npos;
    });
}

// A picture can only come from a tag whose name holds one of these ("<image>" is read as
// "<img>"), or be chosen from a "srcset".
constexpr std::array<std::string_view, 3> kPictureTellTales = {"img", "image", "srcset"};

bool MayHoldPictures(std::string_view markup) {
    return std::any_of(kPictureTellTales.begin(), kPictureTellTales.end(), [&](std::string_view n) {
        return markup_scan::FindNoCase(markup, n, 0) != std::string_view::npos;
    });
}

bool IsRemoved(GumboTag tag, const char* name) {
    if (std::strcmp(name, "http-equiv") == 0 || std::strcmp(name, "poster") == 0 ||
        std::strcmp(name, "srcdoc") == 0) {
        return true;
    }
    switch (tag) {
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_EMBED:
            return std::strcmp(name, "src") == 0;
        case GUMBO_TAG_OBJECT:
            return std::strcmp(name, "data") == 0;
        default:
            return false;
    }
}

// A start tag written again without its removed attributes.
struct Rewrite {
    std::size_t start = 0;  // of the tag's "<" in the page
    std::size_t size = 0;   // of the whole tag, "<" to ">"
    std::string tag;
};

bool Inside(std::string_view outer, const GumboStringPiece& piece) {
    return piece.data >= outer.data() && piece.data + piece.length <= outer.data() + outer.size();
}

// What becomes of one attribute of a start tag.
struct Fate {
    bool removed = false;
    std::optional<std::string> value;  // written in place of the attribute's own
};

Fate FateOf(const GumboElement& element, const GumboAttribute& attribute,
            const TPictureAddressMap* pictures) {
    if (IsRemoved(element.tag, attribute.name)) {
        return {true, std::nullopt};
    }
    if (pictures == nullptr) {
        return {};
    }
    const bool picture = element.tag == GUMBO_TAG_IMG || element.tag == GUMBO_TAG_SOURCE;
    if (picture && std::strcmp(attribute.name, "srcset") == 0) {
        return {true, std::nullopt};  // the engine would take a candidate from it over src
    }
    if (element.tag == GUMBO_TAG_IMG && std::strcmp(attribute.name, "src") == 0) {
        std::string address = (*pictures)(attribute.value);
        if (address.empty()) {
            return {true, std::nullopt};
        }
        return {false, std::move(address)};
    }
    return {};
}

void AppendQuoted(std::string& out, std::string_view value) {
    out += '"';
    for (const char c : value) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// The tag of `element` with its removed attributes left out and its picture addresses replaced;
// empty when it keeps all of them as they are. Only the attributes written in this very tag
// count: the parser also hangs attributes of a repeated <html> or <body> tag on the first one.
std::string Rewritten(const GumboElement& element, std::string_view tag,
                      const TPictureAddressMap* pictures) {
    std::vector<Fate> fates(element.attributes.length);
    bool changes = false;
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (Inside(tag, attribute->original_name)) {
            fates[i] = FateOf(element, *attribute, pictures);
            changes = changes || fates[i].removed || fates[i].value.has_value();
        }
    }
    if (!changes) {
        return {};
    }
    std::size_t nameEnd = 1;
    while (nameEnd < tag.size() && !markup_scan::IsTagSpace(tag[nameEnd]) && tag[nameEnd] != '/' &&
           tag[nameEnd] != '>') {
        ++nameEnd;
    }
    std::string out(tag.substr(0, nameEnd));
    // "/>" closes an element of SVG or MathML, unless the slash ends an unquoted value.
    bool selfClosing = tag.size() >= 3 && tag[tag.size() - 2] == '/';
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const GumboStringPiece& name = attribute->original_name;
        const GumboStringPiece& value = attribute->original_value;
        if (!Inside(tag, name) || !Inside(tag, value)) {
            continue;
        }
        // An attribute written without a value has the name for its original value.
        const bool hasValue = value.length > 0 && value.data >= name.data + name.length;
        if (hasValue && value.data[0] != '"' && value.data[0] != '\'' &&
            value.data + value.length == tag.data() + tag.size() - 1) {
            selfClosing = false;
        }
        if (fates[i].removed) {
            continue;
        }
        out += ' ';
        out.append(name.data, name.length);
        if (fates[i].value) {
            out += '=';
            AppendQuoted(out, *fates[i].value);
        } else if (hasValue) {
            out += '=';
            out.append(value.data, value.length);
        }
    }
    out += selfClosing ? "/>" : ">";
    return out;
}

std::vector<Rewrite> Rewrites(const GumboNode* root, std::string_view page,
                              const TPictureAddressMap* pictures) {
    std::vector<Rewrite> rewrites;
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            const GumboStringPiece& source = element.original_tag;
            if (source.length > 0 && Inside(page, source)) {
                const std::string_view tag(source.data, source.length);
                std::string again = Rewritten(element, tag, pictures);
                if (!again.empty()) {
                    rewrites.push_back({static_cast<std::size_t>(source.data - page.data()),
                                        source.length, std::move(again)});
                }
            }
            children = &element.children;
        }
        if (children != nullptr) {
            // Last child first onto the stack: tags are visited in the page's order, so the
            // picture map sees the pictures as the reader meets them.
            for (unsigned int i = children->length; i-- > 0;) {
                stack.push_back(static_cast<const GumboNode*>(children->data[i]));
            }
        }
    }
    std::sort(rewrites.begin(), rewrites.end(),
              [](const Rewrite& a, const Rewrite& b) { return a.start < b.start; });
    return rewrites;
}

}  // namespace

namespace {

std::string Disarm(std::string_view markup, const TPictureAddressMap* pictures) {
    const std::string page = CapNesting(markup);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* parsed = gumbo_parse_with_options(&options, page.data(), page.size());
    const std::vector<Rewrite> rewrites = Rewrites(parsed->document, page, pictures);

    std::string out;
    out.reserve(page.size());
    std::size_t copied = 0;  // bytes of page already in out
    for (const Rewrite& rewrite : rewrites) {
        if (rewrite.start < copied) {
            continue;  // one source tag serving two elements (the parser may reopen one)
        }
        out.append(page, copied, rewrite.start - copied);
        out += rewrite.tag;
        copied = rewrite.start + rewrite.size;
    }
    out.append(page, copied, std::string::npos);
    gumbo_destroy_output(&options, parsed);
    return out;
}

template <std::size_t N>
bool QStringHolds(const QString& markup, const std::array<std::string_view, N>& names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
        return markup.contains(QLatin1String(n.data(), static_cast<qsizetype>(n.size())),
                               Qt::CaseInsensitive);
    });
}

}  // namespace

std::string DisarmActiveMarkup(std::string_view markup) {
    if (!MayHoldActiveMarkup(markup)) {
        return std::string(markup);
    }
    return Disarm(markup, nullptr);
}

QString DisarmActiveMarkup(const QString& markup) {
    if (!QStringHolds(markup, kTellTales)) {
        return markup;
    }
    return QString::fromStdString(DisarmActiveMarkup(markup.toStdString()));
}

std::string DisarmActiveMarkup(std::string_view markup, const TPictureAddressMap& pictures) {
    if (!MayHoldActiveMarkup(markup) && !MayHoldPictures(markup)) {
        return std::string(markup);
    }
    return Disarm(markup, &pictures);
}

QString DisarmActiveMarkup(const QString& markup, const TPictureAddressMap& pictures) {
    if (!QStringHolds(markup, kTellTales) && !QStringHolds(markup, kPictureTellTales)) {
        return markup;
    }
    return QString::fromStdString(DisarmActiveMarkup(markup.toStdString(), pictures));
}
