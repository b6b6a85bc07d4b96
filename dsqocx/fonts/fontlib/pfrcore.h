// The player core: one or more pieces of PFR font data (sources) read into
// one caller-granted memory block, the current font, the transform state of
// the glyph decoder, the hinting tables and the output stages. Everything
// lives in the block; nothing is allocated from the system after open. No
// exception leaves these functions; results are 0 or the codes below.
#ifndef DSQ_FONTS_FONTLIB_PFRCORE_H
#define DSQ_FONTS_FONTLIB_PFRCORE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dsq {

// Result codes of the core (0 success).
inline constexpr int32_t kPfrNoMemory = 2;       // grant, pool or a table too small
inline constexpr int32_t kPfrReadFailed = 3;     // a source read or a glyph program failed
inline constexpr int32_t kPfrBadData = 4;        // bad PFR header, or a block that does not hold
inline constexpr int32_t kPfrBadHandle = 5;      // a font that is not in use
inline constexpr int32_t kPfrStopped = 6;        // the enumeration procedure asked to stop
inline constexpr int32_t kPfrNoChar = 7;         // no character record for the code
inline constexpr int32_t kPfrBadMode = 8;        // output mode (or style) not available
inline constexpr int32_t kPfrBadStyle = 9;       // style other than 0, 1, 2
inline constexpr int32_t kPfrBadJoin = 10;       // line join of a stroked style not 0..2
inline constexpr int32_t kPfrUnknownId = 12;     // font ID not found
inline constexpr int32_t kPfrTooManyFonts = 13;  // 32 created fonts exist

// State word: the signature in the low 14 bits, output set, font selected.
inline constexpr uint16_t kPfrSignature = 0x3A5B;
inline constexpr uint16_t kPfrStateOutput = 0x4000;
inline constexpr uint16_t kPfrStateFont = 0x8000;

// Memory mode bits.
inline constexpr uint8_t kPfrModeLogicalOnDemand = 1;
inline constexpr uint8_t kPfrModePhysicalOnDemand = 2;
inline constexpr uint8_t kPfrModeBitmapSeparate = 4;
inline constexpr uint8_t kPfrModeGlyphOnDemand = 16;
inline constexpr uint8_t kPfrModeWidePhysicalSize = 32;

inline constexpr uint16_t kPfrNone16 = 0xFFFF;
inline constexpr int32_t kPfrCreatedSlots = 33;
inline constexpr int32_t kPfrMaxCreated = 32;

struct PfrCore;

extern "C" {

// Read procedures of a source: fill `buffer` with `count` bytes at `offset`
// of the PFR data; 0 when they arrived.
typedef int32_t (*PfrReadProc)(void* buffer, uint32_t count, uint32_t offset, void* user);
typedef int32_t (*PfrReadContextProc)(void* buffer, uint32_t count, uint32_t offset,
                                      uint32_t context, void* user);
typedef int32_t (*PfrCharProc)(PfrCore* core, uint32_t code, void* user);

// One piece of PFR data. Kind 0 and 1 are read through their procedure;
// kind 2 lies in memory at `data`, `context` bytes long, and is never copied.
struct PfrSource {
    uint16_t kind;
    union {
        PfrReadProc read;
        PfrReadContextProc readContext;
        const uint8_t* data;
    };
    uint32_t context;
};

// The font transform: x' = a x + c y, y' = b x + d y (16.16), the style
// (0 fill, 1 stroke, 2 bold) with its thickness in outline units, line join
// (0 miter, 1 round, 2 bevel) and miter limit (16.16).
struct FontCoreTransform {
    int32_t matrix[4];
    uint16_t style;
    uint16_t unused;
    int16_t thickness;
    int16_t lineJoin;
    int32_t miterLimit;
};

// Procedures of the output record; `user` is the value given at open.
typedef int32_t (*FontCoreStemProc)(int32_t low, int32_t high, void* user);
typedef int32_t (*FontCoreEdgeProc)(int32_t parent, int32_t offset, int32_t threshold, void* user);
typedef int32_t (*FontCorePointProc)(int32_t x, int32_t y, void* user);
typedef int32_t (*FontCoreCurveProc)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                                     int32_t y3, void* user);
typedef int32_t (*FontCoreCloseProc)(void* user);
typedef int32_t (*FontCoreDrawCachedProc)(uint32_t position, uint32_t size, const uint8_t* bitmap,
                                          void* user);
typedef int32_t (*FontCoreBeginBitmapProc)(uint32_t position, uint32_t size, void* user);
typedef int32_t (*FontCoreRowRunProc)(int32_t row, int32_t x1, int32_t x2, void* user);
typedef int32_t (*FontCoreEndBitmapProc)(void* user);
typedef int32_t (*FontCoreGreyRowProc)(int32_t row, int32_t x, int32_t count, const uint8_t* values,
                                       void* user);

