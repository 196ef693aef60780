#pragma once
// Where the library lives and how its file is opened: the path chosen from the command line,
// TOVALIN_LIBRARY or the XDG data place; the connection set up (WAL, synchronous=NORMAL, a busy
// timeout, foreign keys); the schema brought up to date. A file that is not a library of ours, or
// is damaged, is moved aside (never deleted) and a new library starts; a file of a newer schema
// is refused and left untouched.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/sqlite_db.h"

// Marks a file as Tovalin's library ("Tovl"), so another program's SQLite file is told apart.
inline constexpr int kLibraryApplicationId = 0x546f766c;
// Another process writing the file makes ours wait this long before giving up: a page's
// transaction takes milliseconds, a whole migration well under this.
inline constexpr int kBusyTimeoutMs = 30000;

// The file the tools use: `option` when given, else TOVALIN_LIBRARY, else
// $XDG_DATA_HOME/tovalin/library.sqlite3 (~/.local/share/tovalin/... without it).
std::string LibraryPath(const std::string& option);

// The library cannot be used; the message says why and what happened to the file.
class ELibraryUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TOpenedLibrary {
    std::unique_ptr<TSqliteDb> Db;
    // Lines for the user: a damaged or foreign file moved aside, and where.
    std::vector<std::string> Messages;
};

// Opens the library at path, making its folder and the file when missing. Raises
// ELibraryUnavailable for a newer schema, a place that cannot be written, or a file that
// cannot be moved aside.
TOpenedLibrary OpenLibrary(const std::string& path);

// The name a damaged file is moved to: "PATH.broken-YYYYMMDD-HHMMSS" (UTC).
std::string BrokenName(const std::string& path, long long unixSeconds);
