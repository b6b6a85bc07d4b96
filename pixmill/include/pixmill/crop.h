/* Page area, content area and point lists. The page area is the
   quadrilateral of a scanned sheet inside an image of depth 1, 4 or 8: its
   four edges are sampled, a straight line fitted to each, edges that fit
   badly replaced by the search area's sides, and the corners are where the
   lines meet. The content area is the bounding rectangle of the marks of a
   bilevel page, found on a map reduced by 4, 8 or 16. */
#ifndef PIXMILL_CROP_H
#define PIXMILL_CROP_H

#include <pixmill/pixr.h>
#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A list of points; made and freed through the context's record set. */
typedef struct PxmPointList {
    struct PxmPointList* next; /* a new list points at itself in both */
    struct PxmPointList* previous;
    int32_t capacity;
    int32_t* x; /* capacity values each */
    int32_t* y;
} PxmPointList;

/* PXM_ERR_NULL_POINTER for a capacity of 0 or below or a null out;
   PXM_ERR_NO_MEMORY (nothing handed out). */
PxmError pxmCreatePointList(PxmContext* ctx, int32_t capacity, PxmPointList** out);
/* Frees the list and clears *list. PXM_ERR_BAD_ARG when there is no list. */
PxmError pxmFreePointList(PxmContext* ctx, PxmPointList** list);

/* The four page corners into points 0-3 of list (top left, top right,
   bottom left, bottom right; image coordinates). image: depth 1, 4 or 8,
   one or three planes (the primary plane is measured), border 32,
   attribute 0. area: inside the image, or null for the whole image.
   *fitError: the sum of the four edges' fit residuals; *angle: the slope
   of the best-fitting edge in radians (0 when none fitted). Results:
   PXM_ERR_NULL_POINTER (image, outputs or list); PXM_ERR_BAD_ARG list
   capacity below 4; PXM_ERR_RECT_OUTSIDE area not inside the image;
   validator codes (PXM_ERR_ATTRIBUTE for a non-zero attribute);
   PXM_ERR_NO_MEMORY; PXM_ERR_NOT_FOUND two lines that meet nowhere. */
PxmError pxmFindPageCorners(PxmContext* ctx, const pixr* image, const PxmRect* area,
                            double* fitError, double* angle, PxmPointList* list);
/* The bounding rectangle of the four page corners into rect's x, y, width
   and height. Results as pxmFindPageCorners. */
PxmError pxmFindPageRect(PxmContext* ctx, const pixr* image, const PxmRect* area, double* fitError,
                         PxmRect* rect);
/* The content rectangle of a bilevel page (one plane, border 32, attribute
   0) inside area (null: the whole image), grown by margin pixels and not
   clipped to the image. edges non-zero ignores marks connected to the
   image's frame (scanner shadows). Results: PXM_ERR_BLANK_PAGE when
   nothing is found (rect untouched); PXM_ERR_NULL_POINTER;
   PXM_ERR_RECT_OUTSIDE; validator codes; the codes of the reduction and
   the fill. */
PxmError pxmFindContentArea(PxmContext* ctx, const pixr* image, const PxmRect* area,
                            int32_t margin, int32_t edges, PxmRect* rect);

/* ---- The corner core (buffer coordinates: border included) ---- */

enum { PXM_CROP_COLUMNS = 32, PXM_CROP_ROWS = 40, PXM_CROP_POINTS = 40 };
/* Result of the core for a depth it does not take. */
enum { PXM_ERR_CROP_DEPTH = 106 };

typedef struct PxmCropPoint {
    int32_t x, y; /* -1: not found */
} PxmCropPoint;
/* Edge points, lists in the order top, left, bottom, right. */
typedef struct PxmCropEdges {
    PxmCropPoint side[4][PXM_CROP_POINTS];
} PxmCropEdges;
enum { PXM_CROP_TOP = 0, PXM_CROP_LEFT = 1, PXM_CROP_BOTTOM = 2, PXM_CROP_RIGHT = 3 };
/* a x + b y = c, with the fit's residual. */
typedef struct PxmCropLine {
    double a, b, c;
    double residual;
} PxmCropLine;

