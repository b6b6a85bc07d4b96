// Dispatch as the main program calls it, automation exceptions and the
// framework's access errors, and events inside the calls that fire them.
#include <win/ocidl.h>
#include <win/typelib.h>

#include <cstring>
#include <functional>
#include <vector>

#include "afxtest.h"

namespace {

using namespace win;
using namespace afxtest;
using namespace qvtestctrl;

// An event sink that hands each event to a function.
class Sink final : public IDispatch {
  public:
    using Handler = std::function<void(DISPID, DISPPARAMS*)>;
    explicit Sink(Handler h) : handler_(std::move(h)) {}
    // Answers for the two base interfaces and nothing else; each successful query adds a reference
    // the caller must release.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 0, not 1, because the test's own hold is not counted. A value of 0 at
    // the end therefore means that every connection and call has let go.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }  // on the test's stack
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    // Runs the handler inside the call and hands it the caller's own argument block, so a write
    // through a by-reference argument is visible to the caller on return.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        handler_(id, p);
        return S_OK;
    }
    ULONG refs_ = 0;

  private:
    Handler handler_;
};

class Dispatch : public ControlTest {
  protected:
    // The base comes first: the control can be created by its ProgID only after the module has
    // been registered.
    void SetUp() override {
        ControlTest::SetUp();
        d_ = create();
        ASSERT_NE(d_, nullptr);
    }
    void TearDown() override {
        // The control is released before the base unloads its module. `d_` is null when a test has
        // already let the control go.
        if (d_ != nullptr) d_->Release();
        ControlTest::TearDown();
    }
    // Returns a reference the caller has to release. The container is needed only for the lookup
    // and is released here.
    IConnectionPoint* point() {
        IConnectionPointContainer* c = nullptr;
        EXPECT_EQ(d_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&c)),
                  S_OK);
        IConnectionPoint* p = nullptr;
        EXPECT_EQ(c->FindConnectionPoint(kEventIid, &p), S_OK);
        c->Release();
        return p;
    }
    // Stricter than the shared helper it hides: the property must already be a `VT_I4`, with no
    // conversion.
    LONG getLong(DISPID id) {
        VARIANT v;
        EXPECT_EQ(get(d_, id, &v), S_OK);
        EXPECT_EQ(v.vt, VT_I4);
        return v.lVal;
    }
    IDispatch* d_ = nullptr;
};

TEST_F(Dispatch, PropertiesGetAndPutByDispidWithTheNamedValue) {
    EXPECT_EQ(put(d_, kCount, i4(41)), S_OK);
    EXPECT_EQ(getLong(kCount), 41);
    VARIANT v;
    ASSERT_EQ(get(d_, kRatio, &v), S_OK);
    EXPECT_EQ(v.vt, VT_R4);
    EXPECT_FLOAT_EQ(v.fltVal, 1.5f);
    // A put without the named DISPID_PROPERTYPUT argument is no put.
    VARIANT value = i4(3);
    // One argument and no named ones: the value is there, but nothing marks it as the value of a
    // put.
    DISPPARAMS unnamed{&value, nullptr, 1, 0};
    EXPECT_NE(
        d_->Invoke(kCount, IID_NULL, 0, DISPATCH_PROPERTYPUT, &unnamed, nullptr, nullptr, nullptr),
        S_OK);
    // The refused put must leave the 41 stored above, not the 3.
    EXPECT_EQ(getLong(kCount), 41);
    // BOOL travels as VARIANT_BOOL.
    EXPECT_EQ(put(d_, kFlag, boolean(true)), S_OK);
    ASSERT_EQ(get(d_, kFlag, &v), S_OK);
    EXPECT_EQ(v.vt, VT_BOOL);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
}

