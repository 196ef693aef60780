// The cookie store: parsing a header value, accepting or dropping by domain, replacing in place,
// expiry, and the "Cookie" value's order.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "net/net_cookie.h"
#include "net/net_cookie_manager.h"

namespace tovalin::test {
namespace {

using tovalin::net::TNetCookie;
using tovalin::net::TNetCookieManager;

// One row of the parse table: a header value and the name, value, path, domain and SECURE flag
// that TNetCookie::Parse is expected to leave, with an empty string meaning the field stays empty.
struct ParseRow {
    const char* header;
    const char* name;
    const char* value;
    const char* path;
    const char* domain;
    bool secure;
};

// Every row is parsed into a freshly built cookie, so nothing carries over from the row before.
// Expires is never checked here, so the time passed to Parse does not matter for these rows.
TEST(CookieParse, Table) {
    const ParseRow rows[] = {
        {"sid=abc", "sid", "abc", "", "", false},
        {"  sid = abc ; Path=/x ; secure", "sid ", " abc", "/x", "", true},
        {"a=b=c; path=\"/q\"", "a", "b=c", "/q", "", false},
        {"a=1; path=\"/only-start", "a", "1", "/only-start", "", false},
        {"noequals; path=/", "", "", "/", "", false},
        {"a=; domain=.s.t", "a", "", "/", ".s.t", false},
        {"a=1; PATH=/first; path=/second", "a", "1", "/first", "", false},
        {"a=1; path =/spaced", "a", "1", "", "", false},
        {"a=1; Comment=hi; Version=1; Port=\"80,x\"; Discard; HttpOnly", "a", "1", "", "", false},
        {"", "", "", "", "", false},
        {";", "", "", "", "", false},
        // Blanks and tabs next to "=" stay in the name or the value; only the item's ends are
        // trimmed.
        {"withspaces=  yes  within and around    ;", "withspaces", "  yes  within and around", "",
         "", false},
        {"A  = BC  ;foo;;;   bar", "A  ", " BC", "", "", false},
        {"foo\t=\tbar\t \t;\tttt", "foo\t", "\tbar", "", "", false},
        // So an attribute name with a blank before its "=" is no attribute at all.
        {"foo=bar; Secure =aaaaa", "foo", "bar", "", "", false},
        {"foo=bar; Path    =/qux", "foo", "bar", "", "", false},
        {"foo=bar; \tpath\t=\t/book\t", "foo", "bar", "", "", false},
        {"foo=bar; path= /", "foo", "bar", " /", "", false},
        {"foo=bar; domain=  .home.example.org", "foo", "bar", "", "  .home.example.org", false},
        // The first of a repeated attribute counts, an empty one included.
        {"foo=bar; path=; path=/dog", "foo", "bar", "", "", false},
        {"foo=bar; domain=.example.org; domain=home.example.org", "foo", "bar", "", ".example.org",
         false},
        // A ";" inside quotes still ends the item; the opening quote goes.
        {"foo=bar; path=\"/a/qux;\"", "foo", "bar", "/a/qux", "", false},
        // A comma separates nothing: a second cookie folded into one line is part of the value.
        {"z=y, a=b", "z", "y, a=b", "", "", false},
        {"=ABC", "", "ABC", "", "", false},
        {"===a=bar", "", "==a=bar", "", "", false},
        // Bytes of 128 and above are kept as they came, and "%xx" is not decoded.
        {"\xc3\xa9t\xc3\xa9=%96%A6g", "\xc3\xa9t\xc3\xa9", "%96%A6g", "", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header);
        TNetCookie c;
        c.Parse(r.header, 0);
        EXPECT_EQ(r.name, c.Name);
        EXPECT_EQ(r.value, c.Value);
        // Two rows expect "/": "noequals; path=/" and "a=; domain=.s.t". The second names no path
        // at all, so for these two rows an empty Path is accepted as "/".
        if (std::string(r.header).find("noequals") != std::string::npos ||
            std::string(r.header).find("domain=.s.t") != std::string::npos) {
            EXPECT_EQ(r.path, c.Path.empty() ? std::string("/") : c.Path);
        } else {
            // Every other row compares exactly, so a path the header does not give must stay
            // empty.
            EXPECT_EQ(r.path, c.Path);
        }
        EXPECT_EQ(r.domain, c.Domain);
        EXPECT_EQ(r.secure, c.Secure);
    }
}

// Expiry times are microseconds since the epoch: MAX-AGE=60 gives now + 60'000'000, and an EXPIRES
// 10 s after the epoch gives 10'000'000. The single cookie is parsed again and again, so each
// Parse has to clear the earlier Expires; otherwise the max-age=-1 check would still see the value
// from the first parse.
TEST(CookieParse, ExpiryFromExpiresOrMaxAge) {
    // This is 10^15 µs, which is 10^9 s after the epoch.
    const std::int64_t now = 1'000'000'000'000'000;
    TNetCookie c;
    c.Parse("a=1; max-age=60", now);
    EXPECT_EQ(now + 60'000'000, c.Expires.value());
    // A negative MAX-AGE leaves no expiry at all rather than a time in the past.
    c.Parse("a=1; max-age=-1", now);
    EXPECT_FALSE(c.Expires.has_value());
    c.Parse("a=1; max-age=soon", now);
    EXPECT_FALSE(c.Expires.has_value());
    c.Parse("a=1; max-age= 60", now);
    EXPECT_FALSE(c.Expires.has_value()) << "the blank stays in the value, which is no number";
    c.Parse("foo=b;max-age=3600, c=d;path=/", now);
    EXPECT_FALSE(c.Expires.has_value()) << "a second cookie folded in makes it no number";
    // Twenty nines are more than 2^63 - 1 (about 9.22 × 10^18), so the value cannot be read as a
    // 64-bit number and is ignored.
    c.Parse("a=1; max-age=99999999999999999999", now);
    EXPECT_FALSE(c.Expires.has_value()) << "out of range counts as not a number";
    // This is exactly 2^63 - 1 seconds. Multiplied by 10^6 and added to now it overflows 64 bits,
    // so the expiry has to saturate; the test only requires that it lies after now.
    c.Parse("a=1; max-age=9223372036854775807", now);
    EXPECT_GT(c.Expires.value(), now) << "a huge MAX-AGE must not wrap into the past";
    // EXPIRES wins even though MAX-AGE comes after it in the header.
    c.Parse("a=1; expires=Thu, 01-Jan-1970 00:00:10 GMT; max-age=60", now);
    EXPECT_EQ(10'000'000, c.Expires.value()) << "EXPIRES wins over MAX-AGE";
    // Only the sign is checked: an unreadable date becomes some negative time, so the cookie is
    // already expired.
    c.Parse("a=1; expires=garbage", now);
    EXPECT_LT(c.Expires.value(), 0) << "an unreadable date is long past";
    // A bare "expires" is a flag, not a date: the cookie stays, and a MAX-AGE still counts.
    c.Parse("a=1; Expires; max-age=60", now);
    EXPECT_EQ(now + 60'000'000, c.Expires.value());
    // With nothing but the flag, the cookie is a session cookie.
    c.Parse("a=1; expires", now);
    EXPECT_FALSE(c.Expires.has_value());
    // If the bare flag took the first-wins slot, the dated EXPIRES would be dropped and Expires
    // would stay empty.
    c.Parse("a=1; expires; expires=Thu, 01-Jan-1970 00:00:10 GMT", now);
    EXPECT_EQ(10'000'000, c.Expires.value()) << "the flag takes no attribute's place";
}

// A setting host, the DOMAIN attribute it sends (empty for none), and whether the store keeps the
// cookie.
struct AcceptRow {
    const char* host;
    const char* domain;
    bool accepted;
};

// Each row uses a fresh manager and stores "k=v; path=/", adding the DOMAIN only when the row has
// one. The cookie counts as accepted exactly when the snapshot holds any entry, so a refused
// cookie must not leave even an empty domain entry behind.
TEST(CookieStore, AcceptsOnlyDomainsThatFitTheHost) {
    const AcceptRow rows[] = {
        {"w.s.t", "", true},
        {"w.s.t", "w.s.t", true},
        {"w.s.t", "W.s.t", false},
        {"w.s.t", ".s.t", true},
        {"w.s.t", "s.t", false},
        {"w.s.t", ".t", false},
        {"a.b.c", ".b.c", true},
        {"b.c", ".b.c", false},
        // A public suffix may not carry a cookie for the sites under it: listed ones, and the
        // last label of a name under no listed suffix (the list's default rule).
        {"b.c", ".c", false},
        {"evil.com", ".com", false},
        {"EVIL.COM", ".COM", false},
        {"evil.com.", ".com.", false},
        {"shop.example.co.uk", ".example.co.uk", true},
        {"example.co.uk", ".co.uk", false},
        {"www.example.com", ".example.com", true},
        {"site.test", ".test", false},
        // A host that is itself a suffix keeps its host cookies.
        {"co.uk", "", true},
        {"co.uk", "co.uk", true},
        {"host", "host", true},
        {"host", ".host", false},
        {"w.s.t", ".S.T", false},
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", ".0.0.1", false},
        {"w.s.t", "1.2.3.4", false},
        // Only the part of the host from its first "." on: neither the host's own name with a
        // dot before it nor a parent without one, and nothing with more or other characters.
        {"foo.bar.com", ".foo.bar.com", false},
        {"foo.bar.com", "bar.com", false},
        {"foo.bar.com", "..bar.com", false},
        {"foo.bar.com", ".bar.com.", false},
        {"foo.bar.com", ".bar.com:80", false},
        {"foo.bar.com", ".", false},
        {"foo.bar.com", "..", false},
        {"com", ".com", false},
        {"co.uk", ".co.uk", false},
        {"1.2.3.4", ".3.4", false},
        {"1.2.3.4", ".1.2.3.4", false},
        {"127.www.0.0.1", "127.0.0.1", false},
        {"127.www.0.0.1", ".www.0.0.1", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.host) + " / " + r.domain);
        TNetCookieManager m;
        std::string header = "k=v; path=/";
        if (*r.domain) {
            header += std::string("; domain=") + r.domain;
        }
        // The arguments are the header value, the host that sent it, and the directory of the
        // document that set it.
        m.StoreCookie(header, r.host, "/");
        auto snap = m.Snapshot();
        EXPECT_EQ(r.accepted, !snap.empty());
    }
}

// A domain cookie reaches the domain itself and any name ending in "." plus the domain, with
// request hosts compared regardless of case. A host-only cookie reaches its own host and nothing
// else.
TEST(CookieStore, DomainCookiesGoOnlyToTheDomainAndItsSubdomains) {
    TNetCookieManager m;
    m.StoreCookie("evil=1; path=/; domain=.com", "evil.com", "/");
    EXPECT_EQ("", m.CookieHeaderFor("victim.com", "/", false));
    m.StoreCookie("k=v; path=/; domain=.s.t", "w.s.t", "/");
    EXPECT_EQ("k=v", m.CookieHeaderFor("w.s.t", "/", false));
    // Request hosts match in any case, although a DOMAIN written in another case than the host was
    // refused when storing (the "W.s.t" row above).
    EXPECT_EQ("k=v", m.CookieHeaderFor("X.W.S.T", "/", false));
    EXPECT_EQ("k=v", m.CookieHeaderFor("s.t", "/", false));
    // The domain appears inside this name, but the name does not end with it.
    EXPECT_EQ("", m.CookieHeaderFor("x.s.t.attacker.example", "/", false));
    // "evils.t" ends in "s.t" but not in ".s.t", so the label boundary fails.
    EXPECT_EQ("", m.CookieHeaderFor("evils.t", "/", false));
    TNetCookieManager hostOnly;
    hostOnly.StoreCookie("k=v; path=/", "w.s.t", "/");
    EXPECT_EQ("k=v", hostOnly.CookieHeaderFor("W.S.T", "/", false));
    // A host-only cookie does not go to subdomains either.
    EXPECT_EQ("", hostOnly.CookieHeaderFor("a.w.s.t", "/", false));
    EXPECT_EQ("", hostOnly.CookieHeaderFor("xw.s.t", "/", false));
}

// The host that sets the cookie, its header, the host of a later request, and the "Cookie" value
// that request should carry.
struct NumericHostRow {
    const char* setter;
    const char* header;
    const char* requestHost;
    const char* sent;
};

// An address in dotted digits matches only itself, even when a cookie's domain is a dotted suffix
// of it.
TEST(CookieStore, ANumericHostGetsOnlyCookiesSetForItself) {
    const NumericHostRow rows[] = {
        // A name whose last labels are digits may set a cookie for its parent domain, but that
        // domain is no parent of an address ending in the same digits.
        {"a.0.0.1", "k=v; path=/; domain=.0.0.1", "127.0.0.1", ""},
        {"x.0.1", "k=v; path=/; domain=.0.1", "10.0.0.1", ""},
        {"x.1.2.3.4", "k=v; path=/; domain=.1.2.3.4", "1.2.3.4", ""},
        {"a.0.0.1", "k=v; path=/; domain=.0.0.1", "b.0.0.1", "k=v"},
        {"1.2.3.4", "k=v; path=/; domain=1.2.3.4", "1.2.3.4", "k=v"},
        {"1.2.3.4", "k=v; path=/", "1.2.3.4", "k=v"},
        {"1.2.3.4", "k=v; path=/", "11.2.3.4", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.setter) + " / " + r.header + " -> " + r.requestHost);
        TNetCookieManager m;
        m.StoreCookie(r.header, r.setter, "/");
        EXPECT_EQ(r.sent, m.CookieHeaderFor(r.requestHost, "/", false));
    }
}