// Outline options: bit 0 reverse every contour, bit 1 reverse inner
// contours, bit 2 report secondary strokes, bit 3 report secondary edges.
inline constexpr uint32_t kPfrOutlineReverse = 1;
inline constexpr uint32_t kPfrOutlineReverseInner = 2;
inline constexpr uint32_t kPfrOutlineStrokes = 4;
inline constexpr uint32_t kPfrOutlineEdges = 8;

struct FontCoreOutlineOptions {
    uint32_t flags;
    FontCoreEdgeProc xEdge;
    FontCoreEdgeProc yEdge;
};

// Output modes: 0 bounds (internal), 1 one-bit bitmaps, 2 outlines, 4 grey.
inline constexpr uint16_t kPfrOutputBounds = 0;
inline constexpr uint16_t kPfrOutputBitmap = 1;
inline constexpr uint16_t kPfrOutputOutline = 2;
inline constexpr uint16_t kPfrOutputGrey = 4;

struct FontCoreOutputSpec {
    uint16_t mode;
    int32_t matrix[4];  // a, b, c, d (16.16)
    union {
        struct {
            int16_t clip[4];  // x1, y1, x2, y2 in device pixels; all 0 for none
            FontCoreDrawCachedProc drawCached;
            FontCoreBeginBitmapProc beginBitmap;
            FontCoreRowRunProc rowRun;
            FontCoreEndBitmapProc endBitmap;
            FontCoreGreyRowProc greyRow;
            int16_t greyBits;
        } bitmap;
        struct {
            const FontCoreOutlineOptions* options;  // or null
            FontCoreStemProc xStem;
            FontCoreStemProc yStem;
            FontCorePointProc moveTo;
            FontCorePointProc lineTo;
            FontCoreCurveProc curveTo;  // or null: curves arrive as lines
            FontCoreCloseProc close;
        } outline;
    };
};

}  // extern "C"

// What PfrScanHeaders gathers from the headers to size the core.
struct PfrHeaderSummary {
    uint32_t crossingEstimate;
    uint32_t directoryBytes;
    uint16_t maxLogical;
    uint32_t logicalBytes;
    uint32_t maxPhysical;
    uint32_t maxBitmapTable;
    uint32_t maxBitmapSet;
    uint32_t maxPhysicalSet;
    uint32_t physicalBytes;
    uint16_t maxGlyph;
    uint32_t glyphBytes;
    uint8_t maxBlue;
    uint8_t maxX;
    uint8_t maxY;
    uint8_t colourFlags;
    uint32_t physicalCount;
    uint8_t widePhysicalSize;  // some header has a nonzero byte 41
};

// One source in the core, with what its header says.
struct PfrSourceRecord {
    PfrSource source;
    uint16_t version;
    uint8_t colourFlags;
    uint16_t firstLogical;
    uint16_t logicalCount;
    uint16_t physicalCount;
    uint32_t firstPhysical;  // global number of its first physical font
    uint32_t logicalOffset;
    uint32_t logicalSize;
    const uint8_t* logical;
    uint32_t physicalOffset;
    uint32_t physicalSize;
    const uint8_t* physical;
    uint32_t glyphOffset;
    uint32_t glyphSize;
    const uint8_t* glyph;
    // The header's own maxima, which every record of the source keeps to.
    uint16_t maxLogical;
    uint32_t maxPhysical;
    uint16_t maxGlyph;
    uint32_t maxBitmapTable;
    uint32_t maxPhysicalSet;
    uint8_t maxBlue;
    uint8_t maxX;
    uint8_t maxY;
};

// An entry of the physical font table (fonts of version-3 sources).
struct PfrPhysicalEntry {
    uint16_t source;
    uint16_t next;  // next physical font with the same font ID, or 0xFFFF
    uint32_t offset;
    uint32_t size;  // 0: entry unused
};

// A created font: a chain of physical fonts under one font ID.
struct PfrCreatedFont {
    uint16_t handle;  // 0xFFFF: free slot
    uint16_t chain;
    FontCoreTransform transform;
    int16_t bbox[4];
    uint16_t charCount;
    uint16_t outlineResolution;
};

// The current physical font. Pointers lie in the source's memory, in a
// section copy or in the on-demand buffer (valid until the next load).
struct PfrPhysicalFont {
    bool valid;
    uint16_t source;
    uint32_t offset;
    uint32_t size;
    uint16_t reference;
    uint16_t outlineResolution;
    uint16_t metricsResolution;
    int16_t bbox[4];
    uint8_t flags;
    uint16_t standardSetWidth;
    const uint8_t* bitmapInfo;  // type-1 item data, or null
    uint32_t bitmapInfoSize;
    bool hasFontId;
    char fontId[256];
    const uint8_t* aux;
    uint32_t auxSize;
    uint8_t blueCount;
    uint8_t blueFuzz;
    uint8_t blueScale;
    uint16_t blueDerived;
    int16_t standardVStem;
    int16_t standardHStem;
    uint16_t charCount;
    const uint8_t* chars;
    uint32_t charRecordSize;
};

