// Colour to grey, palette to colour, and the colour-classification table
// with the marking of coloured pixels.
#include <pixmill/color.h>
#include <pixmill/props.h>

#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {
// Turns three 8-bit colour planes into grey, expands 4- or 8-bit palette pixels into three planes,
// and marks coloured pixels in a 1-bit image. For grey, greyRoutine picks a scalar or vector
// routine and greyArea runs it over the rows. Marking takes two calls: pxmCreateColorTable judges
// 4096 colour cells once, then pxmMarkColorPixels looks pixels up. Functions with an output image
// check the input, prepare the output under a guard, fill it and call keep() last. Pixel x of an
// 8-bit row sits at byte x ^ 3, so loops that work by pixel flip the index.
constexpr char kSrcFile[] = "color";

// ---- grey weights ----

// T_k[i] = floor(i * w_k + 0.5) is exactly (i * W_k + C_k) >> 15 for i in
// 0..255; the check below proves it at compile time.
constexpr double kWeight[3] = {0.252939, 0.684458, 0.062603};
// These lie close to w_k * 2^15, and the biases in kFixC make up the difference. For i = 255 the
// first channel gives (255 * 8287 + 16428) >> 15 = 2129613 >> 15 = 64, and 255 * 0.252939 + 0.5 =
// 64.999 is cut to 64 as well. A changed weight needs a matching pair here.
constexpr int32_t kFixW[3] = {8287, 22425, 2048};
constexpr int32_t kFixC[3] = {16428, 16662, 16384};

// Tries all 768 table inputs. The cast cuts towards zero, which equals the floor because no term
// is negative.
constexpr bool fixedWeightsExact() {
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            if (((i * kFixW[k] + kFixC[k]) >> 15) != (int32_t)(i * kWeight[k] + 0.5)) return false;
    return true;
}
static_assert(fixedWeightsExact(), "fixed-point grey weights differ from the tables");

// The array sits in a struct because a constexpr function cannot return a bare array. A row of 256
// bytes is what lookup64 reads as four 64-byte loads.
struct GreyTables {
    uint8_t t[3][256];
};
constexpr GreyTables makeGreyTables() {
    GreyTables g{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i) g.t[k][i] = (uint8_t)((i * kFixW[k] + kFixC[k]) >> 15);
    return g;
}
constexpr GreyTables kGrey = makeGreyTables();

// Handles the tails of both vector routines too, so n may be 0. The tables never fall as the index
// grows and white gives 64 + 175 + 16 = 255, so these weights just reach the cap; other weights
// could pass it.
void greyBytesWords(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = (uint32_t)kGrey.t[0][r[i]] + kGrey.t[1][g[i]] + kGrey.t[2][b[i]];
        out[i] = (uint8_t)(v > 255 ? 255 : v);
    }
}

#if defined(__x86_64__)
// 64 bytes per step: each table through two 128-entry permutes; the sums
// saturate, which is the cap at 255 (all terms are non-negative).
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookup64(const uint8_t* t,
                                                                               __m512i v) {
    // The permute uses the low 7 bits of an index: bit 6 picks the register, bits 0 to 5 the byte
    // in it. Bit 7 is ignored, so both halves are looked up and the blend below chooses by bit 7.
    // For v = 200 the low bits are 72, hence byte 8 of the second register: lo yields t[72], hi
    // yields t[200], and hi is taken.
    const __m512i lo =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(t), v, _mm512_loadu_si512(t + 64));
    const __m512i hi =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(t + 128), v, _mm512_loadu_si512(t + 192));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi);
}

// Needs a processor with these instruction sets, which greyRoutine tests before handing it out.
// Unaligned loads and stores let the rows start anywhere.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void greyBytesVbmi(const uint8_t* r,
                                                                          const uint8_t* g,
                                                                          const uint8_t* b,
                                                                          uint8_t* out, size_t n) {
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i a = lookup64(kGrey.t[0], _mm512_loadu_si512(r + i));
        const __m512i c = lookup64(kGrey.t[1], _mm512_loadu_si512(g + i));
        const __m512i d = lookup64(kGrey.t[2], _mm512_loadu_si512(b + i));
        _mm512_storeu_si512(out + i, _mm512_adds_epu8(_mm512_adds_epu8(a, c), d));
    }
    // The fewer than 64 bytes left go one at a time, so nothing past n is read or written.
    greyBytesWords(r + i, g + i, b + i, out + i, n - i);
}

