/*
 * Describes a page or one of its segments as image records, cuts the print rectangle to a sheet
 * when one is asked for, and hands both to ZPR_Print, whose callbacks supply the pixels while it
 * runs. The callbacks receive no page argument, so they find it through g_printed, which
 * CPrintState sets for the length of the call. A print first takes the claim, then opens its
 * progress task, then sets up the page's print state; these unwind in reverse order. Segments made
 * by the compose and overlay callbacks are added to the page as temporary ones and taken off again
 * when the print state ends. Inner failures travel as exceptions, which the callbacks that do any
 * work turn into return codes.
 */
#include "zpprintroad.h"

#include <win/module.h>
#include <win/system.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "zpentry.h"
#include "zpmanager.h"
#include "zpoperations.h"
#include "zppage.h"
#include "zpprofile.h"
#include "zprender.h"
#include "zpsegment.h"
#include "zpsegmentops.h"

namespace {

// The page the callbacks work on, and the claim of the one print call.
CPage* g_printed = nullptr;
// Only the holder of this claim writes g_printed, through CPrintState, which is why that pointer
// is not itself atomic.
std::atomic<bool> g_printing{false};

constexpr int32_t kRecordSize = int32_t(sizeof(ZPR_IMAGEDESC_S));
// Overlays are printed at this resolution or below.
constexpr int32_t kOverlayDpi = 75;

// a * b / c with the product in 64 bits, so that pixels times dpi cannot overflow; the quotient is
// cut toward zero. A zero divisor gives 0 instead of a division fault.
int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
    return c != 0 ? int32_t(int64_t(a) * b / c) : 0;
}

