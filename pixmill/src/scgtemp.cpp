// Plans of the scale-to-grey reduction: the column records and the row
// routine, one template instance per window shape chosen through a table.
#include <pixmill/reduce.h>

#include <cmath>
#include <cstring>
#include <utility>

#include "pxm_internal.h"

struct PxmGreyReducePlan {
    int32_t columns;     // output columns with records (a multiple of 8)
    int32_t count;       // output columns asked for
    int32_t c0, fullWidth, srcWidth;
    int32_t windowWidth, windowRows;
    int32_t window;      // 1: the eight windows of every output word lie in one 64-bit span
    int32_t lastOffset;  // largest byte offset of a window word among the asked columns
    int32_t routine;     // index into the routine table
};

namespace {

// What the routines read per output word (window form) or per column (pixel
// form): the byte offset of the first source word from the row start and
// the right shifts that bring each window to the low bits of the 64 pixels
// starting there.
struct GroupSpan {
    int32_t offset;
    uint8_t shift[8];
};
struct ColumnSpan {
    int32_t offset;
    int32_t shift;
};

inline int32_t* recordsOf(PxmGreyReducePlan* p) {
    return reinterpret_cast<int32_t*>(p + 1);
}
inline const int32_t* recordsOf(const PxmGreyReducePlan* p) {
    return reinterpret_cast<const int32_t*>(p + 1);
}
inline void* spansOf(const PxmGreyReducePlan* p) {
    return const_cast<int32_t*>(recordsOf(p)) + 2 * (size_t)p->columns;
}

// The 64 pixels from a word of a row: that word in the high half and the
// next one in the low half.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return (v << 32) | (v >> 32);
}

template <int CW, int CH>
inline uint32_t cellSum(const uint64_t (&w)[CH], int shift, const uint32_t* tables) {
    constexpr uint32_t mask = (1u << CW) - 1;
    uint32_t sum = 0;
    for (int k = 0; k < CH; ++k) sum += tables[(k << CW) + ((uint32_t)(w[k] >> shift) & mask)];
    return sum;
}

template <int CW, int CH>
void rowWindow(uint32_t* out, const uint8_t* row, size_t stride, const uint32_t* tables,
               const void* spans, int32_t words) {
    const GroupSpan* g = static_cast<const GroupSpan*>(spans);
    for (int32_t n = 0; n < words; ++n, ++g) {
        const uint8_t* p = row + g->offset;
        uint64_t w[CH];
        for (int k = 0; k < CH; ++k) w[k] = load64(p + k * stride);
        uint32_t acc = 0;
        for (int i = 0; i < 8; ++i) acc = (acc << 4) | (cellSum<CW, CH>(w, g->shift[i], tables) >> 24);
        out[n] = acc;
    }
}

template <int CW, int CH>
void rowPixel(uint32_t* out, const uint8_t* row, size_t stride, const uint32_t* tables,
              const void* spans, int32_t words) {
    const ColumnSpan* c = static_cast<const ColumnSpan*>(spans);
    for (int32_t n = 0; n < words; ++n) {
        uint32_t acc = 0;
        for (int i = 0; i < 8; ++i, ++c) {
            const uint8_t* p = row + c->offset;
            uint64_t w[CH];
            for (int k = 0; k < CH; ++k) w[k] = load64(p + k * stride);
            acc = (acc << 4) | (cellSum<CW, CH>(w, c->shift, tables) >> 24);
        }
        out[n] = acc;
    }
}

using RowFn = void (*)(uint32_t*, const uint8_t*, size_t, const uint32_t*, const void*, int32_t);

template <int CH, int... CW>
constexpr void fillRoutines(RowFn (&window)[8], RowFn (&pixel)[8],
                            std::integer_sequence<int, CW...>) {
    ((window[CW] = rowWindow<CW + 1, CH>, pixel[CW] = rowPixel<CW + 1, CH>), ...);
}

struct RoutineTable {
    RowFn window[3][8];
    RowFn pixel[3][8];
    constexpr RoutineTable() : window{}, pixel{} {
        fillRoutines<1>(window[0], pixel[0], std::make_integer_sequence<int, 8>{});
        fillRoutines<2>(window[1], pixel[1], std::make_integer_sequence<int, 8>{});
        fillRoutines<3>(window[2], pixel[2], std::make_integer_sequence<int, 8>{});
    }
};
constexpr RoutineTable kRoutines;

inline int32_t roundUp8(int32_t n) {
    return (int32_t)(((int64_t)n + 7) / 8 * 8);
}

}  // namespace

