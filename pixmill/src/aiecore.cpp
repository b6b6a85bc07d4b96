// Automatic-enhancement cores: local contrast, colour balance, tone gamma,
// tile selection and adaptive equalisation, the plan cores over them, and
// the mapping of planes through the plan's curves.
#include <pixmill/aie.h>
#include <pixmill/progress.h>
#include <pixmill/prxform.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "aie_internal.h"
#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {

// Measures an 8-bit frame inside its 32-pixel border and builds curves from grey value to enhanced
// value. The plan cores start from identities and compose steps onto them in a fixed order: a
// balance B for colour only, then a gamma T, then an equalisation E, so a finished colour curve is
// E[T[B[v]]]. T and E come from the grey plane and are shared by the three colours. The tile
// histograms are made once, and their sum must feed the gamma before the equalisation changes it.
// ZiReportProgress can stop the work between steps.
constexpr int32_t kBorder = 32;
constexpr double kLevel = 0.00392156862745098;  // 1 / 255

// A view of the pixels inside the border; it owns nothing. The origin must stay a multiple of four
// bytes from the start of a row, because px finds a pixel by its place within a 32-bit word.
struct Plane8 {
    const uint8_t* origin;
    size_t stride;
    int32_t width, height;
};

// A full size of exactly 64 passes and leaves an area of no pixels, so the code behind this check
// has to cope with zero width or height. The stride is not checked.
bool frameOk(const void* p, int32_t fullWidth, int32_t fullHeight) {
    return p && fullWidth >= 2 * kBorder && fullHeight >= 2 * kBorder;
}

// Skips 32 rows and then 32 bytes, one byte per pixel. As 32 is a multiple of 4, word boundaries
// of the buffer remain word boundaries of the area.
Plane8 planeArea(const uint32_t* buf, int32_t stride, int32_t fullWidth, int32_t fullHeight) {
    const auto* b = reinterpret_cast<const uint8_t*>(buf);
    return Plane8{b + (size_t)kBorder * (size_t)stride + kBorder, (size_t)stride,
                  fullWidth - 2 * kBorder, fullHeight - 2 * kBorder};
}

inline const uint8_t* rowOf(const Plane8& a, int32_t y) {
    return a.origin + (size_t)y * a.stride;
}
// The first pixel of a word sits in its highest byte, so in memory each group of four is reversed:
// pixels 0, 1, 2, 3 are bytes 3, 2, 1, 0, and pixel 5 is byte 6.
inline uint8_t px(const uint8_t* row, int32_t x) {
    return row[(size_t)x ^ 3u];
}

// Frees the curves it holds when it goes out of scope.
struct Curves {
    std::vector<PxmCurve*> c;
    explicit Curves(size_t n) : c(n, nullptr) {}
    ~Curves() {
        for (PxmCurve* p : c) pxmCurveFree(p);
    }
    Curves(const Curves&) = delete;
    Curves& operator=(const Curves&) = delete;
    // Returns the slot itself, so that its address can serve as an output argument and a finished
    // curve can be taken out by nulling the slot. Storing over a live curve would leak it.
    PxmCurve*& operator[](size_t i) { return c[i]; }
};

// Two control points are enough: the line from (0, 0) to (255, 255) gives 256 entries with entry i
// equal to i.
PxmError identity(PxmCurve** out) {
    const int32_t xs[2] = {0, 255}, ys[2] = {0, 255};
    return pxmCurveFromPoints(2, xs, ys, out);
}

// Counts pixels x0 .. x1 - 1 of rows y0 .. y1 - 1 into 256 bins.
void countArea(const Plane8& a, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* bins) {
    // A table per byte of a word, so that equal neighbours do not wait on
    // one counter.
    uint32_t counts[8][256] = {};
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* row = rowOf(a, y);
        int32_t x = x0, end = x1;
        // Single pixels up to a word boundary need px, as their word is only partly inside the
        // area. For x0 = 5 and x1 = 14 this counts 5, 6 and 7, the next loop 13 and 12, and the
        // word 8 .. 11 is left.
        for (; x < end && (x & 3); ++x) ++counts[0][px(row, x)];
        for (; end > x && (end & 3); --end) ++counts[1][px(row, end - 1)];
        // Whole words: their bytes in any order. Runs of eight equal bytes
        // (the paper of a page) are counted in a register.
        const uint8_t* p = row + x;
        const size_t n = (size_t)(end - x);
        size_t i = 0;
        uint64_t runWord = 0, run = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, p + i, 8);
            // The first run is of value 0 with length 0, so leading zero bytes need no special
            // case.
            if (v == runWord) {
                run += 8;
                continue;
            }
            // Multiplying the lowest byte by this constant repeats it in all eight places, so
            // equality means eight equal pixels. The old run is booked before the new one starts.
            if (v == (v & 0xFF) * 0x0101010101010101ull) {
                counts[0][runWord & 0xFF] += (uint32_t)run;
                runWord = v;
                run = 8;
                continue;
            }
            // A mixed word leaves the pending run alone: only totals matter, so the run may go on
            // after it.
            ++counts[0][v & 0xFF];
            ++counts[1][(v >> 8) & 0xFF];
            ++counts[2][(v >> 16) & 0xFF];
            ++counts[3][(v >> 24) & 0xFF];
            ++counts[4][(v >> 32) & 0xFF];
            ++counts[5][(v >> 40) & 0xFF];
            ++counts[6][(v >> 48) & 0xFF];
            ++counts[7][v >> 56];
        }
        // The run lives for one row only and must be booked here, or its pixels would be missing
        // from the bins.
        counts[0][runWord & 0xFF] += (uint32_t)run;
        // As n is a multiple of 4, either nothing or one word is left over.
        for (; i < n; ++i) ++counts[2][p[i]];
    }
    // The totals are added to the bins, not stored, so a caller that wants a fresh count has to
    // hand in zeros.
    for (int i = 0; i < 256; ++i) {
        uint32_t t = 0;
        for (int k = 0; k < 8; ++k) t += counts[k][i];
        bins[i] += (int32_t)t;
    }
}

void histogramOf(const Plane8& a, int32_t* bins) {
    std::memset(bins, 0, 256 * sizeof(int32_t));
    countArea(a, 0, a.width, 0, a.height, bins);
}

// Without pixels the result is deliberately crossed, lowest 255 and highest 0. With a positive
// total some bin is non-zero, which is what stops both searches within the array.
PxmHistRange rangeOf(const int32_t* h) {
    int64_t n = 0;
    for (int i = 0; i < 256; ++i) n += h[i];
    int32_t m = 255, mm = 0;
    if (n > 0) {
        m = 0;
        while (h[m] == 0) ++m;
        mm = 255;
        while (h[mm] == 0) --mm;
    }
    return PxmHistRange{100, m, mm, mm - m + 1};
}

