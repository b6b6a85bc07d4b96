// Binary morphology on bordered buffers: the compile calls, the plan
// generators and the strip cores with their rasterop road.
#include <pixmill/morph.h>
#include <pixmill/rasterop.h>

#include <algorithm>
#include <initializer_list>

#include "morph_internal.h"
#include "strel_internal.h"

namespace {
// Dilates and erodes one-bit images that lie inside a 32-pixel border. The compile calls turn an
// element's cells into a plan kept on the element, one for each operation. The core calls check
// the images, copy the cells and hand both to strips, which runs a plan made for the requested
// operation or else falls back to rasteropRoad with one rasterop per cell. A plan is therefore
// optional, and compile reports success when an element cannot have one. The generate calls write
// plans without an element, into the caller's block or a new one.
constexpr char kSrcFile[] = "wmorph";

using pxm::plan::Op;

// At one bit per pixel this is exactly one 32-bit word at the side, which originOf relies on.
constexpr int32_t kBorder = 32;

// Plans of standard elements live as long as the elements: on the C heap.
PxmContext* planContext(PxmContext* ctx, const PxmStrel* s) {
    return pxm::standardKind(s) ? pxm::sharedHeapContext() : ctx;
}

// The element's cells as width x height bytes (set 0), null when out of memory.
uint8_t* copyCells(PxmContext* ctx, const PxmStrel* s) {
    size_t n = (size_t)s->width * (size_t)s->height;
    auto* cells = static_cast<uint8_t*>(pxm::allocIn(ctx, PXM_SET_RECORDS, n ? n : 1));
    if (!cells) return nullptr;
    for (int32_t j = 0; j < s->height; ++j)
        for (int32_t i = 0; i < s->width; ++i)
            cells[(size_t)j * s->width + i] = (uint8_t)s->cells[j][i];
    return cells;
}

// With *routine null, a new heap block is made and passes to the caller on success. Otherwise the
// given block is reused, and its header must already hold the capacity. The length is 0 after a
// failure.
PxmError generate(Op op, int32_t width, int32_t height, int32_t cx, int32_t cy,
                  const uint8_t* cells, uint32_t* step, void** routine, int32_t* length) {
    if (length) *length = 0;
    if (!routine || !cells) return PXM_ERR_BAD_ARG;
    // Measuring comes before anything is allocated or overwritten. If it fails, a reused block has
    // its length cleared so that the old plan's length does not linger.
    PxmError err = pxm::plan::measure(op, width, height, cx, cy, cells, nullptr);
    if (err != PXM_OK) {
        if (*routine) static_cast<pxm::plan::Header*>(*routine)->length = 0;
        return err;
    }
    if (step) *step = 4;
    void* block = *routine;
    bool made = false;
    size_t capacity = 0;
    if (block) {
        capacity = pxm::plan::header(block)->capacity;
    } else {
        capacity = pxm::plan::reserveBytes(width, height);
        block = pxm::heapAlloc(capacity);
        if (!block) return PXM_ERR_NO_MEMORY;
        made = true;
    }
    size_t bytes = 0;
    err = pxm::plan::write(op, width, height, cx, cy, cells, block, capacity, &bytes);
    if (err != PXM_OK) {
        // A block from the caller stays with the caller; one made here has not been stored in
        // *routine yet and would leak.
        if (made) pxm::heapFree(block);
        return err;
    }
    *routine = block;
    if (length) *length = (int32_t)bytes;
    return PXM_OK;
}

// The line comes from the public wrapper, so error reports point at the call that was made. A plan
// from an earlier compile is overwritten in its own storage.
PxmError compile(PxmContext* ctx, PxmStrel* s, Op op, int32_t* length, long line) {
    if (length) *length = 0;
    if (!s) return pxm::fail(ctx, kSrcFile, line, PXM_ERR_NULL_POINTER);
    if (s->width < 1 || s->height < 1 || !s->cells)
        return pxm::fail(ctx, kSrcFile, line, PXM_ERR_BAD_ARG);
    void* const* made = op == pxm::plan::kErode ? &s->erosionCode : &s->dilationCode;
    if (pxm::standardKind(s) && s->compileFlag == 0) {
        // A standard element's plans were made when it was built; contexts
        // on other threads may be reading them.
        if (length && pxm::plan::holdsPlan(*made))
            *length = (int32_t)pxm::plan::header(*made)->length;
        return PXM_OK;
    }
    uint8_t* cells = copyCells(ctx, s);
    if (!cells) return pxm::fail(ctx, kSrcFile, line, PXM_ERR_NO_MEMORY);
    void** field = op == pxm::plan::kErode ? &s->erosionCode : &s->dilationCode;
    // The plan's storage must be allocated and freed through this same owner, while the temporary
    // cells belong to ctx.
    PxmContext* owner = planContext(ctx, s);
    PxmError err =
        pxm::plan::measure(op, s->width, s->height, s->centreX, s->centreY, cells, nullptr);
    // Storage is allocated only once measuring has succeeded, and only if the element has none
    // yet.
    if (err == PXM_OK && !*field) {
        size_t capacity = pxm::plan::reserveBytes(s->width, s->height);
        auto* h = static_cast<pxm::plan::Header*>(pxm::allocIn(owner, PXM_SET_RECORDS, capacity));
        if (!h) {
            pxm::freeRecord(ctx, cells);
            return pxm::fail(ctx, kSrcFile, line, PXM_ERR_NO_MEMORY);
        }
        // generate reads the capacity from this header, so it must be set before the call.
        h->capacity = (uint32_t)capacity;
        h->length = 0;
        *field = h;
    }
    if (err == PXM_OK)
        err = generate(op, s->width, s->height, s->centreX, s->centreY, cells, &s->step, field,
                       length);
    pxm::freeRecord(ctx, cells);
    if (err == PXM_OK) return PXM_OK;
    // No plan: the element takes the rasterop road (also when its plan would
    // not fit its storage).
    pxm::freeIn(owner, PXM_SET_RECORDS, *field);
    *field = nullptr;
    // These two codes only mean that there is no plan. The caller gets PXM_OK with a length of 0,
    // and the cleared field sends later core calls to the rasterop road.
    if (err == PXM_ERR_NO_CODE || err == PXM_ERR_LIST_FULL) return PXM_OK;
    return pxm::fail(ctx, kSrcFile, line, err);
}

inline uint32_t* originOf(uint32_t* data, int32_t stride) {
    // Skips the 32 border rows and then one word, the 32 border pixels at the left.
    return pxm::rowAt(data, kBorder, (size_t)stride) + 1;
}
inline const uint32_t* originOf(const uint32_t* data, int32_t stride) {
    return pxm::rowAt(data, kBorder, (size_t)stride) + 1;
}

// [lo, hi) of destination positions that read the source at position + o,
// for a destination of n and a source of m positions.
inline void covered(int32_t o, int32_t n, int32_t m, int32_t* lo, int32_t* hi) {
    // With n = m = 10, o = 3 gives [0, 7) and o = -2 gives [2, 10). Clamping the end from a
    // upwards makes an unreachable source an empty range, not a negative one.
    int64_t a = std::clamp<int64_t>(-(int64_t)o, 0, n);
    int64_t b = std::clamp<int64_t>((int64_t)m - o, a, n);
    *lo = (int32_t)a;
    *hi = (int32_t)b;
}

// The reference road: one rasterop per cell over the shifted source, the
// shifts clamped to the image so that no copy leaves its area.
PxmError rasteropRoad(Op op, uint32_t* dst, const uint32_t* src, int32_t W, int32_t H, int32_t srcW,
                      int32_t srcH, int32_t srcStride, int32_t dstStride, int32_t ew, int32_t eh,
                      int32_t cx, int32_t cy, const uint8_t* cells) {
    const bool erode = op == pxm::plan::kErode;
    // Applies a code that needs no source to a rectangle of the image area; empty rectangles are
    // skipped, so callers need not test for them.
    auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h, int32_t code) -> PxmError {
        if (w <= 0 || h <= 0) return PXM_OK;
        return pxmRasterop(dst, W, H, kBorder, kBorder, x, y, w, h, 1, dstStride, code, nullptr, 0,
                           0, 0, 0, 0, 0, 0, 0);
    };
    bool first = true;
    for (int32_t j = 0; j < eh; ++j) {
        for (int32_t i = 0; i < ew; ++i) {
            uint8_t c = cells[(size_t)j * ew + i];
            // Dilation uses hit cells alone, erosion hits and misses. Other cells must not clear
            // first, because they write nothing.
            if (c != PXM_CELL_HIT && !(erode && c == PXM_CELL_MISS)) continue;
            int64_t dx = (int64_t)i - cx, dy = (int64_t)j - cy;
            // Erosion reads the source at the cell's offset and dilation at the opposite one: for
            // a hit one column right of the centre, erosion reads x + 1 and dilation x - 1.
            // Offsets at the clamp limits already leave covered empty, so clamping changes no
            // pixel.
            int32_t ox = (int32_t)std::clamp<int64_t>(erode ? dx : -dx, -(int64_t)W - 1, srcW + 1);
            int32_t oy = (int32_t)std::clamp<int64_t>(erode ? dy : -dy, -(int64_t)H - 1, srcH + 1);
            int32_t x0, x1, y0, y1;
            covered(ox, W, srcW, &x0, &x1);
            covered(oy, H, srcH, &y0, &y1);
            bool hit = c == PXM_CELL_HIT;
            // The first cell overwrites whatever dst held and later ones combine with it. A hit is
            // ANDed in for erosion and ORed in for dilation; a miss removes the pixels that are
            // set in the source.
            int32_t code = hit ? (first ? PXM_ROP_SRC : (erode ? PXM_ROP_AND : PXM_ROP_OR))
                               : (first ? PXM_ROP_NOT_SRC : PXM_ROP_ERASE);
            PxmError err = PXM_OK;
            if (x1 > x0 && y1 > y0)
                err = pxmRasterop(dst, W, H, kBorder, kBorder, x0, y0, x1 - x0, y1 - y0, 1,
                                  dstStride, code, src, srcW, srcH, x0 + ox, y0 + oy, kBorder,
                                  kBorder, 1, srcStride);
            // The part of the area this cell does not reach: it reads clear
            // pixels there.
            int32_t rest = -1;
            // Reading clear pixels clears the result for an erosion hit or any first hit, and sets
            // it for a first miss. In the remaining cases a clear source changes nothing, so rest
            // stays -1.
            if (first || (erode && hit)) rest = hit ? PXM_ROP_CLEAR : PXM_ROP_SET;
            if (err == PXM_OK && rest >= 0) {
                if (x1 <= x0 || y1 <= y0) {
                    err = fill(0, 0, W, H, rest);
                } else {
                    // Four rectangles frame the covered part without overlap: above, below, left
                    // and right. With W = 10, equal sizes and ox = 3, columns 0 to 6 are covered
                    // and the right one fills columns 7 to 9.
                    err = fill(0, 0, W, y0, rest);
                    if (err == PXM_OK) err = fill(0, y1, W, H - y1, rest);
                    if (err == PXM_OK) err = fill(0, y0, x0, y1 - y0, rest);
                    if (err == PXM_OK) err = fill(x1, y0, W - x1, y1 - y0, rest);
                }
            }
            if (err != PXM_OK) return err;
            first = false;
        }
    }
    // With no cell to test, erosion accepts all pixels and dilation produces none.
    if (first) return fill(0, 0, W, H, erode ? PXM_ROP_SET : PXM_ROP_CLEAR);
    return PXM_OK;
}

