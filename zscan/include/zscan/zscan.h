/* The scanning module's exports: instances, scan sources of the TWAIN and
   PixTran back ends, scanning strip by strip, and the queries about a
   source's capabilities and choices.

   Every export takes the instance id first and answers a result code
   (ZS_ERR_...) unless it says it answers a truth value, which is 0 on any
   failure. Exports that need an open source answer ZS_ERR_NOSOURCE (truth
   values: 0) when the instance is unknown or has none; those that only need
   the instance answer ZS_ERR_UNKNOWNINSTANCE. Records begin with their size
   in bytes (dwSize), which must be the size given here; a wrong size answers
   ZS_BADPARAMETER before the source is asked. No export may run while
   another runs; all run on the caller's user-interface thread.

   The PixTran back end (driver type 0) reaches its drivers through our
   PixTran library (pixtran.h), whose drivers are the SANE devices. */
#ifndef ZSCAN_ZSCAN_H
#define ZSCAN_ZSCAN_H

#include <stdint.h>
#include <win/message.h>
#include <win/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    ZS_OK = 0,
    ZS_ERR_UNKNOWNINSTANCE = 1,
    /* No source is open; TWAIN: it could not be opened for a query. */
    ZS_ERR_NOSOURCE = 2,
    /* The TWAIN source manager could not be opened. */
    ZS_ERR_NOMANAGER = 3,
    /* No PixTran library, no TWAIN source installed, no TWAIN error text. */
    ZS_ERR_NODRIVERS = 4,
    ZS_ERR_NOMEMORY = 6,
    ZS_ERR_CANCELLED = 7,
    /* A null pointer, a wrong dwSize, an index out of range, a value refused. */
    ZS_BADPARAMETER = 8,
    /* Out of sequence: no driver loaded, no scan running. */
    ZS_SEQUENCEERROR = 9,
    /* The end of the image, or of a driver or source list. */
    ZS_ENDOFDATA = 10,
    ZS_ERR_OPENFAILED = 11,
    /* A driver or source failure; a bad window, or a thread that does not own it. */
    ZS_ERR_DRIVER = 13,
    ZS_ERR_TRANSFER = 14,
    ZS_ERR_DRIVERTYPE = 15,
    ZS_ERR_CONFIGURE = 16,
    /* No image: the source's dialog was closed, or another scan waits already. */
    ZS_ERR_NOIMAGE = 17,
    /* A source is open on the instance. */
    ZS_ERR_ALREADYOPEN = 18
};

/* Driver types. Where an export makes or chooses a source, any type but
   ZS_DRIVER_PIXTRAN means TWAIN; where it lists or configures drivers, other
   types answer ZS_ERR_DRIVERTYPE. */
enum { ZS_DRIVER_PIXTRAN = 0, ZS_DRIVER_TWAIN = 1 };

/* Choice kinds. */
enum { ZS_DPI = 0, ZS_PAGESIZE = 1, ZS_COLORTYPE = 2 };

/* Scan areas of ZS_SETUP_S::scanAreaIndex besides the page-size ids 1-7. */
enum { ZS_CUSTOM_AREA = -1, ZS_AUTOMATIC_PAGE = 99 };

/* Texts the module writes into buffers without a size argument hold at most
   this many characters with the terminator (the error text of
   ZS_GetLastError: ZS_ERRORTEXT_MAX). */
enum { ZS_TEXT_MAX = 50, ZS_ERRORTEXT_MAX = 100 };

/* Progress of a scan: called with the instance's user value and the
   percentage (0-99) of the rows delivered before a strip is read; answers
   non-zero to go on, 0 to stop (the strip read then answers
   ZS_ERR_CANCELLED). */
typedef int (*ZS_PROGRESSFUNC)(uint32_t userValue, int32_t percent);

/* The scan set-up, written by the caller. Colour types: 0 black and white,
   1 4-bit grey, 2 8-bit grey, 3 24-bit colour. It holds a pointer, so its
   size is sizeof(ZS_SETUP_S) (56 where pointers have 32 bits). */
