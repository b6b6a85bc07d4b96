// Run filters over the rows and columns of bilevel images. Columns are
// filtered as rows after a quarter turn of 32-column strips.
#include <pixmill/ccs.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/rotatop.h>
#include <pixmill/runfilt.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "runfilt";

// Fictitious ends of the edge rule: far before column 0 and far after the
// line's last column.
constexpr int64_t kFar = 65536;
int64_t farRight(int32_t n) {
    return std::max<int64_t>(kFar, (int64_t)n + kFar / 2);
}

struct Params {
    int32_t polarity, edgeRule, minimum, maximum, selection;
    bool selected(int64_t length) const {
        if (selection == PXM_SELECT_WITHIN) return minimum <= length && length <= maximum;
        if (selection == PXM_SELECT_BEYOND) return length < minimum || length > maximum;
        return false;
    }
};

size_t pairsFor(int32_t n) {
    return (size_t)(n / 2) + 3;
}

// The selection of the segments (runs or gaps) of lines of n pixels,
// without branches on the data.
struct Line {
    bool runs, edges;
    int64_t n, minimum, maximum, farLo, farHi;
    bool flip, any;
    Line(const Params& p, int64_t length)
        : runs(p.polarity == PXM_FILTER_RUNS),
          edges(p.edgeRule == p.polarity),
          n(length),
          minimum(p.minimum),
          maximum(p.maximum),
          // A gap's length is counted from the run before it to the run
          // after it; the fictitious ones lie kFar before the line and at
          // farRight after its start.
          farLo(runs ? -kFar : 1 - kFar),
          farHi(runs ? farRight((int32_t)length) : farRight((int32_t)length) - 1),
          flip(p.selection == PXM_SELECT_BEYOND),
          any(p.selection == PXM_SELECT_WITHIN || p.selection == PXM_SELECT_BEYOND) {}
    // Whether the segment s..e of the polarity's kind is selected. Runs
    // and gaps reaching a line end are unbounded there under the edge rule.
    bool picks(int64_t s, int64_t e) const {
        const int64_t lo = (edges & (s == 0)) ? farLo : s;
        const int64_t hi = (edges & (e == n - 1)) ? farHi : e;
        const int64_t length = hi - lo + 1;
        const bool within = (length >= minimum) & (length <= maximum);
        return (within != flip) & any;
    }
};

// Runs of set pixels of bits 32..32 + w - 1 of a bordered row.
size_t countRuns(const uint32_t* row, int32_t w) {
    const int32_t last = 32 + w - 1, wLast = last >> 5;
    size_t n = 0;
    uint32_t before = 0;
    for (int32_t k = 1; k <= wLast; ++k) {
        uint32_t v = row[k];
        if (k == wLast) v &= pxm::tailMask(last);
        n += (size_t)std::popcount(v & ~((v >> 1) | (before << 31)));
        before = v;
    }
    return n;
}

// Filters one bordered row (image bits 32..32 + w - 1) into dstRow, which
// may be the row itself. The columns where the row changes state are
// listed first, a word at a time (words without a change cost a test),
// into pos, which holds 2 * (runs + 1) + 1 entries; the segments to write
// are then packed at its start and written.
void filterRow(const uint32_t* row, const Line& line, bool inPlace, uint32_t* dstRow,
               int32_t* pos) {
    const int32_t w = (int32_t)line.n, last = 32 + w - 1, wLast = last >> 5;
    int32_t* p = pos + 1;
    uint32_t before = 0;
    for (int32_t k = 1; k <= wLast; ++k) {
        uint32_t v = row[k];
        if (k == wLast) v &= pxm::tailMask(last);
        uint32_t t = v ^ ((v >> 1) | (before << 31));
        before = v;
        const int32_t base = (k - 1) * 32;
        while (t) {
            const int b = std::countl_zero(t);
            *p++ = base + b;
            t &= ~(0x80000000u >> b);
        }
    }
    // A run reaching the line's end ends after it.
    if ((p - pos - 1) & 1) *p++ = w;
    const int32_t changes = (int32_t)(p - pos - 1);
    // Runs are pos[1 + 2i] .. pos[2 + 2i] - 1; gaps, with 0 before and w
    // after the changes, pos[2i] .. pos[2i + 1] - 1 (empty when a run
    // starts at column 0 or ends at the last).
    const int32_t* seg = line.runs ? pos + 1 : pos;
    const int32_t count = line.runs ? changes / 2 : changes / 2 + 1;
    pos[0] = 0;
    *p = w;
    // In place the unselected segments change; else the selected ones.
    int32_t m = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t s = seg[2 * i], e = seg[2 * i + 1] - 1;
        const bool act = (e >= s) & (line.picks(s, e) != inPlace);
        pos[2 * m] = s;
        pos[2 * m + 1] = e;
        m += act;
    }
    if (line.runs != inPlace)
        for (int32_t i = 0; i < m; ++i)
            pxm::setRowBits(dstRow, pos[2 * i] + 32, pos[2 * i + 1] + 32);
    else
        for (int32_t i = 0; i < m; ++i)
            pxm::clearRowBits(dstRow, pos[2 * i] + 32, pos[2 * i + 1] + 32);
}

