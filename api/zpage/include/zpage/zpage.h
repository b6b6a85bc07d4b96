/* The exports of the page module ZPage32: pages made of segments, the
   files they are read from and written to, page operations, rendering and
   DIBs, scanning and printing. For C (C11) and C++ (C++17 and later): C++
   names the platform types win::HDC, win::RECT ..., C names them HDC, RECT
   (<win/types.h>; handles are 32-bit values in both).

   Instance. Every export but ZP_InitInstance, ZP_EndInstance and
   ZP_GetLastError needs a live page manager: call ZP_InitInstance first
   and ZP_EndInstance once for each ZP_InitInstance. Without one an export
   touches nothing and answers -1 (the truth-valued exports and the handle
   getters answer 0). One thread: every export is called from the same
   thread of the process (nothing in the module is locked), and progress
   functions run on it inside the export that reports.

   Results (ZPAGE_RESULT). 0 is success. A failure answers either a code of
   the page module itself (ZP_ERR_..., listed per export as "Codes") or,
   when a sub-module failed, that module's number (listed as "Modules"):
   1 Zfile, 2 Zscan32, 3 Zprint32, 4 Zimage. The two ranges overlap, so
   only ZP_GetLastError tells them apart: it gives (code, module), module 0
   with the page module's own code, else the sub-module's own result
   unchanged, for example (-991, 4): the image module was stopped. README.md
   beside this module has the table of every code of every module. Each
   export clears the last error first, except ZP_InitInstance,
   ZP_GetLastError and the handle getters. Every export may also answer 2
   (out of memory, or a swapped-out page that cannot be brought back) and
   -1 (an unexpected failure, last error (-1, -1)).

   Progress. An export marked "Progress: task T" tells the progress function
   (ZP_SetProgressFunc) how far it is, as task T of <zpage/zptasks.h>. When
   the function answers 0 the export stops: with 3 when the page module
   stopped it between its own steps, else with the module that was working
   (4 with (-991, 4) for Zimage, 1 for Zfile, 2 for Zscan32, 3 with (2, 3)
   for a print). While an export runs, the pages and files it works on and
   the instance are in use: called from a progress function, ZP_DeletePage,
   ZP_CloseFile, ZP_EndInstance and changes in place of what the running
   export holds answer 12 (busy) and change nothing, and so does every
   export marked "Progress" (other exports work).

   Arguments. page: a page handle (a 32-bit serial number from 1, never
   reused while the manager lives); 0 answers 4, a handle of no page 5.
   outPage: null changes the page in place, and its handle then names the
   result; given, the page stays as it was and the result is a new page
   whose handle is written there. segment: a segment number counted from 1;
   segment 1 is the page's base and its pixels are the page grid; where an
   export says "segment or 0", 0 means every segment. file: a file handle
   of ZP_OpenFile; 0 or a handle of no open file answers 9. Page
   coordinates and rectangles are pixels of the page grid; rectangles are
   {left, top, right, bottom} with right and bottom excluded. Resolutions
   are dots per inch. Image types are ZP_TYPE_... (0 bilevel, 1 4-bit grey,
   2 8-bit grey, 3 4-bit palette, 4 8-bit palette, 5 24-bit colour). Records
   are those of <zpage/zprecords.h>; a record ..._S starts with its size
   word, which must be sizeof the record (else 4). Pointers an export
   writes its answer through must point to room for it (most exports
   answer 4 for a null one).

   Threads: one per process. Every export is called from the same thread
   (the caller's user-interface thread); the module locks nothing. The
   pixels of an image the image module is working on are not reached from
   a callback either (12). */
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

/* The page module's own codes (last error module 0); README.md gives each
   its meaning. */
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
    ZP_ERR_NOT_SUPPORTED = 12, /* also: busy, the page, file or instance is in use */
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

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Instance, errors and defaults ---- */

/* Creates the page manager on the first call, then counts one reference
   per call. Keeps the last error as it was. 0; 2 when the manager cannot
   be made (then none exists and no last error is kept). */
ZPAGE_RESULT ZP_InitInstance(void);
/* Drops one reference; the last one tears the manager down: every page is
   deleted and the sub-module instances are ended. Open files are not
   closed (close them first). 0, also when no manager exists. Codes: 12
   from a progress function while an export runs (nothing changes). */
ZPAGE_RESULT ZP_EndInstance(void);
/* Installs the client progress function (null: none; then nothing is
   reported and nothing can be stopped). It stays until replaced. 0. */
ZPAGE_RESULT ZP_SetProgressFunc(ZP_PROGRESSFUNC progress);
/* Answers the last error's code and writes its module to *module when
   module is not null: 0 the page module, 1 Zfile, 2 Zscan32, 3 Zprint32,
   4 Zimage, -1 (with code -1) an unexpected failure. (0, 0) after a
   success and when there is no manager. Clears nothing. */
int32_t ZP_GetLastError(int32_t* module);
/* The default profile (the source profile of colour matching for pages
   without a profile of their own) becomes a private copy of the record;
   null releases it. 0. Codes: 4 (a size word other than
   sizeof(ZP_PROFILE_S), a data size below the kind's block, a kind other
   than 1 and 2). */
ZPAGE_RESULT ZP_SetDefaultProfile(const ZP_PROFILE_S* profile);
/* Writes to *palette the image module's default palette of 16 (bits 4) or
   256 (bits 8) colours as a GDI palette, which the caller deletes
   (DeleteObject); null when the GDI palette cannot be made (still 0).
   Codes: 4 (bits other than 4 and 8). Modules: Zimage. */
