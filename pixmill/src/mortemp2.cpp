// Plans of binary morphology: building an element's plan and the fixed
// loops that run it, word-parallel over whole rows.
#include <cstring>

#include "morph_internal.h"

namespace {

using pxm::plan::Header;

constexpr int32_t kReach = 31;
constexpr int32_t kMaxRows = 2 * kReach + 1;
constexpr int32_t kLevels = 4;     // tables of 2, 4, 8 and 16 pixels
constexpr int32_t kAndTables = 4;  // table ids 1-4 OR, 5-8 AND, 0 the source
constexpr int32_t kShortRun = 3;   // runs up to this length read the source

// One element row: destination row y reads source row y + offset.
struct Row {
    int32_t offset;
    int32_t pattern;
};

// A shifted word of a table: the table's pixel x + shift for pixel x.
struct Term {
    uint8_t table;
    int8_t shift;
    uint16_t unused;
};

// A row pattern: hit terms, then miss terms (complemented).
struct Pattern {
    int32_t firstTerm;
    uint16_t hitTerms;
    uint16_t missTerms;
    int32_t minOffset;  // smallest offset of the rows using the pattern
    int32_t ringBase;   // first scratch row of the pattern
    uint32_t direct;    // a lone hit at the pixel: the source row itself
};

// Terms of one element row as shift sets: bit s + 31 stands for shift s.
struct RowTerms {
    uint64_t hits;
    uint64_t misses;
};

struct Layout {
    int32_t rowCount = 0;
    int32_t patternCount = 0;
    int32_t termCount = 0;
    int32_t orLevels = 0;
    int32_t andLevels = 0;
    int32_t offset[kMaxRows];
    int32_t patternOf[kMaxRows];
    RowTerms pattern[kMaxRows];
};

// Calls emit(table, shift) for the terms covering every shift of set: short
// runs shift by shift from the source, longer ones from the widest table that
// fits (OR tables, or AND tables when useAnd), overlapping at the end.
template <class Emit>
void termsOf(uint64_t set, bool useAnd, int32_t& levels, Emit emit) {
    for (int32_t a = -kReach; a <= kReach; ++a) {
        if (!(set & (uint64_t{1} << (a + kReach)))) continue;
        int32_t b = a;
        while (b < kReach && (set & (uint64_t{1} << (b + 1 + kReach)))) ++b;
        int32_t length = b - a + 1;
        if (length <= kShortRun) {
            for (int32_t s = a; s <= b; ++s) emit(0, s);
        } else {
            int32_t level = std::bit_width((uint32_t)length) - 1;
            if (level > kLevels) level = kLevels;
            int32_t m = 1 << level;
            if (level > levels) levels = level;
            int32_t table = level + (useAnd ? kAndTables : 0);
            for (int32_t s = a;; s += m) {
                if (s + m - 1 >= b) {
                    emit(table, b - m + 1);
                    break;
                }
                emit(table, s);
            }
        }
        a = b;
    }
}

int32_t termCount(const RowTerms& t, bool erode, Layout& l) {
    int32_t n = 0;
    auto count = [&](int, int) { ++n; };
    termsOf(t.hits, erode, erode ? l.andLevels : l.orLevels, count);
    termsOf(t.misses, false, l.orLevels, count);
    return n;
}

size_t planBytes(const Layout& l) {
    return sizeof(Header) + (size_t)l.rowCount * sizeof(Row) +
           (size_t)l.patternCount * sizeof(Pattern) + (size_t)l.termCount * sizeof(Term);
}

// Collects the rows that take part and their distinct patterns. Dilation
// reads the source at q - d (the reflected element), erosion at q + d.
PxmError layOut(pxm::plan::Op op, int32_t width, int32_t height, int32_t cx, int32_t cy,
                const uint8_t* cells, Layout& l) {
    if (width < 1 || height < 1 || !cells) return PXM_ERR_NO_CODE;
    if (cx < 0 || cx >= width || cy < 0 || cy >= height) return PXM_ERR_NO_CODE;
    if (cx > kReach || cy > kReach || width - cx - 1 > kReach || height - cy - 1 > kReach)
        return PXM_ERR_NO_CODE;
    const bool erode = op == pxm::plan::kErode;
    for (int32_t j = 0; j < height; ++j) {
        RowTerms t{0, 0};
        for (int32_t i = 0; i < width; ++i) {
            uint8_t c = cells[(size_t)j * width + i];
            uint64_t bit = uint64_t{1} << ((erode ? i - cx : cx - i) + kReach);
            if (c == PXM_CELL_HIT) t.hits |= bit;
            if (c == PXM_CELL_MISS && erode) t.misses |= bit;
        }
        if (!t.hits && !t.misses) continue;
        int32_t p = 0;
        while (p < l.patternCount &&
               (l.pattern[p].hits != t.hits || l.pattern[p].misses != t.misses))
            ++p;
        if (p == l.patternCount) {
            l.pattern[l.patternCount++] = t;
            l.termCount += termCount(t, erode, l);
        }
        l.offset[l.rowCount] = erode ? j - cy : cy - j;
        l.patternOf[l.rowCount++] = p;
    }
    return l.rowCount ? PXM_OK : PXM_ERR_NO_CODE;
}

using pxm::V4;

template <class W>
inline W load(const uint32_t* p) {
    return pxm::loadWords<W>(p);
}
template <class W>
inline void store(uint32_t* p, W v) {
    pxm::storeWords(p, v);
}

// The words read m pixels to the left / s pixels to the right (1-31).
template <class W>
inline W fromLeft(W cur, W prev, int m) {
    return (cur >> m) | (prev << (32 - m));
}
template <class W>
inline W fromRight(W cur, W next, int s) {
    return (cur << s) | (next >> (32 - s));
}

// How a term enters the pattern's row: the first hit (or, without hits,
// the first miss complemented) sets it; later ones are ORed (dilation),
// ANDed (erosion hits) or cleared out (erosion misses).
enum Acc { kSet, kSetNot, kOr, kAnd, kAndNot, kAccs };

template <int kSign, class W>
inline W shifted(const uint32_t* row, int s) {
    W cur = load<W>(row);
    if constexpr (kSign > 0) return fromRight(cur, load<W>(row + 1), s);
    if constexpr (kSign < 0) return fromLeft(cur, load<W>(row - 1), s);
    return cur;
}

template <int kAcc, class W>
inline W accumulate(const uint32_t* out, W v) {
    if constexpr (kAcc == kSet) return v;
    if constexpr (kAcc == kSetNot) return ~v;
    W a = load<W>(out);
    if constexpr (kAcc == kOr) return a | v;
    if constexpr (kAcc == kAnd) return a & v;
    return a & ~v;
}

// One term over n words: the table row shifted by s pixels (1-31) to the
// right (kSign > 0), to the left (kSign < 0) or not at all.
template <int kSign, int kAcc>
void termPass(uint32_t* out, const uint32_t* row, ptrdiff_t n, int s) {
    ptrdiff_t k = 0;
    for (; k + 4 <= n; k += 4)
        store(out + k, accumulate<kAcc>(out + k, shifted<kSign, V4>(row + k, s)));
    for (; k < n; ++k) out[k] = accumulate<kAcc>(out + k, shifted<kSign, uint32_t>(row + k, s));
}

using PassFn = void (*)(uint32_t*, const uint32_t*, ptrdiff_t, int);

template <int kSign>
constexpr PassFn kPassesOf[kAccs] = {termPass<kSign, kSet>, termPass<kSign, kSetNot>,
                                     termPass<kSign, kOr>, termPass<kSign, kAnd>,
                                     termPass<kSign, kAndNot>};
constexpr const PassFn* kPasses[3] = {kPassesOf<-1>, kPassesOf<0>, kPassesOf<1>};

// n words of a pattern for the source row whose tables are given, one term
// at a time.
template <bool kErode>
void patternRow(uint32_t* out, const uint32_t* const* tables, ptrdiff_t n, const Pattern& p,
                const Term* terms) {
    const Term* t = terms + p.firstTerm;
    const int32_t count = p.hitTerms + p.missTerms;
    for (int32_t i = 0; i < count; ++i) {
        bool hit = i < p.hitTerms;
        int acc = hit ? (i == 0 ? kSet : kErode ? kAnd : kOr) : (i == 0 ? kSetNot : kAndNot);
        int sign = t[i].shift > 0 ? 2 : t[i].shift < 0 ? 0 : 1;
        int s = t[i].shift < 0 ? -t[i].shift : t[i].shift;
        kPasses[sign][acc](out, tables[t[i].table], n, s);
    }
}

// Words -1..n of a table: each pixel combined with the pixel m further
// right of the table below (m = 1, 2, 4, 8); beyond word n counts as clear.
template <bool kAnd>
void tableRow(uint32_t* out, const uint32_t* in, ptrdiff_t n, int m) {
    auto step = [&](auto cur, auto next) {
        auto v = fromRight(cur, next, m);
        if constexpr (kAnd)
            return cur & v;
        else
            return cur | v;
    };
    ptrdiff_t k = -1;
    for (; k + 4 <= n; k += 4) store(out + k, step(load<V4>(in + k), load<V4>(in + k + 1)));
    for (; k < n; ++k) out[k] = step(in[k], in[k + 1]);
    out[n] = step(in[n], 0u);
}

// dst = OR (dilation) or AND (erosion) of count rows of n words.
template <bool kErode>
void combineRows(uint32_t* dst, const uint32_t* const* rows, int32_t count, ptrdiff_t n) {
    auto take = [](auto& a, auto b) {
        if constexpr (kErode)
            a &= b;
        else
            a |= b;
    };
    ptrdiff_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const uint32_t* r = rows[0] + k;
        V4 a = load<V4>(r), b = load<V4>(r + 4), c = load<V4>(r + 8), d = load<V4>(r + 12);
        for (int32_t i = 1; i < count; ++i) {
            r = rows[i] + k;
            take(a, load<V4>(r));
            take(b, load<V4>(r + 4));
            take(c, load<V4>(r + 8));
            take(d, load<V4>(r + 12));
        }
        store(dst + k, a);
        store(dst + k + 4, b);
        store(dst + k + 8, c);
        store(dst + k + 12, d);
    }
    for (; k + 4 <= n; k += 4) {
        V4 a = load<V4>(rows[0] + k);
        for (int32_t i = 1; i < count; ++i) take(a, load<V4>(rows[i] + k));
        store(dst + k, a);
    }
    for (; k < n; ++k) {
        uint32_t a = rows[0][k];
        for (int32_t i = 1; i < count; ++i) take(a, rows[i][k]);
        dst[k] = a;
    }
}