// Opening of the columns of a band (h rows of b words, packed) by a
// vertical line of L pixels: the pixels of column runs at least L long.
// Erodes then dilates by doubling steps between the two scratch bands;
// returns the band holding the result.
uint32_t* openColumns(const uint32_t* x, uint32_t* t0, uint32_t* t1, size_t h, size_t b,
                      int64_t L) {
    const size_t n = h * b;
    uint32_t* in = t0;
    uint32_t* out = t1;
    std::memcpy(in, x, 4 * n);
    // in[y] = in[y] op in[y + d] (erosion) or in[y - d] (dilation).
    auto erode = [&](size_t d) {
        const size_t k = std::min(d, h) * b;
        for (size_t i = 0; i + k < n; ++i) out[i] = in[i] & in[i + k];
        std::memset(out + (n - k), 0, 4 * k);
        std::swap(in, out);
    };
    auto dilate = [&](size_t d) {
        const size_t k = std::min(d, h) * b;
        std::memcpy(out, in, 4 * k);
        for (size_t i = k; i < n; ++i) out[i] = in[i] | in[i - k];
        std::swap(in, out);
    };
    size_t m = 1;
    while (2 * (int64_t)m <= L) {
        erode(m);
        m *= 2;
    }
    if ((int64_t)m < L) erode((size_t)L - m);
    m = 1;
    while (2 * (int64_t)m <= L) {
        dilate(m);
        m *= 2;
    }
    if ((int64_t)m < L) dilate((size_t)L - m);
    return in;
}

// Opening of one row (n words at x, with n + 1 clear words on each side)
// by a horizontal line of L pixels, into one of t0 and t1 (laid out alike,
// sides clear): the pixels of runs at least L long. Null when nothing is
// left.
const uint32_t* openRow(const uint32_t* x, uint32_t* t0, uint32_t* t1, size_t n, int64_t L) {
    const uint32_t* in = x;
    uint32_t* out = t0;
    uint32_t* spare = t1;
    // Pixel i of the result takes pixel i + d (erosion) or i - d (dilation).
    auto step = [&](size_t d, bool erode) {
        const size_t q = d >> 5;
        const unsigned r = (unsigned)(d & 31);
        uint32_t any = 0;
        if (erode) {
            for (size_t k = 0; k < n; ++k) {
                const uint64_t pair = (uint64_t)in[k + q] << 32 | in[k + q + 1];
                out[k] = in[k] & (uint32_t)(pair >> (32 - r));
                any |= out[k];
            }
        } else {
            const uint32_t* back = in - q - 1;
            for (size_t k = 0; k < n; ++k) {
                const uint64_t pair = (uint64_t)back[k] << 32 | back[k + 1];
                out[k] = in[k] | (uint32_t)(pair >> r);
            }
            any = 1;
        }
        in = out;
        std::swap(out, spare);
        return any != 0;
    };
    size_t m = 1;
    while (2 * (int64_t)m <= L) {
        if (!step(m, true)) return nullptr;
        m *= 2;
    }
    if ((int64_t)m < L && !step((size_t)L - m, true)) return nullptr;
    m = 1;
    while (2 * (int64_t)m <= L) {
        step(m, false);
        m *= 2;
    }
    if ((int64_t)m < L) step((size_t)L - m, false);
    return in;
}

