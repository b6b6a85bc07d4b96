// Pen resources: records, equality and drawing.
#include "core/objects/graphicstate/pens.h"

#include "render/port/drawport.h"

namespace dsq {

// Stores and compares pens and hands them to the port as its line state. Plain and styled pens
// share the start of the record and the basic test through readPen, writePen and penEqual; the
// styled pen puts its second width and pattern after them and inherits Draw.
PenResourceC::PenResourceC() {
    classTag = kTagPen;
}

PenResourceC::PenResourceC(uint16_t penStyle, Fixed penWidth, RgbColor penColour)
    : style(penStyle), width(penWidth), colour(penColour), secondWidth(penWidth) {
    classTag = kTagPen;
}

void PenResourceC::readPen(InputStreamI& stream) {
    ReadU16(stream, style);
    ReadFixed(stream, width);
    ReadColour(stream, colour);
}

void PenResourceC::writePen(OutputStreamI& stream) const {
    WriteU16(stream, style);
    WriteFixed(stream, width);
    WriteColour(stream, colour);
}

void PenResourceC::Read(InputStreamI& stream) {
    readPen(stream);
    // The plain record has no second width; without this an old one would stay and enter the mean
    // for styles 0x100 and 0x200.
    secondWidth = width;
}

void PenResourceC::Write(OutputStreamI& stream) {
    writePen(stream);
}

bool PenResourceC::penEqual(const PenResourceC& other) const {
    // Without a pen, width and colour have no effect, so they may differ.
    if (style == kPenNone && other.style == kPenNone) return true;
    return style == other.style && width == other.width && colour == other.colour;
}

bool PenResourceC::IsEqual(const ObjectC& other) const {
    const PenResourceC* pen = SameResource(*this, other);
    return pen != nullptr && penEqual(*pen);
}

ObjectC* PenResourceC::Clone() const {
    return new PenResourceC(*this);
}

void PenResourceC::Draw(DrawPortI& port) {
    port.SetLineState(this, true);
}

StyledPenResourceC::StyledPenResourceC() : PenResourceC(kPenTwoWidths, kFixedOne, {0, 0, 0}) {
    // Replaces the plain pen's tag, which the base constructor has just set.
    classTag = kTagStyledPen;
}

void StyledPenResourceC::Read(InputStreamI& stream) {
    readPen(stream);
    ReadFixed(stream, secondWidth);
    // This test needs the style that readPen has just read: 0x100 ends the record after 9 + 4
    // bytes.
    if (StoresPattern()) ReadBytes(stream, pattern.data(), pattern.size());
}

void StyledPenResourceC::Write(OutputStreamI& stream) {
    writePen(stream);
    WriteFixed(stream, secondWidth);
    if (StoresPattern()) WriteBytes(stream, pattern.data(), pattern.size());
}

bool StyledPenResourceC::IsEqual(const ObjectC& other) const {
    const StyledPenResourceC* pen = SameResource(*this, other);
    return pen != nullptr && penEqual(*pen) && secondWidth == pen->secondWidth &&
           pattern == pen->pattern;
}

ObjectC* StyledPenResourceC::Clone() const {
    return new StyledPenResourceC(*this);
}

}  // namespace dsq