// The strip core over a W x H destination area from a source of srcW x srcH.
PxmError strips(Op op, uint32_t* dst, const uint32_t* src, const void* routine, int32_t W,
                int32_t H, int32_t srcW, int32_t srcH, int32_t srcStride, int32_t dstStride,
                int32_t ew, int32_t eh, int32_t cx, int32_t cy, const uint8_t* cells) {
    if (ew < 1 || eh < 1 || !dst || !src) return PXM_ERR_BAD_ARG;
    // A plan for the other operation counts as no plan, and the cells are then required.
    bool planned = pxm::plan::holdsPlan(routine) && pxm::plan::header(routine)->op == op;
    if (!planned && !cells) return PXM_ERR_BAD_ARG;
    if (W < 1 || H < 1) return PXM_OK;
    if (!planned)
        return rasteropRoad(op, dst, src, W, H, srcW, srcH, srcStride, dstStride, ew, eh, cx, cy,
                            cells);
    // The plan's scratch comes from the C heap, like every core's.
    size_t words = pxm::plan::scratchWords(routine, W);
    pxm::Scratch scratch(nullptr, words, sizeof(uint32_t));
    // A plan may need no scratch, and Scratch is null for zero words too, so the count is tested
    // first.
    if (words && !scratch) return PXM_ERR_NO_MEMORY;
    pxm::plan::run(routine, originOf(dst, dstStride), dstStride, originOf(src, srcStride),
                   srcStride, W, H, scratch.as<uint32_t>());
    return PXM_OK;
}

