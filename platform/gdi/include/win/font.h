// Fonts: logical fonts (LOGFONTA, <win/gdiobj.h>) realised from the
// installed faces that fontconfig lists, metrics and advances from FreeType,
// glyph outlines, enumeration, and fonts the process installs for itself.
//
// Mapping a LOGFONTA to a face: a family of the face name when one is
// installed (the process's own fonts first: a font it added wins for its
// family name); otherwise the metric-compatible substitute of the name
// (GetFontSubstitute) when that is installed; otherwise the family
// fontconfig chooses for the name. An empty name stands for "Courier New"
// (fixed pitch or FF_MODERN), "Times New Roman" (FF_ROMAN) or "Arial".
// Within the family the face nearest in slant, then weight; a bold (weight
// 600 and more) or italic asked of a family without one is synthesised
// (emboldened or sheared outlines) and reported so. OUT_TT_ONLY_PRECIS
// takes TrueType and CFF faces only. Bitmap-only faces are enumerated, not
// selected. GetTextFaceA names the family really used.
//
// Sizes: lfHeight < 0 asks for an em of -lfHeight logical units, > 0 for a
// cell (tmAscent + tmDescent) of lfHeight, 0 for a cell of 16; the em is
// realised in whole device pixels. lfWidth, when not 0, stretches the font
// horizontally to that average character width. lfEscapement (tenths of a
// degree, counter-clockwise) turns the text drawn.
//
// Metrics, in logical units: tmAscent and tmDescent from the OS/2 table's
// usWinAscent and usWinDescent scaled and rounded (for lfHeight > 0
// tmDescent completes the cell), tmInternalLeading the cell less the em,
// tmExternalLeading the part of the line gap beyond the cell,
// tmAveCharWidth from xAvgCharWidth, tmMaxCharWidth from the head table's
// box, tmOverhang 0; advances are the unhinted advances rounded to whole
// device pixels (synthesised bold adds its strength). Faces without an OS/2
// table take FreeType's ascender, descender and box.
//
// Characters: the bytes of a string are read by the font's character set:
// ANSI_CHARSET by code page 1252, DEFAULT_CHARSET by the ANSI code page,
// SHIFTJIS_CHARSET by 932 (lead byte and trail byte one character),
// SYMBOL_CHARSET (or a face with a symbol map only) as U+F000 + byte
// through the face's symbol map. A character without a glyph takes the
// face's missing glyph.
//
// Installing fonts does not tell the windows: the code that installs one
// broadcasts WM_FONTCHANGE itself, once.
#ifndef WIN_FONT_H
#define WIN_FONT_H

#include <win/gdiobj.h>
#include <win/types.h>

namespace win {

// Weights.
inline constexpr LONG FW_DONTCARE = 0;  // as FW_NORMAL
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_EXTRALIGHT = 200;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_MEDIUM = 500;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr LONG FW_EXTRABOLD = 800;
inline constexpr LONG FW_HEAVY = 900;

// Character sets.
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SYMBOL_CHARSET = 2;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE OEM_CHARSET = 255;

// Output precision (only OUT_TT_ONLY_PRECIS changes the mapping), clip
// precision and quality (kept, not used).
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE OUT_STRING_PRECIS = 1;
inline constexpr BYTE OUT_CHARACTER_PRECIS = 2;
inline constexpr BYTE OUT_STROKE_PRECIS = 3;
inline constexpr BYTE OUT_TT_PRECIS = 4;
inline constexpr BYTE OUT_DEVICE_PRECIS = 5;
inline constexpr BYTE OUT_RASTER_PRECIS = 6;
inline constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
inline constexpr BYTE OUT_OUTLINE_PRECIS = 8;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
inline constexpr BYTE CLIP_STROKE_PRECIS = 2;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;

// Pitch (low bits) and family (high nibble) of lfPitchAndFamily.
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
inline constexpr BYTE FF_SCRIPT = 0x40;
inline constexpr BYTE FF_DECORATIVE = 0x50;

// A realised font's metrics. tmPitchAndFamily: the family nibble and
// TMPF_FIXED_PITCH (set for a variable-pitch font), TMPF_VECTOR (outlines),
// TMPF_TRUETYPE (TrueType and CFF outlines), TMPF_DEVICE (Type 1 faces).
inline constexpr BYTE TMPF_FIXED_PITCH = 0x01;
inline constexpr BYTE TMPF_VECTOR = 0x02;
inline constexpr BYTE TMPF_TRUETYPE = 0x04;
inline constexpr BYTE TMPF_DEVICE = 0x08;

struct TEXTMETRICA {
    LONG tmHeight;  // tmAscent + tmDescent
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;  // the device's dots per inch
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;  // 1 for an italic face or a synthesised one
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICA) == 56);