ZPAGE_RESULT ZP_GetDefaultPalette(WIN_TYPE(HPALETTE)* palette, int32_t bits);

/* ---- Page operations ----
   page, outPage and segment as said at the top. Each changes only
   segments it works on; a segment another page shares is never changed
   (the page gets a changed copy). Exports that read segment 1 answer 7 on
   a page without segments. A failure with outPage given leaves no new
   page; in place, segments changed before the failure stay changed. */

/* Runs the processing steps the settings' flags choose (ZP_ENHANCE_...) on
   the whole page, in this order: deskew, orient, crop, segment (at the
   settings' text and picture resolutions, dpi), picture enhancement, moire
   correction, line, shading and pepper removal. A step the page does not
   suit is skipped: an image type the image module cannot work on
   (-996, 4), a blank page (1, 4), nothing to process (6), the wrong number
   of segments (7). previewPage: 0, or a page whose segment 1 is redrawn
   from the result, at its own size and type, after each step. Codes: 4 (no
   record or a wrong size word, page 0), 5 (an unknown page or preview
   page). Modules: Zimage. Progress: task 524. */
ZPAGE_RESULT ZP_AutoEnhancePage(const ZP_ENHANCE_S* settings, int32_t page, int32_t previewPage,
                                int32_t* outPage);
/* The chosen steps on one segment (from 1), each as its own task, in this
   order: crop, orient, deskew, segment, picture enhancement, moire
   correction, line, shading and pepper removal; none is skipped. Codes: 4
   (no record or a wrong size word, page 0, a segment outside 1 to the
   count, line, shading or pepper removal on a segment other than 1), 12
   (the segmentation step). Modules: Zimage. Progress: the step's task
   (515, 513, 514, 522, 524, 523, 528, 527, 529). */
ZPAGE_RESULT ZP_AutoEnhanceSegment(const ZP_ENHANCE_S* settings, int32_t page, int32_t segment,
                                   int32_t* outPage);
/* Crops the page to its content: a page of one segment as the image module
   finds it; a page of several to the union of every segment's content on
   the page grid. Modules: Zimage ((1, 4): a blank page). Progress: task
   515. */
ZPAGE_RESULT ZP_AutoCrop(int32_t page, int32_t* outPage);
/* Straightens a page of one segment by the skew the image module detects;
   skews under 1 degree are left alone. Codes: 7 (not exactly one
   segment). Modules: Zimage. Progress: task 514. */
ZPAGE_RESULT ZP_AutoDeskew(int32_t page, int32_t* outPage);
/* Turns every segment upright by the quarter or half turn the image module
   detects. Modules: Zimage. Progress: task 513. */
ZPAGE_RESULT ZP_AutoOrient(int32_t page, int32_t* outPage);
/* Splits a page of one segment into a bilevel base (text and drawings) at
   textXDpi x textYDpi and picture segments at pictureXDpi x pictureYDpi
   (dpi, above 0), placed where the image module finds pictures; the
   pictures lie on the new base's grid. Codes: 6 (a palette segment), 7 (not
   exactly one segment). Modules: Zimage ((-999, 4): a resolution of 0;
   (1, 4): no text found). Progress: task 522. */
ZPAGE_RESULT ZP_AutoSegment(int32_t page, int32_t textXDpi, int32_t textYDpi, int32_t pictureXDpi,
                            int32_t pictureYDpi, int32_t* outPage);
/* Blurs (3 x 3) every chosen segment (segment or 0) that is not bilevel;
   none such is no error. Codes: 4 (a segment outside 0 to the count).
   Modules: Zimage ((-996, 4): a palette segment). Progress: task 520. */
ZPAGE_RESULT ZP_Blur(int32_t page, int32_t segment, int32_t* outPage);
/* Colour correction is not supported: 12 for the first chosen segment
   (segment or 0), 0 for a page without one. Codes: 4 (profile missing or
   of a wrong size word, page 0, a segment outside 0 to the count), 12.
   Progress: task 535. */
ZPAGE_RESULT ZP_ColorCorrect(int32_t page, int32_t segment, const ZP_PROFILE_S* profile,
                             int32_t* outPage);
/* Converts segments to imageType (ZP_TYPE_..., 0 to 5) at their size: the
   only segment of a page of one; else the segment named; else (segment 0)
   segments 2 and up, so the base stays as it is. Segments of that type
   already are left alone. option chooses how (ZI_CONV_... of
   <zimage/ziconvert.h>): its low two bits 1 smooth scaling, 3 best (error
   diffusion to bilevel and to palettes), 0 or 2 fast (a threshold at the
   middle to bilevel, ordered dither to palettes); plus in bits 2-3, with
   best, 4 adaptive binarization or 12 binarization through a grey table,
   and 8 diffusion carried from band to band; higher bits are ignored.
   Palettes are the image module's default palette. Codes: 4 (a segment
   outside 0 to the count), 5 (an image type outside 0 to 5). Modules:
   Zimage. Progress: task 530. */
ZPAGE_RESULT ZP_ConvertType(int32_t page, int32_t segment, int32_t imageType, int32_t option,
                            int32_t* outPage);
/* Softens halftone patterns of every chosen grey or colour segment
   (segment or 0). Codes: 4 (a segment outside 0 to the count), 6 (no
   segment that is not bilevel). Modules: Zimage ((-996, 4): a palette
   segment). Progress: task 523. */
