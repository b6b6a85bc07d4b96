// Image records: geometry, constructors, sharing rings, accessors, validator.
#include <gtest/gtest.h>
#include <pixmill/morphg.h>
#include <pixmill/pixr.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include <cstring>
#include <functional>

#include "pxmtest.h"

using pxmtest::AllocStats;

namespace {

// Fixture that gives each test its own context, with one set of allocation counts for records and
// another for pixel buffers. Because the two are counted apart, a test can tell that a shared
// buffer outlived one of its records. Whatever a test creates it must also destroy, or TearDown
// fails it.
class Images : public ::testing::Test {
  protected:
    void SetUp() override { ctx = pxmtest::makeContext(records, pixels); }
    void TearDown() override {
        // The context goes first and the counts are read afterwards, so blocks that it still holds
        // are not mistaken for leaks of the test.
        pxmtest::destroyContext(ctx);
        EXPECT_EQ(records.liveBlocks, 0);
        EXPECT_EQ(pixels.liveBlocks, 0);
    }
    // A failed creation is recorded but does not stop the test, and the caller then receives null.
    // The caller owns the result. The resolution is fixed point with 16 fraction bits, so 300 <<
    // 16 stands for 300.
    pixr* make(int w, int h, int d, uint32_t border = 32) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 300 << 16, 300 << 16, border, &img), PXM_OK);
        return img;
    }
    AllocStats records, pixels;
    PxmContext* ctx = nullptr;
};

// One expected layout. bytesPerLine is the row in whole 32-bit words plus the border on both
// sides: width 5 at depth 8 takes 40 bits, so 8 bytes, and the border adds 64, giving 72. rows is
// what gets allocated: the full height rounded up to a multiple of 32 / depth, so height 3 gives
// 67, then 68, at depth 8, and height 1 gives 65, then 96, at depth 1.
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
        // lastBytes holds the most recent pixel allocation, so it has to be read before anything
        // else allocates from that set.
        EXPECT_EQ(pixels.lastBytes, g.bytesPerLine * g.rows);
        uint32_t* origin = nullptr;
        ASSERT_EQ(pxmGetOrigin(ctx, img, &origin), PXM_OK);
        // The origin lies past the border rows above and the border pixels to the left. For 5x3x8
        // that is 32 * 72 + 32 = 2336 bytes; with border 0 the origin is the start of the buffer.
        size_t offset = (size_t)g.border * g.bytesPerLine + (size_t)g.border * g.depth / 8;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(origin) - reinterpret_cast<uint8_t*>(img->data),
                  (ptrdiff_t)offset);
        EXPECT_EQ(img->colorModel, 5u);
        // A record that shares its buffer with no other is a ring of one, linked to itself both
        // ways and not to null.
        EXPECT_EQ(img->next, img);
        EXPECT_EQ(img->prev, img);
        pxmDestroyImage(ctx, &img);
        EXPECT_EQ(img, nullptr);
    }
}

