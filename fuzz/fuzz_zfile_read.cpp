// The whole read road: bytes behind a memory token, opened and read as the
// page module would, up to 16 pages, every image in strips the input picks,
// annotations sized by their information.
#include <zfile/zfile.h>
#include <zfile/zflimits.h>

#include <vector>

#include "zftest.h"

namespace {

// Strip heights from the input's own bytes.
struct Strips {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // An empty input gives height 1, which also keeps the modulo below from dividing by zero.
    int32_t next() {
        if (size == 0) return 1;
        // Each position follows from the last one: with size 10 it runs 0, 7, 4, 1. Heights lie
        // between 1 and 19, so the read loop in readPage always moves on.
        at = (at * 31 + 7) % size;
        return 1 + data[at] % 19;
    }
};

void readPage(int32_t inst, int32_t doc, int32_t format, Strips& strips) {
    ZF_PAGEINFO_S page{};
    page.size = sizeof page;
    if (ZF_GetPageInfo(inst, doc, &page) != ZF_OK) return;
    const bool bottomUp = zftest::bottomUp(format);
    for (int32_t n = 1; n <= page.images && n <= 8; ++n) {
        ZF_IMAGEINFO_S info{};
        info.size = sizeof info;
        if (ZF_GetImageInfo(inst, doc, n, &info) != ZF_OK) continue;
        const int32_t flags =
            (bottomUp ? ZF_STREAM_BOTTOMUP : 0) | (info.role == ZF_ROLE_MASK ? ZF_STREAM_MASK : 0);
        // The row stride is one byte more than the packed row, and the buffer is sized from the
        // same stride.
        const int32_t rowBytes =
            static_cast<int32_t>(zftest::packedBytes(info.type, info.width)) + 1;
        if (ZF_ImageReadStart(inst, doc, n, flags, rowBytes) != ZF_OK) continue;
        std::vector<uint8_t> buffer;
        for (int32_t left = info.height; left > 0;) {
            // The last strip is cut to the rows left, so a full read adds up to exactly
            // info.height.
            const int32_t rows = std::min(left, strips.next());
            buffer.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
            if (ZF_ImageReadStrip(inst, doc, rows, buffer.data()) != ZF_OK) break;
            left -= rows;
        }
        ZF_ImageReadFinish(inst, doc);
    }
    for (int32_t a = 1; a <= page.annotations && a <= 64; ++a) {
        ZF_ANNOTINFO_S annot{};
        annot.size = sizeof annot;
        // A negative wordB would turn into a huge size_t in the buffer size below, so such an
        // annotation is skipped.
        if (ZF_GetAnnotInfo(inst, doc, a, &annot) != ZF_OK || annot.wordB < 0) continue;
        std::vector<uint8_t> data(static_cast<size_t>(annot.wordB) + 1);
        ZF_GetAnnotData(inst, doc, a, data.data());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zftest::MemStream file(std::vector<uint8_t>(data, data + size));
    int32_t inst = 0;
    if (ZF_InitInstance(1, &inst) != ZF_OK) return 0;
    ZF_LIMITS_S limits{};
    limits.size = sizeof limits;
    // Set before the open, so that a few header bytes cannot ask for more than 4096 pixels a side
    // or 1048576 image bytes.
    limits.maxWidth = 1 << 12;
    limits.maxHeight = 1 << 12;
    limits.maxImageBytes = 1 << 20;
    ZF_SetLimits(inst, &limits);
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    if (ZF_OpenDocumentRead(inst, &doc, &token, &format) == ZF_OK) {
        ZF_DOCINFO_S info{};
        info.size = sizeof info;
        ZF_GetDocInfo(inst, doc, &info);
        // One Strips serves all pages by reference, so the strip pattern carries on from image to
        // image.
        Strips strips{data, size};
        for (int32_t p = 1; p <= info.pages && p <= 16; ++p) {
            const int32_t r = ZF_SetPage(inst, doc, p);
            // ZF_NO_ANNOTATIONS still leaves a page selected whose images can be read.
            if (r == ZF_OK || r == ZF_NO_ANNOTATIONS) readPage(inst, doc, format, strips);
        }
        ZF_CloseDocument(inst, doc);
    }
    ZF_EndInstance(inst);
    return 0;
}
