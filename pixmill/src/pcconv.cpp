// Conversion between image rows and device-independent bitmap rows.
#include <pixmill/dib.h>

#include <cstring>

#include "pxm_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
// Set for x86-64 builds only, where the 24-bit conversions have shuffle forms next to the word
// forms. The processor is still tested at run time in colourRoutine, since x86-64 alone does not
// promise SSSE3.
#define PXM_HAVE_SSSE3_FORM 1
#endif

namespace {
constexpr char kSrcFile[] = "pcconv";

using pxm::load32;
using pxm::store32;

// Byte reversal of every word (complemented in the inverting form), eight
// words per step.
template <bool invert>
void swapWords(const void* src, void* dst, int32_t wordCount) {
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    // A zero or negative count becomes 0 here, so neither loop runs; cast straight to size_t, a
    // negative count would turn into a huge one.
    const size_t n = wordCount > 0 ? (size_t)wordCount : 0;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi32(-1);
    // Both registers are loaded and stored in full, so this loop needs eight whole words. The
    // remaining words, seven at most, fall to the scalar loop; without SSE2 that loop converts the
    // whole row.
    for (; k + 8 <= n; k += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * k));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * k + 16));
        // Bytes within 16-bit halves, then the halves within each word.
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        y = _mm_or_si128(_mm_slli_epi16(y, 8), _mm_srli_epi16(y, 8));
        // 0xB1 takes the 16-bit lanes in the order 1, 0, 3, 2, swapping the halves of each word.
        // Bytes 01 02 03 04 are 02 01 04 03 after the shifts and 04 03 02 01 after this step, as
        // from the scalar byte swap.
        x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
        y = _mm_shufflehi_epi16(_mm_shufflelo_epi16(y, 0xB1), 0xB1);
        if (invert) {
            x = _mm_xor_si128(x, ones);
            y = _mm_xor_si128(y, ones);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * k), x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * k + 16), y);
    }
#endif
    for (; k < n; ++k) {
        uint32_t v = __builtin_bswap32(load32(s + 4 * k));
        store32(d + 4 * k, invert ? ~v : v);
    }
}

// Planes 0, 1, 2 into 24-bit pixels stored plane 2, plane 1, plane 0.
void interleave24Words(void* dibRow, uint32_t* plane0, uint32_t* plane1, uint32_t* plane2,
                       int32_t pixelCount) {
    auto* d = static_cast<uint8_t*>(dibRow);
    const size_t n = pixelCount > 0 ? (size_t)pixelCount : 0;
    // Four pixels fill one word of each plane and exactly three output words. A row of 6 pixels
    // has one such group, and pixels 4 and 5 go through the byte loop.
    const size_t groups = n / 4;
    for (size_t k = 0; k < groups; ++k, d += 12) {
        // Pixel i of a plane word sits in bits 31 - 8i ... 24 - 8i.
        const uint32_t r = plane0[k], g = plane1[k], b = plane2[k];
        // The words are built for little-endian storage, lowest byte first: this one holds b0 g0
        // r0 b1, the next g1 r1 b2 g2 and the last r2 b3 g3 r3, the digit being the pixel within
        // the group.
        store32(d, (b >> 24) | ((g >> 16) & 0xFF00u) | ((r >> 8) & 0xFF0000u) |
                       ((b << 8) & 0xFF000000u));
        store32(d + 4, ((g >> 16) & 0xFFu) | ((r >> 8) & 0xFF00u) | ((b << 8) & 0xFF0000u) |
                           ((g << 16) & 0xFF000000u));
        store32(d + 8,
                ((r >> 8) & 0xFFu) | ((b << 8) & 0xFF00u) | ((g << 16) & 0xFF0000u) | (r << 24));
    }
    const auto* r8 = reinterpret_cast<const uint8_t*>(plane0);
    const auto* g8 = reinterpret_cast<const uint8_t*>(plane1);
    const auto* b8 = reinterpret_cast<const uint8_t*>(plane2);
    // The leftmost pixel of a plane word is its top byte, which little-endian memory puts last, so
    // pixel x lies at byte x ^ 3: pixel 4 at byte 7, pixel 5 at byte 6. Single-byte stores keep
    // the output within 3 * n bytes.
    for (size_t x = groups * 4; x < n; ++x, d += 3) {
        d[0] = b8[x ^ 3];
        d[1] = g8[x ^ 3];
        d[2] = r8[x ^ 3];
    }
}

