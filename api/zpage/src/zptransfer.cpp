// Image transfer through the file module: a page image written as an
// image of the page being added (its mask as a second, linked image), and
// an image of a file page read into a page image, strip by strip.
//
// Strips hold R rows of the packed row length; in the buffer the rows lie
// a 32-bit multiple apart, the line spacing the image module's streams
// need (the file module takes any spacing not below the packed length).
#include <zfile/zfile.h>

#include <cstring>
#include <vector>

#include "zpexcept.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zppageimage.h"
#include "zpprofile.h"

namespace {

// Returned by stripFlagOf. WriteImage puts the value straight into the stream flags, while
// readPixels only compares with it and then sets each module's own bottom-up flag, so changing the
// number affects writing directly.
constexpr int32_t kStripBottomUp = 2;

// Rounds up by adding 3 and clearing the two low bits: 10 packed bytes give 13 & ~3 = 12, and 12
// stays 12.
int32_t lineSpacing(int32_t rowBytes) {
    return (rowBytes + 3) & ~3;
}

// Asks the file module whether the format behind this file type stores rows bottom-up, and raises
// when the query fails. The size field has to be filled before the call.
int32_t stripFlagOf(int32_t fileType) {
    ZF_SUPPORTINFO_S support{};
    support.size = int32_t(sizeof support);
    ZpCheck(ZF_GetSupportInfo(MapFileTypeToFormat(fileType), &support), kZpModuleZfile);
    return (support.flags & ZF_SUPPORT_BOTTOMUP) ? kStripBottomUp : 0;
}

// The product is formed in size_t, so large strips do not overflow 32 bits; four spare bytes
// follow the last row.
std::vector<uint8_t> stripBuffer(int32_t rows, int32_t spacing) {
    return std::vector<uint8_t>(size_t(rows) * size_t(spacing) + 4);
}

// The entry borrows the profile's data pointer without copying, so the profile must outlive every
// use of the entry.
ZI_ProfileEntry entryOf(const CProfile& profile) {
    ZI_ProfileEntry entry{};
    entry.size = uint32_t(sizeof entry);
    entry.kind = uint32_t(MapProfileKind(profile.Kind()));
    entry.data = profile.Data();
    entry.dataSize = uint32_t(profile.DataSize());
    return entry;
}

}  // namespace

