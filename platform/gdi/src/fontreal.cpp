// Realising logical fonts: size, metrics, characters and glyphs.
#include "fontreal.h"

#include <win/codepage.h>

#include <QGuiApplication>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

namespace win::gdi {

namespace {

// 26.6 to whole pixels, halves up.
int pixels(FT_Pos v) {
    // The shift rounds down after half a pixel is added: 96 (1.5) gives 2 and -96 gives -1.
    return int((v + 32) >> 6);
}

int roundPositive(double v) {
    return int(std::lround(v));
}

// The height asked for, in device pixels (a cell of 16 for 0).
// Heights above this many pixels are held to it, so that every metric stays
// inside 32 bits.
constexpr double kMaxDeviceHeight = 1 << 20;

int deviceHeight(const LOGFONTA& font, double scaleY) {
    // The default is already in device pixels, so the scale is not applied to it.
    if (font.lfHeight == 0) return 16;
    const double asked = std::abs(double(font.lfHeight)) * std::abs(scaleY);
    // The cap comes before rounding so that the conversion to int cannot overflow, and the floor
    // of 1 keeps the later em size above zero.
    return std::max(1, roundPositive(std::min(asked, kMaxDeviceHeight)));
}

// The code page that reads a font's bytes (0: the symbol map).
UINT codePageOf(BYTE charSet, const FaceData& face) {
    // A face with only a symbol map is read through it whatever charset was asked. SYMBOL_CHARSET
    // on a face without such a map falls back to 1252.
    if (charSet == SYMBOL_CHARSET || (face.hasSymbolMap() && !face.hasUnicodeMap()))
        return face.hasSymbolMap() ? 0 : 1252;
    if (charSet == SHIFTJIS_CHARSET) return 932;
    if (charSet == DEFAULT_CHARSET) return GetACP();
    return 1252;
}

bool isLeadByte(UINT codePage, unsigned char b) {
    // The gap from 0xA0 to 0xDF is left out because Shift-JIS has its single-byte katakana there.
    return codePage == 932 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
}

// The family nibble of tmPitchAndFamily.
BYTE familyOf(const FaceData& face, bool fixedPitch) {
    if (fixedPitch) return FF_MODERN;
    const TT_OS2* os2 = face.os2();
    if (os2 == nullptr) return FF_DONTCARE;
    const BYTE type = os2->panose[0], serif = os2->panose[1];
    if (type == 3) return FF_SCRIPT;
    if (type == 4 || type == 5) return FF_DECORATIVE;
    // Serif styles 0 and 1 say nothing definite, so they fall through to the family class below.
    if (type == 2 && serif >= 11) return FF_SWISS;
    if (type == 2 && serif >= 2) return FF_ROMAN;
    // The class is in the high byte; the low byte, a subclass, is dropped.
    switch (os2->sFamilyClass >> 8) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
            return FF_ROMAN;
        case 8:
            return FF_SWISS;
        case 10:
            return FF_SCRIPT;
        case 9:
        case 12:
            return FF_DECORATIVE;
        default:
            return FF_DONTCARE;
    }
}

// Holds realised fonts for one generation of the font catalogue. A hit moves to the front, so the
// back is the least recently used and the one to evict.
struct Cache {
    struct Item {
        std::string key;
        std::shared_ptr<RealFont> font;
    };
    std::list<Item> items;  // most recent first
    uint64_t generation = 0;
};

std::string keyOf(const LOGFONTA& font, double sx, double sy) {
    LOGFONTA f = font;
    const size_t n = strnlen(f.lfFaceName, LF_FACESIZE);
    // The key compares raw bytes, so whatever follows the name's terminator is cleared; otherwise
    // equal fonts could get different keys.
    std::memset(f.lfFaceName + n, 0, LF_FACESIZE - n);
    std::string key(reinterpret_cast<const char*>(&f), sizeof f);
    key.append(reinterpret_cast<const char*>(&sx), sizeof sx);
    key.append(reinterpret_cast<const char*>(&sy), sizeof sy);
    return key;
}

}  // namespace

