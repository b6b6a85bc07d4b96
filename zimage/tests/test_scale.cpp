// Scaling through ZI_ScaleAndDepthConv: each road of the planner against
// the library operation or the steps it stands for, masks, resolutions,
// scaling to a resolution, and the rows from colour to the palettes.
#include <gtest/gtest.h>
#include <pixmill/dither.h>
#include <pixmill/expand.h>
#include <pixmill/floyd.h>
#include <pixmill/pxm_scale.h>
#include <pixmill/reduce.h>
#include <pixmill/rescale.h>
#include <pixmill/subsmpl.h>

#include <functional>

#include "zicall.h"
#include "zilibimage.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

using zitest::fill;
using zitest::libraryOf;
using zitest::pagePixel;
using zitest::sameLibrary;

// Fixture for comparing what ZI_ScaleAndDepthConv makes with images built by direct library calls.
// Handles come from page() and scaled(), expected images from library(), and both sides share the
// one library context of the instance.
class ScaleTest : public zitest::InstanceTest {
  protected:
    PxmContext* ctx() { return ZiFind<ZiInstance>(inst)->Context(); }
    ZI_Handle page(ZI_ImageType type, uint32_t w, uint32_t h) {
        const ZI_Handle image = makeImage(type, w, h);
        // An RGB24 pixel is filled plane by plane, so the pattern needs the 8 bits of one sample
        // and not the bits of the whole pixel. The other types have one sample, so the type's own
        // bit count serves.
        const uint32_t bits = type == ZI_TYPE_RGB24 ? 8 : ZiTypeBits(type);
        fill(image, [&](uint32_t x, uint32_t y, int p) { return pagePixel(x, y, p, bits); });
        return image;
    }
    ZI_Handle scaled(ZI_Handle image, uint32_t w, uint32_t h, ZI_ImageType type,
                     uint32_t options) {
        // Starts at 0 so that a failed call hands back 0. The EXPECT does not stop the test, so a
        // caller about to use the handle can check it with ASSERT_NE.
        ZI_Handle made = 0;
        EXPECT_EQ(ZI_ScaleAndDepthConv(inst, image, w, h, type, options, &made), ZI_OK);
        return made;
    }
    // The library image of a library call that makes one.
    pixr* library(const std::function<PxmError(pixr**)>& make) {
        pixr* out = nullptr;
        EXPECT_EQ(make(&out), PXM_OK);
        // Ownership passes to the fixture here: callers may use the returned image until the test
        // ends but must not destroy it.
        made.push_back(out);
        return out;
    }
    void TearDown() override {
        // Goes before the base TearDown because ctx() finds the context through inst, which has to
        // be alive still.
        for (pixr*& p : made) pxmDestroyImage(ctx(), &p);
        InstanceTest::TearDown();
    }
    // Library images to destroy at the end of the test. Images taken from a handle with
    // libraryOf() must not be put here, since they belong to their ZiImage.
    std::vector<pixr*> made;
};

// The grey reduction of a whole bilevel image to w x h.
pixr* reduceToGrey(PxmContext* ctx, pixr* source, int32_t sourceWidth, int32_t w, int32_t h) {
    PxmGreyReduceFilter* filter = nullptr;
    PxmGreyReducePlan* plan = nullptr;
    pixr* out = nullptr;
    // The filter depends only on the two widths; the height h comes in with the output image
    // below.
    EXPECT_EQ(pxmCreateGreyReduceFilter(ctx, w, sourceWidth, 4, 8, 3, &filter), PXM_OK);
    EXPECT_EQ(pxmCreateGreyReducePlan(ctx, filter, 0, w, w, source, &plan), PXM_OK);
    // The resolution is 300 in 16.16 fixed point, and the depth of 4 bits matches ZI_TYPE_GREY4.
    EXPECT_EQ(pxmCreateImage(ctx, w, h, 4, 300 * 65536, 300 * 65536, 32, &out), PXM_OK);
    EXPECT_EQ(pxmReduceToGrey(ctx, source, 0, filter, plan, out), PXM_OK);
    // The plan was built from the filter, so it is freed first. The output image outlives both and
    // belongs to the caller.
    pxmFreeGreyReducePlan(ctx, &plan);
    pxmFreeGreyReduceFilter(ctx, &filter);
    return out;
}

