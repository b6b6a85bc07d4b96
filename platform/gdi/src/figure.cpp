// Lines and shapes painted with a DC's pen and brush.
#include "figure.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace win::gdi {

namespace {

// Runs of consecutive pixels of one row and kind, as a line walk yields
// them, handed on as spans.
template <class F>
class RunSink {
  public:
    explicit RunSink(F&& flush) : flush_(flush) {}
    // Hands on the last run, which no further pixel would push out. Whatever the callback refers
    // to must still exist at this point.
    ~RunSink() { done(); }
    void add(int x, int y, uint8_t kind) {
        // A walk may go left or right, so a run grows at either end: [5, 8) takes 8 or 4. A pixel
        // already inside, such as 6, starts a new run and is therefore painted again.
        if (n_ > 0 && y == y_ && kind == kind_ && (x == x1_ || x == x0_ - 1)) {
            x0_ = std::min(x0_, x);
            x1_ = std::max(x1_, x + 1);
            return;
        }
        done();
        x0_ = x;
        x1_ = x + 1;
        y_ = y;
        kind_ = kind;
        n_ = 1;
    }
    void done() {
        if (n_ > 0) flush_(y_, x0_, x1_, kind_);
        n_ = 0;
    }

  private:
    F flush_;
    int x0_ = 0, x1_ = 0, y_ = 0, n_ = 0;
    uint8_t kind_ = 0;
};

// Marks of the pixels of a box, each row followed by a stop that equals no
// marks, so that runs are found eight cells at a time to their very end.
class Marks {
  public:
    explicit Marks(const QRect& box)
        : box_(box), stride_(size_t(box.width()) + 8), cells_(stride_ * size_t(box.height())) {
        // Writes eight stop bytes behind each row; the other cells start at zero, meaning
        // unmarked.
        for (size_t at = size_t(box.width()); at < cells_.size(); at += stride_)
            std::memset(&cells_[at], kStop, 8);
    }
    void mark(int x, int y, uint8_t m) {
        if (x >= box_.left() && x <= box_.right() && y >= box_.top() && y <= box_.bottom()) {
            cells_[index(x, y)] |= m;
            blank_ = false;
        }
    }
    void markSpan(int y, int x0, int x1, uint8_t m) {
        if (y < box_.top() || y > box_.bottom()) return;
        x0 = std::max(x0, box_.left());
        // QRect's right() is the last column inside, while x1 is one past the end, hence the added
        // one.
        x1 = std::min(x1, box_.right() + 1);
        if (x0 >= x1) return;
        uint8_t* cell = &cells_[index(x0, y)];
        // On empty cells storing equals combining, and is faster. blank_ is left set here so that
        // the whole first scan benefits; that works because its spans do not overlap, and scan()
        // clears it afterwards.
        if (blank_) {  // nothing marked yet
            std::memset(cell, m, size_t(x1 - x0));
            return;
        }
        for (int i = 0, n = x1 - x0; i < n; ++i) cell[i] |= m;
    }
    // Marks the interior of polygons.
    void scan(const Polygons& polys, int rule, uint8_t m) {
        // The spans of one scan are apart, each row's once.
        eachSpan(polys, rule, box_.left(), box_.top(), box_.right() + 1, box_.bottom() + 1,
                 [&](int y, int x0, int x1) { markSpan(y, x0, x1, m); });
        blank_ = false;
    }
    // Runs of equal marks of each row: f(y, x0, x1, marks).
    template <class F>
    void runs(F&& f) const {
        for (int y = box_.top(); y <= box_.bottom(); ++y) {
            const uint8_t* row = &cells_[index(box_.left(), y)];
            const int w = box_.width();
            for (int i = 0; i < w;) {
                const int j = runEnd(row, i);
                // Unmarked runs are skipped, so the callback sees nonzero marks only.
                if (row[i] != 0) f(y, box_.left() + i, box_.left() + j, row[i]);
                i = j;
            }
        }
    }
    const QRect& box() const { return box_; }

