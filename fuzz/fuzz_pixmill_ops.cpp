// Image-level entries of the image library against the test support's
// reference models. The input decides an operation, the geometry of its
// images, their pixels, the operation's arguments, the kind of output (new,
// reused smaller or larger, in place) and an allocation that fails. A result
// that differs from the model, a border or row padding left dirty, a source
// that changed or a block left allocated aborts.
#include <pixmill/fill.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/strel.h>
#include <pixmill/thrshold.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "models.h"
#include "morph_ref.h"
#include "pxmtest.h"

namespace {

using pxmmodel::Plane;

// The single source of every decision and pixel. Once the input is used up it yields zeros, so any
// length is a valid case and range then gives its lower bound. The order of reads is the input
// format: a new read shifts the meaning of all bytes after it, and stored inputs then describe
// other cases.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // lo .. hi inclusive.
    int range(int lo, int hi) { return lo + (int)(byte() % (uint32_t)(hi - lo + 1)); }
    bool flag() { return byte() & 1; }
};

// Aborting is how a mismatch becomes a finding for the fuzzer; the message goes out first because
// nothing runs afterwards.
[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "pixmill_ops: %s\n", what);
    std::abort();
}
void expect(bool ok, const char* what) {
    if (!ok) fault(what);
}

constexpr int kDepths[4] = {1, 2, 4, 8};

// An image whose pixels come from the input (repeated when it runs out).
struct Images {
    PxmContext* ctx;
    // A reference, not a copy: pixels and the caller's later decisions advance the same stream.
    Reader& in;
    // Every image listed here is destroyed once, when run returns by whatever path. An output that
    // the library created must be added, or it stays allocated; one that was passed in is already
    // listed, and adding it again would destroy it twice.
    std::vector<pixr*> made;
    ~Images() {
        for (pixr*& p : made) pxmDestroyImage(ctx, &p);
    }
    // Returns null when the image cannot be created, which callers must test. Each image gets a
    // border of 32 pixels, the figure the border fill case and the difference case rely on.
    pixr* make(int w, int h, int depth, int planes = 1) {
        pixr* img = nullptr;
        if (pxmCreateImageEx(ctx, w, h, depth, 300 << 16, 300 << 16, 32, planes,
                             planes == 3 ? PXM_MODEL_RGB : PXM_MODEL_PLAIN, 0, &img) != PXM_OK)
            return nullptr;
        made.push_back(img);
        const uint32_t max = (1u << depth) - 1;
        // Used only at depth 1: a pixel is set when its byte is below density, so 64 sets about a
        // quarter of evenly spread bytes and 0 sets none. After the input ends, bytes are 0, so
        // the remaining pixels are set whenever density is not 0.
        const uint8_t density = in.byte();
        for (int i = 0; i < planes; ++i) {
            // An image with several planes keeps its pixels in the plane images; a single-plane
            // image holds them itself.
            pixr* p = planes == 1 ? img : img->planes[i];
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint32_t v = in.byte();
                    if (depth == 1) v = v < density ? 1 : 0;
                    pxmtest::setPixel(p, x, y, v & max);
                }
        }
        return img;
    }
};

// Callers take this before the operation runs, since an in-place operation overwrites the pixels
// the model needs.
std::vector<Plane> planesOf(const pixr* img, bool withBorder = false) {
    std::vector<Plane> out;
    for (int i = 0; i < img->planeCount; ++i)
        out.push_back(pxmmodel::read(img->planeCount > 1 ? img->planes[i] : img, withBorder));
    return out;
}

// The result over the output's own size: the model's pixels where it has
// them, 0 beyond.
Plane fitted(const Plane& want, const pixr* out) {
    // A reused output may differ in size from the model's result. If the model is 10 wide and the
    // output 13, columns 10 to 12 must be 0; if the output is 8 wide, only 8 columns are compared.
    Plane p(out->width, out->height, want.depth);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.at(x, y) = x < want.w && y < want.h ? want.at(x, y) : 0;
    return p;
}

