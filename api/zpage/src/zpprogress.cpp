// Progress tracker and the sub-module progress callbacks.
#include "zpprogress.h"

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

#include <zfile/zfrecords.h>
#include <zimage/zibase.h>
#include <zscan/zscan.h>

#include "zpexcept.h"

// The callbacks have the shapes the sub-modules call.
static_assert(std::is_same_v<decltype(&OnFileProgress), ZF_PROGRESSFUNC>);
static_assert(std::is_same_v<decltype(&OnScanProgress), ZS_PROGRESSFUNC>);
static_assert(std::is_same_v<decltype(&OnImageProgress), ZI_ProgressFn>);

// Reads the stack as one mixed-radix number, outermost task first. With 1 of 4 steps done outside
// and 1 of 2 inside, t is 8 and d is 1 * 2 + 1 = 3, so the result is 300 / 8 = 37.
int32_t CProgressTracker::OverallPercent(const std::vector<ZpTask>& tasks, int32_t value) {
    if (tasks.empty()) return -1;
    const ZpTask& inner = tasks.back();
    // An innermost task of unknown length passes the sub-module's own percentage through unscaled,
    // ignoring the outer tasks.
    if (value != kZpStepDone && inner.total == -1) return value >= 0 ? value : -1;

    int64_t t = tasks.front().total;
    int64_t d = tasks.front().done;
    if (tasks.size() == 1) {
        if (t <= 0) return -1;
    } else {
        // The first task without a positive total ends the loop, so it and the tasks inside it add
        // nothing to the result.
        for (size_t i = 1; i < tasks.size() && tasks[i].total > 0; ++i) {
            if (__builtin_mul_overflow(t, int64_t(tasks[i].total), &t) ||
                __builtin_mul_overflow(d, int64_t(tasks[i].total), &d) ||
                __builtin_add_overflow(d, int64_t(tasks[i].done), &d))
                return -1;
        }
        if (d < 0 || t <= 0) return -1;
    }
    // d fits 64 bits but d * 100 may not, hence the wider type.
    __int128 percent = __int128(d) * 100 / t;
    // The step in progress is one t-th of the whole: with t = 8 a value of 50 adds 6, turning 37
    // into 43.
    if (value > 0) percent += value / t;
    if (percent > std::numeric_limits<int32_t>::max()) return -1;
    return int32_t(percent);
}

// The task is on the stack before the report, so the percentage already counts it. A stop raised
// by that report leaves it there until PopTask or ResetTo removes it.
void CProgressTracker::PushTask(int32_t type, int32_t total) {
    try {
        m_tasks.push_back(ZpTask{type, 0, total});
    } catch (const std::bad_alloc&) {
        ZpRaise(kZpNoMemory);
    }
    Report(kZpStepDone);
}

void CProgressTracker::Step(int32_t value) {
    // Without a client or while disabled the done count does not advance either.
    if (m_tasks.empty() || !m_client || !m_enabled) return;
    ZpTask& inner = m_tasks.back();
    if (value == kZpStepDone && inner.total > 0) ++inner.done;
    Report(value);
}

void CProgressTracker::Report(int32_t value) {
    if (!m_client || !m_enabled || m_tasks.empty()) return;
    if (AskClient(OverallPercent(m_tasks, value)) == 0) ZpRaise(kZpCancelled);
}

int32_t CProgressTracker::AskClient(int32_t percent) {
    if (!m_client || !m_enabled) return 1;
    int32_t type = 0;
    if (!m_tasks.empty()) type = m_nestedReport ? m_tasks.back().type : m_tasks.front().type;
    return m_client(type, percent);
}

void CProgressTracker::PopTask() {
    if (m_tasks.empty()) return;
    const size_t index = m_tasks.size() - 1;
    // A copy, because a client that calls back may push tasks and move the vector's storage. A
    // task whose steps are all done gets no extra 100, and the client's answer to the 100 is
    // ignored.
    const ZpTask inner = m_tasks.back();
    // The client may call the library back; whatever that pushed has gone
    // again by the time it answers, and the task is removed all the same.
    if (inner.total == -1 || (inner.total > 0 && inner.done < inner.total)) AskClient(100);
    // If the stack has already shrunk to index or below, resize would grow it with zeroed tasks,
    // so it is left alone.
    if (m_tasks.size() > index) m_tasks.resize(index);
}

