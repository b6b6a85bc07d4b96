// Dispatch of controls: members by DISPID and name, argument coercion,
// automation exceptions, type information, the stock members.
#include <afx/controlbase.h>
#include <win/combase.h>
#include <win/update.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace afx {

using namespace win;

namespace detail {

// Turns automation calls into calls of C++ functions through a table of entries. Invoke finds the
// entry of a DISPID and holds the control for the call, then calls a plain getter directly or lets
// invokeEntry choose the function and convert the arguments. A member reports an automation error
// by storing it with noteError and answering DISP_E_EXCEPTION, after which Invoke moves the stored
// details into the caller's EXCEPINFO. Names are looked up in the registered type library first
// and in the dispatch map second.
void noteDispatchError(ControlBase& self, const DispatchException& e) noexcept {
    self.noteError(e);
}

}  // namespace detail

namespace {

// Coerces one argument to its code into slot (a copy it owns), or points
// slot at the caller's value for a code by reference. FALSE when it does not
// convert.
HRESULT coerce(VARIANT& arg, VARTYPE vt, VARIANT* slot, bool* borrowed) {
    // Initialised before any test, so that the caller can clear the slot even after a mismatch.
    VariantInit(slot);
    *borrowed = false;
    if (vt == VT_VARIANT) {
        *slot = arg;  // passed as it is: not owned
        *borrowed = true;
        return S_OK;
    }
    // A code by reference is not converted, because the member works on the caller's own storage.
    // The type must match, sit inside a VARIANT passed by reference, or be wrapped whole for
    // VT_BYREF | VT_VARIANT. For VT_BYREF | VT_I4 a plain VT_I4 argument is therefore a mismatch.
    if ((vt & VT_BYREF) != 0) {
        if (arg.vt == vt) {
            *slot = arg;
        } else if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal != nullptr &&
                   arg.pvarVal->vt == (vt & VT_TYPEMASK)) {
            slot->vt = vt;
            slot->byref = &arg.pvarVal->lVal;  // the value inside the caller's variant
        } else if (vt == (VT_BYREF | VT_VARIANT)) {
            slot->vt = vt;
            slot->pvarVal = &arg;
        } else {
            return DISP_E_TYPEMISMATCH;
        }
        *borrowed = true;
        return S_OK;
    }
    const HRESULT result = VariantChangeType(slot, &arg, 0, vt);
    return FAILED(result) ? DISP_E_TYPEMISMATCH : S_OK;
}

bool sameName(const char* a, const std::string& b) {
    // The lengths are compared in bytes, the letters without regard to case. An entry without a
    // name matches nothing.
    return a != nullptr && std::strlen(a) == b.size() && _mbsicmp(a, b.c_str()) == 0;
}

HRESULT getFontMember(ControlBase& self, VARIANT*, VARIANT* result) {
    VariantInit(result);
    result->vt = VT_DISPATCH;
    result->pdispVal = self.GetFont();
    return S_OK;
}
HRESULT putFontMember(ControlBase& self, VARIANT* args, VARIANT*) {
    // The value of a put arrives as args[0] when the property has no parameters. invokeEntry
    // clears the slot after the call, so the pointer is only borrowed here.
    self.SetFont(args[0].pdispVal);
    return S_OK;
}
HRESULT getBackColorMember(ControlBase& self, VARIANT*, VARIANT* result) {
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(self.GetBackColor());
    return S_OK;
}
HRESULT putBackColorMember(ControlBase& self, VARIANT* args, VARIANT*) {
    // The colour travels as a signed LONG: the system colour 0x80000005 arrives negative, and the
    // cast restores it.
    self.SetBackColor(static_cast<OLE_COLOR>(args[0].lVal));
    return S_OK;
}
HRESULT getHwndMember(ControlBase& self, VARIANT*, VARIANT* result) {
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(self.GetHwndProperty());
    return S_OK;
}
HRESULT refreshMember(ControlBase& self, VARIANT*, VARIANT* result) {
    self.Refresh();
    if (result != nullptr) VariantInit(result);
    return S_OK;
}

}  // namespace

DispatchEntry dispStockFont() {
    return {DISPID_FONT, "Font",         DispKind::Property, VT_DISPATCH, {},
            0,           &getFontMember, &putFontMember,     nullptr};
}
DispatchEntry dispStockBackColor() {
    return {DISPID_BACKCOLOR,    "BackColor", DispKind::Property, VT_I4, {}, 0, &getBackColorMember,
            &putBackColorMember, nullptr};
}
DispatchEntry dispStockHwnd() {
    // Without a put function, a well-formed put ends in invokeEntry as the exception
    // CTL_E_SETNOTSUPPORTED.
    return {DISPID_HWND, "hWnd", DispKind::Property, VT_I4, {}, 0, &getHwndMember,
            nullptr,     nullptr};
}
DispatchEntry dispStockRefresh() {
    return {DISPID_REFRESH, "Refresh", DispKind::Method, VT_EMPTY, {}, 0,
            nullptr,        nullptr,   &refreshMember};
}

