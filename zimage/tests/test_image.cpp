// Image objects: creation, getters, palettes, resolution, masks, the three
// ways of making an image object and the analysis state.
#include <gtest/gtest.h>
#include <pixmill/pixr.h>
#include <pixmill/bctable.h>

#include <array>
#include <cstring>

#include "ziimage.h"
#include "ziinstance.h"
#include "zitest.h"

namespace {

using ImageTest = zitest::InstanceTest;

TEST_F(ImageTest, CreateChecksItsArgumentsInOrder) {
    ZI_Handle image = 0;
    // Types run from 0 to 5, so 6 and -1 lie just outside. 0x80000000 is one more than a signed
    // 32-bit number can hold. The fourth row from the end, {10, 10, 2, false}, is wrong only in
    // its missing place for the handle.
    const struct {
        uint32_t width, height;
        ZI_ImageType type;
        bool out;
    } bad[] = {
        {0, 0, 6, false},           {10, 0, 6, false},  {10, 10, 6, false},
        {10, 10, -1, true},         {10, 10, 2, false}, {0x80000000u, 10, 2, true},
        {10, 0x80000000u, 2, true},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(
            ZI_CreateImage(inst, c.width, c.height, 300, 300, c.type, c.out ? &image : nullptr),
            ZI_ERR_BAD_ARGUMENT);
        // A refused call must not write a handle, so the 0 from the start has to survive every
        // row.
        EXPECT_EQ(image, 0u);
    }
    // The image is still 0, so this asks for instance 999. All other arguments are good, and the
    // instance gets its own code.
    EXPECT_EQ(ZI_CreateImage(image + 999, 10, 10, 300, 300, 2, &image), ZI_ERR_BAD_INSTANCE);
}

TEST_F(ImageTest, TypesMakeTheirLibraryImages) {
    // The depth counts the bits of one plane, so RGB24, type 5, is 8 bits in 3 planes. Types 1 and
    // 3 share a depth, as do 2 and 4: only the type kept by the image object tells them apart.
    const struct {
        ZI_ImageType type;
        int32_t depth, planes;
    } cases[] = {{0, 1, 1}, {1, 4, 1}, {2, 8, 1}, {3, 4, 1}, {4, 8, 1}, {5, 8, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ZI_Handle image = makeImage(c.type, 33, 17, 150);
        const ZiImage* found = ZiImage::Find(image);
        ASSERT_NE(found, nullptr);
        int32_t depth = 0, planes = 0;
        uint32_t xRes = 0, yRes = 0;
        ASSERT_EQ(pxmGetDepth(found->Context(), found->Library(), &depth), PXM_OK);
        ASSERT_EQ(pxmGetPlaneCount(found->Context(), found->Library(), &planes), PXM_OK);
        ASSERT_EQ(pxmGetResolution(found->Context(), found->Library(), &xRes, &yRes), PXM_OK);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(planes, c.planes);
        // The library keeps the resolution with 16 fractional bits, so 150 is stored as 150 *
        // 65536 = 9830400, while the exports give whole numbers.
        EXPECT_EQ(xRes, 150u << 16);
        EXPECT_EQ(ZI_GetImageType(inst, image), c.type);
        EXPECT_EQ(ZI_GetWidth(inst, image), 33u);
        EXPECT_EQ(ZI_GetHeight(inst, image), 17u);
    }
}

TEST_F(ImageTest, GettersIgnoreTheInstance) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY4, 12, 7, 200);
    ASSERT_EQ(ZI_SetResolution(inst, image, 120, 240), ZI_OK);
    // Even 0 and the image's own handle will do as the instance; the answer depends on the second
    // argument alone.
    for (ZI_Handle any : {ZI_Handle{0}, inst, image}) {
        EXPECT_EQ(ZI_GetImageType(any, image), ZI_TYPE_GREY4);
        EXPECT_EQ(ZI_GetWidth(any, image), 12u);
        EXPECT_EQ(ZI_GetHeight(any, image), 7u);
        EXPECT_EQ(ZI_GetXResolution(any, image), 120u);
        EXPECT_EQ(ZI_GetYResolution(any, image), 240u);
    }
    // Handles that name no image, the instance's included.
    for (ZI_Handle none : {ZI_Handle{0}, inst, image + 100}) {
        // The type needs -1 for "no image" because 0 is a real type, bilevel. For sizes and
        // resolutions 0 is free to say it.
        EXPECT_EQ(ZI_GetImageType(0, none), -1);
        EXPECT_EQ(ZI_GetWidth(0, none), 0u);
        EXPECT_EQ(ZI_GetHeight(0, none), 0u);
        EXPECT_EQ(ZI_GetXResolution(0, none), 0u);
        EXPECT_EQ(ZI_GetYResolution(0, none), 0u);
    }
}

