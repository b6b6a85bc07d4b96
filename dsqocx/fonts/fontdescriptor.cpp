// FontDescriptorC: construction, the stored form, comparison, the LOGFONTA
// mappings and the 12-point metrics.
#include "fonts/fontdescriptor.h"

#include <win/codepage.h>
#include <win/font.h>

#include <cstring>

#include "core/exceptions.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "fonts/fontmanager.h"
#include "fonts/installedfonts.h"

namespace dsq {

namespace {

// Moves a font description between memory, the document stream and the Windows LOGFONTA. Write and
// Read must keep the same field order and widths, since the stream carries no tags. The full
// constructor always runs ParseFaceName, while Read runs it just for records whose style word
// lacks the parsed bit. Metrics start at 0 and come from the stream or from ComputeMetrics, which
// leaves a descriptor with a nonzero height alone. FromLogFont goes through the full constructor,
// so faces from Windows are parsed too.
void readCounted(InputStreamI& s, std::string& out) {
    uint16_t raw = 0;
    ReadU16(s, raw);
    const int16_t n = static_cast<int16_t>(raw);
    // The count is signed in the stream: 0x8000 and above reads as negative and is refused before
    // it could become a huge length.
    if (n < 0) ThrowInvalidFile();
    ReadText(s, static_cast<uint32_t>(n), out);
}

// Cuts the text at 32767 bytes, the largest count readCounted accepts, so a long name is shortened
// and the record stays readable.
void writeCounted(OutputStreamI& s, const std::string& text) {
    const uint16_t n = static_cast<uint16_t>(text.size() > 0x7FFF ? 0x7FFF : text.size());
    WriteU16(s, n);
    WriteBytes(s, text.data(), n);
}

Fixed readFixed(InputStreamI& s) {
    uint32_t v = 0;
    ReadU32(s, v);
    return static_cast<Fixed>(v);
}

}  // namespace

// The default covers kCharSetUnknown: it becomes 1, DEFAULT_CHARSET, which CharSetFromLogFont
// turns back into kCharSetUnknown.
uint8_t CharSetToLogFont(uint32_t code) {
    switch (code) {
        case kCharSetAnsi:
            return 0;
        case kCharSetOem:
            return 255;
        case kCharSetSymbol:
            return 2;
        case kCharSetShiftJis:
            return 128;
        case kCharSetHangeul:
            return 129;
        case kCharSetBig5:
            return 136;
        case kCharSetGb2312:
            return 134;
        default:
            return 1;
    }
}

// Windows sets without a code here collapse to unknown, so they do not survive a round trip: 204
// comes back from CharSetToLogFont as 1.
uint32_t CharSetFromLogFont(uint8_t charSet) {
    switch (charSet) {
        case 0:
            return kCharSetAnsi;
        case 255:
            return kCharSetOem;
        case 2:
            return kCharSetSymbol;
        case 128:
            return kCharSetShiftJis;
        case 129:
            return kCharSetHangeul;
        case 136:
            return kCharSetBig5;
        case 134:
            return kCharSetGb2312;
        default:
            return kCharSetUnknown;
    }
}

FontDescriptorC::FontDescriptorC() : faceName("System"), familyKey("System") {}

FontDescriptorC::FontDescriptorC(const char* face, int16_t weight, bool italic, bool underline,
                                 bool strikeOut, uint32_t charSet, uint32_t family,
                                 uint32_t pitchCode, uint32_t width, Fixed sample)
    : faceName(face ? face : ""),
      nominalWeight(weight),
      requestedWeight(weight),
      styleFlags(static_cast<uint16_t>((italic ? kStyleItalic : 0) |
                                       (underline ? kStyleUnderline : 0) |
                                       (strikeOut ? kStyleStrikeOut : 0))),
      charSetCode(charSet),
      familyClass(family),
      pitch(pitchCode),
      widthClass(width),
      sampleWidth(sample) {
    if (charSetCode == kCharSetUnknown) {
        if (FontManagerI* manager = GetFontManager()) {
            const InstalledFontListC* list = manager->GetInstalledFonts();
            for (int32_t i = 0, n = list ? list->GetCount() : 0; i < n; ++i) {
                const FontDescriptorC& d = list->GetDescriptor(i);
                // There is no break after a match, so the last face of that name decides. With no
                // manager, no list or no match the code stays unknown.
                if (win::_mbsicmp(d.faceName.c_str(), faceName.c_str()) == 0)
                    charSetCode = d.charSetCode;
            }
        }
    }
    // Runs last because the parser works on the finished descriptor and may change fields set
    // above. requestedWeight still holds the caller's value at this point.
    ParseFaceName(*this);
}

ObjectC* FontDescriptorC::Clone() const {
    return new FontDescriptorC(*this);
}

// Metrics take part, so a descriptor whose ComputeMetrics has run differs from an otherwise equal
// one still at height 0. An object of another class is unequal, not an error.
bool FontDescriptorC::IsEqual(const ObjectC& other) const {
    const auto* o = dynamic_cast<const FontDescriptorC*>(&other);
    if (!o) return false;
    return win::_mbscmp(faceName.c_str(), o->faceName.c_str()) == 0 &&
           nominalWeight == o->nominalWeight && styleFlags == o->styleFlags &&
           charSetCode == o->charSetCode && familyClass == o->familyClass && pitch == o->pitch &&
           widthClass == o->widthClass && height == o->height && ascent == o->ascent &&
           averageWidth == o->averageWidth && maximumWidth == o->maximumWidth &&
           sampleWidth == o->sampleWidth &&
           std::memcmp(classification, o->classification, sizeof classification) == 0 &&
           std::memcmp(referenceWidths, o->referenceWidths, sizeof referenceWidths) == 0;
}

void FontDescriptorC::Write(OutputStreamI& s) {
    writeCounted(s, faceName);
    writeCounted(s, familyKey);
    // An empty counted string, which Read takes in as its reserved text.
    WriteU16(s, 0);
    WriteU16(s, static_cast<uint16_t>(charSetCode));
    WriteU16(s, static_cast<uint16_t>(nominalWeight));
    // The family key is written above, so the parsed bit tells Read to keep it and not parse the
    // name again.
    WriteU16(s, static_cast<uint16_t>(styleFlags | kStyleParsed));
    WriteU16(s, static_cast<uint16_t>(familyClass));
    // Pitch goes in the low byte and width class in the high byte: pitch 2 with width class 5
    // gives 0x0502.
    WriteU16(s, static_cast<uint16_t>((pitch & 0xFF) | (widthClass & 0xFF) << 8));
    for (Fixed v : {height, ascent, averageWidth, maximumWidth, sampleWidth})
        WriteU32(s, static_cast<uint32_t>(v));
    WriteBytes(s, classification, sizeof classification);
    for (Fixed v : referenceWidths) WriteU32(s, static_cast<uint32_t>(v));
    // Length of the extension block that Read skips; none is written.
    WriteU16(s, 0);
}

void FontDescriptorC::Read(InputStreamI& s) {
    readCounted(s, faceName);
    readCounted(s, familyKey);
    std::string reserved;
    readCounted(s, reserved);
    uint16_t charSet = 0, weight = 0, style = 0, family = 0, pitchWidth = 0;
    ReadU16(s, charSet);
    ReadU16(s, weight);
    ReadU16(s, style);
    ReadU16(s, family);
    ReadU16(s, pitchWidth);
    height = readFixed(s);
    ascent = readFixed(s);
    averageWidth = readFixed(s);
    maximumWidth = readFixed(s);
    sampleWidth = readFixed(s);
    ReadBytes(s, classification, sizeof classification);
    for (Fixed& v : referenceWidths) v = readFixed(s);
    uint16_t extension = 0;
    ReadU16(s, extension);
    // Passes over whatever a writer appended, so the stream stands at the next record.
    s.Skip(extension);

    // Drops the parsed bit, which belongs to the stored form; left in, it would make IsEqual tell
    // a loaded descriptor from a built one.
    styleFlags = static_cast<uint16_t>(style & 0x3FFF);
    nominalWeight = static_cast<int16_t>(weight);
    // The requested weight is not stored, so the nominal one stands in for it.
    requestedWeight = nominalWeight;
    charSetCode = charSet;
    familyClass = family;
    pitch = pitchWidth & 0xFF;
    widthClass = pitchWidth >> 8;
    if (!(style & kStyleParsed)) ParseFaceName(*this);
}

void FontDescriptorC::ComputeMetrics() {
    // Height doubles as the "already measured" mark. Without a manager it stays 0, and a later
    // call tries again.
    if (height != 0) return;
    FontManagerI* manager = GetFontManager();
    if (!manager) return;
    FontMetricsC m;
    manager->GetMetrics(nullptr, *this, 12 * kFixedOne, kFixedOne, m, false);
    height = m.height;
    ascent = m.ascent;
    averageWidth = m.averageWidth;
    maximumWidth = m.maximumWidth;
    for (int i = 0; i < 8; ++i)
        referenceWidths[i] = m.widths[static_cast<uint8_t>(kReferenceChars[i])];
    Fixed sum = 0;
    // Adds the widths of all 78 sample characters; at 6.0 points each the sum is 468.0.
    // RealizeDeviceFont compares this figure with the device font's own extent.
    for (int i = 0; i < kSampleLength; ++i)
        sum = WrapAdd(sum, m.widths[static_cast<uint8_t>(kSampleAlphabet[i])]);
    sampleWidth = sum;
    std::memcpy(classification, m.classification, sizeof classification);
}

void FontDescriptorC::ToLogFont(win::LOGFONTA& f) const {
    std::memset(&f, 0, sizeof f);
    // LOGFONTA holds 32 bytes of name, so at most 31 are copied and the terminator always fits.
    const size_t n = faceName.size() < 31 ? faceName.size() : 31;
    std::memcpy(f.lfFaceName, faceName.data(), n);
    f.lfFaceName[n] = 0;
    // Uses the weight asked for, not the nominal one the parser may have derived from the name.
    f.lfWeight = requestedWeight;
    f.lfItalic = (styleFlags & kStyleItalic) ? 1 : 0;
    f.lfUnderline = (styleFlags & kStyleUnderline) ? 1 : 0;
    f.lfStrikeOut = (styleFlags & kStyleStrikeOut) ? 1 : 0;
    uint8_t pf = 0;
    switch (familyClass) {
        case 1:
            pf = 0x10;
            break;
        case 2:
            pf = 0x20;
            break;
        case 3:
            pf = 0x30;
            break;
        case 5:
            pf = 0x50;
            break;
        default:
            pf = 0;
            break;
    }
    // Pitch codes run opposite to the Windows values: 1 is variable (2) and 2 is fixed (1). Family
    // class 3 with pitch 2 gives 0x31.
    if (pitch == 1) pf |= win::VARIABLE_PITCH;
    if (pitch == 2) pf |= win::FIXED_PITCH;
    f.lfPitchAndFamily = pf;
    f.lfCharSet = CharSetToLogFont(charSetCode);
}

FontDescriptorC FontDescriptorC::FromLogFont(const win::LOGFONTA& f) {
    uint32_t family = 0;
    switch (f.lfPitchAndFamily & 0xF0) {
        case 0x10:
            family = 1;
            break;
        case 0x20:
            family = 2;
            break;
        case 0x30:
            family = 3;
            break;
        case 0x50:
            family = 5;
            break;
        default:
            family = 0;
            break;
    }
    const uint32_t low = f.lfPitchAndFamily & 3;
    // Undoes the swap in ToLogFont: 0x31 has low bits 1 and yields pitch 2. Low bits 0 or 3 yield
    // 0.
    const uint32_t pitchCode = low == 1 ? 2 : low == 2 ? 1 : 0;
    // One byte longer than the field and zeroed, so a name that fills all 32 bytes still ends.
    char face[win::LF_FACESIZE + 1] = {};
    std::memcpy(face, f.lfFaceName, win::LF_FACESIZE);
    return FontDescriptorC(face, static_cast<int16_t>(f.lfWeight), f.lfItalic != 0,
                           f.lfUnderline != 0, f.lfStrikeOut != 0, CharSetFromLogFont(f.lfCharSet),
                           family, pitchCode, 0, 0);
}

}  // namespace dsq
