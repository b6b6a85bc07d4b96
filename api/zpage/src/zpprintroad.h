// The print road: a page, or one segment, printed through the print engine.
// The page is described to the engine as a list of image records, one per
// segment; the engine's five callbacks make DIBs of segments, compose
// overlapping segments into one and turn print overlays into segments, all
// on the one page being printed. One print runs at a time: a print entering
// while another runs (from one of its callbacks, or from another thread) is
// refused with 12 and touches nothing.
#ifndef ZPAGE_ZPPRINTROAD_H
#define ZPAGE_ZPPRINTROAD_H

#include <win/types.h>
#include <zpage/zprecords.h>
#include <zprint/zprint.h>

#include <cstdint>
#include <string>

class CPage;
class CPageManager;
class CProfile;

// The print profile file's name for a platform version word: "zprintnt.ini"
// for the NT family (high bit clear), "zprint95.ini" for version 4.0, else
// "zprint31.ini".
std::string ZpPrintProfileName(win::DWORD version);
// That file in the folder of the module holding the page module.
std::string ZpPrintProfilePath();

// Whether a print call runs now.
bool ZpPrintRunning() noexcept;

// Sheets needed for segment n (0 means 1) at the scale, for the size of the
// region when it is given and not all zeros. A null dc, a record that is
// null or not of size 24, n outside the segments, or a sheet of no pixels
// raise 4; the engine's failure r raises (r, 3).
void ZpPrintInfo(CPage& page, win::HDC dc, int32_t segment, int32_t scale, const win::RECT* region,
                 ZP_PRINTINFO_S* info);

// Prints the page (the region on the page grid, all of segment 1 without
// one), or one sheet of it when scale, row and column are all non-zero.
// Overlays (colour rectangles on the page grid) become temporary segments
// when the engine asks for them, which then raises 1 after the print.
void ZpPrintPage(CPageManager& manager, CPage& page, win::HDC dc, win::HDC infoDc,
                 const char* device, int32_t scale, const win::RECT* region, int32_t row,
                 int32_t column, const ZP_OVERLAYLIST_S* overlays, const CProfile* profile);

// Prints segment n (1-based) alone, or one sheet of it; sheets are measured
// in the segment's own pixels and the last ones end with the segment.
void ZpPrintSegment(CPageManager& manager, CPage& page, win::HDC dc, win::HDC infoDc,
                    const char* device, int32_t scale, int32_t segment, int32_t row,
                    int32_t column, const CProfile* profile);

// The engine's callbacks; each answers 1 (or no image) on any failure.
int32_t ZpPrintImageCallback(int32_t index, const win::RECT* band, uint32_t flags,
                             win::HGLOBAL* dib);
int32_t ZpPrintComposeCallback(const win::RECT* area, int32_t count, const int32_t* indexes,
                               ZPR_IMAGEDESC_S* composed);
int32_t ZpPrintNullCallback(win::HDC dc, double scale, int32_t left, int32_t top, int32_t right,
                            int32_t bottom, int32_t stage);
int32_t ZpPrintOverlayCallback(ZPR_IMAGELIST_S** overlays);
int32_t ZpPrintAbortCallback();

#endif
