// The module side of a component module built on the framework: its
// application object, its class factories and the object and lock counts
// behind DllCanUnloadNow.
//
// A module links the object library platform_afx_module, which provides
// its DllGetClassObject and DllCanUnloadNow and afx::thisModule(); its own
// DllRegisterServer and DllUnregisterServer go through afx::thisModule():
//
//   class MyApp : public afx::ControlModule { BOOL InitInstance() override; };
//   MyApp theApp;
//   class MyFactory : public afx::ObjectFactory { ... UpdateRegistry ... };
//   MyFactory theFactory;
//   extern "C" HRESULT DllRegisterServer() {
//       return afx::registerServer(afx::thisModule(), kLibId, TRUE);
//   }
#ifndef AFX_CONTROLMODULE_H
#define AFX_CONTROLMODULE_H

#include <win/comtypes.h>

#include <atomic>
#include <new>

namespace afx {

class ModuleState;

// The base of the framework's objects: a reference count (the last Release
// deletes the object) and, while the object lives, one object of its module
// counted against DllCanUnloadNow.
class ComObject {
  public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    win::ULONG addRef() { return ++refs_; }
    win::ULONG release() {
        const win::ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Counts the object against the module's unloading (once; the count
    // drops with the object). Called by the factory that made it.
    void holdModule(win::HMODULE module);
    win::HMODULE module() const { return module_; }
    // The class the object was made as (GUID_NULL when no factory made it).
    void setClassId(const win::CLSID& clsid) { clsid_ = clsid; }
    const win::CLSID& classId() const { return clsid_; }
    // The interface of that identifier, with a reference added.
    virtual win::HRESULT queryInterface(win::REFIID iid, void** object) = 0;

  protected:
    ComObject() = default;
    virtual ~ComObject();

  private:
    std::atomic<win::ULONG> refs_{1};
    win::HMODULE module_;
    win::CLSID clsid_{};
};

// The module's application object (one static object per module, at most):
// InitInstance runs before the module's first export answers, ExitInstance
// when the module unloads.
class ControlModule {
  public:
    ControlModule();
    virtual ~ControlModule();
    ControlModule(const ControlModule&) = delete;
    ControlModule& operator=(const ControlModule&) = delete;

    // FALSE makes every export of the module fail.
    virtual win::BOOL InitInstance();
    virtual int ExitInstance();
    // The module's handle: the handle of every resource load of its controls.
    win::HINSTANCE instance() const { return module_; }

  private:
    win::HMODULE module_;
};

// One per creatable class of a module (a static object). Creation makes a
// new object through `create` (one reference held, null when memory runs
// out); the factory is the class's IClassFactory.
class ObjectFactory : public win::IClassFactory {
  public:
    using Create = ComObject* (*)();
    ObjectFactory(const win::CLSID& clsid, const char* progId, Create create);
    virtual ~ObjectFactory();
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    const win::CLSID& clsid() const { return clsid_; }
    const char* progId() const { return progId_; }
    win::HMODULE module() const { return module_; }

    // Registers (TRUE) or unregisters (FALSE) the class. The default
    // registers a plain class with its ProgID under the module's path.
    virtual win::BOOL UpdateRegistry(win::BOOL registering);
    // UpdateRegistry of every factory of the module; FALSE at the first
    // that fails.
    static win::BOOL UpdateRegistryAll(ModuleState& module, win::BOOL registering);

    win::HRESULT QueryInterface(win::REFIID iid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;
    win::HRESULT CreateInstance(win::IUnknown* outer, win::REFIID iid, void** object) override;
    win::HRESULT LockServer(win::BOOL lock) override;

  private:
    win::CLSID clsid_;
    const char* progId_;
    Create create_;
    win::HMODULE module_;
    std::atomic<win::ULONG> refs_{0};
};

// A new T for a factory.
template <class T>
ComObject* createObject() {
    return new (std::nothrow) T();
}

// What the framework keeps of a module: its application object, factories,
// and the counts of live objects and server locks.
class ModuleState {
  public:
    explicit ModuleState(win::HMODULE module) : module_(module) {}
    win::HINSTANCE instance() const { return module_; }
    ControlModule* application() const { return app_; }
    // Whether the module's start-up succeeded (after attach).
    bool started() const { return started_; }
    long objects() const { return objects_; }
    long locks() const { return locks_; }

  private:
    friend class ModuleRegistry;
    win::HMODULE module_;
    ControlModule* app_ = nullptr;
    bool attached_ = false;
    bool started_ = false;
    std::atomic<long> objects_{0};
    std::atomic<long> locks_{0};
};

// Runs the module's InitInstance once (answering the module's state) and, at
// detach, its ExitInstance. Used by platform_afx_module.
ModuleState& attachModule(win::HMODULE module);
void detachModule(win::HMODULE module);

// The module of the calling code, attached. Each module has its own copy
// (platform_afx_module).
[[gnu::visibility("hidden")]] ModuleState& thisModule();

// The exports' work for a module.
win::HRESULT moduleGetClassObject(ModuleState& module, win::REFCLSID clsid, win::REFIID iid,
                                  void** object);
// S_OK when no object of the module lives and no lock is held, else S_FALSE.
win::HRESULT moduleCanUnloadNow(ModuleState& module);
// DllRegisterServer (TRUE) or DllUnregisterServer (FALSE) of a control
// module: the type library first (registered from the module's "TYPELIB"
// resource 1; SELFREG_E_TYPELIB when that fails, before any class), then
// every factory (SELFREG_E_CLASS). Unregistering a library that is not
// registered is no failure.
win::HRESULT registerServer(ModuleState& module, const win::GUID& libid, win::BOOL registering);

}  // namespace afx

#endif