// The gamma of the tone step from a histogram.
double toneGammaOf(const PxmEnhanceSettings* s, const int32_t* h, PxmHistRange* range) {
    int64_t n = 0;
    for (int i = 0; i < 256; ++i) n += h[i];
    *range = rangeOf(h);
    // A twentieth of the pixels may lie outside the levels p and q. With 1000 pixels the limit is
    // 50, and p is the level at which the count from the dark end first passes 50; q is the same
    // from the light end.
    const double lim = 0.05 * (double)n;
    int32_t p = 0, q = 255;
    {
        int64_t run = 0;
        for (p = 0; p < 255; ++p)
            if ((double)(run += h[p]) > lim) break;
        run = 0;
        for (q = 255; q > 0; --q)
            if ((double)(run += h[q]) > lim) break;
    }
    // One estimate; `last` is the value of the case with both targets
    // outside the levels.
    auto estimate = [](double a, double b, int32_t& lo, int32_t& hi, double last) {
        // -1 means that no case applied, for instance when a lies below lo and b equals hi.
        double g = -1;
        if (a >= lo && b <= hi) g = 1;
        // Solves (lo / 255)^g = a / 255 for g. With a = 55 and lo = 128 that is log(0.2157) /
        // log(0.502), about 2.23.
        if (a < lo && b < hi) g = std::log(a * kLevel) / std::log(lo * kLevel);
        if (a > lo && b > hi) {
            // The same equation on mirrored levels: lo = 20 and hi = 150 become 105 and 235, and a
            // = 55 gives about 1.73. The levels are references, so the caller's pair is mirrored
            // too and the test after this block sees the new values.
            g = std::log(a * kLevel) / std::log((255 - hi) * kLevel);
            const int32_t l = 255 - hi, u = 255 - lo;
            lo = l;
            hi = u;
        }
        if (a < lo && b > hi) g = last;
        return g;
    };
    int32_t m = range->lowest, mm = range->highest;
    double g1 = estimate(s->toneDarkTarget1, s->toneLightTarget1, p, q, -1.0);
    double g2 = estimate(s->toneDarkTarget2, s->toneLightTarget2, m, mm, 1.0);
    // A histogram with a single level, or whose two 5% levels meet, gives nothing to stretch.
    // Mirroring does not disturb the test, since equal levels stay equal.
    if (mm == m || q == p) g1 = g2 = 1;
    // Taken from the raw estimates; after the clamping below, a large disagreement could no longer
    // be seen.
    const bool big = std::fabs(g2 - g1) > s->gammaMaxDiff;
    // (The settings are packed: their fields are read by value.)
    if (g2 < s->gamma2Min) g2 = s->gamma2Min;
    if (g2 > s->gamma2Max) g2 = s->gamma2Max;
    if (g1 > s->gamma1Max) g1 = s->gamma1Max;
    // A negative g1 is the marker for no estimate and takes over the clamped g2. This must precede
    // the lower bound, which would turn the marker into an ordinary value.
    if (g1 < 0) g1 = g2;
    if (g1 < s->gamma1Min) g1 = s->gamma1Min;
    // When the estimates disagree too much, the one from the outermost levels counts alone;
    // otherwise the two are averaged.
    return big ? g2 : (g1 + g2) * 0.5;
}

// ---- row work, built for the baseline and for wider vectors ----

#define PXM_ROW_BODY static inline __attribute__((always_inline))

// Byte-wise minimum and maximum of two rows of n bytes (memory order).
// Then both turned into pixel order at olo, ohi (word-aligned).
PXM_ROW_BODY void pairMinMaxBody(const uint8_t* u, const uint8_t* d, uint8_t* lo, uint8_t* hi,
                                 uint8_t* olo, uint8_t* ohi, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t p = u[i], q = d[i];
        lo[i] = p < q ? p : q;
        hi[i] = p < q ? q : p;
    }
    const uint32_t* l = reinterpret_cast<const uint32_t*>(lo);
    const uint32_t* h = reinterpret_cast<const uint32_t*>(hi);
    uint32_t* ol = reinterpret_cast<uint32_t*>(olo);
    uint32_t* oh = reinterpret_cast<uint32_t*>(ohi);
    // Swapping the bytes of each word puts pixel x at index x, so that the window loop can work on
    // plain neighbours. n has to be a multiple of 4, or the last bytes would not be carried over.
    for (size_t w = 0; w < n / 4; ++w) {
        ol[w] = __builtin_bswap32(l[w]);
        oh[w] = __builtin_bswap32(h[w]);
    }
}

// win[i] = max(hi[i .. i + 4]) - min(lo[i .. i + 4]) for i < n.
PXM_ROW_BODY void windowRangeBody(const uint8_t* lo, const uint8_t* hi, uint8_t* win, size_t n) {
    // The last step reads index n + 3, so both inputs need four bytes beyond n.
    for (size_t i = 0; i < n; ++i) {
        const uint8_t a = std::min(std::min(lo[i], lo[i + 1]), std::min(lo[i + 2], lo[i + 3]));
        const uint8_t b = std::max(std::max(hi[i], hi[i + 1]), std::max(hi[i + 2], hi[i + 3]));
        // The difference fits a byte only if the window holds at least one real column: a window
        // of nothing but neutral values (255 and 0) would wrap to 1.
        win[i] = (uint8_t)(std::max(b, hi[i + 4]) - std::min(a, lo[i + 4]));
    }
}

// Of n pixels of three planes (memory order): the channel sums, the
// largest minimum channel of the pixels with every channel below 255 and
// the smallest maximum channel of those that also have every channel above
// 0 (255 when there are none).
struct RowBalance {
    uint32_t sum[3];
    uint8_t whiteMin, blackMax;
};
// A 32-bit sum holds more than 16 million bytes of value 255, which bounds the length of a row.
PXM_ROW_BODY uint32_t sumBody(const uint8_t* v, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += v[i];
    return sum;
}
PXM_ROW_BODY RowBalance balanceRowBody(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                       size_t n) {
    uint8_t wmin = 0, kmax = 255;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t cr = r[i], cg = g[i], cb = b[i];
        const uint8_t mn = std::min(cr, std::min(cg, cb));
        const uint8_t mx = std::max(cr, std::max(cg, cb));
        // A pixel with a channel at 255 takes part in neither point; 0
        // never replaces the white point, 255 never the black one.
        const uint8_t full = (uint8_t)(mx == 255 ? 0xFF : 0);
        // A pixel (10, 200, 90) offers 10 for the white point and, below, 200 for the black one.
        // The masks replace branches, so the loop body is the same for each pixel.
        const uint8_t eligible = (uint8_t)(mn & ~full);
        wmin = std::max(wmin, eligible);
        // Unfit pixels are forced to 255, the neutral value of the minimum: (0, 5, 9) offers 255
        // and changes nothing.
        const uint8_t dark = (uint8_t)((mn == 0 ? 0xFF : 0) | full | mx);
        kmax = std::min(kmax, dark);
    }
    return RowBalance{{sumBody(r, n), sumBody(g, n), sumBody(b, n)}, wmin, kmax};
}

