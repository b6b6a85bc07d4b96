// Kernels of the skew search: the tracer of the lower edges of text lines
// and the projection score of one shear.
#include <pixmill/skew.h>

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pxm_internal.h"
#include "skew_internal.h"

namespace {

// Measures the skew of text lines in a packed bitmap in two ways. A tracer finds ink near a start
// word, follows its lower edge in 16-pixel steps and adds step count and vertical displacement to
// the caller's totals. The other way scores a trial shear: it counts, along slanted lines, the
// bytes whose occupancy changes two rows away, either directly or from a SkewScoreTable that is
// built first and can then score several shears. Entry k of the table below has k bits set, spread
// evenly; each set bit moves a slanted line by one row.
constexpr uint32_t kPatterns[32] = {
    0x00000000, 0x00010000, 0x00400800, 0x01010100, 0x04082040, 0x08210820, 0x10884220,
    0x11111110, 0x22444890, 0x24892448, 0x24922492, 0x49494948, 0x4A5294A4, 0x52A552A4,
    0x552AA554, 0x55555554, 0xAAAAAAAA, 0xAAD55AAA, 0xAD5AAD5A, 0xB5AD6B5A, 0xB6B6B6B6,
    0xDB6DDB6C, 0xDB76DBB6, 0xDDBBB76E, 0xEEEEEEEE, 0xEF77BDDE, 0xF7DEF7DE, 0xFBF7DFBE,
    0xFEFEFEFE, 0xFFBFF7FE, 0xFFFEFFFE, 0xFFFFFFFE};

// Steps with a result above this are large.
constexpr int32_t kSmallStep = 3;
constexpr int32_t kStepEnds = -1;

// A trace position: half-words (16 pixels) counted from the band start, in
// pixel order (the left half of a word is its high 16 bits).
struct Tracer {
    const uint8_t* base;
    int64_t rowHalves;
    int64_t end;  // first position at or after the band end
    int64_t pos;
    // The second step in a row that finds no ink ends the trace; finding ink restores the 2.
    int32_t misses = 2;
    int32_t displacement = 0;

    uint32_t half(int64_t p) const {
        const uint32_t w = pxm::load32(base + (p >> 1) * 4);
        return (p & 1) ? (w & 0xFFFFu) : (w >> 16);
    }
};

// One step of a trace (pxmSkewTraceStep): the result, or kStepEnds.
int32_t pxmSkewTraceStep(Tracer& t) {
    t.pos += 1;
    // Only pos is held inside the band. The probes below read up to 15 rows above it and 32 below
    // it, so those rows must be readable too.
    if (t.pos <= 0 || t.pos >= t.end) return kStepEnds;
    if (t.half(t.pos) == 0) {
        // White here means the edge has risen, so the nearest ink above becomes the position: ink
        // 3 rows up returns 3 and lowers displacement by 3.
        for (int32_t k = 1; k <= 15; ++k) {
            if (t.half(t.pos - k * t.rowHalves) != 0) {
                t.pos -= k * t.rowHalves;
                t.displacement -= k;
                t.misses = 2;
                return k;
            }
        }
        // A first miss returns 4, which counts as a large step although the row stays the same.
        if (--t.misses <= 0) return kStepEnds;
        return 4;
    }
    t.misses = 2;
    if (t.half(t.pos + t.rowHalves) == 0) return 0;
    // With ink directly below, the edge lies lower: find the first white row and stop one above
    // it. White at k = 3 moves 2 rows down; ink through k = 32 ends the trace.
    for (int32_t k = 2; k <= 32; ++k) {
        if (t.half(t.pos + k * t.rowHalves) == 0) {
            t.pos += (int64_t)(k - 1) * t.rowHalves;
            t.displacement += k - 1;
            return k - 1;
        }
    }
    return kStepEnds;
}

// Bytes whose seven low bits hold any ink: their high bit set.
inline uint32_t occupied(uint32_t w) {
    // A masked byte is at most 0x7F, so the addition sets bit 7 exactly when it is nonzero and
    // never carries into the next byte: 0x01 gives 0x80, 0x80 gives 0x7F.
    return ((w & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) & 0x80808080u;
}

// Bytes of a and b whose occupancy differs.
inline uint32_t occupancyChanges(uint32_t a, uint32_t b) {
    // The multiplication adds the four 0-or-1 bytes up in the top byte, so the result is 0 to 4.
    return ((occupied(a) ^ occupied(b)) >> 7) * 0x01010101u >> 24;
}

// sums[k] += counts[k] for n entries (the two do not overlap).
void addCounts(uint16_t* __restrict sums, const uint8_t* __restrict counts, int32_t n) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= n; k += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + k));
        auto* s = reinterpret_cast<__m128i*>(sums + k);
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(c, zero)));
        _mm_storeu_si128(s + 1,
                         _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(c, zero)));
    }
