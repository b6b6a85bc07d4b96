// The stored tool-bar layout reader, the flow of a wrapping bar and the rows
// of a tab strip, without widgets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "forms/comctl_layout.h"

namespace win::forms {
namespace {

constexpr int kPlaces = 34;

// Places count from 0 and must agree with the -1 and flag entries of storedEntries(), since the
// reader accepts -1 only where the row has a separator.
std::vector<bool> mainRowSeparators() {
    std::vector<bool> s(kPlaces, false);
    for (int k : {3, 7, 12, 15, 17, 19, 25, 30}) s[k] = true;
    return s;
}

// The value the main program stores for its three flags.
std::vector<std::int32_t> storedEntries(bool first, bool second, bool third) {
    std::vector<std::int32_t> e(kPlaces);
    for (int k = 0; k < kPlaces; ++k) e[k] = 100 + k;
    for (int k : {3, 7, 15, 19, 25}) e[k] = -1;
    // A flag that is false stores 0, which drops the separator; true stores -1, which keeps it.
    // The first flag belongs to the last of the three places.
    e[12] = third ? -1 : 0;
    e[17] = second ? -1 : 0;
    e[30] = first ? -1 : 0;
    return e;
}

// Writes each entry low byte first, so 34 entries give 136 bytes; 134 becomes 86 00 00 00 in hex.
std::vector<std::uint8_t> bytesOf(const std::vector<std::int32_t>& entries) {
    std::vector<std::uint8_t> b;
    for (std::int32_t v : entries)
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(std::uint32_t(v) >> (8 * i)));
    return b;
}

// vector<bool> packs its bits and has no bool array to point to, so the flags are copied into a
// plain one for the reader. The result is empty when the value is refused.
std::optional<std::vector<int>> read(const std::vector<std::uint8_t>& bytes) {
    const auto seps = mainRowSeparators();
    bool s[kPlaces];
    for (int k = 0; k < kPlaces; ++k) s[k] = seps[k];
    return readToolbarLayout(bytes, {s, kPlaces});
}

TEST(ToolbarLayoutReader, FlagsFalseDropTheThreeSeparators) {
    const auto shown = read(bytesOf(storedEntries(false, false, false)));
    ASSERT_TRUE(shown);
    std::vector<int> expected;
    for (int k = 0; k < kPlaces; ++k)
        if (k != 12 && k != 17 && k != 30) expected.push_back(k);
    EXPECT_EQ(*shown, expected);
}

TEST(ToolbarLayoutReader, FlagsTrueKeepTheWholeRow) {
    const auto shown = read(bytesOf(storedEntries(true, true, true)));
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->size(), std::size_t(kPlaces));
    for (int k = 0; k < kPlaces; ++k) EXPECT_EQ((*shown)[k], k);
}

TEST(ToolbarLayoutReader, EntriesMayMoveButtons) {
    auto e = storedEntries(true, true, true);
    // The result follows the order of the entries, not the numbers in them: with 101 stored before
    // 100, place 1 comes out first.
    std::swap(e[0], e[1]);
    const auto shown = read(bytesOf(e));
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)[0], 1);
    EXPECT_EQ((*shown)[1], 0);
}

TEST(ToolbarLayoutReader, RefusesBadValues) {
    struct Case {
        const char* what;
        int place;
        std::int32_t entry;
    };
    // Valid button entries run from 100 to 133. INT32_MIN matters because subtracting 100 from it
    // would overflow. Entry 5 already holds 105, so 105 at place 6 is a repeat; 103 at place 12
    // repeats the separator that entry 3 has taken with -1.
    const Case cases[] = {
        {"button past the row", 5, 100 + kPlaces},
        {"below the buttons", 5, 99},
        {"unknown negative", 5, -2},
        {"huge", 5, INT32_MAX},
        {"most negative", 5, INT32_MIN},
        {"repeated button", 6, 105},
        {"separator where a button is", 4, -1},
        {"separator named as a button twice", 12, 103},
    };
    for (const Case& c : cases) {
        // Fresh entries for each case, so that exactly one of them is bad.
        auto e = storedEntries(false, false, false);
        e[c.place] = c.entry;
        EXPECT_FALSE(read(bytesOf(e))) << c.what;
    }
    auto shortValue = bytesOf(storedEntries(true, true, true));
    shortValue.pop_back();
    EXPECT_FALSE(read(shortValue)) << "135 bytes";
    EXPECT_FALSE(read({})) << "empty";
    auto longer = bytesOf(storedEntries(true, true, true));
    longer.push_back(7);
    EXPECT_TRUE(read(longer)) << "bytes after the entries are not read";
}

// separatorWidths is a flat list of pairs, place then width: {2, 10} puts a separator of 10 pixels
// at place 2. Its length must be even and each place below count; the other items keep their
// defaults.
std::vector<ToolItem> itemsOf(const std::vector<int>& separatorWidths, int count) {
    std::vector<ToolItem> items(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < separatorWidths.size(); i += 2)
        items[static_cast<std::size_t>(separatorWidths[i])] = {true, separatorWidths[i + 1], true};
    return items;
}