void expectResult(const std::vector<Plane>& want, const pixr* out, const char* what) {
    // This test comes first because the loop below indexes the output's planes by the model's
    // count.
    expect(out && out->planeCount == (int)want.size(), what);
    for (size_t i = 0; i < want.size(); ++i) {
        const pixr* p = out->planeCount > 1 ? out->planes[i] : out;
        expect(pxmmodel::read(p) == fitted(want[i], p), what);
    }
    expect(pxmtest::borderAndPaddingClear(out), "border or padding not clear");
}

// Where an operation writes: a new output, one reused (up to 8 pixels
// smaller or larger), or the source itself.
enum class Into { fresh, reused, inPlace };

// A null return asks the operation to create its output. Call this before armFailure: make
// allocates through the same context, and the arranged failure is meant for the operation alone.
pixr* outputFor(Images& im, Reader& in, pixr* source, Into into, int depth, int planes) {
    if (into == Into::inPlace) return source;
    if (into == Into::fresh) return nullptr;
    const pixr* p = source->planeCount > 1 ? source->planes[0] : source;
    // The size is clamped to 1 because a small source can go below it: a width of 3 with an offset
    // of -8 would be -5.
    int w = p->width + in.range(-8, 8), h = p->height + in.range(-8, 8);
    return im.make(w < 1 ? 1 : w, h < 1 ? 1 : h, depth, planes);
}

