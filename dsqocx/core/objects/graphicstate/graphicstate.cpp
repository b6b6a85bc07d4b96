// The resource base.
#include "core/objects/graphicstate/graphicstate.h"

namespace dsq {

// Keeps list membership out of copies: a copied resource starts private, without owner or index,
// and assignment leaves the target's own membership alone.
GraphicStateI::GraphicStateI(const GraphicStateI& other) : GraphicObjectI(other) {
    owner = nullptr;
    resourceIndex = kNoResourceIndex;
    useCount = kPrivateUse;
}

GraphicStateI& GraphicStateI::operator=(const GraphicStateI& other) {
    classTag = other.classTag;
    owner = other.owner;
    return *this;
}

void GraphicStateI::Transform(const TransformC&) {}

}  // namespace dsq
