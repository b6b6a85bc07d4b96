// The text style of page items that show text of their own: a font state, a
// name, text and background colours, a style value and style flags, handed
// to callers as a flat TextAttributes record.
#ifndef DSQ_FONTS_TEXTSTYLE_H
#define DSQ_FONTS_TEXTSTYLE_H

#include <cstdint>
#include <string>

#include "core/rgbcolor.h"
#include "fonts/fontstate.h"

namespace dsq {

// The flat record a page item hands out. The item zeroes it, sets the size
// and fills its own fields; the style fills the ones marked (style). It
// holds pointers, so its size word is the size of this record.
struct TextAttributes {
    uint32_t size = sizeof(TextAttributes);
    uint32_t itemValues[4] = {};
    char* text = nullptr;
    // (style) A copy of the style's name.
    char* name = nullptr;
    uint32_t laterValues[4] = {};
    // (style) The style value, style flags AND 8, the two colours as
    // 0x00BBGGRR, style flags AND 3.
    uint32_t styleValue = 0;
    uint32_t openFlag = 0;
    uint32_t textColour = 0;
    uint32_t backColour = 0;
    uint32_t flagBits = 0;
    // (style) A copy of the face name, the italic bit, bold (weight above
    // 500) and the size (16.16 points).
    char* faceName = nullptr;
    uint32_t italic = 0;
    uint32_t bold = 0;
    uint32_t fontSize = 0;

    // Frees the face-name and name copies and nulls both pointers.
    void Release();
};

class TextStyleC : public ObjectC {
  public:
    // A default font state, an empty name, black on black, value and flags 0.
    TextStyleC() = default;
    TextStyleC(const TextStyleC&) = delete;
    TextStyleC& operator=(const TextStyleC&) = delete;

    // The font state's stored form, u16 style flags, u16 style value, the
    // text colour and the background colour (red, green, blue), u16 name
    // length n and n bytes of name.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Copies font state, colours, name, value and flags (not onto itself).
    virtual void Assign(const TextStyleC& other);

    // Fills the style's fields of the record; the caller owns the two
    // copies (TextAttributes::Release).
    void GetTextAttributes(TextAttributes& record) const;

    bool IsBold() const { return fontState.description.nominalWeight > 500; }

    FontStateC fontState;
    RgbColor textColour{0, 0, 0};
    RgbColor backColour{0, 0, 0};
    std::string name;
    uint32_t styleValue = 0;
    uint16_t styleFlags = 0;
};

}  // namespace dsq

#endif