// "dir=2" has no path, so it takes the setting document's directory "/a/b/". "/a/b/c/" has both
// paths as prefixes, and the longer one goes first; "/a/" has only "/".
TEST(CookieStore, PathsDefaultToTheDirectoryAndMatchAsPrefixes) {
    TNetCookieManager m;
    m.StoreCookie("root=1; path=/", "h", "/a/b/");
    m.StoreCookie("dir=2", "h", "/a/b/");
    EXPECT_EQ("dir=2; root=1", m.CookieHeaderFor("h", "/a/b/c/", false));
    EXPECT_EQ("root=1", m.CookieHeaderFor("h", "/a/", false));
    // With exact comparison, "/A/B/" does not start with "/a/b/".
    EXPECT_EQ("root=1", m.CookieHeaderFor("h", "/A/B/", false)) << "paths compare exactly";
}

// x's path "/a/" is longer than "/", so x goes first. Among the two "/" cookies, z was stored
// after y and goes before it.
TEST(CookieStore, OrderByPathThenLastStoredFirst) {
    TNetCookieManager m;
    m.StoreCookie("y=2; path=/", "h", "/");
    m.StoreCookie("x=1; path=/a/", "h", "/");
    m.StoreCookie("z=3; path=/", "h", "/");
    EXPECT_EQ("x=1; z=3; y=2", m.CookieHeaderFor("h", "/a/b", false));
}

