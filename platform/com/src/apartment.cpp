// The apartment, class objects of modules and built-in classes, and freeing
// unused modules.
#include <win/comobject.h>
#include <win/error.h>
#include <win/module.h>

#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "com_internal.h"

namespace win {

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNowFn = HRESULT (*)();

// Each entry stands for one LoadLibraryA reference, which freeUnusedModules gives back when it
// drops the entry.
struct ClassModule {
    std::string path;
    HMODULE module;
    GetClassObjectFn getClassObject;
    CanUnloadNowFn canUnloadNow;  // may be null: then never unloaded
};

// The mutex guards all the other fields. The thread id means something only while inits is above
// 0, as it is not reset when the count falls to 0.
struct Apartment {
    std::mutex mutex;
    std::thread::id thread;
    unsigned inits = 0;
    std::vector<ClassModule> modules;
};

// Never deleted, so code that runs during static destruction can still use it.
Apartment& apartment() {
    static auto* a = new Apartment;
    return *a;
}

// The class object of a built-in class, made afresh for each call.
class BuiltInFactory final : public RefCounted<BuiltInFactory, IClassFactory> {
  public:
    explicit BuiltInFactory(BuiltInCreate create) : create_(create) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool known = iid == IID_IUnknown || iid == IID_IClassFactory;
        return answerInterface(known ? this : nullptr, object);
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return create_(iid, object);
    }
    // Nothing needs holding: built-in classes have no entry in the module list, so
    // freeUnusedModules never touches them.
    HRESULT LockServer(BOOL) override { return S_OK; }

  private:
    friend RefCounted;
    // Private, with the base as friend, so that the object ends through its reference count; it
    // must be made with new.
    ~BuiltInFactory() = default;
    BuiltInCreate create_;
};

bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// The module of a path, loaded once for the apartment.
HRESULT classModule(const std::string& path, GetClassObjectFn* get) {
    Apartment& a = apartment();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        for (const ClassModule& m : a.modules) {
            if (m.path == path) {
                *get = m.getClassObject;
                return S_OK;
            }
        }
    }
    // Loaded outside the lock: the module's static objects may call back.
    const HMODULE module = LoadLibraryA(path.c_str());
    // This reference must end up in a list entry or be given back, as the two early exits below do
    // with FreeLibrary.
    if (!module) return CO_E_DLLNOTFOUND;
    auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
    if (getClassObject == nullptr) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFn>(GetProcAddress(module, "DllCanUnloadNow"));
    // The list may have changed while the lock was open, so it is searched again. If loading A led
    // to a nested request for A, the inner call has added the entry; the outer one then drops its
    // own reference, leaving one entry with one reference.
    std::lock_guard<std::mutex> lock(a.mutex);
    for (const ClassModule& m : a.modules) {
        if (m.path == path) {  // loaded meanwhile through a call back
            FreeLibrary(module);
            *get = m.getClassObject;
            return S_OK;
        }
    }
    a.modules.push_back(ClassModule{path, module, getClassObject, canUnloadNow});
    *get = getClassObject;
    return S_OK;
}

}  // namespace

namespace detail {

bool inApartment() noexcept {
    Apartment& a = apartment();
    std::lock_guard<std::mutex> lock(a.mutex);
    return a.inits > 0 && a.thread == std::this_thread::get_id();
}

// Works on a copy of the list because DllCanUnloadNow is module code and must run without the
// lock: the mutex is not recursive, and a call back into this file would lock it again.
void freeUnusedModules() noexcept {
    Apartment& a = apartment();
    std::vector<ClassModule> candidates;
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        candidates = a.modules;
    }
    for (const ClassModule& m : candidates) {
        if (m.canUnloadNow == nullptr || m.canUnloadNow() != S_OK) continue;
        {
            // The entry goes before the module does, so that classModule cannot hand out a
            // function pointer into unloaded code.
            std::lock_guard<std::mutex> lock(a.mutex);
            std::erase_if(a.modules, [&](const ClassModule& c) { return c.module == m.module; });
        }
        FreeLibrary(m.module);
    }
}

}  // namespace detail

// The first successful call ties the apartment to its thread until the count is back at 0. Two
// calls there answer S_OK then S_FALSE and need two CoUninitialize calls; another thread meanwhile
// gets RPC_E_WRONG_THREAD and is not counted.
HRESULT CoInitializeEx(LPVOID, DWORD coInit) noexcept {
    if ((coInit & COINIT_APARTMENTTHREADED) == 0) return RPC_E_CHANGED_MODE;
    Apartment& a = apartment();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (a.inits == 0) {
        a.thread = std::this_thread::get_id();
        a.inits = 1;
        return S_OK;
    }
    if (a.thread != std::this_thread::get_id()) return RPC_E_WRONG_THREAD;
    ++a.inits;
    return S_FALSE;
}

HRESULT CoInitialize(LPVOID reserved) noexcept {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() noexcept {
    Apartment& a = apartment();
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        // A surplus call, or one from another thread, changes nothing.
        if (a.inits == 0 || a.thread != std::this_thread::get_id()) return;
        if (--a.inits > 0) return;
    }
    // Must stay outside the block above, since freeUnusedModules takes the same mutex. Modules
    // that are still in use stay listed and serve a later initialisation.
    detail::freeUnusedModules();
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID iid,
                         LPVOID* object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!detail::inApartment()) return CO_E_NOTINITIALIZED;
    if ((context & CLSCTX_INPROC) == 0) return CLASS_E_CLASSNOTAVAILABLE;
    // Building the key and growing the module list can throw, and an exception leaving this
    // noexcept function would end the process.
    try {
        // Built-in classes come first, so a registry entry for the same identifier is not
        // consulted.
        if (const detail::BuiltInClass* c = detail::findBuiltIn(clsid)) {
            auto* factory = new (std::nothrow) BuiltInFactory(c->create);
            if (factory == nullptr) return E_OUTOFMEMORY;
            const HRESULT result = factory->QueryInterface(iid, object);
            // Drops the creation reference; after a successful query the caller's reference keeps
            // the factory alive, otherwise it is destroyed here.
            factory->Release();
            return result;
        }
        std::string path;
        if (!detail::readClassesText(detail::clsidKey(clsid) + "\\InprocServer32", &path)) {
            return REGDB_E_CLASSNOTREG;
        }
        if (!isAbsolute(path)) return CO_E_DLLNOTFOUND;
        GetClassObjectFn get = nullptr;
        if (HRESULT loaded = classModule(path, &get); FAILED(loaded)) return loaded;
        return get(clsid, iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         LPVOID* object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Tested before the lookup, so an outer object gives this answer even for an unregistered
    // class.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IClassFactory* factory = nullptr;
    HRESULT result = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory));
    if (FAILED(result)) return result;
    result = factory->CreateInstance(nullptr, iid, object);
    factory->Release();
    // The class's own code may have left something in *object; callers see null on every failure.
    if (FAILED(result)) *object = nullptr;
    return result;
}

// Does nothing on a thread other than the apartment's, or before initialisation.
void CoFreeUnusedLibraries() noexcept {
    if (detail::inApartment()) detail::freeUnusedModules();
}

}  // namespace win
