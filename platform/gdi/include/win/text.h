// Text on DCs, in the selected font (<win/font.h>): drawn with the DC's text
// colour; with the background mode OPAQUE the text's cells are filled with
// the background colour first. Glyphs go to the advances the measuring
// calls report, antialiased on surfaces of 8 bits and more. The text
// alignment (SetTextAlign) places the reference point: TA_LEFT, TA_CENTER
// or TA_RIGHT of the text's advance, TA_TOP, TA_BASELINE or TA_BOTTOM of its
// cell; with TA_UPDATECP the text starts at the current position, which
// then moves by its advance. A font with an escapement draws along its
// baseline turned counter-clockwise about the reference point; underline
// and strike-out follow the baseline. Text never mirrors.
#ifndef WIN_TEXT_H
#define WIN_TEXT_H

#include <win/font.h>
#include <win/types.h>

namespace win {

// `count` bytes at (x, y). FALSE for a bad DC, a DC that cannot be drawn on,
// a negative count or when no face can be had.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) noexcept;

// ExtTextOutA options: fill `rect` with the background colour (whatever the
// background mode), keep the text inside `rect`.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;

// TextOutA with options (rect may be null, and is then not used), and with
// `advances` (logical units, one per byte; a two-byte character advances by
// the sum of its two) in place of the font's.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* advances) noexcept;

// TextOutA that moves each tab character to the next tab stop: with no
// stops (count 0 or a null array) every eight average character widths;
// with one stop, every |stops[0]| units; with more, at the positions given
// (ascending), and beyond the last every eight average character widths.
// Stops count from tabOrigin (logical x). The background of the tabs'
// gaps is filled as the text's. Answers the text's width (low word) and
// height (high word), logical units; 0 on failure.
LONG TabbedTextOutA(HDC dc, int x, int y, LPCSTR text, int count, int stopCount, const INT* stops,
                    int tabOrigin) noexcept;

// DrawTextA formats.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;  // with DT_SINGLELINE
inline constexpr UINT DT_BOTTOM = 0x0008;   // with DT_SINGLELINE
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_EXPANDTABS = 0x0040;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Draws text (count -1: up to its terminator) in a rectangle, line by line
// from the top: lines end at CR, LF or CR LF (not with DT_SINGLELINE) and,
// with DT_WORDBREAK, before a word that would pass the right edge (a word
// wider than the rectangle stands alone). Each line is placed left, centred
// or right; tabs expand every eight average character widths with
// DT_EXPANDTABS; "&" underlines the next character and "&&" stands for "&"
// unless DT_NOPREFIX; drawing is kept inside the rectangle unless
// DT_NOCLIP. The DC's text alignment is not used. DT_CALCRECT draws nothing
// and sets the rectangle's right to bound the widest line and its bottom
// the last line. Answers the height of the text, or with DT_VCENTER or
// DT_BOTTOM the offset of its bottom from the rectangle's top; 0 on failure.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) noexcept;

}  // namespace win

#endif
