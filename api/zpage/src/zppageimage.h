// Page images: CCacheable, the swapping base of pages, segments and page
// images, and CPageImage, one image of the image module shared by use
// count, with its streams, geometry, palette, per-image operations, its
// transfer to and from file pages and its swap to a one-page temporary file.
#ifndef ZPAGE_ZPPAGEIMAGE_H
#define ZPAGE_ZPPAGEIMAGE_H

#include <win/types.h>
#include <zfile/zfrecords.h>
#include <zimage/zimage.h>
#include <zpage/zprecords.h>

#include <cstdint>

class CPageManager;
class CProfile;

// Characters of a temporary file name with its terminator: the longest
// name the temporary folder gives.
inline constexpr int kZpTempNameChars = int(win::MAX_PATH);

// Cache states.
enum : int32_t { kZpInMemory = 0, kZpCached = 1, kZpInTransition = 2 };

class CCacheable {
  public:
    CCacheable() = default;
    CCacheable(const CCacheable&) = delete;
    CCacheable& operator=(const CCacheable&) = delete;
    // Deletes the temporary file while swapped out.
    virtual ~CCacheable();

    virtual bool IsInMemory() const { return m_cacheState == kZpInMemory; }
    virtual bool IsCached() const { return m_cacheState == kZpCached; }
    // Swap out and bring back; each answers whether it succeeded.
    virtual bool Flush() = 0;
    virtual bool Load() = 0;

    int32_t CacheState() const { return m_cacheState; }
    // The kept temporary file name, empty when none.
    const char* TempName() const { return m_tempName; }

  protected:
    int32_t m_cacheState = kZpInMemory;
    char m_tempName[kZpTempNameChars] = {};
};

// The images a stream works on.
enum : int32_t { kZpPlaneImage = 0, kZpPlaneMask = 1 };

// The information record of image n of an open file's current page.
ZF_IMAGEINFO_S ReadFileImageInfo(CPageManager& manager, int32_t file, int32_t n);

class CPageImage : public CCacheable {
  public:
    // Empty: no image until a stream or a file read creates one.
    explicit CPageImage(CPageManager& manager);
    // A copy of the source's image (same size and type).
    CPageImage(CPageManager& manager, CPageImage& source);
    // A white image of the record's size, resolution and type.
    CPageImage(CPageManager& manager, const ZP_SEGINFO_S& info);
    // Takes ownership of an image of the manager's image instance.
    CPageImage(CPageManager& manager, ZI_Handle image);
    // An image of the record filled with one colour (red, green, blue):
    // types 0-2 white whatever the colour, palette types index 0 with the
    // colour as entry 0 and white elsewhere, 24-bit the colour.
    CPageImage(CPageManager& manager, const ZP_SEGINFO_S& info, const uint8_t rgb[3]);
    // Finishes open streams and destroys the image.
    ~CPageImage() override;

    int32_t UseCount() const { return m_useCount; }
    void AddRef() { ++m_useCount; }
    // Drops one use; the last deletes the page image.
    static void Release(CPageImage* image);

    bool IsInMemory() const override;
    bool Flush() override;
    bool Load() override;
    // Load, or raise 2.
    void RequireInMemory();

    ZI_Handle Handle() const { return m_image; }
    // Replaces the wrapped image, destroying the one held before.
    void SetHandle(ZI_Handle image);
    CPageManager& Manager() const { return *m_manager; }

    // Geometry; answered from what was kept while the image is not in
    // memory. A query of the image module that answers 0 (type: -1) raises
    // that answer with module 4.
    int32_t Width();
    int32_t Height();
    int32_t XDpi();
    int32_t YDpi();
    int32_t Type();
    int32_t Bits();
    int32_t RowBytes();
    int64_t ImageBytes();
    // The image's mask, 0 for none (brings the image back first).
    ZI_Handle Mask();
    // Type, size and resolution; offsets 0.
    void Info(ZP_SEGINFO_S& info);
    void SetResolution(int32_t xDpi, int32_t yDpi);
    // Up to 256 RGB triples for the type (-1: the image's own); answers the
    // number of entries.
    int32_t Palette(uint8_t* buffer, int32_t type = -1);

