// Rescaling to any size: nearest pixel, and 2 x 2 interpolation through
// contribution tables.
#include <pixmill/expand.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rescale.h>

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

namespace {

constexpr const char* kSrcFile = "rescale1";

// The sizes include 32 border pixels on each side, so 64 is an empty image and still acceptable;
// the callers treat that case themselves.
bool frameOk(const void* a, const void* b, int32_t fw, int32_t fh, int32_t ofw, int32_t ofh) {
    return a && b && fw >= 64 && fh >= 64 && ofw >= 64 && ofh >= 64;
}

// ---- Nearest pixel ----

PxmError nearestBilevel(const uint8_t* s, int32_t w, int32_t h, int32_t ss, uint8_t* o, int32_t W,
                        int32_t H, int32_t os) {
    // The source column of each output pixel is worked out once and used for all rows.
    int32_t* cols = static_cast<int32_t*>(pxm::heapCalloc((size_t)W + 1, sizeof(int32_t)));
    if (!cols) return PXM_ERR_NO_MEMORY;
    const float r = (float)w / (float)W, q = (float)h / (float)H;
    for (int32_t x = 0; x < W; ++x) {
        // Rounds to the nearest column and holds the result inside the row. For w = 10 and W = 20,
        // x = 19 gives 9.5 + 0.5 = 10, which is cut to 9.
        const int64_t c = (int64_t)((float)x * r + 0.5f);
        cols[x] = (int32_t)(c < w - 1 ? c : w - 1);
    }
    const size_t words = pxm::rowWords(W, 1);
    int64_t prev = -1;
    for (int32_t y = 0; y < H; ++y) {
        const int64_t rr = (int64_t)((float)y * q + 0.5f);
        const int64_t row = rr < h - 1 ? rr : h - 1;
        auto* orow = reinterpret_cast<uint32_t*>(o + (size_t)y * os);
        // When enlarging, several output rows fall on one source row, and the finished row above
        // is copied. With h = 10 and H = 20, rows 1 and 2 both take source row 1.
        if (row == prev) {
            std::memcpy(orow, o + (size_t)(y - 1) * os, 4 * words);
            continue;
        }
        const auto* srow = reinterpret_cast<const uint32_t*>(s + (size_t)row * ss);
        for (size_t k = 0; k < words; ++k) {
            uint32_t acc = 0;
            // The last word takes just the pixels the row has and leaves its other bits 0: W = 40
            // gives 32 pixels, then 8.
            const int32_t n = (int32_t)(k + 1 < words || W % 32 == 0 ? 32 : W % 32);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t c = cols[k * 32 + i];
                // Pixel 0 of a word is its highest bit, so source column 33 is bit 30 of word 1.
                // The bit is brought down to bit 0 and then put at the output pixel's place.
                acc |= ((srow[c >> 5] >> (31 - (c & 31))) & 1u) << (31 - i);
            }
            orow[k] = acc;
        }
        prev = row;
    }
    pxm::heapFree(cols);
    return PXM_OK;
}

template <int D>
PxmError nearestGrey(const uint8_t* s, int32_t w, int32_t h, int32_t ss, uint8_t* o, int32_t W,
                     int32_t H, int32_t os) {
    // Source byte of every output column (and at 4 bits the nibble's shift).
    uint32_t* cols = static_cast<uint32_t*>(pxm::heapCalloc((size_t)W + 1, sizeof(uint32_t)));
    // At 8 bits a pixel is a whole byte and needs no shift, so this array exists at 4 bits alone.
    uint8_t* shifts = D == 4 ? static_cast<uint8_t*>(pxm::heapCalloc((size_t)W + 1, 1)) : nullptr;
    if (!cols || (D == 4 && !shifts)) {
        pxm::heapFree(cols);
        pxm::heapFree(shifts);
        return PXM_ERR_NO_MEMORY;
    }
    // Steps in 65536ths, cut to whole numbers. Unlike the bilevel form, positions are cut and not
    // rounded: w = 10, W = 4 gives 163840, and x = 3 takes column 7 (from 7.5). Cutting keeps the
    // last position inside the source, so no clamp follows.
    const uint64_t sx = (uint64_t)(65536.0 * w / W), sy = (uint64_t)(65536.0 * h / H);
    for (int32_t x = 0; x < W; ++x) {
        const uint64_t c = ((uint64_t)x * sx) >> 16;
        if (D == 8) {
            // Pixels run from the highest byte of a 32-bit word down, so in little-endian memory
            // pixel c is byte c ^ 3.
            cols[x] = (uint32_t)(c ^ 3u);
        } else {
            // Two pixels share a byte, the even one in the upper nibble. Column 5 is in byte 2 ^ 3
            // = 1 with shift 0.
            cols[x] = (uint32_t)((c / 2) ^ 3u);
            shifts[x] = (uint8_t)(c % 2 ? 0 : 4);
        }
    }
    const size_t words = pxm::rowWords(W, D);
    constexpr int32_t per = 32 / D;
    PxmError err = PXM_OK;
    int64_t prev = -1;
    for (int32_t y = 0; y < H; ++y) {
        const int64_t row = (int64_t)(((uint64_t)y * sy) >> 16);
        auto* orow = reinterpret_cast<uint32_t*>(o + (size_t)y * os);
        // As in the bilevel form, a repeated source row is copied from the output row above.
        if (row == prev) {
            std::memcpy(orow, o + (size_t)(y - 1) * os, 4 * words);
        } else {
            const uint8_t* srow = s + (size_t)row * ss;
            for (size_t k = 0; k < words; ++k) {
                uint32_t acc = 0;
                const int32_t n = (int32_t)(k + 1 < words || W % per == 0 ? per : W % per);
                const size_t x0 = k * per;
                for (int32_t i = 0; i < n; ++i) {
                    if constexpr (D == 8)
                        acc |= (uint32_t)srow[cols[x0 + i]] << (24 - 8 * i);
                    else
                        acc |= (uint32_t)((srow[cols[x0 + i]] >> shifts[x0 + i]) & 15)
                               << (28 - 4 * i);
                }
                orow[k] = acc;
            }
            prev = row;
        }
        // Asked after each row, copied ones included. Cancelling leaves the rows made so far in
        // the output and goes through the frees below.
        if (ZiReportProgress() != 0) {
            err = PXM_ERR_CANCELLED;
            break;
        }
    }
    pxm::heapFree(cols);
    pxm::heapFree(shifts);
    return err;
}

// ---- Interpolation ----