TEST_F(ScaleTest, TheRoadsOfABilevelPage) {
    const ZI_Handle bilevel = page(ZI_TYPE_BILEVEL, 1000, 800);
    // Borrowed from the handle and shared by all rows. This holds because each row asks for a new
    // image and so leaves the page as it is.
    pixr* source = libraryOf(bilevel);
    struct Case {
        const char* road;
        uint32_t w, h;
        ZI_ImageType type;
        uint32_t options;
        std::function<pixr*()> expected;
    } cases[] = {
        {"subsampling by 2", 500, 400, ZI_TYPE_BILEVEL, 0,
         [&] { return library([&](pixr** o) { return pxmSubsample(ctx(), source, 2, o); }); }},
        {"factors differ: rescale", 501, 400, ZI_TYPE_BILEVEL, 0,
         [&] { return library([&](pixr** o) { return pxmRescale(ctx(), source, 501, 400, o); }); }},
        {"replication by 4", 4000, 3200, ZI_TYPE_BILEVEL, 0,
         [&] { return library([&](pixr** o) { return pxmExpand(ctx(), source, 4, o); }); }},
        {"smooth: the scaling driver, nearest", 700, 300, ZI_TYPE_BILEVEL, 1,
         [&] {
             // The factors differ here too (1000 / 700 and 800 / 300), yet with option 1 the
             // expected road is the scaling driver and not pxmRescale as in the 501 x 400 row.
             return library([&](pixr** o) {
                 return pxmScaleToSize(ctx(), source, 700, 300, 0, PXM_SCALE_NEAREST, o);
             });
         }},
        {"scale to grey", 500, 400, ZI_TYPE_GREY4, 0,
         [&] {
             // reduceToGrey() does not register its result as library() does, so it is added to
             // the list by hand.
             pixr* out = reduceToGrey(ctx(), source, 1000, 500, 400);
             made.push_back(out);
             return out;
         }},
        {"scale to grey, then 4 to 8 bits", 500, 400, ZI_TYPE_GREY8, 0,
         [&] {
             // The 4-bit step between is needed only as input to the conversion, but it is kept
             // for TearDown like the final image.
             pixr* grey = reduceToGrey(ctx(), source, 1000, 500, 400);
             made.push_back(grey);
             return library([&](pixr** o) { return pxmConvertDepth(ctx(), grey, 8, 0, 1, o); });
         }},
        {"enlarged: resample, then convert", 2000, 1600, ZI_TYPE_GREY4, 0,
         [&] {
             // 2000 / 1000 and 1600 / 800 are both 2, so the resampling step is replication by 2
             // on the bilevel page; only then does the depth go to 4 bits.
             pixr* big = library([&](pixr** o) { return pxmExpand(ctx(), source, 2, o); });
             return library([&](pixr** o) { return pxmConvertDepth(ctx(), big, 4, 0, 1, o); });
         }},
    };
    // The expected image is built by calling c.expected() inside the loop, so a failing library
    // call is reported under the road being tested.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        const ZI_Handle out = scaled(bilevel, c.w, c.h, c.type, c.options);
        ASSERT_NE(out, 0u);
        EXPECT_EQ(ZI_GetImageType(inst, out), c.type);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), c.expected()));
        // A new image takes the source's resolution, whatever the library's.
        EXPECT_EQ(ZI_GetXResolution(inst, out), 300u);
        // Freed in each round so that the large results, up to 4000 x 3200, do not pile up.
        EXPECT_EQ(ZI_DestroyImage(inst, out), ZI_OK);
    }
}