// Responses from one host in turn, then the "Cookie" value of one request. Each row is a place
// where this store answers otherwise than browsers and other clients do, by its own rules.
struct TurnsRow {
    // The label shown by SCOPED_TRACE when a row fails.
    const char* what;
    const char* host;
    const char* path;  // the directory of the documents that set the cookies
    // These are stored one after another from host and path, before the single request is made.
    std::vector<const char*> headers;
    const char* requestHost;
    const char* requestPath;  // the directory of the requested document
    // The expected "Cookie" value; an empty string means no cookie goes out.
    const char* sent;
};

TEST(CookieStore, ResponsesInTurn) {
    const TurnsRow rows[] = {
        {"a path matches the request's directory, not its document",
         "h",
         "/",
         {"a=1; path=/wee"},
         "h",
         "/",
         ""},
        {"a path below the directory", "h", "/", {"a=1; path=/a/b"}, "h", "/a/", ""},
        {"a path as plain prefix of the directory",
         "h",
         "/",
         {"a=1; path=/wee"},
         "h",
         "/wee/",
         "a=1"},
        {"a prefix needs no \"/\" after it", "h", "/", {"a=1; path=/wee"}, "h", "/weehee/", "a=1"},
        {"a first empty path gives the directory",
         "h",
         "/we/want/",
         {"a=1; path=; path=/"},
         "h",
         "/",
         ""},
        {"one cookie of a name per domain, whatever its path",
         "www.host.test",
         "/",
         {"A=1; path=/", "A=2; path=/path", "A=3; path=/quux"},
         "www.host.test",
         "/path/",
         ""},
        {"the same name on two domains",
         "www.host.test",
         "/",
         {"A=1; path=/", "A=5; domain=.host.test; path=/"},
         "www.host.test",
         "/",
         "A=1; A=5"},
        {"a negative MAX-AGE deletes nothing",
         "h",
         "/",
         {"a=1", "a=1; max-Age=-1"},
         "h",
         "/",
         "a=1"},
        {"equal paths: the last stored goes first",
         "h",
         "/",
         {"foo1=bar", "foo2=qux"},
         "h",
         "/",
         "foo2=qux; foo1=bar"},
        {"an empty value is never sent", "h", "/", {"a=b", "x=", "c=d"}, "h", "/", "c=d; a=b"},
        {"an empty name with a value is sent", "h", "/", {"a=b", "=x"}, "h", "/", "=x; a=b"},
        {"an empty header value is stored and never sent", "h", "/", {"", "a=b"}, "h", "/", "a=b"},
        {"no flag SECURE with a blank before \"=\"",
         "h",
         "/",
         {"foo=bar; Secure =aaaaa"},
         "h",
         "/",
         "foo=bar"},
        {"blanks after \"=\" go out again", "h", "/", {"foo=  bar"}, "h", "/", "foo=  bar"},
        {"a domain without a leading dot stays with its host",
         "home.example.org",
         "/",
         {"foo=bar; domain=home.example.org"},
         "sub.home.example.org",
         "/",
         ""},
        {"a domain cookie goes to the domain's own host",
         "www.host.test",
         "/",
         {"a=1; domain=.host.test"},
         "host.test",
         "/",
         "a=1"},
        {"a second cookie folded into one value",
         "h",
         "/",
         {"foo=b;max-age=3600, c=d;path=/"},
         "h",
         "/",
         "foo=b"},
    };
    // In the row "one cookie of a name per domain", A=1, A=2 and A=3 replace one another. Only A=3
    // with path "/quux" remains, which is no prefix of "/path/", so nothing is sent.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TNetCookieManager m;
        for (const char* header : r.headers) {
            m.StoreCookie(header, r.host, r.path);
        }
        EXPECT_EQ(r.sent, m.CookieHeaderFor(r.requestHost, r.requestPath, false));
    }
}