// (i * kRound_k + 2^14) >> 15, the rounding multiply, equals the table entry
// T_k[i] for every i in 0..255 (checked by the test of the vector road).
constexpr int16_t kRound[3] = {8288, 22428, 2048};

// 32 bytes per step: each plane in 16-bit lanes through the rounding
// multiply, the sum packed with saturation (the cap at 255).
__attribute__((target("avx2"))) void greyBytesAvx2(const uint8_t* r, const uint8_t* g,
                                                   const uint8_t* b, uint8_t* out, size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wr = _mm256_set1_epi16(kRound[0]), wg = _mm256_set1_epi16(kRound[1]),
                  wb = _mm256_set1_epi16(kRound[2]);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i vr = _mm256_loadu_si256((const __m256i*)(r + i));
        const __m256i vg = _mm256_loadu_si256((const __m256i*)(g + i));
        const __m256i vb = _mm256_loadu_si256((const __m256i*)(b + i));
        // Unpacking with zero widens bytes to 16 bits within each 128-bit half, so lo and hi do
        // not hold the first and last 16 pixels. The pack below works by the same halves and
        // restores the order; swapping just one of the two for a cross-lane form would shuffle
        // pixels.
        const __m256i lo = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mulhrs_epi16(_mm256_unpacklo_epi8(vr, zero), wr),
                             _mm256_mulhrs_epi16(_mm256_unpacklo_epi8(vg, zero), wg)),
            _mm256_mulhrs_epi16(_mm256_unpacklo_epi8(vb, zero), wb));
        const __m256i hi = _mm256_add_epi16(
            _mm256_add_epi16(_mm256_mulhrs_epi16(_mm256_unpackhi_epi8(vr, zero), wr),
                             _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(vg, zero), wg)),
            _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(vb, zero), wb));
        _mm256_storeu_si256((__m256i*)(out + i), _mm256_packus_epi16(lo, hi));
    }
    greyBytesWords(r + i, g + i, b + i, out + i, n - i);
}
#endif

using GreyFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, size_t);

// The processor tests are cached in statics on first use, while pxm::kernelSimd is read on every
// call, so clearing it takes effect at the next call. The widest usable routine wins.
GreyFn greyRoutine() {
#if defined(__x86_64__)
    // The init call comes first in the comma expression because the support queries, including the
    // AVX2 one below, read what it sets up.
    static const bool vbmi = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi") &&
                                                        __builtin_cpu_supports("avx512bw"));
    if (vbmi && pxm::kernelSimd) return greyBytesVbmi;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && pxm::kernelSimd) return greyBytesAvx2;
#endif
    return greyBytesWords;
}

// Grey of the width x height areas of three planes into out; whole row words.
void greyArea(const pixr* const planes[3], pixr* out, int32_t width, int32_t height) {
    const GreyFn grey = greyRoutine();
    // Counting width bytes would miss pixels, as they are stored reversed within a word: at width
    // 5 the last pixel, x = 4, is byte 7. Working on whole words covers it, and the grey sum does
    // not care about byte order.
    const size_t bytes = 4 * pxm::rowWords(width, 8);
    const uint8_t* s[3];
    for (int k = 0; k < 3; ++k) s[k] = reinterpret_cast<const uint8_t*>(pxm::originOf(planes[k]));
    uint8_t* o = reinterpret_cast<uint8_t*>(pxm::originOf(out));
    // The planes and the output may differ in stride, so each row address uses its own
    // bytesPerLine.
    for (int32_t y = 0; y < height; ++y)
        grey(s[0] + (size_t)y * planes[0]->bytesPerLine, s[1] + (size_t)y * planes[1]->bytesPerLine,
             s[2] + (size_t)y * planes[2]->bytesPerLine, o + (size_t)y * out->bytesPerLine, bytes);
}

PxmError checkColour(PxmContext* ctx, pixr* image, pixr** primary) {
    return pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_THREE_PLANES,
                           PXM_ACCEPT_BORDER_32, primary);
}

// ---- colour space ----

struct WhitePoint {
    // Luminance and u', v' chromaticity of the reference white, against which coloured() measures.
    double yn, un, vn;
};

