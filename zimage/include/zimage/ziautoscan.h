/* Autoscan sessions: a page analysed while it is scanned, pass by pass.
   ZI_AutoscanStart opens a session (one pass, or two when both second-pass
   resolutions are given); each pass is ZI_TaskPutStart, its lines through
   ZI_Put, ZI_TaskPutFinish and ZI_AutoscanPassComplete (after the first of
   two passes: the area to scan next, empty for a page without text). Then
   ZI_GetResultBufSize and ZI_GetResultBuf hand the page out once as a
   ZI_PlacedImageList of new images of the instance (the caller ends
   them), and ZI_AutoscanFinish ends the session and whatever of the page
   was not handed out. After a list was handed out (or its making failed)
   the session's other operations answer -993. The session-only exports
   take only session handles (-995 otherwise); ZI_TaskPutStart and
   ZI_TaskPutFinish keep -993 for other streams and ZI_AutoscanFinish ends
   any stream. */
#ifndef ZIMAGE_ZIAUTOSCAN_H
#define ZIMAGE_ZIAUTOSCAN_H

#include <zimage/zisegment.h>
#include <zimage/zistream.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The session's parameter block: fifteen 32-bit words. */
typedef struct ZI_AutoscanParams {
    uint32_t size; /* 60 */
    uint32_t width;
    uint32_t height;
    uint32_t xDpi;
    uint32_t yDpi;
    ZI_ImageType type; /* 0, 1, 2 or 5 */
    uint32_t secondXDpi; /* both 0 for one pass */
    uint32_t secondYDpi;
    ZI_ImageType secondType;
    uint32_t mode; /* 1, 2 or 3 */
    uint32_t textXDpi;
    uint32_t textYDpi;
    uint32_t pictureXDpi;
    uint32_t pictureYDpi;
    uint32_t options; /* ZI_AUTOSCAN_ bits */
} ZI_AutoscanParams;

enum { ZI_AUTOSCAN_MODE_PAGE = 1 };

enum {
    ZI_AUTOSCAN_ORIENT = 1,
    ZI_AUTOSCAN_DESKEW = 2,
    ZI_AUTOSCAN_CROP = 4,
    ZI_AUTOSCAN_ENHANCE = 8,
    ZI_AUTOSCAN_MOIRE = 16,
    ZI_AUTOSCAN_REMOVE_SHADING = 32,
    ZI_AUTOSCAN_REMOVE_LINES = 64,
    ZI_AUTOSCAN_DESPECKLE = 128,
    ZI_AUTOSCAN_ADAPTIVE = 256
};

/* preview 0 or an image with pixels of the instance (-997); params and
   session not null (-999). */
ZI_Result ZI_AutoscanStart(ZI_Handle instance, const ZI_AutoscanParams* params, ZI_Handle preview,
                           ZI_Handle* session);
/* Starts a pass; the two last words are not read. */
ZI_Result ZI_TaskPutStart(ZI_Handle session, ZI_StreamFlags flags, uint32_t bytesPerLine,
                          uint32_t word1, uint32_t word2);
ZI_Result ZI_TaskPutFinish(ZI_Handle session);
/* Ends a pass; after the first of two passes the area of the second. */
ZI_Result ZI_AutoscanPassComplete(ZI_Handle session, ZI_Rect* area);
/* The bytes of the result list (null size: -999), and the list (a
   ZI_PlacedImageList) into a buffer of that size: -999 when no size was
   asked, or for a null buffer; bottom-up lines give the images turned
   back upright and their places mirrored. */
ZI_Result ZI_GetResultBufSize(ZI_Handle session, uint32_t* size);
ZI_Result ZI_GetResultBuf(ZI_Handle session, void* buffer);
/* Ends the session (or any stream). Always 0 once the handle is known;
   -995. */
ZI_Result ZI_AutoscanFinish(ZI_Handle session);

#ifdef __cplusplus
}
#endif

#endif