// The row filter for runs measured as they lie and selected within
// [minimum, maximum]: the runs shorter than maximum + 1 (the row less its
// opening by maximum + 1) opened by minimum.
PxmError rowsByOpening(const uint32_t* src, int32_t w, int32_t h, int32_t srcStride,
                       int32_t dstStride, int64_t minimum, int64_t maximum, bool inPlace,
                       uint32_t* dst, uint32_t* buffer, size_t bufferWords) {
    const size_t n = ((size_t)w + 31) / 32, side = n + 1, span = n + 2 * side;
    const int64_t lo = std::max<int64_t>(minimum, 1), hi = maximum + 1;
    if (lo >= hi || lo > w) {
        // Nothing is selected.
        if (inPlace)
            for (int32_t y = 0; y < h; ++y)
                pxm::clearRowBits(pxm::rowAt(dst, (size_t)(32 + y), (size_t)dstStride), 32,
                                  32 + w - 1);
        return PXM_OK;
    }
    // Three padded rows, in the run buffer when it holds them.
    pxm::Scratch scratch(nullptr, bufferWords >= 3 * span ? 0 : 3 * span, 4);
    if (bufferWords < 3 * span) {
        if (!scratch) return PXM_ERR_NO_MEMORY;
        buffer = scratch.as<uint32_t>();
    }
    std::memset(buffer, 0, 4 * 3 * span);
    uint32_t* x = buffer + side;
    uint32_t* t0 = x + span;
    uint32_t* t1 = t0 + span;
    const uint32_t lastMask = w % 32 ? ~(~0u >> (w % 32)) : ~0u;
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = pxm::rowAt(src, (size_t)(32 + y), (size_t)srcStride) + 1;
        uint32_t any = 0;
        for (size_t k = 0; k < n; ++k) {
            x[k] = row[k];
            if (k == n - 1) x[k] &= lastMask;
            any |= x[k];
        }
        // A clear row keeps nothing, and in place is clear already.
        if (!any) continue;
        if (hi <= w) {
            const uint32_t* drop = openRow(x, t0, t1, n, hi);
            if (drop)
                for (size_t k = 0; k < n; ++k) x[k] &= ~drop[k];
        }
        const uint32_t* keep = lo == 1 ? x : openRow(x, t0, t1, n, lo);
        uint32_t* d = pxm::rowAt(dst, (size_t)(32 + y), (size_t)dstStride) + 1;
        for (size_t k = 0; k < n; ++k) {
            const uint32_t sel = keep ? keep[k] : 0u;
            const uint32_t valid = k == n - 1 ? lastMask : ~0u;
            d[k] = inPlace ? sel | (d[k] & ~valid) : d[k] | sel;
        }
    }
    return PXM_OK;
}

bool validBilevel(PxmContext* ctx, const pixr* img, PxmError* err) {
    *err = pxmValidateImage(ctx, img, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                            PXM_ACCEPT_BORDER_32);
    return *err == PXM_OK;
}

// Whether a filter holds the buffers for the lines of source.
bool filterFits(const PxmRunFilter* f, const pixr* source, bool columns) {
    int32_t n = columns ? source->height : source->width;
    if (f->runBufferSize / 8 < pairsFor(n) || !f->runBuffer) return false;
    if (!columns || f->columnBufferSize == 0) return true;
    uint64_t rowBytes = 4 * (((uint64_t)source->height + 64 + 31) / 32);
    return f->columnBuffer && f->columnRowBytes >= rowBytes &&
           (uint64_t)f->columnBufferSize >= 96 * (uint64_t)f->columnRowBytes;
}