// One set of row functions, picked once by rowKernels. All sets must give identical results, as
// the choice depends on the processor.
struct RowKernels {
    void (*pairMinMax)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                       size_t);
    void (*windowRange)(const uint8_t*, const uint8_t*, uint8_t*, size_t);
    RowBalance (*balanceRow)(const uint8_t*, const uint8_t*, const uint8_t*, size_t);
};

// The bodies are forced inline, so each wrapper compiles its own copy under its target attribute.
// The balance wrappers may go unused because the wider sets have hand-written versions instead.
#define PXM_ROW_KERNELS(suffix, attr)                                                             \
    attr void pairMinMax##suffix(const uint8_t* u, const uint8_t* d, uint8_t* lo, uint8_t* hi,    \
                                 uint8_t* olo, uint8_t* ohi, size_t n) {                          \
        pairMinMaxBody(u, d, lo, hi, olo, ohi, n);                                                \
    }                                                                                             \
    attr void windowRange##suffix(const uint8_t* lo, const uint8_t* hi, uint8_t* win, size_t n) { \
        windowRangeBody(lo, hi, win, n);                                                          \
    }                                                                                             \
    [[maybe_unused]] attr RowBalance balanceRow##suffix(const uint8_t* r, const uint8_t* g,       \
                                                        const uint8_t* b, size_t n) {             \
        return balanceRowBody(r, g, b, n);                                                        \
    }

PXM_ROW_KERNELS(Base, )
#if defined(__x86_64__)
PXM_ROW_KERNELS(Avx2, __attribute__((target("avx2"))))
PXM_ROW_KERNELS(Avx512, __attribute__((target("avx512f,avx512bw"))))

// 64 pixels a step; the rest as above.
__attribute__((target("avx512f,avx512bw"))) RowBalance balanceRowWide(const uint8_t* r,
                                                                      const uint8_t* g,
                                                                      const uint8_t* b, size_t n) {
    const __m512i zero = _mm512_setzero_si512(), ones = _mm512_set1_epi8((char)0xFF);
    __m512i wmin = zero, kmax = ones, sr = zero, sg = zero, sb = zero;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i vr = _mm512_loadu_si512(r + i), vg = _mm512_loadu_si512(g + i),
                      vb = _mm512_loadu_si512(b + i);
        const __m512i mn = _mm512_min_epu8(vr, _mm512_min_epu8(vg, vb));
        const __m512i mx = _mm512_max_epu8(vr, _mm512_max_epu8(vg, vb));
        const __mmask64 full = _mm512_cmpeq_epi8_mask(mx, ones);
        const __mmask64 none = _mm512_cmpeq_epi8_mask(mn, zero);
        // Zeroing the lanes with a channel at 255 takes them out of the maximum, and setting unfit
        // lanes to 255 in the next step takes them out of the minimum, as in balanceRowBody.
        wmin = _mm512_max_epu8(wmin, _mm512_maskz_mov_epi8(~full, mn));
        kmax = _mm512_min_epu8(kmax, _mm512_mask_mov_epi8(mx, full | none, ones));
        // The sum of absolute differences from zero adds each group of eight bytes into a 64-bit
        // lane, so the bytes cannot overflow.
        sr = _mm512_add_epi64(sr, _mm512_sad_epu8(vr, zero));
        sg = _mm512_add_epi64(sg, _mm512_sad_epu8(vg, zero));
        sb = _mm512_add_epi64(sb, _mm512_sad_epu8(vb, zero));
    }
    // The remaining fewer than 64 pixels start the result, into which the lanes are then folded.
    // For a row shorter than 64 this is the whole work.
    RowBalance t = balanceRowBody(r + i, g + i, b + i, n - i);
    alignas(64) uint8_t w[64], k[64];
    _mm512_store_si512(w, wmin);
    _mm512_store_si512(k, kmax);
    for (int j = 0; j < 64; ++j) {
        t.whiteMin = std::max(t.whiteMin, w[j]);
        t.blackMax = std::min(t.blackMax, k[j]);
    }
    alignas(64) uint64_t q[3][8];
    _mm512_store_si512(q[0], sr);
    _mm512_store_si512(q[1], sg);
    _mm512_store_si512(q[2], sb);
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 8; ++j) t.sum[c] += (uint32_t)q[c][j];
    return t;
}

// The same in 32 pixels a step.
__attribute__((target("avx2"))) RowBalance balanceRowVector(const uint8_t* r, const uint8_t* g,
                                                            const uint8_t* b, size_t n) {
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi8((char)0xFF);
    __m256i wmin = zero, kmax = ones, sr = zero, sg = zero, sb = zero;
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i vr = _mm256_loadu_si256((const __m256i*)(r + i));
        const __m256i vg = _mm256_loadu_si256((const __m256i*)(g + i));
        const __m256i vb = _mm256_loadu_si256((const __m256i*)(b + i));
        const __m256i mn = _mm256_min_epu8(vr, _mm256_min_epu8(vg, vb));
        const __m256i mx = _mm256_max_epu8(vr, _mm256_max_epu8(vg, vb));
        const __m256i full = _mm256_cmpeq_epi8(mx, ones);
        const __m256i none = _mm256_cmpeq_epi8(mn, zero);
        // andnot inverts its first argument, so this is mn where no channel is 255 and 0
        // elsewhere.
        wmin = _mm256_max_epu8(wmin, _mm256_andnot_si256(full, mn));
        kmax = _mm256_min_epu8(kmax, _mm256_or_si256(mx, _mm256_or_si256(full, none)));
        sr = _mm256_add_epi64(sr, _mm256_sad_epu8(vr, zero));
        sg = _mm256_add_epi64(sg, _mm256_sad_epu8(vg, zero));
        sb = _mm256_add_epi64(sb, _mm256_sad_epu8(vb, zero));
    }
    // As in the wider version, the tail seeds the result; with 100 pixels, 96 go through the
    // vectors and 4 come here.
    RowBalance t = balanceRowBody(r + i, g + i, b + i, n - i);
    alignas(32) uint8_t w[32], k[32];
    _mm256_store_si256((__m256i*)w, wmin);
    _mm256_store_si256((__m256i*)k, kmax);
    for (int j = 0; j < 32; ++j) {
        t.whiteMin = std::max(t.whiteMin, w[j]);
        t.blackMax = std::min(t.blackMax, k[j]);
    }
    alignas(32) uint64_t q[3][4];
    _mm256_store_si256((__m256i*)q[0], sr);
    _mm256_store_si256((__m256i*)q[1], sg);
    _mm256_store_si256((__m256i*)q[2], sb);
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 4; ++j) t.sum[c] += (uint32_t)q[c][j];
    return t;
}
#endif

