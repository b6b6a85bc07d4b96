// The region object: its record, copies, drawing and transform, and the
// scan conversion of device polygons into bands.
#include "core/objects/region.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "render/port/drawport.h"

namespace dsq {

namespace {

// A band record without its x values: u16 n, i32 top, i32 bottom.
constexpr uint64_t kBandHead = 10;

// Saturates instead of wrapping: 40000 device units at a step of 1.0 (65536) make 2621440000,
// which becomes 2147483647.
int32_t clampToI32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

void freeAll(std::vector<RegionBand*>& bands) {
    for (RegionBand* b : bands) FreeRegionBand(b);
    bands.clear();
}

// Owns bands while they are built.
struct BandList {
    // Frees the bands if reading fails midway. After a successful SetBands the list is empty and
    // nothing is freed.
    ~BandList() { freeAll(bands); }
    std::vector<RegionBand*> bands;
};

}  // namespace

// Header and x values share one allocation, the values straight behind the header, so count is
// fixed for the band's life. The values start at zero. The result goes back through
// FreeRegionBand.
RegionBand* NewRegionBand(uint32_t count, int32_t top, int32_t bottom) {
    void* block = ::operator new (sizeof(RegionBand) + size_t{count} * sizeof(int32_t));
    auto* band = new (block) RegionBand{count, top, bottom};
    if (count != 0) std::memset(band->X(), 0, size_t{count} * sizeof(int32_t));
    return band;
}

RegionBand* CopyRegionBand(const RegionBand& band) {
    RegionBand* copy = NewRegionBand(band.count, band.top, band.bottom);
    if (band.count != 0) std::memcpy(copy->X(), band.X(), size_t{band.count} * sizeof(int32_t));
    return copy;
}

// Only for bands from NewRegionBand or CopyRegionBand. A band laid out inside a region's block_ is
// not an allocation of its own and must never come here.
void FreeRegionBand(RegionBand* band) {
    ::operator delete(band);
}

RegionObjectC::RegionObjectC() {
    classTag = kTagRegion;
}

RegionObjectC::RegionObjectC(const Box& bounds, std::span<const RegionBand* const> bands)
    : bounds_(bounds) {
    classTag = kTagRegion;
    bands_.reserve(bands.size());
    for (const RegionBand* b : bands) bands_.push_back(CopyRegionBand(*b));
}

// Each band gets its own allocation even if the source keeps its bands in one block. The copy has
// no block_, so its bands are freed one by one.
RegionObjectC::RegionObjectC(const RegionObjectC& other)
    : ContentObjectI(other), bounds_(other.bounds_) {
    bands_.reserve(other.bands_.size());
    for (const RegionBand* b : other.bands_) bands_.push_back(CopyRegionBand(*b));
}

RegionObjectC::~RegionObjectC() {
    freeBands();
}

// block_ tells who owns the bands: when set, the pointers all lie inside it and are merely
// forgotten; when null, each is freed alone. A region must not mix the two kinds.
void RegionObjectC::freeBands() {
    if (block_ != nullptr) {
        bands_.clear();
        block_.reset();
    } else {
        freeAll(bands_);
    }
}

// Takes over bands that were allocated singly. They must not be the ones this region already
// holds, since those are freed first.
void RegionObjectC::SetBands(const Box& bounds, std::vector<RegionBand*>&& bands) {
    freeBands();
    bands_ = std::move(bands);
    // A moved-from vector has no promised content; clearing it keeps the caller, BandList for one,
    // from freeing bands that now belong here.
    bands.clear();
    bounds_ = bounds;
}

// The pointers in bands must point into block. Moving the unique_ptr does not move the memory, so
// they stay valid.
void RegionObjectC::SetBandBlock(const Box& bounds, std::unique_ptr<uint32_t[]> block,
                                 std::vector<RegionBand*>&& bands) {
    freeBands();
    bands_ = std::move(bands);
    bands.clear();
    block_ = std::move(block);
    bounds_ = bounds;
}

// Builds the bands aside and swaps them in at the end, so a record that fails midway leaves the
// region as it was.
void RegionObjectC::Read(InputStreamI& stream) {
    uint32_t box[4] = {0, 0, 0, 0};
    for (uint32_t& v : box) ReadU32(stream, v);
    uint16_t count = 0;
    ReadU16(stream, count);
    RequireBytes(stream, kBandHead * count);
    BandList read;
    read.bands.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t n = 0;
        uint32_t top = 0, bottom = 0;
        ReadU16(stream, n);
        ReadU32(stream, top);
        ReadU32(stream, bottom);
        RequireBytes(stream, uint64_t{n} * 4);
        RegionBand* band =
            NewRegionBand(n, static_cast<int32_t>(top), static_cast<int32_t>(bottom));
        // Listed before its values are read, so that a short read frees this band along with the
        // others.
        read.bands.push_back(band);
        const uint32_t bytes = uint32_t{n} * 4;
        if (n != 0 && ReadBytes(stream, band->X(), bytes) != bytes) ThrowInvalidFile();
    }
    SetBands({static_cast<Fixed>(box[0]), static_cast<Fixed>(box[1]), static_cast<Fixed>(box[2]),
              static_cast<Fixed>(box[3])},
             std::move(read.bands));
}