/* The region (x0, y0, w, h) of buffer (depth 1, 4 or 8, stride in bytes):
   corners TL, TR, BL, BR as eight values, written only on success. dpi has
   no effect. Results: PXM_OK; PXM_ERR_NO_MEMORY; PXM_ERR_CROP_DEPTH;
   PXM_ERR_BAD_ARG null buffer or an empty region; PXM_ERR_NOT_FOUND two
   lines that meet nowhere; the line fit's errors. Failures are reported
   (source file "cropprv"). */
PxmError pxmCropDetectCorners(PxmContext* ctx, const uint32_t* buffer, int32_t stride,
                              int32_t depth, int32_t x0, int32_t y0, int32_t w, int32_t h,
                              int32_t dpi, double* residualSum, double* skew, int32_t* tlx,
                              int32_t* tly, int32_t* trx, int32_t* try_, int32_t* blx,
                              int32_t* bly, int32_t* brx, int32_t* bry);
/* Samples 32 columns and 40 rows of the region for the four edges. */
PxmError pxmCropMeasureEdges(PxmContext* ctx, const uint32_t* buffer, int32_t stride,
                             int32_t depth, int32_t x0, int32_t y0, int32_t w, int32_t h,
                             PxmCropEdges* edges);
/* Fits the four lines and intersects them into corners[8]. */
PxmError pxmCropFitCorners(PxmContext* ctx, const uint32_t* buffer, int32_t stride, int32_t depth,
                           int32_t x0, int32_t y0, int32_t w, int32_t h, const PxmCropEdges* edges,
                           int32_t dpi, int32_t* corners, double* residualSum, double* skew);
/* Line through the first 32 points of a list (horizontal: y over x, b = 1;
   vertical: x over y, a = 1): the best of the windows of 60 percent of the
   points; residual 1e32 and the line (1, 1, 1) without a window. */
PxmError pxmCropFitHorizontalEdge(PxmContext* ctx, const PxmCropPoint* points, PxmCropLine* line,
                                  double* residual);
PxmError pxmCropFitVerticalEdge(PxmContext* ctx, const PxmCropPoint* points, PxmCropLine* line,
                                double* residual);
/* Copies the points with both coordinates found among the first n into
   first[] and second[] (x and y), in list order; *count their number. */
void pxmCropCompactPoints(const PxmCropPoint* points, int32_t n, int32_t* count, int32_t* first,
                          int32_t* second);

/* Depths 4 and 8: the edge profile of the region-relative column
   (direction 0, length h) or row (direction 1, length w) at position, into
   profile[length] (entries not computed are left as given). */
enum { PXM_CROP_COLUMN = 0, PXM_CROP_ROW = 1 };
PxmError pxmCropEdgeProfile(const uint32_t* buffer, int32_t stride, int32_t depth, int32_t x0,
                            int32_t y0, int32_t position, int32_t length, int32_t direction,
                            double* profile);
/* Index (from the scanned end, step +1 or -1) of the first profile entry
   above 30 past the guard of max(8, length / 100) entries, plus 4; -1. */
int32_t pxmCropFindProfileEdge(const double* profile, int32_t step, int32_t length);
/* Depth 1: distance from the start row (the row of rowStart; step +1 down,
   -1 up) of the first pixel of column x that differs from the start's, up
   to h - 1 rows; -1 when none. */
int32_t pxmCropScanBitColumn(const uint32_t* rowStart, int32_t stride, int32_t x, int32_t h,
                             int32_t step);
/* Depth 1: region-relative index of the first pixel of row (from x0
   forwards, step +1, or from x0 + w - 1 backwards, step -1) that differs
   from the start pixel; -1 when none within the region (a forward index
   of w or more and a backward index of 0 count as none). */
int32_t pxmCropScanBitRow(const uint32_t* row, int32_t x0, int32_t w, int32_t step);

/* Clear-pixel counterparts of pxmFindFirstSetPixel and pxmFindLastSetPixel
   (logicops.h): same arguments and results. */
PxmError pxmFindFirstClearPixel(const uint32_t* row, int32_t limit, int32_t start,
                                int32_t* position);
PxmError pxmFindLastClearPixel(const uint32_t* row, int32_t limit, int32_t start,
                               int32_t* position);

#ifdef __cplusplus
}
#endif

#endif