// The active bitmap strike.
struct PfrStrike {
    bool active;
    uint32_t key;  // y ppm << 16 | x ppm
    uint32_t count;
    const uint8_t* table;
    uint8_t flags;
    uint32_t recordSize;
};

// The decoder's transform state (see PfrSetupOutput).
struct PfrTransformState {
    int32_t m[4];  // combined matrix m_xx, m_xy, m_yx, m_yy (16.16 pixels per em)
    int32_t S;     // scale shift
    int32_t P;     // precision: 2^P subpixels per pixel
    int32_t R;     // oru shift S - P
    int32_t pixel, halfPixel, pixelMask;
    int32_t roundHalf;           // 2^(R-1), or 0
    int64_t sxx, sxy, syx, syy;  // device subpixels per oru in 2^S units
    int64_t tx, ty;
    uint8_t mapX, mapY;                        // 0 +x, 1 -x, 2 +y, 3 -y orus, 4 general
    int64_t xScale, xOffset, yScale, yOffset;  // per oru axis; offsets hold the half
    int32_t depthBias;
    int32_t bbox[4];  // glyph bounding box estimate in subpixels
    uint16_t source;  // the physical font it was computed for
    uint32_t offset;
};

// A hint report: 1 x stem, 2 y stem, 3, 4 secondary strokes, 5 to 8
// secondary edges (parent device value, offset, threshold).
struct PfrHintRecord {
    uint16_t type;
    int16_t value[3];
};

// The ten slots of an output stage; points are packed words (x low 16 bits,
// y high 16 bits) in device subpixels.
struct PfrStage {
    int32_t (*setTransform)(PfrCore* core, const int32_t scale[4], int32_t bold);
    int32_t (*beginChar)(PfrCore* core, uint32_t escapement, uint32_t low, uint32_t high);
    int32_t (*beginElement)(PfrCore* core, uint32_t escapement, uint32_t low, uint32_t high);
    void (*hint)(PfrCore* core, const PfrHintRecord* record);  // or null
    void (*beginContour)(PfrCore* core, uint32_t point, int32_t outer);
    void (*curve)(PfrCore* core, uint32_t p1, uint32_t p2, uint32_t p3, int32_t depth);
    void (*line)(PfrCore* core, uint32_t point);
    void (*endContour)(PfrCore* core);
    int32_t (*endElement)(PfrCore* core);  // non-zero: done
    int32_t (*endChar)(PfrCore* core);     // non-zero: done
};

// Where bitmap glyphs go: begin (escapement and corner in 16.16 pixels,
// size in pixels), row runs x1 <= x < x2 (row 0 is the row of greatest
// device y), grey rows, end.
struct PfrBitmapSink {
    void* unused;
    void (*beginBitmap)(PfrCore* core, int32_t escX, int32_t escY, int32_t left, int32_t bottom,
                        int32_t width, int32_t height);
    void (*rowRun)(PfrCore* core, int32_t row, int32_t x1, int32_t x2);
    void (*greyRow)(PfrCore* core, int32_t row, int32_t x, int32_t count, const uint8_t* values);
    void (*endBitmap)(PfrCore* core);
};

// The font information of a physical font (pointers valid until the next
// font load).
struct PfrFontInfo {
    uint16_t outlineResolution;
    uint16_t metricsResolution;
    const uint8_t* aux;
    uint32_t auxSize;
    const int16_t* blues;
    uint16_t blueCount;
    uint16_t blueFuzz;
    uint16_t blueScale;
    uint16_t blueDerived;
    int16_t standardVStem;
    int16_t standardHStem;
    const char* fontId;
    int16_t bbox[4];
    uint32_t charCount;
};

// Hinting of one oru axis (0 x, 1 y) for the glyph being decoded.
struct PfrAxisHints {
    int16_t* oru;
    int16_t* device;
    int16_t* order;
    int16_t* breakpoint;
    int32_t* slope;
    int64_t* offset;
    int32_t capacity;  // entries of oru/device/order
    int32_t count;     // controlled coordinates, secondary ones included
    int32_t own;       // the glyph's own
    int32_t segments;
};

struct PfrStemInfo {
    int32_t width;    // device width of the standard stem
    int32_t snapped;  // rounded to whole pixels, at least one
    int32_t low, high;
};

