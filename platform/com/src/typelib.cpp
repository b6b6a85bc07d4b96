// Type libraries over described tables: ITypeLib and ITypeInfo.
#include <win/comobject.h>
#include <win/module.h>
#include <win/resource.h>
#include <win/typelib.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace win {

namespace {

// Serves type information from a constant description table, passed in by pointer or found as a
// resource in a loaded module. Both routes run the same check before a TypeLib is built, and the
// accessors index the table without repeating it. A TypeLib hands out TypeInfo objects that store
// a library pointer and a type index, each holding a reference so the library outlives it.
// Descriptors given to callers are heap blocks that must go back through the matching Release
// method. Callers' names are compared without regard to ASCII case, while references between types
// match exactly.
bool sameName(const char* a, const std::string& b) {
    if (a == nullptr || std::strlen(a) != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Counts up to the terminator before converting, so the pointer must be non-null and
// zero-terminated.
std::string nameOf(LPCOLESTR name) {
    size_t n = 0;
    while (name[n] != 0) ++n;
    return ansiFromWide(name, n);
}

BSTR bstrOrNull(const char* text) {
    return text == nullptr ? nullptr : bstrFromAnsi(text);
}

// Splits members into the two index spaces that GetFuncDesc and GetVarDesc count in. Get and put
// accessors are functions, so just the plain Property kind is a variable.
bool isFunction(const TypeLibMember& m) {
    return m.kind != TypeLibMemberKind::Property;
}

class TypeLib;

class TypeInfo final : public RefCounted<TypeInfo, ITypeInfo> {
  public:
    TypeInfo(TypeLib* lib, UINT index);

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool known = iid == IID_IUnknown || iid == IID_ITypeInfo;
        return answerInterface(known ? this : nullptr, object);
    }

    HRESULT GetTypeAttr(TYPEATTR** attr) override;
    HRESULT GetTypeComp(ITypeComp** comp) override {
        if (comp != nullptr) *comp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override;
    HRESULT GetVarDesc(UINT index, VARDESC** desc) override;
    HRESULT GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override;
    HRESULT GetImplTypeFlags(UINT index, INT* flags) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override;
    // Forwards straight to the object's own IDispatch and consults no table entry. The void
    // pointer is cast, not queried, so the caller must pass a pointer that already is an
    // IDispatch.
    HRESULT Invoke(void* object, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, UINT* argErr) override {
        if (object == nullptr) return E_INVALIDARG;
        return static_cast<IDispatch*>(object)->Invoke(id, IID_NULL, 0, flags, params, result,
                                                       excepInfo, argErr);
    }
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext,
                             BSTR* helpFile) override;
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override;
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
    void ReleaseFuncDesc(FUNCDESC* desc) override;
    void ReleaseVarDesc(VARDESC* desc) override;

  private:
    friend RefCounted;
    ~TypeInfo();
    const TypeLibType& type() const;
    const TypeLibMember* member(MEMBERID id) const;
    TYPEDESC typeDesc(VARTYPE vt, const char* typeName) const;

    TypeLib* lib_;
    // Position in the library's types; GetTypeInfo checks the range before construction, so type()
    // indexes without a test.
    UINT index_;
};

// Wraps a table it neither copies nor frees. With a module, the table lies in that module's
// resource memory and the object owns the handle; without one, the caller must keep the
// description alive while the library or its type infos are in use.
class TypeLib final : public RefCounted<TypeLib, ITypeLib> {
  public:
    TypeLib(const TypeLibDescription* d, HMODULE module) : desc_(d), module_(module) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool known = iid == IID_IUnknown || iid == IID_ITypeLib;
        return answerInterface(known ? this : nullptr, object);
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(desc_->types.size()); }
    // Makes a new TypeInfo on each call, whose constructor adds the reference that keeps this
    // library alive. The output is nulled first so a failed call leaves no stale pointer.
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
        if (info == nullptr) return E_INVALIDARG;
        *info = nullptr;
        if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = new (std::nothrow) TypeInfo(this, index);
        return *info != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
        if (kind == nullptr) return E_INVALIDARG;
        if (index >= desc_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = desc_->types[index].kind;
        return S_OK;
    }
    // Scans in table order and returns the first match if guids repeat. Enums are passed over, so
    // an enum can be reached by index but not by guid.
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
        if (info == nullptr) return E_INVALIDARG;
        *info = nullptr;
        for (UINT i = 0; i < desc_->types.size(); ++i) {
            if (desc_->types[i].kind != TKIND_ENUM && desc_->types[i].guid == guid) {
                return GetTypeInfo(i, info);
            }
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR** attr) override {
        if (attr == nullptr) return E_INVALIDARG;
        *attr = new (std::nothrow) TLIBATTR{desc_->libid, desc_->lcid,  SYS_WIN32,
                                            desc_->major, desc_->minor, desc_->flags};
        return *attr != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT GetTypeComp(ITypeComp** comp) override {
        if (comp != nullptr) *comp = nullptr;
        return E_NOTIMPL;
    }
    // Index -1 stands for the library itself; 0 and up select a type. Each output is optional, and
    // the help context and help file are the library's in both cases.
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext,
                             BSTR* helpFile) override {
        if (index < -1 || index >= static_cast<INT>(desc_->types.size())) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        const char* n = index == -1 ? desc_->name : desc_->types[index].name;
        const char* d = index == -1 ? desc_->doc : desc_->types[index].doc;
        if (name != nullptr) *name = bstrOrNull(n);
        if (doc != nullptr) *doc = bstrOrNull(d);
        if (helpContext != nullptr) *helpContext = desc_->helpContext;
        if (helpFile != nullptr) *helpFile = bstrOrNull(desc_->helpFile);
        return S_OK;
    }
    // Looks through type names, member names and enum values, but not parameter names. It reports
    // only whether the name exists and leaves the caller's spelling alone.
    HRESULT IsName(LPOLESTR name, ULONG, BOOL* found) override {
        if (name == nullptr || found == nullptr) return E_INVALIDARG;
        try {
            const std::string wanted = nameOf(name);
            *found = FALSE;
            for (const TypeLibType& t : desc_->types) {
                if (sameName(t.name, wanted)) *found = TRUE;
                for (const TypeLibMember& m : t.members) {
                    if (sameName(m.name, wanted)) *found = TRUE;
                }
                for (const TypeLibValue& v : t.values) {
                    if (sameName(v.name, wanted)) *found = TRUE;
                }
            }
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }

    const TypeLibDescription& desc() const { return *desc_; }
    // The index of a type by name, or ~0u.
    HREFTYPE typeIndex(const char* name) const {
        if (name == nullptr) return ~0u;
        for (UINT i = 0; i < desc_->types.size(); ++i) {
            // Exact comparison, unlike sameName: these names come from the table itself, not from
            // a caller.
            if (desc_->types[i].name != nullptr && std::strcmp(desc_->types[i].name, name) == 0) {
                return i;
            }
        }
        return ~0u;
    }

  private:
    friend RefCounted;
    // Runs after the last TypeInfo has let go of the library, because each one holds a reference.
    // Freeing the module earlier would unmap the table that desc_ points to.
    ~TypeLib() {
        if (module_) FreeLibrary(module_);
    }
    const TypeLibDescription* desc_;
    HMODULE module_;
};

TypeInfo::TypeInfo(TypeLib* lib, UINT index) : lib_(lib), index_(index) {
    lib_->AddRef();
}

TypeInfo::~TypeInfo() {
    lib_->Release();
}

const TypeLibType& TypeInfo::type() const {
    return lib_->desc().types[index_];
}

const TypeLibMember* TypeInfo::member(MEMBERID id) const {
    for (const TypeLibMember& m : type().members) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

// Masks off the modifier bits before the test, so an array of or a reference to a user-defined
// type also gets its type index. Other types keep ~0u, meaning no referenced type.
TYPEDESC TypeInfo::typeDesc(VARTYPE vt, const char* typeName) const {
    TYPEDESC t{vt, ~0u};
    if ((vt & VT_TYPEMASK) == VT_USERDEFINED) t.hreftype = lib_->typeIndex(typeName);
    return t;
}

// Counts are derived from the table on each call. A dispatch type with one Property, one method
// and a get and put pair reports 1 variable and 3 functions.
HRESULT TypeInfo::GetTypeAttr(TYPEATTR** attr) {
    if (attr == nullptr) return E_INVALIDARG;
    const TypeLibType& t = type();
    WORD funcs = 0, vars = 0;
    for (const TypeLibMember& m : t.members) (isFunction(m) ? funcs : vars)++;
    if (t.kind == TKIND_ENUM) vars = static_cast<WORD>(t.values.size());
    WORD impl = 0;
    if (t.kind == TKIND_COCLASS) impl = t.sourceInterface != nullptr ? 2 : 1;
    *attr = new (std::nothrow) TYPEATTR{t.guid,
                                        lib_->desc().lcid,
                                        t.kind,
                                        funcs,
                                        vars,
                                        impl,
                                        t.flags,
                                        lib_->desc().major,
                                        lib_->desc().minor};
    return *attr != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Allocation unit behind a FUNCDESC. The description's parameter pointer refers to the vector's
// storage, so both must live and die together. desc must stay the first member, because
// ReleaseFuncDesc casts its address back to the block.
struct FuncDescBlock {
    FUNCDESC desc;
    std::vector<ELEMDESC> params;
};
// The same arrangement for a VARDESC: a constant's description points at the value beside it, and
// desc must come first for the cast in ReleaseVarDesc.
struct VarDescBlock {
    VARDESC desc;
    VARIANT value;
};

// index counts functions only. With members Property, Method, PropertyGet, index 0 is the method
// and index 1 the getter, in step with the function count in GetTypeAttr.
HRESULT TypeInfo::GetFuncDesc(UINT index, FUNCDESC** desc) {
    if (desc == nullptr) return E_INVALIDARG;
    *desc = nullptr;
    UINT n = 0;
    for (const TypeLibMember& m : type().members) {
        if (!isFunction(m)) continue;
        if (n++ != index) continue;
        auto* block = new (std::nothrow) FuncDescBlock;
        if (block == nullptr) return E_OUTOFMEMORY;
        try {
            SHORT optional = 0;
            for (const TypeLibParam& p : m.params) {
                block->params.push_back(ELEMDESC{typeDesc(p.vt, p.typeName), {nullptr, p.flags}});
                if ((p.flags & PARAMFLAG_FOPT) != 0) ++optional;
            }
            INVOKEKIND kind = m.kind == TypeLibMemberKind::Method        ? INVOKE_FUNC
                              : m.kind == TypeLibMemberKind::PropertyGet ? INVOKE_PROPERTYGET
                                                                         : INVOKE_PROPERTYPUT;
            VARTYPE result = m.kind == TypeLibMemberKind::PropertyPut ? VARTYPE(VT_VOID) : m.vt;
            // Built after the loop, because a later push_back could move the elements and leave
            // the stored data pointer dangling.
            block->desc =
                FUNCDESC{m.id,     FUNC_DISPATCH,
                         kind,     static_cast<SHORT>(block->params.size()),
                         optional, ELEMDESC{typeDesc(result, m.typeName), {nullptr, 0}},
                         m.flags,  block->params.empty() ? nullptr : block->params.data()};
        } catch (...) {
            delete block;
            return E_OUTOFMEMORY;
        }
        *desc = &block->desc;
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

// Accepts only a pointer from GetFuncDesc: the cast recovers the enclosing block, whose destructor
// also frees the parameters.
void TypeInfo::ReleaseFuncDesc(FUNCDESC* desc) {
    delete reinterpret_cast<FuncDescBlock*>(desc);
}

// For an enum, index selects a value and the result is a constant; otherwise it counts Property
// members only. The block is allocated up front, so each not-found path has to delete it.
HRESULT TypeInfo::GetVarDesc(UINT index, VARDESC** desc) {
    if (desc == nullptr) return E_INVALIDARG;
    *desc = nullptr;
    const TypeLibType& t = type();
    auto* block = new (std::nothrow) VarDescBlock;
    if (block == nullptr) return E_OUTOFMEMORY;
    VariantInit(&block->value);
    if (t.kind == TKIND_ENUM) {
        if (index >= t.values.size()) {
            delete block;
            return TYPE_E_ELEMENTNOTFOUND;
        }
        block->value.vt = VT_I4;
        block->value.lVal = t.values[index].value;
        // An id is made from the position: values[2] gets 0x40000002. GetNames and
        // GetDocumentation undo the same offset and must change with it.
        block->desc = VARDESC{static_cast<MEMBERID>(0x40000000 + index), VAR_CONST, &block->value,
                              ELEMDESC{{VT_I4, ~0u}, {nullptr, 0}}, 0};
        *desc = &block->desc;
        return S_OK;
    }
    UINT n = 0;
    for (const TypeLibMember& m : t.members) {
        // The order matters: the short circuit keeps functions from advancing n.
        if (isFunction(m) || n++ != index) continue;
        block->desc = VARDESC{m.id, VAR_DISPATCH, nullptr,
                              ELEMDESC{typeDesc(m.vt, m.typeName), {nullptr, 0}}, m.flags};
        *desc = &block->desc;
        return S_OK;
    }
    delete block;
    return TYPE_E_ELEMENTNOTFOUND;
}

void TypeInfo::ReleaseVarDesc(VARDESC* desc) {
    delete reinterpret_cast<VarDescBlock*>(desc);
}

// Fills the array with the member's name followed by its parameter names, stopping at max. A short
// array is not an error, and count says how many strings were stored for the caller to free.
HRESULT TypeInfo::GetNames(MEMBERID id, BSTR* names, UINT max, UINT* count) {
    if (names == nullptr || count == nullptr) return E_INVALIDARG;
    *count = 0;
    const TypeLibType& t = type();
    if (t.kind == TKIND_ENUM) {
        // Turns the id back into a position, so 0x40000001 is values[1]; ids below the base or
        // past the last value are refused.
        const UINT index = static_cast<UINT>(id - 0x40000000);
        if (id < 0x40000000 || index >= t.values.size()) return TYPE_E_ELEMENTNOTFOUND;
        if (max >= 1) {
            names[0] = bstrFromAnsi(t.values[index].name);
            *count = 1;
        }
        return S_OK;
    }
    // A property's get and put share the id: the first entry names it.
    const TypeLibMember* m = member(id);
    if (m == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    if (max >= 1) names[(*count)++] = bstrFromAnsi(m->name);
    for (const TypeLibParam& p : m->params) {
        if (*count >= max) break;
        names[(*count)++] = bstrOrNull(p.name);
    }
    return S_OK;
}

// The reference handed out is just the type's index in this library, which is what GetRefTypeInfo
// expects. An index above 1 yields a null name and so ends as not found, with ref left unwritten.
HRESULT TypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) {
    if (ref == nullptr) return E_INVALIDARG;
    const TypeLibType& t = type();
    if (t.kind != TKIND_COCLASS) return TYPE_E_ELEMENTNOTFOUND;
    const char* name = index == 0 ? t.defaultInterface : index == 1 ? t.sourceInterface : nullptr;
    const HREFTYPE found = lib_->typeIndex(name);
    if (found == ~0u) return TYPE_E_ELEMENTNOTFOUND;
    *ref = found;
    return S_OK;
}

HRESULT TypeInfo::GetImplTypeFlags(UINT index, INT* flags) {
    if (flags == nullptr) return E_INVALIDARG;
    const TypeLibType& t = type();
    if (t.kind != TKIND_COCLASS || index > 1 || (index == 1 && t.sourceInterface == nullptr)) {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    *flags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
    return S_OK;
}

// The first name is a member and the rest are its parameters. For a member Move with parameters x
// and y, the names Move and y give Move's id and 1, since a parameter's id is its position.
HRESULT TypeInfo::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    try {
        // Filled first, so that names not resolved, or not reached after an unknown member, read
        // as MEMBERID_NIL.
        for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
        const std::string wanted = nameOf(names[0]);
        const TypeLibMember* found = nullptr;
        for (const TypeLibMember& m : type().members) {
            if (sameName(m.name, wanted)) {
                found = &m;
                break;
            }
        }
        if (found == nullptr) return DISP_E_UNKNOWNNAME;
        ids[0] = found->id;
        HRESULT result = S_OK;
        for (UINT i = 1; i < count; ++i) {
            const std::string param = nameOf(names[i]);
            for (size_t p = 0; p < found->params.size(); ++p) {
                if (sameName(found->params[p].name, param)) ids[i] = static_cast<MEMBERID>(p);
            }
            // An unknown parameter does not stop the loop; the remaining names are still resolved
            // and the failure is reported at the end.
            if (ids[i] == MEMBERID_NIL) result = DISP_E_UNKNOWNNAME;
        }
        return result;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// MEMBERID_NIL asks about the type itself, and only then is a doc text supplied; for members and
// enum values doc comes back null.
HRESULT TypeInfo::GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext,
                                   BSTR* helpFile) {
    const TypeLibType& t = type();
    const char* n = nullptr;
    const char* d = nullptr;
    if (id == MEMBERID_NIL) {
        n = t.name;
        d = t.doc;
    } else if (t.kind == TKIND_ENUM) {
        const UINT index = static_cast<UINT>(id - 0x40000000);
        if (id < 0x40000000 || index >= t.values.size()) return TYPE_E_ELEMENTNOTFOUND;
        n = t.values[index].name;
    } else {
        const TypeLibMember* m = member(id);
        if (m == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        n = m->name;
    }
    if (name != nullptr) *name = bstrOrNull(n);
    if (doc != nullptr) *doc = bstrOrNull(d);
    if (helpContext != nullptr) *helpContext = lib_->desc().helpContext;
    if (helpFile != nullptr) *helpFile = bstrOrNull(lib_->desc().helpFile);
    return S_OK;
}

HRESULT TypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) {
    return lib_->GetTypeInfo(ref, info);
}

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
    if (lib != nullptr) {
        *lib = lib_;
        lib_->AddRef();
    }
    if (index != nullptr) *index = index_;
    return S_OK;
}

// A table is whole when its names are there and its classes' interfaces
// name dispatch interfaces of the library.
bool sound(const TypeLibDescription* d) {
    if (d->magic != kTypeLibMagic || d->name == nullptr) return false;
    auto dispatchNamed = [&](const char* name) {
        for (const TypeLibType& t : d->types) {
            // Compares exactly, as typeIndex does, so a name accepted here is one typeIndex will
            // find later.
            if (t.kind == TKIND_DISPATCH && t.name != nullptr && std::strcmp(t.name, name) == 0) {
                return true;
            }
        }
        return false;
    };
    for (const TypeLibType& t : d->types) {
        if (t.name == nullptr) return false;
        if (t.kind != TKIND_ENUM && t.kind != TKIND_DISPATCH && t.kind != TKIND_COCLASS) {
            return false;
        }
        for (const TypeLibMember& m : t.members) {
            // Member and value names are required because GetNames hands them to bstrFromAnsi
            // without a null test.
            if (m.name == nullptr) return false;
        }
        for (const TypeLibValue& v : t.values) {
            if (v.name == nullptr) return false;
        }
        if (t.kind == TKIND_COCLASS) {
            if (t.defaultInterface == nullptr || !dispatchNamed(t.defaultInterface)) return false;
            if (t.sourceInterface != nullptr && !dispatchNamed(t.sourceInterface)) return false;
        }
    }
    return true;
}

}  // namespace

HRESULT typeLibFromDescription(const TypeLibDescription* description, ITypeLib** lib) noexcept {
    if (lib == nullptr) return E_INVALIDARG;
    *lib = nullptr;
    if (description == nullptr || !sound(description)) return TYPE_E_INVDATAREAD;
    *lib = new (std::nothrow) TypeLib(description, HMODULE());
    return *lib != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Accepts a path starting with a slash, optionally followed by a backslash and a resource number.
// On success the library owns the loaded module; on each failure after loading, the module is
// freed here.
HRESULT loadTypeLibA(LPCSTR path, ITypeLib** lib) noexcept {
    if (lib == nullptr) return E_INVALIDARG;
    *lib = nullptr;
    if (path == nullptr || path[0] != '/') return TYPE_E_CANTLOADLIBRARY;
    try {
        std::string file = path;
        unsigned id = 1;
        const size_t slash = file.rfind('\\');
        // Treats the tail as a number only when it is 1 to 5 digits: /lib/shapes.dll\2 loads
        // /lib/shapes.dll with resource 2. Any other tail stays part of the file name and the id
        // stays 1.
        if (slash != std::string::npos && slash + 1 < file.size() &&
            file.find_first_not_of("0123456789", slash + 1) == std::string::npos &&
            file.size() - slash <= 6) {
            id = static_cast<unsigned>(std::stoul(file.substr(slash + 1)));
            file.resize(slash);
        }
        const HMODULE module = LoadLibraryA(file.c_str());
        if (!module) return TYPE_E_CANTLOADLIBRARY;
        const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), "TYPELIB");
        const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
        if (bytes == nullptr) {
            FreeLibrary(module);
            return TYPE_E_CANTLOADLIBRARY;
        }
        const auto* d = static_cast<const TypeLibDescription*>(bytes);
        // The size must match before sound reads the fields, since a resource of another size
        // cannot be this structure.
        if (SizeofResource(module, found) != sizeof(TypeLibDescription) || !sound(d)) {
            FreeLibrary(module);
            return TYPE_E_INVDATAREAD;
        }
        *lib = new (std::nothrow) TypeLib(d, module);
        if (*lib == nullptr) {
            FreeLibrary(module);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadTypeLib(LPCOLESTR path, ITypeLib** lib) noexcept {
    if (lib == nullptr) return E_INVALIDARG;
    *lib = nullptr;
    if (path == nullptr) return TYPE_E_CANTLOADLIBRARY;
    try {
        return loadTypeLibA(nameOf(path).c_str(), lib);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace win
