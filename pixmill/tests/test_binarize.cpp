// Tiled binarization: evening out of tile thresholds, the binarizer's
// geometry, ink recovered from pages with ramped paper, strips against the
// whole-image call, short strips, and failures that leave the binarizer to
// Finish.
#include <pixmill/binarize.h>
#include <pixmill/expand.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/resconv.h>

#include <functional>
#include <iterator>
#include <vector>

#include "analysis_pages.h"
#include "kernel_internal.h"
#include "pages.h"
#include "pxmfixture.h"

namespace {

using pxmtest::getPixel;
using pxmtest::setPixel;

class BinarizeTest : public pxmtest::ContextTest {
  protected:
    void TearDown() override {
        for (pixr*& p : images_)
            if (p) pxmDestroyImage(ctx, &p);
        pxmtest::ContextTest::TearDown();
    }
    pixr* keep(pixr* p) {
        images_.push_back(p);
        return p;
    }
    pixr* create(int w, int h, int depth, uint32_t dpi) {
        pixr* p = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, depth, dpi << 16, dpi << 16, 32, &p), PXM_OK);
        return keep(p);
    }
    std::vector<pixr*> images_;
};

// ---- Evening out and filling ----

struct EvenCase {
    std::vector<int32_t> in;
    int32_t tolerance, depth;
    std::vector<int32_t> evened, filled;
};

TEST(BinarizeThresholds, EvenAndFill) {
    const std::vector<EvenCase> cases = {
        // A long group takes its mean; the tile that breaks it loses its
        // threshold and is filled with the carried value.
        {{100, 101, 99, 100, 180}, 16, 8, {100, 100, 100, 100, -1}, {100, 100, 100, 100, 100}},
        // No group of four: all lost, filled with half the range.
        {{100, 180, 100, 180}, 16, 8, {-1, -1, -1, -1}, {128, 128, 128, 128}},
        // A group reaching the last tile keeps its mean.
        {{50, 60, 55, 61, 58}, 16, 8, {56, 56, 56, 56, 56}, {56, 56, 56, 56, 56}},
        // A short group before a long one: the start and the tile after it go;
        // a leading gap takes the first threshold found.
        {{10, 200, 100, 100, 100, 100}, 16, 8, {-1, -1, 100, 100, 100, 100},
         {100, 100, 100, 100, 100, 100}},
        // Gaps between two values split at their middle.
        {{7, 7, 7, 7, 2, 12, 9, 9, 9, 9, 9, 9}, 1, 4, {7, 7, 7, 7, -1, -1, -1, 9, 9, 9, 9, 9},
         {7, 7, 7, 7, 7, 9, 9, 9, 9, 9, 9, 9}},
        // A short group at the end loses its tiles one by one but the last.
        {{7, 7, 7, 7, 2, 9, 9, 9}, 1, 4, {7, 7, 7, 7, -1, -1, -1, 9}, {7, 7, 7, 7, 7, 9, 9, 9}},
        // 4-bit tolerance is one level.
        {{8, 9, 8, 9, 11}, 1, 4, {8, 8, 8, 8, -1}, {8, 8, 8, 8, 8}},
    };
    for (const EvenCase& c : cases) {
        std::vector<int32_t> th = c.in;
        pxmEvenTileThresholds(th.data(), (int32_t)th.size(), c.tolerance);
        EXPECT_EQ(th, c.evened) << "first " << c.in[0];
        pxmFillTileThresholds(th.data(), (int32_t)th.size(), c.depth);
        EXPECT_EQ(th, c.filled) << "first " << c.in[0];
    }
}

// ---- Geometry ----

struct GeometryCase {
    uint32_t dpi;
    int32_t depth, mode, width, height;
    int32_t outW, outH, tile, enlargedTile, reduction, bufferRows, firstRun;
    bool table;
};

