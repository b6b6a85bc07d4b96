// Type libraries: a described table of a module (its library, dispatch and
// event interfaces with their members, DISPIDs, parameter names and types,
// enumerations and creatable classes), kept as the module's "TYPELIB"
// resource, read through ITypeLib and ITypeInfo, and registered under
// HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor>\0\win32 (the module's
// path), FLAGS and HELPDIR.
//
// A module declares its table in static storage and names it in its
// resource table:
//
//   const win::TypeLibDescription kTypeLib = {...};
//   const win::ResourceEntry kResources[] = {
//       {"TYPELIB", 1, &kTypeLib, sizeof kTypeLib}, ...};
//
// Types in the table: a VARTYPE for each value (VT_BYREF | base for a
// parameter by reference); VT_USERDEFINED with a type name for an
// enumeration of the library (its values are 32-bit) and for the standard
// types "OLE_COLOR" (VT_UI4), "OLE_HANDLE" (VT_I4), "Font" and "Picture"
// (VT_DISPATCH). TYPEDESC answers the same codes.
#ifndef WIN_TYPELIB_H
#define WIN_TYPELIB_H

#include <win/comtypes.h>
#include <win/oleauto.h>

#include <span>

namespace win {

enum TYPEKIND : int {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
};
enum INVOKEKIND : int {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};
enum FUNCKIND : int { FUNC_DISPATCH = 4 };
enum VARKIND : int { VAR_CONST = 2, VAR_DISPATCH = 3 };
enum SYSKIND : int { SYS_WIN32 = 1 };

inline constexpr WORD PARAMFLAG_NONE = 0;
inline constexpr WORD PARAMFLAG_FIN = 0x1;
inline constexpr WORD PARAMFLAG_FOUT = 0x2;
inline constexpr WORD PARAMFLAG_FOPT = 0x10;
inline constexpr WORD FUNCFLAG_FHIDDEN = 0x40;
inline constexpr WORD FUNCFLAG_FBINDABLE = 0x4;
inline constexpr WORD VARFLAG_FREADONLY = 0x1;
inline constexpr WORD VARFLAG_FBINDABLE = 0x4;
inline constexpr WORD VARFLAG_FHIDDEN = 0x40;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;

// ---- The described table -------------------------------------------------

struct TypeLibParam {
    const char* name;
    VARTYPE vt;
    const char* typeName = nullptr;  // for VT_USERDEFINED
    WORD flags = PARAMFLAG_FIN;      // PARAMFLAG_FOPT for an optional one
};

enum class TypeLibMemberKind : BYTE {
    Property,     // a read-write property (read-only with VARFLAG_FREADONLY)
    Method,       // params, result type (VT_VOID for none)
    PropertyGet,  // an indexed property's get: the index params, its type
    PropertyPut,  // its put: the index params then the value
};

struct TypeLibMember {
    DISPID id;
    const char* name;
    TypeLibMemberKind kind;
    VARTYPE vt;
    const char* typeName = nullptr;
    std::span<const TypeLibParam> params = {};
    WORD flags = 0;  // VARFLAG_ / FUNCFLAG_ bits
};

struct TypeLibValue {
    const char* name;
    LONG value;
};

struct TypeLibType {
    TYPEKIND kind;  // TKIND_ENUM, TKIND_DISPATCH or TKIND_COCLASS
    const char* name;
    GUID guid;
    const char* doc = nullptr;
    std::span<const TypeLibMember> members = {};  // TKIND_DISPATCH
    std::span<const TypeLibValue> values = {};    // TKIND_ENUM
    // TKIND_COCLASS: the names of its default and source interfaces.
    const char* defaultInterface = nullptr;
    const char* sourceInterface = nullptr;
    WORD flags = 0;  // TYPEFLAG_ bits
};

inline constexpr DWORD kTypeLibMagic = 0x42494C54;  // "TLIB"

struct TypeLibDescription {
    DWORD magic;  // kTypeLibMagic
    const char* name;
    GUID libid;
    WORD major;
    WORD minor;
    LCID lcid;
    const char* doc;
    const char* helpFile;
    DWORD helpContext;  // of the library and of every type and member
    std::span<const TypeLibType> types;
    WORD flags = 0;  // LIBFLAG_ bits
};

// ---- Reading it -----------------------------------------------------------

struct ITypeLib;
struct ITypeComp;
using HREFTYPE = DWORD;

struct TYPEDESC {
    VARTYPE vt;
    HREFTYPE hreftype;  // for VT_USERDEFINED: the index of its type, or ~0u
};
struct PARAMDESC {
    void* pparamdescex;
    WORD wParamFlags;
};
struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};
struct TYPEATTR {
    GUID guid;
    LCID lcid;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};
