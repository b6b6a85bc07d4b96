// Image records: geometry, constructors, sharing rings, accessors, validator.
#include <gtest/gtest.h>
#include <pixmill/pixr.h>

#include <cstring>

#include "pxmtest.h"

using pxmtest::AllocStats;

namespace {

class Images : public ::testing::Test {
  protected:
    void SetUp() override { ctx = pxmtest::makeContext(records, pixels); }
    void TearDown() override {
        pxmtest::destroyContext(ctx);
        EXPECT_EQ(records.liveBlocks, 0);
        EXPECT_EQ(pixels.liveBlocks, 0);
    }
    pixr* make(int w, int h, int d, uint32_t border = 32) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 300 << 16, 300 << 16, border, &img), PXM_OK);
        return img;
    }
    AllocStats records, pixels;
    PxmContext* ctx = nullptr;
};

struct Geometry {
    int width, height, depth, border;
    uint32_t bytesPerLine;
    size_t rows;
};

TEST_F(Images, BufferGeometry) {
    const Geometry cases[] = {
        {1, 1, 1, 32, 12, 96},
        {5, 3, 8, 32, 72, 68},
        {9, 7, 4, 32, 8 + 32, 72},
        {3, 17, 2, 32, 4 + 16, 96},
        {33, 5, 1, 0, 8, 32},
        {5, 3, 8, 0, 8, 4},
        {2550, 3300, 1, 32, 320 + 8, 3392},
        {16, 2, 16, 32, 32 + 128, 2 + 64},
    };
    for (const Geometry& g : cases) {
        SCOPED_TRACE(testing::Message()
                     << g.width << "x" << g.height << "x" << g.depth << " b" << g.border);
        pixr* img = make(g.width, g.height, g.depth, g.border);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->bytesPerLine, g.bytesPerLine);
        EXPECT_EQ(pixels.lastBytes, g.bytesPerLine * g.rows);
        uint32_t* origin = nullptr;
        ASSERT_EQ(pxmGetOrigin(ctx, img, &origin), PXM_OK);
        size_t offset = (size_t)g.border * g.bytesPerLine + (size_t)g.border * g.depth / 8;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(origin) - reinterpret_cast<uint8_t*>(img->data),
                  (ptrdiff_t)offset);
        EXPECT_EQ(img->colorModel, 5u);
        EXPECT_EQ(img->next, img);
        EXPECT_EQ(img->prev, img);
        pxmDestroyImage(ctx, &img);
        EXPECT_EQ(img, nullptr);
    }
}

TEST_F(Images, RefusedGeometriesAllocateNothing) {
    struct Bad {
        int width, height, depth, border;
        PxmError code;
    } cases[] = {
        {10, 10, 32, 32, PXM_ERR_DEPTH_NOT_ALLOWED},
        {10, 10, 12, 32, PXM_ERR_BAD_ARG},
        {10, 10, 1, 16, PXM_ERR_BORDER_NOT_ALLOWED},
        {10, 10, 3, 32, PXM_ERR_DEPTH_NOT_ALLOWED},
        {-1, 10, 1, 32, PXM_ERR_BAD_ARG},
        {10, -1, 1, 32, PXM_ERR_BAD_ARG},
        // Sizes whose buffer cannot be addressed fail cleanly, never wrap.
        {0x7FFFFFFF, 1, 16, 32, PXM_ERR_NO_MEMORY},
        {0x7FFFFFFF, 0x7FFFFFFF, 8, 0, PXM_ERR_NO_MEMORY},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(testing::Message() << b.width << "x" << b.height << "x" << b.depth);
        long before = pixels.calls + records.calls;
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, b.width, b.height, b.depth, 0, 0, b.border, &img), b.code);
        EXPECT_EQ(pxmCreateImageNoClear(ctx, b.width, b.height, b.depth, 0, 0, b.border, &img),
                  b.code);
        EXPECT_EQ(img, nullptr);
        EXPECT_EQ(pixels.calls + records.calls, before);
    }
    pixr* img = nullptr;
    EXPECT_EQ(pxmCreateImage(ctx, 1, 1, 1, 0, 0, 32, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 3, 7, 0, &img), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 0, 1, 0, &img), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 5, 1, 0, &img), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pixels.liveBlocks, 0);
}

