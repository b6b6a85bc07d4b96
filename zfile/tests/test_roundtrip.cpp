// Round trips through the lossless formats: sizes, strip row counts and
// resolutions, every page type and its read-back type, multi-page files,
// refusals and the strip plans of the page module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "zftest.h"

namespace {

using zftest::Image;
using zftest::Instance;
using zftest::MemStream;

// The formats that give back exactly what they were given.
const int32_t kFormats[] = {ZF_FORMAT_ZWF, ZF_FORMAT_BMP, ZF_FORMAT_PCX, ZF_FORMAT_DCX, ZF_FORMAT_TIFF,
                            ZF_FORMAT_GIF};
const int32_t kMultiPage[] = {ZF_FORMAT_DCX, ZF_FORMAT_TIFF, ZF_FORMAT_ZWF};

// The result becomes part of a generated test name, where GoogleTest accepts only letters, digits
// and underscores, so a name added here must keep to those. It also labels failures through
// SCOPED_TRACE.
std::string formatName(int32_t format) {
    switch (format) {
        case ZF_FORMAT_ZWF:
            return "ZWF";
        case ZF_FORMAT_BMP:
            return "BMP";
        case ZF_FORMAT_PCX:
            return "PCX";
        case ZF_FORMAT_DCX:
            return "DCX";
        case ZF_FORMAT_TIFF:
            return "TIFF";
        case ZF_FORMAT_JPEG:
            return "JPEG";
        case ZF_FORMAT_GIF:
            return "GIF";
        default:
            return "F" + std::to_string(format);
    }
}

// GIF holds no resolution (it reads as 96 dpi) and no 24-bit page.
bool keepsResolution(int32_t format) {
    return format != ZF_FORMAT_GIF;
}
bool holds(int32_t format, int32_t type) {
    return format != ZF_FORMAT_GIF || type != ZF_TYPE_RGB;
}

// Sizes x heights per format; strip rows and resolutions vary inside.
class Sizes : public ::testing::TestWithParam<std::tuple<int32_t, int32_t, int32_t>> {};

TEST_P(Sizes, RoundTripExactly) {
    const auto [format, width, height] = GetParam();
    struct Dpi {
        int32_t x, y;
    } const dpis[] = {{96, 96}, {200, 100}, {600, 600}};
    // The loop counts on the type constants being consecutive, from bilevel up to RGB.
    for (int32_t type = ZF_TYPE_BILEVEL; type <= ZF_TYPE_RGB; ++type) {
        if (!holds(format, type)) continue;
        // The seed depends on size and type alone, so a failing case can be repeated with the same
        // seed, and the formats are given the same image.
        Image image = zftest::randomImage(type, width, height,
                                          static_cast<uint32_t>(width * 7919 + height * 31 + type));
        // Successive types move one step through the table, which brings in pages with unequal x
        // and y values. GIF is given 96 x 96, the only resolution it can return, or the comparison
        // at the end would fail.
        const Dpi dpi = keepsResolution(format) ? dpis[(width + height + type) % 3] : dpis[0];
        image.xDpi = dpi.x;
        image.yDpi = dpi.y;
        // The number of rows that fit in 32768 bytes, but no more than the image has. An RGB row
        // of 1001 pixels takes 3003 bytes, so 300 rows give 32768 / 3003 = 10; a small image gives
        // its full height. The floor of 1 covers a row longer than 32768 bytes, where the division
        // yields 0.
        const int32_t r = std::max<int32_t>(
            1, static_cast<int32_t>(
                   std::min<int64_t>(static_cast<int64_t>(image.rowBytes()) * height, 32768) /
                   static_cast<int64_t>(image.rowBytes())));
        // Write and read with different strip plans: 1, 7, R and all rows.
        const int32_t plans[][2] = {{1, 7}, {7, r}, {r, 0}, {0, 1}};
        // The first number of a pair is the strip height for writing, the second the one for
        // reading; successive types take successive pairs.
        const auto& plan = plans[type % 4];
        MemStream file;
        ASSERT_EQ(zftest::writeDocument(file, format, {image}, plan[0]), ZF_OK) << "type " << type;
        int32_t read = 0;
        std::vector<Image> pages;
        ASSERT_EQ(zftest::readDocument(file, read, pages, plan[1]), ZF_OK) << "type " << type;
        ASSERT_EQ(read, format);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0] == image) << "type " << type;
    }
}

