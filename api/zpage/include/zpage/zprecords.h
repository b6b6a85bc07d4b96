/* Records and counted lists of the page API.

   Every record is laid out in 32-bit words in the order below. A record
   whose name ends in _S begins with its size in bytes; the export that
   receives one refuses a null pointer (unless optional) or a size word
   other than the record's size with 4. Information records are filled by
   the page module: the caller sets only the size word. Records that hold a
   pointer are bigger on 64-bit; their size word is then sizeof of the
   record. Counted lists begin with a 32-bit count and have no size word. */
#ifndef ZPAGE_ZPRECORDS_H
#define ZPAGE_ZPRECORDS_H

#include <stddef.h>
#include <stdint.h>
#include <win/types.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* File types of ZP_OpenFile and ZP_FILEINFO_S; the four TIFF types differ
   in the compression of what is written. */
enum {
    ZP_FILE_ZWF = 0,
    ZP_FILE_TIFF_NONE = 1,
    ZP_FILE_TIFF_LOSSLESS = 2,
    ZP_FILE_TIFF_FAX = 3,
    ZP_FILE_TIFF_LZW = 4,
    ZP_FILE_PCX = 5,
    ZP_FILE_DCX = 6,
    ZP_FILE_BMP = 7,
    ZP_FILE_JPEG = 8,
    ZP_FILE_GIF = 9
};

/* Profile kinds. */
enum { ZP_PROFILE_FILE = 1, ZP_PROFILE_BRIGHTNESS_CONTRAST = 2 };

/* A colour profile or brightness/contrast setting, owned by the caller; the
   page module keeps private copies. The same layout as the image module's
   profile entry. Size word: sizeof (16 where pointers have 32 bits). */
typedef struct ZP_PROFILE_S {
    int32_t size;
    int32_t kind;     /* ZP_PROFILE_FILE or ZP_PROFILE_BRIGHTNESS_CONTRAST */
    void* data;       /* the kind's block below, or null (no profile) */
    int32_t dataSize; /* bytes of the block, at least the block's size */
} ZP_PROFILE_S;

/* Data block of kind 1. */
typedef struct ZP_PROFILEFILE {
    const char* path; /* zero-terminated */
    int32_t quality;  /* 0 the profile's own setting, or 1, 2, 4, 8 */
} ZP_PROFILEFILE;

/* Data block of kind 2. */
typedef struct ZP_PROFILEBC {
    int32_t contrast;
    int32_t brightness;
    const uint8_t* table; /* 768 bytes, or null */
} ZP_PROFILEBC;

/* Filled by ZP_GetFileInfo. Size word: sizeof (24 where pointers have 32
   bits). */
typedef struct ZP_FILEINFO_S {
    int32_t size;
    int32_t pageCount;
    int32_t word;      /* the last word of the file module's document information */
    const char* text;  /* the document's text (a ZWF file's author), the file module's; or null */
    uint16_t textWord; /* the 16-bit value after the text; 0 when text is null */
    uint16_t reserved; /* not written */
    int32_t fileType;  /* 0 to 9 */
} ZP_FILEINFO_S;

/* Filled by ZP_PrintInfo. */
typedef struct ZP_PRINTINFO_S {
    int32_t size;         /* 24 */
    int32_t sheetRows;    /* sheets down the page, rounded up */
    int32_t sheetColumns; /* sheets across, rounded up */
    int32_t sheetWidth;   /* image pixels one sheet holds across at the scale */
    int32_t sheetHeight;  /* image pixels one sheet holds down */
    int32_t flag;         /* the print engine's flag */
} ZP_PRINTINFO_S;

/* Processing steps of ZP_ENHANCE_S::flags; other bits are ignored. */
enum {
    ZP_ENHANCE_CROP = 2,
    ZP_ENHANCE_ORIENT = 4,
    ZP_ENHANCE_DESKEW = 8,
    ZP_ENHANCE_SEGMENT = 16,
    ZP_ENHANCE_IMAGE = 32,
    ZP_ENHANCE_MOIRE = 64,
    ZP_ENHANCE_LINES = 128,
    ZP_ENHANCE_SHADING = 256,
    ZP_ENHANCE_PEPPER = 512
};