// The set is chosen on the first call and kept in a static. The widest is tested first, because a
// processor with AVX-512 supports AVX2 as well and would otherwise stop there.
const RowKernels& rowKernels() {
#if defined(__x86_64__)
    static const RowKernels k = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw"))
            return RowKernels{pairMinMaxAvx512, windowRangeAvx512, balanceRowWide};
        if (__builtin_cpu_supports("avx2"))
            return RowKernels{pairMinMaxAvx2, windowRangeAvx2, balanceRowVector};
        return RowKernels{pairMinMaxBase, windowRangeBase, balanceRowBase};
    }();
#else
    static const RowKernels k{pairMinMaxBase, windowRangeBase, balanceRowBase};
#endif
    return k;
}

// The runs of columns of one row pair are the windows j - 1 .. j + 3 for j
// = 0, 3, 6, ... with j <= width - 2 (j = 0 only for a width of 3 or more;
// column -1 and the columns from the width on count as neutral).
int32_t localContrast(const Plane8& a) {
    const int32_t w = a.width;
    // Too small an area counts as having no contrast.
    if (w < 3 || a.height < 2) return 0;
    const RowKernels& k = rowKernels();
    const size_t words = pxm::rowWords(w, 8), n = 4 * words;
    // Pixel x at index x + 4 of the ordered rows; neutral before and after.
    std::vector<uint8_t> lo(n), hi(n), olo(n + 16, 255), ohi(n + 16, 0), win(n + 16, 0);
    int32_t best = 0;
    // 255 is the largest possible range, so the search ends as soon as it is found.
    for (int32_t r = 0; r + 1 < a.height && best < 255; ++r) {
        k.pairMinMax(rowOf(a, r), rowOf(a, r + 1), lo.data(), hi.data(), olo.data() + 4,
                     ohi.data() + 4, n);
        // The row work also filled in the padding bytes behind the last pixel. They must be
        // neutral again for every row pair, or they would count as pixels.
        for (size_t x = (size_t)w + 4; x < 4 + n; ++x) {
            olo[x] = 255;
            ohi[x] = 0;
        }
        k.windowRange(olo.data(), ohi.data(), win.data(), (size_t)w + 4);
        // Window j - 1 .. j + 3 starts at index j + 3.
        uint8_t rowBest = 0;
        // Windows are five columns wide and three apart, so they overlap by two and any two
        // neighbouring columns share one. A width of 8 uses j = 0, 3, 6, that is columns -1 .. 3,
        // 2 .. 6 and 5 .. 9.
        for (int32_t j = 0; j <= w - 2; j += 3) rowBest = std::max(rowBest, win[(size_t)j + 3]);
        best = std::max<int32_t>(best, rowBest);
    }
    return best;
}

// ---- colour balance ----

struct Balance {
    // The initial points stand when no pixel is eligible: white 255 and black 0, which the balance
    // treats as already neutral.
    uint64_t sum[3] = {};
    uint8_t white[3] = {255, 255, 255};
    uint8_t black[3] = {0, 0, 0};
};

// The white point is the first pixel in row order whose minimum channel is
// the largest of the eligible pixels' (none when that is 0), the black
// point the first whose maximum channel is the smallest: what replacing a
// point only by a strictly better pixel leaves. The padding bytes (0) are
// never eligible.
Balance measureBalance(const Plane8 (&planes)[3]) {
    Balance b;
    const RowKernels& k = rowKernels();
    // Whole words are measured, padding included; zero bytes add nothing to the sums either.
    const size_t n = 4 * pxm::rowWords(planes[0].width, 8);
    const int32_t h = planes[0].height;
    std::vector<uint8_t> rowWhite((size_t)h), rowBlack((size_t)h);
    uint8_t whiteMin = 0, blackMax = 255;
    // The first pass keeps each row's best values, so that the pixel search afterwards has to look
    // through one row per point only.
    for (int32_t y = 0; y < h; ++y) {
        const RowBalance rb = (pxm::kernelSimd ? k.balanceRow : balanceRowBase)(
            rowOf(planes[0], y), rowOf(planes[1], y), rowOf(planes[2], y), n);
        for (int c = 0; c < 3; ++c) b.sum[c] += rb.sum[c];
        rowWhite[(size_t)y] = rb.whiteMin;
        rowBlack[(size_t)y] = rb.blackMax;
        whiteMin = std::max(whiteMin, rb.whiteMin);
        blackMax = std::min(blackMax, rb.blackMax);
    }
    // Walks in pixel order through px, since the row kernels see bytes in memory order and cannot
    // tell which of several equal pixels comes first.
    auto firstIn = [&](int32_t y, auto match, uint8_t* out) {
        const uint8_t* r = rowOf(planes[0], y);
        const uint8_t* g = rowOf(planes[1], y);
        const uint8_t* bl = rowOf(planes[2], y);
        for (int32_t x = 0; x < planes[0].width; ++x) {
            const uint8_t c[3] = {px(r, x), px(g, x), px(bl, x)};
            if (match(c)) {
                std::memcpy(out, c, 3);
                return;
            }
        }
    };
    auto minOf = [](const uint8_t* c) { return std::min(c[0], std::min(c[1], c[2])); };
    auto maxOf = [](const uint8_t* c) { return std::max(c[0], std::max(c[1], c[2])); };
    if (whiteMin > 0)
        for (int32_t y = 0; y < h; ++y)
            if (rowWhite[(size_t)y] == whiteMin) {
                // The test for 255 has to be repeated: a pixel (200, 200, 255) may stand earlier
                // in the row with the same minimum as the eligible one.
                firstIn(
                    y, [&](const uint8_t* c) { return maxOf(c) < 255 && minOf(c) == whiteMin; },
                    b.white);
                break;
            }
    if (blackMax < 255)
        for (int32_t y = 0; y < h; ++y)
            if (rowBlack[(size_t)y] == blackMax) {
                firstIn(
                    y,
                    [&](const uint8_t* c) {
                        return maxOf(c) < 255 && minOf(c) > 0 && maxOf(c) == blackMax;
                    },
                    b.black);
                break;
            }
    return b;
}

