// Registration of classes under HKEY_CLASSES_ROOT, for the DllRegisterServer
// and DllUnregisterServer of modules. Registering writes every value again
// (a second registration leaves the same keys); unregistering deletes the
// class's subtrees whole. Both commit before they answer.
//
// A control class:
//   CLSID\{clsid}              = user type name
//     InprocServer32           = the module's absolute path
//       ThreadingModel         = "Apartment"
//     ProgID                   = progId
//     Control, Insertable      (empty keys; Insertable only when asked)
//     MiscStatus               = "0"
//       1                      = misc status in decimal
//     ToolboxBitmap32          = "<path>, <bitmap id>"
//     TypeLib                  = {libid}
//     Version                  = "<major>.<minor>"
//   <progId>                   = user type name
//     CLSID                    = {clsid}
//     Insertable               (only when asked)
// A property page: CLSID\{clsid} = name, with InprocServer32 as above.
#ifndef WIN_COMREG_H
#define WIN_COMREG_H

#include <win/comtypes.h>

namespace win {

struct ControlClassRegistration {
    CLSID clsid;
    LPCSTR progId;
    LPCSTR userTypeName;
    LPCSTR modulePath;  // absolute
    WORD toolboxBitmapId;
    BOOL insertable;
    DWORD miscStatus;
    GUID libid;
    WORD major;
    WORD minor;
};

// S_OK, E_INVALIDARG for a missing text or a path that is not absolute,
// SELFREG_E_CLASS when the registry refuses (what was written of the class
// is removed again).
HRESULT comRegisterControlClass(const ControlClassRegistration& reg) noexcept;
// A plain class: CLSID\{clsid} = name with InprocServer32 and, when progId
// is given, the ProgID keys both ways.
HRESULT comRegisterClass(REFCLSID clsid, LPCSTR progId, LPCSTR name, LPCSTR modulePath) noexcept;
// A ProgID key alone: <progId> = name, CLSID = {clsid}.
HRESULT comRegisterProgId(LPCSTR progId, REFCLSID clsid, LPCSTR name) noexcept;
// A property-page class: CLSID\{clsid} = name, InprocServer32.
HRESULT comRegisterPropertyPageClass(REFCLSID clsid, LPCSTR name, LPCSTR modulePath) noexcept;
// Deletes CLSID\{clsid} and, when given, the ProgID's key. Keys already gone
// are no failure; SELFREG_E_CLASS when the registry refuses.
HRESULT comUnregisterClass(REFCLSID clsid, LPCSTR progId) noexcept;

// Deletes a key and everything below it; ERROR_SUCCESS also when the key
// does not exist.
LONG comDeleteKeyTree(HKEY root, LPCSTR path) noexcept;

}  // namespace win

#endif
