// Graphic-state resources of a DSQ page read from hostile bytes: the first
// 8 bytes are the page's device unit (x, y), the rest a sequence of tagged
// records read through the factory with that page as owner, as a chunk
// stream hands them out (a short read is an invalid file). Every resource
// read is written, read back and written again (the two writes agree, and
// the copy read back is equal to it unless it is a clip path with
// segments), cloned (a private copy that writes the same bytes and is equal
// where the original is), compared with the resource before it, drawn on the
// recording port twice, transformed by a quarter turn, written and read
// again (regions only while their bands span at most a thousand rows and
// columns of the page's grid). Objects of other classes are dropped.
// Reading ends normally or with the invalid-file failure.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "core/model/docpage.h"
#include "core/objects/graphicstate/clips.h"
#include "core/objects/graphicstate/graphicstate.h"
#include "core/objects/objectfactory.h"
#include "core/streams.h"
#include "fuzz_dsq_records.h"
#include "render/port/testsupport/recordingport.h"

namespace {

using namespace dsq;

using dsqfuzz::fail;
using dsqfuzz::Owned;
using dsqfuzz::readBack;
using dsqfuzz::written;

const PagePlacement k300Dpi{0, 0, 0x3D70, 0x3D70, 0x10000};
const TransformC kQuarterTurn(0, 0x10000, -0x10000, 0, 792 << 16, 0);

// Whether IsEqual holds between a resource and a faithful copy: paths with
// segments never compare equal.
bool equalToCopies(const GraphicStateI& resource) {
    const auto* clip = dynamic_cast<const ClipPathResourceC*>(&resource);
    return clip == nullptr || clip->Path().SegmentCount() == 0;
}

// Whether the region's bands span at most 1024 rows and columns of the
// page's grid (without a grid, turning a region does nothing).
bool fewRows(const RegionObjectC& region, const DocPageC* page) {
    const GridSteps unit = PageGridSteps(page);
    if (unit.x == 0 || unit.y == 0) return true;
    int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
    for (const RegionBand* b : region.Bands()) {
        top = std::min<int64_t>(top, std::min(b->top, b->bottom));
        bottom = std::max<int64_t>(bottom, std::max(b->top, b->bottom));
        for (uint32_t i = 0; i < b->count; ++i) {
            left = std::min<int64_t>(left, b->X()[i]);
            right = std::max<int64_t>(right, b->X()[i]);
        }
    }
    if (left > right) left = right = 0;
    if (top > bottom) top = bottom = 0;
    // The turn swaps the axes: both extents in the finer step.
    const int64_t step = std::min(std::llabs(int64_t{unit.x}), std::llabs(int64_t{unit.y}));
    return (right - left) / step <= 1024 && (bottom - top) / step <= 1024;
}

void exercise(GraphicStateI& resource, const GraphicStateI* previous, DocPageC* page,
              RecordingPortC& port) {
    if (!resource.IsDefined() || resource.useCount != 0 || resource.resourceIndex != 0xFFFF) {
        fail();
    }
    const std::vector<uint8_t> first = written(resource);
    Owned back = readBack(resource.classTag, first, page);
    if (written(*back) != first) fail();
    const bool equal = equalToCopies(resource);
    if (resource.IsEqual(*back) != equal || back->IsEqual(resource) != equal) fail();

    Owned clone(static_cast<GraphicObjectI*>(resource.Clone()));
    auto* copy = dynamic_cast<GraphicStateI*>(clone.get());
    if (copy == nullptr || copy->IsDefined() || copy->resourceIndex != 0xFFFF ||
        copy->owner != nullptr || copy->classTag != resource.classTag) {
        fail();
    }
    copy->SetOwner(page, 3);
    if (written(*copy) != first || copy->IsEqual(resource) != equal) fail();

    if (previous != nullptr && resource.IsEqual(*previous) != previous->IsEqual(resource)) fail();

    resource.Draw(port);
    resource.Draw(port);
    port.ClearLog();

    // A region turned is scan converted again in the page's grid: only
    // regions of at most a thousand rows, which the region target covers at
    // any size. A region record holds at most 65535 bands.
    auto* region = dynamic_cast<ClipRegionResourceC*>(&resource);
    if (region != nullptr && !fewRows(region->region, page)) return;
    resource.Transform(kQuarterTurn);
    if (region != nullptr && region->region.Bands().size() > 0xFFFF) return;
    Owned turned = readBack(resource.classTag, written(resource), page);
    (void)turned->ObjectSize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > (1u << 16)) return 0;
    DocPageC page;
    std::memcpy(&page.pageRecord.deviceUnitX, data, 4);
    std::memcpy(&page.pageRecord.deviceUnitY, data + 4, 4);
    RecordingPortC port;
    port.UsePlacement(k300Dpi);
    port.ClearLog();

    MemoryInputStreamC in(data + 8, static_cast<uint32_t>(size - 8));
    in.SetShortReadInvalid(true);
    Owned previous;
    try {
        while (in.available + in.limit >= 2) {
            uint16_t tag = 0;
            ReadU16(in, tag);
            Owned object(CreateObjectByTag(nullptr, tag, in, &page));
            object->SetOwner(&page, 3);
            auto* resource = dynamic_cast<GraphicStateI*>(object.get());
            if (resource == nullptr) continue;
            exercise(*resource, static_cast<const GraphicStateI*>(previous.get()), &page, port);
            previous = std::move(object);
        }
    } catch (const CFileException& e) {
        if (e.m_cause != CFileException::invalidFile || e.m_lOsError != -1) fail();
    }
    return 0;
}