// The contribution tables of horizontal step s (14-bit fraction).
void fillTables(PxmInterpolationTables* t, uint64_t s) {
    // An entry holds two output pixels, the one at weight index i in the high byte and its right
    // neighbour at i2 in the low byte. Where both lie between the same two source columns, one sum
    // of four entries yields both.
    for (int i = 0; i < 8; ++i) {
        // The weight index of the next output pixel, rounded from this one's.
        int i2 = (int)(((2048 * (uint64_t)i + 1024 + s) / 2048) % 8);
        // Rounding can carry index 7 up to 8, which wraps to 0 and would give the left column full
        // weight although the pixel is almost at the right one. For i = 3 and s = 9500 the rounded
        // index is 8, the cut one 7, so 7 is kept.
        if (i2 == 0 && ((2048 * (uint64_t)i + s) / 2048) % 8 == 7) i2 = 7;
        for (int j = 0; j < 8; ++j) {
            // Row index j runs in eighths from the top row, which has the whole weight at j = 0,
            // towards the bottom row.
            const double fy = (8 - j) / 8.0;
            // Source pixels are looked up without their lowest bit, which halves the tables and
            // makes v even and at most 254.
            for (int m = 0; m < 128; ++m) {
                const int v = 2 * m;
                int parts[2][4];
                const int idx[2] = {i, i2};
                for (int k = 0; k < 2; ++k) {
                    const double fx = (8 - idx[k]) / 8.0;
                    // Shares are cut on one side and the remainder goes to the other, so the four
                    // add up to v exactly. For v = 6, fx = 5/8, fy = 6/8: a = 3, the top shares
                    // are 2 and 2, the bottom ones 1 and 1. A sum of four neighbours therefore
                    // stays within 254 and does not carry from the low byte into the high one.
                    const int a = (int)(v * fx);
                    const int tl = (int)(a * fy), tr = (int)((v - a) * fy);
                    parts[k][0] = tl, parts[k][1] = tr, parts[k][2] = a - tl,
                    parts[k][3] = v - a - tr;
                }
                t->topLeft[i][j][m] = (uint16_t)(parts[0][0] << 8 | parts[1][0]);
                t->topRight[i][j][m] = (uint16_t)(parts[0][1] << 8 | parts[1][1]);
                t->bottomLeft[i][j][m] = (uint16_t)(parts[0][2] << 8 | parts[1][2]);
                t->bottomRight[i][j][m] = (uint16_t)(parts[0][3] << 8 | parts[1][3]);
            }
        }
    }
}

// Group codes of an output row of outWidth pixels: which of the steps
// between each group's four pixels carry into the next source column.
void groupCodes(uint8_t* c, int32_t outWidth, uint64_t s) {
    // The codes describe a row that begins at fraction 0, and hold for the step s they were made
    // with.
    uint64_t f = 0;
    for (int32_t g = 0; g < (outWidth + 3) / 4; ++g) {
        // One source column is 16384. The remainder keeps just the fraction, so a step of a whole
        // column or more carries each time.
        const uint64_t f1 = f + s, f2 = (f1 % 16384) + s, f3 = (f2 % 16384) + s;
        const bool c1 = f1 >= 16384, c2 = f2 >= 16384, c3 = f3 >= 16384;
        // 0: pixels 0 1 and 2 3 form pairs; 1: only 0 1; 2: only 1 2; 3: only 2 3; 4: none. For s
        // = 8192 the carries are no, yes, no, which gives 0. For s of 16384 or more the code is 4.
        // interpolateRows and kPaired rely on these meanings.
        c[g] = !c1 ? (c3 ? 1 : 0) : !c2 ? 2 : !c3 ? 3 : 4;
        f = ((f3 % 16384) + s) % 16384;
    }
}

// The four contribution sums of a position, one lookup per neighbour.
struct Weights {
    const uint16_t *tl, *tr, *bl, *br;  // at vertical index j
};
// The pointers stand at horizontal index 0; the tables have 8 * 128 = 1024 entries per horizontal
// index, so sums reaches index i by adding i * 1024.
inline Weights weightsAt(const PxmInterpolationTables* t, int j) {
    return {&t->topLeft[0][j][0], &t->topRight[0][j][0], &t->bottomLeft[0][j][0],
            &t->bottomRight[0][j][0]};
}

// One set of table pointers per output row. The R rows share their two source rows and differ in
// the vertical index alone.
template <int R>
struct Rows {
    Weights w[R];
};

// Sums of R rows at source position pos (14-bit fraction) over rows top and
// bottom.
template <int R>
inline void sums(const uint8_t* top, const uint8_t* bottom, uint64_t pos, const Rows<R>& rw,
                 uint32_t (&out)[R]) {
    // The bits above 14 are the column, the next three the weight index. Position 40000 is column
    // 2 with 7232 left over, index 3, so the offset is 3072.
    const size_t c = (size_t)(pos >> 14);
    const size_t i = (size_t)((pos >> 11) & 7) * 1024;
    // Column c + 1 is read even when c is the last one, which is why edge fills the column after
    // the row. The row below the last is needed in the same way.
    const uint32_t a = top[c ^ 3] >> 1, b = top[(c + 1) ^ 3] >> 1;
    const uint32_t cc = bottom[c ^ 3] >> 1, d = bottom[(c + 1) ^ 3] >> 1;
    // The four source pixels are fetched once and serve all R rows.
    for (int r = 0; r < R; ++r) {
        const Weights& w = rw.w[r];
        out[r] = (uint32_t)w.tl[i + a] + w.tr[i + b] + w.bl[i + cc] + w.br[i + d];
    }
}