// The balance curve of one channel through (0, 0), (black, kLow),
// (white, kHigh), (255, 255). A black point right of the white point is
// dropped, and of points sharing the last x only the first is kept, so
// that the curve always has 256 entries.
PxmError balanceCurve(int32_t black, int32_t low, int32_t white, int32_t high, PxmCurve** out) {
    // For black 20 to 10 and white 230 to 240 the points are (0, 0), (20, 10), (230, 240), (255,
    // 255); entry 125 becomes 10 + 105 * 230 / 210 = 125.
    int32_t xs[4], ys[4], n = 0;
    auto add = [&](int32_t x, int32_t y) {
        xs[n] = x;
        ys[n] = y;
        ++n;
    };
    add(0, 0);
    // A falling x would make pxmCurveFromPoints refuse the points.
    if (black <= white) add(black, low);
    add(white, high);
    // With white at 255 this point would repeat the last x, which pxmCurveFromPoints answers with
    // an error.
    if (white < 255) add(255, 255);
    return pxmCurveFromPoints(n, xs, ys, out);
}

// ---- equalisation ----

double peakedness(const int32_t* h) {
    double n = 0, q = 0;
    for (int i = 0; i < 256; ++i) {
        n += h[i];
        q += (double)h[i] * h[i];
    }
    if (n == 0) return -1;
    // The variance of the bins divided by the squared pixel count, so the size of the area cancels
    // out. An even histogram gives 0; all pixels in one bin give 1048576 * (1 / 256 - 1 / 65536) =
    // 4080. An empty one gives -1.
    return 1048576.0 * (q / 256.0 - (n / 256.0) * (n / 256.0)) / (n * n);
}

int32_t* binsOf(PxmCurve* c) {
    return pxmCurveData(c);
}
// The cast is needed because pxmCurveData takes a non-const curve; the const result keeps callers
// from writing.
const int32_t* binsOf(const PxmCurve* c) {
    return pxmCurveData(const_cast<PxmCurve*>(c));
}

// The tile histograms (hist[0 .. s0 s1 - 1], row by row) and their sum, the
// histogram of the whole area (hist[s0 s1]).
PxmError makeTiles(const PxmEnhanceSettings* s, const Plane8& a, Curves& hist, int32_t* rows,
                   int32_t* cols) {
    const int32_t s0 = std::max<int32_t>(1, s->eqTileRows),
                  s1 = std::max<int32_t>(1, s->eqTileCols);
    const int32_t tiles = s0 * s1;
    // The slots are overwritten without freeing, so hist must come in empty. Curves made before a
    // failed allocation stay in it and are freed by its owner.
    hist.c.assign((size_t)tiles + 1, nullptr);
    for (int32_t i = 0; i <= tiles; ++i)
        if (!(hist[(size_t)i] = pxmCurveCreate(256))) return PXM_ERR_NO_MEMORY;
    PxmCurve* global = hist[(size_t)tiles];
    // Sizes are rounded up, so the last tiles can be short or empty. A width of 10 in 4 columns
    // gives tiles of 3, 3, 3 and 1 pixels, a width of 5 gives 2, 2, 1 and 0.
    const int32_t tw = (a.width + s1 - 1) / s1, th = (a.height + s0 - 1) / s0;
    for (int32_t i = 0; i < s0; ++i)
        for (int32_t j = 0; j < s1; ++j) {
            const int32_t x0 = (int32_t)std::min<int64_t>(a.width, (int64_t)j * tw);
            const int32_t x1 = (int32_t)std::min<int64_t>(a.width, (int64_t)x0 + tw);
            const int32_t y0 = (int32_t)std::min<int64_t>(a.height, (int64_t)i * th);
            const int32_t y1 = (int32_t)std::min<int64_t>(a.height, (int64_t)y0 + th);
            int32_t* b = binsOf(hist[(size_t)(i * s1 + j)]);
            if (x1 > x0 && y1 > y0) countArea(a, x0, x1, y0, y1, b);
            int32_t* g = binsOf(global);
            // Each pixel belongs to exactly one tile, so the tile bins add up to the histogram of
            // the whole area without a second count.
            for (int k = 0; k < 256; ++k) g[k] += b[k];
        }
    *rows = s0;
    *cols = s1;
    return PXM_OK;
}