typedef struct ZS_SETUP_S {
    int32_t dwSize; /* sizeof(ZS_SETUP_S) */
    int32_t colortype;
    int32_t resolution;        /* dpi in both directions */
    int32_t brightnessSetting; /* 0 automatic, 1 the value, 2 leave, 3 the scanner's default */
    int32_t brightnessValue;
    int32_t contrastSetting; /* as brightness; 0 sets nothing */
    int32_t contrastValue;
    int32_t scanAreaIndex;   /* ZS_CUSTOM_AREA, a page-size id 1-7, ZS_AUTOMATIC_PAGE */
    WIN_TYPE(RECT) scanArea; /* pixels at the resolution; the scan writes back the area it set */
    int32_t feederMode;      /* TWAIN: 2 flatbed, 3 (or 0) the document feeder */
    ZS_PROGRESSFUNC progressFunc; /* or null */
} ZS_SETUP_S;

/* What a scan delivers; the caller sets dwSize, ZS_BeginScan the rest, each
   strip raises rowsScanned. */
typedef struct ZS_SCANINFO_S {
    uint32_t dwSize;      /* 48 */
    uint32_t rowsScanned; /* in the current plane */
    uint32_t bytesPerRow; /* stride of the caller's strip buffer, at least sourceBytesPerRow */
    uint32_t totalRows;   /* per plane */
    uint32_t sourceBytesPerRow;
    uint32_t minStripBytes;
    uint32_t maxStripBytes;
    uint32_t planarConfig; /* 1 chunky, 2 planar */
    uint32_t currentPlane;
    uint32_t planeCount;
    uint32_t dataKind;  /* TWAIN: 0 bilevel, 1 4-bit grey, 2 8-bit grey, 3 24-bit colour */
    uint32_t scanFlags; /* bit 0: the caller inverts the pixels (the source gives 0 as white) */
} ZS_SCANINFO_S;

/* A source's capabilities, written by ZS_GetScannerCapInfo. */
typedef struct ZS_CAPINFO_S {
    int32_t dwSize; /* 64 */
    int32_t maxColortype;
    int32_t physicalWidth;  /* pixels at the current resolution; -1 unknown */
    int32_t physicalHeight; /* pixels at the current resolution; -1 unknown */
    int32_t minResolution;
    int32_t resolutionStep; /* -1: the scanner offers a list */
    int32_t maxResolution;
    int32_t defaultBrightness;
    int32_t minBrightness;
    int32_t maxBrightness;
    int32_t autoBrightness;
    int32_t defaultContrast;
    int32_t minContrast;
    int32_t maxContrast;
    int32_t hasFeeder;
    int32_t hasFlatbed;
} ZS_CAPINFO_S;

/* The state of ZS_GetEachScannerDriverName: 0 starts a list. */
typedef uintptr_t ZS_ENUMSTATE;

/* A new instance with the caller's user value (handed to the progress
   function); its id (from 1, never reused) goes to *instanceId. Starts the
   debug log afresh. ZS_ERR_NOMEMORY when memory or ids run out,
   ZS_BADPARAMETER for a null instanceId. */
int ZS_InitInstance(uint32_t userValue, uint32_t* instanceId);
/* Ends the instance, de-initialising its source first (whatever that
   answers). */
int ZS_EndInstance(uint32_t instanceId);

/* Lets the user choose the default source or driver. TWAIN has no dialog:
   the configured default source, else the first, is the choice.
   ZS_ERR_DRIVER for a bad window; ZS_ERR_NODRIVERS without sources. */
int ZS_SetDefaultScanner(uint32_t instanceId, int32_t driverType, WIN_TYPE(HWND) window);
/* The name of the default source or driver into text (at most ZS_TEXT_MAX
   characters with the terminator; "" when there is none). */
int ZS_GetDefaultScanner(uint32_t instanceId, int32_t driverType, char* text,
                         WIN_TYPE(HWND) window);

