// Staircase shear workers: two shears in one pass over the output rows,
// word by word through a run table (gather, then one shift a row), into a
// second buffer or in place through a ring of rows.
#include <pixmill/gsrot.h>
#include <pixmill/progress.h>
#include <pixmill/rasterop.h>
#include <pixmill/shear.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rotring_internal.h"

namespace {

// Source rows in walking order: row y at base + y * stride (stride may be
// negative), bits 0..rowBits-1 the image area of the row.
struct Source {
    const uint8_t* base;
    ptrdiff_t stride;
    int32_t height;
    int64_t rowBits;
    uint32_t white;
    const uint32_t* row(int32_t y) const {
        return reinterpret_cast<const uint32_t*>(base + y * stride);
    }
};

// 32 bits of a source row from bit sb, white outside the row and the image.
uint32_t fetchChecked(const Source& s, int32_t y, int64_t sb) {
    if (y < 0 || y >= s.height || sb >= s.rowBits || sb + 32 <= 0) return s.white;
    const uint32_t* r = s.row(y);
    int64_t w = sb >> 5;  // >= -1: the left border holds that word
    int sh = (int)(sb & 31);
    uint64_t pair = ((uint64_t)r[w] << 32) | r[w + 1];
    uint32_t raw = (uint32_t)((pair << sh) >> 32);
    int64_t lo = sb < 0 ? -sb : 0;
    int64_t hi = s.rowBits - sb < 32 ? s.rowBits - sb : 32;  // valid bits [lo, hi)
    uint32_t valid = hi >= 32 ? 0xFFFFFFFFu : (hi <= 0 ? 0u : ~(0xFFFFFFFFu >> hi));
    valid &= lo >= 32 ? 0u : (0xFFFFFFFFu >> lo);
    return s.white ? (raw | ~valid) : (raw & valid);
}

// Whether the piece should take the previous offset to keep a dark
// stroke joined to the row above (refined kernels).
bool keepStroke(uint32_t s, uint32_t u, uint32_t p, uint32_t mask, int32_t depth) {
    if (depth == 1) {
        uint32_t b = s & u;
        if (!(b & mask & ~p)) return false;
        uint32_t q = b & (b >> 1);
        uint32_t q2 = q | (q << 1);
        return (q2 & mask & ~p) != 0;
    }
    const uint32_t top = depth == 2 ? 0xAAAAAAAAu : depth == 4 ? 0x88888888u : 0x80808080u;
    uint32_t b = ~(s | u);
    if (!(b & top & mask & p)) return false;
    uint32_t q = b & (b >> depth);
    uint32_t q2 = q | (q << depth);
    return (q2 & top & mask & p) != 0;
}

PxmError checkArgs(const void* buf, int32_t fw, int32_t fh, int32_t units, int32_t depth,
                   int32_t xDpi, int32_t yDpi) {
    if (!pxm::rasterDepth(depth)) return PXM_ERR_DEPTH;
    if (units > 910 || units < -910) return PXM_ERR_ANGLE;
    if (!buf || fw < 65 || fh < 65) return PXM_ERR_BAD_ARG;
    if (std::abs(xDpi - yDpi) > 1 && (xDpi == 0 || yDpi == 0)) return PXM_ERR_BAD_ARG;
    return PXM_OK;
}

// Slopes of a positive angle: row slope sr and column slope sc (16.16).
void slopes(int32_t units, int32_t xDpi, int32_t yDpi, int32_t* sr, int32_t* sc, int32_t* c) {
    int32_t q = 0, k = 0;
    pxmFixedSin(units, &q);
    pxmFixedCos(units, &k);
    *c = 2 * k;
    int64_t s = 2 * (int64_t)q;
    if (std::abs(xDpi - yDpi) > 1) {
        *sr = (int32_t)(s * xDpi / yDpi);
        *sc = (int32_t)(s * yDpi / xDpi);
    } else {
        *sr = *sc = (int32_t)s;
    }
}

// The run table of column slope sc with the horizontal scale of cosine c
// (16.16): column x reads source column x + hx(x) + h(y).
PxmError buildRuns(int32_t sc, int32_t c, PxmShearRuns** out, int32_t width, int32_t strideWords,
                   int32_t depth) {
    if (!pxm::rasterDepth(depth)) return PXM_ERR_DEPTH;
    if (!out || sc < 1 || width < 1) return PXM_ERR_BAD_ARG;
    const int64_t F = ((int64_t)1 << 28) / sc;
    const int64_t q = F >> 12, r = F % 4096;
    pxm::HeapArray<int32_t> runOf((size_t)width);
    if (!runOf) return PXM_ERR_NO_MEMORY;
    int64_t e = 0;
    int32_t runCount = 0;
    for (int32_t x = 0; x < width; ++runCount) {
        int64_t len = q + (e < 0 ? 1 : 0);
        e = e + (e < 0 ? 4096 : 0) - r;
        if (len < 1) len = 1;
        for (int64_t k = 0; k < len && x < width; ++k) runOf[x++] = runCount;
    }
    auto hxOf = [&](int32_t x) {
        return (int32_t)(((int64_t)(c - 65536) * (x - (width >> 1)) + 32768) >> 16);
    };
    const int32_t ppw = 32 / depth;
    const int32_t words = (int32_t)pxm::rowWords(width, depth);
    // Pieces: a new one wherever the run or the horizontal step changes.
    size_t pieceCount = 0;
    for (int32_t x = 0; x < width; ++x)
        if (x % ppw == 0 || runOf[x] != runOf[x - 1] || hxOf(x) != hxOf(x - 1)) ++pieceCount;
    auto* rt = static_cast<PxmShearRuns*>(pxm::heapCalloc(1, sizeof(PxmShearRuns)));
    if (!rt) return PXM_ERR_NO_MEMORY;
    rt->first = static_cast<int32_t*>(pxm::heapCalloc((size_t)words + 1, sizeof(int32_t)));
    rt->pieces = static_cast<PxmShearPiece*>(pxm::heapCalloc(pieceCount, sizeof(PxmShearPiece)));
    rt->lowBits = static_cast<int64_t*>(pxm::heapCalloc((size_t)words, sizeof(int64_t)));
    rt->highBits = static_cast<int64_t*>(pxm::heapCalloc((size_t)words, sizeof(int64_t)));
    if (!rt->first || !rt->pieces || !rt->lowBits || !rt->highBits) {
        pxmFreeShearRuns(&rt);
        return PXM_ERR_NO_MEMORY;
    }
    rt->words = words;
    rt->runs = runCount;
    int32_t n = -1;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t i = x / ppw, p = x % ppw;
        const int32_t hx = hxOf(x);
        if (p == 0 || runOf[x] != runOf[x - 1] || hx != hxOf(x - 1)) {
            ++n;
            PxmShearPiece& pc = rt->pieces[n];
            pc.run = runOf[x];
            pc.bits = (int64_t)i * 32 + (int64_t)hx * depth;
            pc.bytes = -(ptrdiff_t)runOf[x] * strideWords * 4;
            if (p == 0) {
                rt->first[i] = n;
                rt->lowBits[i] = rt->highBits[i] = pc.bits;
            }
            rt->lowBits[i] = std::min(rt->lowBits[i], pc.bits);
            rt->highBits[i] = std::max(rt->highBits[i], pc.bits);
        }
        rt->pieces[n].mask |= (0xFFFFFFFFu >> (p * depth)) &
                              ~(p * depth + depth >= 32 ? 0u : 0xFFFFFFFFu >> (p * depth + depth));
    }
    rt->first[words] = n + 1;
    *out = rt;
    return PXM_OK;
}

