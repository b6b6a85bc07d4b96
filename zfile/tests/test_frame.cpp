// The frame: instances and handles, tokens, sniffing and format numbers,
// support information, records, the call order, failures inside a page,
// progress and cancel.
#include <gtest/gtest.h>
#include <zfile/zflimits.h>

#include <cstring>
#include <string>
#include <vector>

#include "document.h"
#include "zftest.h"

namespace {

using zftest::Image;
using zftest::Instance;
using zftest::MemStream;

// Creates a document on a memory stream with a token that is a local of this function. The tests
// go on using the document after the return, so they rely on the library not needing this token's
// address afterwards.
int32_t create(int32_t inst, MemStream& file, int32_t format, int32_t& doc) {
    ZF_TOKEN_S token = file.token();
    return ZF_CreateDocument(inst, &doc, format, &token);
}

// Gives the image record of a random image made with the fixed seed 1. The pixels are discarded,
// so callers that write rows must bring their own bytes.
ZF_IMAGEINFO_S record(int32_t type, int32_t width, int32_t height) {
    return zftest::recordOf(zftest::randomImage(type, width, height, 1));
}

// Checks that handles grow and are refused once ended or closed, and that a document answers to
// the instance that made it. The order matters: instance a is ended before c is made, so a reused
// number would show up.
TEST(Instances, HandlesAndVersions) {
    int32_t a = -1, b = 0, c = 0;
    // The handle starts at -1, so the 0 checked next shows that a refused version clears the
    // output.
    EXPECT_EQ(ZF_InitInstance(2, &a), ZF_E_ARG);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(ZF_InitInstance(1, nullptr), ZF_E_ARG);
    ASSERT_EQ(ZF_InitInstance(1, &a), ZF_OK);
    ASSERT_EQ(ZF_InitInstance(1, &b), ZF_OK);
    EXPECT_GT(b, a);
    EXPECT_EQ(ZF_EndInstance(a), ZF_OK);
    EXPECT_EQ(ZF_EndInstance(a), ZF_E_INSTANCE);
    ASSERT_EQ(ZF_InitInstance(1, &c), ZF_OK);
    EXPECT_GT(c, b);  // never reused

    // Documents belong to their instance.
    MemStream file;
    int32_t doc = 0;
    ASSERT_EQ(create(b, file, ZF_FORMAT_DCX, doc), ZF_OK);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    // The three calls differ in the instance alone. A live instance that doesn't hold the document
    // gives DOCUMENT, an ended one gives INSTANCE, so the instance is checked before the document.
    EXPECT_EQ(ZF_GetDocInfo(b, doc, &info), ZF_OK);
    EXPECT_EQ(ZF_GetDocInfo(c, doc, &info), ZF_E_DOCUMENT);
    EXPECT_EQ(ZF_GetDocInfo(a, doc, &info), ZF_E_INSTANCE);
    // Closing through the wrong instance must leave the document alone; the close through b below
    // still succeeds.
    EXPECT_EQ(ZF_CloseDocument(c, doc), ZF_E_DOCUMENT);
    EXPECT_EQ(ZF_SetProgressFunc(a, nullptr), ZF_E_INSTANCE);
    EXPECT_EQ(ZF_CloseDocument(b, doc), ZF_OK);
    EXPECT_EQ(ZF_CloseDocument(b, doc), ZF_E_DOCUMENT);
    int32_t again = 0;
    // The stream still holds the bytes of the first document, and creating on it again works. The
    // new handle is larger than the closed one. This document stays open on purpose, so ending b
    // has one to free.
    ASSERT_EQ(create(b, file, ZF_FORMAT_DCX, again), ZF_OK);
    EXPECT_GT(again, doc);
    EXPECT_EQ(ZF_EndInstance(b), ZF_OK);
    EXPECT_EQ(ZF_EndInstance(c), ZF_OK);
}

// Ending an instance frees its documents without a call to their tokens,
// even with a page half written or an image half read, whichever library
// holds them.
TEST(Instances, EndFreesDocumentsWithoutCallbacks) {
    for (int32_t format : {ZF_FORMAT_BMP, ZF_FORMAT_TIFF, ZF_FORMAT_JPEG, ZF_FORMAT_GIF}) {
        SCOPED_TRACE(format);
        MemStream written, read;
        const Image image = zftest::randomImage(ZF_TYPE_GREY8, 40, 40, 1);
        ASSERT_EQ(zftest::writeDocument(read, format, {image}), ZF_OK);
        int32_t inst = 0, w = 0, r = 0, got = 0;
        // The handle is managed by hand here, because the test itself has to end the instance
        // while both documents are open.
        ASSERT_EQ(ZF_InitInstance(1, &inst), ZF_OK);
        ASSERT_EQ(create(inst, written, format, w), ZF_OK);
        ASSERT_EQ(zftest::startImage(inst, w, image, 20), ZF_OK);
        ZF_TOKEN_S token = read.token();
        ASSERT_EQ(ZF_OpenDocumentRead(inst, &r, &token, &got), ZF_OK);
        ASSERT_EQ(ZF_SetPage(inst, r, 1), ZF_NO_ANNOTATIONS);
        // Bottom-up formats must be read with the flag and the others without it. A row of 40 grey
        // pixels takes 40 bytes.
        ASSERT_EQ(
            ZF_ImageReadStart(inst, r, 1, zftest::bottomUp(format) ? ZF_STREAM_BOTTOMUP : 0, 40),
            ZF_OK);
        // Room for 10 rows of 40 bytes, a quarter of the image, so the read stream is still under
        // way when the instance ends.
        std::vector<uint8_t> rows(400);
        ASSERT_EQ(ZF_ImageReadStrip(inst, r, 10, rows.data()), ZF_OK);
        // The setup above has already used both streams, so the total is taken here and compared
        // after the end. One more seek, read or write on either stream would change it.
        const int64_t calls =
            written.seeks + written.reads + written.writes + read.seeks + read.reads + read.writes;
        EXPECT_EQ(ZF_EndInstance(inst), ZF_OK);
        EXPECT_EQ(
            written.seeks + written.reads + written.writes + read.seeks + read.reads + read.writes,
            calls);
    }
}

// Spoils one part of a working token at a time and expects ARG, then passes null for each pointer
// argument in turn. Stream errors come last, since they need a token that passes these checks.
TEST(Tokens, Checks) {
    Instance inst;
    MemStream file(std::vector<uint8_t>{'B', 'M'});
    int32_t doc = -1, format = 0;
    ZF_TOKEN_S good = file.token();
    struct Case {
        const char* name;
        void (*spoil)(ZF_TOKEN_S&);
    } const cases[] = {
        {"size word", [](ZF_TOKEN_S& t) { t.size = 32; }},
        {"no read", [](ZF_TOKEN_S& t) { t.read = nullptr; }},
        {"no seek", [](ZF_TOKEN_S& t) { t.seek = nullptr; }},
        {"no length", [](ZF_TOKEN_S& t) { t.length = nullptr; }},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so the damage of one case doesn't carry over to the next.
        ZF_TOKEN_S t = good;
        c.spoil(t);
        EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &t, &format), ZF_E_ARG) << c.name;
        EXPECT_EQ(doc, 0);
    }
    EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, nullptr, &format), ZF_E_ARG);
    EXPECT_EQ(ZF_OpenDocumentRead(inst, nullptr, &good, &format), ZF_E_ARG);
    EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &good, nullptr), ZF_E_ARG);
    // The write callback is tested apart from the others because it matters to the two calls that
    // open a document for writing.
    ZF_TOKEN_S noWrite = good;
    noWrite.write = nullptr;
    EXPECT_EQ(ZF_CreateDocument(inst, &doc, ZF_FORMAT_BMP, &noWrite), ZF_E_ARG);
    EXPECT_EQ(ZF_OpenDocumentWrite(inst, &doc, &noWrite, &format), ZF_E_ARG);
    // The token was taken before this flag was set and still reaches the same stream. The token is
    // well formed, so the failure is reported as IO and not as ARG.
    file.failLength = true;
    EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &good, &format), ZF_E_IO);
}

