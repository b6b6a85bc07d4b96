// The progress tracker: overall percentages of nested tasks, the client's
// stop answer, and the callbacks given to the sub-modules.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "zpexcept.h"
#include "zpprogress.h"

namespace {

// The client: records (task type, percent) and answers stop at the report
// numbered stopAt (counted from 1; 0 never).
struct Client {
    std::vector<std::pair<int32_t, int32_t>> calls;
    size_t stopAt = 0;
};
Client g_client;

int32_t clientFn(int32_t type, int32_t percent) {
    g_client.calls.emplace_back(type, percent);
    // The report is stored before the count is compared, so with stopAt 3 the third report is kept
    // and answered 0. Reports after it get 1 again, and a stopAt of 0 can't match because the list
    // holds at least one entry here.
    return g_client.calls.size() == g_client.stopAt ? 0 : 1;
}

class Tracker : public ::testing::Test {
protected:
    // The client record is a global that outlives each fixture, so it is cleared here; otherwise
    // counts and stop points would leak from one test into the next.
    void SetUp() override {
        g_client = Client{};
        tracker.SetClientFunc(clientFn);
    }
    // The sub-module callbacks are free functions that reach the tracker through the bound
    // pointer. Unbinding here, before the fixture's member is destroyed, keeps them from using a
    // dead tracker.
    void TearDown() override { BindProgressCallbacks(nullptr, nullptr); }
    // Needs at least one recorded report, since back() on an empty vector is undefined.
    int32_t lastPercent() const { return g_client.calls.back().second; }