TEST_F(Dispatch, ArgumentsAreCoercedToTheMembersTypes) {
    struct Case {
        DISPID id;
        VARIANT arg;
        LONG expected;
    } cases[] = {
        {kTwice, i2(21), 42},         // VT_I2 where the member takes a long
        {kTwice, text("12"), 24},     // a string for a long
        {kTwice, r4(2.5f), 4},        // halves round to even
        {kTwice, boolean(true), -2},  // TRUE is -1
    };
    for (Case& c : cases) {
        VARIANT result;
        // `invoke` clears `c.arg`, so each case can be used once only. For the float, 2.5 becomes
        // 2 and is doubled to 4; for the boolean, -1 is doubled to -2.
        ASSERT_EQ(invoke(d_, c.id, DISPATCH_METHOD, {c.arg}, &result), S_OK);
        EXPECT_EQ(result.vt, VT_I4);
        EXPECT_EQ(result.lVal, c.expected);
    }
    // "12" for a short is 12; "x" is a type mismatch naming its argument.
    EXPECT_EQ(put(d_, kLevel, text("12")), S_OK);
    VARIANT v;
    ASSERT_EQ(get(d_, kLevel, &v), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 12);
    // Starts at a value no argument index here can have, so a 0 below must have been written by
    // the call.
    UINT argErr = 99;
    VARIANT x = text("x");
    EXPECT_EQ(invoke(d_, kLevel, DISPATCH_PROPERTYPUT, {}, nullptr, nullptr, &argErr, &x),
              DISP_E_TYPEMISMATCH);
    // A put's value stands first in `rgvarg`, so its index is 0.
    EXPECT_EQ(argErr, 0u);
    // Passed as the put value, `x` was not cleared by `invoke` and is still ours.
    VariantClear(&x);
    argErr = 99;
    EXPECT_EQ(invoke(d_, kAdd, DISPATCH_METHOD, {i4(1), text("2")}, &v, nullptr, &argErr), S_OK);
    EXPECT_EQ(v.lVal, 3);
    // The arguments {"y", 2} travel as {2, "y"}, which puts the bad one at index 1.
    EXPECT_EQ(invoke(d_, kAdd, DISPATCH_METHOD, {text("y"), i4(2)}, &v, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u);  // rgvarg holds the first argument last
}

TEST_F(Dispatch, AMissingOptionalArgumentTakesItsDefault) {
    VARIANT v;
    // The default is 10: 5 + 10 gives 15, both for an argument marked as missing and for one left
    // out altogether.
    ASSERT_EQ(invoke(d_, kAdd, DISPATCH_METHOD, {i4(5), missing()}, &v), S_OK);
    EXPECT_EQ(v.lVal, 15);
    ASSERT_EQ(invoke(d_, kAdd, DISPATCH_METHOD, {i4(5)}, &v), S_OK);  // left out
    EXPECT_EQ(v.lVal, 15);
    ASSERT_EQ(invoke(d_, kAdd, DISPATCH_METHOD, {i4(5), i4(1)}, &v), S_OK);
    EXPECT_EQ(v.lVal, 6);
}

TEST_F(Dispatch, IndexedPropertiesTakeTheirIndexFirst) {
    VARIANT v;
    ASSERT_EQ(invoke(d_, kSelected, DISPATCH_PROPERTYGET, {i2(3)}, &v), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_FALSE);
    VARIANT on = boolean(true);
    // The index goes in `args` and the new value separately, so the control receives {TRUE, 3}. A
    // long index must reach the same element as the short one used for reading.
    ASSERT_EQ(invoke(d_, kSelected, DISPATCH_PROPERTYPUT, {i4(3)}, nullptr, nullptr, nullptr, &on),
              S_OK);
    // A caller that cannot tell an indexed property from a method sets both flags; the read has to
    // work all the same.
    ASSERT_EQ(invoke(d_, kSelected, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {i2(3)}, &v), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    // The neighbouring index must be unaffected, which shows that the put did not set everything.
    ASSERT_EQ(invoke(d_, kSelected, DISPATCH_PROPERTYGET, {i2(4)}, &v), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_FALSE);
}

TEST_F(Dispatch, UnknownMembersAndWrongCountsAreRefused) {
    VARIANT v;
    EXPECT_EQ(get(d_, 4711, &v), DISP_E_MEMBERNOTFOUND);
    // Too few and too many arguments are both refused for a member that takes exactly one.
    EXPECT_EQ(invoke(d_, kTwice, DISPATCH_METHOD, {}, &v), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(d_, kTwice, DISPATCH_METHOD, {i4(1), i4(2)}, &v), DISP_E_BADPARAMCOUNT);
    // Only the second argument of this member is optional, so an empty list is still too short.
    EXPECT_EQ(invoke(d_, kAdd, DISPATCH_METHOD, {}, &v), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(d_, kSelected, DISPATCH_PROPERTYGET, {}, &v), DISP_E_BADPARAMCOUNT);
    // Names as a host asks for them.
    OLECHAR name[] = u"twice";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    EXPECT_EQ(d_->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id), S_OK);
    EXPECT_EQ(id, kTwice);
    OLECHAR other[] = u"Nothing";
    names[0] = other;
    EXPECT_EQ(d_->GetIDsOfNames(IID_NULL, names, 1, 0x0409, &id), DISP_E_UNKNOWNNAME);
    // `id` still held the member found before, so the failed lookup must have overwritten it.
    EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST_F(Dispatch, ThrowErrorAnswersAnExceptionAndStoresNothing) {
    // Stores a known value first, so that the refused 101 can be shown to have changed nothing.
    ASSERT_EQ(put(d_, kLevel, i2(7)), S_OK);
    EXCEPINFO e;
    // Zeroed so that the strings freed below are null, which `SysFreeString` accepts, if the call
    // fills nothing in.
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(put(d_, kLevel, i2(101), &e), DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<uint32_t>(e.scode), 0x80000024u);
    EXPECT_EQ(ansiFromBstr(e.bstrDescription), "Block too small.");
    EXPECT_EQ(ansiFromBstr(e.bstrSource), kProgId);
    // The strings in the exception record belong to the caller, who has to free them.
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrSource);
    VARIANT v;
    ASSERT_EQ(get(d_, kLevel, &v), S_OK);
    EXPECT_EQ(v.iVal, 7);
}

TEST_F(Dispatch, ActionsAreWriteOnlyAndResultsReadOnlyAtRunTime) {
    EXCEPINFO e;
    std::memset(&e, 0, sizeof e);
    VARIANT v;
    // The member exists, so reading it raises an exception with its own code instead of answering
    // that there is no such member.
    EXPECT_EQ(get(d_, kCut, &v, &e), DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<uint32_t>(e.scode), 0x800A018Au);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrSource);
    EXPECT_EQ(put(d_, kCut, boolean(true)), S_OK);
    // The record is used again after its strings were freed; clearing it keeps the old pointers
    // from being freed twice.
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(put(d_, kErrCode, i4(5), &e), DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<uint32_t>(e.scode), 0x800A017Fu);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrSource);
    EXPECT_EQ(getLong(kErrCode), 101);  // one cut, and nothing stored
    // hWnd has no put at all: the framework's read-only error.
    std::memset(&e, 0, sizeof e);
    EXPECT_EQ(put(d_, DISPID_HWND, i4(1), &e), DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<uint32_t>(e.scode), 0x800A017Fu);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrSource);
}