TEST(ToolbarFlow, OneRowWhenWideEnoughThenWrapsInOrder) {
    // b b | b b b  (separator of 10 pixels at 2)
    const auto items = itemsOf({2, 10}, 6);
    const int full = 5 * kToolButtonWidth + 10;
    const auto one = flowToolbar(items, full, true);
    EXPECT_EQ(one.rows, 1);
    EXPECT_EQ(one.height, kToolRowHeight);
    EXPECT_EQ(one.width, full);
    EXPECT_EQ(one.places[3].x, 2 * kToolButtonWidth + 10);
    EXPECT_TRUE(one.places[2].shown);

    // One pixel too few moves only the last button, which starts the second row at x = 0.
    const auto two = flowToolbar(items, full - 1, true);
    EXPECT_EQ(two.rows, 2);
    EXPECT_EQ(two.height, 2 * kToolRowHeight);
    EXPECT_EQ(two.places[5].y, kToolRowHeight + 2);
    EXPECT_EQ(two.places[5].x, 0);
    // Order kept: positions increase row by row.
    int lastKey = -1;
    for (const ToolPlace& p : two.places)
        if (p.shown) {
            // Joins row and column into one number that grows along the flow; x stays far below
            // 10000, so a lower row always gives a larger key.
            const int key = p.y * 10000 + p.x;
            EXPECT_GT(key, lastKey);
            lastKey = key;
        }
}

TEST(ToolbarFlow, SeparatorAtTheWrapIsSwallowed) {
    const auto items = itemsOf({2, 8}, 5);
    // After two buttons only 4 pixels are left, too few for the separator of 8. It is not shown,
    // and the next button starts the new row at x = 0 with no gap before it.
    const auto flow = flowToolbar(items, 2 * kToolButtonWidth + 4, true);
    EXPECT_EQ(flow.rows, 2);
    EXPECT_FALSE(flow.places[2].shown);
    EXPECT_EQ(flow.places[3].x, 0);
    EXPECT_EQ(flow.places[3].y, kToolRowHeight + 2);
}

TEST(ToolbarFlow, HiddenItemsTakeNoRoomAndNarrowBarsKeepAButtonPerRow) {
    auto items = itemsOf({}, 3);
    items[1].visible = false;
    const auto flow = flowToolbar(items, 1000, true);
    EXPECT_FALSE(flow.places[1].shown);
    EXPECT_EQ(flow.places[2].x, kToolButtonWidth);
    // With no width at all, each of the two visible buttons still gets a row of its own; without
    // wrapping they share one.
    EXPECT_EQ(flowToolbar(items, 0, true).rows, 2);
    EXPECT_EQ(flowToolbar(items, 0, false).rows, 1);
    // A leading separator shows nothing.
    EXPECT_FALSE(flowToolbar(itemsOf({0, 0}, 2), 1000, true).places[0].shown);
}

TEST(TabRowsLayout, MultiRowFillsRowsInTabOrderFromTheTop) {
    const std::vector<int> widths(15, 60);
    // The 10 spare pixels are too few for a fifth tab of 60, so 15 tabs fill rows of 4, 4, 4 and
    // 3. Tab 14, for example, lands in row 3 at kTabMargin + 120.
    const int strip = kTabMargin * 2 + 4 * 60 + 10;  // four tabs a row
    const auto rows = layoutTabs(widths, strip, true, 0);
    EXPECT_EQ(rows.rows, 4);
    EXPECT_FALSE(rows.arrows);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(rows.tabs[i].row, i / 4) << i;
        EXPECT_EQ(rows.tabs[i].y, (i / 4) * kTabRowHeight) << i;
        EXPECT_EQ(rows.tabs[i].x, kTabMargin + (i % 4) * 60) << i;
    }
}

TEST(TabRowsLayout, SingleRowScrollsWithArrows) {
    const std::vector<int> widths(15, 60);
    // The tabs need 900 pixels of the 300, so the strip scrolls: tab 3 moves to the left margin
    // and the tabs before it are not shown. Tab 14 would start 660 pixels further right, past the
    // end.
    const auto rows = layoutTabs(widths, 300, false, 3);
    EXPECT_EQ(rows.rows, 1);
    EXPECT_TRUE(rows.arrows);
    EXPECT_EQ(rows.firstShown, 3);
    EXPECT_FALSE(rows.tabs[2].shown);
    EXPECT_EQ(rows.tabs[3].x, kTabMargin);
    EXPECT_TRUE(rows.tabs[3].shown);
    EXPECT_FALSE(rows.tabs[14].shown);
    // Three tabs take 180 pixels and fit, so the requested first tab 2 is ignored and the strip
    // starts at 0.
    const auto fits = layoutTabs(std::vector<int>(3, 60), 300, false, 2);
    EXPECT_FALSE(fits.arrows);
    EXPECT_EQ(fits.firstShown, 0);
}

}  // namespace
}  // namespace win::forms
