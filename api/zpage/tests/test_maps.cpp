// Value maps between the page API's numbering and the sub-modules', and the
// device helpers of rendering.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <win/dc.h>

#include "zpexcept.h"
#include "zpmaps.h"

namespace {

// Lies outside the results of every table below, so it cannot be mistaken for a mapped value.
constexpr int32_t kRaised5 = -5000;  // what mapOf answers for a raised 5

// The value of map(v), or kRaised5 when it raised 5.
int32_t mapOf(int32_t (*map)(int32_t), int32_t v) {
    // A wrong code or module is reported here, yet the function still answers kRaised5, so the
    // caller's loop goes on.
    try {
        return map(v);
    } catch (const CZPageException& e) {
        EXPECT_EQ(e.code, 5);
        EXPECT_EQ(e.module, 0);
        return kRaised5;
    }
}

struct MapCase {
    const char* name;
    int32_t (*map)(int32_t);
    std::map<int32_t, int32_t> table;  // every value not listed raises 5
};

// Each map over its table and the values around it.
TEST(ValueMaps, EveryMapFollowsItsTableAndRaisesFiveOutsideIt) {
    // The Zf numbering runs one above the page types: page type 0 is Zf type 1, so 0 raises in one
    // direction and 6 in the other. Colour type 3 pairs with image type 5, so image types 3 and 4
    // have no colour type and raise.
    const MapCase cases[] = {
        {"FormatToFileType", MapFormatToFileType, {{1, 0}, {2, 0}, {3, 1}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}}},
        {"CompressionToWrite", MapCompressionToWrite, {{0, 0}, {1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 32}, {32, 64}}},
        {"TypeToZiType", MapTypeToZiType, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"ZiTypeToType", MapZiTypeToType, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {"ZfTypeToZiType", MapZfTypeToZiType, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {"ZfTypeToType", MapZfTypeToType, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}}},
        {"TypeToZfType", MapTypeToZfType, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}},
        {"BitsOfType", BitsOfType, {{0, 1}, {1, 4}, {2, 8}, {3, 4}, {4, 8}, {5, 24}}},
        {"ColorTypeToZs", MapColorTypeToZs, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"ZsColorType", MapZsColorType, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"ColorTypeToZiType", MapColorTypeToZiType, {{0, 0}, {1, 1}, {2, 2}, {3, 5}}},
        {"ZiTypeToColorType", MapZiTypeToColorType, {{0, 0}, {1, 1}, {2, 2}, {5, 3}}},
        {"ColorTypeThroughZs", MapColorTypeThroughZs, {{0, 0}, {1, 1}, {2, 2}, {3, 5}}},
        {"DriverType", MapDriverType, {{0, 0}, {1, 1}}},
        {"ChoiceKind", MapChoiceKind, {{0, 0}, {1, 1}, {2, 2}}},
        {"SettingKind", MapSettingKind, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"PageSizeValue", MapPageSizeValue, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {99, 99}}},
        {"Plane", MapPlane, {{0, 1}, {1, 2}, {2, 3}}},
        {"ProfileKind", MapProfileKind, {{1, 1}}},
    };
    for (const MapCase& c : cases) {
        // The probes cover the listed inputs, their neighbours such as 15, 17, 31 and 33, and both
        // ends of the integer range. 64 is a result of CompressionToWrite but not one of its
        // inputs, so it must raise.
        for (int32_t v : {INT32_MIN, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 31, 32, 33, 64, 98, 99, 100,
                          INT32_MAX}) {
            // A missing entry is told apart from an entry that maps to 0, which several tables
            // contain.
            auto it = c.table.find(v);
            EXPECT_EQ(mapOf(c.map, v), it == c.table.end() ? kRaised5 : it->second) << c.name << "(" << v << ")";
        }
    }
}