// Registers the image record with the file module first, then pumps strips from this image's Get
// stream into the file's write stream. imageNumber works both ways for a mask: on entry it names
// the image the mask belongs to, on return it holds the mask's own number. For other roles it is
// only filled in. The image must be in memory.
void CPageImage::WriteImage(int32_t file, int32_t x, int32_t y, int32_t compression,
                            int32_t quality, int32_t role, int32_t* imageNumber,
                            const CProfile* profile) {
    CPageManager& m = *m_manager;
    const int32_t instance = m.EnsureFileInstance();
    const int32_t document = m.DocumentOf(file);
    const int32_t fileType = m.FileTypeOf(file);
    RequireInMemory();
    int32_t zfCompression = MapCompressionToWrite(compression);
    const bool mask = role == ZF_ROLE_MASK;

    ZF_IMAGEINFO_S record;
    memset(&record, 0, sizeof record);
    record.size = int32_t(sizeof record);
    record.x = x;
    record.y = y;
    record.xDpi = XDpi();
    record.yDpi = YDpi();
    record.width = Width();
    record.height = Height();
    record.type = MapTypeToZfType(Type());
    record.role = role;
    int32_t rowBytes = RowBytes();
    // A mask is written with one bit per pixel whatever the image's depth, so a width of 17 takes
    // (17 + 7) / 8 = 3 bytes, spaced 4 apart.
    if (mask) {
        rowBytes = (record.width + 7) / 8;
        record.type = ZF_TYPE_BILEVEL;
    }
    // The row count divides on the next line, so it must be at least 1. With 250 rows and 100 per
    // strip, (250 + 99) / 100 gives 3 strips.
    const int32_t rows = ZpRowsPerStrip(ImageBytes(), rowBytes);
    const int32_t strips = (record.height + rows - 1) / rows;
    record.rowsPerStrip = rows;
    m.Progress().PushTask(ZP_TASK_SAVE_FILE, strips);
    // Only images of up to 8 bits carry a palette; otherwise the record's palette stays zeroed.
    if (!mask && Bits() <= 8) Palette(record.palette);
    if (mask) {
        // The new number goes to a local first, because the same call still needs the parent
        // image's number from imageNumber.
        int32_t added = 0;
        ZpCheck(ZF_AddMaskImage(instance, document, *imageNumber, &record, &added), kZpModuleZfile);
        *imageNumber = added;
    } else {
        ZpCheck(ZF_AddImage(instance, document, &record, imageNumber), kZpModuleZfile);
    }
    const int32_t spacing = lineSpacing(rowBytes);
    std::vector<uint8_t> buffer = stripBuffer(rows, spacing);
    const int32_t stripFlag = stripFlagOf(fileType);

    // Colour matching from the given profile to the default profile.
    ZI_ProfileEntry entries[2];
    // Declared outside the condition because matching points to the descriptor, which points to
    // the chain and its entries; all must still exist when GetStart runs.
    ZI_ColorChain chain{};
    ZI_GetDescriptor descriptor{};
    const ZI_GetDescriptor* matching = nullptr;
    const CProfile& target = m.DefaultProfile();
    // Matching needs data in both profiles and is never applied to a mask; otherwise matching
    // stays null and the pixels are fetched without it.
    if (!mask && profile && profile->Data() && profile->DataSize() != 0 && target.Data() &&
        target.DataSize() != 0) {
        entries[0] = entryOf(*profile);
        entries[1] = entryOf(target);
        chain.size = uint32_t(sizeof chain);
        chain.count = 2;
        chain.entries = entries;
        descriptor.reserved = uint32_t(sizeof descriptor);
        descriptor.colorChain = &chain;
        // Type and sizes are the image's own, so no change of format or scale is requested along
        // with the colour matching.
        descriptor.targetType = MapTypeToZiType(Type());
        descriptor.options = 8;
        descriptor.displayWidth = uint32_t(record.width);
        descriptor.displayHeight = uint32_t(record.height);
        descriptor.width = uint32_t(record.width);
        descriptor.height = uint32_t(record.height);
        matching = &descriptor;
    }
    const int32_t streamFlags = stripFlag | (mask ? ZI_STREAM_INVERT : 0);
    const int32_t writeFlags = mask ? ZF_STREAM_MASK : 0;
    // True while the file module has an open write that the handler below must close.
    bool writing = false;
    try {
        GetStart(mask ? kZpPlaneMask : kZpPlaneImage, spacing, rows, streamFlags, matching);
        int32_t zfQuality = quality;
        ZpCheck(ZF_ImageWriteStart(instance, document, *imageNumber, writeFlags, spacing,
                                   &zfCompression, &zfQuality),
                kZpModuleZfile);
        writing = true;
        for (int32_t strip = 0; strip < strips; ++strip) {
            // The last strip takes the remainder: 250 rows at 100 per strip leave 250 - 200 = 50.
            const int32_t n = strip == strips - 1 ? record.height - rows * (strips - 1) : rows;
            Get(buffer.data(), n, 0);
            ZpCheck(ZF_ImageWriteStrip(instance, document, n, buffer.data()), kZpModuleZfile);
            m.Progress().Step();
        }
        GetFinish();
        // Cleared before the finishing call, so that a failure there does not make the handler
        // finish the same write twice.
        writing = false;
        ZpCheck(ZF_ImageWriteFinish(instance, document), kZpModuleZfile);
    } catch (...) {
        // Also reached when GetStart itself fails. The result of the finishing call below is
        // ignored so that the first error is the one passed on.
        abandonGet();
        if (writing) ZF_ImageWriteFinish(instance, document);
        throw;
    }
    m.Progress().PopTask();
}

