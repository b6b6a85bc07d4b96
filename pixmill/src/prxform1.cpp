// Look-up-table mapping, grey depth conversions and histograms, with their
// row kernels.
#include <pixmill/expand.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {
// Sends pixel values through tables, converts grey and bilevel images to other depths, and counts
// values into histograms. The image entry points check their input, prepare an output or allocate
// counters, then run a row kernel over the rows. Byte look-ups go through mapRoutine, which picks
// a kernel by what the processor supports. Kernels that treat bytes alike ignore their order and
// run over whole words; where position matters, pixel x of an 8-bit row is byte x ^ 3. Writing
// whole words also touches the padding after the width, so that is cleared afterwards.
constexpr char kSrcFile[] = "prxform1";

constexpr int32_t kPollRows = 1024;  // the 8-bit mapping polls every this many rows

// ---- row kernels ----

void mapBytesWords(const uint8_t* s, uint8_t* d, size_t n, const uint8_t* t) {
    // Byte k of the result comes from byte k of the input, so the order within a word is kept.
    // Eight bytes are read before any is written, which lets d equal s, and memcpy makes the
    // access independent of alignment.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        uint64_t r = 0;
        for (int k = 0; k < 8; ++k) r |= (uint64_t)t[(v >> (8 * k)) & 0xFF] << (8 * k);
        std::memcpy(d + i, &r, 8);
    }
    for (; i < n; ++i) d[i] = t[s[i]];
}

#if defined(__x86_64__)
// 64 bytes per step: two 128-entry permutes, chosen by each byte's top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void mapBytesVbmi(const uint8_t* s,
                                                                         uint8_t* d, size_t n,
                                                                         const uint8_t* t) {
    const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
    const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i v = _mm512_loadu_si512(s + i);
        // The permute uses the low seven bits of each index: for v = 200 these give 72, so lo gets
        // t[72] and hi gets t[128 + 72] = t[200]. The top bit of v then selects hi.
        const __m512i lo = _mm512_permutex2var_epi8(t0, v, t1);
        const __m512i hi = _mm512_permutex2var_epi8(t2, v, t3);
        _mm512_storeu_si512(d + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi));
    }
    mapBytesWords(s + i, d + i, n - i, t);
}

// 32 bytes per step through sixteen 16-entry shuffles: row j (entries 16j
// .. 16j + 15) shuffled by v gives entry v & 15 for v < 128 and 0 above
// (top bit set), row 8 + j shuffled by v ^ 0x80 the other way round, so
// their OR is the entry of v in row j or 8 + j by bit 7; blends on bits 4, 5
// and 6 then choose among the eight.
__attribute__((target("avx2"))) void mapBytesAvx2(const uint8_t* s, uint8_t* d, size_t n,
                                                  const uint8_t* t) {
    __m256i row[16];
    // The byte shuffle works within 128-bit lanes, so both lanes need the same 16 entries.
    for (int j = 0; j < 16; ++j)
        row[j] = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)(t + 16 * j)));
    const __m256i top = _mm256_set1_epi8((char)0x80);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256((const __m256i*)(s + i));
        const __m256i w = _mm256_xor_si256(v, top);
        __m256i c[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            c[j] =
                _mm256_or_si256(_mm256_shuffle_epi8(row[j], v), _mm256_shuffle_epi8(row[8 + j], w));
        // Bits 4, 5 and 6 of every byte at its top bit.
        const __m256i b4 = _mm256_slli_epi16(v, 3), b5 = _mm256_slli_epi16(v, 2),
                      b6 = _mm256_slli_epi16(v, 1);
        // A blend looks at just the top bit of each byte, so bits that the 16-bit shifts carry
        // over from a neighbouring byte do no harm. For v = 0x6A bits 4, 5 and 6 are 0, 1 and 1:
        // q3 takes c[6], hi takes q3 and the store takes hi, giving entry 10 of row[6], which is
        // t[106].
        const __m256i q0 = _mm256_blendv_epi8(c[0], c[1], b4),
                      q1 = _mm256_blendv_epi8(c[2], c[3], b4),
                      q2 = _mm256_blendv_epi8(c[4], c[5], b4),
                      q3 = _mm256_blendv_epi8(c[6], c[7], b4);
        const __m256i lo = _mm256_blendv_epi8(q0, q1, b5), hi = _mm256_blendv_epi8(q2, q3, b5);
        _mm256_storeu_si256((__m256i*)(d + i), _mm256_blendv_epi8(lo, hi, b6));
    }
    mapBytesWords(s + i, d + i, n - i, t);
}
#endif