// 6 formats, 7 widths and 4 heights make 168 tests. Widths 7, 8, 9 and 31, 33 lie around the end
// of a byte and of a 32-bit word for one-bit pixels, where errors in row padding show.
INSTANTIATE_TEST_SUITE_P(Table, Sizes,
                         ::testing::Combine(::testing::ValuesIn(kFormats),
                                            ::testing::Values(1, 7, 8, 9, 31, 33, 1001),
                                            ::testing::Values(1, 2, 131, 300)),
                         [](const auto& info) {
                             // Format, width and height all go into the name, as in GIF_1001x300,
                             // because GoogleTest requires the names within a suite to be unique.
                             return formatName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "x" +
                                    std::to_string(std::get<2>(info.param));
                         });

// Every type into every format, with the rows one byte wider than packed;
// palettes that are ramps come back as grey, the pixels unchanged.
TEST(Types, ReadBackTypes) {
    // With `rampPalette` the palette is overwritten by a grey ramp before writing; those two cases
    // are the only ones whose `readBack` differs from `type`.
    struct Case {
        int32_t type;
        bool rampPalette;
        int32_t readBack;
    } const cases[] = {
        {ZF_TYPE_BILEVEL, false, ZF_TYPE_BILEVEL},   {ZF_TYPE_GREY4, false, ZF_TYPE_GREY4},
        {ZF_TYPE_GREY8, false, ZF_TYPE_GREY8},       {ZF_TYPE_PALETTE4, false, ZF_TYPE_PALETTE4},
        {ZF_TYPE_PALETTE8, false, ZF_TYPE_PALETTE8}, {ZF_TYPE_RGB, false, ZF_TYPE_RGB},
        {ZF_TYPE_PALETTE4, true, ZF_TYPE_GREY4},     {ZF_TYPE_PALETTE8, true, ZF_TYPE_GREY8},
    };
    for (int32_t format : kFormats) {
        for (const Case& c : cases) {
            if (!holds(format, c.type)) continue;
            SCOPED_TRACE(formatName(format) + " type " + std::to_string(c.type));
            // At 13 pixels a bilevel row ends with 3 unused bits and a 4-bit row with half a byte,
            // so the handling of row ends is tested too.
            Image image = zftest::randomImage(c.type, 13, 5, static_cast<uint32_t>(c.type));
            if (c.rampPalette) {
                // Sixteen greys need a step of 17 to span 0 to 255, as 15 * 17 = 255; 256 greys
                // need a step of 1. For the 4-bit ramp, entries from 16 up wrap around through the
                // mask, but no 4-bit pixel can point to them.
                const int step = c.type == ZF_TYPE_PALETTE4 ? 17 : 1;
                for (int i = 0; i < 256; ++i)
                    std::memset(&image.palette[3 * i], (i * step) & 255, 3);
            }
            MemStream file;
            {
                // The writing instance lives only in this block, so the reading below starts from
                // the bytes in the file and not from state the writer held.
                Instance inst;
                ZF_TOKEN_S token = file.token();
                int32_t doc = 0;
                ASSERT_EQ(ZF_CreateDocument(inst, &doc, format, &token), ZF_OK);
                ASSERT_EQ(zftest::writePage(inst, doc, image, 2, zftest::bottomUp(format), 1),
                          ZF_OK);
                ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
            }
            Instance inst;
            int32_t doc = 0, got = 0;
            ZF_IMAGEINFO_S info;
            ASSERT_EQ(zftest::openPage(inst, file, 1, doc, got, info), ZF_OK);
            EXPECT_EQ(info.type, c.readBack);
            EXPECT_EQ(info.role, ZF_ROLE_FIRST);
            EXPECT_EQ(info.maskImage, 0);
            Image back;
            ASSERT_EQ(zftest::readImage(inst, doc, 1, 3,
                                        zftest::bottomUp(format) ? ZF_STREAM_BOTTOMUP : 0, back, 3),
                      ZF_OK);
            // Pixels are compared apart from the palette, since a ramp page changes its type and
            // only its pixel values have to survive.
            EXPECT_EQ(back.pixels, image.pixels);
            if (c.readBack == ZF_TYPE_PALETTE4 || c.readBack == ZF_TYPE_PALETTE8) {
                EXPECT_EQ(back.palette, image.palette);
            }
            if (c.readBack == ZF_TYPE_GREY4) {
                // A 4-bit grey page reports a palette as well: entry 15 starts at byte 45, and 255
                // there shows that the ramp reaches white.
                EXPECT_EQ(info.palette[3 * 15], 255);  // the ramp's last entry
            }
        }
    }
}