struct View {
    const Header* h;
    const Row* rows;
    const Pattern* patterns;
    const Term* terms;
};

View viewOf(const void* block) {
    View v;
    v.h = pxm::plan::header(block);
    v.rows = reinterpret_cast<const Row*>(v.h + 1);
    v.patterns = reinterpret_cast<const Pattern*>(v.rows + v.h->rowCount);
    v.terms = reinterpret_cast<const Term*>(v.patterns + v.h->patternCount);
    return v;
}

inline size_t ringStride(int32_t width) {
    return (pxm::rowWords(width, 1) + 3) & ~(size_t)3;
}
inline size_t tableStride(int32_t width) {
    return (pxm::rowWords(width, 1) + 5) & ~(size_t)3;
}

size_t ringRows(const View& v) {
    size_t rows = 0;
    for (int32_t p = 0; p < v.h->patternCount; ++p)
        if (!v.patterns[p].direct) rows += (size_t)(v.h->maxOffset - v.patterns[p].minOffset + 1);
    return rows;
}

// Source rows enter one by one (row y + maxOffset for destination row y):
// their tables are built and every pattern formed into its ring of rows;
// each destination row then combines the rows its element rows read.
template <bool kErode>
void runRows(const View& v, uint32_t* dst, int32_t dstStride, const uint32_t* src,
             int32_t srcStride, int32_t width, int32_t height, uint32_t* scratch) {
    const Header* h = v.h;
    const ptrdiff_t n = (ptrdiff_t)pxm::rowWords(width, 1);
    const size_t rs = ringStride(width), ts = tableStride(width);
    const uint32_t mask = pxm::lastWordMask(width, 1);
    const int32_t R = h->rowCount;
    const bool single = R == 1 && !v.patterns[0].direct;
    // Table rows hold words -1..n; tables[0] is the entering source row.
    uint32_t* tableRows[1 + 2 * kLevels] = {};
    uint32_t* tableData = scratch + ringRows(v) * rs;
    for (int32_t j = 1; j <= h->orLevels; ++j) tableRows[j] = tableData + (size_t)(j - 1) * ts + 1;
    for (int32_t j = 1; j <= h->andLevels; ++j)
        tableRows[kAndTables + j] = tableData + (size_t)(h->orLevels + j - 1) * ts + 1;
    const uint32_t* tables[1 + 2 * kLevels];
    for (int32_t j = 0; j <= 2 * kLevels; ++j) tables[j] = tableRows[j];
    auto srcRow = [&](int32_t r) {
        return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) +
                                                 (ptrdiff_t)r * srcStride);
    };
    // Ring of pattern p: span[p] rows, the newest (source row next - 1) in
    // slot head[p].
    int32_t span[kMaxRows], head[kMaxRows];
    uint32_t* ring[kMaxRows];
    for (int32_t p = 0; p < h->patternCount; ++p) {
        span[p] = h->maxOffset - v.patterns[p].minOffset + 1;
        head[p] = span[p] - 1;
        ring[p] = scratch + (size_t)v.patterns[p].ringBase * rs;
    }
    const uint32_t* in[kMaxRows];
    int32_t next = h->minOffset;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* out = pxm::rowAt(dst, (size_t)y, (size_t)dstStride);
        for (; next <= y + h->maxOffset; ++next) {
            tables[0] = srcRow(next);
            for (int32_t j = 1; j <= h->orLevels; ++j)
                tableRow<false>(tableRows[j], tables[j - 1], n, 1 << (j - 1));
            for (int32_t j = 1; j <= h->andLevels; ++j)
                tableRow<true>(tableRows[kAndTables + j],
                               j == 1 ? tables[0] : tables[kAndTables + j - 1], n, 1 << (j - 1));
            if (single) {
                // A single row needs no ring: its pattern goes straight out.
                patternRow<kErode>(out, tables, n, v.patterns[0], v.terms);
                continue;
            }
            for (int32_t p = 0; p < h->patternCount; ++p) {
                if (v.patterns[p].direct) continue;
                head[p] = head[p] + 1 == span[p] ? 0 : head[p] + 1;
                patternRow<kErode>(ring[p] + (size_t)head[p] * rs, tables, n, v.patterns[p],
                                   v.terms);
            }
        }
        if (!single) {
            for (int32_t e = 0; e < R; ++e) {
                int32_t p = v.rows[e].pattern;
                int32_t r = y + v.rows[e].offset;
                if (v.patterns[p].direct) {
                    in[e] = srcRow(r);
                    continue;
                }
                int32_t slot = head[p] - (next - 1 - r);
                if (slot < 0) slot += span[p];
                in[e] = ring[p] + (size_t)slot * rs;
            }
            combineRows<kErode>(out, in, R, n);
        }
        out[n - 1] &= mask;
    }
}

}  // namespace

