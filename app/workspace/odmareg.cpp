// Registration with the document manager.
#include "workspace/odmareg.h"

#include <cstdint>

#include "frmImaging.h"
#include "workspace/doctable.h"

namespace qvimage {

namespace {
win::ODMHANDLE session = nullptr;
}  // namespace

int16_t RegisterOdma() {
    if (OdmaHandle == -1) return 0;
    if (OdmaHandle != 0) return -1;
    char appId[] = "VI Verediv";
    win::ODMHANDLE handle = nullptr;
    if (win::ODMRegisterApp(&handle, 100, appId, frmImaging.hWnd().value, nullptr) !=
        win::ODM_SUCCESS) {
        OdmaHandle = -1;
        return 0;
    }
    session = handle;
    // The table keeps a 32-bit mark of the registration; the handle itself
    // stays here.
    const auto mark = static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle));
    OdmaHandle = mark == 0 || mark == -1 ? 1 : mark;
    return -1;
}

win::ODMHANDLE OdmaSession() {
    return session;
}

}  // namespace qvimage