// Formats from content: the signatures of every format, the compound
// document and others.
TEST(Formats, Sniffing) {
    std::vector<uint8_t> bmp, pcx, dcx;
    const Image image = zftest::randomImage(ZF_TYPE_GREY4, 3, 3, 1);
    {
        // The library writes these three itself, so they are complete documents that must open
        // with OK, unlike the bare signatures below.
        MemStream a, b, c;
        ASSERT_EQ(zftest::writeDocument(a, ZF_FORMAT_BMP, {image}), ZF_OK);
        ASSERT_EQ(zftest::writeDocument(b, ZF_FORMAT_PCX, {image}), ZF_OK);
        ASSERT_EQ(zftest::writeDocument(c, ZF_FORMAT_DCX, {image}), ZF_OK);
        bmp = a.bytes, pcx = b.bytes, dcx = c.bytes;
    }
    // The length is passed explicitly because several signatures contain zero bytes. Taken as a C
    // string, "II*\0" would end after three bytes.
    auto bytes = [](const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); };
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
        int32_t result, format;
    } const cases[] = {
        {"BMP", bmp, ZF_OK, ZF_FORMAT_BMP},
        {"PCX", pcx, ZF_OK, ZF_FORMAT_PCX},
        {"DCX", dcx, ZF_OK, ZF_FORMAT_DCX},
        {"ZWF", bytes("\x89ZWF\r\n\x1a\n\1\0", 10), ZF_E_CORRUPT, 0},
        // Signatures alone: the format's reader finds the rest missing.
        {"TIFF II", bytes("II*\0\x08\0\0\0", 8), ZF_E_CORRUPT, 0},
        {"TIFF MM", bytes("MM\0*\0\0\0\x08", 8), ZF_E_CORRUPT, 0},
        {"BigTIFF", bytes("II+\0\x08\0\0\0", 8), ZF_E_CORRUPT, 0},
        {"JPEG", bytes("\xFF\xD8\xFF\xE0", 4), ZF_E_CORRUPT, 0},
        {"GIF87a", bytes("GIF87a\1\0", 8), ZF_E_CORRUPT, 0},
        {"GIF89a", bytes("GIF89a\1\0", 8), ZF_E_CORRUPT, 0},
        {"compound document", bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), ZF_E_UNSUPPORTED, 0},
        {"PCX version 1", bytes("\x0A\x01\x01\x08", 4), ZF_E_FORMAT, 0},
        {"PCX encoding 2", bytes("\x0A\x05\x02\x08", 4), ZF_E_FORMAT, 0},
        {"PCX 3 bits", bytes("\x0A\x05\x01\x03", 4), ZF_E_FORMAT, 0},
        {"text", bytes("hello, world", 12), ZF_E_FORMAT, 0},
        {"one byte", bytes("B", 1), ZF_E_FORMAT, 0},
        {"empty", {}, ZF_E_FORMAT, 0},
    };
    // The result tells how far recognition got. CORRUPT means a signature matched but its reader
    // found the rest missing, UNSUPPORTED that the content is known but not handled, and FORMAT
    // that nothing matched. For PCX the version, encoding and bit bytes count too: changing one of
    // them turns a match into FORMAT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool write : {false, true}) {
            if (write && c.content.empty()) continue;  // an empty stream is created on
            MemStream file(c.content);
            Instance inst;
            ZF_TOKEN_S token = file.token();
            // The number passed in is BMP for each case, yet PCX and DCX bytes must come back with
            // their own number: with content present, the content decides and not the caller.
            int32_t doc = 0, format = ZF_FORMAT_BMP;
            const int32_t r = write ? ZF_OpenDocumentWrite(inst, &doc, &token, &format)
                                    : ZF_OpenDocumentRead(inst, &doc, &token, &format);
            EXPECT_EQ(r, c.result);
            // One check serves both outcomes: after OK it compares the reported format, after a
            // failure it requires the document handle to be 0.
            EXPECT_EQ(r == ZF_OK ? format : doc, r == ZF_OK ? c.format : 0);
        }
    }
}