// Defined here, where QRawFont is complete; the header only declares it, and the unique_ptr member
// needs the full type to delete it.
RealFont::~RealFont() = default;

std::shared_ptr<RealFont> RealFont::realize(const LOGFONTA& font, double scaleX, double scaleY) {
    static auto* cache = new Cache;
    constexpr size_t kCached = 64;
    const uint64_t generation = FontCatalogue::generation();
    // A new generation empties the whole cache, since the mapper might now choose other faces.
    // Fonts still held elsewhere live on through their shared_ptr.
    if (cache->generation != generation) {
        cache->items.clear();
        cache->generation = generation;
    }
    const std::string key = keyOf(font, scaleX, scaleY);
    for (auto it = cache->items.begin(); it != cache->items.end(); ++it) {
        if (it->key == key) {
            // splice relinks the node without copying it, so `it` stays valid for the return.
            cache->items.splice(cache->items.begin(), cache->items, it);
            return it->font;
        }
    }

    std::shared_ptr<RealFont> f =
        build(chooseFace(font, FontCatalogue::current(), deviceHeight(font, scaleY)), font, scaleX,
              scaleY);
    // A failure is not cached, so the next request for the same font tries again.
    if (f == nullptr) return nullptr;
    cache->items.push_front({key, f});
    if (cache->items.size() > kCached) cache->items.pop_back();
    return f;
}

std::shared_ptr<RealFont> RealFont::realizeFace(const FaceEntry& face, const LOGFONTA& font,
                                                double scaleX, double scaleY) {
    // The mapper is bypassed and both synthesis flags stay false: the face keeps its own weight
    // and slant whatever the LOGFONTA asks.
    FaceChoice choice;
    choice.entry = &face;
    return build(choice, font, scaleX, scaleY);
}

std::shared_ptr<RealFont> RealFont::build(const FaceChoice& choice, const LOGFONTA& font,
                                          double scaleX, double scaleY) {
    if (choice.entry == nullptr) return nullptr;
    std::shared_ptr<RealFont> f(new RealFont);
    f->logFont_ = font;
    const double sx = std::abs(scaleX);
    const int height = deviceHeight(font, scaleY);
    f->face_ = FaceData::of(*choice.entry);
    if (f->face_ == nullptr) return nullptr;
    // Copied, so the font does not depend on the catalogue entry outliving it.
    f->entry_ = *choice.entry;
    f->boldSim_ = choice.boldSim;
    f->italicSim_ = choice.italicSim;
    FaceData& face = *f->face_;
    const int upem = face.unitsPerEm();

    // The em: asked, or what makes the cell the height asked.
    int cellUnits = 0;
    // Design height of the cell, from the first source that gives a positive value: the OS/2
    // Windows metrics, FreeType's ascender and descender, then the em.
    if (const TT_OS2* os2 = face.os2()) cellUnits = os2->usWinAscent + os2->usWinDescent;
    if (cellUnits <= 0) cellUnits = face.ft()->ascender - face.ft()->descender;
    if (cellUnits <= 0) cellUnits = upem;
    // A negative height asks for the em itself, while zero or a positive one asks for the cell.
    // With 2048 units per em and a cell of 2288 units, a 16 pixel cell gives an em of 16 * 2048 /
    // 2288, rounded to 14.
    if (font.lfHeight < 0) {
        f->ppemY_ = height;
    } else {
        f->cell_ = height;
        f->ppemY_ = std::max(1, roundPositive(double(height) * upem / cellUnits));
    }
    // Without lfWidth the horizontal em follows the vertical one and scaleX plays no part.
    f->ppemX_ = f->ppemY_;
    if (font.lfWidth != 0) {
        const int width = std::max(
            1, roundPositive(std::min(std::abs(double(font.lfWidth)) * sx, kMaxDeviceHeight)));
        const int average = face.os2() != nullptr ? face.os2()->xAvgCharWidth : 0;
        // lfWidth asks for an average character width, so the em is scaled to reach it: width 10
        // with an average of 1204 units in 2048 gives 17.
        if (average > 0) f->ppemX_ = std::max(1, roundPositive(double(width) * upem / average));
    }
    // The scales are 16.16 factors from font units to 26.6 pixels. For 16 pixels and 2048 units,
    // 1024 / 2048 is 0.5, so 2048 units become 1024, which is 16 pixels.
    f->xScale_ = FT_DivFix(FT_Long(f->ppemX_) << 6, upem);
    f->yScale_ = FT_DivFix(FT_Long(f->ppemY_) << 6, upem);
    // A twenty-fourth of the em, but at least one pixel (64): an em of 48 pixels is 3072, giving
    // 128, or two pixels.
    if (f->boldSim_) f->embolden_ = std::max<FT_Pos>(64, FT_MulFix(upem, f->yScale_) / 24);
    f->codePage_ = codePageOf(font.lfCharSet, face);
    // Must come last: measuring reads the scales, the emboldening, the cell and the code page, and
    // may look up a glyph.
    f->measure();
    return f;
}