// The equalisation from the tiles of makeTiles (their sum is changed).
PxmError equalizeFrom(const PxmEnhanceSettings* s, Curves& hist, int32_t s0, int32_t s1,
                      const PxmCurve* tone, const PxmHistRange* range, double ws, double ks,
                      int32_t contrast, PxmCurve* out) {
    if (!tone || !range || !out || tone->count != 256 || out->count != 256) return PXM_ERR_BAD_ARG;
    const int32_t tiles = s0 * s1;
    // Tile selection only clears flags and never sets them, so a tile dropped in the first round
    // stays dropped in the second.
    std::vector<PxmEnhanceTile> rec((size_t)tiles, PxmEnhanceTile{1, 0});
    PxmCurve* global = hist[(size_t)tiles];
    double f = 0;
    // -1 asks for the peakedness of the whole area, returned in f. The call may also replace the
    // global histogram with the sum of the kept tiles.
    pxmEnhanceSelectTiles(-1, s->eqExcludeFactor, s0, s1, global, hist.c.data(), rec.data(),
                          s->eqMinTiles, &f);
    double e = s->eqExponent;
    if (f > s->eqFlatLimit) {
        // Counts the tiles at or below a level, using the peaks recorded by the first selection.
        // Empty tiles, recorded as -1, are included.
        auto reaching = [&](double level) {
            int32_t n = 0;
            for (const auto& t : rec) n += t.peak <= level;
            return n >= s->eqMinTiles;
        };
        double factor;
        // Dividing by f cancels the multiplication in the selection, so the threshold becomes the
        // level itself: f = 200 and a level of 100 give 0.5 and again 100.
        if (reaching(s->eqFlatLevel1)) {
            e = s->eqExponent1;
            factor = s->eqFlatLevel1 / f;
        } else if (reaching(s->eqFlatLevel2)) {
            e = s->eqExponent2;
            factor = s->eqFlatLevel2 / f;
        } else {
            e = s->eqExponent3;
            factor = s->eqFactor3;
        }
        double again = 0;
        // f is passed in because the global histogram may have changed since it was measured.
        pxmEnhanceSelectTiles(f, factor, s0, s1, global, hist.c.data(), rec.data(), s->eqMinTiles,
                              &again);
    }
    // Each condition counts one, and a highest level above 250 counts twice. The grey plan passes
    // ws = ks = 0 and so starts at two; a highest level above 230 is then enough. An exponent of 0
    // gives every occupied bin the same weight.
    const int damping = (range->highest > 230) + (range->highest > 250) + (contrast > 210) +
                        (ws <= 0.1) + (ks <= 0.1);
    if (damping >= 3) e = 0;
    Curves work(2);
    // The equalisation has to see the grey values as they are after the gamma, because its curve
    // is applied behind it.
    PxmError err = pxmCurveRemapHistogram(global, tone, &work[0]);
    if (err != PXM_OK) return err;
    if (!(work[1] = pxmCurveCreate(256))) return PXM_ERR_NO_MEMORY;
    err = pxmCurveResample(PXM_CURVE_RESAMPLE_BIN_SUMS, work[0], work[1]);
    if (err != PXM_OK) return err;
    int32_t flagged = 0;
    for (const auto& t : rec) flagged += t.flag != 0;
    // Avoids dividing by zero when no tile was kept.
    if (flagged == 0) flagged = tiles;
    int32_t* h = binsOf(work[1]);
    // Scales the bins up as if all tiles had been counted: with 4 of 16 kept, a bin of 100 becomes
    // 400. The product is formed in 64 bits.
    for (int i = 0; i < 256; ++i) h[i] = (int32_t)((int64_t)h[i] * s1 * s0 / flagged);
    err = pxmCurveSmooth(s->eqSmoothWindow, work[1]);
    if (err != PXM_OK) return err;
    // An exponent of 0.5 turns bins of 400 and 100 into 20 and 10, which softens the effect of
    // large peaks. Empty bins are skipped because pow(0, 0) is 1 and would give them weight.
    for (int i = 0; i < 256; ++i)
        if (h[i] != 0) h[i] = (int32_t)std::pow((double)h[i], e);
    double sum[256];
    double run = 0;
    for (int i = 0; i < 256; ++i) sum[i] = run += h[i];
    int32_t* o = binsOf(out);
    if (run <= 0) {
        for (int i = 0; i < 256; ++i) o[i] = i;  // no pixels: the identity
        return PXM_OK;
    }
    // Scales the running sum so that the last entry is 255. With a total of 1000, a running sum of
    // 400 gives 102; adding 0.5 makes the truncation round.
    const double k = 255.0 / run;
    for (int i = 0; i < 256; ++i) o[i] = (int32_t)(sum[i] * k + 0.5);
    return PXM_OK;
}

PxmError equalize(const PxmEnhanceSettings* s, const Plane8& a, const PxmCurve* tone,
                  const PxmHistRange* range, double ws, double ks, int32_t contrast,
                  PxmCurve* out) {
    // Builds fresh tiles for a call on its own. The plan cores skip this function, as they already
    // hold the tiles for the gamma.
    Curves hist(0);
    int32_t s0 = 1, s1 = 1;
    PxmError err = makeTiles(s, a, hist, &s0, &s1);
    if (err != PXM_OK) return err;
    return equalizeFrom(s, hist, s0, s1, tone, range, ws, ks, contrast, out);
}

PxmError toneGamma(const PxmEnhanceSettings* s, const int32_t* h, PxmCurve* tone,
                   PxmHistRange* range) {
    const double g = toneGammaOf(s, h, range);
    // Works in place. On an identity curve with g = 2, entry 128 becomes 128 * 128 / 255 = 64, and
    // the reversal that follows for g > 1 puts 255 - 64 = 191 at entry 127.
    if (g != 1.0) return pxmCurveGamma(g, tone, tone);
    return PXM_OK;
}

PxmError balance(const PxmEnhanceSettings* s, const Plane8 (&planes)[3], PxmCurve* const curves[3],
                 double* wsOut, double* ksOut) {
    const Balance b = measureBalance(planes);
    const double sums[3] = {(double)b.sum[0], (double)b.sum[1], (double)b.sum[2]};
    const double smax = std::max(sums[0], std::max(sums[1], sums[2]));
    const double smin = std::min(sums[0], std::min(sums[1], sums[2]));
    // The spreads are percentages: channel sums of 120 and 100 give 20.
    const double spread = (smax / smin - 1) * 100;
    const int32_t wmax = std::max<int32_t>(b.white[0], std::max(b.white[1], b.white[2]));
    const int32_t wmin = std::min<int32_t>(b.white[0], std::min(b.white[1], b.white[2]));
    const int32_t kmax = std::max<int32_t>(b.black[0], std::max(b.black[1], b.black[2]));
    const int32_t kmin = std::min<int32_t>(b.black[0], std::min(b.black[1], b.black[2]));
    // White channels of 240 and 200 give 20, and black channels of 5 and 55 give 250 / 200, so 25.
    // Neither divisor can be zero, since a white channel is at least 1 and a black one at most
    // 254.
    const double ws = ((double)wmax / (double)wmin - 1) * 100;
    const double ks = ((255.0 - kmin) / (255.0 - kmax) - 1) * 100;
    const double median = sums[0] + sums[1] + sums[2] - smax - smin;
    const double limit = s->balanceWhiteLimit, sumLimit = s->balanceSumLimit;
    // Scaling by sums is used when the white points differ more than the sums do, or when the
    // white limit is switched off by -1; the sum limit can still forbid it.
    const bool scale = (ws > spread || limit == -1) && (sumLimit >= spread || sumLimit == -1);
    for (int k = 0; k < 3; ++k) {
        PxmCurve* local = nullptr;
        PxmError err;
        if (ws > spread && limit != -1) {
            err = identity(&local);
        } else {
            int32_t high = wmax;
            // Lowers the common white target when the spread exceeds the limit: wmax = 250 with a
            // limit of 25 gives 250 / 1.25 = 200.
            if (ws > limit && limit != -1) high = (int32_t)(wmax / (1 + limit * 0.01));
            // All three channels get the same targets, kmin and high, so the measured black and
            // white points come out neutral.
            err = balanceCurve(b.black[k], kmin, b.white[k], high, &local);
        }
        if (err != PXM_OK) return err;
        // Takes ownership at once, as the scaling and composing below can return early.
        Curves hold(1);
        hold[0] = local;
        if (scale && sums[k] > 0) {
            // Pulls each channel sum towards the middle one. Results are capped at 255, so they
            // remain valid indices for later curves.
            err = pxmCurveScale(median / sums[k], local, local);
            if (err != PXM_OK) return err;
        }
        // The new curve is applied after what curves[k] already does, and the result replaces it.
        err = pxmCurveCompose(local, curves[k], curves[k]);
        if (err != PXM_OK) return err;
    }
    *wsOut = ws;
    *ksOut = ks;
    return PXM_OK;
}