// A region of four zeros counts as no region at all, for ZpPrintInfo as for ZpPrintPage.
bool allZero(const win::RECT& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// An image list of count records in one block.
std::unique_ptr<uint8_t[]> newImageList(int32_t count) {
    // Room for one record at least, even when count is 0. The trailing () on the new expression
    // zeroes the block, so fields that nobody fills in read as 0.
    const size_t bytes = offsetof(ZPR_IMAGELIST_S, images) + size_t(std::max(count, 1)) * kRecordSize;
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
    auto* list = reinterpret_cast<ZPR_IMAGELIST_S*>(block.get());
    list->count = count;
    list->recordSize = kRecordSize;
    return block;
}

// A view only: the block keeps its owner. Null stays null, which ZpPrintOverlayCallback relies on
// when the page has no records.
ZPR_IMAGELIST_S* listOf(uint8_t* block) {
    return reinterpret_cast<ZPR_IMAGELIST_S*>(block);
}

// Segment i's record: its own size, its offsets in its own resolution.
ZPR_IMAGEDESC_S segmentRecord(const CPage& page, int32_t i) {
    CSegment& s = page.Segment(i);
    CSegment& first = page.Segment(0);
    ZPR_IMAGEDESC_S d{};
    d.width = s.Width();
    d.height = s.Height();
    // Page positions count segment 1's pixels. A segment at 150 dpi placed at x 300 on a 300 dpi
    // page gets 150 * 300 / 300 = 150, the same spot in its own pixels.
    d.x = mulDiv(s.XDpi(), s.X(), first.XDpi());
    d.y = mulDiv(s.YDpi(), s.Y(), first.YDpi());
    d.xResolution = s.XDpi();
    d.yResolution = s.YDpi();
    d.bitsPerPixel = s.Bits();
    d.primary = i == 0 ? 1 : 0;
    // Counted from 0 among the page's segments, as ZpPrintImageCallback counts its index.
    d.imageIndex = i;
    return d;
}

// One overlay's record: its rectangle at segment 1's resolution, or at 75
// dpi when that is finer.
ZPR_IMAGEDESC_S overlayRecord(const CPage& page, const ZP_OVERLAY_S& overlay) {
    CSegment& first = page.Segment(0);
    // Taken in 64 bits, since the difference of two 32-bit edges may need 33.
    int64_t width = int64_t(overlay.place.right) - overlay.place.left;
    int64_t height = int64_t(overlay.place.bottom) - overlay.place.top;
    int32_t xDpi = first.XDpi(), yDpi = first.YDpi();
    if (xDpi > kOverlayDpi) {
        // When the resolution is a multiple of 75 the width rounds up, so that a narrow overlay
        // keeps at least one pixel. At 300 dpi a width of 101 gives (101 + 3) * 75 / 300 = 26.
        width = (width + xDpi / kOverlayDpi - 1) * kOverlayDpi / xDpi;
        xDpi = kOverlayDpi;
    }
    if (yDpi > kOverlayDpi) {
        height = (height + yDpi / kOverlayDpi - 1) * kOverlayDpi / yDpi;
        yDpi = kOverlayDpi;
    }
    // Checked after the reduction and before the casts below, which would otherwise cut the value
    // silently.
    ZpRequire(width >= INT32_MIN && width <= INT32_MAX && height >= INT32_MIN &&
              height <= INT32_MAX);
    ZPR_IMAGEDESC_S d{};
    d.width = int32_t(width);
    d.height = int32_t(height);
    // Still on the page grid, unlike the size. ZpPrintOverlayCallback needs the position in this
    // form to build the segment and converts it afterwards.
    d.x = overlay.place.left;
    d.y = overlay.place.top;
    d.xResolution = xDpi;
    d.yResolution = yDpi;
    d.bitsPerPixel = 4;
    return d;
}

// The claim of the one print call, taken before anything else (the task's
// first report may already reach a client that prints again).
class CPrintClaim {
  public:
    CPrintClaim() {
        // The exchange tests and sets in one step, so of two threads only one gets through.
        // Raising here leaves the object unconstructed, so its destructor does not run and the
        // other print keeps its claim.
        if (g_printing.exchange(true)) ZpRaise(kZpNotSupported);
    }
    ~CPrintClaim() { g_printing.store(false); }
    // A copy would give the claim back when it ended, while the print still ran.
    CPrintClaim(const CPrintClaim&) = delete;
    CPrintClaim& operator=(const CPrintClaim&) = delete;
};

// The page's print state for one call; on every way out the temporary
// segments are removed (last first), the overlay records freed and the
// print state forgotten.
class CPrintState {
  public:
    CPrintState(CPage& page, const CProfile* profile, const ZP_OVERLAYLIST_S* overlays)
        : m_page(page) {
        g_printed = &page;
        page.SetPrintProfile(profile);
        page.SetPrintOverlays(overlays);
        // Cleared so that ZpPrintPage's test after the print sees only what this print's overlay
        // callback set.
        page.SetOverlayFlag(0);
    }
    ~CPrintState() {
        CSegmentArray& segments = m_page.Segments();
        // Going downward, a removal does not move the segments still to be looked at.
        for (int32_t i = segments.Count() - 1; i >= 0; --i) {
            if (segments.At(i)->IsTemporary()) segments.Remove(i);
        }
        m_page.SetOverlayRecords(nullptr);
        m_page.SetPrintOverlays(nullptr);
        m_page.SetPrintProfile(nullptr);
        g_printed = nullptr;
    }
    CPrintState(const CPrintState&) = delete;
    CPrintState& operator=(const CPrintState&) = delete;

  private:
    CPage& m_page;
};

// One sheet of the print rectangle r: row and column from 1 within the
// sheets, else 4; the sheet ends with r.
void cutToSheet(CPage& page, win::HDC dc, int32_t segment, int32_t scale, int32_t row,
                int32_t column, win::RECT& r) {
    ZP_PRINTINFO_S info{int32_t(sizeof(ZP_PRINTINFO_S)), 0, 0, 0, 0, 0};
    // The sheets are counted over r itself, so the row and column are checked against the same
    // rectangle that is cut. An r without height or width has 0 sheets in that direction, and
    // every row or column is then refused.
    ZpPrintInfo(page, dc, segment, scale, &r, &info);
    if (row < 1 || column < 1 || row > info.sheetRows || column > info.sheetColumns)
        ZpRaise(kZpBadArgument);
    // The old corner is kept because all four edges are reckoned from it. With r from 0 to 2500
    // and sheets 1000 high, row 3 starts at 2000 and ends at min(3000, 2500) = 2500.
    const int64_t top = r.top, left = r.left;
    r.top = int32_t(top + int64_t(row - 1) * info.sheetHeight);
    r.left = int32_t(left + int64_t(column - 1) * info.sheetWidth);
    r.bottom = int32_t(std::min<int64_t>(top + int64_t(row) * info.sheetHeight, r.bottom));
    r.right = int32_t(std::min<int64_t>(left + int64_t(column) * info.sheetWidth, r.right));
}

// Sheets are counted from 1; a row without a column (or a column without
// a row) names no sheet. Both 0 print the whole print rectangle.
void requireSheet(int32_t row, int32_t column) {
    // Only the pairing is tested here; numbers out of range, negative ones included, are left to
    // cutToSheet.
    if ((row == 0) != (column == 0)) ZpRaise(kZpBadArgument);
}

// Needs a live CPrintState, as the callbacks passed here look for the page in g_printed. The path
// is held in a local so that its characters outlast the engine call.
int32_t print(win::HDC dc, win::HDC infoDc, ZPR_IMAGELIST_S* list, const win::RECT& r,
              const char* device, int32_t scale) {
    const std::string path = ZpPrintProfilePath();
    return ZPR_Print(1, dc, infoDc, list, r.left, r.top, r.right, r.bottom, device, scale,
                     ZpPrintImageCallback, ZpPrintComposeCallback, ZpPrintNullCallback,
                     ZpPrintOverlayCallback, ZpPrintAbortCallback, path.c_str());
}

}  // namespace

