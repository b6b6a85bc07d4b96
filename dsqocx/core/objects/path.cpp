// The path object: its record, normalising, bounds, polygons and drawing.
#include "core/objects/path.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/objects/objectfactory.h"
#include "render/port/drawport.h"

namespace dsq {

namespace {

// The bounds and the count of a path record.
constexpr uint32_t kFixedPart = 18;

// Goes by the tag, not the C++ type. The sub-path count, the bounds, the polygons and IsOpen all
// rest on this test.
bool isBreak(const SegmentObjectI* s) {
    return s->classTag == kTagSubpathBreak;
}

}  // namespace

PathObjectC::PathObjectC(int32_t pathForm) : form_(pathForm) {
    classTag = kTagPath;
}

PathObjectC::~PathObjectC() {
    for (SegmentObjectI* s : segments_) {
        s->SetOwner(nullptr, 5);
        dsq::Delete(s);
    }
}

// Adds to what the path already holds: neither segments_ nor subpathCount_ is reset here, so it
// expects a fresh path. Elements are kept as stored, without the joining AddSegment does, so
// breaks in a row or connected lines can remain side by side.
void PathObjectC::Read(InputStreamI& stream) {
    uint16_t length = 0;
    if (form_ == 0) ReadU16(stream, length);
    uint32_t box[4] = {0, 0, 0, 0};
    for (uint32_t& v : box) ReadU32(stream, v);
    uint16_t count = 0;
    ReadU16(stream, count);
    // Every element has at least its tag.
    RequireBytes(stream, 2 * uint64_t{count});
    segments_.reserve(segments_.size() + count);
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t tag = 0;
        ReadU16(stream, tag);
        SegmentObjectI* segment;
        if (tag == kTagDrawMode) {
            // A mode inside a path ends a sub-path; its record is one byte.
            ReadU8(stream);
            segment = new SubpathBreakC;
        } else if (tag >= kTagCurveChain) {
            // The tags 0xFFFA to 0xFFFF are the segment classes, which is what lets the result be
            // cast to a segment. A path (0xFF43) or a group (0xFFB0) lies below them and is
            // refused.
            segment = static_cast<SegmentObjectI*>(CreateObjectByTag(nullptr, tag, stream, owner));
        } else {
            ThrowInvalidFile();
        }
        segments_.push_back(segment);
        // Keeps subpathCount_ one above the number of breaks: two breaks make three.
        if (isBreak(segment)) ++subpathCount_;
        segment->SetOwner(owner, 3);
    }
    bounds_ = {static_cast<Fixed>(box[0]), static_cast<Fixed>(box[1]), static_cast<Fixed>(box[2]),
               static_cast<Fixed>(box[3])};
    boundsValid_ = true;
    // Form 1 leaves length at 0, so RecordLength counts the segments itself when first asked.
    recordLength_ = length;
}

// Zero marks the length as not known. A path with one segment whose RecordSize is 16 gives 18 + 2
// + 16 = 36, which is then reused until changed or ForgetRecordLength sets it back to zero.
uint16_t PathObjectC::RecordLength() {
    if (recordLength_ == 0) {
        uint32_t length = kFixedPart;
        for (const SegmentObjectI* s : segments_) length += 2 + s->RecordSize();
        recordLength_ = static_cast<uint16_t>(length);
    }
    return recordLength_;
}

void PathObjectC::Write(OutputStreamI& stream) {
    Box bounds;
    GetBounds(bounds);
    WriteU16(stream, RecordLength());
    for (Fixed v : {bounds.x, bounds.y, bounds.width, bounds.height}) {
        WriteU32(stream, static_cast<uint32_t>(v));
    }
    WriteU16(stream, static_cast<uint16_t>(segments_.size()));
    for (SegmentObjectI* s : segments_) {
        WriteU16(stream, s->classTag);
        s->Write(stream);
    }
}

// Compares the cheap things first: the number of segments, then the bounds (computed if stale),
// then the segments pairwise and in order, by tag and by their own IsEqual.
bool PathObjectC::IsEqual(const ObjectC& other) const {
    const auto* path = dynamic_cast<const PathObjectC*>(&other);
    if (path == nullptr || path->segments_.size() != segments_.size()) return false;
    Box mine, theirs;
    GetBounds(mine);
    path->GetBounds(theirs);
    if (mine != theirs) return false;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const SegmentObjectI* a = segments_[i];
        const SegmentObjectI* b = path->segments_[i];
        if (a->classTag != b->classTag || !a->IsEqual(*b)) return false;
    }
    return true;
}

