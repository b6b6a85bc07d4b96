// Page sizes and the module's texts, as both back ends offer them.
#include <gtest/gtest.h>
#include <zscan/zscan.h>

#include <string>

#include "zspagesize.h"

namespace {

std::string text(uint32_t id) {
    char buffer[ZS_TEXT_MAX] = "untouched";
    return ZsLoadString(id, buffer) ? buffer : "(none)";
}

TEST(PageSizes, SizesAndTexts) {
    EXPECT_EQ(ZsPageSizeOf(3).widthMm, 210);
    EXPECT_EQ(text(ZsPageSizeOf(3).stringId), "A4 - 210 x 297 mm");
    // Where a size is needed, an id without one counts as Letter.
    const int32_t withoutSize[] = {0, 8, ZS_AUTOMATIC_PAGE, ZS_CUSTOM_AREA};
    for (int32_t id : withoutSize) EXPECT_EQ(ZsPageSizeOf(id).id, 1);
    EXPECT_EQ(text(ZsPageSizeOf(1).stringId), "Letter - 8.5  x 11 in");
    EXPECT_EQ(text(kZsAutomaticPageString), "Automatic Page Size");
    const char* colours[] = {"Black & White", "4-bit Gray", "8-bit Gray", "24-bit  Color"};
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(text(ZsColortypeString(c)), colours[c]);
    EXPECT_EQ(ZsColortypeString(4), 0u);
    EXPECT_EQ(text(3), "(none)");
}

}  // namespace
