// Page images: construction, streams, geometry, palettes, per-image
// operations and the swap to a one-page temporary file.
#include "zppageimage.h"

#include <win/files.h>
#include <zfile/zfile.h>

#include <cstring>
#include <vector>

#include "zpexcept.h"
#include "zpfileroad.h"
#include "zpmanager.h"
#include "zpmaps.h"

namespace {

void checkImage(ZI_Result result) {
    ZpCheck(result, kZpModuleZimage);
}

int32_t nonZero(uint32_t value) {
    if (value == 0) ZpRaiseModule(0, kZpModuleZimage);
    return int32_t(value);
}

// Progress reporting is off while lines stream through the image module.
class CQuietProgress {
  public:
    explicit CQuietProgress(CPageManager& m) : m_m(m) { m_m.Progress().SetEnabled(0); }
    ~CQuietProgress() { m_m.Progress().SetEnabled(1); }
    CQuietProgress(const CQuietProgress&) = delete;
    CQuietProgress& operator=(const CQuietProgress&) = delete;

  private:
    CPageManager& m_m;
};

// Marks an image as moving to or from its swap file for a scope, by the
// export running at that depth.
class CMoving {
  public:
    CMoving(bool& flag, int32_t& depth, int32_t exportDepth) : m_flag(flag) {
        m_flag = true;
        depth = exportDepth;
    }
    ~CMoving() { m_flag = false; }
    CMoving(const CMoving&) = delete;
    CMoving& operator=(const CMoving&) = delete;

  private:
    bool& m_flag;
};

ZI_Rect boxOf(const win::RECT& rect) {
    const ZpBox box = RectToBox(rect);
    return {uint32_t(box.x), uint32_t(box.y), uint32_t(box.width), uint32_t(box.height)};
}

// Scaling bits of a method: 1 or 3 from its low two bits, 4 or 8 from its
// next two.
uint32_t scalingBits(int32_t method) {
    return uint32_t(MapScanMethodBits(method));
}

}  // namespace

int32_t ZpPackedRowBytes(int32_t width, int32_t type) {
    return int32_t((int64_t(width) * BitsOfType(type) + 7) / 8);
}

int32_t ZpRowsPerStrip(int64_t imageBytes, int32_t rowBytes) {
    if (rowBytes <= 0) return 1;
    const int64_t bytes = imageBytes < 32768 ? imageBytes : 32768;
    const int64_t rows = bytes / rowBytes;
    return rows < 1 ? 1 : int32_t(rows);
}

CCacheable::~CCacheable() {
    if (m_cacheState == kZpCached && m_tempName[0] != '\0') win::DeleteFileA(m_tempName);
}

CPageImage::CPageImage(CPageManager& manager) : m_manager(&manager) {}

CPageImage::CPageImage(CPageManager& manager, CPageImage& source) : m_manager(&manager) {
    const ZI_Handle instance = manager.EnsureImageInstance();
    source.RequireInMemory();
    ZI_Handle copy = 0;
    checkImage(ZI_ScaleAndDepthConv(instance, source.m_image, uint32_t(source.Width()),
                                    uint32_t(source.Height()), source.Type(), 15, &copy));
    m_image = copy;
}

CPageImage::CPageImage(CPageManager& manager, const ZP_SEGINFO_S& info) : m_manager(&manager) {
    const ZI_Handle instance = manager.EnsureImageInstance();
    ZI_Handle image = 0;
    checkImage(ZI_CreateImage(instance, uint32_t(info.width), uint32_t(info.height),
                              uint32_t(info.xDpi), uint32_t(info.yDpi),
                              MapTypeToZiType(info.imageType), &image));
    m_image = image;
}

CPageImage::CPageImage(CPageManager& manager, ZI_Handle image)
    : m_image(image), m_manager(&manager) {}

