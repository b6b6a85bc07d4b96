// Mapping a source onto device pixels and combining it by a raster operation.
#include "transfer.h"

#include <algorithm>
#include <optional>

#include "rop3.h"

namespace win::gdi {

namespace {

// Moves pixels onto a surface through a ternary raster operation. transfer drops a source or
// pattern the operation ignores, orders the boxes, clips to the visible area and, without a
// source, combines run by run. With a source, two AxisMaps tell which block of source pixels a
// destination pixel takes, Stretcher merges a block of source rows into one row, and combine
// applies the operation to that row's visible runs. Stretcher reuses its buffers, so a row is to
// be consumed before the next one is asked for.
constexpr uint8_t kCopy = 0xCC;

// Turns a negative extent into a positive one over the same pixels: pos 10 with len -4 becomes pos
// 6 with len 4.
void normalize(int64_t& pos, int64_t& len) {
    if (len < 0) {
        pos += len;
        len = -len;
    }
}

// Destination index i of n maps onto the source block [begin, end) of m
// pixels; mirrored, the last destination pixel takes the first block.
struct AxisMap {
    int64_t n, m;
    bool flip;
    // Rounds down, with the product in 128 bits so that large extents do not overflow. Shrinking m
    // = 10 to n = 4 gives the begins 0, 2, 5 and 7.
    int64_t begin(int64_t i) const {
        int64_t j = flip ? n - 1 - i : i;
        return int64_t(__int128(j) * m / n);
    }
    // A block has at least one pixel, so enlarging repeats pixels: for m = 2, n = 4 and i = 0 the
    // quotient 1 * 2 / 4 is 0 and gets raised to 1.
    int64_t end(int64_t i) const {
        int64_t j = flip ? n - 1 - i : i;
        return std::max<int64_t>(int64_t(__int128(j + 1) * m / n), begin(i) + 1);
    }
};

// Adding half the count rounds to nearest: a sum of 3 over 2 pixels gives (3 + 1) / 2 = 2. The
// count must not be 0, which halftone ensures by having at least one held row and one column.
uint32_t average(uint64_t r, uint64_t g, uint64_t b, uint64_t count) {
    auto avg = [&](uint64_t sum) { return uint32_t((sum + count / 2) / count); };
    return kAlpha | (avg(r) << 16) | (avg(g) << 8) | avg(b);
}

// Builds the source row of one destination row: the source rows of its
// block merged, then each destination column's block merged.
class Stretcher {
  public:
    // seg_ spans the source columns of all blocks, while out_ has one pixel per destination
    // column. tmp_ stays empty for HALFTONE, which gathers its rows in sums_.
    Stretcher(RowSource& src, int mode, bool mono, bool identityX, Columns columns)
        : src_(src),
          mode_(mode),
          mono_(mono),
          identityX_(identityX),
          cols_(std::move(columns)),
          segX_(cols_.first),
          xb_(cols_.begin),
          xe_(cols_.end),
          seg_(size_t(cols_.last - cols_.first)),
          tmp_(mode == HALFTONE ? 0 : seg_.size()),
          out_(cols_.size()) {}

    // Null when no row of [y0, y1) is there. A row that has to be made is
    // made in `target` when given (the destination itself, for a copy).
    const uint32_t* row(int y0, int y1, uint32_t* target) {
        // When enlarging, neighbouring destination rows can share a block, and the row already
        // built serves again. last_ may then point at an earlier destination row that was made in
        // place.
        if (y0 == y0_ && y1 == y1_) return last_;
        y0_ = y0;
        y1_ = y1;
        last_ = build(y0, y1, target != nullptr ? target : out_.data());
        return last_;
    }

  private:
    const uint32_t* build(int y0, int y1, uint32_t* out) {
        int first = y0;
        while (first < y1 && !src_.hasRow(first)) ++first;
        if (first == y1) return nullptr;
        const int n = int(seg_.size());
        // COLORONCOLOR keeps the first held row of the block and drops the others.
        bool single = mode_ == COLORONCOLOR || first + 1 == y1;
        if (single && identityX_) {
            if (const uint32_t* d = src_.direct(first, segX_)) return d;
            src_.fetch(first, segX_, n, out);
            return out;
        }
        if (mode_ == HALFTONE) return halftone(first, y1, out);
        if (src_.merge(first, y1, mode_, cols_, out)) return out;
        src_.fetch(first, segX_, n, seg_.data());
        for (int y = first + 1; !single && y < y1; ++y) {
            if (!src_.hasRow(y)) continue;
            src_.fetch(y, segX_, n, tmp_.data());
            // Leaving alpha aside, AND keeps dark pixels and OR keeps light ones: 0xFF0000 with
            // 0x00FF00 gives 0x000000 here and 0xFFFF00 in the other branch.
            if (mode_ == BLACKONWHITE) {
                for (int k = 0; k < n; ++k) seg_[k] &= tmp_[k];
            } else {
                for (int k = 0; k < n; ++k) seg_[k] |= tmp_[k];
            }
        }
        // The result can lie outside `out`, so the caller has to use the returned pointer even
        // when it gave a target.
        if (identityX_) return seg_.data();
        for (size_t k = 0; k < out_.size(); ++k) {
            const uint32_t* s = seg_.data() + (xb_[k] - segX_);
            uint32_t v = s[0];
            const int len = xe_[k] - xb_[k];
            if (mode_ == BLACKONWHITE) {
                for (int i = 1; i < len; ++i) v &= s[i];
            } else if (mode_ == WHITEONBLACK) {
                for (int i = 1; i < len; ++i) v |= s[i];
            }
            out[k] = v;
        }
        return out;
    }

