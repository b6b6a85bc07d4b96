// Font faces opened with FreeType: the tables GDI's metrics come from,
// characters to glyphs and unscaled advances. Used under the GDI lock.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fontcatalog.h"

namespace win::gdi {

// The process's one FreeType library.
FT_Library ftLibrary();

// GDI's family name of an SFNT face (name 1, the Windows English one first),
// in the ANSI code page; "" when it has none.
std::string sfntFamilyName(FT_Face face);
// An SFNT name of the face (Windows English first) as ANSI; "" when none.
std::string sfntName(FT_Face face, unsigned nameId);

class FaceData {
  public:
    // The face of a catalogue entry, shared while in use and kept for a
    // while after; null when FreeType cannot read it.
    static std::shared_ptr<FaceData> of(const FaceEntry& entry);
    // A face of a font file, not cached; null when FreeType cannot read it.
    static std::shared_ptr<FaceData> open(const std::string& file, int index);
    ~FaceData();
    FaceData(const FaceData&) = delete;
    FaceData& operator=(const FaceData&) = delete;

    FT_Face ft() const { return face_; }
    const std::string& file() const { return file_; }
    int index() const { return index_; }
    // The file's bytes, read on first use (for QRawFont); empty when the
    // file cannot be read any more.
    const QByteArray& bytes();

    int unitsPerEm() const { return upem_; }
    bool sfnt() const { return os2_ != nullptr; }
    const TT_OS2* os2() const { return os2_; }
    const TT_HoriHeader* hhea() const { return hhea_; }
    const TT_Header* head() const { return head_; }
    const TT_Postscript* post() const { return post_; }
    bool hasSymbolMap() const { return symbolMap_ != nullptr; }
    bool hasUnicodeMap() const { return unicodeMap_ != nullptr; }

    // The glyph of a Unicode character, or with `symbol` of the symbol
    // map's code; 0 (the missing glyph) when the face has none.
    FT_UInt glyph(char32_t c, bool symbol);
    // The advance of a glyph in font units.
    FT_Pos advance(FT_UInt glyph);

  private:
    FaceData() = default;

    FT_Face face_ = nullptr;
    std::string file_;
    int index_ = 0;
    QByteArray bytes_;
    bool bytesRead_ = false;
    int upem_ = 1000;
    const TT_OS2* os2_ = nullptr;
    const TT_HoriHeader* hhea_ = nullptr;
    const TT_Header* head_ = nullptr;
    const TT_Postscript* post_ = nullptr;
    FT_CharMap unicodeMap_ = nullptr;
    FT_CharMap symbolMap_ = nullptr;
    FT_CharMap active_ = nullptr;
    std::vector<int32_t> advances_;  // font units, -1 until read
};

}  // namespace win::gdi