ZPAGE_RESULT ZP_CorrectMoire(int32_t page, int32_t segment, int32_t* outPage);
/* Enhances the tones of every chosen picture segment (segment or 0; grey
   and colour). Codes: 4 (a segment outside 0 to the count), 6 (no segment
   that is not bilevel). Modules: Zimage ((-996, 4): a palette segment).
   Progress: task 524. */
ZPAGE_RESULT ZP_EnhancePictures(int32_t page, int32_t segment, int32_t* outPage);
/* Inverts every segment: the complement of every pixel; a palette segment
   gets the negative of its colours. Modules: Zimage. Progress: task 518. */
ZPAGE_RESULT ZP_Invert(int32_t page, int32_t* outPage);
/* Removes ruled lines from a bilevel segment 1. Codes: 6 (segment 1 is not
   bilevel). Modules: Zimage. Progress: task 528. */
ZPAGE_RESULT ZP_RemoveLines(int32_t page, int32_t* outPage);
/* Removes shaded (dotted) backgrounds from a bilevel segment 1. Codes: 6
   (segment 1 is not bilevel). Modules: Zimage. Progress: task 527. */
ZPAGE_RESULT ZP_RemoveShading(int32_t page, int32_t* outPage);
/* Removes isolated black specks from a bilevel segment 1. Codes: 6
   (segment 1 is not bilevel). Modules: Zimage. Progress: task 529. */
ZPAGE_RESULT ZP_RemovePepper(int32_t page, int32_t* outPage);
/* Makes segment 1 width x height pixels (both above 0) and keeps every
   segment in its place on the page. method: 0 scales every segment's
   pixels, keeping the resolutions (the page's size in inches changes); 1
   lets the resolution follow the size (half the pixels, half the dpi; the
   size in inches stays), other segments keeping their pixels unless they
   exceed the new resolution; 2 scales segment 1 keeping its resolution and
   lets other segments keep their pixels, their resolution rising (up to
   segment 1's) so that they keep their place. Codes: 4 (a width or height
   of 0). Modules: Zimage. Progress: task 525. */
ZPAGE_RESULT ZP_Resize(int32_t page, int32_t width, int32_t height, int32_t method,
                       int32_t* outPage);
/* Sharpens (3 x 3) every chosen grey or colour segment (segment or 0).
   Codes: 4 (a segment outside 0 to the count), 6 (no grey or colour
   segment). Modules: Zimage. Progress: task 519. */
ZPAGE_RESULT ZP_Sharpen(int32_t page, int32_t segment, int32_t* outPage);
/* Keeps the region of the page grid: segment 1 becomes the part of it
   inside the region (at the region's top-left corner), segments wholly
   inside move with it, segments outside it go, those across its edge are
   cut. A region reaching left of or above the page is clipped to the
   page; segment 1's own rectangle changes nothing. Codes: 4 (no region, an
   empty one, or one that holds no pixel of the page; the page is then
   unchanged). Modules: Zimage. Progress: task 515. */
ZPAGE_RESULT ZP_CropPageToRegion(int32_t page, const WIN_TYPE(RECT)* region, int32_t* outPage);
/* Keeps segment (from 1) alone, at (0, 0); its pixels become the page
   grid. A page of one segment is left alone. Codes: 4 (a segment outside
   1 to the count). Reports no progress. */
ZPAGE_RESULT ZP_CropPageToSegment(int32_t page, int32_t segment, int32_t* outPage);
/* Makes the region of the page grid white: segments after the first that
   lie wholly inside it go, segments that stick out of it on one side only
   are cut to the part outside, the others are cleared inside it. Codes: 4
   (no region). Modules: Zimage. Progress: task 517. */
ZPAGE_RESULT ZP_ClearPageRegion(int32_t page, const WIN_TYPE(RECT)* region, int32_t* outPage);
/* Turns the page by angle, in tenths of a degree counter-clockwise
   (negative: clockwise), -3599 to 3599; 0 and +-3600 change nothing.
   Quarter and half turns are exact; other angles keep segment 1's size,
   the corners turned in becoming white. A page of several segments turns
   only by multiples of 900, each segment keeping its place on the page.
   Codes: 4 (an angle outside -3599 to 3599), 6 (a page of several segments
   and an angle that is not a multiple of 900). Modules: Zimage. Progress:
   task 516. */
ZPAGE_RESULT ZP_Rotate(int32_t page, int32_t angle, int32_t* outPage);
/* Finds the rectangles of segment 1 that hold pictures and writes a list
   of them (page grid) to *list. The list stays the page's: valid until
   the next ZP_FindSegments on the page, ZP_FreeRectList or the page's
   deletion. Codes: 4 (list null). Modules: Zimage ((1, 4): no text lines,
   no list; (-996, 4): a palette segment). Progress: task 521. */
ZPAGE_RESULT ZP_FindSegments(int32_t page, ZP_RECTLIST_S** list);
/* Frees the page's list of ZP_FindSegments. Codes: 4 (the page holds no
   list), 5 (page 0 too). */
ZPAGE_RESULT ZP_FreeRectList(int32_t page);
/* Splits segment 1 along the caller's rectangles (page grid, each inside
   segment 1): a bilevel base at textXDpi x textYDpi (dpi) becomes segment
   1 and each rectangle a picture segment at pictureXDpi x pictureYDpi, at
   its place. Codes: 4 (page 0, no list or an empty one), 7 (a page without
   segments). Modules: Zimage ((-999, 4): a rectangle outside segment 1, a
   resolution of 0). Progress: task 522. */
ZPAGE_RESULT ZP_Segment(int32_t page, const ZP_RECTLIST_S* list, int32_t textXDpi, int32_t textYDpi,
                        int32_t pictureXDpi, int32_t pictureYDpi, int32_t* outPage);
