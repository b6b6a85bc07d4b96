// Geometric page operations run through the page-operation dispatch: resize,
// change of resolution, rotation, crop to one segment and clearing of a
// region.
#ifndef ZPAGE_ZPGEOMETRY_H
#define ZPAGE_ZPGEOMETRY_H

#include <win/types.h>

#include <cstdint>

class CPage;
class CPageManager;

// Method 0 keeps the resolution; 1 and 2 lower it with the size.
void ZpResize(CPageManager& manager, CPage& page, int32_t width, int32_t height, int32_t method,
              CPage* result);
// Segment 0 or 1: every segment and the page grid; above 1: that segment.
void ZpChangeResolution(CPageManager& manager, CPage& page, int32_t segment, int32_t xDpi,
                        int32_t yDpi, CPage* result);
// Tenths of a degree, counter-clockwise.
void ZpRotate(CPageManager& manager, CPage& page, int32_t angle, CPage* result);
void ZpCropToSegment(CPageManager& manager, CPage& page, int32_t segment, CPage* result);
// Whites out the region (on the page grid); segments lying in it go, those
// sticking out on one side only are cut to that side.
void ZpClearRegion(CPageManager& manager, CPage& page, const win::RECT& region, CPage* result);

#endif