// Creating by format number, and opening an empty stream to write.
TEST(Formats, CreateByNumber) {
    struct Case {
        int32_t format, result;
    } const cases[] = {
        {0, ZF_E_ARG},
        {ZF_FORMAT_ZWF, ZF_OK},
        {ZF_FORMAT_RESERVED, ZF_E_UNSUPPORTED},
        {ZF_FORMAT_TIFF, ZF_OK},
        {ZF_FORMAT_PCX, ZF_OK},
        {ZF_FORMAT_DCX, ZF_OK},
        {ZF_FORMAT_BMP, ZF_OK},
        {ZF_FORMAT_JPEG, ZF_OK},
        {ZF_FORMAT_GIF, ZF_OK},
        {9, ZF_E_ARG},
    };
    for (const Case& c : cases) {
        // Both ways of making a new document must agree. ZF_OpenDocumentWrite on an empty stream
        // has no content to sniff, so it takes the format number as input and gives the same
        // errors for 0, the reserved number and 9.
        for (bool viaOpen : {false, true}) {
            MemStream file;
            Instance inst;
            ZF_TOKEN_S token = file.token();
            int32_t doc = 0, format = c.format;
            const int32_t r = viaOpen ? ZF_OpenDocumentWrite(inst, &doc, &token, &format)
                                      : ZF_CreateDocument(inst, &doc, c.format, &token);
            EXPECT_EQ(r, c.result) << c.format << (viaOpen ? " open" : " create");
            if (r != ZF_OK) continue;
            EXPECT_EQ(format, c.format);
            // The last argument follows the format, so the same call serves bottom-up and top-down
            // formats.
            EXPECT_EQ(zftest::writePage(inst, doc, zftest::randomImage(ZF_TYPE_GREY8, 2, 2, 1), 0,
                                        zftest::bottomUp(c.format)),
                      ZF_OK);
            EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
            // Starts at 0, which is no format, so the match below must come from reading the
            // finished bytes back.
            int32_t read = 0;
            std::vector<Image> pages;
            EXPECT_EQ(zftest::readDocument(file, read, pages), ZF_OK);
            EXPECT_EQ(read, c.format);
        }
    }
}

