// The reason the last dialog call failed, per thread.
#include "dlgcommon.h"

namespace win {
namespace {
thread_local DWORD lastError = 0;
}  // namespace

namespace cdlg {
BOOL fail(DWORD code) noexcept {
    lastError = code;
    return code == 0 ? TRUE : FALSE;
}
}  // namespace cdlg

DWORD CommDlgExtendedError() noexcept {
    return lastError;
}

}  // namespace win
