// Automation: strings (BSTR), variants and their coercions, dispatch
// parameters, exceptions and IDispatch, and the conversions between ANSI
// text and automation strings.
#ifndef WIN_OLEAUTO_H
#define WIN_OLEAUTO_H

#include <win/comtypes.h>

#include <string>
#include <string_view>

namespace win {

// ---- Automation strings ------------------------------------------------
// A BSTR points at its first character; the 32-bit byte length sits just
// before it and a zero character after the last. Null is the empty string
// to every call here. Allocation failure answers null.

// A copy of a zero-terminated string; null for a null source.
BSTR SysAllocString(LPCOLESTR text) noexcept;
// A string of `length` characters copied from text (uninitialised when text
// is null; the terminator is always written).
BSTR SysAllocStringLen(LPCOLESTR text, UINT length) noexcept;
// A string of `bytes` bytes copied from text (uninitialised when null); its
// character length is bytes / 2, and two zero bytes follow.
BSTR SysAllocStringByteLen(LPCSTR text, UINT bytes) noexcept;
// Replaces *string by a copy of text (the old one freed); FALSE, leaving
// *string, when memory runs out. A null text makes the empty string.
BOOL SysReAllocString(BSTR* string, LPCOLESTR text) noexcept;
BOOL SysReAllocStringLen(BSTR* string, LPCOLESTR text, UINT length) noexcept;
// Frees a string of the calls above; null is ignored.
void SysFreeString(BSTR string) noexcept;
// Characters (byte length / 2) and bytes of a string; 0 for null.
UINT SysStringLen(BSTR string) noexcept;
UINT SysStringByteLen(BSTR string) noexcept;

// An automation string of ANSI text (code page of GetACP); null when memory
// runs out (and for a null text).
BSTR bstrFromAnsi(std::string_view text) noexcept;
inline BSTR bstrFromAnsi(const char* text) noexcept {
    return text == nullptr ? nullptr : bstrFromAnsi(std::string_view(text));
}
// The ANSI text of an automation string (null: ""); characters without a form
// in the code page become "?". Only std::bad_alloc is thrown.
std::string ansiFromBstr(BSTR string);
std::string ansiFromWide(LPCOLESTR text, size_t length);
// UTF-16 text of a zero-terminated ANSI string, and back.
std::u16string wideFromAnsi(std::string_view text);

// ANSI to a wide block (CoTaskMemAlloc; the caller frees with CoTaskMemFree):
// null gives null and S_OK; otherwise the text with its terminator, so ""
// gives one zero character. E_OUTOFMEMORY when the block cannot be had; a
// failed conversion frees it, answers null and HRESULT_FROM_WIN32 of the
// low 16 bits of the last error (S_OK when there is none).
HRESULT AnsiToUnicode(LPCSTR text, LPOLESTR* wide) noexcept;
// The other way round: a block of 2 x (length + 1) bytes holding the ANSI
// text and its terminator.
HRESULT UnicodeToAnsi(LPCOLESTR text, LPSTR* ansi) noexcept;

// ---- Variants -------------------------------------------------------------

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    // Type-description codes (never the type of a variant's value).
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_USERDEFINED = 29,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        ULONG ulVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        ULONG* pulVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

// Sets the type to VT_EMPTY (nothing is freed).
void VariantInit(VARIANT* v) noexcept;
// Frees what the variant owns (its string, its interface reference; nothing
// of a VT_BYREF variant) and makes it VT_EMPTY. DISP_E_BADVARTYPE for a type
// this layer does not know (the variant is left).
HRESULT VariantClear(VARIANT* v) noexcept;
// Clears dst, then makes it a copy of src (a new string, one more interface
// reference; a VT_BYREF variant copies the pointer).
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) noexcept;
// VariantCopy of the value a VT_BYREF variant points at (plain copy else).
HRESULT VariantCopyInd(VARIANT* dst, const VARIANT* src) noexcept;

// Flags of VariantChangeType.
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Converts src to type vt into dst (dst may be src), by the automation
// rules with the number formats of locale 0x0409:
// - empty is 0, "" or FALSE; null converts only to null or empty;
// - numbers convert to each other, rounding halves to even into integers,
//   DISP_E_OVERFLOW when out of range; TRUE is -1;
// - strings parse as numbers (spaces around, sign, thousands separators,
//   decimals, exponent, "&H" hexadecimal), as "True" / "False" for a
//   boolean, as "M/D/YYYY [h:mm[:ss] [AM|PM]]" for a date; numbers become
//   strings with up to 15 (R8) or 7 (R4) significant digits; booleans become
//   "-1" / "0", or "True" / "False" with VARIANT_ALPHABOOL or
//   VARIANT_LOCALBOOL;
// - a dispatch object gives the value of its default member (DISPID_VALUE)
//   unless VARIANT_NOVALUEPROP; VT_UNKNOWN and VT_DISPATCH convert to each
//   other through QueryInterface;
// - a VT_BYREF source converts the value it points at; vt may not be BYREF.
// Anything else is DISP_E_TYPEMISMATCH; DISP_E_BADVARTYPE for an unknown
// type. On failure dst is left as it was (when dst is src, src stays).
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, USHORT flags, VARTYPE vt) noexcept;
HRESULT VariantChangeTypeEx(VARIANT* dst, const VARIANT* src, LCID lcid, USHORT flags,
                            VARTYPE vt) noexcept;

// ---- Dispatch ------------------------------------------------------------

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
// Stock members of controls.
inline constexpr DISPID DISPID_BACKCOLOR = -501;
inline constexpr DISPID DISPID_FORECOLOR = -513;
inline constexpr DISPID DISPID_FONT = -512;
inline constexpr DISPID DISPID_ENABLED = -514;
inline constexpr DISPID DISPID_HWND = -515;
inline constexpr DISPID DISPID_REFRESH = -550;
inline constexpr DISPID DISPID_DOCLICK = -551;
inline constexpr DISPID DISPID_ABOUTBOX = -552;
inline constexpr DISPID DISPID_CLICK = -600;
inline constexpr DISPID DISPID_DBLCLICK = -601;
// Ambient properties a site answers.
inline constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
inline constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
inline constexpr DISPID DISPID_AMBIENT_FONT = -703;
inline constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
inline constexpr DISPID DISPID_AMBIENT_LOCALEID = -705;
inline constexpr DISPID DISPID_AMBIENT_USERMODE = -709;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments of Invoke: rgvarg holds them last first (rgvarg[cArgs - 1] is
// the first argument); the first cNamedArgs of rgvarg are named by
// rgdispidNamedArgs (a property put names its value DISPID_PROPERTYPUT).
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What Invoke fills when it answers DISP_E_EXCEPTION. The strings belong to
// the caller afterwards (free them with SysFreeString).
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct ITypeInfo;

inline constexpr IID IID_IDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IDispatch : IUnknown {
    // 1 when the object offers type information, else 0.
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    // The DISPIDs of a member name and of its parameter names (names
    // compared without regard to letter case); DISP_E_UNKNOWNNAME with
    // DISPID_UNKNOWN for names it does not know.
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* ids) = 0;
    // Calls a member. result may be null; on DISP_E_TYPEMISMATCH and
    // DISP_E_PARAMNOTFOUND *argErr (when given) is the index in rgvarg of
    // the argument at fault; on DISP_E_EXCEPTION *excepInfo (when given) is
    // filled.
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;

  protected:
    ~IDispatch() = default;
};

}  // namespace win

#endif