// A non-zero answer from ZiReportProgress means stop; callers turn it into PXM_ERR_CANCELLED and
// their Curves clean up.
bool stop() {
    return ZiReportProgress() != 0;
}

}  // namespace

namespace pxm {

PxmError enhancePlanGrey(const PxmEnhanceSettings* s, const uint32_t* grey, int32_t stride,
                         int32_t fullWidth, int32_t fullHeight, PxmCurve** greyOut,
                         int32_t* contrast) {
    if (!s || !greyOut || !frameOk(grey, fullWidth, fullHeight)) return PXM_ERR_BAD_ARG;
    *greyOut = nullptr;
    const Plane8 a = planeArea(grey, stride, fullWidth, fullHeight);
    Curves c(3);  // grey, T, E
    for (size_t i = 0; i < 3; ++i) {
        PxmError err = identity(&c[i]);
        if (err != PXM_OK) return err;
    }
    const int32_t C = localContrast(a);
    if (contrast) *contrast = C;
    if (stop()) return PXM_ERR_CANCELLED;
    Curves tiles(0);
    int32_t s0 = 1, s1 = 1;
    PxmError err = makeTiles(s, a, tiles, &s0, &s1);
    if (err != PXM_OK) return err;
    PxmHistRange range{};
    // Reads the last histogram, the sum of the tiles. This must come before equalizeFrom, which
    // rewrites that histogram.
    if ((err = toneGamma(s, binsOf(tiles[(size_t)(s0 * s1)]), c[1], &range)) != PXM_OK) return err;
    if (stop()) return PXM_ERR_CANCELLED;
    if ((err = pxmCurveCompose(c[1], c[0], c[0])) != PXM_OK) return err;
    if (stop()) return PXM_ERR_CANCELLED;
    if ((err = equalizeFrom(s, tiles, s0, s1, c[1], &range, 0, 0, C, c[2])) != PXM_OK) return err;
    if (stop()) return PXM_ERR_CANCELLED;
    // c[0] already holds T, so it becomes E[T[v]].
    if ((err = pxmCurveCompose(c[2], c[0], c[0])) != PXM_OK) return err;
    *greyOut = c[0];
    // The caller owns the curve now; a null slot keeps the destructor from freeing it.
    c[0] = nullptr;
    return PXM_OK;
}

PxmError enhancePlanColor(const PxmEnhanceSettings* s, const uint32_t* red, const uint32_t* green,
                          const uint32_t* blue, const uint32_t* grey, int32_t stride,
                          int32_t fullWidth, int32_t fullHeight, PxmCurve** redOut,
                          PxmCurve** greenOut, PxmCurve** blueOut, int32_t* contrast) {
    if (!s || !redOut || !greenOut || !blueOut || !red || !green || !blue ||
        !frameOk(grey, fullWidth, fullHeight))
        return PXM_ERR_BAD_ARG;
    *redOut = *greenOut = *blueOut = nullptr;
    const Plane8 a = planeArea(grey, stride, fullWidth, fullHeight);
    const Plane8 planes[3] = {planeArea(red, stride, fullWidth, fullHeight),
                              planeArea(green, stride, fullWidth, fullHeight),
                              planeArea(blue, stride, fullWidth, fullHeight)};
    Curves c(5);  // red, green, blue, T, E
    for (size_t i = 0; i < 5; ++i) {
        PxmError err = identity(&c[i]);
        if (err != PXM_OK) return err;
    }
    const int32_t C = localContrast(a);
    if (contrast) *contrast = C;
    if (stop()) return PXM_ERR_CANCELLED;
    double ws = 0, ks = 0;
    // Borrowed pointers: c still owns the three curves, and balance changes their entries, not
    // their addresses.
    PxmCurve* const colours[3] = {c[0], c[1], c[2]};
    // Comes first because it works on the separate channels and delivers the ws and ks that the
    // equalisation needs for its damping.
    PxmError err = balance(s, planes, colours, &ws, &ks);
    if (err != PXM_OK) return err;
    if (stop()) return PXM_ERR_CANCELLED;
    Curves tiles(0);
    int32_t s0 = 1, s1 = 1;
    if ((err = makeTiles(s, a, tiles, &s0, &s1)) != PXM_OK) return err;
    PxmHistRange range{};
    if ((err = toneGamma(s, binsOf(tiles[(size_t)(s0 * s1)]), c[3], &range)) != PXM_OK) return err;
    if (stop()) return PXM_ERR_CANCELLED;
    for (size_t k = 0; k < 3; ++k)
        if ((err = pxmCurveCompose(c[3], c[k], c[k])) != PXM_OK) return err;
    if ((err = equalizeFrom(s, tiles, s0, s1, c[3], &range, ws, ks, C, c[4])) != PXM_OK) return err;
    if (stop()) return PXM_ERR_CANCELLED;
    // Last step for all three colours. The outputs are set only after it, so on an earlier return
    // they remain null.
    for (size_t k = 0; k < 3; ++k)
        if ((err = pxmCurveCompose(c[4], c[k], c[k])) != PXM_OK) return err;
    *redOut = c[0];
    *greenOut = c[1];
    *blueOut = c[2];
    c[0] = c[1] = c[2] = nullptr;
    return PXM_OK;
}

}  // namespace pxm

