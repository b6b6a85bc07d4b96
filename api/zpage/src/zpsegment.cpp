// Segments and segment arrays.
#include "zpsegment.h"

#include <win/files.h>
#include <zfile/zfile.h>

#include <algorithm>
#include <cstring>

#include "zpexcept.h"
#include "zpfileroad.h"
#include "zpmanager.h"
#include "zpmaps.h"

// Places images on a page and keeps counted lists of them. A segment is an offset plus a reference
// to a CPageImage, which several segments may share, and its size comes from that image. A
// CSegmentArray holds a counted reference to each segment in it and gives it back on replacement,
// removal or destruction. Segments also go to and from files, including a temporary one-page file
// that WriteTempFile makes and ReadTempFile reads back.
CSegment::CSegment(CPageManager& manager) : m_image(new CPageImage(manager)), m_manager(&manager) {}

CSegment::CSegment(CPageManager& manager, CSegment& source, int32_t mode)
    : m_x(source.m_x), m_y(source.m_y), m_manager(&manager) {
    if (mode == kZpCopyDeep) {
        m_image = new CPageImage(manager, *source.m_image);
    } else if (mode == kZpCopyEmptyImage) {
        m_image = new CPageImage(manager);
    } else {
        // In any other mode both segments use one image, so a change to its pixels shows in both.
        // The reference added here pairs with the Release in the destructor.
        m_image = source.m_image;
        m_image->AddRef();
    }
}

CSegment::CSegment(CPageManager& manager, const ZP_SEGINFO_S& info)
    : m_x(info.x), m_y(info.y), m_manager(&manager) {
    m_image = new CPageImage(manager, info);
}

CSegment::CSegment(CPageManager& manager, const ZP_SEGINFO_S& info, const uint8_t rgb[3])
    : m_x(info.x), m_y(info.y), m_manager(&manager) {
    m_image = new CPageImage(manager, info, rgb);
}

CSegment::CSegment(CPageManager& manager, const ZI_PlacedImage& entry)
    : m_x(int32_t(entry.x)), m_y(int32_t(entry.y)), m_manager(&manager) {
    m_image = new CPageImage(manager, entry.image);
}

CSegment::~CSegment() {
    CPageImage::Release(m_image);
}

// Static, so that a null segment can be passed. One whose count is already 0, never having been
// referenced, is deleted as well.
void CSegment::Release(CSegment* segment) {
    if (!segment) return;
    if (segment->m_useCount > 0) --segment->m_useCount;
    if (segment->m_useCount == 0) delete segment;
}

win::RECT CSegment::OwnRect() {
    // Right and bottom are exclusive: at x 10 with a width of 5, the segment covers 10 to 14 and
    // right is 15.
    return {m_x, m_y, m_x + Width(), m_y + Height()};
}

void CSegment::Info(ZP_SEGINFO_S& info) {
    // The image fills the record first; the position is the segment's own and has to be written
    // after it.
    m_image->Info(info);
    info.x = m_x;
    info.y = m_y;
}

namespace {

win::RECT intersection(const win::RECT& a, const win::RECT& b) {
    win::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
    // Rectangles that are apart or only touch, such as 0 to 10 and 10 to 20, all give the same
    // zero rectangle instead of a negative extent.
    if (r.left >= r.right || r.top >= r.bottom) r = {0, 0, 0, 0};
    return r;
}

}  // namespace

bool CSegment::LiesInside(const win::RECT& r) {
    const win::RECT own = OwnRect();
    // The segment lies inside exactly when cutting it to r takes nothing away. An empty segment
    // away from the origin never does, as its intersection is the zero rectangle.
    return RectEqual(intersection(r, own), own);
}

bool CSegment::Meets(const win::RECT& r) {
    const win::RECT met = intersection(r, OwnRect());
    return met.right > met.left && met.bottom > met.top;
}

void CSegment::WriteToFile(int32_t file, int32_t compression, int32_t quality, int32_t role,
                           const CProfile* profile) {
    m_image->WriteWithMask(file, m_x, m_y, compression, quality, role, profile);
}

void CSegment::ReadFromFile(int32_t file, int32_t n) {
    ReadFromFile(file, n, ReadFileImageInfo(*m_manager, file, n));
}

void CSegment::ReadFromFile(int32_t file, int32_t n, const ZF_IMAGEINFO_S& info) {
    m_x = info.x;
    m_y = info.y;
    m_image->ReadImage(file, n, info);
}

