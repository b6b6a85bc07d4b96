// Segmentation operations run through the page-operation dispatch: a page
// segmented along given rectangles, and segments merged into one.
#ifndef ZPAGE_ZPSEGMENTOPS_H
#define ZPAGE_ZPSEGMENTOPS_H

#include <zpage/zprecords.h>

#include <cstdint>

class CPage;
class CPageManager;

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
