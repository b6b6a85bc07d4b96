// Mode resources: records, equality and drawing.
#include "core/objects/graphicstate/modes.h"

#include "render/port/drawport.h"

namespace dsq {

namespace {

// Gives the port the code through the slot when its cached one differs.
void updateCode(DrawPortI& port, int32_t DrawStateC::*cached, void (DrawPortI::*slot)(int32_t),
                int32_t code) {
    // The member pointers let one helper serve the fill mode, raster operation, join and cap;
    // applying one to the port needs DrawPortI to derive from DrawStateC.
    if (port.*cached == code) return;
    (port.*slot)(code);
    // The cache must follow what was sent: if it stayed at 11 after 12 went out, a later 11 would
    // be skipped.
    port.*cached = code;
}

bool within(uint32_t code, uint32_t first, uint32_t last) {
    // Both ends belong to the range: 11 and 26 are raster operations, 27 is not.
    return code >= first && code <= last;
}

}  // namespace

// Drawing modes.

DrawModeResourceC::DrawModeResourceC() {
    classTag = kTagDrawMode;
}

void DrawModeResourceC::Read(InputStreamI& stream) {
    // The record holds one byte but mode is 32 bits wide, so a byte takes the read; a stored mode
    // is therefore 0 to 255.
    auto code = static_cast<uint8_t>(mode);
    ReadU8(stream, code);
    mode = code;
}

void DrawModeResourceC::Write(OutputStreamI& stream) {
    WriteU8(stream, static_cast<uint8_t>(mode));
}

bool DrawModeResourceC::IsEqual(const ObjectC& other) const {
    const DrawModeResourceC* resource = SameResource(*this, other);
    return resource != nullptr && resource->mode == mode;
}

ObjectC* DrawModeResourceC::Clone() const {
    return new DrawModeResourceC(*this);
}

void DrawModeResourceC::Draw(DrawPortI& port) {
    const auto code = static_cast<int32_t>(mode);
    switch (mode) {
        case kModeWinding:
            updateCode(port, &DrawStateC::fillMode, &DrawPortI::SetFillMode, kFillModeWinding);
            return;
        case kModeAlternate:
            updateCode(port, &DrawStateC::fillMode, &DrawPortI::SetFillMode, kFillModeAlternate);
            return;
        case kModeSaveClip:
            // Codes 3 to 5 are commands rather than states, so there is no cached code to compare:
            // a second save in a row must reach the port too.
            port.SaveClip();
            return;
        case kModeRestoreClip:
            port.RestoreClip();
            return;
        case kModeResetClip:
            port.ResetClip();
            return;
        case kModeTextHidden:
            port.textVisible = 0;
            return;
        case kModeTextShown:
            port.textVisible = 1;
            return;
        default:
            break;
    }
    // Fill modes were translated to port codes above, but these ranges pass the mode itself: mode
    // 13 reaches SetRasterOp as 13, not as operation 3.
    if (within(mode, kModeFirstRasterOp, kModeLastRasterOp)) {
        updateCode(port, &DrawStateC::rasterOp, &DrawPortI::SetRasterOp, code);
    } else if (within(mode, kModeFirstJoin, kModeLastJoin)) {
        updateCode(port, &DrawStateC::lineJoin, &DrawPortI::SetLineJoin, code);
    } else if (within(mode, kModeFirstCap, kModeLastCap)) {
        updateCode(port, &DrawStateC::lineCap, &DrawPortI::SetLineCap, code);
    }
}

// Miter limits.

MiterResourceC::MiterResourceC() {
    classTag = kTagMiter;
}

void MiterResourceC::Read(InputStreamI& stream) {
    auto stored = static_cast<uint8_t>(kind);
    ReadU8(stream, stored);
    kind = stored;
    // Both values are read whatever the kind, so the stream always ends up behind the 9 bytes.
    ReadFixed(stream, limit);
    ReadFixed(stream, thirdValue);
}

void MiterResourceC::Write(OutputStreamI& stream) {
    WriteU8(stream, static_cast<uint8_t>(kind));
    WriteFixed(stream, limit);
    WriteFixed(stream, thirdValue);
}

bool MiterResourceC::IsEqual(const ObjectC& other) const {
    const MiterResourceC* miter = SameResource(*this, other);
    // The third value counts although it draws nothing; merging two resources that differ in it
    // would change what is written back.
    return miter != nullptr && miter->kind == kind && miter->limit == limit &&
           miter->thirdValue == thirdValue;
}

ObjectC* MiterResourceC::Clone() const {
    return new MiterResourceC(*this);
}

void MiterResourceC::Draw(DrawPortI& port) {
    // Other kinds leave the cached limit alone as well, so it keeps matching the last limit sent.
    if (kind != kMiterLimitKind || port.miterLimit == limit) return;
    port.SetMiterLimit(limit);
    port.miterLimit = limit;
}

// Transforms.

TransformResourceC::TransformResourceC() {
    classTag = kTagTransformResource;
}

void TransformResourceC::Read(InputStreamI& stream) {
    TransformC& t = transform;
    // The pointers make each read land in the member itself; the order has to stay that of Write.
    for (Fixed* v : {&t.a, &t.b, &t.c, &t.d, &t.tx, &t.ty}) ReadFixed(stream, *v);
}

void TransformResourceC::Write(OutputStreamI& stream) {
    const TransformC& t = transform;
    for (Fixed v : {t.a, t.b, t.c, t.d, t.tx, t.ty}) WriteFixed(stream, v);
}

bool TransformResourceC::IsEqual(const ObjectC& other) const {
    const TransformResourceC* resource = SameResource(*this, other);
    return resource != nullptr && resource->transform.Equals(transform);
}

ObjectC* TransformResourceC::Clone() const {
    return new TransformResourceC(*this);
}

}  // namespace dsq
