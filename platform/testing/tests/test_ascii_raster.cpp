// The text rasters: colours by the legend, and what a mismatch reports.
#include <gtest/gtest.h>
#include <qvtest/ascii_raster.h>

namespace {

using qvtest::AsciiRaster;

// Leaves out 'x' and 0x123456, which the tests below use as an unknown symbol and an unknown
// colour.
const std::vector<qvtest::Legend> kLegend = {{'.', 0xFFFFFF}, {'#', 0x000000}, {'r', 0x0000FF}};

TEST(AsciiRaster, ReadsColoursRowsTopDown) {
    AsciiRaster r({".#", "r."}, kLegend);
    ASSERT_TRUE(r.valid());
    EXPECT_EQ(r.width(), 2);
    EXPECT_EQ(r.height(), 2);
    // Row ".#" gives the first two values, row "r." the last two.
    EXPECT_EQ(r.pixels(), (std::vector<uint32_t>{0xFFFFFF, 0, 0xFF, 0xFFFFFF}));
    EXPECT_EQ(r.textOf({0, 0x123456, 0xFF, 0}, 2), "#?\nr#\n");
    EXPECT_TRUE(r.matches(r.pixels(), 2));
}

TEST(AsciiRaster, MismatchesShowBothRastersAndTheDifferences) {
    AsciiRaster r({"..", ".."}, kLegend);
    ::testing::AssertionResult m = r.matches({0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF}, 2);
    ASSERT_FALSE(m);
    EXPECT_NE(std::string(m.message()).find("actual:\n.#\n..\n"), std::string::npos);
    // Only the second pixel differs, so the mark stands in row 0, column 1.
    EXPECT_NE(std::string(m.message()).find("differences:\n.X\n..\n"), std::string::npos);
    EXPECT_FALSE(r.matches({0xFFFFFF}, 1));  // another size
}

TEST(AsciiRaster, RaggedRowsAndUnknownSymbolsAreInvalid) {
    EXPECT_FALSE(AsciiRaster({"..", "."}, kLegend).valid());
    AsciiRaster unknown({".x"}, kLegend);
    EXPECT_FALSE(unknown.valid());
    // The size fits and pixels() would turn 'x' into 0, giving these very values; it is the
    // validity check that makes this fail.
    EXPECT_FALSE(unknown.matches({0xFFFFFF, 0}, 2));
}

}  // namespace