// State of the outline stage for the character being delivered.
struct PfrOutlineState {
    int32_t contourIndex;
    int32_t delivered;
    int32_t requested;  // chunk wanted in this pass, -1 when none
    int32_t chunk;      // chunk being pushed
    int32_t stored;     // entries of the wanted chunk on the stack
    int32_t size;       // entries of the current chunk
    bool delivering;
    bool direct;   // delivered as it comes: not reversed, curves as curves
    int32_t half;  // rounding to whole units: (v + half) >> shift
    int32_t shift;
    FontCorePointProc lineTo;  // the procedures of the direct delivery
    FontCoreCurveProc curveTo;
    uint32_t last;     // last point of the contour (its top entry)
    uint32_t current;  // current point, for curves subdivided into lines
};

// The glyph cache: a header in the first kGlyphCacheHeader bytes of the
// caller's block, entries and free blocks in the rest. Links are byte
// offsets from the block's start (0: none).
inline constexpr uint32_t kGlyphCacheHeader = 568;
inline constexpr uint32_t kGlyphCacheMinimum = 580;
inline constexpr uint32_t kGlyphEntryHeader = 40;
inline constexpr uint32_t kGlyphCacheBuckets = 128;

struct GlyphCache {
    uint32_t usable;  // block size - kGlyphCacheHeader
    uint32_t building;
    uint32_t newest;
    uint32_t oldest;
    uint32_t freeList;
    uint16_t minimumCount;
    uint16_t alignment;
    uint8_t enabled;
    uint8_t polarity;  // 1: ink sets bits
    uint8_t rowOrder;  // 0: rows in increasing device y, 1: decreasing
    uint8_t depth;
    uint8_t startMask[8];
    uint8_t endMask[8];
    uint8_t background;
    uint8_t ink;
    uint32_t bucket[kGlyphCacheBuckets];
};
static_assert(sizeof(GlyphCache) <= kGlyphCacheHeader);

// A cache entry's header as it lies in the block (copied in and out).
struct GlyphCacheEntry {
    uint32_t next, previous;  // bucket chain
    uint32_t newer, older;    // age list
    int32_t left, bottom;     // 16.16 pixels from the pen
    uint16_t width, height;
    int32_t escX, escY;  // 16.16
    uint16_t font;
    uint16_t code;
};
static_assert(sizeof(GlyphCacheEntry) == kGlyphEntryHeader);

// Pen classification against the clip rectangle, per axis (16.16 pen
// positions): wholly outside below outLow or above outHigh, wholly inside
// from inLow to inHigh.
struct PfrClipRanges {
    bool none;
    int32_t outLow[2], outHigh[2];
    int32_t inLow[2], inHigh[2];
};

// State of the one-bit and grey stages for the character being rendered.
struct PfrRasterState {
    uint32_t escapement;
    int32_t low, high;  // band rows (one-bit: inclusive; grey: high exclusive)
    int32_t rows;       // rows of the band
    int32_t nextFree;
    int32_t elementMark;
    int32_t elementLow, elementHigh;
    int32_t contourFirst;
    int32_t firstRow;            // row of the contour's first crossing, or INT32_MIN
    int32_t startX, startY;      // the contour's first point
    int32_t lastRow, lastEntry;  // grey: the row and entry of the last insert
    uint32_t cellsWalked;        // grey: cells left by the edge walk in this glyph
    uint32_t bands;              // bands rendered after the first pass, this glyph
    bool overflow, lowCapacity, firstPass;
    int32_t leftLimit, rightLimit;     // grey columns
    int32_t boxLow[2], boxHigh[2];     // the render box in subpixels
    int32_t gmin[2], gmax[2];          // glyph bounds in subpixels
    int32_t left, right, bottom, top;  // bitmap bounds
    // Grey cell walk.
    int32_t curX, curY;  // current point of the walk (x at least leftEdge)
    int32_t lineX;       // x of the outline's current point
    int32_t leftEdge;    // subpixel x left of which lines are walked upright
    int32_t cellX, cellY;
    int64_t area;
    int32_t entryX, entryY;  // entry point, relative to the cell
    int32_t sides;           // entry code, or 16 for the contour's first cell
    int32_t firstCellX, firstCellY;
    int64_t firstArea;
    int32_t firstExitX, firstExitCode;
    bool firstKept;
};

// The style stage's state (stroke and bold).
struct PfrStyleSegment {
    int16_t type;  // 0 line, 1 curve
    int32_t start[2], end[2];
    int32_t dirStart[2], dirEnd[2];
    int32_t offStart[2], offEnd[2];
    int32_t normStart[2], normEnd[2];
    int32_t c1[2], c2[2];
};