TEST_F(ImageTest, DefaultPalettes) {
    uint8_t p4[48] = {}, p8[768] = {};
    ASSERT_EQ(ZI_GetDefaultPalette(inst, 4, p4), ZI_OK);
    ASSERT_EQ(ZI_GetDefaultPalette(inst, 8, p8), ZI_OK);
    const uint8_t expected4[48] = {0,   0,   0,   128, 0, 0,   0, 128, 0,   128, 128, 0,
                                   0,   0,   128, 128, 0, 128, 0, 128, 128, 192, 192, 192,
                                   128, 128, 128, 255, 0, 0,   0, 255, 0,   255, 255, 0,
                                   0,   0,   255, 255, 0, 255, 0, 255, 255, 255, 255, 255};
    EXPECT_EQ(0, std::memcmp(p4, expected4, sizeof p4));
    auto entry = [&](int i) { return std::array<int, 3>{p8[3 * i], p8[3 * i + 1], p8[3 * i + 2]}; };
    // The first 216 entries are a cube of six steps for each colour, 51 apart so that step 5 is
    // 255. Red counts slowest and blue fastest: entry 40 is 36 + 0 + 4, which is (51, 0, 204).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                ASSERT_EQ(entry(36 * r + 6 * g + b), (std::array<int, 3>{51 * r, 51 * g, 51 * b}));
    // Then 32 greys from 0 to 248 in steps of 8 fill entries 216 to 247; entry 230 is step 14, or
    // 112. The eight entries that remain are white.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(entry(216 + i), (std::array<int, 3>{8 * i, 8 * i, 8 * i}));
    for (int i = 248; i < 256; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(entry(40), (std::array<int, 3>{51, 0, 204}));
    EXPECT_EQ(entry(215), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(entry(230), (std::array<int, 3>{112, 112, 112}));

    // A depth of 1 has no default palette here, although one is a valid image depth.
    EXPECT_EQ(ZI_GetDefaultPalette(inst, 1, p4), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_GetDefaultPalette(inst, 8, nullptr), ZI_ERR_BAD_ARGUMENT);
}

TEST_F(ImageTest, PalettesOfPaletteImagesOnly) {
    const ZI_Handle p8 = makeImage(ZI_TYPE_PALETTE8, 4, 4);
    const ZI_Handle p4 = makeImage(ZI_TYPE_PALETTE4, 4, 4);
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 4, 4);
    uint8_t got[768] = {}, def[768] = {};
    ASSERT_EQ(ZI_GetDefaultPalette(inst, 8, def), ZI_OK);
    ASSERT_EQ(ZI_GetPalette(inst, p8, got), ZI_OK);
    EXPECT_EQ(0, std::memcmp(got, def, 768));

    uint8_t mine[768];
    // The bytes run round at 256 and do not match the default palette. The array is longer than
    // the 48 bytes a 4-bit image takes, so one array serves all the calls.
    for (int i = 0; i < 768; ++i) mine[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(ZI_SetPalette(inst, p4, mine), ZI_OK);
    // The filler marks the bytes that the next call leaves alone; it must still be there right
    // after the sixteenth entry.
    std::memset(got, 0xEE, sizeof got);
    ASSERT_EQ(ZI_GetPalette(inst, p4, got), ZI_OK);
    EXPECT_EQ(0, std::memcmp(got, mine, 48));
    EXPECT_EQ(got[48], 0xEE);  // 48 bytes for 16 entries

    // Setting a palette on a grey image succeeds, yet asking for one is refused, so success here
    // does not mean that a palette can be read back.
    EXPECT_EQ(ZI_SetPalette(inst, grey, mine), ZI_OK);
    EXPECT_EQ(ZI_GetPalette(inst, grey, got), ZI_ERR_TYPE_NOT_SUPPORTED);
    EXPECT_EQ(ZI_GetPalette(inst, p8, nullptr), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_SetPalette(inst, p8, nullptr), ZI_ERR_BAD_ARGUMENT);
}

TEST(Palettes, GreyRampAndGreyIndexTable) {
    uint8_t ramp[48];
    ZiGreyRampPalette(4, ramp);
    // Steps of 16 would end at 240, so the last entry is lifted to 255 to reach full white.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(ramp[3 * i + c], i == 15 ? 255 : 16 * i);
    uint8_t ramp1[6];
    ZiGreyRampPalette(1, ramp1);
    // One bit means two entries, black at byte 0 and white at byte 3.
    EXPECT_EQ(ramp1[0], 0);
    EXPECT_EQ(ramp1[3], 255);

    ZI_Handle h = 0, image = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &h), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(h, 4, 4, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    uint8_t table[256];
    uint8_t def[768];
    ZiDefaultPalette(8, def);
    ZiImage::Find(image)->GreyIndexTable(table);
    // Grey is rounded down to a multiple of 8 among the palette's greys: 100 takes index 216 + 12
    // = 228, which holds 96. From 248 on it takes index 215, the white corner of the colour cube.
    for (int g = 0; g < 256; ++g) {
        const int index = table[g];
        EXPECT_EQ(def[3 * index], g < 248 ? g / 8 * 8 : 255) << g;
        EXPECT_EQ(index, g < 248 ? 216 + g / 8 : 215) << g;
    }
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

TEST_F(ImageTest, ResolutionFollowsTheMasks) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 20, 10, 300);
    const ZI_Handle mask = makeImage(ZI_TYPE_BILEVEL, 20, 10, 300);
    const ZI_Handle maskOfMask = makeImage(ZI_TYPE_BILEVEL, 20, 10, 300);
    // The chain is joined from the far end: the mask gets its own mask before the image takes it.
    ASSERT_EQ(ZI_AssignMask(inst, mask, maskOfMask), ZI_OK);
    ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
    // Only the image is given the new values. They must reach both masks, and in each object both
    // the numbers the exports give and those in the library image.
    ASSERT_EQ(ZI_SetResolution(inst, image, 100, 50), ZI_OK);
    for (ZI_Handle h : {image, mask, maskOfMask}) {
        EXPECT_EQ(ZI_GetXResolution(0, h), 100u);
        EXPECT_EQ(ZI_GetYResolution(0, h), 50u);
        uint32_t x = 0, y = 0;
        const ZiImage* found = ZiImage::Find(h);
        ASSERT_EQ(pxmGetResolution(found->Context(), found->Library(), &x, &y), PXM_OK);
        EXPECT_EQ(x, 100u << 16);
        EXPECT_EQ(y, 50u << 16);
    }
}

TEST_F(ImageTest, MasksBelongToOneImage) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 20, 10);
    const ZI_Handle other = makeImage(ZI_TYPE_GREY8, 20, 10);
    const ZI_Handle mask = makeImage(ZI_TYPE_BILEVEL, 20, 10);
    const ZI_Handle taller = makeImage(ZI_TYPE_BILEVEL, 20, 11);
    const ZI_Handle wider = makeImage(ZI_TYPE_BILEVEL, 21, 10);
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 20, 10);
    ZI_Handle elsewhere = 0, foreign = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &elsewhere), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(elsewhere, 20, 10, 300, 300, ZI_TYPE_BILEVEL, &foreign), ZI_OK);

    // A mask must be bilevel, of exactly the same size, in the same instance and not the image
    // itself. The image is grey too, but gets the code for a bad image and not the one for a wrong
    // type, so being its own mask counts first.
    const struct {
        ZI_Handle mask;
        ZI_Result result;
    } refused[] = {{grey, ZI_ERR_TYPE_NOT_SUPPORTED}, {taller, ZI_ERR_BAD_ARGUMENT},
                   {wider, ZI_ERR_BAD_ARGUMENT},      {foreign, ZI_ERR_BAD_IMAGE},
                   {image, ZI_ERR_BAD_IMAGE},         {image + 1000, ZI_ERR_BAD_IMAGE}};
    for (const auto& c : refused) EXPECT_EQ(ZI_AssignMask(inst, image, c.mask), c.result) << c.mask;
    // A value that is no answer, so the 0 below has to be written by the call. It also shows that
    // none of the refusals left a mask behind.
    ZI_Handle got = 99;
    ASSERT_EQ(ZI_GetMask(inst, image, &got), ZI_OK);
    EXPECT_EQ(got, 0u);

    ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
    EXPECT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);  // the same mask: nothing changes
    ASSERT_EQ(ZI_GetMask(inst, image, &got), ZI_OK);
    EXPECT_EQ(got, mask);
    EXPECT_EQ(ZI_AssignMask(inst, other, mask), ZI_ERR_BAD_IMAGE);  // held by image
    // While an image holds it, a mask cannot be destroyed through its own handle; the next line
    // shows that it is still alive.
    EXPECT_EQ(ZI_DestroyImage(inst, mask), ZI_ERR_BAD_IMAGE);
    EXPECT_EQ(ZI_GetWidth(0, mask), 20u);
    // A mask may have its own mask, but never one that leads back.
    const ZI_Handle top = makeImage(ZI_TYPE_BILEVEL, 20, 10);
    const ZI_Handle leaf = makeImage(ZI_TYPE_BILEVEL, 20, 10);
    ASSERT_EQ(ZI_AssignMask(inst, top, leaf), ZI_OK);
    // The mask leaf already hangs on top, so this would close a ring, which the walk from image to
    // mask could never leave.
    EXPECT_EQ(ZI_AssignMask(inst, leaf, top), ZI_ERR_BAD_IMAGE);
    EXPECT_EQ(ZI_AssignMask(inst, leaf, leaf), ZI_ERR_BAD_IMAGE);
    ASSERT_EQ(ZI_AssignMask(inst, mask, top), ZI_OK);  // image, mask, top, leaf

    // A new mask ends the old one; 0 ends it too.
    const ZI_Handle second = makeImage(ZI_TYPE_BILEVEL, 20, 10);
    // Ending a mask ends everything that hangs on it, so replacing mask also takes top and leaf. A
    // handle that is gone answers -1 for its type.
    ASSERT_EQ(ZI_AssignMask(inst, image, second), ZI_OK);
    for (ZI_Handle gone : {mask, top, leaf}) EXPECT_EQ(ZI_GetImageType(0, gone), -1);
    ASSERT_EQ(ZI_AssignMask(inst, image, 0), ZI_OK);
    EXPECT_EQ(ZI_GetImageType(0, second), -1);

    // Destroying an image ends its mask.
    const ZI_Handle third = makeImage(ZI_TYPE_BILEVEL, 20, 10);
    ASSERT_EQ(ZI_AssignMask(inst, other, third), ZI_OK);
    ASSERT_EQ(ZI_DestroyImage(inst, other), ZI_OK);
    EXPECT_EQ(ZI_GetImageType(0, third), -1);
    EXPECT_EQ(ZI_GetMask(inst, image, nullptr), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_EndInstance(elsewhere), ZI_OK);
}