void RegionObjectC::Write(OutputStreamI& stream) {
    for (Fixed v : {bounds_.x, bounds_.y, bounds_.width, bounds_.height}) {
        WriteU32(stream, static_cast<uint32_t>(v));
    }
    // The record counts in 16 bits: a region beyond them (a turned one can
    // be) keeps its first bands and whole on/off pairs, so what is written
    // reads back.
    const size_t bands = std::min<size_t>(bands_.size(), 0xFFFF);
    WriteU16(stream, static_cast<uint16_t>(bands));
    for (size_t i = 0; i < bands; ++i) {
        const RegionBand* b = bands_[i];
        // An oversized count drops to the even 0xFFFE: 70000 values are cut to 65534, or 32767
        // whole pairs.
        const uint32_t n = b->count <= 0xFFFF ? b->count : 0xFFFE;
        WriteU16(stream, static_cast<uint16_t>(n));
        WriteU32(stream, static_cast<uint32_t>(b->top));
        WriteU32(stream, static_cast<uint32_t>(b->bottom));
        if (n != 0) WriteBytes(stream, b->X(), n * 4);
    }
}

// Compares the stored form, not the covered area: one band for rows 0 to 2 differs from two bands
// of one row each. How the bands were allocated makes no difference.
bool RegionObjectC::IsEqual(const ObjectC& other) const {
    const auto* region = dynamic_cast<const RegionObjectC*>(&other);
    if (region == nullptr || region->bounds_ != bounds_ || region->bands_.size() != bands_.size()) {
        return false;
    }
    for (size_t i = 0; i < bands_.size(); ++i) {
        const RegionBand& a = *bands_[i];
        const RegionBand& b = *region->bands_[i];
        if (a.count != b.count || a.top != b.top || a.bottom != b.bottom ||
            std::memcmp(a.X(), b.X(), size_t{a.count} * sizeof(int32_t)) != 0) {
            return false;
        }
    }
    return true;
}

ObjectC* RegionObjectC::Clone() const {
    return new RegionObjectC(*this);
}

void RegionObjectC::Draw(DrawPortI& port) {
    port.PaintRegion(*this, &bounds_);
}

