#pragma once
// The search index is built after posts are stored, not as they are: a load stores markup only,
// and the text a reader sees is extracted and indexed here, many posts to a transaction, before
// a search and after the library tool's loads. A post is searchable once this has run.

#include <cstdint>

#include "library/sqlite_db.h"

// Indexes every post stored since the last run; returns how many. Each batch is a transaction
// of its own, so another process waits at most one batch, and an interrupted run keeps what it
// finished. Raises ESqliteError when the file cannot be written.
std::int64_t IndexStoredPosts(TSqliteDb& db);

// Posts stored but not yet indexed.
std::int64_t UnindexedPosts(TSqliteDb& db);