TEST_F(Images, RefusedGeometriesAllocateNothing) {
    // Each case has one reason to be refused and names the code for it. Width 0x7FFFFFFF at depth
    // 16 needs 4294967294 bytes, which rounds up to 4294967296 in whole words. That is one more
    // than 32 bits can hold, so a 32-bit stride would come out tiny.
    struct Bad {
        int width, height, depth, border;
        PxmError code;
    } cases[] = {
        {10, 10, 32, 32, PXM_ERR_DEPTH_NOT_ALLOWED},
        {10, 10, 12, 32, PXM_ERR_BAD_ARG},
        {10, 10, 1, 16, PXM_ERR_BORDER_NOT_ALLOWED},
        // Depths the validator does not know give 1001, known ones that
        // cannot be built 2.
        {10, 10, 3, 32, PXM_ERR_DEPTH_NOT_ALLOWED},
        {10, 10, 0, 32, PXM_ERR_DEPTH_NOT_ALLOWED},
        {10, 10, 24, 32, PXM_ERR_DEPTH_NOT_ALLOWED},
        {10, 10, 10, 32, PXM_ERR_BAD_ARG},
        {-1, 10, 1, 32, PXM_ERR_BAD_ARG},
        {10, -1, 1, 32, PXM_ERR_BAD_ARG},
        // Sizes whose buffer cannot be addressed fail cleanly, never wrap.
        {0x7FFFFFFF, 1, 16, 32, PXM_ERR_NO_MEMORY},
        {0x7FFFFFFF, 0x7FFFFFFF, 8, 0, PXM_ERR_NO_MEMORY},
        // Full sizes (with the border) must fit 32 bits: refused before any
        // allocation even where the stride would fit.
        {PXM_MAX_DIMENSION + 1, 1, 1, 32, PXM_ERR_NO_MEMORY},
        {1, PXM_MAX_DIMENSION + 1, 1, 32, PXM_ERR_NO_MEMORY},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(testing::Message() << b.width << "x" << b.height << "x" << b.depth);
        // Counting calls instead of live blocks also catches a constructor that allocates first
        // and gives the block back when it finds the bad argument.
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
    // Three planes are a valid count, so this call fails on colour model 7 alone. The next two use
    // a valid model and fail on the plane counts 0 and 5.
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 3, 7, 0, &img), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 0, 1, 0, &img), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 5, 1, 0, &img), PXM_ERR_BAD_ARG);
    // Only the plane counts that the validator takes are built.
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 2, 1, 0, &img), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateImageEx(ctx, 4, 4, 8, 0, 0, 32, 4, 1, 0, &img), PXM_ERR_BAD_ARG);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(pixels.liveBlocks, 0);
}

TEST_F(Images, UnallocatableBufferFailsCleanly) {
    pixr* img = nullptr;
    long records0 = records.liveBlocks;
    // The buffer would take about 2^58 bytes, a number that a 64-bit size_t still holds, so this
    // is not the overflow case of the test above. Live blocks are compared here, not calls,
    // because a record may be allocated and returned on the way.
    EXPECT_EQ(pxmCreateImage(ctx, 1 << 28, 1 << 30, 8, 0, 0, 32, &img), PXM_ERR_NO_MEMORY);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(pixels.liveBlocks, 0);
    EXPECT_EQ(records.liveBlocks, records0);
}

