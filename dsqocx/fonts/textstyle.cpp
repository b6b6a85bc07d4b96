// Text styles: records, assignment and the attribute record.
#include "fonts/textstyle.h"

#include "core/model/object.h"
#include "core/objects/objectframe.h"
#include "fonts/docfontlist.h"

namespace dsq {

namespace {

// Stores a text style, reads it back and flattens it into a TextAttributes record for callers.
// Read and Write go through the same fields in the same order, which has to stay so for stored
// styles to load. Colours enter the record with red in the low byte, so {0x11, 0x22, 0x33} becomes
// 0x00332211.
uint32_t packed(const RgbColor& c) {
    return uint32_t{c.red} | uint32_t{c.green} << 8 | uint32_t{c.blue} << 16;
}

}  // namespace

void TextAttributes::Release() {
    delete[] faceName;
    delete[] name;
    faceName = nullptr;
    name = nullptr;
}

void TextStyleC::Read(InputStreamI& stream) {
    fontState.Read(stream);
    uint16_t value = 0;
    ReadU16(stream, styleFlags);
    ReadU16(stream, value);
    styleValue = value;
    ReadColour(stream, textColour);
    ReadColour(stream, backColour);
    ReadCountedString(stream, name);
}

void TextStyleC::Write(OutputStreamI& stream) {
    fontState.Write(stream);
    WriteU16(stream, styleFlags);
    WriteU16(stream, static_cast<uint16_t>(styleValue));
    WriteColour(stream, textColour);
    WriteColour(stream, backColour);
    WriteRecordText(stream, name);
}

void TextStyleC::Assign(const TextStyleC& other) {
    if (&other == this) return;
    fontState = other.fontState;
    textColour = other.textColour;
    backColour = other.backColour;
    name = other.name;
    styleValue = other.styleValue;
    styleFlags = other.styleFlags;
}

void TextStyleC::GetTextAttributes(TextAttributes& record) const {
    // The copies overwrite whatever pointers the record held, so a record filled before needs
    // Release first.
    record.name = DuplicateString(name);
    record.styleValue = styleValue;
    // The masked bits stay in place: style flags 11 give openFlag 8, not 1, and flagBits 3.
    record.openFlag = styleFlags & 8u;
    record.textColour = packed(textColour);
    record.backColour = packed(backColour);
    record.flagBits = styleFlags & 3u;
    record.faceName = DuplicateString(fontState.description.faceName);
    record.italic = fontState.description.styleFlags & kStyleItalic;
    record.bold = IsBold() ? 1 : 0;
    record.fontSize = static_cast<uint32_t>(fontState.size);
}

}  // namespace dsq