/* Opens the source of that name ("" for the default source) on the instance;
   window is the parent of the session, and the thread that owns it is the
   one that may scan. ZS_ERR_ALREADYOPEN when the instance has a source,
   ZS_ERR_OPENFAILED for a null name, a TWAIN name of more than 33
   characters or a source that cannot be opened, ZS_ERR_NOMANAGER when the
   TWAIN source manager cannot be. */
int ZS_InitializeScanSource(uint32_t instanceId, const char* sourceName, int32_t driverType,
                            WIN_TYPE(HWND) window);
/* Closes the source; when that fails its answer comes back and the source
   stays open. */
int ZS_DeInitializeScanSource(uint32_t instanceId);

/* The next source or driver of a list: its display name and, when
   driverName is given, its name to open, each written within bufferSize
   bytes (cut and terminated). *state 0 starts the list. ZS_ENDOFDATA after
   the last; ZS_ERR_ALREADYOPEN while the instance has a source open. */
int ZS_GetEachScannerDriverName(uint32_t instanceId, int32_t driverType, char* displayName,
                                char* driverName, uint32_t bufferSize, ZS_ENUMSTATE* state);
/* Opens a PixTran driver's configuration dialog; TWAIN has none (ZS_OK). */
int ZS_DrvConfigure(uint32_t instanceId, int32_t driverType, const char* driverName,
                    WIN_TYPE(HWND) window);

/* Choices of a kind: their count, and one as text (at most ZS_TEXT_MAX
   characters with the terminator) and value; ZS_SetScanRefresh makes the
   source read its choices again after a change of that kind. */
int ZS_SetScanRefresh(uint32_t instanceId, int32_t kind, int32_t value);
int ZS_GetChoiceCount(uint32_t instanceId, int32_t kind, int32_t* count);
int ZS_GetChoiceString(uint32_t instanceId, int32_t kind, int32_t index, char* text,
                       uint16_t* value);
int ZS_GetScannerCapInfo(uint32_t instanceId, ZS_CAPINFO_S* info);

/* A scan: ZS_BeginScan sets the source up and fills info; ZS_ScanOneStrip
   reads the next rows into buffer at info->bytesPerRow apart (as many whole
   rows as bufferSize holds; bytes between rows are left as they are) and
   answers ZS_ENDOFDATA with the last ones; ZS_EndScan ends the scan. */
int ZS_BeginScan(uint32_t instanceId, ZS_SETUP_S* setup, ZS_SCANINFO_S* info);
int ZS_ScanOneStrip(uint32_t instanceId, ZS_SCANINFO_S* info, uint8_t* buffer, uint32_t bufferSize);
int ZS_EndScan(uint32_t instanceId, ZS_SCANINFO_S* info);

/* Truth values. ZS_IsValidContrast with setting 0 is always 0. */
int ZS_IsValidResolution(uint32_t instanceId, int32_t dpi);
int ZS_IsValidBrightness(uint32_t instanceId, int32_t setting, int32_t value);
int ZS_IsValidContrast(uint32_t instanceId, int32_t setting, int32_t value);
int ZS_IsValidColorType(uint32_t instanceId, int32_t colortype);
int ZS_IsValidScanType(uint32_t instanceId, int32_t scanType);
int ZS_CanTwoPassScan(uint32_t instanceId);
int ZS_HasSheetInADF(uint32_t instanceId);

/* The source's text for its last error (at most ZS_ERRORTEXT_MAX characters
   with the terminator). TWAIN keeps none: ZS_ERR_NODRIVERS, nothing
   written. */
int ZS_GetLastError(uint32_t instanceId, char* text);
/* Offers a message of the caller's queue to the source; non-zero when it was
   the source's (the caller then neither translates nor dispatches it). */
int ZS_ProcessScannerMessage(uint32_t instanceId, const WIN_TYPE(MSG) * message);
/* The scanner's identification into buffer (with its terminator) when it
   fits bufferSize: 1; else 0. *length gets its length. */
int ZS_GetScannerID(uint32_t instanceId, char* buffer, uint32_t bufferSize, uint32_t* length);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
