// A control module for the tests: one control with a property of every
// exchange kind, an indexed property, methods with optional and coerced
// arguments, a property that throws, events with arguments by reference,
// and its type library, strings and registration.
#include "testcontrol.h"

#include <afx/afxreg.h>
#include <afx/controlbase.h>
#include <afx/controlmodule.h>
#include <afx/propertypage.h>
#include <win/bitblt.h>
#include <win/controls.h>
#include <win/dc.h>
#include <win/dlgtemplate.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/typelib.h>

#include <vector>

using namespace win;
using namespace qvtestctrl;

namespace {

// Both counters belong to the module, not to one control: they add up over all instances, are
// never set back, and can be read from outside only through the functions at the end.
int initCount = 0;
int aboutCount = 0;

constexpr UINT kIdsTypeName = 100;
constexpr UINT kIdsPageName = 102;
constexpr UINT kIdsPageCaption = 103;
constexpr UINT kIdPageTemplate = 200;
constexpr UINT kIdBitmap = 101;
// Used twice, by GetMiscStatus and in the registration. A container may take the status from
// either place, so the two must stay equal.
constexpr DWORD kMiscStatus = 0x20191;

const StringResource kStrings[] = {
    {kIdsTypeName, "QVTest Control"},
    {kIdsPageName, "QVTest Property Page"},
    {kIdsPageCaption, "General"},
};
const StringTable kStringTable(kStrings);

// ---- Type library ------------------------------------------------------------

const TypeLibParam kAddParams[] = {{"a", VT_I4}, {"b", VT_VARIANT, nullptr, PARAMFLAG_FOPT}};
const TypeLibParam kTwiceParams[] = {{"n", VT_I4}};
const TypeLibParam kTitleParams[] = {{"text", VT_BSTR}};
// Reading Selected takes the index alone; writing takes the index and then the value. That is why
// the property has two entries below under one id.
const TypeLibParam kIndex[] = {{"n", VT_I2}};
const TypeLibParam kIndexValue[] = {{"n", VT_I2}, {"value", VT_BOOL}};
// This table only describes the interface to clients; calls are carried out through
// TestCtrl::kDispatch. Ids, names and types must agree in both, so a new member needs an entry in
// each. Tint is an OLE_COLOR here and a VT_I4 there, the same 32 bits.
const TypeLibMember kDispatchMembers[] = {
    {kCount, "Count", TypeLibMemberKind::Property, VT_I4},
    {kLevel, "Level", TypeLibMemberKind::Property, VT_I2},
    {kRatio, "Ratio", TypeLibMemberKind::Property, VT_R4},
    {kFlag, "Flag", TypeLibMemberKind::Property, VT_BOOL},
    {kCaption, "Caption", TypeLibMemberKind::Property, VT_BSTR},
    {kTint, "Tint", TypeLibMemberKind::Property, VT_USERDEFINED, "OLE_COLOR"},
    {kStamp, "Stamp", TypeLibMemberKind::Property, VT_USERDEFINED, "Picture"},
    {kCut, "Cut", TypeLibMemberKind::Property, VT_BOOL},
    {kErrCode, "ErrCode", TypeLibMemberKind::Property, VT_I4},
    {kAdd, "Add", TypeLibMemberKind::Method, VT_I4, nullptr, kAddParams},
    {kTwice, "Twice", TypeLibMemberKind::Method, VT_I4, nullptr, kTwiceParams},
    {kTitle, "Title", TypeLibMemberKind::Method, VT_BSTR, nullptr, kTitleParams},
    {kNotify, "Notify", TypeLibMemberKind::Method, VT_VOID},
    {kSelected, "Selected", TypeLibMemberKind::PropertyGet, VT_BOOL, nullptr, kIndex},
    {kSelected, "Selected", TypeLibMemberKind::PropertyPut, VT_BOOL, nullptr, kIndexValue},
    {DISPID_FONT,
     "Font",
     TypeLibMemberKind::Property,
     VT_USERDEFINED,
     "Font",
     {},
     VARFLAG_FBINDABLE},
    {DISPID_BACKCOLOR, "BackColor", TypeLibMemberKind::Property, VT_USERDEFINED, "OLE_COLOR"},
    {DISPID_HWND,
     "hWnd",
     TypeLibMemberKind::Property,
     VT_USERDEFINED,
     "OLE_HANDLE",
     {},
     VARFLAG_FREADONLY},
    {DISPID_REFRESH, "Refresh", TypeLibMemberKind::Method, VT_VOID},
    {DISPID_ABOUTBOX, "AboutBox", TypeLibMemberKind::Method, VT_VOID},
};
// Event arguments are by reference so that a sink can write its answers into the variables of the
// method that fires the event.
const TypeLibParam kCreateParams[] = {{"ObjectCode", VT_BYREF | VT_I2},
                                      {"ObjectID", VT_BYREF | VT_I4}};
const TypeLibParam kTitleEventParams[] = {{"DialogType", VT_BYREF | VT_I2},
                                          {"Title", VT_BYREF | VT_BSTR}};
const TypeLibParam kInquireParams[] = {{"ObjectCode", VT_BYREF | VT_I2},
                                       {"ObjectID", VT_BYREF | VT_I4},
                                       {"ModificationType", VT_BYREF | VT_I2},
                                       {"SuccessFlag", VT_BYREF | VT_I2}};
// Must agree with TestCtrl::kEvents in ids, argument types and order, since sinks read the
// arguments by this description.
const TypeLibMember kEventMembers[] = {
    {kEventCreate, "Create", TypeLibMemberKind::Method, VT_VOID, nullptr, kCreateParams},
    {kEventDialogTitle, "DialogTitle", TypeLibMemberKind::Method, VT_VOID, nullptr,
     kTitleEventParams},
    {kEventInquireModify, "InquireModify", TypeLibMemberKind::Method, VT_VOID, nullptr,
     kInquireParams},
    {DISPID_CLICK, "Click", TypeLibMemberKind::Method, VT_VOID},
};
const TypeLibValue kShades[] = {{"Light", 0}, {"Dark", 1}};
// The coclass at the end refers to its two interfaces by name, so those strings must match the
// entries above it.
const TypeLibType kTypes[] = {
    {TKIND_ENUM, "enumShade", GUID_NULL, nullptr, {}, kShades},
    {TKIND_DISPATCH, "_DQVTest", kDispatchIid, "Dispatch interface of the test control",
     kDispatchMembers},
    {TKIND_DISPATCH, "_DQVTestEvents", kEventIid, "Event interface of the test control",
     kEventMembers},
    {TKIND_COCLASS,
     "QVTest",
     kClsid,
     "The test control",
     {},
     {},
     "_DQVTest",
     "_DQVTestEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};
// The library id and version 1.0 appear again in the TestCtrl constructor and in the control's
// registration. All three must change together, or the library would not be found under the
// version asked for.
const TypeLibDescription kTypeLib = {kTypeLibMagic,
                                     "QVTestLib",
                                     kLibId,
                                     1,
                                     0,
                                     0x0409,
                                     "QVTest OLE Custom Control module",
                                     "qvtest.hlp",
                                     1,
                                     kTypes,
                                     LIBFLAG_FCONTROL};

// The property page: Flag, Count, Level and Caption.
const DialogTemplate kPageTemplate(
    {WS_CHILD | DS_CONTROL, 0, 0, 160, 60, "", "MS Sans Serif", 8},
    {{"Button", kPageFlag, "Flag", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 7, 60,
      10},
     {"Edit", kPageCount, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7,
      21, 60, 12},
     {"Edit", kPageLevel, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 80,
      21, 60, 12},
     {"Edit", kPageCaption, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 7,
      37, 133, 12}});

// The type library entry points at the description object itself, not at a serialised library, so
// its size is merely that of the top structure. The tables it refers to must live as long as the
// module.
const ResourceEntry kResources[] = {
    {"TYPELIB", 1, &kTypeLib, sizeof kTypeLib},
    {RT_DIALOG, kIdPageTemplate, kPageTemplate.data(), kPageTemplate.size()}};
const ResourceTable kResourceTable(kResources);

// ---- The module --------------------------------------------------------------

class TestApp : public afx::ControlModule {
  public:
    BOOL InitInstance() override {
        // Counted before the base call, so a start that fails there is counted too.
        ++initCount;
        return ControlModule::InitInstance();
    }
};
TestApp theApp;

// ---- The control -------------------------------------------------------------

class TestCtrl : public afx::ControlBase {
  public:
    TestCtrl() {
        // The same constants as in the type library, so that the interfaces offered at run time
        // are the ones described there.
        InitializeIIDs(kDispatchIid, kEventIid);
        setTypeLib(kLibId, 1, 0);
    }

    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    // Defined below the class, after the array: a span made from kDispatch needs its length, and
    // here that is still unknown. The same goes for GetEventMap.
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    DWORD GetMiscStatus() const override { return kMiscStatus; }

    // One list serves loading and saving alike, so a property added here is handled in both. The
    // version comes first, with major 1 in the high word and minor 0 in the low one. Cut, ErrCode
    // and Selected are not in the list and are not kept with the control.
    void DoPropExchange(afx::PropExchange* px) override {
        ExchangeVersion(px, 0x00010000);
        ExchangeStockProps(px);
        afx::PX_Bool(px, "Flag", flag_);
        afx::PX_Short(px, "Level", level_);
        afx::PX_Long(px, "Count", count_);
        afx::PX_Float(px, "Ratio", ratio_);
        afx::PX_Color(px, "Tint", tint_);
        afx::PX_String(px, "Caption", caption_);
        afx::PX_Picture(px, "Stamp", stamp_);
    }

    // Gives the stored properties their starting values. It writes the fields directly: going
    // through SetCaption would fire an event at the sink. The cut count, the last success flag and
    // the selection are left as they are.
    void OnResetState() override {
        ControlBase::OnResetState();
        count_ = 0;
        level_ = 0;
        ratio_ = 1.5f;
        flag_ = FALSE;
        caption_ = "";
        tint_ = 0x0000FF;
        stamp_.CreateEmpty();
    }

    // At design time: the design picture, a 28 x 28 square of red with a
    // blue top-left quarter, centred on light grey.
    void OnDraw(HDC dc, const RECT& bounds, const RECT&) override {
        // At run time the control is plain white and nothing else; the early return skips the
        // picture.
        if (AmbientUserMode()) {
            HBRUSH white = CreateSolidBrush(0xFFFFFF);
            FillRect(dc, &bounds, white);
            DeleteObject(white);
            return;
        }
        // A stock brush belongs to the system, so it is not deleted here, unlike the white one
        // above.
        FillRect(dc, &bounds, HBRUSH(GetStockObject(LTGRAY_BRUSH).value));
        // 32-bit pixels hold blue in the low byte, so 0x0000FF is blue here, while the same number
        // as a COLORREF, as in tint_, is red.
        std::vector<DWORD> pixels(28 * 28);
        for (int y = 0; y < 28; ++y) {
            for (int x = 0; x < 28; ++x)
                pixels[y * 28 + x] = x < 14 && y < 14 ? 0x0000FF : 0xFF0000;
        }
        HBITMAP picture = CreateBitmap(28, 28, 1, 32, pixels.data());
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, picture);
        // Centres the picture: in bounds from 10 to 110 it starts at 10 + (100 - 28) / 2 = 46. In
        // bounds narrower than 28 the offset turns negative, and the picture begins outside them.
        const int left = bounds.left + (bounds.right - bounds.left - 28) / 2;
        const int top = bounds.top + (bounds.bottom - bounds.top - 28) / 2;
        BitBlt(dc, left, top, 28, 28, memory, 0, 0, SRCCOPY);
        // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected
        // into a device context.
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(picture);
    }

    LONG GetCount() { return count_; }
    void SetCount(LONG v) {
        count_ = v;
        // Tells the base class that the saved state is out of date.
        SetModifiedFlag();
    }
    short GetLevel() { return level_; }
    void SetLevel(short v) {
        // ThrowError does not return, so a value outside 0 to 100 leaves level_ unchanged; both
        // ends are allowed. The code is 0x80000024, whose top bit marks it as a failure.
        if (v < 0 || v > 100) ThrowError(SCODE(0x80000000u + 36), "Block too small.");
        level_ = v;
    }
    float GetRatio() { return ratio_; }
    void SetRatio(float v) { ratio_ = v; }
    BOOL GetFlag() { return flag_; }
    void SetFlag(BOOL v) { flag_ = v; }
    std::string GetCaption() { return caption_; }
    // Asks the sink before changing anything. The four locals are passed by address, and success
    // starts at 1, so with no sink, or one that leaves it alone, the text is taken. If the sink
    // writes 0, the caption stays and ErrCode shows the 0.
    void SetCaption(const char* text) {
        SHORT code = 2, type = 5, success = 1;
        LONG id = 7;
        FireEvent(kEventInquireModify, &code, &id, &type, &success);
        lastSuccess_ = success;
        if (success != 0) caption_ = text;
    }
    OLE_COLOR GetTint() { return tint_; }
    void SetTint(OLE_COLOR v) { tint_ = v; }
    IDispatch* GetStamp() { return stamp_.GetPictureDispatch(); }
    void SetStamp(IDispatch* picture) { stamp_.SetPictureDispatch(picture); }
    BOOL GetCut() {
        // At run time this raises an error, so the FALSE below is only returned at design time.
        if (AmbientUserMode()) GetNotSupported();
        return FALSE;
    }
    void SetCut(BOOL v) {
        // Writing TRUE acts as a command and is counted; writing FALSE does nothing. No value is
        // kept.
        if (v) ++cuts_;
    }
    // Packs two results into one number: three cuts and a last success of 1 read as 301. Before
    // anything has happened it is 1.
    LONG GetErrCode() { return cuts_ * 100 + lastSuccess_; }
    void SetErrCode(LONG) {
        if (AmbientUserMode()) SetNotSupported();
    }
    LONG Add(LONG a, const VARIANT& b) {
        // An optional argument that was left out arrives as VT_ERROR with this code, not as an
        // empty variant. It then counts as 10, so Add(5) gives 15.
        if (b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND) return a + 10;
        VARIANT n;
        VariantInit(&n);
        // Converts into a local, which leaves the caller's variant untouched. The string "7"
        // becomes 7, so Add(5, "7") gives 12. The result is a plain integer and needs no clearing.
        if (FAILED(VariantChangeType(&n, &b, 0, VT_I4))) ThrowError(DISP_E_TYPEMISMATCH, "b");
        return a + n.lVal;
    }
    LONG Twice(LONG n) { return 2 * n; }
    BSTR Title(const char* text) {
        SHORT type = 4;
        BSTR title = bstrFromAnsi(text);
        // The sink gets the address of the string and may put another in its place, freeing the
        // old one as is the rule for a BSTR by reference. So title must be read again after the
        // call; ownership passes to the caller with the return.
        FireEvent(kEventDialogTitle, &type, &title);
        return title;  // what the sink handed back
    }
    void Notify() {
        SHORT code = 3;
        LONG id = 77;
        FireEvent(kEventCreate, &code, &id);
    }
    // An index outside 0 to 15 reads as FALSE, whereas writing to one raises an error. The range
    // is tested before the array is touched.
    BOOL GetSelected(short n) { return n >= 0 && n < 16 && selected_[n]; }
    void SetSelected(short n, BOOL v) {
        if (n < 0 || n >= 16) ThrowError(DISP_E_BADINDEX, "No such thumbnail.");
        // Reduces any non-zero value to true, including the -1 that Automation uses.
        selected_[n] = v != 0;
    }
    void AboutBox() { ++aboutCount; }

  private:
    LONG count_ = 0;
    short level_ = 0;
    float ratio_ = 1.5f;
    BOOL flag_ = FALSE;
    std::string caption_;
    OLE_COLOR tint_ = 0x0000FF;
    afx::PictureHolder stamp_;
    LONG cuts_ = 0;
    // Starts at 1, so ErrCode reports success before the first caption is set.
    SHORT lastSuccess_ = 1;
    bool selected_[16] = {};
};

// The type tags must fit the C++ signatures, since arguments are converted to them before the
// member is called. VT_EMPTY stands for no result. The names are also what the property page uses
// to find Flag, Count, Level and Caption.
const afx::DispatchEntry TestCtrl::kDispatch[] = {
    afx::dispProperty<&TestCtrl::GetCount, &TestCtrl::SetCount, VT_I4>(kCount, "Count"),
    afx::dispProperty<&TestCtrl::GetLevel, &TestCtrl::SetLevel, VT_I2>(kLevel, "Level"),
    afx::dispProperty<&TestCtrl::GetRatio, &TestCtrl::SetRatio, VT_R4>(kRatio, "Ratio"),
    afx::dispProperty<&TestCtrl::GetFlag, &TestCtrl::SetFlag, VT_BOOL>(kFlag, "Flag"),
    afx::dispProperty<&TestCtrl::GetCaption, &TestCtrl::SetCaption, VT_BSTR>(kCaption, "Caption"),
    afx::dispProperty<&TestCtrl::GetTint, &TestCtrl::SetTint, VT_I4>(kTint, "Tint"),
    afx::dispProperty<&TestCtrl::GetStamp, &TestCtrl::SetStamp, VT_DISPATCH>(kStamp, "Stamp"),
    afx::dispProperty<&TestCtrl::GetCut, &TestCtrl::SetCut, VT_BOOL>(kCut, "Cut"),
    afx::dispProperty<&TestCtrl::GetErrCode, &TestCtrl::SetErrCode, VT_I4>(kErrCode, "ErrCode"),
    afx::dispMethod<&TestCtrl::Add, VT_I4, VT_I4, VT_VARIANT>(kAdd, "Add", 1),
    afx::dispMethod<&TestCtrl::Twice, VT_I4, VT_I4>(kTwice, "Twice"),
    afx::dispMethod<&TestCtrl::Title, VT_BSTR, VT_BSTR>(kTitle, "Title"),
    afx::dispMethod<&TestCtrl::Notify, VT_EMPTY>(kNotify, "Notify"),
    afx::dispPropertyParam<&TestCtrl::GetSelected, &TestCtrl::SetSelected, VT_BOOL, VT_I2>(
        kSelected, "Selected"),
    afx::dispStockFont(),
    afx::dispStockBackColor(),
    afx::dispStockHwnd(),
    afx::dispStockRefresh(),
    afx::dispStockAboutBox<&TestCtrl::AboutBox>(),
};

std::span<const afx::DispatchEntry> TestCtrl::GetDispatchMap() const {
    return kDispatch;
}

// The tags say what each event passes, in the order of the FireEvent calls: Notify hands
// kEventCreate a SHORT pointer and then a LONG pointer. A call with other types would not fit its
// entry.
const afx::EventEntry TestCtrl::kEvents[] = {
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEventCreate, "Create"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_BSTR>(kEventDialogTitle, "DialogTitle"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4, VT_BYREF | VT_I2, VT_BYREF | VT_I2>(
        kEventInquireModify, "InquireModify"),
    afx::eventStockClick(),
};

std::span<const afx::EventEntry> TestCtrl::GetEventMap() const {
    return kEvents;
}

class TestFactory : public afx::ObjectFactory {
  public:
    TestFactory() : ObjectFactory(kClsid, kProgId, &afx::createObject<TestCtrl>) {}
    // One function does both directions. Removing needs only the class and program ids;
    // registering also writes the name, misc status and type library version, which must match the
    // constants used by the control itself.
    BOOL UpdateRegistry(BOOL registering) override {
        if (!registering) return afx::AfxOleUnregisterClass(clsid(), progId());
        return afx::AfxOleRegisterControlClass(afx::thisModule().instance(), clsid(), progId(),
                                               kIdsTypeName, kIdBitmap, 0, kMiscStatus, kLibId, 1,
                                               0);
    }
};
TestFactory theFactory;

class TestPage final : public afx::PropertyPage {
  public:
    TestPage() noexcept : PropertyPage(kIdPageTemplate, kIdsPageCaption) {}
    // For each control the DDP call comes before its DDX call. On loading, the property must be in
    // the field before the field goes to the control. On saving, DDP only notes what to write, and
    // DDX then reads the control.
    void DoDataExchange(afx::DataExchange* dx) override {
        afx::DDP_Check(dx, kPageFlag, flag_, "Flag");
        afx::DDX_Check(dx, kPageFlag, flag_);
        afx::DDP_Text(dx, kPageCount, count_, "Count");
        afx::DDX_Text(dx, kPageCount, count_);
        afx::DDP_Text(dx, kPageLevel, level_, "Level");
        afx::DDX_Text(dx, kPageLevel, level_);
        afx::DDP_Text(dx, kPageCaption, caption_, "Caption");
        afx::DDX_Text(dx, kPageCaption, caption_);
        // Must come last: it carries out the writes noted by the DDP calls, once all fields have
        // been read from the page.
        afx::DDP_PostProcessing(dx);
    }

  private:
    // Level is an int here but a short in the control, which itself refuses values outside 0 to
    // 100.
    int flag_ = 0, count_ = 0, level_ = 0;
    std::string caption_;
};

class TestPageFactory : public afx::ObjectFactory {
  public:
    TestPageFactory() : ObjectFactory(kPageClsid, kPageProgId, &afx::createObject<TestPage>) {}
    BOOL UpdateRegistry(BOOL registering) override {
        if (!registering) return afx::AfxOleUnregisterClass(clsid(), progId());
        return afx::AfxOleRegisterPropertyPageClass(afx::thisModule().instance(), clsid(),
                                                    kIdsPageName);
    }
};
TestPageFactory thePageFactory;

}  // namespace

// Registers and unregisters through the same framework call, told apart by the last argument. The
// HRESULT goes back to the caller as it is.
extern "C" HRESULT DllRegisterServer() {
    return afx::registerServer(afx::thisModule(), kLibId, TRUE);
}

extern "C" HRESULT DllUnregisterServer() {
    return afx::registerServer(afx::thisModule(), kLibId, FALSE);
}

extern "C" int qvTestInitCount() {
    return initCount;
}

extern "C" int qvTestAboutCount() {
    return aboutCount;
}
