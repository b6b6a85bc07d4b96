// The desktop's mail composer: presence on PATH, the registry keys that
// announce it, its start with an argument vector, and the run-time errors of
// the controls.
#include <sys/stat.h>
#include <unistd.h>
#include <win/registry.h>
#include <win/shell.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "mapi_internal.h"

namespace win::mapi {

// Finds the mail composer, announces it in the registry, starts it, and gives the controls their
// shared error and property handling. The search walks PATH from left to right and stops at the
// first executable regular file of the composer's name. Its answer has the form syncRegistry takes
// to create or remove the installed key. The property helpers send each put through putValue, so a
// stored value changes only after its conversion has succeeded.
bool composerPresent() noexcept {
    try {
        const char* path = std::getenv("PATH");
        if (!path) return false;
        std::string_view rest(path);
        while (true) {
            const size_t colon = rest.find(':');
            std::string dir(rest.substr(0, colon));
            // An empty element, as between the colons of /usr/bin::/bin, means the current
            // directory.
            if (dir.empty()) dir = ".";
            const std::string file = dir + "/" + composerName;
            struct stat st {};
            // The file type is checked as well because a directory can pass X_OK too.
            if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(file.c_str(), X_OK) == 0)
                return true;
            if (colon == std::string_view::npos) return false;
            rest.remove_prefix(colon + 1);
        }
    } catch (...) {
        // Building the strings may throw, which must not leave a noexcept function; the composer
        // then counts as absent.
        return false;
    }
}

namespace {

// Creates the key if needed. Failures are dropped, so callers cannot tell whether the value was
// stored.
void setText(HKEY root, const char* subKey, const char* name, const char* text) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The size of a REG_SZ value includes its terminating zero.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   DWORD(std::strlen(text) + 1));
    RegCloseKey(key);
}

}  // namespace

void syncRegistry(bool present) noexcept {
    // The default profile is written whether or not a composer is present.
    setText(HKEY_CURRENT_USER, mapiProfilesKey, "DefaultProfile", "Default");
    if (!present) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, mapiInstalledKey);
        return;
    }
    setText(HKEY_LOCAL_MACHINE, mapiInstalledKey, "Composer", composerName);
}

// The argument list only borrows the strings' characters, so both must outlive the call. It holds
// two entries, or four when the text has something besides white space.
bool startComposer(const std::string& attachment, const std::string& text) noexcept {
    std::vector<LPCSTR> args;
    args.reserve(4);
    args.push_back("--attach");
    args.push_back(attachment.c_str());
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
        args.push_back("--body");
        args.push_back(text.c_str());
    }
    return StartProgram(composerName, args.data(), int(args.size()), 1) == ERROR_SUCCESS;
}

HRESULT raise(LONG number, const char* description, EXCEPINFO* info) noexcept {
    // For example, 32001 is 0x7D01 and gives 0x800A7D01.
    const HRESULT scode = HRESULT(0x800A0000u + DWORD(number));
    if (info) {
        *info = EXCEPINFO{};
        // The caller owns both strings and has to free them.
        info->bstrSource = bstrFromAnsi("MAPI");
        info->bstrDescription = bstrFromAnsi(description);
        info->scode = scode;
    }
    return DISP_E_EXCEPTION;
}

// On a wrong argument count, out is left untouched, so callers may read it only after success.
HRESULT putValue(DISPPARAMS* params, VARTYPE vt, VARIANT* out, UINT* argErr) noexcept {
    if (!params || params->cArgs != 1 || !params->rgvarg) return DISP_E_BADPARAMCOUNT;
    // VariantChangeType clears its destination first, so that must already be a valid variant.
    VariantInit(out);
    const HRESULT hr = VariantChangeType(out, &params->rgvarg[0], 0, vt);
    if (FAILED(hr) && argErr) *argErr = 0;
    return hr;
}

// Without the put flag the call is a get; a null result is accepted and still answers S_OK.
HRESULT longProperty(LONG& value, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argErr) {
    if (flags & DISPATCH_PROPERTYPUT) {
        VARIANT v;
        const HRESULT hr = putValue(params, VT_I4, &v, argErr);
        if (SUCCEEDED(hr)) value = v.lVal;
        return hr;
    }
    if (result) {
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = value;
    }
    return S_OK;
}
HRESULT textProperty(std::string& value, WORD flags, DISPPARAMS* params, VARIANT* result,
                     UINT* argErr) {
    if (flags & DISPATCH_PROPERTYPUT) {
        VARIANT v;
        const HRESULT hr = putValue(params, VT_BSTR, &v, argErr);
        if (FAILED(hr)) return hr;
        value = ansiFromBstr(v.bstrVal);
        // The text has been copied into value, so the converted BSTR is released here; the long
        // version has nothing to free.
        VariantClear(&v);
        return S_OK;
    }
    if (result) {
        VariantInit(result);
        result->vt = VT_BSTR;
        result->bstrVal = bstrFromAnsi(value);
    }
    return S_OK;
}

}  // namespace win::mapi
