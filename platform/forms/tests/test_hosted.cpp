// Hosted components: an array of sixteen on a hidden form, each its own
// control, made by the type name through the registered type library or by
// ProgID; events inside a property put reaching the form's handler with the
// Index; late-bound calls by dispatch number and their errors; elements
// loaded from the template; the extender geometry.
#include <forms/controlarray.h>
#include <forms/hosted.h>
#include <qvtest/temp_registry_root.h>
#include <win/combase.h>
#include <win/geometry.h>
#include <win/module.h>
#include <win/window.h>

#include <set>

#include "forms_test.h"
#include "hostedctl/hostedctl.h"

using namespace win;
using namespace win::forms;
using namespace formstestctl;

namespace {

// Design runs as the form loads, so mkp is null until Load(form) and each test has to load the
// form first.
class MkpForm : public Form {
  public:
    MkpForm() : Form("frmMKP") {}
    ControlArray<HostedControl>* mkp = nullptr;

  protected:
    void Design() override {
        mkp = &AddArray<HostedControl>("MKP");
        for (int i = 0; i < 16; ++i) mkp->Add(i).Create(kTypeName);
    }
};

class Hosted : public formstest::FormsTest {
  protected:
    // COM has to be ready and the type library registered before a form loads, since Create finds
    // the control through that registration. A failed step ends SetUp and skips the test body, but
    // TearDown still runs.
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        module_ = LoadLibraryA(FORMS_TESTCTL_PATH);
        ASSERT_TRUE(module_);
        auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, "DllRegisterServer"));
        ASSERT_TRUE(reg);
        ASSERT_EQ(reg(), S_OK);
    }
    // The order matters: the form lets go of its controls while their module is still loaded, and
    // COM is closed last. Freeing the library first would leave the controls' code unmapped under
    // live objects. module_ is null if SetUp stopped early.
    void TearDown() override {
        if (IsLoaded()) Unload(form);
        pump();
        if (module_) FreeLibrary(module_);
        CoUninitialize();
    }
    bool IsLoaded() const { return form.IsLoaded(); }
    // The error number a call raised, 0 for none.
    template <class F>
    static long errorOf(F&& call) {
        // Exceptions of other types are not caught here and fail the test.
        try {
            call();
        } catch (const Error& e) {
            return e.Number;
        }
        return 0;
    }

    // As a member it is constructed before SetUp registers the control and destroyed after
    // TearDown has run.
    qvtest::TempRegistryRoot registry_;
    HMODULE module_{};
    MkpForm form;
};

TEST_F(Hosted, SixteenElementsOnAHiddenFormAreEachTheirOwnControl) {
    Load(form);
    EXPECT_FALSE(form.Visible());
    // Equal pointers fall together in a set, so a size of 16 proves that no two elements share an
    // object.
    std::set<IDispatch*> objects;
    for (int i = 0; i < 16; ++i) {
        HostedControl& c = (*form.mkp)(i);
        EXPECT_EQ(c.Index(), i);
        EXPECT_EQ(c.Name(), "MKP");
        ASSERT_TRUE(c.Object());
        objects.insert(c.Object());
    }
    EXPECT_EQ(objects.size(), 16u);
    // A text put into element 3 must read back there and leave element 4 empty.
    CallByDispId((*form.mkp)(3), kText, vbLet, {"three"});
    EXPECT_EQ(CallByDispId((*form.mkp)(3), kText, vbGet).ToString(), "three");
    EXPECT_EQ(CallByDispId((*form.mkp)(4), kText, vbGet).ToString(), "");
}

TEST_F(Hosted, EventInsideAPutReachesTheHandlerWithItsIndexBeforeThePutReturns) {
    Load(form);
    std::vector<int> indexes;
    short code = 0;
    long id = 0;
    std::string textDuringEvent = "unset";
    // Every element gets the same handler, so the single entry 5 in indexes shows that the other
    // fifteen stayed silent.
    for (int i = 0; i < 16; ++i) {
        (*form.mkp)(i).ControlEvent = [&](int index, DISPID event, afx::EventArgs args) {
            ASSERT_EQ(event, kEventCreate);
            ASSERT_EQ(args.size(), 2u);
            indexes.push_back(index);
            // The event's arguments arrive as pointers to a short and a long, and are copied out
            // while the call lasts.
            code = *args[0].piVal;
            id = *args[1].plVal;
            // This calls back into the control while its put is still running, so the control has
            // to stand re-entry.
            textDuringEvent = CallByDispId((*form.mkp)(index), kText, vbGet).ToString();
        };
    }
    CallByDispId((*form.mkp)(5), kText, vbLet, {"Get"});
    EXPECT_EQ(indexes, std::vector<int>{5});
    EXPECT_EQ(code, 2);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(textDuringEvent, "");  // the event came before the put stored the text
    EXPECT_EQ(CallByDispId((*form.mkp)(5), kCreated, vbGet).ToLong(), 1);
    EXPECT_EQ(CallByDispId((*form.mkp)(6), kCreated, vbGet).ToLong(), 0);
}

