#include "library/library_search.h"

#include <algorithm>
#include <cctype>

#include "library/post_index.h"
#include "markup/post_markup.h"
#include "text/text_hygiene.h"
#include "text/utf8.h"

namespace {

// The trigram index answers queries of at least this many characters.
constexpr std::size_t kIndexedCharacters = 3;
// Characters of context a snippet shows before and after the match.
constexpr std::size_t kContextBefore = 20;
constexpr std::size_t kContextAfter = 40;

std::size_t Characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t FindFolded(std::string_view text, std::string_view query) {
    const auto at = std::search(text.begin(), text.end(), query.begin(), query.end(),
                                [](char a, char b) { return Lower(a) == Lower(b); });
    return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

bool Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Moves back `count` characters from `at`.
std::size_t Back(std::string_view text, std::size_t at, std::size_t count) {
    while (at > 0 && count > 0) {
        --at;
        while (at > 0 && Continuation(text[at])) {
            --at;
        }
        --count;
    }
    return at;
}

std::size_t Forward(std::string_view text, std::size_t at, std::size_t count) {
    while (at < text.size() && count > 0) {
        ++at;
        while (at < text.size() && Continuation(text[at])) {
            ++at;
        }
        --count;
    }
    return at;
}

// The query as FTS5 strings, one for each run of three characters in it, all required: every
// character is taken literally. (The index keeps no positions, to stay small; the text decides
// whether the runs stand together.)
std::string FtsTrigrams(std::string_view query) {
    std::string match;
    for (std::size_t at = 0; at < query.size(); at = Forward(query, at, 1)) {
        const std::size_t end = Forward(query, at, kIndexedCharacters);
        if (Characters(query.substr(at, end - at)) < kIndexedCharacters) {
            break;
        }
        match += match.empty() ? "\"" : " \"";
        for (char c : query.substr(at, end - at)) {
            match += c;
            if (c == '"') {
                match += '"';
            }
        }
        match += '"';
    }
    return match;
}

// A LIKE pattern that matches the query anywhere, with % _ and \ taken literally.
std::string LikePattern(std::string_view query) {
    std::string pattern = "%";
    for (char c : query) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "%";
}

std::int64_t PostNumber(TSqliteDb& db, std::int64_t topic, std::int64_t page, std::int64_t index) {
    if (page < 0) {
        return 0;
    }
    TSqlStatement before(
        db, "SELECT coalesce(sum(posts), 0) FROM page WHERE topic_id = ? AND number < ?");
    before.Bind(1, topic).Bind(2, page);
    return (before.Step() ? before.Integer(0) : 0) + index + 1;
}

}  // namespace

std::string Snippet(std::string_view text, std::string_view query) {
    const std::size_t at = FindFolded(text, query);
    if (at == std::string_view::npos || query.empty()) {
        return {};
    }
    const std::size_t end = at + query.size();
    const std::size_t from = Back(text, at, kContextBefore);
    const std::size_t to = Forward(text, end, kContextAfter);
    std::string snippet = from > 0 ? "…" : "";
    snippet.append(text.substr(from, at - from));
    snippet += kMatchOpen;
    snippet.append(text.substr(at, end - at));
    snippet += kMatchClose;
    snippet.append(text.substr(end, to - end));
    if (to < text.size()) {
        snippet += "…";
    }
    return ReplaceControls(snippet);
}

std::vector<TSearchHit> SearchLibrary(TLibrary& library, std::string_view query,
                                      std::size_t limit) {
    std::vector<TSearchHit> hits;
    if (query.empty() || limit == 0 || !IsWellFormedUtf8(query)) {
        return hits;
    }
    TSqliteDb& db = library.Db();
    try {
        IndexStoredPosts(db);
    } catch (const ESqliteError&) {
        // A library that cannot be written now (read-only, busy past the timeout) is searched
        // as far as it is indexed; the posts still waiting are looked through below.
    }
    const bool indexed = Characters(query) >= kIndexedCharacters;
    constexpr std::string_view kColumns =
        "SELECT p.topic_id, p.page, p.idx, p.text, t.url, t.title ";
    const std::string sql =
        indexed ? std::string(kColumns) +
                      "FROM post_search s JOIN post p ON p.id = s.rowid JOIN topic t ON t.id = "
                      "p.topic_id WHERE post_search MATCH ? ORDER BY s.rowid"
                : std::string(kColumns) +
                      "FROM post p JOIN topic t ON t.id = p.topic_id WHERE p.text LIKE ? "
                      "ESCAPE '\\' ORDER BY p.id";
    // Both orders are the tables' own (the index's rowid, the posts' id): the first hits come
    // without sorting every match.
    const auto add = [&](const TSqlStatement& row, std::string_view text) {
        // The index finds posts holding every trigram of the query; the text decides.
        std::string snippet = Snippet(text, query);
        if (snippet.empty()) {
            return;
        }
        TSearchHit hit;
        hit.Url = row.Text(4);
        hit.Title = row.Text(5);
        hit.Post = PostNumber(db, row.Integer(0), row.Integer(1), row.Integer(2));
        hit.Snippet = std::move(snippet);
        hits.push_back(std::move(hit));
    };
    TSqlStatement rows(db, sql);
    rows.Bind(1, indexed ? FtsTrigrams(query) : LikePattern(query));
    while (hits.size() < limit && rows.Step()) {
        add(rows, rows.View(3));
    }
    rows.Reset();
    // Posts stored after the index was last brought up to date, when it could not be now.
    TSqlStatement waiting(db,
                          std::string(kColumns).replace(kColumns.find("p.text"), 6, "p.markup") +
                              "FROM post p JOIN topic t ON t.id = p.topic_id WHERE p.id > "
                              "(SELECT indexed_through FROM search_index) ORDER BY p.id");
    while (hits.size() < limit && waiting.Step()) {
        add(waiting, MarkupText(waiting.View(3)));
    }
    return hits;
}
