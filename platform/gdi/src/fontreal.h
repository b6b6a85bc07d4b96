// Logical fonts realised on a device: the face a LOGFONTA maps to, its size
// in device pixels, the metrics GDI reports of it and its characters' glyphs
// and advances. Used under the GDI lock.
#pragma once

#include <win/font.h>

#include <QPainterPath>
#include <QTransform>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fontface.h"

class QRawFont;

namespace win::gdi {

// The face a LOGFONTA maps to and the style synthesised on it; entry null
// when no face is installed at all.
struct FaceChoice {
    const FaceEntry* entry = nullptr;
    bool boldSim = false;
    bool italicSim = false;
};
// `pixels` is the em asked for (fontconfig's fallback weighs it).
FaceChoice chooseFace(const LOGFONTA& font, const FontCatalogue& catalogue, double pixels);

class RealFont {
  public:
    // The font realised for a device on which a logical unit is scaleX x
    // scaleY device pixels; shared with other fonts of the same description
    // until the installed fonts change. Null when no face can be had.
    static std::shared_ptr<RealFont> realize(const LOGFONTA& font, double scaleX, double scaleY);
    // A face realised as the font describes its size (not cached).
    static std::shared_ptr<RealFont> realizeFace(const FaceEntry& face, const LOGFONTA& font,
                                                 double scaleX, double scaleY);
    ~RealFont();
    RealFont(const RealFont&) = delete;
    RealFont& operator=(const RealFont&) = delete;

    FaceData& face() const { return *face_; }
    const FaceEntry& entry() const { return entry_; }
    const LOGFONTA& logFont() const { return logFont_; }
    // Device pixels, as realised.
    const TEXTMETRICA& metrics() const { return tm_; }
    int ppemX() const { return ppemX_; }
    int ppemY() const { return ppemY_; }
    // Font units to 26.6 device pixels (FreeType's scales at this size).
    FT_Fixed xScale() const { return xScale_; }
    FT_Fixed yScale() const { return yScale_; }
    bool boldSim() const { return boldSim_; }
    bool italicSim() const { return italicSim_; }
    // Outline emboldening of a synthesised bold, 26.6 pixels (0: none).
    FT_Pos emboldening() const { return embolden_; }
    // Shear of a synthesised italic (x += y * shear).
    static constexpr double kShear = 0.21;
    // Tenths of a degree, counter-clockwise.
    int escapement() const { return logFont_.lfEscapement; }
    // Lines, device pixels below the baseline (negative: above): the top of
    // the underline and of the strike-out line, and their thickness.
    int underlineTop() const { return underlineTop_; }
    int underlineSize() const { return underlineSize_; }
    int strikeTop() const { return strikeTop_; }
    int strikeSize() const { return strikeSize_; }
    UINT codePage() const { return codePage_; }  // 0: symbol map
    bool doubleByte() const { return codePage_ == 932; }
    // The byte starts a two-byte character of the font's code page.
    bool leadByte(unsigned char b) const;

    struct Glyph {
        FT_UInt index = 0;
        int advance = 0;  // device pixels
    };
    // A character of a string: its glyph and the bytes it takes.
    struct Char {
        Glyph glyph;
        int byte;   // first byte
        int bytes;  // 1, or 2 for a two-byte character
    };
    void characters(const char* text, int count, std::vector<Char>& out);
    // The sum of the advances of a string.
    int64_t width(const char* text, int count);
    // A character code: a byte, or lead byte << 8 | trail byte.
    Glyph ofCode(UINT code);
    int advanceOf(FT_UInt glyph);

    // Sets the face to this font's size (for loading glyphs).
    bool useSize();
    // The font for QRawFont glyph runs; null without a Qt GUI application
    // or when the file cannot be read.
    QRawFont* rawFont();
    // The glyph's outline as a path in device pixels (y down, origin at
    // the glyph's origin), synthesised style included; kept for reuse.
    const QPainterPath& glyphPath(FT_UInt glyph);
    // The linear part of the transform this font's glyph runs are drawn
    // with (y down): the width's stretch, the synthesised italic's shear and
    // the escapement, in that order.
    QTransform runTransform() const;
    // Whether Qt can draw the glyph from its glyph cache at this font's
    // size and run transform. FreeType's antialiasing rasteriser gives up on
    // glyphs whose box leaves 16-bit pixel coordinates and on those with a
    // pixel row that more outline cells cross than its fixed pool holds (a
    // glyph squeezed to a few rows, a large width over a small height); Qt
    // then copies from the bitmap FreeType never made. Such glyphs, and
    // every glyph of an em larger than Qt should keep in its cache, are
    // drawn as paths. Kept per glyph.
    bool runGlyph(FT_UInt glyph);

  private:
    RealFont() = default;
    static std::shared_ptr<RealFont> build(const FaceChoice& choice, const LOGFONTA& font,
                                           double scaleX, double scaleY);
    void measure();
    Glyph ofChar(char32_t c);

    std::shared_ptr<FaceData> face_;
    FaceEntry entry_;
    LOGFONTA logFont_{};
    TEXTMETRICA tm_{};
    int ppemX_ = 1, ppemY_ = 1;
    int cell_ = 0;  // asked cell (lfHeight > 0), device pixels
    FT_Fixed xScale_ = 0, yScale_ = 0;
    bool boldSim_ = false, italicSim_ = false;
    FT_Pos embolden_ = 0;
    int underlineTop_ = 0, underlineSize_ = 1, strikeTop_ = 0, strikeSize_ = 1;
    UINT codePage_ = 1252;
    std::array<Glyph, 256> bytes_{};
    std::array<bool, 256> byteKnown_{};
    std::unordered_map<UINT, Glyph> codes_;  // two-byte characters
    std::unordered_map<FT_UInt, QPainterPath> paths_;
    std::unordered_map<FT_UInt, bool> runGlyphs_;
    std::unique_ptr<QRawFont> raw_;
    bool rawTried_ = false;
};

}  // namespace win::gdi
