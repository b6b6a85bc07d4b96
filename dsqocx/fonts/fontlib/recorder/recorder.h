// The font recorder: the records it keeps in the caller's work area, the
// work area's two cursors, the paged spill store, the PFR writer pass, curve
// splitting and fitting, stem hints and glyph program encoding. Nothing here
// allocates memory: every record lives in the granted work area or in the
// spill store behind the caller's two procedures.
#ifndef DSQ_FONTS_FONTLIB_RECORDER_RECORDER_H
#define DSQ_FONTS_FONTLIB_RECORDER_RECORDER_H

#include <cstddef>
#include <cstdint>

namespace dsq {

// Result codes.
inline constexpr int32_t kRecOk = 0;
inline constexpr int32_t kRecBadState = 1;
inline constexpr int32_t kRecNoRoom = 2;
inline constexpr int32_t kRecSpillWrite = 3;
inline constexpr int32_t kRecSpillRead = 4;
inline constexpr int32_t kRecBadLineJoin = 5;
inline constexpr int32_t kRecBadOutlineRes = 6;
inline constexpr int32_t kRecBadMetricsRes = 7;
inline constexpr int32_t kRecAuxWithoutData = 8;
inline constexpr int32_t kRecNoMove = 9;
inline constexpr int32_t kRecGlyphFailed = 10;
inline constexpr int32_t kRecBothEscapements = 11;
inline constexpr int32_t kRecAsciiDiffers = 12;
inline constexpr int32_t kRecWriteFailed = 13;
inline constexpr int32_t kRecBadStyle = 14;
inline constexpr int32_t kRecNoPages = 15;
inline constexpr int32_t kRecBadStrikes = 16;
inline constexpr int32_t kRecBadBitmap = 17;
inline constexpr int32_t kRecBitmapFailed = 18;
inline constexpr int32_t kRecBadBlueCount = 19;
inline constexpr int32_t kRecZoneInverted = 20;
inline constexpr int32_t kRecZoneTooTall = 21;
inline constexpr int32_t kRecZoneOverlaps = 22;
inline constexpr int32_t kRecBadAccuracy = 23;
inline constexpr int32_t kRecNotWritten = -1;
inline constexpr int32_t kRecBitmapBookkeeping = -2;
inline constexpr int32_t kRecBluesFull = -3;

// State word.
inline constexpr uint16_t kRecSignature = 0xA5B;
inline constexpr uint16_t kRecSignatureMask = 0xFFF;
inline constexpr uint16_t kRecFontBegun = 0x1000;
inline constexpr uint16_t kRecOutlineGlyph = 0x2000;
inline constexpr uint16_t kRecBitmapGlyph = 0x4000;
inline constexpr uint16_t kRecGlyphSound = 0x8000;

// Memory mode.
inline constexpr uint8_t kRecSpillModeMask = 3;
inline constexpr uint8_t kRecLargeArea = 4;
inline constexpr uint8_t kRecMeasuring = 8;
inline constexpr uint32_t kRecLargeAreaSize = 45000;

// Physical font state bits.
inline constexpr uint16_t kPhysHorizontal = 1;
inline constexpr uint16_t kPhysVerticalEsc = 2;
inline constexpr uint16_t kPhysProportional = 4;
inline constexpr uint16_t kPhysTwoByteCodes = 16;
inline constexpr uint16_t kPhysTwoByteSizes = 0x20;
inline constexpr uint16_t kPhysThreeByteOffsets = 0x40;
inline constexpr uint16_t kPhysBoxValid = 0x80;
inline constexpr uint16_t kPhysAsciiPresent = 0x100;
inline constexpr uint16_t kPhysAsciiDiffers = 0x200;
inline constexpr uint16_t kPhysChanged = 0x400;
inline constexpr uint16_t kPhysAuxSpilled = 0x800;

// Strike flags.
inline constexpr uint8_t kStrikeTwoByteCodes = 16;
inline constexpr uint8_t kStrikeTwoByteSizes = 32;
inline constexpr uint8_t kStrikeThreeByteOffsets = 64;

// Spill store layout.
inline constexpr uint32_t kSpillPage = 1024;
inline constexpr uint32_t kSpillIndexEntries = 511;  // data pages per index page
inline constexpr uint32_t kSectionGlyphs = 0;
inline constexpr uint32_t kSectionPhysical = 1;
inline constexpr uint32_t kSectionLogical = 2;
inline constexpr uint32_t kSectionIdentifiers = 3;
inline constexpr uint32_t kSectionAux = 4;
inline constexpr uint32_t kSectionShared = 5;
inline constexpr uint32_t kSectionBitmaps = 6;
inline constexpr uint32_t kSectionFonts = 7;  // + physical font reference number

struct RecorderContext;

extern "C" {

using SpillWriteProc = int32_t (*)(const void* bytes, uint32_t count, uint32_t offset,
                                   uint32_t user);
using SpillReadProc = int32_t (*)(void* bytes, uint32_t count, uint32_t offset, uint32_t user);
using PfrWriteProc = int32_t (*)(const void* bytes, uint32_t count, uint32_t position,
                                 uint32_t user);
using RecFontDescProc = int32_t (*)(const char* identifier, void* description, uint32_t user);
using RecCharLookupProc = void* (*)(uint32_t code, uint32_t user);
using RecGlyphProc = int32_t (*)(RecorderContext* rc, void* glyph, uint32_t user);
using RecStrikeWantedProc = int32_t (*)(const char* identifier, const void* description,
                                        uint32_t user);
using RecBitmapGlyphProc = int32_t (*)(RecorderContext* rc, void* glyph, uint32_t xppm,
                                       uint32_t yppm, uint32_t user);

}  // extern "C"

struct RecorderCharacter {
    RecorderCharacter* lower;
    RecorderCharacter* higher;  // the next character once the tree is a list
    uint16_t code;
    uint8_t ascii;
    int16_t setWidth;
    uint16_t stringSize;
    uint32_t stringOffset;
};

struct BitmapCharacter {
    BitmapCharacter* lower;
    BitmapCharacter* higher;
    uint16_t code;
    uint16_t stringSize;
    uint32_t stringOffset;
};

struct Strike {
    Strike* next;
    uint32_t key;  // y pixels per em << 16 | x pixels per em
    uint32_t inUse;
    uint8_t flags;
    uint16_t count;
    BitmapCharacter* chars;
    uint32_t tableOffset;  // filled by the writer pass
};

struct BitmapInfo {
    RecStrikeWantedProc strikeWanted;
    RecBitmapGlyphProc bitmapGlyph;
    uint16_t keyCount;
    uint32_t keys[8];
    uint16_t strikeCount;
    Strike* strikes;
};

struct LogicalFont {
    uint16_t number;
    uint16_t physical;  // reference number
    LogicalFont* next;
    int32_t matrix[4];
    uint16_t style;  // 0 plain, 1 stroked, 2 bold
    int16_t thickness;
    int16_t lineJoin;
    int32_t miterLimit;
    uint32_t bitmaps;
};

struct PhysicalFont {
    uint16_t reference;
    uint16_t identifierLength;  // with the terminating zero
    union {
        char* identifier;
        uintptr_t identifierOffset;
    };
    uint32_t auxSize;
    union {
        uint8_t* aux;
        uintptr_t auxOffset;
    };
    PhysicalFont* next;
    LogicalFont* logical;
    uint16_t outlineResolution;
    uint16_t metricsResolution;
    int16_t standardSetWidth;
    uint16_t state;
    int16_t bbox[4];
    int16_t blueCount;
    int16_t blues[8];
    uint8_t blueFuzz;
    uint8_t blueScale;
    uint16_t stdVStem;
    uint16_t stdHStem;
    uint32_t charCount;
    RecorderCharacter* chars;
    int32_t savedTopSize;
    void* savedShared;
    union {
        BitmapInfo* bitmaps;
        intptr_t bitmapOffset;  // while spilled: offset in section 6, or -1
    };
    uint16_t accuracy;
    uint32_t recordSize;    // filled by the writer pass
    uint32_t recordOffset;  // likewise
};

// One entry of a fitted contour: a point, or a cubic control point (flag 16,
// the first of a curve holding its depth in the low four bits).
struct ContourPoint {
    int16_t x, y;
    uint16_t flags;
};

// A fitted contour. Its points run from `points` upward; the fitter puts new
// entries in front, so the array runs against the outline's own order.
struct RecContour {
    RecContour* next;   // next outer contour, or next inner one of the group
    RecContour* inner;  // the inner contours of an outer contour
    ContourPoint* points;
    int16_t pointCount;
    uint16_t flags;                  // bit 0 orientation, bit 1 outer
    int16_t outerStart, innerStart;  // the bottom point and the top point
    int16_t bbox[4];
    struct StemEdge* xEdges;
    int16_t xEdgeCount;
    struct StemEdge* yEdges;
    int16_t yEdgeCount;
    // Corners turning with the contour's orientation, then against it.
    uint16_t corners[2];
};

// A point of the intake's buffer; the fitter uses the last three fields.
struct IntakePoint {
    int16_t x, y;
    uint16_t flags;
    int16_t sampleX, sampleY;
    int16_t t;  // 2.14
};

struct BreakRecord {
    IntakePoint* point;
    int32_t inDx, inDy;
    int32_t outDx, outDy;
    uint16_t kind;
};

struct StemEdge {
    uint16_t flags;
    uint16_t id;
    int16_t position;
    int16_t run;
    int16_t runStart, runEnd;
};

struct HintEntry {
    int16_t coordinate;
    uint8_t lower, upper;
};
struct HintAxis {
    int16_t total;
    int16_t primary;
    HintEntry entries[20];
};
struct HintRecord {
    HintAxis x, y;
    int16_t currentX, currentY;
};

struct GlyphRecord {
    uint16_t size;
    uint32_t offset;
};

struct CompoundElement {
    int32_t xScale, xPosition, yScale, yPosition;  // 16.16
    uint32_t offset;
    uint16_t size;
    uint8_t match;
};

// What the caller's description procedure fills for a new physical font.
struct PhysicalFontDescription {
    int16_t outlineResolution;
    int16_t metricsResolution;
    const void* aux;
    int32_t auxSize;
    const int16_t* blues;
    int16_t blueCount;
    int16_t blueFuzz;
    int16_t blueScale;
    int16_t stdVStem;
    int16_t stdHStem;
    RecStrikeWantedProc strikeWanted;
    RecBitmapGlyphProc bitmapGlyph;
    int16_t keyCount;
    const uint32_t* keys;  // 16.16 pixels per em
    int16_t accuracy;
};

// A transform and style applied to a physical font.
struct LogicalFontDescription {
    int32_t matrix[4];  // a, b, c, d in 16.16
    uint16_t style;     // 0 plain, 1 stroked, 2 bold
    int16_t thickness;
    int16_t lineJoin;    // stroked: 0 miter, 1 round, 2 bevel
    int32_t miterLimit;  // stroked, 16.16
};

// The running state of the outline intake for one contour.
struct IntakeRecord {
    uint16_t capacity;
    uint16_t replay;  // points at the contour's start fed again when it closes
    uint16_t skip;
    int32_t pending;   // the control point before a smooth curve-to-line joint
    int32_t previous;  // buffer indices, -1 for none
    int32_t last;
    uint32_t reserved;
    // The first break and the point after it, kept for the closing replay.
    IntakePoint firstBreak[2];
    int32_t firstBreakIndex;  // -1 before the first break
    uint16_t firstBreakKind;
    bool closing;
};

// A bitmap glyph handed to RecorderBitmapGlyph.
struct BitmapGlyphRecord {
    int32_t xOrigin, yOrigin;  // 16.16 pixels, the image's lower left corner
    int16_t width, height;
    int32_t xEscapement, yEscapement;  // 16.16 pixels
    int16_t colourSense;               // 1 set bits are ink, 0 clear bits
    int16_t rowAlignment;              // 0 none, 1 to 8 bits, 2 to 16, 4 to 32
    int16_t rowOrder;                  // 0 first row in memory first, 1 last first
};

// A glyph program string kept for sharing, filed by signature.
struct PfrGlyphRecord {
    PfrGlyphRecord* lower;
    PfrGlyphRecord* same;
    PfrGlyphRecord* higher;
    uint16_t kind;  // 1 compound, 0 simple
    int16_t bbox[4];
    uint8_t signature[8];
    uint16_t size;
    uint32_t offset;
};
inline constexpr uint32_t kRecGlyphItems = 6;

inline constexpr uint8_t kMatchNone = 0;
inline constexpr uint8_t kMatchSame = 4;
inline constexpr uint8_t kMatchSameCompound = 17;
inline constexpr uint8_t kMatchScaled = 10;

// The intake's add-point operation, fed by curve splitting (x, y, flags);
// 0 or the intake's code.
using IntakeAddPointProc = int32_t (*)(RecorderContext* rc, int32_t x, int32_t y, uint32_t flags);

struct RecorderContext {
    uint8_t* start;
    uint8_t* lowBase;
    uint8_t* end;
    uint8_t* low;
    uint8_t* lowMark;
    uint8_t* high;
    uint8_t* highMark;
    uint8_t* scratch;
    uint8_t* highLowWater;
    int32_t spillSize;
    uint16_t nextSpillPage;
    uint16_t pageSize, pageShift, pageMask;
    int16_t indexPage;
    uint32_t indexChanged;
    uint8_t memoryMode;
    uint16_t state;
    SpillWriteProc spillWrite;
    SpillReadProc spillRead;
    PfrWriteProc write;
    RecFontDescProc describeFont;
    RecCharLookupProc lookupChar;
    RecGlyphProc glyphProc;
    PhysicalFont* physical;
    PhysicalFont* current;
    int16_t physicalCount;
    int16_t logicalCount;
    void* shared;
    RecContour* contours;
    RecContour* contour;
    IntakePoint* pointBuffer;
    int16_t pointCount;
    int16_t pointRoom;
    void* intake;
    uint32_t beforeFirstContour;
    void* glyphWork;
    int16_t glyphItems;
    int16_t minStem;
    uint16_t minSerif, maxSerif;
    uint8_t* glyphSection;
    int32_t resolutionAccuracy;
    int32_t glyphSectionSize;
    uint32_t auxSpillOffset;
    uint16_t largestString;
    int16_t overshootLimit;
    int16_t maxBlues, maxX, maxY;
    LogicalFont* logical;
    uint32_t user;
    uint16_t bitmapCode;
    uint32_t strikeKey;
    uint16_t edgeCounter;
    uint16_t hintOptions;
    // Curve fitting: the running start tangent of the run being fitted.
    int32_t runTangentX, runTangentY;
    int16_t runStart;  // buffer index of the run's first point, -1 before the first break
    IntakeAddPointProc addPoint;
    // Glyph building: the string just encoded.
    uint8_t* buildString;
};

// Entry points.
extern "C" {
int32_t RecorderFindPhysicalFont(RecorderContext* rc, const char* identifier);
int32_t RecorderFindLogicalFont(RecorderContext* rc, const char* identifier,
                                const LogicalFontDescription* description, uint16_t* number);
int32_t RecorderMeasureCharacter(RecorderContext* rc, uint32_t code, HintRecord* hints);
int32_t RecorderAddBlueZone(RecorderContext* rc, int32_t bottom, int32_t top, int32_t maxHeight,
                            int32_t fuzz);
int32_t RecorderLogicalFontEquals(const LogicalFont* font,
                                  const LogicalFontDescription* description);
int32_t RecorderUseStrikes(RecorderContext* rc, LogicalFont* font);
int32_t RecorderAddOutlineCharacter(RecorderContext* rc, uint32_t code, void* glyph,
                                    uint32_t ascii);
int32_t RecorderAddBitmapGlyphs(RecorderContext* rc, uint32_t code, void* glyph);
int32_t RecorderOpen(RecorderContext** out, void* area, uint32_t size, SpillWriteProc spillWrite,
                     SpillReadProc spillRead, PfrWriteProc write, uint32_t user);
int32_t RecorderBeginFont(RecorderContext* rc, const char* identifier, const void* description,
                          RecFontDescProc describe, RecCharLookupProc lookup, RecGlyphProc glyph,
                          uint16_t* logicalNumber);
int32_t RecorderAddCharacter(RecorderContext* rc, uint32_t code, void* glyph, uint32_t ascii);
int32_t RecorderSetHintOptions(RecorderContext* rc, const uint16_t* options);
int32_t RecorderMoveTo(RecorderContext* rc, int16_t x, int16_t y);
int32_t RecorderLineTo(RecorderContext* rc, int16_t x, int16_t y);
int32_t RecorderQuadTo(RecorderContext* rc, int16_t cx, int16_t cy, int16_t x, int16_t y);
int32_t RecorderCubicTo(RecorderContext* rc, int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y,
                        int16_t x, int16_t y);
int32_t RecorderBitmapGlyph(RecorderContext* rc, const void* record, const void* bits);
int32_t RecorderEndFontData(RecorderContext* rc);
int32_t RecorderClose(RecorderContext* rc);
int32_t RecorderMakeRoom(RecorderContext* rc);
int32_t RecorderSelectPhysicalFont(RecorderContext* rc, PhysicalFont* font);
void RecorderGatherLogicalFonts(RecorderContext* rc);
}

// Work area operations; null when the cursors would cross.
void* RecLowAlloc(RecorderContext* rc, uint32_t n);
void* RecLowAllocBytes(RecorderContext* rc, uint32_t n);  // no rounding
void* RecLowCursor(RecorderContext* rc);
void* RecHighAlloc(RecorderContext* rc, uint32_t n);
void* RecHighAllocBytes(RecorderContext* rc, uint32_t n);  // no rounding
bool RecRoomCheck(const RecorderContext* rc, const uint32_t* sizes, uint32_t count);
void* RecFontDataAlloc(RecorderContext* rc, uint32_t n);
void RecLowMark(RecorderContext* rc);
void RecLowRelease(RecorderContext* rc);
void RecHighMark(RecorderContext* rc);
void RecHighRelease(RecorderContext* rc);
uint8_t* RecTopRegionStart(const RecorderContext* rc);
// Keeps the glyph program string just built behind the section (growing the
// section, or in spill mode 1 and up sending it to section 0); gives it back.
int32_t RecKeepGlyphString(RecorderContext* rc, uint16_t size);
void RecDropGlyphString(RecorderContext* rc);
// Turns a character tree into the ascending list linked through `higher`.
RecorderCharacter* RecCharsToList(RecorderCharacter* tree);
BitmapCharacter* RecBitmapCharsToList(BitmapCharacter* tree);

// Spill store.
int32_t SpillWriteSection(RecorderContext* rc, uint32_t section, const void* bytes, uint32_t size,
                          uint32_t offset);
int32_t SpillReadSection(RecorderContext* rc, uint32_t section, void* bytes, uint32_t size,
                         uint32_t offset);
int32_t SpillCopySection(RecorderContext* rc, uint32_t section, uint32_t size, uint32_t offset,
                         uint32_t position);
int32_t SpillRawWrite(RecorderContext* rc, const void* bytes, uint32_t count, uint32_t offset);
int32_t SpillRawRead(RecorderContext* rc, void* bytes, uint32_t count, uint32_t offset);

// Writer pass.
int32_t PfrWriteFontData(RecorderContext* rc);
int32_t PfrLayoutSections(RecorderContext* rc, uint32_t layout[12]);
uint8_t* PfrPutU16(uint32_t value, uint8_t* cursor);
uint8_t* PfrPutU24(uint32_t value, uint8_t* cursor);
uint32_t PfrLogicalRecordSize(const LogicalFont* font);
uint32_t PfrPhysicalRecordSize(const PhysicalFont* font);

// Outline intake.
int32_t IntakeAddPoint(RecorderContext* rc, int32_t x, int32_t y, uint32_t flags);
int32_t IntakeBeginContour(RecorderContext* rc);
int32_t IntakeEndContour(RecorderContext* rc);
// Points a glyph's intake at `record` and clears the glyph's contours.
void IntakeStartGlyph(RecorderContext* rc, IntakeRecord* record);
// The points not yet fitted: 1 after a glyph's final move.
int32_t IntakePendingPoints(const RecorderContext* rc);
int32_t ContourRelation(const RecContour* c, const RecContour* x);
void ContourInsert(RecorderContext* rc, RecContour* c);
int32_t ContourMarkOuter(RecorderContext* rc);

// Glyph building and sharing.
int32_t PfrBuildGlyph(RecorderContext* rc, uint16_t* size, uint32_t* offset);
PfrGlyphRecord* PfrShareGlyph(RecorderContext* rc, const PfrGlyphRecord* glyph,
                              CompoundElement* answer, uint32_t request);
bool PfrMatchGlyph(RecorderContext* rc, const PfrGlyphRecord* stored, const PfrGlyphRecord* glyph,
                   CompoundElement* answer, uint32_t request);
bool PfrCompareSimpleGlyphs(const uint8_t* s, uint32_t sSize, const uint8_t* g, uint32_t gSize,
                            int64_t sx, int64_t tx, int64_t sy, int64_t ty, int64_t tolerance);
bool PfrCompareCompoundGlyphs(const uint8_t* s, uint32_t sSize, const uint8_t* g, uint32_t gSize);
int32_t PfrKeepGlyph(RecorderContext* rc, GlyphRecord* glyph);
void PfrDropGlyph(RecorderContext* rc);

// Curve splitting.
int32_t CurveQuadTo(RecorderContext* rc, int32_t cx, int32_t cy, int32_t x, int32_t y);
int32_t CurveCubicTo(RecorderContext* rc, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y,
                     int32_t x, int32_t y);
uint32_t IntakeTurnClass(int32_t lx, int32_t ly, int32_t mx, int32_t my);

// Curve fitting.
int32_t CurveFinishSegment(RecorderContext* rc, BreakRecord* brk);
int32_t CurveFitRun(RecorderContext* rc, IntakePoint* q, int32_t n, int32_t t0x, int32_t t0y,
                    int32_t t1x, int32_t t1y, uint16_t flags);
int32_t CurveFitCubic(RecorderContext* rc, IntakePoint* q, int32_t n, int32_t ix, int32_t iy,
                      uint16_t flags);
int32_t CurveAddLine(RecorderContext* rc, int32_t x, int32_t y, uint16_t flags);
int32_t CurveAddCubic(RecorderContext* rc, int32_t ax, int32_t ay, int32_t p1x, int32_t p1y,
                      int32_t p2x, int32_t p2y, int32_t bx, int32_t by, uint16_t flags);
int32_t CurveAddQuadratic(RecorderContext* rc, int32_t ax, int32_t ay, int32_t qx, int32_t qy,
                          int32_t bx, int32_t by, uint16_t flags);
int32_t CurveDepth(int32_t px, int32_t py, int32_t qx, int32_t qy, int32_t ex, int32_t ey);
uint32_t IntSqrt(uint64_t value);
uint16_t CurveDirectionClasses(int32_t inDx, int32_t inDy, int32_t outDx, int32_t outDy);

// Stem hints.
void StemCollectEdges(RecorderContext* rc, RecContour* contour, int32_t axis);
void StemFindHints(RecorderContext* rc, RecContour* contours, int32_t firstOnly, HintRecord* hints);

// Glyph program encoding: 1 on success, 0 without room.
int32_t PfrEncodeSimpleGlyph(RecorderContext* rc, RecContour* contours, int32_t firstOnly,
                             HintRecord* hints, GlyphRecord* glyph);
int32_t PfrEncodeCompoundGlyph(RecorderContext* rc, const CompoundElement* elements, int32_t count,
                               GlyphRecord* glyph);
uint8_t* PfrEncodePointArgs(int32_t x, int32_t y, uint8_t* cursor, uint8_t* formats,
                            HintRecord* hints);

}  // namespace dsq

#endif