struct PfrStyleState {
    int32_t scale[4];
    bool similar, mirrored, invertible;
    int32_t inverse[4];
    int32_t h;     // device half thickness (similar) or oru half thickness
    int32_t ho;    // oru half thickness
    int32_t hdev;  // device half thickness
    int32_t shift[2];
    double join;  // threshold J, or < 0 for bevel
    int16_t lineJoin;
    int32_t sign;  // 1 outward, -1 inward
    bool outwardPass;
    bool bold;
    bool compound;  // the character has elements: passes run per element
    // Contour.
    bool haveFirst, haveLast, movePending;
    int32_t outer;
    int32_t first[2], current[2];
    PfrStyleSegment firstSeg, last;
};

struct PfrCore {
    uint16_t state;
    void* user;

    // Pool: from the end of this record to the end of the granted block.
    uint8_t* poolStart;
    uint8_t* poolNext;
    uint8_t* poolEnd;

    uint16_t sourceCount;
    PfrSourceRecord* sources;
    uint32_t logicalCount;
    uint8_t* directory;  // 5 bytes per logical font
    uint32_t physicalCount;
    uint8_t mode;
    uint8_t maxBlue, maxX, maxY;

    uint8_t* logicalBuffer;
    uint32_t logicalBufferSize;
    uint8_t* physicalBuffer;
    uint32_t physicalBufferSize;
    uint8_t* glyphBuffer;
    uint32_t glyphBufferSize;
    uint32_t glyphLoaded;

    // Font IDs and created fonts.
    PfrPhysicalEntry* physicalTable;
    uint16_t* idHash;
    uint32_t idHashSize;
    PfrCreatedFont* created;
    uint16_t createdCount;
    uint16_t nextHandle;
    int32_t currentCreated;  // slot of the current created font, or -1
    char idScratch[256];
    void (*flushGlyphCache)(PfrCore* core);  // when created-font handles wrap

    // Current logical font and the physical font it names.
    uint32_t currentLogical;  // 0xFFFFFFFF: none
    uint16_t logicalSource;
    uint32_t logicalPhysicalOffset;
    uint32_t logicalPhysicalSize;
    FontCoreTransform transform;
    PfrPhysicalFont physical;
    int16_t* blues;     // blue values of the current physical font
    int16_t* bluesOut;  // the information's copy (thickness added)
    int32_t* zones;     // per zone: bottom, top, reference (device y)
    int32_t zoneCount;
    PfrStrike strike;
    bool wantStrike;  // set by the setup of a bitmap output

    // Output.
    FontCoreOutputSpec output;
    const PfrStage* stage;
    const PfrStage* nextStage;
    const PfrBitmapSink* sink;
    PfrTransformState xf;
    int16_t bboxInUse[4];

    // Font hints.
    bool suppressOvershoot;
    int32_t twoThirds;
    int32_t blueShift;
    PfrStemInfo stem[2];  // 0 x (vertical stem), 1 y (horizontal stem)
    // Glyph hints.
    PfrAxisHints axis[2];
    int32_t hintShift;

    // The character being decoded.
    int32_t setWidth;    // 16.16 em
    int32_t escX, escY;  // 16.16 pixels
    bool contourReversed;
    bool strokeSecondPass;

    // Crossing buffers, shared by the output stages.
    int16_t* crossX;
    int16_t* crossY;
    uint8_t* crossFlags;
    int32_t crossCapacity;

    PfrOutlineState outline;
    int32_t bounds[4];  // bounds stage: x min, y min, x max, y max (subpixels)

    // Bitmap output.
    GlyphCache* glyphCache;
    bool cacheInUse;  // the cache serves the current font and size
    bool cacheFilled;
    int32_t cacheMatrix[4];
    int32_t bitDepth;
    int32_t penX, penY;  // 16.16, for the direct sink
    int32_t originColumn, topRow;
    PfrClipRanges clip;
    bool clipBox;  // the render box is clipped for this rendering
    int32_t clipLow[2], clipHigh[2];
    int32_t stageError;   // a stage's failure, answered by PfrMakeChar
    bool entryMissing;    // the cache could not place the glyph
    bool directFallback;  // the glyph outgrows the cache: drawn directly
    PfrRasterState raster;
    PfrStyleState style;

    // The core interface.
    int32_t currentSource;  // -1: none
    uint16_t currentNumber;
    uint16_t substitute;
    bool substituting;
    uint16_t currentHandle;  // font handle of the cache keys
};

