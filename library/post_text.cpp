/*
 * Takes the text outside a post's tags, with white space squeezed, and gives SQL the same rule
 * through a registered function. Indexing in C++ and the schema's view and removal trigger
 * therefore compute identical text from identical markup. AppendTextBetweenTags does the scan, and
 * the other two wrap it.
 */
#include "library/post_text.h"

#include <cstring>

namespace {

// HTML's white space; any other byte is text.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A NULL or empty argument yields an empty text, not NULL. SQLITE_TRANSIENT makes SQLite copy the
// result before the local string is destroyed.
void TextBetweenTagsFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
    const int size = sqlite3_value_bytes(arguments[0]);
    std::string text;
    if (bytes != nullptr && size > 0) {
        AppendTextBetweenTags(std::string_view(bytes, static_cast<std::size_t>(size)), text);
    }
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

// `start` marks where this call's output begins, so text already in `out` never causes a leading
// space. A space is only pending until the next word, so trailing white space vanishes. For
// example, "<p> a  b </p>" gives "a b".
void AppendTextBetweenTags(std::string_view markup, std::string& out) {
    const std::size_t start = out.size();
    bool space = false;
    const char* at = markup.data();
    const char* const end = at + markup.size();
    while (at < end) {
        if (*at == '<') {
            const void* close = std::memchr(at, '>', static_cast<std::size_t>(end - at));
            // A '<' with no '>' after it drops the rest of the markup.
            if (close == nullptr) {
                break;
            }
            at = static_cast<const char*>(close) + 1;
            continue;
        }
        // A run of text up to the next tag, copied a piece between spaces at a time.
        const char* run = at;
        while (at < end && *at != '<' && !IsSpace(*at)) {
            ++at;
        }
        if (at > run) {
            if (space && out.size() > start) {
                out += ' ';
            }
            space = false;
            out.append(run, static_cast<std::size_t>(at - run));
        }
        while (at < end && IsSpace(*at)) {
            space = true;
            ++at;
        }
    }
}

std::string TextBetweenTags(std::string_view markup) {
    std::string text;
    AppendTextBetweenTags(markup, text);
    return text;
}

int RegisterPostTextFunction(sqlite3* db) {
    // Deterministic and without side effects: allowed in the schema's view and trigger.
    return sqlite3_create_function_v2(db, "tovalin_text_between_tags", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, TextBetweenTagsFunction, nullptr, nullptr, nullptr);
}
