// The library's store on real SQLite files: how a file is opened (new, damaged, foreign, newer,
// in a place that cannot be written), pages stored and replaced, search, and the size limit.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "library/library.h"
#include "library/library_file.h"
#include "library/library_schema.h"
#include "library/library_search.h"
#include "library/post_index.h"
#include "library/post_text.h"
#include "markup/post_markup.h"
#include "tests/library/tool_run.h"
#include "text/text_hygiene.h"
#include "text/utf8.h"

namespace {

using tovalin::test::FreshFolder;
using tovalin::test::ReadFile;

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TLibrary Opened(const std::string& path) {
    return TLibrary(OpenLibrary(path).Db);
}

TFirstPage First(const std::string& address, const std::string& opening) {
    TFirstPage first;
    first.TypedAddress = address;
    first.Key = address;
    first.PageAddress = address;
    first.Title = "话题";
    first.StarterName = "楼主";
    first.StarterUrl = "http://site.test/people/a/";
    first.FirstPost = opening;
    return first;
}

TEST(LibraryFile, ANewFileIsMadeWithItsFolderInWalModeAtTheLatestSchema) {
    const std::string path = FreshFolder("new") + "/deep/er/library.sqlite3";
    TOpenedLibrary opened = OpenLibrary(path);
    EXPECT_TRUE(opened.Messages.empty());
    EXPECT_EQ(opened.Db->Integer("PRAGMA user_version"), Migrations().back().Version);
    EXPECT_EQ(opened.Db->Integer("PRAGMA application_id"), kLibraryApplicationId);
    EXPECT_EQ(opened.Db->Integer("PRAGMA foreign_keys"), 1);
    TSqlStatement mode(*opened.Db, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
    opened.Db.reset();
    // Opened again, nothing is migrated twice.
    EXPECT_NO_THROW(OpenLibrary(path));
}

// The window opens one library from several threads at its start (its library, the shelf, the
// pictures); on a new file they meet while the first makes it. None may be refused as locked.
TEST(LibraryFile, ConnectionsOpeningANewFileAtOnceWaitForEachOther) {
    constexpr int kRounds = 20;
    constexpr int kConnections = 4;
    for (int round = 0; round < kRounds; ++round) {
        const std::string path =
            FreshFolder("at-once-" + std::to_string(round)) + "/library.sqlite3";
        std::atomic<int> ready = 0;
        std::vector<std::string> failures(kConnections);
        std::vector<std::thread> threads;
        for (int i = 0; i < kConnections; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready < kConnections) {
                }
                try {
                    TOpenedLibrary opened = OpenLibrary(path);
                    if (!opened.Messages.empty()) {
                        failures[i] = opened.Messages.front();
                    }
                } catch (const std::exception& e) {
                    failures[i] = e.what();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (const std::string& failure : failures) {
            ASSERT_EQ(failure, "") << "round " << round;
        }
    }
}

TEST(LibraryFile, AFileOfANewerSchemaIsRefusedAndLeftAsItIs) {
    const std::string path = FreshFolder("newer") + "/library.sqlite3";
    {
        TOpenedLibrary opened = OpenLibrary(path);
        opened.Db->Exec("PRAGMA journal_mode=DELETE; PRAGMA user_version=999");
    }
    const std::string before = ReadFile(path);
    try {
        OpenLibrary(path);
        FAIL() << "a newer schema was opened";
    } catch (const ELibraryUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("newer Tovalin (schema 999"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Listing(std::filesystem::path(path).parent_path()),
              std::vector<std::string>{"library.sqlite3"});
}

TEST(LibraryFile, DamagedOrForeignFilesAreMovedAsideWholeAndANewLibraryStarts) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* said;
    };
    const std::vector<Case> cases{
        {"garbage",
         [](const std::string& path) {
             std::ofstream(path) << std::string(5000, 'x') << "not a database";
         },
         "was damaged"},
        {"foreign",
         [](const std::string& path) {
             TSqliteDb db(path, true);
             db.Exec("CREATE TABLE photos(id INTEGER PRIMARY KEY, name TEXT)");
             db.Exec("INSERT INTO photos(name) VALUES ('lake.jpg')");
         },
         "was not a library of Tovalin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshFolder(c.name);
        const std::string path = folder + "/library.sqlite3";
        c.make(path);
        const std::string before = ReadFile(path);
        TOpenedLibrary opened = OpenLibrary(path);
        ASSERT_EQ(opened.Messages.size(), 1u);
        EXPECT_NE(opened.Messages[0].find(c.said), std::string::npos) << opened.Messages[0];
        const std::vector<std::string> names = Listing(folder);
        std::string moved;
        for (const std::string& name : names) {
            if (name.rfind("library.sqlite3.broken-", 0) == 0) {
                moved = folder + "/" + name;
            }
        }
        ASSERT_FALSE(moved.empty());
        EXPECT_EQ(moved.size(), path.size() + std::string(".broken-YYYYMMDD-HHMMSS").size());
        EXPECT_NE(opened.Messages[0].find(moved), std::string::npos);
        EXPECT_EQ(ReadFile(moved), before);  // the user's file, byte for byte
        TLibrary library(std::move(opened.Db));
        EXPECT_TRUE(library.Topics().empty());
    }
}

TEST(LibraryFile, APlaceThatCannotBeWrittenIsToldWithThePath) {
    // /proc takes no new files, not even from root.
    const std::string path = "/proc/tovalin-test/library.sqlite3";
    try {
        OpenLibrary(path);
        FAIL() << "opened " << path;
    } catch (const ELibraryUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

TEST(LibraryPathChoice, OptionThenEnvironmentThenXdgDataHome) {
    ::setenv("TOVALIN_LIBRARY", "/tmp/named.sqlite3", 1);
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(LibraryPath("/given.sqlite3"), "/given.sqlite3");
    EXPECT_EQ(LibraryPath(""), "/tmp/named.sqlite3");
    ::unsetenv("TOVALIN_LIBRARY");
    EXPECT_EQ(LibraryPath(""), "/data/home/tovalin/library.sqlite3");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as XDG says
    ::setenv("HOME", "/home/reader", 1);
    EXPECT_EQ(LibraryPath(""), "/home/reader/.local/share/tovalin/library.sqlite3");
}

TEST(LibraryStore, PagesAreReplacedInPlaceAndALoadThatEndsCutsWhatLiesBeyond) {
    TLibrary library = Opened(FreshFolder("pages") + "/library.sqlite3");
    const std::vector<std::string_view> page0{"<p>a</p>", "<p>b</p>"};
    const std::int64_t id =
        library.StoreFirstPage(First("http://site.test/t/1/", "<p>open</p>"), nullptr, false);
    library.StorePage(id, 0, "http://site.test/t/1/", page0, false);
    library.StorePage(id, 1, "http://site.test/t/1/?p=2", {"<p>c</p>"}, false);
    library.StorePage(id, 2, "http://site.test/t/1/?p=3", {"<p>d</p>"}, false);
    // A refresh finds page 1 grown and page 2 gone (the topic was cut).
    EXPECT_EQ(
        library.StorePage(id, 1, "http://site.test/t/1/?p=2", {"<p>c</p>", "<p>c2</p>"}, true), 1);
    library.EndTopic(id, 1);
    const TTopicExport document = library.Document(id);
    EXPECT_EQ(document.FirstPost, "<p>open</p>");
    EXPECT_EQ(std::vector<std::string_view>(document.Posts),
              (std::vector<std::string_view>{"<p>a</p>", "<p>b</p>", "<p>c</p>", "<p>c2</p>"}));
    EXPECT_EQ(document.Pages,
              (std::vector<std::string>{"http://site.test/t/1/", "http://site.test/t/1/?p=2"}));
    const auto topic = library.Topic(id);
    ASSERT_TRUE(topic);
    EXPECT_EQ(topic->Posts, 5);
    EXPECT_EQ(topic->NewPosts, 1);
    library.SetPosition(id, 4);  // the last post read: nothing new any more
    EXPECT_EQ(library.Topic(id)->NewPosts, 0);
    // Any address stored for it names it; the search index forgets removed posts.
    EXPECT_EQ(library.Find("http://site.test/t/1/"), id);
    library.Remove(id);
    EXPECT_FALSE(library.Find("http://site.test/t/1/"));
    EXPECT_EQ(library.Db().Integer("SELECT count(*) FROM post"), 0);
    EXPECT_EQ(library.Db().Integer("SELECT count(*) FROM post_search WHERE post_search MATCH "
                                   "'\"ope\"'"),
              0);
}

TEST(LibraryStore, TheTypedAddressAndTheRedirectedOneNameOneTopic) {
    TLibrary library = Opened(FreshFolder("alias") + "/library.sqlite3");
    TFirstPage first = First("http://site.test/t/1", "<p>x</p>");
    first.Key = "https://site.test/t/1/";
    const std::int64_t id = library.StoreFirstPage(first, nullptr, false);
    first.TypedAddress = "http://www.site.test/t/1/";
    EXPECT_EQ(library.StoreFirstPage(first, nullptr, false), id);
    for (const char* address :
         {"http://site.test/t/1", "https://site.test/t/1/", "http://www.site.test/t/1/"}) {
        EXPECT_EQ(library.Find(address), id) << address;
    }
    EXPECT_EQ(library.Topic(id)->Url, "https://site.test/t/1/");
}

struct SearchCase {
    const char* name;
    const char* query;
    std::vector<std::int64_t> posts;  // post numbers found, in order
    const char* snippet;              // of the first hit, when any
};

void PrintTo(const SearchCase& c, std::ostream* out) {
    *out << c.name << " (" << c.query << ")";
}

// Searched in the posts StoreSearchPosts stores.
const std::vector<SearchCase>& SearchCases() {
    static const std::vector<SearchCase> cases{
        SearchCase{"ChineseOneCharacter", "湖", {0, 2, 4}, "[湖]边的小船"},
        SearchCase{"ChineseTwoCharacters", "小船", {0}, "湖边的[小船]"},
        SearchCase{"ChineseThreeCharacters", "湖边的", {0}, "[湖边的]小船"},
        SearchCase{"TrigramsApartAreNoMatch", "边的小船x", {}, ""},
        SearchCase{"LatinWordEitherCase", "lake", {1}, "The [Lake] at dawn"},
        SearchCase{"LatinTwoLetters", "AT", {1}, "The Lake [at] dawn"},
        SearchCase{"LatinTwoLettersOfOtherCase", "la", {1}, "The [La]ke at dawn"},
        SearchCase{"QuotesAndOperatorsAreText",
                   "\"hi\" AND NEAR(",
                   {3},
                   "say [\"hi\" AND NEAR(]x) * 100%_done"},
        SearchCase{"StarIsText", "* 1", {3}, "…ay \"hi\" AND NEAR(x) [* 1]00%_done"},
        SearchCase{"LikeWildcardsAreText", "%_", {3}, "…i\" AND NEAR(x) * 100[%_]done"},
        SearchCase{"EntitiesAsShown", "鱼&鸟", {5}, "[鱼&鸟] 岛屿在东"},
        SearchCase{"TwoCharactersOfKeptText", "屿在", {5}, "鱼&鸟 岛[屿在]东"},
        SearchCase{"ScriptIsNoText", "湖心", {}, ""},
        SearchCase{"NoMatch", "湖水", {}, ""}};
    return cases;
}

// The opening post and two pages of replies the search cases look through.
constexpr const char* kSearchOpening = "<p>湖边的小船</p>";
const std::vector<std::vector<std::string_view>>& SearchPages() {
    static const std::vector<std::vector<std::string_view>> pages{
        {"<p>The <b>Lake</b> at dawn</p>", "<p>雨后的湖</p>"},
        {"<p>say \"hi\" AND NEAR(x) * 100%_done</p>", "<p>湖 边 的</p>",
         // Its text is not its markup between tags: kept in its row.
         "<p>  鱼&amp;鸟 <script>湖心</script>岛屿在东</p>"}};
    return pages;
}

void ExpectSearch(TLibrary& library, const SearchCase& c) {
    const std::vector<TSearchHit> hits = SearchLibrary(library, c.query, kDefaultSearchHits);
    std::vector<std::int64_t> posts;
    for (const TSearchHit& hit : hits) {
        posts.push_back(hit.Post);
        EXPECT_EQ(hit.Url, "http://site.test/t/9/");
        EXPECT_EQ(hit.Title, "话题");
    }
    EXPECT_EQ(posts, c.posts);
    if (!hits.empty()) {
        EXPECT_EQ(hits.front().Snippet, c.snippet);
    }
}

// FTS5's own check of the index against the posts' text.
void ExpectIndexMatchesPosts(TSqliteDb& db) {
    EXPECT_NO_THROW(db.Exec("INSERT INTO post_search(post_search) VALUES ('integrity-check')"));
}

class LibrarySearch : public ::testing::TestWithParam<SearchCase> {
  protected:
    static void SetUpTestSuite() {
        library_ = new TLibrary(Opened(FreshFolder("search") + "/library.sqlite3"));
        const std::int64_t id = library_->StoreFirstPage(
            First("http://site.test/t/9/", kSearchOpening), nullptr, false);
        library_->StorePage(id, 0, "http://site.test/t/9/", SearchPages()[0], false);
        library_->StorePage(id, 1, "http://site.test/t/9/?p=2", SearchPages()[1], false);
    }
    static void TearDownTestSuite() { delete library_; }
    static TLibrary* library_;
};

TLibrary* LibrarySearch::library_ = nullptr;

TEST_P(LibrarySearch, FindsWhatWasTypedAndNothingElse) {
    ExpectSearch(*library_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, LibrarySearch, ::testing::ValuesIn(SearchCases()),
                         [](const ::testing::TestParamInfo<SearchCase>& info) {
                             return std::string(info.param.name);
                         });

// A library written by the first schema, which indexed every post as it was stored: opened by
// this program it is upgraded in place, searches as it did, and its index follows what changes.
TEST(LibraryFile, AFileOfTheFirstSchemaIsUpgradedInPlaceAndSearchesAsBefore) {
    const std::string path = FreshFolder("first-schema") + "/library.sqlite3";
    {
        TSqliteDb db(path, true);
        db.Exec("PRAGMA journal_mode=WAL");
        db.Exec(Migrations().front().Sql);
        db.Exec("PRAGMA user_version=1");
        db.Exec("PRAGMA application_id=" + std::to_string(kLibraryApplicationId));
        db.Exec("INSERT INTO topic(id, url, title) VALUES (1, 'http://site.test/t/9/', '话题')");
        db.Exec("INSERT INTO alias(url, topic_id) VALUES ('http://site.test/t/9/', 1)");
        TSqlStatement post(
            db, "INSERT INTO post(topic_id, page, idx, markup, text) VALUES (1,?,?,?,?)");
        post.Bind(1, std::int64_t{-1}).Bind(2, std::int64_t{0}).Bind(3, kSearchOpening);
        post.Bind(4, MarkupText(kSearchOpening)).Run();
        for (std::size_t page = 0; page < SearchPages().size(); ++page) {
            TSqlStatement row(db,
                              "INSERT INTO page(topic_id, number, url, posts, fetched_at) "
                              "VALUES (1, ?, 'http://site.test/t/9/', ?, 0)");
            row.Bind(1, static_cast<std::int64_t>(page))
                .Bind(2, static_cast<std::int64_t>(SearchPages()[page].size()))
                .Run();
            for (std::size_t idx = 0; idx < SearchPages()[page].size(); ++idx) {
                post.Bind(1, static_cast<std::int64_t>(page))
                    .Bind(2, static_cast<std::int64_t>(idx));
                post.Bind(3, SearchPages()[page][idx])
                    .Bind(4, MarkupText(SearchPages()[page][idx]));
                post.Run();
            }
        }
    }
    TLibrary library = Opened(path);
    EXPECT_EQ(library.Db().Integer("PRAGMA user_version"), Migrations().back().Version);
    // Its index is built again; until then its posts are searched through their markup.
    EXPECT_EQ(UnindexedPosts(library.Db()), library.Db().Integer("SELECT count(*) FROM post"));
    for (const SearchCase& c : SearchCases()) {
        SCOPED_TRACE(c.name);
        ExpectSearch(library, c);
    }
    EXPECT_EQ(UnindexedPosts(library.Db()), 0);
    // Posts whose text is their markup between tags gave up their stored copy of it.
    EXPECT_GT(library.Db().Integer("SELECT count(*) FROM post WHERE text_derived AND text = ''"),
              0);
    EXPECT_EQ(library.Db().Integer("SELECT count(*) FROM post WHERE text_derived AND text != ''"),
              0);
    {
        TSqlStatement kept(library.Db(), "SELECT text FROM post WHERE NOT text_derived");
        ASSERT_TRUE(kept.Step());
        EXPECT_EQ(kept.Text(0), "鱼&鸟 岛屿在东");
        EXPECT_FALSE(kept.Step());
    }
    ExpectIndexMatchesPosts(library.Db());
    // A post changed and one added: the old text is gone from the index, the new is found.
    library.StorePage(1, 1, "http://site.test/t/9/?p=2", {"<p>湖 边 的</p>", "<p>新的帖子</p>"},
                      true);
    EXPECT_TRUE(SearchLibrary(library, "NEAR(", kDefaultSearchHits).empty());
    EXPECT_EQ(SearchLibrary(library, "新的帖子", kDefaultSearchHits).size(), 1u);
    ExpectIndexMatchesPosts(library.Db());
    library.Remove(1);
    EXPECT_TRUE(SearchLibrary(library, "湖", kDefaultSearchHits).empty());
    ExpectIndexMatchesPosts(library.Db());
}

// Posts are indexed after storing: a page stored again keeps its unchanged posts where they are,
// posts stored in place of removed ones (taking their ids again) are found, and a library whose
// index cannot be written now still finds what waits for it.
TEST(LibraryIndex, FollowsEveryChangeOfTheStoredPosts) {
    TLibrary library = Opened(FreshFolder("index") + "/library.sqlite3");
    const std::int64_t id =
        library.StoreFirstPage(First("http://site.test/t/1/", "<p>开头</p>"), nullptr, false);
    library.StorePage(id, 0, "http://site.test/t/1/",
                      {"<p>一二三</p>", "<p>四五六</p>", "<p>七八九</p>"}, false);
    EXPECT_EQ(UnindexedPosts(library.Db()), 4);
    EXPECT_EQ(IndexStoredPosts(library.Db()), 4);
    const auto ids = [&library] {
        std::vector<std::int64_t> list;
        TSqlStatement rows(library.Db(), "SELECT id FROM post WHERE page = 0 ORDER BY idx");
        while (rows.Step()) {
            list.push_back(rows.Integer(0));
        }
        return list;
    };
    const std::vector<std::int64_t> before = ids();

    library.StorePage(id, 0, "http://site.test/t/1/",
                      {"<p>一二三</p>", "<p>四五六改</p>", "<p>七八九</p>", "<p>十十十</p>"}, true);
    const std::vector<std::int64_t> after = ids();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(UnindexedPosts(library.Db()), 2);  // the changed post and the new one
    EXPECT_EQ(SearchLibrary(library, "四五六改", kDefaultSearchHits).size(), 1u);
    EXPECT_EQ(SearchLibrary(library, "七八九", kDefaultSearchHits).size(), 1u);
    ExpectIndexMatchesPosts(library.Db());

    // The page cut to one post: the highest ids go, and the next posts stored take them again.
    library.StorePage(id, 0, "http://site.test/t/1/", {"<p>一二三</p>"}, true);
    library.StorePage(id, 1, "http://site.test/t/1/?p=2", {"<p>甲乙丙</p>", "<p>丁戊己</p>"},
                      false);
    EXPECT_LE(library.Db().Integer("SELECT max(id) FROM post"), after.back());
    const std::vector<TSearchHit> reused = SearchLibrary(library, "丁戊己", kDefaultSearchHits);
    ASSERT_EQ(reused.size(), 1u);
    EXPECT_EQ(reused[0].Post, 3);
    EXPECT_TRUE(SearchLibrary(library, "十十十", kDefaultSearchHits).empty());
    ExpectIndexMatchesPosts(library.Db());

    // Stored, then searched where nothing may be written: found all the same, by its markup.
    library.StorePage(id, 2, "http://site.test/t/1/?p=3", {"<p>庚辛壬</p>"}, false);
    library.Db().Exec("PRAGMA query_only=ON");
    const std::vector<TSearchHit> waiting = SearchLibrary(library, "辛壬", kDefaultSearchHits);
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].Snippet, "庚[辛壬]");
    EXPECT_EQ(UnindexedPosts(library.Db()), 1);
}

// A post of megabytes goes into its row in pieces: it reads back byte for byte, a page stored
// again with it unchanged keeps it, a changed one replaces it, and its words are found.
TEST(LibraryStore, ALargePostIsKeptWholeAndComparedByItsBytes) {
    TLibrary library = Opened(FreshFolder("large") + "/library.sqlite3");
    std::string large = "<p>湖边";
    while (large.size() < (std::size_t{3} << 20)) {
        large += "<i>字</i>";
    }
    large += "</p>";
    const std::int64_t id =
        library.StoreFirstPage(First("http://site.test/t/1/", "<p>开头</p>"), nullptr, false);
    library.StorePage(id, 0, "http://site.test/t/1/", {"<p>前</p>", large, "<p>后</p>"}, false);
    const auto stored = [&library, id] { return library.Document(id); };
    EXPECT_EQ(std::vector<std::string_view>(stored().Posts),
              (std::vector<std::string_view>{"<p>前</p>", large, "<p>后</p>"}));
    const std::int64_t before =
        library.Db().Integer("SELECT id FROM post WHERE idx = 1 AND page = 0");
    library.StorePage(id, 0, "http://site.test/t/1/", {"<p>前</p>", large, "<p>后</p>"}, true);
    EXPECT_EQ(library.Db().Integer("SELECT id FROM post WHERE idx = 1 AND page = 0"), before);
    const std::vector<TSearchHit> hits = SearchLibrary(library, "湖边字", kDefaultSearchHits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].Post, 2);
    large.back() = 'x';  // "</p" + "x": one byte changed at the very end
    library.StorePage(id, 0, "http://site.test/t/1/", {"<p>前</p>", large, "<p>后</p>"}, true);
    EXPECT_NE(library.Db().Integer("SELECT id FROM post WHERE idx = 1 AND page = 0"), before);
    EXPECT_EQ(stored().Posts.at(1), large);
    ExpectIndexMatchesPosts(library.Db());
}

TEST(LibrarySnippet, CutsOnCharacterBoundariesAroundTheMatch) {
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "字";
    }
    text += "目标";
    for (int i = 0; i < 100; ++i) {
        text += "字";
    }
    const std::string snippet = Snippet(text, "目标");
    EXPECT_EQ(snippet.rfind("…", 0), 0u);
    EXPECT_NE(snippet.find("[目标]"), std::string::npos);
    EXPECT_TRUE(IsWellFormedUtf8(snippet));
    EXPECT_EQ(Snippet(text, "不在"), "");
}

TEST(LibraryLimit, DropsWholeTopicsNeitherFollowedNorReadForLongestAndKeepsTheOneLoaded) {
    TLibrary library = Opened(FreshFolder("limit") + "/library.sqlite3");
    const std::string post(20000, 'x');
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 6; ++i) {
        const std::string address = "http://site.test/t/" + std::to_string(i) + "/";
        const std::int64_t id = library.StoreFirstPage(First(address, post), nullptr, false);
        library.StorePage(id, 0, address, {post, post}, false);
        ids.push_back(id);
    }
    library.SetFollowed(ids[0], true);  // oldest, but followed
    library.SetPosition(ids[1], 1);     // read just now
    const std::int64_t used = library.UsedBytes();
    library.SetLimitBytes(used - used / 3);
    const std::vector<TStoredTopic> dropped = library.Shrink(ids[2]);
    ASSERT_FALSE(dropped.empty());
    for (const TStoredTopic& topic : dropped) {
        EXPECT_NE(topic.Id, ids[0]);
        EXPECT_NE(topic.Id, ids[1]);
        EXPECT_NE(topic.Id, ids[2]);
    }
    EXPECT_EQ(dropped.front().Id, ids[3]);  // the oldest of those neither followed nor read
    EXPECT_LE(library.UsedBytes(), library.LimitBytes());
    EXPECT_TRUE(library.Topic(ids[0]) && library.Topic(ids[1]) && library.Topic(ids[2]));
}

}  // namespace

// The text a post's row does not keep is made again from its markup by this rule; the index
// holds what it gave, so it may not drift.
TEST(LibraryIndex, TextBetweenTagsIsTheMarkupWithoutTagsAndWithWhiteSpaceCollapsed) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<p class=\"reply-content\">湖边的小船</p>", "湖边的小船"},
        {" \t<p>a  <b>b</b>\r\n c </p>\n", "a b c"},
        {"a<b>b</b>c", "abc"},
        {"a &amp; b>c", "a &amp; b>c"},  // references and stray '>' are bytes like any other
        {"a<img src=x", "a"},            // an unclosed tag runs to the end
        {"", ""},
        {"<br><br>", ""}};
    for (const auto& [markup, text] : cases) {
        EXPECT_EQ(TextBetweenTags(markup), text) << markup;
    }
}