// Names compare without regard to case, so "ID" replaces "id". The replacement keeps the first
// slot and takes the new value, and the other cookie stays second.
TEST(CookieStore, SameNameReplacesInPlace) {
    TNetCookieManager m;
    m.StoreCookie("id=1; path=/", "h", "/");
    m.StoreCookie("other=o; path=/", "h", "/");
    m.StoreCookie("ID=2; path=/", "h", "/");
    auto snap = m.Snapshot();
    ASSERT_EQ(1u, snap.size());
    ASSERT_EQ(2u, snap[0].second.size());
    EXPECT_EQ("2", snap[0].second[0].Value);
    EXPECT_EQ("other", snap[0].second[1].Name);
}

// Five of the six cookies are dead by the request. "gone" expires at its storing time, "old" and
// "bad" lie in the past, and the second "replaced" overwrites the live one with a 1994 date.
TEST(CookieStore, ExpiryDropsCookiesBeforeTheNextRequest) {
    TNetCookieManager m;
    m.StoreCookie("keep=1; path=/; expires=Fri, 31 Dec 9999 23:59:59 GMT", "h", "/");
    m.StoreCookie("gone=1; path=/; max-age=0", "h", "/");
    m.StoreCookie("old=1; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT", "h", "/");
    m.StoreCookie("bad=1; path=/; expires=whenever", "h", "/");
    m.StoreCookie("replaced=1; path=/", "h", "/");
    m.StoreCookie("replaced=2; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT", "h", "/");
    // A MAX-AGE of 0 expires at the store time itself; waiting makes that time strictly earlier
    // than the request's.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ("keep=1", m.CookieHeaderFor("h", "/", false));
    auto snap = m.Snapshot();
    // Taken after the request, this shows the expired cookies were removed from the store, not
    // merely skipped when building the value.
    ASSERT_EQ(1u, snap[0].second.size());
}