PxmError filterEntry(PxmContext* ctx, PxmRunFilter* filter, pixr* source, const Params& p,
                     pixr** out, bool columns) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = PXM_OK;
    if (!validBilevel(ctx, source, &err)) return PXM_FAIL(ctx, err);
    const bool inPlace = *out == source;
    if (*out && !inPlace && !validBilevel(ctx, *out, &err)) return PXM_FAIL(ctx, err);
    if (*out && !inPlace && pxm::sharesBuffer(source, *out)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (filter && !filterFits(filter, source, columns)) return PXM_FAIL(ctx, PXM_ERR_SIZE_DIFFERS);
    PxmRunFilter* temp = nullptr;
    if (!filter) {
        err = pxmCreateRunFilter(ctx, source, columns ? PXM_RUNFILTER_COLUMNS : PXM_RUNFILTER_ROWS,
                                 &temp);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        filter = temp;
    }
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    if (!inPlace) {
        if (p.polarity == PXM_FILTER_RUNS) {
            err = pxmPrepareOutput(ctx, source->width, source->height, 1, source->xRes,
                                   source->yRes, 32, out, &dx, &dy, made.flag());
        } else {
            err = pxmPrepareOutputLike(ctx, source, out, &dx, &dy, made.flag());
            if (err == PXM_OK && made.created()) {
                err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_SET, 0, 0, source->width,
                                       source->height, *out);
                if (err == PXM_OK) err = pxmFillBorder(ctx, *out, 0);
            }
        }
    }
    if (err == PXM_OK) {
        pixr* o = *out;
        const int32_t fw = source->width + 64, fh = source->height + 64;
        const auto ss = (int32_t)source->bytesPerLine, ds = (int32_t)o->bytesPerLine;
        err = columns ? pxmRunFilterColumnsCore(
                            filter->runBuffer, filter->runBufferSize,
                            filter->columnBufferSize ? filter->columnBuffer : nullptr,
                            filter->columnRowBytes, source->data, fw, fh, ss, ds, p.polarity,
                            p.edgeRule, p.minimum, p.maximum, p.selection, o->data)
                      : pxmRunFilterRowsCore(filter->runBuffer, filter->runBufferSize, source->data,
                                             fw, fh, ss, ds, p.polarity, p.edgeRule, p.minimum,
                                             p.maximum, p.selection, o->data);
    }
    if (err == PXM_OK && !inPlace)
        err = pxm::finishOutput(ctx, *out, source->width, source->height);
    if (temp) pxmFreeRunFilter(ctx, &temp);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

