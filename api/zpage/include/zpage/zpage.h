/* The exports of the page module ZPage32.

   Every export but ZP_InitInstance, ZP_EndInstance and ZP_GetLastError
   needs a live page manager: call ZP_InitInstance first and ZP_EndInstance
   once for each ZP_InitInstance. Without one an export touches nothing and
   answers -1 (the truth-valued exports and the handle getters answer 0).

   Results are ZPAGE_RESULT codes: 0 success; on a failure either a code of
   the module itself or the number of the failing sub-module (ZP_MODULE);
   the two ranges overlap, so only ZP_GetLastError tells them apart. Each
   export clears the last error first, except ZP_InitInstance,
   ZP_GetLastError and the handle getters.

   Handles of pages and files are 32-bit serial numbers from 1, never reused
   while the manager lives. Records are the ones of <zpage/zprecords.h>;
   each ..._S record starts with its size, which must be sizeof the record.

   Threads: one per process. Every export is called from the same thread
   (the caller's user-interface thread); the module locks nothing.

   Calls from callbacks: while an export runs, the client's progress
   function (and the print's abort poll) may call exports again. The pages
   and files the running export works on are in use: deleting or changing
   them, closing the file and a ZP_EndInstance that would end the instance
   answer 12 (busy), as do the long operations (those that report
   progress), a second print, the scan source's set-up and
   ZP_SetDefaultProfile; the pixels of an image the image module is working
   on are not reached either (12). Other exports work, and leave the running
   export's progress tasks as they were. */
#ifndef ZPAGE_ZPAGE_H
#define ZPAGE_ZPAGE_H

#include <stdint.h>
#include <win/message.h>
#include <win/palette.h>
#include <win/types.h>
#include <zfile/zfrecords.h>
#include <zpage/zprecords.h>
#include <zpage/zptasks.h>
#include <zscan/zscan.h>

typedef int32_t ZPAGE_RESULT;

enum {
    ZP_OK = 0,
    ZP_PRINTED_OVERLAYS = 1,
    ZP_ERR_NO_MEMORY = 2,
    ZP_ERR_CANCELLED = 3,
    ZP_ERR_BAD_ARGUMENT = 4,
    ZP_ERR_BAD_VALUE = 5,
    ZP_ERR_NOTHING_PROCESSED = 6,
    ZP_ERR_SEGMENT_COUNT = 7,
    ZP_END_OF_DRIVERS = 8,
    ZP_ERR_BAD_FILE = 9,
    ZP_ERR_CANNOT_OPEN = 11,
    ZP_ERR_NOT_SUPPORTED = 12,
    ZP_ERR_UNEXPECTED = -1
};

/* The module a failure comes from. */
typedef int32_t ZP_MODULE;

enum {
    ZP_MODULE_PAGE = 0,
    ZP_MODULE_ZFILE = 1,
    ZP_MODULE_ZSCAN = 2,
    ZP_MODULE_ZPRINT = 3,
    ZP_MODULE_ZIMAGE = 4,
    ZP_MODULE_UNEXPECTED = -1
};