  private:
    static constexpr uint8_t kStop = 0x80;
    // The end of the run of marks equal to row[i], eight at a time; the
    // row's stop ends the last.
    static int runEnd(const uint8_t* row, int i) {
        // In little-endian order the lowest byte of the word is the first cell, so the count of
        // trailing zero bits leads to the first cell that differs.
        static_assert(std::endian::native == std::endian::little);
        // Repeats the mark in all eight bytes. For cells 1 1 1 4 and i = 0, the load starts at
        // cell 1 and differs first at bit 16, so the run ends at 1 + 16 / 8 = 3.
        const uint64_t all = 0x0101010101010101ull * row[i];
        for (int j = i + 1;; j += 8) {
            uint64_t word;
            // A load starts at the row's stop at the latest, so the eight stop bytes are enough to
            // keep it within the row's stride.
            std::memcpy(&word, row + j, 8);
            if (const uint64_t differ = word ^ all; differ != 0)
                return j + std::countr_zero(differ) / 8;
        }
    }
    size_t index(int x, int y) const {
        return size_t(y - box_.top()) * stride_ + size_t(x - box_.left());
    }
    // The constructor computes the stride from the box and the cell count from the stride, so
    // these members must keep their order.
    QRect box_;
    size_t stride_;
    std::vector<uint8_t> cells_;
    bool blank_ = true;
};

}  // namespace

// Members are initialised in the order the class declares them. cosmetic() reads width_, so that
// must come before dashes_, and each tile must come before the rows built on it. Without a pen the
// width is 1 and the outline is invisible.
Figure::Figure(Dc& dc)
    : dc_(dc),
      visible_(dc),
      painter_(*dc.surface, visible_),
      f_(rop2Function(dc.rop2)),
      penVisible_(dc.pen != nullptr && dc.pen->logPen.lopnStyle != PS_NULL),
      insideFrame_(dc.pen != nullptr && dc.pen->logPen.lopnStyle == PS_INSIDEFRAME),
      width_(dc.pen != nullptr ? deviceWidth(dc.mapping, dc.pen->logPen.lopnWidth.x) : 1),
      dashes_(cosmetic() && dc.pen != nullptr ? dashesOf(dc.pen->logPen.lopnStyle) : Dashes{}),
      penTile_(solidTile(devicePixel(dc, dc.pen != nullptr ? dc.pen->logPen.lopnColor : 0))),
      gapTile_(solidTile(devicePixel(dc, dc.bkColour))),
      pen_(penTile_),
      gap_(gapTile_) {
    if (!penVisible_ || (cosmetic() && dashes_.period == 0)) {
        arcWindow_ = visible_.box();
    } else if (!cosmetic() && dc.lineStyle.join == 1 && dc.lineStyle.cap != 2) {
        // Round joins and round or flat caps keep within half the width of
        // the centre line.
        if (width_ < 1 << 20) {
            // The width limit above keeps the reach at 1048579 at most, so widening the box stays
            // far from the range of int. Wider pens get no window.
            const int reach = width_ + 4;
            arcWindow_ = visible_.box().adjusted(-reach, -reach, reach, reach);
        }
    }
}

PatternRows& Figure::brush() {
    if (!brush_) {
        // The tile is stored in a member first because the rows are built on it and used for as
        // long as the figure lives.
        brushTile_ = brushTile(dc_);
        brush_.emplace(brushTile_);
    }
    return *brush_;
}

PatternRows* Figure::inkOf(uint8_t m) {
    // The order decides who wins a pixel with several marks: fill and dash together, 1 | 4 = 5,
    // take the pen. A null result leaves the pixel as it is.
    if (m & kDash) return &pen_;
    // The fill never reaches the outline's gaps.
    if (m & kGap) return dc_.bkMode == OPAQUE ? &gap_ : nullptr;
    if (m & kFill) return &brush();
    return nullptr;
}

void Figure::lines(const std::vector<POINT>& points, bool closed) {
    if (!penVisible_ || points.size() < 2 || visible_.isEmpty()) return;
    const size_t n = points.size();
    if (!cosmetic()) {
        std::vector<PointF> centre;
        centre.reserve(n);
        // Half a pixel is added because the stroke is built around pixel centres, not their
        // corners.
        for (const POINT& p : points) centre.push_back({p.x + 0.5, p.y + 0.5});
        const Polygons outline = strokeOutline(centre, closed, width_, dc_.lineStyle);
        const QRect& box = visible_.box();
        // WINDING keeps the places where the stroke overlaps itself filled. All segments form one
        // outline here, so crossings are not painted twice as they are with one-pixel pens.
        eachSpan(outline, WINDING, box.left(), box.top(), box.right() + 1, box.bottom() + 1,
                 [&](int y, int x0, int x1) { painter_.span(y, x0, x1, pen_, f_); });
        return;
    }
    RunSink sink([&](int y, int x0, int x1, uint8_t kind) {
        if (PatternRows* ink = inkOf(kind)) painter_.span(y, x0, x1, *ink, f_);
    });
    const QRect& box = visible_.box();
    // Kept outside the loop so that the dash pattern carries on from one segment to the next.
    int64_t step = 0;
    // Three points give two segments when open and three when closed, the modulo leading the last
    // one back to point 0. Unlike shape(), this plots no extra pixel at the end of an open line.
    for (size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
        walkLine(points[i], points[(i + 1) % n], box, dashes_, step,
                 [&](int x, int y, bool dash) { sink.add(x, y, dash ? kDash : kGap); });
    }
}