/* Merges segments into one new segment 1 of imageType (0 to 5) at
   xDpi x yDpi (above 0), its size segment 1's scaled to those
   resolutions; the merged segments go, the others stay. segments: the
   segment numbers to merge, the first of them 1; null merges every
   segment. flag: 1 binarizes pictures merged into a bilevel image
   adaptively, 0 by error diffusion. Codes:
   4 (an image type outside 0 to 5, a resolution not above 0, an empty list,
   one whose first number is not 1 or with a number outside 1 to the
   count), 7 (a page of fewer than two segments). Modules: Zimage.
   Progress: task 526. */
ZPAGE_RESULT ZP_MergeSegments(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                              int32_t flag, const ZP_HANDLELIST_S* segments, int32_t* outPage);
/* Changes the tones of every chosen grey or colour segment (segment or
   0): brightness -100 to 100 (below 0 darker, above 0 lighter), contrast
   -100 to 100 (below 0 less, above 0 more); 0 and 0 change nothing. Codes: 4
   (a segment outside 0 to the count), 6 (a bilevel segment named, or no
   grey or colour segment). Modules: Zimage. Progress: task 531. */
ZPAGE_RESULT ZP_AdjustBrightnessContrast(int32_t page, int32_t segment, int32_t brightness,
                                         int32_t contrast, int32_t* outPage);
/* Maps the tones of every chosen segment that is not bilevel (segment or
   0) through table: 256 bytes, the output level of each input level
   (4-bit images use the first 16). Codes: 4 (a segment outside 0 to the
   count). Modules: Zimage ((-999, 4): table null). Progress: task 532. */
ZPAGE_RESULT ZP_ApplyGamma(int32_t page, int32_t segment, const uint8_t* table, int32_t* outPage);
/* Resamples to xDpi x yDpi (dpi, above 0). segment 0: every segment, the
   page grid following the new resolution; 1: segment 1 and the grid, the
   other segments keeping their pixels; every segment keeps its place on
   the page. A segment above 1: that segment alone, fitted into the page.
   Codes: 4 (a segment outside 0 to the count). Modules: Zimage. Progress:
   task 534. */
ZPAGE_RESULT ZP_ChangeResolution(int32_t page, int32_t segment, int32_t xDpi, int32_t yDpi,
                                 int32_t* outPage);
/* Removes segment (2 or more; segment 1 cannot be deleted). Codes: 4 (a
   segment outside 2 to the count). */
ZPAGE_RESULT ZP_DeleteSegment(int32_t page, int32_t segment, int32_t* outPage);

/* ---- Scanning ----
   Through the scanning module's source (SANE devices behind the TWAIN and
   PixTran back ends). Colour types are ZP_COLOR_... (0 black and white, 1
   4-bit grey, 2 8-bit grey, 3 colour). Scanner sizes and scan areas are
   pixels at the resolution in use. */

/* Opens the scan source named (the scanner list's driver name; "" the
   default) of driverType 0 PixTran or 1 TWAIN; window is the parent of the
   session, and its thread is the one that scans. Codes: 5 (another driver
   type). Modules: Zscan32 (11: a null name or a source that cannot open,
   18: a source is open already, 3: no TWAIN manager). */
ZPAGE_RESULT ZP_InitializeScanSource(const char* sourceName, int32_t driverType,
                                     WIN_TYPE(HWND) window);
/* Closes the scan source. Modules: Zscan32 (the source then stays open). */
ZPAGE_RESULT ZP_DeInitializeScanSource(void);
/* Fills the record with the open source's capabilities: highest colour
   type, physical width and height (pixels at the current resolution, -1
   unknown), resolutions (dpi: minimum, step or -1 for a list, maximum),
   brightness and contrast (default, minimum, maximum; automatic brightness
   non-zero when offered), hasFeeder non-zero with a document feeder. Codes:
   4 (no record or a wrong size word). Modules: Zscan32 (2: no source). */
ZPAGE_RESULT ZP_GetScannerInfo(ZP_SCANNERINFO_S* info);
/* Non-zero when the document feeder holds a sheet; 0 on any failure, which
   leaves the last error (0, 0). */
int32_t ZP_IsSheetWaiting(void);
/* Scans one page into a new page of one segment at the settings'
   resolution (dpi) and colour type, the scan area in pixels of that
   resolution (scanAreaIndex -1) or a page size (1 to 7, 99 automatic);
   feederMode 2 the flatbed, 3 or 0 the document feeder (TWAIN; PixTran: a
   value of the driver's scan types). For grey and colour the scanner's
   own brightness and contrast are used. The new page's handle goes to
   *outPage. previewPage: 0, or a page whose segment 1 shows the scan as
   it comes. The caller's record is not written. Codes: 4 (no record or a
   wrong size word), 5 (a colour type outside 0 to 3, an unknown preview
   page). Modules: Zscan32, Zimage. Progress: task 130. */
ZPAGE_RESULT ZP_ScanToPage(const ZP_SCANSETTINGS_S* settings, int32_t previewPage,
                           int32_t* outPage);
/* A new page of one segment of width x height pixels at 100 dpi:
   24-bit colour for colorType 3, else 8-bit grey, for the preview of an
   automatic scan; its handle goes to *outPage. Modules: Zimage ((-999, 4):
   a width or height of 0). */
ZPAGE_RESULT ZP_CreateAutoScanThumbnailPage(int32_t colorType, int32_t width, int32_t height,
                                            int32_t* outPage);