// 24-bit pixels back into the three planes.
void split24Words(void* dibRow, uint32_t* plane0, uint32_t* plane1, uint32_t* plane2,
                  int32_t pixelCount) {
    const auto* s = static_cast<const uint8_t*>(dibRow);
    const size_t n = pixelCount > 0 ? (size_t)pixelCount : 0;
    const size_t groups = n / 4;
    for (size_t k = 0; k < groups; ++k, s += 12) {
        // Undoes the packing of interleave24Words. Plane 0, for instance, takes pixel 0 from bits
        // 16-23 of w0, pixel 1 from bits 8-15 of w1, and pixels 2 and 3 from the lowest and
        // highest bytes of w2.
        const uint32_t w0 = load32(s), w1 = load32(s + 4), w2 = load32(s + 8);
        plane0[k] = ((w0 << 8) & 0xFF000000u) | ((w1 << 8) & 0xFF0000u) | ((w2 << 8) & 0xFF00u) |
                    (w2 >> 24);
        plane1[k] = ((w0 << 16) & 0xFF000000u) | ((w1 << 16) & 0xFF0000u) | ((w1 >> 16) & 0xFF00u) |
                    ((w2 >> 16) & 0xFFu);
        plane2[k] =
            (w0 << 24) | ((w0 >> 8) & 0xFF0000u) | ((w1 >> 8) & 0xFF00u) | ((w2 >> 8) & 0xFFu);
    }
    auto* r8 = reinterpret_cast<uint8_t*>(plane0);
    auto* g8 = reinterpret_cast<uint8_t*>(plane1);
    auto* b8 = reinterpret_cast<uint8_t*>(plane2);
    // The last one to three pixels are stored byte by byte, so the bytes of the final plane word
    // past the row's end keep what they held.
    for (size_t x = groups * 4; x < n; ++x, s += 3) {
        b8[x ^ 3] = s[0];
        g8[x ^ 3] = s[1];
        r8[x ^ 3] = s[2];
    }
}

#if defined(PXM_HAVE_SSSE3_FORM)
// Byte shuffles between 16 pixels of the three planes (pixel x at byte
// x ^ 3) and 48 bytes of 24-bit pixels; 0x80 selects zero.
struct ShuffleMasks {
    alignas(16) uint8_t join[3][3][16];   // [output vector][plane]
    alignas(16) uint8_t split[3][3][16];  // [plane][input vector]
    constexpr ShuffleMasks() : join{}, split{} {
        // Every index starts as 0x80, so a byte that a given source does not supply comes out as
        // zero and the three shuffled parts can be merged with OR.
        for (int v = 0; v < 3; ++v)
            for (int p = 0; p < 3; ++p)
                for (int i = 0; i < 16; ++i) join[v][p][i] = split[p][v][i] = 0x80;
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) {
                // o is the byte's place in the 48-byte block. Pixel 5 with c = 0 gives o = 15 and
                // plane 2, hence join[0][2][15] = 6 and split[2][0][6] = 15: the two tables are
                // inverses of each other.
                const int o = 3 * x + c, plane = 2 - c;  // bytes plane 2, 1, 0
                join[o / 16][plane][o % 16] = (uint8_t)(x ^ 3);
                split[plane][o / 16][x ^ 3] = (uint8_t)(o % 16);
            }
    }
};
constexpr ShuffleMasks kShuffle;

// The aligned load faults unless the address is a multiple of 16. The tables are alignas(16) and
// each mask is 16 bytes long, so every mask starts on such a boundary.
inline __m128i maskAt(const uint8_t* m) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

// The target attribute allows SSSE3 in this function without enabling it for the whole build, so
// it may be called only after the processor test in colourRoutine.
__attribute__((target("ssse3"))) void interleave24Ssse3(void* dibRow, uint32_t* plane0,
                                                        uint32_t* plane1, uint32_t* plane2,
                                                        int32_t pixelCount) {
    auto* d = static_cast<uint8_t*>(dibRow);
    const size_t blocks = pixelCount > 0 ? (size_t)pixelCount / 16 : 0;
    for (size_t k = 0; k < blocks; ++k, d += 48) {
        const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(plane0 + 4 * k)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane1 + 4 * k)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane2 + 4 * k))};
        for (int v = 0; v < 3; ++v) {
            // Every byte of an output vector comes from exactly one plane; the other two shuffles
            // give zero there.
            __m128i out = _mm_or_si128(_mm_shuffle_epi8(in[0], maskAt(kShuffle.join[v][0])),
                                       _mm_shuffle_epi8(in[1], maskAt(kShuffle.join[v][1])));
            out = _mm_or_si128(out, _mm_shuffle_epi8(in[2], maskAt(kShuffle.join[v][2])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * v), out);
        }
    }
    // For 37 pixels there are 2 blocks, done is 8 words, and the word form finishes the last 5
    // pixels from the advanced d. A count of 0 or less makes no block and is passed on unchanged,
    // which the word form treats as an empty row.
    const size_t done = 4 * blocks;  // words
    interleave24Words(d, plane0 + done, plane1 + done, plane2 + done,
                      pixelCount - (int32_t)(16 * blocks));
}

