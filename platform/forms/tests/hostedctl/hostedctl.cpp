// The hosted-control tests' component module.
#include "hostedctl.h"

#include <afx/afxreg.h>
#include <afx/controlbase.h>
#include <afx/controlmodule.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/typelib.h>

using namespace win;
using namespace formstestctl;

namespace {

// Implements a small test control with a text property, an event counter, a failing method and an
// addition, and publishes it through a type library and class registration. The dispatch map ties
// each member number to a method of the control class, and a text put also fires an event back to
// the container. The type library tables describe the same members a second time, so the two
// descriptions must change together.
constexpr UINT kIdsTypeName = 100;
// Used both for the registry entry and for GetMiscStatus, so that the two report the same value.
constexpr DWORD kMiscStatus = 0x20191;

const StringResource kStrings[] = {{kIdsTypeName, "Forms Test Annotation Control"}};
const StringTable kStringTable(kStrings);

const TypeLibParam kAddParams[] = {{"a", VT_I4}, {"b", VT_I4}};
const TypeLibMember kDispatchMembers[] = {
    {kText, "Text", TypeLibMemberKind::Property, VT_BSTR},
    {kCreated, "Created", TypeLibMemberKind::Property, VT_I4, nullptr, {}, VARFLAG_FREADONLY},
    {kFail, "Fail", TypeLibMemberKind::Method, VT_VOID},
    {kAdd, "Add", TypeLibMemberKind::Method, VT_I4, nullptr, kAddParams},
};
// Both parameters are by reference, matching the addresses that SetText passes to FireEvent.
const TypeLibParam kCreateParams[] = {{"ObjectCode", VT_BYREF | VT_I2},
                                      {"ObjectID", VT_BYREF | VT_I4}};
const TypeLibMember kEventMembers[] = {
    {kEventCreate, "Create", TypeLibMemberKind::Method, VT_VOID, nullptr, kCreateParams},
};
// The coclass refers to its two interfaces by name, so renaming one means changing it in both
// spots.
const TypeLibType kTypes[] = {
    {TKIND_DISPATCH, "_DAnnot", kDispatchIid, "Dispatch interface", kDispatchMembers},
    {TKIND_DISPATCH, "_DAnnotEvents", kEventIid, "Event interface", kEventMembers},
    {TKIND_COCLASS,
     "Annot",
     kClsid,
     "The test annotation control",
     {},
     {},
     "_DAnnot",
     "_DAnnotEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};
const TypeLibDescription kTypeLib = {
    kTypeLibMagic, "FormsTestLib",  kLibId, 1, 0, 0x0409, "Forms test control module", "", 0,
    kTypes,        LIBFLAG_FCONTROL};

// The entry points at kTypeLib itself, so the description has to live as long as the table.
const ResourceEntry kResources[] = {{"TYPELIB", 1, &kTypeLib, sizeof kTypeLib}};
const ResourceTable kResourceTable(kResources);

afx::ControlModule theApp;

class AnnotCtrl : public afx::ControlBase {
  public:
    AnnotCtrl() {
        // The interface IDs, library ID and version 1.0 repeat what kTypeLib declares and must
        // stay equal to it.
        InitializeIIDs(kDispatchIid, kEventIid);
        setTypeLib(kLibId, 1, 0);
    }
    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    DWORD GetMiscStatus() const override { return kMiscStatus; }
    void DoPropExchange(afx::PropExchange* px) override {
        // The high word of 0x00010000 is the major version, so this is 1.0.
        ExchangeVersion(px, 0x00010000);
        afx::PX_String(px, "Text", text_);
    }

    std::string GetText() { return text_; }
    void SetText(const char* text) {
        SHORT code = 2;
        // The counter rises and the event fires before the text is stored. During the first put a
        // handler thus gets 2 and 1, reads Created as 1 and still sees the old Text. What it
        // writes through the two pointers is not used afterwards.
        LONG id = ++created_;
        FireEvent(kEventCreate, &code, &id);
        text_ = text;
    }
    LONG GetCreated() { return created_; }
    // Fills the setter slot of the property map and refuses the put, in line with
    // VARFLAG_FREADONLY in the type library.
    void SetCreated(LONG) { SetNotSupported(); }
    void Fail() { ThrowError(SCODE(0x800A7D01u), "Cancelled by the user."); }
    LONG Add(LONG a, LONG b) { return a + b; }

  private:
    std::string text_;
    LONG created_ = 0;
};

const afx::DispatchEntry AnnotCtrl::kDispatch[] = {
    afx::dispProperty<&AnnotCtrl::GetText, &AnnotCtrl::SetText, VT_BSTR>(kText, "Text"),
    afx::dispProperty<&AnnotCtrl::GetCreated, &AnnotCtrl::SetCreated, VT_I4>(kCreated, "Created"),
    afx::dispMethod<&AnnotCtrl::Fail, VT_EMPTY>(kFail, "Fail"),
    afx::dispMethod<&AnnotCtrl::Add, VT_I4, VT_I4, VT_I4>(kAdd, "Add"),
};

const afx::EventEntry AnnotCtrl::kEvents[] = {
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEventCreate, "Create"),
};

std::span<const afx::DispatchEntry> AnnotCtrl::GetDispatchMap() const {
    return kDispatch;
}

std::span<const afx::EventEntry> AnnotCtrl::GetEventMap() const {
    return kEvents;
}

class AnnotFactory : public afx::ObjectFactory {
  public:
    AnnotFactory() : ObjectFactory(kClsid, kProgId, &afx::createObject<AnnotCtrl>) {}
    BOOL UpdateRegistry(BOOL registering) override {
        if (!registering) return afx::AfxOleUnregisterClass(clsid(), progId());
        return afx::AfxOleRegisterControlClass(afx::thisModule().instance(), clsid(), progId(),
                                               kIdsTypeName, 1, 0, kMiscStatus, kLibId, 1, 0);
    }
};
AnnotFactory theFactory;

}  // namespace

extern "C" HRESULT DllRegisterServer() {
    return afx::registerServer(afx::thisModule(), kLibId, TRUE);
}

extern "C" HRESULT DllUnregisterServer() {
    return afx::registerServer(afx::thisModule(), kLibId, FALSE);
}