// Clones each segment and copies the cached values as they are, so nothing is recomputed. The
// unique_ptr holds the half-built copy: if a later clone throws, its destructor removes the
// segments already taken over.
ObjectC* PathObjectC::Clone() const {
    auto copy = std::make_unique<PathObjectC>(form_);
    copy->segments_.reserve(segments_.size());
    for (const SegmentObjectI* s : segments_) {
        auto* segment = static_cast<SegmentObjectI*>(s->Clone());
        copy->segments_.push_back(segment);
        segment->SetOwner(nullptr, 4);
    }
    copy->bounds_ = bounds_;
    copy->boundsValid_ = boundsValid_;
    copy->recordLength_ = recordLength_;
    copy->subpathCount_ = subpathCount_;
    return copy.release();
}

void PathObjectC::Draw(DrawPortI& port) {
    Box bounds;
    GetBounds(bounds);
    if (BoxesMeet(bounds, port.pageClip)) port.DrawPath(*this, &bounds);
}

// Computes on demand and caches, which is why the two members are mutable. A path without segments
// also counts as computed.
void PathObjectC::GetBounds(Box& bounds) const {
    if (!boundsValid_) {
        bool any = false;
        int64_t left = 0, top = 0, right = 0, bottom = 0;
        for (const SegmentObjectI* s : segments_) {
            if (isBreak(s)) continue;
            Box b;
            s->GetBounds(b);
            // Far edges are summed in 64 bits, as x + width can exceed 32.
            const int64_t r = int64_t{b.x} + b.width, d = int64_t{b.y} + b.height;
            // The first segment sets the edges outright; a minimum started at 0 would stretch the
            // box to the origin. Segments spanning x 100 to 200 and 150 to 300 give left 100 and
            // width 200.
            if (!any) {
                left = b.x, top = b.y, right = r, bottom = d;
                any = true;
            } else {
                left = std::min<int64_t>(left, b.x);
                top = std::min<int64_t>(top, b.y);
                right = std::max(right, r);
                bottom = std::max(bottom, d);
            }
        }
        bounds_ = {static_cast<Fixed>(left), static_cast<Fixed>(top),
                   static_cast<Fixed>(right - left), static_cast<Fixed>(bottom - top)};
        boundsValid_ = true;
    }
    bounds = bounds_;
}

void PathObjectC::SetOwner(DocPageC* page, uint32_t mode) {
    owner = page;
    for (SegmentObjectI* s : segments_) s->SetOwner(page, mode);
}

void PathObjectC::Transform(const TransformC& transform) {
    for (SegmentObjectI* s : segments_) s->Transform(transform);
    if (!boundsValid_) return;
    Point corners[4];
    transform.TransformRect(bounds_, corners);
    // The cached box survives only if its image is still an axis-parallel rectangle. Otherwise the
    // flag goes false and the next GetBounds takes the union of the transformed segments.
    boundsValid_ = PolygonBoxIfRect(4, corners, bounds_);
}

// Must follow each change to segments_ or to a segment's points; otherwise Write would store the
// old bounds and length.
void PathObjectC::changed() {
    boundsValid_ = false;
    recordLength_ = 0;
}

void PathObjectC::append(SegmentObjectI* segment) {
    segments_.push_back(segment);
    segment->SetOwner(owner, 4);
    changed();
}

// The path must not be empty. Pointers to the last segment, such as previous in AddSegment, dangle
// afterwards.
void PathObjectC::dropLast() {
    SegmentObjectI* s = segments_.back();
    segments_.pop_back();
    s->SetOwner(nullptr, 5);
    dsq::Delete(s);
    changed();
}