// The column filter for runs measured as they lie and selected within
// [minimum, maximum], with the same progress polls as the general one.
PxmError columnsByOpening(const uint32_t* src, int32_t w, int32_t h, int32_t srcStride,
                          int32_t dstStride, int64_t minimum, int64_t maximum, bool inPlace,
                          uint32_t* dst, uint32_t* buffer, size_t bufferWords) {
    const size_t rows = (size_t)h, words = ((size_t)w + 31) / 32;
    const int64_t lo = std::max<int64_t>(minimum, 1), hi = maximum + 1;
    // Three bands of up to kBand word columns, in the buffer when it holds
    // them (a filter's column buffer holds at least one word column).
    constexpr size_t kBand = 8;
    size_t band = std::min(kBand, bufferWords / (3 * rows));
    pxm::Scratch scratch(nullptr, band ? 0 : 3 * rows * kBand, 4);
    if (!band) {
        if (!scratch) return PXM_ERR_NO_MEMORY;
        buffer = scratch.as<uint32_t>();
        band = kBand;
    }
    uint32_t* x = buffer;
    uint32_t* t0 = x + rows * band;
    uint32_t* t1 = t0 + rows * band;
    const auto* srcBytes = reinterpret_cast<const uint8_t*>(src) + (ptrdiff_t)32 * srcStride;
    auto* dstBytes = reinterpret_cast<uint8_t*>(dst) + (ptrdiff_t)32 * dstStride;
    const int32_t polls = (h + 31) / 32 + 1;
    const bool none = lo >= hi || lo > h;
    for (size_t k0 = 0; k0 < words; k0 += band) {
        const size_t b = std::min(band, words - k0);
        for (size_t y = 0; y < rows; ++y) {
            const uint32_t* r =
                reinterpret_cast<const uint32_t*>(srcBytes + (ptrdiff_t)y * srcStride);
            for (size_t j = 0; j < b; ++j) x[y * b + j] = r[1 + k0 + j];
        }
        // The band's last word may reach past the last column.
        if (k0 + b == words && w % 32)
            for (size_t y = 0; y < rows; ++y) x[y * b + b - 1] &= ~(~0u >> (w % 32));
        // The runs shorter than hi (x less its opening by hi), opened by lo.
        const uint32_t* keep = nullptr;
        if (!none) {
            if (hi <= h) {
                const uint32_t* drop = openColumns(x, t0, t1, rows, b, hi);
                for (size_t i = 0; i < rows * b; ++i) x[i] &= ~drop[i];
            }
            keep = lo == 1 ? x : openColumns(x, t0, t1, rows, b, lo);
        }
        for (size_t j = 0; j < b; ++j) {
            const size_t k = 1 + k0 + j;
            for (int32_t i = 0; i < polls; ++i)
                if (ZiReportProgress() != 0) return PXM_ERR_CANCELLED;
            const int32_t lines = std::min<int32_t>(32, w - 32 * (int32_t)(k0 + j));
            const uint32_t valid = lines == 32 ? ~0u : ~(~0u >> lines);
            for (size_t y = 0; y < rows; ++y) {
                const uint32_t sel = keep ? keep[y * b + j] : 0u;
                const uint32_t s =
                    reinterpret_cast<const uint32_t*>(srcBytes + (ptrdiff_t)y * srcStride)[k];
                const uint32_t f = sel | (s & ~valid);
                uint32_t& d = reinterpret_cast<uint32_t*>(dstBytes + (ptrdiff_t)y * dstStride)[k];
                d = inPlace ? f : d | f;
            }
        }
    }
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmRunFilterSizes(int32_t fullWidth, int32_t fullHeight, int32_t mode, uint32_t* runBytes,
                           uint32_t* columnRowBytes, int32_t* columnBytes) {
    if (mode < PXM_RUNFILTER_COLUMNS || mode > PXM_RUNFILTER_BOTH || fullWidth < 64 ||
        fullHeight < 64)
        return PXM_ERR_BAD_ARG;
    int64_t w = fullWidth - 64, h = fullHeight - 64;
    int64_t n = mode == PXM_RUNFILTER_COLUMNS ? h : mode == PXM_RUNFILTER_ROWS ? w : std::max(w, h);
    uint64_t run = (uint64_t)(n / 2) * 8 + 24;
    uint64_t rowBytes = mode == PXM_RUNFILTER_ROWS ? 0 : 4 * (((uint64_t)fullHeight + 31) / 32);
    uint64_t colBytes = 96 * rowBytes;
    if (run > UINT32_MAX || colBytes > INT32_MAX) return PXM_ERR_NO_MEMORY;
    if (runBytes) *runBytes = (uint32_t)run;
    if (columnRowBytes) *columnRowBytes = (uint32_t)rowBytes;
    if (columnBytes) *columnBytes = (int32_t)colBytes;
    return PXM_OK;
}

PxmError pxmCreateRunFilter(PxmContext* ctx, const pixr* image, int32_t mode, PxmRunFilter** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = PXM_OK;
    if (!validBilevel(ctx, image, &err)) return PXM_FAIL(ctx, err);
    uint32_t runBytes = 0, rowBytes = 0;
    int32_t colBytes = 0;
    err = pxmRunFilterSizes(image->width + 64, image->height + 64, mode, &runBytes, &rowBytes,
                            &colBytes);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    auto* f = pxm::newRecord<PxmRunFilter>(ctx);
    if (!f) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    f->runBuffer = static_cast<int32_t*>(pxm::allocIn(ctx, PXM_SET_RECORDS, runBytes));
    f->runBufferSize = runBytes;
    if (f->runBuffer && colBytes) {
        f->columnBuffer =
            static_cast<uint32_t*>(pxm::callocIn(ctx, PXM_SET_RECORDS, (size_t)colBytes, 1));
        f->columnBufferSize = colBytes;
        f->columnRowBytes = rowBytes;
    }
    if (!f->runBuffer || (colBytes && !f->columnBuffer)) {
        pxm::freeRecord(ctx, f->runBuffer);
        pxm::freeRecord(ctx, f);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    *out = f;
    return PXM_OK;
}

PxmError pxmFreeRunFilter(PxmContext* ctx, PxmRunFilter** filter) {
    if (!filter || !*filter) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    PxmRunFilter* f = *filter;
    pxm::freeRecord(ctx, f->runBuffer);
    if (f->columnBufferSize != 0) pxm::freeRecord(ctx, f->columnBuffer);
    pxm::freeRecord(ctx, f);
    *filter = nullptr;
    return PXM_OK;
}

PxmError pxmRunFilterRowsCore(int32_t* runBuffer, uint32_t runBufferSize, const uint32_t* src,
                              int32_t fullWidth, int32_t fullHeight, int32_t srcStride,
                              int32_t dstStride, int32_t polarity, int32_t edgeRule,
                              int32_t minimum, int32_t maximum, int32_t selection, uint32_t* dst) {
    if (!src || !dst || fullWidth < 64 || fullHeight < 64) return PXM_ERR_BAD_ARG;
    const int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w == 0 || h == 0) return PXM_OK;
    // Pair 0 and the pair after the runs are the edge rule's fictitious
    // neighbours: a line may have as many runs as all pairs but two.
    const size_t pairs = runBuffer ? runBufferSize / 8 : pairsFor(w);
    if (pairs < 3) return PXM_ERR_LIST_FULL;
    const size_t capacity = pairs - 2;
    const bool count = capacity < (size_t)(w + 1) / 2;
    if (polarity == PXM_FILTER_RUNS && edgeRule != polarity && selection == PXM_SELECT_WITHIN &&
        !count)
        return rowsByOpening(src, w, h, srcStride, dstStride, minimum, maximum, src == dst, dst,
                             reinterpret_cast<uint32_t*>(runBuffer),
                             runBuffer ? runBufferSize / 4 : 0);
    pxm::Scratch own(nullptr, runBuffer ? 0 : pairs, 8);
    if (!runBuffer) {
        if (!own) return PXM_ERR_NO_MEMORY;
        runBuffer = own.as<int32_t>();
    }
    const bool inPlace = src == dst;
    const Line line(Params{polarity, edgeRule, minimum, maximum, selection}, w);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = pxm::rowAt(src, (size_t)(32 + y), (size_t)srcStride);
        if (count && countRuns(row, w) > capacity) return PXM_ERR_LIST_FULL;
        filterRow(row, line, inPlace, pxm::rowAt(dst, (size_t)(32 + y), (size_t)dstStride),
                  runBuffer);
    }
    return PXM_OK;
}

