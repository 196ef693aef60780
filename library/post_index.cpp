#include "library/post_index.h"

#include <string>
#include <utility>
#include <vector>

#include "library/post_text.h"
#include "markup/post_markup.h"

namespace {

// Posts to a transaction: enough that the index grows by large segments, few enough that a
// search in another process waits well under a second.
constexpr std::int64_t kBatchPosts = 4096;
// Text held in memory before a batch is written (a post's text is bounded, its markup is not).
constexpr std::size_t kBatchTextBytes = std::size_t{16} << 20;

struct TExtracted {
    std::int64_t Id;
    std::string Text;
    // The text is the markup's text between tags: the row keeps none of its own.
    bool Derived;
    // The row is stored that way already (a new row is, until it is found to differ).
    bool RowDerived;
};

// The next batch's text, in the order the posts were stored.
std::vector<TExtracted> NextBatch(TSqliteDb& db) {
    TSqlStatement rows(db,
                       "SELECT id, markup, text_derived AND text = '' FROM post WHERE id > "
                       "(SELECT indexed_through FROM search_index) ORDER BY id LIMIT ?");
    rows.Bind(1, kBatchPosts);
    std::vector<TExtracted> batch;
    std::size_t bytes = 0;
    std::string between;
    while (bytes < kBatchTextBytes && rows.Step()) {
        const std::string_view markup = rows.View(1);
        std::string text = MarkupText(markup);
        between.clear();
        AppendTextBetweenTags(markup, between);
        const bool derived = text == between;
        batch.push_back({rows.Integer(0), std::move(text), derived, rows.Integer(2) != 0});
        bytes += batch.back().Text.size();
    }
    return batch;
}

}  // namespace

std::int64_t IndexStoredPosts(TSqliteDb& db) {
    std::int64_t indexed = 0;
    // Read first: a search of a library with nothing waiting takes no write lock (and works
    // where nothing may be written).
    while (UnindexedPosts(db) > 0) {
        TSqlTransaction transaction(db);
        const std::vector<TExtracted> batch = NextBatch(db);
        if (batch.empty()) {
            break;  // another process indexed them while this one waited for the lock
        }
        TSqlStatement kept(db, "UPDATE post SET text = ?, text_derived = 0 WHERE id = ?");
        TSqlStatement derived(db, "UPDATE post SET text = '', text_derived = 1 WHERE id = ?");
        TSqlStatement index(db, "INSERT INTO post_search(rowid, text) VALUES (?, ?)");
        for (const TExtracted& post : batch) {
            // A derived row is left as it was stored: most posts are not written twice.
            if (!post.Derived) {
                kept.BindView(1, post.Text).Bind(2, post.Id).Run();
            } else if (!post.RowDerived) {
                derived.Bind(1, post.Id).Run();
            }
            index.Bind(1, post.Id).BindView(2, post.Text).Run();
        }
        TSqlStatement done(db, "UPDATE search_index SET indexed_through = ?");
        done.Bind(1, batch.back().Id).Run();
        transaction.Commit();
        indexed += static_cast<std::int64_t>(batch.size());
    }
    return indexed;
}

std::int64_t UnindexedPosts(TSqliteDb& db) {
    return db.Integer(
        "SELECT count(*) FROM post WHERE id > (SELECT indexed_through FROM search_index)");
}