void CPageImage::WriteWithMask(int32_t file, int32_t x, int32_t y, int32_t compression,
                               int32_t quality, int32_t role, const CProfile* profile,
                               bool withFirstMask) {
    CPageManager& m = *m_manager;
    // The mask follows for a layer, or when the caller asks for it, and only if the image has one.
    const bool two = (role == ZF_ROLE_LAYER || withFirstMask) && Mask() != 0;
    m.Progress().PushTask(ZP_TASK_SAVE_FILE, two ? 2 : 1);
    int32_t image = 0;
    WriteImage(file, x, y, compression, quality, role, &image, profile);
    m.Progress().Step();
    if (two) {
        // image still holds the number from the first call, which links the mask to it; this call
        // replaces it with the mask's number. No profile is passed, as a mask has no colours to
        // match.
        WriteImage(file, x, y, compression, quality, ZF_ROLE_MASK, &image, nullptr);
        m.Progress().Step();
    }
    m.Progress().PopTask();
}

// Fetches the record of image n and hands over to the overload that does the reading.
void CPageImage::ReadImage(int32_t file, int32_t n) {
    CPageManager& m = *m_manager;
    const int32_t instance = m.EnsureFileInstance();
    const int32_t document = m.DocumentOf(file);
    ZF_PAGEINFO_S page{};
    page.size = int32_t(sizeof page);
    ZpCheck(ZF_GetPageInfo(instance, document, &page), kZpModuleZfile);
    ZF_IMAGEINFO_S record;
    memset(&record, 0, sizeof record);
    record.size = int32_t(sizeof record);
    ZpCheck(ZF_GetImageInfo(instance, document, n, &record), kZpModuleZfile);
    ReadImage(file, n, record);
}

void CPageImage::ReadImage(int32_t file, int32_t n, const ZF_IMAGEINFO_S& info) {
    CPageManager& m = *m_manager;
    const int32_t instance = m.EnsureFileInstance();
    // readPixels takes both instances from plain getters, so they have to be set up before it is
    // called.
    m.EnsureImageInstance();
    const int32_t document = m.DocumentOf(file);
    const int32_t fileType = m.FileTypeOf(file);
    const int32_t stripFlag = stripFlagOf(fileType);
    // Zero means that the image has no linked mask; otherwise a second pass reads that image into
    // the mask plane.
    const int32_t maskImage = info.maskImage;
    m.Progress().PushTask(ZP_TASK_READ_FILE, maskImage != 0 ? 2 : 1);
    readPixels(document, fileType, n, info, stripFlag, kZpPlaneImage);
    m.Progress().Step();
    if (maskImage != 0) {
        ZF_IMAGEINFO_S record;
        memset(&record, 0, sizeof record);
        record.size = int32_t(sizeof record);
        ZpCheck(ZF_GetImageInfo(instance, document, n, &record), kZpModuleZfile);
        record.type = ZF_TYPE_BILEVEL;
        readPixels(document, fileType, maskImage, record, stripFlag, kZpPlaneMask);
        m.Progress().Step();
    }
    m.Progress().PopTask();
}

