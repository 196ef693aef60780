#include "library/library_search.h"

#include <algorithm>
#include <cctype>

#include "library/post_index.h"
#include "library/post_text.h"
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
    // Latin letters match in either case; a query without them is looked for byte for byte.
    const bool folded = std::any_of(query.begin(), query.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    const auto holds = [&](std::string_view text) {
        return (folded ? FindFolded(text, query) : text.find(query)) != std::string_view::npos;
    };
    TSqlStatement topic(db, "SELECT url, title FROM topic WHERE id = ?");
    const auto add = [&](const TSqlStatement& row, std::string_view text) {
        // The index finds posts holding every trigram of the query; the text decides.
        std::string snippet = Snippet(text, query);
        if (snippet.empty()) {
            return;
        }
        TSearchHit hit;
        topic.Bind(1, row.Integer(0));
        if (topic.Step()) {
            hit.Url = topic.Text(0);
            hit.Title = topic.Text(1);
        }
        topic.Reset();
        hit.Post = PostNumber(db, row.Integer(0), row.Integer(1), row.Integer(2));
        hit.Snippet = std::move(snippet);
        hits.push_back(std::move(hit));
    };
    // A post's text is its own or, for most posts, its markup's text between tags.
    std::string between;
    const auto text = [&between](const TSqlStatement& row) -> std::string_view {
        if (row.Integer(4) == 0) {
            return row.View(3);
        }
        between.clear();
        AppendTextBetweenTags(row.View(5), between);
        return between;
    };
    constexpr std::string_view kColumns =
        "SELECT p.topic_id, p.page, p.idx, p.text, p.text_derived, p.markup ";
    if (Characters(query) >= kIndexedCharacters) {
        TSqlStatement rows(db, std::string(kColumns) +
                                   "FROM post_search s JOIN post p ON p.id = s.rowid WHERE "
                                   "post_search MATCH ? ORDER BY s.rowid");
        rows.Bind(1, FtsTrigrams(query));
        while (hits.size() < limit && rows.Step()) {
            add(rows, text(rows));
        }
    } else {
        // One or two characters: every indexed post is read. Rows come in the posts' own order,
        // the first hits without sorting every match.
        TSqlStatement rows(db, std::string(kColumns) +
                                   "FROM post p WHERE p.id <= (SELECT indexed_through FROM "
                                   "search_index) ORDER BY p.id");
        while (hits.size() < limit && rows.Step()) {
            if (const std::string_view t = text(rows); holds(t)) {
                add(rows, t);
            }
        }
    }
    // Posts stored after the index was last brought up to date, when it could not be now.
    TSqlStatement waiting(db,
                          "SELECT p.topic_id, p.page, p.idx, p.markup FROM post p WHERE p.id > "
                          "(SELECT indexed_through FROM search_index) ORDER BY p.id");
    while (hits.size() < limit && waiting.Step()) {
        add(waiting, MarkupText(waiting.View(3)));
    }
    return hits;
}