TEST(Formats, SupportInfo) {
    // The sum is 111, or 0x6F. The bit 16 is left out, so a format that reported it would fail the
    // exact comparison below.
    const uint32_t all = 1 | 2 | 4 | 8 | 32 | 64;
    struct Case {
        int32_t format, result;
        uint32_t options, nativeTypes, flags;
    } const cases[] = {
        {0, ZF_E_ARG, 0, 0, 0},
        {ZF_FORMAT_ZWF, ZF_OK, all, 0x3F, ZF_SUPPORT_PAGES | ZF_SUPPORT_IMAGES},
        {ZF_FORMAT_RESERVED, ZF_E_UNSUPPORTED, 0, 0, 0},
        {ZF_FORMAT_TIFF, ZF_OK, all, 0x3F, ZF_SUPPORT_PAGES},
        {ZF_FORMAT_PCX, ZF_OK, 0, 0x3F, 0},
        {ZF_FORMAT_DCX, ZF_OK, 0, 0x3F, ZF_SUPPORT_PAGES},
        {ZF_FORMAT_BMP, ZF_OK, 0, 0x3F, ZF_SUPPORT_BOTTOMUP},
        {ZF_FORMAT_JPEG, ZF_OK, ZF_OPTION_JPEG, 0, 0},
        {ZF_FORMAT_GIF, ZF_OK, 0, 0x1F, 0},
        {9, ZF_E_ARG, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ZF_SUPPORTINFO_S info{};
        // The caller states the size of the record before the call. 16 is accepted here, while 12
        // is refused below.
        info.size = 16;
        EXPECT_EQ(ZF_GetSupportInfo(c.format, &info), c.result) << c.format;
        // After an error the fields aren't compared, so the zeros in those rows of the table are
        // fillers.
        if (c.result != ZF_OK) continue;
        EXPECT_EQ(info.options, c.options) << c.format;
        EXPECT_EQ(info.nativeTypes, c.nativeTypes) << c.format;
        EXPECT_EQ(info.flags, c.flags) << c.format;
    }
    ZF_SUPPORTINFO_S info{};
    info.size = 12;
    EXPECT_EQ(ZF_GetSupportInfo(ZF_FORMAT_BMP, &info), ZF_E_ARG);
    EXPECT_EQ(ZF_GetSupportInfo(ZF_FORMAT_BMP, nullptr), ZF_E_ARG);
}

// Size words, image records and limits.
TEST(Records, SizesRecordsAndLimits) {
    Instance inst;
    MemStream file;
    int32_t doc = 0, n = 0;
    ASSERT_EQ(create(inst, file, ZF_FORMAT_DCX, doc), ZF_OK);
    ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
    // A refused start must not disturb the page opened just above: the images below are still
    // added to it without another start.
    EXPECT_EQ(ZF_AddPageStart(inst, doc, 2), ZF_E_ARG);
    struct Case {
        const char* name;
        void (*spoil)(ZF_IMAGEINFO_S&);
        int32_t result;
    } const cases[] = {
        {"size word", [](ZF_IMAGEINFO_S& r) { r.size = 819; }, ZF_E_ARG},
        {"type 0", [](ZF_IMAGEINFO_S& r) { r.type = 0; }, ZF_E_ARG},
        {"type 7", [](ZF_IMAGEINFO_S& r) { r.type = 7; }, ZF_E_ARG},
        {"width 0", [](ZF_IMAGEINFO_S& r) { r.width = 0; }, ZF_E_ARG},
        {"height -1", [](ZF_IMAGEINFO_S& r) { r.height = -1; }, ZF_E_ARG},
        {"width 2^20 + 1", [](ZF_IMAGEINFO_S& r) { r.width = (1 << 20) + 1; }, ZF_E_LIMIT},
        {"over 1 GiB",
         [](ZF_IMAGEINFO_S& r) { r.width = 1 << 15, r.height = 1 << 15, r.type = ZF_TYPE_RGB; },
         ZF_E_LIMIT},
    };
    // Values that make no sense give ARG, sensible ones that are too large give LIMIT. In the last
    // case both sides are 32768, well under 2^20, but 32768 * 32768 pixels of 3 bytes come to 3
    // GiB, so the byte size is what stops it.
    for (const Case& c : cases) {
        ZF_IMAGEINFO_S rec = record(ZF_TYPE_GREY8, 4, 4);
        c.spoil(rec);
        // A refused record must leave no image pending. If one did, the valid ZF_AddImage below
        // would give STATE.
        EXPECT_EQ(ZF_AddImage(inst, doc, &rec, &n), c.result) << c.name;
    }
    ZF_IMAGEINFO_S rec = record(ZF_TYPE_GREY8, 4, 4);
    EXPECT_EQ(ZF_AddImage(inst, doc, nullptr, &n), ZF_E_ARG);
    EXPECT_EQ(ZF_AddImage(inst, doc, &rec, nullptr), ZF_E_ARG);
    // Resolution 0 is written as 96.
    rec.xDpi = 0;
    // A negative resolution is treated like 0: both come back as 96 below.
    rec.yDpi = -3;
    ASSERT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
    int32_t opt = 0, q = 0;
    ASSERT_EQ(ZF_ImageWriteStart(inst, doc, n, 0, 4, &opt, &q), ZF_OK);
    // The palette serves as a handy source of pixel bytes. Four rows of 4 grey pixels need 16
    // bytes, and their values aren't checked.
    ASSERT_EQ(ZF_ImageWriteStrip(inst, doc, 4, rec.palette), ZF_OK);
    ASSERT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_OK);
    ASSERT_EQ(ZF_AddPageFinish(inst, doc), ZF_OK);
    // The document is still open for writing. A page can be selected and queried as soon as it is
    // finished, without closing and opening again.
    ASSERT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
    ZF_IMAGEINFO_S info{};
    info.size = 820;
    ASSERT_EQ(ZF_GetImageInfo(inst, doc, 1, &info), ZF_OK);
    EXPECT_EQ(info.xDpi, 96);
    EXPECT_EQ(info.yDpi, 96);
    EXPECT_EQ(info.rowsPerStrip, 4);
    EXPECT_EQ(info.option, 0);
    // Entries have three bytes, so index 765 is the first byte of entry 255. The image is grey and
    // the record still carries a palette.
    EXPECT_EQ(info.palette[3 * 255], 255);  // the grey ramp
    info.size = 819;
    EXPECT_EQ(ZF_GetImageInfo(inst, doc, 1, &info), ZF_E_ARG);
    ZF_PAGEINFO_S page{};
    page.size = 16;
    EXPECT_EQ(ZF_GetPageInfo(inst, doc, &page), ZF_E_ARG);
    ZF_DOCINFO_S docInfo{};
    docInfo.size = 20;
    EXPECT_EQ(ZF_GetDocInfo(inst, doc, &docInfo), ZF_E_ARG);
    docInfo.size = sizeof docInfo;
    EXPECT_EQ(ZF_GetDocInfo(inst, doc, &docInfo), ZF_OK);
    EXPECT_EQ(docInfo.pages, 1);
    EXPECT_EQ(docInfo.author, nullptr);
    EXPECT_EQ(docInfo.authorBytes, 0);
    EXPECT_EQ(docInfo.referencePage, 0);
    EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);

    // Lowered limits hold for documents opened later; they are never raised.
    ZF_LIMITS_S limits{};
    limits.size = sizeof limits;
    // The stored page is 4 pixels wide, so a limit of 3 is just too small for it. The other limits
    // stay 0, which is accepted.
    limits.maxWidth = 3;
    ASSERT_EQ(ZF_SetLimits(inst, &limits), ZF_OK);
    int32_t format = 0;
    ZF_TOKEN_S token = file.token();
    EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &format),
              ZF_OK);  // the page is checked on selection
    EXPECT_EQ(ZF_SetPage(inst, doc, 1), ZF_E_LIMIT);
    // One more than the largest width the library takes, so this would raise the limit.
    limits.maxWidth = (1 << 20) + 1;
    EXPECT_EQ(ZF_SetLimits(inst, &limits), ZF_E_ARG);
    // The width goes back to an accepted value, so the refusal that follows comes from the
    // negative byte count alone.
    limits.maxWidth = 0;
    limits.maxImageBytes = -1;
    EXPECT_EQ(ZF_SetLimits(inst, &limits), ZF_E_ARG);
    limits.size = 40;
    EXPECT_EQ(ZF_SetLimits(inst, &limits), ZF_E_ARG);
    EXPECT_EQ(ZF_SetLimits(inst, nullptr), ZF_E_ARG);
}