// The two file-type maps answer 0 outside their table instead of raising.
TEST(ValueMaps, FileTypeMapsAnswerZeroOutsideTheirTable) {
    // Both arrays are indexed by file type. Types 1 to 4 share format 3 and differ only in
    // compression: type 2 gives format 3 and compression 2.
    const int32_t format[] = {1, 3, 3, 3, 3, 4, 5, 6, 7, 8};
    const int32_t compression[] = {32, 1, 2, 4, 8, 0, 0, 0, 32, 0};
    for (int32_t t = 0; t <= 9; ++t) {
        EXPECT_EQ(MapFileTypeToFormat(t), format[t]) << t;
        EXPECT_EQ(MapFileTypeToCompression(t), compression[t]) << t;
    }
    for (int32_t t : {INT32_MIN, -1, 10, 11, INT32_MAX}) {
        EXPECT_EQ(MapFileTypeToFormat(t), 0) << t;
        EXPECT_EQ(MapFileTypeToCompression(t), 0) << t;
    }
    // A document opened from a file type reports a file type back: TIFF as 1.
    for (int32_t t = 0; t <= 9; ++t)
        EXPECT_EQ(MapFormatToFileType(MapFileTypeToFormat(t)), t >= 1 && t <= 4 ? 1 : t) << t;
}

TEST(ValueMaps, ScanMethodBitsKeepQualitiesOneAndThreeAndTheMethodBits) {
    // Bits 4 and 8 pass through, and the low two bits pass only as 1 or 3; a 2 is dropped, as are
    // all higher bits. So 14, which is 8 + 4 + 2, becomes 12, and 0x72 becomes 0 because only its
    // 2 lies in the low four bits.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 0}, {3, 3}, {4, 4}, {6, 4}, {8, 8}, {12, 12}, {13, 13},
        {14, 12}, {15, 15}, {16, 0}, {0x7f, 15}, {0x72, 0}, {-1, 15}, {INT32_MIN, 0}};
    for (auto [option, bits] : cases) EXPECT_EQ(MapScanMethodBits(option), bits) << option;
}

TEST(ValueMaps, CombinePageTypeFollowsItsTableSymmetricallyAndSkipsUnknownTypes) {
    // The result is the larger type number, except that 2 with 3 gives 4. Type 0 therefore changes
    // nothing and type 5 wins over the rest.
    const int32_t table[6][6] = {
        {0, 1, 2, 3, 4, 5}, {1, 1, 2, 3, 4, 5}, {2, 2, 2, 4, 4, 5},
        {3, 3, 4, 3, 4, 5}, {4, 4, 4, 4, 4, 5}, {5, 5, 5, 5, 5, 5},
    };
    for (int32_t a = 0; a < 6; ++a)
        for (int32_t s = 0; s < 6; ++s) {
            EXPECT_EQ(CombinePageType(a, s), table[a][s]) << a << "," << s;
            EXPECT_EQ(CombinePageType(a, s), CombinePageType(s, a)) << a << "," << s;
        }
    // Folding starts from 0, the neutral type, so an empty list stays 0 and the order of the types
    // does not matter.
    auto fold = [](std::initializer_list<int32_t> types) {
        int32_t type = 0;
        for (int32_t t : types) type = CombinePageType(type, t);
        return type;
    };
    EXPECT_EQ(fold({3, 2}), 4);
    EXPECT_EQ(fold({2, 3}), 4);
    EXPECT_EQ(fold({1, 3}), 3);
    EXPECT_EQ(fold({}), 0);
    for (int32_t odd : {-1, 6, 100, INT32_MIN}) {
        EXPECT_EQ(fold({3, odd}), 3) << odd;
        // Symmetry ends at the known types: an unknown second argument is skipped, while an
        // unknown first one comes back unchanged.
        EXPECT_EQ(CombinePageType(odd, 2), odd) << odd;
    }
}

