// Segmentation operations run through the page-operation dispatch: a page
// segmented along given rectangles, and segments merged into one.
#ifndef ZPAGE_ZPSEGMENTOPS_H
#define ZPAGE_ZPSEGMENTOPS_H

#include <zimage/zimage.h>
#include <zpage/zprecords.h>

#include <cstdint>

class CPage;
class CPageManager;
class CSegment;

// v from a grid of `from` dpi onto one of `to` dpi, rounded to nearest.
int32_t ZpOnGrid(int64_t v, int64_t to, int64_t from);
// Moves every segment after the first from a page grid of (fromX, fromY)
// dpi onto segment 1's grid, kept inside segment 1 where rounding alone
// would push it out; a segment another page holds too is replaced by a
// copy sharing its image.
void ZpRegridSegments(CPageManager& manager, CPage& page, int32_t fromX, int32_t fromY);
// Replaces segment 1 of the target by the base of an image-module split of
// source's image and appends the pictures, taking over the list's images
// (the split image shared with source) and freeing the list. corners: the
// pictures' places from the segment list split along, or null for the
// placed entries' own. On failure the images not taken over are ended.
void ZpTakeSplit(CPageManager& manager, CPage& target, CSegment& source,
                 ZI_PlacedImageList* placed, const ZI_SegmentList* corners);
// Candidate picture rectangles of segment 1, kept by the page (the list
// held before is freed) until ZpFreeRectList.
void ZpFindSegments(CPageManager& manager, CPage& page, ZP_RECTLIST_S** out);
// A page without a kept list raises 4.
void ZpFreeRectList(CPage& page);
void ZpSegmentAlong(CPageManager& manager, CPage& page, const ZP_RECTLIST_S* rects,
                    int32_t textXDpi, int32_t textYDpi, int32_t pictureXDpi,
                    int32_t pictureYDpi, CPage* result);
// Merges the listed segments (numbers from 1, the first 1; null: all) into
// one new first segment of the record; the others merged are removed.
void ZpMergeSegments(CPageManager& manager, CPage& page, const ZP_SEGINFO_S& info,
                     int32_t options, const ZP_HANDLELIST_S* list, CPage* result);

#endif
