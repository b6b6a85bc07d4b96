// Late-bound calls into the hosted outside controls.
#include "ctlcalls.h"

#include <forms/error.h>

#include <utility>
#include <vector>

namespace qvimage {

using win::forms::Variant;

namespace {
// The function-local static is built on first use, so it is ready whatever the order in which
// other globals are initialised.
ControlCallHook& hook() {
    static ControlCallHook h;
    return h;
}
}  // namespace

void SetControlCallHook(ControlCallHook h) {
    hook() = std::move(h);
}

Variant CallControl(const win::forms::HostedControl& control, win::DISPID id, int kind,
                    std::initializer_list<Variant> args) {
    const std::vector<Variant> list(args);
    // The hook is asked before the control's object is tested, so a double also answers for a
    // control whose component could not be made.
    if (hook()) return hook()(control, id, kind, list);
    if (!control.Object()) return Variant();
    return win::forms::CallByDispId(control.Object(), id, kind, std::span<const Variant>(list));
}

void CreateOutsideControl(win::forms::HostedControl& control, const char* className) {
    try {
        control.Create(className);
    } catch (const win::forms::Error&) {
        // Not installed: the site stays empty.
    }
}

}  // namespace qvimage