// The plain kernels in two steps per output row, together a true rotation:
// the row of source columns is gathered from the rows that the vertical
// shear (slope sc / c, rows spread by (c^2 + sr sc) / c^2) gives each run
// of columns, then shifted sideways into the output row by the horizontal
// shear (slope sr) and the columns' scale by c. Source words are never
// shifted in the first step, and the second shifts a whole row at once.
// keep: the rows after the first then get the stroke-keeping correction,
// piece by piece (pixels of one word from one source row at one offset).
PxmError twoStepWalk(const uint8_t* sOrigin, ptrdiff_t sStride, uint8_t* dOrigin, ptrdiff_t dStride,
                     int32_t W, int32_t H, int32_t depth, int32_t sr, int32_t sc, int32_t c,
                     bool keep) {
    const bool inPlace = dOrigin == nullptr;
    const uint32_t white = depth == 1 ? 0u : 0xFFFFFFFFu;
    const size_t rowBytes = pxm::rowWords(W, depth) * 4;
    const int32_t words = (int32_t)pxm::rowWords(W, depth);
    const int32_t tc = (int32_t)(((int64_t)sc << 16) / c);  // tan in 16.16
    const int64_t spread = c + ((int64_t)sr * sc + c / 2) / c;  // 1 / cos in 16.16, times c
    PxmShearRuns* runs = nullptr;
    PxmError err = buildRuns(tc < 1 ? 1 : tc, 65536, &runs, W, (int32_t)(sStride / 4), depth);
    if (err) return err;
    struct Free {
        PxmShearRuns** r;
        ~Free() { pxmFreeShearRuns(r); }
    } freeRuns{&runs};
    if (ZiReportProgress()) return PXM_ERR_CANCELLED;

    const int32_t dv = (int32_t)(((int64_t)(W >> 1) * tc + 32768) >> 16);
    auto topRow = [&](int32_t y) {
        return y + dv + (int32_t)(((spread - 65536) * (y - (H >> 1)) + 32768) >> 16);
    };
    // Horizontal steps: the column scale by c in segments, the row offset h.
    auto hxOf = [&](int32_t x) {
        return (int32_t)(((int64_t)(c - 65536) * (x - (W >> 1)) + 32768) >> 16);
    };
    const int32_t dh = -(int32_t)(((int64_t)(H >> 1) * sr + 32768) >> 16);
    const int64_t maxShift = (int64_t)std::abs(dh) + 2 + (int64_t)H * sr / 65536 +
                             std::abs(hxOf(0)) + std::abs(hxOf(W - 1)) + 1;
    const int32_t guard = (int32_t)((maxShift * depth + 31) / 32) + 2;
    pxm::HeapArray<uint32_t> trow((size_t)words + 2 * (size_t)guard + 1);
    pxm::HeapArray<int32_t> segStart((size_t)W + 1), segShift((size_t)W + 1);
    pxm::HeapArray<int32_t> minRead(inPlace ? (size_t)H : 0);
    if (!trow || !segStart || !segShift || !minRead) return PXM_ERR_NO_MEMORY;
    int32_t segments = 0;
    for (int32_t x = 0; x < W; ++x)
        if (x == 0 || hxOf(x) != hxOf(x - 1)) {
            segStart[segments] = x;
            segShift[segments++] = hxOf(x);
        }
    segStart[segments] = W;
    for (int32_t i = 0; i < guard; ++i) trow[i] = trow[(size_t)guard + words + i] = white;
    trow[(size_t)guard + words + guard] = white;
    uint32_t* t = trow.data() + guard;
    const uint32_t lastMask = pxm::lastWordMask(W, depth);

    // Up to three pieces a word (small angles): flat tables, unused pieces
    // masked out.
    int32_t most = 0;
    for (int32_t i = 0; i < words; ++i) most = std::max(most, runs->first[i + 1] - runs->first[i]);
    const int32_t flat = most <= 2 ? 2 : most == 3 ? 3 : 0;  // pieces the flat loop takes
    pxm::HeapArray<ptrdiff_t> flatOff(flat ? 3 * (size_t)words : 0);
    pxm::HeapArray<uint32_t> flatMask(flat ? 3 * (size_t)words : 0);
    if (!flatOff || !flatMask) return PXM_ERR_NO_MEMORY;
    if (flat) {
        for (int32_t i = 0; i < words; ++i)
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t n = runs->first[i] + k;
                const bool used = n < runs->first[i + 1];
                const PxmShearPiece& pc = runs->pieces[used ? n : runs->first[i]];
                flatOff[3 * (size_t)i + k] = pc.bytes + 4 * (ptrdiff_t)i;
                flatMask[3 * (size_t)i + k] = used ? pc.mask : 0u;
            }
    }
    // For the refined rows: the run of each source column, the row above.
    pxm::HeapArray<int32_t> runOf(keep ? (size_t)W : 0);
    pxm::HeapArray<uint32_t> prev(keep ? (size_t)words : 0);
    if (!runOf || !prev) return PXM_ERR_NO_MEMORY;
    if (keep)
        for (int32_t i = 0; i < words; ++i)
            for (int32_t k = runs->first[i]; k < runs->first[i + 1]; ++k)
                for (int32_t p = 0; p < 32 / depth; ++p)
                    if (runs->pieces[k].mask & (0xFFFFFFFFu >> (p * depth)) &
                        ~(p * depth + depth >= 32 ? 0u : 0xFFFFFFFFu >> (p * depth + depth)))
                        runOf[(size_t)i * (32 / depth) + p] = runs->pieces[k].run;
    const Source source{sOrigin, sStride, H, (int64_t)W * depth, white};

    pxm::RowRing ring;
    if (inPlace) {
        for (int32_t y = 0; y < H; ++y) minRead[y] = topRow(y) - (runs->runs - 1) - (keep ? 1 : 0);
        if (!ring.init(minRead, rowBytes)) return PXM_ERR_NO_MEMORY;
    }
    const PxmShearRuns* rt = runs;
    int32_t h = dh, acc = 0;
    for (int32_t y = 0; y < H; ++y) {
        // Step one: the source columns of this row.
        const int32_t top = topRow(y);
        const uint8_t* rowAddr = sOrigin + top * sStride;
        if (top - (rt->runs - 1) >= 0 && top < H && flat) {
            const ptrdiff_t* o = flatOff.data();
            const uint32_t* m = flatMask.data();
            if (flat == 2) {
                for (int32_t i = 0; i < words; ++i, o += 3, m += 3)
                    t[i] = (pxm::load32(rowAddr + o[0]) & m[0]) |
                           (pxm::load32(rowAddr + o[1]) & m[1]);
            } else {
                for (int32_t i = 0; i < words; ++i, o += 3, m += 3)
                    t[i] = (pxm::load32(rowAddr + o[0]) & m[0]) |
                           (pxm::load32(rowAddr + o[1]) & m[1]) |
                           (pxm::load32(rowAddr + o[2]) & m[2]);
            }
        } else {
            const bool inside = top - (rt->runs - 1) >= 0 && top < H;
            for (int32_t i = 0; i < words; ++i) {
                uint32_t v = 0;
                for (int32_t k = rt->first[i]; k < rt->first[i + 1]; ++k) {
                    const PxmShearPiece& pc = rt->pieces[k];
                    const int32_t sy = top - pc.run;
                    uint32_t wv = (!inside && (sy < 0 || sy >= H))
                                      ? white
                                      : reinterpret_cast<const uint32_t*>(rowAddr + pc.bytes)[i];
                    v |= wv & pc.mask;
                }
                t[i] = v;
            }
        }
        if (white) t[words - 1] |= ~lastMask;
        // Step two: shift into the output row.
        uint32_t* out = inPlace ? ring.slot(y) : (uint32_t*)(dOrigin + y * dStride);
        for (int32_t g = 0; g < segments; ++g) {
            const int64_t x0 = segStart[g], x1 = segStart[g + 1];
            const int64_t shiftBits = (int64_t)(h + segShift[g]) * depth;
            const int64_t b0 = x0 * depth, b1 = x1 * depth;  // output bits [b0, b1)
            const int64_t kFirst = b0 >> 5, kLast = (b1 - 1) >> 5;
            // Whole words inside the segment: one funnel shift each.
            const int64_t kA = (b0 + 31) >> 5, kB = (b1 >> 5) - 1;
            const int64_t wo = shiftBits >> 5;
            const int sh = (int)(shiftBits & 31);
            auto fetch = [&](int64_t k) -> uint32_t {
                const int64_t wi = k + wo;
                return (uint32_t)((((uint64_t)t[wi] << 32) | t[wi + 1]) << sh >> 32);
            };
            for (int64_t k = kA; k <= kB; ++k) out[k] = fetch(k);
            for (int64_t k : {kFirst, kLast}) {
                if (k >= kA && k <= kB) continue;
                const int64_t lo = std::max<int64_t>(b0 - k * 32, 0);
                const int64_t hi = std::min<int64_t>(b1 - k * 32, 32);
                const uint32_t m =
                    (0xFFFFFFFFu >> lo) & (hi >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> hi));
                out[k] = (out[k] & ~m) | (fetch(k) & m);
                if (kFirst == kLast) break;
            }
        }
        if (keep && y > 0) {
            const int32_t ppw = 32 / depth;
            int32_t g = 0;
            for (int32_t i = 0; i < words; ++i) {
                for (int32_t p = 0; p < ppw;) {
                    const int32_t x = i * ppw + p;
                    if (x >= W) break;
                    while (segStart[g + 1] <= x) ++g;
                    const int32_t dx = h + segShift[g];
                    auto rowOf = [&](int32_t xx, int32_t d2) {
                        const int32_t xs = xx + d2;
                        return (xs < 0 || xs >= W) ? INT32_MIN : top - runOf[xs];
                    };
                    const int32_t sy = rowOf(x, dx);
                    int32_t q = p + 1;
                    while (q < ppw && i * ppw + q < W && segStart[g + 1] > i * ppw + q &&
                           rowOf(i * ppw + q, dx) == sy)
                        ++q;
                    if (sy != INT32_MIN) {
                        const uint32_t m = (0xFFFFFFFFu >> (p * depth)) &
                                           (q * depth >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (q * depth)));
                        const int64_t sb = (int64_t)i * 32 + (int64_t)dx * depth;
                        const uint32_t sw = fetchChecked(source, sy, sb);
                        if (keepStroke(sw, fetchChecked(source, sy - 1, sb), prev[i], m, depth))
                            out[i] = (out[i] & ~m) | (fetchChecked(source, sy, sb - depth) & m);
                    }
                    p = q;
                }
            }
        }
        out[words - 1] &= lastMask;
        if (keep) std::memcpy(prev.data(), out, (size_t)words * 4);
        if (inPlace) ring.flush(minRead, y, const_cast<uint8_t*>(sOrigin), sStride, rowBytes);
        acc += sr;
        if (acc > 65535) {
            acc &= 65535;
            ++h;
        }
        if ((y & 511) == 511 && y + 1 < H && ZiReportProgress()) return PXM_ERR_CANCELLED;
    }
    return PXM_OK;
}

