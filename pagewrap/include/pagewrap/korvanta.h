/* TY_Korvanta: the page API as the main program reaches it. Each export
   adapts one call of ZPage32 to the main program's values: booleans -1/0,
   records whose size word is not trusted, arrays in place of counted lists,
   an in-place flag for image operations and one small set of results. It
   also relays the page API's progress into the main program's progress
   window.

   Results. Unless an export says otherwise: 0 success; 2 to 12 the page
   module's own codes; 1 to 4 also the number of a failing sub-module (1
   Zfile, 2 Zscan32, 3 Zprint32, 4 Zimage; GetLastZPError tells the two
   apart); -1 an unexpected failure inside the page API; -999 any other
   answer of the page API and every refusal of the wrapper itself (a value
   outside what an export accepts, a list or buffer that cannot be made).
   A refusal makes no page-API call, so the last error stays that of the
   call before.

   In-place flag (image operations, before the out-page address): 1 changes
   the page; 0 leaves it and writes a new page's handle to *outPage; any
   other value (the main program's true, -1, included) is refused.

   Values, page and file handles and segment numbers are int32_t; windows,
   device contexts, palettes and global memory are the platform's handles;
   out arguments point to the caller's variables. Texts are zero-terminated
   8-bit strings. One thread: the caller's user-interface thread. For C (C11)
   and C++. */
#ifndef PAGEWRAP_KORVANTA_H
#define PAGEWRAP_KORVANTA_H

#include <stddef.h>
#include <stdint.h>
#include <win/message.h>
#include <win/types.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The wrapper's own refusal, and every page-API answer outside 0 to 12 and
   -1. */
#define TY_REFUSED (-999)

/* ---- Records of the main program ----
   The page API's layouts, size word first. The wrapper sets the size word
   of the record it hands on itself (except for FileZWFSaveAnnot) and copies
   the filled record back, size word included. */

/* File information (GetFileInfo). The text pointer makes it 32 bytes on
   64-bit, and its size word is then 32. */
typedef struct TyFileInfo {
    int32_t size;
    int32_t pageCount;
    int32_t word;      /* a word of the file module's document information */
    const char* text;  /* the document's text (a ZWF file's author), or null */
    uint16_t textWord; /* the file module's count that goes with the text */
    uint16_t reserved; /* never written by the wrapper */
    int32_t fileType;  /* 0 to 9 */
} TyFileInfo;

/* Page information (GetPageInfo, FileGetPageInfo), 36 bytes. */
typedef struct TyPageInfo {
    int32_t size;
    int32_t segmentCount;
    int32_t xDpi; /* of segment 1 */
    int32_t yDpi;
    int32_t width;
    int32_t height;
    int32_t word;        /* -1 in memory; a file page's annotation count */
    int32_t bytes;       /* image bytes held in memory */
    int32_t memoryState; /* 0 in memory, 1 swapped out (every file page), 2 partly */
} TyPageInfo;

/* Segment information (GetSegmentInfo), 32 bytes. */
typedef struct TySegmentInfo {
    int32_t size;
    int32_t x; /* offset on the page grid */
    int32_t y;
    int32_t xDpi;
    int32_t yDpi;
    int32_t width;
    int32_t height;
    int32_t imageType; /* -1 to 5 */
} TySegmentInfo;

/* One annotation of a ZWF page, 28 bytes. */
typedef struct TyAnnotInfo {
    int32_t size;
    int32_t wordA; /* stored and read back unchanged */
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    int32_t wordB; /* read: the data size in bytes */
} TyAnnotInfo;

/* Scan settings, 52 bytes. */
typedef struct TyScanSettings {
    int32_t size;
    int32_t colourType; /* 0 black and white, 1 4-bit grey, 2 8-bit grey, 3 colour */
    int32_t resolution;
    int32_t brightnessSetting;
    int32_t brightnessValue;
    int32_t contrastSetting;
    int32_t contrastValue;
    int32_t scanAreaIndex;
    WIN_TYPE(RECT) scanArea;
    int32_t feederMode;
} TyScanSettings;

