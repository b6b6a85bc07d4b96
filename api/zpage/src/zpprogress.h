// The page module's progress tracker: a stack of nested tasks turned into
// one stream of (task type, overall percent) reports to the client
// function, whose stop answer raises 3; and the progress callbacks given to
// the sub-modules, which turn that stop into the sub-module's own.
#ifndef ZPAGE_ZPPROGRESS_H
#define ZPAGE_ZPPROGRESS_H

#include <zpage/zptasks.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Step value: one step of the innermost task finished.
inline constexpr int32_t kZpStepDone = -2;

struct ZpTask {
    int32_t type;
    int32_t done;   // steps finished
    int32_t total;  // positive, or -1 when not known
};

class CProgressTracker {
public:
    // Null switches reporting off.
    void SetClientFunc(ZP_PROGRESSFUNC client) { m_client = client; }
    // Pushes a new innermost task and reports; raises 3 on a stop answer,
    // 2 when out of memory.
    void PushTask(int32_t type, int32_t total);
    // value kZpStepDone: a step of the innermost task finished; 0-100: a
    // sub-module's own percentage of the step in progress. Raises 3 on stop.
    void Step(int32_t value = kZpStepDone);
    // Reports the overall percentage; raises 3 on a stop answer.
    void Report(int32_t value);
    // Asks the client with the reported task's type; 1 without a client or
    // while disabled.
    int32_t AskClient(int32_t percent);
    // Ends the innermost task, telling the client 100 when it is unfinished.
    void PopTask();
    // Ends every task and clears the nested-report flag.
    void Reset() { ResetTo(0, 0); }
    // Ends the tasks above the first depth ones, innermost first, and sets
    // the nested-report flag.
    void ResetTo(size_t depth, int32_t nestedReport);
    size_t Depth() const { return m_tasks.size(); }
    int32_t NestedReport() const { return m_nestedReport; }
    // Gives the innermost (non-zero) or the outermost task a new type.
    void SetTaskType(int32_t type, int32_t innermost);
    void SetEnabled(int32_t flag) { m_enabled = flag; }
    int32_t IsEnabled() const { return m_enabled; }
    // Non-zero: reports carry the innermost task's type, else the outermost's.
    void SetNestedReport(int32_t flag) { m_nestedReport = flag; }

    const std::vector<ZpTask>& Tasks() const { return m_tasks; }

    // The overall percentage of Report(value) over tasks (outermost first),
    // -1 when none can be given. The products of the totals are taken in 64
    // bits; when they do not fit, or the percent does not fit 32 bits, -1.
    static int32_t OverallPercent(const std::vector<ZpTask>& tasks, int32_t value);

private:
    ZP_PROGRESSFUNC m_client = nullptr;
    int32_t m_enabled = 1;
    int32_t m_nestedReport = 0;
    std::vector<ZpTask> m_tasks;
};

// A task pushed for a scope and popped on every way out.
class CTaskScope {
  public:
    CTaskScope(CProgressTracker& progress, int32_t type, int32_t total = -1)
        : m_progress(progress) {
        m_progress.PushTask(type, total);
    }
    ~CTaskScope() {
        try {
            m_progress.PopTask();
        } catch (...) {
        }
    }
    CTaskScope(const CTaskScope&) = delete;
    CTaskScope& operator=(const CTaskScope&) = delete;
    void Step() { m_progress.Step(); }

  private:
    CProgressTracker& m_progress;
};

// Image module operation code -> task type; 0 for a code without one.
int32_t MapTaskType(int32_t operation);

// The tracker the sub-module callbacks feed and the page manager's scan
// preview refresh; the manager binds both while it lives, null unbinds.
// Unbound callbacks answer go on.
void BindProgressCallbacks(CProgressTracker* tracker, void (*refreshScanPreview)());

// Whether the image module is in a call that reports progress, and so
// cannot be entered for its images from the client's function.
bool ZpInImageCallback();

// The file module's callback: answers 0 to go on, 1 to stop.
int32_t OnFileProgress(int32_t word, int32_t percent);
// The scanning module's callback: refreshes the preview, then steps;
// answers 1 to go on, 0 to stop.
int OnScanProgress(uint32_t word, int32_t percent);
// The image module's callback: answers 0 to go on, 1 to stop.
int32_t OnImageProgress(uint32_t instance, int32_t operation);

#endif
