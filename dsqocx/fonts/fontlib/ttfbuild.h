// The TrueType builder: turns the PFR font selected in the player core into
// a TrueType font file written through three caller procedures. The core
// draws every character in outline mode at 2048 units per em; the builder
// turns the cubic outlines into quadratic glyph records, derives the
// font-wide tables from the font information and auxiliary data, and makes
// a small hinting system (cvt, fpgm, prep and one program per glyph) from
// the blue zones and stems. One font is built at a time (module state).
#ifndef DSQ_FONTS_FONTLIB_TTFBUILD_H
#define DSQ_FONTS_FONTLIB_TTFBUILD_H

#include <cstdint>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

// Codes of the builder (0 success; other values are the core's).
inline constexpr int32_t kTtfNoMemory = 2001;
inline constexpr int32_t kTtfSeekFailed = 2002;
inline constexpr int32_t kTtfWriteFailed = 2003;

extern "C" {

// Output procedures: write answers 0 or -1, seek (absolute) 0 or -1, tell
// the position.
typedef int32_t (*TtfWriteProc)(const void* bytes, uint32_t length);
typedef int32_t (*TtfSeekProc)(uint32_t position);
typedef uint32_t (*TtfTellProc)();

// Maps `count` codes between 8-bit (width 1) and 16-bit (width 0) codes;
// 0 when it mapped, 1 when it does not support the direction.
typedef int32_t (*FontPlayerCharMapProc)(const void* source, int32_t sourceWidth, uint32_t count,
                                         void* destination, int32_t destinationWidth,
                                         uint32_t* outCount, uint32_t user);

// Stores the procedures and options and sets the core's output to outlines
// in the 2048-unit grid; answers the builder error (the core's code when it
// refused the output; no build follows then).
int32_t TtfBuildPrepare(PfrCore* core, TtfWriteProc write, TtfSeekProc seek, TtfTellProc tell,
                        const void* transform, FontPlayerCharMapProc map, uint32_t mapUser,
                        uint16_t encoding, uint16_t option2);
// Builds the selected font; the builder error after the build.
int32_t TtfBuildFont(PfrCore* core, const char* faceName, const char* familyOverride);
int32_t TtfBuildGetError();
void TtfBuildRelease();

}  // extern "C"

// The font-information item (type 2) of the auxiliary data, in native order.
struct TtfFontItem {
    uint16_t ascent, descent, height, internalLeading, externalLeading;
    uint16_t averageWidth, maximumWidth, weight;
    uint8_t italic, charset, pitchFamily, breakChar;
    uint16_t overhang;
};

// What a bounded walk of the auxiliary data finds: the face name of item 1
// (empty when none) and the font-information item. An item shorter than its
// head or running past the data ends the walk.
struct TtfAuxItems {
    char faceName[256];
    bool hasInfo;
    TtfFontItem info;
};
void TtfReadAuxItems(const uint8_t* aux, uint32_t size, TtfAuxItems* out);

// Growable zero-filled arrays in global memory; false when memory ran out
// (the array then stays as it was).
bool TtfGrow(void** block, uint32_t* capacity, uint32_t needed, uint32_t elementSize);

// The builder's module state (shared by its source files).
struct TtfState {
    PfrCore* core;
    TtfWriteProc write;
    TtfSeekProc seek;
    TtfTellProc tell;
    FontPlayerCharMapProc map;
    uint32_t mapUser;
    uint16_t encoding, option2;
    int32_t error;

    uint32_t fontNumber;
    PfrFontInfo info;
    FontCoreTransform transform;
    int16_t blues[256];
    int32_t blueCount;  // even: a lone last value takes no part

    char family[256];
    const char* style;
    bool hasItem;
    TtfFontItem item;
    bool symbol;

    // Glyph list.
    uint32_t glyphCount, synthetic, capacity;
    uint32_t* offsets;
    uint8_t* hmtx;  // advance u16, bearing i16, big-endian
    uint16_t* pfrCodes;
    uint16_t* mapCodes;
    uint16_t* byteCodes;

    uint32_t maxPoints, maxContours;
    int32_t maxAdvance;
    uint32_t maxInstructions, maxStack;
    uint32_t glyphDataSize;

    uint8_t* fpgm;
    uint32_t fpgmLength;
    uint8_t* prep;
    uint32_t prepLength;
    uint32_t cvtSize;

    uint8_t directory[220];