extern "C" {

// Reader (pfrreader.cpp).
int32_t PfrScanHeaders(uint32_t sizeHint, uint16_t count, const PfrSource* sources,
                       PfrHeaderSummary* summary, void* user);
void PfrMemoryNeeds(uint16_t count, const PfrSource* sources, const PfrHeaderSummary* summary,
                    uint32_t* minimum, uint32_t* medium, uint32_t* maximum);
int32_t PfrPoolInit(PfrCore** core, void* block, uint32_t size);
int32_t PfrCoreInit(PfrCore* core, uint16_t count, const PfrSource* sources,
                    const PfrHeaderSummary* summary);
void* PfrPoolAlloc(PfrCore* core, uint32_t bytes);
uint32_t PfrPoolFree(const PfrCore* core);
int32_t PfrReadSource(const PfrSource* source, void* buffer, uint32_t count, uint32_t offset,
                      void* user);
int32_t PfrLoadLogicalFont(PfrCore* core, uint16_t source, uint32_t number);
int32_t PfrLoadPhysicalFont(PfrCore* core, uint16_t source, uint32_t offset, uint32_t size);
int32_t PfrSelectStrike(PfrCore* core);
const uint8_t* PfrGetGlyphProgram(PfrCore* core, uint32_t size, uint32_t offset);
const uint8_t* PfrAppendGlyphProgram(PfrCore* core, uint32_t size, uint32_t offset,
                                     uint32_t position);
const uint8_t* PfrFindChar(const PfrCore* core, uint32_t code);
int32_t PfrFixedMul(int32_t a, int32_t b);
// Zero-filled movable memory, locked; null on failure.
void* PfrGlobalAlloc(uint32_t size);
// Gives a block locked by PfrGlobalAlloc a new size (zero-filled growth)
// and locks it again; null on failure (the old block then stays).
void* PfrGlobalReAlloc(void* block, uint32_t size);
// Unlocks and frees a block of PfrGlobalAlloc.
void PfrGlobalFree(void* block);

// Font IDs and created fonts (pfrfonts.cpp).
int32_t PfrBuildFontIdTable(PfrCore* core);
int32_t PfrFontIdHash(PfrCore* core, const char* id, uint32_t* bucket);
int32_t PfrCreateFont(PfrCore* core, const char* id, uint16_t unitsPerEm,
                      const FontCoreTransform* transform, uint16_t* handle);
int32_t PfrDeleteFont(PfrCore* core, uint16_t handle);
int32_t PfrSelectCreatedFont(PfrCore* core, uint16_t handle);
int32_t PfrGetCreatedFontInfo(PfrCore* core, uint32_t* number, PfrFontInfo* info,
                              FontCoreTransform* transform);
int32_t PfrGetFontInfo(PfrCore* core, PfrFontInfo* info);
int32_t PfrFindCharInChain(PfrCore* core, uint16_t chain, uint32_t* code, const uint8_t** record);
int32_t PfrEnumerateChars(PfrCore* core, PfrCharProc procedure);

// Glyph decoding (glyphdecode.cpp, glyphbitmap.cpp).
int32_t PfrSetupOutput(PfrCore* core);
int32_t PfrMakeChar(PfrCore* core, uint32_t code, int32_t metricsOnly);
int32_t PfrDecodeOutline(PfrCore* core, const uint8_t* program, const uint8_t* end);
int32_t PfrDecodeBitmap(PfrCore* core, uint32_t code);

// Hinting (glyphhint.cpp).
void PfrSetupFontHints(PfrCore* core);
int32_t PfrHintGlyph(PfrCore* core, const uint8_t* items, const uint8_t* end);
int32_t PfrInterpolate(const PfrCore* core, int32_t axis, int32_t oru);

// Outline and bounds stages (outlineout.cpp).
extern const PfrStage kPfrOutlineStage;
extern const PfrStage kPfrBoundsStage;
void PfrContourDirection(PfrCore* core, int32_t outer);
void PfrSubdivideCurve(PfrCore* core, uint32_t start, uint32_t c1, uint32_t c2, uint32_t end,
                       int32_t depth, void (*line)(PfrCore* core, uint32_t point));

// Bitmap sinks, clip ranges and stage choice (outputstage.cpp).
extern const PfrBitmapSink kPfrDirectSink;
extern const PfrBitmapSink kPfrCacheSink;
int32_t PfrChooseStages(PfrCore* core);
void PfrClipBounds(PfrCore* core);
void PfrClipGlyphBounds(PfrCore* core, int32_t penX, int32_t penY);
// Clips the raster's bitmap bounds to the clip of this rendering and calls
// the sink's begin bitmap with the escapement and the corner shifted by the
// hint shift.
void PfrBeginBitmap(PfrCore* core);
// The band control of the one-bit and grey stages after a later pass:
// halve a band that overflowed (2 when it cannot shrink), else render it
// and go on with the band below until the bitmap's bottom; 1 done, 0 again.
int32_t PfrNextBand(PfrCore* core, void (*render)(PfrCore*), int32_t (*finish)(PfrCore*),
                    void (*reset)(PfrCore*));

// Glyph cache (glyphcache.cpp).
GlyphCache* GlyphCacheCreate(void* block, uint32_t size);
void GlyphCacheSetParams(GlyphCache* cache, int32_t enabled, uint16_t minimum, uint8_t polarity,
                         uint16_t alignment, uint8_t rowOrder, uint8_t depth);
void GlyphCacheFlush(PfrCore* core);
uint32_t GlyphCacheAlloc(GlyphCache* cache, uint32_t bytes);
bool GlyphCacheEvictOldest(GlyphCache* cache);
void GlyphCacheFree(GlyphCache* cache, uint32_t offset, uint32_t bytes);
uint32_t GlyphCacheRowBytes(const GlyphCache* cache, uint32_t width);
// The entry of (font, code), made newest, or rendered into the cache; 0
// with *rc set when it could not be rendered (7 also when the entry does
// not fit).
uint32_t GlyphCacheGet(PfrCore* core, uint16_t font, uint16_t code, int32_t* rc);

// The lookup and ageing of a cached draw, inline: a hit costs a few loads
// and stores.
inline uint32_t GlyphCacheBucketOf(uint16_t font, uint16_t code) {
    return (uint32_t{font} * 16 + code) & (kGlyphCacheBuckets - 1);
}
inline const uint8_t* GlyphCacheBytes(const GlyphCache* cache) {
    return reinterpret_cast<const uint8_t*>(cache);
}
inline uint32_t GlyphCacheField(const GlyphCache* cache, uint32_t offset, size_t field) {
    uint32_t v;
    std::memcpy(&v, GlyphCacheBytes(cache) + offset + field, 4);
    return v;
}
inline void GlyphCacheSetField(GlyphCache* cache, uint32_t offset, size_t field, uint32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(cache) + offset + field, &v, 4);
}
inline GlyphCacheEntry GlyphCacheEntryAt(const GlyphCache* cache, uint32_t offset) {
    GlyphCacheEntry e;
    std::memcpy(&e, GlyphCacheBytes(cache) + offset, sizeof e);
    return e;
}
inline void GlyphCacheStoreEntry(GlyphCache* cache, uint32_t offset, const GlyphCacheEntry& e) {
    std::memcpy(reinterpret_cast<uint8_t*>(cache) + offset, &e, sizeof e);
}
inline uint32_t GlyphCacheFind(const GlyphCache* cache, uint16_t font, uint16_t code) {
    const uint32_t key = uint32_t{font} | uint32_t{code} << 16;
    static_assert(offsetof(GlyphCacheEntry, code) == offsetof(GlyphCacheEntry, font) + 2);
    for (uint32_t o = cache->bucket[GlyphCacheBucketOf(font, code)]; o != 0;) {
        if (GlyphCacheField(cache, o, offsetof(GlyphCacheEntry, font)) == key) return o;
        o = GlyphCacheField(cache, o, offsetof(GlyphCacheEntry, next));
    }
    return 0;
}
// Takes the entry at `offset` out of the age list (its links in `e`).
inline void GlyphCacheUnlinkAge(GlyphCache* cache, const GlyphCacheEntry& e) {
    if (e.newer) {
        GlyphCacheSetField(cache, e.newer, offsetof(GlyphCacheEntry, older), e.older);
    } else {
        cache->newest = e.older;
    }
    if (e.older) {
        GlyphCacheSetField(cache, e.older, offsetof(GlyphCacheEntry, newer), e.newer);
    } else {
        cache->oldest = e.newer;
    }
}
// Makes the entry at `o` the newest, its links set in `e`.
inline void GlyphCacheLinkNewest(GlyphCache* cache, uint32_t o, GlyphCacheEntry& e) {
    e.newer = 0;
    e.older = cache->newest;
    if (cache->newest) {
        GlyphCacheSetField(cache, cache->newest, offsetof(GlyphCacheEntry, newer), o);
    } else {
        cache->oldest = o;
    }
    cache->newest = o;
}
inline void GlyphCacheTouch(GlyphCache* cache, uint32_t offset) {
    if (cache->newest == offset) return;
    GlyphCacheEntry e;
    e.newer = GlyphCacheField(cache, offset, offsetof(GlyphCacheEntry, newer));
    e.older = GlyphCacheField(cache, offset, offsetof(GlyphCacheEntry, older));
    GlyphCacheUnlinkAge(cache, e);
    GlyphCacheLinkNewest(cache, offset, e);
    GlyphCacheSetField(cache, offset, offsetof(GlyphCacheEntry, newer), e.newer);
    GlyphCacheSetField(cache, offset, offsetof(GlyphCacheEntry, older), e.older);
}