CPageImage::CPageImage(CPageManager& manager, const ZP_SEGINFO_S& info, const uint8_t rgb[3])
    : CPageImage(manager, info) {
    try {
        const ZI_Handle instance = manager.ImageInstance();
        const int32_t type = info.imageType;
        const int32_t lineBytes = int32_t((int64_t(info.width) * BitsOfType(type) + 31) / 32 * 4);
        std::vector<uint8_t> line(size_t(lineBytes), 0xFF);
        if (type == ZI_TYPE_RGB24) {
            for (size_t i = 0; i + 2 < line.size(); i += 3) memcpy(&line[i], rgb, 3);
        } else if (type == ZI_TYPE_PALETTE4 || type == ZI_TYPE_PALETTE8) {
            std::fill(line.begin(), line.end(), 0);
            uint8_t palette[256 * 3];
            memset(palette, 0xFF, sizeof palette);
            memcpy(palette, rgb, 3);
            checkImage(ZI_SetPalette(instance, m_image, palette));
        }
        PutStart(kZpPlaneImage, lineBytes, 1, 0, nullptr);
        for (int32_t row = 0; row < info.height; ++row) Put(line.data(), 1, 0);
        PutFinish();
    } catch (...) {
        abandonPut();
        ZI_DestroyImage(manager.ImageInstance(), m_image);
        m_image = 0;
        throw;
    }
}

CPageImage::~CPageImage() {
    abandonPut();
    abandonGet();
    // A destructor cannot raise: the image module's answer is not looked at.
    if (m_image != 0 && m_manager->ImageInstanceOpen())
        ZI_DestroyImage(m_manager->ImageInstance(), m_image);
}

void CPageImage::Release(CPageImage* image) {
    if (image && --image->m_useCount <= 0) delete image;
}

bool CPageImage::IsInMemory() const {
    return m_cacheState == kZpInMemory || (m_cacheState == kZpInTransition && m_image != 0);
}

void CPageImage::RequireInMemory() {
    requireIdle();
    if (!Load()) ZpRaise(kZpNoMemory);
}

void CPageImage::requireIdle() const {
    // Reached from the client's function while this image moves to or from
    // its swap file, or while the image module works.
    if ((m_moving && m_manager->ExportDepth() > m_movingDepth) || ZpInImageCallback())
        ZpRaise(kZpBusy);
}

void CPageImage::SetHandle(ZI_Handle image) {
    if (m_image != 0 && m_image != image && m_manager->ImageInstanceOpen())
        ZI_DestroyImage(m_manager->ImageInstance(), m_image);
    m_image = image;
}

int32_t CPageImage::Width() {
    if (!IsInMemory()) return m_keptWidth;
    return nonZero(ZI_GetWidth(m_manager->ImageInstance(), m_image));
}

int32_t CPageImage::Height() {
    if (!IsInMemory()) return m_keptHeight;
    return nonZero(ZI_GetHeight(m_manager->ImageInstance(), m_image));
}

int32_t CPageImage::XDpi() {
    if (!IsInMemory()) return m_keptXDpi;
    return nonZero(ZI_GetXResolution(m_manager->ImageInstance(), m_image));
}

int32_t CPageImage::YDpi() {
    if (!IsInMemory()) return m_keptYDpi;
    return nonZero(ZI_GetYResolution(m_manager->ImageInstance(), m_image));
}

int32_t CPageImage::Type() {
    if (!IsInMemory()) return m_keptType;
    const ZI_ImageType type = ZI_GetImageType(m_manager->ImageInstance(), m_image);
    if (type == -1) ZpRaiseModule(-1, kZpModuleZimage);
    return MapZiTypeToType(type);
}

int32_t CPageImage::Bits() {
    if (!IsInMemory()) return m_keptBits;
    return BitsOfType(Type());
}

int32_t CPageImage::RowBytes() {
    return ZpPackedRowBytes(Width(), Type());
}

int64_t CPageImage::ImageBytes() {
    return int64_t(RowBytes()) * Height();
}

ZI_Handle CPageImage::Mask() {
    RequireInMemory();
    ZI_Handle mask = 0;
    checkImage(ZI_GetMask(m_manager->ImageInstance(), m_image, &mask));
    return mask;
}

void CPageImage::Info(ZP_SEGINFO_S& info) {
    info.size = int32_t(sizeof(ZP_SEGINFO_S));
    info.x = 0;
    info.y = 0;
    info.imageType = Type();
    info.width = Width();
    info.height = Height();
    info.xDpi = XDpi();
    info.yDpi = YDpi();
}

void CPageImage::SetResolution(int32_t xDpi, int32_t yDpi) {
    RequireInMemory();
    checkImage(
        ZI_SetResolution(m_manager->ImageInstance(), m_image, uint32_t(xDpi), uint32_t(yDpi)));
}