TEST_F(Images, UnallocatableBufferFailsCleanly) {
    pixr* img = nullptr;
    long records0 = records.liveBlocks;
    EXPECT_EQ(pxmCreateImage(ctx, 1 << 28, 1 << 30, 8, 0, 0, 32, &img), PXM_ERR_NO_MEMORY);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(pixels.liveBlocks, 0);
    EXPECT_EQ(records.liveBlocks, records0);
}

TEST_F(Images, FailuresAreReportedPerLevel) {
    pixr* img = nullptr;
    records.reports.clear();
    ASSERT_EQ(pxmCreateImage(ctx, 10, 10, 32, 0, 0, 32, &img), PXM_ERR_DEPTH_NOT_ALLOWED);
    // The stride check, the buffer sizing and the constructor each report.
    ASSERT_EQ(records.reports.size(), 3u);
    for (const std::string& line : records.reports)
        EXPECT_NE(line.find("Error: 1001\n"), std::string::npos) << line;
    EXPECT_NE(records.reports[0].find("File:props2 "), std::string::npos);
    EXPECT_NE(records.reports[2].find("File:props3 "), std::string::npos);
}

TEST_F(Images, EveryConstructorCleansUpAfterAllocationFailure) {
    // Counting both sets together: the records set and the pixels set share
    // one failure schedule here.
    AllocStats stats;
    PxmContext* c = pxmtest::makeContext(stats);
    ASSERT_NE(c, nullptr);
    pixr* img = nullptr;
    auto undo = [&] { pxmDestroyImage(c, &img); };
    auto check = [&](auto run) { EXPECT_EQ(pxmtest::injectFailures(stats, run, undo), ""); };
    check([&] { return pxmCreateImage(c, 40, 30, 8, 0, 0, 32, &img); });
    check([&] { return pxmCreateImageNoClear(c, 40, 30, 1, 0, 0, 32, &img); });
    check([&] { return pxmCreateImageEx(c, 40, 30, 8, 0, 0, 32, 3, 1, 0, &img); });
    check([&] { return pxmCreateImageEx(c, 40, 30, 4, 0, 0, 32, 1, 3, 9, &img); });

    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(c, 20, 10, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    check([&] { return pxmCreateImageLike(c, colour, &img); });
    check([&] { return pxmCreateSharedImage(c, colour, &img); });

    pixr* parts[3] = {};
    for (pixr*& p : parts) ASSERT_EQ(pxmCreateImage(c, 5, 5, 8, 0, 0, 32, &p), PXM_OK);
    check([&] { return pxmCreatePlaneSet(c, parts, 3, 1, &img); });  // takes the planes

    pxmDestroyImage(c, &colour);
    pxmtest::destroyContext(c);
    EXPECT_EQ(stats.liveBlocks, 0);
}

TEST_F(Images, NoClearLeavesBorderPaddingAndRoundingRowsZero) {
    // The test allocator fills fresh blocks with 0xA5.
    for (int depth : {1, 2, 4, 8}) {
        for (int width : {1, 7, 31, 33, 100}) {
            pixr* img = nullptr;
            ASSERT_EQ(pxmCreateImageNoClear(ctx, width, 3, depth, 0, 0, 32, &img), PXM_OK);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(img)) << depth << " " << width;
            // Rows past the full height that the rounding adds are clear too.
            const auto* base = reinterpret_cast<const uint8_t*>(img->data);
            size_t allocated = pixels.lastBytes;
            size_t end = (size_t)(img->height + 32) * img->bytesPerLine;
            for (size_t i = end; i < allocated; ++i) ASSERT_EQ(base[i], 0) << i;
            // The pixels themselves were not cleared.
            EXPECT_NE(pxmtest::getPixel(img, 0, 0), 0u);
            pxmDestroyImage(ctx, &img);
        }
    }
}

TEST_F(Images, SharingRings) {
    pixr* a = make(40, 20, 8);
    pxmtest::setPixel(a, 3, 4, 77);
    pixr* b = nullptr;
    pixr* c = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, a, &b), PXM_OK);
    ASSERT_EQ(pxmCreateSharedImage(ctx, b, &c), PXM_OK);
    EXPECT_EQ(b->data, a->data);
    EXPECT_EQ(c->data, a->data);
    // c joins directly before b.
    EXPECT_EQ(b->prev, c);
    EXPECT_EQ(c->next, b);
    // Ring of three, both ways.
    EXPECT_EQ(a->next->next->next, a);
    EXPECT_EQ(a->prev->prev->prev, a);
    long buffers = pixels.liveBlocks;
    pxmDestroyImage(ctx, &a);
    EXPECT_EQ(pixels.liveBlocks, buffers);
    EXPECT_EQ(pxmtest::getPixel(b, 3, 4), 77u);
    pxmDestroyImage(ctx, &b);
    EXPECT_EQ(c->next, c);
    EXPECT_EQ(pxmtest::getPixel(c, 3, 4), 77u);
    pxmDestroyImage(ctx, &c);
    EXPECT_EQ(pixels.liveBlocks, buffers - 1);
}