/* Scanner information, 60 bytes. */
typedef struct TyScannerInfo {
    int32_t size;
    int32_t maxColourType;
    int32_t physicalWidth;
    int32_t physicalHeight;
    int32_t minResolution;
    int32_t resolutionStep;
    int32_t maxResolution;
    int32_t defaultBrightness;
    int32_t minBrightness;
    int32_t maxBrightness;
    int32_t autoBrightness;
    int32_t defaultContrast;
    int32_t minContrast;
    int32_t maxContrast;
    int32_t hasFeeder;
} TyScannerInfo;

/* Print information, 24 bytes. */
typedef struct TyPrintInfo {
    int32_t size;
    int32_t sheetRows;
    int32_t sheetColumns;
    int32_t sheetWidth;
    int32_t sheetHeight;
    int32_t flag;
} TyPrintInfo;

/* Enhance record: a first word the wrapper ignores, then the settings of
   automatic segmentation in the page API's order. */
typedef struct TyEnhance {
    int32_t ignored;
    int32_t textXDpi;
    int32_t textYDpi;
    int32_t pictureXDpi;
    int32_t pictureYDpi;
    int32_t word;
} TyEnhance;

/* Enhance options: each step on when non-zero. */
typedef struct TyEnhanceOptions {
    int32_t Crop;
    int32_t Orient;
    int32_t Deskew;
    int32_t Segment;
    int32_t ImageEnhance;
    int32_t CorrectMoire;
    int32_t RemoveLines;
    int32_t RemoveShading;
    int32_t RemovePepper;
} TyEnhanceOptions;

/* A rectangle array: a count, then that many rectangles (left, top, right,
   bottom; page pixels, right and bottom excluded). */
typedef struct TyRectArray {
    int32_t count;
    WIN_TYPE(RECT) rects[1];
} TyRectArray;

/* ---- Instance, last error and diagnostics ---- */

/* Starts the page API (ZP_InitInstance) and installs the progress relay;
   the result of the start, normalised. */
int32_t InitInstance(void);
/* Ends the page API instance (ZP_EndInstance). */
int32_t EndInstance(void);
/* The page API's last error code, not normalised; its module (0 page
   module, 1 Zfile, 2 Zscan32, 3 Zprint32, 4 Zimage, -1 none of these) goes
   to *module, which another module number leaves alone. */
int32_t GetLastZPError(int32_t* module);
/* Sounds the default beep; value x 10 (32-bit, wrapping). */
int32_t MyBeep(int32_t value);
/* By the low byte of op: '*' a x b, '+' a + b, '-' a - b, '/' a / b (0
   for b 0); 32-bit, wrapping; any other character 10. */
int32_t MyMath(int32_t a, int32_t b, int32_t op);
/* value. */
int32_t Test(int32_t value);
/* Merges every segment of the page in place into 24-bit colour at 300 dpi. */
int32_t TestMerge(int32_t page);
/* Opens path for reading (file type 0, option 50). */
int32_t TestOpenfile(const char* path, int32_t* file);
/* The second value. */
int32_t TestSaveFile(int32_t first, int32_t second, int32_t third);

/* ---- Progress relay ----
   While the relay is on and a progress window is registered, each report of
   the page API writes the task code, the percentage and the page number
   ("0" outside printing) as decimal text into the window's three boxes,
   shows the window, and lets it handle one pending message of its own or of
   its children (its Cancel button); Cancel stops the running operation with
   3. */

/* Installs the relay (ZP_SetProgressFunc); normalised. */
int32_t SetProgressFunc(void);
/* Registers the progress window and its task, percent and page boxes; show
   flag -1 makes the first report of each task write its code, 0 does not,
   another value leaves it. 0. */
int32_t VBSetWindowHandle(WIN_TYPE(HWND) window, WIN_TYPE(HWND) taskBox, WIN_TYPE(HWND) percentBox,
                          WIN_TYPE(HWND) pageBox, int32_t showFlag);
