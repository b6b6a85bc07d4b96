// Progress reporting, ZiReportProgress for the library's loops, and
// ZI_SetProgressFunc.
#include "ziprogress.h"

#include <pixmill/progress.h>
#include <win/system.h>

#include <cstdlib>

#include "zicall.h"

namespace {

// Delivers progress reports to one chosen instance's callback while taking the operation, and
// keeping a stop, on the instance whose export runs. Setting an operation stores it and tries a
// throttled report; the library's loops report the stored operation again through the same path.
// Colour matching skips the throttle. The callback may end instances, so they are looked up again
// by handle after it returns.
constexpr int32_t kThrottleMillis = 333;

// Both are handles, not pointers: when the instance has ended the lookup gives null, and no report
// follows or the fallback is used.
ZI_Handle g_progressInstance = 0;
ZI_Handle g_running = 0;

ZiInstance* liveProgressInstance() {
    ZiInstance* p = ZiFind<ZiInstance>(g_progressInstance);
    // A null callback counts as no progress instance, so setting one switches the reports off.
    return p && p->progress.callback ? p : nullptr;
}

// The instance whose export runs, else the progress instance itself.
ZiInstance* runningOr(ZiInstance* fallback) {
    ZiInstance* r = ZiFind<ZiInstance>(g_running);
    return r ? r : fallback;
}

// Calls the callback; keeps a stop on the running instance, looked up
// again after the call.
int32_t ask(ZiInstance* progressInstance, ZiInstance* running, ZI_Operation code, bool keepStop) {
    // Taken before the callback, since the running pointer may no longer be valid afterwards.
    const ZI_Handle runningHandle = running->Handle();
    const int32_t answer = progressInstance->progress.callback(progressInstance->Handle(), code);
    if (answer != 0 && keepStop) {
        if (ZiInstance* r = ZiFind<ZiInstance>(runningHandle)) r->Cancel();
    }
    return answer;
}

}  // namespace

// Calls nest: each caller must hand the returned handle to ZiLeaveRunning, so that an inner export
// restores the outer one.
ZI_Handle ZiEnterRunning(ZI_Handle instance) {
    const ZI_Handle previous = g_running;
    g_running = instance;
    return previous;
}

void ZiLeaveRunning(ZI_Handle previous) {
    g_running = previous;
}

ZI_Operation ZiStageOperation(int32_t stage) {
    // Indexed by the stage number, so the order of the entries is the mapping: stage 7 gives
    // ZI_OP_ROTATE. Stages outside the table are reported as plain autoscan.
    static constexpr ZI_Operation kByStage[] = {
        ZI_OP_AUTOSCAN,
        ZI_OP_AUTOSCAN,
        ZI_OP_AUTOSCAN,
        ZI_OP_AUTOSCAN,
        ZI_OP_AUTO_ORIENT_DETECT,
        ZI_OP_AUTO_ORIENT,
        ZI_OP_AUTO_SKEW_DETECT,
        ZI_OP_ROTATE,
        ZI_OP_AUTO_CROP_DETECT,
        ZI_OP_CROP,
        ZI_OP_AUTO_IMAGE_ENHANCE,
        ZI_OP_AUTO_IMAGE_ENHANCE,
        ZI_OP_MOIRE_CORRECT,
        ZI_OP_REMOVE_SHADING,
        ZI_OP_REMOVE_LINES,
        ZI_OP_REMOVE_PEPPER,
        ZI_OP_AUTO_SEGMENT,
        ZI_OP_AUTO_SEGMENTS_FIND,
        ZI_OP_AUTO_SEGMENT,
        ZI_OP_AUTO_SEGMENT,
        ZI_OP_AUTOSCAN,
        ZI_OP_AUTO_CROP_DETECT,
        ZI_OP_AUTO_SKEW_DETECT,
        ZI_OP_CROP,
        ZI_OP_ROTATE,
        ZI_OP_APPLY_MASK,
    };
    if (stage < 0 || stage >= static_cast<int32_t>(sizeof kByStage / sizeof kByStage[0]))
        return ZI_OP_AUTOSCAN;
    return kByStage[stage];
}

int32_t ZiProgressReport(bool keepStop) {
    ZiInstance* p = liveProgressInstance();
    if (!p) return 0;
    win::_timeb now{};
    win::_ftime(&now);
    // Last report at 10.100 s: a call at 10.400 s is dropped (300 ms), one at 10.450 s passes, and
    // so does any call in another second.
    if (now.time == p->progress.lastSeconds &&
        std::abs(static_cast<int32_t>(now.millitm) - p->progress.lastMillis) < kThrottleMillis)
        return 0;
    ZiInstance* running = runningOr(p);
    ZI_Operation code = running->progress.operation;
    // The stage refines only the general autoscan code; a more specific operation set meanwhile is
    // reported as it stands.
    if (code == ZI_OP_AUTOSCAN && running->progress.stage)
        code = ZiStageOperation(running->progress.stage->CurrentStage());
    const ZI_Handle progressHandle = p->Handle();
    const int32_t answer = ask(p, running, code, keepStop);
    if (ZiInstance* q = ZiFind<ZiInstance>(progressHandle)) {
        // The clock is read again so that the time spent inside the callback does not count
        // towards the throttle.
        win::_ftime(&now);
        q->progress.lastSeconds = now.time;
        q->progress.lastMillis = now.millitm;
    }
    return answer;
}

int32_t ZiColorMatchProgress() {
    ZiInstance* p = liveProgressInstance();
    if (!p) return 0;
    return ask(p, runningOr(p), ZI_OP_COLOR_MATCH, true) != 0 ? 1 : 0;
}

int32_t ZiInstance::SetOperation(ZI_Operation code) {
    // Stored before the report, so a throttled report still leaves the code for later ones.
    progress.operation = code;
    return ZiProgressReport(code != ZI_OP_IDLE);
}

extern "C" {

int32_t ZiReportProgress(void) {
    return ZiProgressReport(true);
}

ZI_Result ZI_SetProgressFunc(ZI_Handle instance, ZI_ProgressFn progress) {
    ZiCall call("ZI_SetProgressFunc");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    g_progressInstance = instance;
    call.Instance().progress.callback = progress;
    return call.Result();
}

}  // extern "C"