__attribute__((target("ssse3"))) void split24Ssse3(void* dibRow, uint32_t* plane0, uint32_t* plane1,
                                                   uint32_t* plane2, int32_t pixelCount) {
    auto* s = static_cast<uint8_t*>(dibRow);
    const size_t blocks = pixelCount > 0 ? (size_t)pixelCount / 16 : 0;
    uint32_t* planes[3] = {plane0, plane1, plane2};
    for (size_t k = 0; k < blocks; ++k, s += 48) {
        const __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32))};
        // The 16 bytes of one plane are spread over all three input vectors, so each plane takes
        // three shuffles.
        for (int p = 0; p < 3; ++p) {
            __m128i out = _mm_or_si128(_mm_shuffle_epi8(in[0], maskAt(kShuffle.split[p][0])),
                                       _mm_shuffle_epi8(in[1], maskAt(kShuffle.split[p][1])));
            out = _mm_or_si128(out, _mm_shuffle_epi8(in[2], maskAt(kShuffle.split[p][2])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes[p] + 4 * k), out);
        }
    }
    const size_t done = 4 * blocks;
    split24Words(s, plane0 + done, plane1 + done, plane2 + done,
                 pixelCount - (int32_t)(16 * blocks));
}

// The shuffle forms where the processor has them; the word forms give the
// same bytes.
PxmDib24Fn colourRoutine(bool toDib) {
    // Queried once, on the first call, then kept. The init call stands first because the support
    // query depends on it when reached before static constructors have run.
    static const bool shuffles = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    if (shuffles) return toDib ? interleave24Ssse3 : split24Ssse3;
    return toDib ? interleave24Words : split24Words;
}
#else
PxmDib24Fn colourRoutine(bool toDib) {
    return toDib ? interleave24Words : split24Words;
}
#endif

// Image rows are walked upwards while the buffer goes down, which the
// hardware prefetcher follows poorly: the image rows of steps i + 1 .. i +
// kAhead are asked for while step i converts (on the first step all of them,
// later only the newest one). Forced inline: a call holding nothing but
// prefetches counts as free of effects and would be dropped.
constexpr int32_t kAhead = 2;

// The hint is a template parameter because the builtin accepts it only as a compile-time constant:
// 1 for rows about to be written, 0 for rows about to be read.
template <int forWrite>
__attribute__((always_inline)) inline void prefetchRow(const void* row, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(row);
    for (size_t k = 0; k < bytes; k += 64) __builtin_prefetch(p + k, forWrite);
}

// Step 0 asks for rows 1 and 2, step 1 for row 3, step 2 for row 4, so no row is requested twice.
// Callers also stop at rowCount.
inline int32_t firstAhead(int32_t i) {
    return i == 0 ? 1 : i + kAhead;
}

PxmDibWordFn wordRoutine(int32_t invert) {
    return invert ? swapWords<true> : swapWords<false>;
}

// Checks the row range; rowCount 0 means every row.
bool rowRange(const pixr* p, int32_t& firstRow, int32_t& rowCount) {
    // A count of 0 also overwrites firstRow, so whatever start the caller passed is ignored.
    if (rowCount == 0) {
        firstRow = 0;
        rowCount = p->height;
        return true;
    }
    // The sum is taken in 64 bits so that a large firstRow cannot wrap. With a height of 100,
    // start 90 and count 10 pass, while count 11 fails.
    return firstRow >= 0 && rowCount > 0 && (int64_t)firstRow + rowCount <= p->height;
}

}  // namespace