TEST_F(BinarizeTest, GeometryFollowsResolutionAndMode) {
    static const uint8_t tone[256] = {};
    const GeometryCase cases[] = {
        {150, 8, 0, 500, 70, 500, 70, 32, 32, 2, 384, 64, false},
        {200, 8, 0, 500, 70, 500, 70, 64, 64, 2, 384, 64, false},
        {300, 8, 2, 500, 70, 1000, 140, 64, 128, 4, 768, 128, false},
        // 4-bit, 200 dpi, 3/2: the enlargement table is made.
        {200, 4, 1, 1000, 64, 1500, 96, 64, 96, 2, 576, 96, true},
        {200, 8, 1, 1000, 64, 1500, 96, 64, 96, 2, 576, 96, false},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, depth " << c.depth << ", mode " << c.mode);
        pixr* out = nullptr;
        PxmBinarizer* b = nullptr;
        ASSERT_EQ(pxmBinarizeStart(ctx, c.width, c.height, c.depth, c.dpi << 16, c.mode, tone, 1,
                                   1, 0, &out, &b),
                  PXM_OK);
        EXPECT_EQ(b->outputWidth, c.outW);
        EXPECT_EQ(b->outputHeight, c.outH);
        EXPECT_EQ(out->width, c.outW);
        EXPECT_EQ(out->height, c.outH);
        EXPECT_EQ(out->xRes, c.dpi << 16);
        EXPECT_EQ(b->tileWidth, c.tile);
        EXPECT_EQ(b->enlargedTileWidth, c.enlargedTile);
        EXPECT_EQ(b->pictureReduction, c.reduction);
        EXPECT_EQ(b->bufferRows, c.bufferRows);
        EXPECT_EQ(b->firstRunRows, c.firstRun);
        EXPECT_EQ(b->enlargementTable != nullptr, c.table);
        EXPECT_EQ(b->enlargedStrip != nullptr, c.mode != 0);
        if (c.table) {
            uint32_t* ref = nullptr;
            ASSERT_EQ(pxmBuildExpandThreeHalvesTable4(&ref, 4), PXM_OK);
            EXPECT_TRUE(std::equal(ref, ref + 256, b->enlargementTable));
            pxmFreeExpandTable(&ref);
        }
        // One strip of the page's height composes all of it.
        pixr* s = create(c.width, c.height, c.depth, c.dpi);
        EXPECT_EQ(pxmBinarizeStrip(ctx, b, s), PXM_OK);
        EXPECT_EQ(b->rowsWritten, c.outH);
        EXPECT_EQ(pxmBinarizeFinish(ctx, &b), PXM_OK);
        EXPECT_EQ(b, nullptr);
        pxmDestroyImage(ctx, &out);
    }
}

// ---- Pages with ramped paper ----

// The standard page's text in ink 30 on paper ramping from 120 at the left
// to 240 at the right, w x h from its top-left corner, with a patch of
// halftone dots (ink on the local paper) where the text is cleared.
constexpr pxmtest::Patch kPatch{500, 700, 400, 300};

bool inPatch(int x, int y) {
    return x >= kPatch.x && x < kPatch.x + kPatch.width && y >= kPatch.y &&
           y < kPatch.y + kPatch.height;
}

bool truthAt(int x, int y) {
    const pxmtest::RawPage& text = pxmtest::bilevelPage();
    const uint32_t* row = text.origin() + (size_t)y * (text.bytesPerLine / 4);
    return (row[x >> 5] >> (31 - (x & 31))) & 1;
}

int paperAt(int x, int w) {
    return 120 + (120 * x) / (w - 1);
}

pixr* rampPage(PxmContext* ctx, int w, int h, uint32_t dpi, int depth) {
    pixr* img = nullptr;
    if (pxmCreateImage(ctx, w, h, depth, dpi << 16, dpi << 16, 32, &img)) return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = truthAt(x, y) ? 30 : paperAt(x, w);
            if (inPatch(x, y)) {
                const double r = 1.0 + 0.8 * (x - kPatch.x) / kPatch.width;
                const double dx = (x - kPatch.x) % 4 - 1.5, dy = (y - kPatch.y) % 4 - 1.5;
                v = dx * dx + dy * dy <= r * r ? 30 : paperAt(x, w);
            }
            setPixel(img, x, y, depth == 8 ? (uint32_t)v : (uint32_t)v >> 4);
        }
    return img;
}

// Identity tone tables of both depths.
struct Tones {
    uint8_t t8[256], t4[16];
    Tones() {
        for (int i = 0; i < 256; ++i) t8[i] = (uint8_t)i;
        for (int i = 0; i < 16; ++i) t4[i] = (uint8_t)(i * 17);
    }
    const uint8_t* of(int depth) const { return depth == 8 ? t8 : t4; }
};
const Tones kTones;

struct Agreement {
    long agree = 0, total = 0, falseSet = 0, patchSet = 0;
};