// Holds one exception at a time, a later one replacing an earlier one. It reaches the client only
// if the member also answers DISP_E_EXCEPTION.
void ControlBase::noteError(const DispatchException& e) {
    pending_ = e;
    hasPending_ = true;
}

const DispatchEntry* ControlBase::searchEntry(std::span<const DispatchEntry> map, DISPID id) const {
    for (size_t i = 0; i < map.size(); ++i) {
        if (map[i].id == id) {
            // Relaxed order is enough, since the index publishes no other data. With duplicate ids
            // the first entry wins.
            entryHint_.store(i, std::memory_order_relaxed);
            return &map[i];
        }
    }
    return nullptr;
}

HRESULT ControlBase::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    // Counts by really fetching the library, so a control whose library does not load answers 0
    // and still S_OK.
    ITypeLib* lib = nullptr;
    *count = SUCCEEDED(GetTypeLib(0x0409, &lib)) ? 1 : 0;
    if (lib != nullptr) lib->Release();
    return S_OK;
}

HRESULT ControlBase::GetTypeLib(LCID lcid, ITypeLib** lib) {
    if (lib == nullptr) return E_POINTER;
    *lib = nullptr;
    // Loaded at the first request and then reused, so lcid matters only until a load succeeds.
    if (typeLib_ == nullptr) {
        if (libid_ == GUID_NULL) return TYPE_E_LIBNOTREGISTERED;
        const HRESULT loaded = LoadRegTypeLib(libid_, libMajor_, libMinor_, lcid, &typeLib_);
        if (FAILED(loaded)) return loaded;
    }
    *lib = typeLib_;
    // The member keeps its own reference; the caller gets a second one and must release it.
    typeLib_->AddRef();
    return S_OK;
}

HRESULT ControlBase::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeLib* lib = nullptr;
    HRESULT result = GetTypeLib(lcid, &lib);
    if (FAILED(result)) return result;
    result = lib->GetTypeInfoOfGuid(dispatchIid_, info);
    lib->Release();
    return result;
}

