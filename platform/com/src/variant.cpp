// Variants: initialising, clearing and copying.
#include <win/oleauto.h>

namespace win {

namespace {

// Prepares, frees and duplicates tagged VARIANT values. Two checks on the type tag guard clearing
// and copying, which answer DISP_E_BADVARTYPE for a tag outside the list before any payload is
// used. VariantCopyInd turns a by-reference source into a plain value and passes it to
// VariantCopy, which duplicates what the value owns and then runs VariantClear on the target. A
// target therefore needs a valid tag, from VariantInit or an earlier call, before it is copied
// into.
bool knownBase(VARTYPE base) {
    switch (base) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_UI1:
        case VT_UI4:
            return true;
        default:
            return false;
    }
}

// With VT_BYREF the pointee must be a VARIANT or a base type that has a payload: VT_BYREF | VT_I2
// passes, VT_BYREF | VT_NULL does not.
bool known(VARTYPE vt) {
    if ((vt & VT_BYREF) != 0) {
        const VARTYPE base = vt & VT_TYPEMASK;
        return base == VT_VARIANT || (knownBase(base) && base != VT_EMPTY && base != VT_NULL);
    }
    // Flags above the type mask fail here, so VT_ARRAY | VT_I4 is refused.
    return (vt & ~VT_TYPEMASK) == 0 && knownBase(vt);
}

}  // namespace

// Overwrites the tag without looking at it, so a string or interface already held is not released;
// that is the job of VariantClear.
void VariantInit(VARIANT* v) noexcept {
    if (v == nullptr) return;
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
}

HRESULT VariantClear(VARIANT* v) noexcept {
    if (v == nullptr) return E_INVALIDARG;
    if (!known(v->vt)) return DISP_E_BADVARTYPE;
    // The whole tag is compared, so VT_BYREF | VT_BSTR reaches the default and the string it
    // points at stays with its owner.
    switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_DISPATCH:
            if (v->pdispVal != nullptr) v->pdispVal->Release();
            break;
        case VT_UNKNOWN:
            if (v->punkVal != nullptr) v->punkVal->Release();
            break;
        default:
            break;
    }
    v->vt = VT_EMPTY;
    v->cyVal.int64 = 0;
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) noexcept {
    if (dst == nullptr || src == nullptr) return E_INVALIDARG;
    if (!known(src->vt)) return DISP_E_BADVARTYPE;
    if (dst == src) return S_OK;
    // The duplicate is completed in a local before the target is cleared, so running out of memory
    // leaves the target as it was.
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    } else if (src->vt == VT_DISPATCH && src->pdispVal != nullptr) {
        src->pdispVal->AddRef();
    } else if (src->vt == VT_UNKNOWN && src->punkVal != nullptr) {
        src->punkVal->AddRef();
    }
    const HRESULT cleared = VariantClear(dst);
    if (FAILED(cleared)) {
        // The target had an unknown tag and was not changed; the new string or extra reference is
        // given back here.
        VariantClear(&copy);
        return cleared;
    }
    *dst = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dst, const VARIANT* src) noexcept {
    if (dst == nullptr || src == nullptr) return E_INVALIDARG;
    if (!known(src->vt)) return DISP_E_BADVARTYPE;
    if ((src->vt & VT_BYREF) == 0) return VariantCopy(dst, src);
    if (src->byref == nullptr) return E_INVALIDARG;
    const VARTYPE base = src->vt & VT_TYPEMASK;
    if (base == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        // One level of indirection is followed; a by-reference variant inside another is refused.
        if ((inner->vt & VT_BYREF) != 0) return E_INVALIDARG;
        return VariantCopy(dst, inner);
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = base;
    switch (base) {
        case VT_I2:
            value.iVal = *src->piVal;
            break;
        case VT_I4:
            value.lVal = *src->plVal;
            break;
        case VT_R4:
            value.fltVal = *src->pfltVal;
            break;
        case VT_R8:
            value.dblVal = *src->pdblVal;
            break;
        case VT_CY:
            value.cyVal = *src->pcyVal;
            break;
        case VT_DATE:
            value.date = *src->pdate;
            break;
        case VT_BSTR:
            value.bstrVal = *src->pbstrVal;
            break;
        case VT_DISPATCH:
            value.pdispVal = *src->ppdispVal;
            break;
        case VT_ERROR:
            value.scode = *src->pscode;
            break;
        case VT_BOOL:
            value.boolVal = *src->pboolVal;
            break;
        case VT_UNKNOWN:
            value.punkVal = *src->ppunkVal;
            break;
        case VT_UI1:
            value.bVal = *src->pbVal;
            break;
        case VT_UI4:
            value.ulVal = *src->pulVal;
            break;
        default:
            return DISP_E_BADVARTYPE;
    }
    // The local only borrows the string or interface pointer, so it is not cleared; VariantCopy
    // gives the target its own.
    return VariantCopy(dst, &value);
}

}  // namespace win