TEST(DeviceHelpers, DeviceTypesByDepth) {
    // Type 0 needs 1 bit at any depth. Other types take the device's depth up to 8 and their own
    // bit count above that, so type 1 gets 8 bits at depth 8 but 4 at depth 24. The type narrows
    // to match: type 5 becomes 4 at depth 8, 3 at depth 4 and 0 at depth 1.
    struct Case {
        int32_t depth;
        int32_t type;
        int32_t bits;
        int32_t deviceType;
    } cases[] = {
        {8, 5, 8, 4},  {8, 2, 8, 2},  {8, 4, 8, 4},  {8, 0, 1, 0},  {8, 1, 8, 1},   {8, 3, 8, 3},
        {4, 2, 4, 1},  {4, 5, 4, 3},  {4, 1, 4, 1},  {4, 4, 4, 3},  {4, 0, 1, 0},
        {1, 5, 1, 0},  {1, 2, 1, 0},  {1, 0, 1, 0},
        {16, 5, 24, 5}, {16, 2, 8, 2}, {24, 1, 4, 1}, {24, 4, 8, 4}, {32, 5, 24, 5}, {32, 0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceBitsForDepth(c.depth, c.type), c.bits) << c.depth << " " << c.type;
        EXPECT_EQ(DeviceTypeForDepth(c.depth, c.type), c.deviceType) << c.depth << " " << c.type;
    }
    // Type 6 is unknown and must raise even at a valid depth. The lambda captures nothing, so it
    // converts to the plain function pointer mapOf takes.
    EXPECT_EQ(mapOf([](int32_t t) { return DeviceTypeForDepth(8, t); }, 6), kRaised5);
}

TEST(DeviceHelpers, DisplayTypeShowsBilevelInGreyOnDeeperDevicesWhenAsked) {
    // Only flag bit 1 matters: flags 3 act like 1, and 2 alone does nothing. With it, type 0 shows
    // as 1 at depth 4 and as 2 from depth 8 up, but stays 0 on a 1-bit device. Other types get
    // their usual device type.
    struct Case {
        int32_t depth;
        int32_t type;
        int32_t flags;
        int32_t displayType;
    } cases[] = {
        {1, 0, 1, 0}, {4, 0, 1, 1}, {8, 0, 1, 2}, {24, 0, 1, 2}, {24, 0, 0, 0},
        {8, 0, 2, 0}, {24, 0, 3, 2}, {8, 5, 1, 4}, {24, 2, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayTypeForDepth(c.depth, c.type, c.flags), c.displayType)
            << c.depth << " " << c.type << " " << c.flags;
}

// The device forms ask the device context for its depth (bits x planes).
TEST(DeviceHelpers, DeviceContextsReportTheirDepth) {
    struct Case {
        int bitsPixel;
        int planes;
        int32_t depth;
        int32_t typeOfRgb;
        int32_t typeOfGrey8;
    } cases[] = {{8, 1, 8, 4, 2}, {4, 1, 4, 3, 1}, {1, 4, 4, 3, 1}, {1, 1, 1, 0, 0}, {24, 1, 24, 5, 2}};
    // One bit on four planes must count as depth 4, just like four bits on one plane.
    for (const Case& c : cases) {
        win::HDC dc = win::CreateScreenDC(4, 4, c.bitsPixel, c.planes);
        ASSERT_TRUE(dc) << c.bitsPixel << "x" << c.planes;
        EXPECT_EQ(DeviceDepth(dc), c.depth);
        EXPECT_EQ(DeviceTypeFor(dc, 5), c.typeOfRgb);
        EXPECT_EQ(DeviceTypeFor(dc, 2), c.typeOfGrey8);
        EXPECT_EQ(DeviceBitsForType(dc, 5), c.depth < 15 ? c.depth : 24);
        // Type 0 with flag 1 is expected to match the device type of grey, type 1 at depth 4 and
        // type 2 above, except at depth 1, where it stays 0.
        EXPECT_EQ(DisplayTypeFor(dc, 0, 1), c.depth == 1 ? 0 : DeviceTypeFor(dc, c.depth == 4 ? 1 : 2));
        win::DeleteDC(dc);
    }
}

}  // namespace