TEST_F(ImageTest, DestroyRefusesImagesOfAnotherInstance) {
    ZI_Handle elsewhere = 0, foreign = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &elsewhere), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(elsewhere, 5, 5, 300, 300, ZI_TYPE_GREY8, &foreign), ZI_OK);
    EXPECT_EQ(ZI_DestroyImage(inst, foreign), ZI_ERR_BAD_IMAGE);
    // The instance's own handle is live but names no image, so it gets the same code as an image
    // from elsewhere.
    EXPECT_EQ(ZI_DestroyImage(inst, inst), ZI_ERR_BAD_IMAGE);
    EXPECT_EQ(ZI_DestroyImage(elsewhere, foreign), ZI_OK);
    // The handle died with the first call, and the second is refused like any unknown handle.
    EXPECT_EQ(ZI_DestroyImage(elsewhere, foreign), ZI_ERR_BAD_IMAGE);
    EXPECT_EQ(ZI_EndInstance(elsewhere), ZI_OK);
}

// Library images that workers make become image objects by Wrap or Derive.
class AdoptTest : public zitest::InstanceTest {
  protected:
    // Looks the object up from the fixture's handle at each call.
    ZiInstance* instance() { return ZiFind<ZiInstance>(inst); }
    pixr* library(int32_t depth, int32_t planes = 1) {
        // Stays null if the library call fails. The helper only notes the failure and returns the
        // null, so callers still have to check what they get from it.
        pixr* made = nullptr;
        EXPECT_EQ(pxmCreateImageEx(instance()->Context(), 9, 5, depth, 0, 0, 32, planes,
                                   planes == 3 ? PXM_MODEL_RGB : PXM_MODEL_PLAIN, 0, &made),
                  PXM_OK);
        return made;
    }
};

