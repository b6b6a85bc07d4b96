// DCX: the page table, page ends and their palettes, appending until the
// table is full, and pages dropped or failed while writing.
#include <gtest/gtest.h>

#include <cstring>

#include "craft.h"
#include "zftest.h"

namespace {

using zftest::Image;
using zftest::Instance;
using zftest::MemStream;

// An 8-bit palette page whose palette depends on `seed`.
std::vector<uint8_t> palettePage(uint8_t seed) {
    zftest::PcxSpec spec;
    spec.width = 3;
    spec.bpp = 8;
    spec.lines = {{seed, 1, 2}};
    spec.endPalette = true;
    for (int i = 0; i < 768; ++i)
        spec.palette[static_cast<size_t>(i)] = static_cast<uint8_t>(i + seed);
    return zftest::buildPcx(spec);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Each page ends at the next larger offset, which places its end palette,
// whatever the order of the table.
TEST(Dcx, PagesEndAtTheNextOffset) {
    std::vector<uint8_t> bytes =
        zftest::buildDcx({palettePage(10), palettePage(20), palettePage(30)});
    for (bool swapped : {false, true}) {
        std::vector<uint8_t> b = bytes;
        if (swapped) {  // table order 3, 1, 2
            const uint32_t o1 = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
            const uint32_t o2 = b[8] | b[9] << 8 | b[10] << 16 | static_cast<uint32_t>(b[11]) << 24;
            const uint32_t o3 =
                b[12] | b[13] << 8 | b[14] << 16 | static_cast<uint32_t>(b[15]) << 24;
            put32(b, 4, o3), put32(b, 8, o1), put32(b, 12, o2);
        }
        MemStream file(b);
        int32_t format = 0;
        std::vector<Image> pages;
        ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
        ASSERT_EQ(format, ZF_FORMAT_DCX);
        ASSERT_EQ(pages.size(), 3u);
        const uint8_t order[2][3] = {{10, 20, 30}, {30, 10, 20}};
        for (size_t p = 0; p < 3; ++p) {
            const uint8_t seed = order[swapped][p];
            EXPECT_EQ(pages[p].type, ZF_TYPE_PALETTE8);
            EXPECT_EQ(pages[p].pixels[0], seed);
            EXPECT_EQ(pages[p].palette[100], static_cast<uint8_t>(100 + seed)) << p;
        }
    }
}

TEST(Dcx, TableChecks) {
    const std::vector<uint8_t> page = palettePage(1);
    std::vector<uint8_t> good = zftest::buildDcx({page, page});
    struct Case {
        const char* name;
        size_t slot;
        uint32_t value;
        int32_t expected;
    } const cases[] = {
        {"offset inside the table", 1, 8, ZF_E_CORRUPT},
        {"offset past the end", 1, static_cast<uint32_t>(good.size() - 100), ZF_E_CORRUPT},
        {"no closing 0", 2, 12, ZF_E_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = good;
        put32(b, 4 + 4 * c.slot, c.value);
        if (c.slot == 2) b.resize(16);  // the table runs into the end of the file
        MemStream file(b);
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        EXPECT_EQ(ZF_OpenDocumentRead(inst, &doc, &token, &format), c.expected);
    }

    // A table of no pages opens; a bare magic does not.
    for (size_t size : {8u, 4u}) {
        MemStream file(std::vector<uint8_t>(good.begin(), good.begin() + 4));
        file.bytes.resize(size, 0);
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = 0;
        const int32_t r = ZF_OpenDocumentRead(inst, &doc, &token, &format);
        EXPECT_EQ(r, size == 8 ? ZF_OK : ZF_E_CORRUPT);
        if (r == ZF_OK) {
            ZF_DOCINFO_S info{};
            info.size = sizeof info;
            ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
            EXPECT_EQ(info.pages, 0);
            EXPECT_EQ(ZF_SetPage(inst, doc, 1), ZF_E_PAGE);
        }
    }
}

// A table sized for its pages takes no more; ours takes 1023.
TEST(Dcx, FullTables) {
    const Image tiny = zftest::randomImage(ZF_TYPE_BILEVEL, 1, 1, 1);
    {
        MemStream file(zftest::buildDcx({palettePage(1)}));
        Instance inst;
        ZF_TOKEN_S token = file.token();
        int32_t doc = 0, format = ZF_FORMAT_DCX;
        ASSERT_EQ(ZF_OpenDocumentWrite(inst, &doc, &token, &format), ZF_OK);
        EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_E_FULL);
        EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    }
    MemStream file;
    Instance inst;
    ZF_TOKEN_S token = file.token();
    int32_t doc = 0;
    ASSERT_EQ(ZF_CreateDocument(inst, &doc, ZF_FORMAT_DCX, &token), ZF_OK);
    EXPECT_EQ(file.bytes.size(), 4100u);  // the header is written at once
    for (int i = 0; i < 1023; ++i)
        ASSERT_EQ(zftest::writePage(inst, doc, tiny, 0, false), ZF_OK) << i;
    EXPECT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_E_FULL);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
    EXPECT_EQ(info.pages, 1023);
    ASSERT_EQ(ZF_SetPage(inst, doc, 1023), ZF_NO_ANNOTATIONS);
    Image back;
    ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
    EXPECT_TRUE(back == tiny);
    EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
}

// A page dropped after some of its bytes went out, or failed by the stream,
// leaves the committed pages as they were: the last one keeps its palette.
TEST(Dcx, DroppedAndFailedPagesKeepTheCommittedOnes) {
    const Image first = zftest::randomImage(ZF_TYPE_PALETTE8, 30, 20, 1);
    const Image second = zftest::randomImage(ZF_TYPE_GREY4, 10, 5, 2);
    for (bool addAfter : {false, true}) {
        MemStream file;
        {
            Instance inst;
            ZF_TOKEN_S token = file.token();
            int32_t doc = 0;
            ASSERT_EQ(ZF_CreateDocument(inst, &doc, ZF_FORMAT_DCX, &token), ZF_OK);
            ASSERT_EQ(zftest::writePage(inst, doc, first, 7, false), ZF_OK);
            ASSERT_EQ(zftest::startImage(inst, doc, first, 20), ZF_OK);
            ASSERT_EQ(ZF_ImageWriteFinish(inst, doc), ZF_OK);
            // No AddPageFinish: the next page or the close drops it.
            if (addAfter) {
                ASSERT_EQ(zftest::writePage(inst, doc, second, 0, false), ZF_OK);
            }
            ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        }
        int32_t format = 0;
        std::vector<Image> pages;
        ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
        ASSERT_EQ(pages.size(), addAfter ? 2u : 1u);
        EXPECT_TRUE(pages[0] == first);
        if (addAfter) {
            EXPECT_TRUE(pages[1] == second);
        }
    }

    // Writes failing part way: the failed page is not in the table.
    for (int64_t budget : {100, 600, 900}) {
        MemStream file;
        ASSERT_EQ(zftest::writeDocument(file, ZF_FORMAT_DCX, {first}), ZF_OK);
        {
            Instance inst;
            ZF_TOKEN_S token = file.token();
            int32_t doc = 0, format = 0;
            ASSERT_EQ(ZF_OpenDocumentWrite(inst, &doc, &token, &format), ZF_OK);
            file.writeBudget = budget;
            EXPECT_EQ(zftest::writePage(inst, doc, first, 0, false), ZF_E_IO) << budget;
            file.writeBudget = -1;
            EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        }
        int32_t format = 0;
        std::vector<Image> pages;
        ASSERT_EQ(zftest::readDocument(file, format, pages), ZF_OK);
        ASSERT_EQ(pages.size(), 1u) << budget;
        EXPECT_TRUE(pages[0] == first);
    }
}

}  // namespace
