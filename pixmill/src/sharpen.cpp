// Sharpen and blur of 8-bit planes with 3 x 3 kernels.
//
// Each row is worked on in pixel order: the rows above, at and below are
// turned from the word layout (pixel x at byte x ^ 3) into plain byte rows
// that also hold the pixels left and right of the image, the filter runs
// over those, and the result is turned back into words.
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/sharpen.h>

#include <cstring>
#include <vector>

#include "kernel_internal.h"
#include "pxm_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
constexpr char kSrcFile[] = "sharpen";

enum class Kind { Sharpen, Blur };

// A row in pixel order: lin[i + 4] is pixel i, for i = -4 .. 4 * words - 5.
struct LinearRow {
    std::vector<uint8_t> bytes;
    uint8_t* at(int32_t x) { return bytes.data() + 4 + x; }
};

// Words -1 .. words of a row (in the borders at both ends). Rows and the
// ordered rows are word-aligned.
inline __attribute__((always_inline)) void linearize(const uint8_t* origin, size_t words,
                                                     uint8_t* lin) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(origin) - 1;
    uint32_t* d = reinterpret_cast<uint32_t*>(lin);
    for (size_t w = 0; w < words + 2; ++w) d[w] = __builtin_bswap32(s[w]);
}

inline __attribute__((always_inline)) void delinearize(const uint8_t* lin, size_t words,
                                                       uint8_t* origin) {
    const uint32_t* s = reinterpret_cast<const uint32_t*>(lin);
    uint32_t* d = reinterpret_cast<uint32_t*>(origin);
    for (size_t w = 0; w < words; ++w) d[w] = __builtin_bswap32(s[w]);
}

// out[x] for x in 0..n-1 from the rows u, c, d (each valid at -1..n).
template <Kind K, int A>
inline __attribute__((always_inline)) void filterBody(const uint8_t* u, const uint8_t* c,
                                                      const uint8_t* d, uint8_t* out, int32_t n) {
    // Every intermediate fits 16 bits: S <= 2040, 9c <= 2295, S + 56c <= 16320.
    for (int32_t x = 0; x < n; ++x) {
        const uint16_t s = (uint16_t)(u[x - 1] + u[x] + u[x + 1] + c[x - 1] + c[x + 1] + d[x - 1] +
                                      d[x] + d[x + 1]);
        const uint16_t v = c[x];
        int16_t r;
        if constexpr (K == Kind::Sharpen) {
            r = (int16_t)(v * ((1 << A) + 1) - (s >> (3 - A)));
            r = r < 0 ? (int16_t)0 : r;
        } else {
            constexpr uint16_t kWeight[4] = {56, 24, 8, 0};
            r = (int16_t)((uint16_t)(s + kWeight[A] * v) >> (6 - A));
        }
        out[x] = (uint8_t)(r > 255 ? 255 : r);
    }
}

// One row: the row below (at belowSrc) ordered into below, the filter of
// the ordered rows u, c, below into res (pixel index 0 at offset 4 of each),
// the padding after n pixels cleared, and res written to outRow.
template <Kind K, int A>
inline __attribute__((always_inline)) void rowBody(const uint8_t* belowSrc, uint8_t* below,
                                                   const uint8_t* u, const uint8_t* c, uint8_t* res,
                                                   int32_t n, size_t words, uint8_t* outRow) {
    linearize(belowSrc, words, below);
    filterBody<K, A>(u + 4, c + 4, below + 4, res + 4, n);
    std::memset(res + 4 + n, 0, 4 * words - (size_t)n);
    delinearize(res + 4, words, outRow);
}

using FilterFn = void (*)(const uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, uint8_t*,
                          int32_t, size_t, uint8_t*);

template <Kind K, int A>
void filterBase(const uint8_t* bs, uint8_t* b, const uint8_t* u, const uint8_t* c, uint8_t* r,
                int32_t n, size_t words, uint8_t* o) {
    rowBody<K, A>(bs, b, u, c, r, n, words, o);
}