int32_t CPageImage::Palette(uint8_t* buffer, int32_t type) {
    if (type == -1) type = Type();
    auto ramp = [buffer](int32_t entries) {
        const int32_t step = 255 / (entries - 1);
        for (int32_t i = 0; i < entries; ++i) memset(buffer + 3 * i, i * step, 3);
        return entries;
    };
    switch (type) {
        case ZI_TYPE_BILEVEL:
            return ramp(2);
        case ZI_TYPE_GREY4:
            return ramp(16);
        case ZI_TYPE_RGB24:
            checkImage(ZI_GetDefaultPalette(m_manager->EnsureImageInstance(), 8, buffer));
            return 256;
        case ZI_TYPE_PALETTE4:
        case ZI_TYPE_PALETTE8:
            RequireInMemory();
            checkImage(ZI_GetPalette(m_manager->ImageInstance(), m_image, buffer));
            return type == ZI_TYPE_PALETTE4 ? 16 : 256;
        default:
            return ramp(256);
    }
}

void CPageImage::PutStart(int32_t plane, int32_t rowBytes, int32_t rowsPerStrip, int32_t flags,
                          const ZI_GetDescriptor* descriptor) {
    // One stream of a kind at a time: another one's caller is still at it.
    if (m_putStream != 0 || ZpInImageCallback()) ZpRaise(kZpBusy);
    m_plane = plane;
    m_streamFlags = flags;
    m_putDescriptor = descriptor ? *descriptor : ZI_GetDescriptor{};
    // The image module's put streams take no descriptor.
    ZI_Handle stream = 0;
    const ZI_Result r =
        ZI_PutStart(m_manager->ImageInstance(), plane == kZpPlaneMask ? m_mask : m_image,
                    uint32_t(flags), uint32_t(rowBytes), uint32_t(rowsPerStrip), 0, &stream);
    m_putStream = r == 0 ? stream : 0;
    checkImage(r);
}

void CPageImage::Put(const void* buffer, int32_t rows, int32_t planeNumber) {
    ZI_Result r;
    {
        CQuietProgress quiet(*m_manager);
        r = ZI_Put(m_putStream, buffer, uint32_t(planeNumber + 1), uint32_t(rows));
    }
    if (r != 0) {
        abandonPut();
        ZpRaiseModule(r, kZpModuleZimage);
    }
}

void CPageImage::PutFinish() {
    const ZI_Handle stream = m_putStream;
    m_putStream = 0;
    checkImage(ZI_PutFinish(stream));
    if (m_plane == kZpPlaneMask) {
        const ZI_Handle instance = m_manager->ImageInstance();
        const ZI_Handle mask = m_mask;
        m_mask = 0;
        const ZI_Result r = ZI_AssignMask(instance, m_image, mask);
        if (r != 0) {
            ZI_DestroyImage(instance, mask);
            ZpRaiseModule(r, kZpModuleZimage);
        }
        checkImage(ZI_ApplyMask(instance, m_image));
    }
}

void CPageImage::abandonPut() noexcept {
    if (m_putStream != 0) ZI_PutFinish(m_putStream);
    m_putStream = 0;
    if (m_plane == kZpPlaneMask && m_mask != 0 && m_manager->ImageInstanceOpen())
        ZI_DestroyImage(m_manager->ImageInstance(), m_mask);
    m_mask = 0;
}

void CPageImage::GetStart(int32_t plane, int32_t rowBytes, int32_t rowsPerStrip, int32_t flags,
                          const ZI_GetDescriptor* descriptor) {
    if (m_getStream != 0 || ZpInImageCallback()) ZpRaise(kZpBusy);
    const ZI_Handle instance = m_manager->ImageInstance();
    m_plane = plane;
    m_streamFlags = flags;
    m_getDescriptor = descriptor ? *descriptor : ZI_GetDescriptor{};
    if (plane == kZpPlaneMask) {
        ZI_Handle mask = 0;
        checkImage(ZI_GetMask(instance, m_image, &mask));
        m_mask = mask;
    }
    ZI_Handle stream = 0;
    const ZI_Result r =
        ZI_GetStart(instance, plane == kZpPlaneMask ? m_mask : m_image, uint32_t(flags),
                    uint32_t(rowBytes), uint32_t(rowsPerStrip), descriptor, &stream);
    m_getStream = r == 0 ? stream : 0;
    if (r != 0) m_mask = 0;
    checkImage(r);
}

void CPageImage::Get(void* buffer, int32_t rows, int32_t planeNumber) {
    ZI_Result r;
    {
        CQuietProgress quiet(*m_manager);
        r = ZI_Get(m_getStream, buffer, uint32_t(planeNumber + 1), uint32_t(rows));
    }
    if (r != 0) {
        abandonGet();
        ZpRaiseModule(r, kZpModuleZimage);
    }
}