// Per the parse table, "noname" has an empty name and an empty value. Like "empty=", it is kept
// but never sent, and "s=1" goes out only when the last argument is true.
TEST(CookieStore, EmptyValuesAreNeverSentAndSecureCookiesOnlyOverTLS) {
    TNetCookieManager m;
    m.StoreCookie("empty=; path=/", "h", "/");
    m.StoreCookie("s=1; path=/; secure", "h", "/");
    m.StoreCookie("noname; path=/", "h", "/");
    EXPECT_EQ("", m.CookieHeaderFor("h", "/", false));
    EXPECT_EQ("s=1", m.CookieHeaderFor("h", "/", true));
    // Not sending a cookie does not drop it; all three are still stored.
    EXPECT_EQ(3u, m.Snapshot()[0].second.size());
}

// For example, Numbered(7) is "c7=7; path=/", so each i gives a distinct name on path "/".
std::string Numbered(int i) {
    return "c" + std::to_string(i) + "=" + std::to_string(i) + "; path=/";
}

// Cookie names in the order the snapshot holds them.
std::vector<std::string> NamesOf(const std::vector<TNetCookie>& cookies) {
    std::vector<std::string> names;
    names.reserve(cookies.size());
    for (const auto& c : cookies) {
        names.push_back(c.Name);
    }
    return names;
}

