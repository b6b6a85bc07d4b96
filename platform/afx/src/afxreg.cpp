// The framework's registration calls over the component layer's.
#include <afx/afxreg.h>
#include <win/combase.h>
#include <win/comreg.h>
#include <win/module.h>
#include <win/registry.h>
#include <win/strings.h>
#include <win/typelib.h>

#include <string>

namespace afx {

using namespace win;

namespace {

// A truncated path makes GetModuleFileNameA return the buffer size, so n >= sizeof buffer counts
// as failure rather than as a shortened path. On failure *path is left untouched.
bool modulePath(HINSTANCE instance, std::string* path) {
    char buffer[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(instance, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return false;
    path->assign(buffer, n);
    return true;
}

// A missing resource gives an empty string, not an error, and text beyond 511 characters is cut.
std::string moduleString(HINSTANCE instance, UINT id) {
    char buffer[512];
    const int n = LoadStringA(instance, id, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

BOOL AfxOleRegisterControlClass(HINSTANCE instance, const CLSID& clsid, const char* progId,
                                UINT idTypeName, UINT idBitmap, UINT flags, DWORD miscStatus,
                                const GUID& libid, WORD major, WORD minor) {
    std::string path;
    if (!modulePath(instance, &path)) return FALSE;
    const std::string name = moduleString(instance, idTypeName);
    // The registration borrows its strings: name and path are locals that must stay alive until
    // the call below returns. Of flags, only afxRegInsertable is looked at.
    ControlClassRegistration reg{clsid,
                                 progId,
                                 name.c_str(),
                                 path.c_str(),
                                 static_cast<WORD>(idBitmap),
                                 (flags & afxRegInsertable) != 0,
                                 miscStatus,
                                 libid,
                                 major,
                                 minor};
    return SUCCEEDED(comRegisterControlClass(reg));
}

BOOL AfxOleRegisterPropertyPageClass(HINSTANCE instance, const CLSID& clsid, UINT idTypeName,
                                     UINT) {
    std::string path;
    if (!modulePath(instance, &path)) return FALSE;
    // The temporary string lives until the end of the full expression, so its c_str() stays valid
    // during the call.
    return SUCCEEDED(comRegisterPropertyPageClass(clsid, moduleString(instance, idTypeName).c_str(),
                                                  path.c_str()));
}

BOOL AfxOleUnregisterClass(const CLSID& clsid, const char* progId) {
    return SUCCEEDED(comUnregisterClass(clsid, progId));
}

BOOL AfxOleRegisterTypeLib(HINSTANCE instance, const GUID& libid) {
    std::string path;
    if (!modulePath(instance, &path)) return FALSE;
    ITypeLib* lib = nullptr;
    if (FAILED(loadTypeLibA(path.c_str(), &lib))) return FALSE;
    TLIBATTR* attr = nullptr;
    // The module's own library must carry the libid the caller named; otherwise a different
    // library would be registered. The comparison has to come before ReleaseTLibAttr, which ends
    // the life of attr.
    bool ok = SUCCEEDED(lib->GetLibAttr(&attr)) && attr->guid == libid;
    if (attr != nullptr) lib->ReleaseTLibAttr(attr);
    if (ok) {
        const std::u16string wide = wideFromAnsi(path);
        ok = SUCCEEDED(RegisterTypeLib(lib, reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr));
    }
    lib->Release();
    return ok;
}

BOOL AfxOleUnregisterTypeLib(const GUID& libid) {
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters, plus the final NUL.
    char text[39];
    guidToText(libid, text);
    // Versions are subkeys of the libid's key, so deleting the tree removes them all, not just
    // one.
    return comDeleteKeyTree(HKEY_CLASSES_ROOT, (std::string("TypeLib\\") + text).c_str()) ==
           ERROR_SUCCESS;
}

}  // namespace afx
