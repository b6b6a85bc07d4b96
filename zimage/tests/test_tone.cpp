// Tone, filter and mask operations: tables on every depth, level stretch,
// inversion and masks, blur and sharpen in place and into a new image.
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/sharpen.h>

#include <vector>

#include "zicall.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

using zitest::colourAt;
using zitest::fill;
using zitest::pixelAt;
using zitest::pixelsOf;

using ToneTest = zitest::InstanceTest;

TEST_F(ToneTest, TablesMapEveryDepthAndBilevelImagesReadTwoEntries) {
    uint8_t table[256];
    // The factor 7 is odd, so the 256 entries are all different and a lookup in the wrong entry
    // gives a wrong value.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 7 + 3) & 255);
    for (ZI_ImageType type : {ZI_TYPE_GREY4, ZI_TYPE_GREY8, ZI_TYPE_PALETTE8, ZI_TYPE_RGB24}) {
        SCOPED_TRACE(type);
        // The largest pixel value of the type, used both to limit the pattern and to cut table
        // entries to the pixel depth.
        const uint32_t ones = type == ZI_TYPE_GREY4 ? 15 : 255;
        const ZI_Handle image = makeImage(type, 9, 3);
        fill(image, [&](uint32_t x, uint32_t y, int p) { return (x * 29 + y * 5 + p) & ones; });
        const std::vector<uint32_t> before = pixelsOf(image);
        ZI_Handle made = 0;
        // The call with a result handle comes first, since it must leave the source alone; the
        // in-place call then starts from the same pixels and has to give the same result.
        ASSERT_EQ(ZI_AdjustBrightnessContrast(inst, image, table, &made), ZI_OK);
        EXPECT_EQ(pixelsOf(image), before);
        ASSERT_EQ(ZI_AdjustBrightnessContrast(inst, image, table, nullptr), ZI_OK);
        EXPECT_EQ(pixelsOf(made), pixelsOf(image));
        const std::vector<uint32_t> after = pixelsOf(image);
        // The pixel value itself is the index, also at 4 bits, and the entry is cut to the depth.
        // Value 10 reads entry 73, which stays 73 at 8 bits and becomes 73 & 15 = 9 at 4 bits.
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], table[before[i]] & ones);
    }
    // Bilevel: entry 0 the new black, entry 1 the new white (0 is black).
    const struct {
        // Just zero or not zero counts: a zero entry makes the pixel black (bit 1), any other
        // makes it white (bit 0). With {9, 0} black turns white and white turns black.
        uint8_t black, white;
        uint32_t blackBecomes, whiteBecomes;
    } cases[] = {{0, 0, 1, 1}, {0, 200, 1, 0}, {9, 0, 0, 1}, {9, 9, 0, 0}};
    for (const auto& c : cases) {
        // 40 pixels reach past the first 32-bit word of a row.
        const ZI_Handle image = makeImage(ZI_TYPE_BILEVEL, 40, 2);
        fill(image, [](uint32_t x, uint32_t, int) { return x & 1; });
        uint8_t two[256] = {c.black, c.white};
        ZI_Handle made = 0;
        ASSERT_EQ(ZI_AdjustBrightnessContrast(inst, image, two, &made), ZI_OK);
        ASSERT_EQ(ZI_AdjustBrightnessContrast(inst, image, two, nullptr), ZI_OK);
        EXPECT_EQ(pixelsOf(made), pixelsOf(image));
        // Odd columns were set, that is black, so they follow entry 0, and even columns follow
        // entry 1.
        for (uint32_t x = 0; x < 40; ++x)
            EXPECT_EQ(pixelAt(image, x, 1), x & 1 ? c.blackBecomes : c.whiteBecomes);
    }
}

