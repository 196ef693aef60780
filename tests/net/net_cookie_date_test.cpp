// Reading "EXPIRES" dates: the three forms, two-digit years, zones and impossible dates.
#include <gtest/gtest.h>

#include <ctime>
#include <span>

#include "net/net_cookie_date.h"

namespace tovalin::test {
namespace {

using tovalin::net::ParseCookieDate;

std::int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<std::int64_t>(timegm(&t));
}

struct DateRow {
    const char* text;
    bool readable;
    std::int64_t expected;
};

void ExpectDates(std::span<const DateRow> rows) {
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        auto got = ParseCookieDate(r.text);
        ASSERT_EQ(r.readable, got.has_value());
        if (r.readable) {
            EXPECT_EQ(r.expected, *got);
        }
    }
}

constexpr std::int64_t kRfc = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

TEST(CookieDate, Table) {
    ASSERT_EQ(kRfc, Utc(1994, 11, 6, 8, 49, 37));
    const DateRow rows[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", true, kRfc},
        {"Sunday, 06-Nov-94 08:49:37 GMT", true, kRfc},
        {"Sun Nov  6 08:49:37 1994", true, kRfc},
        {"Sun Nov 6 8:49:37 1994", true, kRfc},
        {"Sun Nov 6 8:9:37 1994", true, Utc(1994, 11, 6, 8, 9, 37)},
        {"06 Nov 1994 08:49:37 GMT", true, kRfc},
        {"06-Nov-94 08:49:37", true, kRfc},
        {"Nov  6 08:49:37 1994", true, kRfc},
        {"  sun, 06 nov 1994 08:49:37 gmt  ", true, kRfc},
        {"Thu, 01-Jan-1970 00:00:00 GMT", true, 0},
        {"Sun, 06 Nov 1994", true, Utc(1994, 11, 6)},
        {"Sun, 06 Nov 1994 08:49 GMT", true, Utc(1994, 11, 6, 8, 49, 0)},
        {"Sun, 06 Nov 1994 08:xx:37 GMT", true, Utc(1994, 11, 6, 8, 0, 37)},
        // Two-digit years: below 80 in this century, from 80 in the last.
        {"Mon, 18-Apr-77 22:50:13 GMT", true, Utc(2077, 4, 18, 22, 50, 13)},
        {"Sat, 06-Nov-00 08:49:37 GMT", true, Utc(2000, 11, 6, 8, 49, 37)},
        {"Mon, 06-Nov-79 08:49:37 GMT", true, Utc(2079, 11, 6, 8, 49, 37)},
        {"Thu, 06-Nov-80 08:49:37 GMT", true, Utc(1980, 11, 6, 8, 49, 37)},
        {"Sat, 06-Nov-99 08:49:37 GMT", true, Utc(1999, 11, 6, 8, 49, 37)},
        {"Sun Nov 6 08:49:37 94", true, kRfc},
        // Offsets from GMT.
        {"Wed, 09 Jun 2021 10:18:14 +0100", true, Utc(2021, 6, 9, 9, 18, 14)},
        {"Wed, 09 Jun 2021 10:18:14 -0430", true, Utc(2021, 6, 9, 14, 48, 14)},
        {"Wed, 09 Jun 2021 10:18:14 +01", true, Utc(2021, 6, 9, 10, 18, 14)},
        {"Wed, 09 Jun 2021 10:18:14 CET", true, Utc(2021, 6, 9, 10, 18, 14)},
        // A day that is not a number is day 1.
        {"Wed, xx Jun 2021 10:18:14 GMT", true, Utc(2021, 6, 1, 10, 18, 14)},
        {"Thu, 29 Feb 2024 00:00:00 GMT", true, Utc(2024, 2, 29)},
        // Unreadable.
        {"Wed, 31 Jun 2021 10:18:14 GMT", false, 0},
        {"Wed, 29 Feb 2023 10:18:14 GMT", false, 0},
        {"Wed, 09 Jun 2021 24:00:00 GMT", false, 0},
        {"Wed, 09 Jun 2021 10:60:00 GMT", false, 0},
        {"Wed, 09 Foo 2021 10:18:14 GMT", false, 0},
        {"Wed, 00 Jun 2021 10:18:14 GMT", false, 0},
        {"Sun, 06 Nov", false, 0},
        {"", false, 0},
        {"tomorrow", false, 0},
        {"Sun, 06 Nov 99999999999999999999 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 10000 08:49:37 GMT", false, 0},
        {"Sun Nov  6 008:09:37 1994", true, Utc(1994, 11, 6, 8, 9, 37)},
        {"Sat, 15-Apr-17 21:01:22 -0400", true, 1492304482},
        {"Thu, 31-Dec-1969 23:59:59 GMT", true, -1},
        {"Wed, 31 Dec 2008 23:59:60 GMT", false, 0},
        {"02-Feb-1994 24:00", false, 0},
        // After a day name everything up to the first space goes, a day glued to it included.
        {"Wed,18-Apr-07 22:50:12 GMT", false, 0},
    };
    ExpectDates(rows);
}

