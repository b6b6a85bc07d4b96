// The page module's read of file images: a file in any format opened over
// a memory stream, and every image (with its mask) of its first pages read
// into page images strip by strip.
#include <zfile/zfile.h>
#include <zpage/zpage.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "zpentry.h"
#include "zpfileroad.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zppageimage.h"

namespace {

// Images above this many bytes are skipped.
constexpr int64_t kMaxImageBytes = 8 << 20;

// Walks at most three pages of six images, so one input costs at most 18 reads. ZF_SetPage comes
// first on each page, because the page and image queries take no page number. A page or image that
// fails a query is skipped, and the rest still run.
void readImages(CPageManager& m, int32_t file) {
    const int32_t fi = m.FileInstance();
    const int32_t document = m.DocumentOf(file);
    ZF_DOCINFO_S doc{};
    doc.size = int32_t(sizeof doc);
    if (ZF_GetDocInfo(fi, document, &doc) != 0) return;
    for (int32_t page = 1; page <= doc.pages && page <= 3; ++page) {
        if (ZF_SetPage(fi, document, page) < 0) continue;
        ZF_PAGEINFO_S info{12, 0, 0};
        if (ZF_GetPageInfo(fi, document, &info) != 0) continue;
        for (int32_t n = 1; n <= info.images && n <= 6; ++n) {
            ZF_IMAGEINFO_S record;
            memset(&record, 0, sizeof record);
            record.size = int32_t(sizeof record);
            if (ZF_GetImageInfo(fi, document, n, &record) != 0) continue;
            if (record.role == ZF_ROLE_MASK || record.width <= 0 || record.height <= 0) continue;
            // Widening before the product keeps huge sizes from overflowing. Three bytes are
            // counted per pixel: 2000 x 1398 gives 8388000 and is read, 2000 x 1399 gives 8394000
            // and is skipped.
            if (int64_t(record.width) * record.height * 3 > kMaxImageBytes) continue;
            CPageImage image(m);
            // A refused image must not end the walk; the next one starts with a fresh CPageImage.
            try {
                image.ReadImage(file, n);
            } catch (const CZPageException&) {
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = ZP_InitInstance() == 0;
    if (!started || size == 0) return 0;
    CPageManager& m = *ZpManager();
    const int32_t fi = m.EnsureFileInstance();
    m.EnsureImageInstance();
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!stream) return 0;
    auto record = std::make_unique<CFileDoc>();
    record->token = MakeFileToken(stream);
    int32_t document = 0;
    int32_t format = 0;
    if (ZF_OpenDocumentRead(fi, &document, &record->token, &format) != 0) {
        fclose(stream);
        return 0;
    }
    try {
        record->fileType = MapFormatToFileType(format);
    } catch (const CZPageException&) {
        // The document still reads from the stream, so it is closed first.
        ZF_CloseDocument(fi, document);
        fclose(stream);
        return 0;
    }
    // Set before the move, since record is null afterwards and readImages finds the document
    // through the file handle.
    record->document = document;
    const int32_t file = m.AddFile(std::move(record));
    readImages(m, file);
    try {
        ZpCloseFile(m, file);
    } catch (const CZPageException&) {
        // The stream is closed here only when ZpCloseFile throws.
        fclose(stream);
        m.RemoveFile(file);
    }
    return 0;
}