TEST_F(ScaleTest, TheRoadsOfGreyAndColourPages) {
    const ZI_Handle grey = page(ZI_TYPE_GREY8, 1000, 800);
    pixr* g = libraryOf(grey);
    // A grey page binarized while enlarging by 3/2 and 2, else resampled
    // and converted.
    for (auto [w, h, enlargement] : {std::tuple{1500u, 1200u, 1}, {2000u, 1600u, 2}}) {
        SCOPED_TRACE(w);
        ZiImage* expected = nullptr;
        // The second argument is a code and not a factor: 1 stands for 3/2 (1000 x 800 to 1500 x
        // 1200), 2 for doubling, and 0, used further down, for no enlargement. The options value 7
        // goes to both calls so that they binarize alike.
        ASSERT_EQ(ZiImage::Find(grey)->Binarize(7, enlargement, &expected), ZI_OK);
        const ZI_Handle out = scaled(grey, w, h, ZI_TYPE_BILEVEL, 7);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), expected->Library()));
        // Binarize() hands out an object the test must destroy itself; library() does not know of
        // it.
        ZiOwnedObject::Destroy(expected);
    }
    {
        // Another size: resampled, then binarized at that size.
        const ZI_Handle out = scaled(grey, 1700, 1360, ZI_TYPE_BILEVEL, 7);
        // 1700 / 1000 is 1.7, neither 3/2 nor 2, so no enlargement code fits. The grey image
        // between is made with the same options, checked against the library, and then binarized
        // to give the expected page.
        const ZI_Handle big = scaled(grey, 1700, 1360, ZI_TYPE_GREY8, 7);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(big), library([&](pixr** o) {
                                    return pxmScaleToSize(ctx(), g, 1700, 1360, 0,
                                                          PXM_SCALE_INTERPOLATE, o);
                                })));
        ZiImage* expected = nullptr;
        ASSERT_EQ(ZiImage::Find(big)->Binarize(7, 0, &expected), ZI_OK);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), expected->Library()));
        ZiOwnedObject::Destroy(expected);
    }

    const ZI_Handle colour = page(ZI_TYPE_RGB24, 120, 90);
    pixr* c = libraryOf(colour);
    uint8_t levels[256];
    // Identity tables: each sample passes through the dither unchanged.
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
    {
        // Colour to 256 colours at a new size, fast: one ordered dither.
        PxmDitherTable* table = nullptr;
        // Six levels for each of red, green and blue give 6 x 6 x 6 = 216 colours, which fit in 8
        // bits.
        ASSERT_EQ(pxmCreateDitherTable(ctx(), 6, 6, 6, levels, levels, levels, &table), PXM_OK);
        pixr* expected = library([&](pixr** o) {
            return pxmCreateImage(ctx(), 60, 45, 8, 300 * 65536, 300 * 65536, 32, o);
        });
        // One call both scales and dithers: the source is 120 x 90 and the size is taken from the
        // 60 x 45 output, which therefore has to exist beforehand.
        ASSERT_EQ(pxmDitherColorTo8(ctx(), c, nullptr, 0, 0, table, expected), PXM_OK);
        pxmDestroyDitherTable(ctx(), &table);
        const ZI_Handle out = scaled(colour, 60, 45, ZI_TYPE_PALETTE8, 0);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), expected));
    }
    {
        // With the best quality: resampled, then diffused.
        const ZI_Handle out = scaled(colour, 60, 45, ZI_TYPE_PALETTE8, 3);
        const ZI_Handle small = scaled(colour, 60, 45, ZI_TYPE_RGB24, 3);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(small), library([&](pixr** o) {
                                    return pxmScaleToSize(ctx(), c, 60, 45, 0,
                                                          PXM_SCALE_INTERPOLATE, o);
                                })));
        // Starting from the already scaled image at its own size leaves only the colour reduction
        // to do, so the two calls together must equal the single one.
        const ZI_Handle expected = scaled(small, 60, 45, ZI_TYPE_PALETTE8, 3);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), libraryOf(expected)));
    }
    {
        // Colour to bilevel: grey first, then scaled and converted.
        const ZI_Handle out = scaled(colour, 240, 180, ZI_TYPE_BILEVEL, 0);
        // Made at the source size, so this step changes the type alone. Scaling the colours first
        // and reducing them to grey afterwards could round differently.
        const ZI_Handle grey8 = scaled(colour, 120, 90, ZI_TYPE_GREY8, 0);
        const ZI_Handle expected = scaled(grey8, 240, 180, ZI_TYPE_BILEVEL, 0);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), libraryOf(expected)));
    }
}

