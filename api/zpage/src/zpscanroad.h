// The scan road: a scanner's strips into a new page, the preview page of a
// scan and the scanner queries passed through to the scanning module.
#ifndef ZPAGE_ZPSCANROAD_H
#define ZPAGE_ZPSCANROAD_H

#include <zpage/zprecords.h>
#include <zscan/zscan.h>

#include <cstdint>

class CPageManager;

// Rows per strip and the strip buffer's row count for a scan: the largest
// strip (at least the smallest, and within 64 KiB of smallest-strip
// multiples when larger) divided by the source row bytes; at least 1.
int32_t ZpScanRowsPerStrip(const ZS_SCANINFO_S& info);

// The preview's size inside pw x ph keeping the aspect of an area of
// aw x ah.
void ZpPreviewSize(int32_t aw, int32_t ah, int32_t pw, int32_t ph, int32_t* width,
                   int32_t* height);

// Draws the page being scanned into the preview page (at the preview's
// size and type); nothing unless a scan with preview runs.
void ZpRefreshScanPreview(CPageManager& manager);

// Scans one page; its handle goes to *outPage.
void ZpScanToPage(CPageManager& manager, const ZP_SCANSETTINGS_S& settings, int32_t previewPage,
                  int32_t* outPage);

// The automatic scan: the page analysed while scanned (one or two passes),
// its regions as segments of a new page.
void ZpAutoScanToPage(CPageManager& manager, const ZP_SCANSETTINGS_S& settings,
                      const ZP_ENHANCE_S& enhance, int32_t twoPass, int32_t previewPage,
                      int32_t* outPage);

// A page of one 100-dpi segment of that size: 24-bit for colour type 3,
// else 8-bit grey.
int32_t ZpCreateThumbnailPage(CPageManager& manager, int32_t colorType, int32_t width,
                              int32_t height);

// The scanner's resolution nearest to dpi for the colour type: dpi itself
// when valid, else the first nearest of the choices read in order (the
// walk stops once the distance grows); 0 without choices.
int32_t ZpNearestResolution(CPageManager& manager, int32_t colorType, int32_t dpi);

#endif