TEST_F(Images, FailuresAreReportedPerLevel) {
    pixr* img = nullptr;
    // The list keeps growing over the life of the fixture, so it is emptied to leave only the
    // reports of the next call.
    records.reports.clear();
    ASSERT_EQ(pxmCreateImage(ctx, 10, 10, 32, 0, 0, 32, &img), PXM_ERR_DEPTH_NOT_ALLOWED);
    // The stride check, the buffer sizing and the constructor each report.
    ASSERT_EQ(records.reports.size(), 3u);
    for (const std::string& line : records.reports)
        EXPECT_NE(line.find("Error: 1001\n"), std::string::npos) << line;
    // Reports arrive from the innermost level outwards: index 0 comes from the check that found
    // the fault and index 2 from the constructor that was called. The size was asserted above, so
    // the indexing stays in range.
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
    // Destroying through a null pointer variable succeeds, so the same undo serves whether or not
    // the run left an image behind.
    auto undo = [&] { pxmDestroyImage(c, &img); };
    // injectFailures returns a description of what went wrong and an empty string when all is
    // well. Comparing with "" therefore prints the reason on failure.
    auto check = [&](auto run) { EXPECT_EQ(pxmtest::injectFailures(stats, run, undo), ""); };
    check([&] { return pxmCreateImage(c, 40, 30, 8, 0, 0, 32, &img); });
    check([&] { return pxmCreateImageNoClear(c, 40, 30, 1, 0, 0, 32, &img); });
    check([&] { return pxmCreateImageEx(c, 40, 30, 8, 0, 0, 32, 3, 1, 0, &img); });
    check([&] { return pxmCreateImageEx(c, 40, 30, 4, 0, 0, 32, 1, 3, 9, &img); });

    pixr* colour = nullptr;
    // The source is built outside check, so that injected failures hit only the constructor under
    // test and never its input.
    ASSERT_EQ(pxmCreateImageEx(c, 20, 10, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    check([&] { return pxmCreateImageLike(c, colour, &img); });
    check([&] { return pxmCreateSharedImage(c, colour, &img); });

    pixr* parts[3] = {};
    for (pixr*& p : parts) ASSERT_EQ(pxmCreateImage(c, 5, 5, 8, 0, 0, 32, &p), PXM_OK);
    // This has to be the last use of the parts. Once the set has been built it owns them, and undo
    // destroys them with it, which is why they are not destroyed below.
    check([&] { return pxmCreatePlaneSet(c, parts, 3, 1, &img); });  // takes the planes

    pxmDestroyImage(c, &colour);
    pxmtest::destroyContext(c);
    EXPECT_EQ(stats.liveBlocks, 0);
}

// Fresh blocks full of 0xA5 make both halves of the test meaningful. Anything the constructor
// forgets to clear is visibly non-zero, and pixel (0, 0) reads non-zero at every depth tried,
// because each 1, 2, 4 or 8-bit group at either end of 0xA5 has a bit set.
TEST_F(Images, NoClearLeavesBorderPaddingAndRoundingRowsZero) {
    // The test allocator fills fresh blocks with 0xA5.
    for (int depth : {1, 2, 4, 8}) {
        // The widths straddle word ends. At depth 1, 31 pixels leave a single spare bit, while 33
        // put one pixel in a second word and leave 31 bits of padding.
        for (int width : {1, 7, 31, 33, 100}) {
            pixr* img = nullptr;
            ASSERT_EQ(pxmCreateImageNoClear(ctx, width, 3, depth, 0, 0, 32, &img), PXM_OK);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(img)) << depth << " " << width;
            // Rows past the full height that the rounding adds are clear too.
            const auto* base = reinterpret_cast<const uint8_t*>(img->data);
            size_t allocated = pixels.lastBytes;
            // Counted from the start of the buffer, row height + 32 is the first row of the bottom
            // border. With height 3 at depth 1 the loop covers rows 35 to 95: the border up to row
            // 66, then the rows that rounding 67 up to 96 adds.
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
    // Sharing from b, which is itself a sharer, must join the ring that exists already. The order
    // becomes a, c, b and back to a.
    ASSERT_EQ(pxmCreateSharedImage(ctx, b, &c), PXM_OK);
    EXPECT_EQ(b->data, a->data);
    EXPECT_EQ(c->data, a->data);
    // c joins directly before b.
    EXPECT_EQ(b->prev, c);
    EXPECT_EQ(c->next, b);
    // Ring of three, both ways.
    EXPECT_EQ(a->next->next->next, a);
    EXPECT_EQ(a->prev->prev->prev, a);
    // The buffer belongs to the ring as a whole. Destroying a or b only unlinks that record and
    // leaves the pixels readable through the others; destroying c, the last one, frees the buffer.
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
    // r already shares with x when it is passed as output again. It has to leave that ring before
    // it joins the ring of s; otherwise x would keep a link to a record that now describes other
    // pixels.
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
    // Here lone is the only user of its buffer, so taking over the pixels of src must free that
    // buffer. TearDown would count it if it were merely dropped.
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
    // Sharers have only the pixels in common. The resolution is kept in each record, so setting it
    // on a colour image reaches all planes of that image and leaves the planes of the other sharer
    // at 200 << 16.
    ASSERT_EQ(pxmSetResolution(ctx, shared, 1, 2), PXM_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shared->planes[i]->yRes, 2u);
    EXPECT_EQ(img->planes[0]->yRes, 200u << 16);
    pxmDestroyImage(ctx, &img);
    pxmDestroyImage(ctx, &shared);

    // The primary plane of a colour image (model 1 or 2) is plane 1.
    pixr* parts[3] = {make(8, 8, 8), make(8, 8, 8), make(8, 8, 8)};
    // Only plane 1 carries a 7, so reading 7 back through the set shows which plane the accessor
    // asked.
    parts[1]->attribute = 7;
    pixr* set = nullptr;
    ASSERT_EQ(pxmCreatePlaneSet(ctx, parts, 3, 1, &set), PXM_OK);
    uint32_t attribute = 0;
    ASSERT_EQ(pxmGetAttribute(ctx, set, &attribute), PXM_OK);
    EXPECT_EQ(attribute, 7u);
    pixr* primary = nullptr;
    ASSERT_EQ(pxmGetPrimaryPlane(ctx, set, &primary), PXM_OK);
    EXPECT_EQ(primary, parts[1]);
    // The choice depends on the model stored in the planes and is made anew at each call. With
    // model 5 in plane 0, the primary plane becomes plane 0.
    parts[0]->colorModel = 5;
    ASSERT_EQ(pxmGetPrimaryPlane(ctx, set, &primary), PXM_OK);
    EXPECT_EQ(primary, parts[0]);
    pixr* other = nullptr;
    // Unlike pxmCreateSharedImage, this constructor does not reuse an output. A non-null one is
    // refused, and the set it points to stays usable.
    EXPECT_EQ(pxmCreatePlaneSet(ctx, parts, 3, 1, &set), PXM_ERR_OUTPUT_SET);
    EXPECT_EQ(pxmCreatePlaneSet(ctx, parts, 3, 9, &other), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreatePlaneSet(ctx, parts, 0, 1, &other), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &set);
}

TEST_F(Images, Validator) {
    pixr* img = make(10, 10, 4);
    const uint32_t flag = PXM_ACCEPT_FLAG_0, depth = PXM_ACCEPT_DEPTH_4,
                   planes = PXM_ACCEPT_ONE_PLANE, border = PXM_ACCEPT_BORDER_32;
    // The image has layout flag 0, depth 4, one plane and border 32. The first case accepts
    // exactly that. Each later case changes one mask, so the code returned names the property that
    // did not match.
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
    // Each edited field is put back before the next is changed, so that every refusal has a single
    // cause.
    img->layoutFlag = 0;
    img->border = 16;
    EXPECT_EQ(pxmValidateImage(ctx, img, 0x600, 0x7F, 0x180, 0x1800), PXM_ERR_BORDER_NOT_ALLOWED);
    img->border = 32;
    // A two-plane record is refused whatever the masks.
    pixr two{};
    // This record lives on the stack and borrows img for both planes. It must not be passed to
    // pxmDestroyImage; img is destroyed once, on its own.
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
    // 33 pixels of 2 bits are 66 bits, so three words or 12 bytes, and 64 border pixels add 16.
    // The byte count below is this stride times the full height of 71; it does not include the
    // extra rows that creation allocates.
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
    // Plane 0 of a one-plane record is the record itself. The pointer is borrowed, so plane is not
    // destroyed separately.
    EXPECT_EQ(pxmGetPlane(ctx, img, 0, &plane), PXM_OK);
    EXPECT_EQ(plane, img);
    EXPECT_EQ(pxmGetPlane(ctx, img, 1, &plane), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSetPlane(ctx, img, 0, img), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &img);
    // The address of the variable is required, but the variable itself may be null. Cleanup code
    // in these tests relies on this to destroy outputs that were never created.
    EXPECT_EQ(pxmDestroyImage(ctx, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmDestroyImage(ctx, &img), PXM_OK);
}

TEST_F(Images, ReallocUpdatesEverySharer) {
    pixr* a = make(10, 10, 1);
    pixr* b = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, a, &b), PXM_OK);
    pxmtest::setPixel(a, 2, 2, 1);
    // The setter changes only the record, which now claims more rows than its buffer has.
    // pxmReallocImageData then makes a buffer that fits and must hand it to the whole ring, or b
    // would be left pointing at the old one.
    ASSERT_EQ(pxmSetHeight(ctx, a, 5000), PXM_OK);
    ASSERT_EQ(pxmReallocImageData(ctx, a), PXM_OK);
    EXPECT_EQ(b->data, a->data);
    EXPECT_EQ(pxmtest::getPixel(b, 2, 2), 1u);
    // The stride is 12 bytes and the full height 5064 rows, so at least 60768 bytes. More is
    // allowed because the rows may be rounded up.
    EXPECT_GE(pixels.lastBytes, (size_t)(5000 + 64) * a->bytesPerLine);
    pxmDestroyImage(ctx, &a);
    pxmDestroyImage(ctx, &b);
}

// A three-plane record holds planes of one geometry: the plane set and
// pxmSetPlane refuse others, which every operation would read past.
TEST_F(Images, PlaneSetsTakeOnlyPlanesThatAgree) {
    // Describes the third plane only. The other two are always 8x6 at depth 8 with border 32, so
    // every refusal comes from the one property that differs.
    struct Case {
        const char* what;
        int w, h, depth;
        uint32_t border;
        PxmError code;
    } cases[] = {
        {"same", 8, 6, 8, 32, PXM_OK},
        {"narrower", 7, 6, 8, 32, PXM_ERR_SIZE_DIFFERS},
        {"shorter", 8, 5, 8, 32, PXM_ERR_SIZE_DIFFERS},
        {"shallower", 8, 6, 4, 32, PXM_ERR_SIZE_DIFFERS},
        {"without border", 8, 6, 8, 0, PXM_ERR_SIZE_DIFFERS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pixr* parts[3] = {make(8, 6, 8), make(8, 6, 8), make(c.w, c.h, c.depth, c.border)};
        pixr* set = nullptr;
        EXPECT_EQ(pxmCreatePlaneSet(ctx, parts, 3, 1, &set), c.code);
        // Ownership depends on the outcome. A set that was built takes its planes with it when
        // destroyed; after a refusal all three still belong to the caller.
        if (set) {
            pxmDestroyImage(ctx, &set);
            continue;
        }
        for (pixr*& p : parts) pxmDestroyImage(ctx, &p);
    }
    pixr* a = make(8, 6, 8);
    pixr* b = make(8, 6, 8);
    pixr* set = nullptr;
    // A record listed twice would be owned twice by the set and destroyed twice with it.
    pixr* twice[3] = {a, b, a};
    EXPECT_EQ(pxmCreatePlaneSet(ctx, twice, 3, 1, &set), PXM_ERR_BAD_ARG);
    pixr* missing[3] = {a, nullptr, b};
    EXPECT_EQ(pxmCreatePlaneSet(ctx, missing, 3, 1, &set), PXM_ERR_NULL_POINTER);
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 8, 6, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    pixr* nested[3] = {a, colour, b};
    EXPECT_EQ(pxmCreatePlaneSet(ctx, nested, 3, 1, &set), PXM_ERR_PLANES_NOT_ALLOWED);
    // The array has three entries, so a count of 4 must be refused before the entries are read.
    // The plain 2 is the value of PXM_ERR_BAD_ARG.
    for (int count : {1, 2, 4}) EXPECT_EQ(pxmCreatePlaneSet(ctx, twice, count, 1, &set), 2);
    EXPECT_EQ(set, nullptr);

    // Replacing a plane: the same rules; the old plane goes back to the caller.
    pixr* small = make(7, 6, 8);
    EXPECT_EQ(pxmSetPlane(ctx, colour, 1, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmSetPlane(ctx, colour, 1, small), PXM_ERR_SIZE_DIFFERS);
    EXPECT_EQ(pxmSetPlane(ctx, colour, 1, colour->planes[0]), PXM_ERR_BAD_ARG);
    // pxmSetPlane does not hand back the plane it replaces, so the pointer has to be saved first
    // or that record would be lost.
    pixr* old = colour->planes[1];
    ASSERT_EQ(pxmSetPlane(ctx, colour, 1, a), PXM_OK);
    EXPECT_EQ(colour->planes[1], a);
    // a is left out because colour owns it now. The loop works on copies of the pointers, so the
    // named variables are not reset and must not be used afterwards.
    for (pixr* p : {colour, b, small, old}) pxmDestroyImage(ctx, &p);
}

// Records changed field by field (as a caller may while it edits one) are
// refused by every operation until they describe their buffer again.
TEST_F(Images, OperationsRefuseRecordsThatDoNotFitTheirBuffer) {
    PxmStrel* square = nullptr;
    ASSERT_EQ(pxmCreateCenteredRectStrel(ctx, 3, 3, &square), PXM_OK);
    const uint8_t values[3] = {1, 1, 1};
    // Each entry runs one operation on the given image and returns its code. Inversion and
    // dilation write back into their source, and the duplicate is destroyed whatever the result,
    // so none of them leaves anything to clean up.
    const std::function<PxmError(pixr*)> operations[] = {
        [&](pixr* img) { return pxmInvertImage(ctx, img, &img); },
        [&](pixr* img) {
            pixr* copy = nullptr;
            PxmError err = pxmDuplicateImage(ctx, img, &copy);
            pxmDestroyImage(ctx, &copy);
            return err;
        },
        [&](pixr* img) { return pxmFillBorder(ctx, img, 1); },
        [&](pixr* img) { return pxmFillRect(ctx, img, nullptr, values); },
        [&](pixr* img) { return pxmGreyDilate(ctx, img, square, &img); },
    };
    // One way to break a record whose 8x8 planes have a stride of 72 bytes and 72 full rows. Width
    // 4000 would need 4064 bytes in a row, and height 5000 would need 5064 rows.
    struct Edit {
        const char* what;
        std::function<void(pixr*)> change;
        PxmError code;
    } edits[] = {
        {"wider than its rows", [](pixr* p) { p->width = 4000; }, PXM_ERR_ATTRIBUTE},
        {"taller than its buffer", [](pixr* p) { p->height = 5000; }, PXM_ERR_ATTRIBUTE},
        {"stride too short", [](pixr* p) { p->bytesPerLine = 8; }, PXM_ERR_ATTRIBUTE},
        {"negative width", [](pixr* p) { p->width = -3; }, PXM_ERR_ATTRIBUTE},
        {"no pixels", [](pixr* p) { p->data = nullptr; }, PXM_ERR_NULL_IMAGE},
    };
    for (const Edit& e : edits) {
        for (int planes : {1, 3}) {
            SCOPED_TRACE(testing::Message() << e.what << ", " << planes << " planes");
            pixr* img = nullptr;
            ASSERT_EQ(pxmCreateImageEx(ctx, 8, 8, 8, 0, 0, 32, planes, 1, 0, &img), PXM_OK);
            // Every plane changed alike (the setters do so).
            pixr saved[3];
            for (int i = 0; i < planes; ++i) {
                pixr* p = planes == 1 ? img : img->planes[i];
                // The whole record is saved, including the data pointer and the ring links.
                // Without that, the edit that clears data would leave the buffer with no owner.
                saved[i] = *p;
                e.change(p);
            }
            for (const auto& op : operations) EXPECT_EQ(op(img), e.code);
            for (int i = 0; i < planes; ++i) *(planes == 1 ? img : img->planes[i]) = saved[i];
            // Running everything again on the restored records shows that the refusals came from
            // the edit alone and that no refused operation damaged the image.
            for (const auto& op : operations) EXPECT_EQ(op(img), PXM_OK);
            pxmDestroyImage(ctx, &img);
        }
    }
    // Planes that disagree, with buffers that hold them, are refused too.
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 8, 8, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    // Width 6 still fits the buffer of an 8-pixel plane, so the plane is valid by itself. Only the
    // comparison with its neighbours can refuse it.
    colour->planes[0]->width = 6;
    for (const auto& op : operations) EXPECT_EQ(op(colour), PXM_ERR_SIZE_DIFFERS);
    colour->planes[0]->width = 8;

    // A record's own accessors still work on it, so that it can be mended.
    pixr* img = make(8, 8, 8);
    ASSERT_EQ(pxmSetWidth(ctx, img, 4000), PXM_OK);
    EXPECT_EQ(pxmInvertImage(ctx, img, &img), PXM_ERR_ATTRIBUTE);
    uint32_t stride = 0;
    // Mending goes in this order: the stride is computed from the new width (4000 + 64 = 4064
    // bytes), stored in the record, and only then used to size the new buffer. Reallocating first
    // would work from the old stride of 72.
    ASSERT_EQ(pxmCalcBytesPerLine(ctx, img, &stride), PXM_OK);
    ASSERT_EQ(pxmSetBytesPerLine(ctx, img, stride), PXM_OK);
    ASSERT_EQ(pxmReallocImageData(ctx, img), PXM_OK);
    EXPECT_EQ(pxmInvertImage(ctx, img, &img), PXM_OK);
    EXPECT_EQ(pxmSetWidth(ctx, img, PXM_MAX_DIMENSION + 1), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSetData(ctx, img, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_NE(img->data, nullptr);
    for (pixr* p : {img, colour}) pxmDestroyImage(ctx, &p);
    pxmDestroyStrel(ctx, &square);
}

TEST_F(Images, DestroyingWithoutAContextKeepsTheImage) {
    pixr* img = make(8, 8, 1);
    pixr* held = img;
    // With no context there is nothing to free the blocks with, so the pointer must survive. If it
    // were cleared, the proper destroy below could not reach the image.
    EXPECT_EQ(pxmDestroyImage(nullptr, &img), PXM_ERR_NO_CONTEXT);
    EXPECT_EQ(img, held);
    EXPECT_EQ(pxmValidateImage(ctx, img, 0x600, 0x7F, 0x180, 0x1800), PXM_OK);
    pxmDestroyImage(ctx, &img);
}

// A reused three-plane output gives up its planes: nothing is left behind
// (the fixture counts the blocks), and a plane of the source is not reused.
TEST_F(Images, SharedImageIntoAColourRecordGivesUpItsPlanes) {
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 9, 7, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    pixr* grey = make(20, 10, 8);
    pixr* out = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 5, 5, 8, 0, 0, 32, 3, 1, 0, &out), PXM_OK);
    pixr* record = out;
    // out changes from three planes to one inside the same record. Its old planes and their
    // buffers have to be released here, since nothing else refers to them any more.
    ASSERT_EQ(pxmCreateSharedImage(ctx, grey, &out), PXM_OK);
    EXPECT_EQ(out, record);
    EXPECT_EQ(out->planeCount, 1);
    EXPECT_EQ(out->data, grey->data);
    ASSERT_EQ(pxmCreateSharedImage(ctx, colour, &out), PXM_OK);
    ASSERT_EQ(out->planeCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out->planes[i]->data, colour->planes[i]->data);
    // Rebuilding a shared record of the same source again.
    ASSERT_EQ(pxmCreateSharedImage(ctx, colour, &out), PXM_OK);
    // A second pointer to a plane that colour still owns. As an output it would be overwritten
    // while serving as part of the source; as a source, in the call after, it would vanish when
    // colour gives up its planes. Both are refused.
    pixr* plane = colour->planes[1];
    EXPECT_EQ(pxmCreateSharedImage(ctx, colour, &plane), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateSharedImage(ctx, plane, &colour), PXM_ERR_BAD_ARG);
    for (pixr* p : {out, colour, grey}) pxmDestroyImage(ctx, &p);
}

}  // namespace