    // Sums each channel per source column first and then adds up the columns of each block, so a
    // source row is fetched once for all destination columns.
    const uint32_t* halftone(int first, int y1, uint32_t* out) {
        const int n = int(seg_.size());
        // A 32-bit sum has room for 16843009 rows of the largest channel value, 255.
        sums_.assign(size_t(n) * 3, 0);
        uint64_t rows = 0;
        for (int y = first; y < y1; ++y) {
            if (!src_.hasRow(y)) continue;
            src_.fetch(y, segX_, n, seg_.data());
            for (int k = 0; k < n; ++k) {
                sums_[3 * k] += (seg_[k] >> 16) & 0xFF;
                sums_[3 * k + 1] += (seg_[k] >> 8) & 0xFF;
                sums_[3 * k + 2] += seg_[k] & 0xFF;
            }
            ++rows;
        }
        for (size_t k = 0; k < out_.size(); ++k) {
            uint64_t r = 0, g = 0, b = 0;
            for (int x = xb_[k]; x < xe_[k]; ++x) {
                const uint32_t* s = &sums_[3 * size_t(x - segX_)];
                r += s[0];
                g += s[1];
                b += s[2];
            }
            // Only rows that were fetched count in the divisor; counting the missing ones would
            // darken the average.
            uint32_t v = average(r, g, b, rows * uint64_t(xe_[k] - xb_[k]));
            out[k] = mono_ ? toMono(v) : v;
        }
        return out;
    }

