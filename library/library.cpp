/*
 * Keeps stored topics in SQLite: topics, aliases mapping addresses to topics, pages numbered from
 * 0, posts keyed by topic, page and index, plus settings and site pauses. The opening post is
 * stored as page -1. StoreFirstPage finds or creates a topic and then stores page 0 through
 * StorePage. StorePage and ReplacePosts rewrite only posts that changed, and EndTopic trims pages
 * past the last. Document reads one consistent state back, and Shrink removes old unfollowed
 * topics until the database fits its limit.
 */
#include "library/library.h"

#include <algorithm>
#include <chrono>
#include <limits>

// Seconds since 1970 by the system clock; every stored time uses it.
std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

// Page number of the opening post: it comes before every page's replies.
constexpr std::int64_t kOpeningPostPage = -1;

// The two subqueries give a topic's page count and the sum of its pages' reply counts. Every
// caller appends its own WHERE or ORDER BY, which is why the text ends in a space.
constexpr std::string_view kTopicColumns =
    "SELECT t.id, t.url, t.title, t.starter_name, t.starter_url, t.position, t.new_posts, "
    "t.followed, t.fetched_at, t.read_at, "
    "(SELECT count(*) FROM page p WHERE p.topic_id = t.id), "
    "(SELECT coalesce(sum(p.posts), 0) FROM page p WHERE p.topic_id = t.id) FROM topic t ";

TStoredTopic ReadTopic(const TSqlStatement& row) {
    TStoredTopic topic;
    topic.Id = row.Integer(0);
    topic.Url = row.Text(1);
    topic.Title = row.Text(2);
    topic.StarterName = row.Text(3);
    topic.StarterUrl = row.Text(4);
    topic.Position = row.Integer(5);
    topic.NewPosts = row.Integer(6);
    topic.Followed = row.Integer(7) != 0;
    // fetched_at and read_at may be NULL; the field is then left unset.
    if (!row.IsNull(8)) {
        topic.FetchedAt = row.Integer(8);
    }
    if (!row.IsNull(9)) {
        topic.ReadAt = row.Integer(9);
    }
    topic.Pages = row.Integer(10);
    // page.posts counts replies only, and one is added for the opening post, so three pages of 20
    // replies give 61.
    topic.Posts = row.Integer(11) + 1;
    return topic;
}

}  // namespace

TLibrary::TLibrary(std::unique_ptr<TSqliteDb> db) : db_(std::move(db)) {}

// Only the alias table is searched, so a topic is found by any address it was stored under.
std::optional<std::int64_t> TLibrary::Find(std::string_view address) {
    TSqlStatement find(*db_, "SELECT topic_id FROM alias WHERE url = ?");
    find.Bind(1, address);
    if (find.Step()) {
        return find.Integer(0);
    }
    return std::nullopt;
}

std::optional<TStoredTopic> TLibrary::Topic(std::int64_t id) {
    TSqlStatement row(*db_, std::string(kTopicColumns) + "WHERE t.id = ?");
    row.Bind(1, id);
    if (row.Step()) {
        return ReadTopic(row);
    }
    return std::nullopt;
}

// Most recent activity first, by the later of read and fetch time, with a missing time taken as 0.
// Ties go to the higher id.
std::vector<TStoredTopic> TLibrary::Topics() {
    TSqlStatement rows(*db_, std::string(kTopicColumns) +
                                 "ORDER BY max(coalesce(t.read_at, 0), coalesce(t.fetched_at, 0)) "
                                 "DESC, t.id DESC");
    std::vector<TStoredTopic> topics;
    while (rows.Step()) {
        topics.push_back(ReadTopic(rows));
    }
    return topics;
}

// Fills only Addresses, in page-number order.
TStoredPages TLibrary::Pages(std::int64_t id) {
    TSqlStatement rows(*db_, "SELECT url FROM page WHERE topic_id = ? ORDER BY number");
    rows.Bind(1, id);
    TStoredPages pages;
    while (rows.Step()) {
        pages.Addresses.push_back(rows.Text(0));
    }
    return pages;
}

void TLibrary::AddAlias(std::int64_t id, std::string_view address) {
    // An empty address is never stored as an alias.
    if (address.empty()) {
        return;
    }
    TSqlStatement alias(*db_, "INSERT OR REPLACE INTO alias(url, topic_id) VALUES (?, ?)");
    alias.Bind(1, address).Bind(2, id).Run();
}

