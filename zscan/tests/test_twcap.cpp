// Capability containers as a source hands them back: what is read of them
// and which values they accept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "twcap.h"

using namespace twain;

namespace {

// Builds TWAIN capability containers as raw byte blocks, has ZsReadCapContainer turn each into a
// ZsCapValues, and checks both the values read and the answers ZsCapAccepts gives from them. The
// helpers lay out well-formed blocks, while damaged ones come from a claimed count larger than the
// item list or from plain byte vectors of a chosen length. A table drives the whole-number checks,
// and a second test covers fractional values and the reuse of one result object.
std::vector<uint8_t> oneValue(TW_UINT16 type, TW_UINT32 item) {
    std::vector<uint8_t> b(sizeof(TW_ONEVALUE));
    // The item is a raw 32-bit pattern whose meaning comes from the type: 0xFFFF stored as
    // TWTY_INT16 is expected to read back as -1.
    TW_ONEVALUE one{type, item};
    std::memcpy(b.data(), &one, sizeof one);
    return b;
}

// All five values are raw items, so fixed-point ones must go through fix first. The default comes
// before the current value here, the reverse of the order enumeration takes.
std::vector<uint8_t> range(TW_UINT16 type, TW_UINT32 min, TW_UINT32 max, TW_UINT32 step,
                           TW_UINT32 def, TW_UINT32 cur) {
    std::vector<uint8_t> b(sizeof(TW_RANGE));
    TW_RANGE r{type, min, max, step, def, cur};
    std::memcpy(b.data(), &r, sizeof r);
    return b;
}

// An enumeration of items of the type's size; count as claimed.
std::vector<uint8_t> enumeration(TW_UINT16 type, std::vector<TW_UINT32> items, TW_UINT32 current,
                                 TW_UINT32 def, TW_UINT32 count = 0xFFFFFFFF) {
    // Items start at the offset of ItemList; sizeof would also count the placeholder array
    // declared in the struct.
    const size_t header = offsetof(TW_ENUMERATION, ItemList);
    // A type of size 0 gets 4 bytes per item, so the block still has a body for the reader to
    // skip.
    const unsigned size = itemSize(type) != 0 ? itemSize(type) : 4;
    std::vector<uint8_t> b(header + items.size() * size);
    TW_ENUMERATION head{};
    head.ItemType = type;
    // 0xFFFFFFFF stands for the true number of items. Another count is written as given without
    // resizing the block: a count of 3 with two 16-bit items leaves it 2 bytes short.
    head.NumItems = count == 0xFFFFFFFF ? static_cast<TW_UINT32>(items.size()) : count;
    // Both are zero-based positions, not values: with items 150, 75, 300, current 2 means 300 and
    // default 0 means 150.
    head.CurrentIndex = current;
    head.DefaultIndex = def;
    std::memcpy(b.data(), &head, header);
    // Copies the first bytes of each 32-bit item, which are its low bytes only on a little-endian
    // machine.
    for (size_t i = 0; i < items.size(); ++i)
        std::memcpy(b.data() + header + i * size, &items[i], size);
    return b;
}

TW_UINT32 fix(double x) {
    return fix32Item(toFix32(x));
}

TEST(CapContainer, ReadingAndValidity) {
    const struct {
        const char* name;
        TW_UINT16 conType;
        std::vector<uint8_t> bytes;
        bool read;
        // Expected values are whole numbers; fixed-point results are rounded before they are
        // compared.
        int32_t min, max, def, cur;
        std::vector<int32_t> valid, invalid;
    } cases[] = {
        {"one value accepts nothing",
         TWON_ONEVALUE,
         oneValue(TWTY_INT16, 0xFFFF),
         true,
         -1,
         -1,
         -1,
         -1,
         {},
         {-1, 0}},
        {"one value of fixed point without a fraction",
         TWON_ONEVALUE,
         oneValue(TWTY_FIX32, fix(300)),
         true,
         300,
         300,
         300,
         300,
         {},
         {300}},
        {"enumeration",
         TWON_ENUMERATION,
         enumeration(TWTY_UINT16, {150, 75, 300}, 2, 0),
         true,
         75,
         300,
         150,
         300,
         {75, 150, 300},
         {100, 0}},
        {"indexes out of range mean the first item",
         TWON_ENUMERATION,
         enumeration(TWTY_INT32, {0xFFFFFFFBu, 7}, 2, 0x80000000u),
         true,
         -5,
         7,
         -5,
         -5,
         {-5, 7},
         {0}},
        {"empty enumeration",
         TWON_ENUMERATION,
         enumeration(TWTY_UINT16, {}, 0, 0),
         true,
         0,
         0,
         0,
         0,
         {},
         {0, 1}},
        {"enumeration of fixed point",
         TWON_ENUMERATION,
         enumeration(TWTY_FIX32, {fix(75), fix(150.5)}, 1, 0),
         true,
         75,
         151,
         75,
         151,
         {75},
         {150, 151}},
        {"range",
         TWON_RANGE,
         range(TWTY_INT32, 100, 600, 100, 200, 300),
         true,
         100,
         600,
         200,
         300,
         {100, 300, 600},
         {250, 0, 700}},
        // A range without a step offers its minimum alone.
        {"range with step 0",
         TWON_RANGE,
         range(TWTY_INT16, 50, 600, 0, 50, 50),
         true,
         50,
         600,
         50,
         50,
         {50},
         {100, 600}},
        {"fixed-point range with step 0",
         TWON_RANGE,
         range(TWTY_FIX32, fix(1), fix(1200), 0, fix(50), fix(50)),
         true,
         1,
         1200,
         50,
         50,
         {1},
         {50}},
        {"fixed-point range",
         TWON_RANGE,
         range(TWTY_FIX32, fix(-1000), fix(1000), fix(0.5), 0, fix(10.5)),
         true,
         -1000,
         1000,
         0,
         11,
         {-1000, 0, 999},
         {1001}},
        // More items claimed than the block holds.
        {"short enumeration",
         TWON_ENUMERATION,
         enumeration(TWTY_UINT16, {1, 2}, 0, 0, 3),
         false,
         0,
         0,
         0,
         0,
         {},
         {1}},
        {"huge count",
         TWON_ENUMERATION,
         enumeration(TWTY_UINT32, {1}, 0, 0, 0x40000000u),
         false,
         0,
         0,
         0,
         0,
         {},
         {1}},
        {"short one value", TWON_ONEVALUE, std::vector<uint8_t>(5), false, 0, 0, 0, 0, {}, {0}},
        {"short range", TWON_RANGE, std::vector<uint8_t>(21), false, 0, 0, 0, 0, {}, {0}},
        {"array", TWON_ARRAY, std::vector<uint8_t>(64), false, 0, 0, 0, 0, {}, {0}},
        // Items of an unknown type are skipped.
        {"enumeration of texts",
         TWON_ENUMERATION,
         enumeration(TWTY_STR32, {1, 2}, 0, 0),
         true,
         0,
         0,
         0,
         0,
         {},
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZsCapValues v;
        // A mismatch here ends the whole test, so later cases do not run.
        ASSERT_EQ(ZsReadCapContainer(c.conType, c.bytes.data(), c.bytes.size(), c.name, &v),
                  c.read);
        // For a refused container the return value is the only thing checked.
        if (!c.read) continue;
        // Takes the float or integer field as isFloat says, rounding halves upward: 150.5 becomes
        // 151 and 10.5 becomes 11.
        const auto pick = [&](int32_t i, double f) {
            return v.isFloat ? static_cast<int32_t>(std::floor(f + 0.5)) : i;
        };
        EXPECT_EQ(pick(v.iMin, v.fMin), c.min);
        EXPECT_EQ(pick(v.iMax, v.fMax), c.max);
        EXPECT_EQ(pick(v.iDefault, v.fDefault), c.def);
        EXPECT_EQ(pick(v.iCurrent, v.fCurrent), c.cur);
        for (int32_t value : c.valid) EXPECT_TRUE(ZsCapAccepts(v, value)) << value;
        // Acceptance uses the unrounded items: 150.5 is reported as 151 above, yet both 150 and
        // 151 must be refused.
        for (int32_t value : c.invalid) EXPECT_FALSE(ZsCapAccepts(v, value)) << value;
    }
}

TEST(CapContainer, FloatsAreTestedAsFloats) {
    ZsCapValues v;
    // The steps are 1, 1.25, 1.5, 1.75 and 2, so 1.75 fits and 1.8 falls between two of them.
    const std::vector<uint8_t> r = range(TWTY_FIX32, fix(1), fix(2), fix(0.25), fix(1), fix(1));
    ASSERT_TRUE(ZsReadCapContainer(TWON_RANGE, r.data(), r.size(), "", &v));
    EXPECT_TRUE(v.isFloat);
    EXPECT_TRUE(ZsCapAccepts(v, 1.75));
    EXPECT_FALSE(ZsCapAccepts(v, 1.8));
    EXPECT_TRUE(ZsCapAccepts(v, int32_t{2}));
    // Integer containers take a float rounded.
    const std::vector<uint8_t> e = enumeration(TWTY_UINT16, {75, 150}, 0, 0);
    // Reads into the v that still holds the float range, so the reader must replace the old
    // contents, isFloat included.
    ASSERT_TRUE(ZsReadCapContainer(TWON_ENUMERATION, e.data(), e.size(), "", &v));
    // 149.5 rounds to 150, which is listed; 149.4 rounds to 149, which is not.
    EXPECT_TRUE(ZsCapAccepts(v, 149.5));
    EXPECT_FALSE(ZsCapAccepts(v, 149.4));
}

}  // namespace
