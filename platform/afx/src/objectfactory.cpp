// Modules of the framework: application objects, class factories, object
// and lock counts, attaching and detaching.
#include <afx/afxreg.h>
#include <afx/controlmodule.h>
#include <win/combase.h>
#include <win/comreg.h>
#include <win/module.h>
#include <win/typelib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace afx {

using namespace win;

// Every module the framework knows, by handle.
class ModuleRegistry {
  public:
    // Made on first use and never freed, so static factories and modules can still take themselves
    // out while other statics are being destroyed at exit.
    static ModuleRegistry& get() {
        static auto* r = new ModuleRegistry;
        return *r;
    }

    // Makes the module's state on the first request and returns the same object afterwards.
    // Entries are never erased and sit behind unique_ptr, so the reference stays valid while the
    // map grows.
    ModuleState& state(HMODULE module) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        auto& slot = states_[module.value];
        if (slot == nullptr) slot = std::make_unique<ModuleState>(module);
        return *slot;
    }
    void setApplication(HMODULE module, ControlModule* app) { state(module).app_ = app; }
    void addFactory(HMODULE module, ObjectFactory* f) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Makes sure that a state exists for the module. This locks the mutex a second time on the
        // same thread, which is why it is recursive.
        state(module);
        factories_[module.value].push_back(f);
    }
    void removeFactory(HMODULE module, ObjectFactory* f) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        std::erase(factories_[module.value], f);
    }
    // Returns a copy, so callers can walk the list without holding the lock while factories come
    // and go.
    std::vector<ObjectFactory*> factories(HMODULE module) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return factories_[module.value];
    }
    // Runs InitInstance on the first attach; a repeated attach leaves its outcome alone. A module
    // without an application object counts as started.
    ModuleState& attach(HMODULE module) {
        ModuleState& s = state(module);
        if (!s.attached_) {
            s.attached_ = true;
            s.started_ = s.app_ == nullptr || s.app_->InitInstance() != FALSE;
        }
        return s;
    }
    // Undoes attach, so that a later attach starts the module again. ExitInstance runs only if
    // InitInstance succeeded, and a second detach does nothing.
    void detach(HMODULE module) {
        ModuleState& s = state(module);
        if (s.attached_) {
            s.attached_ = false;
            if (s.started_ && s.app_ != nullptr) s.app_->ExitInstance();
            s.started_ = false;
        }
    }
    static void count(ModuleState& s, long delta) { s.objects_ += delta; }
    static void lock(ModuleState& s, long delta) { s.locks_ += delta; }

  private:
    std::recursive_mutex mutex_;
    std::map<uint32_t, std::unique_ptr<ModuleState>> states_;
    std::map<uint32_t, std::vector<ObjectFactory*>> factories_;
};

// ---- ComObject ---------------------------------------------------------------

void ComObject::holdModule(HMODULE module) {
    // An object counts against one module at most: a second call or a null handle changes nothing,
    // and the destructor takes back exactly this one.
    if (module_ || !module) return;
    module_ = module;
    ModuleRegistry::count(ModuleRegistry::get().state(module), 1);
}

ComObject::~ComObject() {
    if (module_) ModuleRegistry::count(ModuleRegistry::get().state(module_), -1);
}

// ---- ControlModule -----------------------------------------------------------

ControlModule::ControlModule() : module_(ModuleFromAddress(this)) {
    ModuleRegistry::get().setApplication(module_, this);
}

// ExitInstance can no longer run after this, because detach finds no application in the state.
ControlModule::~ControlModule() {
    ModuleRegistry::get().setApplication(module_, nullptr);
}

BOOL ControlModule::InitInstance() {
    return TRUE;
}

int ControlModule::ExitInstance() {
    return 0;
}

// ---- ObjectFactory -----------------------------------------------------------

ObjectFactory::ObjectFactory(const CLSID& clsid, const char* progId, Create create)
    : clsid_(clsid), progId_(progId), create_(create), module_(ModuleFromAddress(this)) {
    ModuleRegistry::get().addFactory(module_, this);
}

ObjectFactory::~ObjectFactory() {
    ModuleRegistry::get().removeFactory(module_, this);
}

BOOL ObjectFactory::UpdateRegistry(BOOL registering) {
    if (!registering) return SUCCEEDED(comUnregisterClass(clsid_, progId_));
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(module_, path, sizeof path);
    // Zero means failure, and a length that fills the buffer means a path cut short; neither may
    // reach the registry.
    if (n == 0 || n >= sizeof path) return FALSE;
    return SUCCEEDED(comRegisterClass(clsid_, progId_, progId_ != nullptr ? progId_ : "", path));
}

BOOL ObjectFactory::UpdateRegistryAll(ModuleState& module, BOOL registering) {
    // Stops at the first failure; factories handled before it keep their new registration.
    for (ObjectFactory* f : ModuleRegistry::get().factories(module.instance())) {
        if (!f->UpdateRegistry(registering)) return FALSE;
    }
    return TRUE;
}

HRESULT ObjectFactory::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The factory is a static object: references only count.
ULONG ObjectFactory::AddRef() {
    return ++refs_;
}

ULONG ObjectFactory::Release() {
    return --refs_;
}

HRESULT ObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    ComObject* created = create_ != nullptr ? create_() : nullptr;
    if (created == nullptr) return E_OUTOFMEMORY;
    // The object must be counted before the caller gets it, as moduleCanUnloadNow relies on the
    // count.
    created->holdModule(module_);
    created->setClassId(clsid_);
    const HRESULT result = created->queryInterface(iid, object);
    // Drops the reference held since creation. After a successful query the caller's own reference
    // keeps the object; after a failed one this lets it go.
    created->release();
    return result;
}

HRESULT ObjectFactory::LockServer(BOOL lock) {
    ModuleRegistry::lock(ModuleRegistry::get().state(module_), lock ? 1 : -1);
    return S_OK;
}

// ---- Module entry points -----------------------------------------------------

ModuleState& attachModule(HMODULE module) {
    return ModuleRegistry::get().attach(module);
}

void detachModule(HMODULE module) {
    ModuleRegistry::get().detach(module);
}

HRESULT moduleGetClassObject(ModuleState& module, REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // A module whose InitInstance failed, or that has been detached, hands out no factories.
    if (!module.started()) return E_FAIL;
    for (ObjectFactory* f : ModuleRegistry::get().factories(module.instance())) {
        if (f->clsid() == clsid) return f->QueryInterface(iid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT moduleCanUnloadNow(ModuleState& module) {
    // One live object is enough for S_FALSE even with no lock held, and one lock is enough without
    // any object.
    return module.objects() == 0 && module.locks() <= 0 ? S_OK : S_FALSE;
}

HRESULT registerServer(ModuleState& module, const GUID& libid, BOOL registering) {
    if (!module.started()) return E_FAIL;
    if (registering) {
        // The type library goes first in both directions; if it fails, the class entries are left
        // as they were.
        if (!AfxOleRegisterTypeLib(module.instance(), libid)) return SELFREG_E_TYPELIB;
    } else if (!AfxOleUnregisterTypeLib(libid)) {
        return SELFREG_E_TYPELIB;
    }
    return ObjectFactory::UpdateRegistryAll(module, registering) ? S_OK : SELFREG_E_CLASS;
}

}  // namespace afx