std::string ZpPrintProfileName(win::DWORD version) {
    // The high bit is tested first, so the version number counts only when it is set. The low word
    // holds the major version in its low byte and the minor in the next: 0x80000004 is 4.0, while
    // 0x80000A03 is 3.10 and falls to the last name.
    if ((version & 0x80000000u) == 0) return "zprintnt.ini";
    if ((version & 0xFFFFu) == 4) return "zprint95.ini";
    return "zprint31.ini";
}

std::string ZpPrintProfilePath() {
    std::vector<char> file(4096);
    const win::DWORD n = win::GetModuleFileNameA(ZpModuleHandle(), file.data(),
                                                 win::DWORD(file.size()));
    std::string folder;
    // 0 means failure, and a length that fills the buffer means a truncated path. Either way the
    // folder stays empty and the bare file name is returned.
    if (n > 0 && n < file.size()) {
        folder.assign(file.data(), n);
        const size_t slash = folder.find_last_of("/\\");
        // Keeps the separator, so that the name can simply be appended.
        folder.resize(slash == std::string::npos ? 0 : slash + 1);
    }
    return folder + ZpPrintProfileName(win::GetVersion());
}

bool ZpPrintRunning() noexcept {
    // A snapshot that may be out of date at once; what really keeps a second print out is the
    // exchange in CPrintClaim.
    return g_printing.load();
}

void ZpPrintInfo(CPage& page, win::HDC dc, int32_t segment, int32_t scale, const win::RECT* region,
                 ZP_PRINTINFO_S* info) {
    ZpRequire(dc != nullptr);
    ZpRequire(info != nullptr && info->size == int32_t(sizeof(ZP_PRINTINFO_S)));
    if (segment == 0) segment = 1;
    ZP_SEGINFO_S s{int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, 0, 0, 0, 0, 0};
    page.SegmentInfo(segment, s);
    int32_t width = s.width, height = s.height;
    if (region != nullptr && !allZero(*region)) {
        // A region whose size does not fit 32 bits cannot be described.
        const int64_t w = int64_t(region->right) - region->left;
        const int64_t h = int64_t(region->bottom) - region->top;
        ZpRequire(w >= INT32_MIN && w <= INT32_MAX && h >= INT32_MIN && h <= INT32_MAX);
        width = int32_t(w);
        height = int32_t(h);
    }
    ZPR_IMAGEDESC_S d{};
    d.width = width;
    d.height = height;
    d.xResolution = s.xDpi;
    d.yResolution = s.yDpi;
    d.bitsPerPixel = page.Segment(segment - 1).Bits();
    d.primary = segment == 1 ? 1 : 0;
    int32_t sheet[2] = {0, 0};
    uint8_t flag = 0;
    // The engine answers the size of one sheet in image pixels, width first and height second.
    ZpCheck(ZPR_PrintInfo(1, dc, &d, scale, sheet, &flag), kZpModuleZprint);
    // A sheet that holds no pixel would need endless sheets.
    if (sheet[0] <= 0 || sheet[1] <= 0) ZpRaise(kZpBadArgument);
    // Rounded up, with the sum in 64 bits: a height of 2500 on sheets of 1000 gives (2500 + 999) /
    // 1000 = 3. A height of 0 or less needs no sheets. The caller's record is written only from
    // here on, so any raise above leaves it as it was.
    info->sheetRows = height > 0 ? int32_t((int64_t(height) + sheet[1] - 1) / sheet[1]) : 0;
    info->sheetColumns = width > 0 ? int32_t((int64_t(width) + sheet[0] - 1) / sheet[0]) : 0;
    info->sheetWidth = sheet[0];
    info->sheetHeight = sheet[1];
    info->flag = int8_t(flag);
}

