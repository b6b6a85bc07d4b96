// CPage, what a page handle names: an ordered list of segments on the grid
// of its first segment, with a colour profile.
#ifndef ZPAGE_ZPPAGE_H
#define ZPAGE_ZPPAGE_H

#include <win/types.h>
#include <zpage/zprecords.h>

#include <cstdint>
#include <memory>

#include "zppageimage.h"
#include "zpprofile.h"
#include "zpsegment.h"

class CPage : public CCacheable {
  public:
    // No segments and no manager.
    CPage() = default;
    // With a positive size and both resolutions non-zero: one white bilevel
    // segment of that size at (0, 0); otherwise no segments.
    CPage(CPageManager& manager, int32_t width, int32_t height, int32_t xDpi, int32_t yDpi);
    // The other page's profile and segments: mode 3 the same segments,
    // modes 0-2 segment copies in that mode.
    CPage(CPageManager& manager, CPage& other, int32_t mode);
    // Frees the rectangle list, releases the segments and the profile.
    ~CPage() override;

    // True when every segment is in memory / swapped out (a page without
    // segments counts as swapped out).
    bool IsInMemory() const override;
    bool IsCached() const override;
    // Each segment in order; false at the first that fails.
    bool Flush() override;
    bool Load() override;

    int32_t Handle() const { return m_handle; }
    void SetHandle(int32_t handle) { m_handle = handle; }

    CProfile& Profile() { return m_profile; }
    const CProfile& Profile() const { return m_profile; }
    // Null, or a record without data, releases the profile; else a copy.
    void AssignProfile(const ZP_PROFILE_S* profile);

    int32_t SegmentCount() const { return m_segments.Count(); }
    // Index 0-based; outside the segments raises 5.
    CSegment& Segment(int32_t index) const { return *m_segments.At(index); }
    // Appends (the segment's use count grows); answers its index.
    int32_t AddSegment(CSegment* segment) { return m_segments.Append(segment); }
    CSegmentArray& Segments() { return m_segments; }
    // Every segment replaced by the other page's, shared.
    void ReplaceSegments(const CPage& other);
    // Whether any segment is held by another page too.
    bool HasSharedSegment() const;

    // Segment n (1-based) information; n outside 1..count raises 4.
    void SegmentInfo(int32_t n, ZP_SEGINFO_S& info) const;
    // Removes segment n (2..count, else 4).
    void DeleteSegment(int32_t n);
    void PageInfo(ZP_PAGEINFO_S& info) const;
    // The topmost segment (1-based) under the point on a display of that
    // size; 0 for none.
    int32_t SegmentHit(const win::POINT& point, int32_t displayWidth, int32_t displayHeight) const;

    // Page grid: segment i's rectangle on the page, a page rectangle in
    // segment i's pixels, and whether a segment lies in / meets r.
    win::RECT PageRect(int32_t index) const;
    win::RECT ToSegmentPixels(int32_t index, const win::RECT& r) const;
    bool SegmentInside(int32_t index, const win::RECT& r) const;
    bool SegmentMeets(int32_t index, const win::RECT& r) const;
    int32_t SegmentsMeeting(const win::RECT& r) const;
    // The smallest image type that holds every segment (meeting r, when
    // given).
    int32_t CombinedType(const win::RECT* r = nullptr) const;

    // Writes the page to the file as a new page: its first segment with
    // role 0, the others (with their masks) with role 1.
    void WriteToFile(int32_t file, int32_t compression, int32_t quality);

    // Print state and the last segment search, owned by the roads that set
    // them. The overlay list and the print profile stay their owners'; the
    // overlay records are the page's.
    int32_t OverlayFlag() const { return m_overlayFlag; }
    void SetOverlayFlag(int32_t flag) { m_overlayFlag = flag; }
    const ZP_OVERLAYLIST_S* PrintOverlays() const { return m_overlays; }
    void SetPrintOverlays(const ZP_OVERLAYLIST_S* list) { m_overlays = list; }
    uint8_t* OverlayRecords() const { return m_overlayRecords.get(); }
    void SetOverlayRecords(std::unique_ptr<uint8_t[]> records) {
        m_overlayRecords = std::move(records);
    }
    const CProfile* PrintProfile() const { return m_printProfile; }
    void SetPrintProfile(const CProfile* profile) { m_printProfile = profile; }
    ZP_RECTLIST_S* RectList() const { return m_rectList; }
    // The page owns the list from then on (the one held before is freed).
    void SetRectList(ZP_RECTLIST_S* list);

  private:
    int32_t m_handle = 0;
    int32_t m_overlayFlag = 0;
    const ZP_OVERLAYLIST_S* m_overlays = nullptr;
    std::unique_ptr<uint8_t[]> m_overlayRecords;
    const CProfile* m_printProfile = nullptr;
    CProfile m_profile;
    CSegmentArray m_segments;
    CPageManager* m_manager = nullptr;
    ZP_RECTLIST_S* m_rectList = nullptr;
};

// A new page (as the constructor makes it) added under a new handle.
int32_t ZpCreatePage(CPageManager& manager, int32_t width, int32_t height, int32_t xDpi,
                     int32_t yDpi);
// A copy of the page sharing its segments, added under a new handle.
int32_t ZpDuplicatePage(CPageManager& manager, int32_t handle);
// Swaps the page out (flag 0), or every other page of the list (flag not
// 0); a failure raises 2.
void ZpFlushPages(CPageManager& manager, CPage& page, int32_t flag);
// Brings the page back, or every page (null); a failure raises 2.
void ZpCachePages(CPageManager& manager, CPage* page);
// Writes one line per page, segment and image to the debugger output.
void ZpDumpPages(CPageManager& manager);

#endif