/* Scans with automatic processing: with segmentation in enhance's flags (or
   black and white) the image module analyses the page while it is scanned
   and splits it into a text base and pictures, over one pass, or two when
   twoPass is non-zero and the scanner can (pictures at enhance's picture
   resolution, text at its text resolution); otherwise a plain scan
   followed by ZP_AutoEnhancePage with enhance. Settings as for
   ZP_ScanToPage; the new page's handle goes to *outPage. Codes: 4
   (settings or enhance null), 5 (as for ZP_ScanToPage). Modules: Zscan32,
   Zimage. Progress: task 130, then 533 while the image module works. */
ZPAGE_RESULT ZP_AutoScanToPage(const ZP_SCANSETTINGS_S* settings, const ZP_ENHANCE_S* enhance,
                               int32_t twoPass, int32_t previewPage, int32_t* outPage);
/* The next scanner of driverType (0 PixTran, 1 TWAIN): its name to open
   into driverName (when not null) and its display name into displayName,
   each cut to bufferSize bytes with the terminator. *state 0 starts the
   list; keep it between calls. 0, or 8 after the last one (last error
   (0, 0)). Codes: 5 (another driver type). Modules: Zscan32 (18: a
   source is open). */
ZPAGE_RESULT ZP_GetEachScannerDriverName(char* driverName, char* displayName, int32_t driverType,
                                         int32_t bufferSize, ZS_ENUMSTATE* state);
/* Choice index (from 0) of kind 0 resolutions, 1 page sizes, 2 colour
   types of the open source: its text into text (at most ZS_TEXT_MAX bytes
   with the terminator) and its value to *value (dpi; a page-size id 1 to
   7 or 99; a colour type). Codes: 5 (another kind, an unknown value).
   Modules: Zscan32 (8: an index beyond the count, 2: no source). */
ZPAGE_RESULT ZP_GetScannerChoiceString(int32_t kind, int32_t index, char* text, int16_t* value);
/* The number of choices of kind (as above) to *count. Codes: 5 (another
   kind). Modules: Zscan32 (2: no source). */
ZPAGE_RESULT ZP_GetScannerChoiceCount(int32_t kind, int32_t* count);
/* Offers a message of the caller's queue to the scan source: non-zero when
   it was the source's (then neither translate nor dispatch it); 0 when the
   scanning module is not open or on any failure (last error (0, 0)). */
int32_t ZP_ProcessScannerMessage(const WIN_TYPE(MSG)* message);
/* Tells the source that the setting of kind (0 resolution, 1 page size, 2
   colour type) became value, so that it reads its choices again. Modules:
   Zscan32. */
ZPAGE_RESULT ZP_SetScanRefresh(int32_t kind, int32_t value);
/* Writes to *valid 1 when the open source takes colorType (0 to 3), else 0
   (also without a source). 0. */
ZPAGE_RESULT ZP_IsValidColorType(int32_t colorType, int32_t* valid);
/* Writes to *nearest dpi itself when the source takes it, else the nearest
   of its resolution choices (the first of two as near), 0 when it lists
   none. Modules: Zscan32. */
ZPAGE_RESULT ZP_IsValidResolution(int32_t dpi, int32_t* nearest);
/* Writes to *valid 1 when the source takes the brightness value with the
   setting kind (0 automatic, 1 the value, 2 leave, 3 the scanner's
   default), else 0. Codes: 5 (a kind outside 0 to 3). */
ZPAGE_RESULT ZP_IsValidBrightness(int32_t kind, int32_t value, int32_t* valid);
/* The same for contrast (kind 0 is never valid). */
ZPAGE_RESULT ZP_IsValidContrast(int32_t kind, int32_t value, int32_t* valid);

/* ---- Rendering and printing ---- */

/* Draws the page into dc scaled so that the whole page fills
   displayWidth x displayHeight device pixels (note: the height comes
   first), its top-left corner at (0, 0), only inside clip (device
   coordinates; required). Segment 1 is drawn as it is, later segments with
   white transparent. flags: 1 shows a bilevel page as grey on devices of
   more than one bit; 2 realizes a palette of the page on devices of 8 bits
   or less. profile: null, or a colour profile file (kind 1) to match
   colours to, or brightness and contrast (kind 2). A page without segments
   draws nothing. Codes: 4 (page 0, no clip, a profile of a wrong size
   word), 5 (a palette or bitmap that cannot be made). */
ZPAGE_RESULT ZP_Render(WIN_TYPE(HDC) dc, int32_t page, int32_t displayHeight, int32_t displayWidth,
                       int32_t flags, const ZP_PROFILE_S* profile, const WIN_TYPE(RECT)* clip);
/* Writes into *palette (room for 256 entries) the palette ZP_Render
   realizes with flags 2 on dc: 2, 16 or 256 entries on a device of 4 or 8
   bits, none otherwise or for a page without segments. Codes: 4 (page 0,
   palette null). */
ZPAGE_RESULT ZP_GetPalette(WIN_TYPE(HDC) dc, int32_t page, int32_t flags,
                           WIN_TYPE(LOGPALETTE)* palette);
/* How many sheets of the printer of dc (its information context) printing
   segment (from 1; 0 means 1) at scale percent (0: the image's own size)
   takes: region null or all 0 the whole segment, else that part (page
   grid). Fills info: sheetRows down, sheetColumns across (rounded up),
   the image pixels one sheet holds across and down, the engine's flag.
   Codes: 4 (page 0, dc null, no record or a wrong size word, a segment
   outside 0 to the count, a sheet that holds no pixel). Modules: Zprint32.
*/
ZPAGE_RESULT ZP_PrintInfo(WIN_TYPE(HDC) dc, int32_t page, int32_t segment, int32_t scale,
                          const WIN_TYPE(RECT)* region, ZP_PRINTINFO_S* info);
