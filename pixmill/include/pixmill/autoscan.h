/* Automatic scan analysis: a page taken strip by strip while the scanner
   runs, built into a bilevel text layer (grey strips through the strip
   binarizer) and a grey or colour picture layer, then analysed when a
   pass ends: pictures found and cleared out of the text layer, pages
   without text cut and straightened, and the page description built.

   A scan is one pass (pxmAutoscanStart, strips through pxmAutoscanPutStrip)
   or two: a first pass over the whole page at a low resolution, kept whole
   as the picture layer (pxmAutoscanStartTwoPass, pxmAutoscanPutPreviewStrip),
   and a second pass over the page's content area into the text layer
   (pxmAutoscanPutAreaStrip). Strips are as many rows as the start announces
   (the last one may be shorter) and stay the caller's.

   Resolutions are 16.16 dots per inch. Every entry takes the context first,
   reports each failure (source file "autoscan") and returns 0 or a library
   error number; errors of the operations called pass through unchanged.
   The stage number of the state says which step runs (PXM_STAGE_*): the
   image module's progress reports follow it.

   Ownership: the state owns its layers, the picture region images and
   masks and a binarization run under way until pxmAutoscanGetPage hands
   the layers and regions to a page description; from then on they are
   the caller's (through that description) and pxmAutoscanDestroy frees
   only the state's own records (and a picture layer the description does
   not hold). The preview image stays the caller's. */
#ifndef PIXMILL_AUTOSCAN_H
#define PIXMILL_AUTOSCAN_H

#include <pixmill/binarize.h>
#include <pixmill/halftone.h>
#include <pixmill/page.h>
#include <pixmill/pixr.h>
#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PXM_ERR_PREVIEW_FORMAT = 106, /* a depth or plane pair the preview drawing does not take */
    PXM_ERR_PLANE_COUNT = 110,  /* enhancement of an image of other than one or three planes */
    PXM_ERR_RESOLUTION = 7003,  /* a resolution below 1 dpi */
    PXM_ERR_STRIP_WIDTH = 7005, /* a strip not as wide as the page or the text layer */
    PXM_ERR_STRIP_ROWS = 7006   /* a strip running past the page or the text layer */
};

/* Analysis flags. */
enum {
    PXM_AUTOSCAN_ORIENT = 1,          /* detect a page turned by a quarter and turn it back */
    PXM_AUTOSCAN_DESKEW = 2,          /* detect the skew and straighten */
    PXM_AUTOSCAN_CROP = 8,            /* cut to the content */
    PXM_AUTOSCAN_ENHANCE = 16,        /* enhance the pictures */
    PXM_AUTOSCAN_MOIRE = 32,          /* passed on, no effect */
    PXM_AUTOSCAN_REMOVE_SHADING = 64, /* remove shading from the text layer */
    PXM_AUTOSCAN_REMOVE_LINES = 128,  /* remove lines from the text layer */
    PXM_AUTOSCAN_DESPECKLE = 256,     /* remove specks of bilevel strips and in the binarizer */
    PXM_AUTOSCAN_ADAPTIVE = 16384     /* binarize with the adaptive binarizer */
};

/* Stage numbers. */
enum {
    PXM_STAGE_SETUP = 0,
    PXM_STAGE_STRIPS = 2,
    PXM_STAGE_FIRST_PASS_DONE = 3,
    PXM_STAGE_ORIENTATION = 4,
    PXM_STAGE_TURN = 5,
    PXM_STAGE_SKEW = 6,
    PXM_STAGE_ROTATE = 7,
    PXM_STAGE_CONTENT_AREA = 8,
    PXM_STAGE_CUT = 9,
    PXM_STAGE_ENHANCE_PLAN = 10,
    PXM_STAGE_ENHANCE_APPLY = 11,
    PXM_STAGE_SHADING = 13,
    PXM_STAGE_LINES = 14,
    PXM_STAGE_BINARIZE_FIRST_PASS = 16,
    PXM_STAGE_PICTURE_SEARCH = 17,
    PXM_STAGE_PICTURE_IMAGES = 18,
    PXM_STAGE_TEXT_CHECK = 19,
    PXM_STAGE_PAGE = 20,
    PXM_STAGE_PAGE_RECT = 21,
    PXM_STAGE_PAGE_CORNERS = 22,
    PXM_STAGE_PAGE_CUT = 23,
    PXM_STAGE_PAGE_ROTATE = 24,
    PXM_STAGE_CLEAR_PICTURES = 25
};