// Tries to merge the new segment into the last one before appending it. The segment belongs to
// owned throughout, so each early return destroys it, and only a release hands it on. Merging
// calls changed directly, while append and dropLast do so themselves.
void PathObjectC::AddSegment(SegmentObjectI* segment) {
    std::unique_ptr<SegmentObjectI, void (*)(SegmentObjectI*)> owned(
        segment, [](SegmentObjectI* s) { dsq::Delete(s); });
    SegmentObjectI* const previous = last();
    const ObjectTag lastTag = previous == nullptr ? 0 : previous->classTag;
    const bool meets = previous != nullptr && lastTag != kTagSubpathBreak &&
                       PointsEqual(previous->GetEndPoint(), segment->GetStartPoint());
    switch (segment->classTag) {
        case kTagSubpathBreak:
            // A break at the very start or straight after another would enclose an empty sub-path,
            // so it is discarded and not counted.
            if (previous == nullptr || lastTag == kTagSubpathBreak) return;
            ++subpathCount_;
            break;
        case kTagCurve: {
            auto* curve = static_cast<CurveSegmentC*>(segment);
            if (meets && lastTag == kTagCurve) {
                // The chain is built from previous before dropLast destroys it; the order cannot
                // be swapped.
                auto* chain = new CurveChainSegmentC(*static_cast<CurveSegmentC*>(previous));
                chain->AppendCurve(*curve);
                dropLast();
                append(chain);
                return;
            }
            // No test of meets here: AppendCurve decides, and a zero result leaves the curve to be
            // appended on its own.
            if (lastTag == kTagCurveChain &&
                static_cast<CurveChainSegmentC*>(previous)->AppendCurve(*curve) != 0) {
                changed();
                return;
            }
            break;
        }
        case kTagPolyline: {
            auto* polyline = static_cast<PolylineSegmentC*>(segment);
            if (meets && lastTag == kTagLine &&
                polyline->JoinLine(*static_cast<LineSegmentC*>(previous)) != 0) {
                // With the line absorbed, the longer polyline goes through AddSegment again, since
                // it may now meet a polyline that stood before the line.
                dropLast();
                AddSegment(owned.release());
                return;
            }
            if (meets && lastTag == kTagPolyline &&
                static_cast<PolylineSegmentC*>(previous)->JoinPolyline(*polyline) != 0) {
                changed();
                return;
            }
            // Must come after the join attempts. The line case sends a two-point polyline here to
            // be joined, and testing the count first would turn it straight back into a line.
            if (polyline->Count() == 2) {
                AddSegment(new LineSegmentC(polyline->points.front(), polyline->points.back()));
                return;
            }
            break;
        }
        case kTagLine: {
            auto* line = static_cast<LineSegmentC*>(segment);
            // A line from (0,0) to (10,0) followed by one to (10,5) passes through here: the
            // second becomes a two-point polyline, takes in the first by JoinLine and replaces it
            // as a single polyline.
            if (meets && lastTag == kTagLine) {
                const Point two[2] = {line->start, line->end};
                AddSegment(new PolylineSegmentC(2, two));
                return;
            }
            if (meets && lastTag == kTagPolyline &&
                static_cast<PolylineSegmentC*>(previous)->JoinLine(*line) != 0) {
                changed();
                return;
            }
            break;
        }
        default:
            break;
    }
    append(owned.release());
}

// Collects the device points of consecutive segments in run and turns them into a polygon at each
// break and once more at the end.
void PathObjectC::GetPolygons(int32_t tolerance, const PagePlacement& placement,
                              DevicePolygonList& list, const Box* clip) const {
    list.clear();
    DevicePointArrayC run;
    auto close = [&] {
        const size_t n = run.Count();
        // A trailing break or two breaks in a row leave run empty and add no polygon.
        if (n == 0) return;
        // Room for two points (a single point comes back doubled) and one
        // more.
        std::vector<Point> polygon(std::max<size_t>(n, 2) + 1);
        std::memcpy(polygon.data(), run.values.data(), n * sizeof(Point));
        // Shrinking keeps the capacity, and moving the vector into the list keeps it too. A single
        // point allocates three places and comes back as two, leaving one free for closing.
        polygon.resize(
            static_cast<size_t>(SimplifyPolyline(static_cast<int32_t>(n), polygon.data())));
        list.push_back(std::move(polygon));
        run.values.clear();
    };
    for (const SegmentObjectI* s : segments_) {
        if (isBreak(s)) {
            close();
        } else {
            s->AppendDevicePoints(tolerance, placement, run, clip);
        }
    }
    close();
}

// Compares end points only; gaps between segments inside a sub-path go unnoticed. An empty path
// compares (0,0) with itself and is closed.
int32_t PathObjectC::IsOpen() const {
    // Each sub-path between breaks: where its first segment starts and
    // its last one ends.
    const SegmentObjectI* first = nullptr;
    const SegmentObjectI* lastOne = nullptr;
    auto open = [&] {
        const Point from = first == nullptr ? Point{0, 0} : first->GetStartPoint();
        const Point to = lastOne == nullptr ? Point{0, 0} : lastOne->GetEndPoint();
        return !PointsEqual(from, to);
    };
    if (subpathCount_ <= 1) {
        for (const SegmentObjectI* s : segments_) {
            if (isBreak(s)) continue;
            if (first == nullptr) first = s;
            lastOne = s;
        }
        return open() ? 1 : 0;
    }
    for (const SegmentObjectI* s : segments_) {
        if (isBreak(s)) {
            // The null test passes over sub-paths without segments.
            if (first != nullptr && open()) return 1;
            first = lastOne = nullptr;
            continue;
        }
        if (first == nullptr) first = s;
        lastOne = s;
    }
    // The last sub-path has no break behind it and is tested here.
    return first != nullptr && open() ? 1 : 0;
}

}  // namespace dsq