void CPageImage::readPixels(int32_t document, int32_t fileType, int32_t image,
                            const ZF_IMAGEINFO_S& info, int32_t stripFlag, int32_t plane) {
    CPageManager& m = *m_manager;
    const int32_t instance = m.FileInstance();
    const ZI_Handle imageInstance = m.ImageInstance();
    const bool mask = plane == kZpPlaneMask;
    // A reference to the member, so that one code path fills either plane and a created handle is
    // owned by this object at once.
    ZI_Handle& target = mask ? m_mask : m_image;
    const int32_t type = MapZfTypeToType(info.type);
    // Beyond rejecting empty images, this keeps rowBytes above zero for the division further down.
    if (info.width <= 0 || info.height <= 0) ZpRaiseModule(ZI_ERR_BAD_ARGUMENT, kZpModuleZimage);
    if (target == 0) {
        ZI_Handle created = 0;
        ZpCheck(ZI_CreateImage(imageInstance, uint32_t(info.width), uint32_t(info.height),
                               uint32_t(info.xDpi), uint32_t(info.yDpi), MapTypeToZiType(type),
                               &created),
                kZpModuleZimage);
        // Stored only after the check, so a failed creation leaves the member at 0.
        target = created;
    }
    try {
        if (info.type == ZF_TYPE_PALETTE4 || info.type == ZF_TYPE_PALETTE8)
            ZpCheck(ZI_SetPalette(imageInstance, target, info.palette), kZpModuleZimage);
    } catch (...) {
        // A mask that could not be completed is destroyed and its handle zeroed, so the image does
        // not appear to have one.
        if (mask) {
            ZI_DestroyImage(imageInstance, m_mask);
            m_mask = 0;
        }
        throw;
    }
    int32_t readFlags = 0;
    int32_t streamFlags = 0;
    int32_t rowBytes = ZpPackedRowBytes(info.width, type);
    if (mask) {
        readFlags = ZF_STREAM_MASK;
        rowBytes = (info.width + 7) / 8;
        // Masks are inverted here and in WriteImage alike, so one written and read back keeps its
        // polarity.
        streamFlags |= ZI_STREAM_INVERT;
    }
    // Both sides are told of the bottom-up order, so the file's strips and the image stream agree
    // on which row comes first.
    if (stripFlag == kStripBottomUp) {
        readFlags |= ZF_STREAM_BOTTOMUP;
        streamFlags |= ZI_STREAM_BOTTOM_UP;
    }
    const int32_t spacing = lineSpacing(rowBytes);
    bool reading = false;
    try {
        ZpCheck(ZF_ImageReadStart(instance, document, image, readFlags, spacing), kZpModuleZfile);
        reading = true;
        int32_t rows = 0;
        // File types 1 to 4 use the strip height stored in the record, and type 0 does so only for
        // bilevel images and masks. Everything else is read in strips of about 32 KB: 1000-byte
        // rows give 32768 / 1000 = 32 rows.
        const bool recorded = (fileType >= 1 && fileType <= 4) ||
                              (fileType == 0 && (info.type == ZF_TYPE_BILEVEL || mask));
        if (recorded) {
            rows = info.rowsPerStrip;
        } else {
            rows = 32768 / rowBytes;
        }
        // A strip holds at least one row and never more than the image.
        if (rows < 1) rows = 1;
        if (rows > info.height) rows = info.height;
        const int32_t strips = (info.height + rows - 1) / rows;
        m.Progress().PushTask(ZP_TASK_READ_FILE, strips);
        PutStart(plane, spacing, rows, streamFlags, nullptr);
        std::vector<uint8_t> buffer = stripBuffer(rows, spacing);
        for (int32_t strip = 0; strip < strips; ++strip) {
            const int32_t n = strip == strips - 1 ? info.height - rows * (strips - 1) : rows;
            ZpCheck(ZF_ImageReadStrip(instance, document, n, buffer.data()), kZpModuleZfile);
            Put(buffer.data(), n, 0);
            m.Progress().Step();
        }
        PutFinish();
        // As in writing, cleared first so that a failing finish is not repeated by the handler.
        reading = false;
        ZpCheck(ZF_ImageReadFinish(instance, document), kZpModuleZfile);
    } catch (...) {
        abandonPut();
        // A partly read mask is dropped, while the image plane's handle is left in place.
        if (mask && m_mask != 0) {
            ZI_DestroyImage(imageInstance, m_mask);
            m_mask = 0;
        }
        if (reading) ZF_ImageReadFinish(instance, document);
        throw;
    }
    m.Progress().PopTask();
}