extern "C" {

// Hands out the same routines the row converters use. For colour, mode gives the direction and
// invert is ignored; otherwise invert alone picks the routine and mode only decides which pointer
// receives it.
PxmError pxmSelectDibKernel(PxmContext* ctx, int32_t invert, int32_t mode, int32_t colour,
                            PxmDibWordFn* modeOneFn, PxmDibWordFn* modeZeroFn,
                            PxmDibWordFn* otherModeFn, PxmDib24Fn* colourFn) {
    if (colour) {
        if (!colourFn) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
        *colourFn = colourRoutine(mode != 0);
        return PXM_OK;
    }
    PxmDibWordFn* target = mode == 0 ? modeZeroFn : (mode == 1 ? modeOneFn : otherModeFn);
    // Only the pointer that mode selects has to be set; the others may be null and are left
    // untouched.
    if (!target) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    *target = wordRoutine(invert);
    return PXM_OK;
}

PxmError pxmConvertDibRows(void* buffer, uint32_t* firstRow, int32_t rowCount, int32_t invert,
                           int32_t dibRowBytes, int32_t imageStride, int32_t mode,
                           int32_t rowBits) {
    // Checked first, so a bad mode is reported even when the pointers are null too. Within the
    // range, any mode other than PXM_DIB_TO_IMAGE takes the image-to-buffer branch below.
    if (mode < 0 || mode > 2) return PXM_ERR_NO_KERNEL;
    if (!buffer || !firstRow) return PXM_ERR_BAD_ARG;
    if (rowCount < 0 || dibRowBytes < 0 || imageStride < 0 || rowBits < 0) return PXM_ERR_BAD_ARG;
    // Rows are converted in whole words: 100 bits take 4 words, so dibRowBytes must be at least
    // 16.
    const size_t words = ((size_t)rowBits + 31) / 32;
    if (4 * words > (size_t)dibRowBytes) return PXM_ERR_BAD_ARG;
    // Leaving here on zero words also protects row[words - 1] below, which would otherwise index
    // before the row.
    if (rowCount == 0 || words == 0) return PXM_OK;
    const PxmDibWordFn fn = wordRoutine(invert);
    const uint32_t mask = pxm::lastWordMask(rowBits, 1);
    auto* dib = static_cast<uint8_t*>(buffer);
    const size_t rowBytes = 4 * words;
    // Buffer rows run bottom-up: with 10 rows, buffer row 0 pairs with image row 9 and buffer row
    // 9 with firstRow itself.
    auto imageRow = [&](int32_t i) {
        return pxm::rowAt(firstRow, (size_t)(rowCount - 1 - i), (size_t)imageStride);
    };
    auto dibRow = [&](int32_t i) { return dib + (size_t)i * (size_t)dibRowBytes; };
    for (int32_t i = 0; i < rowCount; ++i) {
        uint32_t* row = imageRow(i);
        if (mode == PXM_DIB_TO_IMAGE) {
            for (int32_t j = firstAhead(i); j <= i + kAhead && j < rowCount; ++j)
                prefetchRow<1>(imageRow(j), rowBytes);
            fn(dibRow(i), row, (int32_t)words);
            row[words - 1] &= mask;  // padding bits stay 0, also when complemented
        } else {
            for (int32_t j = firstAhead(i); j <= i + kAhead && j < rowCount; ++j)
                prefetchRow<0>(imageRow(j), rowBytes);
            // No mask is applied in this direction, so the buffer's padding bits are the image's
            // own, complemented along with the rest when invert is set.
            fn(row, dibRow(i), (int32_t)words);
        }
    }
    return PXM_OK;
}

// The three-plane counterpart of pxmConvertDibRows, with the same bottom-up pairing of rows. A
// nonzero direction packs the planes into the buffer, zero unpacks the buffer into the planes.
PxmError pxmConvertDibRows24(void* buffer, uint32_t* plane0Row, uint32_t* plane1Row,
                             uint32_t* plane2Row, int32_t rowCount, int32_t pixelCount,
                             int32_t dibRowBytes, int32_t imageStride, int32_t direction) {
    if (!buffer || !plane0Row || !plane1Row || !plane2Row) return PXM_ERR_BAD_ARG;
    if (rowCount < 0 || pixelCount < 0 || dibRowBytes < 0 || imageStride < 0)
        return PXM_ERR_BAD_ARG;
    // A row needs three bytes per pixel, computed in 64 bits because the product can exceed
    // int32_t. Bytes between that and dibRowBytes are never written.
    if (3 * (int64_t)pixelCount > dibRowBytes) return PXM_ERR_BAD_ARG;
    const PxmDib24Fn fn = colourRoutine(direction != 0);
    auto* dib = static_cast<uint8_t*>(buffer);
    // Planes hold one byte per pixel, so the pixel count is also the length to prefetch.
    const size_t planeBytes = (size_t)pixelCount;
    auto planeRow = [&](uint32_t* first, int32_t i) {
        return pxm::rowAt(first, (size_t)(rowCount - 1 - i), (size_t)imageStride);
    };
    auto dibRow = [&](int32_t i) { return dib + (size_t)i * (size_t)dibRowBytes; };
    for (int32_t i = 0; i < rowCount; ++i) {
        for (int32_t j = firstAhead(i); j <= i + kAhead && j < rowCount; ++j) {
            if (direction) {
                prefetchRow<0>(planeRow(plane0Row, j), planeBytes);
                prefetchRow<0>(planeRow(plane1Row, j), planeBytes);
                prefetchRow<0>(planeRow(plane2Row, j), planeBytes);
            } else {
                prefetchRow<1>(planeRow(plane0Row, j), planeBytes);
                prefetchRow<1>(planeRow(plane1Row, j), planeBytes);
                prefetchRow<1>(planeRow(plane2Row, j), planeBytes);
            }
        }
        fn(dibRow(i), planeRow(plane0Row, i), planeRow(plane1Row, i), planeRow(plane2Row, i),
           pixelCount);
    }
    return PXM_OK;
}

// Converts a range of rows of a one-plane image of any depth. The buffer's size is not passed in,
// so the caller must provide rowCount rows of dibRowBytes each, or the full height when rowCount
// is 0.
PxmError pxmConvertRowsToDib(PxmContext* ctx, const pixr* image, int32_t invert, int32_t firstRow,
                             int32_t rowCount, void* buffer) {
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!buffer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // rowRange may rewrite both values, so the start address and the row count below have to be
    // taken after this call.
    if (!rowRange(image, firstRow, rowCount)) return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    const int64_t rowBits = (int64_t)image->width * image->depth;
    const int64_t dibRowBytes = 4 * (int64_t)pxm::rowWords(image->width, image->depth);
    // The row converter takes int32_t sizes, so the 64-bit values are checked here before the
    // casts below could cut them.
    if (rowBits > INT32_MAX || dibRowBytes > INT32_MAX || image->bytesPerLine > INT32_MAX)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    uint32_t* first = pxm::rowAt(pxm::originOf(image), (size_t)firstRow, image->bytesPerLine);
    err = pxmConvertDibRows(buffer, first, rowCount, invert, (int32_t)dibRowBytes,
                            (int32_t)image->bytesPerLine, PXM_DIB_FROM_IMAGE, (int32_t)rowBits);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Like pxmConvertRowsToDib, but for an image made of three 8-bit planes, written as 24-bit pixels
// without an inverting option.
PxmError pxmConvertRowsToDib24(PxmContext* ctx, const pixr* image, int32_t firstRow,
                               int32_t rowCount, void* buffer) {
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_THREE_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!buffer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The kernels read every plane over the same geometry.
    const pixr* p[3] = {image->planes[0], image->planes[1], image->planes[2]};
    // Each plane is validated by itself and then compared with plane 0, because one width, one
    // stride and one row range serve all three.
    for (const pixr* q : p) {
        err = pxmValidateImage(ctx, q, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_ONE_PLANE,
                               PXM_ACCEPT_BORDER_32);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        if (q->width != p[0]->width || q->height != p[0]->height ||
            q->bytesPerLine != p[0]->bytesPerLine)
            return PXM_FAIL(ctx, PXM_ERR_SIZE_DIFFERS);
    }
    if (!rowRange(p[0], firstRow, rowCount)) return PXM_FAIL(ctx, PXM_ERR_RECT_OUTSIDE);
    // Rows are padded to a multiple of 4 bytes: a width of 5 has 15 bytes of pixels and gives 16,
    // a width of 10 has 30 and gives 32.
    const int64_t dibRowBytes = 4 * (((int64_t)p[0]->width * 24 + 31) / 32);
    if (dibRowBytes > INT32_MAX || p[0]->bytesPerLine > INT32_MAX)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    uint32_t* rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = pxm::rowAt(pxm::originOf(p[i]), (size_t)firstRow, p[i]->bytesPerLine);
    err =
        pxmConvertDibRows24(buffer, rows[0], rows[1], rows[2], rowCount, p[0]->width,
                            (int32_t)dibRowBytes, (int32_t)p[0]->bytesPerLine, PXM_DIB_FROM_IMAGE);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
