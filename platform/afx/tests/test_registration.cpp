// The registration cycle of a control module, creation through it, and the
// counts behind unloading.
#include <sys/stat.h>
#include <unistd.h>
#include <win/comreg.h>
#include <win/registry.h>
#include <win/registry_testing.h>
#include <win/typelib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "afxtest.h"

namespace {

using namespace win;
using namespace afxtest;

// Checks what a control module writes into the registry, that COM can create the control from
// those entries, and when the module may be unloaded. The base fixture leaves the module
// registered, so tests that need an empty registry unregister it first. Small helpers read
// HKEY_CLASSES_ROOT: one returns the whole store file as text, after closing the stores, for
// comparing two states; the others build key paths and fetch single values. The last test frees
// the fixture's own module handle, so nothing may call into the module after it.
std::string dump(const qvtest::TempRegistryRoot& registry) {
    regCloseStores();
    std::ifstream in(registry.file(HKEY_CLASSES_ROOT));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string classesText(const std::string& path, const char* value = nullptr) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return "<none>";
    }
    // A value that does not fit these 512 bytes makes the query fail and is reported as "<no
    // value>".
    char data[512];
    DWORD size = sizeof data, type = 0;
    const LONG r =
        RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? std::string(data) : "<no value>";
}

std::string clsidPath(const CLSID& clsid) {
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters; the last place is for the
    // terminating zero.
    char text[39];
    guidToText(clsid, text);
    return std::string("CLSID\\") + text;
}

std::string libPath() {
    char text[39];
    guidToText(qvtestctrl::kLibId, text);
    return std::string("TypeLib\\") + text;
}

using Registration = ControlTest;

// Looks at the entries the fixture's registration left behind, then registers once more. Control
// is a bare marker key, hence "<no value>", while Insertable must not exist at all.
TEST_F(Registration, WritesTheClassProgIdAndTypeLibraryKeysOnce) {
    const std::string key = clsidPath(qvtestctrl::kClsid);
    EXPECT_EQ(classesText(key), "QVTest Control");
    EXPECT_EQ(classesText(key + "\\InprocServer32"), QVTEST_MODULE_PATH);
    EXPECT_EQ(classesText(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(classesText(key + "\\ProgID"), qvtestctrl::kProgId);
    EXPECT_EQ(classesText(key + "\\Control"), "<no value>");
    EXPECT_EQ(classesText(key + "\\Insertable"), "<none>");
    // The registry holds this number as decimal text, "131473".
    EXPECT_EQ(classesText(key + "\\MiscStatus\\1"), std::to_string(0x20191));
    EXPECT_EQ(classesText(key + "\\ToolboxBitmap32"), std::string(QVTEST_MODULE_PATH) + ", 101");
    char lib[39];
    guidToText(qvtestctrl::kLibId, lib);
    EXPECT_EQ(classesText(key + "\\TypeLib"), lib);
    EXPECT_EQ(classesText(key + "\\Version"), "1.0");
    char clsid[39];
    guidToText(qvtestctrl::kClsid, clsid);
    EXPECT_EQ(classesText(std::string(qvtestctrl::kProgId) + "\\CLSID"), clsid);
    EXPECT_EQ(classesText(libPath() + "\\1.0"), "QVTest OLE Custom Control module");
    EXPECT_EQ(classesText(libPath() + "\\1.0\\0\\win32"), QVTEST_MODULE_PATH);
    EXPECT_EQ(classesText(libPath() + "\\1.0\\FLAGS"), "2");

    const std::string once = dump(registry_);
    ASSERT_EQ(callExport("DllRegisterServer"), S_OK);
    // Comparing the whole file also catches doubled or additional keys that the single reads above
    // would miss.
    EXPECT_EQ(dump(registry_), once);
}

TEST_F(Registration, CreatesThroughTheProgIdAndLoadsTheModuleByItsPath) {
    CLSID clsid;
    ASSERT_EQ(clsidFromProgIdA("QVTest.Ctrl.1", &clsid), S_OK);
    EXPECT_EQ(clsid, qvtestctrl::kClsid);
    IDispatch* d = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&d)),
              S_OK);
    ASSERT_NE(d, nullptr);
    // Asked through the fixture's module handle, while COM loaded the module by its registered
    // path. A count of 1 shows that both came to the same loaded module.
    auto initCount = reinterpret_cast<qvtestctrl::CountFn>(
        GetProcAddress(module_, qvtestctrl::kInitCountExport));
    EXPECT_EQ(initCount(), 1);  // the module started once
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"QVTest.Ctrl.1");
    // The string was allocated for the caller, who frees it with the COM allocator.
    CoTaskMemFree(progId);
    d->Release();
}