Agreement agreement(const pixr* out, int w, int h) {
    Agreement a;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool got = getPixel(out, x, y) != 0;
            if (inPatch(x, y)) {
                a.patchSet += got;
                continue;
            }
            const bool want = truthAt(x, y);
            ++a.total;
            a.agree += got == want;
            a.falseSet += got && !want;
        }
    return a;
}

bool sameArea(const pixr* a, const pixr* b) {
    if (a->width != b->width || a->height != b->height) return false;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (getPixel(a, x, y) != getPixel(b, x, y)) return false;
    return true;
}

struct PageCase {
    uint32_t dpi;
    int32_t flagB;
};

TEST_F(BinarizeTest, RecoversInkOnRampedPaper) {
    const int w = 1700, h = 1400;
    for (const PageCase c : {PageCase{200, 0}, PageCase{300, 0}, PageCase{200, 1},
                             PageCase{300, 1}}) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, flag B " << c.flagB);
        pixr* page = keep(rampPage(ctx, w, h, c.dpi, 8));
        ASSERT_NE(page, nullptr);
        pixr* out = nullptr;
        ASSERT_EQ(pxmBinarizeImage(ctx, page, 0, kTones.t8, 1, c.flagB, 0, &out), PXM_OK);
        keep(out);
        const Agreement a = agreement(out, w, h);
        EXPECT_GE(a.agree * 100, a.total * 99) << a.agree << " of " << a.total;
        // Paper is never set: what disagrees lies on stroke edges.
        EXPECT_LE(a.falseSet * 1000, a.total) << a.falseSet;
        // The patch is not lost, thresholded or diffused.
        const long area = (long)kPatch.width * kPatch.height;
        EXPECT_GT(a.patchSet * 10, area) << a.patchSet;
    }
}

// With flag B the patch is diffused: it differs from the thresholded one
// while the text outside stays the same.
TEST_F(BinarizeTest, DiffusesPicturePatch) {
    const int w = 1700, h = 1400;
    pixr* page = keep(rampPage(ctx, w, h, 300, 8));
    ASSERT_NE(page, nullptr);
    pixr *plain = nullptr, *diffused = nullptr;
    ASSERT_EQ(pxmBinarizeImage(ctx, page, 0, kTones.t8, 1, 0, 0, &plain), PXM_OK);
    keep(plain);
    ASSERT_EQ(pxmBinarizeImage(ctx, page, 0, kTones.t8, 1, 1, 0, &diffused), PXM_OK);
    keep(diffused);
    long inside = 0, outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool d = getPixel(plain, x, y) != getPixel(diffused, x, y);
            // Regions are found on whole blocks: allow a margin round the patch.
            const bool near = x >= kPatch.x - 64 && x < kPatch.x + kPatch.width + 64 &&
                              y >= kPatch.y - 64 && y < kPatch.y + kPatch.height + 64;
            if (inPatch(x, y))
                inside += d;
            else if (!near)
                outside += d;
        }
    EXPECT_GT(inside * 10, (long)kPatch.width * kPatch.height) << inside;
    EXPECT_EQ(outside, 0);
}

// ---- Strips against the whole image ----

// Runs the page through a binarizer in strips of the given heights.
PxmError runStrips(PxmContext* ctx, pixr* page, const std::vector<int>& heights, int mode,
                   int a, int bflag, int c, pixr** out) {
    PxmBinarizer* b = nullptr;
    PxmError err = pxmBinarizeStart(ctx, page->width, page->height, page->depth, page->yRes, mode,
                                    kTones.of(page->depth), a, bflag, c, out, &b);
    if (err) return err;
    int y = 0;
    for (int rows : heights) {
        pixr* s = nullptr;
        err = pxmCreateImage(ctx, page->width, rows, page->depth, page->xRes, page->yRes, 32, &s);
        if (!err)
            err = pxmImageRasterop(ctx, 0, y, page, PXM_ROP_SRC, 0, 0, page->width, rows, s);
        if (!err) err = pxmBinarizeStrip(ctx, b, s);
        pxmDestroyImage(ctx, &s);
        if (err) break;
        y += rows;
    }
    PxmError done = pxmBinarizeFinish(ctx, &b);
    return err ? err : done;
}

struct StripCase {
    int depth, mode, a, b, c;
    uint32_t dpi;
};