namespace pxm::plan {

PxmError measure(Op op, int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                 const uint8_t* cells, size_t* bytes) {
    Layout l;
    PxmError err = layOut(op, width, height, centreX, centreY, cells, l);
    if (err != PXM_OK) return err;
    if (bytes) *bytes = planBytes(l);
    return PXM_OK;
}

size_t reserveBytes(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > kMaxRows || height > kMaxRows) return kMaxBytes;
    size_t bytes = sizeof(Header) + (size_t)height * (sizeof(Row) + sizeof(Pattern)) +
                   (size_t)height * (size_t)width * sizeof(Term);
    return bytes < kMaxBytes ? bytes : kMaxBytes;
}

PxmError write(Op op, int32_t width, int32_t height, int32_t centreX, int32_t centreY,
               const uint8_t* cells, void* block, size_t capacity, size_t* length) {
    auto* h = static_cast<Header*>(block);
    h->length = 0;
    Layout l;
    PxmError err = layOut(op, width, height, centreX, centreY, cells, l);
    if (err != PXM_OK) return err;
    size_t bytes = planBytes(l);
    if (bytes > capacity) return PXM_ERR_LIST_FULL;

    const bool erode = op == kErode;
    h->op = op;
    h->rowCount = l.rowCount;
    h->patternCount = l.patternCount;
    h->termCount = l.termCount;
    h->orLevels = l.orLevels;
    h->andLevels = l.andLevels;
    auto* rows = reinterpret_cast<Row*>(h + 1);
    auto* patterns = reinterpret_cast<Pattern*>(rows + l.rowCount);
    auto* terms = reinterpret_cast<Term*>(patterns + l.patternCount);
    h->minOffset = h->maxOffset = l.offset[0];
    for (int32_t e = 0; e < l.rowCount; ++e) {
        rows[e] = Row{l.offset[e], l.patternOf[e]};
        if (l.offset[e] < h->minOffset) h->minOffset = l.offset[e];
        if (l.offset[e] > h->maxOffset) h->maxOffset = l.offset[e];
    }
    int32_t used = 0, ring = 0, levels = 0;
    for (int32_t p = 0; p < l.patternCount; ++p) {
        const RowTerms& t = l.pattern[p];
        Pattern& pt = patterns[p];
        std::memset(&pt, 0, sizeof pt);
        pt.firstTerm = used;
        auto put = [&](int table, int shift) {
            terms[used++] = Term{(uint8_t)table, (int8_t)shift, 0};
        };
        termsOf(t.hits, erode, levels, put);
        pt.hitTerms = (uint16_t)(used - pt.firstTerm);
        termsOf(t.misses, false, levels, put);
        pt.missTerms = (uint16_t)(used - pt.firstTerm - pt.hitTerms);
        const uint64_t here = uint64_t{1} << kReach;
        pt.direct = (t.hits == here && t.misses == 0) ? 1 : 0;
        pt.minOffset = INT32_MAX;
        for (int32_t e = 0; e < l.rowCount; ++e)
            if (l.patternOf[e] == p && l.offset[e] < pt.minOffset) pt.minOffset = l.offset[e];
        pt.ringBase = ring;
        if (!pt.direct) ring += h->maxOffset - pt.minOffset + 1;
    }
    h->capacity = (uint32_t)capacity;
    h->length = (uint32_t)bytes;
    if (length) *length = bytes;
    return PXM_OK;
}

size_t scratchWords(const void* block, int32_t width) {
    View v = viewOf(block);
    size_t tables = (size_t)(v.h->orLevels + v.h->andLevels);
    return ringRows(v) * ringStride(width) + tables * tableStride(width);
}

void run(const void* block, uint32_t* dstOrigin, int32_t dstStride, const uint32_t* srcOrigin,
         int32_t srcStride, int32_t width, int32_t height, uint32_t* scratch) {
    if (width < 1 || height < 1 || !holdsPlan(block)) return;
    View v = viewOf(block);
    if (v.h->op == kErode)
        runRows<true>(v, dstOrigin, dstStride, srcOrigin, srcStride, width, height, scratch);
    else
        runRows<false>(v, dstOrigin, dstStride, srcOrigin, srcStride, width, height, scratch);
}

}  // namespace pxm::plan