    // Streams: one put and one get stream at a time. plane: kZpPlaneImage
    // or kZpPlaneMask. Every failure raises (result, 4); a failed put or get
    // finishes its stream first.
    void PutStart(int32_t plane, int32_t rowBytes, int32_t rowsPerStrip, int32_t flags,
                  const ZI_GetDescriptor* descriptor);
    void Put(const void* buffer, int32_t rows, int32_t planeNumber);
    // With the mask plane, hands the mask to the image and applies it.
    void PutFinish();
    void GetStart(int32_t plane, int32_t rowBytes, int32_t rowsPerStrip, int32_t flags,
                  const ZI_GetDescriptor* descriptor);
    void Get(void* buffer, int32_t rows, int32_t planeNumber);
    void GetFinish();

    // Per-image operations: out given, the result goes into out's (empty)
    // image; otherwise this image changes. Failures raise (result, 4).
    void AutoCrop(CPageImage* out);
    win::RECT DetectCropArea();
    void Crop(const win::RECT& rect, CPageImage* out);
    void AutoDeskew(CPageImage* out);
    void AutoOrient(CPageImage* out);
    void AutoSegment(CPageImage* out);   // raises 12
    void ColorCorrect(CPageImage* out);  // raises 12
    void Blur(CPageImage* out);
    void Sharpen(CPageImage* out);
    void Clear(const win::RECT& rect, CPageImage* out);
    void AutoEnhance(CPageImage* out);
    void CorrectMoire(CPageImage* out);
    void Invert(CPageImage* out);
    void RemoveLines(CPageImage* out);
    void RemoveShading(CPageImage* out);
    void RemovePepper(CPageImage* out);
    void Rotate(int32_t angle, CPageImage* out);
    void ConvertType(int32_t type, int32_t method, CPageImage* out);
    void ScaleAndConvert(int32_t width, int32_t height, int32_t type, int32_t method,
                         CPageImage* out);
    void Scale(int32_t width, int32_t height, CPageImage* out);
    void AdjustBrightnessContrast(int32_t brightness, int32_t contrast, CPageImage* out);
    void ApplyToneTable(const uint8_t* table, CPageImage* out);
    void SetResolutionOf(int32_t xDpi, int32_t yDpi, CPageImage* out);

    // Transfer through the file module (the file handle names an open file).
    // Writes the image (role 0 first, 1 further, 2 its mask against
    // *imageNumber) as an image of the page being added.
    void WriteImage(int32_t file, int32_t x, int32_t y, int32_t compression, int32_t quality,
                    int32_t role, int32_t* imageNumber, const CProfile* profile);
    // Writes the image and, for a further image (or withFirstMask on a first
    // one) that has a mask, the mask linked to it.
    void WriteWithMask(int32_t file, int32_t x, int32_t y, int32_t compression, int32_t quality,
                       int32_t role, const CProfile* profile, bool withFirstMask = false);
    // Reads image n of the file's current page, and its mask, into this one.
    void ReadImage(int32_t file, int32_t n);
    void ReadImage(int32_t file, int32_t n, const ZF_IMAGEINFO_S& info);

  private:
    // Raises 12 while the image is on its way to or from its swap file, or
    // the image module is working.
    void requireIdle() const;
    void keepGeometry();
    void readPixels(int32_t document, int32_t fileType, int32_t image, const ZF_IMAGEINFO_S& info,
                    int32_t stripFlag, int32_t plane);
    // Ends an open put stream after a failure; a mask being read is dropped.
    void abandonPut() noexcept;
    void abandonGet() noexcept;
    // Runs one operation; a given out receives the result.
    template <class Call>
    void operate(CPageImage* out, Call&& call);

    ZI_Handle m_image = 0;
    ZI_Handle m_mask = 0;
    int32_t m_useCount = 1;
    CPageManager* m_manager;
    ZI_Handle m_getStream = 0;
    ZI_Handle m_putStream = 0;
    int32_t m_streamFlags = 0;
    ZI_GetDescriptor m_putDescriptor{};
    ZI_GetDescriptor m_getDescriptor{};
    int32_t m_plane = kZpPlaneImage;
    int32_t m_keptType = 0;
    int32_t m_keptBits = 0;
    int32_t m_keptWidth = 0;
    int32_t m_keptHeight = 0;
    int32_t m_keptXDpi = 0;
    int32_t m_keptYDpi = 0;
    bool m_moving = false;      // on its way to or from the swap file
    int32_t m_movingDepth = 0;  // of the export that moves it
};

// Bytes of a packed row of that type.
int32_t ZpPackedRowBytes(int32_t width, int32_t type);
// Rows per strip of the transfer: min(image bytes, 32768) / row bytes, at
// least 1.
int32_t ZpRowsPerStrip(int64_t imageBytes, int32_t rowBytes);

#endif