// The options of a write come back as what the format used: TIFF names its
// compression, JPEG is always JPEG, the others use their own codec (0).
TEST(Types, OptionsAndQualityWrittenBack) {
    struct Case {
        int32_t format, option, written;
    } const cases[] = {
        {ZF_FORMAT_BMP, 8, 0},    {ZF_FORMAT_PCX, 64, 0},  {ZF_FORMAT_DCX, 2, 0},
        {ZF_FORMAT_GIF, 32, 0},   {ZF_FORMAT_JPEG, 0, 64}, {ZF_FORMAT_JPEG, 1, 64},
        {ZF_FORMAT_TIFF, 0, 8},   {ZF_FORMAT_TIFF, 1, 1},  {ZF_FORMAT_TIFF, 2, 8},
        {ZF_FORMAT_TIFF, 4, 4},   {ZF_FORMAT_TIFF, 8, 8},  {ZF_FORMAT_TIFF, 32, 32},
        {ZF_FORMAT_TIFF, 64, 64},
    };
    for (const Case& c : cases) {
        for (int32_t quality : {0, 75, 101}) {
            SCOPED_TRACE(formatName(c.format) + " option " + std::to_string(c.option));
            MemStream file;
            Instance inst;
            ZF_TOKEN_S token = file.token();
            int32_t doc = 0, n = 0;
            ASSERT_EQ(ZF_CreateDocument(inst, &doc, c.format, &token), ZF_OK);
            ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
            Image image = zftest::randomImage(ZF_TYPE_GREY8, 3, 2, 1);
            ZF_IMAGEINFO_S rec = zftest::recordOf(image);
            ASSERT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
            // ZF_ImageWriteStart overwrites both values with its own choice, so it gets copies and
            // not the table's entries. The image goes no further than this: no strip is written,
            // as only these two answers are of interest.
            int32_t opt = c.option, q = quality;
            ASSERT_EQ(ZF_ImageWriteStart(inst, doc, n, 0, 3, &opt, &q), ZF_OK);
            EXPECT_EQ(opt, c.written);
            EXPECT_EQ(q, quality == 75 ? 75 : 90);
        }
    }
}

