// The exports every control module gets from the framework: its attached
// state, DllGetClassObject and DllCanUnloadNow.
#include <afx/controlmodule.h>
#include <win/module.h>

namespace {

// Attaches the module at the first call; detaches when the module unloads
// (before its application object goes, which was made earlier).
struct Attachment {
    afx::ModuleState& state;
    Attachment() : state(afx::attachModule(win::ThisModule())) {}
    ~Attachment() { afx::detachModule(state.instance()); }
};

}  // namespace

afx::ModuleState& afx::thisModule() {
    static Attachment attachment;
    return attachment.state;
}

extern "C" win::HRESULT DllGetClassObject(win::REFCLSID clsid, win::REFIID iid, void** object) {
    return afx::moduleGetClassObject(afx::thisModule(), clsid, iid, object);
}

extern "C" win::HRESULT DllCanUnloadNow() {
    return afx::moduleCanUnloadNow(afx::thisModule());
}