using MapFn = void (*)(const uint8_t*, uint8_t*, size_t, const uint8_t*);

// The processor tests run once and stay in statics, while kernelSimd is read on each call, so
// clearing it sends later calls to the plain loop. The first initialiser also runs
// __builtin_cpu_init ahead of the tests.
MapFn mapRoutine() {
#if defined(__x86_64__)
    static const bool vbmi = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi") &&
                                                        __builtin_cpu_supports("avx512bw"));
    if (vbmi && pxm::kernelSimd) return mapBytesVbmi;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && pxm::kernelSimd) return mapBytesAvx2;
#endif
    return mapBytesWords;
}

// The high nibbles of the 4 pixels of a source word as 16 bits.
inline uint32_t highNibbles(uint32_t s) {
    // The shift puts each high nibble in the low half of its byte, ready to be gathered:
    // 0xA1B2C3D4 becomes 0xABCD.
    return (uint32_t)pxm::lowNibblesToLow(s >> 4);
}

// ---- buffer helpers ----

bool validFrame(const void* a, const void* b, int32_t fullWidth, int32_t fullHeight) {
    return a && b && fullWidth >= 2 * pxm::kBorder && fullHeight >= 2 * pxm::kBorder;
}

// Maps the rows of a width x height area of depth 4 or 8 through a
// 256-byte table; polls when asked to.
PxmError mapArea(const uint8_t* s, int32_t srcStride, uint8_t* o, int32_t outStride, int32_t width,
                 int32_t height, int32_t depth, const uint8_t* table, bool poll) {
    // Rows are mapped by whole words, so padding pixels go through the table too and are cleared
    // at the end. A cancelled poll returns before that, with the output partly written.
    const int32_t groups = (int32_t)pxm::rowWords(width, depth);
    const MapFn map = mapRoutine();
    for (int32_t y = 0; y < height; ++y) {
        map(s + (size_t)y * srcStride, o + (size_t)y * outStride, 4 * (size_t)groups, table);
        // The test is on height - y: a height of 3000 polls after rows 952 and 1976, a height
        // below 1024 not at all.
        if (poll && (height - y) % kPollRows == 0 && ZiReportProgress() != 0)
            return PXM_ERR_CANCELLED;
    }
    return pxmClearRowPadding(reinterpret_cast<uint32_t*>(o), width, height, outStride, depth);
}

// Counts pixels x0 .. x0 + n - 1 of an 8-bit row.
void countRow8(const uint8_t* row, int64_t x0, int64_t n, uint32_t* counts) {
    // Pixels are counted singly until x is a multiple of 4, because pxmCountBytes must start on a
    // word. For x0 = 5 and n = 10 these are pixels 5, 6 and 7; the other seven are counted from
    // row + 8.
    int64_t x = x0;
    const int64_t end = x0 + n;
    for (; x < end && (x & 3); ++x) ++counts[row[x ^ 3]];
    if (x < end)
        pxmCountBytes(reinterpret_cast<const uint32_t*>(row + x), (int32_t)(end - x), counts);
}

// The even pixel of a byte is its high nibble: x = 5 is the low nibble of byte 2 ^ 3 = 1.
inline uint32_t pixel4(const uint8_t* row, int64_t x) {
    const uint8_t b = row[(x >> 1) ^ 3];
    return (x & 1) ? b & 15u : b >> 4;
}
inline uint32_t pixelAt(const uint8_t* row, int64_t x, int32_t depth) {
    return depth == 8 ? row[x ^ 3] : pixel4(row, x);
}

// ---- entry helpers ----

// Validates a grey source (every plane of a three-plane image alike) and
// gives its primary plane.
PxmError checkGrey(PxmContext* ctx, pixr* image, uint32_t depths, uint32_t planes, pixr** primary) {
    return pxm::checkImage(ctx, image, depths, planes, PXM_ACCEPT_BORDER_32, primary);
}

PxmError checkHistogramSource(PxmContext* ctx, const pixr* image, const pixr** primary) {
    if (!image) return PXM_ERR_NULL_POINTER;
    return pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                           PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32, primary);
}

// An output over an input's pixels that is not the input itself.
PxmError checkAlias(const pixr* out, const pixr* input) {
    return out != input && pxm::sharesBuffer(out, input) ? PXM_ERR_BAD_ARG : PXM_OK;
}