template <int R>
void interpolateRows(const uint32_t* srcRow, int32_t srcStride, uint32_t* outRow, int32_t outWidth,
                     int32_t outStride, uint64_t startFraction, const int* js, uint64_t s,
                     const PxmInterpolationTables* tables, const uint8_t* codes,
                     int32_t firstGroup = 0) {
    const auto* top = reinterpret_cast<const uint8_t*>(srcRow);
    const uint8_t* bottom = top + srcStride;
    Rows<R> rw;
    for (int r = 0; r < R; ++r) rw.w[r] = weightsAt(tables, js[r]);
    // groups counts a partial last group, full does not; they are equal when the width is a
    // multiple of 4.
    const int32_t groups = (outWidth + 3) / 4, full = outWidth / 4;
    // Starts where the vector form stopped: firstGroup groups of four steps have been passed.
    uint64_t pos = startFraction + 4 * (uint64_t)firstGroup * s;
    auto* out = reinterpret_cast<uint8_t*>(outRow);
    for (int32_t g = firstGroup; g < groups; ++g, pos += 4 * s) {
        uint32_t v[R][4] = {};
        uint32_t t0[R] = {}, t1[R] = {}, t2[R] = {}, t3[R] = {};
        const uint64_t p1 = pos + s, p2 = p1 + s, p3 = p2 + s;
        // The last group computes only the pixels inside the width.
        const int n = g < full ? 4 : outWidth - 4 * g;
        switch (codes[g]) {
            // Two sums make four pixels. The pair 2 3 is left out when the row ends before pixel
            // 2.
            case 0:
                sums<R>(top, bottom, pos, rw, t0);
                if (n > 2) sums<R>(top, bottom, p2, rw, t2);
                for (int r = 0; r < R; ++r) {
                    v[r][0] = t0[r] >> 8, v[r][1] = t0[r] & 255;
                    if (n > 2) v[r][2] = t2[r] >> 8, v[r][3] = t2[r] & 255;
                }
                break;
            // Pixels 2 and 3 lie on either side of a source column, so each needs its own sum and
            // uses the high byte.
            case 1:
                sums<R>(top, bottom, pos, rw, t0);
                if (n > 2) sums<R>(top, bottom, p2, rw, t2);
                if (n > 3) sums<R>(top, bottom, p3, rw, t3);
                for (int r = 0; r < R; ++r) {
                    v[r][0] = t0[r] >> 8, v[r][1] = t0[r] & 255;
                    if (n > 2) v[r][2] = t2[r] >> 8;
                    if (n > 3) v[r][3] = t3[r] >> 8;
                }
                break;
            // The pair is the middle two pixels. With n = 2 its second pixel is outside the row
            // and is cleared after the switch.
            case 2:
                sums<R>(top, bottom, pos, rw, t0);
                if (n > 1) sums<R>(top, bottom, p1, rw, t1);
                if (n > 3) sums<R>(top, bottom, p3, rw, t3);
                for (int r = 0; r < R; ++r) {
                    v[r][0] = t0[r] >> 8;
                    if (n > 1) v[r][1] = t1[r] >> 8, v[r][2] = t1[r] & 255;
                    if (n > 3) v[r][3] = t3[r] >> 8;
                }
                break;
            case 3:
                sums<R>(top, bottom, pos, rw, t0);
                if (n > 1) sums<R>(top, bottom, p1, rw, t1);
                if (n > 2) sums<R>(top, bottom, p2, rw, t2);
                for (int r = 0; r < R; ++r) {
                    v[r][0] = t0[r] >> 8;
                    if (n > 1) v[r][1] = t1[r] >> 8;
                    if (n > 2) v[r][2] = t2[r] >> 8, v[r][3] = t2[r] & 255;
                }
                break;
            // No two neighbours share their columns, so each pixel inside the width has a sum of
            // its own; this is the usual case when shrinking.
            default:
                sums<R>(top, bottom, pos, rw, t0);
                if (n > 1) sums<R>(top, bottom, p1, rw, t1);
                if (n > 2) sums<R>(top, bottom, p2, rw, t2);
                if (n > 3) sums<R>(top, bottom, p3, rw, t3);
                for (int r = 0; r < R; ++r) {
                    v[r][0] = t0[r] >> 8;
                    if (n > 1) v[r][1] = t1[r] >> 8;
                    if (n > 2) v[r][2] = t2[r] >> 8;
                    if (n > 3) v[r][3] = t3[r] >> 8;
                }
        }
        for (int r = 0; r < R; ++r) {
            // Pixels past the width are 0 (a pair's second pixel may lie there).
            for (int k = n; k < 4; ++k) v[r][k] = 0;
            // The first pixel goes into the highest byte. The rows of one pass lie outStride
            // apart.
            const uint32_t word = (v[r][0] << 24) | (v[r][1] << 16) | (v[r][2] << 8) | v[r][3];
            std::memcpy(out + (size_t)r * outStride + 4 * (size_t)g, &word, 4);
        }
    }
}

// Vector forms: every output pixel computed on its own from the columns and
// horizontal weight index it effectively uses (a pixel computed with the
// one before it takes that pixel's columns and the paired index), with the
// split of the tables done in 16-bit lanes; the results are those of the
// table sums. 32 output pixels per block. The wide form gathers their
// source bytes from a 128-byte window of each row; the narrow form (AVX2)
// those of each group of 4 pixels from a 16-byte window.
struct VectorPlan {
    // 0 leaves the whole row to the word form. Blocks are counted from the left without gaps.
    int32_t blocks = 0;          // leading blocks done by a vector form
    int32_t width = 0;           // of the output row
    bool narrow = false;         // the narrow form's plan, whose last block may be partial
    int32_t* base = nullptr;     // byte offset of each block's window (narrow: each group's)
    uint8_t* index = nullptr;    // per block: 32 left-column, 32 right-column indices
                                 // (narrow: the shuffles of its 4 pairs of groups)
    uint16_t* weight = nullptr;  // per block: 32 horizontal weights 8 - i
    // The one allocation that base, index and weight point into.
    void* block = nullptr;
};

// The single free covers all three arrays, and the reset to an empty plan keeps stale pointers
// from being used.
void freeVectorPlan(VectorPlan& v) {
    pxm::heapFree(v.block);
    v = VectorPlan{};
}

bool wideKernel() {
#if defined(__x86_64__)
    // The processor is asked once, but kernelSimd is read on each call, so changing it takes
    // effect for the next plan.
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi") &&
                                                      __builtin_cpu_supports("avx512bw") &&
                                                      __builtin_cpu_supports("avx2"));
    return ok && pxm::kernelSimd;
#else
    return false;
#endif
}

// Consulted when the wide form is not available; it asks for AVX2 alone.
bool narrowKernel() {
#if defined(__x86_64__)
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return ok && pxm::kernelSimd;
#else
    return false;
#endif
}

