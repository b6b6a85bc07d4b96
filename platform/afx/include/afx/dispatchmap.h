// Dispatch, event and message maps of controls: static tables built from
// member functions.
//
//   const afx::DispatchEntry CMyCtrl::kDispatch[] = {
//       afx::dispProperty<&CMyCtrl::GetCount, &CMyCtrl::SetCount, win::VT_I4>(1, "Count"),
//       afx::dispPropertyGet<&CMyCtrl::GetErr, win::VT_I4>(2, "ErrCode"),  // read-only
//       afx::dispPropertyParam<&CMyCtrl::GetPoint, &CMyCtrl::SetPoint, win::VT_I2, win::VT_I2>(
//           3, "Point"),                                                   // indexed
//       afx::dispMethod<&CMyCtrl::Add, win::VT_I4, win::VT_I4, win::VT_VARIANT>(4, "Add", 1),
//       afx::dispStockFont(), afx::dispStockHwnd(),
//       afx::dispStockAboutBox<&CMyCtrl::AboutBox>(),
//   };
//
// Every value and argument has its automation type (the map's codes): VT_I2,
// VT_I4, VT_R4, VT_R8, VT_BOOL, VT_BSTR, VT_DISPATCH, VT_UI4, VT_VARIANT, or
// VT_BYREF | one of them for an argument by reference. C++ types meet them
// so: integers (a BOOL is TRUE or FALSE; a VARIANT_BOOL keeps -1), float,
// double, const char* or const std::string& for an input string (the ANSI
// text), BSTR (owned by the caller for arguments; a returned BSTR passes to
// the caller), std::string for a returned string, IDispatch* (a returned
// one carries its reference), const VARIANT& for VT_VARIANT, and pointers
// (short*, LONG*, float*, VARIANT_BOOL*, BSTR*, VARIANT*) for arguments by
// reference. Arguments are coerced to their codes before the call; a method's
// last `optional` arguments (VT_VARIANT) may be left out and then arrive as
// VT_ERROR with DISP_E_PARAMNOTFOUND.
#ifndef AFX_DISPATCHMAP_H
#define AFX_DISPATCHMAP_H

#include <win/oleauto.h>

#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace afx {

class ControlBase;

// What ThrowError raises inside a dispatch call; the framework catches it
// and answers DISP_E_EXCEPTION with its code and text in EXCEPINFO.
struct DispatchException {
    win::SCODE scode;
    std::string description;
    win::UINT helpContext;
};

// A member's call: the arguments coerced, in declaration order (a put's
// value last).
using Invoker = win::HRESULT (*)(ControlBase& self, win::VARIANT* args, win::VARIANT* result);

enum class DispKind : std::uint8_t { Property, Method };

struct DispatchEntry {
    win::DISPID id;
    const char* name;
    DispKind kind;
    win::VARTYPE vt;  // the property's type, or the method's result (VT_EMPTY: none)
    std::span<const win::VARTYPE> params;  // a method's arguments, a property's indexes
    std::uint8_t optional;                 // trailing VT_VARIANT arguments that may be left out
    Invoker get;                           // null: reading answers the framework's write-only error
    Invoker put;                           // null: writing answers the read-only error
    Invoker call;                          // methods
};

struct EventEntry {
    win::DISPID id;
    const char* name;
    std::span<const win::VARTYPE> params;
};

struct MessageEntry {
    win::UINT message;
    win::LRESULT (*handler)(ControlBase& self, win::WPARAM wParam, win::LPARAM lParam);
};

namespace detail {

// VariantInit without the call into the COM library, for the hot paths.
inline void initVariant(win::VARIANT* v) noexcept {
    v->vt = win::VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

template <win::VARTYPE... V>
inline constexpr std::array<win::VARTYPE, sizeof...(V)> kTypes{V...};

template <class F>
struct MemberFn;
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...)> {
    using Class = C;
    using Result = R;
    using Params = std::tuple<P...>;
    static constexpr std::size_t arity = sizeof...(P);
};
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...) const> : MemberFn<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...) noexcept> : MemberFn<R (C::*)(P...)> {};
template <class C, class R, class... P>
struct MemberFn<R (C::*)(P...) const noexcept> : MemberFn<R (C::*)(P...)> {};

// A number of the variant's type as T.
template <class T>
T numberFrom(const win::VARIANT& v) {
    using namespace win;
    switch (v.vt) {
        case VT_BOOL:
            if constexpr (std::is_integral_v<T> && sizeof(T) == 2) return static_cast<T>(v.boolVal);
            return static_cast<T>(v.boolVal != 0 ? 1 : 0);
        case VT_I2:
            return static_cast<T>(v.iVal);
        case VT_I4:
            return static_cast<T>(v.lVal);
        case VT_UI4:
            return static_cast<T>(v.ulVal);
        case VT_UI1:
            return static_cast<T>(v.bVal);
        case VT_R4:
            return static_cast<T>(v.fltVal);
        case VT_R8:
            return static_cast<T>(v.dblVal);
        case VT_DATE:
            return static_cast<T>(v.date);
        case VT_ERROR:
            return static_cast<T>(v.scode);
        default:
            return T{};
    }
}