const uint8_t* imageRow(const pixr* image, int64_t y) {
    return reinterpret_cast<const uint8_t*>(pxm::originOf(image)) + (size_t)y * image->bytesPerLine;
}

// Gives 16 counters for depth 4 and 256 for depth 8. The counting functions add to them, so they
// have to start at zero.
uint32_t* newCounts(PxmContext* ctx, int32_t depth) {
    return pxm::newRecord<uint32_t>(ctx, (size_t)1 << depth);
}

// Counts whole bytes, each standing for two pixels, and splits those counts into nibbles at the
// end. A pixel whose byte partner lies outside the area is counted singly: x = 3 with width 4
// takes pixels 3 and 6 that way, and byte 2 for pixels 4 and 5.
void countRect4(const pixr* image, const pxm::Area& a, uint32_t* counts) {
    uint32_t bytes[256] = {};
    for (int64_t y = a.y; y < (int64_t)a.y + a.height; ++y) {
        const uint8_t* row = imageRow(image, y);
        int64_t x0 = a.x, end = (int64_t)a.x + a.width;  // pixels x0 .. end - 1
        if (x0 < end && (x0 & 1)) ++counts[pixel4(row, x0++)];
        if (x0 < end && !((end - 1) & 1)) ++counts[pixel4(row, --end)];
        for (int64_t b = x0 / 2; b < end / 2; ++b) ++bytes[row[b ^ 3]];
    }
    for (int b = 0; b < 256; ++b) {
        counts[b >> 4] += bytes[b];
        counts[b & 15] += bytes[b];
    }
}

void countSampled(const pixr* image, const pxm::Area& a, int32_t step, uint32_t* counts) {
    int64_t x0 = a.x, w = a.width;
    const int64_t h = a.height;
    const bool nibbles = image->depth == 4;
    // At depth 4 the columns below are bytes, and just the low nibble, the odd pixel, is counted.
    // An odd start can therefore move back to its byte's first pixel without that extra pixel
    // being counted.
    if (nibbles && (x0 & 1)) {
        --x0;
        ++w;
    }
    if (w <= 0 || h <= 0) return;
    // A step below 2, even 0 or a negative one, becomes 1 so that the loops advance. The limit
    // caps large steps: at depth 8, width 640 and step 100 give sx = 40, which leaves 16 samples a
    // row.
    auto stepOf = [](int64_t limit, int64_t n) {
        const int64_t v = std::min(limit, n);
        return v < 2 ? 1 : v;
    };
    const int64_t sx = nibbles ? stepOf(w / 32, step / 2) : stepOf(w / 16, step);
    const int64_t sy = stepOf(h / 16, step);
    const int64_t p = w / sx;
    // In a tall area d is 1, and each sample lies one row above the one before it. At depth 8 with
    // w = 160, h = 6400 and step 5, sx is 5 and p is 32; h / 32 / p is 6, so the first band runs
    // from column 155 in row 32 to column 0 in row 1.
    const int64_t d = (h / 32) / p >= 1 ? 1 : 0;
    const int64_t rise = d * (nibbles ? w / (2 * sx) : p);  // rows from a band to its first sample
    const int64_t start = nibbles ? w / 2 : w;              // bytes or pixels
    int64_t phase = sx;
    for (int64_t r = 0; r + rise < h; r += sy) {
        for (int64_t row = r + rise, col = start - phase; row >= r && col >= 0;
             row -= d, col -= sx) {
            const uint8_t* line = imageRow(image, a.y + row);
            if (nibbles)
                ++counts[line[((x0 >> 1) + col) ^ 3] & 15u];
            else
                ++counts[line[(x0 + col) ^ 3]];
        }
        // Moves the next band's columns by one, so samples don't pile up in fixed columns: with w
        // = 160 and sx = 5 the bands start at column 155, 156, up to 159, then 155 again.
        phase = phase == 1 ? sx : phase - 1;
    }
}