/* Prints the page onto the printer DC dc (infoDc: its information context)
   of the printer named device, at scale percent (0: fit to the printable
   area), the region of the page grid (null or all 0: the whole page).
   sheetRow and sheetColumn both 0 print the whole region; otherwise they
   name the one sheet to print, both counted from 1 (rows down, columns
   across) up to ZP_PrintInfo's sheetRows and sheetColumns at that scale.
   overlays: null, or rectangles of the page filled with a colour; printed
   (as segments for the time of the print) when the printer's print
   profile asks for opaque output. profile: null, or as for ZP_Render. 0;
   1 when overlays were printed. Codes: 4 (page 0, a profile of a wrong
   size word, a sheet row or column of 0 alone or beyond the count, an
   overlay count below 0 or a null colour), 12 (a print is running).
   Modules: Zprint32 (2: stopped, 3: a printer without a print profile).
   Progress: task 129, asked with -1 between bands. */
ZPAGE_RESULT ZP_PrintPage(WIN_TYPE(HDC) dc, WIN_TYPE(HDC) infoDc, int32_t page, const char* device,
                          int32_t scale, const WIN_TYPE(RECT)* region, int32_t sheetRow,
                          int32_t sheetColumn, const ZP_OVERLAYLIST_S* overlays,
                          const ZP_PROFILE_S* profile);
/* Prints one segment (from 1) alone from its own origin, as ZP_PrintPage
   prints the page; its sheets are counted in its own pixels. Codes: 4
   (page 0, a segment outside 1 to the count, a profile of a wrong size
   word, a sheet row or column of 0 alone or beyond the count), 12 (a print
   is running). Modules: Zprint32. Progress: task 129. */
ZPAGE_RESULT ZP_PrintSegment(WIN_TYPE(HDC) dc, WIN_TYPE(HDC) infoDc, int32_t page,
                             const char* device, int32_t scale, int32_t segment, int32_t sheetRow,
                             int32_t sheetColumn, const ZP_PROFILE_S* profile);

/* ---- Files ----
   Every file type (ZP_FILE_...) is read and written through Zfile: ZWF,
   TIFF (types 1 to 4 differ in what is written: 1 uncompressed, 2
   lossless: G4 for bilevel, LZW for the rest, 3 fax: G3 for bilevel,
   PackBits for the rest, 4 LZW), PCX, DCX, BMP, JPEG, GIF. Page numbers
   count from 1. */

/* Opens path and writes the new file handle to *file (0 on failure).
   mode: 0 create and 2 write (a new document of fileType; an existing
   file is written beside it and replaced once the new one is closed
   complete), 1 read, 3 modify (an existing file as it is, pages appended
   at its end; a missing one is created as by mode 0). fileType: 0 to 9
   (ZP_FILE_...), the format of a new document; a file opened to read or
   modify reports its own type (a TIFF reports 1). option: the quality (1
   to 100, others 90) of JPEG data written. With modes 0, 2 and 3 the file
   type's compression and the quality apply to every page written
   afterwards, to any file. Codes: 4 (mode 0 with a file type outside 0 to
   9), 5 (another mode), 11 (the file cannot be opened or created, or is to
   be written and the user may not write it). Modules: Zfile (-1006: no
   known format, -1008: a format it cannot read, such as fax AWD). */
ZPAGE_RESULT ZP_OpenFile(const char* path, int32_t* file, int32_t mode, int32_t fileType,
                         int32_t option);
/* Closes the file. A close that succeeds keeps the last error of the call
   before it, so that cleaning up after a failure does not hide it. When
   the file-format module refuses to close (a final write failed), the file
   stays open and its handle valid. Codes: 9, 12 (from a progress function
   while an export works on the file). Modules: Zfile. */
ZPAGE_RESULT ZP_CloseFile(int32_t file);
/* Fills info: the page count, the file type, a ZWF file's author text
   (Zfile's, valid while the file is open; null without one) and the words
   of <zpage/zprecords.h>. Codes: 4 (no record or a wrong size word), 9.
   Modules: Zfile. */
ZPAGE_RESULT ZP_GetFileInfo(int32_t file, ZP_FILEINFO_S* info);
/* Fills info with page pageNumber (from 1) of the file without reading it:
   its image count as the segment count, resolution and size of its first
   image, its annotation count as the word, memory state 1. Codes: 4 (no
   record or a wrong size word), 9. Modules: Zfile (-1011: no such page). */
ZPAGE_RESULT ZP_FileGetPageInfo(int32_t file, int32_t pageNumber, ZP_PAGEINFO_S* info);
/* Reads page pageNumber (from 1) into a new page, one segment per image of
   the file page at its offsets; the handle goes to *page. Codes: 4 (page
   null), 9. Modules: Zfile (-1011: no such page), Zimage. Progress: task
   131. */
ZPAGE_RESULT ZP_FileReadPage(int32_t file, int32_t pageNumber, int32_t* page);
/* Reads every page into new pages and writes their handles after the
   list's count, which becomes the number read: the list needs room for
   ZP_GetFileInfo's page count of handles. After a failure the pages read so
   far stay in the list, the caller's. Codes: 9. Modules: Zfile, Zimage.
   Progress: task 131. */
