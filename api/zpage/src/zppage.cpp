// Pages: construction and copies, segments on the page grid, page
// information, segment hits, swapping whole pages and writing a page.
#include "zppage.h"

#include <win/system.h>
#include <zfile/zfile.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "zpexcept.h"
#include "zplists.h"
#include "zpmanager.h"
#include "zpmaps.h"

CPage::CPage(CPageManager& manager, int32_t width, int32_t height, int32_t xDpi, int32_t yDpi)
    : m_manager(&manager) {
    // Unusable sizes do not raise: the page simply stays empty, with its manager set. Callers that
    // need a segment have to check SegmentCount.
    if (xDpi == 0 || yDpi == 0 || width <= 0 || height <= 0) return;
    const ZP_SEGINFO_S info{
        int32_t(sizeof(ZP_SEGINFO_S)), 0, 0, xDpi, yDpi, width, height, ZP_TYPE_BILEVEL};
    const uint8_t white[3] = {255, 255, 255};
    // The raw pointer is not kept, so from here on the segment array is what holds the segment.
    m_segments.Append(new CSegment(manager, info, white));
}

// The profile is copied in every mode, even when the segments are shared. Handle, print state and
// rectangle list are not taken over: the new page starts with handle 0 and no list, so the two
// pages never free the same list.
CPage::CPage(CPageManager& manager, CPage& other, int32_t mode) : m_manager(&manager) {
    m_profile.CopyFrom(other.m_profile.Record());
    for (int32_t i = 0; i < other.SegmentCount(); ++i) {
        CSegment& segment = other.Segment(i);
        if (mode == kZpCopySharedSegment) {
            // The same object now sits in both pages and its use count has grown, so
            // HasSharedSegment answers true for either page.
            m_segments.Append(&segment);
        } else {
            m_segments.Append(new CSegment(manager, segment, mode));
        }
    }
}

CPage::~CPage() {
    // The list is a raw pointer that the page owns, so it must be freed by hand. The overlay list
    // and print profile are raw pointers too, but belong to others and are left alone.
    FreeRectList(m_rectList);
}

// A page with some segments in memory and some swapped out answers false both here and in
// IsCached, and an empty page answers true in both. Neither is the opposite of the other.
bool CPage::IsInMemory() const {
    for (int32_t i = 0; i < SegmentCount(); ++i)
        if (!Segment(i).IsInMemory()) return false;
    return true;
}

bool CPage::IsCached() const {
    for (int32_t i = 0; i < SegmentCount(); ++i)
        if (!Segment(i).IsCached()) return false;
    return true;
}

// Segments swapped out before a failing one stay out, so false can leave the page mixed. Load
// behaves the same way in the other direction.
bool CPage::Flush() {
    if (IsCached()) return true;
    for (int32_t i = 0; i < SegmentCount(); ++i)
        if (!Segment(i).Flush()) return false;
    return true;
}

bool CPage::Load() {
    if (IsInMemory()) return true;
    for (int32_t i = 0; i < SegmentCount(); ++i)
        if (!Segment(i).Load()) return false;
    return true;
}

void CPage::AssignProfile(const ZP_PROFILE_S* profile) {
    // The old data goes first, so the argument must not point at this page's own profile record.
    m_profile.Release();
    if (profile && profile->data && profile->dataSize != 0) m_profile.CopyFrom(*profile);
}

void CPage::ReplaceSegments(const CPage& other) {
    // The other page's segments are taken first: they may be this page's.
    CSegmentArray taken;
    for (int32_t i = 0; i < other.SegmentCount(); ++i) taken.Append(&other.Segment(i));
    // When other is this page, RemoveAll empties it as well. The segments survive because taken
    // still holds a use of each, and they go back in the same order.
    m_segments.RemoveAll();
    for (int32_t i = 0; i < taken.Count(); ++i) m_segments.Append(taken.At(i));
}

// The use count tells how many holds there are, not who has them, so a segment held twice by one
// page also counts as shared.
bool CPage::HasSharedSegment() const {
    for (int32_t i = 0; i < SegmentCount(); ++i)
        if (Segment(i).UseCount() > 1) return true;
    return false;
}

void CPage::SegmentInfo(int32_t n, ZP_SEGINFO_S& info) const {
    // The range is checked before Segment() is called, whose own check would raise 5 instead of 4.
    if (n < 1 || n > SegmentCount()) ZpRaise(kZpBadArgument);
    Segment(n - 1).Info(info);
}

void CPage::DeleteSegment(int32_t n) {
    // Segment 1 stays because the positions and sizes of all the others are measured on its grid.
    // Removal moves later segments down: with segment 2 of 4 gone, the former 3 is the new 2.
    if (n < 2 || n > SegmentCount()) ZpRaise(kZpBadArgument);
    m_segments.Remove(n - 1, 1);
}