TEST_F(Hosted, CallErrorsBecomeRunTimeErrors) {
    Load(form);
    HostedControl& c = (*form.mkp)(1);
    EXPECT_EQ(CallByDispId(c, kAdd, vbMethod, {2, 40}).ToLong(), 42);
    struct Case {
        DISPID id;
        int kind;
        long number;
    };
    // The last case follows the SCODE rule for control errors: the low 16 bits are the number, and
    // 0x7D01 is 32001.
    const Case cases[] = {
        {99, vbGet, vbErrNoSuchMember},  // DISP_E_MEMBERNOTFOUND
        {99, vbMethod, vbErrNoSuchMember},
        {kFail, vbMethod, 32001},  // SCODE 0x800A7D01
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // Err keeps its last number, so without this a case could pass on the error of the one
        // before.
        Err.Clear();
        EXPECT_EQ(errorOf([&] { CallByDispId(c, k.id, k.kind); }), k.number);
        // The number is both thrown and left in Err, and the two must agree.
        EXPECT_EQ(Err.Number, k.number);
    }
    Err.Clear();
    errorOf([&] { CallByDispId(c, kFail, vbMethod); });
    EXPECT_EQ(Err.Description, "Cancelled by the user.");
    // A put to kCreated is refused; the test asks for an error but not for a particular number.
    EXPECT_NE(errorOf([&] { CallByDispId(c, kCreated, vbLet, {7}); }), 0);
    EXPECT_EQ(DispatchError(DISP_E_MEMBERNOTFOUND, nullptr).Number, 438);
}

class SingleForm : public Form {
  public:
    SingleForm() : Form("frmSingle") {}
    HostedControl* control = nullptr;
    // Read by Design at each load, so a test can change it between Unload and the next Load.
    std::string className = kProgId;

  protected:
    void Design() override {
        control = &Add<HostedControl>("MAPISession1");
        control->Create(className);
    }
};

TEST_F(Hosted, ByProgIdOrTypeNameAndUnknownNamesRaise429) {
    SingleForm single;
    Load(single);
    ASSERT_TRUE(single.control->Object());
    // A control outside an array has the index -1.
    EXPECT_EQ(single.control->Index(), -1);
    EXPECT_EQ(CallByDispId(*single.control, kAdd, vbMethod, {1, 1}).ToLong(), 2);
    Unload(single);
    single.className = "NoSuchLibCtl.Nothing";
    // The error raised by Create inside Design comes out of Load.
    EXPECT_EQ(errorOf([&] { Load(single); }), vbErrCantCreateObject);
    EXPECT_EQ(Err.Number, vbErrCantCreateObject);
    // The test does not settle whether a failed load leaves the form loaded, and cleans up in
    // either case.
    if (single.IsLoaded()) Unload(single);
    SingleForm other;
    Load(other);
    // A control that already has its object refuses a second Create, even with the same class.
    EXPECT_EQ(errorOf([&] { other.control->Create(kProgId); }), vbErrAlreadyLoaded);
}

TEST_F(Hosted, LoadedElementCopiesTheTemplatesClassAndHandler) {
    Load(form);
    std::vector<int> indexes;
    (*form.mkp)(0).ControlEvent = [&](int index, DISPID, afx::EventArgs) {
        indexes.push_back(index);
    };
    // The handler has to be set on element 0 before this, as the new element copies it now. The
    // index need not follow on from 15.
    Load(*form.mkp, 20);
    HostedControl& c = (*form.mkp)(20);
    ASSERT_TRUE(c.Object());
    EXPECT_EQ(c.ClassName(), kTypeName);
    CallByDispId(c, kText, vbLet, {"x"});
    // The copied handler is called with the new element's own index, 20, not the template's 0.
    EXPECT_EQ(indexes, std::vector<int>{20});
    Unload(*form.mkp, 20);
    EXPECT_FALSE(form.mkp->Exists(20));
}

TEST_F(Hosted, ExtenderGeometryMovesTheSiteAndTheControlsWindow) {
    Load(form);
    HostedControl& c = (*form.mkp)(2);
    // At 15 twips to the pixel, this is position (10, 20) and size 100 x 50 in pixels.
    c.Move(150, 300, 1500, 750);
    c.SetTag("slot 2");
    RECT r{};
    GetWindowRect(c.hWnd(), &r);
    POINT origin{0, 0};
    // GetWindowRect answers in screen coordinates, so the origin of the form's client area is
    // taken off to get the position on the form.
    ClientToScreen(form.ClientWindow(), &origin);
    EXPECT_EQ(r.left - origin.x, 10);
    EXPECT_EQ(r.top - origin.y, 20);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 50);
    ASSERT_TRUE(c.ControlWindow());
    RECT inner{};
    // A client rectangle starts at (0, 0), so right and bottom are the size. The control's window
    // must have followed its site.
    GetClientRect(c.ControlWindow(), &inner);
    EXPECT_EQ(inner.right, 100);
    EXPECT_EQ(inner.bottom, 50);
    EXPECT_EQ(c.Tag(), "slot 2");
    EXPECT_FLOAT_EQ(c.Width(), 1500);
}

}  // namespace
