// Built-in classes, the apartment, memory streams and type libraries over a
// described table.
#include <gtest/gtest.h>
#include <qvtest/temp_registry_root.h>
#include <win/combase.h>
#include <win/memory.h>
#include <win/objidl.h>
#include <win/typelib.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using namespace win;

// Exercises COM support from the caller's side: a class registered from code, the rule of one
// apartment, streams over global memory, and type libraries built from static tables. The class
// test depends on its order, since it tries creation before initialising and ends with the
// matching uninitialise. Thing counts its living instances in a shared counter, which that test
// reads to see that the references were given back. The tables refer to one another by name and by
// position, and the type library test relies on both.
constexpr CLSID kBuiltIn = {
    0xcb386a33, 0x0a6a, 0x4e23, {0x91, 0xd3, 0x4f, 0x10, 0x2f, 0x12, 0x61, 0x01}};

// Raised by the constructor and lowered by the destructor of Thing, so zero means that no instance
// has leaked.
std::atomic<int> live{0};

// A built-in object answering IUnknown and IPersistStreamInit's base IPersist.
class Thing final : public IPersist {
  public:
    Thing() { ++live; }
    // A successful answer carries a new reference that the caller must release; a refusal sets the
    // pointer to null.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IPersist) {
            *object = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // Held in a local because refs_ can no longer be read once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = kBuiltIn;
        return S_OK;
    }

  private:
    // Private, so an instance can be destroyed only through Release and has to live on the heap.
    ~Thing() { --live; }
    // Starts at one for the creator, which createThing gives up after its query.
    ULONG refs_ = 1;
};

// The count goes from 1 to 2 when the query succeeds and back to 1 on Release, leaving the
// caller's reference. When the query fails, Release takes it from 1 to 0 and the object is
// deleted, so there is no separate error path.
HRESULT createThing(REFIID iid, void** object) {
    Thing* t = new Thing;
    const HRESULT r = t->QueryInterface(iid, object);
    t->Release();
    return r;
}

// Registration runs during static initialisation, ahead of the tests; the result is kept so that a
// test can assert it.
const bool added = comAddBuiltInClass(kBuiltIn, "QVTest.BuiltIn", &createThing);

TEST(BuiltInClasses, AreCreatedWithoutAnyRegistryKey) {
    qvtest::TempRegistryRoot registry;  // empty
    ASSERT_TRUE(added);
    // The same class identifier cannot be added twice, even under another name, and the first name
    // stays in force, as the ProgIDFromCLSID check further down shows.
    EXPECT_FALSE(comAddBuiltInClass(kBuiltIn, "Other", &createThing));
    IPersist* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kBuiltIn, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                               reinterpret_cast<void**>(&p)),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // A nested call answers S_FALSE but still counts, so it needs its own CoUninitialize. The
    // apartment survives that one, as the creation below shows.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"qvtest.builtin", &clsid), S_OK);  // letter case aside
    EXPECT_EQ(clsid, kBuiltIn);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist,
                               reinterpret_cast<void**>(&p)),
              S_OK);
    CLSID back;
    p->GetClassID(&back);
    EXPECT_EQ(back, kBuiltIn);
    IUnknown* u = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u)), S_OK);
    // Starts as a non-null dummy so that the null seen afterwards must have been written by the
    // failed query.
    IDispatch* none = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    u->Release();
    p->Release();
    EXPECT_EQ(live, 0);
    LPOLESTR progId = nullptr;
    // The text is allocated for the caller, who frees it with CoTaskMemFree.
    ASSERT_EQ(ProgIDFromCLSID(kBuiltIn, &progId), S_OK);
    EXPECT_EQ(std::u16string(progId), u"QVTest.BuiltIn");
    CoTaskMemFree(progId);
    // The class is offered in process only, so asking for a local server does not find it.
    EXPECT_EQ(CoCreateInstance(kBuiltIn, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&u)),
              CLASS_E_CLASSNOTAVAILABLE);
    // One apartment: another thread is not let in while it lives.
    HRESULT other = S_OK;
    // Joining first guarantees that the result has been written before it is read.
    std::thread([&] { other = CoInitialize(nullptr); }).join();
    EXPECT_EQ(other, RPC_E_WRONG_THREAD);
    CoUninitialize();
}

TEST(MemoryStreams, ReadWriteSeekAndGrow) {
    IStream* s = nullptr;
    // A null handle makes the stream allocate its own block, and TRUE makes the final Release free
    // it.
    ASSERT_EQ(CreateStreamOnHGlobal(HGLOBAL(), TRUE, &s), S_OK);
    ULONG done = 0;
    ASSERT_EQ(s->Write("hello world", 11, &done), S_OK);
    EXPECT_EQ(done, 11u);
    LARGE_INTEGER to{};
    // Offset 6 is the "w" of "hello world", which leaves 11 - 6 = 5 bytes to read.
    to.QuadPart = 6;
    ULARGE_INTEGER at{};
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 6u);
    // Filled with zeros so that the five bytes read are followed by a terminator for the string
    // comparison.
    char buffer[16] = {};
    ASSERT_EQ(s->Read(buffer, sizeof buffer, &done), S_OK);
    EXPECT_EQ(done, 5u);  // short at the end, still S_OK
    EXPECT_STREQ(buffer, "world");
    // 11 - 20 would be nine bytes before the start, which is refused.
    to.QuadPart = -20;
    EXPECT_EQ(s->Seek(to, STREAM_SEEK_END, &at), STG_E_INVALIDFUNCTION);
    to.QuadPart = 100;
    // Seeking past the end is allowed; the one-byte write at offset 100 then makes the size 101.
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("!", 1, nullptr), S_OK);  // the gap reads as zeros
    STATSTG stat;
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 101u);
    HGLOBAL block;
    // The block still belongs to the stream, so it is inspected and unlocked before the stream is
    // released.
    ASSERT_EQ(GetHGlobalFromStream(s, &block), S_OK);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    EXPECT_EQ(bytes[50], 0);
    EXPECT_EQ(bytes[100], '!');
    GlobalUnlock(block);
    s->Release();
}

