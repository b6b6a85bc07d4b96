// A recording DC, for tests of code that prints: a surface like a display
// DC's whose device reports a printer's size, resolution and depth, and that
// keeps a record of every DIB stretch drawn on it; a test may also have it
// answer GETTECHNOLOGY and the line escapes.
#ifndef WIN_RECORDDC_H
#define WIN_RECORDDC_H

#include <win/types.h>

namespace win {

// The device a recording DC reports: width x height pixels at dpiX x dpiY,
// 1 bit (a two-colour device) or 24 bits per pixel.
struct RecordingDevice {
    int width = 0;
    int height = 0;
    int dpiX = 300;
    int dpiY = 300;
    int bitsPixel = 24;
    // What GETTECHNOLOGY writes (with its terminator); null: the DC does not
    // take GETTECHNOLOGY.
    const char* technology = nullptr;
    // Whether the DC takes SETLINECAP, SETLINEJOIN and SETMITERLIMIT, as a
    // printer does; each one sent is recorded.
    bool lineEscapes = false;
};

// One StretchDIBits call that drew: its arguments and what it drew with.
struct RecordedStretch {
    int xDest, yDest, wDest, hDest;  // logical, as given
    int xSrc, ySrc, wSrc, hSrc;
    LONG dibWidth;   // from the DIB's header
    LONG dibHeight;  // rows (top-down DIBs too: above 0)
    WORD bitCount;
    DWORD rop;
    int stretchMode;  // the DC's mode in force
};

// A DC drawing into a white surface of the device's size (monochrome for 1
// bit); its device reports DT_RASPRINTER. Null for sizes outside 1..65535,
// dpi outside 1..10000, other depths (ERROR_INVALID_PARAMETER) or no memory.
// Delete with DeleteDC.
HDC CreateRecordingDC(const RecordingDevice& device) noexcept;

// Copies the first `max` records of the stretches drawn so far, oldest
// first, into out (may be null when max is 0) and answers how many there
// are; -1 for a DC that does not record (ERROR_INVALID_HANDLE for a bad DC).
int GetRecordedStretches(HDC dc, RecordedStretch* out, int max) noexcept;

// One line escape sent to a recording DC that takes them: its number and
// the value it carried.
struct RecordedEscape {
    int escape;
    int32_t value;
};

// Copies the first `max` line escapes sent so far, oldest first, and
// answers how many there are; -1 for a DC that does not record.
int GetRecordedEscapes(HDC dc, RecordedEscape* out, int max) noexcept;

}  // namespace win

#endif