extern "C" {

/* ---- Instance, errors and defaults ---- */

/* Creates the page manager on the first call, then counts one reference.
   0; 2 when the manager cannot be made (then none exists and no last error
   is kept). */
ZPAGE_RESULT ZP_InitInstance(void);
/* Drops one reference; the last one tears the manager down: pages are
   deleted, the sub-module instances ended. Open files are not closed (close
   them first). 0 also when no manager exists. */
ZPAGE_RESULT ZP_EndInstance(void);
/* The client progress function (null: none). */
ZPAGE_RESULT ZP_SetProgressFunc(ZP_PROGRESSFUNC progress);
/* The last error's code; its module goes to *module when given. (0, 0)
   when there is no manager. Clears nothing. */
int32_t ZP_GetLastError(int32_t* module);
/* The default profile becomes a copy of the record; null releases it. */
ZPAGE_RESULT ZP_SetDefaultProfile(const ZP_PROFILE_S* profile);
/* The image module's default palette of 16 (bits 4) or 256 (bits 8)
   colours as a GDI palette the caller deletes; null when it cannot be
   made. */
ZPAGE_RESULT ZP_GetDefaultPalette(win::HPALETTE* palette, int32_t bits);

/* ---- Page operations ----
   page: a page handle (0 gives 4). outPage null: the page's handle names
   the result; given: the page stays and the result gets a new handle,
   written there. segment: from 1, 0 for every segment where allowed. */

ZPAGE_RESULT ZP_AutoEnhancePage(const ZP_ENHANCE_S* settings, int32_t page, int32_t previewPage,
                                int32_t* outPage);
ZPAGE_RESULT ZP_AutoEnhanceSegment(const ZP_ENHANCE_S* settings, int32_t page, int32_t segment,
                                   int32_t* outPage);
ZPAGE_RESULT ZP_AutoCrop(int32_t page, int32_t* outPage);
ZPAGE_RESULT ZP_AutoDeskew(int32_t page, int32_t* outPage);
ZPAGE_RESULT ZP_AutoOrient(int32_t page, int32_t* outPage);
ZPAGE_RESULT ZP_AutoSegment(int32_t page, int32_t textXDpi, int32_t textYDpi, int32_t pictureXDpi,
                            int32_t pictureYDpi, int32_t* outPage);
ZPAGE_RESULT ZP_Blur(int32_t page, int32_t segment, int32_t* outPage);
ZPAGE_RESULT ZP_ColorCorrect(int32_t page, int32_t segment, const ZP_PROFILE_S* profile,
                             int32_t* outPage);
ZPAGE_RESULT ZP_ConvertType(int32_t page, int32_t segment, int32_t imageType, int32_t option,
                            int32_t* outPage);
ZPAGE_RESULT ZP_CorrectMoire(int32_t page, int32_t segment, int32_t* outPage);
ZPAGE_RESULT ZP_EnhancePictures(int32_t page, int32_t segment, int32_t* outPage);
ZPAGE_RESULT ZP_Invert(int32_t page, int32_t* outPage);
ZPAGE_RESULT ZP_RemoveLines(int32_t page, int32_t* outPage);
ZPAGE_RESULT ZP_RemoveShading(int32_t page, int32_t* outPage);
ZPAGE_RESULT ZP_RemovePepper(int32_t page, int32_t* outPage);
ZPAGE_RESULT ZP_Resize(int32_t page, int32_t width, int32_t height, int32_t method,
                       int32_t* outPage);
ZPAGE_RESULT ZP_Sharpen(int32_t page, int32_t segment, int32_t* outPage);
ZPAGE_RESULT ZP_CropPageToRegion(int32_t page, const win::RECT* region, int32_t* outPage);
ZPAGE_RESULT ZP_CropPageToSegment(int32_t page, int32_t segment, int32_t* outPage);
ZPAGE_RESULT ZP_ClearPageRegion(int32_t page, const win::RECT* region, int32_t* outPage);
ZPAGE_RESULT ZP_Rotate(int32_t page, int32_t angle, int32_t* outPage);
/* The list stays the page's: valid until the next ZP_FindSegments on the
   page, ZP_FreeRectList or the page's deletion. */
ZPAGE_RESULT ZP_FindSegments(int32_t page, ZP_RECTLIST_S** list);
/* Page 0 gives 5 here. */
ZPAGE_RESULT ZP_FreeRectList(int32_t page);
ZPAGE_RESULT ZP_Segment(int32_t page, const ZP_RECTLIST_S* list, int32_t textXDpi,
                        int32_t textYDpi, int32_t pictureXDpi, int32_t pictureYDpi,
                        int32_t* outPage);
ZPAGE_RESULT ZP_MergeSegments(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                              int32_t flag, const ZP_HANDLELIST_S* segments, int32_t* outPage);
ZPAGE_RESULT ZP_AdjustBrightnessContrast(int32_t page, int32_t segment, int32_t brightness,
                                         int32_t contrast, int32_t* outPage);
ZPAGE_RESULT ZP_ApplyGamma(int32_t page, int32_t segment, const uint8_t* table, int32_t* outPage);
ZPAGE_RESULT ZP_ChangeResolution(int32_t page, int32_t segment, int32_t xDpi, int32_t yDpi,
                                 int32_t* outPage);
/* Segment 1 cannot be deleted (4). */
ZPAGE_RESULT ZP_DeleteSegment(int32_t page, int32_t segment, int32_t* outPage);

/* ---- Scanning ---- */

ZPAGE_RESULT ZP_InitializeScanSource(const char* sourceName, int32_t driverType, win::HWND window);
ZPAGE_RESULT ZP_DeInitializeScanSource(void);
ZPAGE_RESULT ZP_GetScannerInfo(ZP_SCANNERINFO_S* info);
/* Non-zero when the document feeder holds a sheet; 0 on any failure, which
   leaves the last error (0, 0). */
int32_t ZP_IsSheetWaiting(void);
ZPAGE_RESULT ZP_ScanToPage(const ZP_SCANSETTINGS_S* settings, int32_t previewPage,
                           int32_t* outPage);
ZPAGE_RESULT ZP_CreateAutoScanThumbnailPage(int32_t colorType, int32_t width, int32_t height,
                                            int32_t* outPage);
ZPAGE_RESULT ZP_AutoScanToPage(const ZP_SCANSETTINGS_S* settings, const ZP_ENHANCE_S* enhance,
                               int32_t twoPass, int32_t previewPage, int32_t* outPage);
/* 0, or 8 after the last driver or source. */
ZPAGE_RESULT ZP_GetEachScannerDriverName(char* driverName, char* displayName, int32_t driverType,
                                         int32_t bufferSize, ZS_ENUMSTATE* state);
ZPAGE_RESULT ZP_GetScannerChoiceString(int32_t kind, int32_t index, char* text, int16_t* value);
ZPAGE_RESULT ZP_GetScannerChoiceCount(int32_t kind, int32_t* count);
/* Non-zero when the message belonged to the scan source; 0 when the
   scanning module is not open or on any failure (last error (0, 0)). */
int32_t ZP_ProcessScannerMessage(const win::MSG* message);
ZPAGE_RESULT ZP_SetScanRefresh(int32_t kind, int32_t value);
ZPAGE_RESULT ZP_IsValidColorType(int32_t colorType, int32_t* valid);
ZPAGE_RESULT ZP_IsValidResolution(int32_t dpi, int32_t* nearest);
ZPAGE_RESULT ZP_IsValidBrightness(int32_t kind, int32_t value, int32_t* valid);
ZPAGE_RESULT ZP_IsValidContrast(int32_t kind, int32_t value, int32_t* valid);

/* ---- Rendering and printing ---- */

/* Note the display height before the width. */
ZPAGE_RESULT ZP_Render(win::HDC dc, int32_t page, int32_t displayHeight, int32_t displayWidth,
                       int32_t flags, const ZP_PROFILE_S* profile, const win::RECT* clip);
ZPAGE_RESULT ZP_GetPalette(win::HDC dc, int32_t page, int32_t flags, win::LOGPALETTE* palette);
ZPAGE_RESULT ZP_PrintInfo(win::HDC dc, int32_t page, int32_t segment, int32_t scale,
                          const win::RECT* region, ZP_PRINTINFO_S* info);
/* 1 when overlays were printed (and added to the page as segments). */
ZPAGE_RESULT ZP_PrintPage(win::HDC dc, win::HDC infoDc, int32_t page, const char* device,
                          int32_t scale, const win::RECT* region, int32_t sheetRow,
                          int32_t sheetColumn, const ZP_OVERLAYLIST_S* overlays,
                          const ZP_PROFILE_S* profile);
ZPAGE_RESULT ZP_PrintSegment(win::HDC dc, win::HDC infoDc, int32_t page, const char* device,
                             int32_t scale, int32_t segment, int32_t sheetRow, int32_t sheetColumn,
                             const ZP_PROFILE_S* profile);

/* ---- Files ----
   file: a file handle; 0 or one of no open file gives 9. */

/* mode 0 create, 1 read, 2 write, 3 modify; fileType 0..9; option: the
   write quality. */
ZPAGE_RESULT ZP_OpenFile(const char* path, int32_t* file, int32_t mode, int32_t fileType,
                         int32_t option);
/* When the file-format module refuses to close, the file stays open. */
ZPAGE_RESULT ZP_CloseFile(int32_t file);
ZPAGE_RESULT ZP_GetFileInfo(int32_t file, ZP_FILEINFO_S* info);
ZPAGE_RESULT ZP_FileGetPageInfo(int32_t file, int32_t pageNumber, ZP_PAGEINFO_S* info);
ZPAGE_RESULT ZP_FileReadPage(int32_t file, int32_t pageNumber, int32_t* page);
ZPAGE_RESULT ZP_FileReadAllPages(int32_t file, ZP_HANDLELIST_S* pages);
ZPAGE_RESULT ZP_FileSaveAllPages(int32_t file, const ZP_HANDLELIST_S* pages);
ZPAGE_RESULT ZP_FileAppendPage(int32_t file, int32_t page);
ZPAGE_RESULT ZP_FileZWFInsertPage(const char* path, int32_t page, int32_t position);
ZPAGE_RESULT ZP_FileZWFDeletePage(const char* path, int32_t position);
ZPAGE_RESULT ZP_FileZWFReadAnnotInfo(int32_t file, int32_t pageNumber, int32_t annotation,
                                     ZP_ANNOTINFO_S* info);
ZPAGE_RESULT ZP_FileZWFReadAnnot(int32_t file, int32_t pageNumber, int32_t annotation,
                                 void* buffer);
ZPAGE_RESULT ZP_FileZWFSaveAnnot(int32_t file, int32_t pageNumber, const ZP_ANNOTINFO_S* info,
                                 const void* data, int32_t dataWord);
ZPAGE_RESULT ZP_FileZWFDeleteAnnot(int32_t file, int32_t pageNumber, int32_t annotation);
ZPAGE_RESULT ZP_FileZWFSetReferencePage(int32_t file, int32_t pageNumber);
ZPAGE_RESULT ZP_FileZWFSetAuthor(int32_t file, const char* author);

/* ---- Pages and segments ---- */

ZPAGE_RESULT ZP_CreateEmptyPage(int32_t* page, int32_t width, int32_t height, int32_t xDpi,
                                int32_t yDpi);
ZPAGE_RESULT ZP_CopyPage(int32_t page, int32_t* copy);
ZPAGE_RESULT ZP_DeletePage(int32_t page);
ZPAGE_RESULT ZP_FlushPage(int32_t page, int32_t flag);
ZPAGE_RESULT ZP_CachePage(int32_t page);
ZPAGE_RESULT ZP_GetPageInfo(int32_t page, ZP_PAGEINFO_S* info);
ZPAGE_RESULT ZP_GetNumberOfSegments(int32_t page, int32_t* count);
ZPAGE_RESULT ZP_GetSegmentInfo(int32_t page, int32_t segment, ZP_SEGINFO_S* info);
/* Kind 2 is refused (4); null releases the page's profile. */
ZPAGE_RESULT ZP_AssignProfile(int32_t page, const ZP_PROFILE_S* profile);
/* The number of the topmost segment under the point when the page is shown
   at the display size (width first); 0 for none or on any failure. */
int32_t ZP_SegmentHit(int32_t page, const win::POINT* point, int32_t displayWidth,
                      int32_t displayHeight);
/* The DIB exports hand out packed DIBs in global memory the caller frees;
   imageType -1 means the page's own. */
ZPAGE_RESULT ZP_GetPageDIBInfo(int32_t page, int32_t imageType, int32_t unused1, int32_t unused2,
                               int32_t width, int32_t height, int32_t* size);
ZPAGE_RESULT ZP_GetPageDIB(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                           int32_t width, int32_t height, const win::RECT* region, int32_t flags,
                           const ZP_PROFILE_S* profile, win::HGLOBAL* dib);
ZPAGE_RESULT ZP_GetPageDDBInfo(int32_t page, win::HDC dc, int32_t imageType, int32_t unused1,
                               int32_t unused2, int32_t width, int32_t height, int32_t* size);
ZPAGE_RESULT ZP_GetPageDDB(int32_t page, win::HDC dc, int32_t imageType, int32_t xDpi,
                           int32_t yDpi, int32_t width, int32_t height, const win::RECT* region,
                           int32_t flags, const ZP_PROFILE_S* profile, win::HGLOBAL* dib);
ZPAGE_RESULT ZP_GetSegmentDIBInfo(int32_t page, int32_t segment, int32_t width, int32_t height,
                                  int32_t* size);
ZPAGE_RESULT ZP_GetSegmentDIB(int32_t page, int32_t segment, int32_t width, int32_t height,
                              const win::RECT* region, int32_t flags, const ZP_PROFILE_S* profile,
                              win::HGLOBAL* dib);
ZPAGE_RESULT ZP_GetSegmentDDBInfo(int32_t page, win::HDC dc, int32_t segment, int32_t width,
                                  int32_t height, int32_t* size);
ZPAGE_RESULT ZP_GetSegmentDDB(int32_t page, win::HDC dc, int32_t segment, int32_t width,
                              int32_t height, const win::RECT* region, int32_t flags,
                              const ZP_PROFILE_S* profile, win::HGLOBAL* dib);

/* ---- Handle getters ----
   They clear no last error and open the sub-module they name when needed;
   after a failure (kept as the last error) they answer 0. */

int32_t ZP_GetZFileInstance(void);
uint32_t ZP_GetZScanInstance(void);
uint32_t ZP_GetZImageInstance(void);
int32_t ZP_GetZFileDocHandle(int32_t file);
/* index from 0; outside the page's segments: 0, last error (5, 0). */
uint32_t ZP_GetZImageImgHandle(int32_t page, int32_t index);

}  // extern "C"

/* Copies the file's token into *token; 9 for a file handle of no open file.
   Exported under its C++ name, which carries its argument and result
   types. */
ZPAGE_RESULT ZP_GetFileToken(int32_t file, ZF_TOKEN_S* token);

#endif