TEST_F(AdoptTest, WrapTakesMatchingDepthsOnly) {
    // Depth 4 in one plane suits PALETTE4. The two resolutions differ, so that mixing them up
    // would show.
    ZiImage* image = ZiImage::Wrap(instance(), ZI_TYPE_PALETTE4, 75, 80, library(4));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Type(), ZI_TYPE_PALETTE4);
    EXPECT_EQ(image->XDpi(), 75u);
    EXPECT_EQ(image->YDpi(), 80u);
    ZiImage* colour = ZiImage::Wrap(instance(), ZI_TYPE_RGB24, 1, 1, library(8, 3));
    ASSERT_NE(colour, nullptr);
    // The instance remembers its last result, so it is cleared before each refusal; otherwise an
    // older code could pass for the one expected here.
    instance()->ClearResult();
    EXPECT_EQ(ZiImage::Wrap(instance(), ZI_TYPE_GREY8, 1, 1, library(4)), nullptr);
    EXPECT_EQ(instance()->Result(), ZI_ERR_PROCESSING);
    instance()->ClearResult();
    EXPECT_EQ(ZiImage::Wrap(instance(), ZI_TYPE_GREY8, 1, 1, nullptr), nullptr);
    EXPECT_EQ(instance()->Result(), ZI_ERR_PROCESSING);
}