TEST_F(ScaleTest, InPlaceTheImageChangesButKeepsItsResolution) {
    const ZI_Handle grey = page(ZI_TYPE_GREY8, 64, 48);
    const ZI_Handle copy = scaled(grey, 64, 48, ZI_TYPE_GREY8, 0);
    EXPECT_TRUE(sameLibrary(ctx(), libraryOf(copy), libraryOf(grey)));
    // A null result pointer asks for the change in place. With size and type unchanged, the pixels
    // must stay as they were.
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, grey, 64, 48, ZI_TYPE_GREY8, 0, nullptr), ZI_OK);
    EXPECT_TRUE(sameLibrary(ctx(), libraryOf(copy), libraryOf(grey)));

    for (ZI_ImageType type : {ZI_TYPE_GREY8, ZI_TYPE_BILEVEL, ZI_TYPE_GREY4}) {
        SCOPED_TRACE(type);
        // The expected image is made from grey, which stays untouched through the loop, while copy
        // is the one changed in place.
        const ZI_Handle expected = scaled(grey, 128, 96, type, 1);
        ASSERT_EQ(ZI_ScaleAndDepthConv(inst, copy, 128, 96, type, 1, nullptr), ZI_OK);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(copy), libraryOf(expected)));
        // Doubling the pixels from 64 x 48 to 128 x 96 leaves the resolution at 300; only scaling
        // to a resolution sets a new one.
        EXPECT_EQ(ZI_GetXResolution(inst, copy), 300u);
        EXPECT_EQ(ZI_GetYResolution(inst, copy), 300u);
        ASSERT_EQ(ZI_ScaleAndDepthConv(inst, copy, 64, 48, ZI_TYPE_GREY8, 0, nullptr), ZI_OK);
        // The call before brings back size and type but not the grey levels lost on the way, above
        // all in the bilevel round. Copying grey over them gives the next type the same start.
        ZiImage::Find(copy)->BitBlt(nullptr, ZiImage::Find(grey), 0, 0, ZI_ROP_COPY);
    }
}

TEST_F(ScaleTest, MasksFollowTheImage) {
    const ZI_Handle colour = page(ZI_TYPE_RGB24, 40, 30);
    const ZI_Handle mask = makeImage(ZI_TYPE_BILEVEL, 40, 30);
    // The left half of the 40 columns is set. Scaled to 80 the edge moves from 20 to 40, so the
    // columns 10 and 70 probed below lie far from it, whatever way the mask is resampled.
    fill(mask, [](uint32_t x, uint32_t, int) { return x < 20 ? 1u : 0u; });
    ASSERT_EQ(ZI_AssignMask(inst, colour, mask), ZI_OK);
    for (auto [type, options] : {std::pair{ZI_TYPE_RGB24, 1u}, {ZI_TYPE_RGB24, 0u},
                                 {ZI_TYPE_PALETTE8, 0u}, {ZI_TYPE_GREY8, 3u}}) {
        SCOPED_TRACE(testing::Message() << type << " options " << options);
        const ZI_Handle out = scaled(colour, 80, 60, type, options);
        ASSERT_NE(out, 0u);
        ZI_Handle outMask = 0;
        ASSERT_EQ(ZI_GetMask(inst, out, &outMask), ZI_OK);
        ASSERT_NE(outMask, 0u);
        EXPECT_EQ(ZI_GetWidth(inst, outMask), 80u);
        EXPECT_EQ(ZI_GetHeight(inst, outMask), 60u);
        EXPECT_EQ(zitest::pixelAt(outMask, 10, 30), 1u);
        EXPECT_EQ(zitest::pixelAt(outMask, 70, 30), 0u);
    }
    // In place the mask is resampled with the image.
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, colour, 20, 15, ZI_TYPE_PALETTE4, 0, nullptr), ZI_OK);
    ZI_Handle held = 0;
    ASSERT_EQ(ZI_GetMask(inst, colour, &held), ZI_OK);
    EXPECT_EQ(ZI_GetWidth(inst, held), 20u);
    EXPECT_EQ(ZI_GetHeight(inst, held), 15u);
}

TEST_F(ScaleTest, ScalingToAResolution) {
    const ZI_Handle grey = page(ZI_TYPE_GREY8, 101, 60);
    ZiImage* image = ZiImage::Find(grey);
    ZiImage* out = nullptr;
    // A result pointer is given, so the source keeps its 101 x 60 pixels at 300 for the second
    // call.
    ASSERT_EQ(image->ScaleToResolution(200, 150, 1, &out), ZI_OK);
    // Rounded: 101 x 200 / 300 = 67.3, 60 x 150 / 300 = 30.
    EXPECT_EQ(out->Width(), 67u);
    EXPECT_EQ(out->Height(), 30u);
    EXPECT_EQ(out->XDpi(), 200u);
    EXPECT_EQ(out->YDpi(), 150u);
    ZiOwnedObject::Destroy(out);
    // Cleared so that the failing call below can be seen to hand out nothing.
    out = nullptr;
    // In place, so the image and its handle go on naming the same object: 101 x 600 / 300 = 202
    // columns, and here the resolution becomes 600.
    ASSERT_EQ(image->ScaleConvertToResolution(600, 600, ZI_TYPE_BILEVEL, 0, nullptr), ZI_OK);
    EXPECT_EQ(image->Width(), 202u);
    EXPECT_EQ(image->Type(), ZI_TYPE_BILEVEL);
    EXPECT_EQ(ZI_GetXResolution(inst, grey), 600u);

    ZiFind<ZiInstance>(inst)->ClearResult();
    // One zero is enough for a refusal, though the other resolution is valid.
    EXPECT_EQ(image->ScaleToResolution(0, 300, 0, &out), ZI_ERR_PROCESSING);
    EXPECT_EQ(out, nullptr);
    // A source resolution of 0 gives no ratio to scale by, so this is refused as well.
    const ZI_Handle unknown = makeImage(ZI_TYPE_GREY8, 8, 8, 0);
    ZiFind<ZiInstance>(inst)->ClearResult();
    EXPECT_EQ(ZiImage::Find(unknown)->ScaleToResolution(300, 300, 0, nullptr), ZI_ERR_PROCESSING);
}