// Three pages of mixed types and sizes in one file, read back in any order.
TEST(MultiPage, ThreeMixedPages) {
    const std::vector<Image> pages = {
        zftest::randomImage(ZF_TYPE_PALETTE8, 40, 30, 1),
        zftest::randomImage(ZF_TYPE_BILEVEL, 77, 3, 2),
        zftest::randomImage(ZF_TYPE_RGB, 5, 9, 3),
    };
    for (int32_t multi : kMultiPage) {
        SCOPED_TRACE(formatName(multi));
        MemStream file;
        ASSERT_EQ(zftest::writeDocument(file, multi, pages, 4), ZF_OK);
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        ASSERT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &format), ZF_OK);
        EXPECT_EQ(format, multi);
        ZF_DOCINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
        EXPECT_EQ(info.pages, 3);
        EXPECT_EQ(info.author, nullptr);
        // Page numbers run from 1 to the page count, so 0 and 4 are just outside at either end.
        // The refusals must leave the document usable for the loop that follows.
        EXPECT_EQ(ZF_SetPage(inst, doc, 0), ZF_E_PAGE);
        EXPECT_EQ(ZF_SetPage(inst, doc, 4), ZF_E_PAGE);
        // Starting at the last page and then going back to the first shows that a page can be
        // selected without having read those before it.
        for (int32_t p : {3, 1, 2}) {
            // ZF_NO_ANNOTATIONS is the answer of a successful selection here, so a plain check for
            // ZF_OK would fail.
            ASSERT_EQ(ZF_SetPage(inst, doc, p), ZF_NO_ANNOTATIONS);
            ZF_PAGEINFO_S page{};
            page.size = sizeof page;
            ASSERT_EQ(ZF_GetPageInfo(inst, doc, &page), ZF_OK);
            EXPECT_EQ(page.images, 1);
            EXPECT_EQ(page.annotations, 0);
            Image back;
            ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
            EXPECT_TRUE(back == pages[static_cast<size_t>(p - 1)]) << "page " << p;
        }
        EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    }
}

// A file opened to modify takes more pages at its end; the pages written
// are readable in the same document.
TEST(MultiPage, AppendsInModifyMode) {
    const Image first = zftest::randomImage(ZF_TYPE_GREY8, 20, 10, 4);
    const Image second = zftest::randomImage(ZF_TYPE_PALETTE4, 9, 12, 5);
    const Image third = zftest::randomImage(ZF_TYPE_BILEVEL, 33, 7, 6);
    for (int32_t multi : kMultiPage) {
        SCOPED_TRACE(formatName(multi));
        MemStream file;
        ASSERT_EQ(zftest::writeDocument(file, multi, {first}), ZF_OK);
        {
            Instance inst;
            ZF_TOKEN_S token = file.token();
            int32_t doc = 0, format = ZF_FORMAT_BMP;  // ignored: the content says
            ASSERT_EQ(ZF_OpenDocumentWrite(inst, &doc, &token, &format), ZF_OK);
            EXPECT_EQ(format, multi);
            ASSERT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
            Image back;
            ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
            EXPECT_TRUE(back == first);
            // The append comes straight after a read of page 1, so reading and writing alternate
            // on one open document; page 2 is then read before page 3 is added.
            ASSERT_EQ(zftest::writePage(inst, doc, second, 5, false), ZF_OK);
            ASSERT_EQ(ZF_SetPage(inst, doc, 2), ZF_NO_ANNOTATIONS);
            ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
            EXPECT_TRUE(back == second);
            ASSERT_EQ(zftest::writePage(inst, doc, third, 2, false), ZF_OK);
            ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        }
        int32_t format = 0;
        std::vector<Image> pages;
        ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_TRUE(pages[0] == first);
        EXPECT_TRUE(pages[1] == second);
        EXPECT_TRUE(pages[2] == third);
    }
}