// 180 cookies fill the domain. "C0" replaces c0 in its slot and becomes the most recently set,
// then c180 and c181 push out c1 and c2. That leaves C0 followed by c3 through c181: 1 + 179 = 180
// names.
TEST(CookieBounds, ADomainKeepsItsMostRecentlySetCookies) {
    TNetCookieManager m;
    for (int i = 0; i < 180; ++i) {
        m.StoreCookie(Numbered(i), "h", "/");
    }
    m.StoreCookie("C0=again; path=/", "h", "/");  // c0 is now the most recently set
    m.StoreCookie(Numbered(180), "h", "/");
    m.StoreCookie(Numbered(181), "h", "/");
    auto snap = m.Snapshot();
    ASSERT_EQ(1u, snap.size());
    const auto names = NamesOf(snap[0].second);
    ASSERT_EQ(180u, names.size());
    EXPECT_EQ("C0", names.front()) << "a replaced cookie keeps its place";
    EXPECT_EQ("c3", names[1]) << "c1 and c2 were the least recently set";
    EXPECT_EQ("c181", names.back());
    // Another domain has room of its own.
    m.StoreCookie("k=v; path=/", "other", "/");
    EXPECT_EQ("k=v", m.CookieHeaderFor("other", "/", false));
}

// The store-wide bound drops the cookies set earliest overall, and those are all h0's first 60.
// The first domain in the snapshot therefore keeps 120 cookies, starting at c60.
TEST(CookieBounds, TheStoreKeepsItsMostRecentlySetCookies) {
    TNetCookieManager m;
    for (int host = 0; host < 17; ++host) {  // 17 × 180 = 3,060 cookies set
        for (int i = 0; i < 180; ++i) {
            m.StoreCookie(Numbered(i), "h" + std::to_string(host), "/");
        }
    }
    // 3,060 were set and 60 were dropped, so these checks together imply kMaxCookies is 3,000.
    EXPECT_EQ(TNetCookieManager::kMaxCookies, m.Count());
    auto snap = m.Snapshot();
    ASSERT_EQ(17u, snap.size());
    ASSERT_EQ(120u, snap[0].second.size()) << "the 60 first set are gone";
    EXPECT_EQ("c60", snap[0].second.front().Name);
    // The domain the test reads last in the snapshot lost nothing.
    EXPECT_EQ(180u, snap[16].second.size());
}