// Blocks while their windows hold every column they read; none when memory
// runs out (the word form does all).
void makeVectorPlan(VectorPlan& v, int32_t W, uint64_t s, const uint8_t* codes) {
    v = VectorPlan{};
    const bool wide = wideKernel();
    // The narrow form's last block, if partial, repeats the last pixel.
    const int32_t blocks = wide ? W / 32 : (W + 31) / 32;
    // The wide form takes whole blocks only: W = 100 gives 3 and leaves 4 pixels. The narrow form
    // plans 4 blocks, the last with 4 pixels in it.
    if ((!wide && !narrowKernel()) || blocks == 0) return;
    // Bytes per block: the wide form has 4 for the window offset, 64 for indices and 64 for
    // weights; the narrow one 8 offsets of 4 bytes, four shuffles of 32 and the same 64 for
    // weights.
    const size_t bytes = (size_t)blocks * (wide ? 4 + 64 + 64 : 32 + 128 + 64);
    auto* block = static_cast<uint8_t*>(pxm::heapCalloc(bytes, 1));
    if (!block) return;
    v.block = block;
    v.width = W;
    v.narrow = !wide;
    // The parts lie in the order weight, index, base. The parts before base take multiples of 64
    // bytes, so its 4-byte entries are aligned.
    v.weight = reinterpret_cast<uint16_t*>(block);
    v.index = block + (size_t)blocks * 64;
    v.base = reinterpret_cast<int32_t*>(block + (size_t)blocks * (wide ? 128 : 192));
    int i2of[8];
    for (int i = 0; i < 8; ++i) {
        // The same rule as in fillTables. The two must stay equal, or vector pixels would differ
        // from those of the word form.
        i2of[i] = (int)(((2048 * (uint64_t)i + 1024 + s) / 2048) % 8);
        if (i2of[i] == 0 && ((2048 * (uint64_t)i + s) / 2048) % 8 == 7) i2of[i] = 7;
    }
    // By group code, the pixels that are the second of a pair and so take the place of the pixel
    // before them. The rows match the cases of interpolateRows.
    static constexpr bool kPaired[5][4] = {{false, true, false, true},
                                           {false, true, false, false},
                                           {false, false, true, false},
                                           {false, false, false, true},
                                           {false, false, false, false}};
    for (int32_t b = 0; b < blocks; ++b) {
        uint64_t cols[32];
        int is[32];
        for (int k = 0; k < 32; ++k) {
            // Holds x inside the row, which also keeps the lookup in codes within its groups when
            // the last block is partial.
            const int64_t x = std::min<int64_t>(32 * (int64_t)b + k, W - 1);
            const bool paired = kPaired[codes[x / 4] > 4 ? 4 : codes[x / 4]][x % 4];
            // A paired pixel takes its neighbour's position, and with it the columns, but the
            // rounded index i2 in place of its own.
            const uint64_t p = (uint64_t)(paired ? x - 1 : x) * s;
            cols[k] = p >> 14;
            is[k] = paired ? i2of[(p >> 11) & 7] : (int)((p >> 11) & 7);
        }
        if (wide) {
            // Rounded down to a multiple of 4, because c ^ 3 may address any byte of the column's
            // word: column 5 is byte 6, in the word from 4.
            const uint64_t first = cols[0] & ~(uint64_t)3;
            // The furthest byte read must lie in the 128-byte window. A step of 4 columns just
            // fits from column 0, ending at byte 127; a step of 5 reaches column 155 and ends the
            // plan. Blocks planned before this one stay in use.
            if (((cols[31] + 1) | 3) - first >= 128 || first > INT32_MAX) break;
            v.base[b] = (int32_t)first;
            for (int k = 0; k < 32; ++k) {
                v.index[64 * b + k] = (uint8_t)((cols[k] ^ 3) - first);
                v.index[64 * b + 32 + k] = (uint8_t)(((cols[k] + 1) ^ 3) - first);
                v.weight[32 * b + k] = (uint16_t)(8 - is[k]);
            }
        } else {
            bool fits = true;
            for (int g = 0; g < 8 && fits; ++g) {
                const uint64_t first = cols[4 * g] & ~(uint64_t)3;
                // The same test for a group of four pixels and 16 bytes: a step of 4 columns
                // reaches byte 15, a step of 5 would need byte 19.
                fits = ((cols[4 * g + 3] + 1) | 3) - first < 16 && first <= INT32_MAX;
            }
            // One group that does not fit gives up the whole block and those after it, since
            // blocks counts only leading ones.
            if (!fits) break;
            // Group g of the block goes to 128-bit lane g % 2 of shuffle g / 2
            // and to 64-bit quarter (g / 2) % 2 of that lane of its half of
            // the block (g / 4); its pixels last to first, each shuffle
            // giving the 16-bit left pixels, then the right ones.
            for (int g = 0; g < 8; ++g) {
                const uint64_t first = cols[4 * g] & ~(uint64_t)3;
                v.base[8 * b + g] = (int32_t)first;
                uint8_t* shuffle = v.index + 128 * b + 32 * (g / 2) + 16 * (g % 2);
                uint16_t* weight =
                    v.weight + 32 * b + 16 * (g / 4) + 8 * (g % 2) + 4 * ((g / 2) % 2);
                for (int q = 0; q < 4; ++q) {
                    // Taking the pixels last to first gives the byte order of a little-endian
                    // word, so narrowRow needs no byte swap at the end.
                    const int k = 4 * g + 3 - q;
                    shuffle[2 * q] = (uint8_t)((cols[k] ^ 3) - first);
                    shuffle[2 * q + 8] = (uint8_t)(((cols[k] + 1) ^ 3) - first);
                    // A shuffle index with the top bit set writes a zero byte, which widens the
                    // pixel before it to 16 bits.
                    shuffle[2 * q + 1] = shuffle[2 * q + 9] = 0x80;
                    // The left column's weight in eighths; the right column gets what is left over
                    // from the subtraction in interpolated16.
                    weight[q] = (uint16_t)(8 - is[k]);
                }
            }
        }
        // Raised only when the block's entries are complete, so a break leaves a usable plan.
        v.blocks = b + 1;
    }
}

