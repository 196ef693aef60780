// The EPUB export: the table of topics exported by the tool and read back (entry order, the
// stored mimetype without extra field, every manifest item present, nothing that runs, picture
// types that match their bytes), the same topic giving the same bytes, and the XHTML of posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "export/epub/epub_address.h"
#include "export/epub/epub_book.h"
#include "export/epub/epub_pictures.h"
#include "markup/post_markup.h"
#include "markup/post_xhtml.h"
#include "tests/export/epub_topics.h"

namespace {

using namespace epub_topics;

// Only ASCII letters are lowered, so the scan below catches markup in any case, such as <SCRIPT or
// onClick. The cast to unsigned char matters: the Chinese text in these books is UTF-8, whose
// bytes would otherwise reach std::tolower as negative values, which is undefined.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A linear search that returns the first entry with exactly this name, or nullptr when there is
// none. Callers assert non-null before dereferencing. The pointer points into the vector, so it is
// valid only while that vector lives.
const TEntry* Find(const std::vector<TEntry>& entries, const std::string& name) {
    for (const TEntry& entry : entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// What every book must be, whatever its topic.
void CheckContainer(const std::string& file, const TTopicRow& row) {
    // The raw bytes are checked at fixed zip offsets because the parsed entries cannot show the
    // header's layout. The offsets are: signature at 0, compression method at 8 (zero means
    // stored), name length at 26 and extra-field length at 28 (little-endian), name at 30. Here 58
    // = 30 + 8 name bytes + 20 bytes of the type. An ASSERT failing here leaves only this helper,
    // and the caller goes on.
    const std::string raw = Slurp(file);
    // The first local header: "mimetype", stored, no extra field, the type right after it.
    ASSERT_GT(raw.size(), 58u);
    EXPECT_EQ(raw.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(raw.substr(8, 2), std::string("\0\0", 2)) << "stored";
    EXPECT_EQ(raw.substr(26, 4), std::string("\x08\0\0\0", 4)) << "name of 8 bytes, no extra";
    EXPECT_EQ(raw.substr(30, 28), "mimetypeapplication/epub+zip");

    // Order counts here, not only presence: mimetype must be first and stored, and container.xml
    // must come second.
    const std::vector<TEntry> entries = ReadContainer(file);
    ASSERT_GE(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "mimetype");
    EXPECT_TRUE(entries[0].stored);
    EXPECT_EQ(entries[1].name, "META-INF/container.xml");
    const TEntry* package = Find(entries, "EPUB/package.opf");
    ASSERT_NE(package, nullptr);
    // container.xml must name the package's path, because that is how a reader finds the package.
    EXPECT_NE(entries[1].bytes.find("full-path=\"EPUB/package.opf\""), std::string::npos);

    // Every manifest item is in the container, with a type that matches its bytes.
    const std::regex item("<item id=\"[^\"]+\" href=\"([^\"]+)\" media-type=\"([^\"]+)\"");
    // The set is seeded with the three entries the manifest never lists for itself. Each item's
    // href is added as "EPUB/" + href. Every name found in the manifest is also asserted present,
    // so equal sizes at the end mean the container holds nothing unlisted.
    std::set<std::string> listed{"mimetype", "META-INF/container.xml", "EPUB/package.opf"};
    std::size_t pictures = 0;
    // The pattern needs the attributes in the order id, href, media-type. An item written
    // otherwise is not matched, and it then shows up as an unlisted entry in the size check.
    for (auto it = std::sregex_iterator(package->bytes.begin(), package->bytes.end(), item);
         it != std::sregex_iterator(); ++it) {
        const std::string name = "EPUB/" + (*it)[1].str();
        const std::string type = (*it)[2].str();
        listed.insert(name);
        const TEntry* entry = Find(entries, name);
        ASSERT_NE(entry, nullptr) << name;
        // rfind(..., 0) == 0 is a prefix test. Each picture's declared type must equal the type
        // sniffed from its bytes, not from its name.
        if (type.rfind("image/", 0) == 0) {
            ++pictures;
            const auto sniffed = SniffPictureType(entry->bytes);
            ASSERT_TRUE(sniffed.has_value()) << name;
            EXPECT_EQ(sniffed->MediaType, type) << name;
        }
        // The navigation file is exempt, but every other content file must stay under the split
        // limit.
        if (type == "application/xhtml+xml" && name != "EPUB/nav.xhtml") {
            EXPECT_LT(entry->bytes.size(), kMaxContentFileBytes) << name;
        }
    }
    // The row states how many pictures its export embeds.
    EXPECT_EQ(pictures, row.pictures);
    EXPECT_EQ(listed.size(), entries.size()) << "an entry the manifest does not list";

    // Every entry, lowercased, is scanned for markup that runs code or loads from the web. The
    // stylesheet pattern only catches an http(s) href written right after rel. Separately,
    // row.holds must appear in at least one entry; that check is case-sensitive and uses the raw
    // bytes.
    bool holds = false;
    for (const TEntry& entry : entries) {
        const std::string text = Lower(entry.bytes);
        for (const char* active : {"<script", "javascript:", " onerror", " onclick", "<form",
                                   "<iframe", "<input", "http-equiv",
                                   "<link rel=\"stylesheet\" "
                                   "href=\"http"}) {
            EXPECT_EQ(text.find(active), std::string::npos) << entry.name << " holds " << active;
        }
        holds = holds || entry.bytes.find(row.holds) != std::string::npos;
    }
    EXPECT_TRUE(holds) << row.holds;
}

// Each row is exported into the temp folder under a 20-second bound. Its status and each expected
// stderr substring are then checked. The file is removed even when CheckContainer fails, because
// its assertions end only that helper.
TEST(EpubExport, EveryTopicOfTheTableGivesAWholeContainer) {
    for (const TTopicRow& row : TopicRows()) {
        SCOPED_TRACE(row.name);
        const std::string file = ::testing::TempDir() + "epub_" + row.name + ".epub";
        const auto started = std::chrono::steady_clock::now();
        const TRun run = ExportRow(row, file);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        EXPECT_EQ(run.status, row.status) << run.err;
        for (const std::string& line : row.errLines) {
            EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
        }
        CheckContainer(file, row);
        std::remove(file.c_str());
    }
}

// With --no-images the server sees a single request, the page. The row's picture count is then
// zero, while its expected text still holds.
TEST(EpubExport, NoImagesFetchesNoPictureAndAnEpubNeedsAFile) {
    TTopicRow row = TopicRows()[1];
    const auto server = Serve(row.site);
    const std::string file = ::testing::TempDir() + "epub_no_images.epub";
    TRun run = RunTool({server->Url("/t/1"), "-f", "epub", "--no-images", "-o", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(server->RequestCount(), 1u);  // the page only
    row.pictures = 0;
    CheckContainer(file, row);
    std::remove(file.c_str());

    // An EPUB cannot go to standard output. Both a missing -o and "-o -" exit with 2 and this
    // exact message.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{server->Url("/t/1"), "-f", "epub"},
          std::vector<std::string>{server->Url("/t/1"), "-f", "epub", "-o", "-"}}) {
        run = RunTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "tovalin-export: an EPUB is not written to standard output: name its file "
                  "with -o FILE\n");
    }
    // The count is still one, so the refusal comes before any page is fetched.
    EXPECT_EQ(server->RequestCount(), 1u);
}

// SIGTERM while a picture stalls: the book is written at once with the pictures that arrived,
// the rest named as stopped.
TEST(EpubExport, ASignalDuringThePicturesWritesTheBookWithThoseThatArrived) {
    // The gate holds back stall.png's response until it is opened. The predicate fires after three
    // requests. If fetches follow the order of the pictures, those are the page, a.png and the
    // stalled picture, so c.gif is never requested.
    TTopicSite site;
    site.pages["/t/1"] = Page(Starter("{base}/people/a/", "A") +
                              Opening(Picture("/p/a.png", "a") + Picture("/p/stall.png", "s") +
                                      Picture("/p/c.gif", "c")) +
                              LastPageNext());
    site.pages["/p/a.png"] = kPng;
    site.pages["/p/stall.png"] = kPng;
    site.pages["/p/c.gif"] = kGif;
    site.gates["/p/stall.png"] = std::make_shared<std::atomic<bool>>(false);
    const auto server = Serve(site);
    const std::string file = ::testing::TempDir() + "epub_signal.epub";
    TRun run = RunTool({server->Url("/t/1"), "-f", "epub", "-o", file},
                       [&server] { return server->RequestCount() >= 3; });
    // The book must be written soon after the signal, not after the stall ends.
    EXPECT_LT(run.afterSignal, std::chrono::seconds(3));
    // The gate is opened only after the run, so the stall lasts through the signal.
    site.gates["/p/stall.png"]->store(true);
    // The server's address becomes {base}, so the expected lines do not depend on the port.
    run.err = ReplaceAll(run.err, server->Url(""), "{base}");
    EXPECT_EQ(run.status, 3) << run.err;
    for (const char* line :
         {"{base}/p/stall.png: picture left out: stopped by SIGTERM",
          "{base}/p/c.gif: picture left out: stopped by SIGTERM",
          "pictures left out: 2 (their alt text is shown), stopped by SIGTERM"}) {
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    }
    // A fresh row: only a.png arrived, embedded under the first picture name. CheckContainer does
    // not read status or errLines.
    TTopicRow row;
    row.pictures = 1;
    row.holds = "pictures/0001.png";
    CheckContainer(file, row);
    std::remove(file.c_str());
}

// The same stored topic and pictures: the same bytes, whatever the time zone of the run.
TEST(EpubExport, TheSameTopicGivesTheSameBytes) {
    // The multibyte title and names check that non-ASCII text is written the same way each time.
    // FetchedAt is fixed, so the book's modified stamp depends on it and not on the clock.
    TTopicExport topic;
    topic.Title = "标题";
    topic.StarterName = "安娜";
    topic.FirstPost = "<p>开篇</p>" + Picture("a.png", "a") + Picture("b.gif", "b");
    topic.Pages = {"https://forum.example.com/group/topic/1/"};
    topic.FetchedAt = 1'700'000'000;
    // The relative sources are resolved against the first page's address.
    const std::vector<std::string> addresses = TopicPictureAddresses(topic);
    ASSERT_EQ(addresses,
              (std::vector<std::string>{"https://forum.example.com/group/topic/1/a.png",
                                        "https://forum.example.com/group/topic/1/b.gif"}));
    // setenv followed by tzset makes any local-time formatting follow the zone. The fetcher needs
    // no network: addresses ending in 'f' (b.gif) get kGif, and the rest get kPng.
    const auto book = [&](const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        TEpubPictures pictures;
        pictures.Fetch(addresses, [](const std::string& address) {
            return address.back() == 'f' ? kGif : kPng;
        });
        std::string out;
        std::string error;
        EXPECT_TRUE(WriteEpub(
            topic, &pictures, [&out](std::string_view piece) { out.append(piece); }, error));
        return out;
    };
    // UTC and a zone eight hours ahead would give different bytes if any stamp were written in
    // local time.
    const std::string first = book("UTC");
    EXPECT_EQ(first, book("Asia/Shanghai"));
    ::unsetenv("TZ");
    ::tzset();
    // ReadContainer reads from a file, so the bytes are written out first.
    const std::string file = ::testing::TempDir() + "epub_same.epub";
    { std::ofstream(file, std::ios::binary) << first; }
    const std::vector<TEntry> entries = ReadContainer(file);
    std::remove(file.c_str());
    const TEntry* package = Find(entries, "EPUB/package.opf");
    ASSERT_NE(package, nullptr);
    // The modified stamp is written in UTC, marked Z.
    EXPECT_NE(package->bytes.find("<meta property=\"dcterms:modified\">2023-11-14T22:13:20Z"),
              std::string::npos);
    // The identifier is a version 5 UUID of the address: another address, another book.
    EXPECT_NE(package->bytes.find("urn:uuid:" + TopicUuid(topic.Pages.front())), std::string::npos);
    // A fixed expected value pins the UUID produced for one address. The next check shows that
    // another topic address gives another identifier.
    EXPECT_EQ(TopicUuid("http://www.example.com/"), "fcde3c85-2270-590f-9e7c-ee003d65e0e2");
    EXPECT_NE(TopicUuid("https://forum.example.com/group/topic/2/"),
              TopicUuid(topic.Pages.front()));
}

// Posts split into files of whole posts, 50 at most and each below the limit; a post too long
// for one file alone gets one of its own.
TEST(EpubExport, ContentFilesHoldWholePostsBelowTheLimit) {
    TTopicExport topic;
    topic.StarterName = "A";
    topic.FirstPost = "<p>opening</p>";
    std::vector<std::string> posts;
    // These are posts 2 to 121; the opening is post 1.
    for (int i = 0; i < 120; ++i) {
        posts.push_back("<p>post " + std::to_string(i + 2) + "</p>");
    }
    // posts[60], [61] and [62] are posts 62, 63 and 64. Each half-size post is limit/2 plus seven
    // tag bytes, so the two together already exceed the limit.
    posts[60] = "<p>" + std::string(kMaxContentFileBytes / 2, 'x') + "</p>";
    posts[61] = "<p>" + std::string(kMaxContentFileBytes / 2, 'y') + "</p>";
    posts[62] = "<p>" + std::string(kMaxContentFileBytes * 2, 'z') + "</p>";
    topic.Posts.assign(posts.begin(), posts.end());
    std::string out;
    std::string error;
    ASSERT_TRUE(WriteEpub(
        topic, nullptr, [&out](std::string_view piece) { out.append(piece); }, error));
    const std::string file = ::testing::TempDir() + "epub_split.epub";
    { std::ofstream(file, std::ios::binary) << out; }
    const std::vector<TEntry> entries = ReadContainer(file);
    std::remove(file.c_str());
    std::vector<std::size_t> sizes;
    for (const TEntry& entry : entries) {
        // Only the post files are collected, in container order.
        if (entry.name.rfind("EPUB/posts-", 0) == 0) {
            sizes.push_back(entry.bytes.size());
        }
    }
    // 1-50, 51-61, 62 alone (half + half do not fit), 63 alone (too big), 64-113, 114-121.
    ASSERT_EQ(sizes.size(), 6u);
    const TEntry* nav = Find(entries, "EPUB/nav.xhtml");
    ASSERT_NE(nav, nullptr);
    // Traced: 1–50 is a full file of 50. Then 51–62 ends where the half-size post 63 no longer
    // fits beside post 62. Post 63 stands alone, and post 64, twice the limit, gets its own file.
    // Then come 65–114 (50 posts) and 115–121 (7 posts).
    for (const char* label :
         {"第 1–50 帖", "第 51–62 帖", "第 63 帖", "第 64 帖", "第 65–114 帖", "第 115–121 帖"}) {
        EXPECT_NE(nav->bytes.find(label), std::string::npos) << label << "\n" << nav->bytes;
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The fourth file holds post 64, which is larger than the limit by itself, so it is the
        // one file allowed past it.
        if (i != 3) {
            EXPECT_LT(sizes[i], kMaxContentFileBytes) << i;
        }
    }
}

TEST(EpubExport, PostsBecomeXhtmlThatSitsWhereXhtmlAllowsIt) {
    // Links get an "L:" prefix. Only ok.png maps into the book; any other source maps to "", so
    // that picture is replaced by its alt text.
    const TXhtmlAddresses addresses{
        [](std::string_view href) { return "L:" + std::string(href); },
        [](std::string_view src) { return src == "ok.png" ? "pictures/0001.png" : ""; }};
    // The cases cover: void elements self-closed; entities as numeric references; U+FFFE and a
    // control byte turned into U+FFFD; blocks inside inline elements turned into spans; loose list
    // content wrapped in li; nested anchors split; colspan 0 dropped; headings in cells made
    // paragraphs; lang with a space dropped. HTML drops one newline after <pre> and XML drops
    // none, so one newline is written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a<br>b<hr><img src=\"ok.png\" alt=\"x\" width=\"3\">",
         "a<br/>b<hr/><img src=\"pictures/0001.png\" alt=\"x\" width=\"3\"/>"},
        {"<img src=\"gone.png\" alt=\"the &lt;alt&gt;\">", "the &#60;alt&#62;"},
        {"&nbsp;&amp;\"&#xFFFE;\x01", "\xC2\xA0&#38;&#34;\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"<span><div>d</div></span>", "<span><span class=\"block\">d</span></span>"},
        {"<ul>t<p>p</p><li>i</li></ul>", "<ul><li>t</li><li><p>p</p></li><li>i</li></ul>"},
        {"<li>x</li>", "<div>x</div>"},
        {"<dl><dd>d</dd></dl>", "<div><div>d</div></div>"},
        {"<big>b</big><strike>s</strike><tt>t</tt>", "<span>b</span><s>s</s><code>t</code>"},
        {"<a href=\"u\">x<a href=\"v\">y</a></a>", "<a href=\"L:u\">x</a><a href=\"L:v\">y</a>"},
        {"<table><tr><td colspan=\"0\" rowspan=\"2\">x</td></tr></table>",
         "<table><tbody><tr><td rowspan=\"2\">x</td></tr></tbody></table>"},
        {"<table><tr><th><h1>h</h1></th></tr></table>",
         "<table><tbody><tr><th><p>h</p></th></tr></tbody></table>"},
        {"<p lang=\"zh-Hans\" title=\"&quot;\">a</p><p lang=\"x y\">b</p>",
         "<p title=\"&#34;\" lang=\"zh-Hans\">a</p><p>b</p>"},
        {"<pre>\n\nx</pre>", "<pre>\nx</pre>"},
    };
    for (const auto& [post, xhtml] : cases) {
        EXPECT_EQ(PostToXhtml(post, addresses), xhtml) << post;
    }
    // Sources inside script and javascript: sources are skipped. The rest keep their order.
    EXPECT_EQ(PostPictureAddresses("<img src=\"a.png\"><script><img src=\"no.png\"></script>"
                                   "<img src=\"javascript:x\"><img src=\"b.png\">"),
              (std::vector<std::string>{"a.png", "b.png"}));
    // Only the html element's lang counts. Comments are skipped, tag and attribute names match in
    // any case, values may be quoted or unquoted, and a value with a space gives "".
    EXPECT_EQ(PageLanguage("<html lang=\"zh-CN\"><title>x</title>"), "zh-CN");
    EXPECT_EQ(PageLanguage("<html lang=\"zh CN\">"), "");
    EXPECT_EQ(PageLanguage("<p>no html element</p>"), "");
    EXPECT_EQ(PageLanguage("<!DOCTYPE html><!-- <htmlx lang=\"de\"> -->\n<HTML\tLang='ja'>"), "ja");
    EXPECT_EQ(PageLanguage("<html lang=en>"), "en");
}

// Sanitised as the HTML export is: of every hostile post, the reader sees the same text.
TEST(EpubExport, PostsShowTheTextTheHtmlExportShows) {
    // Every address maps to "", so every picture falls back to its alt text. The HTML side is
    // reshaped the same way, and then only the visible text is compared.
    const TXhtmlAddresses none{[](std::string_view) { return std::string(); },
                               [](std::string_view) { return std::string(); }};
    // A picture not in the book shows its alt text; XML holds no U+FFFE and U+FFFF.
    const std::regex withAlt("<img[^>]* alt=\"([^\"]*)\"[^>]*>");
    const std::regex withoutAlt("<img[^>]*>");
    // These byte sequences are UTF-8 for U+FFFE and U+FFFF, which the XHTML side writes as U+FFFD.
    const std::regex nonCharacter("\xEF\xBF[\xBE\xBF]");
    for (const std::string& post : HostilePosts()) {
        std::string html = std::regex_replace(SanitizePostHtml(post), withAlt, "$1");
        html = std::regex_replace(html, withoutAlt, "");
        html = std::regex_replace(html, nonCharacter, "\xEF\xBF\xBD");
        EXPECT_EQ(MarkupText(PostToXhtml(post, none)), MarkupText(html)) << post;
    }
}

TEST(EpubExport, AddressesAreReadAgainstThePageAndWrittenAsUrls) {
    // The base carries a query and a fragment. Relative references drop both, a query-only
    // reference replaces just the query, and a fragment-only one gives no address.
    const std::string base = "https://forum.example.com/group/topic/1/?start=100#x";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.png", "https://forum.example.com/group/topic/1/a.png"},
        {"../2/b.png?x=1", "https://forum.example.com/group/topic/2/b.png?x=1"},
        {"/img/../c.png", "https://forum.example.com/c.png"},
        {"//cdn.example.com/d.png", "https://cdn.example.com/d.png"},
        {"?start=200", "https://forum.example.com/group/topic/1/?start=200"},
        {"http://other.example.com/e.png", "http://other.example.com/e.png"},
        {"#top", ""},
    };
    for (const auto& [reference, resolved] : cases) {
        EXPECT_EQ(ResolveAddress(base, reference), resolved) << reference;
    }
    // Non-ASCII is encoded as UTF-8 and a space as %20. A valid escape (%41) is kept, while an
    // invalid one has its % escaped. The first # starts the fragment, and later ones are escaped,
    // as are quotes and angle brackets.
    EXPECT_EQ(EncodeUrl("http://example.com/ü x%zz%41#a#b\"<>"),
              "http://example.com/%C3%BC%20x%25zz%41#a%23b%22%3C%3E");
}