void RealFont::measure() {
    FaceData& face = *face_;
    FT_Face ft = face.ft();
    auto scaleY = [&](FT_Long v) { return FT_MulFix(v, yScale_); };
    auto scaleX = [&](FT_Long v) { return FT_MulFix(v, xScale_); };
    TEXTMETRICA& tm = tm_;
    long ascent = 0, descent = 0, lineGap = 0, average = 0, boxWidth = 0;
    if (const TT_OS2* os2 = face.os2()) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
        // Some fonts leave the Windows metrics zero. The hhea descender is negative below the
        // baseline, hence the sign change.
        if (ascent + descent == 0) {
            ascent = face.hhea()->Ascender;
            descent = -face.hhea()->Descender;
        }
        const long hheaCell = face.hhea()->Ascender - face.hhea()->Descender;
        // The line gap shrinks by whatever the Windows cell has over the hhea cell: a gap of 200
        // with cells of 2300 and 2200 leaves 100. A negative rest is reported as 0 below.
        lineGap = face.hhea()->Line_Gap - ((ascent + descent) - hheaCell);
        average = os2->xAvgCharWidth;
        boxWidth = face.head()->xMax - face.head()->xMin;
    } else {
        ascent = ft->ascender;
        descent = -ft->descender;
        lineGap = ft->height - (ascent + descent);
        boxWidth = ft->bbox.xMax - ft->bbox.xMin;
    }
    tm.tmAscent = pixels(scaleY(ascent));
    // When a cell was asked for, the descent takes what the ascent leaves, so rounding both cannot
    // make the height miss the request: cell 16 with ascent 13 gives 3.
    tm.tmDescent = cell_ > 0 ? cell_ - tm.tmAscent : pixels(scaleY(descent));
    if (entry_.kind == FaceKind::Raster && ft->num_fixed_sizes > 0 && FT_Select_Size(ft, 0) == 0) {
        // Bitmap strikes: the first one's metrics, whatever the size asked.
        const FT_Size_Metrics& m = ft->size->metrics;
        tm.tmAscent = pixels(m.ascender);
        tm.tmDescent = pixels(-m.descender);
        // A strike is not scaled, so the design values and scales are zeroed and the em is set to
        // the strike's height, which makes the internal leading 0.
        ascent = descent = lineGap = 0;
        average = 0;
        boxWidth = 0;
        xScale_ = yScale_ = 0;
        cell_ = 0;
        ppemY_ = tm.tmAscent + tm.tmDescent;
    }
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The part of the cell beyond the em: a cell of 16 over an em of 14 gives 2. An em taller than
    // the cell gives 0.
    tm.tmInternalLeading = std::max(0, int(tm.tmHeight) - ppemY_);
    tm.tmExternalLeading = lineGap > 0 ? pixels(scaleY(lineGap)) : 0;
    const int bold = pixels(embolden_);
    // Without an average from OS/2 the advance of 'x' stands in. That advance already includes the
    // emboldening, so it is added only in the first case.
    tm.tmAveCharWidth = average > 0 ? pixels(scaleX(average)) + bold : ofChar(U'x').advance;
    tm.tmMaxCharWidth = pixels(scaleX(boxWidth)) + bold;
    tm.tmWeight = boldSim_ ? FW_BOLD : entry_.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    if (codePage_ == 0) {
        const TT_OS2* os2 = face.os2();
        const unsigned first = os2 != nullptr ? os2->usFirstCharIndex : 0x20;
        const unsigned last = os2 != nullptr ? os2->usLastCharIndex : 0xFF;
        // Symbol fonts place their characters at 0xF000 plus the byte, so a first index of 0xF020
        // is reported as 0x20.
        tm.tmFirstChar = BYTE(first >= 0xF000 ? first - 0xF000 : std::min(first, 0xFFu));
        tm.tmLastChar =
            BYTE(last >= 0xF000 ? std::min(last - 0xF000, 0xFFu) : std::min(last, 0xFFu));
        tm.tmDefaultChar = tm.tmFirstChar;
        tm.tmBreakChar = std::max<BYTE>(tm.tmFirstChar, 0x20);
    } else {
        tm.tmFirstChar = 0x1E;
        tm.tmLastChar = 0xFF;
        tm.tmDefaultChar = 0x1F;
        tm.tmBreakChar = 0x20;
    }
    tm.tmItalic = entry_.italic || italicSim_ ? 1 : 0;
    tm.tmUnderlined = logFont_.lfUnderline != 0 ? 1 : 0;
    tm.tmStruckOut = logFont_.lfStrikeOut != 0 ? 1 : 0;
    // TMPF_FIXED_PITCH has the reverse of its name's meaning: the bit set says the pitch is
    // variable.
    BYTE pitch = entry_.fixedPitch ? 0 : TMPF_FIXED_PITCH;
    if (entry_.outline()) pitch |= TMPF_VECTOR;
    if (entry_.kind == FaceKind::TrueType || entry_.kind == FaceKind::Cff) pitch |= TMPF_TRUETYPE;
    if (entry_.kind == FaceKind::Type1) pitch |= TMPF_DEVICE;
    tm.tmPitchAndFamily = BYTE(pitch | familyOf(face, entry_.fixedPitch));
    // Taken from the code page in use, not from the request, so a symbol request that fell back to
    // 1252 reports ANSI_CHARSET.
    if (codePage_ == 0)
        tm.tmCharSet = SYMBOL_CHARSET;
    else if (codePage_ == 932)
        tm.tmCharSet = SHIFTJIS_CHARSET;
    else
        tm.tmCharSet = ANSI_CHARSET;

    // Underline and strike-out.
    long ulPos = ft->underline_position, ulSize = ft->underline_thickness;
    // Default for faces without usable strike-out values in OS/2: a third of the ascent up, as
    // thick as the underline.
    long soPos = ascent / 3, soSize = ulSize;
    if (const TT_OS2* os2 = face.os2()) {
        ulPos = face.post()->underlinePosition;
        ulSize = face.post()->underlineThickness;
        if (os2->yStrikeoutSize > 0) {
            soPos = os2->yStrikeoutPosition;
            soSize = os2->yStrikeoutSize;
        }
    }
    underlineSize_ = std::max(1, pixels(scaleY(ulSize)));
    // Font units go up and these offsets go down, hence the minus. The line moves up by half its
    // thickness but starts at least one pixel below the baseline.
    underlineTop_ = std::max(1, -pixels(scaleY(ulPos)) - underlineSize_ / 2);
    strikeSize_ = std::max(1, pixels(scaleY(soSize)));
    strikeTop_ = -pixels(scaleY(soPos));
}