#if defined(__x86_64__)
// The compiler's own intrinsics leave unused lanes undefined on purpose.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The bytes at idx of the 128 bytes lo, hi, widened to 16-bit lanes, lowest
// bit cleared.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx2"), always_inline)) inline __m512i
gatherEven(__m512i lo, __m512i hi, __m512i idx, __m512i even) {
    // The low 7 bits of an index choose among the 128 bytes of lo and hi together. Only the lower
    // 32 results are used.
    const __m512i g = _mm512_permutex2var_epi8(lo, idx, hi);
    // Dropping the lowest bit matches the tables, which are indexed by half the pixel and hold
    // shares of twice that.
    return _mm512_and_si512(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(g)), even);
}
// floor(x * w / 8) in every lane.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx2"), always_inline)) inline __m512i eighths(
    __m512i x, __m512i w) {
    // With x at most 254 and w at most 8 the product is at most 2032, well inside a 16-bit lane.
    return _mm512_srli_epi16(_mm512_mullo_epi16(x, w), 3);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi,avx2"))) void vectorRow(const VectorPlan& v,
                                                                           const uint8_t* top,
                                                                           int32_t srcStride,
                                                                           uint8_t* out, int j) {
    const uint8_t* bottom = top + srcStride;
    const __m512i wy = _mm512_set1_epi16((short)(8 - j));
    const __m512i even = _mm512_set1_epi16(0xFE);
    // The lanes are in pixel order, while a little-endian output word needs its first pixel in the
    // highest byte, so the bytes of each four are reversed.
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                          2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    for (int32_t b = 0; b < v.blocks; ++b) {
        const uint8_t* t = top + v.base[b];
        const uint8_t* u = bottom + v.base[b];
        const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
        const __m512i u0 = _mm512_loadu_si512(u), u1 = _mm512_loadu_si512(u + 64);
        // The plan gives 32 indices per side; the upper half of the register is zero and its
        // results are dropped by gatherEven.
        const __m512i left = _mm512_zextsi256_si512(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.index + 64 * b)));
        const __m512i right = _mm512_zextsi256_si512(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.index + 64 * b + 32)));
        const __m512i a = gatherEven(t0, t1, left, even), bb = gatherEven(t0, t1, right, even);
        const __m512i c = gatherEven(u0, u1, left, even), d = gatherEven(u0, u1, right, even);
        const __m512i wx = _mm512_loadu_si512(v.weight + 32 * b);
        // From here on the products are cut in the same order as in fillTables, first across, then
        // down, with remainders by subtraction. Weighting all four corners at once would round
        // differently.
        const __m512i aa = eighths(a, wx), ab = eighths(bb, wx), ac = eighths(c, wx),
                      ad = eighths(d, wx);
        const __m512i tl = eighths(aa, wy);
        const __m512i rb = _mm512_sub_epi16(bb, ab);
        const __m512i tr = eighths(rb, wy);
        const __m512i bl = _mm512_sub_epi16(ac, eighths(ac, wy));
        const __m512i rd = _mm512_sub_epi16(d, ad);
        const __m512i br = _mm512_sub_epi16(rd, eighths(rd, wy));
        // The four shares add up to at most 254, so narrowing the lanes to bytes loses nothing.
        const __m512i px = _mm512_add_epi16(_mm512_add_epi16(tl, tr), _mm512_add_epi16(bl, br));
        const __m256i bytes = _mm256_shuffle_epi8(_mm512_cvtepi16_epi8(px), swap);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * (size_t)b), bytes);
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// floor(x * w / 8) in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256i eighths(__m256i x, __m256i w) {
    return _mm256_srli_epi16(_mm256_mullo_epi16(x, w), 3);
}

// The interpolation of the gathered pixels a, b (top row, left and right
// columns) and c, d (bottom row) with weights wx, wy in 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i interpolated16(__m256i a, __m256i b,
                                                                             __m256i c, __m256i d,
                                                                             __m256i wx,
                                                                             __m256i wy) {
    // Follows the rounding of fillTables step by step: the left share is cut first, the right one
    // is the remainder, and each is then split between top and bottom.
    const __m256i tl = eighths(eighths(a, wx), wy);
    const __m256i rb = _mm256_sub_epi16(b, eighths(b, wx));
    const __m256i tr = eighths(rb, wy);
    const __m256i ac = eighths(c, wx);
    const __m256i bl = _mm256_sub_epi16(ac, eighths(ac, wy));
    const __m256i rd = _mm256_sub_epi16(d, eighths(d, wx));
    const __m256i br = _mm256_sub_epi16(rd, eighths(rd, wy));
    return _mm256_add_epi16(_mm256_add_epi16(tl, tr), _mm256_add_epi16(bl, br));
}

// ahead: the top source row of the next output row, fetched into the cache
// along the way (null: none).
__attribute__((target("avx2"))) void narrowRow(const VectorPlan& v, const uint8_t* top,
                                               int32_t srcStride, uint8_t* out, int j,
                                               const uint8_t* ahead) {
    const uint8_t* bottom = top + srcStride;
    const __m256i wy = _mm256_set1_epi16((short)(8 - j));
    const __m256i even = _mm256_set1_epi16(0xFE);
    // The pack below works within 128-bit lanes, which leaves the even groups in the lower lane
    // and the odd ones in the upper; this interleaves them again.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int32_t b = 0; b < v.blocks; ++b) {
        const int32_t* base = v.base + 8 * b;
        const uint8_t* shuffle = v.index + 128 * b;
        // A hint only, with no influence on the pixels. Both rows the next output row blends are
        // fetched.
        if (ahead) {
            // The block's source bytes span less than two lines.
            for (int k = 0; k < 2; ++k) {
                _mm_prefetch((const char*)(ahead + base[0] + 64 * k), _MM_HINT_T0);
                _mm_prefetch((const char*)(ahead + srcStride + base[0] + 64 * k), _MM_HINT_T0);
            }
        }
        __m256i t[4], u[4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m256i sh =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffle + 32 * k));
            const auto* t0 = reinterpret_cast<const __m128i*>(top + base[2 * k]);
            const auto* t1 = reinterpret_cast<const __m128i*>(top + base[2 * k + 1]);
            const auto* u0 = reinterpret_cast<const __m128i*>(bottom + base[2 * k]);
            const auto* u1 = reinterpret_cast<const __m128i*>(bottom + base[2 * k + 1]);
            // Group 2k goes to the lower lane and 2k + 1 to the upper. As in the wide form, the
            // lowest bit of each pixel is cleared.
            t[k] = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_loadu2_m128i(t1, t0), sh), even);
            u[k] = _mm256_and_si256(_mm256_shuffle_epi8(_mm256_loadu2_m128i(u1, u0), sh), even);
        }
        __m256i px[2];
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const __m256i wx =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.weight + 32 * b + 16 * h));
            // The low 64 bits of a shuffled lane hold a group's left pixels and the high 64 its
            // right ones, so the unpacks separate left from right. The lanes then hold groups 0 2
            // | 1 3 (or 4 6 | 5 7), the order in which the plan stored the weights.
            px[h] = interpolated16(_mm256_unpacklo_epi64(t[2 * h], t[2 * h + 1]),
                                   _mm256_unpackhi_epi64(t[2 * h], t[2 * h + 1]),
                                   _mm256_unpacklo_epi64(u[2 * h], u[2 * h + 1]),
                                   _mm256_unpackhi_epi64(u[2 * h], u[2 * h + 1]), wx, wy);
        }
        // Words of groups 0 2 4 6 | 1 3 5 7, put in order.
        const __m256i words = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(px[0], px[1]), order);
        const int32_t left = v.width - 32 * b;
        if (left >= 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * (size_t)b), words);
        } else {
            // The words the row has, pixels past its width 0.
            alignas(32) uint8_t last[32];
            _mm256_store_si256(reinterpret_cast<__m256i*>(last), words);
            // With 5 pixels left, two words are written: x = 5 to 7 are cleared and 8 bytes
            // copied. Nothing past the row's last word is touched.
            for (int32_t x = left; x < (left + 3) / 4 * 4; ++x) last[x ^ 3] = 0;
            std::memcpy(out + 32 * (size_t)b, last, (size_t)(left + 3) / 4 * 4);
        }
    }
}
#endif