// One-bit, grey and style stages (monoraster.cpp, greyraster.cpp,
// strokebold.cpp).
extern const PfrStage kPfrMonoStage;
extern const PfrStage kPfrGreyStage;
extern const PfrStage kPfrBoldStage;
extern const PfrStage kPfrStrokeStage;
extern const uint8_t kPfrCoverageLevels[64];

}  // extern "C"

// The glyph bounds of a raster stage's first pass take in a point.
inline void pfrTrackBounds(PfrRasterState& s, int32_t x, int32_t y) {
    if (!s.firstPass) return;
    if (x < s.gmin[0]) s.gmin[0] = x;
    if (y < s.gmin[1]) s.gmin[1] = y;
    if (x > s.gmax[0]) s.gmax[0] = x;
    if (y > s.gmax[1]) s.gmax[1] = y;
}

// Packed device points.
inline uint32_t PfrPackPoint(int32_t x, int32_t y) {
    return static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}
inline int32_t PfrPointX(uint32_t p) {
    return static_cast<int16_t>(p & 0xFFFF);
}
inline int32_t PfrPointY(uint32_t p) {
    return static_cast<int16_t>(p >> 16);
}

// 16.16 product of the magnitudes from 16-bit partial products (low x low
// shifted right by 16 before adding, so the result truncates toward zero),
// the sign applied afterwards; 0 when either factor is 0.
inline int32_t pfrFixedMul(int32_t a, int32_t b) {
    if (a == 0 || b == 0) return 0;
    const bool negative = (a < 0) != (b < 0);
    const uint32_t x = a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
    const uint32_t y = b < 0 ? 0u - static_cast<uint32_t>(b) : static_cast<uint32_t>(b);
    const uint32_t xh = x >> 16, xl = x & 0xFFFF, yh = y >> 16, yl = y & 0xFFFF;
    const uint32_t r = ((xh * yh) << 16) + xh * yl + xl * yh + ((xl * yl) >> 16);
    return static_cast<int32_t>(negative ? 0u - r : r);
}