// The common walk of both workers. dst null: in place through a ring.
PxmError shearWalk(const uint32_t* src, int32_t fw, int32_t fh, int32_t srcStride, int32_t units,
                   uint32_t* dst, int32_t dstStride, int32_t depth, uint8_t keepStrokes,
                   int32_t xDpi, int32_t yDpi) {
    const int32_t W = fw - 64, H = fh - 64;
    const bool negative = units < 0;
    if (negative) units = -units;
    int32_t sr = 0, sc = 0, c = 65536;
    slopes(units, xDpi, yDpi, &sr, &sc, &c);
    const size_t rowBytes = pxm::rowWords(W, depth) * 4;
    auto originOf = [&](const void* data, int32_t stride) {
        return (const uint8_t*)data + (size_t)32 * stride + 4 * (size_t)depth;
    };
    const uint8_t* sOrigin = originOf(src, srcStride);
    uint8_t* dOrigin = dst ? (uint8_t*)originOf(dst, dstStride) : nullptr;
    if (std::min(sr, sc) <= 2) {
        if (!dst) return PXM_OK;
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(dOrigin + (size_t)y * dstStride, sOrigin + (size_t)y * srcStride, rowBytes);
        return PXM_OK;
    }
    ptrdiff_t sStride = srcStride, dStride = dstStride;
    if (negative) {
        sOrigin += (ptrdiff_t)(H - 1) * srcStride;
        sStride = -sStride;
        if (dst) {
            dOrigin += (ptrdiff_t)(H - 1) * dstStride;
            dStride = -dStride;
        }
    }
    return twoStepWalk(sOrigin, sStride, dst ? dOrigin : nullptr, dStride, W, H, depth, sr, sc, c,
                       keepStrokes != 0);
}

}  // namespace

