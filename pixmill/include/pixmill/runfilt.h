/* Run filters: keep or fill the runs of set pixels (or the gaps between
   them) of the rows or columns of a bilevel image by their length. */
#ifndef PIXMILL_RUNFILT_H
#define PIXMILL_RUNFILT_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Polarity: measure runs of set pixels and keep the selected ones, or
   measure gaps and set everything but the selected gaps. */
enum { PXM_FILTER_GAPS = 0, PXM_FILTER_RUNS = 1 };
/* Edge rule: the polarity itself counts runs or gaps that reach a line end
   as unbounded there; PXM_EDGES_MEASURED measures them as they lie. */
enum { PXM_EDGES_MEASURED = -1 };
/* Selection: lengths in [minimum, maximum], or below the minimum or above
   the maximum; any other value selects nothing. */
enum { PXM_SELECT_WITHIN = 0, PXM_SELECT_BEYOND = 1 };
/* Buffers a filter holds: for columns, rows, or both. */
enum { PXM_RUNFILTER_COLUMNS = 0, PXM_RUNFILTER_ROWS = 1, PXM_RUNFILTER_BOTH = 2 };

/* Working buffers for filtering images of one size; from allocator set 0,
   owned by the caller from pxmCreateRunFilter to pxmFreeRunFilter. */
typedef struct PxmRunFilter {
    int32_t* runBuffer;     /* start/end pairs of one line */
    uint32_t runBufferSize; /* bytes */
    uint32_t* columnBuffer; /* 96 rows of columnRowBytes; null for rows only */
    int32_t columnBufferSize;
    uint32_t columnRowBytes;
} PxmRunFilter;

/* Buffer sizes for an image of the given full width and height (border
   included) and a PXM_RUNFILTER mode. PXM_OK; PXM_ERR_BAD_ARG bad mode or
   size; PXM_ERR_NO_MEMORY sizes beyond the field types. */
PxmError pxmRunFilterSizes(int32_t fullWidth, int32_t fullHeight, int32_t mode, uint32_t* runBytes,
                           uint32_t* columnRowBytes, int32_t* columnBytes);

/* A filter for images no larger than image (bilevel, one plane, border 32),
   freed with pxmFreeRunFilter through the same context. PXM_OK;
   PXM_ERR_NULL_POINTER null out; PXM_ERR_BAD_ARG bad mode;
   PXM_ERR_NO_MEMORY; validator codes. */
PxmError pxmCreateRunFilter(PxmContext* ctx, const pixr* image, int32_t mode, PxmRunFilter** out);
/* Frees the buffers and the record and clears *filter; PXM_ERR_BAD_ARG
   without a filter. */
PxmError pxmFreeRunFilter(PxmContext* ctx, PxmRunFilter** filter);

/* Filters the rows (columns) of source. PXM_FILTER_RUNS measures runs of
   set pixels and keeps the selected ones; any other polarity measures gaps
   and sets everything of a line but the selected gaps. With the edge rule
   equal to the polarity, runs or gaps reaching a line end count as
   unbounded there (PXM_EDGES_MEASURED: as they lie). Selection by
   PXM_SELECT_WITHIN or PXM_SELECT_BEYOND. *out: null = a new output (clear
   for runs, set for gaps), which the caller owns; an existing image of the
   source's size (within the output protocol) is added to (runs) or has the
   selected gaps cleared; source itself = in place; another record over the
   source's pixels is refused (PXM_ERR_BAD_ARG). filter: null = a temporary
   one; else one made for lines at least as long (PXM_ERR_SIZE_DIFFERS
   otherwise). PXM_OK or the codes of validation, output preparation and the
   cores (PXM_ERR_CANCELLED when the column filter is stopped by the
   progress poll, the output partly filtered), all reported. */
PxmError pxmRunFilterRows(PxmContext* ctx, PxmRunFilter* filter, pixr* source, int32_t polarity,
                          int32_t edgeRule, int32_t minimum, int32_t maximum, int32_t selection,
                          pixr** out);
PxmError pxmRunFilterColumns(PxmContext* ctx, PxmRunFilter* filter, pixr* source, int32_t polarity,
                             int32_t edgeRule, int32_t minimum, int32_t maximum, int32_t selection,
                             pixr** out);

/* Cores on bordered buffers (full sizes include the border; dst == src is
   in place). A null run buffer (column buffer) is taken from the C heap for
   the call. Row core: PXM_OK; PXM_ERR_BAD_ARG null source or destination,
   full sizes below 64; PXM_ERR_NO_MEMORY; PXM_ERR_LIST_FULL when the run
   buffer cannot hold a row's runs (filtering ends there). Column core: the
   same, PXM_ERR_BAD_ARG also for a column buffer with rows too short, and
   the codes of the quarter turns (PXM_ERR_CANCELLED when stopped). */
PxmError pxmRunFilterRowsCore(int32_t* runBuffer, uint32_t runBufferSize, const uint32_t* src,
                              int32_t fullWidth, int32_t fullHeight, int32_t srcStride,
                              int32_t dstStride, int32_t polarity, int32_t edgeRule,
                              int32_t minimum, int32_t maximum, int32_t selection, uint32_t* dst);
PxmError pxmRunFilterColumnsCore(int32_t* runBuffer, uint32_t runBufferSize, uint32_t* columnBuffer,
                                 uint32_t columnRowBytes, const uint32_t* src, int32_t fullWidth,
                                 int32_t fullHeight, int32_t srcStride, int32_t dstStride,
                                 int32_t polarity, int32_t edgeRule, int32_t minimum,
                                 int32_t maximum, int32_t selection, uint32_t* dst);

#ifdef __cplusplus
}
#endif

#endif