// The C++ value of a coerced argument, kept for the length of the call.
template <class T>
struct ArgValue {
    static_assert(std::is_arithmetic_v<T>, "no automation form for this argument type");
    T v;
    explicit ArgValue(win::VARIANT& a) : v(numberFrom<T>(a)) {}
    T value() { return v; }
};
template <class T>
struct ArgValue<T*> {  // by reference: the variant points at the caller's value
    T* p;
    explicit ArgValue(win::VARIANT& a) : p(static_cast<T*>(a.byref)) {}
    T* value() { return p; }
};
template <>
struct ArgValue<win::OLECHAR*> {
    win::BSTR s;
    explicit ArgValue(win::VARIANT& a) : s(a.bstrVal) {}
    win::BSTR value() { return s; }
};
template <>
struct ArgValue<win::IDispatch*> {
    win::IDispatch* p;
    explicit ArgValue(win::VARIANT& a) : p(a.pdispVal) {}
    win::IDispatch* value() { return p; }
};
template <>
struct ArgValue<win::IUnknown*> {
    win::IUnknown* p;
    explicit ArgValue(win::VARIANT& a) : p(a.punkVal) {}
    win::IUnknown* value() { return p; }
};
template <>
struct ArgValue<const char*> {
    std::string s;
    explicit ArgValue(win::VARIANT& a) : s(win::ansiFromBstr(a.bstrVal)) {}
    const char* value() { return s.c_str(); }
};
template <>
struct ArgValue<std::string> {
    std::string s;
    explicit ArgValue(win::VARIANT& a) : s(win::ansiFromBstr(a.bstrVal)) {}
    const std::string& value() { return s; }
};
template <>
struct ArgValue<win::VARIANT> {
    win::VARIANT& r;
    explicit ArgValue(win::VARIANT& a) : r(a) {}
    win::VARIANT& value() { return r; }
};

template <class P>
using ArgOf = ArgValue<std::remove_cv_t<std::remove_reference_t<P>>>;

// Puts a member's result into the variant as type vt.
template <class R>
win::HRESULT putResult(win::VARIANT* out, R&& r, win::VARTYPE vt) {
    using namespace win;
    using T = std::remove_cv_t<std::remove_reference_t<R>>;
    initVariant(out);
    if constexpr (std::is_same_v<T, std::string>) {
        out->bstrVal = bstrFromAnsi(std::string_view(r));
        if (out->bstrVal == nullptr && !r.empty()) return E_OUTOFMEMORY;
        out->vt = VT_BSTR;
    } else if constexpr (std::is_same_v<T, BSTR>) {
        out->vt = VT_BSTR;
        out->bstrVal = r;
    } else if constexpr (std::is_convertible_v<T, IDispatch*> && std::is_pointer_v<T>) {
        out->vt = VT_DISPATCH;
        out->pdispVal = r;
    } else if constexpr (std::is_same_v<T, VARIANT>) {
        *out = r;
    } else {
        static_assert(std::is_arithmetic_v<T>, "no automation form for this result type");
        switch (vt) {
            case VT_BOOL:
                out->boolVal = r ? VARIANT_TRUE : VARIANT_FALSE;
                break;
            case VT_I2:
                out->iVal = static_cast<SHORT>(r);
                break;
            case VT_I4:
                out->lVal = static_cast<LONG>(r);
                break;
            case VT_UI4:
                out->ulVal = static_cast<ULONG>(r);
                break;
            case VT_UI1:
                out->bVal = static_cast<BYTE>(r);
                break;
            case VT_R4:
                out->fltVal = static_cast<float>(r);
                break;
            case VT_R8:
                out->dblVal = static_cast<double>(r);
                break;
            default:
                return DISP_E_BADVARTYPE;
        }
        out->vt = vt;
    }
    return S_OK;
}

// Records a ThrowError of the call (ControlBase, in the framework).
void noteDispatchError(ControlBase& self, const DispatchException& e) noexcept;