TEST(EpubExport, PicturesAreKnownByTheirBytes) {
    // A type is known from the bytes alone. SVG, a PNG signature that is not at the start, a RIFF
    // that is not WEBP, empty input and a truncated GIF prefix are all refused.
    EXPECT_EQ(SniffPictureType(kPng)->MediaType, "image/png");
    EXPECT_EQ(SniffPictureType(kJpeg)->MediaType, "image/jpeg");
    EXPECT_EQ(SniffPictureType(kGif)->MediaType, "image/gif");
    EXPECT_EQ(SniffPictureType(kWebp)->MediaType, "image/webp");
    for (const std::string bytes : {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
                                    "<html>\x89PNG</html>", "RIFF\0\0\0\0WAVE", "", "GIF8"}) {
        EXPECT_FALSE(SniffPictureType(bytes).has_value()) << bytes;
    }
    // data: pictures are read from the address itself; the limits hold for them too.
    TEpubPictures pictures;
    std::string base64 = "data:image/png;base64,";
    // kPng in base64.
    static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each group of up to three bytes is packed into 24 bits, with missing bytes set to zero, and
    // emitted as four 6-bit indices. The j <= n test writes n + 1 characters and pads with '='.
    // For example, a final single byte gives two characters followed by "==".
    for (std::size_t i = 0; i < kPng.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, kPng.size() - i);
        std::uint32_t v = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            v = v << 8 | (j < n ? static_cast<unsigned char>(kPng[i + j]) : 0);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            base64 += j <= n ? kTable[(v >> (18 - 6 * j)) & 63] : '=';
        }
    }
    // The fetcher counts its calls. Zero calls shows that data: addresses are decoded in place and
    // that the bad base64 and the ftp address are never requested. Both of those end up left out.
    int fetched = 0;
    pictures.Fetch({base64, "data:image/png;base64,!!!!", "ftp://example.com/x.png"},
                   [&fetched](const std::string&) {
                       ++fetched;
                       return kPng;
                   });
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(pictures.NameOf(base64), "pictures/0001.png");
    EXPECT_EQ(pictures.Embedded().front().Bytes->size(), kPng.size());
    EXPECT_EQ(pictures.LeftOut().size(), 2u);

    // The count limit: the picture past it is left out without a request.
    TEpubPictures many;
    std::vector<std::string> addresses;
    // The inclusive bound gives kMaxPictures + 1 addresses. Exactly kMaxPictures are fetched, and
    // the last one is left out with a problem text that states the limit.
    for (std::size_t i = 0; i <= kMaxPictures; ++i) {
        addresses.push_back("http://example.com/" + std::to_string(i) + ".gif");
    }
    fetched = 0;
    many.Fetch(addresses, [&fetched](const std::string&) {
        ++fetched;
        return kGif;
    });
    EXPECT_EQ(fetched, static_cast<int>(kMaxPictures));
    ASSERT_EQ(many.LeftOut().size(), 1u);
    EXPECT_EQ(many.LeftOut().front().Problem, "more than 2000 pictures");
}

}  // namespace