// 64-row strips (the last one shorter) give exactly the whole-image result,
// across depths, enlargements and the three ways of composing.
TEST_F(BinarizeTest, SixtyFourRowStripsMatchWholeImage) {
    const StripCase cases[] = {
        {8, 0, 1, 0, 0, 300}, {8, 0, 1, 0, 1, 200}, {8, 0, 1, 1, 1, 300}, {8, 0, 0, 1, 0, 300},
        {8, 1, 1, 1, 0, 200}, {8, 2, 0, 1, 0, 150}, {4, 0, 1, 0, 0, 300}, {4, 1, 1, 1, 1, 200},
        {4, 2, 0, 1, 0, 300},
    };
    // 7 strips of 64 and one of 20: composition at 384 rows and at the end.
    const int w = 1000, h = 7 * 64 + 20;
    for (const StripCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " mode " << c.mode << " flags "
                                        << c.a << c.b << c.c << " " << c.dpi << " dpi");
        // Rows 600 on of a taller page, so that the patch lies in it.
        pixr* page = keep(rampPage(ctx, w, 600 + h, c.dpi, c.depth));
        pixr* moved = create(w, h, c.depth, c.dpi);
        ASSERT_EQ(pxmImageRasterop(ctx, 0, 600, page, PXM_ROP_SRC, 0, 0, w, h, moved), PXM_OK);
        pixr *whole = nullptr, *strips = nullptr;
        ASSERT_EQ(pxmBinarizeImage(ctx, moved, c.mode, kTones.of(c.depth), c.a, c.b, c.c, &whole),
                  PXM_OK);
        keep(whole);
        std::vector<int> heights(7, 64);
        heights.push_back(20);
        ASSERT_EQ(runStrips(ctx, moved, heights, c.mode, c.a, c.b, c.c, &strips), PXM_OK);
        keep(strips);
        EXPECT_TRUE(sameArea(whole, strips));
        uint64_t set = 0;
        for (int y = 0; y < whole->height; y += 3)
            for (int x = 0; x < whole->width; x += 3) set += getPixel(whole, x, y);
        EXPECT_GT(set, 0u);
    }
}

// The vector and word forms of the kernels binarization spends its time in
// (reductions, edge estimate, tile thresholding, nearest-value fill,
// stretched threshold maps) give the same pages: windows of a ramped page
// 1 to 97 pixels wide from an even and an odd column, at resolutions with
// 32- and 64-column tiles, reductions by 2, 3 and 4, tiled in its three
// ways of composing and with specks removed, adaptive whole and in strips.
TEST_F(BinarizeTest, VectorAndWordFormsGiveTheSamePages) {
    const int h = 150;
    for (uint32_t dpi : {150u, 200u, 300u}) {
        pixr* page = keep(rampPage(ctx, 200, h, dpi, 8));
        for (int w = 1; w <= 97; ++w)
            for (int x0 : {40, 77}) {
                SCOPED_TRACE(testing::Message() << dpi << " dpi, width " << w << " from " << x0);
                pixr* img = create(w, h, 8, dpi);
                ASSERT_EQ(pxmImageRasterop(ctx, x0, 0, page, PXM_ROP_SRC, 0, 0, w, h, img), PXM_OK);
                using Run = std::function<PxmError(pixr**)>;
                const Run runs[] = {
                    [&](pixr** o) { return pxmBinarizeImage(ctx, img, 0, kTones.t8, 1, 0, 0, o); },
                    [&](pixr** o) { return pxmBinarizeImage(ctx, img, 0, kTones.t8, 1, 1, 0, o); },
                    [&](pixr** o) { return pxmBinarizeImage(ctx, img, 0, kTones.t8, 1, 0, 1, o); },
                    [&](pixr** o) { return pxmBinarizeImage(ctx, img, 0, kTones.t8, 0, 1, 0, o); },
                    [&](pixr** o) { return pxmBinarizeAdaptive(ctx, img, 0, 40, o); },
                    [&](pixr** o) {
                        PxmAdaptiveBinarizer* b = nullptr;
                        PxmError err =
                            pxmBinarizeAdaptiveStart(ctx, w, h, 8, dpi << 16, 0, 40, o, &b);
                        for (int y = 0; !err && y < h; y += 50) {
                            pixr* s = nullptr;
                            err = pxmCreateImage(ctx, w, 50, 8, dpi << 16, dpi << 16, 32, &s);
                            if (!err)
                                err = pxmImageRasterop(ctx, 0, y, img, PXM_ROP_SRC, 0, 0, w, 50, s);
                            if (!err) err = pxmBinarizeAdaptiveStrip(ctx, b, s, nullptr);
                            pxmDestroyImage(ctx, &s);
                        }
                        if (b) pxmBinarizeAdaptiveFinish(ctx, &b);
                        return err;
                    },
                };
                for (size_t r = 0; r < std::size(runs); ++r) {
                    pixr* outs[2] = {};
                    PxmError errs[2] = {};
                    for (bool simd : {false, true}) {
                        pxm::kernelSimd = simd;
                        errs[simd] = runs[r](&outs[simd]);
                        keep(outs[simd]);
                    }
                    pxm::kernelSimd = true;
                    ASSERT_EQ(errs[0], errs[1]) << "run " << r;
                    if (errs[0] == PXM_OK) {
                        EXPECT_TRUE(sameArea(outs[0], outs[1])) << "run " << r;
                    }
                }
            }
    }
}