/* The analysis state; made by a start, released by pxmAutoscanDestroy. */
typedef struct PxmAutoscan {
    int32_t pageWidth, pageHeight; /* pixels of the first (or only) pass */
    uint32_t xRes, yRes;           /* of the first (or only) pass */
    int32_t depth;                 /* of the first (or only) pass: 1, 4 or 8 */
    int32_t textWidth, textHeight; /* two-pass: the text layer, set when the first pass ends */
    int32_t secondDepth;           /* two-pass: depth of the second pass */
    int32_t mode;                  /* the caller's; not read */
    uint32_t flags;                /* PXM_AUTOSCAN_* */
    pixr* text;                    /* bilevel text layer */
    uint32_t textXRes, textYRes;
    float textXScale, textYScale; /* text resolution / scan (or second-pass) resolution */
    PxmRect finalCrop;            /* starts as the whole page */
    pixr* picture;                /* grey or colour picture layer; two-pass: the first pass */
    float pictureXScale, pictureYScale; /* picture resolution / scan resolution */
    uint32_t pictureXRes, pictureYRes;
    int32_t rowsReceived;     /* rows of the current pass taken */
    int32_t pictureRow;       /* next picture layer row */
    float pictureRowsExact;   /* the sum of the strips' unrounded scaled heights */
    int32_t textRow;          /* next text layer row (bilevel strips) */
    int32_t orientation;      /* 0 or 90 */
    float skew;               /* radians */
    PxmRect earlyCrop;        /* content area before deskew; starts as the whole page */
    PxmPictureComponent* regions; /* picture region images {x, y, image} */
    PxmPictureComponent* masks;   /* their masks {x, y, bilevel mask} */
    int32_t regionCount;
    PxmBinarizer* binarizer;             /* the text layer's run, or none */
    PxmAdaptiveBinarizer* adaptive;      /* the same under PXM_AUTOSCAN_ADAPTIVE */
    int32_t stage;                       /* PXM_STAGE_* */
    pixr* preview;                       /* the caller's, or none */
    int32_t handedOut; /* a page description holds the layers and regions */
} PxmAutoscan;

/* Starts a two-pass analysis: the first pass (depth 4 or 8, else
   PXM_ERR_DEPTH_NOT_ALLOWED) at width x height and xRes x yRes is kept
   whole as the picture layer (planeCount, colorModel, attribute as
   pxmCreateImageEx takes them) and drawn into the preview, which must be
   8-bit with one or three planes and border 32 (validator codes).
   *stripRows receives 64. PXM_ERR_NULL_POINTER null out pointers or *out
   already holding a state; PXM_ERR_RESOLUTION any resolution below 1 dpi;
   PXM_ERR_NO_MEMORY; on failure no state is handed out. */
PxmError pxmAutoscanStartTwoPass(PxmContext* ctx, int32_t width, int32_t height, uint32_t xRes,
                                 uint32_t yRes, int32_t depth, int32_t mode, uint32_t textXRes,
                                 uint32_t textYRes, uint32_t pictureXRes, uint32_t pictureYRes,
                                 int32_t planeCount, uint32_t colorModel, uint32_t attribute,
                                 uint32_t flags, pixr* preview, PxmAutoscan** out,
                                 int32_t* stripRows);
/* Starts a one-pass analysis of depth 1, 4 or 8: a text layer at the text
   resolutions and, for grey and colour scans, a binarization run into it
   and a picture layer at the picture resolutions. The four reserved words
   are not read. *stripRows: 64 (128 adaptive) scan rows per text layer
   strip, trunc(K / text y scale + 0.5). Results as the two-pass start; the
   preview is not checked. */
PxmError pxmAutoscanStart(PxmContext* ctx, int32_t width, int32_t height, uint32_t xRes,
                          uint32_t yRes, int32_t depth, int32_t mode, uint32_t textXRes,
                          uint32_t textYRes, uint32_t pictureXRes, uint32_t pictureYRes,
                          int32_t planeCount, uint32_t colorModel, uint32_t attribute,
                          uint32_t reserved0, uint32_t reserved1, uint32_t reserved2,
                          uint32_t reserved3, uint32_t flags, pixr* preview, PxmAutoscan** out,
                          int32_t* stripRows);

/* Strip intake. Each refuses a null state or strip (PXM_ERR_NULL_POINTER),
   a strip of another width (PXM_ERR_STRIP_WIDTH) and one that runs past
   the page or the text layer (PXM_ERR_STRIP_ROWS), except the grey strips
   of a second pass, which the binarization run checks (PXM_ERR_STRIP); a
   refused or failed strip leaves the rows of earlier strips in place. A
   stop answered by the progress poll ends a strip with the stop's result. */
/* First pass of a two-pass scan: the strip is copied into the picture
   layer. */
PxmError pxmAutoscanPutPreviewStrip(PxmContext* ctx, PxmAutoscan* state, pixr* strip);
/* Second pass: a strip of the second-pass depth (one plane, border 32,
   attribute 0: validator codes) into the text layer, bilevel strips
   copied (after speck removal with PXM_AUTOSCAN_DESPECKLE), grey strips
   through the binarization run, whose own checks hold for them. */
PxmError pxmAutoscanPutAreaStrip(PxmContext* ctx, PxmAutoscan* state, pixr* strip);
/* One-pass scan: the strip is scaled into the picture layer (grey and
   colour scans) and into the text layer, bilevel strips copied, grey
   strips through the binarization run. */
PxmError pxmAutoscanPutStrip(PxmContext* ctx, PxmAutoscan* state, pixr* strip);

/* Draws the image into the preview, scaled to fit with its aspect ratio
   (the rest of the preview set), at the preview's depth and into each of
   its planes. Nothing without a preview (or for an empty image).
   PXM_ERR_PREVIEW_FORMAT for a depth or plane pair it does not convert. */