PxmError core(PxmContext* ctx, Op op, const pixr* source, const PxmStrel* s, pixr* dest,
              long line) {
    if (!source || !s || !dest) return pxm::fail(ctx, kSrcFile, line, PXM_ERR_NULL_POINTER);
    for (const pixr* img : {source, static_cast<const pixr*>(dest)}) {
        PxmError err = pxmValidateImage(ctx, img, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                                        PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
        if (err != PXM_OK) return pxm::fail(ctx, kSrcFile, line, err);
    }
    // Pixels are written while neighbouring source pixels are still to be read, so the images may
    // not share a buffer.
    if (source == dest || pxm::sharesBuffer(source, dest))
        return pxm::fail(ctx, kSrcFile, line, PXM_ERR_BAD_ARG);
    if (s->width < 1 || s->height < 1 || !s->cells)
        return pxm::fail(ctx, kSrcFile, line, PXM_ERR_BAD_ARG);
    // The result covers the area common to both images, but the full source size is passed on, so
    // the rasterop road can still read source pixels beyond that area.
    int32_t W = std::min(source->width, dest->width);
    int32_t H = std::min(source->height, dest->height);
    // Copied even when a plan exists, since strips may have to fall back to the cells.
    uint8_t* cells = copyCells(ctx, s);
    if (!cells) return pxm::fail(ctx, kSrcFile, line, PXM_ERR_NO_MEMORY);
    const void* routine = op == pxm::plan::kErode ? s->erosionCode : s->dilationCode;
    PxmError err =
        strips(op, dest->data, source->data, routine, W, H, source->width, source->height,
               (int32_t)source->bytesPerLine, (int32_t)dest->bytesPerLine, s->width, s->height,
               s->centreX, s->centreY, cells);
    pxm::freeRecord(ctx, cells);
    if (err != PXM_OK) return pxm::fail(ctx, kSrcFile, line, err);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmGenerateDilation(int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                             const uint8_t* cells, uint32_t* step, void** routine,
                             int32_t* length) {
    return generate(pxm::plan::kDilate, width, height, centreX, centreY, cells, step, routine,
                    length);
}

PxmError pxmGenerateErosion(int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                            const uint8_t* cells, uint32_t* step, void** routine, int32_t* length) {
    return generate(pxm::plan::kErode, width, height, centreX, centreY, cells, step, routine,
                    length);
}

PxmError pxmCompileDilation(PxmContext* ctx, PxmStrel* strel, int32_t* length) {
    return compile(ctx, strel, pxm::plan::kDilate, length, __LINE__);
}

PxmError pxmCompileErosion(PxmContext* ctx, PxmStrel* strel, int32_t* length) {
    return compile(ctx, strel, pxm::plan::kErode, length, __LINE__);
}

PxmError pxmDilateStrips(uint32_t* dst, const uint32_t* src, const void* routine, int32_t fullWidth,
                         int32_t fullHeight, int32_t srcStride, int32_t dstStride, uint32_t step,
                         int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                         const uint8_t* cells) {
    (void)step;
    // The full size includes the border on both sides: a fullWidth of 164 leaves 100 pixels, and
    // 64 or less leaves none, which strips accepts as nothing to do. Source and destination share
    // this size.
    int32_t W = fullWidth - 2 * kBorder, H = fullHeight - 2 * kBorder;
    return strips(pxm::plan::kDilate, dst, src, routine, W, H, W, H, srcStride, dstStride, width,
                  height, centreX, centreY, cells);
}

PxmError pxmErodeStrips(uint32_t* dst, const uint32_t* src, const void* routine, int32_t fullWidth,
                        int32_t fullHeight, int32_t srcStride, int32_t dstStride, uint32_t step,
                        int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                        const uint8_t* cells) {
    (void)step;
    int32_t W = fullWidth - 2 * kBorder, H = fullHeight - 2 * kBorder;
    return strips(pxm::plan::kErode, dst, src, routine, W, H, W, H, srcStride, dstStride, width,
                  height, centreX, centreY, cells);
}

// Does not compile the element. Without an earlier pxmCompileDilation that produced a plan, the
// work is done by rasterops.
PxmError pxmDilateCore(PxmContext* ctx, const pixr* source, const PxmStrel* strel, pixr* dest) {
    return core(ctx, pxm::plan::kDilate, source, strel, dest, __LINE__);
}

PxmError pxmErodeCore(PxmContext* ctx, const pixr* source, const PxmStrel* strel, pixr* dest) {
    return core(ctx, pxm::plan::kErode, source, strel, dest, __LINE__);
}

}  // extern "C"