// One 8-bit output row: the vector blocks, then the word form for the rest.
// ahead: as for narrowRow.
void interpolateRowWith(const VectorPlan& v, const uint32_t* srcRow, int32_t srcStride,
                        uint32_t* outRow, int32_t W, int32_t p, uint64_t s,
                        const PxmInterpolationTables* tables, const uint8_t* codes,
                        const uint8_t* ahead = nullptr) {
    // The vertical position has 11 fraction bits, of which the top three pick the weight: p = 700
    // gives 2, so the top row counts 6/8.
    const int js[1] = {(p >> 8) & 7};
#if defined(__x86_64__)
    const auto* top = reinterpret_cast<const uint8_t*>(srcRow);
    auto* out = reinterpret_cast<uint8_t*>(outRow);
    if (v.blocks > 0 && v.narrow)
        narrowRow(v, top, srcStride, out, js[0], ahead);
    else if (v.blocks > 0)
        vectorRow(v, top, srcStride, out, js[0]);
#endif
    // A block is 8 groups. With W = 100 and 3 blocks, 24 of 25 groups are done and the word form
    // makes the last. When nothing is left tables may be null, so this test has to match the one
    // in interpolate.
    if (8 * v.blocks < (W + 3) / 4)
        interpolateRows<1>(srcRow, srcStride, outRow, W, 0, 0, js, s, tables, codes, 8 * v.blocks);
}

// The source's last column copied into the column after it (rows 0 to h -
// 1), then its last row, w + 1 pixels, into the row below it; or both
// cleared again.
void edge(uint8_t* origin, int32_t w, int32_t h, int32_t stride, int32_t depth, bool copy) {
    // Interpolation reads one column and one row beyond the current position. With the last ones
    // repeated there, pixels at the edge blend with themselves and not with the border.
    if (depth == 8) {
        // Pixel x is byte x ^ 3; the last row's whole words at once.
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = origin + (size_t)y * stride;
            row[(size_t)w ^ 3] = copy ? row[(size_t)(w - 1) ^ 3] : 0;
        }
        uint8_t* below = origin + (size_t)h * stride;
        const uint8_t* last = below - stride;
        // For w = 9 the 10 pixels are two whole words and two single bytes. The last row already
        // has its extra column here, because the loop above ran first.
        const size_t whole = (size_t)(w + 1) / 4 * 4;
        if (copy)
            std::memcpy(below, last, whole);
        else
            std::memset(below, 0, whole);
        for (size_t x = whole; x <= (size_t)w; ++x) below[x ^ 3] = copy ? last[x ^ 3] : 0;
        return;
    }
    for (int32_t y = 0; y <= h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(origin + (size_t)y * stride);
        const auto* from =
            y < h ? row : reinterpret_cast<uint32_t*>(origin + (size_t)(h - 1) * stride);
        const int32_t last = w + 1;
        // Rows of the image get just the pixel after their end; the row below them is written from
        // its start.
        for (int32_t x = y < h ? w : 0; x < last; ++x) {
            const int64_t bit = (int64_t)x * depth;
            // At depth 4, pixel 3 begins at bit 12 from the top, so the shift is 16.
            const uint32_t shift = (uint32_t)(32 - depth - (bit & 31));
            const uint32_t mask = ((1u << depth) - 1) << shift;
            uint32_t v = 0;
            if (copy) {
                const int32_t sx = x < w ? x : w - 1;
                v = pxm::pixelAt(from, sx, depth) << shift;
            }
            // Replaces this pixel's bits and keeps its neighbours', which may be image pixels in
            // the same word.
            row[bit >> 5] = (row[bit >> 5] & ~mask) | v;
        }
    }
}