namespace {

// A new page's posts go in by statements of up to this many rows (then halves of it, down to
// one): one statement a row cost more in starting and ending the statement than in the row.
constexpr std::size_t kRowsPerInsert = 32;

// "INSERT ... VALUES (?1,?2,?3,?4,''),(?1,?2,?5,?6,''),...": the topic and page are shared.
std::string InsertRows(std::size_t rows) {
    // Parameters 1 and 2, the topic and the page, are shared by every row. Row r binds 3+2r for
    // its index and 4+2r for its markup, so two rows read "(?1,?2,?3,?4,''),(?1,?2,?5,?6,'')". The
    // text column starts empty.
    std::string sql = "INSERT INTO post(topic_id, page, idx, markup, text) VALUES ";
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "" : ",";
        sql +=
            "(?1,?2,?" + std::to_string(3 + 2 * row) + ",?" + std::to_string(4 + 2 * row) + ",'')";
    }
    return sql;
}

// A post above this size is written to its row in pieces of kLargePostPiece, so storing it
// needs no second copy of it in memory (a row given whole is built whole first). Posts of
// many megabytes are rare; the pieces cost a second write of the row's pages.
constexpr std::size_t kLargePostBytes = std::size_t{1} << 20;
constexpr std::size_t kLargePostPiece = std::size_t{1} << 20;

bool IsLarge(std::string_view post) {
    // A blob's offsets are ints: past that a post goes in whole (and SQLite refuses it).
    return post.size() > kLargePostBytes &&
           post.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

}  // namespace

// Inserts posts[from, to) using the largest statement that still fits: 32 rows, then 16, 8, 4, 2
// and 1, each prepared once and run while enough posts remain. For example, 45 posts run a 32-row
// insert, then 8, 4 and 1.
void TLibrary::InsertRun(std::int64_t id, std::int64_t page,
                         const std::vector<std::string_view>& posts, std::size_t from,
                         std::size_t to) {
    std::size_t at = from;
    for (std::size_t rows = kRowsPerInsert; rows > 0; rows /= 2) {
        // at only grows while to - at >= rows, so the subtraction never wraps.
        if (to - at < rows) {
            continue;
        }
        TSqlStatement insert(*db_, InsertRows(rows));
        for (; to - at >= rows; at += rows) {
            // The shared topic and page are bound again before each run, beside the rows' own
            // parameters.
            insert.Bind(1, id).Bind(2, page);
            for (std::size_t row = 0; row < rows; ++row) {
                const int parameter = static_cast<int>(3 + 2 * row);
                insert.Bind(parameter, static_cast<std::int64_t>(at + row))
                    .BindView(parameter + 1, posts[at + row]);
            }
            insert.Run();
        }
    }
}

void TLibrary::InsertLargePost(std::int64_t id, std::int64_t page, std::int64_t index,
                               std::string_view post) {
    // zeroblob reserves the row at its full size, so the markup can then be written into it in
    // pieces without building the row in memory.
    TSqlStatement insert(*db_,
                         "INSERT INTO post(topic_id, page, idx, markup, text) "
                         "VALUES (?, ?, ?, zeroblob(?), '')");
    insert.Bind(1, id).Bind(2, page).Bind(3, index).Bind(4, static_cast<std::int64_t>(post.size()));
    insert.Run();
    sqlite3_blob* blob = nullptr;
    // The blob is opened for writing (flag 1) on the row just inserted, found by its rowid.
    int result =
        sqlite3_blob_open(db_->Handle(), "main", "post", "markup", db_->LastInsertId(), 1, &blob);
    // Stops at the first failed write. The blob is closed in every case, and Fail gets the write's
    // error, or else the close's.
    for (std::size_t at = 0; result == SQLITE_OK && at < post.size(); at += kLargePostPiece) {
        const std::size_t piece = std::min(kLargePostPiece, post.size() - at);
        result = sqlite3_blob_write(blob, post.data() + at, static_cast<int>(piece),
                                    static_cast<int>(at));
    }
    const int closed = sqlite3_blob_close(blob);
    if (result != SQLITE_OK || closed != SQLITE_OK) {
        db_->Fail(result != SQLITE_OK ? result : closed);
    }
}

