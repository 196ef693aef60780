/*
 * Reads and writes the pictures kept for a topic, one row per topic id and address, holding a
 * media type and raw bytes. A small local wrapper prepares, steps and finalizes raw SQLite
 * statements, because blobs must be bound and read as bytes, and it hands any failing result code
 * to the database's Fail. StoredPicture selects the row, StoredPictureBytes turns a missing row
 * into an exception, and StorePicture replaces the row in a transaction before asking the library
 * to shrink with the topic's id.
 */
#include "library/library_pictures.h"

#include <sqlite3.h>

#include <stdexcept>
#include <utility>

#include "library/sqlite_db.h"
#include "text/picture_type.h"

namespace {

// The statement wrapper speaks text; a picture is bytes, so its two statements are made here.
class TBlobStatement {
  public:
    TBlobStatement(TSqliteDb& db, const char* sql) : db_(db) {
        const int result = sqlite3_prepare_v2(db.Handle(), sql, -1, &statement_, nullptr);
        if (result != SQLITE_OK) {
            db_.Fail(result);
        }
    }
    ~TBlobStatement() { sqlite3_finalize(statement_); }
    TBlobStatement(const TBlobStatement&) = delete;
    TBlobStatement& operator=(const TBlobStatement&) = delete;

    void Check(int result) const {
        if (result != SQLITE_OK) {
            db_.Fail(result);
        }
    }
    sqlite3_stmt* operator*() const { return statement_; }
    // True while a row is ready and false once the statement is done; any other result code goes
    // to Fail.
    bool Step() const {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) {
            return true;
        }
        if (result != SQLITE_DONE) {
            db_.Fail(result);
        }
        return false;
    }

  private:
    TSqliteDb& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// SQLite returns a null pointer for a NULL value or a zero-length blob, and both become an empty
// string; the blob is fetched before its size, the order SQLite asks for.
std::string ColumnBytes(sqlite3_stmt* statement, int column) {
    const void* data = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

}  // namespace

std::optional<TStoredPicture> StoredPicture(TLibrary& library, std::int64_t topicId,
                                            const std::string& address) {
    const TBlobStatement select(
        library.Db(), "SELECT media_type, bytes FROM picture WHERE topic_id = ? AND url = ?");
    select.Check(sqlite3_bind_int64(*select, 1, topicId));
    // SQLITE_STATIC lets SQLite use the caller's buffer without copying it, which is sound here
    // because the statement is finalized before `address` goes out of scope.
    select.Check(sqlite3_bind_text64(*select, 2, address.data(), address.size(), SQLITE_STATIC,
                                     SQLITE_UTF8));
    // With no row, Step returns false, so a picture never stored gives nothing rather than empty
    // bytes.
    if (!select.Step()) {
        return std::nullopt;
    }
    TStoredPicture picture;
    picture.MediaType = ColumnBytes(*select, 0);
    picture.Bytes = ColumnBytes(*select, 1);
    return picture;
}

std::string StoredPictureBytes(TLibrary& library, std::int64_t topicId,
                               const std::string& address) {
    std::optional<TStoredPicture> picture = StoredPicture(library, topicId, address);
    if (!picture) {
        throw std::runtime_error("not kept in the library");
    }
    // Moving the bytes out of the optional hands them over without copying a picture that may be
    // megabytes long.
    return std::move(picture->Bytes);
}

void StorePicture(TLibrary& library, std::int64_t topicId, const std::string& address,
                  const std::string& mediaType, const std::string& bytes) {
    // The size is checked before any transaction is opened, so a refused picture writes nothing.
    if (bytes.size() > kMaxPictureBytes) {
        throw std::invalid_argument("a picture larger than the library keeps");
    }
    {
        // The inner scope finalizes the statement and ends the transaction before Shrink runs on
        // the same database.
        TSqlTransaction transaction(library.Db());
        const TBlobStatement insert(library.Db(),
                                    "INSERT OR REPLACE INTO picture(topic_id, url, media_type, "
                                    "bytes, fetched_at) VALUES (?, ?, ?, ?, ?)");
        insert.Check(sqlite3_bind_int64(*insert, 1, topicId));
        insert.Check(sqlite3_bind_text64(*insert, 2, address.data(), address.size(), SQLITE_STATIC,
                                         SQLITE_UTF8));
        insert.Check(sqlite3_bind_text64(*insert, 3, mediaType.data(), mediaType.size(),
                                         SQLITE_STATIC, SQLITE_UTF8));
        insert.Check(sqlite3_bind_blob64(*insert, 4, bytes.data(), bytes.size(), SQLITE_STATIC));
        insert.Check(sqlite3_bind_int64(*insert, 5, UnixNow()));
        // An insert ends in SQLITE_DONE, so Step returns false; a failure is reported through Fail
        // instead.
        insert.Step();
        transaction.Commit();
    }
    (void)library.Shrink(topicId);
}
