#include "markup/direct_tree.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "markup/html_nesting.h"
#include "text/utf8.h"

namespace export_html {

namespace {

// How the parser treats an element of the plain markup. Everything not listed is left to it.
enum class TKind {
    Other,       // not plain: the post goes to the parser
    Formatting,  // b, i, a, ...: reopened by the parser when misnested; here never misnested
    Phrase,      // span, sub, ...: an element like any other
    Block,       // p, div, ul, ...: closes an open <p>, so one inside a <p> is left to the parser
    Heading,     // h1..h6: a block that also closes the heading it is opened in
    ListItem,    // li: closes an open <li>; plain only right inside <ul> or <ol>
    Void,        // br, img, wbr: no content, no end tag
    Rule,        // hr: void, and a block
};

TKind KindOf(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_A:
        case GUMBO_TAG_B:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_I:
        case GUMBO_TAG_S:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_U:
            return TKind::Formatting;
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_ABBR:
        case GUMBO_TAG_CITE:
        case GUMBO_TAG_Q:
        case GUMBO_TAG_KBD:
        case GUMBO_TAG_SAMP:
        case GUMBO_TAG_VAR:
        case GUMBO_TAG_MARK:
        case GUMBO_TAG_DEL:
        case GUMBO_TAG_INS:
        case GUMBO_TAG_BDI:
        case GUMBO_TAG_BDO:
        case GUMBO_TAG_DFN:
        case GUMBO_TAG_TIME:
            return TKind::Phrase;
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_ADDRESS:
            return TKind::Block;
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            return TKind::Heading;
        case GUMBO_TAG_LI:
            return TKind::ListItem;
        case GUMBO_TAG_BR:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_WBR:
            return TKind::Void;
        case GUMBO_TAG_HR:
            return TKind::Rule;
        default:
            return TKind::Other;
    }
}

// No tag of plain markup carries more attributes than this (a link: href, title, rel, class...).
constexpr std::size_t kMaxPlainAttributes = 16;

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The blanks the parser reads between attributes and as white-space text (a carriage return
// would be rewritten by it, so it is not plain).
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f';
}

// A byte that stands for itself in text and in a quoted value: not markup, not a reference, not
// a carriage return, not a control (the parser may complain about one or drop it, and a tree
// built here holds none: its text needs no controls replaced).
constexpr bool IsPlainByte(unsigned char c) {
    return c >= 0x20 ? c != '<' && c != '&' && c != 0x7F : c == '\t' || c == '\n';
}

// Bytes of text, in well-formed UTF-8, by what the scan does with them.
enum class TByte : unsigned char {
    Stop,   // not plain: markup, a reference, a control
    Plain,  // stands for itself
    Blank,  // stands for itself, and is white space
    Look,   // leads a character that may be one the parser changes (ChangedByParser)
};

constexpr std::array<TByte, 256> kTextBytes = [] {
    std::array<TByte, 256> kinds{};
    for (unsigned c = 0; c < 256; ++c) {
        kinds[c] = !IsPlainByte(static_cast<unsigned char>(c))          ? TByte::Stop
                   : IsBlank(static_cast<char>(c))                      ? TByte::Blank
                   : c == 0xC2 || c == 0xEF || (c >= 0xF0 && c <= 0xF4) ? TByte::Look
                                                                        : TByte::Plain;
    }
    return kinds;
}();

// Whether the eight bytes at p are all Plain bytes beyond ASCII (TByte): no ASCII, no lead C2,
// EF or F0..F4. Text in most scripts but Latin is made of such bytes.
bool IsQuietWord(const unsigned char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if ((word & kHigh) != kHigh) {
        return false;
    }
    const auto hasZeroByte = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
    return !hasZeroByte(word ^ (kOnes * 0xC2)) && !hasZeroByte(word ^ (kOnes * 0xEF)) &&
           !hasZeroByte((word & (kOnes * 0xF0)) ^ (kOnes * 0xF0));
}

// Whether the character at `at` (well-formed UTF-8) is one the parser replaces or may drop: a C1
// control (U+0080..U+009F), a non-character (U+FDD0..U+FDEF, U+xFFFE, U+xFFFF), a byte order
// mark.
bool ChangedByParser(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
    };
    switch (byte(0)) {
        case 0xC2:
            return byte(1) <= 0x9F;
        case 0xEF:
            return (byte(1) == 0xB7 && byte(2) >= 0x90 && byte(2) <= 0xAF) ||
                   (byte(1) == 0xBF && byte(2) >= 0xBE) || (byte(1) == 0xBB && byte(2) == 0xBF);
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF3:
        case 0xF4:
            return (byte(1) & 0x0F) == 0x0F && byte(2) == 0xBF && byte(3) >= 0xBE;
        default:
            return false;
    }
}