// Calls the image method directly instead of an export. Levels outside the range are clamped to
// its ends, and fractions are dropped.
TEST_F(ToneTest, StretchLevelsMapsTheRangeOntoBlackToWhite) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 256, 1);
    fill(image, [](uint32_t x, uint32_t, int) { return x; });
    ZiImage* found = ZiImage::Find(image);
    ASSERT_EQ(found->StretchLevels(0, 128, nullptr), ZI_OK);
    // 64 * 255 / 128 is 127.5, which becomes 127.
    EXPECT_EQ(pixelAt(image, 64, 0), 127u);
    for (uint32_t x = 128; x < 256; ++x) EXPECT_EQ(pixelAt(image, x, 0), 255u);
    EXPECT_EQ(pixelAt(image, 0, 0), 0u);

    const ZI_Handle grey4 = makeImage(ZI_TYPE_GREY4, 16, 1);
    fill(grey4, [](uint32_t x, uint32_t, int) { return x; });
    // With the first level above the second the scale runs backwards: 12 becomes 0, 4 becomes 15,
    // and 8 becomes (12 - 8) * 15 / 8 = 7.5, cut to 7. Level 2 lies beyond the end at 4 and is
    // clamped to 15.
    ASSERT_EQ(ZiImage::Find(grey4)->StretchLevels(12, 4, nullptr), ZI_OK);  // reversed
    EXPECT_EQ(pixelAt(grey4, 12, 0), 0u);
    EXPECT_EQ(pixelAt(grey4, 8, 0), 7u);
    EXPECT_EQ(pixelAt(grey4, 2, 0), 15u);

    // Only grey and colour images, and a range of more than one level.
    for (ZI_ImageType type : {ZI_TYPE_BILEVEL, ZI_TYPE_PALETTE4, ZI_TYPE_PALETTE8}) {
        ZiInstance* owner = found->Owner();
        // Clears the result of the refusal before, so that each check starts from a clear
        // instance.
        owner->ClearResult();
        EXPECT_EQ(ZiImage::Find(makeImage(type, 4, 4))->StretchLevels(0, 9, nullptr),
                  ZI_ERR_PROCESSING);
    }
    found->Owner()->ClearResult();
    // A range from 5 to 5 has no width to divide by.
    EXPECT_EQ(found->StretchLevels(5, 5, nullptr), ZI_ERR_PROCESSING);
}

TEST_F(ToneTest, InvertKeepsItsEffectInsideTheMaskAndWhitensTheRest) {
    // Inside the mask (x < 4) the pixels invert; outside they turn white:
    // clear bits, all ones, or the lightest entry of the palette (a palette
    // image keeps its indices, its palette is complemented: entry 2 turns
    // from black to white, and the lightest entry is now the first).
    uint8_t palette[48] = {};
    // Entry 6 is the one white entry and the rest are black. After the complement it is the one
    // black entry, which makes index 0 the first of the lightest.
    palette[3 * 6] = palette[3 * 6 + 1] = palette[3 * 6 + 2] = 255;
    const struct {
        ZI_ImageType type;
        bool storePalette;
        // The pixel put in, what it becomes under the mask and what it becomes outside. On bilevel
        // images white is 0, so a pixel of value 1 ends as 0 on both sides.
        uint32_t value, inverted, white;
    } cases[] = {{ZI_TYPE_BILEVEL, false, 1, 0, 0},
                 {ZI_TYPE_BILEVEL, false, 0, 1, 0},
                 {ZI_TYPE_GREY8, false, 100, 155, 255},
                 {ZI_TYPE_PALETTE4, true, 2, 2, 0},
                 {ZI_TYPE_RGB24, false, 1, 254, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " value " << c.value);
        const ZI_Handle image = makeImage(c.type, 8, 3), mask = makeImage(ZI_TYPE_BILEVEL, 8, 3);
        if (c.storePalette) {
            // Has to precede the inversion, which complements the palette the image holds at that
            // moment.
            ASSERT_EQ(ZI_SetPalette(inst, image, palette), ZI_OK);
        }
        fill(image, [&](uint32_t, uint32_t, int) { return c.value; });
        fill(mask, [](uint32_t x, uint32_t, int) { return x < 4; });
        ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
        ZI_Handle made = 0;
        // The new image is made before the source changes; inverting in place first would make it
        // a double negative.
        ASSERT_EQ(ZI_Invert(inst, image, &made), ZI_OK);
        ASSERT_EQ(ZI_Invert(inst, image, nullptr), ZI_OK);
        EXPECT_EQ(pixelsOf(made), pixelsOf(image));
        for (int p = 0; p < zitest::planesOf(image); ++p)
            for (uint32_t x = 0; x < 8; ++x)
                EXPECT_EQ(pixelAt(image, x, 2, p), x < 4 ? c.inverted : c.white) << x;
        ZI_Handle m = 0;
        // The new image carries a mask too.
        ASSERT_EQ(ZI_GetMask(inst, made, &m), ZI_OK);
        EXPECT_EQ(pixelsOf(m), pixelsOf(mask));  // the mask itself is not inverted
    }
}

