// Fill resources: records, equality and drawing.
#include "core/objects/graphicstate/fills.h"

#include "render/port/drawport.h"

namespace dsq {

// Converts fills between memory, a 13-byte record and the port's fill state. Write never stores
// the exact style as such: it travels as a solid fill with a mark in the first pattern byte.
FillResourceC::FillResourceC() {
    classTag = kTagFill;
}

void FillResourceC::Read(InputStreamI& stream) {
    auto stored = static_cast<uint16_t>(style);
    ReadU16(stream, stored);
    ReadColour(stream, colour);
    ReadBytes(stream, pattern.data(), pattern.size());
    style = stored;
    // A pattern fill may hold 0xAB as a real top row, so the mark counts for solid fills alone.
    if (style == kFillSolid && pattern[0] == kExactFillMark) {
        style = kFillExact;
        pattern[0] = 0;
    }
}

void FillResourceC::Write(OutputStreamI& stream) {
    const bool exact = style == kFillExact;
    WriteU16(stream, static_cast<uint16_t>(exact ? kFillSolid : style));
    WriteColour(stream, colour);
    WriteU8(stream, exact ? kExactFillMark : pattern[0]);
    WriteBytes(stream, pattern.data() + 1, pattern.size() - 1);
}

bool FillResourceC::IsEqual(const ObjectC& other) const {
    const FillResourceC* fill = SameResource(*this, other);
    if (fill == nullptr || fill->style != style) return false;
    // Hollow fills that differ in colour or pattern still compare equal.
    if (style != kFillHollow && fill->colour != colour) return false;
    return style != kFillPattern || fill->pattern == pattern;
}

ObjectC* FillResourceC::Clone() const {
    return new FillResourceC(*this);
}

void FillResourceC::Draw(DrawPortI& port) {
    port.SetFillState(this, true);
}

}  // namespace dsq