// A short strip before the page end composes only the rows it brought:
// the rows after it are composed by the strips that follow, where they
// belong.
TEST_F(BinarizeTest, ShortStripBeforeEndComposesItsRows) {
    const int w = 700, h = 64 + 10 + 64;
    pixr* page = keep(rampPage(ctx, w, h, 300, 8));
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        pixr* out = nullptr;
        ASSERT_EQ(runStrips(ctx, page, {64, 10, 64}, mode, 1, 0, 0, &out), PXM_OK);
        keep(out);
        // Thresholded tiles depend on their own strip only: each part equals
        // the binarization of its rows alone.
        int y = 0;
        for (int rows : {74, 64}) {
            pixr* part = create(w, rows, 8, 300);
            ASSERT_EQ(pxmImageRasterop(ctx, 0, y, page, PXM_ROP_SRC, 0, 0, w, rows, part), PXM_OK);
            pixr* alone = nullptr;
            const std::vector<int> split = rows == 74 ? std::vector<int>{64, 10} : std::vector<int>{64};
            ASSERT_EQ(runStrips(ctx, part, split, mode, 1, 0, 0, &alone), PXM_OK);
            keep(alone);
            const int ey = mode ? 3 * y / 2 : y;
            bool same = true;
            for (int r = 0; r < alone->height && same; ++r)
                for (int x = 0; x < alone->width && same; ++x)
                    same = getPixel(alone, x, r) == getPixel(out, x, ey + r);
            EXPECT_TRUE(same) << "rows from " << y;
            y += rows;
        }
    }
}

// ---- Refusals and failures ----

