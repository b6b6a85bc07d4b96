// The base of the graphic-state resources: objects that stand between the
// drawing objects of a page and change how the following ones are drawn
// (pen, fill, colours, clip, drawing mode, miter limit, transform and font).
// A document keeps each resource once in its resource list, which merges
// equal ones (IsEqual), counts their holders and gives each its index;
// pages and groups refer to them by that index.
#ifndef DSQ_CORE_OBJECTS_GRAPHICSTATE_GRAPHICSTATE_H
#define DSQ_CORE_OBJECTS_GRAPHICSTATE_GRAPHICSTATE_H

#include <cstdint>

#include "core/geometry.h"
#include "core/model/object.h"
#include "core/objects/objectframe.h"
#include "core/rgbcolor.h"

namespace dsq {

// Class tags of the resources (0xFF4A, kTagDrawMode, is in objectframe.h).
inline constexpr ObjectTag kTagClipIntersect = 0xFF44;
inline constexpr ObjectTag kTagMiter = 0xFF45;
inline constexpr ObjectTag kTagClipPath = 0xFF46;
inline constexpr ObjectTag kTagClipRegion = 0xFF47;
inline constexpr ObjectTag kTagStyledPen = 0xFF48;
inline constexpr ObjectTag kTagTransformResource = 0xFF49;
inline constexpr ObjectTag kTagClipRect = 0xFF4B;
inline constexpr ObjectTag kTagFontState = 0xFF4C;
inline constexpr ObjectTag kTagFill = 0xFF4D;
inline constexpr ObjectTag kTagPen = 0xFF4E;
inline constexpr ObjectTag kTagBackColor = 0xFF4F;
inline constexpr ObjectTag kTagTextColor = 0xFF50;

// The index of a resource that is in no resource list.
inline constexpr uint16_t kNoResourceIndex = 0xFFFF;
// The use count of a private copy, which no list shares.
inline constexpr int32_t kPrivateUse = 0x7FFFFFFF;

class GraphicStateI : public GraphicObjectI {
  public:
    // Shared (an entry of a resource list, or read to become one) unless the
    // use count marks a private copy.
    bool IsDefined() const override { return useCount != kPrivateUse; }
    // Resources without geometry ignore transforms.
    void Transform(const TransformC& transform) override;

    // The place in the document's resource list; kNoResourceIndex until the
    // list takes the resource in.
    uint16_t resourceIndex = kNoResourceIndex;
    // One per holder, kept by the resource list; kPrivateUse for a copy.
    int32_t useCount = 0;

  protected:
    GraphicStateI() = default;
    // A private copy: the class tag, no owner, no index, kPrivateUse.
    GraphicStateI(const GraphicStateI& other);
    // Takes the class tag and the owner; index and use count stay.
    GraphicStateI& operator=(const GraphicStateI& other);
};

// A value the port derives from a colour for its device; it is never
// stored, and a copy starts without one.
struct CachedDeviceValue {
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    CachedDeviceValue() = default;
    CachedDeviceValue(const CachedDeviceValue&) {}
    CachedDeviceValue& operator=(const CachedDeviceValue&) {
        value = kNone;
        return *this;
    }

    uint32_t value = kNone;
};

// The other object as the class of self when it is of that class and
// carries the same tag; null otherwise.
template <typename T>
const T* SameResource(const T& self, const ObjectC& other) {
    const auto* typed = dynamic_cast<const T*>(&other);
    return typed != nullptr && typed->classTag == self.classTag ? typed : nullptr;
}

}  // namespace dsq

#endif
