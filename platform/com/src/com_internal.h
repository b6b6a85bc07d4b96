// State shared by the sources of the component layer.
#ifndef WIN_COM_INTERNAL_H
#define WIN_COM_INTERNAL_H

#include <win/combase.h>
#include <win/registry.h>

#include <string>

namespace win::detail {

// TRUE when the calling thread is inside the apartment.
bool inApartment() noexcept;
// Frees the unused class modules; with `all` every module whose
// DllCanUnloadNow answers S_OK (the apartment's end) — the same rule.
void freeUnusedModules() noexcept;

// The built-in class of a class identifier or ProgID (letter case aside).
struct BuiltInClass {
    CLSID clsid;
    std::string progId;
    BuiltInCreate create;
};
const BuiltInClass* findBuiltIn(REFCLSID clsid) noexcept;
const BuiltInClass* findBuiltIn(const std::string& progId) noexcept;

// The default value of a key below HKEY_CLASSES_ROOT as text; false when the
// key or value is missing.
bool readClassesText(const std::string& path, std::string* text, LPCSTR valueName = nullptr);
// "CLSID\{...}".
std::string clsidKey(REFCLSID clsid);

}  // namespace win::detail

#endif