/* 0 switches the relay off, -1 on; another value changes nothing. 0. */
int32_t VBSetProgressForm(int32_t flag);
/* -1 sets the cancel flag, 0 clears it; another value changes nothing. 0. */
int32_t VBSetProgressCancel(int32_t flag);
/* Copies the English caption of a task code into caption (at least 31
   bytes); a code without one leaves it alone. 0. */
int32_t GetProgressType(int32_t task, char* caption);

/* ---- Files ---- */

/* mode 0 create, 1 read, 2 write, 3 modify; file type -1 (the file's own)
   or 0 to 9. */
int32_t OpenZPFile(const char* path, int32_t* file, int32_t mode, int32_t fileType, int32_t option);
int32_t CloseZPFile(int32_t file);
/* Fills info; the two bytes after the 16-bit textWord are never written. */
int32_t GetFileInfo(int32_t file, TyFileInfo* info);
int32_t FileGetPageInfo(int32_t file, int32_t pageNumber, TyPageInfo* info);
/* The new page belongs to the caller (DeletePage). */
int32_t FileReadPage(int32_t file, int32_t pageNumber, int32_t* page);
/* Reads every page into pages[0..]; -999 without reading when the file has
   more pages than count. */
int32_t FileReadAllPages(int32_t file, int32_t* pages, int32_t count);
int32_t FileZPSaveAllPages(int32_t file, const int32_t* pages, int32_t count);
int32_t FileAppendPage(int32_t file, int32_t page);
int32_t FileZWFInsertPage(const char* path, int32_t page, int32_t position);
int32_t FileZWFDeletePage(const char* path, int32_t position);
int32_t FileZWFSetReferencePage(int32_t file, int32_t pageNumber);
int32_t FileZWFSetAuthor(int32_t file, const char* author);
int32_t FileZWFReadAnnotInfo(int32_t file, int32_t pageNumber, int32_t annotation,
                             TyAnnotInfo* info);
/* Copies the first size bytes of the annotation's data into destination;
   a larger data block is read whole into a buffer of the wrapper's. */
int32_t FileZWFReadAnnot(int32_t file, int32_t pageNumber, int32_t annotation, int32_t size,
                         void* destination);
/* The record goes to the page API as the caller filled it, size word
   included (28). */
int32_t FileZWFSaveAnnot(int32_t file, int32_t pageNumber, const TyAnnotInfo* info,
                         const void* data, int32_t dataWord);
int32_t FileZWFDeleteAnnot(int32_t file, int32_t pageNumber, int32_t annotation);

/* ---- Pages ---- */

int32_t CreateEmptyPage(int32_t* page, int32_t width, int32_t height, int32_t xDpi, int32_t yDpi);
int32_t CopyPage(int32_t page, int32_t* copy);
/* Deletes the page *page names and sets *page to 0; a failure keeps it. */
int32_t DeletePage(int32_t* page);
int32_t GetPageInfo(int32_t page, TyPageInfo* info);
int32_t CachePage(int32_t page);
/* flag 0 swaps this page out, 1 every other page. */
int32_t FlushPage(int32_t page, int32_t flag);
/* The default palette of depth (4 or 8 bits), the caller's to delete. */
int32_t GetDefaultPalette(WIN_TYPE(HPALETTE)* palette, int32_t depth);
/* Draws the page into dc at displayWidth x displayHeight (the height comes
   first), inside clip; the sixth argument is not read. */
int32_t Render(WIN_TYPE(HDC) dc, int32_t page, int32_t displayHeight, int32_t displayWidth,
               int32_t flags, int32_t ignored, const WIN_TYPE(RECT)* clip);

/* ---- Bitmaps ----
   Packed DIBs in movable global memory that the caller frees or hands to
   the clipboard. Image type -1 (the page's own, or the one that suits dc)
   or 0 to 5. The arguments marked ignored are not read. */

int32_t GetPageDIBInfo(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi, int32_t width,
                       int32_t height, int32_t* size);
int32_t GetPageDIB(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi, int32_t width,
                   int32_t height, const WIN_TYPE(RECT)* region, int32_t flags, int32_t ignored,
                   WIN_TYPE(HGLOBAL)* dib);
