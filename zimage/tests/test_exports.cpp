// Every operation, segment and session export with bad arguments: the
// codes in the order the checks come, and nothing changed, made or leaked.
// Exports whose arguments pass the checks run their workers: on these tiny
// images they too change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zicall.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

using zitest::CountingHeap;

// Sets up what the rows need to go wrong in distinct ways: one valid image of each type, a valid
// image of a second instance, an image object without pixels, and an open stream to pass where
// another kind of handle is expected.
class ExportChecksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The counter is cleared before the instance under test allocates anything, so that the
        // final count in TearDown covers this test alone.
        CountingHeap::reset();
        const ZI_InstanceSettings settings = CountingHeap::settings();
        ASSERT_EQ(ZI_InitInstance(0, &settings, &inst), ZI_OK);
        // The second instance is created without the counting settings. It exists to own an image
        // whose handle is valid but does not belong to inst.
        ASSERT_EQ(ZI_InitInstance(0, nullptr, &other), ZI_OK);
        // The array is indexed by type value, which relies on the types running from 0 to 5
        // without a gap.
        for (ZI_ImageType t = ZI_TYPE_BILEVEL; t <= ZI_TYPE_RGB24; ++t) {
            ASSERT_EQ(ZI_CreateImage(inst, 8, 6, 300, 300, t, &images[t]), ZI_OK);
            zitest::fill(images[t], [](uint32_t x, uint32_t y, int p) { return x + y + p; });
        }
        ASSERT_EQ(ZI_CreateImage(other, 8, 6, 300, 300, ZI_TYPE_GREY8, &foreign), ZI_OK);
        // An image object without pixels.
        ZiImage* empty = ZiMake<ZiImage>(ZiFind<ZiInstance>(inst));
        ASSERT_NE(empty, nullptr);
        // The object is made directly, not through ZI_CreateImage, so its handle belongs to inst
        // but no pixels were set up. This separates an image that is found but empty from a handle
        // that is unknown.
        noPixels = empty->Handle();
        // The stream stays open through the rows: those that pass it to the wrong export must fail
        // and leave it usable, which the end of the test proves by finishing it.
        ASSERT_EQ(ZI_PutStart(inst, images[ZI_TYPE_GREY8], 0, 8, 0, 0, &putStream), ZI_OK);
    }
    // No image is destroyed one by one. Ending inst has to release what it still owns, and the
    // count is read only after that, so an allocation left behind by an export shows up here.
    void TearDown() override {
        ZI_EndInstance(other);
        ZI_EndInstance(inst);
        EXPECT_EQ(CountingHeap::live(), 0);
    }

    ZI_Handle inst = 0, other = 0, foreign = 0, noPixels = 0, putStream = 0;
    ZI_Handle images[6] = {};
};

// One case of the table. The call is stored and not run while the table is built, because the loop
// at the end has to record the state and clear the outputs right before each call.
struct Row {
    std::string label;
    std::function<ZI_Result()> call;
    ZI_Result expected;
};