extern "C" {

int32_t pxmShearByteSteps(void) {
    return 0;
}

PxmError pxmBuildShearRuns(int32_t sc, PxmShearRuns** out, int32_t width, int32_t strideWords,
                           int32_t depth, int32_t /*byteSteps*/) {
    return buildRuns(sc, 65536, out, width, strideWords, depth);
}

void pxmFreeShearRuns(PxmShearRuns** runs) {
    if (!runs || !*runs) return;
    pxm::heapFree((*runs)->first);
    pxm::heapFree((*runs)->pieces);
    pxm::heapFree((*runs)->lowBits);
    pxm::heapFree((*runs)->highBits);
    pxm::heapFree(*runs);
    *runs = nullptr;
}

PxmError pxmShearBufferCopy(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                            int32_t srcStride, int32_t units, uint32_t* dst, int32_t dstStride,
                            int32_t depth, uint8_t keepStrokes, int32_t xDpi, int32_t yDpi) {
    PxmError err = checkArgs(src, fullWidth, fullHeight, units, depth, xDpi, yDpi);
    if (!err && !dst) err = PXM_ERR_BAD_ARG;
    if (err) return err;
    return shearWalk(src, fullWidth, fullHeight, srcStride, units, dst, dstStride, depth,
                     keepStrokes, xDpi, yDpi);
}

PxmError pxmShearBufferInPlace(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                               int32_t stride, int32_t units, int32_t depth, uint8_t keepStrokes,
                               int32_t xDpi, int32_t yDpi) {
    PxmError err = checkArgs(buffer, fullWidth, fullHeight, units, depth, xDpi, yDpi);
    if (err) return err;
    return shearWalk(buffer, fullWidth, fullHeight, stride, units, nullptr, 0, depth, keepStrokes,
                     xDpi, yDpi);
}

}  // extern "C"
