// Drives one back end directly: opens the bytes, reads every row of up to
// `maxPages` pages.
#pragma once

#include <memory>
#include <vector>

#include "backend.h"
#include "pixels.h"
#include "zftest.h"

namespace fuzzzf {

inline void readAll(const uint8_t* data, size_t size, zf::OpenFn open, int32_t maxPages) {
    zftest::MemStream file(std::vector<uint8_t>(data, data + size));
    zf::Limits limits;
    limits.maxWidth = 1 << 12;
    limits.maxHeight = 1 << 12;
    limits.maxImageBytes = 1 << 20;
    ZF_PROGRESSFUNC none = nullptr;
    zf::DocContext ctx(limits, &none, 1);
    ZF_TOKEN_S token = file.token();
    // The back end gets its input through ctx alone, so the stream must be attached before open is
    // called.
    if (ctx.stream.attach(&token, false, false) != ZF_OK) return;
    std::unique_ptr<zf::FormatDocument> doc;
    if (open(ctx, false, doc) != ZF_OK) return;
    for (int32_t p = 1; p <= doc->pageCount() && p <= maxPages; ++p) {
        // Just negative answers mean failure here; a positive status still leaves a page to read.
        if (doc->selectPage(p) < 0) continue;
        zf::ImageRecord rec;
        if (doc->imageInfo(1, rec) != ZF_OK) continue;
        std::unique_ptr<zf::RowReader> reader;
        if (doc->openReader(1, reader) != ZF_OK) continue;
        const size_t rowBytes = static_cast<size_t>(zf::packedRowBytes(rec.type, rec.width));
        // Room for eight rows, used again for each strip: an image of 20 rows is read as 8, 8 and
        // 4.
        std::vector<uint8_t> rows(rowBytes * 8);
        for (int32_t left = rec.height; left > 0;) {
            const int32_t n = std::min(left, 8);
            if (reader->read(rows.data(), n, rowBytes) != ZF_OK) break;
            left -= n;
        }
        // Reached after a failed read as well, so a reader that was opened is finished either way.
        reader->finish();
    }
}

}  // namespace fuzzzf