TEST_F(AdoptTest, DeriveKeepsTheSourceTypeForItsDepth) {
    const ZI_Handle source = makeImage(ZI_TYPE_PALETTE8, 9, 5, 120);
    uint8_t palette[768];
    // Runs down from 255 and differs from the default palette, so the copy below can only have
    // come from the source.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(ZI_SetPalette(inst, source, palette), ZI_OK);
    const ZiImage& src = *ZiImage::Find(source);
    // Depth 8 in one plane matches the source and keeps PALETTE8 with its palette. Depth 4 becomes
    // GREY4 and not PALETTE4, because a stored palette of 256 entries would not fit it.
    const struct {
        int32_t depth, planes;
        ZI_ImageType type;
    } cases[] = {{8, 1, ZI_TYPE_PALETTE8},
                 {1, 1, ZI_TYPE_BILEVEL},
                 {4, 1, ZI_TYPE_GREY4},
                 {8, 3, ZI_TYPE_RGB24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ZiImage* derived = ZiImage::Derive(src, library(c.depth, c.planes));
        ASSERT_NE(derived, nullptr);
        EXPECT_EQ(derived->Type(), c.type);
        EXPECT_EQ(derived->XDpi(), 120u);
        EXPECT_EQ(derived->HasStoredPalette(), c.type == ZI_TYPE_PALETTE8);
        if (c.type == ZI_TYPE_PALETTE8) {
            uint8_t got[768];
            derived->GetPalette(got);
            EXPECT_EQ(0, std::memcmp(got, palette, 768));
        }
    }
    instance()->ClearResult();
    // Depth 2 belongs to no type, so there is nothing to derive and the instance keeps an error.
    EXPECT_EQ(ZiImage::Derive(src, library(2)), nullptr);
    EXPECT_EQ(instance()->Result(), ZI_ERR_PROCESSING);
}

TEST_F(AdoptTest, AnalysisCopyIsAPartOfTheImage) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 9, 5);
    ZiImage* owner = ZiImage::Find(image);
    ZiImage* copy = ZiImage::Wrap(instance(), ZI_TYPE_BILEVEL, 1, 1, library(1));
    ASSERT_NE(copy, nullptr);
    // Read now, because the object is gone after ReleaseCopy and must not be touched then.
    const ZI_Handle copyHandle = copy->Handle();
    owner->Analysis().SetCopy(copy);
    // No export accepts a part's handle.
    EXPECT_EQ(ZI_GetImageType(0, copyHandle), -1);
    EXPECT_EQ(ZI_DestroyImage(inst, copyHandle), ZI_ERR_BAD_IMAGE);
    // The copy belongs to the analysis state that took it, and this is what ends it: afterwards
    // even the lookup that covers all kinds of object finds nothing.
    owner->Analysis().ReleaseCopy();
    EXPECT_EQ(ZiObject::Find(copyHandle), nullptr);
}