/* Filled by the caller for the automatic enhancement and scan exports. */
typedef struct ZP_ENHANCE_S {
    int32_t size;     /* 28 */
    int32_t textXDpi; /* dpi of the bilevel (text) base segmentation makes */
    int32_t textYDpi;
    int32_t pictureXDpi; /* dpi of the picture segments */
    int32_t pictureYDpi;
    int32_t word; /* not read */
    int32_t flags;
} ZP_ENHANCE_S;

/* One annotation of a ZWF page: a rectangle of the page grid, right and
   bottom exclusive. */
typedef struct ZP_ANNOTINFO_S {
    int32_t size;  /* 28 */
    int32_t wordA; /* the caller's, stored and read back unchanged */
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t wordB; /* read: the annotation's data size in bytes; not used when saving */
} ZP_ANNOTINFO_S;

/* Image types of the page API. */
enum {
    ZP_TYPE_BILEVEL = 0,
    ZP_TYPE_GREY4 = 1,
    ZP_TYPE_GREY8 = 2,
    ZP_TYPE_PALETTE4 = 3,
    ZP_TYPE_PALETTE8 = 4,
    ZP_TYPE_RGB = 5
};

/* Filled by ZP_GetSegmentInfo. */
typedef struct ZP_SEGINFO_S {
    int32_t size; /* 32 */
    int32_t x;    /* position on the page grid, pixels */
    int32_t y;
    int32_t xDpi; /* dpi */
    int32_t yDpi;
    int32_t width; /* its own pixels */
    int32_t height;
    int32_t imageType; /* ZP_TYPE_* */
} ZP_SEGINFO_S;

/* Memory states of ZP_PAGEINFO_S. */
enum { ZP_MEMORY_IN = 0, ZP_MEMORY_SWAPPED = 1, ZP_MEMORY_MIXED = 2 };

/* Filled by ZP_GetPageInfo (a page in memory) and ZP_FileGetPageInfo (a
   page of a file, not read). */
typedef struct ZP_PAGEINFO_S {
    int32_t size;         /* 36 */
    int32_t segmentCount; /* segments, or images of the file page */
    int32_t xDpi;         /* of segment 1 or of the file page's first image */
    int32_t yDpi;
    int32_t width;
    int32_t height;
    int32_t word;        /* -1 in memory; the file page's annotation count */
    int32_t bytes;       /* image bytes held in memory; 0 for a file page */
    int32_t memoryState; /* ZP_MEMORY_*; 1 for a file page */
} ZP_PAGEINFO_S;

/* Scan colour types. */
enum { ZP_COLOR_BW = 0, ZP_COLOR_GREY4 = 1, ZP_COLOR_GREY8 = 2, ZP_COLOR_RGB = 3 };

/* Filled by the caller for ZP_ScanToPage and ZP_AutoScanToPage; the words
   after the size pass into the scanning module's set-up record. Values
   within the ranges ZP_GetScannerInfo reports. */
typedef struct ZP_SCANSETTINGS_S {
    int32_t size;              /* 52 */
    int32_t colortype;         /* ZP_COLOR_* */
    int32_t resolution;        /* dpi, both directions */
    int32_t brightnessSetting; /* 0 automatic, 1 the value, 2 leave, 3 the scanner's default */
    int32_t brightnessValue;   /* for setting 1 */
    int32_t contrastSetting;   /* as brightness (0 sets nothing) */
    int32_t contrastValue;
    int32_t scanAreaIndex;   /* -1 the scan area, a page-size id 1-7, 99 automatic */
    WIN_TYPE(RECT) scanArea; /* pixels at the resolution, right and bottom exclusive */
    int32_t feederMode;      /* TWAIN: 2 flatbed, 3 or 0 the document feeder; PixTran: the
                                driver's scan type */
} ZP_SCANSETTINGS_S;