int32_t GetPageDDBInfo(int32_t page, WIN_TYPE(HDC) dc, int32_t imageType, int32_t xDpi,
                       int32_t yDpi, int32_t width, int32_t height, int32_t* size);
int32_t GetPageDDB(int32_t page, WIN_TYPE(HDC) dc, int32_t imageType, int32_t xDpi, int32_t yDpi,
                   int32_t width, int32_t height, const WIN_TYPE(RECT)* region, int32_t flags,
                   int32_t ignored, WIN_TYPE(HGLOBAL)* dib);

/* ---- Segments (from 1) ---- */

int32_t GetNumberOfSegments(int32_t page, int32_t* count);
int32_t GetSegmentInfo(int32_t page, int32_t segment, TySegmentInfo* info);
/* The number of the segment under the point of the page drawn at that size
   (the width comes first), 0 for none; not normalised. */
int32_t SegmentHit(int32_t page, const WIN_TYPE(POINT)* point, int32_t displayWidth,
                   int32_t displayHeight);
/* outPage null: in place. */
int32_t DeleteSegment(int32_t page, int32_t segment, int32_t* outPage);
int32_t GetSegmentDIBInfo(int32_t page, int32_t segment, int32_t width, int32_t height,
                          int32_t* size);
int32_t GetSegmentDIB(int32_t page, int32_t segment, int32_t width, int32_t height,
                      const WIN_TYPE(RECT)* region, int32_t flags, int32_t ignored,
                      WIN_TYPE(HGLOBAL)* dib);
int32_t GetSegmentDDBInfo(int32_t page, WIN_TYPE(HDC) dc, int32_t segment, int32_t width,
                          int32_t height, int32_t* size);
int32_t GetSegmentDDB(int32_t page, WIN_TYPE(HDC) dc, int32_t segment, int32_t width,
                      int32_t height, const WIN_TYPE(RECT)* region, int32_t flags, int32_t ignored,
                      WIN_TYPE(HGLOBAL)* dib);

/* ---- Image operations ----
   segment 0: every segment. Each takes the in-place flag and the out-page
   address last. */

int32_t CorrectMoire(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage);
int32_t EnhancePictures(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage);
int32_t Sharpen(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage);
int32_t Blur(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage);
int32_t RemoveLines(int32_t page, int32_t inPlace, int32_t* outPage);
int32_t RemoveShading(int32_t page, int32_t inPlace, int32_t* outPage);
int32_t RemovePepper(int32_t page, int32_t inPlace, int32_t* outPage);
int32_t Invert(int32_t page, int32_t inPlace, int32_t* outPage);
int32_t AutoCrop(int32_t page, int32_t inPlace, int32_t* outPage);
int32_t AutoDeskew(int32_t page, int32_t inPlace, int32_t* outPage);
int32_t AutoOrient(int32_t page, int32_t inPlace, int32_t* outPage);
/* angle in tenths of a degree. */
int32_t Rotate(int32_t page, int32_t angle, int32_t inPlace, int32_t* outPage);
int32_t CropPageToRegion(int32_t page, const WIN_TYPE(RECT)* region, int32_t inPlace,
                         int32_t* outPage);
int32_t CropPageToSegment(int32_t page, int32_t segment, int32_t inPlace, int32_t* outPage);
int32_t ClearPageRegion(int32_t page, const WIN_TYPE(RECT)* region, int32_t inPlace,
                        int32_t* outPage);
/* method 0, 1 or 2. */
int32_t Resize(int32_t page, int32_t width, int32_t height, int32_t method, int32_t inPlace,
               int32_t* outPage);
/* image type -1 to 5; the conversion option is valueOne + valueTwo. */
int32_t ConvertType(int32_t page, int32_t segment, int32_t imageType, int32_t valueOne,
                    int32_t valueTwo, int32_t inPlace, int32_t* outPage);
int32_t AdjustBrightnessContrast(int32_t page, int32_t segment, int32_t brightness,
                                 int32_t contrast, int32_t inPlace, int32_t* outPage);