#endif
    for (; k < n; ++k) sums[k] = (uint16_t)(sums[k] + counts[k]);
}

}  // namespace

namespace pxm {

// Stores the counts column by column, so that score can add a sheared column as one contiguous
// run. They do not depend on the shear. The last two rows have no partner and keep the zeros of
// the allocation.
bool SkewScoreTable::build(const uint32_t* buffer, int32_t fullHeight, int32_t stride,
                           int32_t words, int32_t halvings) {
    words_ = words > 0 ? words : 0;
    fullHeight_ = fullHeight;
    halvings_ = halvings;
    stride_ = stride;
    counts_ = static_cast<uint8_t*>(heapCalloc((size_t)words_ * fullHeight + 1, 1));
    sums_ = static_cast<uint16_t*>(heapCalloc((size_t)fullHeight + 1, sizeof(uint16_t)));
    if (!counts_ || !sums_) return false;
    for (int32_t y = 0; y + 2 < fullHeight; ++y) {
        const uint32_t* upper = rowAt(buffer, y, stride);
        const uint32_t* lower = rowAt(buffer, y + 2, stride);
        for (int32_t i = 0; i < words_; ++i) {
            // Word 0 is skipped and every 2^halvings-th word sampled: halvings = 2 takes words 1,
            // 5, 9.
            const size_t col = 1 + ((size_t)i << halvings);
            counts_[(size_t)i * fullHeight + y] = (uint8_t)occupancyChanges(upper[col], lower[col]);
        }
    }
    return true;
}

SkewScoreTable::~SkewScoreTable() {
    heapFree(counts_);
    heapFree(sums_);
}

uint64_t SkewScoreTable::score(int32_t a, int32_t firstRow, int32_t rows, int32_t rowStep) const {
    if (rows < 1) return 0;
    const int32_t span = (rows - 1) * rowStep + 1;
    std::fill(sums_, sums_ + span, (uint16_t)0);
    // Sampled columns lie 2^halvings words apart, so the shear per column grows by that factor.
    // With a = 5 and halvings = 3, v is 40: one whole row per column plus pattern 8, which is 40
    // rows over 32 columns.
    const int32_t v = (a < 0 ? -a : a) << halvings_;
    const int32_t whole = v / 32, sign = a < 0 ? -1 : 1;
    uint32_t pat = kPatterns[v % 32];
    // Rows two above are the rows two below of the row two above.
    int32_t offset = a < 0 ? -2 : 0;
    for (int32_t i = 0; i < words_; ++i) {
        const int32_t from = firstRow + offset;
        // Clips the run to rows that have a count; rows beyond the buffer add nothing, and an
        // empty run has hi <= lo.
        const int32_t lo = std::max(0, -from), hi = std::min(span, fullHeight_ - 2 - from);
        addCounts(sums_ + lo, counts_ + (size_t)i * fullHeight_ + from + lo, hi - lo);
        const int32_t out = (int32_t)(pat >> 31);
        pat = std::rotl(pat, 1);
        offset += sign * (whole + out);
    }
    uint64_t sum = 0;
    // The weight doubles with every 16 changes, so a few strong rows beat many weak ones: one row
    // of 32 scores 128, two rows of 16 score 64 together.
    for (int32_t r = 0; r < span; r += rowStep) {
        const uint32_t t = sums_[r];
        sum += (uint64_t)t << (t / 16);
    }
    return sum;
}

}  // namespace pxm