// Turns the bands into outlines, maps those as a path and scans the path again, because a turned
// region no longer fits its old bands. The region is replaced only at the end; a zero grid step or
// a failed conversion leaves it unchanged.
void RegionObjectC::Transform(const TransformC& transform) {
    const GridSteps unit = PageGridSteps(owner);
    if (unit.x == 0 || unit.y == 0) return;
    const PagePlacement placement{0, 0, unit.x, unit.y, kFixedOne};
    RegionOutlinerC outliner(placement, BandSpan());
    PathObjectC path;
    const int32_t outlines = outliner.CountOutlines();
    for (int32_t i = 0; i < outlines; ++i) {
        int32_t k = 0;
        std::unique_ptr<Point[]> contour = outliner.GetOutline(i, k, true);
        if (contour == nullptr || k <= 0) continue;
        for (int32_t j = 0; j < k; ++j) {
            Point& p = contour[static_cast<size_t>(j)];
            // Outline points come in device units and are scaled to page units before the
            // transform: 10 at a step of 1.0 becomes 655360.
            p = {clampToI32(int64_t{p.x} * unit.x), clampToI32(int64_t{p.y} * unit.y)};
            Point mapped;
            transform.TransformPoint(p, mapped);
            p = mapped;
        }
        path.AddSegment(new PolylineSegmentC(k, contour.get()));
        // The break keeps AddSegment from joining the next outline to this one where they meet.
        path.AddSegment(new SubpathBreakC);
    }
    // The outlines do not overlap: either rule gives the same bands.
    std::unique_ptr<RegionObjectC> rebuilt(path.ToRegion(1, kFillWinding, placement));
    // Null also comes back when no outline was added, as the path then yields no polygons.
    if (rebuilt == nullptr) return;
    // Device units of the placement back to page units.
    for (RegionBand* b : rebuilt->bands_) {
        b->top = clampToI32(int64_t{b->top} * unit.y);
        b->bottom = clampToI32(int64_t{b->bottom} * unit.y);
        int32_t* x = b->X();
        for (uint32_t j = 0; j < b->count; ++j) x[j] = clampToI32(int64_t{x[j]} * unit.x);
    }
    const Box& r = rebuilt->bounds_;
    const Box bounds{clampToI32(int64_t{r.x} * unit.x), clampToI32(int64_t{r.y} * unit.y),
                     clampToI32(int64_t{r.width} * unit.x), clampToI32(int64_t{r.height} * unit.y)};
    std::vector<RegionBand*> taken = std::move(rebuilt->bands_);
    // Emptied so that the destructor of rebuilt does not free bands this region takes over.
    rebuilt->bands_.clear();
    // Both kinds occur: a lone rectangle comes from ToRegion as a single allocated band, a scanned
    // shape as one block. The block has to travel with its bands.
    if (rebuilt->block_ != nullptr) {
        SetBandBlock(bounds, std::move(rebuilt->block_), std::move(taken));
    } else {
        SetBands(bounds, std::move(taken));
    }
}

