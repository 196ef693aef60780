#pragma once
// A thin owner of one SQLite connection and its prepared statements. Every failing call raises
// ESqliteError with SQLite's result code and message, so callers decide by the code (a full
// disk, a read-only place, a busy file) and tell the message.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

class ESqliteError : public std::runtime_error {
  public:
    ESqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    // The primary result code (SQLITE_FULL, SQLITE_READONLY, SQLITE_CORRUPT, ...).
    int Code() const { return code_ & 0xff; }

  private:
    int code_;
};

class TSqlStatement;

class TSqliteDb {
  public:
    // Opens (or, with create, makes) the file. Raises ESqliteError when it cannot.
    TSqliteDb(const std::string& path, bool create);
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    // Runs statements that return nothing of interest.
    void Exec(std::string_view sql);
    // The first column of the first row as an integer (0 when there is no row).
    std::int64_t Integer(std::string_view sql);
    sqlite3* Handle() const { return db_; }
    std::int64_t LastInsertId() const;
    int Changes() const;

    [[noreturn]] void Fail(int code) const;

  private:
    friend class TSqlStatement;
    // Statements done with, kept prepared for the next use of the same text: a page's store
    // runs the same dozen statements, and preparing one (its triggers and foreign keys
    // included) costs more than running it.
    sqlite3_stmt* TakePrepared(std::string_view sql);
    void KeepPrepared(sqlite3_stmt* statement);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string_view, sqlite3_stmt*> prepared_;  // keyed by sqlite3_sql()
    // Gone with the connection: a statement left over after it is finalized, not kept.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// One prepared statement; Bind from 1, Step, read columns from 0. Reset happens at Bind(1, ...)
// of a used statement through Reset().
class TSqlStatement {
  public:
    TSqlStatement(TSqliteDb& db, std::string_view sql);
    ~TSqlStatement();
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    TSqlStatement& Bind(int index, std::string_view text);
    // Binds without a copy: the text must stay unchanged until the statement is reset. For
    // posts, which may be many megabytes.
    TSqlStatement& BindView(int index, std::string_view text);
    TSqlStatement& Bind(int index, std::int64_t value);
    TSqlStatement& BindNull(int index);
    // True while there is a row to read; false when the statement is done.
    bool Step();
    // Steps to the end (for statements that change rows).
    void Run();
    void Reset();

    std::string Text(int column) const;
    std::string_view View(int column) const;  // valid until the next Step or Reset
    std::int64_t Integer(int column) const;
    bool IsNull(int column) const;

  private:
    TSqliteDb& db_;
    std::weak_ptr<const bool> dbAlive_;
    sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE .. COMMIT, rolled back when left without Commit. Immediate: a writer takes the
// file's write lock up front, so two processes never both hold a read lock that neither can
// turn into a write lock (which SQLite answers with "database is locked" at once).
class TSqlTransaction {
  public:
    explicit TSqlTransaction(TSqliteDb& db);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction&) = delete;
    TSqlTransaction& operator=(const TSqlTransaction&) = delete;
    void Commit();

  private:
    TSqliteDb& db_;
    bool open_ = true;
};