PxmError interpolate(uint32_t* srcData, int32_t w, int32_t h, int32_t ss, int32_t depth,
                     uint32_t* outData, int32_t W, int32_t H, int32_t os) {
    // Columns step with 14 fraction bits, rows with 11. Both are cut, so the last output pixel
    // stays on a source pixel: 100 to 200 columns gives 8192, and pixel 199 lies at column 99.
    const uint64_t s = (uint64_t)(16384.0 * w / W), t = (uint64_t)(2048.0 * h / H);
    auto* codes = static_cast<uint8_t*>(pxm::heapCalloc((size_t)W / 4 + 1, 1));
    if (!codes) return PXM_ERR_NO_MEMORY;
    // Must come before makeVectorPlan, which finds the paired pixels from the codes.
    groupCodes(codes, W, s);
    VectorPlan vector;
    makeVectorPlan(vector, W, s, codes);
    // The tables only for what the vector form leaves.
    PxmInterpolationTables* tables = nullptr;
    // The narrow form can cover a whole row, partial end included, and then the tables are neither
    // allocated nor filled.
    if (8 * vector.blocks < (W + 3) / 4) {
        tables = static_cast<PxmInterpolationTables*>(
            pxm::heapCalloc(1, sizeof(PxmInterpolationTables)));
        if (!tables) {
            freeVectorPlan(vector);
            pxmFreeInterpolationTables(&tables, &codes);
            return PXM_ERR_NO_MEMORY;
        }
        fillTables(tables, s);
    }
    PxmError err = PXM_OK;
    uint8_t* so = pxm::areaOf(srcData, ss, depth);
    uint8_t* oo = pxm::areaOf(outData, os, depth);
    // 4-bit rows are widened to 8 bits and narrowed back.
    uint16_t* widen = nullptr;
    uint8_t* scratch = nullptr;
    // Whole words with at least 64 bytes beyond the pixels: w = 10 gives 76.
    const size_t srcRowBytes = (size_t)(w + 67) / 4 * 4, outRowBytes = (size_t)(W + 67) / 4 * 4;
    // The scratch holds two widened source rows, one behind the other so that srcRowBytes is their
    // stride, then one 8-bit output row.
    if (depth == 4) {
        err = pxmBuildExpandTable2(4, &widen);
        if (err == PXM_OK) {
            // 128 bytes more: the vector form reads whole windows.
            scratch =
                static_cast<uint8_t*>(pxm::heapCalloc(2 * srcRowBytes + outRowBytes + 128, 1));
            if (!scratch) err = PXM_ERR_NO_MEMORY;
        }
        if (err != PXM_OK) {
            pxmFreeExpandTable2(&widen);
            freeVectorPlan(vector);
            pxmFreeInterpolationTables(&tables, &codes);
            return err;
        }
    }
    // Writes into the source's border, so the source cannot be const. It comes after all
    // allocations, so the failures above leave the source untouched; from here on the clearing
    // call near the end must be reached.
    edge(so, w, h, ss, depth, true);
    uint64_t pos = 0;  // row position, 11-bit fraction
    int32_t y = 0;
    if (depth == 8) {
        while (y < H) {
            const size_t row = (size_t)(pos >> 11);
            const int32_t frac = (int32_t)(pos & 2047);
            const auto* src = reinterpret_cast<const uint32_t*>(so + row * ss);
            auto* out = reinterpret_cast<uint32_t*>(oo + (size_t)y * os);
            if (vector.blocks > 0) {
                // The source row that the next output row starts from; null on the last row, where
                // nothing follows.
                const uint8_t* ahead = y + 1 < H ? so + (size_t)((pos + t) >> 11) * ss : nullptr;
                interpolateRowWith(vector, src, ss, out, W, frac, s, tables, codes, ahead);
                ++y, pos += t;
            } else if (H - y >= 4 && (uint64_t)frac + 3 * t < 2048) {
                // Four rows at once need all four positions between the same two source rows. With
                // t = 500 and frac = 0 the last is at 1500, below 2048; from frac = 600 it would
                // be 2100 and the rows go singly.
                pxmInterpolateFourRows(src, ss, out, W, os, 0, frac, (int64_t)s, (int32_t)t, tables,
                                       codes);
                y += 4, pos += 4 * t;
            } else {
                pxmInterpolateRow(src, ss, out, W, 0, frac, (int64_t)s, tables, codes);
                ++y, pos += t;
            }
        }
        // At 8 bits progress is reported once, after all rows; the 4-bit loop below asks after
        // each one.
        if (ZiReportProgress() != 0) err = PXM_ERR_CANCELLED;
    } else {
        uint8_t* upper = scratch;
        uint8_t* narrow = scratch + 2 * srcRowBytes;
        // w = 10 gives 6 bytes, 12 pixels, which covers the 11 needed.
        const size_t srcBytes = (size_t)(w + 2) / 2;  // with the copied column
        for (; y < H && err == PXM_OK; ++y, pos += t) {
            const size_t row = (size_t)(pos >> 11);
            for (int k = 0; k < 2; ++k) {
                const uint8_t* s4 = so + (row + k) * ss;
                uint8_t* s8 = upper + k * srcRowBytes;
                for (size_t b = 0; b < srcBytes; ++b) {
                    // One table entry holds both pixels of a byte widened, the left one in the
                    // high half.
                    const uint16_t v = widen[s4[b ^ 3]];
                    s8[(2 * b) ^ 3] = (uint8_t)(v >> 8);
                    s8[(2 * b + 1) ^ 3] = (uint8_t)v;
                }
            }
            interpolateRowWith(vector, reinterpret_cast<const uint32_t*>(upper),
                               (int32_t)srcRowBytes, reinterpret_cast<uint32_t*>(narrow), W,
                               (int32_t)(pos & 2047), s, tables, codes);
            uint8_t* o4 = oo + (size_t)y * os;
            // Keeps the upper four bits of each result without rounding: 0xA7 and 0x3C become the
            // byte 0xA3.
            for (int32_t b = 0; b < (W + 1) / 2; ++b)
                o4[b ^ 3] =
                    (uint8_t)((narrow[(2 * b) ^ 3] & 0xF0) | (narrow[(2 * b + 1) ^ 3] >> 4));
            if (ZiReportProgress() != 0) err = PXM_ERR_CANCELLED;
        }
    }
    if (err == PXM_OK) {
        // The loops write whole words or bytes, so what lies past the width is cleared at the end.
        pxmClearRowPadding(reinterpret_cast<uint32_t*>(oo), W, H, os, depth);
        if (ZiReportProgress() != 0) err = PXM_ERR_CANCELLED;
    }
    // A cancelled run passes here too, so the copied pixels do not stay in the source's border.
    edge(so, w, h, ss, depth, false);
    freeVectorPlan(vector);
    pxmFreeExpandTable2(&widen);
    pxm::heapFree(scratch);
    pxmFreeInterpolationTables(&tables, &codes);
    return err;
}

// Whole dots per inch scaled by the size change, as 16.16.
bool scaledResolution(uint32_t r, int32_t to, int32_t from, uint32_t* out) {
    // Rounds the 16.16 value to whole dots first: 300 dpi with a width going from 1000 to 500
    // gives 150. from must not be 0, which rescaleEntry makes sure of.
    const uint64_t dpi = ((uint64_t)r + 32768) >> 16;
    const uint64_t scaled = dpi * (uint64_t)(to > 0 ? to : 0) / (uint64_t)from;
    // More than 16 bits would not fit the upper half of a 16.16 value; *out is then left as it
    // was.
    if (scaled > 0xFFFF) return false;
    *out = (uint32_t)(scaled << 16);
    return true;
}

// The common frame of both rescaling calls: it checks the images, works out size and resolution,
// and runs core on the source and output buffers that scalePlanes supplies.
template <typename Core>
PxmError rescaleEntry(PxmContext* ctx, pixr* source, int32_t width, int32_t height, pixr** out,
                      uint32_t depths, Core core) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* src = nullptr;
    PxmError err =
        pxm::checkImage(ctx, source, depths, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &src);
    if (err == PXM_OK && *out) {
        const pixr* given = nullptr;
        err =
            pxm::checkImage(ctx, *out, depths, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &given);
    }
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // An empty source has no pixel to enlarge. An empty output is still allowed and is dealt with
    // below.
    if ((src->width < 1 || src->height < 1) && width >= 1 && height >= 1)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::ScaledSize size{width, height, src->xRes, src->yRes};
    // Skipped for an empty source, whose size would be a divisor; the source's resolution is then
    // passed on unchanged.
    if (src->width >= 1 && src->height >= 1 &&
        (!scaledResolution(src->xRes, width, src->width, &size.xRes) ||
         !scaledResolution(src->yRes, height, src->height, &size.yRes)))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (width < 1 || height < 1) {
        // Only the output's preparation.
        int32_t dx = 0, dy = 0;
        err = pxmPrepareOutputEx(ctx, width, height, src->depth, size.xRes, size.yRes, 32,
                                 source->planeCount, pxm::planeOf(source, 0)->colorModel,
                                 src->attribute, out, &dx, &dy, nullptr);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        return PXM_OK;
    }
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        return core(b, d);
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmBuildInterpolationTables(PxmInterpolationTables** tables, uint8_t** codes,
                                     int32_t outWidth, int64_t step) {
    // A step of 0 is refused, as the position would not move. The two results are set only once
    // both allocations have succeeded, so on failure the caller's pointers keep their values.
    if (!tables || !codes || outWidth < 0 || step < 1) return PXM_ERR_BAD_ARG;
    auto* t =
        static_cast<PxmInterpolationTables*>(pxm::heapCalloc(1, sizeof(PxmInterpolationTables)));
    auto* c = static_cast<uint8_t*>(pxm::heapCalloc((size_t)outWidth / 4 + 1, 1));
    if (!t || !c) {
        pxm::heapFree(t);
        pxm::heapFree(c);
        return PXM_ERR_NO_MEMORY;
    }
    // Tables and codes both depend on the step, through the paired index and the carries, so they
    // belong together and serve no other step.
    fillTables(t, (uint64_t)step);
    groupCodes(c, outWidth, (uint64_t)step);
    *tables = t;
    *codes = c;
    return PXM_OK;
}