// Walks the rows from top to bottom with a list of the edges crossing the current row, sorted by
// Less, and records the x values where filling starts and stops. Each row with spans becomes a
// band one row high. Null means no polygons or too many rows; polygons that cover nothing give a
// region without bands. The caller owns the result.
RegionObjectC* ScanConvertPolygons(const DevicePolygonList& polygons, int32_t fillRule) {
    if (polygons.empty()) return nullptr;
    int64_t minY = std::numeric_limits<int64_t>::max();
    int64_t maxY = std::numeric_limits<int64_t>::min();
    size_t pointCount = 0;
    for (const std::vector<Point>& polygon : polygons) {
        for (const Point& p : polygon) {
            minY = std::min<int64_t>(minY, p.y);
            maxY = std::max<int64_t>(maxY, p.y);
        }
        pointCount += polygon.size() + 1;
    }
    auto region = std::make_unique<RegionObjectC>();
    // Each polygon added one to the count, so equality means there is not a single point. This
    // must precede the row test, whose subtraction would overflow on the untouched start values.
    if (pointCount == polygons.size()) return region.release();
    if (maxY - minY + 1 > kScanRowLimit) return nullptr;

    // The edge table: every edge with its top row, then ordered by top row
    // and IsLess; an edge goes before earlier ones it equals.
    struct Entry {
        int64_t row;
        int64_t order;
        EdgeRecordC edge;
    };
    // Scratch of the calls on this thread, kept for the next.
    thread_local std::vector<Entry> table;
    thread_local std::vector<EdgeRecordC> active, merged, fresh;
    table.clear();
    active.clear();
    for (const std::vector<Point>& polygon : polygons) {
        const size_t n = polygon.size();
        if (n == 0) continue;
        const bool closed = polygon.front() == polygon.back();
        // A square given as 5 points with the first repeated and one given as 4 points both yield
        // 4 edges; the second gets its closing edge from the wrap to index 0. A single point
        // yields none.
        const size_t edges = closed ? n - 1 : n;
        for (size_t i = 0; i < edges; ++i) {
            const Point& a = polygon[i];
            const Point& b = polygon[i + 1 < n ? i + 1 : 0];
            // Horizontal edges cross no row, and their dy of 0 would be a divisor below.
            if (a.y == b.y) continue;
            const bool down = b.y > a.y;
            const Point& top = down ? a : b;
            const Point& other = down ? b : a;
            EdgeRecordC e;
            e.startX = e.currentX = top.x;
            e.dx = int64_t{other.x} - top.x;
            e.dy = int64_t{other.y} - top.y;
            // Exclusive: an edge from y 5 to y 8 is active on rows 5, 6 and 7, so edges meeting at
            // a point do not both count there.
            e.endRow = other.y;
            e.direction = down ? 1 : 0;
            const int64_t magnitude = e.dx < 0 ? -e.dx : e.dx;
            e.stepSign = e.dx < 0 ? -1 : 1;
            // Splits the slope into whole steps and a rest, with the division done on the
            // magnitude. For dx -7 and dy 3 the step is -2 and the remainder 1: three rows of 2
            // plus 1 make 7.
            e.step = e.stepSign * (magnitude / e.dy);
            e.remainder = magnitude % e.dy;
            // The order falls with every entry (0, -1, -2), so among equal edges the sort puts the
            // later one first.
            table.push_back({int64_t{top.y} - minY, -static_cast<int64_t>(table.size()), e});
        }
    }
    std::sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) {
        if (a.row != b.row) return a.row < b.row;
        if (a.edge.Less(b.edge)) return true;
        if (b.edge.Less(a.edge)) return false;
        return a.order < b.order;
    });

    // Rows with spans: their y and x values, gathered and then laid out as
    // one block of bands.
    struct Row {
        int64_t y;
        size_t first;
        size_t count;
    };
    thread_local std::vector<Row> spanRows;
    thread_local std::vector<int32_t> xs;
    spanRows.clear();
    xs.clear();
    int64_t minX = std::numeric_limits<int32_t>::max();
    int64_t maxX = std::numeric_limits<int32_t>::min();
    size_t next = 0;
    const int64_t rows = maxY - minY + 1;
    const auto less = [](const EdgeRecordC& a, const EdgeRecordC& b) { return a.Less(b); };
    for (int64_t row = 0; row < rows; ++row) {
        // Jumps over empty rows between separate shapes to the next edge's start.
        if (active.empty() && next < table.size() && table[next].row > row) {
            row = table[next].row;
        }
        if (active.empty() && next == table.size()) break;
        // Stepped edges keep nearly their order: an insertion sort.
        for (size_t i = 1; i < active.size(); ++i) {
            if (!active[i].Less(active[i - 1])) continue;
            EdgeRecordC moving = active[i];
            size_t j = i;
            do {
                active[j] = active[j - 1];
                --j;
            } while (j > 0 && moving.Less(active[j - 1]));
            active[j] = moving;
        }
        if (next < table.size() && table[next].row == row) {
            fresh.clear();
            // The table is sorted by row and then Less, so fresh comes out ordered, and active was
            // just put in order above; the merge needs both.
            while (next < table.size() && table[next].row == row)
                fresh.push_back(table[next++].edge);
            merged.clear();
            merged.reserve(active.size() + fresh.size());
            // New edges go before the active ones they equal.
            std::merge(fresh.begin(), fresh.end(), active.begin(), active.end(),
                       std::back_inserter(merged), less);
            active.swap(merged);
        }

        const size_t first = xs.size();
        const auto push = [&minX, &maxX](const EdgeRecordC& e) {
            // On its first row an edge gives its exact start, and a vertical edge does so on all
            // rows. Once moved, it gives the position plus one: starting at 5, it gives 5, and
            // later at 7 it gives 8.
            const bool atStart = e.currentX == e.startX && e.error == 0;
            const int32_t v = clampToI32(atStart ? e.currentX : e.currentX + 1);
            xs.push_back(v);
            minX = std::min<int64_t>(minX, v);
            maxX = std::max<int64_t>(maxX, v);
        };
        if (fillRule == kFillAlternate) {
            // Each crossing toggles the fill. The contours are closed, so a row has an even number
            // of crossings and the values pair up.
            for (const EdgeRecordC& e : active) push(e);
        } else {
            int64_t counter = 0;
            for (const EdgeRecordC& e : active) {
                // Writes a value only where the count leaves or returns to zero. With edges at 0
                // and 2 going down and at 8 and 10 going up, the count runs 1, 2, 1, 0 and the row
                // holds 0 and 10; the alternate rule would give all four.
                if (counter == 0) push(e);
                counter += e.direction == 1 ? 1 : -1;
                if (counter == 0) push(e);
            }
        }
        int64_t y = minY + row;
        if (xs.size() != first) spanRows.push_back({y, first, xs.size() - first});
        // While only vertical edges are active and none starts or ends,
        // every row repeats this one.
        if (!active.empty() && std::all_of(active.begin(), active.end(), [](const EdgeRecordC& e) {
                return e.step == 0 && e.remainder == 0;
            })) {
            // The repeat ends before the row where the next edge starts or an active one ends. A
            // rectangle from y 0 to 100 has 101 rows counted, but its edges limit last to 99.
            int64_t last = rows - 1;
            if (next < table.size()) last = std::min(last, table[next].row - 1);
            for (const EdgeRecordC& e : active) last = std::min(last, e.endRow - minY - 1);
            const size_t count = xs.size() - first;
            for (int64_t r = row + 1; r <= last; ++r) {
                if (count == 0) break;
                const size_t at = xs.size();
                // The resize may move the storage, so both addresses are taken afterwards.
                xs.resize(at + count);
                std::memcpy(xs.data() + at, xs.data() + first, count * sizeof(int32_t));
                spanRows.push_back({minY + r, at, count});
            }
            if (last > row) {
                // Carries row and y to the last repeated row, so that the test for ending edges
                // below sees the right row.
                row = last;
                y = minY + row;
            }
        }
        // Drop the edges that end on the next row and step the others.
        size_t kept = 0;
        for (size_t i = 0; i < active.size(); ++i) {
            EdgeRecordC& e = active[i];
            // Equality is enough because no row is skipped while edges are active, other than
            // repeated ones, which stop short of each end.
            if (e.endRow == y + 1) continue;
            e.Step();
            if (kept != i) active[kept] = e;
            ++kept;
        }
        active.resize(kept);
    }
    if (spanRows.empty()) return region.release();
    constexpr size_t kHeadWords = sizeof(RegionBand) / sizeof(uint32_t);
    // Bands are placed at word offsets in the block, so the header must fill whole words and need
    // no stricter alignment than a word.
    static_assert(kHeadWords * sizeof(uint32_t) == sizeof(RegionBand) &&
                  alignof(RegionBand) <= alignof(uint32_t));
    // One header per row plus all x values, in words: 3 rows of 2 values take 3 headers and 6
    // words.
    std::unique_ptr<uint32_t[]> block(new uint32_t[spanRows.size() * kHeadWords + xs.size()]);
    std::vector<RegionBand*> bands;
    bands.reserve(spanRows.size());
    uint32_t* at = block.get();
    for (const Row& r : spanRows) {
        auto* band = new (at) RegionBand{static_cast<uint32_t>(r.count), static_cast<int32_t>(r.y),
                                         clampToI32(r.y + 1)};
        std::memcpy(band->X(), xs.data() + r.first, r.count * sizeof(int32_t));
        bands.push_back(band);
        at += kHeadWords + r.count;
    }
    // maxY is already exclusive, as no edge reaches into that row, so the height needs no extra 1.
    region->SetBandBlock({static_cast<Fixed>(minX), static_cast<Fixed>(minY),
                          static_cast<Fixed>(maxX - minX), static_cast<Fixed>(maxY - minY)},
                         std::move(block), std::move(bands));
    return region.release();
}

// Takes the whole path, with no clip. The bounds and bands it returns are whole device units
// although the box type is Fixed; Transform scales them back.
RegionObjectC* PathObjectC::ToRegion(int32_t tolerance, int32_t fillRule,
                                     const PagePlacement& placement) const {
    DevicePolygonList polygons;
    GetPolygons(tolerance, placement, polygons, nullptr);
    Extent extent;
    if (polygons.size() == 1 && !polygons.front().empty() &&
        PolygonExtentIfRect(static_cast<int32_t>(polygons.front().size()), polygons.front().data(),
                            extent)) {
        // One tall band instead of one per row: x 10 to 20 and y 5 to 8 give a single band with 10
        // and 20, where scanning would make three. The fill rule plays no part for a lone
        // rectangle.
        std::vector<RegionBand*> bands{NewRegionBand(2, extent.top, extent.bottom)};
        bands.front()->X()[0] = extent.left;
        bands.front()->X()[1] = extent.right;
        auto region = std::make_unique<RegionObjectC>();
        region->SetBands(
            {extent.left, extent.top, extent.right - extent.left, extent.bottom - extent.top},
            std::move(bands));
        return region.release();
    }
    return ScanConvertPolygons(polygons, fillRule);
}

}  // namespace dsq