extern "C" {

size_t pxmGreyReducePlanSize(const PxmGreyReduceFilter* filter, int32_t c0, int32_t count,
                             int32_t fullWidth, int32_t srcWidth, int32_t srcStride) {
    (void)filter, (void)c0, (void)fullWidth, (void)srcWidth, (void)srcStride;
    const size_t columns = (size_t)roundUp8(count < 1 ? 1 : count);
    // Records, then the larger of the two span forms.
    return sizeof(PxmGreyReducePlan) + 8 * columns + sizeof(ColumnSpan) * columns;
}

PxmError pxmBuildGreyReducePlan(const PxmGreyReduceFilter* filter, int32_t c0, int32_t count,
                                int32_t fullWidth, int32_t srcWidth, int32_t srcStride,
                                PxmGreyReducePlan* plan) {
    if (!filter || !plan || count < 1 || fullWidth < 1 || c0 < 0 || srcWidth < 0)
        return PXM_ERR_BAD_ARG;
    const int32_t cw = (int32_t)filter->windowWidth, ch = (int32_t)filter->windowRows;
    if (cw < 1 || cw > 8 || ch < 1 || ch > 3) return PXM_ERR_BAD_ARG;
    (void)srcStride;
    const int32_t columns = roundUp8(count);
    plan->columns = columns;
    plan->count = count;
    plan->c0 = c0;
    plan->fullWidth = fullWidth;
    plan->srcWidth = srcWidth;
    plan->windowWidth = cw;
    plan->windowRows = ch;
    int32_t* rec = recordsOf(plan);
    // First bit of every column's window, counted from the bordered row's
    // start; the columns past the count repeat the last asked one in the
    // spans, so that no routine reads further than the asked columns.
    const double step = (double)srcWidth / fullWidth;
    double pos = c0 * step + 32.0;
    int64_t prevWord = 0;
    int64_t lastBit = 0;
    bool window = true;
    int64_t groupBase = 0;
    GroupSpan* groups = static_cast<GroupSpan*>(spansOf(plan));
    ColumnSpan* cols = static_cast<ColumnSpan*>(spansOf(plan));
    // The bits are gathered in the span area (8 bytes per column) and then
    // turned into spans in place: a span never lies after the bits it is
    // made of.
    int64_t* bits = static_cast<int64_t*>(spansOf(plan));
    for (int32_t i = 0; i < columns; ++i) {
        const int64_t p = (int64_t)(pos - std::floor(cw / 2) + 0.01);
        const int64_t word = p >> 5;
        const int32_t b = (int32_t)(p & 31), c = 32 - b;
        rec[2 * i] = (int32_t)((word - prevWord) * 4);
        rec[2 * i + 1] = cw <= c ? c - cw : (int32_t)(((uint32_t)(c - cw + 32) << 24) | (uint32_t)(cw - c));
        prevWord = word;
        if (i < count) lastBit = p;
        bits[i] = i < count ? p : lastBit;
        pos += step;
    }
    int64_t lastOffset = 0;
    for (int32_t i = 0; i < columns; ++i) {
        if (i % 8 == 0) groupBase = bits[i] >> 5;
        if ((bits[i] - groupBase * 32) + cw > 64) window = false;
        if (i < count && (bits[i] >> 5) * 4 > lastOffset) lastOffset = (bits[i] >> 5) * 4;
    }
    plan->lastOffset = (int32_t)lastOffset;
    plan->window = window ? 1 : 0;
    plan->routine = (ch - 1) * 8 + (cw - 1);
    if (window) {
        for (int32_t g = 0; g < columns / 8; ++g) {
            int64_t b[8];
            std::memcpy(b, bits + 8 * g, sizeof b);
            const int64_t base = b[0] >> 5;
            GroupSpan span;
            span.offset = (int32_t)(base * 4);
            for (int i = 0; i < 8; ++i) span.shift[i] = (uint8_t)(64 - (b[i] - base * 32) - cw);
            std::memcpy(&groups[g], &span, sizeof span);
        }
    } else {
        for (int32_t i = 0; i < columns; ++i) {
            const int64_t b = bits[i];
            ColumnSpan span{(int32_t)((b >> 5) * 4), (int32_t)(64 - (b & 31) - cw)};
            std::memcpy(&cols[i], &span, sizeof span);
        }
    }
    return PXM_OK;
}

const int32_t* pxmGreyReducePlanRecords(const PxmGreyReducePlan* plan, int32_t* columns) {
    if (columns) *columns = plan ? plan->columns : 0;
    return plan ? recordsOf(plan) : nullptr;
}

void pxmGreyReduceRow(uint32_t* outRow, const uint32_t* srcRow, int32_t srcStrideWords,
                      int32_t windowWidth, int32_t windowRows, int32_t outWidth,
                      const PxmGreyReducePlan* plan, const uint32_t* tables) {
    (void)windowWidth, (void)windowRows;
    const int32_t words = (outWidth + 7) / 8;
    const int r = plan->routine;
    const RowFn fn = plan->window ? kRoutines.window[r / 8][r % 8] : kRoutines.pixel[r / 8][r % 8];
    fn(outRow, reinterpret_cast<const uint8_t*>(srcRow), (size_t)srcStrideWords * 4, tables,
       spansOf(plan), words);
    if (outWidth % 8) outRow[outWidth / 8] &= ~((1u << (32 - 4 * (outWidth % 8))) - 1);
}

}  // extern "C"

// Shape and reach of a plan, for the entry's checks.
namespace pxm {
void greyReducePlanShape(const PxmGreyReducePlan* plan, int32_t* windowWidth, int32_t* windowRows,
                         int32_t* srcWidth, int32_t* count, int32_t* lastOffset) {
    *windowWidth = plan->windowWidth;
    *windowRows = plan->windowRows;
    *srcWidth = plan->srcWidth;
    *count = plan->count;
    *lastOffset = plan->lastOffset;
}
}  // namespace pxm
