// The TIFF reader on its own (up to 16 pages, every layout road), then a
// page appended to whatever chain the input holds: refused, or read back
// exactly as written.
#include <zfile/zflimits.h>

#include "fuzz_zfile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // readAll works on its own copy of the input, so the append below starts from the same
    // untouched bytes.
    fuzzzf::readAll(data, size, zf::openTiff, 16);

    zftest::MemStream file(std::vector<uint8_t>(data, data + size));
    zftest::Instance inst;
    ZF_LIMITS_S limits{};
    limits.size = sizeof limits;
    limits.maxWidth = limits.maxHeight = 1 << 12;
    limits.maxPages = 256;
    limits.maxImageBytes = 1 << 20;
    ZF_SetLimits(inst, &limits);
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0, format = ZF_FORMAT_TIFF;
    if (ZF_OpenDocumentWrite(inst, &doc, &token, &format) != ZF_OK) return 0;
    // The seed is the input size, so an input that traps does so again with the same pixels.
    const zftest::Image page =
        zftest::randomImage(ZF_TYPE_PALETTE4, 7, 3, static_cast<uint32_t>(size));
    // The open may answer another format than the one passed in. Then no page is written, and
    // ZF_E_FULL just stands for a result that is not ZF_OK.
    const int32_t written =
        format == ZF_FORMAT_TIFF ? zftest::writePage(inst, doc, page, 2, false) : ZF_E_FULL;
    // The close comes first in the condition, so it runs even when the page was refused.
    if (ZF_CloseDocument(inst, doc) != ZF_OK || written != ZF_OK) return 0;
    ZF_IMAGEINFO_S info;
    ZF_DOCINFO_S docInfo{};
    docInfo.size = sizeof docInfo;
    token = file.token();
    if (ZF_OpenDocumentRead(inst, &doc, &token, &format) != ZF_OK) __builtin_trap();
    if (ZF_GetDocInfo(inst, doc, &docInfo) != ZF_OK) __builtin_trap();
    ZF_CloseDocument(inst, doc);
    // An appended page is the last one, so the page count is also its number.
    if (zftest::openPage(inst, file, docInfo.pages, doc, format, info) != ZF_OK) __builtin_trap();
    zftest::Image back;
    if (zftest::readImage(inst, doc, 1, 0, 0, back) != ZF_OK || !(back == page)) __builtin_trap();
    return 0;
}
