// The run of an image-operation export: checks in order, the worker in
// place or into a new image, what is handed out and what is released.
#include <gtest/gtest.h>
#include <pixmill/pixr.h>

#include "zicall.h"
#include "zitest.h"

namespace {

using zitest::FakeClock;
using zitest::ProgressLog;

// One run's script and its record. The test sets checksPass, workerResult and makeImage
// beforehand; the two counters and madeGiven are filled in by the callbacks in run(). Use a new
// one for each run, as the counters are not reset.
struct Trial {
    int checksRun = 0;
    int workerRun = 0;
    bool madeGiven = false;
    bool checksPass = true;
    ZI_Result workerResult = ZI_OK;
    bool makeImage = false;
};

class OperationTest : public zitest::InstanceTest {
  protected:
    void SetUp() override {
        // The clock is put in place before the base set-up, so what that creates already reads the
        // fake time. Each read moves on by 1000 ms, which keeps the report throttle from
        // swallowing any announcement.
        clock_ = std::make_unique<FakeClock>(10, 0, 1000);
        InstanceTest::SetUp();
        ASSERT_EQ(ZI_SetProgressFunc(inst, ProgressLog::callback), ZI_OK);
        ProgressLog::reset();
    }

    // Runs one operation with scripted checks and worker. Instance 0 stands for the fixture's own
    // inst, so a zero instance handle cannot be tested through this helper.
    ZI_Result run(const ZiOperationRow& row, ZI_Handle image, ZI_Handle* out, Trial& t,
                  ZI_Handle instance = 0) {
        return ZiRunOperation(
            row, instance ? instance : inst, image, out,
            [&](const ZiCall& call, ZiImage&) {
                ++t.checksRun;
                return call.Check(t.checksPass, ZI_ERR_BAD_ARGUMENT);
            },
            [&](ZiImage& img, ZiImage** made) {
                ++t.workerRun;
                t.madeGiven = made != nullptr;
                // The image is made whatever workerResult says. A run can thus end in a failure
                // with an image already made, which ZiRunOperation then has to dispose of.
                if (made && t.makeImage) {
                    pixr* library = nullptr;
                    EXPECT_EQ(pxmCreateImage(img.Context(), 3, 3, 8, 0, 0, 32, &library), PXM_OK);
                    *made = ZiImage::Derive(img, library);
                }
                return t.workerResult;
            });
    }

    // Held by the fixture, so the fake time is still in force while TearDown runs.
    std::unique_ptr<FakeClock> clock_;
};

// The last two fields are the accepted image types and whether the analysis copy is released. This
// row takes grey images only, so a bilevel one is refused.
const ZiOperationRow kGreyOnly = {"ZI_TestGrey", ZI_OP_INVERT, ZiTypeBit(ZI_TYPE_GREY8), true};
const ZiOperationRow kKeepCopy = {"ZI_TestKeep", ZI_OP_BLUR, kZiAllTypes, false};

TEST_F(OperationTest, ChecksComeInOrderAndStopEverything) {
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 4, 4);
    const ZI_Handle bilevel = makeImage(ZI_TYPE_BILEVEL, 4, 4);
    ZI_Handle elsewhere = 0, foreign = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &elsewhere), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(elsewhere, 4, 4, 300, 300, ZI_TYPE_GREY8, &foreign), ZI_OK);
    // Each row breaks one condition: an image given as the instance, an unknown image, an image of
    // another instance, a type outside the row, and a failed caller check. Only the last reaches
    // the caller's checks, hence the single 1 in the last column.
    const struct {
        ZI_Handle instance, image;
        bool checksPass;
        ZI_Result result;
        int checksRun;
    } cases[] = {{grey, grey, true, ZI_ERR_BAD_INSTANCE, 0},
                 {inst, grey + 100, true, ZI_ERR_BAD_IMAGE, 0},
                 {inst, foreign, true, ZI_ERR_BAD_IMAGE, 0},
                 {inst, bilevel, true, ZI_ERR_TYPE_NOT_SUPPORTED, 0},
                 {inst, grey, false, ZI_ERR_BAD_ARGUMENT, 1}};
    for (const auto& c : cases) {
        Trial t;
        t.checksPass = c.checksPass;
        EXPECT_EQ(run(kGreyOnly, c.image, nullptr, t, c.instance), c.result);
        EXPECT_EQ(t.checksRun, c.checksRun);
        EXPECT_EQ(t.workerRun, 0);
    }
    EXPECT_TRUE(ProgressLog::calls().empty());  // nothing was announced
    EXPECT_EQ(ZI_EndInstance(elsewhere), ZI_OK);
}

TEST_F(OperationTest, InPlaceTheWorkerResultIsKept) {
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 4, 4);
    // The blank page is neither plain success nor a failure in the range, and it must come back
    // unchanged like the other two. The closing idle report is expected even when the worker
    // fails.
    for (ZI_Result r : {ZI_OK, ZI_BLANK_PAGE, ZI_ERR_PROCESSING}) {
        Trial t;
        t.workerResult = r;
        ProgressLog::reset();
        EXPECT_EQ(run(kGreyOnly, grey, nullptr, t), r);
        EXPECT_EQ(t.workerRun, 1);
        EXPECT_FALSE(t.madeGiven);
        EXPECT_EQ(ProgressLog::codes(), (std::vector<ZI_Operation>{ZI_OP_INVERT, ZI_OP_IDLE}));
    }
}

TEST_F(OperationTest, ANewImageIsHandedOutOnlyAfterCleanSuccess) {
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 4, 4);
    const struct {
        ZI_Result workerResult;
        bool handedOut;
    } cases[] = {{ZI_OK, true}, {ZI_BLANK_PAGE, false}, {ZI_ERR_NO_MEMORY, false}};
    for (const auto& c : cases) {
        Trial t;
        t.makeImage = true;
        t.workerResult = c.workerResult;
        // Taken anew in each round, because the successful first case leaves its image behind as
        // the newest object.
        ZiObject* newest = ZiObject::Newest();
        ZI_Handle out = 0;
        EXPECT_EQ(run(kGreyOnly, grey, &out, t), c.workerResult);
        EXPECT_TRUE(t.madeGiven);
        // The blank page case counts as not handed out: out must stay 0 although the worker did
        // make an image.
        EXPECT_EQ(out != 0, c.handedOut);
        if (c.handedOut)
            EXPECT_EQ(ZI_GetImageType(0, out), ZI_TYPE_GREY8);
        else
            EXPECT_EQ(ZiObject::Newest(), newest);  // the new image is gone
    }
}

TEST_F(OperationTest, TheAnalysisCopyIsReleasedWhereTheRowSays) {
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 4, 4);
    ZiImage* image = ZiImage::Find(grey);
    for (const ZiOperationRow* row : {&kGreyOnly, &kKeepCopy}) {
        pixr* library = nullptr;
        ASSERT_EQ(pxmCreateImage(image->Context(), 4, 4, 1, 0, 0, 32, &library), PXM_OK);
        // A copy is planted anew for each row, since the first row's run releases the one before
        // it.
        image->Analysis().SetCopy(ZiImage::Derive(*image, library));
        // Without this check a copy that was never set would look like one that had been released.
        ASSERT_NE(image->Analysis().Copy(), nullptr);
        Trial t;
        EXPECT_EQ(run(*row, grey, nullptr, t), ZI_OK);
        // Compares two truths: kGreyOnly has releaseCopy true and must leave null, kKeepCopy has
        // it false and must leave the copy standing.
        EXPECT_EQ(image->Analysis().Copy() == nullptr, row->releaseCopy);
    }
}

}  // namespace
