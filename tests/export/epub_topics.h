/*
 * Describes the EPUB test topics: each row pairs a loopback site with the tool's extra arguments
 * and what the run must give (exit status, stderr lines, picture count, text in some content
 * file). ExportRow serves a row's site, runs the built tool through RunTool in a forked child,
 * then opens the row's gates and writes the server's base address back as "{base}" in stderr.
 * ReadContainer then reads the written container back with libzip, entry by entry. The server
 * stays alive for the whole run and the gates are opened only after the tool has exited.
 */
#pragma once
// The table of topics the EPUB tests export with the real tool: a plain one, one with pictures
// served on loopback (good ones of every type, one that stalls, one too big, HTML pretending to
// be a PNG, an SVG), one of hostile posts and one of 2,000 posts. Also the tool's run and the
// read-back of a container with libzip.

#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/topic/topic_page.h"
#include "tests/topic/topic_site.h"

namespace epub_topics {

using namespace topic_page;
using namespace topic_site;

// Small real pictures (2 x 2 pixels), as an image tool writes them.
inline const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x02\x01\x03\x00\x00\x00\x48\x78\x9f\x67\x00\x00\x00\x03\x50\x4c\x54\x45\xff\x00\x00"
    "\x19\xe2\x09\x37\x00\x00\x00\x0c\x49\x44\x41\x54\x08\xd7\x63\x60\x60\x60\x00\x00\x00\x04"
    "\x00\x01\x27\x34\x27\x0a\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    84);
// Each picture passes its length explicitly because the literals hold zero bytes, and a string
// built from a bare char pointer would end at the first one.
inline const std::string kJpeg(
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb"
    "\x00\x43\x00\x03\x02\x02\x02\x02\x02\x03\x02\x02\x02\x03\x03\x03\x03\x04\x06\x04\x04\x04"
    "\x04\x04\x08\x06\x06\x05\x06\x09\x08\x0a\x0a\x09\x08\x09\x09\x0a\x0c\x0f\x0c\x0a\x0b\x0e"
    "\x0b\x09\x09\x0d\x11\x0d\x0e\x0f\x10\x10\x11\x10\x0a\x0c\x12\x13\x12\x10\x13\x0f\x10\x10"
    "\x10\xff\xdb\x00\x43\x01\x03\x03\x03\x04\x03\x04\x08\x04\x04\x08\x10\x0b\x09\x0b\x10\x10"
    "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10"
    "\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10\x10"
    "\x10\x10\x10\x10\xff\xc0\x00\x11\x08\x00\x02\x00\x02\x03\x01\x11\x00\x02\x11\x01\x03\x11"
    "\x01\xff\xc4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x09\xff\xc4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\xff\xc4\x00\x15\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x06\x09\xff\xc4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\x3d\xd5\x4c\x1d\xff\xd9",
    286);
inline const std::string kGif(
    "\x47\x49\x46\x38\x39\x61\x02\x00\x02\x00\xf0\x00\x00\x00\x80\x00\x00\x00\x00\x21\xf9\x04"
    "\x00\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x84\x51\x00\x3b",
    43);
inline const std::string kWebp(
    "\x52\x49\x46\x46\x38\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x20\x2c\x00\x00\x00\xd0\x01"
    "\x00\x9d\x01\x2a\x02\x00\x02\x00\x02\x00\x34\x25\xa0\x02\x74\xba\x01\xf8\x00\x03\xb0\x00"
    "\xfe\xf0\xe8\xf7\xff\x20\xb9\x61\x75\xc8\xd7\xfe\x6c\x0a\xe6\xb9\xf9\xa8\x00\x00",
    64);

// One topic to export. ExportRow appends extraArgs after the fixed URL, format and output
// arguments, and status is the exit status the run must give.
struct TTopicRow {
    std::string name;
    TTopicSite site;
    std::vector<std::string> extraArgs;
    int status = 0;
    std::vector<std::string> errLines;  // each must appear on stderr ("{base}" is the server)
    std::size_t pictures = 0;           // pictures embedded
    // Compared against the content files of the written book, not the tool's stderr.
    std::string holds;                  // text some content file must hold
};

// Hostile and odd posts: each one must come out valid, with nothing that runs.
inline const std::vector<std::string>& HostilePosts() {
    // Built once, on the first call, and returned by reference, so the repeated HostilePosts()
    // calls in TopicRows do not rebuild the list each time.
    static const std::vector<std::string> posts = {
        "<script>alert(1)</script><img src=x onerror=alert(1)><a "
        "href=\"javascript:alert(1)\">j</a>",
        "<span><div>block in a span</div><p>a paragraph in a span</p></span>",
        "<ul>stray text<p>a paragraph in a list</p><li>an item</li></ul><ol "
        "start=\"3\"><li>3</li></ol>",
        "<li>a lonely item</li><dd>a lonely description</dd><dl><dd>no term</dd></dl>"
        "<dl><dt>term</dt><dd>description</dd></dl><dl><dt>term without description</dt></dl>",
        "<table><caption>c</caption><caption>c2</caption><tfoot><tr><td>foot</td></tr></tfoot>"
        "<thead><tr><th><h1>heading in th</h1></th></tr></thead><thead><tr><td>2nd head</td></tr>"
        "</thead><tr><td colspan=\"0\" rowspan=\"70000\">x</td><td "
        "colspan=\"2\">y</td></tr></table>",
        "<big>big</big><strike>strike</strike><tt>tt</tt><font color=red>font</font>"
        "<center>center</center><marquee>marquee</marquee><blink>blink</blink>",
        "<figure><p>a</p><figcaption>in the middle</figcaption><p>b</p></figure>"
        "<figure><figcaption>first</figcaption><p>c</p></figure><figcaption>lonely</figcaption>",
        "<ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby><rt>lonely rt</rt><rp>(</rp>",
        "<a href=\"#frag\">fragment</a> <a href=\"/rel?x=1 2&y=<>\">relative</a> "
        "<a href=\"mailto:a@example.com\">mail</a> <a href=\"http://example.com/ü "
        "%zz#a#b\">odd</a> "
        "<a href=\"a\">outer<a href=\"b\">nested</a></a> <a href=\"data:text/html,x\">data</a>",
        "&nbsp;&copy;&#0;&#x1;&#xFFFE;&#xFFFF;&#x85;\x7f\xc2\x85 \x01 controls "
        "&amp;&lt;&gt;&quot;'",
        "<p lang=\"zh-Hans\" dir=\"rtl\" title=\"t&quot;&amp;\">x</p><p lang=\"not a tag\">y</p>"
        "<p lang=\"\" dir=\"sideways\">z</p>",
        "<form action=\"http://example.com/\"><input name=q><button>go</button></form>"
        "<iframe src=\"http://example.com/\"></iframe><svg><script>1</script></svg><math><mi>x</mi>"
        "</math><object data=\"x\"></object><style>p{color:red}</style>"
        "<link rel=stylesheet href=\"http://example.com/x.css\"><meta http-equiv=refresh "
        "content=0>",
        "<pre>\n\ncode &lt;kept&gt;\n  indented</pre><img src=\"data:image/svg+xml,<svg "
        "onload=alert(1)>\" "
        "alt=\"an svg\"><img alt=\"no src\">",
        "<blockquote cite=\"javascript:x\"><h2>heading in a quote</h2></blockquote><hr><br>"
        "<p style=\"position:fixed\" onclick=\"x()\" class=\"c\" id=\"dup\">styled</p><p "
        "id=\"dup\">2</p>",
        "<a href=\"http://example.com/\"><div>a block in a link</div></a>"
        "<b><table><tr><td>a table in bold</td></tr></table></b><i><ul><li>a list in "
        "italics</li></ul></i>",
        "<caption>stray caption</caption><tr><td>stray row</td></tr><td>stray cell</td>"
        "<thead>stray head</thead><h1><h2>nested headings</h2></h1><p><h3>heading in p</h3></p>",
        std::string(3000, '<') + "div><div>deep",
        [] {
            std::string deep;
            // 4000 rounds of three open tags leave 12,000 elements unclosed, in 56,000 bytes (14
            // per round) before the final text.
            for (int i = 0; i < 4000; ++i) {
                deep += "<span><div><b>";
            }
            return deep + "deep";
        }(),
    };
    return posts;
}

// The src and alt are inserted into the tag exactly as given, so the callers pass values without
// quotes.
inline std::string Picture(const std::string& src, const std::string& alt) {
    return "<img src=\"" + src + "\" alt=\"" + alt + "\">";
}

// A fresh table on each call, in the order Plain, Pictures, HostilePosts, TwoThousandPosts.
inline std::vector<TTopicRow> TopicRows() {
    std::vector<TTopicRow> rows;
    {
        TTopicRow plain;
        plain.name = "Plain";
        plain.site.pages["/t/1"] = Page(
            Starter("{base}/people/a/", "安娜") + Opening("<p>开篇的帖子</p>") +
            Reply("安娜", "第一页的回复") + Reply("Other", "不是楼主") + Next("{base}/t/1?p=2"));
        // Reached only through the first page's Next link, so the export must follow it to find
        // this reply.
        plain.site.pages["/t/1?p=2"] = Page(Reply("安娜", "第二页的回复") + LastPageNext());
        plain.holds = "<p>开篇的帖子</p>";
        rows.push_back(plain);
    }
    {
        TTopicRow pictures;
        pictures.name = "Pictures";
        // A short read time-out, so the picture held at its gate is given up during the run
        // instead of stalling it.
        pictures.extraArgs = {"--timeout", "1"};
        pictures.status = 3;
        // Nine pictures from three good files (a.png used twice, once by absolute path, b.jpg by
        // full URL, c.gif by a relative one) and five that must be left out.
        std::string post = Picture("/p/a.png", "png") + Picture("{base}/p/b.jpg", "jpeg") +
                           Picture("p/c.gif", "gif") + Picture("/p/a.png", "the png again") +
                           Picture("/p/stall.png", "stalls") + Picture("/p/big.png", "too big") +
                           Picture("/p/fake.png", "html") + Picture("/p/x.svg", "svg") +
                           Picture("/p/missing.png", "404");
        pictures.site.pages["/t/1"] =
            Page(Starter("{base}/people/a/", "A") + Opening(post) + LastPageNext());
        pictures.site.pages["/p/a.png"] = kPng;
        pictures.site.pages["/p/b.jpg"] = kJpeg;
        // "p/c.gif" is relative to "/t/1", so it resolves to "/t/p/c.gif", and that is the only
        // place it is served.
        pictures.site.pages["/t/p/c.gif"] = kGif;
        pictures.site.pages["/p/stall.png"] = kPng;
        // The gate starts closed and ExportRow only opens it after the tool has exited, so this
        // picture never arrives during the run.
        pictures.site.gates["/p/stall.png"] = std::make_shared<std::atomic<bool>>(false);
        // A valid PNG followed by 21 << 20 = 22,020,096 bytes of padding, which the row expects to
        // be left out as too big.
        pictures.site.pages["/p/big.png"] = kPng + std::string(21u << 20, 'x');
        pictures.site.pages["/p/fake.png"] = "<html><script>alert(1)</script></html>";
        pictures.site.pages["/p/x.svg"] = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
        // The lines that end in ": " match whatever reason follows, and the last one counts the
        // five failures.
        pictures.errLines = {"{base}/p/stall.png: picture left out: ",
                             "{base}/p/big.png: picture left out: ",
                             "{base}/p/fake.png: picture left out: not a PNG, JPEG, GIF or WebP",
                             "{base}/p/x.svg: picture left out: not a PNG, JPEG, GIF or WebP",
                             "{base}/p/missing.png: picture left out: ",
                             "pictures left out: 5 (their alt text is shown)"};
        // Three distinct files are embedded, because the second use of a.png adds no new picture.
        pictures.pictures = 3;
        // "stalls" is the alt text of a left-out picture, which must still show in the content.
        pictures.holds = "stalls";
        rows.push_back(pictures);
    }
    {
        TTopicRow hostile;
        hostile.name = "HostilePosts";
        // The starter's name carries markup and an entity, and the same name is given on every
        // reply. The first hostile post is the opening and each later one is a reply.
        std::string page = Starter("{base}/people/h/", "<b>H</b>&amp;<script>x</script>") +
                           Opening(HostilePosts().front());
        for (std::size_t i = 1; i < HostilePosts().size(); ++i) {
            page += Reply("<b>H</b>&amp;<script>x</script>", HostilePosts()[i]);
        }
        hostile.site.pages["/t/1"] = Page(page + LastPageNext());
        hostile.holds = "a paragraph in a list";
        hostile.status = 3;  // its <img src=x> is not on the site
        // The bare "x" in <img src=x> resolves against "/t/1" to "/t/x", which the site does not
        // serve.
        hostile.errLines = {"{base}/t/x: picture left out: HTTP/1.1 404 Not Found",
                            "{base}/t/1: pictures left out: 1 (their alt text is shown)"};
        rows.push_back(hostile);
    }
    {
        TTopicRow many;
        many.name = "TwoThousandPosts";
        // 20 pages of 100 posts each give 2,000. On page 1 the opening takes one slot, so that
        // page has replies 0 to 98, and every other page has 0 to 99.
        constexpr int kPages = 20;
        constexpr int kPerPage = 100;
        for (int p = 1; p <= kPages; ++p) {
            std::string page =
                p == 1 ? Starter("{base}/people/m/", "M") + Opening("<p>开篇</p>") : std::string();
            for (int r = 0; r < kPerPage - (p == 1 ? 1 : 0); ++r) {
                page += Reply("M", "<p>第 " + std::to_string(p) + " 页，回复 " + std::to_string(r) +
                                       "：" + std::string(60, 'x') + "</p>");
            }
            page += p == kPages ? LastPageNext() : Next("{base}/t/1?p=" + std::to_string(p + 1));
            // The keys match the Next links: page 1 is "/t/1", and page N is "/t/1?p=N".
            many.site.pages[p == 1 ? "/t/1" : "/t/1?p=" + std::to_string(p)] = Page(page);
        }
        // The very last reply, which shows that the export followed the links through all 20
        // pages.
        many.holds = "第 20 页，回复 99";
        rows.push_back(many);
    }
    return rows;
}

// The result of one run. status stays -1 unless the child exited by itself.
struct TRun {
    int status = -1;
    std::string err;
    // From the signal to the tool's exit: what the reader waits once they press Ctrl+C. The
    // start before it is not counted, as a loaded machine may take seconds to get there.
    std::chrono::steady_clock::duration afterSignal{};
};

// The file is read in binary mode, so stderr bytes come back unchanged.
inline std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Runs the built tool with standard output and standard error to files of the test's own. When
// `signalWhen` is given, SIGTERM is sent once it holds.
inline TRun RunTool(std::vector<std::string> args, const std::function<bool()>& signalWhen = {}) {
    // The name comes from the test process's id, so every call reuses it, and RunTool removes the
    // file before returning.
    const std::string err = ::testing::TempDir() + "epub_err_" + std::to_string(::getpid());
    // args is a copy, so putting the binary path in front as argv[0] (also the path execv runs)
    // leaves the caller's vector alone.
    args.insert(args.begin(), TOVALIN_EXPORT_BINARY);
    const pid_t pid = ::fork();
    // In the child, stdout goes to /dev/null and stderr to the file. If execv fails, _exit(127)
    // leaves without running the test process's exit handlers, and the run reports 127.
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        std::vector<char*> raw;
        for (std::string& a : args) {
            // execv needs non-const pointers, and these point into the child's own copy of args,
            // which outlives the call.
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    if (signalWhen) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is polled every 5 ms for at most 10 s. Once the deadline passes, SIGTERM
        // is sent anyway.
        while (!signalWhen() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the read
    }
    // Without signalWhen no signal is sent, and afterSignal then spans the whole time from just
    // after the fork to the exit.
    const auto signalled = std::chrono::steady_clock::now();
    if (signalWhen) {
        ::kill(pid, SIGTERM);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    TRun run;
    run.afterSignal = std::chrono::steady_clock::now() - signalled;
    // A child ended by a signal, for example by an unhandled SIGTERM, gives -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = Slurp(err);
    std::remove(err.c_str());
    return run;
}

// The row's topic exported as an EPUB into `file`.
inline TRun ExportRow(const TTopicRow& row, const std::string& file) {
    // The server must outlive RunTool, since the tool fetches from it during the run, and it is
    // released when this function returns.
    const auto server = Serve(row.site);
    std::vector<std::string> args{server->Url("/t/1"), "-f", "epub", "-o", file};
    args.insert(args.end(), row.extraArgs.begin(), row.extraArgs.end());
    TRun run = RunTool(args);
    // Opening every gate after the tool has exited lets requests still held there go on before the
    // server is destroyed.
    for (auto& [target, open] : row.site.gates) {
        open->store(true);
    }
    // The port varies from run to run, so the server's base address becomes "{base}" to match the
    // rows' errLines as written.
    run.err = ReplaceAll(run.err, server->Url(""), "{base}");
    return run;
}

struct TEntry {
    std::string name;
    std::string bytes;
    // True when libzip reports the entry as stored without compression.
    bool stored = false;
};

// Every entry of the container, in the archive's order; empty when it does not open.
inline std::vector<TEntry> ReadContainer(const std::string& file) {
    std::vector<TEntry> entries;
    int error = 0;
    // ZIP_CHECKCONS has libzip check the archive's consistency on open. An archive that fails the
    // check returns null, like one that cannot be opened, and yields no entries.
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The buffer is sized from the entry's stated uncompressed size before it is read.
        TEntry entry{stat.name, std::string(stat.size, '\0'), stat.comp_method == ZIP_CM_STORE};
        zip_file_t* opened = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (opened != nullptr) {
            const zip_int64_t got = zip_fread(opened, entry.bytes.data(), entry.bytes.size());
            // The buffer shrinks to what was actually read, and a failed read (negative) leaves it
            // empty.
            entry.bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
            zip_fclose(opened);
        }
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    return entries;
}

}  // namespace epub_topics