TEST(AnalysisState, RotationForgetsWhatNoLongerHolds) {
    // Whole quarter turns keep text and skew. Any other angle loses the skew, and from 50 tenths,
    // or 5 degrees, the text as well, in both directions. The size of the angle counts, not its
    // distance from a quarter: 901 is only 0.1 degree past one and loses both.
    const struct {
        int32_t tenths;
        bool text, skew;
    } cases[] = {{0, true, true},    {900, true, true},  {-1800, true, true}, {49, true, false},
                 {-49, true, false}, {50, false, false}, {-50, false, false}, {901, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenths);
        ZiAnalysisState state;
        state.textKnown = state.skewKnown = state.rectKnown = state.greyKnown = true;
        state.OnRotate(c.tenths);
        EXPECT_EQ(state.textKnown, c.text);
        EXPECT_EQ(state.skewKnown, c.skew);
        EXPECT_FALSE(state.rectKnown);
        EXPECT_TRUE(state.greyKnown);
    }
}

TEST(AnalysisState, CropKeepsSkewOnlyAroundTheKnownRectangle) {
    // Covers columns 10 to 39 and rows 20 to 59. A crop from column 11, or one 29 wide from column
    // 10, thus cuts off exactly one column.
    const ZI_Rect known{10, 20, 30, 40};
    const struct {
        ZI_Rect crop;
        bool rectKnown;
        uint32_t textFound;
        bool skewAfter, textAfter;
    } cases[] = {
        {{10, 20, 30, 40}, true, 1, true, true},     // the rectangle itself
        {{0, 0, 100, 100}, true, 1, true, true},     // around it
        {{11, 20, 30, 40}, true, 1, false, false},   // cuts its left edge
        {{10, 20, 29, 40}, true, 1, false, false},   // cuts its right edge
        {{10, 20, 30, 39}, true, 0, false, true},    // no text found: text stays known
        {{0, 0, 100, 100}, false, 1, false, false},  // rectangle not known
    };
    for (const auto& c : cases) {
        ZiAnalysisState state;
        state.rect = known;
        // Text that was found may have been cut away, so it stays known only if the rectangle
        // survives. Where none was found, a smaller part cannot hold any either.
        state.textFound = c.textFound;
        state.textKnown = state.skewKnown = state.greyKnown = true;
        state.rectKnown = c.rectKnown;
        state.OnCrop(c.crop);
        EXPECT_EQ(state.skewKnown, c.skewAfter) << c.crop.x << "," << c.crop.width;
        EXPECT_EQ(state.textKnown, c.textAfter) << c.crop.x << "," << c.crop.width;
        // Forgotten even when the crop goes all around it, as its position refers to the image
        // before the crop.
        EXPECT_FALSE(state.rectKnown);
        EXPECT_TRUE(state.greyKnown);
    }
    ZiAnalysisState state;
    state.textKnown = state.skewKnown = state.rectKnown = state.greyKnown = true;
    state.Invalidate();
    EXPECT_FALSE(state.textKnown || state.skewKnown || state.rectKnown || state.greyKnown);
}

}  // namespace