TEST_F(BinarizeTest, StartRefusals) {
    pixr* out = nullptr;
    PxmBinarizer* b = nullptr;
    const uint8_t* t = kTones.t8;
    EXPECT_EQ(pxmBinarizeStart(ctx, 100, 64, 8, 300u << 16, 3, t, 1, 0, 0, &out, &b),
              PXM_ERR_MODE_RANGE);
    EXPECT_EQ(pxmBinarizeStart(ctx, 100, 64, 2, 300u << 16, 0, t, 1, 0, 0, &out, &b), 1001);
    EXPECT_EQ(pxmBinarizeStart(ctx, 100, 64, 8, 300u << 16, 0, nullptr, 0, 0, 0, &out, &b),
              PXM_ERR_NULL_POINTER);
    // A caller's output must be bilevel and of the enlarged size.
    for (auto [w, h, d] : {std::tuple{150, 96, 8}, std::tuple{149, 96, 1}, std::tuple{150, 95, 1}}) {
        pixr* given = create(w, h, d, 300);
        pixr* held = given;
        EXPECT_EQ(pxmBinarizeStart(ctx, 100, 64, 8, 300u << 16, 1, t, 1, 0, 0, &held, &b),
                  d == 1 ? PXM_ERR_OUTPUT_MISMATCH : PXM_ERR_DEPTH_NOT_ALLOWED);
        EXPECT_EQ(held, given);
    }
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(b, nullptr);
    // A fitting one is used.
    pixr* given = create(150, 96, 1, 300);
    pixr* held = given;
    ASSERT_EQ(pxmBinarizeStart(ctx, 100, 64, 8, 300u << 16, 1, t, 1, 0, 0, &held, &b), PXM_OK);
    EXPECT_EQ(b->output, given);
    EXPECT_EQ(pxmBinarizeFinish(ctx, &b), PXM_OK);
    EXPECT_EQ(pxmBinarizeFinish(ctx, &b), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmBinarizeFinish(ctx, nullptr), PXM_ERR_NULL_POINTER);

    pixr* page = create(100, 64, 8, 300);
    pixr* o = nullptr;
    EXPECT_EQ(pxmBinarizeImage(ctx, page, 0, t, 1, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
    o = page;
    EXPECT_EQ(pxmBinarizeImage(ctx, page, 0, t, 1, 0, 0, &o), PXM_ERR_OUTPUT_SET);
    o = nullptr;
    pixr* bilevel = create(100, 64, 1, 300);
    EXPECT_EQ(pxmBinarizeImage(ctx, bilevel, 0, t, 1, 0, 0, &o), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(o, nullptr);
}

// A strip that fails leaves the binarizer valid and marked failed: later
// strips are refused and Finish frees it (the fixture counts the blocks).
TEST_F(BinarizeTest, FailingStripLeavesBinarizerToFinish) {
    struct Bad {
        const char* what;
        int w, rows, depth;
        PxmError code;
    };
    const Bad bads[] = {
        {"narrower", 99, 64, 8, PXM_ERR_STRIP},
        {"other depth", 100, 64, 4, PXM_ERR_DEPTH_NOT_ALLOWED},
        {"too many rows", 100, 385, 8, PXM_ERR_STRIP},
        {"beyond the page", 100, 200, 8, PXM_ERR_STRIP},
    };
    for (const Bad& bad : bads) {
        SCOPED_TRACE(bad.what);
        pixr* out = nullptr;
        PxmBinarizer* b = nullptr;
        ASSERT_EQ(pxmBinarizeStart(ctx, 100, 128, 8, 300u << 16, 0, kTones.t8, 0, 1, 0, &out, &b),
                  PXM_OK);
        keep(out);
        pixr* good = create(100, 64, 8, 300);
        ASSERT_EQ(pxmBinarizeStrip(ctx, b, good), PXM_OK);
        pixr* s = create(bad.w, bad.rows, bad.depth, 300);
        EXPECT_EQ(pxmBinarizeStrip(ctx, b, s), bad.code);
        EXPECT_TRUE(b->failed);
        EXPECT_EQ(pxmBinarizeStrip(ctx, b, good), PXM_ERR_STRIP);
        EXPECT_EQ(pxmBinarizeFinish(ctx, &b), PXM_OK);
        EXPECT_EQ(b, nullptr);
    }
}

// Stopped by the progress poll inside the diffusion run: the binarizer
// stays for Finish, which ends the run.
TEST_F(BinarizeTest, CancelledDiffusionLeavesBinarizerToFinish) {
    pixr* page = keep(rampPage(ctx, 600, 200, 300, 8));
    for (long after : {10L, 100L}) {
        pixr* out = nullptr;
        pxmtest::progressStopAfter(after);
        EXPECT_EQ(runStrips(ctx, page, {64, 64, 64, 8}, 0, 0, 1, 0, &out), PXM_ERR_CANCELLED);
        pxmtest::progressGoOn();
        keep(out);
        pixr* o = nullptr;
        pxmtest::progressStopAfter(after);
        EXPECT_EQ(pxmBinarizeImage(ctx, page, 0, kTones.t8, 0, 1, 0, &o), PXM_ERR_CANCELLED);
        pxmtest::progressGoOn();
        EXPECT_EQ(o, nullptr);
    }
}

TEST_F(BinarizeTest, AllocationFailuresLeaveNothing) {
    pixr* page = keep(rampPage(ctx, 300, 100, 200, 4));
    for (const auto& flags : {std::tuple{1, 1, 1, 1}, std::tuple{2, 0, 1, 0}}) {
        const auto [mode, a, bflag, c] = flags;
        pixr* out = nullptr;
        const std::string fault = pxmtest::injectFailures(
            stats,
            [&, mode = mode, a = a, bflag = bflag, c = c] {
                return pxmBinarizeImage(ctx, page, mode, kTones.t4, a, bflag, c, &out);
            },
            [&] { pxmDestroyImage(ctx, &out); });
        EXPECT_EQ(fault, "");
    }
}

}  // namespace

// ---- Adaptive binarization ----

namespace {

TEST_F(BinarizeTest, AdaptiveRecoversInkOnRampedPaper) {
    const int w = 1700, h = 1400;
    for (uint32_t dpi : {200u, 300u}) {
        SCOPED_TRACE(dpi);
        pixr* page = keep(rampPage(ctx, w, h, dpi, 8));
        pixr* out = nullptr;
        ASSERT_EQ(pxmBinarizeAdaptive(ctx, page, 0, 40, &out), PXM_OK);
        keep(out);
        ASSERT_EQ(out->width, w);
        const Agreement a = agreement(out, w, h);
        EXPECT_GE(a.agree * 100, a.total * 99) << a.agree << " of " << a.total;
        EXPECT_LE(a.falseSet * 1000, a.total) << a.falseSet;
    }
}

// Without any area of high contrast the map holds zeros: only level 0 is
// set. Enlargement gives the enlarged size.
TEST_F(BinarizeTest, AdaptiveFlatPageSetsOnlyLevelZero) {
    for (uint32_t dpi : {100u, 200u, 300u, 301u}) {
        SCOPED_TRACE(dpi);
        pixr* page = create(120, 90, 8, dpi);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 120; ++x) setPixel(page, x, y, (uint32_t)((x + y) % 4 ? 9 : 0));
        for (int mode : {0, 1, 2}) {
            pixr* out = nullptr;
            ASSERT_EQ(pxmBinarizeAdaptive(ctx, page, mode, 20, &out), PXM_OK);
            keep(out);
            const int f = mode == 0 ? 2 : mode == 1 ? 3 : 4;  // enlarged = n * f / 2
            ASSERT_EQ(out->width, 120 * f / 2);
            ASSERT_EQ(out->height, 90 * f / 2);
            if (mode == 0) {
                bool ok = true;
                for (int y = 0; y < 90 && ok; ++y)
                    for (int x = 0; x < 120 && ok; ++x)
                        ok = getPixel(out, x, y) == (getPixel(page, x, y) == 0 ? 1u : 0u);
                EXPECT_TRUE(ok);
            }
        }
    }
}

TEST_F(BinarizeTest, AdaptiveRefusals) {
    pixr* page = create(100, 64, 8, 300);
    pixr* o = nullptr;
    EXPECT_EQ(pxmBinarizeAdaptive(ctx, page, 0, 40, nullptr), PXM_ERR_NULL_POINTER);
    o = page;
    EXPECT_EQ(pxmBinarizeAdaptive(ctx, page, 0, 40, &o), PXM_ERR_OUTPUT_SET);
    o = nullptr;
    EXPECT_EQ(pxmBinarizeAdaptive(ctx, page, 3, 40, &o), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmBinarizeAdaptive(ctx, page, 0, 256, &o), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmBinarizeAdaptive(ctx, create(100, 64, 4, 300), 0, 4, &o),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(o, nullptr);
    pixr* ramp = keep(rampPage(ctx, 300, 200, 200, 8));
    const std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmBinarizeAdaptive(ctx, ramp, 1, 40, &o); },
        [&] { pxmDestroyImage(ctx, &o); });
    EXPECT_EQ(fault, "");
}

}  // namespace