    RowSource& src_;
    int mode_;
    bool mono_;
    bool identityX_;
    Columns cols_;
    int segX_;
    // These refer into cols_, which is declared earlier and therefore filled before them; a copied
    // Stretcher would still refer to the first one's columns.
    const std::vector<int>& xb_;
    const std::vector<int>& xe_;
    std::vector<uint32_t> seg_, tmp_, out_;
    std::vector<uint32_t> sums_;
    // Requested rows start at 0 or above, so -1 keeps the first request from matching the cache.
    int y0_ = -1, y1_ = -1;
    const uint32_t* last_ = nullptr;
};

}  // namespace

namespace {

// d := f(p, s, d) on the pixels m marks (all when m is null).
void combine(uint8_t f, uint32_t* d, const uint32_t* s, const uint32_t* p, const uint8_t* m,
             size_t n, std::vector<uint32_t>& scratch) {
    if (m == nullptr) {
        ropRow(f, d, s, p, n);
        return;
    }
    // The operation runs on a copy of the destination, and only marked pixels are written back.
    // The buffer belongs to the caller, so its memory serves run after run.
    scratch.assign(d, d + n);
    ropRow(f, scratch.data(), s, p, n);
    for (size_t i = 0; i < n; ++i)
        if (m[i]) d[i] = scratch[i];
}

}  // namespace

void transfer(Surface& surface, const Visible& visible, Box dst, RowSource* src, Box srcBox,
              uint8_t f, int stretchMode, const PatternTile* pattern) {
    // Dropping an unused source here also skips the test of its box, so a pure fill draws even
    // with an empty source box.
    if (!ropUsesSource(f)) src = nullptr;
    if (!ropUsesPattern(f)) pattern = nullptr;
    if (pattern != nullptr && pattern->none) return;
    bool flipX = false, flipY = false;
    if (src != nullptr) {
        // Only differing signs mirror, as two negative extents cancel out. The signs must be read
        // before normalize removes them.
        flipX = (dst.w < 0) != (srcBox.w < 0);
        flipY = (dst.h < 0) != (srcBox.h < 0);
        normalize(srcBox.x, srcBox.w);
        normalize(srcBox.y, srcBox.h);
        // An empty destination is caught by the range test further down, so AxisMap does not
        // divide by zero.
        if (srcBox.w == 0 || srcBox.h == 0) return;
    }
    normalize(dst.x, dst.w);
    normalize(dst.y, dst.h);
    const QRect area = visible.box() & surface.bounds();
    int64_t x0 = std::max<int64_t>(dst.x, area.left());
    // QRect's right() and bottom() name the last pixel inside, so 1 is added for an exclusive end.
    int64_t x1 = std::min<int64_t>(dst.x + dst.w, int64_t(area.right()) + 1);
    int64_t y0 = std::max<int64_t>(dst.y, area.top());
    int64_t y1 = std::min<int64_t>(dst.y + dst.h, int64_t(area.bottom()) + 1);
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<uint32_t> scratch;
    std::optional<PatternRows> pat;
    if (pattern != nullptr) pat.emplace(*pattern);
    // The visible runs of row y within [a, b), each given to put(x, n).
    auto eachRun = [&](int64_t y, int64_t a, int64_t b, auto&& put) {
        for (const Visible::Run& r : visible.row(int(y))) {
            const int64_t u = std::max<int64_t>(a, r.x0), v = std::min<int64_t>(b, r.x1);
            if (u < v) put(int(u), size_t(v - u));
        }
    };

    if (src == nullptr) {
        for (int64_t y = y0; y < y1; ++y) {
            eachRun(y, x0, x1, [&](int x, size_t n) {
                const uint32_t* p = pat ? pat->pixels(int(y), x, int(n)) : nullptr;
                const uint8_t* m = pat ? pat->mask(int(y), x, int(n)) : nullptr;
                combine(f, surface.row(int(y)) + x, nullptr, p, m, n, scratch);
            });
        }
        return;
    }

    // Source columns of every visible destination column; only those whose
    // block starts inside the source are drawn (a run, the map being
    // monotone).
    const AxisMap mx{dst.w, srcBox.w, flipX}, my{dst.h, srcBox.h, flipY};
    const int64_t sw = src->width(), sh = src->height();
    Columns cols;
    int64_t first = -1;
    for (int64_t c = x0; c < x1; ++c) {
        // With srcBox.x = -2 and no stretching, the first two destination columns are passed over
        // and the third takes source column 0.
        int64_t a = srcBox.x + mx.begin(c - dst.x);
        if (a < 0 || a >= sw) {
            if (first >= 0) break;
            continue;
        }
        if (first < 0) first = c;
        cols.begin.push_back(int(a));
        // A block reaching past the source's edge is cut there and still keeps a column, because a
        // < sw.
        cols.end.push_back(int(std::min<int64_t>(srcBox.x + mx.end(c - dst.x), sw)));
    }
    if (first < 0) return;
    x0 = first;
    const size_t n = cols.size();
    x1 = x0 + int64_t(n);
    cols.first = *std::min_element(cols.begin.begin(), cols.begin.end());
    cols.last = *std::max_element(cols.end.begin(), cols.end.end());
    cols.step = cols.end[0] - cols.begin[0];
    // Looks for equal blocks lying back to back: halving gives [0, 2), [2, 4), [4, 6) and a step
    // of 2. Uneven blocks, or two or more mirrored columns, reset it to 0.
    for (size_t k = 0; k < n && cols.step != 0; ++k) {
        if (cols.begin[k] != cols.first + int(k) * cols.step ||
            cols.end[k] != cols.begin[k] + cols.step)
            cols.step = 0;
    }
    const bool identityX = !flipX && dst.w == srcBox.w;
    // cols is moved away here, so n, x0 and x1 had to be taken from it before.
    Stretcher stretch(*src, stretchMode, surface.monochrome, identityX, std::move(cols));
    for (int64_t y = y0; y < y1; ++y) {
        int64_t a = srcBox.y + my.begin(y - dst.y);
        if (a < 0 || a >= sh) continue;
        const std::span<const Visible::Run> runs = visible.row(int(y));
        if (runs.empty()) continue;
        int64_t b = std::min<int64_t>(srcBox.y + my.end(y - dst.y), sh);
        uint32_t* d = surface.row(int(y)) + x0;
        // A plain copy onto one run that covers the row is made in place.
        const bool whole = runs.size() == 1 && runs[0].x0 <= x0 && runs[0].x1 >= x1;
        // Other operations still need the old destination pixels, and with several runs a row
        // built in place would overwrite the hidden pixels between them.
        const uint32_t* s = stretch.row(int(a), int(b), f == kCopy && whole ? d : nullptr);
        if (s == nullptr) continue;
        eachRun(y, x0, x1, [&](int x, size_t len) {
            // s and d both start at destination column x0, while runs count from the surface's
            // left edge.
            const size_t k = size_t(x - x0);
            const uint32_t* p = pat ? pat->pixels(int(y), x, int(len)) : nullptr;
            const uint8_t* m = pat ? pat->mask(int(y), x, int(len)) : nullptr;
            combine(f, d + k, s + k, p, m, len, scratch);
        });
    }
}

}  // namespace win::gdi