namespace {

TEST(BrightnessContrast, MapsComeFromTheInstanceAndFitTheDepth) {
    zitest::CountingHeap::reset();
    ZI_InstanceSettings s = zitest::CountingHeap::settings();
    ZI_Handle h = 0;
    ASSERT_EQ(ZI_InitInstance(0, &s, &h), ZI_OK);
    ZI_Handle grey8 = 0, grey4 = 0, colour = 0, bilevel = 0;
    ASSERT_EQ(ZI_CreateImage(h, 4, 4, 300, 300, ZI_TYPE_GREY8, &grey8), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(h, 4, 4, 300, 300, ZI_TYPE_GREY4, &grey4), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(h, 4, 4, 300, 300, ZI_TYPE_RGB24, &colour), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(h, 4, 4, 300, 300, ZI_TYPE_BILEVEL, &bilevel), ZI_OK);
    ZI_BrightnessContrastMap map = nullptr;
    EXPECT_EQ(ZI_MakeBrightnessContrastMap(h, bilevel, 0, 0, &map), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_MakeBrightnessContrastMap(h, grey8, 0, 0, nullptr), ZI_ERR_BAD_ARGUMENT);
    // Taken after the images are made and before any map, so each round must come back to this
    // level.
    const long live = zitest::CountingHeap::live();
    // The first value sets the gamma: -100 gives factor 0, 100 factor 4;
    // the second the contrast, in hundredths.
    const struct {
        ZI_Handle image;
        int32_t contrast, brightness;
        double factor, offset;
        int32_t levels;
    } cases[] = {{grey8, 0, 0, 1.0, 0.0, 256},      {grey8, 100, 0, 4.0, 0.0, 256},
                 {grey8, -100, 0, 0.0, 0.0, 256},   {grey8, -50, 30, 0.5, 0.3, 256},
                 {colour, 20, -40, 1.6, -0.4, 256}, {grey4, 50, 50, 2.5, 0.5, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.contrast << " " << c.brightness);
        ASSERT_EQ(ZI_MakeBrightnessContrastMap(h, c.image, c.contrast, c.brightness, &map), ZI_OK);
        uint8_t* expected = nullptr;
        PxmContext* ctx = ZiFind<ZiInstance>(h)->Context();
        // The same table made straight from the library, in the same context, is what the map has
        // to match.
        ASSERT_EQ(pxmMakeBrightnessContrastTable(ctx, c.factor, c.offset, c.levels, c.levels, 0,
                                                 &expected),
                  PXM_OK);
        // A map has one byte for each level, so just 16 bytes are compared for the 4-bit image.
        EXPECT_EQ(0, std::memcmp(map, expected, static_cast<size_t>(c.levels)));
        // Freed before the count below, since it was made in the same context. The map itself goes
        // back through ZI_MemFree, which is how a caller returns it.
        pxmFreeBrightnessContrastTable(ctx, &expected);
        EXPECT_EQ(ZI_MemFree(h, map), ZI_OK);
        EXPECT_EQ(zitest::CountingHeap::live(), live);
    }
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

}  // namespace