PxmError pxmAutoscanUpdatePreview(PxmContext* ctx, PxmAutoscan* state, pixr* image);

PxmError pxmAutoscanGetStage(PxmContext* ctx, const PxmAutoscan* state, int32_t* stage);
/* Releases the state (see Ownership above) and clears *state.
   PXM_ERR_NULL_POINTER for a null pointer or state. */
PxmError pxmAutoscanDestroy(PxmContext* ctx, PxmAutoscan** state);

/* Pass ends. Each runs the steps its flags ask for, setting the stage as
   it goes, and draws each result into the preview; a failing step ends it
   with that step's error, temporary images released, the layers as far
   as they got. PXM_ERR_NULL_POINTER for a null state or a layer missing. */
/* First pass of two: the page is binarized (enlarged 2 at 75 dpi and
   below, 3/2 up to 100 dpi), checked for text, cut, turned, straightened
   and cut to its content as asked, and its pictures found. Then the text
   layer of the second pass is made (secondDepth 1, 4 or 8, else
   PXM_ERR_DEPTH_NOT_ALLOWED; grey passes through a binarization run) and
   *area receives the area to scan at the second resolutions (16.16): the
   content area (found before any turn when that search ran) or the whole
   page; *stripRows 64. A page without text is processed as a picture page:
   no area, *stripRows 0. *area must be null (PXM_ERR_OUTPUT_SET). */
PxmError pxmAutoscanEndPreviewPass(PxmContext* ctx, PxmAutoscan* state, uint32_t secondXRes,
                                   uint32_t secondYRes, int32_t secondDepth, PxmRect** area,
                                   int32_t* stripRows);
/* Second pass: the text layer finished, turned and straightened as the
   first pass found, pictures cleared out of it, cleaned up. */
PxmError pxmAutoscanEndAreaPass(PxmContext* ctx, PxmAutoscan* state);
/* A single pass: the text layer finished and checked for text (none: the
   page is processed as a picture page, a grey text layer dropped), both
   layers cut, turned and straightened as asked, pictures found and
   cleared out of the text layer, cleaned up. */
PxmError pxmAutoscanEndPass(PxmContext* ctx, PxmAutoscan* state);
/* Orientation found on *text (kept in the state); 90 turns both images. */
PxmError pxmAutoscanOrient(PxmContext* ctx, PxmAutoscan* state, pixr** picture, pixr** text);
/* Orientation 90 turns *image by 270 degrees clockwise (in place through a
   scratch when allowed and the image has more than 256 rows, else into a
   new image that replaces it); 0 and a null image do nothing. */
PxmError pxmAutoscanTurn(PxmContext* ctx, int32_t orientation, int32_t inPlace, pixr** image);
/* Turns *image by angle (radians): bilevel by shears in place; grey or
   colour in place up to 0.12, beyond into a new image that replaces it, by
   grey rotation when allowed, else by shears. A null image does nothing. */
PxmError pxmAutoscanRotate(PxmContext* ctx, float angle, int32_t allowGrey, pixr** image);
/* Shading and line removal of the text layer, as the flags ask. */
PxmError pxmAutoscanCleanUp(PxmContext* ctx, PxmAutoscan* state);
/* Cuts image (null: nothing) to rect scaled by the factors (truncated) and
   clipped to it. */
PxmError pxmAutoscanCutScaled(PxmContext* ctx, const PxmRect* rect, float xFactor, float yFactor,
                              pixr* image);

/* Pictures and pages without text. */
/* Picture regions of the picture layer: components found at the layer's
   threshold, each cut out as a grey or colour image (the first takes the
   layer itself, which the state then no longer holds), positions scaled
   by the cosine of a kept skew between 0.069813 and 0.12 radians either
   way; enhanced under PXM_AUTOSCAN_ENHANCE (PXM_ERR_PLANE_COUNT for other
   than one or three planes). */
PxmError pxmAutoscanFindPictures(PxmContext* ctx, PxmAutoscan* state);
/* Clears the picture regions, scaled to the text resolution, out of the
   text layer. */
PxmError pxmAutoscanMaskPictures(PxmContext* ctx, PxmAutoscan* state);
/* A page without text lines (the text layer of a bilevel scan, else the
   picture layer): without PXM_AUTOSCAN_DESKEW cut to the page rectangle;
   with it the page corners are found and the page straightened (and with
   PXM_AUTOSCAN_CROP cut to them); then enhanced under
   PXM_AUTOSCAN_ENHANCE, except a bilevel page, which drops the flag. */
PxmError pxmAutoscanProcessPicturePage(PxmContext* ctx, PxmAutoscan* state);
/* A new page description of the layers: the text layer (kind text, at the
   front) and the picture regions (kind picture, with their masks), or the
   picture layer alone when there is no text layer. The caller destroys it
   with pxmPageDestroy; *page must be given. */
PxmError pxmAutoscanGetPage(PxmContext* ctx, PxmAutoscan* state, PxmPageNode** page);

#ifdef __cplusplus
}
#endif

#endif