PxmError pxmRunFilterColumnsCore(int32_t* runBuffer, uint32_t runBufferSize, uint32_t* columnBuffer,
                                 uint32_t columnRowBytes, const uint32_t* src, int32_t fullWidth,
                                 int32_t fullHeight, int32_t srcStride, int32_t dstStride,
                                 int32_t polarity, int32_t edgeRule, int32_t minimum,
                                 int32_t maximum, int32_t selection, uint32_t* dst) {
    if (!src || !dst || fullWidth < 64 || fullHeight < 64) return PXM_ERR_BAD_ARG;
    const int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w == 0 || h == 0) return PXM_OK;
    const size_t rowBytes = 4 * (((size_t)fullHeight + 31) / 32);
    // Lines of up to this many runs fit the run buffer.
    const size_t capacity =
        runBuffer ? (runBufferSize / 8 < 3 ? 0 : runBufferSize / 8 - 2) : pairsFor(h) - 2;
    pxm::Scratch ownColumns(nullptr, columnBuffer ? 0 : 96, rowBytes);
    if (!columnBuffer) {
        if (!ownColumns) return PXM_ERR_NO_MEMORY;
        columnBuffer = ownColumns.as<uint32_t>();
        columnRowBytes = (uint32_t)rowBytes;
    }
    if (columnRowBytes < rowBytes) return PXM_ERR_BAD_ARG;
    const bool inPlace = src == dst;
    const bool runs = polarity == PXM_FILTER_RUNS;
    const Line line(Params{polarity, edgeRule, minimum, maximum, selection}, h);
    // Whether a line's runs may outnumber the buffer: then they are counted.
    const bool count = capacity < (size_t)(h + 1) / 2;
    // Runs measured as they lie and kept within [minimum, maximum]: the
    // columns opened by minimum less those opened by maximum + 1, a band of
    // word columns at a time.
    if (runs && !line.edges && selection == PXM_SELECT_WITHIN && !count)
        return columnsByOpening(src, w, h, srcStride, dstStride, minimum, maximum, inPlace, dst,
                                columnBuffer, 24 * (size_t)columnRowBytes);
    // Selected segments of the strip's 32 columns as toggles at their first
    // row and the row after their last (h + 1 words, from the column buffer);
    // a running exclusive-or over the rows gives the selected pixels.
    uint32_t* marks = columnBuffer;
    std::memset(marks, 0, 4 * ((size_t)h + 1));
    int32_t from[32];
    uint32_t counts[32];
    const auto* srcBytes = reinterpret_cast<const uint8_t*>(src) + (ptrdiff_t)32 * srcStride;
    auto* dstBytes = reinterpret_cast<uint8_t*>(dst) + (ptrdiff_t)32 * dstStride;
    // A segment [s, e] of one column ends: marked when selected.
    auto close = [&](int32_t s, int32_t e, bool wasRun, uint32_t bit) {
        const uint32_t m = bit & (0u - (uint32_t)((wasRun == runs) & line.picks(s, e)));
        marks[s] ^= m;
        marks[e + 1] ^= m;
    };
    for (int32_t x0 = 0; x0 < w; x0 += 32) {
        const size_t k = 1 + (size_t)x0 / 32;
        const int32_t lines = std::min(32, w - x0);
        const uint32_t valid = lines == 32 ? ~0u : ~(~0u >> lines);
        std::fill(from, from + 32, 0);
        if (count) std::fill(counts, counts + 32, 0u);
        uint32_t prev = 0;
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t v =
                reinterpret_cast<const uint32_t*>(srcBytes + (ptrdiff_t)y * srcStride)[k] & valid;
            for (uint32_t c = v ^ prev; c; c &= c - 1) {
                const int b = std::countr_zero(c);
                const uint32_t bit = 1u << b;
                const bool wasRun = prev & bit;
                if (count && wasRun) ++counts[b];
                close(from[b], y - 1, wasRun, bit);
                from[b] = y;
            }
            prev = v;
            // As often as the turns of a strip asked before.
            if ((y & 31) == 31 && ZiReportProgress() != 0) return PXM_ERR_CANCELLED;
        }
        if ((h & 31) != 0 && ZiReportProgress() != 0) return PXM_ERR_CANCELLED;
        for (uint32_t c = valid; c; c &= c - 1) {
            const int b = std::countr_zero(c);
            const uint32_t bit = 1u << b;
            const bool wasRun = prev & bit;
            if (count && wasRun) ++counts[b];
            close(from[b], h - 1, wasRun, bit);
        }
        if (count)
            for (int b = 0; b < 32; ++b)
                if (counts[b] > capacity) {
                    std::memset(marks, 0, 4 * ((size_t)h + 1));
                    return PXM_ERR_LIST_FULL;
                }
        if (ZiReportProgress() != 0) {
            std::memset(marks, 0, 4 * ((size_t)h + 1));
            return PXM_ERR_CANCELLED;
        }
        // The filtered strip: selected runs, or all but the selected gaps;
        // bits past the last column pass as they are.
        uint32_t m = 0;
        for (int32_t y = 0; y < h; ++y) {
            m ^= marks[y];
            marks[y] = 0;
            const uint32_t s =
                reinterpret_cast<const uint32_t*>(srcBytes + (ptrdiff_t)y * srcStride)[k];
            const uint32_t f = ((runs ? m : ~m) & valid) | (s & ~valid);
            uint32_t& d = reinterpret_cast<uint32_t*>(dstBytes + (ptrdiff_t)y * dstStride)[k];
            d = inPlace ? f : runs ? d | f : d & f;
        }
        marks[h] = 0;
    }
    return PXM_OK;
}

PxmError pxmRunFilterRows(PxmContext* ctx, PxmRunFilter* filter, pixr* source, int32_t polarity,
                          int32_t edgeRule, int32_t minimum, int32_t maximum, int32_t selection,
                          pixr** out) {
    return filterEntry(ctx, filter, source, Params{polarity, edgeRule, minimum, maximum, selection},
                       out, false);
}

PxmError pxmRunFilterColumns(PxmContext* ctx, PxmRunFilter* filter, pixr* source, int32_t polarity,
                             int32_t edgeRule, int32_t minimum, int32_t maximum, int32_t selection,
                             pixr** out) {
    return filterEntry(ctx, filter, source, Params{polarity, edgeRule, minimum, maximum, selection},
                       out, true);
}

}  // extern "C"