// A palette image's negative: every pixel shows the complement of its
// colour, with a stored palette (not a grey ramp) and with the default one.
TEST_F(ToneTest, InvertingAPaletteImageGivesTheNegativeColours) {
    for (ZI_ImageType type : {ZI_TYPE_PALETTE4, ZI_TYPE_PALETTE8})
        for (bool stored : {true, false}) {
            SCOPED_TRACE(testing::Message() << type << (stored ? " stored" : " default"));
            const uint32_t n = type == ZI_TYPE_PALETTE4 ? 16 : 256;
            const ZI_Handle image = makeImage(type, 16, 4);
            if (stored) {
                uint8_t palette[768] = {};
                // Gives each entry three unequal parts, so exchanged components are noticed. Entry
                // 0 is 11, 48, 85 and its negative 244, 207, 170.
                for (uint32_t i = 0; i < 3 * n; ++i) palette[i] = uint8_t(i * 37 + 11);
                ASSERT_EQ(ZI_SetPalette(inst, image, palette), ZI_OK);
            }
            fill(image, [&](uint32_t x, uint32_t y, int) { return (x * 5 + y * 3) % n; });
            // Colours are collected row by row, so the pixel at x, y has index y * 16 + x; the
            // loops in expectNegative count k in the same order.
            std::vector<zitest::Rgb> before;
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 16; ++x) before.push_back(colourAt(inst, image, x, y));
            const std::vector<uint32_t> indices = pixelsOf(image);
            // Used for the new image and for the one changed in place. The type and the indices
            // must stay the same, so the negative can come from the palette alone.
            auto expectNegative = [&](ZI_Handle inverted) {
                EXPECT_EQ(ZI_GetImageType(inst, inverted), type);
                EXPECT_EQ(pixelsOf(inverted), indices);
                // Differences are counted and checked once, which gives one failure instead of one
                // for each colour component.
                size_t k = 0, wrong = 0;
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 16; ++x, ++k) {
                        const zitest::Rgb c = colourAt(inst, inverted, x, y);
                        for (int i = 0; i < 3; ++i) wrong += c[i] != 255 - before[k][i];
                    }
                EXPECT_EQ(wrong, 0u);
            };
            ZI_Handle made = 0;
            ASSERT_EQ(ZI_Invert(inst, image, &made), ZI_OK);
            expectNegative(made);
            EXPECT_EQ(colourAt(inst, image, 3, 1), before[16 + 3]);  // the source as it was
            ASSERT_EQ(ZI_Invert(inst, image, nullptr), ZI_OK);
            expectNegative(image);
        }
}

TEST_F(ToneTest, ApplyMaskNeedsAMaskOfTheImagesResolution) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 8, 2), mask = makeImage(ZI_TYPE_BILEVEL, 8, 2);
    fill(image, [](uint32_t x, uint32_t, int) { return x; });
    const std::vector<uint32_t> before = pixelsOf(image);
    // Without a mask the call succeeds and changes nothing.
    EXPECT_EQ(ZI_ApplyMask(inst, image), ZI_OK);
    EXPECT_EQ(pixelsOf(image), before);
    fill(mask, [](uint32_t x, uint32_t, int) { return x % 3 == 0; });
    ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
    // The mask is changed after it was assigned, and the next call reacts to it: the image goes by
    // the mask's present state, not by a state kept at assignment.
    ASSERT_EQ(ZI_SetResolution(inst, mask, 150, 150), ZI_OK);
    // The sizes still match, so the resolution alone causes the refusal, and no pixel is touched.
    EXPECT_EQ(ZI_ApplyMask(inst, image), ZI_ERR_PROCESSING);
    EXPECT_EQ(pixelsOf(image), before);
    ASSERT_EQ(ZI_SetResolution(inst, mask, 300, 300), ZI_OK);
    ASSERT_EQ(ZI_ApplyMask(inst, image), ZI_OK);
    // Columns 0, 3 and 6 lie under set mask bits and keep their values; the others become white.
    for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixelAt(image, x, 1), x % 3 == 0 ? x : 255u);
}

