// The fonts of the controls and dialogs: the dialog font, what the controls
// measure text with, the Qt font of a widget control, and text drawing.
#ifndef USER_CONTROLFONT_H
#define USER_CONTROLFONT_H

#include <win/types.h>

#include <QFont>
#include <array>

namespace win::user {

// The measures of a font, in pixels: cell height, ascent, the average
// character width, and the advance of each byte.
struct FontMeasure {
    int height = 0;
    int ascent = 0;
    int aveWidth = 0;
    std::array<int, 256> advance{};
    // Dialog base units of this font: the average width of the 52 letters
    // (rounded), and the height.
    int baseX = 0;
    int baseY = 0;
};

// The dialog font, "MS Sans Serif" 8 points, made once for the process and
// never deleted (null when no font can be made).
HFONT dialogFont() noexcept;
// Makes a font of `pointSize` points of the face (a dialog's DS_SETFONT);
// the caller deletes it. Null when none can be made.
HFONT createDialogFont(const char* face, int pointSize) noexcept;
// The measures of a font (null: the dialog font); the same object until
// the font is measured again.
FontMeasure measureFont(HFONT font) noexcept;
// The Qt font that shows as the font does (null: the dialog font).
QFont qtFont(HFONT font);
// Draws `count` bytes at (x, y), the top of the cell, with the DC's colours
// and background mode, in the font selected into the DC, each byte moving
// on by its entry of `advances`.
void drawText(HDC dc, int x, int y, const char* text, int count, const int* advances) noexcept;
// Selects the font (null: the dialog font) into the DC; answers the font
// that was selected before.
HFONT selectFont(HDC dc, HFONT font) noexcept;

}  // namespace win::user

#endif