struct FUNCDESC {
    MEMBERID memid;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    SHORT cParams;
    SHORT cParamsOpt;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
    ELEMDESC* lprgelemdescParam;
};
struct VARDESC {
    MEMBERID memid;
    VARKIND varkind;
    VARIANT* lpvarValue;  // VAR_CONST: the value
    ELEMDESC elemdescVar;
    WORD wVarFlags;
};
struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

inline constexpr IID IID_ITypeInfo = {0x00020401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib = {0x00020402, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// One type of a library. Functions of a dispatch interface are its methods
// and indexed property gets and puts (in table order); variables are its
// plain properties, or an enumeration's values. GetNames answers a member's
// name then its parameters' names. What Get*Desc and GetTypeAttr answer
// belongs to the type info until the matching Release*.
struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** desc) = 0;
    virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) = 0;
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* flags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
    // Calls a member of the object (an IDispatch) through its Invoke.
    virtual HRESULT Invoke(void* object, MEMBERID id, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;
    // MEMBERID_NIL: the type itself. Any pointer may be null.
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext,
                                     BSTR* helpFile) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
    virtual void ReleaseVarDesc(VARDESC* desc) = 0;

  protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** comp) = 0;
    // index -1: the library itself. Any pointer may be null.
    virtual HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext,
                                     BSTR* helpFile) = 0;
    // Whether a type or member of that name (letter case aside) exists.
    virtual HRESULT IsName(LPOLESTR name, ULONG hash, BOOL* found) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;

  protected:
    ~ITypeLib() = default;
};

// The table of a module: its "TYPELIB" resource 1, or the resource n of a
// path ending in "\n" (a path of a module, absolute). The module stays
// loaded while the library lives. TYPE_E_CANTLOADLIBRARY when the module
// does not load or has no such resource; TYPE_E_INVDATAREAD when the
// resource is no table.
HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib) noexcept;
HRESULT loadTypeLibA(LPCSTR path, ITypeLib** lib) noexcept;
// A library over a table of the caller's static storage (no module).
HRESULT typeLibFromDescription(const TypeLibDescription* description, ITypeLib** lib) noexcept;
// Registers the library's keys from its attributes: the version key's
// default value is its doc string, "0\win32" the path (absolute), FLAGS its
// flags in decimal, HELPDIR the folder given (or the path's). Written again
// in whole each time; TYPE_E_REGISTRYACCESS when the registry refuses (a
// failed registration leaves none of its keys).
HRESULT RegisterTypeLib(ITypeLib* lib, LPCOLESTR path, LPCOLESTR helpDir) noexcept;
// Removes the version key of the library (and the library's key when no
// version is left). TYPE_E_REGISTRYACCESS when the registry refuses,
// TYPE_E_LIBNOTREGISTERED when it was not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid,
                          SYSKIND syskind) noexcept;
// The registered library of that identifier: the highest minor version of
// that major at least `minor`, loaded from its registered path.
// TYPE_E_LIBNOTREGISTERED when none is registered.
HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID lcid, ITypeLib** lib) noexcept;
// The registered library whose name is `name` (letter case aside), looked up
// among every registered library; TYPE_E_LIBNOTREGISTERED.
HRESULT loadRegTypeLibByName(LPCSTR name, ITypeLib** lib) noexcept;

}  // namespace win

#endif
