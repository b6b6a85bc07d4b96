// Shear rotation of images: the decision ladder, the staircase ways, three
// shears in place with side buffers, and the enlarging shears.
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/shear.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "rotring_internal.h"

namespace {

constexpr char kSrcFile[] = "shearops";
constexpr uint32_t kImageMasks = PXM_ACCEPT_DEPTHS_1248;

// Rounds a 16.16 resolution to the nearest whole number, halves up: 300.5 is 0x012C8000, and
// adding 0x8000 carries it to 301.
int32_t wholeDpi(uint32_t r) {
    return (int32_t)((r + 32768u) >> 16);
}

// Radians to units of 1/32768 of a full turn (the first factor is 1 / (2 pi)), cut toward zero:
// 0.1 gives 521.5 and so 521.
int32_t toUnits(double angle) {
    return (int32_t)(angle * 0.15915494580678602 * 32768.0);
}

// Fills a whole single-plane buffer area with background (all ones; the
// images of depth 1 are already 0).
PxmError fillBackground(pixr* img) {
    if (img->depth == 1) return PXM_OK;
    return pxmRasterop(pxm::originOf(img), img->width, img->height, 0, 0, 0, 0, img->width,
                       img->height, img->depth, (int32_t)img->bytesPerLine, PXM_ROP_SET, nullptr,
                       0, 0, 0, 0, 0, 0, img->depth, 0);
}

PxmError fillRect(pixr* img, int32_t x, int32_t y, int32_t w, int32_t h, bool ones) {
    // Empty strips are normal here: pxmShearToNewImage passes a width or height of 0 when a band
    // touches the edge of the new image.
    if (w <= 0 || h <= 0) return PXM_OK;
    return pxmRasterop(pxm::originOf(img), img->width, img->height, 0, 0, x, y, w, h, img->depth,
                       (int32_t)img->bytesPerLine, ones ? PXM_ROP_SET : PXM_ROP_CLEAR, nullptr,
                       0, 0, 0, 0, 0, 0, img->depth, 0);
}

// Copies width pixels of row sy of src from column sx to row dy, column dx
// of dst, clipped to dst.
PxmError copyRow(const pixr* src, int32_t sx, int32_t sy, pixr* dst, int32_t dx, int32_t dy,
                 int32_t width) {
    if (width <= 0) return PXM_OK;
    return pxmRasterop(pxm::originOf(dst), dst->width, dst->height, 0, 0, dx, dy, width, 1,
                       dst->depth, (int32_t)dst->bytesPerLine, PXM_ROP_SRC, pxm::originOf(src),
                       src->width, src->height, sx, sy, 0, 0, src->depth,
                       (int32_t)src->bytesPerLine);
}

// Bands of the in-place passes: band k (1, 2, ...) ends at line
// round(k * sigma) with sigma = trunc(65536 / |f|) as 16.16.
struct Bands {
    int64_t sigma;
    int32_t end(int32_t k) const { return (int32_t)(((int64_t)k * sigma + 32768) >> 16); }
};

// f must not be 0, which both callers rule out first. The lower limit of 1 matters for |f| above
// 65536, where the cast gives 0: the band ends would then never advance and the callers' loops
// would not finish.
Bands bandsOf(float f) {
    float a = std::fabs(f);
    int64_t sigma = (int64_t)(65536.0f / a);
    return {sigma < 1 ? 1 : sigma};
}

}  // namespace

