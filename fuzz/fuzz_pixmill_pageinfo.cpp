// Page information of the image library on pages drawn from the input:
// boxes, outlines, dashed and shaded areas with holes, at a resolution the
// input picks (low resolutions make small pages look like whole ones). Text
// lines, text frames and region statistics must succeed (or fail with the
// allocation the input arranged), keep the mask's border and padding clear,
// add to a given mask, leave nothing allocated, and the chaining of text
// lines over its grid must give what the plain list walk gives.
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "imginfo_internal.h"
#include "pxmtest.h"

namespace {

// Passed by reference through run and draw, so every read moves one shared position and the order
// of reads decides what each input byte means. Past the end byte() gives 0 and range() gives lo,
// so a short input still yields valid values.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // Needs hi >= lo. One byte reaches at most lo + 255, so range(1, 260) ends at 256.
    int range(int lo, int hi) { return lo + (int)(byte() % (uint32_t)(hi - lo + 1)); }
};

// Aborting, not returning an error, is what makes the fuzzer record the input as a failure.
[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "pixmill_pageinfo: %s\n", what);
    std::abort();
}
void expect(bool ok, const char* what) {
    if (!ok) fault(what);
}

// SET and CLEAR need no source, hence the null image. Coordinates go on unclipped, and draw relies
// on that.
void rect(PxmContext* ctx, pixr* img, int op, int x, int y, int w, int h) {
    pxmImageRasterop(ctx, 0, 0, nullptr, op, x, y, w, h, img);
}

// Shapes from the input until it runs out or 60 are drawn.
void draw(PxmContext* ctx, pixr* p, Reader& in) {
    const int W = p->width, H = p->height;
    for (int k = 0; k < 60 && in.n > 0; ++k) {
        const int kind = in.byte() % 5;
        const int x = in.range(0, W - 1), y = in.range(0, H - 1);
        // Position and size are drawn independently, so a shape may pass the edge: with W = 100, x
        // = 90 and w = 50 it would reach column 140.
        const int w = in.range(1, W), h = in.range(1, H);
        switch (kind) {
            case 0:  // solid box
                rect(ctx, p, PXM_ROP_SET, x, y, w, h);
                break;
            case 1: {  // outline
                // The border may be thicker than the box: y = 0, h = 1 and t = 4 start the bottom
                // bar at row -3.
                const int t = in.range(1, 4);
                rect(ctx, p, PXM_ROP_SET, x, y, w, t);
                rect(ctx, p, PXM_ROP_SET, x, y + h - t, w, t);
                rect(ctx, p, PXM_ROP_SET, x, y, t, h);
                rect(ctx, p, PXM_ROP_SET, x + w - t, y, t, h);
                break;
            }
            case 2: {  // dashed or shaded rows
                const int on = in.range(1, 8), off = in.range(1, 6), every = in.range(1, 3);
                // Odd rows start off / 2 further right (2 pixels for off = 5), which staggers the
                // dashes when every is odd. With every = 2 all rows share one parity and the
                // dashes line up.
                for (int r = y; r < y + h && r < H; r += every)
                    for (int c = x + (r & 1) * off / 2; c < x + w; c += on + off)
                        rect(ctx, p, PXM_ROP_SET, c, r, on, 1);
                break;
            }
            case 3:  // hole
                rect(ctx, p, PXM_ROP_CLEAR, x, y, w / 4 + 1, h / 4 + 1);
                break;
            default: {  // a row of letters
                const int lh = in.range(3, 30), lw = in.range(2, 14), gap = in.range(1, 8);
                // c / (lw + gap) grows by one per letter, so heights cycle through three sizes: lh
                // = 9 gives 9, 12 and 15.
                for (int c = x; c < x + w && c < W; c += lw + gap)
                    rect(ctx, p, PXM_ROP_SET, c, y, lw, lh + (c / (lw + gap)) % 3 * lh / 3);
                break;
            }
        }
    }
}

uint64_t count(PxmContext* ctx, const pixr* img) {
    uint64_t n = 0;
    expect(pxmCountSetPixels(ctx, img, &n) == PXM_OK, "count failed");
    return n;
}