void CSegment::WriteTempFile(char* name) {
    CPageManager& m = *m_manager;
    // The name is reserved before anything is opened, so a failure here has nothing to undo.
    if (!ZpReserveTempName(name)) ZpRaise(kZpNoMemory);
    const int32_t instance = m.EnsureFileInstance();
    const int32_t file = ZpOpenFile(m, name, kZpOpenCreate, 0, 100);
    try {
        const int32_t document = m.DocumentOf(file);
        const int32_t started = ZF_AddPageStart(instance, document, ZF_PAGE_SWAP);
        // Missing annotations are an accepted outcome of starting the page, not a failure.
        if (started != 0 && started != ZF_NO_ANNOTATIONS) ZpRaiseModule(started, kZpModuleZfile);
        m_image->WriteWithMask(file, m_x, m_y, 0, 100, ZF_ROLE_FIRST, nullptr, true);
        ZpCheck(ZF_AddPageFinish(instance, document), kZpModuleZfile);
    } catch (...) {
        // The file is dropped before it is deleted, since Windows normally refuses to delete an
        // open file. The caller is left without a half-written one.
        ZpDropFile(m, file);
        win::DeleteFileA(name);
        throw;
    }
    ZpCloseFile(m, file);
}

void CSegment::ReadTempFile(const char* name) {
    CPageManager& m = *m_manager;
    const int32_t instance = m.EnsureFileInstance();
    const int32_t file = ZpOpenFile(m, name, kZpOpenRead, 0, 100);
    try {
        const int32_t selected = ZF_SetPage(instance, m.DocumentOf(file), 1);
        if (selected != 0 && selected != ZF_NO_ANNOTATIONS) ZpRaiseModule(selected, kZpModuleZfile);
        // Reads image 1 of page 1, the one page WriteTempFile adds. The file itself is not deleted
        // here, on success or on failure.
        ReadFromFile(file, 1);
    } catch (...) {
        ZpDropFile(m, file);
        throw;
    }
    ZpCloseFile(m, file);
}

CSegmentArray::~CSegmentArray() {
    for (int32_t i = 0; i < m_count; ++i) CSegment::Release(m_entries[size_t(i)]);
}

void CSegmentArray::grow(int32_t needed) {
    if (needed <= m_capacity) return;
    int32_t step = m_growBy;
    // Without a fixed step the array grows by an eighth of its count, within 4 and 1024: a full
    // array of 100 gets 12 more slots, making 112.
    if (step == 0) step = std::clamp(m_count / 8, 4, 1024);
    const int32_t capacity = std::max(needed, m_capacity + step);
    // The new slots start out null, and the old array is kept until the copy is done, so a failed
    // allocation changes nothing.
    std::unique_ptr<CSegment*[]> entries(new CSegment*[size_t(capacity)]());
    std::copy(m_entries.get(), m_entries.get() + m_count, entries.get());
    m_entries = std::move(entries);
    m_capacity = capacity;
}

int32_t CSegmentArray::Append(CSegment* segment) {
    grow(m_count + 1);
    m_entries[size_t(m_count)] = segment;
    if (segment) segment->AddRef();
    return m_count++;
}

void CSegmentArray::Set(int32_t index, CSegment* segment) {
    if (index < 0 || index >= m_count) ZpRaise(kZpBadValue);
    // The new reference is taken before the old one is released; otherwise putting back the same
    // segment could delete it in between.
    if (segment) segment->AddRef();
    CSegment* old = m_entries[size_t(index)];
    m_entries[size_t(index)] = segment;
    CSegment::Release(old);
}

void CSegmentArray::Remove(int32_t index, int32_t n) {
    if (n <= 0) return;
    // Comparing with m_count - n avoids the sum index + n, which could overflow.
    if (index < 0 || index > m_count - n) ZpRaise(kZpBadValue);
    CSegment** first = m_entries.get() + index;
    for (int32_t i = 0; i < n; ++i) CSegment::Release(first[i]);
    // Removing 2 of 5 entries at index 1 moves entries 3 and 4 to 1 and 2; the two slots freed at
    // the end are then set to null so that no released pointer remains.
    std::copy(first + n, m_entries.get() + m_count, first);
    m_count -= n;
    std::fill(m_entries.get() + m_count, m_entries.get() + m_count + n, nullptr);
}

// The pointer comes without a reference of its own and may be null, since Append and Set accept
// null.
CSegment* CSegmentArray::At(int32_t index) const {
    if (index < 0 || index >= m_count) ZpRaise(kZpBadValue);
    return m_entries[size_t(index)];
}