extern "C" {

uint32_t pxmSkewPattern(int32_t k) {
    return kPatterns[k & 31];
}

void pxmSkewTraceLine(const uint32_t* start, int32_t stride, PxmSkewTrace* acc, int32_t halfWidth,
                      const uint8_t* bandStart, const uint8_t* bandEnd) {
    (void)halfWidth;  // the tracer steps by half-words of 16 pixels
    const auto* s = reinterpret_cast<const uint8_t*>(start);
    const uint8_t* ink = nullptr;
    for (int32_t k = 0; k <= 16 && !ink; k += 8)
        if (pxm::load32(s + (size_t)k * stride)) ink = s + (size_t)k * stride;
    if (!ink) return;
    const uint8_t* gap = nullptr;
    // The coarse search needs white below the ink; the walk back up from it then stops at ink's
    // own row at the latest.
    for (int32_t k = 8; k <= 24 && !gap; k += 8)
        if (!pxm::load32(ink + (size_t)k * stride)) gap = ink + (size_t)k * stride;
    if (!gap) return;
    const uint8_t* w = gap;
    do w -= stride;
    while (!pxm::load32(w));

    Tracer t{bandStart, stride / 2, (bandEnd - bandStart) / 2, (w - bandStart) / 4 * 2};
    enum { kStart, kLevel, kRecover } phase = kStart;
    int32_t steps = 0, smallRun = 0;
    int32_t keptSteps = 0, keptDisplacement = 0;
    const int32_t maxSteps = stride / 2;
    for (int32_t total = 0; total < maxSteps; ++total) {
        // Totals are kept before the step is taken, so a large step that leaves the level phase is
        // not in them.
        if (phase == kLevel) {
            keptSteps = steps;
            keptDisplacement = t.displacement;
        }
        const int32_t r = pxmSkewTraceStep(t);
        if (r == kStepEnds) break;
        ++steps;
        const bool small = r <= kSmallStep;
        if (phase == kStart) {
            if (!small) {
                steps = 0;
                t.displacement = 0;
                smallRun = 0;
            } else if (++smallRun == 2) {
                phase = kLevel;
            }
        } else if (phase == kLevel) {
            if (!small) {
                phase = kRecover;
                smallRun = 0;
            }
        } else if (!small) {
            smallRun = 0;
        } else if (++smallRun == 2) {
            // A detour is accepted if two small steps in a row end it within 5 steps of the kept
            // count; its steps and displacement are then kept as well.
            if (steps - keptSteps > 5) break;
            phase = kLevel;
        }
    }
    if (keptSteps > 3) {
        acc->steps += keptSteps;
        acc->displacement += keptDisplacement;
    }
}

// Scores a shear straight from the pixels, with all steps and offsets in bytes; a negative
// lineOffset shears upwards and compares with the row two above. The sum is split so that it
// equals high * 2^31 + low.
PxmError pxmSkewShearScore(const uint8_t* rowStart, int32_t rows, int32_t wordsPerRow,
                           int32_t rowStepBytes, int32_t wordStep, int32_t lineOffset,
                           uint32_t pattern, uint32_t* low, uint32_t* high) {
    uint64_t sum = 0;
    const ptrdiff_t twoLines = 2 * (ptrdiff_t)lineOffset;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = rowStart + (ptrdiff_t)r * rowStepBytes;
        uint32_t pat = pattern;
        uint32_t count = 0;
        for (int32_t i = 0; i < wordsPerRow; ++i) {
            const uint32_t a = pxm::load32(p), b = pxm::load32(p + twoLines);
            count += occupancyChanges(a, b);
            p += wordStep;
            const uint32_t out = pat >> 31;
            pat = std::rotl(pat, 1);
            if (out) p += lineOffset;
        }
        sum += (uint64_t)count << (count / 16);
    }
    *low = (uint32_t)(sum & 0x7FFFFFFFu);
    *high = (uint32_t)(sum >> 31);
    return PXM_OK;
}

}  // extern "C"