// The optional flag on the second parameter is what the test later sees as cParamsOpt equal to 1.
const TypeLibParam kParams[] = {{"first", VT_I4}, {"second", VT_BSTR, nullptr, PARAMFLAG_FOPT}};
const TypeLibMember kMembers[] = {
    {1, "Value", TypeLibMemberKind::Property, VT_I4},
    {2, "Join", TypeLibMemberKind::Method, VT_BSTR, nullptr, kParams},
};
const TypeLibValue kValues[] = {{"One", 1}, {"Two", 2}};
constexpr GUID kLib = {
    0xaae9b463, 0x890d, 0x43e9, {0x87, 0x8b, 0xb0, 0x32, 0xf9, 0x81, 0x5c, 0x21}};
constexpr GUID kIface = {
    0x0bcdf346, 0xb0dd, 0x450d, {0x94, 0x8c, 0x62, 0xe8, 0xc7, 0x0f, 0xb0, 0x84}};
// Order matters: the test asks for the enumeration at 0 and the class at 2, and the class's
// reference to "_DThing" resolves to position 1.
const TypeLibType kTypes[] = {
    {TKIND_ENUM, "enumCount", GUID_NULL, nullptr, {}, kValues},
    {TKIND_DISPATCH, "_DThing", kIface, "A thing", kMembers},
    {TKIND_COCLASS, "Thing", kBuiltIn, nullptr, {}, {}, "_DThing", nullptr},
};
const TypeLibDescription kDesc = {kTypeLibMagic, "ThingLib", kLib, 2,     1, 0,
                                  "Things",      nullptr,    0,    kTypes};

TEST(TypeLibraries, AnswerNamesIdsKindsAndArgumentTypes) {
    ITypeLib* lib = nullptr;
    ASSERT_EQ(typeLibFromDescription(&kDesc, &lib), S_OK);
    EXPECT_EQ(lib->GetTypeInfoCount(), 3u);
    BSTR name = nullptr;
    // Index -1 asks about the library itself instead of one of its types.
    ASSERT_EQ(lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(ansiFromBstr(name), "ThingLib");
    SysFreeString(name);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(kIface, &info), S_OK);
    OLECHAR join[] = u"JOIN", second[] = u"second";
    // The first name is the member and the next is one of its parameters. "JOIN" finds member 2
    // whatever its case, and "second" gives its zero-based place in the parameter list, 1.
    LPOLESTR names[] = {join, second};
    MEMBERID ids[2];
    ASSERT_EQ(info->GetIDsOfNames(names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(ids[1], 1);
    VARDESC* var = nullptr;
    // Properties and methods are indexed separately: "Value" is variable 0 and "Join" is function
    // 0, which is why function 1 is not found below.
    ASSERT_EQ(info->GetVarDesc(0, &var), S_OK);
    EXPECT_EQ(var->memid, 1);
    EXPECT_EQ(var->elemdescVar.tdesc.vt, VT_I4);
    // Descriptors go back to the type info that supplied them, so this comes before its Release.
    info->ReleaseVarDesc(var);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(0, &f), S_OK);
    EXPECT_EQ(f->memid, 2);
    EXPECT_EQ(f->cParamsOpt, 1);
    EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_BSTR);
    info->ReleaseFuncDesc(f);
    EXPECT_EQ(info->GetFuncDesc(1, &f), TYPE_E_ELEMENTNOTFOUND);
    info->Release();
    ASSERT_EQ(lib->GetTypeInfo(0, &info), S_OK);  // the enumeration
    ASSERT_EQ(info->GetVarDesc(1, &var), S_OK);
    // An enumerator carries its constant in lpvarValue; index 1 is "Two", with the value 2.
    EXPECT_EQ(var->lpvarValue->lVal, 2);
    info->ReleaseVarDesc(var);
    info->Release();
    ASSERT_EQ(lib->GetTypeInfo(2, &info), S_OK);  // the class
    HREFTYPE ref = 0;
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    EXPECT_EQ(ref, 1u);
    info->Release();
    lib->Release();

    // A table whose class names no interface of the library is refused.
    const TypeLibType broken[] = {{TKIND_COCLASS, "Thing", kBuiltIn, nullptr, {}, {}, "_DNone"}};
    const TypeLibDescription bad = {kTypeLibMagic, "Bad",   kLib, 1,     0, 0,
                                    nullptr,       nullptr, 0,    broken};
    EXPECT_EQ(typeLibFromDescription(&bad, &lib), TYPE_E_INVDATAREAD);
}

}  // namespace
