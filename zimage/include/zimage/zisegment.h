/* Segments: a mixed page split into a bilevel page and picture images,
   and put back together. Lists are made from the instance's allocator and
   freed with ZI_MemFree; the mask images a segment list names belong to
   the caller until ZI_SegmentImage gives them to the picture images.
   Without text lines ZI_AutoSegmentsFind and ZI_AutoSegment answer 1
   (ZI_BLANK_PAGE) and hand out no list. */
#ifndef ZIMAGE_ZISEGMENT_H
#define ZIMAGE_ZISEGMENT_H

#include <zimage/ziimage.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One picture region of a page, in pixels of the page. */
typedef struct ZI_Segment {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
    ZI_Handle mask;     /* bilevel image of the region's size marking the picture, or 0 */
    uint32_t greyLevel; /* grey level the search chose for the page, or 0 */
} ZI_Segment;

/* count entries of entrySize (24) bytes follow the two words. */
typedef struct ZI_SegmentList {
    uint32_t count;
    uint32_t entrySize;
    ZI_Segment entries[1];
} ZI_SegmentList;

/* An image at a position in pixels of the list's first image. */
typedef struct ZI_PlacedImage {
    uint32_t x;
    uint32_t y;
    ZI_Handle image;
} ZI_PlacedImage;

/* count entries of entrySize (12) bytes follow the two words. */
typedef struct ZI_PlacedImageList {
    uint32_t count;
    uint32_t entrySize;
    ZI_PlacedImage entries[1];
} ZI_PlacedImageList;

/* Not for palette images (-996); null out pointers -999. */
ZI_Result ZI_AutoSegmentsFind(ZI_Handle instance, ZI_Handle image, ZI_SegmentList** segments);
/* Each resolution 0: -999, in argument order. */
ZI_Result ZI_AutoSegment(ZI_Handle instance, ZI_Handle image, uint32_t bilevelXDpi,
                         uint32_t bilevelYDpi, uint32_t pictureXDpi, uint32_t pictureYDpi,
                         ZI_PlacedImageList** placed);
/* The list: not null, at least one entry of 24 bytes (-999); every mask 0
   or an image of the instance (-997); every rectangle inside the image
   (-999); then the resolutions and the out pointer. */
ZI_Result ZI_SegmentImage(ZI_Handle instance, ZI_Handle image, const ZI_SegmentList* segments,
                          uint32_t bilevelXDpi, uint32_t bilevelYDpi, uint32_t pictureXDpi,
                          uint32_t pictureYDpi, ZI_PlacedImageList** placed);
/* The list: not null, at least one entry of 12 bytes (-999); every handle
   not 0 (-999) and naming an image (-997); every further entry inside the
   first entry's image (-999); a target not 0 names an image with pixels of
   the instance (-997). */
ZI_Result ZI_MergeSegments(ZI_Handle instance, const ZI_PlacedImageList* placed,
                           uint32_t destroyImages, ZI_Handle target, uint32_t options);

#ifdef __cplusplus
}
#endif

#endif
