// The layered page reader through the API: up to 16 pages, every image and
// mask in strips the input picks, every annotation sized by its
// information. Then an annotation and an author are committed to whatever
// the input holds: refused, or read back exactly as written.
#include <zfile/zfile.h>
#include <zfile/zflimits.h>

#include <cstring>
#include <string>
#include <vector>

#include "zftest.h"

namespace {

// Called before any document is opened. readAll sets no cap of its own on the images of a page, so
// the 64 asked for here is what holds that loop down, along with 65536 bytes for an annotation.
void limit(int32_t inst) {
    ZF_LIMITS_S limits{};
    limits.size = sizeof limits;
    limits.maxWidth = 1 << 12;
    limits.maxHeight = 1 << 12;
    limits.maxImageBytes = 1 << 20;
    limits.maxAnnotationBytes = 1 << 16;
    limits.maxImagesPerPage = 64;
    ZF_SetLimits(inst, &limits);
}

void readAll(int32_t inst, int32_t doc, const uint8_t* data, size_t size) {
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    if (ZF_GetDocInfo(inst, doc, &info) != ZF_OK) return;
    // Kept outside the loops, so strip heights go on varying over images and pages instead of
    // starting again at each one.
    size_t pick = 0;
    for (int32_t p = 1; p <= info.pages && p <= 16; ++p) {
        // A page that cannot be selected is passed over, and the pages after it are still tried.
        if (ZF_SetPage(inst, doc, p) < 0) continue;
        ZF_PAGEINFO_S page{};
        page.size = sizeof page;
        if (ZF_GetPageInfo(inst, doc, &page) != ZF_OK) continue;
        for (int32_t n = 1; n <= page.images; ++n) {
            ZF_IMAGEINFO_S rec{};
            rec.size = sizeof rec;
            if (ZF_GetImageInfo(inst, doc, n, &rec) != ZF_OK) continue;
            const int32_t flags = rec.role == ZF_ROLE_MASK ? ZF_STREAM_MASK : 0;
            const int32_t rowBytes = static_cast<int32_t>(zftest::packedBytes(rec.type, rec.width));
            if (ZF_ImageReadStart(inst, doc, n, flags, rowBytes) != ZF_OK) continue;
            std::vector<uint8_t> buffer;
            for (int32_t left = rec.height; left > 0;) {
                // Both tests of size guard the modulo and the array access: an empty input reads
                // one row at a time, any other 1 to 23 rows, cut to what is left.
                pick = size ? (pick * 31 + 7) % size : 0;
                const int32_t rows = std::min(left, 1 + (size ? data[pick] % 23 : 0));
                buffer.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows));
                if (ZF_ImageReadStrip(inst, doc, rows, buffer.data()) != ZF_OK) break;
                left -= rows;
            }
            ZF_ImageReadFinish(inst, doc);
        }
        for (int32_t a = 1; a <= page.annotations; ++a) {
            ZF_ANNOTINFO_S annot{};
            annot.size = sizeof annot;
            if (ZF_GetAnnotInfo(inst, doc, a, &annot) != ZF_OK) continue;
            std::vector<uint8_t> bytes(static_cast<size_t>(annot.wordB) + 1);
            ZF_GetAnnotData(inst, doc, a, bytes.data());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zftest::MemStream file(std::vector<uint8_t>(data, data + size));
    zftest::Instance inst;
    limit(inst);
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = 0;
    if (ZF_OpenDocumentRead(inst, &doc, &token, &format) != ZF_OK) return 0;
    readAll(inst, doc, data, size);
    ZF_CloseDocument(inst, doc);
    // Other formats may open through the same call, but the edit below is meant for this one
    // alone.
    if (format != ZF_FORMAT_ZWF) return 0;

    // An edit of the first page that reads; it must read back.
    format = ZF_FORMAT_ZWF;
    token = file.token();
    if (ZF_OpenDocumentWrite(inst, &doc, &token, &format) != ZF_OK) return 0;
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    ZF_GetDocInfo(inst, doc, &info);
    int32_t page = 0;
    for (int32_t p = 1; p <= info.pages && p <= 16 && page == 0; ++p) {
        // The loop ends at the first page that can be selected, and that page stays selected.
        // ZF_AddAnnotation takes no page number, so this is what decides where the annotation
        // goes; page 0 means none was found.
        if (ZF_SetPage(inst, doc, p) >= 0) page = p;
    }
    // The 5 is expected back as wordA. The 4 expected as wordB is the length of the text passed
    // with the annotation, not a value from this record.
    const ZF_ANNOTINFO_S added = {sizeof(ZF_ANNOTINFO_S), 5, 1, 2, 3, 4, 0};
    const bool annotated = page > 0 && ZF_AddAnnotation(inst, doc, &added, "fuzz", 4) == ZF_OK;
    // Tried whether or not the annotation was taken. Each edit may be refused by itself, and just
    // the accepted ones are checked after the reopen.
    const bool authored = ZF_SetAuthor(inst, doc, "fuzz author") == ZF_OK;
    ZF_CloseDocument(inst, doc);
    if (!annotated && !authored) return 0;

    token = file.token();
    if (ZF_OpenDocumentRead(inst, &doc, &token, &format) != ZF_OK) __builtin_trap();
    if (ZF_GetDocInfo(inst, doc, &info) != ZF_OK) __builtin_trap();
    // The length, 11, is compared first, so memcmp does not read past a shorter author.
    if (authored && (info.authorBytes != 11 || std::memcmp(info.author, "fuzz author", 11) != 0))
        __builtin_trap();
    if (annotated) {
        // Here ZF_OK is demanded, not merely an answer of 0 or more: ZF_NO_ANNOTATIONS would mean
        // the added annotation was lost.
        if (ZF_SetPage(inst, doc, page) != ZF_OK) __builtin_trap();
        ZF_PAGEINFO_S pi{};
        pi.size = sizeof pi;
        if (ZF_GetPageInfo(inst, doc, &pi) != ZF_OK || pi.annotations < 1) __builtin_trap();
        ZF_ANNOTINFO_S back{};
        back.size = sizeof back;
        char text[4];
        // A new annotation goes last, so the count is its number: on a page that had two it is 3.
        // The order of the tests matters, since text holds four bytes and wordB must be known to
        // be 4 before the data is fetched into it.
        if (ZF_GetAnnotInfo(inst, doc, pi.annotations, &back) != ZF_OK || back.wordA != 5 ||
            back.wordB != 4 || ZF_GetAnnotData(inst, doc, pi.annotations, text) != ZF_OK ||
            std::memcmp(text, "fuzz", 4) != 0) {
            __builtin_trap();
        }
    }
    ZF_CloseDocument(inst, doc);
    return 0;
}