// Whether the colour r, g, b (0-255) is coloured under t1, t2.
bool coloured(double r, double g, double b, const WhitePoint& w, double t1, double t2) {
    // This is 1/255, bringing the components to 0..1 before the weighting into x, y, z.
    const double k = 0.00392156862745098;
    const double x = (0.468682 * r + 0.356608 * g + 0.13862 * b) * k;
    const double y = (0.252939 * r + 0.684458 * g + 0.062603 * b) * k;
    const double z = (0.022318 * r + 0.109283 * g + 0.693101 * b) * k;
    const double t = y / w.yn;
    // CIE L* lightness, with a straight line for dark colours where the cube root is too steep.
    // The branches almost meet at t = 0.01: 9.03 against 8.99.
    const double l = t <= 0.01 ? 903.3 * t : 116.0 * std::pow(t, 0.333333333) - 16.0;
    const double d = x + 15.0 * y + 3.0 * z;
    // Black makes d zero; the test avoids the division, and l is zero too, so black ends with no
    // chroma.
    const double u1 = d != 0 ? 4.0 * x / d : 0.0;
    const double v1 = d != 0 ? 9.0 * y / d : 0.0;
    const double us = 13.0 * l * (u1 - w.un), vs = 13.0 * l * (v1 - w.vn);
    const double ls = l / 100.0;
    // The squared chroma is compared, so with t2 = 0 a t1 of 400 means a distance of 20. A larger
    // t2 discounts dark colours: at l = 50 and t2 = 0.5 the factor is 0.5 * 0.25 + 0.5 = 0.625,
    // and at t2 = 1 it is 0.25.
    return (us * us + vs * vs) * (t2 * ls * ls + (1.0 - t2)) > t1;
}

// ---- marking ----

void markRow(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint32_t* out, int32_t width,
             const uint32_t* bits) {
    const size_t words = pxm::rowWords(width, 1);
    for (size_t w = 0; w < words; ++w) {
        const int32_t x0 = (int32_t)(32 * w);
        // The last word may be partly used: width 40 leaves n = 8 for word 1, and its other bits
        // stay 0.
        const int32_t n = width - x0 < 32 ? width - x0 : 32;
        uint32_t v = 0;
        for (int32_t i = 0; i < n; ++i) {
            const size_t at = (size_t)(x0 + i) ^ 3u;
            // The cell number joins the top four bits of red, green and blue, the layout
            // pxmCreateColorTable fills. For 200, 16, 255 these are 12, 1, 15, so cell = 3072 + 16
            // + 15 = 3103, which is bit 31 of bits[96].
            const uint32_t cell = ((uint32_t)(r[at] >> 4) << 8) | ((uint32_t)(g[at] >> 4) << 4) |
                                  (uint32_t)(b[at] >> 4);
            // The leftmost pixel goes to the highest bit of the output word.
            v |= ((bits[cell >> 5] >> (cell & 31)) & 1u) << (31 - i);
        }
        out[w] = v;
    }
}

// ---- palettes ----

// The three components of the entry for index v: the last entry for an
// index at or past the count, black for an empty palette.
void entryOf(const PxmPalette* pal, uint32_t v, uint8_t rgb[3]) {
    // This test must precede the clamp, since count - 1 would wrap for an empty palette.
    if (pal->count == 0 || !pal->entries) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    if (v >= pal->count) v = pal->count - 1u;
    // Entries are 4 bytes apart; the fourth byte is not used.
    std::memcpy(rgb, pal->entries + 4 * (size_t)v, 3);
}

// Without a rectangle the whole image is taken. The two codes differ: in an image 100 wide, x =
// 100 starts outside and gives PXM_ERR_BAD_ARG, while x = 90 with width 20 runs over the edge and
// gives PXM_ERR_RECT_OUTSIDE.
PxmError paletteArea(const PxmRect* rect, const pixr* p, pxm::Area* a) {
    if (!rect) {
        *a = pxm::Area{0, 0, p->width, p->height};
        return PXM_OK;
    }
    if (rect->x < 0 || rect->y < 0 || rect->width < 1 || rect->height < 1)
        return PXM_ERR_RECT_OUTSIDE;
    if (rect->x >= p->width || rect->y >= p->height) return PXM_ERR_BAD_ARG;
    // Added in 64 bits, because x + width can pass the int32_t range.
    if ((int64_t)rect->x + rect->width > p->width || (int64_t)rect->y + rect->height > p->height)
        return PXM_ERR_RECT_OUTSIDE;
    *a = pxm::Area{rect->x, rect->y, rect->width, rect->height};
    return PXM_OK;
}

}  // namespace