// Creates a logical font; the face is chosen when the font is used. Null
// (ERROR_INVALID_PARAMETER) for a null record. Select with SelectObject,
// delete with DeleteObject.
HFONT CreateFontIndirectA(const LOGFONTA* font) noexcept;

// Copies the family name of the DC's realised font, at most `size`
// characters with the terminator, and answers the characters copied with
// the terminator (with a null buffer: the size needed); 0 for a bad DC or
// when no face can be had.
int GetTextFaceA(HDC dc, int size, LPSTR name) noexcept;

// The metrics of the DC's font, in logical units. FALSE for a bad DC, a
// null record, or when no face can be had.
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) noexcept;

// The width (sum of the advances) and height (tmHeight) of `count` bytes of
// text in the DC's font, logical units; the font's escapement aside. FALSE
// for a bad DC, a negative count or null pointers.
BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE* size) noexcept;

// The advances of the characters first .. last (codes above 255 are
// two-byte characters of a SHIFTJIS_CHARSET font; a lead byte alone has the
// missing glyph's advance), logical units, into widths[0 ..]. FALSE for a
// bad DC, first > last or a null array.
BOOL GetCharWidthA(HDC dc, UINT first, UINT last, INT* widths) noexcept;

// Outline metrics of an SFNT (TrueType or CFF) face, in logical units at
// the realised size. The four name fields hold the offset, from the start
// of the record, of a zero-terminated ANSI string placed after the record:
// the family (name 1), the face's full name (name 4), the style (name 2)
// and the unique name (name 3). otmfsSelection and otmfsType are the OS/2
// table's, otmItalicAngle the post table's in tenths of a degree.
struct PANOSE {
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
};

struct OUTLINETEXTMETRICA {
    UINT otmSize;  // the bytes of the record and its strings
    TEXTMETRICA otmTextMetrics;
    BYTE otmFiller;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection;  // bit 0 italic, bit 5 (0x20) bold, ...
    UINT otmfsType;
    int otmsCharSlopeRise;
    int otmsCharSlopeRun;
    int otmItalicAngle;
    UINT otmEMSquare;  // font units per em
    int otmAscent;     // typographic
    int otmDescent;
    UINT otmLineGap;
    UINT otmsCapEmHeight;
    UINT otmsXHeight;
    RECT otmrcFontBox;
    int otmMacAscent;  // of the hhea table
    int otmMacDescent;
    UINT otmMacLineGap;
    UINT otmusMinimumPPEM;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize;
    int otmsStrikeoutPosition;
    int otmsUnderscoreSize;
    int otmsUnderscorePosition;
    LPSTR otmpFamilyName;  // offsets, as said above
    LPSTR otmpFaceName;
    LPSTR otmpStyleName;
    LPSTR otmpFullName;
};

// Writes the record and its strings into buffer (size bytes) and answers
// the bytes written; with a null buffer the size of the whole. A buffer that
// holds the record but not the strings gets the record with name offsets 0.
// 0 for a bad DC, a buffer smaller than the record
// (ERROR_INSUFFICIENT_BUFFER) or a face that is no SFNT face.
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics) noexcept;

// Glyph outlines. Fixed-point values: value + fract / 65536.
struct FIXED {
    WORD fract;
    SHORT value;
};
struct POINTFX {
    FIXED x;
    FIXED y;
};
// A transform applied to the outline: x' = x eM11 + y eM21,
// y' = x eM12 + y eM22.
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
// The glyph's black box (pixels), the position of its upper left corner
// from the origin (y up) and the advance (the cell increment).
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};

inline constexpr UINT GGO_METRICS = 0;  // metrics only
inline constexpr UINT GGO_BITMAP = 1;   // one-bit rows padded to 32 bits, top row first, 1 ink
inline constexpr UINT GGO_NATIVE = 2;   // the outline's records, below
inline constexpr UINT GGO_GLYPH_INDEX = 0x0080;  // the character is a glyph index