// The few character references posts use, written in full (with the semicolon), whose meaning
// does not depend on what follows them. Appends the character and returns the reference's
// length, or 0 when it is not one of them.
std::size_t TakeReference(std::string_view markup, std::size_t at, std::string& out) {
    static constexpr struct {
        std::string_view name;
        std::string_view text;
    } kNamed[] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                  {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xC2\xA0"}};
    for (const auto& named : kNamed) {
        if (markup.compare(at, named.name.size(), named.name) == 0) {
            out += named.text;
            return named.name.size();
        }
    }
    return 0;
}

// Memory for one tree, cut from larger blocks of the arena: a post makes a few dozen small nodes
// and texts, each then costs a pointer bump, and all of it goes with the arena.
class TBump {
  public:
    explicit TBump(TParseArena& arena) : arena_(arena) {}

    void* Allocate(std::size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > left_) {
            if (size > kBlockBytes / 4) {
                return arena_.Allocate(size);  // a long text: a block of its own
            }
            next_ = static_cast<std::byte*>(arena_.Allocate(kBlockBytes));
            left_ = kBlockBytes;
        }
        void* block = next_;
        next_ += size;
        left_ -= size;
        return block;
    }

  private:
    // The nodes' alignment (pointers, sizes); texts need none.
    static constexpr std::size_t kAlign = alignof(GumboNode);
    // Most posts' trees fit in one block.
    static constexpr std::size_t kBlockBytes = std::size_t{16} << 10;

    TParseArena& arena_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

// A node and its memory, zeroed as the parser leaves unused fields.
template <typename T>
T* Make(TBump& arena) {
    void* memory = arena.Allocate(sizeof(T));
    std::memset(memory, 0, sizeof(T));
    return static_cast<T*>(memory);
}

const char* CopyText(TBump& arena, std::string_view text) {
    auto* copy = static_cast<char*>(arena.Allocate(text.size() + 1));
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void FillVector(TBump& arena, GumboVector& vector, const void* const* items, std::size_t count) {
    vector = kGumboEmptyVector;
    if (count == 0) {
        return;
    }
    vector.data = static_cast<void**>(arena.Allocate(count * sizeof(void*)));
    std::memcpy(static_cast<void*>(vector.data), items, count * sizeof(void*));
    vector.length = static_cast<unsigned int>(count);
    vector.capacity = vector.length;
}

class TBuilder {
  public:
    TBuilder(std::string_view markup, TParseArena& arena) : markup_(markup), arena_(arena) {}

    const GumboNode* Build() {
        if (!IsWellFormedUtf8(markup_)) {
            return nullptr;  // the parser replaces what is not UTF-8
        }
        GumboNode* root = NewElement(GUMBO_TAG_HTML, nullptr);
        open_.push_back({root, TKind::Other, 0});
        while (at_ < markup_.size()) {
            const bool ok = markup_[at_] == '<' ? Tag() : Text();
            if (!ok) {
                return nullptr;
            }
        }
        FlushText();
        while (!open_.empty()) {
            Close();
        }
        return root;
    }

  private:
    struct TOpen {
        GumboNode* node;
        TKind kind;
        std::size_t firstChild;  // in children_
    };

    // ---- text ---------------------------------------------------------------------------------

    bool Text() {
        while (at_ < markup_.size()) {
            const std::size_t end = PlainRun(at_);
            text_.append(markup_, at_, end - at_);
            at_ = end;
            if (at_ >= markup_.size() || markup_[at_] == '<') {
                return true;
            }
            if (markup_[at_] != '&') {
                return false;
            }
            const std::size_t taken = TakeReference(markup_, at_, text_);
            if (taken == 0) {
                return false;
            }
            blank_ = false;  // none of the references stands for a blank
            at_ += taken;
        }
        return true;
    }

    // Where the bytes that stand for themselves from `from` on end; notes whether they are all
    // blanks.
    std::size_t PlainRun(std::size_t from) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(markup_.data());
        const std::size_t size = markup_.size();
        bool blank = blank_;
        std::size_t i = from;
        while (i < size) {
            while (i + 8 <= size && IsQuietWord(bytes + i)) {
                i += 8;
                blank = false;
            }
            // Then eight bytes (or the rest) one by one, before the next try at a word.
            for (const std::size_t end = std::min(size, i + 8); i < end; ++i) {
                const TByte kind = kTextBytes[bytes[i]];
                if (kind == TByte::Blank) {
                    continue;
                }
                if (kind == TByte::Stop || (kind == TByte::Look && ChangedByParser(markup_, i))) {
                    blank_ = blank;
                    return i;
                }
                blank = false;
            }
        }
        blank_ = blank;
        return i;
    }

    // Ends the text node being gathered: the parser starts a new one at every tag.
    void FlushText() {
        if (text_.empty()) {
            return;
        }
        auto* node = Make<GumboNode>(arena_);
        node->type = blank_ ? GUMBO_NODE_WHITESPACE : GUMBO_NODE_TEXT;
        node->v.text.text = CopyText(arena_, text_);
        Append(node);
        text_.clear();
        blank_ = true;
    }

    // ---- tags ---------------------------------------------------------------------------------

    bool Tag() {
        const bool end = markup_.compare(at_, 2, "</") == 0;
        std::size_t i = at_ + (end ? 2 : 1);
        if (i >= markup_.size() || !IsLetter(markup_[i])) {
            return false;  // a comment, a declaration, or a '<' that is text
        }
        name_.clear();
        while (i < markup_.size() && (IsLetter(markup_[i]) || IsDigit(markup_[i]))) {
            name_ += Lower(markup_[i++]);
        }
        const GumboTag tag = gumbo_tag_enum(name_.c_str());
        const TKind kind = KindOf(tag);
        if (kind == TKind::Other) {
            return false;
        }
        FlushText();
        if (end) {
            while (i < markup_.size() && IsBlank(markup_[i])) {
                ++i;
            }
            if (i >= markup_.size() || markup_[i] != '>') {
                return false;  // an end tag with attributes, or cut off
            }
            at_ = i + 1;
            return EndTag(tag, kind);
        }
        attributes_.clear();
        bool selfClosing = false;
        if (!Attributes(i, selfClosing)) {
            return false;
        }
        const bool isVoid = kind == TKind::Void || kind == TKind::Rule;
        if (selfClosing && !isVoid) {
            return false;  // the parser ignores the slash: the element stays open
        }
        return StartTag(tag, kind);
    }

    // Reads the attributes after the tag's name up to and past its '>'. Names are lower-cased
    // as the parser does; values are taken as they are.
    bool Attributes(std::size_t i, bool& selfClosing) {
        for (;;) {
            const std::size_t before = i;
            while (i < markup_.size() && IsBlank(markup_[i])) {
                ++i;
            }
            if (i >= markup_.size()) {
                return false;
            }
            if (markup_[i] == '>') {
                at_ = i + 1;
                return true;
            }
            if (markup_[i] == '/') {
                if (i + 1 >= markup_.size() || markup_[i + 1] != '>') {
                    return false;
                }
                selfClosing = true;
                at_ = i + 2;
                return true;
            }
            // An attribute right after the name or a value, without a blank, is read by the
            // parser as one too; kept simple here.
            if (i == before || !IsLetter(markup_[i])) {
                return false;
            }
            TAttribute attribute;
            attribute.nameStart = scratch_.size();
            while (i < markup_.size() && (IsLetter(markup_[i]) || IsDigit(markup_[i]) ||
                                          markup_[i] == '-' || markup_[i] == '_')) {
                scratch_ += Lower(markup_[i++]);
            }
            attribute.nameEnd = scratch_.size();
            attribute.valueStart = attribute.valueEnd = scratch_.size();
            if (i < markup_.size() && markup_[i] == '=') {
                ++i;
                if (i >= markup_.size() || (markup_[i] != '"' && markup_[i] != '\'')) {
                    return false;  // unquoted values are left to the parser
                }
                const char quote = markup_[i++];
                while (i < markup_.size() && markup_[i] != quote) {
                    const auto c = static_cast<unsigned char>(markup_[i]);
                    if (c == '&') {
                        const std::size_t taken = TakeReference(markup_, i, scratch_);
                        if (taken == 0) {
                            return false;
                        }
                        i += taken;
                    } else if ((IsPlainByte(c) || c == '<') &&
                               !(c >= 0xC2 && ChangedByParser(markup_, i))) {
                        scratch_ += static_cast<char>(c);
                        ++i;
                    } else {
                        return false;
                    }
                }
                if (i >= markup_.size()) {
                    return false;
                }
                ++i;  // the closing quote
                attribute.valueEnd = scratch_.size();
            } else if (i < markup_.size() && !IsBlank(markup_[i]) && markup_[i] != '>' &&
                       markup_[i] != '/') {
                return false;
            }
            if (attributes_.size() >= kMaxPlainAttributes) {
                return false;  // each is compared with the others: keep that small
            }
            const std::string_view name = Slice(attribute.nameStart, attribute.nameEnd);
            for (const TAttribute& earlier : attributes_) {
                if (Slice(earlier.nameStart, earlier.nameEnd) == name) {
                    return false;  // the parser keeps the first of the same name
                }
            }
            attributes_.push_back(attribute);
        }
    }

    bool StartTag(GumboTag tag, TKind kind) {
        // Kept well below the bound the nesting pass applies before the parser, so that pass
        // would leave this markup as it is.
        if (open_.size() >= kMaxMarkupNesting / 2) {
            return false;
        }
        const TKind current = open_.back().kind;
        const GumboTag currentTag = open_.back().node->v.element.tag;
        switch (kind) {
            case TKind::Block:
            case TKind::Rule:
                if (ParagraphOpen()) {
                    return false;  // the parser would close the paragraph first
                }
                break;
            case TKind::Heading:
                if (ParagraphOpen() || current == TKind::Heading) {
                    return false;
                }
                break;
            case TKind::ListItem:
                if (currentTag != GUMBO_TAG_UL && currentTag != GUMBO_TAG_OL) {
                    return false;
                }
                break;
            case TKind::Formatting:
                if (tag == GUMBO_TAG_A && Open(GUMBO_TAG_A)) {
                    return false;  // a link in a link: the parser closes the outer one
                }
                break;
            default:
                break;
        }
        GumboNode* node = NewElement(tag, open_.back().node);
        Append(node);
        if (kind == TKind::Void || kind == TKind::Rule) {
            return true;  // no children: the empty vector stays
        }
        open_.push_back({node, kind, children_.size()});
        return true;
    }

    bool EndTag(GumboTag tag, TKind kind) {
        if (kind == TKind::Void || kind == TKind::Rule) {
            return false;  // </br> is read as <br>; the others are ignored
        }
        // Plain only when it closes the element opened last (never the root).
        if (open_.size() < 2 || open_.back().node->v.element.tag != tag) {
            return false;
        }
        Close();
        return true;
    }

    // ---- the tree -----------------------------------------------------------------------------

    struct TAttribute {
        std::size_t nameStart, nameEnd, valueStart, valueEnd;  // in scratch_
    };

    std::string_view Slice(std::size_t from, std::size_t to) const {
        return std::string_view(scratch_).substr(from, to - from);
    }

    GumboNode* NewElement(GumboTag tag, GumboNode* parent) {
        auto* node = Make<GumboNode>(arena_);
        node->type = GUMBO_NODE_ELEMENT;
        node->parent = parent;
        GumboElement& element = node->v.element;
        element.tag = tag;
        element.tag_namespace = GUMBO_NAMESPACE_HTML;
        element.children = kGumboEmptyVector;
        element.attributes = kGumboEmptyVector;
        if (!attributes_.empty() && parent != nullptr) {
            made_.clear();
            for (const TAttribute& a : attributes_) {
                auto* attribute = Make<GumboAttribute>(arena_);
                attribute->attr_namespace = GUMBO_ATTR_NAMESPACE_NONE;
                attribute->name = CopyText(arena_, Slice(a.nameStart, a.nameEnd));
                attribute->value = CopyText(arena_, Slice(a.valueStart, a.valueEnd));
                made_.push_back(attribute);
            }
            FillVector(arena_, element.attributes, made_.data(), made_.size());
        }
        attributes_.clear();
        scratch_.clear();
        return node;
    }

    void Append(GumboNode* node) {
        node->parent = open_.back().node;
        node->index_within_parent = children_.size() - open_.back().firstChild;
        children_.push_back(node);
    }

    // Gives the element opened last its children and closes it.
    void Close() {
        const TOpen& last = open_.back();
        const std::size_t first = last.firstChild;
        FillVector(arena_, last.node->v.element.children, children_.data() + first,
                   children_.size() - first);
        children_.resize(first);
        open_.pop_back();
    }

    bool ParagraphOpen() const { return Open(GUMBO_TAG_P); }

    bool Open(GumboTag tag) const {
        for (const TOpen& open : open_) {
            if (open.node->v.element.tag == tag) {
                return true;
            }
        }
        return false;
    }

    std::string_view markup_;
    TBump arena_;
    std::size_t at_ = 0;
    std::vector<TOpen> open_;
    std::vector<void*> children_;  // of every open element, the first-opened's first
    std::string text_;             // the text node being gathered
    bool blank_ = true;            // ... holds only blanks so far
    std::string name_;
    std::string scratch_;  // the attributes' names and values of the tag being read
    std::vector<TAttribute> attributes_;
    std::vector<void*> made_;  // the attribute nodes of the element being made
};

}  // namespace

const GumboNode* BuildDirectTree(std::string_view markup, TParseArena& arena) {
    return TBuilder(markup, arena).Build();
}

}  // namespace export_html