TEST_F(Images, ReusedSharedOutputLeavesItsOldRing) {
    pixr* x = make(10, 10, 1);
    pixr* s = make(30, 30, 8);
    pixr* r = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, x, &r), PXM_OK);
    pixr* keep = r;
    ASSERT_EQ(pxmCreateSharedImage(ctx, s, &r), PXM_OK);
    EXPECT_EQ(r, keep);  // same storage
    EXPECT_EQ(x->next, x);
    EXPECT_EQ(x->prev, x);
    EXPECT_EQ(r->data, s->data);
    EXPECT_EQ(r->depth, 8);
    EXPECT_EQ(s->next, r);
    pxmDestroyImage(ctx, &x);
    pxmDestroyImage(ctx, &s);
    pxmDestroyImage(ctx, &r);

    // A reused lone record gives up its own buffer.
    pixr* lone = make(10, 10, 1);
    pixr* src = make(12, 12, 4);
    ASSERT_EQ(pxmCreateSharedImage(ctx, src, &lone), PXM_OK);
    EXPECT_EQ(lone->data, src->data);
    pxmDestroyImage(ctx, &lone);
    pxmDestroyImage(ctx, &src);
}

TEST_F(Images, MultiPlaneRecords) {
    pixr* img = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 21, 11, 8, 100 << 16, 200 << 16, 32, 3, 1, 0, &img), PXM_OK);
    ASSERT_EQ(img->planeCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(img->planes[i]->data, nullptr);
        EXPECT_EQ(img->planes[i]->colorModel, 1u);
    }
    EXPECT_NE(img->planes[0]->data, img->planes[1]->data);
    pixr* shared = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, img, &shared), PXM_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shared->planes[i]->data, img->planes[i]->data);
    ASSERT_EQ(pxmSetResolution(ctx, shared, 1, 2), PXM_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shared->planes[i]->yRes, 2u);
    EXPECT_EQ(img->planes[0]->yRes, 200u << 16);
    pxmDestroyImage(ctx, &img);
    pxmDestroyImage(ctx, &shared);

    // The primary plane of a colour image (model 1 or 2) is plane 1.
    pixr* parts[3] = {make(8, 8, 8), make(8, 8, 8), make(8, 8, 8)};
    parts[1]->attribute = 7;
    pixr* set = nullptr;
    ASSERT_EQ(pxmCreatePlaneSet(ctx, parts, 3, 1, &set), PXM_OK);
    uint32_t attribute = 0;
    ASSERT_EQ(pxmGetAttribute(ctx, set, &attribute), PXM_OK);
    EXPECT_EQ(attribute, 7u);
    pixr* primary = nullptr;
    ASSERT_EQ(pxmGetPrimaryPlane(ctx, set, &primary), PXM_OK);
    EXPECT_EQ(primary, parts[1]);
    parts[0]->colorModel = 5;
    ASSERT_EQ(pxmGetPrimaryPlane(ctx, set, &primary), PXM_OK);
    EXPECT_EQ(primary, parts[0]);
    pixr* other = nullptr;
    EXPECT_EQ(pxmCreatePlaneSet(ctx, parts, 3, 1, &set), PXM_ERR_OUTPUT_SET);
    EXPECT_EQ(pxmCreatePlaneSet(ctx, parts, 3, 9, &other), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreatePlaneSet(ctx, parts, 0, 1, &other), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &set);
}