TEST_F(Dispatch, AnEventInsideAPutHandsBackWhatTheSinkWrote) {
    std::vector<DISPID> seen;
    // A failed `ASSERT` in here leaves the handler only, not the test, so the checks after the put
    // still run.
    Sink sink([&](DISPID id, DISPPARAMS* p) {
        seen.push_back(id);
        ASSERT_EQ(id, kEventInquireModify);
        ASSERT_EQ(p->cArgs, 4u);
        // Declaration order is rgvarg reversed: SuccessFlag is rgvarg[0].
        ASSERT_EQ(p->rgvarg[0].vt, VT_BYREF | VT_I2);
        EXPECT_EQ(*p->rgvarg[0].piVal, 1);
        EXPECT_EQ(*p->rgvarg[3].piVal, 2);  // ObjectCode
        EXPECT_EQ(*p->rgvarg[2].plVal, 7);  // ObjectID
        *p->rgvarg[0].piVal = 0;            // refuse
    });
    IConnectionPoint* cp = point();
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);
    // The put succeeds even though the sink refuses; the refusal shows only in the caption, which
    // stays empty.
    EXPECT_EQ(put(d_, kCaption, text("refused")), S_OK);
    EXPECT_EQ(seen.size(), 1u);  // fired inside the put, not queued
    VARIANT v;
    ASSERT_EQ(get(d_, kCaption, &v), S_OK);
    EXPECT_EQ(textOf(v), "");  // the flag the sink wrote stopped the change
    VariantClear(&v);
    EXPECT_EQ(getLong(kErrCode), 0);
    EXPECT_EQ(cp->Unadvise(cookie), S_OK);
    // A cookie is good for one disconnect; the second attempt must be reported, not ignored.
    EXPECT_EQ(cp->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    // With no sink connected nobody clears the flag, so the same kind of put now goes through and
    // `seen` does not grow.
    EXPECT_EQ(put(d_, kCaption, text("taken")), S_OK);
    EXPECT_EQ(seen.size(), 1u);
    ASSERT_EQ(get(d_, kCaption, &v), S_OK);
    EXPECT_EQ(textOf(v), "taken");
    VariantClear(&v);
    cp->Release();
    // Back at 0: the connection point has released all it took, so the sink may leave the stack.
    EXPECT_EQ(sink.refs_, 0u);
}

