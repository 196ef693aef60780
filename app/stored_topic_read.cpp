#include "app/stored_topic_read.h"

#include <algorithm>

namespace {

// The opening post's page number in the store: it comes before every page's replies.
constexpr std::int64_t kOpeningPostPage = -1;

std::string OpeningPost(TLibrary& library, std::int64_t id) {
    TSqlStatement row(library.Db(), "SELECT markup FROM post WHERE topic_id = ? AND page = ?");
    row.Bind(1, id).Bind(2, kOpeningPostPage);
    return row.Step() ? row.Text(0) : std::string();
}

}  // namespace

std::optional<TStoredOpening> ReadStoredOpening(TLibrary& library, std::int64_t id, int postIndex) {
    // One read transaction: the post and its count are of one state of the topic while another
    // process may be refreshing it.
    library.Db().Exec("BEGIN");
    std::optional<TStoredOpening> opening;
    try {
        if (std::optional<TStoredTopic> topic = library.Topic(id)) {
            opening.emplace();
            opening->Topic = std::move(*topic);
            opening->OpeningPost = OpeningPost(library, id);
            const int replies = static_cast<int>(opening->Topic.Posts - 1);
            const int wanted =
                postIndex >= -1 ? postIndex : WindowPostIndex(opening->Topic.Position);
            opening->PostIndex = std::clamp(wanted, -1, replies - 1);
            if (opening->PostIndex < 0) {
                opening->Post = opening->OpeningPost;
            } else {
                // The reply's place in the whole list, through the (topic, page, idx) index.
                TSqlStatement row(library.Db(),
                                  "SELECT markup FROM post WHERE topic_id = ? AND page >= 0 "
                                  "ORDER BY page, idx LIMIT 1 OFFSET ?");
                row.Bind(1, id).Bind(2, std::int64_t{opening->PostIndex});
                opening->Post = row.Step() ? row.Text(0) : std::string();
            }
        }
    } catch (...) {
        library.Db().Exec("ROLLBACK");
        throw;
    }
    library.Db().Exec("COMMIT");
    return opening;
}

std::shared_ptr<TPostList> ReadStoredReplies(TLibrary& library, std::int64_t id) {
    auto replies = std::make_shared<TPostList>();
    TSqlStatement rows(
        library.Db(),
        "SELECT markup FROM post WHERE topic_id = ? AND page >= 0 ORDER BY page, idx");
    rows.Bind(1, id);
    while (rows.Step()) {
        replies->Add(rows.Text(0));
    }
    return replies;
}

std::vector<std::pair<std::string, std::int64_t>> StoredAddresses(TLibrary& library) {
    std::vector<std::pair<std::string, std::int64_t>> addresses;
    TSqlStatement rows(library.Db(), "SELECT url, topic_id FROM alias");
    while (rows.Step()) {
        addresses.emplace_back(rows.Text(0), rows.Integer(1));
    }
    return addresses;
}
