// The process-wide state of the library (the one page manager, its
// reference count, the module handle) and the exports of a different
// shape: ZP_InitInstance, ZP_EndInstance and ZP_GetLastError.
#include "zpentry.h"

#include <win/module.h>

#include <new>

namespace {

CPageManager* g_manager = nullptr;
int32_t g_references = 0;

}  // namespace

CPageManager* ZpManager() noexcept {
    return g_manager;
}

win::HMODULE ZpModuleHandle() noexcept {
    static const win::HMODULE module = win::ThisModule();
    return module;
}

extern "C" {

ZPAGE_RESULT ZP_InitInstance(void) {
    if (!g_manager) {
        try {
            g_manager = new CPageManager();
        } catch (const CZPageException& e) {
            return e.module != 0 ? e.module : e.code;
        } catch (const std::bad_alloc&) {
            return kZpNoMemory;
        } catch (...) {
            return kZpUnexpected;
        }
        g_references = 0;
    }
    ++g_references;
    return kZpOk;
}

ZPAGE_RESULT ZP_EndInstance(void) {
    if (!g_manager) return kZpOk;
    g_manager->ClearLastError();
    if (g_references > 1) {
        --g_references;
        return kZpOk;
    }
    // From the callbacks of a running export the instance is in use.
    if (g_manager->ExportDepth() > 0) {
        CExportFrame frame(*g_manager);
        return frame.Refuse();
    }
    // The teardown still reaches the manager through ZpManager (it ends the
    // scan source through its export), so it is forgotten only afterwards.
    CPageManager* manager = g_manager;
    delete manager;
    g_manager = nullptr;
    g_references = 0;
    return kZpOk;
}

int32_t ZP_GetLastError(int32_t* module) {
    if (!g_manager) {
        if (module) *module = 0;
        return 0;
    }
    return g_manager->ReadLastError(module);
}

}  // extern "C"
