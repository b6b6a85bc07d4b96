// Registering type libraries under HKEY_CLASSES_ROOT\TypeLib and loading the
// registered ones.
#include <win/combase.h>
#include <win/comreg.h>
#include <win/typelib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com_internal.h"
#include "regwrite.h"

namespace win {

namespace {

// Writes library registrations to the registry and turns a library id with version and locale, or
// a library name, back into a loaded library. An entry sits at TypeLib, then the id, then the
// version in hexadecimal, then a locale with a win32 key whose default text is the file path.
// Loading goes in two steps: bestVersion picks a version key, and loadRegistered tries locales
// under it and passes the stored path to loadTypeLibA. Registration builds its keys through the
// same helpers, so the layout must change on both sides together.
std::string libKey(REFGUID libid) {
    char text[39];
    guidToText(libid, text);
    return std::string("TypeLib\\") + text;
}

// Both parts are hexadecimal, matching parseVersion: major 1 with minor 10 becomes the key 1.a.
// The longest result, ffff.ffff, fits the buffer.
std::string versionText(WORD major, WORD minor) {
    char text[16];
    std::snprintf(text, sizeof text, "%x.%x", major, minor);
    return text;
}

std::string narrow(LPCOLESTR text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return ansiFromWide(text, n);
}

bool parseVersion(const char* text, WORD* major, WORD* minor) {
    unsigned a, b;
    char tail;
    // The trailing %c catches leftovers: 1.2 yields 2 conversions and passes, while 1.2x yields 3
    // and is refused.
    if (std::sscanf(text, "%x.%x%c", &a, &b, &tail) != 2 || a > 0xFFFF || b > 0xFFFF) return false;
    *major = static_cast<WORD>(a);
    *minor = static_cast<WORD>(b);
    return true;
}

// The best registered version: that major (or any, with anyMajor) and a
// minor at least `minor`, the highest.
bool bestVersion(REFGUID libid, bool anyMajor, WORD major, WORD minor, std::string* key) {
    HKEY lib;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, libKey(libid).c_str(), 0, KEY_READ, &lib) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool found = false;
    DWORD bestValue = 0;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(lib, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        WORD a, b;
        if (!parseVersion(name, &a, &b)) continue;
        // With anyMajor the minor is not checked either. Asking for 1.2 when 1.1, 1.3, 1.a and 2.0
        // are registered leaves 1.3 and 1.a, and 1.a wins.
        if (!anyMajor && (a != major || b < minor)) continue;
        // Major in the high half, so one comparison orders by major first and minor second.
        const DWORD value = (DWORD{a} << 16) | b;
        if (!found || value > bestValue) {
            found = true;
            bestValue = value;
            *key = name;
        }
    }
    RegCloseKey(lib);
    return found;
}

// Tries the exact locale, then its primary language, then the neutral 0: for 0x409 the keys are
// 409, 9 and 0. The first path found is used, and if that file fails to load no further locale is
// tried.
HRESULT loadRegistered(REFGUID libid, const std::string& version, LCID lcid, ITypeLib** lib) {
    const std::string base = libKey(libid) + "\\" + version + "\\";
    char hex[16];
    std::string path;
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(lcid));
    bool found = detail::readClassesText(base + hex + "\\win32", &path);
    if (!found) {
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(lcid & 0x3FF));
        found = detail::readClassesText(base + hex + "\\win32", &path);
    }
    if (!found) found = detail::readClassesText(base + "0\\win32", &path);
    if (!found) return TYPE_E_LIBNOTREGISTERED;
    return loadTypeLibA(path.c_str(), lib);
}

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR path, LPCOLESTR helpDir) noexcept {
    if (lib == nullptr || path == nullptr) return E_INVALIDARG;
    try {
        const std::string file = narrow(path);
        // The same leading slash that loadTypeLibA demands, so a path it would refuse for lacking
        // one is not registered.
        if (file.empty() || file[0] != '/') return E_INVALIDARG;
        std::string folder = helpDir != nullptr ? narrow(helpDir) : file.substr(0, file.rfind('/'));
        TLIBATTR* attr = nullptr;
        if (FAILED(lib->GetLibAttr(&attr))) return E_FAIL;
        const GUID libid = attr->guid;
        const std::string key =
            libKey(libid) + "\\" + versionText(attr->wMajorVerNum, attr->wMinorVerNum);
        const std::string flags = std::to_string(attr->wLibFlags);
        lib->ReleaseTLibAttr(attr);
        BSTR name = nullptr, doc = nullptr;
        lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
        const std::string title = ansiFromBstr(doc != nullptr ? doc : name);
        SysFreeString(name);
        SysFreeString(doc);

        LONG error = detail::writeClassesText(key, nullptr, title.c_str());
        // Each write runs only if the ones before it succeeded. The path goes under locale 0
        // whatever the library's own locale, which loadRegistered reaches as its last try.
        if (error == ERROR_SUCCESS)
            error = detail::writeClassesText(key + "\\0\\win32", nullptr, file.c_str());
        if (error == ERROR_SUCCESS)
            error = detail::writeClassesText(key + "\\FLAGS", nullptr, flags.c_str());
        if (error == ERROR_SUCCESS)
            error = detail::writeClassesText(key + "\\HELPDIR", nullptr, folder.c_str());
        if (error != ERROR_SUCCESS) {
            comDeleteKeyTree(HKEY_CLASSES_ROOT, key.c_str());
            return TYPE_E_REGISTRYACCESS;
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Locale and system kind are ignored: the whole version key goes, with every locale below it. The
// library key goes too once no version is left.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND) noexcept {
    try {
        const std::string lib = libKey(libid);
        const std::string key = lib + "\\" + versionText(major, minor);
        HKEY probe;
        // Opened only to tell a version that is not registered from one that could not be deleted.
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        RegCloseKey(probe);
        if (comDeleteKeyTree(HKEY_CLASSES_ROOT, key.c_str()) != ERROR_SUCCESS) {
            return TYPE_E_REGISTRYACCESS;
        }
        HKEY rest;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, lib.c_str(), 0, KEY_READ, &rest) == ERROR_SUCCESS) {
            DWORD subKeys = 0;
            RegQueryInfoKeyA(rest, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(rest);
            if (subKeys == 0 && comDeleteKeyTree(HKEY_CLASSES_ROOT, lib.c_str()) != ERROR_SUCCESS) {
                return TYPE_E_REGISTRYACCESS;
            }
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib) noexcept {
    if (lib == nullptr) return E_INVALIDARG;
    *lib = nullptr;
    try {
        std::string version;
        if (!bestVersion(libid, false, major, minor, &version)) return TYPE_E_LIBNOTREGISTERED;
        return loadRegistered(libid, version, lcid, lib);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT loadRegTypeLibByName(LPCSTR name, ITypeLib** lib) noexcept {
    if (lib == nullptr) return E_INVALIDARG;
    *lib = nullptr;
    if (name == nullptr) return TYPE_E_LIBNOTREGISTERED;
    try {
        HKEY libs;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib", 0, KEY_READ, &libs) != ERROR_SUCCESS) {
            return TYPE_E_LIBNOTREGISTERED;
        }
        std::vector<GUID> ids;
        for (DWORD i = 0;; ++i) {
            char text[256];
            DWORD size = sizeof text;
            if (RegEnumKeyExA(libs, i, text, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            GUID id;
            if (guidFromText(text, &id)) ids.push_back(id);
        }
        RegCloseKey(libs);
        for (const GUID& id : ids) {
            std::string version;
            ITypeLib* candidate = nullptr;
            // Only the highest version of each library is considered, and one that fails to load
            // is skipped so the search can go on.
            if (!bestVersion(id, true, 0, 0, &version) ||
                FAILED(loadRegistered(id, version, 0, &candidate))) {
                continue;
            }
            BSTR libName = nullptr;
            candidate->GetDocumentation(-1, &libName, nullptr, nullptr, nullptr);
            // The lengths are compared as well, so a name with an embedded zero cannot match on
            // its leading part.
            const bool same = libName != nullptr &&
                              ansiFromBstr(libName).size() == std::strlen(name) &&
                              _mbsicmp(ansiFromBstr(libName).c_str(), name) == 0;
            SysFreeString(libName);
            // The reference passes to the caller here; candidates that do not match are released
            // below.
            if (same) {
                *lib = candidate;
                return S_OK;
            }
            candidate->Release();
        }
        return TYPE_E_LIBNOTREGISTERED;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace win