TEST_F(ToneTest, FiltersRunTheLibraryFilterInPlaceAndIntoANewImage) {
    // 8-bit grey and colour: the library's blur of amount 2 and sharpen of
    // amount 1; 4-bit grey comes back as 4-bit grey.
    for (ZI_ImageType type : {ZI_TYPE_GREY8, ZI_TYPE_RGB24, ZI_TYPE_GREY4}) {
        // 0 is blur, 1 is sharpen and 2 the moire correction, which is expected to equal the
        // library's blur of amount 2.
        for (int filter = 0; filter < 3; ++filter) {
            SCOPED_TRACE(testing::Message() << type << " filter " << filter);
            const uint32_t ones = type == ZI_TYPE_GREY4 ? 15 : 255;
            const ZI_Handle image = makeImage(type, 24, 12), mask = makeImage(ZI_TYPE_BILEVEL, 24, 12);
            // Blocks of 4 by 3 pixels alternate between full value and a fifth of it, 255 and 51
            // or 15 and 3. A flat image would have no edges, and the filters would leave it
            // unchanged.
            fill(image, [&](uint32_t x, uint32_t y, int p) {
                return (x / 4 + y / 3 + p) % 2 ? ones : ones / 5;
            });
            ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
            pixr* expected = nullptr;
            ZiImage* found = ZiImage::Find(image);
            // The reference is computed from the source before any call changes it. 4-bit images
            // get none; for them the type, the change and the agreement of both calls are checked.
            if (type != ZI_TYPE_GREY4) {
                ASSERT_EQ(filter == 1 ? pxmSharpen(found->Context(), found->Library(), 1, &expected)
                                      : pxmBlur(found->Context(), found->Library(), 2, &expected),
                          PXM_OK);
            }
            auto run = [&](ZI_Handle* out) {
                switch (filter) {
                    case 0: return ZI_Blur(inst, image, 0, out);
                    case 1: return ZI_Sharpen(inst, image, 0, out);
                    default: return ZI_MoireCorrect(inst, image, out);
                }
            };
            const std::vector<uint32_t> before = pixelsOf(image);
            ZI_Handle made = 0;
            ASSERT_EQ(run(&made), ZI_OK);
            EXPECT_EQ(pixelsOf(image), before);
            ASSERT_EQ(run(nullptr), ZI_OK);
            EXPECT_EQ(ZI_GetImageType(inst, image), type);
            EXPECT_EQ(ZI_GetImageType(inst, made), type);
            EXPECT_EQ(pixelsOf(made), pixelsOf(image));
            // Guards against a filter that reports success without doing anything.
            EXPECT_NE(pixelsOf(image), before);
            ZI_Handle m = 0;
            ASSERT_EQ(ZI_GetMask(inst, made, &m), ZI_OK);
            // The mask of the source has to come along to the new image.
            EXPECT_NE(m, 0u);
            if (expected) {
                for (int p = 0; p < zitest::planesOf(image); ++p) {
                    pixr* plane = nullptr;
                    // The reference is compared plane by plane, as the pixels of a 24-bit image
                    // lie in separate planes.
                    ASSERT_EQ(pxmGetPlane(found->Context(), expected, p, &plane), PXM_OK);
                    for (uint32_t y = 0; y < 12; ++y)
                        for (uint32_t x = 0; x < 24; ++x) {
                            uint32_t v = 0;
                            ASSERT_EQ(pxmGetPixel(found->Context(), plane, int32_t(x), int32_t(y), &v),
                                      PXM_OK);
                            ASSERT_EQ(pixelAt(image, x, y, p), v) << x << "," << y;
                        }
                }
                // The reference belongs to the test, not to an image handle, so it has to be
                // destroyed here.
                pxmDestroyImage(found->Context(), &expected);
            }
        }
    }
}

// Size decides and type does not: the 8 by 3 image of the same type is refused, the 8 by 2 image
// of another depth is accepted.
TEST_F(ToneTest, AMaskGoesOnlyToAnImageOfTheSameSize) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 8, 2), mask = makeImage(ZI_TYPE_BILEVEL, 8, 2);
    const ZI_Handle other = makeImage(ZI_TYPE_GREY8, 8, 3), same = makeImage(ZI_TYPE_GREY4, 8, 2);
    ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
    ZiImage* found = ZiImage::Find(image);
    EXPECT_EQ(found->CopyMaskTo(*ZiImage::Find(other)), ZI_ERR_PROCESSING);
    found->Owner()->ClearResult();
    ASSERT_EQ(found->CopyMaskTo(*ZiImage::Find(same)), ZI_OK);
    ZI_Handle m = 0;
    ASSERT_EQ(ZI_GetMask(inst, same, &m), ZI_OK);
    EXPECT_NE(m, 0u);
    // The target gets a mask of its own, so its handle differs from the one assigned to the
    // source.
    EXPECT_NE(m, mask);
}

}  // namespace