void Figure::shape(const Polygons& outlines, bool closed, const Polygons* fill, int rule,
                   bool outlineAsFill) {
    // Everything is first marked in a buffer and painted from it at the end. Painting outline and
    // fill directly would touch shared pixels twice, which shows in mix modes that depend on what
    // is already there.
    if (visible_.isEmpty()) return;
    const bool pen = penVisible_;
    QRect box;
    if (fill != nullptr)
        for (const std::vector<PointF>& poly : *fill) box |= boundsOf(poly, 1);
    for (const std::vector<PointF>& line : outlines)
        box |= boundsOf(line, pen ? width_ / 2.0 + 2 : 2);
    // Clipping to the visible box also bounds the size of the mark buffer, however large the shape
    // is.
    box &= visible_.box();
    if (box.isEmpty()) return;
    Marks marks(box);
    // The fill goes first, while the buffer is still blank and spans can be stored directly. A
    // brush that paints nothing leaves no marks.
    if (fill != nullptr && !brush().tile().none) marks.scan(*fill, rule, kFill);
    for (const std::vector<PointF>& line : outlines) {
        if (pen && !cosmetic()) {
            const Polygons stroke = strokeOutline(line, closed, width_, dc_.lineStyle);
            marks.scan(stroke, WINDING, kDash);
            continue;
        }
        if (!pen && !outlineAsFill) continue;
        std::vector<POINT> pixels;
        pixels.reserve(line.size());
        for (const PointF& p : line) {
            const POINT q = pixelOf(p);
            // Points that fall on the same pixel as the one before are dropped, so the walk below
            // gets no segments of zero length.
            if (pixels.empty() || q.x != pixels.back().x || q.y != pixels.back().y)
                pixels.push_back(q);
        }
        // The loop below closes the outline itself, so a repeated first point at the end would add
        // an empty segment.
        if (closed && pixels.size() > 1 && pixels.front().x == pixels.back().x &&
            pixels.front().y == pixels.back().y)
            pixels.pop_back();
        const size_t n = pixels.size();
        const Dashes dashes = pen ? dashes_ : Dashes{};
        int64_t step = 0;
        auto plot = [&](int x, int y, bool dash) {
            // Without a pen the outline is marked as fill, whatever the dash state, and merges
            // with the interior into the same brush runs.
            marks.mark(x, y, !pen ? kFill : dash ? kDash : kGap);
        };
        // An outline that shrinks to a single pixel has no segment to walk but must still show.
        if (n == 1) plot(pixels[0].x, pixels[0].y, true);
        for (size_t i = 0; n > 1 && i + 1 < n + (closed ? 1 : 0); ++i)
            walkLine(pixels[i], pixels[(i + 1) % n], box, dashes, step, plot);
        // An open outline ends on its last pixel.
        if (!closed && n > 1) plot(pixels[n - 1].x, pixels[n - 1].y, dashes.dash(step));
    }
    marks.runs([&](int y, int x0, int x1, uint8_t m) {
        if (PatternRows* ink = inkOf(m)) painter_.span(y, x0, x1, *ink, f_);
    });
}

void Figure::fillRect(int x0, int y0, int x1, int y1) {
    painter_.rect(x0, y0, x1, y1, brush(), f_);
}

void Figure::frameRect(int x0, int y0, int x1, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    if (!penVisible_) {
        painter_.rect(x0, y0, x1, y1, brush(), f_);
        return;
    }
    // Top and bottom rows take the corners and the sides run between them, so no pixel is painted
    // twice. A box 4 wide and 3 high gets two full rows, one pixel at each side and two brush
    // pixels inside.
    painter_.rect(x0, y0, x1, y0 + 1, pen_, f_);
    // The differences are taken in 64 bits because edges far apart would overflow int. A box one
    // row high has its top row only.
    if (int64_t(y1) - y0 > 1) painter_.rect(x0, y1 - 1, x1, y1, pen_, f_);
    if (int64_t(y1) - y0 > 2) {
        painter_.rect(x0, y0 + 1, x0 + 1, y1 - 1, pen_, f_);
        if (int64_t(x1) - x0 > 1) painter_.rect(x1 - 1, y0 + 1, x1, y1 - 1, pen_, f_);
        if (int64_t(x1) - x0 > 2) painter_.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, brush(), f_);
    }
}

}  // namespace win::gdi