// After unregistering, each way to the control must fail with its own error: by class id, by
// ProgID and through the type library.
TEST_F(Registration, UnregisteringRemovesEverythingAndCreationThenFails) {
    ASSERT_EQ(callExport("DllUnregisterServer"), S_OK);
    EXPECT_EQ(classesText(clsidPath(qvtestctrl::kClsid)), "<none>");
    EXPECT_EQ(classesText(qvtestctrl::kProgId), "<none>");
    EXPECT_EQ(classesText(libPath()), "<none>");
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(qvtestctrl::kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    CLSID clsid;
    EXPECT_EQ(clsidFromProgIdA(qvtestctrl::kProgId, &clsid), CO_E_CLASSSTRING);
    ITypeLib* lib = nullptr;
    EXPECT_EQ(LoadRegTypeLib(qvtestctrl::kLibId, 1, 0, 0x0409, &lib), TYPE_E_LIBNOTREGISTERED);
    // Unregistering again finds nothing to remove and is no failure.
    EXPECT_EQ(callExport("DllUnregisterServer"), S_OK);
}

TEST_F(Registration, AStoreThatCannotBeWrittenRefusesTheTypeLibraryAndRegistersNoClass) {
    // The fixture's registration has to go first; otherwise the keys found missing at the end
    // would still be there from before.
    ASSERT_EQ(callExport("DllUnregisterServer"), S_OK);
    const std::string folder = registry_.folder();
    // Read-only for a user; a root user passes permissions, so the store's
    // folder is swapped for a file meanwhile.
    const bool root = geteuid() == 0;
    const std::string aside = folder + ".aside";
    if (root) {
        // The stores are closed before the folder moves, so that registering has to open them
        // again and meets the changed path.
        regCloseStores();
        ASSERT_EQ(std::rename(folder.c_str(), aside.c_str()), 0);
        // With a plain file under the folder's name, no path below it can be opened, not even by
        // root.
        std::ofstream(folder).put('x');
    } else {
        // The owner may still read and enter the folder but can create nothing in it.
        ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    }
    // The error names the type library, and no class key may be left either, so a failed
    // registration does not end half done.
    EXPECT_EQ(callExport("DllRegisterServer"), SELFREG_E_TYPELIB);
    if (root) {
        regCloseStores();
        std::remove(folder.c_str());
        ASSERT_EQ(std::rename(aside.c_str(), folder.c_str()), 0);
    } else {
        chmod(folder.c_str(), 0700);
    }
    registry_.restart();
    EXPECT_EQ(classesText(clsidPath(qvtestctrl::kClsid)), "<none>");
    EXPECT_EQ(classesText(libPath()), "<none>");
}

TEST_F(Registration, ARelativeServerPathIsRefused) {
    // Writes the class entry straight into the store, with a bare file name as server path. The
    // class is thus found, and the error must be about the module, not about a missing
    // registration.
    ASSERT_EQ(registry_.seed(HKEY_CLASSES_ROOT,
                             "[CLSID\\{0BCDF346-B0DD-450D-948C-62E8C70FB084}\\InprocServer32]\n"
                             "\"\"=sz:\"libqvtestctrl.so\"\n"),
              ERROR_SUCCESS);
    CLSID clsid;
    ASSERT_TRUE(guidFromText("{0BCDF346-B0DD-450D-948C-62E8C70FB084}", &clsid));
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              CO_E_DLLNOTFOUND);
}

// Follows DllCanUnloadNow through the life of an object and a server lock, then lets COM unload
// the module.
TEST_F(Registration, CountsKeepTheModuleUntilItsLastObjectAndLockGo) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(qvtestctrl::kClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllCanUnloadNow"));
    auto initCount = reinterpret_cast<qvtestctrl::CountFn>(
        GetProcAddress(module_, qvtestctrl::kInitCountExport));
    // The factory is still held here, yet the module may go: a reference to the factory does not
    // count, while objects and LockServer do.
    EXPECT_EQ(canUnload(), S_OK);
    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);

    // Starts as a non-null pointer, so that the null found afterwards proves that the failed query
    // cleared it.
    IUnknown* nothing = reinterpret_cast<IUnknown*>(1);
    const IID unknownIid = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_EQ(object->QueryInterface(unknownIid, reinterpret_cast<void**>(&nothing)),
              E_NOINTERFACE);
    EXPECT_EQ(nothing, nullptr);

    object->Release();  // the last reference deletes the control
    EXPECT_EQ(canUnload(), S_OK);
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnload(), S_FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(canUnload(), S_OK);
    // The factory's code lives in the module, so it must be released before the module is
    // unloaded.
    factory->Release();

    // Once nothing holds it, CoFreeUnusedLibraries unloads it.
    FreeLibrary(module_);
    // The handle has just been given up, so the fixture must not keep it.
    module_ = HMODULE();
    // The module is still loaded although the fixture has freed it, as COM has a hold on it of its
    // own. From here on initCount serves as an address to look up and must not be called.
    EXPECT_TRUE(ModuleFromAddress(reinterpret_cast<const void*>(initCount)));
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleFromAddress(reinterpret_cast<const void*>(initCount)));
}

}  // namespace