void ZpPrintPage(CPageManager& m, CPage& page, win::HDC dc, win::HDC infoDc, const char* device,
                 int32_t scale, const win::RECT* region, int32_t row, int32_t column,
                 const ZP_OVERLAYLIST_S* overlays, const CProfile* profile) {
    CPrintClaim claim;
    CTaskScope task(m.Progress(), ZP_TASK_PRINT, -1);
    requireSheet(row, column);
    // A list without entries counts as none.
    if (overlays != nullptr && overlays->count < 0) ZpRaise(kZpBadArgument);
    if (overlays != nullptr && overlays->count == 0) overlays = nullptr;
    // Declared after the claim and therefore destroyed before it: the page is free of temporary
    // segments before another print can begin.
    CPrintState state(page, profile, overlays);
    // Counted before the engine runs, so the list describes the page's segments as they stood,
    // without those the callbacks add later.
    const int32_t count = page.SegmentCount();
    if (count == 0) ZpRaise(kZpBadArgument);
    if (overlays != nullptr) {
        std::unique_ptr<uint8_t[]> records = newImageList(overlays->count);
        for (int32_t i = 0; i < overlays->count; ++i) {
            // The colour is read when the overlay becomes a segment.
            ZpRequire(overlays->overlays[i].colour != nullptr);
            listOf(records.get())->images[i] = overlayRecord(page, overlays->overlays[i]);
        }
        // The page owns the records from here until CPrintState drops them. Building them ahead of
        // the print lets a bad overlay fail before the engine is called.
        page.SetOverlayRecords(std::move(records));
    }
    std::unique_ptr<uint8_t[]> list = newImageList(count);
    for (int32_t i = 0; i < count; ++i) listOf(list.get())->images[i] = segmentRecord(page, i);

    CSegment& first = page.Segment(0);
    win::RECT r{0, 0, first.Width(), first.Height()};
    if (region != nullptr && !allZero(*region)) r = *region;
    // With scale 0 the row and column have no effect and the whole rectangle is printed.
    if (scale != 0 && row != 0 && column != 0) cutToSheet(page, dc, 1, scale, row, column, r);

    const int32_t result = print(dc, infoDc, listOf(list.get()), r, device, scale);
    if (result != 0) ZpRaiseModule(result, kZpModuleZprint);
    // Reached only when the engine succeeded, so its own error takes precedence over this notice.
    // The flag has to be read while the print state still stands.
    if (page.OverlayFlag()) ZpRaise(kZpOverlaysAdded);
}

void ZpPrintSegment(CPageManager& m, CPage& page, win::HDC dc, win::HDC infoDc,
                    const char* device, int32_t scale, int32_t segment, int32_t row,
                    int32_t column, const CProfile* profile) {
    CPrintClaim claim;
    CTaskScope task(m.Progress(), ZP_TASK_PRINT, -1);
    // Here 0 does not stand for segment 1, as it does in ZpPrintInfo.
    if (segment < 1 || segment > page.SegmentCount()) ZpRaise(kZpBadArgument);
    requireSheet(row, column);
    CPrintState state(page, profile, nullptr);
    // The segment alone, from its own origin; its print rectangle and its
    // sheets are in its own pixels, which the engine measures the region in.
    ZPR_IMAGEDESC_S d = segmentRecord(page, segment - 1);
    d.x = 0;
    d.y = 0;
    // The lone record acts as the primary one, but its imageIndex stays segment - 1, so an image
    // request by that index still finds the right segment on the page.
    d.primary = 1;
    std::unique_ptr<uint8_t[]> list = newImageList(1);
    listOf(list.get())->images[0] = d;

    win::RECT r{0, 0, d.width, d.height};
    if (scale != 0 && row != 0 && column != 0) cutToSheet(page, dc, segment, scale, row, column, r);

    const int32_t result = print(dc, infoDc, listOf(list.get()), r, device, scale);
    if (result != 0) ZpRaiseModule(result, kZpModuleZprint);
}