extern "C" {

// Works on bare buffers and checks nothing: all four must hold n bytes. Any byte order will do, as
// out[i] depends on index i alone.
void pxmColorToGreyBytes(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out,
                         size_t n) {
    greyRoutine()(r, g, b, out, n);
}

// *out may be null or an existing image; pxmPrepareOutput deals with either before the grey is
// written.
PxmError pxmColorToGrey(PxmContext* ctx, pixr* image, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err = checkColour(ctx, image, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Has to come before the output is prepared, as the planes are still to be read by then.
    if (*out && pxm::sharesBuffer(*out, image)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // The guard covers the failure returns from here on; flag() lets the prepare call report to it
    // whether the image is new.
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutput(ctx, primary->width, primary->height, 8, primary->xRes, primary->yRes,
                           32, out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const pixr* planes[3] = {image->planes[0], image->planes[1], image->planes[2]};
    greyArea(planes, *out, primary->width, primary->height);
    err = pxm::finishOutput(ctx, *out, primary->width, primary->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Comes after the last step that can fail, so the caller keeps the image only on success.
    guard.keep();
    return PXM_OK;
}

// Writes the grey over the green plane and then makes the caller's record a one-plane image on
// that buffer, so no new pixel buffer is prepared here.
PxmError pxmColorToGreyInPlace(PxmContext* ctx, pixr* image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    // The check is wide on purpose of the two tests below, which give a wrong depth and a wrong
    // plane count their own codes.
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (primary->depth != 8) return PXM_FAIL(ctx, PXM_ERR_DEPTH);
    if (image->planeCount != 3) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* green = image->planes[1];
    const pixr* planes[3] = {image->planes[0], green, image->planes[2]};
    // Green can be both input and output because the routines read the bytes at an index before
    // writing them and never return to an earlier one.
    greyArea(planes, green, green->width, green->height);
    // The record becomes a single plane over green's buffer; the other
    // planes go with their buffers, and green's own record leaves the ring.
    image->planes[1] = nullptr;
    // Green had to be unhooked from the record first, or it would be released along with the other
    // planes while still needed as the source.
    err = pxmCreateSharedImage(ctx, green, &image);
    if (err != PXM_OK) {
        // Green no longer hangs on the image, so it would leak if it were not destroyed here.
        pxmDestroyImage(ctx, &green);
        return PXM_FAIL(ctx, err);
    }
    image->colorModel = PXM_MODEL_PLAIN;
    pxmDestroyImage(ctx, &green);
    return PXM_OK;
}

// *table must be null on entry, so an existing table is not overwritten and lost. It is set only
// once the table is complete.
PxmError pxmCreateColorTable(PxmContext* ctx, double t1, double t2, PxmColorTable** table) {
    if (!table) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*table) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    auto* t = pxm::newRecord<PxmColorTable>(ctx);
    if (!t) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    auto* w = static_cast<WhitePoint*>(pxm::heapCalloc(1, sizeof(WhitePoint)));
    if (!w) {
        pxm::freeRecord(ctx, t);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    // These are close to the row sums of the weights in coloured(): 0.9639, 1.0 and 0.8247. Equal
    // r, g and b therefore land almost on the white point and get nearly zero chroma. The two sets
    // have to change together.
    const double xn = 0.964, yn = 1.0, zn = 0.8246;
    const double d = xn + 15.0 * yn + 3.0 * zn;
    *w = WhitePoint{yn, 4.0 * xn / d, 9.0 * yn / d};
    for (uint32_t cell = 0; cell < 4096; ++cell) {
        // A cell is judged by its lowest colour: cell 3103 stands for 192, 16, 240. The brightest
        // cell is thus 240, 240, 240, not 255.
        const double r = 16.0 * (cell >> 8), g = 16.0 * ((cell >> 4) & 15), b = 16.0 * (cell & 15);
        // Bits are only ever set, so the record has to start out zeroed.
        if (coloured(r, g, b, *w, t1, t2)) t->bits[cell >> 5] |= 1u << (cell & 31);
    }
    pxm::heapFree(w);
    *table = t;
    return PXM_OK;
}

// Applies a table from pxmCreateColorTable, whose thresholds are already built in. A set output
// bit means the pixel's cell was judged coloured.
PxmError pxmMarkColorPixels(PxmContext* ctx, const PxmColorTable* table, pixr* image, pixr** out) {
    if (!table || !image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err = checkColour(ctx, image, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (*out && pxm::sharesBuffer(*out, image)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutput(ctx, primary->width, primary->height, 1, primary->xRes, primary->yRes,
                           32, out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const uint8_t* s[3];
    for (int k = 0; k < 3; ++k)
        s[k] = reinterpret_cast<const uint8_t*>(pxm::originOf(image->planes[k]));
    pixr* o = *out;
    for (int32_t y = 0; y < primary->height; ++y) {
        markRow(s[0] + (size_t)y * image->planes[0]->bytesPerLine,
                s[1] + (size_t)y * image->planes[1]->bytesPerLine,
                s[2] + (size_t)y * image->planes[2]->bytesPerLine,
                pxm::rowAt(pxm::originOf(o), (size_t)y, o->bytesPerLine), primary->width,
                table->bits);
    }
    err = pxm::finishOutput(ctx, o, primary->width, primary->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

PxmError pxmFreeColorTable(PxmContext* ctx, PxmColorTable** table) {
    return pxm::releaseRecord(ctx, table, kSrcFile, __LINE__);
}

// The output has the size of the area, not of the image, and its pixel (0, 0) is the area's top
// left corner.
PxmError pxmPaletteToColor(PxmContext* ctx, pixr* image, const PxmRect* rect,
                           const PxmPalette* palette, pixr** out) {
    if (!image || !palette || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pxm::Area a;
    err = paletteArea(rect, p, &a);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (*out && pxm::sharesBuffer(*out, image)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutputEx(ctx, a.width, a.height, 8, p->xRes, p->yRes, 32, 3, PXM_MODEL_RGB, 0,
                             out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* o = *out;
    uint8_t* d[3];
    for (int k = 0; k < 3; ++k) d[k] = reinterpret_cast<uint8_t*>(pxm::originOf(o->planes[k]));
    // One stride serves the three output planes, which relies on their being laid out alike.
    const size_t ostride = o->planes[0]->bytesPerLine;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pxm::originOf(p));
    if (p->depth == 8) {
        // Clamping and the empty palette are settled here once, so the pixel loop needs no test
        // for any byte value.
        uint8_t lut[256][3];
        for (uint32_t v = 0; v < 256; ++v) entryOf(palette, v, lut[v]);
        for (int32_t y = 0; y < a.height; ++y) {
            const uint8_t* row = src + (size_t)(a.y + y) * p->bytesPerLine;
            const size_t orow = (size_t)y * ostride;
            for (int32_t x = 0; x < a.width; ++x) {
                const uint8_t* e = lut[row[(size_t)(a.x + x) ^ 3u]];
                const size_t at = orow + ((size_t)x ^ 3u);
                d[0][at] = e[0];
                d[1][at] = e[1];
                d[2][at] = e[2];
            }
        }
    } else {
        // Two pixels per source byte: the components of both entries.
        uint8_t pairs[256][6];
        // The high half of a byte is the left pixel. Byte 0x2F puts entry 2 in places 0 to 2 and
        // entry 15 in places 3 to 5.
        for (uint32_t b = 0; b < 256; ++b) {
            entryOf(palette, b >> 4, pairs[b]);
            entryOf(palette, b & 15, pairs[b] + 3);
        }
        for (int32_t y = 0; y < a.height; ++y) {
            const uint8_t* row = src + (size_t)(a.y + y) * p->bytesPerLine;
            const size_t orow = (size_t)y * ostride;
            for (int32_t x = 0; x < a.width; ++x) {
                const int64_t sx = (int64_t)a.x + x;
                // An area may start on an odd pixel: sx = 5 reads byte 2 ^ 3 = 1 and, being odd,
                // takes the second three components.
                const uint8_t* e = pairs[row[(size_t)(sx >> 1) ^ 3u]] + 3 * (sx & 1);
                const size_t at = orow + ((size_t)x ^ 3u);
                d[0][at] = e[0];
                d[1][at] = e[1];
                d[2][at] = e[2];
            }
        }
    }
    err = pxm::finishOutput(ctx, o, a.width, a.height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

}  // extern "C"