void countMasked(const pixr* image, const pixr* mask, uint32_t* counts) {
    const size_t groups = pxm::rowWords(image->width, 1);
    const uint32_t last = pxm::lastWordMask(image->width, 1);
    for (int64_t y = 0; y < image->height; ++y) {
        const uint8_t* row = imageRow(image, y);
        const uint32_t* m = pxm::rowAt(pxm::originOf(mask), (size_t)y, mask->bytesPerLine);
        for (size_t g = 0; g < groups; ++g) {
            uint32_t bits = m[g] & (g + 1 == groups ? last : 0xFFFFFFFFu);
            while (bits) {
                // The highest set bit is the leftmost pixel: bit 29 of word g is pixel 32 * g + 2.
                // The loop condition keeps zero away from __builtin_clz, which is undefined for
                // it.
                const int top = 31 - __builtin_clz(bits);
                bits &= ~(1u << top);
                ++counts[pixelAt(row, (int64_t)(32 * g) + (31 - top), image->depth)];
            }
        }
    }
}

// A one-plane image of the accepted depth to a new (or reused) 8-bit image
// whose output word k of a row is word(source row, k); the bits after the
// width are cleared.
template <typename Word>
PxmError convertTo8(PxmContext* ctx, pixr* image, uint32_t depth, pixr** out, Word word) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err = checkGrey(ctx, image, depth, PXM_ACCEPT_ONE_PLANE, &primary);
    if (err == PXM_OK) err = checkAlias(*out, image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutput(ctx, image->width, image->height, 8, image->xRes, image->yRes, 32, out,
                           &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t w = image->width;
    const size_t outWords = pxm::rowWords(w, 8);
    // The test for w > 0 is needed because with no words outWords - 1 would wrap and index far
    // outside the row.
    for (int32_t y = 0; y < image->height && w > 0; ++y) {
        const uint32_t* s = pxm::rowAt(pxm::originOf(image), (size_t)y, image->bytesPerLine);
        uint32_t* o = pxm::rowAt(pxm::originOf(*out), (size_t)y, (*out)->bytesPerLine);
        for (size_t k = 0; k < outWords; ++k) o[k] = word(s, k);
        o[outWords - 1] &= pxm::lastWordMask(w, 8);
    }
    err = pxm::finishOutput(ctx, *out, image->width, image->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

}  // namespace

extern "C" {

void pxmMapBytes(const void* src, void* out, int32_t groups, const uint8_t* table) {
    if (groups > 0)
        mapRoutine()(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(out),
                     4 * (size_t)groups, table);
}

// The last three arguments are byte offsets: of the last output word, the first source word that
// feeds it, and the last source word. For 20 pixels pxmConvertGrey8To4 passes 8, 16 and 16: out[2]
// takes src[4] alone with zeros below, then out[1] and out[0] take two source words each. Because
// it runs from the end, src and out must not be the same buffer: out[2] would overwrite src[2]
// before out[1] reads it.
void pxmPackHighNibbles(const uint32_t* src, uint32_t* out, int32_t lastOut, int32_t lastOutSrc,
                        int32_t lastSrc) {
    if (lastOut < 0) return;
    int32_t k = lastOut / 4;
    const int32_t first = lastOutSrc / 4, words = lastSrc / 4 - first + 1;
    out[k] = (highNibbles(src[first]) << 16) | (words > 1 ? highNibbles(src[first + 1]) : 0u);
    while (k-- > 0) out[k] = (highNibbles(src[2 * k]) << 16) | highNibbles(src[2 * k + 1]);
}

// Order is irrelevant within whole words, but the last partial word needs x ^ 3 to miss its
// padding. For n = 7, bytes 0 to 3 are counted directly, then bytes 7, 6 and 5, and byte 4 is left
// out.
void pxmCountBytes(const uint32_t* rowStart, int32_t n, uint32_t* counts) {
    if (n <= 0) return;
    const auto* b = reinterpret_cast<const uint8_t*>(rowStart);
    const size_t whole = (size_t)n & ~(size_t)3;
    size_t i = 0;
    for (; i + 8 <= whole; i += 8) {
        uint64_t v;
        std::memcpy(&v, b + i, 8);
        for (int k = 0; k < 8; ++k) ++counts[(v >> (8 * k)) & 0xFF];
    }
    for (; i < whole; ++i) ++counts[b[i]];
    for (size_t x = whole; x < (size_t)n; ++x) ++counts[b[x ^ 3]];
}

// Adds to the caller's counts without clearing them, so several buffers can be summed into one
// histogram.
PxmError pxmHistogramBuffer8(const uint32_t* data, int32_t fullWidth, int32_t fullHeight,
                             int32_t stride, uint32_t* counts) {
    if (!validFrame(data, counts, fullWidth, fullHeight)) return PXM_ERR_BAD_ARG;
    const uint8_t* area = pxm::areaOf(data, stride, 8);
    const int32_t w = fullWidth - 2 * pxm::kBorder;
    for (int32_t y = 0; y < fullHeight - 2 * pxm::kBorder; ++y)
        pxmCountBytes(reinterpret_cast<const uint32_t*>(area + (size_t)y * stride), w, counts);
    return PXM_OK;
}

PxmError pxmMapArea8(const uint32_t* src, int32_t fullWidth, int32_t fullHeight, int32_t srcStride,
                     uint32_t* out, int32_t outStride, const uint8_t* table) {
    if (!validFrame(src, out, fullWidth, fullHeight) || !table) return PXM_ERR_BAD_ARG;
    return mapArea(pxm::areaOf(src, srcStride, 8), srcStride, pxm::areaOf(out, outStride, 8),
                   outStride, fullWidth - 2 * pxm::kBorder, fullHeight - 2 * pxm::kBorder, 8, table,
                   true);
}

PxmError pxmMapThroughTable(PxmContext* ctx, pixr* image, const uint8_t* table, pixr** out) {
    if (!image || !table || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err = checkGrey(ctx, image, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                             PXM_ACCEPT_ANY_PLANES, &primary);
    if (err == PXM_OK) err = checkAlias(*out, image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t depth = primary->depth;
    // A 4-bit table is widened so that one look-up maps both pixels of a
    // byte; the widened table comes from the C heap for the call.
    pxm::Scratch wide(nullptr, depth == 4 ? 256 : 0, 1);
    if (depth == 4 && !wide) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    uint8_t* w = wide.as<uint8_t>();
    // With table[i] = 15 - i, byte 0x3A gives 0xC5. The & 15 keeps an entry above 15 from spilling
    // into the other pixel.
    if (depth == 4)
        for (int b = 0; b < 256; ++b)
            w[b] = (uint8_t)(((table[b >> 4] & 15) << 4) | (table[b & 15] & 15));
    const uint8_t* t = depth == 4 ? w : table;
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutputLike(ctx, image, out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int i = 0; i < image->planeCount; ++i) {
        const pixr* s = pxm::planeOf(image, i);
        pixr* o = pxm::planeOf(*out, i);
        err = mapArea(reinterpret_cast<const uint8_t*>(pxm::originOf(s)), (int32_t)s->bytesPerLine,
                      reinterpret_cast<uint8_t*>(pxm::originOf(o)), (int32_t)o->bytesPerLine,
                      s->width, s->height, depth, t, depth == 8);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    if (*out != image) {
        err = pxm::finishOutput(ctx, *out, primary->width, primary->height);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    guard.keep();
    return PXM_OK;
}

// Each pixel keeps its high four bits with no rounding, so 0xA7 becomes 0xA.
PxmError pxmConvertGrey8To4(PxmContext* ctx, pixr* image, pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* primary = nullptr;
    PxmError err = checkGrey(ctx, image, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_ANY_PLANES, &primary);
    if (err == PXM_OK) err = checkAlias(*out, image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutputEx(ctx, primary->width, primary->height, 4, primary->xRes, primary->yRes,
                             32, image->planeCount, pxm::planeOf(image, 0)->colorModel,
                             primary->attribute, out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t w = primary->width;
    const int32_t outWords = (int32_t)pxm::rowWords(w, 4), srcWords = (int32_t)pxm::rowWords(w, 8);
    for (int i = 0; i < image->planeCount && w > 0; ++i) {
        const pixr* s = pxm::planeOf(image, i);
        pixr* o = pxm::planeOf(*out, i);
        for (int32_t y = 0; y < s->height; ++y)
            pxmPackHighNibbles(pxm::rowAt(pxm::originOf(s), (size_t)y, s->bytesPerLine),
                               pxm::rowAt(pxm::originOf(o), (size_t)y, o->bytesPerLine),
                               4 * (outWords - 1), 8 * (outWords - 1), 4 * (srcWords - 1));
        pxmClearRowPadding(pxm::originOf(o), w, s->height, (int32_t)o->bytesPerLine, 4);
    }
    err = pxm::finishOutput(ctx, *out, primary->width, primary->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

PxmError pxmConvertGrey4To8(PxmContext* ctx, pixr* image, pixr** out) {
    uint16_t* table = nullptr;
    PxmError err = pxmBuildExpandTable2(4, &table);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Output word k: the two source bytes of half-word k, each doubled.
    err = convertTo8(ctx, image, PXM_ACCEPT_DEPTH_4, out, [table](const uint32_t* s, size_t k) {
        // Even k takes the high half of source word k / 2 and odd k the low half, so pixels keep
        // their left-to-right order.
        const uint32_t half = (s[k / 2] >> (k & 1 ? 0 : 16)) & 0xFFFF;
        return ((uint32_t)table[half >> 8] << 16) | table[half & 0xFF];
    });
    // The table is built before image and out are checked, so it is freed here ahead of looking at
    // err.
    pxmFreeExpandTable2(&table);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmConvertBilevelTo8(PxmContext* ctx, pixr* image, int32_t flag, pixr** out) {
    // Four pixels (a nibble of the bilevel row) per output word.
    uint32_t words[16];
    // XOR with all ones swaps the two colours: nibble 1010 gives 0xFF00FF00, or 0x00FF00FF with
    // PXM_BILEVEL_SET_BLACK.
    const uint32_t flip = flag == PXM_BILEVEL_SET_BLACK ? 0xFFFFFFFFu : 0u;
    for (uint32_t n = 0; n < 16; ++n)
        words[n] = (((n & 8) ? 0xFF000000u : 0u) | ((n & 4) ? 0x00FF0000u : 0u) |
                    ((n & 2) ? 0x0000FF00u : 0u) | ((n & 1) ? 0x000000FFu : 0u)) ^
                   flip;
    PxmError err =
        convertTo8(ctx, image, PXM_ACCEPT_DEPTH_1, out, [&words](const uint32_t* s, size_t k) {
            // Nibbles are taken from the left: k = 9 reads word 1 with shift 24, its second
            // nibble.
            return words[(s[k / 8] >> (28 - 4 * (k % 8))) & 15];
        });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Sets *hist to null at once, so an older histogram there has to be released beforehand; the
// sampled and masked variants instead refuse a *hist that is not null.
PxmError pxmHistogram(PxmContext* ctx, pixr* image, const PxmRect* rect, uint32_t** hist) {
    if (!hist) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *hist = nullptr;
    const pixr* primary = nullptr;
    PxmError err = checkHistogramSource(ctx, image, &primary);
    pxm::Area a;
    if (err == PXM_OK) err = pxm::rectArea(primary, rect, PXM_ERR_RECT_OUTSIDE, &a);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    uint32_t* counts = newCounts(ctx, image->depth);
    if (!counts) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    if (image->depth == 8)
        for (int64_t y = a.y; y < (int64_t)a.y + a.height; ++y)
            countRow8(imageRow(image, y), a.x, a.width, counts);
    else
        countRect4(image, a, counts);
    *hist = counts;
    return PXM_OK;
}

PxmError pxmHistogramSampled(PxmContext* ctx, pixr* image, const PxmRect* rect, int32_t step,
                             uint32_t** hist) {
    if (!hist) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*hist) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    const pixr* primary = nullptr;
    PxmError err = checkHistogramSource(ctx, image, &primary);
    pxm::Area a;
    if (err == PXM_OK) err = pxm::rectArea(primary, rect, PXM_ERR_RECT_OUTSIDE, &a);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    uint32_t* counts = newCounts(ctx, image->depth);
    if (!counts) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    countSampled(image, a, step, counts);
    *hist = counts;
    return PXM_OK;
}

PxmError pxmHistogramMasked(PxmContext* ctx, pixr* image, pixr* mask, uint32_t** hist) {
    if (!hist || !mask) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*hist) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    const pixr* primary = nullptr;
    PxmError err = checkHistogramSource(ctx, image, &primary);
    if (err == PXM_OK)
        err = pxm::checkImage(ctx, mask, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                              PXM_ACCEPT_BORDER_32, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // countMasked runs over the image's size, so a mask up to 32 pixels smaller is read on into
    // its 32-pixel border; a larger difference would go past that.
    if (std::abs((int64_t)mask->width - image->width) > 32 ||
        std::abs((int64_t)mask->height - image->height) > 32)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    uint32_t* counts = newCounts(ctx, image->depth);
    if (!counts) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    countMasked(image, mask, counts);
    *hist = counts;
    return PXM_OK;
}

PxmError pxmFreeHistogram(PxmContext* ctx, uint32_t** hist) {
    return pxm::releaseRecord(ctx, hist, kSrcFile, __LINE__);
}

}  // extern "C"