// Either argument may be null to leave that part alone, and a released pointer is cleared.
void pxmFreeInterpolationTables(PxmInterpolationTables** tables, uint8_t** codes) {
    if (tables) {
        pxm::heapFree(*tables);
        *tables = nullptr;
    }
    if (codes) {
        pxm::heapFree(*codes);
        *codes = nullptr;
    }
}

void pxmInterpolateRow(const uint32_t* srcRow, int32_t srcStride, uint32_t* outRow,
                       int32_t outWidth, int32_t startFraction, int32_t p, int64_t s,
                       const PxmInterpolationTables* tables, const uint8_t* codes) {
    const int js[1] = {(p >> 8) & 7};
    interpolateRows<1>(srcRow, srcStride, outRow, outWidth, 0, (uint64_t)startFraction, js,
                       (uint64_t)s, tables, codes);
}

void pxmInterpolateFourRows(const uint32_t* srcRow, int32_t srcStride, uint32_t* outRow,
                            int32_t outWidth, int32_t outStride, int32_t startFraction, int32_t p,
                            int64_t s, int32_t t, const PxmInterpolationTables* tables,
                            const uint8_t* codes) {
    // The caller must keep p + 3 * t below 2048. Beyond that the index would wrap to 0 to 7 again
    // while the source rows stayed the same.
    const int js[4] = {(p >> 8) & 7, ((p + t) >> 8) & 7, ((p + 2 * t) >> 8) & 7,
                       ((p + 3 * t) >> 8) & 7};
    interpolateRows<4>(srcRow, srcStride, outRow, outWidth, outStride, (uint64_t)startFraction, js,
                       (uint64_t)s, tables, codes);
}

PxmError pxmRescaleBuffer(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                          int32_t srcStride, int32_t srcDepth, uint32_t* out, int32_t outFullWidth,
                          int32_t outFullHeight, int32_t outStride, int32_t outDepth) {
    if ((srcDepth != 1 && srcDepth != 4 && srcDepth != 8) || srcDepth != outDepth)
        return PXM_ERR_DEPTH;
    if (!frameOk(src, out, srcFullWidth, srcFullHeight, outFullWidth, outFullHeight))
        return PXM_ERR_BAD_ARG;
    // Takes off 32 border pixels on each side; areaOf then finds the first pixel inside the
    // border.
    const int32_t w = srcFullWidth - 64, h = srcFullHeight - 64;
    const int32_t W = outFullWidth - 64, H = outFullHeight - 64;
    // An empty output is done before the source is looked at, and W and H are then nonzero for the
    // divisions to come.
    if (W == 0 || H == 0) return PXM_OK;
    if (w == 0 || h == 0) return PXM_ERR_BAD_ARG;
    const uint8_t* s = pxm::areaOf(src, srcStride, srcDepth);
    uint8_t* o = pxm::areaOf(out, outStride, outDepth);
    switch (srcDepth) {
        case 1:
            return nearestBilevel(s, w, h, srcStride, o, W, H, outStride);
        case 4:
            return nearestGrey<4>(s, w, h, srcStride, o, W, H, outStride);
        default:
            return nearestGrey<8>(s, w, h, srcStride, o, W, H, outStride);
    }
}

// src is written to while this runs, in the border column and row after the pixels, so its rows
// must not be used by another call at the same time.
PxmError pxmInterpolateBuffer(uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                              int32_t srcStride, int32_t srcDepth, uint32_t* out,
                              int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                              int32_t outDepth) {
    // Bilevel images are not accepted here, since blending needs grey levels; pxmRescaleBuffer
    // takes them.
    if ((srcDepth != 4 && srcDepth != 8) || srcDepth != outDepth) return PXM_ERR_DEPTH;
    if (!frameOk(src, out, srcFullWidth, srcFullHeight, outFullWidth, outFullHeight))
        return PXM_ERR_BAD_ARG;
    const int32_t w = srcFullWidth - 64, h = srcFullHeight - 64;
    const int32_t W = outFullWidth - 64, H = outFullHeight - 64;
    if (W == 0 || H == 0) return PXM_OK;
    if (w == 0 || h == 0) return PXM_ERR_BAD_ARG;
    return interpolate(src, w, h, srcStride, srcDepth, out, W, H, outStride);
}

PxmError pxmRescale(PxmContext* ctx, pixr* source, int32_t width, int32_t height, pixr** out) {
    return rescaleEntry(ctx, source, width, height, out,
                        PXM_ACCEPT_DEPTH_1 | PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                        [](const pxm::Buffer& b, const pxm::Buffer& d) {
                            return pxmRescaleBuffer(b.data, b.fullWidth, b.fullHeight, b.stride,
                                                    b.depth, d.data, d.fullWidth, d.fullHeight,
                                                    d.stride, d.depth);
                        });
}

PxmError pxmRescaleGreyInterpolated(PxmContext* ctx, pixr* source, int32_t width, int32_t height,
                                    pixr** out) {
    return rescaleEntry(ctx, source, width, height, out, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                        [](const pxm::Buffer& b, const pxm::Buffer& d) {
                            return pxmInterpolateBuffer(b.data, b.fullWidth, b.fullHeight, b.stride,
                                                        b.depth, d.data, d.fullWidth, d.fullHeight,
                                                        d.stride, d.depth);
                        });
}

}  // extern "C"