extern "C" {

PxmError pxmEnhancePlanColorCore(const PxmEnhanceSettings* settings, const uint32_t* red,
                                 const uint32_t* green, const uint32_t* blue, const uint32_t* grey,
                                 int32_t stride, int32_t fullWidth, int32_t fullHeight,
                                 PxmCurve** redOut, PxmCurve** greenOut, PxmCurve** blueOut) {
    // The null leaves the measured contrast unreported; the core accepts that.
    return pxm::enhancePlanColor(settings, red, green, blue, grey, stride, fullWidth, fullHeight,
                                 redOut, greenOut, blueOut, nullptr);
}

PxmError pxmEnhancePlanGreyCore(const PxmEnhanceSettings* settings, const uint32_t* grey,
                                int32_t stride, int32_t fullWidth, int32_t fullHeight,
                                PxmCurve** greyOut) {
    return pxm::enhancePlanGrey(settings, grey, stride, fullWidth, fullHeight, greyOut, nullptr);
}

PxmError pxmEnhanceMapPlane(const uint32_t* src, int32_t srcStride, uint32_t* out,
                            int32_t outStride, int32_t fullWidth, int32_t fullHeight,
                            const PxmCurve* curve) {
    if (!curve || curve->count < 256) return PXM_ERR_BAD_ARG;
    uint8_t table[256];
    const int32_t* e = binsOf(curve);
    // Only the low byte is kept, so an entry of 256 would map to 0; the curves must stay within 0
    // .. 255.
    for (int i = 0; i < 256; ++i) table[i] = (uint8_t)(e[i] & 0xFF);
    return pxmMapArea8(src, fullWidth, fullHeight, srcStride, out, outStride, table);
}

PxmError pxmEnhanceMapColor(const uint32_t* srcRed, const uint32_t* srcGreen,
                            const uint32_t* srcBlue, int32_t srcStride, uint32_t* outRed,
                            uint32_t* outGreen, uint32_t* outBlue, int32_t outStride,
                            int32_t fullWidth, int32_t fullHeight, const PxmCurve* red,
                            const PxmCurve* green, const PxmCurve* blue) {
    const uint32_t* src[3] = {srcRed, srcGreen, srcBlue};
    uint32_t* out[3] = {outRed, outGreen, outBlue};
    const PxmCurve* curves[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) {
        PxmError err = pxmEnhanceMapPlane(src[k], srcStride, out[k], outStride, fullWidth,
                                          fullHeight, curves[k]);
        if (err != PXM_OK) return err;
        // Not asked after the last plane, when the result is already complete. A stop or an error
        // leaves earlier planes written.
        if (k < 2 && stop()) return PXM_ERR_CANCELLED;
    }
    return PXM_OK;
}

PxmError pxmEnhanceFreeCurve(PxmCurve** curve) {
    if (curve) {
        // The pointer is nulled as well, so a second call has nothing left to free.
        pxmCurveFree(*curve);
        *curve = nullptr;
    }
    return PXM_OK;
}

int32_t pxmEnhanceLocalContrast(const uint32_t* grey, int32_t fullWidth, int32_t fullHeight,
                                int32_t stride) {
    // A bad frame gives 0, the same answer as an even area.
    if (!frameOk(grey, fullWidth, fullHeight)) return 0;
    return localContrast(planeArea(grey, stride, fullWidth, fullHeight));
}

PxmError pxmEnhanceColorBalance(const PxmEnhanceSettings* settings, const uint32_t* red,
                                const uint32_t* green, const uint32_t* blue, int32_t fullWidth,
                                int32_t fullHeight, int32_t stride, PxmCurve* redCurve,
                                PxmCurve* greenCurve, PxmCurve* blueCurve, double* whiteSpread,
                                double* blackSpread) {
    // The planes share one size, so testing it once with blue suffices. The curves are composed
    // onto, so the caller must supply them filled, for example with the identity.
    if (!settings || !red || !green || !frameOk(blue, fullWidth, fullHeight) || !redCurve ||
        !greenCurve || !blueCurve || !whiteSpread || !blackSpread)
        return PXM_ERR_BAD_ARG;
    const Plane8 planes[3] = {planeArea(red, stride, fullWidth, fullHeight),
                              planeArea(green, stride, fullWidth, fullHeight),
                              planeArea(blue, stride, fullWidth, fullHeight)};
    PxmCurve* const curves[3] = {redCurve, greenCurve, blueCurve};
    return balance(settings, planes, curves, whiteSpread, blackSpread);
}

PxmError pxmEnhanceToneGamma(const PxmEnhanceSettings* settings, const uint32_t* grey,
                             int32_t fullWidth, int32_t fullHeight, int32_t stride, PxmCurve* tone,
                             PxmHistRange* range) {
    if (!settings || !tone || !range || !frameOk(grey, fullWidth, fullHeight))
        return PXM_ERR_BAD_ARG;
    int32_t h[256];
    histogramOf(planeArea(grey, stride, fullWidth, fullHeight), h);
    return toneGamma(settings, h, tone, range);
}

PxmError pxmEnhanceEqualize(const PxmEnhanceSettings* settings, const uint32_t* grey,
                            int32_t fullWidth, int32_t fullHeight, int32_t stride,
                            const PxmCurve* tone, const PxmHistRange* range, double whiteSpread,
                            double blackSpread, int32_t contrast, PxmCurve* out) {
    // The curves and the range are checked further down, in equalizeFrom.
    if (!settings || !frameOk(grey, fullWidth, fullHeight)) return PXM_ERR_BAD_ARG;
    return equalize(settings, planeArea(grey, stride, fullWidth, fullHeight), tone, range,
                    whiteSpread, blackSpread, contrast, out);
}

PxmError pxmEnhanceSelectTiles(double given, double factor, int32_t tileRows, int32_t tileCols,
                               PxmCurve* global, PxmCurve* const* tiles, PxmEnhanceTile* records,
                               int32_t minTiles, double* peak) {
    if (!global || !tiles || !records || !peak || global->count < 256) return PXM_ERR_BAD_ARG;
    const int32_t n = std::max<int32_t>(0, tileRows) * std::max<int32_t>(0, tileCols);
    int32_t* g = binsOf(global);
    const double f = given != -1 ? given : peakedness(g);
    const double threshold = f * factor;
    int32_t kept = 0;
    for (int32_t t = 0; t < n; ++t) {
        const double p = peakedness(binsOf(tiles[t]));
        records[t].peak = (int32_t)p;
        // Drops tiles more sharply peaked than the threshold, and empty ones, whose -1 would
        // otherwise pass.
        if (p > threshold || p == -1) records[t].flag = 0;
        kept += records[t].flag != 0;
    }
    // With too few tiles left the global histogram keeps all tiles.
    if (kept >= minTiles) {
        int64_t sum[256] = {};
        for (int32_t t = 0; t < n; ++t)
            if (records[t].flag) {
                const int32_t* b = binsOf(tiles[t]);
                for (int i = 0; i < 256; ++i) sum[i] += b[i];
            }
        for (int i = 0; i < 256; ++i) g[i] = (int32_t)std::min<int64_t>(sum[i], INT32_MAX);
    }
    int32_t largest = 0;
    for (int i = 0; i < 256; ++i) largest = std::max(largest, g[i]);
    // Applies to the histogram whether or not it was replaced. A largest bin of 65534 gives k =
    // 0.5; the proportions stay, apart from truncation.
    if (largest > 32767) {
        const double k = 32767.0 / largest;
        for (int i = 0; i < 256; ++i) g[i] = (int32_t)(g[i] * k);
    }
    *peak = f;
    return PXM_OK;
}

double pxmEnhancePeakedness(const PxmCurve* histogram) {
    if (!histogram || histogram->count < 256) return -1;
    return peakedness(binsOf(histogram));
}

}  // extern "C"