void TLibrary::ReplacePosts(std::int64_t id, std::int64_t page,
                            const std::vector<std::string_view>& posts, bool pageWasStored) {
    // The markup alone: the text for search is extracted when the posts are indexed.
    if (!pageWasStored) {
        // A page stored for the first time is inserted in runs split around its large posts. For
        // example, with a large post at index 5 of 10, posts 0 to 4 go as one run, post 5 goes as
        // a blob, and posts 6 to 9 go as another run.
        std::size_t run = 0;  // posts from here on not yet inserted
        for (std::size_t at = 0; at < posts.size(); ++at) {
            if (IsLarge(posts[at])) {
                InsertRun(id, page, posts, run, at);
                InsertLargePost(id, page, static_cast<std::int64_t>(at), posts[at]);
                run = at + 1;
            }
        }
        InsertRun(id, page, posts, run, posts.size());
        return;
    }
    // A page stored again keeps the posts it still holds unchanged (and their place in the
    // index): only a changed post is replaced, the rest are ignored by the insert. (A large
    // post is kept as a blob; compared as bytes, it equals its text.)
    TSqlStatement changed(*db_,
                          "DELETE FROM post WHERE topic_id = ? AND page = ? AND idx = ? AND "
                          "CAST(markup AS BLOB) != CAST(?4 AS BLOB)");
    TSqlStatement insert(*db_,
                         "INSERT OR IGNORE INTO post(topic_id, page, idx, markup, text) "
                         "VALUES (?,?,?,?,'')");
    TSqlStatement kept(*db_, "SELECT 1 FROM post WHERE topic_id = ? AND page = ? AND idx = ?");
    std::int64_t index = 0;
    for (std::string_view post : posts) {
        // The delete removes the stored row only when its bytes differ. The insert then fills a
        // gap that is left, and is ignored where the row was kept.
        changed.Bind(1, id).Bind(2, page).Bind(3, index).BindView(4, post).Run();
        if (!IsLarge(post)) {
            insert.Bind(1, id).Bind(2, page).Bind(3, index).BindView(4, post).Run();
        } else {
            // A large post skips the plain insert. kept tells whether its row survived the delete,
            // and only a missing row is written again as a blob.
            kept.Bind(1, id).Bind(2, page).Bind(3, index);
            const bool unchanged = kept.Step();
            kept.Reset();
            if (!unchanged) {
                InsertLargePost(id, page, index, post);
            }
        }
        ++index;
    }
    // Posts past the new count are removed, so a page that shrank from 20 posts to 18 loses
    // indexes 18 and 19.
    TSqlStatement beyond(*db_, "DELETE FROM post WHERE topic_id = ? AND page = ? AND idx >= ?");
    beyond.Bind(1, id).Bind(2, page).Bind(3, index).Run();
}

// The head and the opening post are committed in one transaction; page 0 is stored afterwards in a
// second one.
std::int64_t TLibrary::StoreFirstPage(const TFirstPage& first,
                                      const std::vector<std::string_view>* replies,
                                      bool countNewPosts) {
    TSqlTransaction transaction(*db_);
    // The key is tried first, then the typed address. A topic found by neither is created with the
    // key as its url.
    std::optional<std::int64_t> id = Find(first.Key);
    if (!id) {
        id = Find(first.TypedAddress);
    }
    if (!id) {
        TSqlStatement insert(*db_, "INSERT INTO topic(url) VALUES (?)");
        insert.Bind(1, first.Key).Run();
        id = db_->LastInsertId();
    }
    TSqlStatement update(*db_,
                         "UPDATE topic SET title = ?, starter_name = ?, starter_url = ?, "
                         "fetched_at = ? WHERE id = ?");
    update.Bind(1, first.Title)
        .Bind(2, first.StarterName)
        .Bind(3, first.StarterUrl)
        .Bind(4, UnixNow())
        .Bind(5, *id)
        .Run();
    // Both addresses become aliases, so either one finds the topic the next time.
    AddAlias(*id, first.Key);
    AddAlias(*id, first.TypedAddress);
    // Whether page -1 already has a row decides whether the opening post is inserted fresh or
    // compared with the stored one.
    TSqlStatement stored(*db_, "SELECT 1 FROM post WHERE topic_id = ? AND page = ?");
    stored.Bind(1, *id).Bind(2, kOpeningPostPage);
    const bool openingWasStored = stored.Step();
    stored.Reset();
    ReplacePosts(*id, kOpeningPostPage, {first.FirstPost}, openingWasStored);
    transaction.Commit();
    if (replies != nullptr) {
        StorePage(*id, 0, first.PageAddress, *replies, countNewPosts);
    }
    return *id;
}