void CPageImage::GetFinish() {
    const ZI_Handle stream = m_getStream;
    m_getStream = 0;
    m_mask = 0;
    checkImage(ZI_GetFinish(stream));
}

void CPageImage::abandonGet() noexcept {
    if (m_getStream != 0) ZI_GetFinish(m_getStream);
    m_getStream = 0;
    // The mask of a get stream stays the image's.
    if (m_plane == kZpPlaneMask && m_putStream == 0) m_mask = 0;
}

void CPageImage::keepGeometry() {
    m_keptWidth = Width();
    m_keptHeight = Height();
    m_keptType = Type();
    m_keptBits = BitsOfType(m_keptType);
    m_keptXDpi = XDpi();
    m_keptYDpi = YDpi();
}

bool CPageImage::Flush() {
    if (IsCached()) return true;
    if (m_moving || m_getStream != 0 || m_putStream != 0) return false;
    CMoving moving(m_moving, m_movingDepth, m_manager->ExportDepth());
    // Nothing to write: no image (never filled, or lost by a failed reload).
    if (m_image == 0) return false;
    CPageManager& m = *m_manager;
    try {
        keepGeometry();
    } catch (const CZPageException&) {
        return false;
    }
    char name[kZpTempNameChars];
    if (!ZpReserveTempName(name)) return false;
    m_cacheState = kZpInTransition;
    int32_t file = 0;
    bool pageStarted = false;
    try {
        const int32_t instance = m.EnsureFileInstance();
        file = ZpOpenFile(m, name, kZpOpenCreate, 0, 100);
        const int32_t document = m.DocumentOf(file);
        const int32_t started = ZF_AddPageStart(instance, document, ZF_PAGE_SWAP);
        if (started != 0 && started != ZF_NO_ANNOTATIONS) ZpRaiseModule(started, kZpModuleZfile);
        pageStarted = true;
        // The swap page keeps the mask of its first image.
        WriteWithMask(file, 0, 0, 0, 100, ZF_ROLE_FIRST, nullptr, true);
        pageStarted = false;
        ZpCheck(ZF_AddPageFinish(instance, document), kZpModuleZfile);
        const int32_t closing = file;
        file = 0;
        ZpCloseFile(m, closing);
    } catch (...) {
        if (file != 0) {
            const int32_t instance = m.FileInstance();
            const int32_t document = m.DocumentOf(file);
            if (pageStarted) ZF_AddPageFinish(instance, document);
            ZpDropFile(m, file);
        }
        win::DeleteFileA(name);
        m_cacheState = kZpInMemory;
        return false;
    }
    memcpy(m_tempName, name, sizeof name);
    m_cacheState = kZpCached;
    ZI_DestroyImage(m.ImageInstance(), m_image);
    m_image = 0;
    m_mask = 0;
    return true;
}

bool CPageImage::Load() {
    if (IsInMemory()) return true;
    if (m_moving) return false;
    CMoving moving(m_moving, m_movingDepth, m_manager->ExportDepth());
    m_cacheState = kZpInTransition;
    if (m_tempName[0] == '\0') return false;
    CPageManager& m = *m_manager;
    int32_t file = 0;
    try {
        const int32_t instance = m.EnsureFileInstance();
        m.EnsureImageInstance();
        file = ZpOpenFile(m, m_tempName, kZpOpenRead, 0, 100);
        const int32_t selected = ZF_SetPage(instance, m.DocumentOf(file), 1);
        if (selected != 0 && selected != ZF_NO_ANNOTATIONS) ZpRaiseModule(selected, kZpModuleZfile);
        ReadImage(file, 1);
        const int32_t closing = file;
        file = 0;
        ZpCloseFile(m, closing);
    } catch (...) {
        if (file != 0) ZpDropFile(m, file);
        if (m_image != 0) ZI_DestroyImage(m.ImageInstance(), m_image);
        m_image = 0;
        return false;
    }
    m_cacheState = kZpInMemory;
    win::DeleteFileA(m_tempName);
    m_tempName[0] = '\0';
    return true;
}

template <class Call>
void CPageImage::operate(CPageImage* out, Call&& call) {
    RequireInMemory();
    const ZI_Handle instance = m_manager->EnsureImageInstance();
    if (!out) {
        checkImage(call(instance, nullptr));
        return;
    }
    ZI_Handle result = 0;
    checkImage(call(instance, &result));
    out->SetHandle(result);
}

