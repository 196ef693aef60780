/*
 * Sizes and cuts text by its UTF-8 bytes, so a page is held to its bound, and words the note shown
 * above a page that was cut.
 */
#include "view/page_bound.h"

#include "markup/post_bound.h"
#include "text/utf8.h"

qsizetype CharsWithinUtf8Bytes(QStringView text, qsizetype maxBytes, qsizetype& bytes) {
    bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        // Three bytes unless narrowed below: every character from 0x800 up, and a lone surrogate.
        qsizetype size = 3;
        qsizetype chars = 1;
        if (c < 0x80) {
            size = 1;
        } else if (c < 0x800) {
            size = 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            size = 4;
            chars = 2;
        }  // a lone surrogate goes out as the 3-byte replacement character
        // Stops before the first character that would overflow: with maxBytes 5, "aé中" takes 1,
        // then 2 bytes, and 3 more would make 6, so 2 characters and 3 bytes.
        if (bytes + size > maxBytes) {
            break;
        }
        bytes += size;
        i += chars;
    }
    return i;
}

std::string_view PostForView(std::string_view post) {
    constexpr auto kBound = static_cast<std::size_t>(kMaxPageBytes);
    if (post.size() <= kBound) {
        return post;
    }
    // A character is at most 4 bytes: the cut lands past the bound.
    return post.substr(0, Utf8CutPoint(post, kBound + 4));
}

QString CutPageNote() {
    const auto mebibytes = static_cast<int>(kMaxPostBytes >> 20);
    return QString::fromUtf8("这一帖超过 %1 MiB，只显示了前 %1 MiB。").arg(mebibytes);
}
