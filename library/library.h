#pragma once
// The reading library: every topic a load stored, with its pages, the starter's posts and their
// text for search, the reader's position, whether the topic is followed, and the size limit.
// One object per connection, used from one thread at a time; several processes may share the
// file (every change is one short immediate transaction, and waits are the busy timeout's).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/topic_export.h"
#include "library/sqlite_db.h"

// What the library keeps of one topic, as `list` shows it. Times are seconds since 1970.
struct TStoredTopic {
    std::int64_t Id = 0;
    std::string Url;  // the address its first page was reached at
    std::string Title;
    std::string StarterName;
    std::string StarterUrl;
    std::int64_t Posts = 0;  // the opening post counted
    std::int64_t Position = 0;
    std::int64_t NewPosts = 0;
    std::int64_t Pages = 0;
    bool Followed = false;
    std::optional<std::int64_t> FetchedAt;
    std::optional<std::int64_t> ReadAt;
};

// The stored page a refresh starts from, and the pages before it.
struct TStoredPages {
    std::vector<std::string> Addresses;  // in order, page 0 first
};

// The first page of a load as it was cut.
struct TFirstPage {
    std::string TypedAddress;  // as the load was asked for it
    std::string Key;           // where it was reached, after redirects
    std::string PageAddress;   // as the load requested it (the export's first page)
    std::string Title;
    std::string StarterName;
    std::string StarterUrl;
    std::string FirstPost;
};

class TLibrary {
  public:
    // 1 GiB: room for about two thousand long serialised topics.
    static constexpr std::int64_t kDefaultLimitBytes = std::int64_t{1} << 30;

    explicit TLibrary(std::unique_ptr<TSqliteDb> db);

    // The topic an address names (its own address or any alias).
    std::optional<std::int64_t> Find(std::string_view address);
    std::optional<TStoredTopic> Topic(std::int64_t id);
    std::vector<TStoredTopic> Topics();  // most recently read or fetched first
    TStoredPages Pages(std::int64_t id);

    // Stores the first page: the topic's row (made when new), the alias, the opening post and,
    // when `replies` is given, page 0's replies in place of the stored ones. One transaction.
    std::int64_t StoreFirstPage(const TFirstPage& first,
                                const std::vector<std::string_view>* replies, bool countNewPosts);
    // Stores page `number` of the topic in place of what was stored for it; the page before it
    // learns it as its next address. One transaction. Returns the posts the page gained.
    std::int64_t StorePage(std::int64_t id, std::int64_t number, const std::string& address,
                           const std::vector<std::string_view>& replies, bool countNewPosts);
    // A load that ran to its end at page `last`: pages stored beyond it are gone from the topic.
    void EndTopic(std::int64_t id, std::int64_t last);

    // The document tovalin-export writes, from the store.
    TTopicExport Document(std::int64_t id);

    void SetFollowed(std::int64_t id, bool followed);
    // The reader's place; posts up to it count as seen.
    void SetPosition(std::int64_t id, std::int64_t position);
    void Remove(std::int64_t id);

    std::int64_t LimitBytes();
    void SetLimitBytes(std::int64_t bytes);
    // Bytes the library's pages hold (free pages inside the file not counted).
    std::int64_t UsedBytes();
    // Drops whole topics, neither followed nor read for the longest time first, until the
    // library is within its limit; `keep` is never dropped. Returns the dropped topics.
    std::vector<TStoredTopic> Shrink(std::int64_t keep);

    // A site that asked to be left alone until then (seconds since 1970), or nothing.
    std::optional<std::int64_t> PausedUntil(const std::string& site);
    void PauseSite(const std::string& site, std::int64_t until);

    TSqliteDb& Db() { return *db_; }

  private:
    void AddAlias(std::int64_t id, std::string_view address);
    // Makes the page's stored posts these ones; `pageWasStored` when it held posts before.
    void ReplacePosts(std::int64_t id, std::int64_t page,
                      const std::vector<std::string_view>& posts, bool pageWasStored);
    // Inserts posts [from, to) of a page not stored before, several rows a statement.
    void InsertRun(std::int64_t id, std::int64_t page, const std::vector<std::string_view>& posts,
                   std::size_t from, std::size_t to);
    void InsertLargePost(std::int64_t id, std::int64_t page, std::int64_t index,
                         std::string_view post);

    std::unique_ptr<TSqliteDb> db_;
};

// Seconds since 1970, now.
std::int64_t UnixNow();
