// Registration calls of the framework, in the shape control modules call
// them: texts come from the module's string resources.
#ifndef AFX_AFXREG_H
#define AFX_AFXREG_H

#include <win/comtypes.h>

namespace afx {

inline constexpr win::UINT afxRegInsertable = 0x0001;
inline constexpr win::UINT afxRegApartmentThreading = 0x0002;

// A control class (<win/comreg.h> lists its keys) under the module's path:
// the user type name is string idTypeName of the module, the toolbox
// bitmap idBitmap of it. FALSE when the registry refuses.
win::BOOL AfxOleRegisterControlClass(win::HINSTANCE instance, const win::CLSID& clsid,
                                     const char* progId, win::UINT idTypeName, win::UINT idBitmap,
                                     win::UINT flags, win::DWORD miscStatus, const win::GUID& libid,
                                     win::WORD major, win::WORD minor);
// A property-page class named by string idTypeName of the module.
win::BOOL AfxOleRegisterPropertyPageClass(win::HINSTANCE instance, const win::CLSID& clsid,
                                          win::UINT idTypeName, win::UINT flags = 0);
// Removes a class and its ProgID (when given).
win::BOOL AfxOleUnregisterClass(const win::CLSID& clsid, const char* progId);
// Registers the type library of the module's "TYPELIB" resource 1 (its
// identifier must be libid); FALSE when it does not load or the registry
// refuses.
win::BOOL AfxOleRegisterTypeLib(win::HINSTANCE instance, const win::GUID& libid);
// Removes every registered version of the library; TRUE also when none is
// registered.
win::BOOL AfxOleUnregisterTypeLib(const win::GUID& libid);

}  // namespace afx

#endif
