// Hosted components: the site window of a form's control, its events, and
// late-bound calls by dispatch number.
#include <forms/form.h>
#include <forms/hosted.h>
#include <win/controls.h>
#include <win/geometry.h>
#include <win/window.h>

#include <vector>

namespace win::forms {

// ---- Variant ----

Variant::Variant(long value) noexcept {
    VariantInit(&v_);
    v_.vt = VT_I4;
    v_.lVal = LONG(value);
}

Variant::Variant(short value) noexcept {
    VariantInit(&v_);
    v_.vt = VT_I2;
    v_.iVal = value;
}

Variant::Variant(bool value) noexcept {
    VariantInit(&v_);
    v_.vt = VT_BOOL;
    // A VT_BOOL holds VARIANT_TRUE, which is -1, and not the 1 of a C++ true.
    v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(float value) noexcept {
    VariantInit(&v_);
    v_.vt = VT_R4;
    v_.fltVal = value;
}

Variant::Variant(double value) noexcept {
    VariantInit(&v_);
    v_.vt = VT_R8;
    v_.dblVal = value;
}

// Null is taken as an empty string. A BSTR that can't be allocated raises error 7.
Variant::Variant(const char* value) {
    VariantInit(&v_);
    v_.vt = VT_BSTR;
    v_.bstrVal = bstrFromAnsi(value ? value : "");
    if (!v_.bstrVal) RaiseError(7);
}

// Holds its own reference, which VariantClear releases in the destructor. A null object is kept as
// a null VT_DISPATCH.
Variant::Variant(IDispatch* object) noexcept {
    VariantInit(&v_);
    v_.vt = VT_DISPATCH;
    v_.pdispVal = object;
    if (object) object->AddRef();
}

// VariantCopy duplicates a string and adds a reference to an object, so the source stays the
// caller's to clear.
Variant::Variant(const VARIANT& value) {
    VariantInit(&v_);
    if (FAILED(VariantCopy(&v_, &value))) RaiseError(vbErrTypeMismatch);
}

// The parameter is already a copy: the swap can't fail, self-assignment works, and the old value
// is freed when `other` is destroyed.
Variant& Variant::operator=(Variant other) noexcept {
    std::swap(v_, other.v_);
    return *this;
}

Variant::~Variant() {
    VariantClear(&v_);
}

// The Automation convention for an optional argument left out: an error value with
// DISP_E_PARAMNOTFOUND.
Variant Variant::Missing() noexcept {
    Variant v;
    v.v_.vt = VT_ERROR;
    v.v_.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

// For use as an out parameter: the old value is cleared first so it doesn't leak, and this Variant
// owns what is written.
VARIANT* Variant::put() noexcept {
    VariantClear(&v_);
    return &v_;
}

namespace {

// Converts into a new VARIANT and leaves the source alone. The caller owns the result: ToString
// has to clear its BSTR, while numbers and booleans need no clearing. VARIANT_ALPHABOOL makes a
// boolean read "True" or "False" as a string instead of a number.
VARIANT coerced(const VARIANT& v, VARTYPE vt) {
    VARIANT out;
    VariantInit(&out);
    if (FAILED(VariantChangeType(&out, &v, VARIANT_ALPHABOOL, vt))) RaiseError(vbErrTypeMismatch);
    return out;
}

}  // namespace

long Variant::ToLong() const {
    return coerced(v_, VT_I4).lVal;
}

double Variant::ToDouble() const {
    return coerced(v_, VT_R8).dblVal;
}

bool Variant::ToBool() const {
    return coerced(v_, VT_BOOL).boolVal != VARIANT_FALSE;
}

std::string Variant::ToString() const {
    VARIANT s = coerced(v_, VT_BSTR);
    std::string out = ansiFromBstr(s.bstrVal);
    VariantClear(&s);
    return out;
}

// ---- errors ----

Error DispatchError(HRESULT hr, const EXCEPINFO* e) {
    // What the object reported about itself goes before the general code: first a Basic error
    // number in scode, then wCode, then any other scode.
    if (hr == DISP_E_EXCEPTION && e) {
        const EXCEPINFO& info = *e;
        const std::string description =
            info.bstrDescription ? ansiFromBstr(info.bstrDescription) : "";
        const std::string source = info.bstrSource ? ansiFromBstr(info.bstrSource) : "";
        const uint32_t scode = uint32_t(info.scode);
        // The low word of 0x800Axxxx is a Basic error number: 0x800A0009 becomes error 9, with the
        // object's own text and source.
        if ((scode & 0xFFFF0000u) == 0x800A0000u)
            return Error(long(scode & 0xFFFF), description, source);
        if (info.wCode != 0) return Error(long(info.wCode), description, source);
        // Replaces DISP_E_EXCEPTION, so that without a description the switch below can still find
        // a specific error: an scode of E_INVALIDARG ends as vbErrInvalidCall.
        if (scode != 0) hr = HRESULT(scode);
        if (!description.empty()) return Error(long(hr), description, source);
    }
    const uint32_t code = uint32_t(hr);
    // The same form can also come straight from Invoke, or from an scode passed on above.
    if ((code & 0xFFFF0000u) == 0x800A0000u) return Error(long(code & 0xFFFF));
    switch (code) {
        case uint32_t(DISP_E_MEMBERNOTFOUND):
        case uint32_t(DISP_E_UNKNOWNNAME):
            return Error(vbErrNoSuchMember, "Object doesn't support this property or method");
        case uint32_t(DISP_E_TYPEMISMATCH):
            return Error(vbErrTypeMismatch);
        case uint32_t(DISP_E_OVERFLOW):
            return Error(vbErrOverflow);
        case uint32_t(DISP_E_BADINDEX):
            return Error(vbErrSubscript);
        case uint32_t(DISP_E_PARAMNOTOPTIONAL):
            return Error(449, "Argument not optional");
        case uint32_t(DISP_E_BADPARAMCOUNT):
            return Error(450, "Wrong number of arguments or invalid property assignment");
        case uint32_t(DISP_E_PARAMNOTFOUND):
            return Error(448, "Named argument not found");
        case uint32_t(E_OUTOFMEMORY):
            return Error(7, "Out of memory");
        case uint32_t(E_INVALIDARG):
            return Error(vbErrInvalidCall);
        default:
            return Error(long(hr), "Automation error");
    }
}

// ---- calls ----

Variant CallByDispId(IDispatch* object, DISPID id, int kind, std::span<const Variant> args) {
    if (!object) RaiseError(vbErrObjectNotSet);
    WORD flags = 0;
    switch (kind) {
        case vbMethod:
            // Basic writes a method call and the reading of a property with arguments alike, so
            // both are allowed and the object picks.
            flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
            break;
        case vbGet:
            flags = DISPATCH_PROPERTYGET;
            break;
        case vbLet:
            flags = DISPATCH_PROPERTYPUT;
            break;
        case vbSet:
            flags = DISPATCH_PROPERTYPUTREF;
            break;
        default:
            RaiseError(vbErrInvalidCall);
    }
    const bool put = kind == vbLet || kind == vbSet;
    // An assignment needs at least its new value, which is the last argument.
    if (put && args.empty())
        RaiseError(450, "Wrong number of arguments or invalid property assignment");
    // Last argument first; shallow copies, the Variants keep ownership.
    std::vector<VARIANTARG> list;
    list.reserve(args.size());
    for (auto it = args.rbegin(); it != args.rend(); ++it) list.push_back(it->get());
    // The new value must carry the name DISPID_PROPERTYPUT. Named arguments come first in the
    // list, and the reversal has put it there: args {3, "x"} become {"x", 3}, where "x" is the
    // value and 3 an index.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{list.data(), put ? &named : nullptr, UINT(list.size()), put ? 1u : 0u};
    Variant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    const HRESULT hr = object->Invoke(id, IID_NULL, 0x0409, flags, &params,
                                      put ? nullptr : result.put(), &excep, &argErr);
    // An object may put off filling in its error texts; they must be there before DispatchError
    // reads them.
    if (hr == DISP_E_EXCEPTION && excep.pfnDeferredFillIn) {
        excep.pfnDeferredFillIn(&excep);
        excep.pfnDeferredFillIn = nullptr;
    }
    if (FAILED(hr)) {
        // DispatchError copies the texts, so the strings, which the caller of Invoke owns, can be
        // freed before the throw. Err gets the same error that is thrown.
        Error error = DispatchError(hr, &excep);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        Err.Set(error);
        throw error;
    }
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return result;
}

// The span points into the caller's brace list, whose Variants live until the call returns.
Variant CallByDispId(IDispatch* object, DISPID id, int kind, std::initializer_list<Variant> args) {
    return CallByDispId(object, id, kind, std::span<const Variant>(args.begin(), args.size()));
}

// Before the control's Create has succeeded, Object() is null and the call raises
// vbErrObjectNotSet.
Variant CallByDispId(const HostedControl& control, DISPID id, int kind,
                     std::initializer_list<Variant> args) {
    return CallByDispId(control.Object(), id, kind,
                        std::span<const Variant>(args.begin(), args.size()));
}

// ---- the site window ----

namespace {

constexpr char kSiteClass[] = "FormsComponentSite";

LRESULT siteProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registers the class on the first call only. The outcome is kept, so after a failure later calls
// return null without trying again.
const char* siteClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &siteProc;
        wc.lpszClassName = kSiteClass;
        return RegisterClassA(&wc) != 0;
    }();
    return registered ? kSiteClass : nullptr;
}

}  // namespace

// Makes just the empty site window, sized from the control's twips; the component comes with
// Create. WS_CLIPCHILDREN keeps the site's painting off the component's window.
HostedControl::HostedControl(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    const HWND hwnd = CreateWindowExA(0, siteClass(), "", WS_CHILD | WS_CLIPCHILDREN, 0, 0,
                                      TwipsToPixelsX(Width()), TwipsToPixelsY(Height()),
                                      ParentWindow(), HMENU(ControlId()), HINSTANCE(), nullptr);
    if (!hwnd) RaiseError(vbErrCantCreateObject, "ActiveX component can't create object");
    AttachWindow(hwnd);
}

// Runs before the members and the Control base are destroyed, so an event raised during Destroy
// still finds ControlEvent whole.
HostedControl::~HostedControl() {
    if (site_) site_->Destroy();
}

IDispatch* HostedControl::Object() const noexcept {
    return site_ ? site_->dispatch() : nullptr;
}

HWND HostedControl::ControlWindow() const noexcept {
    return site_ ? site_->window() : HWND{};
}

// The site is stored only once the component exists, so a failed Create leaves the control empty
// and may be repeated. A control that already has a component raises vbErrAlreadyLoaded.
void HostedControl::Create(const std::string& className) {
    if (site_) RaiseError(vbErrAlreadyLoaded);
    auto site = std::make_unique<afx::ControlSite>();
    RECT client{};
    GetClientRect(hWnd(), &client);
    const HRESULT hr = site->Create(className.c_str(), hWnd(), client);
    if (FAILED(hr)) RaiseError(vbErrCantCreateObject, "ActiveX component can't create object");
    // The handler captures `this`, so the site must not outlive the control; site_ owns it.
    // Index() tells the members of a control array apart.
    site->SetEventHandler(
        [this](DISPID id, afx::EventArgs args) { ControlEvent(Index(), id, args); });
    site_ = std::move(site);
    className_ = className;
}

// The copy makes a new component of the same class; the state of the source's component is not
// carried over. A component already here is kept.
void HostedControl::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (const auto* h = dynamic_cast<const HostedControl*>(&from)) {
        ControlEvent = h->ControlEvent.handler();
        if (!h->className_.empty() && !site_) Create(h->className_);
    }
}

bool HostedControl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_SIZE && site_) {
        // WM_SIZE packs the width in the low word and the height in the high word: 0x00C80140 is
        // 320 by 200.
        const RECT r{0, 0, LONG(LOWORD(lParam)), LONG(HIWORD(lParam))};
        site_->Move(r);
    }
    return Control::OnMessage(message, wParam, lParam, result);
}

}  // namespace win::forms