// Calls out of order give STATE and leave the document usable.
TEST(CallOrder, OutOfOrderCalls) {
    Instance inst;
    MemStream file;
    int32_t doc = 0, n = 0, opt = 0, q = 0;
    ASSERT_EQ(create(inst, file, ZF_FORMAT_DCX, doc), ZF_OK);
    // A grey image of 4 by 3 gives rows of 4 bytes and 12 bytes in all, the size of the buffer
    // below. The row counts and row sizes in this test follow from it.
    const Image image = zftest::randomImage(ZF_TYPE_GREY8, 4, 3, 2);
    ZF_IMAGEINFO_S rec = zftest::recordOf(image);
    ZF_PAGEINFO_S page{};
    page.size = sizeof page;
    ZF_IMAGEINFO_S info{};
    info.size = sizeof info;
    uint8_t rows[12] = {};

    // Nothing open yet.
    EXPECT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_E_STATE);
    EXPECT_EQ(ZF_AddMaskImage(inst, doc, 1, &rec, &n), ZF_E_STATE);
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 1, 0, 4, &opt, &q), ZF_E_STATE);
    EXPECT_EQ(ZF_ImageWriteStrip(inst, doc, 1, rows), ZF_E_STATE);
    EXPECT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_E_STATE);
    EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_E_STATE);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 4), ZF_E_STATE);  // no page selected
    EXPECT_EQ(ZF_ImageReadStrip(inst, doc, 1, rows), ZF_E_STATE);
    EXPECT_EQ(ZF_ImageReadFinish(inst, doc), ZF_E_STATE);
    EXPECT_EQ(ZF_GetPageInfo(inst, doc, &page), ZF_E_STATE);
    EXPECT_EQ(ZF_GetImageInfo(inst, doc, 1, &info), ZF_E_STATE);

    // A page open: no selection or reading; a second start drops it.
    ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
    EXPECT_EQ(ZF_SetPage(inst, doc, 1), ZF_E_STATE);
    ASSERT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_E_STATE);  // the added image comes first
    EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_E_STATE);
    // Starting again discards the image added above, so the next one gets number 1 again and not
    // 2.
    ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
    ASSERT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
    EXPECT_EQ(n, 1);

    // Write start: number, role, flags, row bytes, option.
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 2, 0, 4, &opt, &q), ZF_E_IMAGE);
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 1, ZF_STREAM_MASK, 4, &opt, &q), ZF_E_IMAGE);
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 1, 8, 4, &opt, &q), ZF_E_ARG);
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 1, 0, 3, &opt, &q), ZF_E_ARG);
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 1, 0, 4, nullptr, &q), ZF_E_ARG);
    // The option is passed by pointer and read on entry. It has to go back to 0 afterwards, or the
    // valid start below would be refused as well.
    opt = 3;
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 1, 0, 4, &opt, &q), ZF_E_ARG);
    opt = 0;
    ASSERT_EQ(ZF_ImageWriteStart(inst, doc, 1, 0, 4, &opt, &q), ZF_OK);
    EXPECT_EQ(ZF_ImageWriteStart(inst, doc, 1, 0, 4, &opt, &q), ZF_E_STATE);
    // Neither 0 rows nor 4 rows of a 3-row image are taken. These refusals, like the null buffer,
    // don't break the stream: the next strip is accepted. A failed write does break it, as
    // FailuresInsideAPage shows.
    EXPECT_EQ(ZF_ImageWriteStrip(inst, doc, 0, rows), ZF_E_ROWS);
    EXPECT_EQ(ZF_ImageWriteStrip(inst, doc, 4, rows), ZF_E_ROWS);
    EXPECT_EQ(ZF_ImageWriteStrip(inst, doc, 1, nullptr), ZF_E_ARG);
    ASSERT_EQ(ZF_ImageWriteStrip(inst, doc, 2, image.pixels.data()), ZF_OK);
    // The image has 2 of its 3 rows and its stream is open, so the page can't be finished yet.
    EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_E_STATE);
    // Finishing short of the height drops the image.
    EXPECT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_E_ROWS);
    // The dropped image was the page's only one, and a page without images can't be committed. The
    // result changes from STATE to IMAGE because no stream is open any more.
    EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_E_IMAGE);
    ASSERT_EQ(zftest::writePage(inst, doc, image, 2, false), ZF_OK);

    // Reading: flags, numbers, rows, and nothing else while a stream is open.
    ASSERT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, ZF_STREAM_BOTTOMUP, 4),
              ZF_E_ARG);  // not a bottom-up format
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, ZF_STREAM_MASK, 4), ZF_E_IMAGE);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, 1, 4), ZF_E_ARG);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 2, 0, 4), ZF_E_IMAGE);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 3), ZF_E_ARG);
    ASSERT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 4), ZF_OK);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 4), ZF_E_STATE);
    EXPECT_EQ(ZF_SetPage(inst, doc, 1), ZF_E_STATE);
    EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_E_STATE);
    EXPECT_EQ(ZF_ImageReadStrip(inst, doc, 0, rows), ZF_E_ROWS);
    EXPECT_EQ(ZF_ImageReadStrip(inst, doc, 4, rows), ZF_E_ROWS);
    EXPECT_EQ(ZF_ImageReadStrip(inst, doc, 1, nullptr), ZF_E_ARG);
    ASSERT_EQ(ZF_ImageReadStrip(inst, doc, 3, rows), ZF_OK);
    EXPECT_EQ(std::vector<uint8_t>(rows, rows + 12), image.pixels);
    // The strip above took all 3 rows at once, so there is no row left to read.
    EXPECT_EQ(ZF_ImageReadStrip(inst, doc, 1, rows), ZF_E_ROWS);
    EXPECT_EQ(ZF_ImageReadFinish(inst, doc), ZF_OK);
    EXPECT_EQ(ZF_ImageReadFinish(inst, doc), ZF_E_STATE);
    // Finishing early is allowed.
    ASSERT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 4), ZF_OK);
    EXPECT_EQ(ZF_ImageReadFinish(inst, doc), ZF_OK);
    EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);

    // BMP reads carry the strip flag 2.
    MemStream bmp;
    ASSERT_EQ(zftest::writeDocument(bmp, ZF_FORMAT_BMP, {image}), ZF_OK);
    int32_t format = 0;
    ASSERT_EQ(zftest::openPage(inst, bmp, 1, doc, format, info), ZF_OK);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, 0, 4), ZF_E_ARG);
    EXPECT_EQ(ZF_ImageReadStart(inst, doc, 1, ZF_STREAM_BOTTOMUP, 4), ZF_OK);
}