void CPage::PageInfo(ZP_PAGEINFO_S& info) const {
    info = ZP_PAGEINFO_S{};
    info.size = int32_t(sizeof(ZP_PAGEINFO_S));
    info.word = -1;
    info.segmentCount = SegmentCount();
    // An empty page returns with only size, word and count set. The rest stays zero, and
    // Segment(0) below would raise.
    if (SegmentCount() == 0) return;
    CSegment& first = Segment(0);
    info.xDpi = first.XDpi();
    info.yDpi = first.YDpi();
    info.width = first.Width();
    info.height = first.Height();
    const bool cached = IsCached();
    int64_t bytes = 0;
    // A page that is wholly swapped out reports 0 bytes. A mixed page adds up all its segments,
    // including those that are out.
    if (!cached)
        for (int32_t i = 0; i < SegmentCount(); ++i) bytes += Segment(i).Image().ImageBytes();
    // The sum is kept in 64 bits and capped for the 32-bit field: 3,000,000,000 bytes are reported
    // as 2,147,483,647.
    info.bytes = int32_t(std::min<int64_t>(bytes, INT32_MAX));
    info.memoryState = cached ? ZP_MEMORY_SWAPPED : IsInMemory() ? ZP_MEMORY_IN : ZP_MEMORY_MIXED;
}

int32_t CPage::SegmentHit(const win::POINT& point, int32_t displayWidth,
                          int32_t displayHeight) const {
    if (SegmentCount() == 0) return 0;
    CSegment& first = Segment(0);
    const int64_t w0 = first.Width();
    const int64_t h0 = first.Height();
    const int64_t x0 = first.XDpi();
    const int64_t y0 = first.YDpi();
    // The search runs from the last segment down, so where segments overlap the later one wins.
    for (int32_t i = SegmentCount() - 1; i >= 0; --i) {
        CSegment& s = Segment(i);
        const int64_t left = displayWidth * int64_t(s.X()) / w0;
        const int64_t top = displayHeight * int64_t(s.Y()) / h0;
        // The width is first brought to the page grid, then to the display. On a page 2000 wide at
        // 200 dpi, a segment 600 wide at 300 dpi covers 600 * 200 / 300 = 400; on a display 1000
        // wide that is 200. With X at 500, left is 250, so x from 250 to 449 hits.
        const int64_t width = displayWidth * (s.Width() * x0 / s.XDpi()) / w0;
        const int64_t height = displayHeight * (s.Height() * y0 / s.YDpi()) / h0;
        if (point.x >= left && point.x < left + width && point.y >= top && point.y < top + height)
            return i + 1;
    }
    return 0;
}

// X and Y are already grid pixels and are used as they are; only the size is scaled by the two
// resolutions. Fractions are dropped: 601 pixels at 300 dpi on a 200 dpi grid give 400.
win::RECT CPage::PageRect(int32_t index) const {
    CSegment& first = Segment(0);
    CSegment& s = Segment(index);
    const int64_t w = int64_t(s.Width()) * first.XDpi() / s.XDpi();
    const int64_t h = int64_t(s.Height()) * first.YDpi() / s.YDpi();
    return {s.X(), s.Y(), int32_t(s.X() + w), int32_t(s.Y() + h)};
}

// The offset is subtracted before scaling, since it is in grid pixels. With X at 500, a segment at
// 300 dpi and the grid at 200, left 600 becomes 100 * 300 / 200 = 150. Nothing is clipped: left
// 400 gives -150, so callers must expect values outside the segment.
win::RECT CPage::ToSegmentPixels(int32_t index, const win::RECT& r) const {
    CSegment& first = Segment(0);
    CSegment& s = Segment(index);
    const int64_t x0 = first.XDpi();
    const int64_t y0 = first.YDpi();
    const int64_t xd = s.XDpi();
    const int64_t yd = s.YDpi();
    return {int32_t((int64_t(r.left) - s.X()) * xd / x0),
            int32_t((int64_t(r.top) - s.Y()) * yd / y0),
            int32_t((int64_t(r.right) - s.X()) * xd / x0),
            int32_t((int64_t(r.bottom) - s.Y()) * yd / y0)};
}

namespace {

win::RECT intersect(const win::RECT& a, const win::RECT& b) {
    win::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    // Rectangles that miss each other or share only an edge give all zeros, never an inverted
    // rectangle.
    if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
    return r;
}

}  // namespace

bool CPage::SegmentInside(int32_t index, const win::RECT& r) const {
    const win::RECT own = PageRect(index);
    // The segment lies inside when clipping it to r changes nothing; edges that coincide with
    // those of r still count as inside.
    return RectEqual(intersect(r, own), own);
}

bool CPage::SegmentMeets(int32_t index, const win::RECT& r) const {
    const win::RECT met = intersect(r, PageRect(index));
    return met.right > met.left && met.bottom > met.top;
}

int32_t CPage::SegmentsMeeting(const win::RECT& r) const {
    int32_t count = 0;
    for (int32_t i = 0; i < SegmentCount(); ++i)
        if (SegmentMeets(i, r)) ++count;
    return count;
}

