// Segments (a page image placed at an offset on the page grid, shared by
// the pages that hold it through its use count) and the growable segment
// array of a page.
#ifndef ZPAGE_ZPSEGMENT_H
#define ZPAGE_ZPSEGMENT_H

#include <win/types.h>
#include <zfile/zfrecords.h>
#include <zimage/zimage.h>
#include <zpage/zprecords.h>

#include <cstdint>
#include <memory>

#include "zppageimage.h"

// Copy modes of segments and pages.
enum : int32_t {
    kZpCopyDeep = 0,          // a copy of the image
    kZpCopySharedImage = 1,   // the same page image
    kZpCopyEmptyImage = 2,    // a new empty image
    kZpCopySharedSegment = 3  // the same segment (pages only)
};

class CSegment : public CCacheable {
  public:
    // A new empty page image at (0, 0).
    explicit CSegment(CPageManager& manager);
    // A copy in a copy mode (0 deep, 2 empty image, any other the shared
    // image), at the source's offsets.
    CSegment(CPageManager& manager, CSegment& source, int32_t mode);
    // A new image of the record at the record's offsets.
    CSegment(CPageManager& manager, const ZP_SEGINFO_S& info);
    // The same, filled with one colour.
    CSegment(CPageManager& manager, const ZP_SEGINFO_S& info, const uint8_t rgb[3]);
    // Wraps the image of a placed-image entry at its offsets.
    CSegment(CPageManager& manager, const ZI_PlacedImage& entry);
    // Releases the page image.
    ~CSegment() override;

    bool IsInMemory() const override { return m_image->IsInMemory(); }
    bool IsCached() const override { return m_image->IsCached(); }
    bool Flush() override { return m_image->Flush(); }
    bool Load() override { return m_image->Load(); }

    CPageImage& Image() const { return *m_image; }
    int32_t X() const { return m_x; }
    int32_t Y() const { return m_y; }
    void SetOffset(int32_t x, int32_t y) {
        m_x = x;
        m_y = y;
    }
    int32_t IsTemporary() const { return m_temporary; }
    void SetTemporary(int32_t flag) { m_temporary = flag; }
    int32_t UseCount() const { return m_useCount; }
    void AddRef() { ++m_useCount; }
    // Drops one use when above 0; at 0 the segment is deleted.
    static void Release(CSegment* segment);

    // {x, y, x + width, y + height} in the segment's own pixels.
    win::RECT OwnRect();
    // The image's information at the segment's offsets.
    void Info(ZP_SEGINFO_S& info);
    int32_t Type() { return m_image->Type(); }
    int32_t Width() { return m_image->Width(); }
    int32_t Height() { return m_image->Height(); }
    int32_t XDpi() { return m_image->XDpi(); }
    int32_t YDpi() { return m_image->YDpi(); }
    int32_t Bits() { return m_image->Bits(); }
    int32_t Palette(uint8_t* buffer, int32_t type = -1) { return m_image->Palette(buffer, type); }
    ZI_Handle Mask() { return m_image->Mask(); }
    void SetResolution(int32_t xDpi, int32_t yDpi) { m_image->SetResolution(xDpi, yDpi); }
    void SetHandle(ZI_Handle image) { m_image->SetHandle(image); }
    // Whether the own-pixel rectangle lies wholly inside, or meets, r.
    bool LiesInside(const win::RECT& r);
    bool Meets(const win::RECT& r);

    // Writes the image at the segment's offsets, its mask too for role 1.
    void WriteToFile(int32_t file, int32_t compression, int32_t quality, int32_t role,
                     const CProfile* profile);
    // Reads image n of the file's current page and takes its offsets.
    void ReadFromFile(int32_t file, int32_t n);
    void ReadFromFile(int32_t file, int32_t n, const ZF_IMAGEINFO_S& info);
    // Writes itself as the first image of a new one-page temporary file,
    // whose name goes into name (kZpTempNameChars); reads itself back from
    // one. The page module's operations do not use this pair.
    void WriteTempFile(char* name);
    void ReadTempFile(const char* name);

  private:
    CPageImage* m_image = nullptr;
    int32_t m_x = 0;
    int32_t m_y = 0;
    CPageManager* m_manager;
    int32_t m_temporary = 0;
    int32_t m_useCount = 0;
};

// The segments of a page: an array of shared segment pointers that grows
// by a step (count / 8 within 4 .. 1024 unless one is set).
class CSegmentArray {
  public:
    CSegmentArray() = default;
    CSegmentArray(const CSegmentArray&) = delete;
    CSegmentArray& operator=(const CSegmentArray&) = delete;
    // Releases every entry.
    ~CSegmentArray();

    // Each stored segment's use count grows by one.
    int32_t Append(CSegment* segment);
    void Set(int32_t index, CSegment* segment);
    // Releases n entries from index; the later ones move down.
    void Remove(int32_t index, int32_t n = 1);
    void RemoveAll() { Remove(0, m_count); }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    CSegment* At(int32_t index) const;
    // 0: automatic.
    void SetGrowBy(int32_t step) { m_growBy = step; }

  private:
    void grow(int32_t needed);

    std::unique_ptr<CSegment*[]> m_entries;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    int32_t m_growBy = 0;
};

#endif