// After a failed strip only Finish is taken, and it drops the image; the
// page can still be written, by a hand-written and by a library back end.
TEST(CallOrder, FailuresInsideAPage) {
    for (int32_t f : {ZF_FORMAT_BMP, ZF_FORMAT_TIFF}) {
        SCOPED_TRACE(f);
        Instance inst;
        MemStream file;
        int32_t doc = 0, n = 0, opt = 0, q = 0;
        ASSERT_EQ(create(inst, file, f, doc), ZF_OK);
        const Image image = zftest::randomImage(ZF_TYPE_RGB, 200, 200, 3);  // more than a buffer
        ZF_IMAGEINFO_S rec = zftest::recordOf(image);
        ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
        ASSERT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
        ASSERT_EQ(ZF_ImageWriteStart(inst, doc, n, 0, 600, &opt, &q), ZF_OK);
        // The strip has 200 rows of 600 bytes, 120000 in all, so a budget of 1000 runs out inside
        // it. Setting -1 further down lets writes through again.
        file.writeBudget = 1000;
        EXPECT_EQ(ZF_ImageWriteStrip(inst, doc, 200, image.pixels.data()), ZF_E_IO);
        EXPECT_EQ(ZF_ImageWriteStrip(inst, doc, 1, image.pixels.data()), ZF_E_STATE);
        file.writeBudget = -1;
        // Finish succeeds here although the image is lost, because the failure was already
        // reported by the strip. The loss shows again at ZF_AddPageFinish, which finds no image.
        // The page stays open, so the image can be added anew as number 1.
        EXPECT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_OK);
        EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_E_IMAGE);
        ASSERT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
        EXPECT_EQ(n, 1);
        ASSERT_EQ(ZF_ImageWriteStart(inst, doc, n, 0, 600, &opt, &q), ZF_OK);
        ASSERT_EQ(ZF_ImageWriteStrip(inst, doc, 200, image.pixels.data()), ZF_OK);
        ASSERT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_OK);
        ASSERT_EQ(ZF_AddPageFinish(inst, doc), ZF_OK);
        ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        int32_t format = 0;
        std::vector<Image> pages;
        ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
        ASSERT_EQ(pages.size(), 1u);
        // Written bottom row first into BMP: the rows come back upside down.
        const bool up = zftest::bottomUp(f);
        // For BMP, row 0 read back must equal row 199 of the source, row 1 must equal row 198, and
        // so on. TIFF rows keep their place. Each row is 200 * 3 = 600 bytes.
        for (int32_t y = 0; y < 200; ++y) {
            ASSERT_EQ(std::memcmp(pages[0].row(y), image.row(up ? 199 - y : y), 600), 0) << y;
        }
    }
}