// Refusals: single-page formats take one page of one image, none takes a
// mask, an empty page is no page.
TEST(Refusals, PagesImagesAndMasks) {
    for (int32_t format : {ZF_FORMAT_BMP, ZF_FORMAT_PCX, ZF_FORMAT_DCX, ZF_FORMAT_TIFF,
                           ZF_FORMAT_JPEG, ZF_FORMAT_GIF}) {
        SCOPED_TRACE(formatName(format));
        const bool single = format != ZF_FORMAT_DCX && format != ZF_FORMAT_TIFF;
        MemStream file;
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, n = 0;
        ASSERT_EQ(ZF_CreateDocument(inst, &doc, format, &token), ZF_OK);
        const Image image = zftest::randomImage(ZF_TYPE_BILEVEL, 8, 8, 6);
        ZF_IMAGEINFO_S rec = zftest::recordOf(image);
        ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
        // Finishing with no image is refused, yet the document stays usable: the next line writes
        // a whole page into it.
        EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_E_IMAGE);
        ASSERT_EQ(zftest::writePage(inst, doc, image, 0, zftest::bottomUp(format)), ZF_OK);
        EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), single ? ZF_E_FULL : ZF_OK);
        if (!single) {
            ASSERT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
            int32_t opt = 0, q = 0;
            // A row of 8 one-bit pixels is a single byte, hence the row size of 1. The image has
            // to be written to its end, because the page is finished after the refusals.
            ASSERT_EQ(ZF_ImageWriteStart(inst, doc, n, 0, 1, &opt, &q), ZF_OK);
            ASSERT_EQ(ZF_ImageWriteStrip(inst, doc, 8, image.pixels.data()), ZF_OK);
            ASSERT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_OK);
            // One image fills a page, so a second image and a mask both get ZF_E_FULL; the page
            // must still finish normally after that.
            EXPECT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_E_FULL);
            EXPECT_EQ(ZF_AddMaskImage(inst, doc, 1, &rec, &n), ZF_E_FULL);
            EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_OK);
        }
        EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    }
}

// A page not finished leaves a file without the format's signature (what
// the library wrote of it, or nothing), so it is never taken for a readable one.
TEST(Refusals, UnfinishedFilesCarryNoSignature) {
    for (int32_t format : {ZF_FORMAT_BMP, ZF_FORMAT_TIFF, ZF_FORMAT_JPEG, ZF_FORMAT_GIF}) {
        SCOPED_TRACE(formatName(format));
        MemStream file;
        {
            Instance inst;
            ZF_TOKEN_S token = file.token();
            int32_t doc = 0;
            ASSERT_EQ(ZF_CreateDocument(inst, &doc, format, &token), ZF_OK);
            const Image image = zftest::randomImage(ZF_TYPE_GREY8, 300, 300, 8);
            // The image has 300 rows and 299 are sent, so the page is one row short when the
            // document is closed. The close itself still reports success.
            ASSERT_EQ(zftest::startImage(inst, doc, image, 299), ZF_OK);
            ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        }
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, got = 0;
        EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &got), ZF_E_FORMAT);
    }
}

// The page module's strip plans: a 2000 x 3000 bilevel image goes as 22
// strips of 131 rows and one of 118; a row over 32768 bytes goes one per strip.
TEST(Strips, PlansOfThePageModule) {
    // The strip height is 32768 divided by the packed row size. A bilevel row of 2000 pixels takes
    // 250 bytes, which gives 131; an RGB row of 11000 takes 33000 bytes, over the limit, so it
    // gets a strip of its own.
    struct Case {
        int32_t type, width, height, rowsPerStrip;
    } const cases[] = {
        {ZF_TYPE_BILEVEL, 2000, 3000, 131},
        {ZF_TYPE_RGB, 11000, 3, 1},
        {ZF_TYPE_GREY8, 100, 50, 50},  // smaller than 32768 bytes: one strip
    };
    for (int32_t format : kFormats) {
        for (const Case& c : cases) {
            if (!holds(format, c.type)) continue;
            SCOPED_TRACE(formatName(format) + " " + std::to_string(c.width));
            const Image image = zftest::randomImage(c.type, c.width, c.height, 7);
            MemStream file;
            ASSERT_EQ(zftest::writeDocument(file, format, {image}, c.rowsPerStrip), ZF_OK);
            Instance inst;
            int32_t doc = 0, got = 0;
            ZF_IMAGEINFO_S info;
            ASSERT_EQ(zftest::openPage(inst, file, 1, doc, got, info), ZF_OK);
            EXPECT_EQ(info.rowsPerStrip, c.rowsPerStrip);
            Image back;
            ASSERT_EQ(zftest::readImage(inst, doc, 1, info.rowsPerStrip,
                                        zftest::bottomUp(format) ? ZF_STREAM_BOTTOMUP : 0, back),
                      ZF_OK);
            EXPECT_TRUE(back == image);
        }
    }
}

}  // namespace