namespace {

// Runs the page through an adaptive binarizer in strips of `rows`.
PxmError runAdaptive(PxmContext* ctx, pixr* page, int rows, int mode, int limit, pixr** out) {
    const bool created = *out == nullptr;
    PxmAdaptiveBinarizer* b = nullptr;
    PxmError err = pxmBinarizeAdaptiveStart(ctx, page->width, page->height, page->depth,
                                            page->yRes, mode, limit, out, &b);
    if (err) return err;
    for (int y = 0; !err && y < page->height; y += rows) {
        const int r = std::min(rows, page->height - y);
        pixr* s = nullptr;
        err = pxmCreateImage(ctx, page->width, r, page->depth, page->xRes, page->yRes, 32, &s);
        if (!err) err = pxmImageRasterop(ctx, 0, y, page, PXM_ROP_SRC, 0, 0, page->width, r, s);
        PxmRect where{};
        if (!err) err = pxmBinarizeAdaptiveStrip(ctx, b, s, &where);
        if (!err && (where.y != (mode ? y * (mode + 2) / 2 : y) || where.width != (*out)->width))
            err = PXM_ERR_BAD_ARG;
        pxmDestroyImage(ctx, &s);
    }
    PxmError done = pxmBinarizeAdaptiveFinish(ctx, &b);
    if (err && created) pxmDestroyImage(ctx, out);
    return err ? err : done;
}

TEST_F(BinarizeTest, AdaptiveStripsRecoverInk) {
    const int w = 1700, h = 1400;
    for (uint32_t dpi : {200u, 300u}) {
        SCOPED_TRACE(dpi);
        pixr* page = keep(rampPage(ctx, w, h, dpi, 8));
        pixr* out = nullptr;
        ASSERT_EQ(runAdaptive(ctx, page, 128, 0, 40, &out), PXM_OK);
        keep(out);
        const Agreement a = agreement(out, w, h);
        EXPECT_GE(a.agree * 100, a.total * 99) << a.agree << " of " << a.total;
        EXPECT_LE(a.falseSet * 1000, a.total) << a.falseSet;
    }
}

// The last map row carries into the next strip: a mark at the bottom of the
// first strip gives the flat second strip a threshold above its level.
TEST_F(BinarizeTest, AdaptiveStripCarriesMapRow) {
    pixr* page = create(200, 128, 8, 100);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 200; ++x) setPixel(page, x, y, 120);
    for (int y = 52; y < 64; ++y)
        for (int x = 40; x < 52; ++x) setPixel(page, x, y, (x + y) % 2 ? 10 : 230);
    pixr* out = nullptr;
    ASSERT_EQ(runAdaptive(ctx, page, 64, 0, 40, &out), PXM_OK);
    keep(out);
    EXPECT_EQ(getPixel(out, 45, 64), 1u);
    EXPECT_EQ(getPixel(out, 45, 127), 1u);
    // Each strip alone: the second one has no threshold and stays clear.
    pixr* lower = create(200, 64, 8, 100);
    ASSERT_EQ(pxmImageRasterop(ctx, 0, 64, page, PXM_ROP_SRC, 0, 0, 200, 64, lower), PXM_OK);
    pixr* alone = nullptr;
    ASSERT_EQ(runAdaptive(ctx, lower, 64, 0, 40, &alone), PXM_OK);
    keep(alone);
    EXPECT_EQ(getPixel(alone, 45, 0), 0u);
}