void CProgressTracker::ResetTo(size_t depth, int32_t nestedReport) {
    while (m_tasks.size() > depth) PopTask();
    // Set after the pops, so their closing reports still choose the task type by the old flag.
    m_nestedReport = nestedReport;
}

void CProgressTracker::SetTaskType(int32_t type, int32_t innermost) {
    if (m_tasks.empty()) return;
    (innermost ? m_tasks.back() : m_tasks.front()).type = type;
}

int32_t MapTaskType(int32_t operation) {
    switch (operation) {
    case 1: return ZP_TASK_BRIGHTNESS_CONTRAST;
    case 5: return ZP_TASK_DESKEW;
    case 6: return ZP_TASK_ENHANCE;
    case 7:
    case 8: return ZP_TASK_ORIENT;
    case 9: return ZP_TASK_SCAN;
    case 10: return ZP_TASK_SEGMENT;
    case 11: return ZP_TASK_FIND_SEGMENTS;
    case 13: return ZP_TASK_BLUR;
    case 14: return ZP_TASK_CLEAR;
    case 15: return ZP_TASK_CROP;
    case 18: return ZP_TASK_INVERT;
    case 19: return ZP_TASK_MERGE_SEGMENTS;
    case 20: return ZP_TASK_MOIRE;
    case 22: return ZP_TASK_REMOVE_LINES;
    case 23: return ZP_TASK_REMOVE_PEPPER;
    case 24: return ZP_TASK_REMOVE_SHADING;
    case 25: return ZP_TASK_ROTATE;
    case 26: return ZP_TASK_CONVERT_TYPE;
    case 27: return ZP_TASK_SEGMENT;
    case 28: return ZP_TASK_SHARPEN;
    default: return 0;
    }
}

namespace {

CProgressTracker* g_tracker = nullptr;
void (*g_refreshScanPreview)() = nullptr;
// A count, not a flag, because the client's function may lead to another image callback before the
// first one returns.
int32_t g_imageCallbacks = 0;

// Runs fn on the bound tracker; false when anything was raised (a stop
// answer or a failure), which the callback turns into its stop answer.
template <class Fn>
bool runTracker(Fn fn) {
    // The catch below keeps exceptions from unwinding through the sub-module that made the call.
    if (!g_tracker) return true;
    try {
        fn(*g_tracker);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void BindProgressCallbacks(CProgressTracker* tracker, void (*refreshScanPreview)()) {
    g_tracker = tracker;
    g_refreshScanPreview = refreshScanPreview;
}

int32_t OnFileProgress(int32_t, int32_t percent) {
    return runTracker([&](CProgressTracker& t) { t.Step(percent); }) ? 0 : 1;
}

int OnScanProgress(uint32_t, int32_t percent) {
    return runTracker([&](CProgressTracker& t) {
               // Inside runTracker, so a failing refresh also becomes a stop answer, and without a
               // bound tracker there is no refresh.
               if (g_refreshScanPreview) g_refreshScanPreview();
               t.Step(percent);
           })
               ? 1
               : 0;
}

int32_t OnImageProgress(uint32_t, int32_t operation) {
    // These codes go on at once, without a report, a type change or a count in g_imageCallbacks.
    switch (operation) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 12:
    case 16:
    case 17:
    case 21: return 0;
    default: break;
    }
    ++g_imageCallbacks;
    const bool goOn = runTracker([&](CProgressTracker& t) {
        // While reporting is off nothing is reported, and no task changes.
        if (!t.IsEnabled()) return;
        t.SetTaskType(MapTaskType(operation), 1);
        // Report, unlike Step, leaves the done count alone, so image operations repeat the current
        // percentage under their new type.
        t.Report(kZpStepDone);
    });
    // Reached on failures too, since runTracker lets no exception out.
    --g_imageCallbacks;
    return goOn ? 0 : 1;
}

bool ZpInImageCallback() {
    return g_imageCallbacks > 0;
}
