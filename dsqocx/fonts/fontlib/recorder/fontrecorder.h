// The font recorder interface: an installed font selected in a device
// context recorded into one PFR block (its outlines through the platform's
// glyph outlines, or the ATM font manager's when it is loaded and the font
// is one of its own), delivered through a write procedure, a movable memory
// block or an open handle file.
#ifndef DSQ_FONTS_FONTLIB_RECORDER_FONTRECORDER_H
#define DSQ_FONTS_FONTLIB_RECORDER_FONTRECORDER_H

#include <win/gdi.h>
#include <win/handlefile.h>
#include <win/memory.h>
#include <win/module.h>
#include <win/types.h>

#include <cstdint>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

// Result codes of this layer.
inline constexpr int32_t kFontRecorderNoWorkArea = 2001;
inline constexpr int32_t kFontRecorderNoLock = 2002;
inline constexpr int32_t kFontRecorderBadOutput = 2003;
inline constexpr int32_t kFontRecorderNotOutline = 2004;

inline constexpr uint32_t kFontRecorderWorkArea = 45000;

// Options.
inline constexpr uint32_t kFontRecorderListOnly = 1;

using FontRecorderHandle = win::HGLOBAL;

extern "C" {

// Output mode 0: answers the bytes it wrote.
typedef uint32_t (*FontRecorderWriteProc)(uintptr_t user, const void* bytes, uint32_t count);
// Widths: 1 bytes, 0 16-bit codes; a destination width of 1 asks for the
// reverse direction. 0 on success.
typedef int32_t (*FontRecorderCharMapProc)(const void* source, int32_t sourceWidth, uint32_t count,
                                           void* destination, int32_t destinationWidth,
                                           uint32_t* outCount, uint32_t user);

}  // extern "C"

// Bitmap strikes asked for: every size at every resolution.
struct FontRecorderStrikeRequest {
    int16_t present;  // used when at least 1
    uint32_t user;    // handed to a caller's mapping procedure
    int16_t sizeCount;
    const uint16_t* sizes;  // points
    int16_t resolutionCount;
    const uint16_t* resolutions;  // dots per inch
};

// The ATM font manager's outline procedures (16.16 points); 1 to go on.
extern "C" {
typedef int32_t (*AtmMoveToProc)(const int32_t* point, void* user);
typedef int32_t (*AtmLineToProc)(const int32_t* point, void* user);
typedef int32_t (*AtmCurveToProc)(const int32_t* p1, const int32_t* p2, const int32_t* p3,
                                  void* user);
typedef int32_t (*AtmClosePathProc)(void* user);
}

// The recorder instance, the movable block a FontRecorderHandle names.
struct FontRecorderInstance {
    int32_t spillFile;  // HFILE, 0 when none is open
    char spillName[261];
    uint16_t* characterCell;
    win::HDC dc;
    uint32_t auxSize;
    uint8_t* aux;
    int32_t encoding;  // 0 Windows Latin, 1 symbol, 4 or 5 caller-mapped
    uintptr_t output;
    uintptr_t outputValue;
    uint32_t firstPiece;
    win::HGLOBAL memoryOutput;
    uint32_t memorySize;
    uint16_t defaultOutlineSize;
    uint8_t* defaultOutline;
    uint16_t strikeCount;
    uint32_t* strikeKeys;
    win::HFONT recordingFont;
    win::HGDIOBJ recordingFontPrevious;
    win::LOGFONTA recordingLogFont;
    uint32_t callerMap;
    uint32_t callOptions;
    int32_t callKind;
    uint32_t atmPresent;
    uint32_t lastError;
    // Of the running call.
    int32_t outputMode;
    uint32_t expectedPosition;
    int32_t fileBase;
    uint32_t user;  // the handle's value, the core's user value
    win::HMODULE atm;
    LogicalFontDescription logical;
};

extern "C" {

// Handles are returned as the plain 32-bit value a C caller sees.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
FontRecorderHandle FontRecorderOpen();
#ifdef __clang__
#pragma clang diagnostic pop
#endif
int32_t FontRecorderClose(FontRecorderHandle recorder);
int32_t FontRecorderRecordFont(FontRecorderHandle recorder, win::HDC dc,
                               const FontRecorderStrikeRequest* strikes, uint32_t options,
                               int32_t outputMode, uintptr_t output, uintptr_t outputValue,
                               const void* characters, uint32_t count, int32_t kind,
                               FontRecorderCharMapProc map);
// The last failing code of the recorder.
uint32_t FontRecorderLastError(FontRecorderHandle recorder);

// The default mapping; its user value is the recorder handle's value.
int32_t FontRecorderDefaultMap(const void* source, int32_t sourceWidth, uint32_t count,
                               void* destination, int32_t destinationWidth, uint32_t* outCount,
                               uint32_t user);

}  // extern "C"

// The capture procedures (TrueType and Type 1) that FontRecorderRecordFont
// hands the core; the instance is found through the user value.
FontRecorderInstance* FontRecorderRunning(uint32_t user);
// Each builds the physical and logical font of the DC's font and begins it.
int32_t CaptureTrueTypeBegin(FontRecorderInstance* r, RecorderContext* rc, uint16_t* logical);
int32_t CaptureType1Begin(FontRecorderInstance* r, RecorderContext* rc, uint16_t* logical);
// Reads the DC font's metrics, resets the logical font description and
// prepares the recording font's record at an em of `em` units.
bool CaptureStart(FontRecorderInstance* r, int32_t em, win::TEXTMETRICA* tm, win::LOGFONTA* lf);
// Makes the recording font from `font` and selects it (kept in the instance).
bool CaptureSelectRecordingFont(FontRecorderInstance* r, const win::LOGFONTA& font);
// The auxiliary data (face name and the metrics `tm`, with `weight` in the
// place of its weight) and the begin of the fonts under `identifier`
// (face + suffixes) with the instance's logical font description.
int32_t CaptureBeginFonts(FontRecorderInstance* r, RecorderContext* rc, const win::TEXTMETRICA& tm,
                          int32_t weight, const char* suffixes, RecFontDescProc describe,
                          RecGlyphProc glyph, uint16_t* logical);
// The character lookup of both technologies: the code through the cell.
void* CaptureLookup(uint32_t code, uint32_t user);

}  // namespace dsq

#endif