    CProgressTracker tracker;
};

// Runs fn and turns a raised CZPageException into its code, with 0 for a normal return. Other
// exception types pass through and fail the test.
int32_t cancelCode(auto fn) {
    try {
        fn();
    } catch (const CZPageException& e) {
        EXPECT_EQ(e.module, 0);
        return e.code;
    }
    return 0;
}

TEST_F(Tracker, OneTaskReportsStepsAndTheSubModulesShareOfTheStep) {
    tracker.PushTask(ZP_TASK_ROTATE, 4);
    EXPECT_EQ(lastPercent(), 0);
    tracker.Step();
    EXPECT_EQ(lastPercent(), 25);
    tracker.Step();
    EXPECT_EQ(lastPercent(), 50);
    tracker.Step(50);  // 50 + 50 / 4
    EXPECT_EQ(lastPercent(), 62);
    // The 50 passed to Step moved the percentage but not the count: done stays at 2 until a Step
    // without a share.
    EXPECT_EQ(tracker.Tasks().back().done, 2);
    EXPECT_EQ(g_client.calls.back().first, ZP_TASK_ROTATE);
}

TEST_F(Tracker, OverallPercentOfNestedTasks) {
    // Each task is {type, done, total}, outermost first, and a total of -1 is unknown. A value of
    // -2 adds no share of the current step. In the first row 1/3 plus 2/4 of the next third is
    // 4/12 + 2/12, so 50; fractions are cut, as in 2300 / 40 = 57.5 giving 57.
    struct Case {
        std::vector<ZpTask> tasks;
        int32_t value;
        int32_t percent;
    } cases[] = {
        {{{1, 1, 3}, {2, 2, 4}}, -2, 50},
        {{{1, 1, 3}, {2, 2, 4}}, 40, 53},          // 600 / 12 + 40 / 12
        {{{1, 1, 3}, {2, 0, -1}}, 40, 40},         // unknown inner total: passed straight
        {{{1, 1, 3}, {2, 0, -1}}, -2, 33},         // the walk stops at the unknown total
        {{{1, 0, -1}}, -2, -1},
        {{{1, 0, -1}}, 70, 70},
        {{{1, 0, -1}}, -5, -1},
        {{{1, 0, -1}, {2, 1, 2}}, -2, -1},         // unknown outer total
        {{{1, 2, 5}, {2, 1, 2}, {3, 3, 4}}, -2, 57}, // 2300 / 40
        {{{1, 3, 4}}, 50, 87},                      // 300 / 4 + 50 / 4
        {{{1, 0, 0}}, -2, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProgressTracker::OverallPercent(c.tasks, c.value), c.percent)
            << "tasks " << c.tasks.size() << " value " << c.value;
}

// Products of large totals do not fit in 32 bits but are right in 64; one
// that does not fit in 64 either gives no percentage.
TEST_F(Tracker, LargeTotalsAreTakenInSixtyFourBits) {
    // The totals multiply to 10,000,000,000, past 32 bits. The inner half adds just 0.0005 percent
    // to the outer 50, which the cut removes.
    std::vector<ZpTask> tasks = {{1, 50000, 100000}, {2, 50000, 100000}};
    EXPECT_EQ(CProgressTracker::OverallPercent(tasks, -2), 50);
    // The product of these totals is 3 * 10^18, still below the signed 64-bit limit of about 9.2 *
    // 10^18.
    tasks = {{1, 1, 3}, {2, 0, 1000000000}, {3, 500000000, 1000000000}};
    EXPECT_EQ(CProgressTracker::OverallPercent(tasks, -2), 33);
    // One more factor of 2,000,000,000 takes the product to 2.4 * 10^28, so the answer is -1 even
    // though the outer task alone would give 66.
    tasks = {{1, 2, 3}, {2, 0, 2000000000}, {3, 0, 2000000000}, {4, 0, 2000000000}};
    EXPECT_EQ(CProgressTracker::OverallPercent(tasks, -2), -1);
    tasks = {{1, 0x7fffffff, 1}};
    EXPECT_EQ(CProgressTracker::OverallPercent(tasks, -2), -1);  // above what a percent holds
}

TEST_F(Tracker, NestedTasksReportTheOutermostTypeUnlessNestedReportIsSet) {
    tracker.PushTask(ZP_TASK_READ_FILE, 3);
    tracker.Step();
    tracker.PushTask(ZP_TASK_CONVERT_TYPE, 4);
    tracker.Step();
    tracker.Step();
    // 1/3 of the outer task plus 2/4 of its next third makes 50, reported under the outer type.
    EXPECT_EQ(g_client.calls.back(), std::make_pair(int32_t(ZP_TASK_READ_FILE), int32_t(50)));
    tracker.SetNestedReport(1);
    tracker.Step(100);  // a sub-module's share of the step: 100 / 12
    // The share adds 100 / 12 to the earlier 50, giving 58.3, cut to 58. The nested flag changes
    // the reported type, while the percentage stays the overall one.
    EXPECT_EQ(g_client.calls.back(), std::make_pair(int32_t(ZP_TASK_CONVERT_TYPE), int32_t(58)));
    // The second argument picks the task: 1 retypes the innermost and 0 the outermost, as the two
    // checks on the stack show.
    tracker.SetTaskType(ZP_TASK_AUTOSCAN, 1);
    tracker.SetTaskType(ZP_TASK_SCAN, 0);
    EXPECT_EQ(tracker.Tasks().front().type, ZP_TASK_SCAN);
    EXPECT_EQ(tracker.Tasks().back().type, ZP_TASK_AUTOSCAN);
    tracker.Reset();
    EXPECT_TRUE(tracker.Tasks().empty());
    tracker.PushTask(ZP_TASK_PRINT, 1);  // the flag went with the reset
    tracker.PushTask(ZP_TASK_GAMMA, 1);
    EXPECT_EQ(g_client.calls.back().first, ZP_TASK_PRINT);
}

TEST_F(Tracker, PopTaskReportsOneHundredOnlyForAnUnfinishedTask) {
    // With 2 of 2 steps done the client has already seen 100, so the pop is silent. A task with
    // steps left, or with an unknown total, gets its 100 from the pop.
    struct Case {
        int32_t total;
        int32_t steps;
        bool reports100;
    } cases[] = {{2, 2, false}, {2, 1, true}, {-1, 0, true}, {2, 0, true}};
    for (const Case& c : cases) {
        tracker.PushTask(ZP_TASK_BLUR, c.total);
        for (int i = 0; i < c.steps; ++i) tracker.Step();
        // Only the reports made by the pop itself are counted, so those of the push and the steps
        // are left out.
        size_t before = g_client.calls.size();
        tracker.PopTask();
        EXPECT_EQ(g_client.calls.size() - before, c.reports100 ? 1u : 0u) << c.total << " " << c.steps;
        if (c.reports100) {
            EXPECT_EQ(lastPercent(), 100);
        }
        EXPECT_TRUE(tracker.Tasks().empty());
    }
    tracker.PopTask();  // an empty stack: nothing
    tracker.SetTaskType(1, 1);
}

// A stop answered between steps raises 3, at the push or at a step; the
// stop answer to PopTask's report is not looked at.
TEST_F(Tracker, StopAnswerBetweenStepsRaisesCancelled) {
    // The push makes a report of its own, so a stop can arrive before the first step.
    g_client.stopAt = 1;
    EXPECT_EQ(cancelCode([&] { tracker.PushTask(ZP_TASK_ORIENT, 2); }), kZpCancelled);
    // The raise came out of PushTask, so the stack is emptied before the next part starts.
    tracker.Reset();

    g_client = Client{};
    // The push is report 1 and the first step report 2, so the stop falls on the second step.
    g_client.stopAt = 3;
    tracker.PushTask(ZP_TASK_ORIENT, 3);
    tracker.Step();
    EXPECT_EQ(cancelCode([&] { tracker.Step(); }), kZpCancelled);
    // Aims the stop at the very next report, the 100 that PopTask sends for the unfinished task.
    g_client.stopAt = g_client.calls.size() + 1;
    EXPECT_EQ(cancelCode([&] { tracker.PopTask(); }), 0);
    EXPECT_EQ(lastPercent(), 100);
}

TEST_F(Tracker, NothingIsReportedOrCancelledWithoutClientOrWhileDisabled) {
    // Any report that got through would be answered with a stop, so a leak shows up both as a
    // raise and as a recorded call.
    g_client.stopAt = 1;
    tracker.SetEnabled(0);
    EXPECT_EQ(tracker.IsEnabled(), 0);
    EXPECT_EQ(cancelCode([&] {
                  tracker.PushTask(ZP_TASK_SHARPEN, 2);
                  tracker.Step();
                  tracker.Step(30);
              }),
              0);
    // With no one to ask, the answer is 1, go on.
    EXPECT_EQ(tracker.AskClient(-1), 1);
    EXPECT_TRUE(g_client.calls.empty());
    EXPECT_EQ(tracker.Tasks().back().done, 0);  // disabled steps are dropped
    tracker.SetEnabled(1);
    // The tracker is enabled again but has no client, which tests the second reason for silence
    // separately from the first.
    tracker.SetClientFunc(nullptr);
    EXPECT_EQ(cancelCode([&] {
                  tracker.Step();
                  tracker.PushTask(ZP_TASK_SHARPEN, 2);
                  tracker.Reset();
              }),
              0);
    EXPECT_EQ(tracker.AskClient(-1), 1);
    EXPECT_TRUE(g_client.calls.empty());
}

TEST_F(Tracker, AskClientPassesTheClientsAnswer) {
    tracker.PushTask(ZP_TASK_PRINT, -1);
    g_client.stopAt = g_client.calls.size() + 1;
    EXPECT_EQ(tracker.AskClient(-1), 0);
    EXPECT_EQ(g_client.calls.back(), std::make_pair(int32_t(ZP_TASK_PRINT), int32_t(-1)));
    // The stop was tied to a single report number, so the next question is answered 1: the tracker
    // does not remember the earlier 0.
    EXPECT_EQ(tracker.AskClient(-1), 1);
}

TEST(TaskTypes, ImageOperationsMapToTaskTypes) {
    const std::pair<int32_t, int32_t> table[] = {
        {1, 531}, {5, 514}, {6, 524}, {7, 513}, {8, 513}, {9, 130}, {10, 522},
        {11, 521}, {13, 520}, {14, 517}, {15, 515}, {18, 518}, {19, 526}, {20, 523},
        {22, 528}, {23, 529}, {24, 527}, {25, 516}, {26, 530}, {27, 522}, {28, 519}};
    // The range runs past both ends of the table and over its gaps, such as 0, 2 and 29, which
    // must all map to 0. Codes may share a task type, as 7 and 8 do with 513.
    for (int32_t op = -1; op <= 30; ++op) {
        int32_t expected = 0;
        for (auto [code, task] : table)
            if (code == op) expected = task;
        EXPECT_EQ(MapTaskType(op), expected) << op;
    }
}

int g_refreshes = 0;
void refreshPreview() { ++g_refreshes; }

TEST_F(Tracker, SubModuleCallbacksStepTheTrackerAndTurnStopIntoTheirOwnAnswer) {
    // Unbound callbacks go on.
    EXPECT_EQ(OnFileProgress(0, 10), 0);
    // The scan callback's answers are the reverse of the other two: 1 goes on and 0 stops, while
    // the file and image callbacks go on with 0 and stop with 1.
    EXPECT_EQ(OnScanProgress(0, 10), 1);
    EXPECT_EQ(OnImageProgress(1, 25), 0);

    BindProgressCallbacks(&tracker, refreshPreview);
    // The total is unknown, so the percentages given to the callbacks reach the client unchanged.
    tracker.PushTask(ZP_TASK_SAVE_FILE, -1);
    EXPECT_EQ(OnFileProgress(7, 30), 0);
    EXPECT_EQ(lastPercent(), 30);
    g_refreshes = 0;
    EXPECT_EQ(OnScanProgress(7, 45), 1);
    EXPECT_EQ(lastPercent(), 45);
    EXPECT_EQ(g_refreshes, 1);

    g_client.stopAt = g_client.calls.size() + 1;
    // The callback returns its own stop answer and lets no exception out to the sub-module that
    // called it.
    EXPECT_EQ(OnFileProgress(7, 50), 1);
    g_client.stopAt = g_client.calls.size() + 1;
    EXPECT_EQ(OnScanProgress(7, 50), 0);
    EXPECT_EQ(tracker.Tasks().size(), 1u);  // the road goes on to end its task
}

TEST_F(Tracker, ImageCallbackRetypesTheInnermostTaskAndSkipsStreamsAndDetections) {
    BindProgressCallbacks(&tracker, nullptr);
    tracker.PushTask(ZP_TASK_AUTOSCAN, -1);
    tracker.PushTask(ZP_TASK_ENHANCE, 2);
    // Makes the reports carry the innermost type, so the retyping below is visible to the client.
    tracker.SetNestedReport(1);
    size_t before = g_client.calls.size();
    // For these codes the callback returns before asking the client or touching the task's type.
    for (int32_t op : {0, 2, 3, 4, 12, 16, 17, 21}) EXPECT_EQ(OnImageProgress(1, op), 0) << op;
    EXPECT_EQ(g_client.calls.size(), before);
    EXPECT_EQ(tracker.Tasks().back().type, ZP_TASK_ENHANCE);

    EXPECT_EQ(OnImageProgress(1, 5), 0);  // deskew
    // The outermost total is unknown and no share is given, so the percentage is -1.
    EXPECT_EQ(g_client.calls.back(), std::make_pair(int32_t(ZP_TASK_DESKEW), int32_t(-1)));
    EXPECT_EQ(OnImageProgress(1, 29), 0);  // colour matching has no task type
    // A code without a task type that is not among the skipped ones is still reported, with type
    // 0.
    EXPECT_EQ(g_client.calls.back().first, 0);
    EXPECT_EQ(tracker.Tasks().back().done, 0);  // reports, not steps

    g_client.stopAt = g_client.calls.size() + 1;
    EXPECT_EQ(OnImageProgress(1, 25), 1);
}

}  // namespace