#if defined(__x86_64__)
template <Kind K, int A>
__attribute__((target("avx512f,avx512bw"))) void filterAvx512(const uint8_t* bs, uint8_t* b,
                                                              const uint8_t* u, const uint8_t* c,
                                                              uint8_t* r, int32_t n, size_t words,
                                                              uint8_t* o) {
    rowBody<K, A>(bs, b, u, c, r, n, words, o);
}

// 16 bytes at p widened to 16-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i wordsAt(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 16 results in 16-bit lanes from the ordered rows u, c, d at x.
template <Kind K, int A>
__attribute__((target("avx2"), always_inline)) inline __m256i filter16(const uint8_t* u,
                                                                       const uint8_t* c,
                                                                       const uint8_t* d) {
    const __m256i s =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(wordsAt(u - 1), wordsAt(u)),
                                          _mm256_add_epi16(wordsAt(u + 1), wordsAt(c - 1))),
                         _mm256_add_epi16(_mm256_add_epi16(wordsAt(c + 1), wordsAt(d - 1)),
                                          _mm256_add_epi16(wordsAt(d), wordsAt(d + 1))));
    const __m256i v = wordsAt(c);
    if constexpr (K == Kind::Sharpen)
        return _mm256_sub_epi16(_mm256_add_epi16(_mm256_slli_epi16(v, A), v),
                                _mm256_srli_epi16(s, 3 - A));
    constexpr int16_t kWeight[4] = {56, 24, 8, 0};
    return _mm256_srli_epi16(
        _mm256_add_epi16(s, _mm256_mullo_epi16(v, _mm256_set1_epi16(kWeight[A]))), 6 - A);
}

// The row straight into the output words, 32 pixels at a time (the packing
// saturates to 0..255, the clamp), the rest as rowBody does; res serves only
// that rest, so the output is not an ordered row (not for the in-place blur).
template <Kind K, int A>
__attribute__((target("avx2"))) void straightAvx2(const uint8_t* bs, uint8_t* b, const uint8_t* u,
                                                  const uint8_t* c, uint8_t* r, int32_t n,
                                                  size_t words, uint8_t* o) {
    linearize(bs, words, b);
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                          2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    int32_t x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i lo = filter16<K, A>(u + 4 + x, c + 4 + x, b + 4 + x);
        const __m256i hi = filter16<K, A>(u + 20 + x, c + 20 + x, b + 20 + x);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + x), _mm256_shuffle_epi8(bytes, swap));
    }
    filterBody<K, A>(u + 4 + x, c + 4 + x, b + 4 + x, r + 4 + x, n - x);
    std::memset(r + 4 + n, 0, 4 * words - (size_t)n);
    delinearize(r + 4 + x, words - (size_t)x / 4, o + x);
}

template <Kind K, int A>
__attribute__((target("avx2"))) void filterAvx2(const uint8_t* bs, uint8_t* b, const uint8_t* u,
                                                const uint8_t* c, uint8_t* r, int32_t n,
                                                size_t words, uint8_t* o) {
    rowBody<K, A>(bs, b, u, c, r, n, words, o);
}
#endif

// The vector form that writes the output straight, where there is one.
template <Kind K>
FilterFn pickStraight(int32_t a) {
#if defined(__x86_64__)
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    if (avx2 && pxm::kernelSimd) {
        constexpr FilterFn fns[4] = {straightAvx2<K, 0>, straightAvx2<K, 1>, straightAvx2<K, 2>,
                                     straightAvx2<K, 3>};
        return fns[a];
    }
#endif
    return nullptr;
}

template <Kind K>
FilterFn pick(int32_t a) {
#if defined(__x86_64__)
    static const bool avx512 = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw"));
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx512) {
        constexpr FilterFn fns[4] = {filterAvx512<K, 0>, filterAvx512<K, 1>, filterAvx512<K, 2>,
                                     filterAvx512<K, 3>};
        return fns[a];
    }
    if (avx2) {
        constexpr FilterFn fns[4] = {filterAvx2<K, 0>, filterAvx2<K, 1>, filterAvx2<K, 2>,
                                     filterAvx2<K, 3>};
        return fns[a];
    }