void run(PxmContext* ctx, pxmtest::AllocStats& stats, Reader& in) {
    const int op = in.byte() % 3;
    const uint32_t dpi = (uint32_t)in.range(5, 120);
    const int W = in.range(1, 260), H = in.range(1, 200);
    // Bytes 230 to 255 arrange a failing allocation, and only then is a further byte read for its
    // number. 0 means none.
    const long failAt = in.byte() >= 230 ? in.range(1, 40) : 0;
    pixr* page = nullptr;
    if (pxmCreateImage(ctx, W, H, 1, dpi << 16, dpi << 16, 32, &page) != PXM_OK) return;
    draw(ctx, page, in);
    // Sorts the result of the call under test: true for the arranged failure, false for success,
    // abort for anything else. It disarms first, because the later comparison calls must succeed.
    // An armed call may also succeed, if it allocates too few times to reach the failure, and is
    // then checked in full.
    auto armed = [&](PxmError err) {
        stats.failAt = 0;
        if (failAt && (err == PXM_ERR_NO_MEMORY || err == PXM_ERR_CALLBACK_STOP)) return true;
        if (err != PXM_OK) {
            std::fprintf(stderr, "pixmill_pageinfo: operation %d failed with %d\n", op, err);
            std::abort();
        }
        return false;
    };
    if (op < 2) {
        auto mark = op == 0 ? pxmMarkTextLines : pxmMarkTextFrames;
        pixr* given = nullptr;
        pxmCreateImage(ctx, W, H, 1, 300, 300, 32, &given);
        // The corner pixel is a marker that has to survive the marking.
        if (given) pxmtest::setPixel(given, W - 1, H - 1, 1);
        pixr* mask = given;
        // The limit counts from the allocations already made: calls = 12 and failAt = 3 give 15.
        // Building the page and the given mask is therefore never made to fail.
        stats.failAt = failAt ? stats.calls + failAt : 0;
        PxmError err = mark(ctx, page, &mask);
        if (!armed(err) && mask) {
            expect(pxmtest::borderAndPaddingClear(mask), "mask border or padding set");
            if (given) expect(pxmtest::getPixel(mask, W - 1, H - 1) == 1, "given mask cleared");
            if (op == 0) {
                pixr* plain = nullptr;
                // This switch is global, so it is put back before the result is checked and before
                // the grid walk runs.
                pxm::imginfo::plainChainWalk = true;
                err = pxmMarkTextLines(ctx, page, &plain);
                pxm::imginfo::plainChainWalk = false;
                expect(err == PXM_OK, "plain walk failed");
                pixr* fresh = nullptr;
                expect(pxmMarkTextLines(ctx, page, &fresh) == PXM_OK, "second marking failed");
                expect(pxmtest::sameImage(plain, fresh), "grid walk differs from the plain walk");
                // The mask holds the given pixel as well as the boxes, so it can't have fewer set
                // pixels than a fresh one.
                expect(count(ctx, fresh) <= count(ctx, mask), "given mask lost boxes");
                pxmDestroyImage(ctx, &plain);
                pxmDestroyImage(ctx, &fresh);
            }
        }
        // Releases the given mask too, since mask started as that pointer; given must not be
        // destroyed separately. This also runs after an arranged failure.
        pxmDestroyImage(ctx, &mask);
    } else {
        pixr* img = nullptr;
        const int planes = in.byte() & 1 ? 3 : 1;
        if (pxmCreateImageEx(ctx, W, H, 8, 300 << 16, 300 << 16, 32, planes,
                             planes == 3 ? PXM_MODEL_RGB : PXM_MODEL_PLAIN, 0, &img) == PXM_OK) {
            for (int k = 0; k < planes; ++k) {
                pixr* pl = planes == 3 ? img->planes[k] : img;
                for (int y = 0; y < H; ++y)
                    for (int x = 0; x < W; ++x) pxmtest::setPixel(pl, x, y, in.byte());
            }
            PxmRegionStats* list = nullptr;
            const int conn = in.byte() & 1;
            stats.failAt = failAt ? stats.calls + failAt : 0;
            PxmError err =
                pxmMeasureRegionColors(ctx, page, img, conn, in.range(0, 4), in.range(0, 4), &list);
            if (!armed(err)) {
                for (const PxmRegionStats* r = list; r; r = r->next) {
                    // Region boxes are offset by 32 in both directions, so 32 is taken off before
                    // comparing with the page size.
                    expect(r->x >= 32 && r->y >= 32 && r->x - 32 + r->width <= W &&
                               r->y - 32 + r->height <= H,
                           "region box outside the mask");
                    // bottom is the last row without that offset: y = 32 and height = 10 give 9.
                    expect(r->bottom == r->y + r->height - 33, "region bottom");
                    // Run ends are inclusive and carry the same offset as the box, hence end < x +
                    // width.
                    for (const PxmRegionRun* c = r->runs; c; c = c->next)
                        expect(c->start >= r->x && c->end < r->x + r->width && c->start <= c->end,
                               "run outside its region");
                    // With a single plane there is one value per pixel, so the three means must
                    // agree.
                    if (planes == 1)
                        expect(r->mean0 == r->mean1 && r->mean1 == r->mean2, "grey means");
                }
            } else {
                expect(list == nullptr, "failed measurement wrote its list");
            }
            pxmFreeRegionStatsList(ctx, &list);
            pxmDestroyImage(ctx, &img);
        }
    }
    pxmDestroyImage(ctx, &page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pxmtest::progressGoOn();
    pxmtest::AllocStats stats;
    PxmContext* ctx = pxmtest::makeContext(stats);
    if (!ctx) return 0;
    Reader in{data, size};
    run(ctx, stats, in);
    pxmtest::destroyContext(ctx);
    // Checked only after the context is gone, so that its own blocks count as well.
    expect(stats.liveBlocks == 0, "blocks left allocated");
    return 0;
}
