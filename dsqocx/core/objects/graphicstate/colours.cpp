// Colour resources: records, equality and drawing.
#include "core/objects/graphicstate/colours.h"

#include "render/port/drawport.h"

namespace dsq {

void ColorResourceI::Read(InputStreamI& stream) {
    ReadColour(stream, colour);
}

// Only the colour is stored; deviceValue is left out of the record.
void ColorResourceI::Write(OutputStreamI& stream) {
    WriteColour(stream, colour);
}

// Compares the colour alone, so two resources with different cached device values can still be
// equal.
bool ColorResourceI::IsEqual(const ObjectC& other) const {
    const ColorResourceI* resource = SameResource(*this, other);
    return resource != nullptr && resource->colour == colour;
}

// The copy constructor takes deviceValue along with the colour and the class tag.
ObjectC* TextColorResourceC::Clone() const {
    return new TextColorResourceC(*this);
}

void TextColorResourceC::Draw(DrawPortI& port) {
    port.UpdateTextColor(colour);
}

ObjectC* BackColorResourceC::Clone() const {
    return new BackColorResourceC(*this);
}

void BackColorResourceC::Draw(DrawPortI& port) {
    port.UpdateBkColor(colour);
}

}  // namespace dsq