template <auto Fn, win::VARTYPE RVT, std::size_t... I>
win::HRESULT callMember(ControlBase& self, win::VARIANT* args, win::VARIANT* result,
                        std::index_sequence<I...>) {
    using M = MemberFn<decltype(Fn)>;
    using C = typename M::Class;
    using P = typename M::Params;
    C& object = static_cast<C&>(self);
    try {
        std::tuple<ArgOf<std::tuple_element_t<I, P>>...> values{
            ArgOf<std::tuple_element_t<I, P>>(args[I])...};
        if constexpr (std::is_void_v<typename M::Result>) {
            (object.*Fn)(std::get<I>(values).value()...);
            if (result != nullptr) initVariant(result);
            return win::S_OK;
        } else {
            // Straight into the caller's variant: a copy through a local
            // costs a stalled load of what was just stored.
            win::VARIANT scratch;
            win::VARIANT* out = result != nullptr ? result : &scratch;
            const win::HRESULT put =
                putResult(out, (object.*Fn)(std::get<I>(values).value()...), RVT);
            if (result == nullptr) win::VariantClear(&scratch);
            return put;
        }
    } catch (const DispatchException& e) {
        noteDispatchError(self, e);
        return win::DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return win::E_OUTOFMEMORY;
    }
}

template <auto Fn, win::VARTYPE RVT>
win::HRESULT invokeMember(ControlBase& self, win::VARIANT* args, win::VARIANT* result) {
    return callMember<Fn, RVT>(self, args, result,
                               std::make_index_sequence<MemberFn<decltype(Fn)>::arity>{});
}

template <auto Fn, win::VARTYPE RVT>
constexpr Invoker invokerOf() {
    if constexpr (std::is_same_v<decltype(Fn), std::nullptr_t>) {
        return nullptr;
    } else {
        return &invokeMember<Fn, RVT>;
    }
}

template <win::UINT Msg, auto Fn>
win::LRESULT handleMessage(ControlBase& self, win::WPARAM wParam, win::LPARAM lParam) {
    using C = typename MemberFn<decltype(Fn)>::Class;
    return (static_cast<C&>(self).*Fn)(wParam, lParam);
}

}  // namespace detail

// A property: getter R () and setter void (R); either may be nullptr (the
// framework's write-only or read-only error).
template <auto Get, auto Set, win::VARTYPE VT>
constexpr DispatchEntry dispProperty(win::DISPID id, const char* name) {
    return {id,     name, DispKind::Property,           VT,
            {},     0,    detail::invokerOf<Get, VT>(), detail::invokerOf<Set, win::VT_EMPTY>(),
            nullptr};
}
template <auto Get, win::VARTYPE VT>
constexpr DispatchEntry dispPropertyGet(win::DISPID id, const char* name) {
    return dispProperty<Get, nullptr, VT>(id, name);
}
// An indexed property: getter R (index...) and setter void (index..., R).
template <auto Get, auto Set, win::VARTYPE VT, win::VARTYPE... Index>
constexpr DispatchEntry dispPropertyParam(win::DISPID id, const char* name) {
    return {id,
            name,
            DispKind::Property,
            VT,
            detail::kTypes<Index...>,
            0,
            detail::invokerOf<Get, VT>(),
            detail::invokerOf<Set, win::VT_EMPTY>(),
            nullptr};
}
// A method: R (args...), or void with the result code VT_EMPTY.
template <auto Fn, win::VARTYPE Result, win::VARTYPE... Params>
constexpr DispatchEntry dispMethod(win::DISPID id, const char* name, std::uint8_t optional = 0) {
    static_assert(detail::MemberFn<decltype(Fn)>::arity == sizeof...(Params),
                  "one automation type per argument");
    return {id,
            name,
            DispKind::Method,
            Result,
            detail::kTypes<Params...>,
            optional,
            nullptr,
            nullptr,
            detail::invokerOf<Fn, Result>()};
}

// Stock members (the framework's own): the font (-512), the back colour
// (-501), the control's window (-515, read-only) and Refresh (-550).
DispatchEntry dispStockFont();
DispatchEntry dispStockBackColor();
DispatchEntry dispStockHwnd();
DispatchEntry dispStockRefresh();
// AboutBox (-552): the control's own void ().
template <auto Fn>
constexpr DispatchEntry dispStockAboutBox() {
    return dispMethod<Fn, win::VT_EMPTY>(win::DISPID_ABOUTBOX, "AboutBox");
}

template <win::VARTYPE... Params>
constexpr EventEntry eventEntry(win::DISPID id, const char* name) {
    return {id, name, detail::kTypes<Params...>};
}
constexpr EventEntry eventStockClick() {
    return {win::DISPID_CLICK, "Click", {}};
}
constexpr EventEntry eventStockDblClick() {
    return {win::DISPID_DBLCLICK, "DblClick", {}};
}

// A window message of the control's own window: LRESULT (WPARAM, LPARAM).
template <win::UINT Msg, auto Fn>
constexpr MessageEntry onMessage() {
    return {Msg, &detail::handleMessage<Msg, Fn>};
}

}  // namespace afx

#endif
