/*
 * Wraps one SQLite connection so that each failing call throws ESqliteError, and recycles prepared
 * statements. A TSqlStatement takes a cached statement of the same SQL text or prepares a new one.
 * When destroyed, it resets the statement and hands it back to the connection's cache, unless the
 * connection is already gone. Transactions are plain statements that go through the same cache.
 */
#include "library/sqlite_db.h"

TSqliteDb::TSqliteDb(const std::string& path, bool create) {
    // With NOMUTEX the connection has no lock of its own, so one TSqliteDb must be used by one
    // thread at a time.
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        // Open may return a handle even when it fails: the message comes from it when present,
        // otherwise from the code alone.
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close(db_);
        db_ = nullptr;
        throw ESqliteError(result, message);
    }
    // Extended codes are kept in the error; ESqliteError::Code masks them back to the primary
    // code.
    sqlite3_extended_result_codes(db_, 1);
}

TSqliteDb::~TSqliteDb() {
    for (const auto& [sql, statement] : prepared_) {
        sqlite3_finalize(statement);
    }
    // close_v2 leaves the connection open until any statement still held by a live TSqlStatement
    // is finalized.
    sqlite3_close_v2(db_);
}

namespace {

// The program's statements are a fixed set; past this many something builds them from data,
// and those are not kept.
constexpr std::size_t kMaxKeptStatements = 64;

}  // namespace

sqlite3_stmt* TSqliteDb::TakePrepared(std::string_view sql) {
    const auto kept = prepared_.find(sql);
    if (kept == prepared_.end()) {
        return nullptr;
    }
    sqlite3_stmt* statement = kept->second;
    // Removed from the cache while in use: a second statement of the same text meanwhile prepares
    // its own.
    prepared_.erase(kept);  // in use: the same text used twice at once gets its own
    return statement;
}

void TSqliteDb::KeepPrepared(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // The key is a view into the statement's own SQL, valid exactly as long as the statement
    // lives. A duplicate text, or a full cache of 64, finalizes the statement instead.
    const char* sql = sqlite3_sql(statement);
    if (sql == nullptr || prepared_.size() >= kMaxKeptStatements ||
        !prepared_.emplace(std::string_view(sql), statement).second) {
        sqlite3_finalize(statement);
    }
}

void TSqliteDb::Fail(int code) const {
    throw ESqliteError(code, sqlite3_errmsg(db_));
}

void TSqliteDb::Exec(std::string_view sql) {
    const std::string text(sql);
    const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        Fail(result);
    }
}

std::int64_t TSqliteDb::Integer(std::string_view sql) {
    TSqlStatement statement(*this, sql);
    // A missing row and a stored 0 both give 0.
    return statement.Step() ? statement.Integer(0) : 0;
}

std::int64_t TSqliteDb::LastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int TSqliteDb::Changes() const {
    return sqlite3_changes(db_);
}

TSqlStatement::TSqlStatement(TSqliteDb& db, std::string_view sql) : db_(db), dbAlive_(db.alive_) {
    statement_ = db.TakePrepared(sql);
    if (statement_ != nullptr) {
        return;
    }
    // The text must match sqlite3_sql exactly for a later TakePrepared to find the cached
    // statement.
    const int result = sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()),
                                          &statement_, nullptr);
    if (result != SQLITE_OK) {
        db.Fail(result);
    }
}

TSqlStatement::~TSqlStatement() {
    if (dbAlive_.expired()) {
        sqlite3_finalize(statement_);  // the connection closed first (it waited for this)
    } else if (statement_ != nullptr) {
        db_.KeepPrepared(statement_);
    }
}

TSqlStatement& TSqlStatement::Bind(int index, std::string_view text) {
    const int result = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK) {
        db_.Fail(result);
    }
    return *this;
}

TSqlStatement& TSqlStatement::BindView(int index, std::string_view text) {
    const int result = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                           SQLITE_STATIC, SQLITE_UTF8);
    if (result != SQLITE_OK) {
        db_.Fail(result);
    }
    return *this;
}

TSqlStatement& TSqlStatement::Bind(int index, std::int64_t value) {
    const int result = sqlite3_bind_int64(statement_, index, value);
    if (result != SQLITE_OK) {
        db_.Fail(result);
    }
    return *this;
}

TSqlStatement& TSqlStatement::BindNull(int index) {
    const int result = sqlite3_bind_null(statement_, index);
    if (result != SQLITE_OK) {
        db_.Fail(result);
    }
    return *this;
}

bool TSqlStatement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // The statement must be usable again after a failure (a busy file, a full disk).
    sqlite3_reset(statement_);
    db_.Fail(result);
}

void TSqlStatement::Run() {
    while (Step()) {
    }
    // Resets and clears bindings, so the statement is ready for fresh binds or for return to the
    // cache.
    Reset();
}

void TSqlStatement::Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

std::string TSqlStatement::Text(int column) const {
    return std::string(View(column));
}

std::string_view TSqlStatement::View(int column) const {
    const auto* text = sqlite3_column_text(statement_, column);
    if (text == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(text),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::int64_t TSqlStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

bool TSqlStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

TSqlTransaction::TSqlTransaction(TSqliteDb& db) : db_(db) {
    TSqlStatement(db_, "BEGIN IMMEDIATE").Run();  // kept prepared, as is the commit
}

TSqlTransaction::~TSqlTransaction() {
    if (open_) {
        // Run through exec with its result ignored, so the destructor never throws, even while
        // unwinding from the exception that left the transaction open.
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void TSqlTransaction::Commit() {
    TSqlStatement(db_, "COMMIT").Run();
    open_ = false;
}