TEST_F(Dispatch, SinksAreCalledInAdviseOrder) {
    std::vector<int> order;
    Sink first([&](DISPID, DISPPARAMS* p) {
        order.push_back(1);
        *p->rgvarg[0].plVal += 1;  // ObjectID by reference
    });
    Sink second([&](DISPID, DISPPARAMS* p) {
        order.push_back(2);
        // The first sink added 1, so the control fired with 77. Both sinks work on the same
        // variable, not on copies of it.
        EXPECT_EQ(*p->rgvarg[0].plVal, 78);  // sees the first sink's write
    });
    IConnectionPoint* cp = point();
    DWORD a = 0, b = 0;
    ASSERT_EQ(cp->Advise(&first, &a), S_OK);
    ASSERT_EQ(cp->Advise(&second, &b), S_OK);
    EXPECT_NE(a, b);
    ASSERT_EQ(invoke(d_, kNotify, DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    cp->Unadvise(a);
    cp->Unadvise(b);
    ASSERT_EQ(invoke(d_, kNotify, DISPATCH_METHOD, {}), S_OK);
    // The count stays at the two calls from before, so neither sink was reached after its
    // disconnect.
    EXPECT_EQ(order.size(), 2u);
    cp->Release();
}

TEST_F(Dispatch, ASinkMayDisconnectAndLetTheControlGoInsideItsEvent) {
    IConnectionPoint* cp = point();
    DWORD cookie = 0;
    ULONG heldInside = 0;
    Sink* self = nullptr;
    Sink sink([&](DISPID, DISPPARAMS*) {
        // Taken before the disconnect, while the connection still holds its own reference.
        heldInside = self->refs_;
        EXPECT_EQ(cp->Unadvise(cookie), S_OK);
        cp->Release();
        d_->Release();  // the last reference but the call's own
        // Cleared so that `TearDown` does not release the control a second time.
        d_ = nullptr;
    });
    // Has to be set before the event fires, since the handler reads the count through it.
    self = &sink;
    ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);
    // A plain copy without a reference, needed because the handler clears `d_`. It must not be
    // used once `invoke` has returned.
    IDispatch* d = d_;
    EXPECT_EQ(invoke(d, kNotify, DISPATCH_METHOD, {}), S_OK);
    EXPECT_EQ(heldInside, 2u);  // the connection's and the firing's
    EXPECT_EQ(sink.refs_, 0u);
}

TEST_F(Dispatch, AStringByReferenceIsANewStringAndItsReplacementComesBack) {
    Sink sink([&](DISPID id, DISPPARAMS* p) {
        ASSERT_EQ(id, kEventDialogTitle);
        ASSERT_EQ(p->rgvarg[0].vt, VT_BYREF | VT_BSTR);
        BSTR* title = p->rgvarg[0].pbstrVal;
        EXPECT_EQ(ansiFromBstr(*title), "Arrow Style");
        // The length is read from the string's own prefix, so the text must have arrived as a true
        // BSTR: 5 + 1 + 5 characters.
        EXPECT_EQ(SysStringLen(*title), 11u);
        // Whoever replaces a string passed by reference frees the old one and leaves a new one,
        // which then belongs to the caller.
        SysFreeString(*title);
        *title = bstrFromAnsi("Pfeil");
        EXPECT_EQ(*p->rgvarg[1].piVal, 4);
    });
    IConnectionPoint* cp = point();
    DWORD cookie = 0;
    ASSERT_EQ(cp->Advise(&sink, &cookie), S_OK);
    VARIANT v;
    ASSERT_EQ(invoke(d_, kTitle, DISPATCH_METHOD, {text("Arrow Style")}, &v), S_OK);
    // The method returns the title as the sink left it, so the replacement has travelled back
    // through the control.
    EXPECT_EQ(textOf(v), "Pfeil");
    VariantClear(&v);
    cp->Unadvise(cookie);
    cp->Release();
}

TEST_F(Dispatch, TypeInformationComesFromTheRegisteredLibrary) {
    UINT count = 0;
    ASSERT_EQ(d_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(d_->GetTypeInfo(0, 0x0409, &info), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, kDispatchIid);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    info->ReleaseTypeAttr(attr);
    BSTR names[4] = {};
    UINT got = 0;
    // The member's own name comes first and its parameters follow in declaration order: one name
    // and two parameters make 3.
    ASSERT_EQ(info->GetNames(kAdd, names, 4, &got), S_OK);
    ASSERT_EQ(got, 3u);
    EXPECT_EQ(ansiFromBstr(names[0]), "Add");
    EXPECT_EQ(ansiFromBstr(names[2]), "b");
    // Only the first `got` entries were filled, and each is a string the caller owns.
    for (UINT i = 0; i < got; ++i) SysFreeString(names[i]);
    // Members by kind: Add is a method with an optional VARIANT.
    bool sawAdd = false;
    for (UINT i = 0;; ++i) {
        FUNCDESC* f = nullptr;
        // The loop has no count to go by; the first index that fails marks the end of the list.
        if (FAILED(info->GetFuncDesc(i, &f))) break;
        if (f->memid == kAdd) {
            sawAdd = true;
            EXPECT_EQ(f->invkind, INVOKE_FUNC);
            EXPECT_EQ(f->cParams, 2);
            EXPECT_EQ(f->cParamsOpt, 1);
            // The optional parameter is a `VARIANT` because only that type can carry the mark for
            // a missing argument.
            EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_VARIANT);
            EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_I4);
        }
        // Each description is given back before the next one is fetched, whether or not it was the
        // one looked for.
        info->ReleaseFuncDesc(f);
    }
    EXPECT_TRUE(sawAdd);
    info->Release();
}

}  // namespace