// A close whose final write fails keeps the document open.
TEST(CallOrder, FailedCloseKeepsTheDocument) {
    Instance inst;
    MemStream file;
    int32_t doc = 0;
    const Image image = zftest::randomImage(ZF_TYPE_PALETTE8, 20, 20, 4);
    ASSERT_EQ(create(inst, file, ZF_FORMAT_DCX, doc), ZF_OK);
    ASSERT_EQ(zftest::writePage(inst, doc, image, 0, false), ZF_OK);
    // This page is never finished. It leaves bytes behind the committed page that the close has to
    // deal with.
    ASSERT_EQ(zftest::startImage(inst, doc, image, 20), ZF_OK);
    // The close drops the page and mends the end of the file: that write fails.
    file.writeBudget = 0;
    EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_E_IO);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    // The handle still works after the failed close and counts the committed page but not the
    // dropped one. That makes the second close a real retry, and the file read back proves it
    // complete.
    EXPECT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
    EXPECT_EQ(info.pages, 1);
    file.writeBudget = -1;
    EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    int32_t format = 0;
    std::vector<Image> pages;
    ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0] == image);
}

// Read-only documents, and the calls of formats with annotations.
TEST(CallOrder, ReadOnlyAndAnnotationCalls) {
    MemStream file, other;
    const Image image = zftest::randomImage(ZF_TYPE_BILEVEL, 9, 2, 5);
    ASSERT_EQ(zftest::writeDocument(file, ZF_FORMAT_DCX, {image, image}), ZF_OK);
    Instance inst;
    int32_t doc = 0, target = 0, format = 0, n = 0;
    ZF_IMAGEINFO_S info;
    ASSERT_EQ(zftest::openPage(inst, file, 1, doc, format, info), ZF_OK);
    EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_E_READONLY);
    // No page is open, yet the result is READONLY and not STATE: the check for a read-only
    // document comes first.
    EXPECT_EQ(ZF_AddImage(inst, doc, &info, &n), ZF_E_READONLY);

    ZF_ANNOTINFO_S annot{};
    annot.size = sizeof annot;
    uint8_t data[4] = {};
    EXPECT_EQ(ZF_GetAnnotInfo(inst, doc, 1, &annot), ZF_E_ANNOT);
    EXPECT_EQ(ZF_GetAnnotData(inst, doc, 1, data), ZF_E_ANNOT);
    EXPECT_EQ(ZF_AddAnnotation(inst, doc, &annot, data, 4), ZF_E_ANNOT);
    EXPECT_EQ(ZF_DeleteAnnotation(inst, doc, 1), ZF_E_ANNOT);
    EXPECT_EQ(ZF_SetReferencePage(inst, doc, 1), ZF_E_UNSUPPORTED);
    EXPECT_EQ(ZF_SetAuthor(inst, doc, "me"), ZF_E_UNSUPPORTED);
    // Bad arguments are caught before the format is asked: the same call gave ANNOT with a correct
    // size and gives ARG with this one.
    annot.size = 24;
    EXPECT_EQ(ZF_GetAnnotInfo(inst, doc, 1, &annot), ZF_E_ARG);
    EXPECT_EQ(ZF_AddAnnotation(inst, doc, nullptr, data, 4), ZF_E_ARG);

    // Copying pages: checks first, then no pair of formats copies yet.
    ASSERT_EQ(create(inst, other, ZF_FORMAT_DCX, target), ZF_OK);
    // Each call passes the checks of the ones before it and fails a later one. The source has 2
    // pages, so page 3 is missing. The target is empty, so position 1 is the end and 2 is too far.
    // The call that passes them all reaches UNSUPPORTED.
    EXPECT_EQ(ZF_CopyPage(inst, doc, doc, 1, 3), ZF_E_ARG);
    EXPECT_EQ(ZF_CopyPage(inst, doc, target, 3, 1), ZF_E_PAGE);
    EXPECT_EQ(ZF_CopyPage(inst, doc, target, 1, 2), ZF_E_PAGE);
    EXPECT_EQ(ZF_CopyPage(inst, doc, target, 1, 1), ZF_E_UNSUPPORTED);
    EXPECT_EQ(ZF_CopyPage(inst, doc, 999999, 1, 1), ZF_E_DOCUMENT);
    ASSERT_EQ(ZF_AddPageStart(inst, target, 0), ZF_OK);
    EXPECT_EQ(ZF_CopyPage(inst, doc, target, 1, 1), ZF_E_STATE);
    EXPECT_EQ(ZF_CloseDocument(inst, target), ZF_OK);
    ASSERT_EQ(create(inst, other, ZF_FORMAT_DCX, target), ZF_OK);
    ASSERT_EQ(zftest::writePage(inst, target, image, 0, false), ZF_OK);
    // Now the read-only document is the target. Position 3 is right after its 2 pages and the
    // source page exists, so being read-only is what remains to refuse the copy.
    EXPECT_EQ(ZF_CopyPage(inst, target, doc, 1, 3), ZF_E_READONLY);
}

// A back end with a long page commit, to see progress and cancel through
// the frame.
class SlowDocument : public zf::FormatDocument {
  public:
    using FormatDocument::FormatDocument;
    // The frame owns the document and the test has no pointer to it, so the count is static.
    // Dropped images and dropped pages share it, and a test must reset it before a run it wants to
    // count.
    static inline int drops = 0;