/* Filled by ZP_GetScannerInfo from the source's capabilities. */
typedef struct ZP_SCANNERINFO_S {
    int32_t size;           /* 60 */
    int32_t maxColortype;   /* ZP_COLOR_* */
    int32_t physicalWidth;  /* widest scan, pixels at the current resolution; -1 unknown */
    int32_t physicalHeight; /* longest scan, likewise */
    int32_t minResolution;  /* dpi */
    int32_t resolutionStep; /* -1: a list of resolutions (ZP_GetScannerChoiceString) */
    int32_t maxResolution;
    int32_t defaultBrightness;
    int32_t minBrightness;
    int32_t maxBrightness;
    int32_t autoBrightness; /* non-zero: brightness setting 0 can be used */
    int32_t defaultContrast;
    int32_t minContrast;
    int32_t maxContrast;
    int32_t hasFeeder; /* non-zero: a document feeder */
} ZP_SCANNERINFO_S;

/* Counted lists: a count, then count entries. The [1] arrays stand for
   count entries; the list's bytes are ZP_..._BYTES(count). */

/* Rectangles in page pixels, right and bottom exclusive. */
typedef struct ZP_RECTLIST_S {
    int32_t count;
    WIN_TYPE(RECT) rects[1];
} ZP_RECTLIST_S;

/* Page handles or segment numbers, the caller's. */
typedef struct ZP_HANDLELIST_S {
    int32_t count;
    int32_t handles[1];
} ZP_HANDLELIST_S;

/* One print overlay: a rectangle of the page filled with one colour. The
   colour's three bytes stay the caller's; on 64-bit the pointer makes the
   entry 24 bytes. */
typedef struct ZP_OVERLAY_S {
    const uint8_t* colour; /* red, green, blue */
    WIN_TYPE(RECT) place;  /* on the page grid, right and bottom excluded */
} ZP_OVERLAY_S;

typedef struct ZP_OVERLAYLIST_S {
    int32_t count;
    ZP_OVERLAY_S overlays[1];
} ZP_OVERLAYLIST_S;

#define ZP_RECTLIST_BYTES(count) \
    (offsetof(ZP_RECTLIST_S, rects) + (size_t)(count) * sizeof(WIN_TYPE(RECT)))
#define ZP_HANDLELIST_BYTES(count) \
    (offsetof(ZP_HANDLELIST_S, handles) + (size_t)(count) * sizeof(int32_t))
#define ZP_OVERLAYLIST_BYTES(count) \
    (offsetof(ZP_OVERLAYLIST_S, overlays) + (size_t)(count) * sizeof(ZP_OVERLAY_S))

#ifdef __cplusplus
} /* extern "C" */
#endif

static_assert(sizeof(ZP_PROFILE_S) == (sizeof(void*) == 4 ? 16 : 24), "record layout");
static_assert(sizeof(ZP_PROFILEFILE) == (sizeof(void*) == 4 ? 8 : 16), "record layout");
static_assert(sizeof(ZP_PROFILEBC) == (sizeof(void*) == 4 ? 12 : 16), "record layout");
static_assert(sizeof(ZP_FILEINFO_S) == (sizeof(void*) == 4 ? 24 : 32), "record layout");
static_assert(offsetof(ZP_FILEINFO_S, textWord) == offsetof(ZP_FILEINFO_S, text) + sizeof(void*),
              "record layout");
static_assert(sizeof(ZP_PRINTINFO_S) == 24, "record layout");
static_assert(sizeof(ZP_ENHANCE_S) == 28, "record layout");
static_assert(sizeof(ZP_ANNOTINFO_S) == 28, "record layout");
static_assert(sizeof(ZP_SEGINFO_S) == 32, "record layout");
static_assert(sizeof(ZP_PAGEINFO_S) == 36, "record layout");
static_assert(sizeof(ZP_SCANSETTINGS_S) == 52, "record layout");
static_assert(sizeof(ZP_SCANNERINFO_S) == 60, "record layout");
static_assert(sizeof(ZP_OVERLAY_S) == (sizeof(void*) == 4 ? 20 : 24), "record layout");
static_assert(ZP_RECTLIST_BYTES(2) == 36 && ZP_HANDLELIST_BYTES(2) == 12, "record layout");
static_assert(ZP_OVERLAYLIST_BYTES(2) == (sizeof(void*) == 4 ? 44 : 56), "record layout");

#endif