    // The outline being drawn.
    int16_t* px;
    int16_t* py;
    uint8_t* pflags;
    uint32_t points, pointCapacity;
    uint16_t* contourStarts;
    uint32_t contours, contourCapacity;
    int16_t* xStems;
    uint32_t xStemCount, xStemCapacity;
    int16_t* yStems;
    uint32_t yStemCount, yStemCapacity;
    int16_t curX, curY;
    int16_t box[4];

    // Instruction writer.
    uint8_t* ops;
    uint32_t opCount, opCapacity;
    uint16_t* args;
    uint32_t argCount, argCapacity;
    uint32_t pushSize;
    uint8_t* program;  // the glyph program for the glyph writer
    uint32_t programLength, programCapacity;

    // Table scratch.
    uint8_t* scratch;
    uint32_t scratchCapacity;
};
extern TtfState gTtf;

// Directory slots in tag order.
enum TtfTable : int32_t {
    kTtfOs2,
    kTtfCmap,
    kTtfCvt,
    kTtfFpgm,
    kTtfGlyf,
    kTtfHead,
    kTtfHhea,
    kTtfHmtx,
    kTtfLoca,
    kTtfMaxp,
    kTtfName,
    kTtfPost,
    kTtfPrep,
};

int16_t TtfScale(int32_t v);
// Writes bytes through the caller's procedure: 0 or -1.
int32_t TtfPut(const void* bytes, uint32_t length);
// Zero bytes up to the next multiple of four after a table of `length`.
int32_t TtfPad(uint32_t length);
// Stores a table's offset and length in the directory image.
void TtfSetEntry(int32_t table, uint32_t offset, uint32_t length);
// Writes one whole table (offset, bytes, entry, padding): 0 or -1.
int32_t TtfWriteTable(int32_t table, const uint8_t* bytes, uint32_t length);
// The table scratch with room for `bytes`, or null (the builder error then
// set to 2001).
uint8_t* TtfScratch(uint32_t bytes);

inline void TtfPutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void TtfPutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Tables (ttftables.cpp, ttfcmap.cpp).
int32_t TtfWriteOs2();
int32_t TtfWriteHead();
int32_t TtfWriteHhea();
int32_t TtfWriteHmtx();
int32_t TtfWriteLoca();
int32_t TtfWriteMaxp();
int32_t TtfWriteName();
int32_t TtfWritePost();
int32_t TtfWriteCmap();

// Glyph pass (ttfglyphs.cpp).
int32_t TtfWriteGlyphs();
struct TtfPoint {
    int32_t x, y;
};
// The two quadratic segments of a cubic from p0 through p1, p2 to p3:
// controls c1, c2 and the middle m.
void TtfCubicToQuadratics(TtfPoint p0, TtfPoint p1, TtfPoint p2, TtfPoint p3, TtfPoint* c1,
                          TtfPoint* m, TtfPoint* c2);
TtfPoint TtfTangentIntersection(TtfPoint a, TtfPoint c, TtfPoint e);
extern "C" {
int32_t TtfXStemProc(int32_t left, int32_t right, void* user);
int32_t TtfYStemProc(int32_t bottom, int32_t top, void* user);
int32_t TtfMoveToProc(int32_t x, int32_t y, void* user);
int32_t TtfLineToProc(int32_t x, int32_t y, void* user);
int32_t TtfCurveToProc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                       void* user);
int32_t TtfCloseContourProc(void* user);
}

// Hinting (ttfhint.cpp).
void TtfResetWriter();
void TtfEmit(uint8_t opcode, uint32_t count, const uint16_t* operands);
// The program of the writer's arguments and opcodes in a new block (the
// caller's), or in a block of `capacity` bytes that grows as needed; its
// length (0 with the builder error set when memory ran out).
uint32_t TtfAssemble(uint8_t** program);
uint32_t TtfAssembleInto(uint8_t** program, uint32_t* capacity);
void TtfReleaseHintLists();
int32_t TtfMakeFpgm();
int32_t TtfMakePrep();
int32_t TtfWriteCvt();
int32_t TtfWriteFpgm();
int32_t TtfWritePrep();
uint32_t TtfHintGlyph();
int32_t TtfFindBlueZone(int32_t value);
// What the functions of the font program push beyond their arguments.
inline constexpr uint32_t kTtfFunctionPushes = 3;

}  // namespace dsq

#endif