ZPAGE_RESULT ZP_FileReadAllPages(int32_t file, ZP_HANDLELIST_S* pages);
/* Appends the listed pages (at least one) in order; pages written before a
   failure stay in the file. Codes: 4 (no list, a count of 0, several pages
   for a single-page format), 5 (an unknown page), 6 (a page of several
   segments for a format of one image per page), 9. Modules: Zfile, Zimage.
   Progress: task 132. */
ZPAGE_RESULT ZP_FileSaveAllPages(int32_t file, const ZP_HANDLELIST_S* pages);
/* Appends the page as the file's last page (its segments as the page's
   images). Codes: 4 (page 0), 5, 6 (a page of several segments for a format
   of one image per page), 9. Modules: Zfile (-1014: a single-page format
   that holds a page), Zimage. Progress: task 132. */
ZPAGE_RESULT ZP_FileAppendPage(int32_t file, int32_t page);
/* Inserts the page into the ZWF file at path (created when missing) as page
   position (from 1; 0 or the count + 1 appends). An insert before the last
   page replaces the file by a complete new one, so a failure leaves it as
   it was; an append adds to the file in place. Codes: 4 (page 0, a position
   beyond the count + 1), 5, 11 (also a file the user may not write).
   Modules: Zfile, Zimage. Progress: task 132. */
ZPAGE_RESULT ZP_FileZWFInsertPage(const char* path, int32_t page, int32_t position);
/* Deletes page position (from 1) of the ZWF file at path, which is replaced
   by a complete new one; a failure leaves it as it was. Codes: 4 (a
   position outside 1 to the count), 11 (no such file, or one the user may
   not write). Modules: Zfile. Progress: task 133. */
ZPAGE_RESULT ZP_FileZWFDeletePage(const char* path, int32_t position);
/* Fills info with annotation (from 1) of page pageNumber (from 1) of a ZWF
   file: its rectangle (page grid) and two words, the second the data size
   in bytes. Codes: 4 (page or annotation number 0, no record or a wrong
   size word), 9. Modules: Zfile (2: a page without annotations, -1016: no
   such annotation or not ZWF). */
ZPAGE_RESULT ZP_FileZWFReadAnnotInfo(int32_t file, int32_t pageNumber, int32_t annotation,
                                     ZP_ANNOTINFO_S* info);
/* Copies the annotation's data into buffer, which must hold its data size
   (ZP_FileZWFReadAnnotInfo). Codes: 4 (page or annotation number 0, buffer
   null), 9. Modules: Zfile (-1016). */
ZPAGE_RESULT ZP_FileZWFReadAnnot(int32_t file, int32_t pageNumber, int32_t annotation,
                                 void* buffer);
/* Adds an annotation to page pageNumber of a ZWF file: the rectangle of
   info (one given right to left or bottom to top is stored from its smaller
   corner), its first word, and dataWord bytes of data (1 to 16 MiB). Codes:
   4 (page number 0, data null, dataWord 0, no record or a wrong size word),
   9. Modules: Zfile (-1016: not ZWF). */
ZPAGE_RESULT ZP_FileZWFSaveAnnot(int32_t file, int32_t pageNumber, const ZP_ANNOTINFO_S* info,
                                 const void* data, int32_t dataWord);
/* Deletes annotation (from 1) of page pageNumber; later ones renumber
   down. Codes: 4 (a number 0), 9. Modules: Zfile (-1016). */
ZPAGE_RESULT ZP_FileZWFDeleteAnnot(int32_t file, int32_t pageNumber, int32_t annotation);
/* Makes pageNumber (from 1) the ZWF file's reference page. Codes: 9.
   Modules: Zfile (-1011: no such page, -1016: not ZWF). */
ZPAGE_RESULT ZP_FileZWFSetReferencePage(int32_t file, int32_t pageNumber);
/* Sets the ZWF file's author text (up to 65535 bytes). Codes: 9. Modules:
   Zfile (-1016: not ZWF). */
ZPAGE_RESULT ZP_FileZWFSetAuthor(int32_t file, const char* author);

/* ---- Pages and segments ---- */

/* A new page written to *page: one white bilevel segment of width x height
   pixels at xDpi x yDpi when the sizes are above 0 and both resolutions
   are not 0, else a page without segments. Codes: 4 (page null). Modules:
   Zimage. */
ZPAGE_RESULT ZP_CreateEmptyPage(int32_t* page, int32_t width, int32_t height, int32_t xDpi,
                                int32_t yDpi);
/* A copy of the page written to *copy; it shares the segments until either
   page changes one. Codes: 4 (copy null). */
ZPAGE_RESULT ZP_CopyPage(int32_t page, int32_t* copy);
/* Deletes the page. Codes: 12 (from a progress function while an export
   works on the page: nothing changes). */
ZPAGE_RESULT ZP_DeletePage(int32_t page);
/* Swaps pages out to private temporary files (freeing their memory; the
   next pixel operation brings them back): flag 0 this page, otherwise
   every other page. Codes: 2 (a page that cannot be swapped out; those
   before it stay swapped out). Modules: Zfile, Zimage (starting them). */
ZPAGE_RESULT ZP_FlushPage(int32_t page, int32_t flag);
/* Brings a swapped-out page back into memory (page 0: every page). Codes:
   2. Modules: Zfile, Zimage (starting them). */
ZPAGE_RESULT ZP_CachePage(int32_t page);
/* Fills info: segment count, resolution and size of segment 1 (0 without
   segments), bytes of image data in memory, memory state (ZP_MEMORY_...).
   Codes: 4 (no record or a wrong size word). */
