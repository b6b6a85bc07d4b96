// Progress reports: the throttle, which instance hears and which keeps a
// stop, stops at the opening and closing reports and inside library loops.
#include <gtest/gtest.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rect.h>

#include "zicall.h"
#include "zitest.h"

namespace {

using zitest::FakeClock;
using zitest::ProgressLog;

// An instance made at a time of its own, whose callback is the log.
ZI_Handle listeningInstance() {
    // Callers set up their FakeClock first, because the time of creation counts as the instance's
    // last report. EXPECT is used since a gtest ASSERT returns without a value and cannot stand in
    // a function that returns one.
    ZI_Handle h = 0;
    EXPECT_EQ(ZI_InitInstance(0, nullptr, &h), ZI_OK);
    EXPECT_EQ(ZI_SetProgressFunc(h, ProgressLog::callback), ZI_OK);
    return h;
}

// A second instance, with an image, that runs calls while another listens.
struct Worker {
    // No progress function is set here, so making a Worker does not take the reports away from the
    // instance that listens.
    Worker(uint32_t width = 4, uint32_t height = 2) {
        EXPECT_EQ(ZI_InitInstance(0, nullptr, &instance), ZI_OK);
        EXPECT_EQ(ZI_CreateImage(instance, width, height, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    }
    ~Worker() { ZI_EndInstance(instance); }
    ZI_Handle instance = 0, image = 0;
};

// A report passes when the second differs from that of the last report, or when the milliseconds
// differ by at least 333 in either direction. From 100.600 back to 100.267 is 333 ms and passes;
// back to 100.268 is 332 ms and does not.
TEST(Progress, ThrottleLetsAReportThroughOnANewSecondOrAfter333Ms) {
    const struct {
        int64_t s1;
        uint16_t ms1;
        int64_t s2;
        uint16_t ms2;
        size_t calls;
    } cases[] = {
        {100, 100, 100, 300, 1},                           // 200 ms apart within one second
        {100, 995, 101, 5, 2},                             // 10 ms apart across a second boundary
        {100, 100, 100, 433, 2},                           // 333 ms apart
        {100, 100, 100, 432, 1}, {100, 600, 100, 268, 1},  // the clock went back 332 ms
        {100, 600, 100, 267, 2}, {100, 500, 102, 500, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.s1 << "." << c.ms1 << " " << c.s2 << "." << c.ms2);
        // The instance is made at second 50, so the first report at second 100 or later gets
        // through in each case. A count of 1 therefore means that the second report was held back.
        FakeClock clock(50, 0);  // the instance's own last report lies far back
        const ZI_Handle h = listeningInstance();
        ProgressLog::reset();
        clock.set(c.s1, c.ms1);
        EXPECT_EQ(ZiReportProgress(), 0);
        clock.set(c.s2, c.ms2);
        EXPECT_EQ(ZiReportProgress(), 0);
        EXPECT_EQ(ProgressLog::calls().size(), c.calls);
        EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
    }
}

TEST(Progress, ANewInstanceCountsAsJustReported) {
    FakeClock clock(70, 100);
    const ZI_Handle h = listeningInstance();
    ProgressLog::reset();
    // 300 ms after creation, so the report is held back. It must not move the reference time
    // either: measured from here, the next attempt at 433 would be only 33 ms later and would be
    // held back too.
    clock.set(70, 400);
    ZiReportProgress();
    EXPECT_TRUE(ProgressLog::calls().empty());
    clock.set(70, 433);
    ZiReportProgress();
    EXPECT_EQ(ProgressLog::calls().size(), 1u);
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

TEST(Progress, ExportsAnnounceTheirOperations) {
    FakeClock clock(10, 0, 1000);  // every read a new second
    const ZI_Handle h = listeningInstance();
    ZI_Handle image = 0, get = 0, put = 0;
    ASSERT_EQ(ZI_CreateImage(h, 4, 2, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    ProgressLog::reset();
    uint8_t lines[8] = {};
    ASSERT_EQ(ZI_GetStart(h, image, 0, 4, 0, nullptr, &get), ZI_OK);
    ASSERT_EQ(ZI_Get(get, lines, 1, 1), ZI_OK);
    ASSERT_EQ(ZI_Get(get, lines, 1, 1), ZI_OK);
    ASSERT_EQ(ZI_GetFinish(get), ZI_OK);
    ASSERT_EQ(ZI_PutStart(h, image, 0, 4, 0, 0, &put), ZI_OK);
    ASSERT_EQ(ZI_Put(put, lines, 1, 2), ZI_OK);  // puts report nothing
    ASSERT_EQ(ZI_PutFinish(put), ZI_OK);
    // In order: the get's start, its two reads and its finish, then the put's start and its
    // finish. The 0 is the idle report that closes each operation.
    EXPECT_EQ(ProgressLog::codes(), (std::vector<ZI_Operation>{16, 16, 16, 0, 21, 0}));
    for (const auto& call : ProgressLog::calls()) EXPECT_EQ(call.instance, h);
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

TEST(Progress, TheProgressInstanceHearsTheRunningOperation) {
    FakeClock clock(10, 0, 1000);
    const ZI_Handle listener = listeningInstance();
    Worker worker;
    ZI_Handle get = 0;
    ProgressLog::reset();
    // The call runs on the worker's instance, yet the listener's handle is reported along with the
    // worker's operation. The callback thus learns what is running, but not on which instance.
    ASSERT_EQ(ZI_GetStart(worker.instance, worker.image, 0, 4, 0, nullptr, &get), ZI_OK);
    ASSERT_EQ(ProgressLog::calls().size(), 1u);
    EXPECT_EQ(ProgressLog::calls()[0].instance, listener);
    EXPECT_EQ(ProgressLog::calls()[0].code, ZI_OP_GET);

    // A null callback on another instance silences every report.
    ASSERT_EQ(ZI_SetProgressFunc(worker.instance, nullptr), ZI_OK);
    ProgressLog::reset();
    uint8_t line[4];
    EXPECT_EQ(ZI_Get(get, line, 1, 1), ZI_OK);
    EXPECT_EQ(ZiReportProgress(), 0);
    EXPECT_TRUE(ProgressLog::calls().empty());
    // An image handle is valid but is no instance, so it cannot be made the listener.
    EXPECT_EQ(ZI_SetProgressFunc(worker.image, ProgressLog::callback), ZI_ERR_BAD_INSTANCE);
    EXPECT_EQ(ZI_EndInstance(listener), ZI_OK);
}

TEST(Progress, AnEndedProgressInstanceHearsNothing) {
    FakeClock clock(10, 0, 1000);
    const ZI_Handle listener = listeningInstance();
    Worker worker;
    ZI_Handle get = 0;
    // The log now answers stop from its first call on. A report that still reached the ended
    // listener would cancel the start below as well as appear in the log.
    ProgressLog::reset(0);  // would stop everything
    ASSERT_EQ(ZI_EndInstance(listener), ZI_OK);
    EXPECT_EQ(ZI_GetStart(worker.instance, worker.image, 0, 4, 0, nullptr, &get), ZI_OK);
    EXPECT_EQ(ZiReportProgress(), 0);
    EXPECT_TRUE(ProgressLog::calls().empty());
}

TEST(Progress, AStopAtTheOpeningReportStartsNothing) {
    FakeClock clock(10, 0, 1000);
    const ZI_Handle h = listeningInstance();
    ZI_Handle image = 0, get = 0, put = 0;
    ASSERT_EQ(ZI_CreateImage(h, 4, 2, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    ProgressLog::reset();
    ProgressLog::stopOnCode(ZI_OP_PUT);
    EXPECT_EQ(ZI_PutStart(h, image, 0, 4, 0, 0, &put), ZI_ERR_CANCELLED);
    EXPECT_EQ(put, 0u);
    // A cancelled start also sets the operation back to idle. No put handle exists, so there is no
    // finish that could do it later.
    EXPECT_EQ(ZiFind<ZiInstance>(h)->progress.operation, ZI_OP_IDLE);

    ProgressLog::reset(1);  // the start goes on, the first read stops
    ASSERT_EQ(ZI_GetStart(h, image, 0, 4, 0, nullptr, &get), ZI_OK);
    // Filled with 1 beforehand, so a read that wrote other values before stopping would show.
    uint8_t lines[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(ZI_Get(get, lines, 1, 2), ZI_ERR_CANCELLED);
    EXPECT_EQ(lines[0], 1);               // nothing read
    EXPECT_EQ(ZI_GetFinish(get), ZI_OK);  // whatever the callback answers
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

// A stand-in for the operations the next exports bring: crops the image
// into a new one through the library, whose loop polls the progress.
const ZiOperationRow kCropRow = {"ZI_TestCrop", ZI_OP_CROP, kZiAllTypes, true};

// The crop covers the whole image, so the result keeps its size and the work lies in the library
// loop. The library's own code goes out through libraryResult, letting a test see it apart from
// the mapped result that is returned.
ZI_Result cropInto(ZiImage& image, ZiImage** made, PxmError* libraryResult) {
    pixr* out = nullptr;
    PxmRect whole{};
    whole.width = static_cast<int32_t>(image.Width());
    whole.height = static_cast<int32_t>(image.Height());
    *libraryResult = pxmCropImage(image.Context(), image.Library(), &whole, &out);
    // KeepLibrary both keeps the mapped failure with the image's instance and returns it, so the
    // worker's answer and the kept result agree.
    if (*libraryResult != PXM_OK) return image.KeepLibrary(*libraryResult);
    *made = ZiImage::Derive(image, out);
    // Derive can give null. The reason is then read from the owning instance, as no library code
    // tells it.
    return *made ? ZI_OK : image.Owner()->Result();
}

TEST(Progress, AStopInsideALibraryLoopCancelsTheRunningCall) {
    // Each clock read is a new second, so the throttle cannot hide the loop's report. Without that
    // the stop might never be asked for and the crop would finish.
    FakeClock clock(10, 0, 1000);
    const ZI_Handle listener = listeningInstance();
    Worker worker(64, 64);
    ZI_Handle made = 0;
    ProgressLog::reset(1);  // go on at the announcement, stop in the loop
    PxmError library = PXM_OK;
    const ZI_Result r = ZiRunOperation(
        kCropRow, worker.instance, worker.image, &made,
        [](const ZiCall&, ZiImage&) { return true; },
        [&](ZiImage& img, ZiImage** out) { return cropInto(img, out, &library); });
    // The stop takes two steps: the library loop ends with its own cancel code, and the run then
    // returns the matching ZI_ERR_CANCELLED.
    EXPECT_EQ(library, PXM_ERR_CANCELLED);
    EXPECT_EQ(r, ZI_ERR_CANCELLED);
    EXPECT_EQ(made, 0u);
    // Kept by the instance whose call ran, not by the one that listens.
    EXPECT_EQ(ZiFind<ZiInstance>(worker.instance)->Result(), ZI_ERR_CANCELLED);
    EXPECT_EQ(ZiFind<ZiInstance>(listener)->Result(), ZI_OK);
    // The first report is the announcement and the second comes from inside the loop. Fewer than
    // two would mean that the library never polled.
    ASSERT_GE(ProgressLog::calls().size(), 2u);
    EXPECT_EQ(ProgressLog::calls()[0].code, ZI_OP_CROP);
    EXPECT_EQ(ProgressLog::calls()[1].code, ZI_OP_CROP);
    EXPECT_EQ(ZI_EndInstance(listener), ZI_OK);
}

TEST(Progress, AStopAtTheClosingReportKeepsTheResult) {
    FakeClock clock(10, 0, 1000);
    const ZI_Handle h = listeningInstance();
    ZI_Handle image = 0, made = 0;
    ASSERT_EQ(ZI_CreateImage(h, 16, 16, 300, 300, ZI_TYPE_GREY8, &image), ZI_OK);
    ProgressLog::reset();
    // Only the closing report asks to stop, when the crop is already done. Taking that as a cancel
    // would return an error along with a live image that the caller would not expect.
    ProgressLog::stopOnCode(ZI_OP_IDLE);
    PxmError library = PXM_OK;
    const ZI_Result r = ZiRunOperation(
        kCropRow, h, image, &made, [](const ZiCall&, ZiImage&) { return true; },
        [&](ZiImage& img, ZiImage** out) { return cropInto(img, out, &library); });
    EXPECT_EQ(r, ZI_OK);
    ASSERT_NE(made, 0u);  // handed out, so the result must say so
    EXPECT_EQ(ZI_GetWidth(0, made), 16u);
    EXPECT_EQ(ProgressLog::codes().back(), ZI_OP_IDLE);
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

// Calls the progress function makes on the instance whose call reports
// (a failing one among them) leave that call its result and operation.
struct Nested {
    ZI_Handle instance = 0, image = 0;
    std::vector<ZI_Operation> codes;
};
// Global because the progress function is a plain function that receives only a handle and a code,
// so it has no other way to reach the image.
Nested g_nested;

int32_t queryFromCallback(ZI_Handle, ZI_Operation code) {
    g_nested.codes.push_back(code);
    // Queries are made only during the crop, so the reports outside it stay plain records. The
    // return value 0 lets the operation go on.
    if (code == ZI_OP_CROP) {
        // Starts at 1 so that the check can tell a 0 written by the call from a variable left
        // untouched. An image without a mask gives ZI_OK and handle 0.
        ZI_Handle mask = 1;
        EXPECT_EQ(ZI_GetMask(g_nested.instance, g_nested.image, &mask), ZI_OK);
        EXPECT_EQ(mask, 0u);
        uint8_t palette[768];
        // This call is meant to fail, on the very instance whose crop is running. If its error
        // were kept as that call's result, the crop could no longer end with ZI_OK.
        EXPECT_EQ(ZI_GetPalette(g_nested.instance, 999999, palette), ZI_ERR_BAD_IMAGE);
    }
    return 0;
}

TEST(Progress, QueriesFromTheProgressFunctionLeaveTheRunningCallAlone) {
    FakeClock clock(10, 0, 1000);
    g_nested = Nested{};
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &g_nested.instance), ZI_OK);
    ASSERT_EQ(ZI_SetProgressFunc(g_nested.instance, queryFromCallback), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(g_nested.instance, 64, 64, 300, 300, ZI_TYPE_GREY8, &g_nested.image),
              ZI_OK);
    // Drops the reports of the set-up calls, so that the first code left belongs to the crop.
    g_nested.codes.clear();
    ZI_Handle made = 0;
    PxmError library = PXM_OK;
    const ZI_Result r = ZiRunOperation(
        kCropRow, g_nested.instance, g_nested.image, &made,
        [](const ZiCall&, ZiImage&) { return true; },
        [&](ZiImage& img, ZiImage** out) { return cropInto(img, out, &library); });
    EXPECT_EQ(r, ZI_OK);
    EXPECT_NE(made, 0u);
    // The library loop's reports still name the crop; the last closes it.
    const std::vector<ZI_Operation>& codes = g_nested.codes;
    // Three are the announcement, at least one report from the loop and the closing one. With
    // fewer, no report would have followed the nested queries in mid-operation, and the check on
    // the codes would prove little.
    ASSERT_GE(codes.size(), 3u);
    // The bound i + 1 leaves out the last code, which must be idle. A nested query that changed
    // the running operation would show here as another code.
    for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i], ZI_OP_CROP) << i;
    EXPECT_EQ(codes.back(), ZI_OP_IDLE);
    EXPECT_EQ(ZI_EndInstance(g_nested.instance), ZI_OK);
}

TEST(Progress, ColourMatchingReportsEveryCall) {
    FakeClock clock(10, 0);  // the clock stands still: no throttle here
    const ZI_Handle h = listeningInstance();
    // The first two reports go on and the third asks to stop, which gives the answers 0, 0 and 1
    // below.
    ProgressLog::reset(2);
    EXPECT_EQ(ZiColorMatchProgress(), 0);
    EXPECT_EQ(ZiColorMatchProgress(), 0);
    EXPECT_EQ(ZiColorMatchProgress(), 1);
    EXPECT_EQ(ProgressLog::codes(), (std::vector<ZI_Operation>{29, 29, 29}));
    // No export is running here, so the stop is kept by the listening instance itself.
    EXPECT_EQ(ZiFind<ZiInstance>(h)->Result(), ZI_ERR_CANCELLED);
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
    // With the listener gone there is nobody to ask, and the answer is to go on.
    EXPECT_EQ(ZiColorMatchProgress(), 0);
}

// A stage source whose stage the test sets by hand, so that no real scan is needed.
struct FixedStage : ZiStageSource {
    int32_t stage = 0;
    int32_t CurrentStage() const override { return stage; }
};

TEST(Progress, AnAutoscanReportsItsStage) {
    // The index is the stage and the value is the operation reported for it: stage 4 gives 8 and
    // stage 13 gives 24. The loop below runs over all 28 entries, so a new stage needs both a new
    // entry and a higher bound.
    const ZI_Operation expected[] = {9,  9,  9,  9,  8,  7,  12, 25, 4,  15, 6,  6, 20, 24,
                                     22, 23, 10, 11, 10, 10, 9,  4,  12, 15, 25, 2, 9,  9};
    for (int32_t stage = 0; stage < 28; ++stage)
        EXPECT_EQ(ZiStageOperation(stage), expected[stage]);

    FakeClock clock(10, 0, 1000);
    const ZI_Handle h = listeningInstance();
    ZiInstance* instance = ZiFind<ZiInstance>(h);
    FixedStage source;
    source.stage = 13;
    // The instance holds a bare pointer to this local object. It is set back to null below, before
    // the object goes out of scope.
    instance->progress.stage = &source;
    ProgressLog::reset();
    // With a source set, an autoscan is reported as the operation of its current stage, here stage
    // 13. The second call, without a source, reports the autoscan itself.
    instance->SetOperation(ZI_OP_AUTOSCAN);
    instance->progress.stage = nullptr;
    instance->SetOperation(ZI_OP_AUTOSCAN);
    EXPECT_EQ(ProgressLog::codes(),
              (std::vector<ZI_Operation>{ZI_OP_REMOVE_SHADING, ZI_OP_AUTOSCAN}));
    EXPECT_EQ(ZI_EndInstance(h), ZI_OK);
}

}  // namespace
