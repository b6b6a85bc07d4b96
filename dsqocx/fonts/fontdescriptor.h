// The device-independent description of a font: face name, the family key
// the face-name parser derives from it, style, character set, family class,
// pitch and width class, and its metrics at 12 points. Documents store one
// for every font they use; the installed-font list keeps one per face.
#ifndef DSQ_FONTS_FONTDESCRIPTOR_H
#define DSQ_FONTS_FONTDESCRIPTOR_H

#include <win/gdiobj.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/fixed.h"
#include "core/model/objectroot.h"

namespace dsq {

// Style flags.
inline constexpr uint16_t kStyleItalic = 0x01;
inline constexpr uint16_t kStyleUnderline = 0x02;
inline constexpr uint16_t kStyleStrikeOut = 0x04;
inline constexpr uint16_t kStyleVertical = 0x20;
inline constexpr uint16_t kStyleSmallCaps = 0x40;
// Set in the stored style word: the writer derived the family key.
inline constexpr uint16_t kStyleParsed = 0x4000;

// Flags word (not stored).
inline constexpr uint16_t kFontTrueType = 0x01;
inline constexpr uint16_t kFontPlayed = 0x10;

// Character-set codes.
inline constexpr uint32_t kCharSetUnknown = 0;
inline constexpr uint32_t kCharSetAnsi = 1;
inline constexpr uint32_t kCharSetOem = 2;
inline constexpr uint32_t kCharSetSymbol = 3;
inline constexpr uint32_t kCharSetShiftJis = 0x401;
inline constexpr uint32_t kCharSetHangeul = 0x402;
inline constexpr uint32_t kCharSetBig5 = 0x403;
inline constexpr uint32_t kCharSetGb2312 = 0x404;

// A code of the double-byte far-east sets (bits 8 to 15 are 4).
inline bool IsDoubleByteCharSet(uint32_t code) {
    return ((code >> 8) & 0xFF) == 4;
}

// The 78 characters whose width at 12 points a descriptor keeps as its
// sample width.
inline constexpr char kSampleAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 ,.-;:'\"()!$%&";
inline constexpr int32_t kSampleLength = 78;
static_assert(sizeof(kSampleAlphabet) - 1 == kSampleLength);
// The characters of the eight reference widths.
inline constexpr char kReferenceChars[] = "AIWaiw10";

class FontDescriptorC : public ObjectC {
  public:
    // Face name and family key "System", every other field 0.
    FontDescriptorC();
    // Both weights are `weight`; the style bits come from the three flags.
    // A character-set code 0 takes the code of the last installed face of
    // the same name (letter case ignored) among those the installed list
    // holds now, without filling it. Then the face-name parser runs.
    FontDescriptorC(const char* faceName, int16_t weight, bool italic, bool underline,
                    bool strikeOut, uint32_t charSetCode, uint32_t familyClass, uint32_t pitch,
                    uint32_t widthClass, Fixed sampleWidth);
    FontDescriptorC(const FontDescriptorC&) = default;
    FontDescriptorC& operator=(const FontDescriptorC&) = default;
    ~FontDescriptorC() override = default;

    // The stored form (little-endian); see fontdescriptor.cpp. A bad
    // stream raises the invalid-file failure of its reader.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Equal face name (case-sensitive), nominal weight, style flags,
    // character set, family class, pitch, width class, metrics, sample
    // width, classification and reference widths; the family key, the
    // requested weight and the flags word are not compared.
    bool IsEqual(const ObjectC& other) const override;
    ObjectC* Clone() const override;

    // Fills the 12-point metrics through the font manager, once (while the
    // height is 0).
    void ComputeMetrics();

    // The LOGFONTA of the descriptor: face, weight, style, pitch and
    // family, character set; all else 0.
    void ToLogFont(win::LOGFONTA& font) const;
    // A descriptor of an installed face's LOGFONTA (the full constructor).
    static FontDescriptorC FromLogFont(const win::LOGFONTA& font);

    bool IsItalic() const { return (styleFlags & kStyleItalic) != 0; }

    std::string faceName;
    std::string familyKey;
    int16_t nominalWeight = 0;
    int16_t requestedWeight = 0;
    uint16_t styleFlags = 0;
    uint32_t charSetCode = 0;
    uint32_t familyClass = 0;
    uint32_t pitch = 0;
    uint32_t widthClass = 0;
    uint8_t classification[10] = {};
    Fixed height = 0;
    Fixed ascent = 0;
    Fixed averageWidth = 0;
    Fixed maximumWidth = 0;
    Fixed referenceWidths[8] = {};
    Fixed sampleWidth = 0;
    uint16_t flags = 0;
};

// The LOGFONTA character set of a descriptor's code and back.
uint8_t CharSetToLogFont(uint32_t code);
uint32_t CharSetFromLogFont(uint8_t charSet);

// Derives the family key of the descriptor's face name and, where the name
// says so, its nominal weight, width class and slant bits.
void ParseFaceName(FontDescriptorC& descriptor);
// The parses that did not come from the cache so far (a test hook).
int32_t FaceNameParseCount();
// Splits a face name into its tokens (into `tokens`, emptied first).
void Tokenize(const std::string& name, std::vector<std::string>& tokens);

}  // namespace dsq

#endif
