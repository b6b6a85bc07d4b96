// The control module: its application object, class factories, resources
// (type libraries and strings) and its registration exports.
#include <afx/afxreg.h>
#include <afx/controlmodule.h>
#include <imgctl/imgctl.h>
#include <win/combase.h>
#include <win/module.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/typelib.h>

#include <string>

#include "admin/imgadmin.h"
#include "edit/imgedit.h"
#include "module/typelibs.h"
#include "thumbnail/imgthumbnail.h"

using namespace win;

namespace imgctl {

namespace {

// Static objects here give the module its strings, its type library resources, its application
// object and one class factory per control, all built when the module loads. Registering runs in
// two stages, first the type libraries and then the classes through the factories, and a failed
// stage ends the call with its own error code. Both exports need the module to be started, since
// paths and strings are looked up through its instance.
const StringResource kStrings[] = {
    {kIdsThumbnailName, "ImgThumbnail Control"},
    {kIdsAdminName, "ImgAdmin Control"},
    {kIdsEditName, "ImgEdit Control"},
};
const StringTable kStringTable(kStrings);

// Each resource number in kLibraries needs an entry here, because registerLibraries loads the
// libraries back from the module by that number.
const ResourceEntry kResources[] = {
    {"TYPELIB", kImgeditLibResource, &kImgeditTypeLib, sizeof kImgeditTypeLib},
    {"TYPELIB", kThumbnailLibResource, &kThumbnailTypeLib, sizeof kThumbnailTypeLib},
    {"TYPELIB", kAdminLibResource, &kAdminTypeLib, sizeof kAdminTypeLib},
};
const ResourceTable kResourceTable(kResources);

// The libraries registered, with their resources.
struct Library {
    const TypeLibDescription* description;
    unsigned resource;
};
const Library kLibraries[] = {
    {&kImgeditTypeLib, kImgeditLibResource},
    {&kThumbnailTypeLib, kThumbnailLibResource},
    {&kAdminTypeLib, kAdminLibResource},
};

class ImgCtlApp : public afx::ControlModule {};
ImgCtlApp theApp;

class ControlFactory : public afx::ObjectFactory {
  public:
    ControlFactory(const CLSID& clsid, const char* progId, Create create, UINT typeName, DWORD misc,
                   const GUID& libid)
        : ObjectFactory(clsid, progId, create), typeName_(typeName), misc_(misc), libid_(libid) {}
    // Unregistering needs just the class and program ids. Registering also writes the type library
    // id with version 1.0, the version the ImgThumbnail constructor passes to setTypeLib, so the
    // two must change together.
    BOOL UpdateRegistry(BOOL registering) override {
        if (!registering) return afx::AfxOleUnregisterClass(clsid(), progId());
        return afx::AfxOleRegisterControlClass(afx::thisModule().instance(), clsid(), progId(),
                                               typeName_, 1, 0, misc_, libid_, 1, 0);
    }

  private:
    UINT typeName_;
    DWORD misc_;
    GUID libid_;
};

ControlFactory theThumbnailFactory(kImgThumbnailClsid, kImgThumbnailProgId,
                                   &afx::createObject<ImgThumbnail>, kIdsThumbnailName,
                                   kControlMiscStatus, kThumbnailLibId);
ControlFactory theEditFactory(kImgEditClsid, kImgEditProgId, &afx::createObject<ImgEdit>,
                              kIdsEditName, kControlMiscStatus, kImgeditLibId);
// The status here is 0x20191 | 0x400 = 0x20591, which hides this control at run time; the two
// factories above pass 0x20191.
ControlFactory theAdminFactory(kImgAdminClsid, kImgAdminProgId, &afx::createObject<ImgAdmin>,
                               kIdsAdminName, kInvisibleMiscStatus, kAdminLibId);

bool modulePath(std::string* path) {
    char buffer[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(afx::thisModule().instance(), buffer, sizeof buffer);
    // A result as large as the buffer means the path was cut off, so it counts as failure just as
    // 0 does.
    if (n == 0 || n >= sizeof buffer) return false;
    path->assign(buffer, n);
    return true;
}

// Each library under the module's path followed by "\" and its resource.
bool registerLibraries() {
    std::string path;
    if (!modulePath(&path)) return false;
    for (const Library& l : kLibraries) {
        // For a module at C:\a\m.ocx, resource 2 gives C:\a\m.ocx\2, the form that selects one
        // type library among several in a module. The same string is registered as the library's
        // location.
        const std::string named = path + "\\" + std::to_string(l.resource);
        ITypeLib* lib = nullptr;
        if (FAILED(loadTypeLibA(named.c_str(), &lib))) return false;
        const std::u16string wide = wideFromAnsi(named);
        const HRESULT r = RegisterTypeLib(lib, reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr);
        // Released before the result is tested, so the failing return does not leak the library.
        // Libraries registered in earlier rounds stay registered.
        lib->Release();
        if (FAILED(r)) return false;
    }
    return true;
}

bool unregisterLibraries() {
    bool ok = true;
    // The call stands left of && so that it runs even after an earlier failure; one library that
    // fails does not keep the rest registered.
    for (const Library& l : kLibraries)
        ok = afx::AfxOleUnregisterTypeLib(l.description->libid) && ok;
    return ok;
}

}  // namespace

}  // namespace imgctl

extern "C" HRESULT DllRegisterServer() {
    if (!afx::thisModule().started()) return E_FAIL;
    if (!imgctl::registerLibraries()) return SELFREG_E_TYPELIB;
    return afx::ObjectFactory::UpdateRegistryAll(afx::thisModule(), TRUE) ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT DllUnregisterServer() {
    // Classes are unregistered only once every library has gone, the same order as in
    // registration.
    if (!afx::thisModule().started()) return E_FAIL;
    if (!imgctl::unregisterLibraries()) return SELFREG_E_TYPELIB;
    return afx::ObjectFactory::UpdateRegistryAll(afx::thisModule(), FALSE) ? S_OK : SELFREG_E_CLASS;
}