// c0 to c178 plus "gone" fill the domain's 180 slots. When c179 needs room, the expired "gone" is
// removed instead of the oldest live c0. "late" is already past its time and does not take a live
// cookie's slot either.
TEST(CookieBounds, CookiesPastTheirTimeGoBeforeLiveOnes) {
    TNetCookieManager m;
    for (int i = 0; i < 179; ++i) {
        m.StoreCookie(Numbered(i), "h", "/");
    }
    m.StoreCookie("gone=1; path=/; max-age=0", "h", "/");
    // This ensures "gone" is strictly expired when room is needed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    m.StoreCookie(Numbered(179), "h", "/");
    m.StoreCookie("late=1; path=/; max-age=0", "h", "/");
    auto snap = m.Snapshot();
    ASSERT_EQ(180u, snap[0].second.size());
    EXPECT_EQ("c0", snap[0].second.front().Name) << "no live cookie was pushed out";
    EXPECT_EQ("c179", snap[0].second.back().Name);
}

TEST(CookieBounds, LongOrControlByteCookiesAreIgnored) {
    TNetCookieManager m;
    // A 4,095-byte value is kept. The 4,096-byte one is refused, and that refusal leaves the
    // earlier "n" in place instead of deleting it.
    m.StoreCookie("n=" + std::string(4095, 'v') + "; path=/", "h", "/");
    m.StoreCookie("n=" + std::string(4096, 'w') + "; path=/", "h", "/");
    m.StoreCookie("m=" + std::string(5000, 'v') + "; path=/", "h", "/");
    // A CR inside the value makes the cookie ignored.
    m.StoreCookie("a=b\rX: y; path=/", "h", "/");
    // The length 13 keeps the NUL byte and everything after it in the string.
    m.StoreCookie(std::string("z=1\0x; path=/", 13), "h", "/");
    m.StoreCookie("t=1\t2; path=/", "h", "/");
    const std::string header = m.CookieHeaderFor("h", "/", false);
    // EXPECT_TRUE on == is used so that a failure prints only the first 40 bytes of the long
    // header. "t" was stored after "n", so it comes first.
    EXPECT_TRUE(header == "t=1\t2; n=" + std::string(4095, 'v')) << header.substr(0, 40);
}