    int32_t pageCount() const override { return pages_; }
    int32_t selectPage(int32_t) override { return ZF_NO_ANNOTATIONS; }
    int32_t imageCount() const override { return 1; }
    int32_t imageInfo(int32_t, zf::ImageRecord& rec) override {
        rec = record_;
        return ZF_OK;
    }
    int32_t openReader(int32_t, std::unique_ptr<zf::RowReader>&) override { return ZF_E_CODEC; }
    int32_t beginPage(int32_t) override { return ZF_OK; }
    int32_t addImage(int32_t, const zf::ImageRecord& rec) override {
        record_ = rec;
        return ZF_OK;
    }
    int32_t openWriter(int32_t, int32_t&, int32_t&,
                       std::unique_ptr<zf::RowWriter>& writer) override {
        struct Writer : zf::RowWriter {
            explicit Writer(const zf::Progress& p) : progress(p) {}
            // Reports once for each strip, whatever its size, and hands the result back as the
            // result of the write. That is how a stop from the callback reaches
            // ZF_ImageWriteStrip.
            int32_t write(const uint8_t*, int32_t, size_t) override { return progress.report(10); }
            int32_t finish() override { return ZF_OK; }
            // Held by reference, so the document's context must outlive the writer.
            const zf::Progress& progress;
        };
        writer = std::make_unique<Writer>(ctx_.progress);
        return ZF_OK;
    }
    void dropImage(int32_t) override { ++drops; }
    void dropPage() override { ++drops; }
    int32_t finishPage() override {
        // Reports 0, 25, 50, 75 and 100. The page is counted after the last report, so a stop at
        // any step, even at 100, leaves the page count as it was.
        for (int32_t percent = 0; percent <= 100; percent += 25) {
            if (int32_t r = ctx_.progress.report(percent)) return r;
        }
        ++pages_;
        return ZF_OK;
    }

  private:
    int32_t pages_ = 0;
    zf::ImageRecord record_;
};

// The callback is a plain function that gets no pointer of the caller's, so its record and its
// stopping point are static. Percentages here end at 100, so a stopAt of 1000 never stops.
struct Reports {
    static inline std::vector<std::pair<int32_t, int32_t>> calls;
    static inline int32_t stopAt = 1000;
    static int32_t callback(int32_t word, int32_t percent) {
        calls.emplace_back(word, percent);
        return percent >= stopAt ? 1 : 0;
    }
};

TEST(Progress, ReportsAndCancel) {
    Instance inst;
    MemStream file;
    int32_t doc = 0, n = 0, opt = 0, q = 0;
    auto make = [](zf::DocContext& ctx, std::unique_ptr<zf::FormatDocument>& out) -> int32_t {
        out = std::make_unique<SlowDocument>(ctx);
        return ZF_OK;
    };
    ZF_TOKEN_S token = file.token();
    ASSERT_EQ(zf::openTestDocument(inst, &doc, &token, ZF_FORMAT_DCX, make), ZF_OK);
    ZF_IMAGEINFO_S rec = record(ZF_TYPE_BILEVEL, 8, 2);
    // Writes one page through the public calls. The strip's result goes out through the parameter
    // instead of being checked here, since one run expects it to fail. Finish is called in either
    // case, because it is the one call taken after a failed strip. Rows of 8 bilevel pixels are 1
    // byte, so the palette supplies the 2 bytes needed.
    auto page = [&](int32_t& strip) {
        EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
        EXPECT_EQ(ZF_AddImage(inst, doc, &rec, &n), ZF_OK);
        EXPECT_EQ(ZF_ImageWriteStart(inst, doc, n, 0, 1, &opt, &q), ZF_OK);
        strip = ZF_ImageWriteStrip(inst, doc, 2, rec.palette);
        const int32_t finish = ZF_ImageWriteFinish(inst, doc);
        EXPECT_EQ(finish, ZF_OK);
        return ZF_AddPageFinish(inst, doc);
    };
    int32_t strip = 0;

    // No callback: nothing stops.
    EXPECT_EQ(page(strip), ZF_OK);
    EXPECT_EQ(strip, ZF_OK);

    ASSERT_EQ(ZF_SetProgressFunc(inst, Reports::callback), ZF_OK);
    Reports::calls.clear();
    EXPECT_EQ(page(strip), ZF_OK);
    // The first report comes from the strip, the other five from the commit. The first value in
    // each pair is the document handle.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{doc, 10}, {doc, 0},  {doc, 25},
                                                               {doc, 50}, {doc, 75}, {doc, 100}};
    EXPECT_EQ(Reports::calls, expected);

    // A stop in the commit drops the page; a stop in a strip drops the image.
    Reports::stopAt = 50;
    SlowDocument::drops = 0;
    EXPECT_EQ(page(strip), ZF_E_CANCELLED);
    EXPECT_EQ(SlowDocument::drops, 1);
    // Now the strip's own report of 10 stops it. The image is dropped and the page finish fails
    // with IMAGE before any commit, so the count is again 1.
    Reports::stopAt = 10;
    SlowDocument::drops = 0;
    EXPECT_EQ(page(strip), ZF_E_IMAGE);
    EXPECT_EQ(strip, ZF_E_CANCELLED);
    EXPECT_EQ(SlowDocument::drops, 1);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
    // The two runs that ended with OK are counted, the two cancelled ones are not.
    EXPECT_EQ(info.pages, 2);
    // The value is static and outlasts this test, so it goes back to the one that never stops.
    Reports::stopAt = 1000;
}

}  // namespace
