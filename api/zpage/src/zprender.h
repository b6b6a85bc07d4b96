// Packed DIBs of page images and the drawing of pages into device contexts.
#ifndef ZPAGE_ZPRENDER_H
#define ZPAGE_ZPRENDER_H

#include <win/types.h>
#include <zpage/zprecords.h>

#include <cstdint>

class CPage;
class CPageImage;
class CProfile;

// Bytes of a DIB row and colour entries for a bit count.
int64_t ZpDibRowBytes(int32_t width, int32_t bits);
int32_t ZpDibColorEntries(int32_t bits);
// Header, colour table, pixels and half a row of spare bytes.
int64_t ZpDibBlockSize(int32_t width, int32_t height, int32_t bits);

// A packed DIB of the region (display pixels) of the image mapped onto a
// display of displayWidth x displayHeight, in type (-1: its own); null on
// any failure after the image is in memory.
win::HGLOBAL ZpImageDib(CPageImage& image, int32_t dibWidth, int32_t dibHeight,
                        int32_t displayWidth, int32_t displayHeight, int32_t flags,
                        const win::RECT& region, int32_t type, const CProfile* pageProfile,
                        const CProfile* givenProfile);

// Segment n's DIB (1-based; type -1 its own) of W x H, or of the region of
// it; raises 4 for n out of range and 5 when none could be made.
win::HGLOBAL ZpSegmentDib(CPage& page, int32_t n, int32_t width, int32_t height,
                          const win::RECT* region, int32_t type, int32_t flags,
                          const CProfile* givenProfile);

// Draws the page, fitted to displayWidth x displayHeight, within the clip.
void ZpRenderPage(win::HDC dc, CPage& page, int32_t displayHeight, int32_t displayWidth,
                  int32_t flags, const CProfile* givenProfile, const win::RECT& clip);

// Draws the bitmap at (x, y) leaving its pixels of the transparent colour
// showing what the device holds; answers whether it drew.
bool CreateTransparentBitmap(win::HDC dc, win::HBITMAP bitmap, int32_t x, int32_t y,
                             win::COLORREF transparent);

#endif