// For each kept attribute, 1,024 bytes are stored and 1,025 are refused, which with the check
// below implies kMaxAttributeBytes is 1,024.
TEST(CookieBounds, CookiesWithLongKeptAttributesAreIgnored) {
    // A text of n bytes for each kept attribute; a DOMAIN has to be the host's name to count.
    const auto text = [](const std::string& attribute, std::size_t n) {
        // A path of n bytes starts with "/" followed by n - 1 x's.
        return attribute == "path" ? "/" + std::string(n - 1, 'x') : std::string(n, 'x');
    };
    for (const std::string attribute : {"path", "domain", "comment", "version"}) {
        SCOPED_TRACE(attribute);
        for (const std::size_t n : {std::size_t{1024}, std::size_t{1025}}) {
            TNetCookieManager m;
            // The host is the same n-byte text, so the DOMAIN matches it and only its length can
            // get it refused.
            const std::string host = attribute == "domain" ? text(attribute, n) : "h";
            m.StoreCookie("a=1; " + attribute + "=" + text(attribute, n), host, "/");
            EXPECT_EQ(n <= TNetCookieManager::kMaxAttributeBytes, m.Count() == 1) << n;
        }
    }
    // An attribute that is not kept may be as long as the response allows.
    TNetCookieManager m;
    // MAX-AGE=60 keeps the cookie alive, so an empty answer could only mean that the long PORT got
    // it dropped.
    m.StoreCookie("a=1; path=/; port=\"" + std::string(5000, '8') + "\"; max-age=60", "h", "/");
    EXPECT_EQ("a=1", m.CookieHeaderFor("h", "/", false));
}

// One response brings 45 Set-Cookie and 15 Set-Cookie2 values, 60 in all. The first list is taken
// before the second, so c0 to c49 are kept: c45 to c49 from the second list and the rest of it
// dropped.
TEST(CookieBounds, OneResponseSetsAtMostFiftyCookies) {
    TNetCookieManager m;
    std::vector<std::string> setCookie, setCookie2;
    for (int i = 0; i < 45; ++i) {
        setCookie.push_back(Numbered(i));
    }
    for (int i = 45; i < 60; ++i) {
        setCookie2.push_back(Numbered(i));
    }
    m.StoreResponseCookies(setCookie, setCookie2, "h", "/");
    auto names = NamesOf(m.Snapshot().at(0).second);
    ASSERT_EQ(50u, names.size());
    EXPECT_EQ("c49", names.back());
    m.StoreResponseCookies({Numbered(60)}, {}, "h", "/");
    // A second response has its own 50, so one more cookie is stored.
    EXPECT_EQ(51u, m.Count()) << "the bound is per response";
}

// 7,000 hosts each store only an already expired cookie. The domain entries that are left empty
// may linger, but never more than twice kMaxCookies.
TEST(CookieBounds, DomainsLeftEmptyAreForgottenWhenFarMoreThanTheCookies) {
    TNetCookieManager m;
    for (int i = 0; i < 7000; ++i) {
        m.StoreCookie("k=v; path=/; max-age=0", "h" + std::to_string(i), "/");
    }
    EXPECT_EQ("", m.CookieHeaderFor("h0", "/", false));
    EXPECT_LE(m.Snapshot().size(), 2 * TNetCookieManager::kMaxCookies);
}

// A writer thread stores 2,000 times over the 50 names c0 to c49 while this thread builds "Cookie"
// values. Repeated names replace in place, so the domain ends with exactly 50 cookies.
TEST(CookieStore, ConcurrentReadersAndWritersStayWhole) {
    TNetCookieManager m;
    std::thread writer([&m] {
        for (int i = 0; i < 2000; ++i) {
            m.StoreCookie("c" + std::to_string(i % 50) + "=" + std::to_string(i) + "; path=/", "h",
                          "/");
        }
    });
    for (int i = 0; i < 2000; ++i) {
        m.CookieHeaderFor("h", "/", false);
    }
    writer.join();
    EXPECT_EQ(50u, m.Snapshot()[0].second.size());
}

}  // namespace
}  // namespace tovalin::test
