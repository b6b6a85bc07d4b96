// Clip resources: records, equality, drawing, owners and transforms.
#include "core/objects/graphicstate/clips.h"

#include "render/port/drawport.h"

namespace dsq {

// Clip rectangles.

ClipRectResourceC::ClipRectResourceC() {
    classTag = kTagClipRect;
}

void ClipRectResourceC::Read(InputStreamI& stream) {
    ReadBox(stream, rect);
}

void ClipRectResourceC::Write(OutputStreamI& stream) {
    WriteBox(stream, rect);
}

// A null from SameResource means unequal, so the rectangle is compared only on a matching
// resource.
bool ClipRectResourceC::IsEqual(const ObjectC& other) const {
    const ClipRectResourceC* clip = SameResource(*this, other);
    return clip != nullptr && clip->rect == rect;
}

ObjectC* ClipRectResourceC::Clone() const {
    return new ClipRectResourceC(*this);
}

void ClipRectResourceC::Draw(DrawPortI& port) {
    port.SetClipRect(rect);
}

// The four corners are mapped first and the box is then taken from them, so rect is overwritten
// only after its old value has been used.
void ClipRectResourceC::Transform(const TransformC& transform) {
    Point corners[4];
    transform.TransformRect(rect, corners);
    PolygonBoxIfRect(4, corners, rect);
}

// Needed although no field is added: the inherited Clone would build a ClipRectResourceC, whose
// Draw replaces the clip instead of narrowing it.
ObjectC* ClipIntersectResourceC::Clone() const {
    return new ClipIntersectResourceC(*this);
}

void ClipIntersectResourceC::Draw(DrawPortI& port) {
    port.IntersectClipRect(rect);
}

// Clip regions.

ClipRegionResourceC::ClipRegionResourceC() {
    classTag = kTagClipRegion;
}

ClipRegionResourceC::ClipRegionResourceC(const ClipRegionResourceC& other)
    : GraphicStateI(other), region(other.region) {
    // The copy starts without an owner, whatever the region copy brought along; SetOwner gives the
    // resource and its region one together.
    region.owner = nullptr;
}

void ClipRegionResourceC::Read(InputStreamI& stream) {
    region.Read(stream);
}

void ClipRegionResourceC::Write(OutputStreamI& stream) {
    region.Write(stream);
}

bool ClipRegionResourceC::IsEqual(const ObjectC& other) const {
    const ClipRegionResourceC* clip = SameResource(*this, other);
    return clip != nullptr && region.IsEqual(clip->region);
}

ObjectC* ClipRegionResourceC::Clone() const {
    return new ClipRegionResourceC(*this);
}

void ClipRegionResourceC::Draw(DrawPortI& port) {
    // The order matters: the restore drops the current level's clip, the save opens a level again
    // from the parent, and only then is it narrowed. Without the first two calls the region would
    // be intersected with whatever clip was set before. A clip level must already be saved when
    // this is drawn.
    port.RestoreClip();
    port.SaveClip();
    port.ClipToRegion(region);
}

// Both the resource and the embedded region must get the same page, as the region is an object
// with an owner of its own.
void ClipRegionResourceC::SetOwner(DocPageC* page, uint32_t mode) {
    GraphicStateI::SetOwner(page, mode);
    region.SetOwner(page, mode);
}

void ClipRegionResourceC::Transform(const TransformC& transform) {
    region.Transform(transform);
}

// Clip paths.

ClipPathResourceC::ClipPathResourceC() : path_(new PathObjectC(0)) {
    classTag = kTagClipPath;
}

// The path is cloned, so a transform or owner set on one resource leaves the other's path alone.
ClipPathResourceC::ClipPathResourceC(const ClipPathResourceC& other)
    : GraphicStateI(other), path_(static_cast<PathObjectC*>(other.path_->Clone())) {}

void ClipPathResourceC::Read(InputStreamI& stream) {
    path_->Read(stream);
}

void ClipPathResourceC::Write(OutputStreamI& stream) {
    // The scope has to be a named local: it lasts until the function returns and so covers the
    // path's Write, while an unnamed temporary would end on this line.
    ResourceWritingScope fullForm;
    // A length read with the path counted the form it was stored in.
    path_->ForgetRecordLength();
    path_->Write(stream);
}

bool ClipPathResourceC::IsEqual(const ObjectC& other) const {
    const ClipPathResourceC* clip = SameResource(*this, other);
    return clip != nullptr && path_->IsEqual(*clip->path_);
}

ObjectC* ClipPathResourceC::Clone() const {
    return new ClipPathResourceC(*this);
}

// Narrows the current clip directly, without the restore and save that the region resource does
// first.
void ClipPathResourceC::Draw(DrawPortI& port) {
    port.ClipToPath(*path_);
}

void ClipPathResourceC::SetOwner(DocPageC* page, uint32_t mode) {
    GraphicStateI::SetOwner(page, mode);
    path_->SetOwner(page, mode);
}

// Changes the path in place; copies made earlier hold their own path and are not affected.
void ClipPathResourceC::Transform(const TransformC& transform) {
    path_->Transform(transform);
}

}  // namespace dsq
