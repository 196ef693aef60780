// The ticker's choices: rotation and click by text, the version check.
#include "announce/ticker_choice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "announce/decimal_version.h"

namespace {

using Items = std::vector<std::string>;

// Builds the predicate the choice functions use to ask whether an item is the text on show; it
// matches by whole-string equality only.
ShownOnTicker Showing(const std::string& text) {
    return [text](const std::string& item) { return item == text; };
}

// Lays out `count` records as title then address, so title k sits at index 2k-2 and its address at
// 2k-1; Titles(5) gives ten items with T5 at 8 and A5 at 9.
Items Titles(int count) {
    Items items;
    for (int k = 1; k <= count; ++k) {
        items.push_back("T" + std::to_string(k));
        items.push_back("A" + std::to_string(k));
    }
    return items;
}

// What a tick leaves on show: the next title, or item 0 when reading fails.
std::string Tick(const Items& items, const std::string& shown) {
    // NextTickerTitle throws EListIndexError when it reads past a short list, and the fallback
    // shows item 0; this is why a single title stays up.
    try {
        return NextTickerTitle(items, Showing(shown));
    } catch (const EListIndexError&) {
        return AnnouncementItem(items, 0);
    }
}

std::vector<std::string> Cycle(const Items& items, int ticks) {
    std::vector<std::string> seen;
    // The walk starts with item 0 on show, so the first tick reports the title after it.
    std::string shown = items.at(0);
    for (int i = 0; i < ticks; ++i) {
        shown = Tick(items, shown);
        seen.push_back(shown);
    }
    return seen;
}

TEST(TickerRotation, FiveTitlesCycleAndWrap) {
    // Thirteen records still rotate among the first five titles only.
    EXPECT_EQ(Cycle(Titles(13), 6), (std::vector<std::string>{"T2", "T3", "T4", "T5", "T1", "T2"}));
}

TEST(TickerRotation, ThreeTitlesWrapAfterTheThird) {
    EXPECT_EQ(Cycle(Titles(3), 4), (std::vector<std::string>{"T2", "T3", "T1", "T2"}));
}

TEST(TickerRotation, OneTitleStays) {
    // Titles(1) has two items, so every tick throws and Tick falls back to item 0.
    EXPECT_EQ(Cycle(Titles(1), 3), (std::vector<std::string>{"T1", "T1", "T1"}));
}

TEST(TickerRotation, UnknownTextGoesToTheFirstTitle) {
    // Text that matches no title, like an empty label, goes to the first title, and so does the
    // fifth title, which closes the loop.
    EXPECT_EQ(NextTickerTitle(Titles(5), Showing("")), "T1");
    EXPECT_EQ(NextTickerTitle(Titles(5), Showing("T5")), "T1");
}

TEST(TickerRotation, ShortListThrowsTheIndexError) {
    EXPECT_THROW(NextTickerTitle(Titles(1), Showing("T1")), EListIndexError);
    EXPECT_THROW(NextTickerTitle(Titles(1), Showing("other")), EListIndexError);
}

TEST(TickerRotation, EqualTitlesFollowTheTextNotThePosition) {
    Items items = Titles(5);
    items[4] = "T1";  // title 3 equals title 1
    // Index 4 now reads T1, so after T2 the next title is T1; T1 is always found first at index 0,
    // which leads back to T2, and the click also takes that first match, A1.
    EXPECT_EQ(Cycle(items, 4), (std::vector<std::string>{"T2", "T1", "T2", "T1"}));
    EXPECT_EQ(ClickedAddress(items, Showing("T1")), "A1");
}

TEST(TickerClick, EachTitleOpensItsOwnAddress) {
    const Items items = Titles(5);
    EXPECT_EQ(ClickedAddress(items, Showing("T1")), "A1");
    EXPECT_EQ(ClickedAddress(items, Showing("T4")), "A4");
    EXPECT_EQ(ClickedAddress(items, Showing("T5")), "A5");
    // Text that matches none of the five titles falls through to index 9, the fifth address.
    EXPECT_EQ(ClickedAddress(items, Showing("none of them")), "A5");
}

TEST(TickerClick, ThreeTitlesOpenTheirAddressesAndFailElsewhere) {
    const Items items = Titles(3);
    EXPECT_EQ(ClickedAddress(items, Showing("T3")), "A3");
    // With only six items the same fall-through reads past the end and throws.
    EXPECT_THROW(ClickedAddress(items, Showing("T9")), EListIndexError);
}

TEST(TickerClick, ShortListRaisesTheListIndexError) {
    try {
        ClickedAddress(Titles(2), Showing("x"));
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (4)");
    }
}

// One comparison row: whether latest counts as strictly newer than current.
struct VersionCase {
    const char* latest;
    const char* current;
    bool newer;
};

// ctest lists a case by what it compares, not by its bytes.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.latest)) << " vs "
        << ::testing::PrintToString(std::string(c.current));
}

class DecimalVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(DecimalVersions, CompareAsNumbers) {
    EXPECT_EQ(IsNewerVersion(GetParam().latest, GetParam().current), GetParam().newer)
        << GetParam().latest << " vs " << GetParam().current;
}

// Values compare as decimals, not as text or as dotted parts: 1.10 is below 1.9 and 1.00 equals
// 1.0; a sign, a bare leading or trailing dot, leading zeros and surrounding white space are
// accepted; the last row has too many digits for a double to tell its two values apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalVersions,
    ::testing::Values(VersionCase{"1.1", "1.0", true}, VersionCase{"1.0", "1.0", false},
                      VersionCase{"1.00", "1.0", false}, VersionCase{"0.9", "1.0", false},
                      VersionCase{"1.10", "1.9", false}, VersionCase{"1.9", "1.10", true},
                      VersionCase{"2", "1.0", true}, VersionCase{"10", "9.99", true},
                      VersionCase{"001.5", "1.4999", true}, VersionCase{".5", "0.49", true},
                      VersionCase{"1.", "1.0", false}, VersionCase{"+1.1", "1.0", true},
                      VersionCase{"-2", "-3", true}, VersionCase{"-0", "0", false},
                      VersionCase{" 1.1\r\n", "1.0", true},
                      VersionCase{"123456789012345678901234567890.1",
                                  "123456789012345678901234567890.09", true}),
    [](const ::testing::TestParamInfo<VersionCase>& info) {
        // gtest allows only letters, digits and underscores in test names, and the version texts
        // hold dots, signs and line ends, so each case is named by its index.
        return "Case" + std::to_string(info.index);
    });

TEST(DecimalVersions, TextsThatAreNotNumbersThrow) {
    // Each of these must fail with EVersionText rather than be compared.
    for (const char* bad : {"V1.1", "1.1.1", "1,1", "1e2", "", " ", ".", "+", "-.", "1 1", "0x10",
                            "1.1a", "\xEF\xBC\x91"}) {
        EXPECT_THROW(IsNewerVersion(bad, "1.0"), EVersionText) << bad;
    }
}

TEST(UpdateOffer, OnlyOnTheFirstCountedTickAndOnlyWhenNewer) {
    EXPECT_TRUE(ShouldOfferUpdate("1.1", "1.0", 1));
    EXPECT_FALSE(ShouldOfferUpdate("1.1", "1.0", 2));
    EXPECT_FALSE(ShouldOfferUpdate("1.0", "1.0", 1));
    // Only tick 1 with a newer version offers; a blank latest version, even one of white space
    // only, offers nothing and does not throw.
    EXPECT_FALSE(ShouldOfferUpdate("", "1.0", 1));
    EXPECT_FALSE(ShouldOfferUpdate(" \t", "1.0", 1));
}

TEST(UpdateOffer, UnreadableVersionFailsEveryTick) {
    // Unreadable text throws even on tick 7, where no offer could be made, so the version is read
    // before the tick count decides; an unreadable current version throws too.
    EXPECT_THROW(ShouldOfferUpdate("V1.1", "1.0", 1), EVersionText);
    EXPECT_THROW(ShouldOfferUpdate("V1.1", "1.0", 7), EVersionText);
    EXPECT_THROW(ShouldOfferUpdate("1.1", "one", 7), EVersionText);
}

}  // namespace
