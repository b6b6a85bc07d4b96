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

template <class Body>
ZPAGE_RESULT run(CPageManager& m, Body& body) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, CPageManager&>>) {
            body(m);
            return kZpOk;
        } else {
            return body(m);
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

// The common shape. body(manager) returns nothing (success 0) or the
// export's value.
template <class Body>
ZPAGE_RESULT ZpExport(Body&& body) noexcept {
    CPageManager* m = ZpManager();
    if (!m) return kZpUnexpected;
    m->ClearLastError();
    return zpdetail::run(*m, body);
}

// A long operation: afterwards, whether it succeeded or not, every task
// left on the progress stack is ended; the last error survives that.
template <class Body>
ZPAGE_RESULT ZpLongExport(Body&& body) noexcept {
    CPageManager* m = ZpManager();
    if (!m) return kZpUnexpected;
    m->ClearLastError();
    const ZPAGE_RESULT result = zpdetail::run(*m, body);
    int32_t module = 0;
    const int32_t code = m->ReadLastError(&module);
    try {
        m->Progress().Reset();
    } catch (...) {
    }
    m->SetLastError(code, module);
    return result;
}

// A truth-valued export: any failure answers 0 and keeps no last error.
template <class Body>
int32_t ZpTruthExport(Body&& body) noexcept {
    CPageManager* m = ZpManager();
    if (!m) return 0;
    m->ClearLastError();
    try {
        return body(*m);
    } catch (CZException* e) {
        if (e) e->Release();
    } catch (...) {
    }
    m->ClearLastError();
    return 0;
}

// A handle getter: the last error is not cleared; a failure is kept as the
// last error and answers 0.
template <class Body>
auto ZpGetterExport(Body&& body) noexcept -> std::invoke_result_t<Body&, CPageManager&> {
    using Handle = std::invoke_result_t<Body&, CPageManager&>;
    CPageManager* m = ZpManager();
    if (!m) return Handle(0);
    try {
        return body(*m);
    } catch (const CZPageException& e) {
        zpdetail::fail(*m, e);
    } catch (CZException* e) {
        if (e) e->Release();
        zpdetail::failUnexpected(*m);
    } catch (...) {
        zpdetail::failUnexpected(*m);
    }
    return Handle(0);
}

#endif