#endif
    constexpr FilterFn fns[4] = {filterBase<K, 0>, filterBase<K, 1>, filterBase<K, 2>,
                                 filterBase<K, 3>};
    return fns[a];
}

// Filters one plane (width x height) from src into out, polling after every
// row; src == out is the in-place blur, whose rows see the row above
// already filtered.
PxmError filterPlane(FilterFn filter, FilterFn straight, const pixr* src, pixr* out, int32_t width,
                     int32_t height) {
    const bool inPlace = src == out;
    if (straight && !inPlace) filter = straight;
    const size_t words = pxm::rowWords(width, 8);
    const size_t bytes = 4 * (words + 2);
    LinearRow rows[3], result;
    for (auto& r : rows) r.bytes.assign(bytes, 0);
    result.bytes.assign(bytes, 0);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(pxm::originOf(src));
    uint8_t* o = reinterpret_cast<uint8_t*>(pxm::originOf(out));
    const size_t ss = src->bytesPerLine, os = out->bytesPerLine;
    LinearRow* up = &rows[0];
    LinearRow* cur = &rows[1];
    LinearRow* down = &rows[2];
    // Row -1 is the top border, row height the bottom one.
    linearize(s - ss, words, up->bytes.data());
    linearize(s, words, cur->bytes.data());  // the filter orders each row below
    for (int32_t y = 0; y < height; ++y) {
        filter(s + (size_t)(y + 1) * ss, down->bytes.data(), up->bytes.data(), cur->bytes.data(),
               result.bytes.data(), width, words, o + (size_t)y * os);
        if (inPlace) {
            // The pixels left and right of the image were not written.
            result.at(-1)[0] = cur->at(-1)[0];
            result.at(width)[0] = cur->at(width)[0];
            std::swap(up->bytes, result.bytes);
        } else {
            std::swap(up, cur);
        }
        std::swap(cur, down);
        if (ZiReportProgress() != 0) return PXM_ERR_CANCELLED;
    }
    return PXM_OK;
}

PxmError run(PxmContext* ctx, Kind kind, pixr* image, int32_t amount, pixr** out) {
    if (!image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    if (amount < 0 || amount > 3) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ONE_PLANE | PXM_ACCEPT_THREE_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (*out == image && kind == Kind::Sharpen) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (*out && *out != image && pxm::sharesBuffer(*out, image))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    if (*out != image) {
        err = pxmPrepareOutputLike(ctx, image, out, &dx, &dy, guard.flag());
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    const FilterFn filter =
        kind == Kind::Sharpen ? pick<Kind::Sharpen>(amount) : pick<Kind::Blur>(amount);
    const FilterFn straight = kind == Kind::Sharpen ? pickStraight<Kind::Sharpen>(amount)
                                                    : pickStraight<Kind::Blur>(amount);
    const int32_t planes = image->planeCount > 1 ? image->planeCount : 1;
    const int32_t width = primary->width, height = primary->height;
    for (int32_t k = 0; k < planes; ++k) {
        const pixr* sp = pxm::planeOf(image, k);
        pixr* op = pxm::planeOf(*out, k);
        err = filterPlane(filter, straight, sp, op, width, height);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    if (*out != image) {
        err = pxm::finishOutput(ctx, *out, width, height);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    guard.keep();
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmSharpen(PxmContext* ctx, pixr* image, int32_t amount, pixr** out) {
    return run(ctx, Kind::Sharpen, image, amount, out);
}

PxmError pxmBlur(PxmContext* ctx, pixr* image, int32_t amount, pixr** out) {
    return run(ctx, Kind::Blur, image, amount, out);
}

}  // extern "C"
