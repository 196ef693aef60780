// store_floor DIR [PAGES] [POSTS_PER_PAGE] [POST_BYTES]: the least processor time that storing
// a load's posts can cost on this machine, whatever the schema: the same bytes as the 200-page
// topic's starter posts (200 pages of 33 posts of 660 bytes, 4.4 MB) written
//   1. to a plain file, one write a page (what getting the bytes to the system costs at all);
//   2. into SQLite as bare rows (no index, no search), one transaction a page, as the library
//      stores a load so that a crash loses at most the page in flight;
//   3. the same in one transaction for the whole load.
// Each is the best of five runs, user + system time, opening and closing the file included.
// Compare with tovalin-export's own processor time for the topic (bench/library/run.sh).

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int kRuns = 5;

double ProcessorSeconds() {
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    return static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

double Best(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const double before = ProcessorSeconds();
        run();
        best = std::min(best, ProcessorSeconds() - before);
    }
    return best;
}

void Check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE) {
        std::fprintf(stderr, "store_floor: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void StoreInSqlite(const std::string& path, int pages, int posts, const std::string& post,
                   bool transactionPerPage) {
    std::remove(path.c_str());
    std::remove((path + "-wal").c_str());
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db);
    Check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE "
                       "post(id INTEGER PRIMARY KEY, page INTEGER, idx INTEGER, markup TEXT)",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO post(page, idx, markup) VALUES (?, ?, ?)", -1,
                             &insert, nullptr),
          db);
    for (int page = 0; page < pages; ++page) {
        if (transactionPerPage || page == 0) {
            Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        }
        for (int idx = 0; idx < posts; ++idx) {
            sqlite3_bind_int(insert, 1, page);
            sqlite3_bind_int(insert, 2, idx);
            sqlite3_bind_text(insert, 3, post.data(), static_cast<int>(post.size()), SQLITE_STATIC);
            Check(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        if (transactionPerPage || page == pages - 1) {
            Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: store_floor DIR [PAGES] [POSTS_PER_PAGE] [POST_BYTES]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int pages = argc > 2 ? std::atoi(argv[2]) : 200;
    const int posts = argc > 3 ? std::atoi(argv[3]) : 33;
    const std::string post(argc > 4 ? static_cast<std::size_t>(std::atoll(argv[4])) : 660, 'x');
    const std::string page = [&] {
        std::string all;
        for (int i = 0; i < posts; ++i) {
            all += post;
        }
        return all;
    }();
    const std::string plain = dir + "/floor.bin";
    const double appended = Best([&] {
        const int file = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int i = 0; i < pages; ++i) {
            if (write(file, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
                std::perror("store_floor");
                std::exit(1);
            }
        }
        close(file);
    });
    const std::string library = dir + "/floor.sqlite3";
    const double perPage = Best([&] { StoreInSqlite(library, pages, posts, post, true); });
    const double once = Best([&] { StoreInSqlite(library, pages, posts, post, false); });
    std::printf("%d pages of %d posts of %zu bytes (%.1f MB), processor ms, best of %d:\n", pages,
                posts, post.size(), static_cast<double>(page.size()) * pages / 1e6, kRuns);
    std::printf("  plain file, one write a page:         %.1f\n", appended * 1e3);
    std::printf("  SQLite rows, one transaction a page:  %.1f\n", perPage * 1e3);
    std::printf("  SQLite rows, one transaction in all:  %.1f\n", once * 1e3);
    std::remove(plain.c_str());
    std::remove(library.c_str());
    return 0;
}
