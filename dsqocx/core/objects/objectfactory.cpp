// The factory's table of the 40 class tags.
#include "core/objects/objectfactory.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "core/objects/graphicstate/clips.h"
#include "core/objects/graphicstate/colours.h"
#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/modes.h"
#include "core/objects/graphicstate/pens.h"
#include "core/objects/path.h"
#include "core/objects/region.h"
#include "core/objects/segments.h"
#include "core/objects/shapes.h"

namespace dsq {

namespace {

enum class OwnerFirst : uint8_t {
    no,
    yes,
    // When a page is given and the object still carries the tag.
    whenTagKept,
};

struct FactoryRow {
    ObjectTag tag;
    // Null while the class is not built: the tag is then an invalid file.
    GraphicObjectI* (*create)();
    OwnerFirst owner;
};

template <typename T>
GraphicObjectI* make() {
    return new T;
}

GraphicObjectI* makePathWithoutLength() {
    return new PathObjectC(1);
}

using enum OwnerFirst;

// In ascending order of the tags.
constexpr FactoryRow kRows[] = {
    {kTagPageItem, nullptr, no},  // a page item, by its u16 class and u32 kind
    {kTagPath, make<PathObjectC>, yes},
    {kTagClipIntersect, make<ClipIntersectResourceC>, no},
    {kTagMiter, make<MiterResourceC>, no},
    {kTagClipPath, make<ClipPathResourceC>, yes},
    {kTagClipRegion, make<ClipRegionResourceC>, no},
    {kTagStyledPen, make<StyledPenResourceC>, no},
    {kTagTransformResource, make<TransformResourceC>, no},
    {kTagDrawMode, make<DrawModeResourceC>, no},
    {kTagClipRect, make<ClipRectResourceC>, no},
    {kTagFontState, NewFontState, no},
    {kTagFill, make<FillResourceC>, no},
    {kTagPen, make<PenResourceC>, no},
    {kTagBackColor, make<BackColorResourceC>, no},
    {kTagTextColor, make<TextColorResourceC>, no},
    {kTagGroup, nullptr, whenTagKept},  // GroupObjectC
    {kTagRegion, make<RegionObjectC>, no},
    {kTagBlend, make<BlendObjectC>, no},
    {0xFFCE, nullptr, no},  // ImageObjectC
    {0xFFD0, nullptr, no},  // ImageObjectC, short form
    {0xFFDC, nullptr, no},  // BoxedAdvanceTextRunC
    {0xFFDD, nullptr, no},  // AdvanceTextRunC
    {0xFFDE, nullptr, no},  // SpacedTextRunC
    {0xFFDF, nullptr, no},  // BoxedTextRunC
    {0xFFE0, nullptr, no},  // TextRunC
    {kTagHiddenEdgePolygon, make<HiddenEdgePolygonC>, yes},
    {kTagPathWithoutLength, makePathWithoutLength, yes},
    {kTagRoundRect, make<RoundRectObjectC>, no},
    {kTagChord, make<ChordObjectC>, no},
    {kTagPie, make<PieObjectC>, no},
    {kTagEllipse, make<EllipseObjectC>, no},
    {kTagRectangle, make<RectangleObjectC>, no},
    {kTagPolygon, make<PolygonObjectC>, yes},
    {kTagDot, make<DotObjectC>, no},
    {kTagCurveChain, make<CurveChainSegmentC>, no},
    {kTagSubpathBreak, make<SubpathBreakC>, no},
    {kTagCurve, make<CurveSegmentC>, no},
    {kTagArc, make<ArcSegmentC>, no},
    {kTagPolyline, make<PolylineSegmentC>, yes},
    {kTagLine, make<LineSegmentC>, no},
};
static_assert(std::size(kRows) == 40);
static_assert(std::is_sorted(std::begin(kRows), std::end(kRows),
                             [](const FactoryRow& a, const FactoryRow& b) {
                                 return a.tag < b.tag;
                             }));

const FactoryRow* findRow(ObjectTag tag) {
    const FactoryRow* row =
        std::lower_bound(std::begin(kRows), std::end(kRows), tag,
                         [](const FactoryRow& r, ObjectTag t) { return r.tag < t; });
    return row != std::end(kRows) && row->tag == tag ? row : nullptr;
}

struct DeleteObject {
    void operator()(GraphicObjectI* object) const { Delete(object); }
};

}  // namespace

GraphicObjectI* CreateObjectByTag(DocPageListC* list, ObjectTag tag, InputStreamI& stream,
                                  DocPageC* page) {
    // The extension classes of the page list's document information come
    // with the page items; until then every tag outside the table is an
    // invalid file.
    (void)list;
    const FactoryRow* row = findRow(tag);
    if (row == nullptr || row->create == nullptr) ThrowInvalidFile();
    std::unique_ptr<GraphicObjectI, DeleteObject> object(row->create());
    if (row->owner == yes ||
        (row->owner == whenTagKept && page != nullptr && object->classTag == tag)) {
        object->SetOwner(page, 3);
    }
    object->Read(stream);
    return object.release();
}

}  // namespace dsq
