// The TWAIN source list and the default source.
#include <win/module.h>
#include <win/window.h>

#include <cstring>

#include "twaindrv.h"
#include "zslog.h"

using namespace twain;

namespace {

// The process-wide session of the source list, which runs without a source.
struct ListSession {
    // Loaded by openList and freed by closeList, or by openList itself when MSG_OPENDSM fails.
    win::HMODULE module;
    DSMENTRYPROC entry = nullptr;
    bool open = false;
    TW_IDENTITY app{};
};

ListSession g_list;

// The null second argument addresses the source manager itself rather than a source. entry must be
// set first, so openList loads the library before its first call here.
TW_UINT16 listCall(TW_UINT16 dat, TW_UINT16 msg, void* data) {
    return g_list.entry(&g_list.app, nullptr, DG_CONTROL, dat, msg, data);
}

// The manager wants a window handle with its session; the list has none.
TW_HANDLE g_noWindow = 0;

bool openList() {
    if (!ZsLoadSourceManager(&g_list.module, &g_list.entry)) return false;
    g_list.app = ZsApplicationIdentity();
    // On failure the library is freed and the whole state reset, so the next GetEachSource starts
    // again from loading.
    if (listCall(DAT_PARENT, MSG_OPENDSM, &g_noWindow) != TWRC_SUCCESS) {
        win::FreeLibrary(g_list.module);
        g_list = ListSession{};
        return false;
    }
    g_list.open = true;
    return true;
}

void closeList() {
    listCall(DAT_PARENT, MSG_CLOSEDSM, &g_noWindow);
    win::FreeLibrary(g_list.module);
    // Clearing entry and open along with the handle makes the next GetEachSource open a new
    // session.
    g_list = ListSession{};
}

// A product name into a buffer of size bytes, cut and terminated.
void copyName(char* out, uint32_t size, const TW_STR32& name) {
    // The scan stops at the end of the fixed field, so a name without a terminator is not read
    // past it.
    size_t n = strnlen(name, kStr32Size - 1);
    // size must be at least 1, or the subtraction wraps. With size 10, a name of 20 characters
    // keeps 9 and the terminator goes to out[9].
    if (n > size - 1) n = size - 1;
    std::memcpy(out, name, n);
    out[n] = '\0';
}

}  // namespace

// Walks the list one source per call: *state 0 asks for the first, any other value for the next.
// The session stays open between calls because MSG_GETNEXT continues from the manager's own
// position; reaching the end closes it.
int CTwainDriver::GetEachSource(char* display, char* driver, uint32_t size, ZS_ENUMSTATE* state) {
    if (display == nullptr || size == 0 || state == nullptr) return ZS_BADPARAMETER;
    if (!g_list.open && !openList()) return ZS_ERR_OPENFAILED;
    TW_IDENTITY source{};
    if (*state == 0) {
        TW_UINT16 rc = listCall(DAT_IDENTITY, MSG_GETFIRST, &source);
        if (rc == TWRC_ENDOFLIST) {
            // No source at all: the list is empty, not a failure.
            closeList();
            return ZS_ENDOFDATA;
        }
        if (rc != TWRC_SUCCESS) return ZS_ERR_OPENFAILED;
        *state = 1;
    } else {
        TW_UINT16 rc = listCall(DAT_IDENTITY, MSG_GETNEXT, &source);
        if (rc != TWRC_SUCCESS) {
            closeList();
            return rc == TWRC_ENDOFLIST ? ZS_ENDOFDATA : ZS_ERR_OPENFAILED;
        }
    }
    copyName(display, size, source.ProductName);
    // driver is optional and gets the same name, so size has to hold for both buffers.
    if (driver != nullptr) copyName(driver, size, source.ProductName);
    return ZS_OK;
}

int CTwainDriver::SelectDefaultSource(win::HWND window) {
    if (!win::IsWindow(window)) return ZS_ERR_DRIVER;
    CTwainDriver temporary(window);
    if (!temporary.TWOpenDSM()) return ZS_ERR_NOMANAGER;
    TW_UINT16 rc = TWRC_SUCCESS;
    if (!temporary.sourceOpen_) {
        TW_IDENTITY chosen{};
        // The result is not checked: without a default source, chosen stays as it is and the
        // selection dialog is still asked for.
        temporary.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen);
        rc = temporary.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
        if (rc == TWRC_SUCCESS) temporary.sourceId_ = chosen;
    }
    int answer = ZS_OK;
    if (rc == TWRC_CANCEL) {
        answer = ZS_ERR_CANCELLED;
    } else if (rc != TWRC_SUCCESS) {
        // The condition code is fetched while the manager session is still open, and tells an
        // empty installation from other failures. A cancelled dialog never gets here and logs
        // nothing.
        if (temporary.ConditionCode(false) == TWCC_NODS) {
            ZsLog(kLogError, "No TWAIN source installed");
            answer = ZS_ERR_NODRIVERS;
        } else {
            ZsLog(kLogError, "Check TWAIN installation");
            answer = ZS_ERR_DRIVER;
        }
    }
    temporary.TWCloseDSM();
    return answer;
}

// Without a default source (none installed) the name is empty.
int CTwainDriver::GetDefaultSource(char* text, win::HWND window) {
    // No size comes with text, so the caller must provide ZS_TEXT_MAX bytes, the limit given to
    // copyName.
    if (text == nullptr) return ZS_BADPARAMETER;
    if (!win::IsWindow(window)) return ZS_ERR_DRIVER;
    CTwainDriver temporary(window);
    if (!temporary.TWOpenDSM()) return ZS_ERR_NOMANAGER;
    TW_IDENTITY source{};
    if (temporary.Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &source) == TWRC_SUCCESS)
        copyName(text, ZS_TEXT_MAX, source.ProductName);
    else
        text[0] = '\0';
    temporary.TWCloseDSM();
    return ZS_OK;
}