std::int64_t TLibrary::StorePage(std::int64_t id, std::int64_t number, const std::string& address,
                                 const std::vector<std::string_view>& replies, bool countNewPosts) {
    TSqlTransaction transaction(*db_);
    // The page's previous reply count, 0 if it was never stored, is what new posts are measured
    // against.
    TSqlStatement old(*db_, "SELECT posts FROM page WHERE topic_id = ? AND number = ?");
    old.Bind(1, id).Bind(2, number);
    const bool pageWasStored = old.Step();
    const std::int64_t before = pageWasStored ? old.Integer(0) : 0;
    old.Reset();
    const auto count = static_cast<std::int64_t>(replies.size());
    const std::int64_t now = UnixNow();
    // On conflict a stored page keeps its row and its next_url; only the address, count and time
    // change.
    TSqlStatement page(*db_,
                       "INSERT INTO page(topic_id, number, url, posts, fetched_at) VALUES "
                       "(?1, ?2, ?3, ?4, ?5) ON CONFLICT(topic_id, number) DO UPDATE SET "
                       "url = ?3, posts = ?4, fetched_at = ?5");
    page.Bind(1, id).Bind(2, number).Bind(3, address).Bind(4, count).Bind(5, now).Run();
    ReplacePosts(id, number, replies, pageWasStored);
    // The previous page is pointed at this page's address; page 0 has no previous page.
    if (number > 0) {
        TSqlStatement previous(*db_,
                               "UPDATE page SET next_url = ? WHERE topic_id = ? AND number = ?");
        previous.Bind(1, address).Bind(2, id).Bind(3, number - 1).Run();
    }
    // Only growth counts as new. 20 stored and 25 fetched gives 5; 25 then 20 gives 0, never a
    // negative.
    const std::int64_t gained = std::max<std::int64_t>(0, count - before);
    TSqlStatement topic(*db_,
                        "UPDATE topic SET fetched_at = ?, new_posts = new_posts + ? WHERE id = ?");
    // With countNewPosts false, fetched_at is still updated but 0 is added to new_posts.
    topic.Bind(1, now).Bind(2, countNewPosts ? gained : 0).Bind(3, id).Run();
    transaction.Commit();
    return gained;
}

// Removes posts and pages numbered above last and clears last's next_url, so the topic ends at
// that page. For any last of 0 or more, the opening post on page -1 is kept.
void TLibrary::EndTopic(std::int64_t id, std::int64_t last) {
    TSqlTransaction transaction(*db_);
    TSqlStatement posts(*db_, "DELETE FROM post WHERE topic_id = ? AND page > ?");
    posts.Bind(1, id).Bind(2, last).Run();
    TSqlStatement pages(*db_, "DELETE FROM page WHERE topic_id = ? AND number > ?");
    pages.Bind(1, id).Bind(2, last).Run();
    TSqlStatement next(*db_, "UPDATE page SET next_url = '' WHERE topic_id = ? AND number = ?");
    next.Bind(1, id).Bind(2, last).Run();
    transaction.Commit();
}

TTopicExport TLibrary::Document(std::int64_t id) {
    TTopicExport document;
    // One read transaction: the document is one state of the topic even while another process
    // refreshes it.
    db_->Exec("BEGIN");
    // Any exception rolls the read back and is rethrown; COMMIT only ends the read.
    try {
        TSqlStatement topic(
            *db_, "SELECT title, starter_url, starter_name, fetched_at FROM topic WHERE id = ?");
        topic.Bind(1, id);
        // For an id with no topic row, IsTopic stays false, but the posts are still read.
        if (topic.Step()) {
            document.Title = topic.Text(0);
            document.StarterUrl = topic.Text(1);
            document.StarterName = topic.Text(2);
            // The book's time: the same stored topic gives the same EPUB.
            document.FetchedAt = topic.Integer(3);
            document.IsTopic = true;
        }
        TSqlStatement posts(*db_,
                            "SELECT page, markup FROM post WHERE topic_id = ? ORDER BY page, idx");
        posts.Bind(1, id);
        // Rows come in page and index order, so the page -1 row comes first and becomes FirstPost;
        // every other row is added to PostList.
        document.PostList = std::make_shared<TPostList>();
        while (posts.Step()) {
            if (posts.Integer(0) == kOpeningPostPage) {
                document.FirstPost = posts.Text(1);
            } else {
                document.PostList->Add(posts.Text(1));
            }
        }
        document.Posts = document.PostList->Views();
        // Pages runs inside the same read transaction, so the addresses match the posts read
        // above.
        document.Pages = Pages(id).Addresses;
    } catch (...) {
        db_->Exec("ROLLBACK");
        throw;
    }
    db_->Exec("COMMIT");
    return document;
}