// Types are folded one by one, starting from 0, so 0 is also the answer when no segment takes
// part.
int32_t CPage::CombinedType(const win::RECT* r) const {
    int32_t type = 0;
    for (int32_t i = 0; i < SegmentCount(); ++i)
        if (!r || SegmentMeets(i, *r)) type = CombinePageType(type, Segment(i).Type());
    return type;
}

void CPage::WriteToFile(int32_t file, int32_t compression, int32_t quality) {
    CPageManager& m = *m_manager;
    const int32_t instance = m.EnsureFileInstance();
    m.EnsureImageInstance();
    const int32_t document = m.DocumentOf(file);
    const int32_t started = ZF_AddPageStart(instance, document, 0);
    // ZF_NO_ANNOTATIONS is let through as a success here; any other non-zero code ends the write
    // before a segment is written.
    if (started != 0 && started != ZF_NO_ANNOTATIONS) ZpRaiseModule(started, kZpModuleZfile);
    m.Progress().PushTask(ZP_TASK_SAVE_FILE, SegmentCount());
    for (int32_t i = 0; i < SegmentCount(); ++i) {
        // Index 0 gets the first role and the rest the layer role, so a page of three segments
        // writes one first and two layers. The page's profile goes along with each. The page
        // finish may come only after the last of them.
        Segment(i).WriteToFile(file, compression, quality, i == 0 ? ZF_ROLE_FIRST : ZF_ROLE_LAYER,
                               &m_profile);
        m.Progress().Step();
    }
    ZpCheck(ZF_AddPageFinish(instance, document), kZpModuleZfile);
    m.Progress().PopTask();
}

void CPage::SetRectList(ZP_RECTLIST_S* list) {
    // Setting the list already held must not free it, or the page would keep a dangling pointer.
    // Setting null drops the current list.
    if (list != m_rectList) FreeRectList(m_rectList);
    m_rectList = list;
}

int32_t ZpCreatePage(CPageManager& m, int32_t width, int32_t height, int32_t xDpi, int32_t yDpi) {
    // A size the constructor finds unusable still yields a page with a handle, only without
    // segments.
    return m.AddPage(std::make_unique<CPage>(m, width, height, xDpi, yDpi));
}

int32_t ZpDuplicatePage(CPageManager& m, int32_t handle) {
    CPage& page = m.PageFromHandle(handle);
    // Because the segments are shared, a later operation through the dispatch on either page works
    // in a result page, and the other keeps its image.
    return m.AddPage(std::make_unique<CPage>(m, page, kZpCopySharedSegment));
}

void ZpFlushPages(CPageManager& m, CPage& page, int32_t flag) {
    m.EnsureFileInstance();
    m.EnsureImageInstance();
    if (flag == 0) {
        if (!page.Flush()) ZpRaise(kZpNoMemory);
        return;
    }
    for (int32_t i = 0; i < m.PageCount(); ++i) {
        CPage& other = m.PageAt(i);
        // The named page is recognised by address and skipped. A failure stops the loop, and pages
        // already swapped out stay out.
        if (&other != &page && !other.Flush()) ZpRaise(kZpNoMemory);
    }
}

void ZpCachePages(CPageManager& m, CPage* page) {
    m.EnsureFileInstance();
    m.EnsureImageInstance();
    if (page) {
        if (!page->Load()) ZpRaise(kZpNoMemory);
        return;
    }
    for (int32_t i = 0; i < m.PageCount(); ++i)
        if (!m.PageAt(i).Load()) ZpRaise(kZpNoMemory);
}

namespace {

void dumpLine(int tabs, const std::string& text) {
    win::OutputDebugStringA((std::string(size_t(tabs), '\t') + text + '\n').c_str());
}

std::string address(const void* object) {
    // The address is printed in decimal, not in the hexadecimal a debugger usually shows.
    return std::to_string(uintptr_t(object));
}

}  // namespace

void ZpDumpPages(CPageManager& m) {
    using std::to_string;
    dumpLine(0, to_string(m.PageCount()) + " pages");
    for (int32_t p = 0; p < m.PageCount(); ++p) {
        CPage& page = m.PageAt(p);
        dumpLine(0, "Page " + to_string(p) + ": Handle " + to_string(page.Handle()));
        dumpLine(1, "#segs " + to_string(page.SegmentCount()));
        for (int32_t i = 0; i < page.SegmentCount(); ++i) {
            CSegment& s = page.Segment(i);
            // Segments are numbered from 0 in this dump, while SegmentInfo and DeleteSegment count
            // from 1.
            dumpLine(1, "#Seg " + to_string(i));
            dumpLine(2, "#Seg @" + address(&s));
            dumpLine(2, "#Seg Used " + to_string(s.UseCount()));
            dumpLine(2, "#Seg XOff " + to_string(s.X()));
            dumpLine(2, "#Seg YOff " + to_string(s.Y()));
            dumpLine(2, "#Seg pzImg " + address(&s.Image()));
            dumpLine(3, "#Img ZImg " + to_string(int32_t(s.Image().Handle())));
            dumpLine(3, "#Img used " + to_string(s.Image().UseCount()));
        }
    }
}
