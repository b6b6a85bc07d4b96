// The frame of every export. An export needs a live page manager (without
// one it touches nothing and answers -1, or 0 for the truth-valued exports
// and the handle getters); it clears the last error, runs its body (the
// argument checks, then one call into the manager or a page) and turns
// whatever the body raises into its result and the last error. Nothing
// thrown leaves an export.
#ifndef ZPAGE_ZPENTRY_H
#define ZPAGE_ZPENTRY_H

#include <win/types.h>
#include <zpage/zpage.h>

#include <type_traits>

#include "zpexcept.h"
#include "zpmanager.h"

// The page manager, null when none exists.
CPageManager* ZpManager() noexcept;

// The library's own module handle.
win::HMODULE ZpModuleHandle() noexcept;

// A failed argument check raises 4.
inline void ZpRequire(bool condition) {
    if (!condition) ZpRaise(kZpBadArgument);
}

// The answer of an export whose operation is not available.
[[noreturn]] inline void ZpNotSupported() {
    ZpRaise(kZpNotSupported);
}

namespace zpdetail {

// Keeps a caught failure as the last error and answers the export's result.
inline ZPAGE_RESULT fail(CPageManager& m, const CZPageException& e) noexcept {
    m.SetLastError(e.code, e.module);
    return e.module != 0 ? e.module : e.code;
}

inline ZPAGE_RESULT failUnexpected(CPageManager& m) noexcept {
    m.SetLastError(kZpUnexpected, -1);
    return kZpUnexpected;
}

// Runs the body; failed tells whether it raised.
template <class Body>
auto run(CPageManager& m, Body& body, bool& failed) noexcept
    -> std::conditional_t<std::is_void_v<std::invoke_result_t<Body&, CPageManager&>>, ZPAGE_RESULT,
                          std::invoke_result_t<Body&, CPageManager&>> {
    using Result = std::invoke_result_t<Body&, CPageManager&>;
    failed = true;
    try {
        if constexpr (std::is_void_v<Result>) {
            body(m);
            failed = false;
            return kZpOk;
        } else {
            Result result = body(m);
            failed = false;
            return result;
        }
    } catch (const CZPageException& e) {
        return fail(m, e);
    } catch (CZException* e) {
        // The heap-thrown family is unexpected here; it is released all the same.
        if (e) e->Release();
        return failUnexpected(m);
    } catch (...) {
        return failUnexpected(m);
    }
}

}  // namespace zpdetail

// The frame of one export, from just after its last error is cleared to its
// return. What the export looks up is in use while it runs (see
// CPageManager::EnterExport). On the way out of a long operation, or of any
// export entered from another's callbacks, every progress task it left is
// ended (the tasks of the export outside it stay), its last error surviving
// that; and a successful export during which another export was entered
// gets back the last error it began with.
class CExportFrame {
  public:
    explicit CExportFrame(CPageManager& m, bool longOperation = false)
        : m_m(m),
          m_long(longOperation),
          m_tasks(m.Progress().Depth()),
          m_nestedReport(m.Progress().NestedReport()) {
        m_code = m.ReadLastError(&m_module);
        m.EnterExport();
        m_serial = m.ExportSerial();
    }
    ~CExportFrame() {
        int32_t module = 0;
        const int32_t code = m_m.ReadLastError(&module);
        if (m_long || m_m.ExportDepth() > 1) {
            try {
                m_m.Progress().ResetTo(m_tasks, m_nestedReport);
            } catch (...) {
            }
        }
        if (!m_failed && m_m.ExportSerial() != m_serial) {
            m_m.SetLastError(m_code, m_module);
        } else {
            m_m.SetLastError(code, module);
        }
        m_m.LeaveExport();
    }
    CExportFrame(const CExportFrame&) = delete;
    CExportFrame& operator=(const CExportFrame&) = delete;

    // Entered from the callbacks of another export.
    bool Nested() const { return m_m.ExportDepth() > 1; }
    // Refuses the export: busy.
    ZPAGE_RESULT Refuse() {
        m_failed = true;
        m_m.SetLastError(kZpBusy, kZpModulePage);
        return kZpBusy;
    }
    template <class Body>
    auto Run(Body& body) {
        return zpdetail::run(m_m, body, m_failed);
    }
    bool Failed() const { return m_failed; }

  private:
    CPageManager& m_m;
    bool m_long;
    size_t m_tasks;
    int32_t m_nestedReport;
    int32_t m_code = 0;
    int32_t m_module = 0;
    uint32_t m_serial = 0;
    bool m_failed = false;
};

// The common shape. body(manager) returns nothing (success 0) or the
// export's value.
template <class Body>
ZPAGE_RESULT ZpExport(Body&& body) noexcept {
    CPageManager* m = ZpManager();
    if (!m) return kZpUnexpected;
    m->ClearLastError();
    CExportFrame frame(*m);
    return frame.Run(body);
}

// A long operation: refused (12) when entered from the callbacks of another
// export; afterwards, whether it succeeded or not, every task it left on
// the progress stack is ended (every task, for an export not entered from a
// callback); the last error survives that.
template <class Body>
ZPAGE_RESULT ZpLongExport(Body&& body) noexcept {
    CPageManager* m = ZpManager();
    if (!m) return kZpUnexpected;
    m->ClearLastError();
    CExportFrame frame(*m, true);
    if (frame.Nested()) return frame.Refuse();
    return frame.Run(body);
}

// A truth-valued export: any failure answers 0 and keeps no last error.
template <class Body>
int32_t ZpTruthExport(Body&& body) noexcept {
    CPageManager* m = ZpManager();
    if (!m) return 0;
    m->ClearLastError();
    int32_t answer = 0;
    {
        CExportFrame frame(*m);
        answer = frame.Run(body);
        if (frame.Failed()) answer = 0;
    }
    m->ClearLastError();
    return answer;
}

// A handle getter: the last error is not cleared; a failure is kept as the
// last error and answers 0.
template <class Body>
auto ZpGetterExport(Body&& body) noexcept -> std::invoke_result_t<Body&, CPageManager&> {
    using Handle = std::invoke_result_t<Body&, CPageManager&>;
    CPageManager* m = ZpManager();
    if (!m) return Handle(0);
    CExportFrame frame(*m);
    const Handle handle = frame.Run(body);
    return frame.Failed() ? Handle(0) : handle;
}

#endif