// GGO_NATIVE: per contour a header, then curve records up to cb bytes
// from the header's start, points in device pixels (y up) as 16.16 values.
// Quadratic outlines give TT_PRIM_QSPLINE records (control points with the
// on-curve points between two of them implied at their middle, the last
// point on the curve), cubic ones TT_PRIM_CSPLINE records (two control
// points and an end point per curve); the last record ends at the start.
inline constexpr DWORD TT_POLYGON_TYPE = 24;
inline constexpr WORD TT_PRIM_LINE = 1;
inline constexpr WORD TT_PRIM_QSPLINE = 2;
inline constexpr WORD TT_PRIM_CSPLINE = 3;
struct TTPOLYGONHEADER {
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
};
struct TTPOLYCURVE {
    WORD wType;
    WORD cpfx;
    POINTFX apfx[1];
};

// The glyph of a character (a byte, or a two-byte code of a
// SHIFTJIS_CHARSET font, or a glyph index) of the DC's font, unhinted, at
// the realised size with its synthesised style, transformed by `transform`.
// Fills the metrics and, for GGO_BITMAP and GGO_NATIVE, writes the data
// into buffer (size bytes); answers the data's size (also with a null
// buffer or size 0). The black box bounds the outline, for GGO_BITMAP the
// bitmap's ink (rows x padded row bytes of data). A glyph without contours
// has a 1 x 1 black box and no data. GDI_ERROR for a bad DC, an unknown format, a null transform or
// metrics pointer, or a buffer too small.
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       LPVOID buffer, const MAT2* transform) noexcept;

// Enumeration: without a family, one call per installed family (its
// regular face); with a family, one per face of it (the process's own
// faces when it added that family). The LOGFONTA names the family (cell
// height 16), the TEXTMETRICA is the face's at that size, the font type:
inline constexpr DWORD RASTER_FONTTYPE = 1;    // bitmap strikes only
inline constexpr DWORD DEVICE_FONTTYPE = 2;    // Type 1
inline constexpr DWORD TRUETYPE_FONTTYPE = 4;  // TrueType and CFF outlines
// The procedure answers 0 to stop. Fonts installed hidden are not listed.
typedef int (*FONTENUMPROCA)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type,
                             LPARAM data);
// Answers the procedure's last answer (1 when it was not called); 0 for a
// bad DC or a null procedure. The procedure may call GDI.
int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA procedure, LPARAM data) noexcept;

// Installs a font for this process: a TrueType or OpenType file, or a
// font-resource file (CreateScalableFontResourceA) naming one. Answers the
// number of faces added; 0 for a file that is neither
// (ERROR_FILE_NOT_FOUND, ERROR_BAD_FORMAT). Adding the same name again
// counts once more. The catalogue, fontconfig's application font set and
// every realised font follow at once.
int AddFontResourceA(LPCSTR file) noexcept;
// Takes back one AddFontResourceA of the same name (or of the font file it
// named); the font goes with the last. FALSE (ERROR_FILE_NOT_FOUND) for a
// name that was not added.
BOOL RemoveFontResourceA(LPCSTR file) noexcept;

// Writes a font-resource file naming a TrueType or OpenType font file
// (`fontFile`, in `currentPath` when that is given and fontFile is a bare
// name); `hidden` 1 installs its faces without enumerating them. The file
// is created anew, never over an existing file or through a symbolic link
// (ERROR_FILE_EXISTS). FALSE also for a font file FreeType cannot read as
// an SFNT font (ERROR_BAD_FORMAT) or a file that cannot be written.
BOOL CreateScalableFontResourceA(DWORD hidden, LPCSTR fontResource, LPCSTR fontFile,
                                 LPCSTR currentPath) noexcept;

// The metric-compatible family installed in the place of a face name that
// the system's documents use ("Arial", "Helv" and "MS Sans Serif": "Liberation
// Sans"; "Times New Roman", "Tms Rmn" and "MS Serif": "Liberation Serif";
// "Courier New" and "Courier": "Liberation Mono"; letter case aside), or null
// for another name. The mapping above applies it only when no installed
// family has the name.
LPCSTR GetFontSubstitute(LPCSTR face) noexcept;

}  // namespace win

#endif
