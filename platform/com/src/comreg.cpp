// Registration of control, plain and property-page classes.
#include <win/combase.h>
#include <win/comreg.h>

#include <cstdio>
#include <string>

#include "com_internal.h"
#include "regwrite.h"

namespace win {

namespace {

// Writes and removes the HKEY_CLASSES_ROOT entries through which a class is found by CLSID and by
// ProgID. The register calls check their arguments before touching the registry, then write key
// after key, carrying the first error in a LONG that makes the later writes be skipped. When a
// write fails, the class registrations go through failed, which deletes the CLSID and ProgID trees
// again, while comRegisterProgId deletes only the ProgID tree. Deleting a tree that isn't there
// counts as success, so unregistering twice does no harm.
std::string guidText(REFGUID g) {
    char text[39];
    guidToText(g, text);
    return text;
}

bool absolute(LPCSTR path) {
    // A relative path would depend on the current directory of whichever process loads the module
    // later.
    return path != nullptr && path[0] == '/';
}

// The CLSID key with its name and in-process server; the first error.
LONG writeServer(const std::string& key, LPCSTR name, LPCSTR modulePath) {
    LONG e = detail::writeClassesText(key, nullptr, name);
    if (e == ERROR_SUCCESS)
        e = detail::writeClassesText(key + "\\InprocServer32", nullptr, modulePath);
    if (e == ERROR_SUCCESS) {
        // This named value sits in the InprocServer32 key itself, next to the default value
        // holding the module path.
        e = detail::writeClassesText(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    }
    return e;
}

// Links a ProgID to its class: the key's default value is the display name, and its CLSID subkey
// holds the identifier that clsidFromProgIdA reads back.
LONG writeProgId(LPCSTR progId, REFCLSID clsid, LPCSTR name, bool insertable) {
    const std::string key = progId;
    LONG e = detail::writeClassesText(key, nullptr, name);
    if (e == ERROR_SUCCESS)
        e = detail::writeClassesText(key + "\\CLSID", nullptr, guidText(clsid).c_str());
    if (e == ERROR_SUCCESS && insertable)
        e = detail::writeClassesText(key + "\\Insertable", nullptr, nullptr);
    // A class registered as insertable before may no longer be; the old marker has to go, because
    // its mere presence is what counts. On a first registration there is nothing to delete and
    // that is no error.
    if (e == ERROR_SUCCESS && !insertable)
        e = comDeleteKeyTree(HKEY_CLASSES_ROOT, (key + "\\Insertable").c_str());
    return e;
}

// Undoes a partial registration. The result of the removal is ignored, so the caller gets
// SELFREG_E_CLASS for the write that failed.
HRESULT failed(REFCLSID clsid, LPCSTR progId) {
    comUnregisterClass(clsid, progId);
    return SELFREG_E_CLASS;
}

}  // namespace

HRESULT comRegisterControlClass(const ControlClassRegistration& reg) noexcept {
    if (reg.progId == nullptr || reg.userTypeName == nullptr || !absolute(reg.modulePath)) {
        return E_INVALIDARG;
    }
    try {
        const std::string key = detail::clsidKey(reg.clsid);
        char number[64];
        LONG e = writeServer(key, reg.userTypeName, reg.modulePath);
        if (e == ERROR_SUCCESS) e = detail::writeClassesText(key + "\\ProgID", nullptr, reg.progId);
        // A null value creates the key without setting anything; its existence marks the class as
        // a control.
        if (e == ERROR_SUCCESS) e = detail::writeClassesText(key + "\\Control", nullptr, nullptr);
        if (e == ERROR_SUCCESS) {
            e = reg.insertable
                    ? detail::writeClassesText(key + "\\Insertable", nullptr, nullptr)
                    : comDeleteKeyTree(HKEY_CLASSES_ROOT, (key + "\\Insertable").c_str());
        }
        // The default value of MiscStatus is "0", and the control's real flags go under subkey 1,
        // which stands for the content aspect.
        if (e == ERROR_SUCCESS) e = detail::writeClassesText(key + "\\MiscStatus", nullptr, "0");
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(reg.miscStatus));
        if (e == ERROR_SUCCESS)
            e = detail::writeClassesText(key + "\\MiscStatus\\1", nullptr, number);
        // Module path and resource number in one text: "/lib/a.so" with bitmap 5 gives "/lib/a.so,
        // 5".
        const std::string bitmap =
            std::string(reg.modulePath) + ", " + std::to_string(reg.toolboxBitmapId);
        if (e == ERROR_SUCCESS)
            e = detail::writeClassesText(key + "\\ToolboxBitmap32", nullptr, bitmap.c_str());
        if (e == ERROR_SUCCESS)
            e = detail::writeClassesText(key + "\\TypeLib", nullptr, guidText(reg.libid).c_str());
        // The buffer is reused; the flags in it were already written above. Major 1 and minor 2
        // give "1.2".
        std::snprintf(number, sizeof number, "%u.%u", reg.major, reg.minor);
        if (e == ERROR_SUCCESS) e = detail::writeClassesText(key + "\\Version", nullptr, number);
        // The ProgID comes last, so it doesn't point at a class whose own keys failed to be
        // written.
        if (e == ERROR_SUCCESS)
            e = writeProgId(reg.progId, reg.clsid, reg.userTypeName, reg.insertable);
        return e == ERROR_SUCCESS ? S_OK : failed(reg.clsid, reg.progId);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT comRegisterClass(REFCLSID clsid, LPCSTR progId, LPCSTR name, LPCSTR modulePath) noexcept {
    if (name == nullptr || !absolute(modulePath)) return E_INVALIDARG;
    try {
        const std::string key = detail::clsidKey(clsid);
        LONG e = writeServer(key, name, modulePath);
        // The ProgID is optional here. Without one only the CLSID tree is written, which is how
        // property pages are registered.
        if (e == ERROR_SUCCESS && progId != nullptr) {
            e = detail::writeClassesText(key + "\\ProgID", nullptr, progId);
            if (e == ERROR_SUCCESS) e = writeProgId(progId, clsid, name, false);
        }
        return e == ERROR_SUCCESS ? S_OK : failed(clsid, progId);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT comRegisterProgId(LPCSTR progId, REFCLSID clsid, LPCSTR name) noexcept {
    if (progId == nullptr || name == nullptr) return E_INVALIDARG;
    try {
        if (writeProgId(progId, clsid, name, false) == ERROR_SUCCESS) return S_OK;
        // Only the ProgID tree is removed; the class it names was not written by this call and
        // stays.
        comDeleteKeyTree(HKEY_CLASSES_ROOT, progId);
        return SELFREG_E_CLASS;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT comRegisterPropertyPageClass(REFCLSID clsid, LPCSTR name, LPCSTR modulePath) noexcept {
    return comRegisterClass(clsid, nullptr, name, modulePath);
}

HRESULT comUnregisterClass(REFCLSID clsid, LPCSTR progId) noexcept {
    try {
        LONG e = comDeleteKeyTree(HKEY_CLASSES_ROOT, detail::clsidKey(clsid).c_str());
        if (progId != nullptr && *progId != 0) {
            // The ProgID tree is deleted even if the CLSID tree failed, so as much as possible
            // goes; the first error still decides the result.
            const LONG p = comDeleteKeyTree(HKEY_CLASSES_ROOT, progId);
            if (e == ERROR_SUCCESS) e = p;
        }
        return e == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace win