void CPageImage::AutoCrop(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_AutoCrop(i, m_image, o); });
}

win::RECT CPageImage::DetectCropArea() {
    RequireInMemory();
    ZI_Rect area{};
    checkImage(ZI_AutoCropDetect(m_manager->EnsureImageInstance(), m_image, &area));
    return BoxToRect({int32_t(area.x), int32_t(area.y), int32_t(area.width), int32_t(area.height)});
}

void CPageImage::Crop(const win::RECT& rect, CPageImage* out) {
    const ZI_Rect box = boxOf(rect);
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_Crop(i, m_image, &box, o); });
}

void CPageImage::AutoDeskew(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_AutoDeskew(i, m_image, 10, o); });
}

void CPageImage::AutoOrient(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_AutoOrient(i, m_image, 0, o); });
}

void CPageImage::AutoSegment(CPageImage*) {
    ZpRaise(kZpNotSupported);
}

void CPageImage::ColorCorrect(CPageImage*) {
    ZpRaise(kZpNotSupported);
}

void CPageImage::Blur(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_Blur(i, m_image, 0, o); });
}

void CPageImage::Sharpen(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_Sharpen(i, m_image, 0, o); });
}

void CPageImage::Clear(const win::RECT& rect, CPageImage* out) {
    const ZI_Rect box = boxOf(rect);
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_Clear(i, m_image, &box, o); });
}

void CPageImage::AutoEnhance(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_AutoImageEnhance(i, m_image, o); });
}

void CPageImage::CorrectMoire(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_MoireCorrect(i, m_image, o); });
}

void CPageImage::Invert(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_Invert(i, m_image, o); });
}

void CPageImage::RemoveLines(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_RemoveLines(i, m_image, 0, o); });
}

void CPageImage::RemoveShading(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_RemoveShading(i, m_image, 0, o); });
}

void CPageImage::RemovePepper(CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_RemovePepper(i, m_image, 0, o); });
}

void CPageImage::Rotate(int32_t angle, CPageImage* out) {
    operate(out, [&](ZI_Handle i, ZI_Handle* o) { return ZI_Rotate(i, m_image, angle, o); });
}

void CPageImage::ConvertType(int32_t type, int32_t method, CPageImage* out) {
    ScaleAndConvert(Width(), Height(), type, method, out);
}

void CPageImage::ScaleAndConvert(int32_t width, int32_t height, int32_t type, int32_t method,
                                 CPageImage* out) {
    const ZI_ImageType ziType = MapTypeToZiType(type);
    const uint32_t bits = scalingBits(method);
    operate(out, [&](ZI_Handle i, ZI_Handle* o) {
        return ZI_ScaleAndDepthConv(i, m_image, uint32_t(width), uint32_t(height), ziType, bits, o);
    });
}

void CPageImage::Scale(int32_t width, int32_t height, CPageImage* out) {
    RequireInMemory();
    const ZI_ImageType own = Type();
    operate(out, [&](ZI_Handle i, ZI_Handle* o) {
        return ZI_ScaleAndDepthConv(i, m_image, uint32_t(width), uint32_t(height), own, 15, o);
    });
}

void CPageImage::AdjustBrightnessContrast(int32_t brightness, int32_t contrast, CPageImage* out) {
    RequireInMemory();
    const ZI_Handle instance = m_manager->EnsureImageInstance();
    ZI_BrightnessContrastMap map = nullptr;
    checkImage(ZI_MakeBrightnessContrastMap(instance, m_image, brightness, contrast, &map));
    try {
        operate(out, [&](ZI_Handle i, ZI_Handle* o) {
            return ZI_AdjustBrightnessContrast(i, m_image, map, o);
        });
    } catch (...) {
        ZI_MemFree(instance, map);
        throw;
    }
    ZI_MemFree(instance, map);
}

void CPageImage::ApplyToneTable(const uint8_t* table, CPageImage* out) {
    auto* map = const_cast<uint8_t*>(table);
    operate(out, [&](ZI_Handle i, ZI_Handle* o) {
        return ZI_AdjustBrightnessContrast(i, m_image, map, o);
    });
}

void CPageImage::SetResolutionOf(int32_t xDpi, int32_t yDpi, CPageImage* out) {
    (out ? out : this)->SetResolution(xDpi, yDpi);
}