ZPAGE_RESULT ZP_GetPageInfo(int32_t page, ZP_PAGEINFO_S* info);
/* The number of segments to *count. */
ZPAGE_RESULT ZP_GetNumberOfSegments(int32_t page, int32_t* count);
/* Fills info with segment (from 1): its offsets on the page grid, its
   resolution, size in its own pixels and image type. Codes: 4 (a segment
   outside 1 to the count, no record or a wrong size word). */
ZPAGE_RESULT ZP_GetSegmentInfo(int32_t page, int32_t segment, ZP_SEGINFO_S* info);
/* The page's colour profile becomes a copy of the record (kind 1, a profile
   file: the page's colours are matched from it when drawn); null releases
   it. Codes: 4 (a kind 2 profile, a wrong size word). */
ZPAGE_RESULT ZP_AssignProfile(int32_t page, const ZP_PROFILE_S* profile);
/* The number of the topmost segment under the point (display pixels) when
   the page is shown at displayWidth x displayHeight (note: the width comes
   first); 0 for none or on any failure (last error (0, 0)). */
int32_t ZP_SegmentHit(int32_t page, const WIN_TYPE(POINT)* point, int32_t displayWidth,
                      int32_t displayHeight);
/* The DIB exports hand out packed DIBs (BITMAPINFOHEADER, colour table,
   rows bottom-up) in movable global memory that the caller frees
   (GlobalFree). imageType: 0 to 5, or -1 the page's own (the type that
   holds every segment). width and height: the size in pixels the whole page
   is scaled to. region: null or empty for the whole page, else a rectangle
   of the page grid; the DIB then holds that part at the same scale (of a
   region reaching off the page, the part on it). flags: 1 delivers a
   bilevel page as 4-bit grey, 0x20 scales without smoothing. The profile
   record is only checked. The DDB exports give the DIB in the type that
   suits the device of dc. The ...Info exports write to *size the bytes the
   DIB would take (the DDB ones only its pixel rows; a width or height of 0
   there takes segment 1's, or the segment's, size); a size that does not
   fit 32 bits, or a negative width or height, answers 4. Codes: 4 (page 0,
   a width or height not above 0, a resolution of 0, a page without
   segments, a region that misses segment 1, a profile of a wrong size word,
   a segment outside 1 to the count), 5 (no DIB could be made). */
ZPAGE_RESULT ZP_GetPageDIBInfo(int32_t page, int32_t imageType, int32_t unused1, int32_t unused2,
                               int32_t width, int32_t height, int32_t* size);
/* The page as a DIB; xDpi x yDpi (not 0) is the resolution of the image
   several segments are merged into. */
ZPAGE_RESULT ZP_GetPageDIB(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                           int32_t width, int32_t height, const WIN_TYPE(RECT)* region,
                           int32_t flags, const ZP_PROFILE_S* profile, WIN_TYPE(HGLOBAL)* dib);
ZPAGE_RESULT ZP_GetPageDDBInfo(int32_t page, WIN_TYPE(HDC) dc, int32_t imageType, int32_t unused1,
                               int32_t unused2, int32_t width, int32_t height, int32_t* size);
ZPAGE_RESULT ZP_GetPageDDB(int32_t page, WIN_TYPE(HDC) dc, int32_t imageType, int32_t xDpi,
                           int32_t yDpi, int32_t width, int32_t height,
                           const WIN_TYPE(RECT)* region, int32_t flags, const ZP_PROFILE_S* profile,
                           WIN_TYPE(HGLOBAL)* dib);
/* One segment (from 1) in its own type (the DDB: the device's), scaled to
   width x height (0: its own size); region: the part to deliver, in pixels
   of that size. */
ZPAGE_RESULT ZP_GetSegmentDIBInfo(int32_t page, int32_t segment, int32_t width, int32_t height,
                                  int32_t* size);
ZPAGE_RESULT ZP_GetSegmentDIB(int32_t page, int32_t segment, int32_t width, int32_t height,
                              const WIN_TYPE(RECT)* region, int32_t flags,
                              const ZP_PROFILE_S* profile, WIN_TYPE(HGLOBAL)* dib);
ZPAGE_RESULT ZP_GetSegmentDDBInfo(int32_t page, WIN_TYPE(HDC) dc, int32_t segment, int32_t width,
                                  int32_t height, int32_t* size);
ZPAGE_RESULT ZP_GetSegmentDDB(int32_t page, WIN_TYPE(HDC) dc, int32_t segment, int32_t width,
                              int32_t height, const WIN_TYPE(RECT)* region, int32_t flags,
                              const ZP_PROFILE_S* profile, WIN_TYPE(HGLOBAL)* dib);

/* ---- Handle getters ----
   The sub-modules' handles, for calling them directly. They clear no last
   error and start the sub-module they name when needed; after a failure
   (kept as the last error) they answer 0. */

int32_t ZP_GetZFileInstance(void);
uint32_t ZP_GetZScanInstance(void);
uint32_t ZP_GetZImageInstance(void);
/* The file's Zfile document; 0 with last error (9, 0) for a bad handle. */
int32_t ZP_GetZFileDocHandle(int32_t file);
/* The Zimage image of the page's segment index + 1 (index from 0),
   brought back into memory first; it stays the page's. Outside the page's
   segments: 0, last error (5, 0). */
uint32_t ZP_GetZImageImgHandle(int32_t page, int32_t index);
/* Copies the file's 32-byte token (its stream and callbacks) into *token.
   Codes: 9. */
ZPAGE_RESULT ZP_GetFileToken(int32_t file, ZF_TOKEN_S* token);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