extern "C" {

PxmError pxmShearCopyCore(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                          int32_t srcStride, double angle, uint32_t* dst, int32_t dstStride,
                          int32_t depth, uint8_t keepStrokes, int32_t xDpi, int32_t yDpi) {
    PxmError err = pxmShearBufferCopy(src, fullWidth, fullHeight, srcStride, toUnits(angle), dst,
                                      dstStride, depth, keepStrokes, xDpi, yDpi);
    return err ? PXM_FAIL(nullptr, err) : PXM_OK;
}

PxmError pxmShearInPlaceCore(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                             int32_t stride, double angle, int32_t depth, uint8_t keepStrokes,
                             int32_t xDpi, int32_t yDpi) {
    PxmError err = pxmShearBufferInPlace(buffer, fullWidth, fullHeight, stride, toUnits(angle),
                                         depth, keepStrokes, xDpi, yDpi);
    return err ? PXM_FAIL(nullptr, err) : PXM_OK;
}

// Takes |angle| up to 0.12 and leaves the image untouched below 0.002. Planes are rotated one
// after another, so an error in a later plane leaves the earlier ones already rotated.
PxmError pxmShearRotateSmallInPlace(PxmContext* ctx, float angle, uint8_t refine, pixr* image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, image, kImageMasks, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err) return PXM_FAIL(ctx, err);
    if ((double)std::fabs(angle) > 0.12) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if ((double)std::fabs(angle) < 0.002) return PXM_OK;
    for (int32_t i = 0; i < image->planeCount; ++i) {
        pixr* p = pxm::planeOf(image, i);
        // The buffer routine gets the whole buffer, so both sizes include the 32-pixel border on
        // each side, the border checkImage was asked for above.
        err = pxmShearInPlaceCore(p->data, p->width + 64, p->height + 64,
                                  (int32_t)p->bytesPerLine, angle, p->depth, refine,
                                  wholeDpi(p->xRes), wholeDpi(p->yRes));
        if (err) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

// Shears rows about the middle of the image, upper rows to the right for f > 0. It serves as the
// first and the last step around pxmShearColumnsInPlace: firstPass saves the pixels that leave
// into left and right, the other pass brings pixels in from there. Both sides need the image's
// height and depth and one common width, and must hold background before the first pass, since
// only the pixels that leave are written to them.
PxmError pxmShearRowsInPlace(PxmContext* ctx, float f, int32_t firstPass, pixr* image, pixr* left,
                             pixr* right) {
    if (!image || !left || !right) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const int32_t W = image->width, H = image->height, ws = left->width;
    if (f == 0.0f) return PXM_OK;
    const bool ones = image->depth > 1;
    pixr* row = nullptr;  // one image row of working space
    PxmError err = pxmCreateImage(ctx, W, 1, image->depth, image->xRes, image->yRes, 0, &row);
    if (err) return PXM_FAIL(ctx, err);
    const Bands bands = bandsOf(f);
    // T is the shift of the top band. With H = 100 and f = 0.1, T is 5 and bands are 10 rows high:
    // rows 0 to 9 move by 5, rows 50 to 59 stay, rows 90 to 99 move by -4.
    const int32_t T = (int32_t)((float)(H / 2) * std::fabs(f));
    const int32_t sign = f >= 0 ? 1 : -1;
    int32_t start = 0;
    for (int32_t k = 1; start < H && !err; ++k) {
        // For |f| above 1 a band can be empty; k still counts on, so the shift changes by more
        // than one pixel between neighbouring rows.
        const int32_t end = std::min(H, std::max(start, bands.end(k)));
        const int32_t shift = (k <= T + 1 ? T - (k - 1) : -(k - (T + 1))) * sign;  // + right
        for (int32_t y = start; y < end && !err && shift != 0; ++y) {
            // The row goes through a copy because source and target overlap. Clearing it before
            // the copy comes back leaves background in the gap that the shift opens.
            err = copyRow(image, 0, y, row, 0, 0, W);
            if (!err) err = fillRect(image, 0, y, W, 1, ones);
            if (!err) err = copyRow(row, 0, 0, image, shift, y, W);
            if (err) break;
            // A side holds ws columns at most; if the shift is larger, the pixels nearest the
            // image edge are the ones kept.
            const int32_t n = std::min(std::abs(shift), ws);
            if (firstPass) {
                // What leaves the image goes to the side on that side.
                if (shift > 0)
                    err = copyRow(row, W - shift, 0, right, 0, y, n);
                else
                    err = copyRow(row, -shift - n, 0, left, ws - n, y, n);
            } else {
                // What comes in is taken from the side on that side.
                if (shift > 0)
                    err = copyRow(left, ws - n, y, image, shift - n, y, n);
                else
                    err = copyRow(right, 0, y, image, W + shift, y, n);
            }
        }
        start = end;
    }
    pxmDestroyImage(ctx, &row);
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

// Shears columns of left, image and right as if they were one image of width W + 2 * ws, left
// columns up for s > 0. Pixels that the first row pass moved into the sides thus get the vertical
// shift of their true position. What passes the top or bottom is lost. All three images must share
// height and depth.
PxmError pxmShearColumnsInPlace(PxmContext* ctx, float s, pixr* image, pixr* left, pixr* right) {
    if (!image || !left || !right) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (s == 0.0f) return PXM_OK;
    const int32_t W = image->width, H = image->height, ws = left->width;
    const int32_t E = W + 2 * ws, d = image->depth;
    const uint32_t white = d > 1 ? 0xFFFFFFFFu : 0u;
    // Shift of every column of the extended image (positive: up).
    pxm::HeapArray<int32_t> shift((size_t)E);
    if (!shift) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    const Bands bands = bandsOf(s);
    // V is the shift of the leftmost column of the extended image. With W = 100, ws = 10 and s =
    // 0.1, E is 120 and V is 6: columns 0 to 9 move up by 6, 60 to 69 stay and 110 to 119 move
    // down by 5.
    const int32_t V = (int32_t)((float)(E / 2) * std::fabs(s));
    const int32_t sign = s >= 0 ? 1 : -1;
    for (int32_t k = 1, start = 0; start < E; ++k) {
        const int32_t end = std::min(E, std::max(start, bands.end(k)));
        for (int32_t x = start; x < end; ++x) shift[x] = (V - (k - 1)) * sign;
        start = end;
    }
    // Each buffer word column at a time: the bits moving up walk the rows
    // down, those moving down walk them up; other rows give background.
    auto shearPart = [&](pixr* img, int32_t x0) {
        const int32_t ppw = 32 / d;
        const int32_t words = (int32_t)pxm::rowWords(img->width, d);
        uint8_t* origin = reinterpret_cast<uint8_t*>(pxm::originOf(img));
        const ptrdiff_t stride = img->bytesPerLine;
        for (int32_t w = 0; w < words; ++w) {
            // A run of pixels within one word that share a shift, moved together under one mask.
            // 32 entries suffice, as a word holds at most 32 pixels, at depth 1.
            struct Piece {
                uint32_t mask;
                int32_t n;
            };
            Piece pieces[32];
            int32_t count = 0;
            for (int32_t p = 0; p < ppw; ++p) {
                int32_t x = w * ppw + p;
                // Padding after the last pixel gets no mask and stays as it is; going on would
                // also read past the end of shift for the right side.
                if (x >= img->width) break;
                int32_t n = shift[x0 + x];
                // Pixel 0 lies in the top bits of the word: at depth 8, p = 1 gives 0x00FF0000.
                // The last pixel is a case of its own because shifting a 32-bit value by 32 is
                // undefined.
                uint32_t m = (0xFFFFFFFFu >> (p * d)) & ~(p * d + d >= 32 ? 0u : 0xFFFFFFFFu >> (p * d + d));
                if (count && pieces[count - 1].n == n)
                    pieces[count - 1].mask |= m;
                else
                    pieces[count++] = {m, n};
            }
            auto word = [&](int32_t y) -> uint32_t& {
                return *reinterpret_cast<uint32_t*>(origin + y * stride + 4 * (ptrdiff_t)w);
            };
            // Rows outside the image read as background, so nothing from the border is drawn in.
            auto fetch = [&](int32_t y, uint32_t m) -> uint32_t {
                return (y < 0 || y >= H) ? (white & m) : (word(y) & m);
            };
            for (int32_t c = 0; c < count; ++c) {
                const uint32_t m = pieces[c].mask;
                const int32_t n = pieces[c].n;
                if (n > 0) {
                    // Row y takes from row y + n below it, so going down reads each source row
                    // before it is overwritten. The masks keep the other pieces of the word
                    // unchanged.
                    for (int32_t y = 0; y < H; ++y) word(y) = (word(y) & ~m) | fetch(y + n, m);
                } else if (n < 0) {
                    // Here n is negative and the source lies above, so the walk must run upward
                    // for the same reason.
                    for (int32_t y = H - 1; y >= 0; --y) word(y) = (word(y) & ~m) | fetch(y + n, m);
                }
            }
        }
    };
    shearPart(left, 0);
    shearPart(image, ws);
    shearPart(right, ws + W);
    return PXM_OK;
}

// Rotates by the identity of three shears: rows by tan(angle / 2), columns by sin(angle), rows by
// tan(angle / 2) again. The order and the firstPass flags belong together, as the last pass reads
// what the first one stored. An error part way leaves the image partly sheared.
PxmError pxmShearRotateInPlace(PxmContext* ctx, float angle, pixr* image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, image, kImageMasks, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < image->planeCount; ++i) {
        pixr* p = pxm::planeOf(image, i);
        const float t = (float)std::tan((double)angle / 2), s = (float)std::sin((double)angle);
        // Half the height, rounded up, times |t| is about the largest row shift; the 2 makes up
        // for truncation. At height 100 and angle 0.2, t is 0.1003, so ws is 7 while the top band
        // moves by 5.
        const int32_t ws = (int32_t)((float)((p->height + 1) / 2) * std::fabs(t) + 2.0f);
        pixr* left = nullptr;
        pixr* right = nullptr;
        err = pxmCreateImage(ctx, ws, p->height, p->depth, p->xRes, p->yRes, 0, &left);
        if (!err) err = pxmCreateImage(ctx, ws, p->height, p->depth, p->xRes, p->yRes, 0, &right);
        if (!err) err = fillBackground(left);
        if (!err) err = fillBackground(right);
        if (!err) err = pxmShearRowsInPlace(ctx, t, 1, p, left, right);
        if (!err) err = pxmShearColumnsInPlace(ctx, s, p, left, right);
        if (!err) err = pxmShearRowsInPlace(ctx, t, 0, p, left, right);
        pxmDestroyImage(ctx, &left);
        pxmDestroyImage(ctx, &right);
        if (err) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

// Shears into a new image enlarged by the full slant, so the source stays unchanged. For f > 0
// later bands lie further right or down. For rows this is the opposite of pxmShearRowsInPlace, for
// columns it agrees with pxmShearColumnsInPlace, which is why the enlarging rotations negate only
// their row factors.
PxmError pxmShearToNewImage(PxmContext* ctx, const pixr* image, int32_t direction, float f,
                            pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (direction != PXM_SHEAR_ROWS && direction != PXM_SHEAR_COLUMNS)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmError err;
    if (f == 0.0f) {
        err = pxmDuplicateImage(ctx, image, out);
        return err ? PXM_FAIL(ctx, err) : PXM_OK;
    }
    const bool rows = direction == PXM_SHEAR_ROWS;
    const float a = std::fabs(f), inv = 1.0f / a;
    const int32_t sign = f >= 0 ? 1 : -1;
    const int32_t W = image->width, H = image->height;
    const int32_t grow = (int32_t)((float)(rows ? H : W) * a);
    pixr* res = nullptr;
    err = pxmCreateImage(ctx, rows ? W + grow : W, rows ? H : H + grow, image->depth, image->xRes,
                         image->yRes, image->border, &res);
    if (err) return PXM_FAIL(ctx, err);
    const int32_t length = rows ? H : W;
    // The extent of a band across the shear: the source's, within the new one.
    const int32_t across = rows ? W : H, newAcross = across + grow;
    const int32_t c = grow / 2;
    const int32_t T = (int32_t)((float)(length / 2) * a);
    for (int32_t i = 1, start = 0; start < length && !err; ++i) {
        int32_t end = std::min(length, (int32_t)((float)i * inv));
        // With |f| above 1 some bands hold no line; i still advances and with it the offset of the
        // next band.
        if (end <= start) continue;
        // With 100 rows and f = 0.25, grow is 25 and both c and T are 12: band 1 (rows 0 to 3)
        // starts at column 1, band 25 (rows 96 to 99) at column 25.
        const int32_t at = c + (i - T) * sign;
        if (image->depth > 1) {
            // What the band leaves uncovered on either side is background.
            const int32_t before = std::clamp(at, 0, newAcross);
            const int32_t after = std::clamp(at + across, 0, newAcross);
            if (rows) {
                err = fillRect(res, 0, start, before, end - start, true);
                if (!err) err = fillRect(res, after, start, newAcross - after, end - start, true);
            } else {
                err = fillRect(res, start, 0, end - start, before, true);
                if (!err) err = fillRect(res, start, after, end - start, newAcross - after, true);
            }
            if (err) break;
        }
        if (rows)
            err = pxmImageRasterop(ctx, 0, start, image, PXM_ROP_SRC, at, start, W, end - start,
                                   res);
        else
            err = pxmImageRasterop(ctx, start, 0, image, PXM_ROP_SRC, start, at, end - start, H,
                                   res);
        start = end;
    }
    if (err) {
        pxmDestroyImage(ctx, &res);
        return PXM_FAIL(ctx, err);
    }
    *out = res;
    return PXM_OK;
}

// Two shears stand in for a rotation, close enough only at small angles: the horizontal scale
// becomes 1 - t * t, about 0.985 at 0.12. A nonzero result from ZiReportProgress cancels and is
// returned as the error; *out is set only on success.
PxmError pxmShearRotateSmallExpand(PxmContext* ctx, const pixr* image, float angle, pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const float t = (float)std::tan((double)angle);
    pixr* t1 = nullptr;
    pixr* t2 = nullptr;
    PxmError err = pxmShearToNewImage(ctx, image, PXM_SHEAR_COLUMNS, t, &t1);
    if (err) return PXM_FAIL(ctx, err);
    if ((err = ZiReportProgress()) != 0) {
        pxmDestroyImage(ctx, &t1);
        return PXM_FAIL(ctx, err);
    }
    err = pxmShearToNewImage(ctx, t1, PXM_SHEAR_ROWS, -t, &t2);
    pxmDestroyImage(ctx, &t1);
    if (err) return PXM_FAIL(ctx, err);
    if ((err = ZiReportProgress()) != 0) {
        pxmDestroyImage(ctx, &t2);
        return PXM_FAIL(ctx, err);
    }
    *out = t2;
    return PXM_OK;
}

PxmError pxmShearRotateLargeExpand(PxmContext* ctx, const pixr* image, float angle, pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const float t = (float)std::tan((double)angle / 2), s = (float)std::sin((double)angle);
    const struct {
        int32_t direction;
        float factor;
    } steps[3] = {{PXM_SHEAR_ROWS, -t}, {PXM_SHEAR_COLUMNS, s}, {PXM_SHEAR_ROWS, -t}};
    pixr* cur = nullptr;
    for (const auto& st : steps) {
        pixr* next = nullptr;
        // The first step reads the caller's image, later ones the previous result. That result is
        // freed before err is tested, so a failed step leaks nothing.
        PxmError err = pxmShearToNewImage(ctx, cur ? cur : image, st.direction, st.factor, &next);
        pxmDestroyImage(ctx, &cur);
        if (err) return PXM_FAIL(ctx, err);
        cur = next;
        if ((err = ZiReportProgress()) != 0) {
            pxmDestroyImage(ctx, &cur);
            return PXM_FAIL(ctx, err);
        }
    }
    *out = cur;
    return PXM_OK;
}

PxmError pxmShearRotate(PxmContext* ctx, pixr* image, float angle, int32_t keepSize,
                        uint8_t refine, pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // An enlarged result has another size than the image and cannot be written over it.
    if (*out == image && !keepSize) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // The angle cut to 1/10000 as the decimal the float stands for (0.7854f
    // times 10000 is 7853.9995 in floats, 7853.9997 in doubles).
    const double tenThousandths = std::trunc(std::fabs((double)angle) * 10000.0 + 1e-3);
    // pi / 4 (0.785398) is cut to 7853 and accepted, while 0.7854f is cut to 7854 and refused.
    if (tenThousandths * 0.0001 > 0.78534 + 1e-9) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, image, kImageMasks, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err) return PXM_FAIL(ctx, err);
    if (*out != image && *out && pxm::sharesBuffer(*out, image))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (angle == 0.0f) {
        err = pxmDuplicateImage(ctx, image, out);
        return err ? PXM_FAIL(ctx, err) : PXM_OK;
    }

    if (image->planeCount > 1) {
        // With *out == image, each target is the source plane itself, so the nested calls work in
        // place too.
        pixr* given = *out;
        if (given && given->planeCount != image->planeCount)
            return PXM_FAIL(ctx, PXM_ERR_PLANES_DIFFER);
        pixr* made[PXM_COLOUR_PLANES] = {};
        for (int32_t i = 0; i < image->planeCount; ++i) {
            pixr* plane = pxm::planeOf(image, i);
            pixr* target = given ? pxm::planeOf(given, i) : nullptr;
            err = pxmShearRotate(ctx, plane, angle, keepSize, refine, &target);
            if (err) {
                for (pixr*& m : made) pxmDestroyImage(ctx, &m);
                return PXM_FAIL(ctx, err);
            }
            // Only planes created here are recorded, so the clean-up after an error never destroys
            // planes of the caller's output.
            if (!given) made[i] = target;
        }
        if (!given) {
            pixr* set = nullptr;
            err = pxmCreatePlaneSet(ctx, made, image->planeCount, pxm::planeOf(image, 0)->colorModel,
                                    &set);
            if (err) {
                for (pixr*& m : made) pxmDestroyImage(ctx, &m);
                return PXM_FAIL(ctx, err);
            }
            *out = set;
        }
        return PXM_OK;
    }

    const int32_t W = image->width, H = image->height, d = image->depth;
    pxm::CreatedOutput created(ctx, out);
    int32_t dx = 0, dy = 0;
    pixr* given = *out;
    if (keepSize && !given) {
        err = pxmCreateImageLike(ctx, image, out);
        if (err) return PXM_FAIL(ctx, err);
        *created.flag() = 1;
    } else if (keepSize && given != image) {
        err = pxmCheckOutput(ctx, W, H, d, image->xRes, image->yRes, 32, 1, image->colorModel,
                             image->attribute, given, &dx, &dy);
        if (err) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_MISMATCH);
    } else if (!keepSize && given) {
        // Checks what can be known before the work is done; the size of the enlarged result is
        // compared after the shears. The resolutions are subtracted in 64 bits because they are
        // unsigned and the difference may be negative; 0x10000 is 1.0 in 16.16.
        const pixr* gp = nullptr;
        err = pxm::checkImage(ctx, given, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ANY_PLANES,
                              PXM_ACCEPT_BORDER_32, &gp);
        if (err) return PXM_FAIL(ctx, err);
        if (given->colorModel != image->colorModel || given->attribute != image->attribute ||
            given->depth != d || std::abs((int64_t)given->xRes - image->xRes) > 0x10000 ||
            std::abs((int64_t)given->yRes - image->yRes) > 0x10000)
            return PXM_FAIL(ctx, PXM_ERR_OUTPUT_MISMATCH);
    }

    const bool small = std::fabs((double)angle) < 0.12;
    if (keepSize && *out == image) {
        err = small ? pxmShearRotateSmallInPlace(ctx, angle, refine, image)
                    : pxmShearRotateInPlace(ctx, angle, image);
        return err ? PXM_FAIL(ctx, err) : PXM_OK;
    }
    if (keepSize) {
        pixr* o = *out;
        if (small) {
            err = pxmShearCopyCore(image->data, W + 64, H + 64, (int32_t)image->bytesPerLine, angle,
                                   o->data, (int32_t)o->bytesPerLine, d, refine,
                                   wholeDpi(image->xRes), wholeDpi(image->yRes));
            if (!err) err = pxmClearOverhang(ctx, o, dx, dy);
        } else {
            // The three shears only work in place, so the source is copied to the output first and
            // itself stays unchanged.
            err = pxmDuplicateImage(ctx, image, &o);
            if (!err) err = pxmShearRotateInPlace(ctx, angle, o);
        }
        if (err) return PXM_FAIL(ctx, err);
        created.keep();
        return PXM_OK;
    }
    if (std::abs((int64_t)image->xRes - image->yRes) > 0x10000) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* t = nullptr;
    err = small ? pxmShearRotateSmallExpand(ctx, image, angle, &t)
                : pxmShearRotateLargeExpand(ctx, image, angle, &t);
    if (err) return PXM_FAIL(ctx, err);
    // Without a given output the new image is handed to the caller as it is; otherwise it must
    // match the given one in size before its pixels are copied there, and it is freed either way.
    if (!given) {
        *out = t;
        return PXM_OK;
    }
    if (given->width != t->width || given->height != t->height || given->xRes != image->xRes ||
        given->yRes != image->yRes) {
        pxmDestroyImage(ctx, &t);
        return PXM_FAIL(ctx, PXM_ERR_OUTPUT_MISMATCH);
    }
    err = pxmDuplicateImage(ctx, t, out);
    pxmDestroyImage(ctx, &t);
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

}  // extern "C"