bool RealFont::leadByte(unsigned char b) const {
    return isLeadByte(codePage_, b);
}

int RealFont::advanceOf(FT_UInt glyph) {
    // Emboldening is added before rounding. At a scale of 0.5, 1139 units become 570, which rounds
    // to 9 pixels; with 64 of emboldening it is 10. String widths are sums of these whole pixels.
    return pixels(FT_MulFix(face_->advance(glyph), xScale_) + embolden_);
}

RealFont::Glyph RealFont::ofChar(char32_t c) {
    Glyph g;
    // Symbol codes are shifted into the 0xF000 range, so byte 0x41 is looked up as 0xF041.
    g.index = face_->glyph(codePage_ == 0 ? 0xF000 + c : c, codePage_ == 0);
    g.advance = advanceOf(g.index);
    return g;
}

RealFont::Glyph RealFont::ofCode(UINT code) {
    if (code <= 0xFF) {
        // A separate flag is needed because glyph 0 is a valid cached answer.
        if (!byteKnown_[code]) {
            // The code itself remains as the character for the symbol map and when the conversion
            // below fails.
            char32_t c = code;
            if (codePage_ != 0) {
                if (leadByte(BYTE(code))) {
                    c = 0xFFFF;  // no character alone
                } else {
                    const char b = char(code);
                    WCHAR w = 0;
                    if (MultiByteToWideChar(codePage_, 0, &b, 1, &w, 1) == 1) c = w;
                }
            }
            bytes_[code] = ofChar(c);
            byteKnown_[code] = true;
        }
        return bytes_[code];
    }
    auto it = codes_.find(code);
    if (it != codes_.end()) return it->second;
    // 0xFFFF is not a character in Unicode; it stays for codes that do not convert to one UTF-16
    // unit and for code pages other than 932.
    char32_t c = 0xFFFF;
    if (codePage_ == 932) {
        const char two[2] = {char(code >> 8), char(code)};
        WCHAR w = 0;
        if (MultiByteToWideChar(932, 0, two, 2, &w, 1) == 1) c = w;
    }
    const Glyph g = ofChar(c);
    // Past this limit glyphs are still found, just looked up anew each time.
    if (codes_.size() < 65536) codes_.emplace(code, g);
    return g;
}

