// The installed user-interface script of the tests.
#include <win/ui_script.h>

#include <atomic>

namespace win {
namespace {
std::atomic<UiScript*> installed{nullptr};
}  // namespace

UiScript* SetUiScript(UiScript* script) noexcept {
    return installed.exchange(script);
}

UiScript* GetUiScript() noexcept {
    return installed.load();
}

}  // namespace win
