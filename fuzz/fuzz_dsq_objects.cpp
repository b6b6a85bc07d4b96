// Page objects of a DSQ page read from hostile bytes: the first 8 bytes are
// the page's device unit (x, y), the rest a sequence of tagged objects read
// through the factory with that page as owner, as a chunk stream hands them
// out (a short read is an invalid file). Every path and segment read is
// written, read back and written again (the two writes agree, and bounds
// and device points survive where the page stores them exactly), swapped
// out and in, turned into polygons at 300 dpi with and without a clip
// rectangle (never past the point budget), asked whether it is open and
// drawn on the recording port. Every path also becomes a region by both
// fill rules. Regions, closed shapes, dots and blends are written, read
// back and written again (the two writes agree), swapped out and in where
// they have a swap form, drawn, and transformed: regions by a quarter turn
// onto the page. Reading ends normally or with the invalid-file failure.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "core/objects/objectfactory.h"
#include "core/objects/path.h"
#include "core/objects/region.h"
#include "core/objects/segments.h"
#include "core/objects/shapes.h"
#include "core/streams.h"
#include "fuzz_dsq_records.h"
#include "render/port/testsupport/recordingport.h"

namespace {

using namespace dsq;

using dsqfuzz::fail;
using dsqfuzz::Owned;
using dsqfuzz::readBack;
using dsqfuzz::written;

// The recording port with colour fills counted, not logged: a blend fills a
// band for each pixel it moves, and a text line for each costs more than the
// rest of the run.
class FuzzPortC : public RecordingPortC {
  public:
    void FillRectWithColour(const Box&, RgbColor, bool) override { ++fills; }
    uint64_t fills = 0;
};

// 72 / 300 points per pixel.
const PagePlacement k300Dpi{0, 0, 0x3D70, 0x3D70, 0x10000};
const Box kLetter{0, 0, 612 << 16, 792 << 16};

// Points a segment lists itself (curves their two ends), the most any one
// adds to a polygon run besides what flattening spends of the budget.
size_t ownPoints(const SegmentObjectI& s) {
    switch (s.classTag) {
        case 0xFFFF:
            return 2;
        case 0xFFFE:
            return static_cast<const PolylineSegmentC&>(s).points.size();
        case 0xFFFC:
            return 2;
        case 0xFFFA:
            return 2 * static_cast<size_t>(static_cast<const CurveChainSegmentC&>(s).curveCount);
        default:
            return 0;
    }
}

bool storesPolylines(const GraphicObjectI& object) {
    if (object.classTag == 0xFFFE) return true;
    const auto* path = dynamic_cast<const PathObjectC*>(&object);
    if (path == nullptr) return false;
    for (int32_t i = 0; i < path->SegmentCount(); ++i) {
        if (path->GetSegment(i)->classTag == 0xFFFE) return true;
    }
    return false;
}

std::vector<int32_t> devicePoints(const GraphicObjectI& object, const Box* clip) {
    if (const auto* path = dynamic_cast<const PathObjectC*>(&object)) {
        DevicePolygonList list;
        path->GetPolygons(1, k300Dpi, list, clip);
        size_t total = 0, bound = DevicePointArrayC::kPointBudget + list.size();
        for (int32_t i = 0; i < path->SegmentCount(); ++i) bound += ownPoints(*path->GetSegment(i));
        std::vector<int32_t> flat;
        for (const auto& polygon : list) {
            if (polygon.empty() || polygon.capacity() <= polygon.size()) fail();
            total += polygon.size();
            for (const Point& p : polygon) flat.insert(flat.end(), {p.x, p.y});
        }
        if (total > bound) fail();
        (void)path->IsOpen();
        return flat;
    }
    const auto& segment = static_cast<const SegmentObjectI&>(object);
    DevicePointArrayC out;
    segment.AppendDevicePoints(1, k300Dpi, out, clip);
    if (out.Count() > DevicePointArrayC::kPointBudget + ownPoints(segment)) fail();
    return out.values;
}

void swapped(SegmentObjectI& segment, DocPageC* page) {
    MemoryOutputStreamC out;
    segment.WriteBody(out);
    const std::vector<uint8_t> body(out.Data(), out.Data() + out.Size());
    Owned fresh = readBack(segment.classTag, written(segment), page);
    MemoryInputStreamC in(body.data(), static_cast<uint32_t>(body.size()));
    in.SetShortReadInvalid(true);
    try {
        fresh->ReadBody(in);
    } catch (...) {
        fail();
    }
    if (written(*fresh) != written(segment)) fail();
}

// No region made by scan conversion has more bands than the row limit.
void checkRegion(RegionObjectC* made) {
    std::unique_ptr<RegionObjectC> region(made);
    if (region != nullptr && region->Bands().size() > static_cast<size_t>(kScanRowLimit)) fail();
}

void exerciseArea(GraphicObjectI& object, DocPageC* page, RecordingPortC& port) {
    const std::vector<uint8_t> first = written(object);
    Owned back = readBack(object.classTag, first, page);
    if (written(*back) != first) fail();
    if (object.ObjectSize() != 0) {
        MemoryOutputStreamC out;
        object.WriteBody(out);
        const std::vector<uint8_t> body(out.Data(), out.Data() + out.Size());
        MemoryInputStreamC in(body.data(), static_cast<uint32_t>(body.size()));
        in.SetShortReadInvalid(true);
        try {
            back->ReadBody(in);
        } catch (...) {
            fail();
        }
        if (written(*back) != first) fail();
    }
    Box bounds;
    object.GetBounds(bounds);
    object.Draw(port);
    port.ClearLog();
    if (auto* region = dynamic_cast<RegionObjectC*>(&object)) {
        // A quarter turn, then back onto a Letter page.
        region->Transform(TransformC(0, 0x10000, -0x10000, 0, kLetter.height, 0));
        region->Draw(port);
    } else {
        object.Transform(TransformC(0, 0x10000, -0x10000, 0, kLetter.height, 0));
        object.GetBounds(bounds);
        object.Draw(port);
    }
    port.ClearLog();
}

void exercise(GraphicObjectI& object, DocPageC* page, RecordingPortC& port) {
    const bool isPath = dynamic_cast<PathObjectC*>(&object) != nullptr;
    auto* segment = dynamic_cast<SegmentObjectI*>(&object);
    if (!isPath && segment == nullptr) {
        exerciseArea(object, page, port);
        return;
    }
    if (isPath) {
        const auto& path = static_cast<const PathObjectC&>(object);
        checkRegion(path.ToRegion(1, kFillWinding, k300Dpi));
        checkRegion(path.ToRegion(1, kFillAlternate, k300Dpi));
    }
    const ObjectTag tag = isPath ? ObjectTag{0xFF43} : object.classTag;

    const std::vector<uint8_t> first = written(object);
    Owned back = readBack(tag, first, page);
    if (written(*back) != first) fail();
    if (!(WritesCompact(page) && storesPolylines(object))) {
        Box a, b;
        object.GetBounds(a);
        back->GetBounds(b);
        if (a != b) fail();
        if (devicePoints(object, nullptr) != devicePoints(*back, nullptr)) fail();
    }
    (void)devicePoints(object, &kLetter);
    (void)devicePoints(object, nullptr);
    if (segment != nullptr) swapped(*segment, page);

    object.Draw(port);
    port.ClearLog();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 20)) return 0;
    DocPageC page;
    std::memcpy(&page.pageRecord.deviceUnitX, data, 4);
    std::memcpy(&page.pageRecord.deviceUnitY, data + 4, 4);
    FuzzPortC port;
    port.UsePlacement(k300Dpi);
    port.ClearLog();

    MemoryInputStreamC in(data + 8, static_cast<uint32_t>(size - 8));
    in.SetShortReadInvalid(true);
    try {
        while (in.available + in.limit >= 2) {
            uint16_t tag = 0;
            ReadU16(in, tag);
            Owned object(CreateObjectByTag(nullptr, tag, in, &page));
            object->SetOwner(&page, 3);
            exercise(*object, &page, port);
        }
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile || e.m_lOsError != -1) fail();
    }
    return 0;
}