// The colour rows of the type conversion: an ordered dither into the
// default palettes unless the best quality asks for diffusion.
TEST_F(ScaleTest, ColourToPalettesByDitherOrDiffusion) {
    const ZI_Handle colour = page(ZI_TYPE_RGB24, 70, 33);
    pixr* c = libraryOf(colour);
    uint8_t levels[256];
    for (int i = 0; i < 256; ++i) levels[i] = static_cast<uint8_t>(i);
    // Maps the 2 x 2 x 2 = 8 corners of the colour cube to entries of the 16-colour palette, as
    // the 4-bit dither yields cube cells and not palette indices.
    static constexpr uint8_t kCubeTo16[8] = {0, 12, 10, 14, 9, 13, 11, 15};
    for (ZI_ImageType type : {ZI_TYPE_PALETTE4, ZI_TYPE_PALETTE8}) {
        const uint32_t bits = ZiTypeBits(type), n = bits == 4 ? 2 : 6;
        SCOPED_TRACE(bits);
        PxmDitherTable* table = nullptr;
        ASSERT_EQ(pxmCreateDitherTable(ctx(), n, n, n, levels, levels, levels, &table), PXM_OK);
        pixr* dithered = library([&](pixr** o) {
            return pxmCreateImage(ctx(), 70, 33, int32_t(bits), 0, 0, 32, o);
        });
        ASSERT_EQ(bits == 4 ? pxmDitherColorTo4(ctx(), c, nullptr, 0, 0, table, kCubeTo16, 8,
                                                dithered)
                            : pxmDitherColorTo8(ctx(), c, nullptr, 0, 0, table, dithered),
                  PXM_OK);
        pxmDestroyDitherTable(ctx(), &table);
        // These options must all give the same dithered image; the conversion with option 3 below
        // is the one compared with diffusion.
        for (uint32_t options : {0u, 1u, 8u}) {
            const ZI_Handle out = scaled(colour, 70, 33, type, options);
            EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), dithered)) << options;
        }

        uint8_t palette[768];
        ZI_GetDefaultPalette(inst, bits, palette);
        PxmPalette record{static_cast<uint16_t>(1u << bits), 0, nullptr};
        std::vector<uint8_t> entries(4u << bits);
        // The default palette packs 3 bytes per colour, while the library's entries take 4. The
        // fourth byte stays 0 from the vector: 64 bytes for 16 colours, 1024 for 256.
        for (uint32_t i = 0; i < (1u << bits); ++i) std::memcpy(&entries[4 * i], palette + 3 * i, 3);
        // The record only points into the vector, so entries must live, and not be resized, until
        // the diffusion is done.
        record.entries = entries.data();
        uint8_t* inverse = nullptr;
        ASSERT_EQ(pxmCreateInverseColorMap(ctx(), &record, &inverse), PXM_OK);
        pixr* diffused = library([&](pixr** o) {
            return pxmFloydColorToPalette(ctx(), c, nullptr, levels, levels, levels, &record,
                                          inverse, 0, int32_t(bits), o);
        });
        pxmDestroyInverseColorMap(ctx(), &inverse);
        const ZI_Handle out = scaled(colour, 70, 33, type, 3);
        EXPECT_TRUE(sameLibrary(ctx(), libraryOf(out), diffused));
        uint8_t stored[768];
        ASSERT_EQ(ZI_GetPalette(inst, out, stored), ZI_OK);
        // Compares just the bytes in use, 48 for 4 bits and 768 for 8; the rest of stored is not
        // initialised by the test.
        EXPECT_EQ(std::memcmp(stored, palette, 3u << bits), 0);
    }
}

}  // namespace
