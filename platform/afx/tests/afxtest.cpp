// Test support of the framework tests.
#include "afxtest.h"

#include <win/objidl.h>
#include <win/registry.h>

namespace afxtest {

using namespace win;

// Builds variants for dispatch calls and carries those calls through `IDispatch::Invoke`, and
// gives the control tests their COM apartment and registered module. The value helpers fill a
// `VARIANT`, `invoke` lays the arguments out the way a dispatch server expects them, and `get`,
// `put` and `getLong` are thin layers on it. `ControlTest` starts COM, loads and registers the
// module, and undoes the loading and COM in reverse. An object from `create` has to be released
// before `TearDown` unloads the code behind it.
VARIANT i2(short v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I2;
    x.iVal = v;
    return x;
}
VARIANT i4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT r4(float v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R4;
    x.fltVal = v;
    return x;
}
VARIANT boolean(bool v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}
VARIANT text(const char* v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = bstrFromAnsi(v);
    return x;
}
VARIANT missing() {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_ERROR;
    x.scode = DISP_E_PARAMNOTFOUND;
    return x;
}
std::string textOf(const VARIANT& v) {
    return v.vt == VT_BSTR ? ansiFromBstr(v.bstrVal) : std::string("<not a string>");
}

// Takes over the arguments: they are cleared after the call, so a string variant passed in `args`
// must not be used or freed again. `putValue` stays the caller's.
HRESULT invoke(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result,
               EXCEPINFO* excep, UINT* argErr, const VARIANT* putValue) {
    std::vector<VARIANT> reversed;
    if (putValue != nullptr) reversed.push_back(*putValue);
    // Arguments go into `rgvarg` last first, with a put's value ahead of them: index 3 and value
    // TRUE become {TRUE, 3}.
    for (size_t i = args.size(); i-- > 0;) reversed.push_back(args[i]);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(),
                      putValue != nullptr ? &named : nullptr, static_cast<UINT>(reversed.size()),
                      putValue != nullptr ? 1u : 0u};
    const HRESULT r = d->Invoke(id, IID_NULL, 0x0409, flags, &params, result, excep, argErr);
    for (VARIANT& a : args) VariantClear(&a);
    return r;
}

HRESULT get(IDispatch* d, DISPID id, VARIANT* result, EXCEPINFO* excep) {
    return invoke(d, id, DISPATCH_PROPERTYGET, {}, result, excep);
}

LONG getLong(IDispatch* d, DISPID id) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(get(d, id, &v), S_OK);
    VARIANT l;
    VariantInit(&l);
    // Converts whatever type the property has, so a `VT_I2` property can be read here too.
    VariantChangeType(&l, &v, 0, VT_I4);
    VariantClear(&v);
    return l.lVal;
}

HRESULT put(IDispatch* d, DISPID id, VARIANT value, EXCEPINFO* excep) {
    const HRESULT r = invoke(d, id, DISPATCH_PROPERTYPUT, {}, nullptr, excep, nullptr, &value);
    // `invoke` leaves the put value alone, so a string made by `text` is freed here.
    VariantClear(&value);
    return r;
}

void ControlTest::SetUp() {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    module_ = LoadLibraryA(QVTEST_MODULE_PATH);
    ASSERT_TRUE(module_);
    ASSERT_EQ(callExport("DllRegisterServer"), S_OK);
}

void ControlTest::TearDown() {
    if (module_) FreeLibrary(module_);
    CoUninitialize();
}

HRESULT ControlTest::callExport(const char* name) {
    auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, name));
    return fn != nullptr ? fn() : E_FAIL;
}

IDispatch* ControlTest::create() {
    CLSID clsid;
    if (FAILED(clsidFromProgIdA(qvtestctrl::kProgId, &clsid))) return nullptr;
    IDispatch* d = nullptr;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                     reinterpret_cast<void**>(&d));
    IPersistStreamInit* persist = nullptr;
    if (d != nullptr &&
        SUCCEEDED(d->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
        // A control made without stored state has to be told so before it is used. The reference
        // returned below is the caller's to release.
        persist->InitNew();
        persist->Release();
    }
    return d;
}

}  // namespace afxtest
