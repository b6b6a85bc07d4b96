// Escapes: queries and settings a device answers beyond the GDI calls, and
// the old road of print jobs. Printer DCs answer the escapes below; other
// DCs only QUERYESCSUPPORT (which answers 0 for everything else there).
#ifndef WIN_ESCAPE_H
#define WIN_ESCAPE_H

#include <win/types.h>

namespace win {

inline constexpr int NEWFRAME = 1;            // ends the page; the next one starts
inline constexpr int NEXTBAND = 3;            // out: RECT of the next band
inline constexpr int QUERYESCSUPPORT = 8;     // in: the escape's number (4 bytes)
inline constexpr int STARTDOC = 10;           // in: the document's name (in bytes)
inline constexpr int ENDDOC = 11;             // ends the job and delivers it
inline constexpr int GETPHYSPAGESIZE = 12;    // out: POINT, the sheet in device pixels
inline constexpr int GETPRINTINGOFFSET = 13;  // out: POINT, where the printable area starts
inline constexpr int GETTECHNOLOGY = 20;      // out: the device's technology text
inline constexpr int SETLINECAP = 21;         // in: 0 flat, 1 round, 2 square; out: old
inline constexpr int SETLINEJOIN = 22;        // in: 0 miter, 1 round, 2 bevel; out: old
inline constexpr int SETMITERLIMIT = 23;      // in: miter length / line width; out: old
inline constexpr int GETSETPAPERORIENT = 30;  // in: ORIENT; answers the old orientation
inline constexpr int EPSPRINTING = 33;        // not supported

// GETSETPAPERORIENT's input: 1 portrait, 2 landscape (0 only asks).
struct ORIENT {
    DWORD Orientation;
    DWORD Reserved[4];
};
static_assert(sizeof(ORIENT) == 20);

// Carries out an escape. in: inSize bytes; out: outSize bytes (ExtEscape) or
// as large as the escape writes (Escape).
//
// On printer DCs: QUERYESCSUPPORT answers 1 for the escapes above but
// EPSPRINTING and for escapes a handler is registered for, else 0;
// GETTECHNOLOGY writes "PDF" and its terminator (every printer page here is
// a raster that takes every raster operation); SETLINECAP, SETLINEJOIN and
// SETMITERLIMIT set how wide pens end, join and miter (round, round and 10
// at first) and write the old value when out is given, 0 for values outside
// their range; GETPHYSPAGESIZE and GETPRINTINGOFFSET write the sheet size
// and (0, 0); GETSETPAPERORIENT sets the orientation of the next page and
// answers the old one; NEXTBAND gives the whole page as one band (starting
// it when none is open), then an empty rectangle and the page is ended;
// STARTDOC starts the job (StartDocA) and its first page, NEWFRAME ends the
// page (EndPage) and starts the next, ENDDOC ends the job (EndDoc) without
// the page NEWFRAME opened last when nothing was drawn on it; those three
// answer as the job calls do. An information context answers the queries;
// a recording DC (<win/recorddc.h>) GETTECHNOLOGY and the line escapes only
// when its test gave it them.
//
// Answers 0 for an escape the DC does not support, a negative value on
// failure (SP_ERROR for bad buffers), above 0 on success.
int Escape(HDC dc, int escape, int inSize, LPCSTR in, LPVOID out) noexcept;
int ExtEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) noexcept;

// A printer's own escape: called (without any GDI lock held) with the
// escape's buffers as ExtEscape got them; answers what ExtEscape answers.
using PrinterEscapeHandler = int (*)(void* context, HDC dc, int escape, int inSize, const void* in,
                                     int outSize, void* out);

// Registers handler (with context) for one escape number on the printer of
// that name (letter case ignored), or removes it (null handler). Escapes of
// the list above cannot be taken over (ERROR_INVALID_PARAMETER). No printer
// has escapes of its own until one is registered.
BOOL SetPrinterEscapeHandler(LPCSTR printer, int escape, PrinterEscapeHandler handler,
                             void* context) noexcept;

}  // namespace win

#endif
