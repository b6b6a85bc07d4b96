// What the two mail controls share.
#ifndef MAPI_INTERNAL_H
#define MAPI_INTERNAL_H

#include <win/comobject.h>
#include <win/mapi.h>

#include <new>
#include <string>

namespace win::mapi {

// The composer's program name, looked up on PATH.
inline constexpr const char* composerName = "xdg-email";

// Whether an executable composer is on PATH.
bool composerPresent() noexcept;
// Sets the profiles key's "DefaultProfile" to "Default"; makes the
// installed-check key exist with one value when the composer is present and
// removes it when it is not.
void syncRegistry(bool present) noexcept;
// Starts the composer with the attachment and, when not blank, the text.
// Answers whether it started.
bool startComposer(const std::string& attachment, const std::string& text) noexcept;

// Raises run-time error number through DISP_E_EXCEPTION.
HRESULT raise(LONG number, const char* description, EXCEPINFO* info) noexcept;

// The value of a property put (DISPID_PROPERTYPUT named, or the one
// argument) converted to vt into out; the error of the conversion.
HRESULT putValue(DISPPARAMS* params, VARTYPE vt, VARIANT* out, UINT* argErr) noexcept;

// A property of a control: a put stores the value converted to its type, a
// get answers it.
HRESULT longProperty(LONG& value, WORD flags, DISPPARAMS* params, VARIANT* result, UINT* argErr);
HRESULT textProperty(std::string& value, WORD flags, DISPPARAMS* params, VARIANT* result,
                     UINT* argErr);

// IDispatch without type information, for the controls below.
template <class Derived>
class Control : public RefCounted<Derived, IDispatch> {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        IUnknown* found = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch) found = static_cast<IDispatch*>(this);
        return answerInterface(found, object);
    }
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
};

// A new control answered by interface (a built-in class's creation).
template <class T>
HRESULT createControl(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* control = new (std::nothrow) T;
    if (!control) return E_OUTOFMEMORY;
    const HRESULT hr = control->QueryInterface(iid, object);
    control->Release();
    return hr;
}

}  // namespace win::mapi

#endif