int32_t ZpPrintImageCallback(int32_t index, const win::RECT* band, uint32_t flags,
                             win::HGLOBAL* dib) {
    // Answered before any argument is looked at; no image is made and dib is left alone.
    if (flags & (ZPR_CB_PROBE | ZPR_CB_END)) return 0;
    try {
        CPage* page = g_printed;
        CPageManager* m = ZpManager();
        if (page == nullptr || m == nullptr || band == nullptr || dib == nullptr) return 1;
        if (index < 0 || index >= page->SegmentCount()) return 1;
        CSegment& s = page->Segment(index);
        CSegment& first = page->Segment(0);
        int32_t displayWidth = s.Width(), displayHeight = s.Height();
        int32_t type = -1, dibFlags = 0;
        if (flags & ZPR_CB_ATPRIMARY) {
            // The size the segment has in segment 1's pixels: 600 wide at 150 dpi beside a 300 dpi
            // first segment becomes 600 * 300 / 150 = 1200.
            displayWidth = mulDiv(s.Width(), first.XDpi(), s.XDpi());
            displayHeight = mulDiv(s.Height(), first.YDpi(), s.YDpi());
            type = 0;
            dibFlags = 8;
        }
        const int32_t width = band->right - band->left, height = band->bottom - band->top;
        win::HGLOBAL made = nullptr;
        if (flags & ZPR_CB_WITHPRIMARY) {
            // Segment 1 and S composed over S's place, without changing either.
            CPage both(*m, 0, 0, 0, 0);
            both.AddSegment(&first);
            both.AddSegment(&s);
            CPage copy(*m, both, kZpCopySharedSegment);
            const win::RECT place = page->PageRect(index);
            ZpCropToRegion(*m, both, &place, &copy);
            ZP_SEGINFO_S info{int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, 0, 0, 0, 0, 0};
            // The merge is described by S, the second segment of the copy, and not by segment 1.
            copy.Segment(1).Info(info);
            if (info.imageType == 3 || info.imageType == 4) info.imageType = 5;
            ZpMergeSegments(*m, copy, info, (flags & ZPR_CB_ATPRIMARY) ? 0 : 1, nullptr, &copy);
            // Made inside this block because the merged image belongs to copy, which ends with it.
            made = ZpImageDib(copy.Segment(0).Image(), width, height, displayWidth, displayHeight,
                              dibFlags, *band, type, &page->Profile(), page->PrintProfile());
        } else {
            made = ZpImageDib(s.Image(), width, height, displayWidth, displayHeight, dibFlags,
                              *band, type, &page->Profile(), page->PrintProfile());
        }
        if (made == nullptr) return 1;
        *dib = made;
        return 0;
    } catch (...) {
        return 1;
    }
}