void RealFont::characters(const char* text, int count, std::vector<Char>& out) {
    out.clear();
    for (int i = 0; i < count; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // A lead byte at the end of the string has no partner and is taken as a one-byte
        // character. Otherwise 0x83 0x41 becomes code 0x8341 with a length of 2, and the trail
        // byte is skipped.
        if (leadByte(b) && i + 1 < count) {
            const UINT code = UINT(b) << 8 | static_cast<unsigned char>(text[i + 1]);
            out.push_back({ofCode(code), i, 2});
            ++i;
        } else {
            out.push_back({ofCode(b), i, 1});
        }
    }
}

int64_t RealFont::width(const char* text, int count) {
    int64_t w = 0;
    // Lead bytes exist only in code page 932, so other strings are summed directly without
    // building a character list.
    if (codePage_ != 932) {
        for (int i = 0; i < count; ++i) w += ofCode(static_cast<unsigned char>(text[i])).advance;
        return w;
    }
    std::vector<Char> chars;
    characters(text, count, chars);
    for (const Char& c : chars) w += c.glyph.advance;
    return w;
}

bool RealFont::useSize() {
    // The size is state of the FT_Face, which fonts of other sizes may share, so set it again
    // before loading glyphs.
    return FT_Set_Pixel_Sizes(face_->ft(), FT_UInt(ppemX_), FT_UInt(ppemY_)) == 0;
}

QRawFont* RealFont::rawFont() {
    if (!rawTried_) {
        // Set before the attempt, so a failure is remembered and later calls return null without
        // reading the file again.
        rawTried_ = true;
        // QRawFont's constructor from bytes takes no face index, so only the first face of a file
        // can be used. The file is read only after the two cheaper tests pass.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
            face_->index() == 0 && !face_->bytes().isEmpty()) {
            auto raw =
                std::make_unique<QRawFont>(face_->bytes(), qreal(ppemY_), QFont::PreferNoHinting);
            if (raw->isValid()) raw_ = std::move(raw);
        }
    }
    return raw_.get();
}

}  // namespace win::gdi