void TLibrary::SetFollowed(std::int64_t id, bool followed) {
    TSqlStatement update(*db_, "UPDATE topic SET followed = ? WHERE id = ?");
    update.Bind(1, std::int64_t{followed ? 1 : 0}).Bind(2, id).Run();
}

// new_posts is capped by the replies left after the position. At position 50 of 60 replies it
// becomes at most 10, and never below 0.
void TLibrary::SetPosition(std::int64_t id, std::int64_t position) {
    TSqlStatement update(
        *db_,
        "UPDATE topic SET position = ?1, read_at = ?2, new_posts = max(0, min(new_posts, "
        "(SELECT coalesce(sum(posts), 0) FROM page WHERE topic_id = ?3) - ?1)) WHERE id = ?3");
    update.Bind(1, position).Bind(2, UnixNow()).Bind(3, id).Run();
}

void TLibrary::Remove(std::int64_t id) {
    TSqlTransaction transaction(*db_);
    TSqlStatement remove(*db_, "DELETE FROM topic WHERE id = ?");
    remove.Bind(1, id).Run();
    transaction.Commit();
}

// Without a stored setting, kDefaultLimitBytes applies.
std::int64_t TLibrary::LimitBytes() {
    TSqlStatement value(*db_, "SELECT value FROM setting WHERE name = 'limit_bytes'");
    if (value.Step()) {
        return value.Integer(0);
    }
    return kDefaultLimitBytes;
}

void TLibrary::SetLimitBytes(std::int64_t bytes) {
    TSqlStatement value(*db_,
                        "INSERT OR REPLACE INTO setting(name, value) VALUES ('limit_bytes', ?)");
    value.Bind(1, bytes).Run();
}

// Counts only pages in use: the page count minus free-list pages, times the page size.
std::int64_t TLibrary::UsedBytes() {
    return (db_->Integer("PRAGMA page_count") - db_->Integer("PRAGMA freelist_count")) *
           db_->Integer("PRAGMA page_size");
}

// Removes one topic at a time and measures the used size again after each, until the database fits
// or no candidate is left. Followed topics and `keep` are never chosen. The least recently read
// goes first, then the least recently fetched, then the lowest id.
std::vector<TStoredTopic> TLibrary::Shrink(std::int64_t keep) {
    std::vector<TStoredTopic> dropped;
    const std::int64_t limit = LimitBytes();
    while (UsedBytes() > limit) {
        TSqlStatement oldest(*db_,
                             "SELECT id FROM topic WHERE followed = 0 AND id != ? ORDER BY "
                             "coalesce(read_at, 0), coalesce(fetched_at, 0), id LIMIT 1");
        oldest.Bind(1, keep);
        if (!oldest.Step()) {
            break;
        }
        const std::int64_t id = oldest.Integer(0);
        oldest.Reset();
        // The topic's details are read before removal so the caller can report them.
        if (auto topic = Topic(id)) {
            dropped.push_back(std::move(*topic));
        }
        Remove(id);
    }
    return dropped;
}

// Only a pause ending in the future is returned; an expired row reads as no pause.
std::optional<std::int64_t> TLibrary::PausedUntil(const std::string& site) {
    TSqlStatement until(*db_, "SELECT until_at FROM site_pause WHERE site = ? AND until_at > ?");
    until.Bind(1, site).Bind(2, UnixNow());
    if (until.Step()) {
        return until.Integer(0);
    }
    return std::nullopt;
}

// OR REPLACE replaces a row that conflicts with this one instead of failing.
void TLibrary::PauseSite(const std::string& site, std::int64_t until) {
    TSqlStatement pause(*db_, "INSERT OR REPLACE INTO site_pause(site, until_at) VALUES (?, ?)");
    pause.Bind(1, site).Bind(2, until).Run();
}