int32_t ZpPrintComposeCallback(const win::RECT* area, int32_t count, const int32_t* indexes,
                               ZPR_IMAGEDESC_S* composed) {
    try {
        CPage* page = g_printed;
        CPageManager* m = ZpManager();
        if (page == nullptr || m == nullptr || area == nullptr || indexes == nullptr ||
            composed == nullptr || count < 1)
            return 1;
        // Every index is checked before the first segment is added, so a bad list changes nothing.
        for (int32_t k = 0; k < count; ++k)
            if (indexes[k] < 0 || indexes[k] >= page->SegmentCount()) return 1;
        // Segment 1 first, then the listed segments, shared; the crop goes
        // into a copy so that none of them changes.
        CPage listed(*m, 0, 0, 300, 300);
        // Segment 1 is put in front unless the list already starts with it: {2, 3} gives 0, 2, 3
        // and {0, 2} stays as it is.
        if (indexes[0] != 0) listed.AddSegment(&page->Segment(0));
        for (int32_t k = 0; k < count; ++k) listed.AddSegment(&page->Segment(indexes[k]));
        CPage copy(*m, listed, kZpCopySharedSegment);
        ZpCropToRegion(*m, listed, area, &copy);
        ZP_SEGINFO_S info{int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, 0, 0, 0, 0, 0};
        copy.Segment(0).Info(info);
        info.imageType = page->Segment(indexes[0]).Type();
        // The composed segment lies over the area it shows.
        info.x = area->left;
        info.y = area->top;
        ZpMergeSegments(*m, copy, info, 0, nullptr, &copy);
        CSegment& merged = copy.Segment(0);
        // The mark by which CPrintState's destructor finds the segment; without it the composed
        // image would stay on the page after the print.
        merged.SetTemporary(1);
        const int32_t at = page->AddSegment(&merged);
        ZPR_IMAGEDESC_S d{};
        d.width = merged.Width();
        d.height = merged.Height();
        d.x = area->left;
        d.y = area->top;
        d.xResolution = merged.XDpi();
        d.yResolution = merged.YDpi();
        d.bitsPerPixel = merged.Bits();
        // The new segment's place on the page, valid for ZpPrintImageCallback because that checks
        // against the current count, temporary segments included.
        d.imageIndex = at;
        *composed = d;
        return 0;
    } catch (...) {
        return 1;
    }
}

// Does no work at any stage and answers 0, the code the other callbacks use for success.
int32_t ZpPrintNullCallback(win::HDC, double, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}

// Turns each prepared record into a temporary segment and lends the list to the engine; the page
// goes on owning it. A print without overlays answers 0 with a null list.
int32_t ZpPrintOverlayCallback(ZPR_IMAGELIST_S** overlays) {
    try {
        CPage* page = g_printed;
        CPageManager* m = ZpManager();
        if (page == nullptr || m == nullptr || overlays == nullptr) return 1;
        *overlays = nullptr;
        const ZP_OVERLAYLIST_S* list = page->PrintOverlays();
        if (list == nullptr) return 0;
        // Set before any segment is made; this is what lets ZpPrintPage raise its notice after a
        // successful print.
        page->SetOverlayFlag(1);
        ZPR_IMAGELIST_S* records = listOf(page->OverlayRecords());
        if (records == nullptr) return 1;
        const int32_t x0 = page->Segment(0).XDpi(), y0 = page->Segment(0).YDpi();
        for (int32_t i = 0; i < records->count; ++i) {
            ZPR_IMAGEDESC_S& r = records->images[i];
            const ZP_SEGINFO_S info{int32_t(sizeof(ZP_SEGINFO_S)),
                                    r.x,
                                    r.y,
                                    r.xResolution,
                                    r.yResolution,
                                    r.width,
                                    r.height,
                                    3};
            // Record i was built from overlay i, so the same index finds its colour. The position
            // in info is still on the page grid at this point.
            CSegment* segment = new CSegment(*m, info, list->overlays[i].colour);
            segment->SetTemporary(1);
            try {
                r.imageIndex = page->AddSegment(segment);
            } catch (...) {
                // The page did not take this segment, so it is released here. Those added in
                // earlier rounds are on the page and go with the other temporary ones.
                CSegment::Release(segment);
                throw;
            }
            // Only now is the position moved to the record's own resolution: x 1200 on a 300 dpi
            // page becomes 1200 * 75 / 300 = 300 for a record at 75 dpi.
            r.x = mulDiv(r.x, r.xResolution, x0);
            r.y = mulDiv(r.y, r.yResolution, y0);
        }
        *overlays = records;
        return 0;
    } catch (...) {
        return 1;
    }
}

int32_t ZpPrintAbortCallback() {
    try {
        CPageManager* m = ZpManager();
        // 1 only when the client's answer is 0. A missing manager or an exception gives 0, whereas
        // the image, compose and overlay callbacks report such failures as 1.
        return m != nullptr && m->Progress().AskClient(-1) == 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