// A field of digits is a number however long it is: one past 64 bits is an impossible day, year
// or time part, never the fallback for a field that is no number (day 1, time part 0).
TEST(CookieDate, NumbersPastSixtyFourBitsAreUnreadable) {
    const DateRow rows[] = {
        {"Sun, 99999999999999999999 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 99999999999999999999:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:-99999999999999999999:37 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:49:00000000000000000000037 GMT", true, kRfc},
        // Too long a year is no cue for the asctime order, where the field would become the time.
        {"Nov 6 99999999999999999999 1994", false, 0},
        {"Sun, 06 Nov 0000000000000000000001994 08:49:37 GMT", true, kRfc},
    };
    ExpectDates(rows);
}

// What follows the time is the zone: a sign and four digits are an offset, anything else is GMT.
TEST(CookieDate, ZoneText) {
    const DateRow rows[] = {
        {"Sun, 06 Nov 1994 08:49:37 +-100", true, kRfc},
        {"Sun, 06 Nov 1994 08:49:37 ++0545", true, kRfc},
        {"Sun, 06 Nov 1994 08:49:37 +01:00", true, kRfc},
        {"Sun, 06 Nov 1994 08:49:37 -0000", true, kRfc},
        {"Sun, 06 Nov 1994 08:49:37 +0545", true, kRfc - (5 * 3600 + 45 * 60)},
        {"Sat, 15-Apr-17 21:01:22 -0400 (EDT)", true, Utc(2017, 4, 16, 1, 1, 22)},
        // Zone names and military letters carry no offset here, whatever their case.
        {"06 Nov 1994 08:49:37 EST", true, kRfc},
        {"06 Nov 1994 08:49:37 utc", true, kRfc},
        {"06 Nov 1994 08:49:37 J", true, kRfc},
        {"Sat, 15-Apr-17 21:01:22 (hello there)", true, Utc(2017, 4, 15, 21, 1, 22)},
        {"Sat, 15-Apr-17 21:01:22 11:22:33", true, Utc(2017, 4, 15, 21, 1, 22)},
    };
    ExpectDates(rows);
}

// Fields are taken by their place, not recognised by their shape: a date whose parts come in
// another order, or apart from "-" and spaces, reads as another date or not at all.
TEST(CookieDate, FieldsAreReadByPlace) {
    const DateRow rows[] = {
        {"1994 Nov 6 08:49:37", false, 0},      // day 1994
        {"20040912 15:05:58 -0700", false, 0},  // month "15:05:58"
        {"1994.Nov.6", false, 0},
        {"Thu, 19/Apr\\2007 16:00:00 GMT", false, 0},
        {"Sun, 06-Nov/1994 08:49:37", false, 0},  // month "Nov/1994 08:49:37"
        {"15-Sat, Apr-17 21:01:22 GMT", false, 0},
        // A day name takes everything up to the first space with it.
        {"Sun/Nov/6/94/GMT", false, 0},
        // "-" at the second character already separates.
        {"6-Nov-1994 08:49:37 GMT", true, kRfc},
        // Day "22:50:12" is no number, so day 1; the year is 18.
        {"Thu 22:50:12 Apr 18 2007 GMT", true, Utc(2018, 4, 1)},
        {"\"Thu Apr 18 22:50:12 2007 GMT\"", true, Utc(2018, 4, 1, 22, 50, 12)},
        {"Nov      Sun      6 8:9:7 1994", true, Utc(2006, 11, 1, 8, 9, 7)},
        // The first field after the year that holds ":" is the time, parts that are no number 0.
        {"Thu Apr 18 2007 GMT 22:50:12", true, Utc(2007, 4, 18)},
        {"Sat, 15-Apr-17 ::00 21:01:22", true, Utc(2017, 4, 15)},
        {"Mon, 01-Jan-2011 00: 00:00 GMT", true, Utc(2011, 1, 1)},
        {"\"Thu Apr 18 2007 22:50:12 GMT\"", false, 0},  // year 18, hour 2007
    };
    ExpectDates(rows);
}

// Numbers and names read leniently where the form allows it.
TEST(CookieDate, LenientNumbersAndNames) {
    const DateRow rows[] = {
        {"Thu, 012-Aug-2008 20:49:07 GMT", true, Utc(2008, 8, 12, 20, 49, 7)},
        {"15 April 2017 21:01:22", true, Utc(2017, 4, 15, 21, 1, 22)},
        {"Wednes, 1-Januar-2003 00:00:00 GMT", true, Utc(2003, 1, 1)},
        {"Sun, 06 Novx 1994 08:49:37 GMT", true, kRfc},
        {"Sun, 06 No 1994 08:49:37 GMT", false, 0},
        // The calendar runs back past its introduction; such a cookie is simply long expired.
        {"01 Jan 1500 00:00:00 GMT", true, -14831769600},
    };
    ExpectDates(rows);
}

TEST(CookieDate, YearNineThousandDoesNotOverflow) {
    auto got = ParseCookieDate("Fri, 31 Dec 9999 23:59:59 GMT");
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(253402300799, *got);
}

}  // namespace
}  // namespace tovalin::test