/* table: 256 output bytes indexed by the input level. */
int32_t ApplyGamma(int32_t page, int32_t segment, const uint8_t* table, int32_t inPlace,
                   int32_t* outPage);
int32_t ChangeResolution(int32_t page, int32_t segment, int32_t xDpi, int32_t yDpi, int32_t inPlace,
                         int32_t* outPage);
/* Writes the page's segment rectangles into rects. On entry rects->count is
   the room the array has, in rectangles; when the page yields more, the
   count needed is written there (nothing else) and the result is -999. */
int32_t FindSegments(int32_t page, TyRectArray* rects);
int32_t FreeRectList(int32_t page);
/* image type -1 to 5, flag 0 or 1; count 0 merges every segment. */
int32_t MergeSegments(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi, int32_t flag,
                      const int32_t* segments, int32_t count, int32_t inPlace, int32_t* outPage);
int32_t AutoSegment(int32_t page, int32_t textXDpi, int32_t textYDpi, int32_t pictureXDpi,
                    int32_t pictureYDpi, int32_t inPlace, int32_t* outPage);
int32_t Segment(int32_t page, const TyRectArray* rects, int32_t textXDpi, int32_t textYDpi,
                int32_t pictureXDpi, int32_t pictureYDpi, int32_t inPlace, int32_t* outPage);
/* previewPage: 0, or a page redrawn after each step. */
int32_t AutoEnhancePage(const TyEnhance* enhance, const TyEnhanceOptions* options, int32_t page,
                        int32_t previewPage, int32_t inPlace, int32_t* outPage);
int32_t AutoEnhanceSegment(const TyEnhance* enhance, const TyEnhanceOptions* options, int32_t page,
                           int32_t segment, int32_t inPlace, int32_t* outPage);