// Builds one table from three sources: rows generated for each operation, hand-written rows for
// single checks, and rows that pass their checks. A single loop then runs them all under the same
// test for side effects.
TEST_F(ExportChecksTest, BadArgumentsGiveTheCodesInOrderAndChangeNothing) {
    const ZI_Handle bilevel = images[ZI_TYPE_BILEVEL], grey4 = images[ZI_TYPE_GREY4],
                    grey = images[ZI_TYPE_GREY8], palette4 = images[ZI_TYPE_PALETTE4],
                    palette = images[ZI_TYPE_PALETTE8], colour = images[ZI_TYPE_RGB24];
    // The rows capture these output variables by reference and share them, so they must outlive
    // the table. The loop resets them before each row.
    ZI_Handle out = 0;
    uint32_t flag = 0;
    int32_t value = 0;
    ZI_Rect rect{};
    ZI_SegmentList* segments = nullptr;
    ZI_PlacedImageList* placed = nullptr;
    // Serves as a brightness map of 256 zeros in some rows and as the result buffer in the
    // ZI_GetResultBuf row.
    uint8_t map[256] = {};
    // For an 8 x 6 image, inside reaches the far edges exactly: 1 + 7 = 8 and 1 + 5 = 6. past
    // starts one column beyond the width. In the wrapping ones 1 + 0xFFFFFFFF and 2 + 0xFFFFFFFE
    // both come to 0 in 32 bits, so a plain sum would look as if it were inside.
    const ZI_Rect inside = {1, 1, 7, 5}, edge = {8, 6, 0, 0}, past = {9, 0, 0, 1},
                  wrapsX = {1, 0, 0xFFFFFFFFu, 1}, wrapsY = {0, 2, 1, 0xFFFFFFFEu};

    // Operation exports with valid arguments otherwise, and an image type
    // each refuses (0: none).
    struct Operation {
        const char* name;
        // Takes the instance and the image. The lambdas below fill in the other arguments with
        // valid values, so that only these two or the image's type can cause the error.
        std::function<ZI_Result(ZI_Handle, ZI_Handle)> call;
        ZI_Handle wrongType;
    };
    const Operation operations[] = {
        {"ZI_Clear", [&](ZI_Handle i, ZI_Handle m) { return ZI_Clear(i, m, &inside, &out); }, 0},
        {"ZI_Crop", [&](ZI_Handle i, ZI_Handle m) { return ZI_Crop(i, m, &inside, &out); }, 0},
        {"ZI_Invert", [&](ZI_Handle i, ZI_Handle m) { return ZI_Invert(i, m, &out); }, 0},
        {"ZI_Rotate", [&](ZI_Handle i, ZI_Handle m) { return ZI_Rotate(i, m, 900, &out); }, 0},
        {"ZI_AdjustBrightnessContrast",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_AdjustBrightnessContrast(i, m, map, &out); }, 0},
        {"ZI_ScaleAndDepthConv",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_ScaleAndDepthConv(i, m, 8, 6, 2, 0, &out); }, 0},
        {"ZI_Sharpen", [&](ZI_Handle i, ZI_Handle m) { return ZI_Sharpen(i, m, 0, &out); },
         bilevel},
        {"ZI_Blur", [&](ZI_Handle i, ZI_Handle m) { return ZI_Blur(i, m, 0, &out); }, palette4},
        {"ZI_HasColorDetect", [&](ZI_Handle i, ZI_Handle m) { return ZI_HasColorDetect(i, m, &flag); },
         grey},
        {"ZI_RemoveLines", [&](ZI_Handle i, ZI_Handle m) { return ZI_RemoveLines(i, m, 7, &out); },
         grey4},
        {"ZI_RemoveShading",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_RemoveShading(i, m, 7, &out); }, colour},
        {"ZI_RemovePepper", [&](ZI_Handle i, ZI_Handle m) { return ZI_RemovePepper(i, m, 7, &out); },
         grey},
        {"ZI_AutoImageEnhance",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoImageEnhance(i, m, &out); }, bilevel},
        {"ZI_AutoCropDetect",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoCropDetect(i, m, &rect); }, palette4},
        {"ZI_AutoCrop", [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoCrop(i, m, &out); }, palette},
        {"ZI_AutoOrientDetect",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoOrientDetect(i, m, 0, &value); }, palette},
        {"ZI_AutoOrient", [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoOrient(i, m, 0, &out); },
         palette4},
        {"ZI_AutoSkewDetect",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoSkewDetect(i, m, &value); }, palette},
        {"ZI_AutoDeskew", [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoDeskew(i, m, 5, &out); },
         palette4},
        {"ZI_MoireCorrect", [&](ZI_Handle i, ZI_Handle m) { return ZI_MoireCorrect(i, m, &out); },
         palette},
        {"ZI_ApplyMask", [&](ZI_Handle i, ZI_Handle m) { return ZI_ApplyMask(i, m); }, 0},
        {"ZI_AutoSegmentsFind",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoSegmentsFind(i, m, &segments); }, palette},
        {"ZI_AutoSegment",
         [&](ZI_Handle i, ZI_Handle m) { return ZI_AutoSegment(i, m, 300, 300, 150, 150, &placed); },
         palette4},
        {"ZI_SegmentImage",
         [&](ZI_Handle i, ZI_Handle m) {
             // The fields are the count, the size of one entry in bytes, and the entries. This
             // list asks for a 4 x 4 rectangle without a mask. It lives inside the lambda and so
             // lasts just as long as the call.
             const ZI_SegmentList list = {1, 24, {{0, 0, 4, 4, 0, 0}}};
             return ZI_SegmentImage(i, m, &list, 300, 300, 150, 150, &placed);
         },
         palette},
    };

    std::vector<Row> rows;
    // Every operation gets four rows, and a fifth if it refuses a type. With 24 operations, 17 of
    // them refusing one, this makes 113 rows.
    for (const Operation& op : operations) {
        const std::string name = op.name;
        // The instance argument is a live handle of the wrong kind, an image, so the lookup has to
        // check what the handle stands for and not only that it exists. The operation is copied
        // into the lambda, which runs long after this loop has ended.
        rows.push_back({name + " unknown instance", [&, op] { return op.call(grey, grey); },
                        ZI_ERR_BAD_INSTANCE});
        rows.push_back({name + " image of another instance",
                        [&, op] { return op.call(inst, foreign); }, ZI_ERR_BAD_IMAGE});
        rows.push_back({name + " image without pixels",
                        [&, op] { return op.call(inst, noPixels); }, ZI_ERR_BAD_IMAGE});
        rows.push_back({name + " unknown image", [&, op] { return op.call(inst, 0); },
                        ZI_ERR_BAD_IMAGE});
        if (op.wrongType)
            rows.push_back({name + " wrong type", [&, op] { return op.call(inst, op.wrongType); },
                            ZI_ERR_TYPE_NOT_SUPPORTED});
    }

    const ZI_Handle zero = 0;
    // The entry behind the zero count is valid, so the count alone is at fault. In the same way
    // the next list differs from a good one only in its entry size, 28 in place of 24.
    const ZI_SegmentList emptyList = {0, 24, {{0, 0, 1, 1, 0, 0}}};
    const ZI_SegmentList wideEntries = {1, 28, {{0, 0, 1, 1, 0, 0}}};
    const ZI_SegmentList badMask = {1, 24, {{0, 0, 1, 1, foreign, 0}}};
    // Two faults in one entry: x is 9 in an image 8 wide, and the mask handle is unknown. The row
    // using it also passes resolution 0 and a null output, yet the mask's error must be the one
    // reported.
    const ZI_SegmentList badMaskOutside = {1, 24, {{9, 0, 1, 1, grey + 1000, 0}}};
    // 2 + 0xFFFFFFFF wraps to 1, which would pass as inside the width of 8 if the sum were
    // compared directly.
    const ZI_SegmentList wraps = {1, 24, {{2, 0, 0xFFFFFFFFu, 1, 0, 0}}};
    // The list type has room for one entry, so the second is placed straight behind it to form an
    // array of two. This relies on there being no padding between the two members.
    struct TwoSegments {
        ZI_SegmentList list;
        ZI_Segment second;
    } const outsideThenBadMask = {{2, 24, {{0, 0, 9, 1, 0, 0}}}, {0, 0, 1, 1, foreign, 0}};
    // Varies only the list, the first resolution and the output pointer. The other resolutions
    // stay valid, so a failure can be traced to what the row passes.
    auto segment = [&](const ZI_SegmentList* list, uint32_t d0, ZI_PlacedImageList** to) {
        return ZI_SegmentImage(inst, grey, list, d0, 300, 150, 150, to);
    };
    struct TwoPlaced {
        ZI_PlacedImageList list;
        ZI_PlacedImage second;
    };
    const ZI_Handle small = images[ZI_TYPE_PALETTE4];  // 8 x 6, as the first entry
    // Merges two entries: the grey image at the origin, which sets the area, and the one given.
    // The target is passed through, 0 when a row does not need one.
    auto merge = [&](ZI_PlacedImage second, ZI_Handle target) {
        // The entry size here is 12 bytes, for x, y and the image handle. The pair is a local,
        // which is enough because the merge is called before it goes out of scope.
        const TwoPlaced two = {{2, 12, {{0, 0, grey}}}, second};
        return ZI_MergeSegments(inst, &two.list, 0, target, 0);
    };
    // This is the valid single-entry list. Each of the four lists after it changes one thing: a
    // zero handle, an unknown handle, a zero count, or an entry size of 16.
    const ZI_PlacedImageList one = {1, 12, {{0, 0, grey}}};
    const ZI_PlacedImageList firstZero = {1, 12, {{0, 0, 0}}};
    const ZI_PlacedImageList firstUnknown = {1, 12, {{0, 0, grey + 1000}}};
    const ZI_PlacedImageList noEntries = {0, 12, {{0, 0, grey}}};
    const ZI_PlacedImageList wideEntry = {1, 16, {{0, 0, grey}}};
    ZI_AutoscanParams params{};
    // The size is filled in so that it is not what gets refused. Everything else stays zero, which
    // is what the row for mode 0 relies on.
    params.size = sizeof params;

    // Rows that name one check before another pass two bad arguments at once, and the expected
    // code shows which is looked at first. For example, ZI_Sharpen with a bilevel image and
    // reserved word 1 must report the type.
    const std::vector<Row> specific = {
        // Rectangles: inside, touching the edge empty, past it, wrapping.
        {"ZI_Clear null rect", [&] { return ZI_Clear(inst, grey, nullptr, &out); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Clear x past the width", [&] { return ZI_Clear(inst, grey, &past, &out); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Clear x + w wraps", [&] { return ZI_Clear(inst, grey, &wrapsX, &out); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Crop y + h wraps", [&] { return ZI_Crop(inst, grey, &wrapsY, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Crop x past the width", [&] { return ZI_Crop(inst, grey, &past, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Clear image before rect", [&] { return ZI_Clear(inst, foreign, nullptr, &out); },
         ZI_ERR_BAD_IMAGE},
        // Angles.
        {"ZI_Rotate 3600", [&] { return ZI_Rotate(inst, grey, 3600, &out); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_Rotate -3600", [&] { return ZI_Rotate(inst, grey, -3600, &out); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Rotate instance before angle", [&] { return ZI_Rotate(foreign, grey, 3600, &out); },
         ZI_ERR_BAD_INSTANCE},
        {"ZI_AdjustBrightnessContrast null map",
         [&] { return ZI_AdjustBrightnessContrast(inst, grey, nullptr, &out); },
         ZI_ERR_BAD_ARGUMENT},
        // Sizes and types.
        {"ZI_ScaleAndDepthConv width 0",
         [&] { return ZI_ScaleAndDepthConv(inst, grey, 0, 6, 2, 0, &out); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_ScaleAndDepthConv height 0",
         [&] { return ZI_ScaleAndDepthConv(inst, grey, 8, 0, 2, 0, &out); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_ScaleAndDepthConv type 6",
         [&] { return ZI_ScaleAndDepthConv(inst, grey, 8, 6, 6, 0, &out); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_ScaleAndDepthConv type -1",
         [&] { return ZI_ScaleAndDepthConv(inst, grey, 8, 6, -1, 0, &out); }, ZI_ERR_BAD_ARGUMENT},
        // Reserved words: after the type.
        {"ZI_Sharpen reserved", [&] { return ZI_Sharpen(inst, grey, 1, &out); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Blur reserved", [&] { return ZI_Blur(inst, colour, 0x80000000u, &out); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_Sharpen type before reserved", [&] { return ZI_Sharpen(inst, bilevel, 1, &out); },
         ZI_ERR_TYPE_NOT_SUPPORTED},
        // Out pointers.
        {"ZI_HasColorDetect null flag", [&] { return ZI_HasColorDetect(inst, colour, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_HasColorDetect type before flag",
         [&] { return ZI_HasColorDetect(inst, grey, nullptr); }, ZI_ERR_TYPE_NOT_SUPPORTED},
        {"ZI_AutoCropDetect null rect", [&] { return ZI_AutoCropDetect(inst, grey, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_AutoOrientDetect null", [&] { return ZI_AutoOrientDetect(inst, grey, 0, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_AutoSkewDetect null", [&] { return ZI_AutoSkewDetect(inst, bilevel, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_AutoSegmentsFind null", [&] { return ZI_AutoSegmentsFind(inst, grey, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        // Resolutions of the segment exports, in argument order.
        {"ZI_AutoSegment dpi 0",
         [&] { return ZI_AutoSegment(inst, grey, 300, 300, 150, 0, &placed); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_AutoSegment null out",
         [&] { return ZI_AutoSegment(inst, grey, 300, 300, 150, 150, nullptr); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_AutoSegment type before dpi",
         [&] { return ZI_AutoSegment(inst, palette, 0, 0, 0, 0, nullptr); },
         ZI_ERR_TYPE_NOT_SUPPORTED},
        {"ZI_SegmentImage null list", [&] { return segment(nullptr, 300, &placed); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_SegmentImage count 0", [&] { return segment(&emptyList, 300, &placed); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_SegmentImage entry size", [&] { return segment(&wideEntries, 300, &placed); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_SegmentImage mask of another instance",
         [&] { return segment(&badMask, 300, &placed); }, ZI_ERR_BAD_IMAGE},
        {"ZI_SegmentImage mask before rect", [&] { return segment(&badMaskOutside, 0, nullptr); },
         ZI_ERR_BAD_IMAGE},
        {"ZI_SegmentImage entries in order",
         [&] { return segment(&outsideThenBadMask.list, 300, &placed); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_SegmentImage rect wraps", [&] { return segment(&wraps, 300, &placed); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_SegmentImage dpi 0",
         [&] {
             // The rectangle covers the whole 8 x 6 image and is valid, so the check goes on to
             // the resolution, which is the argument at fault.
             const ZI_SegmentList list = {1, 24, {{0, 0, 8, 6, 0, 0}}};
             return segment(&list, 0, &placed);
         },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_SegmentImage null out",
         [&] {
             const ZI_SegmentList list = {1, 24, {{0, 0, 8, 6, 0, 0}}};
             return segment(&list, 300, nullptr);
         },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_SegmentImage rect touching the edge passes, its empty crop fails",
         [&] {
             // x = 8 and y = 6 with no size lies exactly on the far corner, which the rectangle
             // check accepts. The expected code is therefore the processing error from the later
             // crop and not the one for a bad argument.
             const ZI_SegmentList list = {1, 24, {{edge.x, edge.y, 0, 0, 0, 0}}};
             return segment(&list, 300, &placed);
         },
         ZI_ERR_PROCESSING},
        // Merging.
        {"ZI_MergeSegments unknown instance",
         [&] { return ZI_MergeSegments(grey, &one, 0, 0, 0); }, ZI_ERR_BAD_INSTANCE},
        {"ZI_MergeSegments null list", [&] { return ZI_MergeSegments(inst, nullptr, 0, 0, 0); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments count 0", [&] { return ZI_MergeSegments(inst, &noEntries, 0, 0, 0); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments entry size", [&] { return ZI_MergeSegments(inst, &wideEntry, 0, 0, 0); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments first handle 0",
         [&] { return ZI_MergeSegments(inst, &firstZero, 0, 0, 0); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments first unknown",
         [&] { return ZI_MergeSegments(inst, &firstUnknown, 0, 0, 0); }, ZI_ERR_BAD_IMAGE},
        {"ZI_MergeSegments further handle 0", [&] { return merge({0, 0, zero}, 0); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments further unknown", [&] { return merge({0, 0, grey + 1000}, 0); },
         ZI_ERR_BAD_IMAGE},
        {"ZI_MergeSegments further outside", [&] { return merge({1, 0, small}, 0); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments further x + width wraps",
         [&] { return merge({0xFFFFFFFFu, 0, small}, 0); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments further y + height wraps",
         [&] { return merge({0, 0xFFFFFFFCu, small}, 0); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_MergeSegments target of another instance", [&] { return merge({0, 0, small}, foreign); },
         ZI_ERR_BAD_IMAGE},
        {"ZI_MergeSegments target without pixels", [&] { return merge({0, 0, small}, noPixels); },
         ZI_ERR_BAD_IMAGE},
        {"ZI_MergeSegments of the target alone", [&] { return ZI_MergeSegments(inst, &one, 0, 0, 0); },
         ZI_OK},
        // Block transfer.
        {"ZI_BitBlt unknown instance", [&] { return ZI_BitBlt(grey, grey, colour, 0, 0, 11); },
         ZI_ERR_BAD_INSTANCE},
        {"ZI_BitBlt destination of another instance",
         [&] { return ZI_BitBlt(inst, foreign, grey, 0, 0, 11); }, ZI_ERR_BAD_IMAGE},
        {"ZI_BitBlt source without pixels",
         [&] { return ZI_BitBlt(inst, grey, noPixels, 0, 0, 11); }, ZI_ERR_BAD_IMAGE},
        {"ZI_BitBlt source of another instance",
         [&] { return ZI_BitBlt(inst, grey, foreign, 0, 0, 11); }, ZI_ERR_BAD_IMAGE},
        {"ZI_BitBlt code 0", [&] { return ZI_BitBlt(inst, grey, palette, 0, 0, 0); },
         ZI_ERR_PROCESSING},
        {"ZI_BitBlt code 16", [&] { return ZI_BitBlt(inst, grey, palette, 0, 0, 16); },
         ZI_ERR_PROCESSING},
        {"ZI_BitBlt mixed depths code 5", [&] { return ZI_BitBlt(inst, grey, bilevel, 0, 0, 5); },
         ZI_ERR_PROCESSING},
        // Sessions.
        {"ZI_AutoscanStart unknown instance",
         [&] { return ZI_AutoscanStart(grey, &params, 0, &out); }, ZI_ERR_BAD_INSTANCE},
        {"ZI_AutoscanStart preview of another instance",
         [&] { return ZI_AutoscanStart(inst, &params, foreign, &out); }, ZI_ERR_BAD_IMAGE},
        {"ZI_AutoscanStart preview without pixels",
         [&] { return ZI_AutoscanStart(inst, &params, noPixels, &out); }, ZI_ERR_BAD_IMAGE},
        {"ZI_AutoscanStart null params",
         [&] { return ZI_AutoscanStart(inst, nullptr, grey, &out); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_AutoscanStart null session",
         [&] { return ZI_AutoscanStart(inst, &params, grey, nullptr); }, ZI_ERR_BAD_ARGUMENT},
        {"ZI_AutoscanStart mode 0", [&] { return ZI_AutoscanStart(inst, &params, 0, &out); },
         ZI_ERR_BAD_ARGUMENT},
        {"ZI_TaskPutStart unknown", [&] { return ZI_TaskPutStart(grey, 0, 8, 0, 0); },
         ZI_ERR_BAD_HANDLE},
        {"ZI_TaskPutStart on a put stream", [&] { return ZI_TaskPutStart(putStream, 0, 8, 0, 0); },
         ZI_ERR_NOT_SUPPORTED},
        {"ZI_TaskPutFinish unknown", [&] { return ZI_TaskPutFinish(inst); }, ZI_ERR_BAD_HANDLE},
        {"ZI_TaskPutFinish on a put stream", [&] { return ZI_TaskPutFinish(putStream); },
         ZI_ERR_NOT_SUPPORTED},
        {"ZI_AutoscanPassComplete on a put stream",
         [&] { return ZI_AutoscanPassComplete(putStream, &rect); }, ZI_ERR_BAD_HANDLE},
        {"ZI_GetResultBufSize on a put stream",
         [&] { return ZI_GetResultBufSize(putStream, &flag); }, ZI_ERR_BAD_HANDLE},
        {"ZI_GetResultBuf on a put stream", [&] { return ZI_GetResultBuf(putStream, map); },
         ZI_ERR_BAD_HANDLE},
        {"ZI_AutoscanFinish unknown", [&] { return ZI_AutoscanFinish(grey); }, ZI_ERR_BAD_HANDLE},
    };
    // Appending keeps the order of the groups, but no row depends on another, since each must
    // leave the state as it found it.
    rows.insert(rows.end(), specific.begin(), specific.end());

    // Exports that pass their checks with good arguments and find nothing
    // to do on the tiny images.
    const std::vector<Row> staged = {
        {"ZI_HasColorDetect without colour", [&] { return ZI_HasColorDetect(inst, colour, &flag); },
         ZI_OK},
        {"ZI_RemovePepper ignores its word, not the type",
         [&] { return ZI_RemovePepper(inst, grey, 0xFFFFFFFFu, &out); },
         ZI_ERR_TYPE_NOT_SUPPORTED},
        {"ZI_AutoDeskew below its minimum", [&] { return ZI_AutoDeskew(inst, colour, 5, nullptr); },
         ZI_OK},
        {"ZI_AutoSegment without text",
         [&] { return ZI_AutoSegment(inst, bilevel, 1, 1, 1, 1, &placed); }, ZI_BLANK_PAGE},
    };
    rows.insert(rows.end(), staged.begin(), staged.end());

    // Each row is run between two readings of the same state. This also covers the rows that
    // succeed, because they are chosen to have nothing to do on these images.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::vector<uint32_t>> before;
        // All six images are recorded, not just the one the row passes, so a write to the wrong
        // image is noticed as well.
        for (ZI_Handle image : images) before.push_back(zitest::pixelsOf(image));
        // The count catches memory that an export allocated and did not give back, even when it
        // returns the right code.
        const long live = CountingHeap::live();
        // A created object would become the newest one, so comparing this pointer afterwards shows
        // whether a row left an object behind, such as an image made before a late check failed.
        ZiObject* newest = ZiObject::Newest();
        // Clearing the shared outputs here keeps a value written by one row from being blamed on
        // the next.
        out = 0;
        flag = 0;
        value = 0;
        rect = {};
        segments = nullptr;
        placed = nullptr;
        EXPECT_EQ(row.call(), row.expected);
        // The outputs must still be clear after an error as well as after the rows that return
        // ZI_OK or ZI_BLANK_PAGE. A handle or list pointer set alongside an error would invite the
        // caller to use or free it.
        EXPECT_EQ(out, 0u);
        EXPECT_EQ(flag, 0u);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(segments, nullptr);
        EXPECT_EQ(placed, nullptr);
        EXPECT_EQ(CountingHeap::live(), live);
        EXPECT_EQ(ZiObject::Newest(), newest);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(zitest::pixelsOf(images[i]), before[i]);
    }
    // A failed finish left the stream: it ends as any stream does.
    EXPECT_EQ(ZI_AutoscanFinish(putStream), ZI_OK);
    // The finish just before has ended the stream, so its handle must no longer be found, and a
    // second finish gets the code for an unknown handle.
    EXPECT_EQ(ZI_PutFinish(putStream), ZI_ERR_BAD_HANDLE);
}

}  // namespace
