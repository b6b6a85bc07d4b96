/* The file-format module: documents over the caller's stream, read and
   written page by page and strip by strip.

   Order of calls on a document: AddPageStart, then per image AddImage or
   AddMaskImage, ImageWriteStart, ImageWriteStrip..., ImageWriteFinish, then
   AddPageFinish. Reading: SetPage, then per image ImageReadStart,
   ImageReadStrip..., ImageReadFinish. One stream at a time; SetPage, CopyPage
   and annotation calls only while no page or stream is open. Anything else
   gives ZF_E_STATE. Handles are serial numbers from 1, never reused.

   Progress: a long call reports through the instance's progress function.
   From inside that function, a call on a document the running call works
   on, closing it, ending the instance or changing its limits gives
   ZF_E_STATE; other documents can be used. The module's lock makes one call
   at a time of any thread. */
#ifndef ZFILE_ZFILE_H
#define ZFILE_ZFILE_H

#include <zfile/zfrecords.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Instances. version must be 1. EndInstance frees the instance's open
   documents without calling their tokens. */
int32_t ZF_InitInstance(int32_t version, int32_t* instance);
int32_t ZF_SetProgressFunc(int32_t instance, ZF_PROGRESSFUNC progress);
int32_t ZF_EndInstance(int32_t instance);

/* Documents. Create starts an empty document of `format` on the stream (DCX
   writes its header at once). OpenRead sniffs the format from the content.
   OpenWrite sniffs a non-empty stream (any readable format opens) and
   creates *format on an empty one; *format is set to the document's format.
   Close drops an unfinished page; it fails only when a final write fails,
   and the document then stays open. */
int32_t ZF_CreateDocument(int32_t instance, int32_t* document, int32_t format,
                          const ZF_TOKEN_S* token);
int32_t ZF_OpenDocumentRead(int32_t instance, int32_t* document, const ZF_TOKEN_S* token,
                            int32_t* format);
int32_t ZF_OpenDocumentWrite(int32_t instance, int32_t* document, const ZF_TOKEN_S* token,
                             int32_t* format);
int32_t ZF_CloseDocument(int32_t instance, int32_t document);

/* Information. SetPage answers ZF_NO_ANNOTATIONS for pages without
   annotations; GetSupportInfo needs no instance. GetImageInfo reports rows
   per strip R = max(1, min(rowBytes * height, 32768) / rowBytes) of the
   packed rows, never a resolution 0, and the grey ramp as the palette of
   the grey types. */
int32_t ZF_GetDocInfo(int32_t instance, int32_t document, ZF_DOCINFO_S* info);
int32_t ZF_GetSupportInfo(int32_t format, ZF_SUPPORTINFO_S* info);
int32_t ZF_SetPage(int32_t instance, int32_t document, int32_t page);
int32_t ZF_GetPageInfo(int32_t instance, int32_t document, ZF_PAGEINFO_S* info);
int32_t ZF_GetImageInfo(int32_t instance, int32_t document, int32_t image, ZF_IMAGEINFO_S* info);

/* Writing a page. AddPageStart drops an unfinished page; a single-page
   format that holds a page answers ZF_E_FULL. The first image of a page gets
   role 0, further ones role 1, masks role 2 (formats with ZF_SUPPORT_IMAGES
   only). ImageWriteStart normalises *compression and *quality to what the
   format uses. Strips are packed rows rowBytes apart, top row first, or
   bottom row first for ZF_SUPPORT_BOTTOMUP formats. After a failure
   ImageWriteFinish is still accepted and drops the image. */
int32_t ZF_AddPageStart(int32_t instance, int32_t document, int32_t flags);
int32_t ZF_AddImage(int32_t instance, int32_t document, const ZF_IMAGEINFO_S* info, int32_t* image);
int32_t ZF_AddMaskImage(int32_t instance, int32_t document, int32_t base,
                        const ZF_IMAGEINFO_S* info, int32_t* image);
int32_t ZF_ImageWriteStart(int32_t instance, int32_t document, int32_t image, int32_t flags,
                           int32_t rowBytes, int32_t* compression, int32_t* quality);
int32_t ZF_ImageWriteStrip(int32_t instance, int32_t document, int32_t rows, const void* buffer);
int32_t ZF_ImageWriteFinish(int32_t instance, int32_t document);
int32_t ZF_AddPageFinish(int32_t instance, int32_t document);

/* Reading an image of the current page. flags: ZF_STREAM_MASK for a mask
   image, ZF_STREAM_BOTTOMUP exactly for ZF_SUPPORT_BOTTOMUP formats.
   ReadStrip fills exactly rows * rowBytes bytes, padding zeroed. */
int32_t ZF_ImageReadStart(int32_t instance, int32_t document, int32_t image, int32_t flags,
                          int32_t rowBytes);
int32_t ZF_ImageReadStrip(int32_t instance, int32_t document, int32_t rows, void* buffer);
int32_t ZF_ImageReadFinish(int32_t instance, int32_t document);

/* Copies page sourcePage of source to the end of target (targetPage = its
   page count + 1). */
int32_t ZF_CopyPage(int32_t instance, int32_t source, int32_t target, int32_t sourcePage,
                    int32_t targetPage);

/* Annotations of the current page, the reference page and the author
   (formats with annotations only). */
int32_t ZF_GetAnnotInfo(int32_t instance, int32_t document, int32_t annotation,
                        ZF_ANNOTINFO_S* info);
int32_t ZF_GetAnnotData(int32_t instance, int32_t document, int32_t annotation, void* buffer);
int32_t ZF_AddAnnotation(int32_t instance, int32_t document, const ZF_ANNOTINFO_S* info,
                         const void* data, int32_t value);
int32_t ZF_DeleteAnnotation(int32_t instance, int32_t document, int32_t annotation);
int32_t ZF_SetReferencePage(int32_t instance, int32_t document, int32_t page);
int32_t ZF_SetAuthor(int32_t instance, int32_t document, const char* author);

#ifdef __cplusplus
}
#endif

#endif
