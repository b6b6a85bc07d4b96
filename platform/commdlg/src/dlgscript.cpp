// The installed common-dialog script of the tests.
#include <win/commdlg_script.h>

#include <atomic>

namespace win {
namespace {
std::atomic<CommonDialogScript*> installed{nullptr};
}  // namespace

CommonDialogScript* SetCommonDialogScript(CommonDialogScript* script) noexcept {
    return installed.exchange(script);
}

CommonDialogScript* GetCommonDialogScript() noexcept {
    return installed.load();
}

}  // namespace win