TEST_F(Images, Validator) {
    pixr* img = make(10, 10, 4);
    const uint32_t flag = PXM_ACCEPT_FLAG_0, depth = PXM_ACCEPT_DEPTH_4,
                   planes = PXM_ACCEPT_ONE_PLANE, border = PXM_ACCEPT_BORDER_32;
    struct Case {
        uint32_t flag, depth, planes, border;
        PxmError code;
    } cases[] = {
        {flag, depth, planes, border, PXM_OK},
        {PXM_ACCEPT_FLAG_1, depth, planes, border, PXM_ERR_ATTRIBUTE},
        {flag, PXM_ACCEPT_DEPTH_8, planes, border, PXM_ERR_DEPTH_NOT_ALLOWED},
        {flag, depth, PXM_ACCEPT_THREE_PLANES, border, PXM_ERR_PLANES_NOT_ALLOWED},
        {flag, depth, planes, PXM_ACCEPT_NO_BORDER, PXM_ERR_BORDER_NOT_ALLOWED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pxmValidateImage(ctx, img, c.flag, c.depth, c.planes, c.border), c.code);
    EXPECT_EQ(pxmValidateImage(ctx, nullptr, 0x600, 0x7F, 0x180, 0x1800), PXM_ERR_NULL_IMAGE);
    img->layoutFlag = 2;
    EXPECT_EQ(pxmValidateImage(ctx, img, 0x600, 0x7F, 0x180, 0x1800), PXM_ERR_ATTRIBUTE);
    img->layoutFlag = 0;
    img->border = 16;
    EXPECT_EQ(pxmValidateImage(ctx, img, 0x600, 0x7F, 0x180, 0x1800), PXM_ERR_BORDER_NOT_ALLOWED);
    img->border = 32;
    // A two-plane record is refused whatever the masks.
    pixr two{};
    two.planeCount = 2;
    two.planes[0] = two.planes[1] = img;
    EXPECT_EQ(pxmValidateImage(ctx, &two, 0xFFFF, 0xFF, 0xFFFF, 0xFFFF),
              PXM_ERR_PLANES_NOT_ALLOWED);
    pxmDestroyImage(ctx, &img);
}

TEST_F(Images, Accessors) {
    pixr* img = make(33, 7, 2);
    int32_t v = 0;
    uint32_t u = 0;
    size_t bytes = 0;
    EXPECT_EQ(pxmGetWidth(ctx, img, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmGetWidth(ctx, nullptr, &v), PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmGetFullWidth(ctx, img, &v), PXM_OK);
    EXPECT_EQ(v, 33 + 64);
    EXPECT_EQ(pxmGetFullHeight(ctx, img, &v), PXM_OK);
    EXPECT_EQ(v, 7 + 64);
    EXPECT_EQ(pxmCalcBytesPerLine(ctx, img, &u), PXM_OK);
    EXPECT_EQ(u, 12u + 16u);
    EXPECT_EQ(pxmCalcImageBytes(ctx, img, &bytes), PXM_OK);
    EXPECT_EQ(bytes, 28u * 71u);
    EXPECT_EQ(pxmSetWidth(ctx, img, -1), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSetHeight(ctx, img, -5), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSetDepth(ctx, img, -2), PXM_ERR_BAD_ARG);
    uint32_t x = 0, y = 0;
    EXPECT_EQ(pxmGetResolution(ctx, img, &x, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmGetResolution(ctx, img, &x, &y), PXM_OK);
    EXPECT_EQ(x, 300u << 16);
    int32_t count = 0;
    EXPECT_EQ(pxmGetPlaneCount(ctx, nullptr, &count), PXM_ERR_NULL_IMAGE);
    pixr* plane = nullptr;
    EXPECT_EQ(pxmGetPlane(ctx, img, 0, &plane), PXM_OK);
    EXPECT_EQ(plane, img);
    EXPECT_EQ(pxmGetPlane(ctx, img, 1, &plane), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSetPlane(ctx, img, 0, img), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &img);
    EXPECT_EQ(pxmDestroyImage(ctx, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmDestroyImage(ctx, &img), PXM_OK);
}

TEST_F(Images, ReallocUpdatesEverySharer) {
    pixr* a = make(10, 10, 1);
    pixr* b = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, a, &b), PXM_OK);
    pxmtest::setPixel(a, 2, 2, 1);
    ASSERT_EQ(pxmSetHeight(ctx, a, 5000), PXM_OK);
    ASSERT_EQ(pxmReallocImageData(ctx, a), PXM_OK);
    EXPECT_EQ(b->data, a->data);
    EXPECT_EQ(pxmtest::getPixel(b, 2, 2), 1u);
    EXPECT_GE(pixels.lastBytes, (size_t)(5000 + 64) * a->bytesPerLine);
    pxmDestroyImage(ctx, &a);
    pxmDestroyImage(ctx, &b);
}

}  // namespace