// Runs one operation. When the allocation failure it arranged makes the
// operation fail, only what is left allocated is checked.
void run(PxmContext* ctx, pxmtest::AllocStats& stats, Reader& in) {
    // Declared ahead of every return, so its destructor releases the images on early exits as
    // well.
    Images im{ctx, in, {}};
    const int op = in.byte() % 10;
    const int depth = kDepths[in.byte() % 4];
    // A byte of 200 gives a width of 1 + 200 % 70 = 61.
    const int w = in.range(1, 70), h = in.range(1, 40);
    const Into into = (Into)(in.byte() % 3);
    // Bytes 230 to 255, about one in ten, arrange a failure at one of the next 12 allocations; 0
    // means none.
    const long failAt = in.byte() >= 230 ? in.range(1, 12) : 0;
    // The target is an absolute call number. With 7 calls made and failAt 3 it is 10, so the
    // allocations that built the inputs do not count.
    auto armFailure = [&] { stats.failAt = failAt ? stats.calls + failAt : 0; };
    // Disarms first, so that cleanup and checks cannot hit the failure. Only a lack of memory that
    // was arranged is accepted; any other error aborts. If the operation made fewer allocations
    // than failAt, it succeeds and its result is checked in full.
    auto failed = [&](PxmError err) {
        stats.failAt = 0;
        if (err == PXM_ERR_NO_MEMORY && failAt) return true;
        if (err != PXM_OK) {
            std::fprintf(stderr, "pixmill_ops: operation %d failed with %d\n", op, err);
            std::abort();
        }
        return false;
    };

    switch (op) {
        case 0: {  // inversion
            const int planes = in.flag() ? 3 : 1;
            pixr* src = im.make(w, h, depth, planes);
            if (!src) return;
            // The expectation is built before the call, because src may also be the output.
            std::vector<Plane> want = planesOf(src);
            for (Plane& p : want) p = pxmmodel::invert(p);
            pixr* out = outputFor(im, in, src, into, depth, planes);
            // Remembers what was passed in. It shows whether a failure altered the pointer and,
            // when null, that a successful call made a new image to be added to made.
            pixr* given = out;
            armFailure();
            if (failed(pxmInvertImage(ctx, src, &out))) {
                expect(out == given, "failed inversion changed the output");
                return;
            }
            if (!given) im.made.push_back(out);
            expectResult(want, out, "inversion");
            return;
        }
        case 1: {  // duplication
            const int planes = in.flag() ? 3 : 1;
            pixr* src = im.make(w, h, depth, planes);
            if (!src) return;
            const std::vector<Plane> want = planesOf(src);
            // In place is turned into a new output, so that src and out are different images when
            // the source is compared below.
            pixr* out =
                outputFor(im, in, src, into == Into::inPlace ? Into::fresh : into, depth, planes);
            pixr* given = out;
            armFailure();
            if (failed(pxmDuplicateImage(ctx, src, &out))) return;
            if (!given) im.made.push_back(out);
            expectResult(want, out, "duplicate");
            expect(planesOf(src) == want, "duplicate changed its source");
            return;
        }
        case 2: {  // image rasterop, clipped or reaching into the border
            pixr* dst = im.make(w, h, depth);
            const bool withSource = in.flag();
            pixr* src = withSource ? im.make(in.range(1, 70), in.range(1, 40), depth) : nullptr;
            // A null src is legal when no source was asked for, so withSource is needed to tell
            // that from a failed creation.
            if (!dst || (withSource && !src)) return;
            const int code = in.byte() & 63;
            // The ranges reach past the border on purpose: -40 starts 8 pixels outside the
            // 32-pixel border, and a width of 120 can cross the whole image. The call must still
            // succeed and agree with the model.
            const int sx = in.range(-40, 80), sy = in.range(-40, 60);
            const int dx = in.range(-40, 80), dy = in.range(-40, 60);
            const int rw = in.range(0, 120), rh = in.range(0, 90);
            // Read with the border, because the rectangle may write there; the comparison then
            // covers border pixels as well.
            Plane want = pxmmodel::read(dst, true);
            const Plane srcPlane = src ? pxmmodel::read(src, true) : Plane();
            pxmmodel::rasterop(src ? &srcPlane : nullptr, sx, sy, code, dx, dy, rw, rh, want);
            expect(pxmImageRasterop(ctx, sx, sy, src, code, dx, dy, rw, rh, dst) == PXM_OK,
                   "rasterop refused");
            expect(pxmmodel::read(dst, true) == want, "rasterop");
            if (src) expect(pxmmodel::read(src, true) == srcPlane, "rasterop changed its source");
            return;
        }
        case 3: {  // rectangle fill
            const int planes = in.flag() ? 3 : 1;
            pixr* img = im.make(w, h, depth, planes);
            if (!img) return;
            PxmRect r{};
            r.x = in.range(-10, 80), r.y = in.range(-10, 50);
            // Negative sizes must be refused, while a zero width or height is a valid fill that
            // changes nothing.
            r.width = in.range(-2, 90), r.height = in.range(-2, 60);
            uint8_t values[3] = {in.byte(), in.byte(), in.byte()};
            const uint32_t max = (1u << depth) - 1;
            bool tooWide = false;
            // Only depths 2 and 4 can receive a value that is too large, such as 5 at depth 2,
            // where the maximum is 3. At depth 8 every byte fits, and at depth 1 any value other
            // than 0 counts as 1.
            for (int i = 0; i < planes; ++i) tooWide |= depth > 1 && depth < 8 && values[i] > max;
            std::vector<Plane> want = planesOf(img);
            PxmError err = pxmFillRect(ctx, img, &r, values);
            if (r.width < 0 || r.height < 0 || tooWide) {
                expect(err == PXM_ERR_BAD_ARG, "fill of a bad rectangle or value not refused");
                return;
            }
            expect(err == PXM_OK, "fill refused");
            // Builds the expected image from the fill's definition, clipped to the image by the
            // loop bounds. At depth 1 values[0] decides for every plane.
            for (int i = 0; i < planes; ++i)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
                            want[i].at(x, y) = depth == 1 ? (values[0] != 0) : values[i];
            expectResult(want, img, "rectangle fill");
            return;
        }
        case 4: {  // border fill
            pixr* img = im.make(w, h, depth);
            if (!img) return;
            const int32_t set = in.flag();
            Plane want = pxmmodel::read(img, true);
            // Walks the image and its 32-pixel border but changes only the border, so the
            // comparison also proves that the interior was left alone.
            for (int y = -32; y < h + 32; ++y)
                for (int x = -32; x < w + 32; ++x)
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        want.at(x, y) = set ? want.maxValue() : 0;
            expect(pxmFillBorder(ctx, img, set) == PXM_OK, "border fill refused");
            expect(pxmmodel::read(img, true) == want, "border fill");
            return;
        }
        case 5: {  // binary morphology by any element, either road
            pixr* src = im.make(w, h, 1);
            if (!src) return;
            morphref::Element e;
            e.w = in.range(1, 6), e.h = in.range(1, 6);
            // The centre may lie outside the element, up to 4 cells before it, which shifts the
            // result as well as shaping it.
            e.cx = in.range(-4, 9), e.cy = in.range(-4, 9);
            for (int k = 0; k < e.w * e.h; ++k) e.cells.push_back((uint8_t)(in.byte() % 3));
            PxmStrel* s = nullptr;
            // The element is not held by im, so every path after this point has to destroy it by
            // hand.
            if (pxmCreateStrel(ctx, e.w, e.h, &s) != PXM_OK) return;
            s->centreX = e.cx, s->centreY = e.cy;
            // Cells are indexed row first, while e.at takes the column first; mixing them up would
            // transpose the element in one of the two.
            for (int j = 0; j < e.h; ++j)
                for (int i = 0; i < e.w; ++i) s->cells[j][i] = e.at(i, j);
            if (in.flag()) s->compileFlag = 0;  // the rasterop road
            const int which = in.byte() % 4;
            // Unpacked, and the model run, before the call, since the output may be the source.
            const morphref::Bits bits = morphref::unpack(src);
            const morphref::Bits want = which == 0   ? morphref::dilate(bits, e)
                                        : which == 1 ? morphref::erode(bits, e)
                                        : which == 2 ? morphref::open(bits, e)
                                                     : morphref::close(bits, e);
            pixr* out = outputFor(im, in, src, into, 1, 1);
            pixr* given = out;
            armFailure();
            PxmError err = which == 0   ? pxmDilate(ctx, src, s, &out)
                           : which == 1 ? pxmErode(ctx, src, s, &out)
                           : which == 2 ? pxmOpen(ctx, src, s, &out)
                                        : pxmClose(ctx, src, s, &out);
            // The answer is kept so the element can be destroyed before either return, and after
            // the arranged failure has been disarmed.
            const bool memory = failed(err);
            pxmDestroyStrel(ctx, &s);
            if (memory) return;
            if (!given) im.made.push_back(out);
            // The reference model returns its own bit type here, not a Plane, so the fitting to
            // the output's size that expectResult would do is spelled out.
            Plane got = pxmmodel::read(out), expected(out->width, out->height, 1);
            for (int y = 0; y < expected.h; ++y)
                for (int x = 0; x < expected.w; ++x)
                    expected.at(x, y) = x < want.w && y < want.h ? want.at(x, y) : 0;
            expect(got == expected, "binary morphology");
            expect(pxmtest::borderAndPaddingClear(out), "border or padding not clear");
            return;
        }
        case 6: {  // grey dilation by any flat element
            const int planes = in.flag() ? 3 : 1;
            pixr* src = im.make(w, h, 8, planes);
            if (!src) return;
            PxmStrel* s = nullptr;
            if (pxmCreateStrel(ctx, in.range(1, 6), in.range(1, 6), &s) != PXM_OK) return;
            s->centreX = in.range(-8, 12), s->centreY = in.range(-8, 12);
            bool any = false;
            // The inner assignment stores the cell, and any records whether some cell is not 0.
            for (int j = 0; j < s->height; ++j)
                for (int i = 0; i < s->width; ++i) any |= (s->cells[j][i] = in.byte() % 3) != 0;
            // An element without a single set cell is given one, so the operation is never asked
            // to work with an empty element.
            if (!any) s->cells[0][0] = PXM_CELL_HIT;
            std::vector<Plane> want = planesOf(src);
            // Each plane is dilated on its own with the same element.
            for (Plane& p : want) p = pxmmodel::greyDilate(p, s);
            pixr* out = outputFor(im, in, src, into, 8, planes);
            pixr* given = out;
            armFailure();
            const bool memory = failed(pxmGreyDilate(ctx, src, s, &out));
            pxmDestroyStrel(ctx, &s);
            if (memory) return;
            if (!given) im.made.push_back(out);
            expectResult(want, out, "grey dilation");
            return;
        }
        case 7: {  // seed fill, 4- or 8-connected
            pixr* seed = im.make(w, h, 1);
            pixr* mask = im.make(w, h, 1);
            if (!seed || !mask) return;
            const bool eight = in.flag();
            const Plane want =
                pxmmodel::seedFill(pxmmodel::read(seed), pxmmodel::read(mask), eight);
            // A reused output has the seed's exact size here, unlike outputFor's, and it holds
            // pixels from the input that the fill must replace.
            pixr* out = into == Into::inPlace  ? seed
                        : into == Into::reused ? im.make(w, h, 1)
                                               : nullptr;
            pixr* given = out;
            armFailure();
            PxmError err = eight ? pxmSeedFill8(ctx, seed, mask, 1 << 20, &out)
                                 : pxmSeedFill(ctx, seed, mask, 1 << 20, &out);
            if (failed(err)) return;
            if (!given) im.made.push_back(out);
            expectResult({want}, out, "seed fill");
            return;
        }
        case 8: {  // saturating difference
            const int d = in.flag() ? 8 : 4;
            pixr* a = im.make(w, h, d);
            // The second image has a size of its own, so the operands usually differ in width and
            // height.
            pixr* b = im.make(in.range(1, 70), in.range(1, 40), d);
            if (!a || !b) return;
            const Plane want = pxmmodel::subtract(pxmmodel::read(a), pxmmodel::read(b));
            // The result may go into a itself when a is within its border of
            // the result's size.
            const bool fits = a->width - want.w <= 32 && a->height - want.h <= 32;
            pixr* out = into == Into::inPlace && fits ? a : nullptr;
            pixr* given = out;
            armFailure();
            if (failed(pxmSubtractImages(ctx, a, b, &out))) return;
            if (!given) im.made.push_back(out);
            expectResult({want}, out, "difference");
            return;
        }
        default: {  // thresholding against a band
            // Starts at index 1, so the depth is 2, 4 or 8 and never 1.
            const int d = kDepths[1 + in.byte() % 3];
            pixr* src = im.make(w, h, d);
            if (!src) return;
            const int max = (1 << d) - 1;
            // The bounds are drawn separately, so lo may be above hi, for example 200 and 100.
            // Such a band must be accepted too, with the result the model gives, because failed
            // aborts on any error other than the arranged one.
            int lo = in.range(0, max), hi = in.range(0, max);
            // At 2 bits the band is 0 to 1 or 2 to 3; the bytes drawn just above are still
            // consumed.
            if (d == 2) lo = in.flag() ? 2 : 0, hi = lo + 1;  // the only bands at 2 bits
            const bool inside = in.flag();
            const Plane want =
                pxmmodel::threshold(pxmmodel::read(src), (uint32_t)lo, (uint32_t)hi, inside);
            // A reused output is treated as a new one in this case.
            pixr* out = into == Into::inPlace ? src : nullptr;
            pixr* given = out;
            armFailure();
            PxmError err = pxmThresholdImage(ctx, src, lo, hi,
                                             inside ? PXM_THRESH_INSIDE : PXM_THRESH_OUTSIDE, &out);
            if (failed(err)) {
                // When src is also the output, a failure part way must not leave it with a
                // different depth.
                expect(src->depth == d, "failed thresholding changed its source");
                return;
            }
            if (!given) im.made.push_back(out);
            expectResult({want}, out, "threshold");
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pxmtest::progressGoOn();
    // Counts the context's allocations and must outlive it, as the totals are read after the
    // context is gone.
    pxmtest::AllocStats stats;
    PxmContext* ctx = pxmtest::makeContext(stats);
    if (!ctx) return 0;
    Reader in{data, size};
    run(ctx, stats, in);
    pxmtest::destroyContext(ctx);
    // Checked last: run has released its images and the context is destroyed, so any block still
    // counted was leaked, including on a path where an allocation failed.
    expect(stats.liveBlocks == 0, "blocks left allocated");
    return 0;
}