// The device value of oru value `v` through an axis's interpolation table:
// the first segment whose breakpoint is not below v, or the last one.
inline int32_t pfrInterpolate(const PfrAxisHints& h, int32_t R, int32_t v) {
    int32_t k = 0;
    const int32_t last = h.segments - 1;
    while (k < last && h.breakpoint[k] < v) ++k;
    return static_cast<int32_t>((int64_t{h.slope[k]} * v + h.offset[k]) >> R);
}

// The halvings of a curve of depth `depth` (0 and 1 give one piece).
inline int32_t pfrHalvings(int32_t depth) {
    return std::max(std::min(depth, 16) - 1, 0);
}

// A cubic curve split in halves `halvings` times, x and y side by side:
// `line` takes the midpoint and the end of every piece in order. The same
// rounding as a split of each axis on its own.
template <class Line>
inline void pfrSplitCurve(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t x3, int32_t y3, int32_t halvings, Line&& line) {
    typedef int32_t Pair __attribute__((vector_size(8)));
    struct Piece {
        Pair v[4];
        int32_t level;
    };
    Piece stack[17];
    int32_t top = 0;
    Pair v0 = {x0, y0}, v1 = {x1, y1}, v2 = {x2, y2}, v3 = {x3, y3};
    int32_t level = 0;
    const Pair two = {2, 2}, four = {4, 4};
    for (;;) {
        while (level < halvings) {
            const Pair s01 = v0 + v1, s12 = v1 + v2, s23 = v2 + v3;
            const Pair t = s01 + s12, u = s12 + s23;
            const Pair m = (t + u + four) >> 3;
            Piece& r = stack[top++];
            r.v[0] = m;
            r.v[1] = (u + two) >> 2;
            r.v[2] = s23 >> 1;
            r.v[3] = v3;
            r.level = ++level;
            v1 = s01 >> 1;
            v2 = (t + two) >> 2;
            v3 = m;
        }
        const Pair mid = (v0 + 3 * (v1 + v2) + v3 + four) >> 3;
        line(mid[0], mid[1]);
        line(v3[0], v3[1]);
        if (top == 0) return;
        const Piece& r = stack[--top];
        v0 = r.v[0];
        v1 = r.v[1];
        v2 = r.v[2];
        v3 = r.v[3];
        level = r.level;
    }
}

// PfrSubdivideCurve with the line procedure known here, so that a fixed
// depth's pieces go to it inline.
template <void (*Line)(PfrCore*, uint32_t)>
inline void pfrSubdivide(PfrCore* core, uint32_t start, uint32_t c1, uint32_t c2, uint32_t end,
                         int32_t depth) {
    if (depth < 0) return PfrSubdivideCurve(core, start, c1, c2, end, depth, Line);
    pfrSplitCurve(PfrPointX(start), PfrPointY(start), PfrPointX(c1), PfrPointY(c1), PfrPointX(c2),
                  PfrPointY(c2), PfrPointX(end), PfrPointY(end), pfrHalvings(depth),
                  [core](int32_t x, int32_t y) { Line(core, PfrPackPoint(x, y)); });
}

}  // namespace dsq

#endif