TEST_F(BinarizeTest, AdaptiveStripFailures) {
    pixr* out = nullptr;
    PxmAdaptiveBinarizer* b = nullptr;
    EXPECT_EQ(pxmBinarizeAdaptiveStart(ctx, 100, 64, 8, 300u << 16, 3, 40, &out, &b),
              PXM_ERR_MODE_RANGE);
    EXPECT_EQ(pxmBinarizeAdaptiveStart(ctx, 100, 64, 2, 300u << 16, 0, 40, &out, &b), 1001);
    EXPECT_EQ(b, nullptr);
    struct Bad {
        int depth, sw, sd, rows;
        PxmError code;
    };
    for (const Bad bad : {Bad{4, 100, 4, 64, 1001}, Bad{8, 100, 4, 64, 1001},
                          Bad{8, 99, 8, 64, PXM_ERR_STRIP}, Bad{8, 100, 8, 65, PXM_ERR_STRIP}}) {
        out = nullptr;
        ASSERT_EQ(pxmBinarizeAdaptiveStart(ctx, 100, 64, bad.depth, 300u << 16, 0, 40, &out, &b),
                  PXM_OK);
        keep(out);
        EXPECT_EQ(pxmBinarizeAdaptiveStrip(ctx, b, create(bad.sw, bad.rows, bad.sd, 300), nullptr),
                  bad.code);
        EXPECT_TRUE(b->failed);
        EXPECT_EQ(pxmBinarizeAdaptiveStrip(ctx, b, create(100, 8, 8, 300), nullptr), PXM_ERR_STRIP);
        EXPECT_EQ(pxmBinarizeAdaptiveFinish(ctx, &b), PXM_OK);
        EXPECT_EQ(b, nullptr);
    }
    // Failing allocations anywhere in the strips leave nothing behind.
    pixr* ramp = keep(rampPage(ctx, 300, 150, 200, 8));
    pixr* o = nullptr;
    const std::string fault = pxmtest::injectFailures(
        stats, [&] { return runAdaptive(ctx, ramp, 64, 1, 40, &o); },
        [&] { pxmDestroyImage(ctx, &o); });
    EXPECT_EQ(fault, "");
}

}  // namespace
