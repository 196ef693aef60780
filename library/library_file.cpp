#include "library/library_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "library/library_schema.h"
#include "library/post_text.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Makes the folder that will hold path, with its parents; errors show when the file is opened.
void MakeFolderOf(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ignored);
    }
}

// How long a connection waits before it tries the switch to the write-ahead log again.
constexpr std::chrono::milliseconds kSwitchRetryWait{5};

enum class TFileState { Ours, Empty, Foreign, Damaged };

// Reads what the file is without writing to it (a newer schema must stay untouched).
TFileState Inspect(TSqliteDb& db, long long& version) {
    try {
        // One statement, one view of the file: another connection may be making it meanwhile,
        // and a schema seen without its application id would look like another program's file.
        TSqlStatement state(db,
                            "SELECT (SELECT application_id FROM pragma_application_id), "
                            "(SELECT user_version FROM pragma_user_version), "
                            "(SELECT count(*) FROM sqlite_schema)");
        if (!state.Step()) {
            return TFileState::Empty;
        }
        const std::int64_t application = state.Integer(0);
        version = state.Integer(1);
        const std::int64_t objects = state.Integer(2);
        if (application == kLibraryApplicationId) {
            return TFileState::Ours;
        }
        return objects == 0 && version == 0 ? TFileState::Empty : TFileState::Foreign;
    } catch (const ESqliteError& e) {
        if (e.Code() == SQLITE_NOTADB || e.Code() == SQLITE_CORRUPT) {
            return TFileState::Damaged;
        }
        throw;
    }
}

// Moves the file (and its write-ahead log beside it) to the broken name; returns that name.
std::string MoveAside(const std::string& path) {
    const std::string target = BrokenName(path, static_cast<long long>(std::time(nullptr)));
    std::string chosen = target;
    for (int n = 2; Exists(chosen); ++n) {
        chosen = target + "-" + std::to_string(n);
    }
    if (std::rename(path.c_str(), chosen.c_str()) != 0) {
        throw ELibraryUnavailable("the library " + path +
                                  " is damaged and cannot be moved aside: " + std::strerror(errno));
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        if (Exists(path + suffix)) {
            std::rename((path + suffix).c_str(), (chosen + suffix).c_str());
        }
    }
    return chosen;
}

// Moves the file aside; the message that says so and where.
std::string MovedAside(const std::string& path, const char* what) {
    std::string message = "the library ";
    message += path;
    message += " was ";
    message += what;
    message += "; it was moved to ";
    message += MoveAside(path);
    message += " and a new library was started";
    return message;
}

// The switch to the write-ahead log needs the file to itself for a moment. Meeting another
// connection, SQLite refuses it at once as "database is locked" instead of waiting its busy
// time (the window's threads open a new file together at its first start), so it is tried
// again for as long as a statement would wait. Once one connection made the switch, the file
// stays in that mode and the others find it so.
void UseWriteAheadLog(TSqliteDb& db) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            db.Exec("PRAGMA journal_mode=WAL");
            return;
        } catch (const ESqliteError& e) {
            if (e.Code() != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) {
                throw;
            }
        }
        std::this_thread::sleep_for(kSwitchRetryWait);
    }
}

void Configure(TSqliteDb& db) {
    UseWriteAheadLog(db);
    db.Exec("PRAGMA synchronous=NORMAL");
    db.Exec("PRAGMA foreign_keys=ON");
    if (const int result = RegisterPostTextFunction(db.Handle()); result != SQLITE_OK) {
        db.Fail(result);
    }
}

void Migrate(TSqliteDb& db) {
    for (const TMigration& migration : Migrations()) {
        if (db.Integer("PRAGMA user_version") >= migration.Version) {
            continue;
        }
        TSqlTransaction transaction(db);
        // Another process may have applied it while this one waited for the lock.
        if (db.Integer("PRAGMA user_version") >= migration.Version) {
            continue;
        }
        db.Exec(migration.Sql);
        db.Exec("PRAGMA user_version=" + std::to_string(migration.Version));
        db.Exec("PRAGMA application_id=" + std::to_string(kLibraryApplicationId));
        transaction.Commit();
    }
}

std::string Reason(const std::string& path, const ESqliteError& e) {
    return "the library " + path + " cannot be used: " + e.what();
}

}  // namespace

std::string LibraryPath(const std::string& option) {
    if (!option.empty()) {
        return option;
    }
    if (std::string named = Env("TOVALIN_LIBRARY"); !named.empty()) {
        return named;
    }
    std::string data = Env("XDG_DATA_HOME");
    if (data.empty() || data.front() != '/') {
        data = Env("HOME") + "/.local/share";
    }
    return data + "/tovalin/library.sqlite3";
}

std::string BrokenName(const std::string& path, long long unixSeconds) {
    const std::time_t when = unixSeconds;
    std::tm parts{};
    gmtime_r(&when, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return path + ".broken-" + stamp;
}

TOpenedLibrary OpenLibrary(const std::string& path) {
    TOpenedLibrary opened;
    const int known = Migrations().empty() ? 0 : Migrations().back().Version;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool isNew = !Exists(path);
        if (isNew) {
            MakeFolderOf(path);
        }
        try {
            auto db = std::make_unique<TSqliteDb>(path, isNew);
            // Before the first read: another connection may be making the file this moment
            // (the window opens it from several threads at its start).
            sqlite3_busy_timeout(db->Handle(), kBusyTimeoutMs);
            long long version = 0;
            const TFileState state = Inspect(*db, version);
            if (state == TFileState::Damaged || state == TFileState::Foreign) {
                db.reset();
                opened.Messages.push_back(MovedAside(
                    path, state == TFileState::Damaged ? "damaged" : "not a library of Tovalin"));
                continue;
            }
            if (version > known) {
                throw ELibraryUnavailable("the library " + path +
                                          " was written by a newer Tovalin (schema " +
                                          std::to_string(version) + "; this one knows up to " +
                                          std::to_string(known) + "); it is left as it is");
            }
            Configure(*db);
            Migrate(*db);
            opened.Db = std::move(db);
            return opened;
        } catch (const ESqliteError& e) {
            if ((e.Code() == SQLITE_NOTADB || e.Code() == SQLITE_CORRUPT) && attempt == 0) {
                opened.Messages.push_back(MovedAside(path, "damaged"));
                continue;
            }
            throw ELibraryUnavailable(Reason(path, e));
        }
    }
    throw ELibraryUnavailable("the library " + path + " cannot be used: it is damaged again");
}