/* Change nothing; 0. */
int32_t ColorCorrect(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
int32_t AddDIBToPage(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);

/* ---- Scanning ----
   Through the scan source the page API opens (driver type 0 PixTran, 1
   TWAIN). Scan settings: colour type 0 to 3, brightness and contrast
   settings 0 to 3, feeder mode 0, 2, 3 or 4 (1 is refused); the size word
   is not read. */

int32_t InitializeScanSource(const char* sourceName, int32_t driverType, WIN_TYPE(HWND) window);
int32_t DeInitializeScanSource(void);
/* Fills info (60 bytes) with the open source's capabilities. */
int32_t GetScannerInfo(TyScannerInfo* info);
/* 1 when the document feeder holds a sheet, else 0; not normalised. */
int32_t IsSheetWaiting(void);
/* A preview page of one 100-dpi segment, 24-bit for colour type 3, else
   8-bit grey; the caller's to delete. */
int32_t CreateAutoScanThumbnailPage(int32_t colourType, int32_t width, int32_t height,
                                    int32_t* page);
/* Scans one page into a new page (*page, the caller's); previewPage 0 or a
   page redrawn as the scan comes. Cancel in the progress window: 3. */
int32_t ScanToPage(const TyScanSettings* settings, int32_t previewPage, int32_t* page);
/* The same with the automatic processing the enhance options choose;
   twoPass 0 or 1 (1: two passes where the scanner can). */
int32_t AutoScanToPage(const TyScanSettings* settings, const TyEnhance* enhance,
                       const TyEnhanceOptions* options, int32_t twoPass, int32_t previewPage,
                       int32_t* page);
/* The next source (driver type 1) or PixTran driver (0) of an enumeration
   whose state the caller keeps (0 to start): its name into name and its
   display name into displayName, each a buffer of 128 bytes. 8 after the
   last one. The window is not used. */
int32_t GetEachScannerDriverName(char* name, char* displayName, int32_t driverType,
                                 WIN_TYPE(HWND) window, uintptr_t* state);
/* kind 0 resolutions, 1 page sizes, 2 colour types. */
int32_t GetScannerChoiceCount(int32_t kind, int32_t* count);
/* One choice (index from 0): its text into text (up to 50 bytes with the
   terminator) and its 16-bit value, sign-extended, to *value on success. */
int32_t GetScannerChoiceString(int32_t kind, int32_t index, char* text, int32_t* value);
/* Tells the source that the setting of kind 0 (resolution) or 2 (colour
   type) became value. */
int32_t SetScanRefresh(int32_t kind, int32_t value);
/* 1 when the message belonged to the scan source (do not dispatch it),
   else 0; not normalised. */
int32_t ProcessScannerMessage(const WIN_TYPE(MSG)* message);

/* ---- Printing ---- */

/* A whole job through the print dialog (pages 1 to the file's count, or 1
   for a page handle; one copy; no selection, no print to file): the page,
   or each page of the chosen range read from the file, printed fitted on
   one sheet; pages that cannot be read are passed over. The progress
   window's page box shows the number of the file page printing. -1 when
   the dialog is cancelled; the spooler's answer (0 or less) when the job
   does not start; else the result of the last page printed (-999 for
   none). An empty document name prints as "Untitled". */
int32_t ShowPrintDlg(int32_t file, int32_t page, const char* documentName);
/* Opens the printer (device; driver and port are not used), starts a job
   named documentName and keeps the context for PrintInfo, PrintPage and
   PrintSegment; writes it to *dc. 0; the spooler's answer (0 or less) when
   the job does not start; -1, keeping nothing and leaving *dc, when the
   printer cannot be opened or its name is longer than 255 characters. */
int32_t OpenZPrinter(const char* driver, const char* device, const char* port,
                     const char* documentName, WIN_TYPE(HDC)* dc);
/* Ends the kept job and deletes the context: 0, or -1 when none is kept. */
int32_t CloseZPrinter(void);
/* One sheet (row and column from 1; both 0 the whole region) of the page at
   scale percent on the kept printer; -999 without one. */
int32_t PrintPage(int32_t page, int32_t scale, const WIN_TYPE(RECT)* region, int32_t sheetRow,
                  int32_t sheetColumn, int32_t ignored1, int32_t ignored2);
int32_t PrintSegment(int32_t page, int32_t scale, int32_t segment, int32_t sheetRow,
                     int32_t sheetColumn, int32_t ignored);
/* The sheets the page (or segment; 0 means 1) takes at scale percent on the
   kept printer; info (24 bytes) comes back whole. -999 without one. */
int32_t PrintInfo(int32_t page, int32_t segment, int32_t scale, const WIN_TYPE(RECT)* region,
                  TyPrintInfo* info);

/* ---- Shortcuts and host helpers ---- */

/* The target of a shortcut file (a Windows shortcut, a desktop link entry
   or a symbolic link) into target, a buffer of size characters; no user
   interface is shown. A component result: 0 or above on success; a
   failure is the result of the step that failed (the component apartment,
   the shell-link object, loading the file, resolving it, or a target that
   does not fit the buffer: ERROR_INSUFFICIENT_BUFFER as a result, never a
   cut path) and leaves target empty. */
int32_t GetLinkInfo(WIN_TYPE(HWND) window, const char* path, char* target, int32_t size,
                    int32_t pathFlags, int32_t resolveFlags);
/* Copies length bytes; overlapping ranges as through a buffer. The
   addresses are not checked. */
void VBCopyData(const void* source, void* destination, int32_t length);
/* The program's module handle, and the instance handle a window was created
   with (0 for a bad window), as their 32-bit values. */
int32_t VBGetInstance(void);
int32_t VBGetWndInstance(WIN_TYPE(HWND) window);

#ifdef __cplusplus
} /* extern "C" */
#endif

static_assert(sizeof(TyFileInfo) == (sizeof(void*) == 4 ? 24 : 32), "record layout");
static_assert(sizeof(TyPageInfo) == 36 && sizeof(TySegmentInfo) == 32, "record layout");
static_assert(sizeof(TyAnnotInfo) == 28 && sizeof(TyScanSettings) == 52, "record layout");
static_assert(sizeof(TyScannerInfo) == 60 && sizeof(TyPrintInfo) == 24, "record layout");
static_assert(sizeof(TyEnhance) == 24 && sizeof(TyEnhanceOptions) == 36, "record layout");

#endif
