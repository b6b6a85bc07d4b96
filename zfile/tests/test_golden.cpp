// Files our writers make, byte for byte against checked-in hex dumps.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "zftest.h"

namespace {

// The bytes of a hex dump; '#' starts a comment.
std::vector<uint8_t> readHex(const std::string& name) {
    std::ifstream in(std::string(ZFILE_TEST_DATA) + "/" + name);
    // The ASSERT macros need a function returning void, so a missing dump is only recorded here;
    // the empty result then fails the comparison too.
    EXPECT_TRUE(in) << name;
    std::vector<uint8_t> bytes;
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string word;
        while (words >> word) bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

// A 5 x 3 four-bit palette image at 200 x 100 dpi.
zftest::Image goldenImage() {
    zftest::Image im;
    im.type = ZF_TYPE_PALETTE4;
    im.width = 5;
    im.height = 3;
    // The two resolutions differ so that swapping them changes the files.
    im.xDpi = 200;
    im.yDpi = 100;
    // Each row takes 3 bytes, its last half byte being padding: 0x01 0x23 0x40 is 0, 1, 2, 3, 4
    // and a 0.
    im.pixels = {0x01, 0x23, 0x40, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xE0};  // indices 0..14
    // Each channel has its own ramp, so a wrong channel order shows: entry 1 is 16, 254, 1.
    for (int i = 0; i < 16; ++i) {
        im.palette[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(i * 16);
        im.palette[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(255 - i);
        im.palette[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(i);
    }
    return im;
}

// Any change to a writer's output bytes fails here, even if the file still reads back correctly.
TEST(Golden, BmpPcxAndZwf) {
    struct Case {
        int32_t format;
        const char* dump;
    } const cases[] = {{ZF_FORMAT_BMP, "golden_palette4.bmp.hex"},
                       {ZF_FORMAT_PCX, "golden_palette4.pcx.hex"},
                       {ZF_FORMAT_ZWF, "golden_palette4.zwf.hex"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dump);
        zftest::MemStream file;
        ASSERT_EQ(zftest::writeDocument(file, c.format, {goldenImage()}, 2), ZF_OK);
        EXPECT_EQ(file.bytes, readHex(c.dump));
    }
}

}  // namespace