HRESULT ControlBase::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    ITypeInfo* info = nullptr;
    if (SUCCEEDED(GetTypeInfo(0, lcid, &info))) {
        const HRESULT result = info->GetIDsOfNames(names, count, ids);
        info->Release();
        // The library's answer stands unless the member name itself is unknown to it. A known
        // member with an unknown parameter name leaves a valid ids[0] and returns here; an unknown
        // member goes on to the dispatch map.
        if (result != DISP_E_UNKNOWNNAME || ids[0] != DISPID_UNKNOWN) return result;
    }
    try {
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        size_t n = 0;
        while (names[0][n] != 0) ++n;
        const std::string wanted = ansiFromWide(names[0], n);
        for (const DispatchEntry& e : GetDispatchMap()) {
            if (sameName(e.name, wanted)) {
                ids[0] = e.id;
                // The map is not searched for parameter names. With more than one name the
                // member's id is filled in, the rest stay DISPID_UNKNOWN, and the answer says so.
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ControlBase::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    if (result != nullptr) detail::initVariant(result);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    if (params == nullptr) params = &none;
    if (params->cArgs != 0 && params->rgvarg == nullptr) return E_INVALIDARG;
    const DispatchEntry* e = findEntry(member);
    if (e == nullptr) return DISP_E_MEMBERNOTFOUND;
    // Keeps the control alive through events whose handlers let it go.
    addRef();
    // Drops an exception noted before this call, so that it is not reported as this member's.
    hasPending_ = false;
    // A property get without arguments goes straight to its getter.
    const bool plainGet = e->kind == DispKind::Property && e->params.empty() && e->get != nullptr &&
                          (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0 &&
                          (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0 &&
                          params->cArgs == 0 && params->cNamedArgs == 0;
    HRESULT answer =
        plainGet ? e->get(*this, nullptr, result) : invokeEntry(*e, flags, params, result, argErr);
    // Both tests are needed: a member may answer DISP_E_EXCEPTION without noting details, and then
    // excepInfo is left as it was.
    if (answer == DISP_E_EXCEPTION && hasPending_) {
        if (excepInfo != nullptr) {
            std::memset(excepInfo, 0, sizeof *excepInfo);
            excepInfo->scode = pending_.scode;
            excepInfo->dwHelpContext = pending_.helpContext;
            excepInfo->bstrDescription = bstrFromAnsi(std::string_view(pending_.description));
            LPOLESTR progId = nullptr;
            CLSID clsid;
            if (SUCCEEDED(GetClassID(&clsid)) && SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
                excepInfo->bstrSource = SysAllocString(progId);
                CoTaskMemFree(progId);
            }
        }
        hasPending_ = false;
        if (result != nullptr) VariantClear(result);
    }
    // This may be the last reference, so nothing of the control is touched after it.
    release();
    return answer;
}

HRESULT ControlBase::invokeEntry(const DispatchEntry& e, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, UINT* argErr) {
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    Invoker invoker = nullptr;
    UINT expected = static_cast<UINT>(e.params.size());
    UINT named = 0;
    if (e.kind == DispKind::Property) {
        if (put) {
            if (params->cNamedArgs != 1 || params->rgdispidNamedArgs == nullptr ||
                params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                return params->cNamedArgs == 0 ? DISP_E_PARAMNOTOPTIONAL : DISP_E_PARAMNOTFOUND;
            }
            named = 1;
            // The value of a put counts as one more argument: a property with one parameter takes
            // one on a get and two on a put.
            ++expected;
            if (e.put == nullptr) {
                noteError({CTL_E_SETNOTSUPPORTED, "Property is read-only.", 0});
                return DISP_E_EXCEPTION;
            }
            invoker = e.put;
        } else if ((flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0) {
            if (e.get == nullptr) {
                noteError({CTL_E_GETNOTSUPPORTED, "Property is write-only.", 0});
                return DISP_E_EXCEPTION;
            }
            invoker = e.get;
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
    } else {
        if ((flags & DISPATCH_METHOD) == 0 || put) return DISP_E_MEMBERNOTFOUND;
        invoker = e.call;
    }
    if (params->cNamedArgs != named) return DISP_E_NONAMEDARGS;
    const UINT given = params->cArgs;
    // Only trailing arguments may be left out. With three parameters, one of them optional, two or
    // three arguments pass, and one or four are refused.
    if (given > expected || given + e.optional < expected) return DISP_E_BADPARAMCOUNT;
    if (expected == 0) return invoker(*this, nullptr, result);

    // Arguments in declaration order; for a put, the value (rgvarg[0]) last.
    std::array<VARIANT, 8> small;
    std::array<bool, 8> smallBorrowed{};
    std::vector<VARIANT> large;
    // An array, because std::vector<bool> cannot supply the bool* that coerce writes through.
    std::unique_ptr<bool[]> largeBorrowed;
    VARIANT* slots = small.data();
    bool* borrowed = smallBorrowed.data();
    if (expected > small.size()) {
        large.resize(expected);
        largeBorrowed = std::make_unique<bool[]>(expected);
        slots = large.data();
        borrowed = largeBorrowed.get();
    }
    const UINT positional = given - named;
    UINT converted = 0;
    HRESULT answer = S_OK;
    // The increment also runs after a failed conversion, so converted includes the failed slot and
    // the clean-up below covers it.
    for (UINT i = 0; i < expected && SUCCEEDED(answer); ++i, ++converted) {
        VARTYPE vt;
        UINT index;  // into rgvarg
        if (put && i + 1 == expected) {
            vt = e.vt;
            index = 0;
        } else {
            vt = e.params[i];
            if (i >= positional) {  // left out: an optional argument
                borrowed[i] = false;
                VariantInit(&slots[i]);
                // The usual COM mark of an omitted argument, which the member can tell from an
                // empty value.
                slots[i].vt = VT_ERROR;
                slots[i].scode = DISP_E_PARAMNOTFOUND;
                continue;
            }
            // rgvarg holds the last argument first. With three given to a method, i = 0 reads
            // index 2 and i = 2 reads index 0. A put with one parameter has given = 2, so i = 0
            // reads index 1 and index 0 stays for the value.
            index = given - 1 - i;
        }
        if (vt == VT_DISPATCH && params->rgvarg[index].vt == VT_EMPTY) {
            borrowed[i] = false;
            VariantInit(&slots[i]);
            slots[i].vt = VT_DISPATCH;
            continue;
        }
        answer = coerce(params->rgvarg[index], vt, &slots[i], &borrowed[i]);
        if (FAILED(answer) && argErr != nullptr) *argErr = index;
    }
    if (SUCCEEDED(answer)) answer = invoker(*this, slots, result);
    for (UINT i = 0; i < converted; ++i) {
        // Clearing a borrowed slot could free a value that the caller still owns, such as the
        // string in a VARIANT passed as it is.
        if (!borrowed[i]) VariantClear(&slots[i]);
    }
    return answer;
}

}  // namespace afx
