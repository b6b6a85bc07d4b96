// The font player: holds the PFR data a document carries (in memory up to
// 64 KiB, else in a spill file of the private temporary folder) and builds
// one player core over all of it. Every object it hands out is a handle to
// global memory, locked on entry to a call and unlocked before it returns.
#ifndef DSQ_FONTS_FONTLIB_FONTPLAYER_H
#define DSQ_FONTS_FONTLIB_FONTPLAYER_H

#include <win/gdi.h>
#include <win/handlefile.h>
#include <win/memory.h>
#include <win/types.h>

#include <cstdint>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/ttfbuild.h"

namespace dsq {

// Codes of the player (0 success; the builder's and the core's pass through).
inline constexpr uint32_t kPlayerShortData = 1;
inline constexpr uint32_t kPlayerNoDataMemory = 1000;
inline constexpr uint32_t kPlayerBadResource = 1001;
inline constexpr uint32_t kPlayerNoFontMemory = 1002;
inline constexpr uint32_t kPlayerBadFont = 1003;
inline constexpr uint32_t kPlayerBadInstance = 1004;
// The built font could not be installed.
inline constexpr uint32_t kPlayerNotInstalled = 1005;

// Source kinds of FontPlayerAddFontResource.
inline constexpr uint16_t kPlayerSourceRead = 0;
inline constexpr uint16_t kPlayerSourceMemory = 1;
inline constexpr uint16_t kPlayerSourceFile = 2;

// PFR data up to this length stays in memory.
inline constexpr uint32_t kPlayerMemoryLimit = 65536;
inline constexpr uint32_t kPlayerHeaderBytes = 43;
inline constexpr uint32_t kPlayerSpillPiece = 4096;
// File names kept by the player are shorter than this.
inline constexpr uint32_t kPlayerNameBytes = 128;

extern "C" {

// Kind 0: called as (user, buffer, count), answers the bytes delivered.
typedef uint32_t (*FontPlayerReadProc)(uint32_t user, void* buffer, uint32_t count);

// The font information of the current PFR font, from its auxiliary data.
struct PlayerFontInfo {
    uint8_t unused[10];
    uint16_t ascent, descent, height, internalLeading, externalLeading;
    uint16_t averageWidth, maximumWidth, weight;
    uint8_t italic, charset, pitchFamily, breakChar;
    uint16_t overhang;
    char faceName[32];
};
struct FontPlayerInstance {
    win::HWND window;
    uint8_t coreBuilt;
    int16_t resourceCount;
    win::HGLOBAL resourceTable;
    int32_t resourceCapacity;
    int32_t fontCount;
    win::HGLOBAL fontTable;
    int32_t fontCapacity;
    uint32_t installedFace;
    win::HGLOBAL coreBlock;
    PfrCore* core;
    win::HGLOBAL cacheBlock;
    GlyphCache* cache;
    PlayerFontInfo fontInfo;
    int16_t bitDepth;
    FontPlayerCharMapProc mapProc;
    uint32_t mapUser;
    uint32_t lastError;

    // Text output: the bound target and its size in pixels, the memory DCs
    // that compose a string off screen, the device-size work bitmaps (and
    // the bitmaps they replaced), the bound clip rectangle (left, top,
    // right, bottom; all 0 for none) and the area the current string drew.
    win::HDC target;
    int16_t horzRes, vertRes;
    win::HDC imageDc, maskDc, glyphDc;
    win::HBITMAP imageBitmap, maskBitmap, oldImageBitmap, oldMaskBitmap;
    int32_t workWidth, workHeight;
    int32_t clip[4];
    int16_t drawnLeft, drawnRight, drawnTop, drawnBottom;
    uint32_t glyphDrawn, tablesValid, workReady;
    // Colour tables of the grey glyphs: a BITMAPINFOHEADER and 2, 16 or
    // 256 entries each, with the colours and count they were built for.
    win::HGLOBAL imageTable, maskTable;
    win::COLORREF tableText, tableBack;
    uint32_t tableEntries;
    uint32_t options;  // ETO_OPAQUE, ETO_CLIPPED of the current string
    win::HPEN textPen;
    // The selected font: pixel size and outline resolution (the metric
    // scale), the created font chosen last (valid when hasCreated is set).
    int16_t pixelSize, unitsPerEm;
    uint16_t createdFont;
    uint16_t hasCreated;
    // The selected font's information, metrics in pixels (realising a font
    // changes fontInfo, not this).
    PlayerFontInfo selectedInfo;
};

// One realised face: kind 0 built and installed by the player, kind 1 an
// installed face that matched (no files).
struct FontPlayerFont {
    uint16_t kind;
    char fotName[128];
    char ttfName[128];
    char faceName[80];
    uint16_t index;
    uint16_t useCount;
};

struct FontPlayerRealizeOptions {
    int16_t version;
    const char* family;
    uint32_t unused;
    uint16_t encoding;
    uint16_t option2;
};

struct FontPlayerResource {
    win::HGLOBAL data;
    win::HFILE spillFile;
    uint32_t baseOffset;
    win::HGLOBAL spillName;
    uint16_t index;
    FontPlayerCharMapProc mapProc;
    uint32_t mapUser;
};

// Handles are returned as the plain 32-bit value a C caller sees.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
win::HGLOBAL FontPlayerOpen(win::HWND window);
win::HGLOBAL FontPlayerAddFontResource(win::HGLOBAL instance, uint16_t sourceKind,
                                       uintptr_t sourceA, uint32_t sourceB,
                                       FontPlayerCharMapProc map, const uint32_t* mapRecord);
win::HGLOBAL FontPlayerRealizeFont(win::HGLOBAL instance, uint32_t reserved1, uint32_t reserved2,
                                   win::HGLOBAL resource, const FontPlayerRealizeOptions* options);
#ifdef __clang__
#pragma clang diagnostic pop
#endif
uint32_t FontPlayerReleaseFont(win::HGLOBAL instance, win::HGLOBAL font);
// Whether an installed face of the current font's name matches it in
// character set, italic flag, weight and the pitch-and-family bits 0xF1.
uint32_t FontPlayerIsFaceInstalled(win::HGLOBAL instance);
uint32_t FontPlayerRemoveFontResource(win::HGLOBAL instance, win::HGLOBAL resource);
uint32_t FontPlayerClose(win::HGLOBAL instance);
uint32_t FontPlayerGetLastError(win::HGLOBAL instance);

// Reads count bytes (up to 65,535) of a source at offset: 0 complete, 1 short.
uint32_t FontPlayerReadSource(uint16_t kind, uintptr_t sourceA, uint32_t sourceB, uint32_t offset,
                              uint32_t count, void* buffer);
// The core's read procedure of a spilled resource (context: the resource
// handle): 0 when all bytes arrived, 1 otherwise.
int32_t FontPlayerReadSpillFile(void* buffer, uint32_t count, uint32_t offset, uint32_t context,
                                void* user);
// Asked by the core for its block: a fixed block of the maximum, else the
// medium, else the minimum size, kept locked in the instance (user: the
// instance handle).
void* FontPlayerGrantCoreMemory(uint32_t minimum, uint32_t medium, uint32_t maximum,
                                uint32_t* granted, void* user);

uint32_t FontPlayerGetFontInfo(win::HGLOBAL instance, PlayerFontInfo* info);

// Text output without installation. The clip rectangle of the binding is
// left, top, right, bottom (null: none); strings are bytes turned into the
// font's codes by the instance's mapping procedure.
uint32_t FontPlayerBindDC(win::HGLOBAL instance, win::HDC dc, const win::RECT* clip);
uint32_t FontPlayerSelectFont(win::HGLOBAL instance, win::LOGFONTA* font);
int32_t FontPlayerSetBitDepth(win::HGLOBAL instance, int16_t depth);
uint32_t FontPlayerGetTextExtent(win::HGLOBAL instance, const char* text, int32_t count,
                                 win::SIZE* size);
uint32_t FontPlayerGetTextMetrics(win::HGLOBAL instance, PlayerFontInfo* info);
uint32_t FontPlayerGetCharWidths(win::HGLOBAL instance, uint32_t first, uint32_t last,
                                 int32_t* widths);
uint32_t FontPlayerExtTextOut(win::HGLOBAL instance, int32_t x, int32_t y, uint32_t options,
                              const win::RECT* rect, const char* text, int32_t count,
                              const int32_t* spacing);
uint32_t FontPlayerTextOut(win::HGLOBAL instance, int32_t x, int32_t y, const char* text,
                           int32_t count);

// The procedures given to the core for bitmap output (user: the instance
// handle). Position and size pack x or width in the low, y or height in
// the high 16 bits.
int32_t FontPlayerMonoGlyphProc(uint32_t position, uint32_t size, const uint8_t* bits, void* user);
int32_t FontPlayerGreyGlyphProc(uint32_t position, uint32_t size, const uint8_t* bits, void* user);
int32_t FontPlayerGlyphAreaProc(uint32_t position, uint32_t size, void* user);
int32_t FontPlayerSpanProc(int32_t y, int32_t firstX, int32_t endX, void* user);
int32_t FontPlayerGreyRowProc(int32_t y, int32_t x, int32_t count, const uint8_t* values,
                              void* user);

// Maps between bytes (width 1) and 16-bit codes (width 0) by the table of
// the character-set code in user: 0 Windows Latin, 2 Macintosh Roman, any
// other the symbol range U+F000 + byte.
int32_t FontPlayerDefaultCharMap(const void* source, int32_t sourceWidth, uint32_t count,
                                 void* destination, int32_t destinationWidth, uint32_t* outCount,
                                 uint32_t user);

// The TrueType output file: open (create: a fresh name with the prefix
// "TTF" in the private temporary folder, written into name), buffered
// write, tell, absolute seek (the next write goes straight to the position)
// and close. 0 or -1.
int32_t TtfFileOpen(char* name, int32_t create);
int32_t TtfFileWrite(const void* bytes, uint32_t length);
uint32_t TtfFileTell();
int32_t TtfFileSeek(uint32_t position);
int32_t TtfFileClose();
// A font-resource file name in the private temporary folder: "tmp", five
// hexadecimal digits from the tick count (varied by attempt) and ".FOT".
void FontPlayerMakeFotName(char* name, uint32_t attempt);

}  // extern "C"

// Discards a built core (block unlocked and freed, flag cleared).
void FontPlayerDiscardCore(FontPlayerInstance* instance);
// Lock and unlock the data of every memory-held resource and the glyph-cache
// block for the length of a call.
void FontPlayerLockData(FontPlayerInstance* instance);
void FontPlayerUnlockData(FontPlayerInstance* instance);
// Builds the core over all resources when it is not built: 0 or the core's
// code (also stored as the last error).
uint32_t FontPlayerBuildCore(win::HGLOBAL handle, FontPlayerInstance* instance);
// Fills info from the auxiliary data of the core's current font.
void FontPlayerReadFontInfo(FontPlayerInstance* instance, PlayerFontInfo* info);

// Sets the core's glyph cache and bitmap output up for the bit depth and
// the bound clip rectangle; the core's answer becomes the last error.
uint32_t FontPlayerSetupGlyphOutput(win::HGLOBAL handle, FontPlayerInstance* instance);
// When the core holds 32 created fonts, deletes `preferred` (when it is
// one of them) or else the lowest-numbered one that can still be selected.
void FontPlayerDropCreatedFont(PfrCore* core, const uint16_t* preferred);
// Draws 16-bit codes at (x, y) through the work bitmaps (see playertext.cpp).
uint32_t FontPlayerDrawCodes(FontPlayerInstance* instance, int32_t x, int32_t y, uint32_t options,
                             const win::RECT* rect, const uint16_t* codes, int32_t count,
                             const int32_t* spacing);
// Work bitmaps and colour tables of the current string.
void FontPlayerPrepareWorkBitmaps(FontPlayerInstance* instance);
void FontPlayerBuildColorTables(FontPlayerInstance* instance);
// Frees the drawing objects of an instance (at close).
void FontPlayerFreeDrawing(FontPlayerInstance* instance);

}  // namespace dsq

#endif
