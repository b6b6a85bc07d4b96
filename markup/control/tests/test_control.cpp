// The annotation control driven as the main program drives it: the module
// MKP32 registered into a temporary registry, the control created by its
// ProgID on a site, every member reached by its dispatch id.
#include <afx/controlbase.h>  // the interfaces controlsite.h names
#include <afx/controlsite.h>
#include <gditest.h>
#include <gtest/gtest.h>
#include <markup/mkp.h>
#include <markup/mkp_control.h>
#include <qt_input.h>
#include <qvtest/temp_registry_root.h>
#include <unistd.h>
#include <win/combase.h>
#include <win/dialog.h>
#include <win/gdi.h>
#include <win/memory.h>
#include <win/message.h>
#include <win/module.h>
#include <win/objidl.h>
#include <win/oleauto.h>
#include <win/recorddc.h>
#include <win/user.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace win;
namespace m = mkpctl;

namespace {

// Exercises the control through its dispatch ids and events, and reads results back from ErrCode.
// The Control fixture registers the module afresh for every test, creates a host window to
// annotate and a form to hold the control, and records fired events in events_. A test writes
// properties with put and reads them with getLong, getText or err; setting react_ lets it answer
// an event through the by-reference arguments. UserType adds helpers for object types that the
// container defines. The order matters throughout: attach comes before most actions, and ObjectID
// chooses the object that later properties act on.
struct Fired {
    DISPID id;
    std::vector<LONG> args;
};

VARIANT i2(short v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I2;
    x.iVal = v;
    return x;
}
VARIANT i4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
// Automation's true is -1 and not 1, so the value has to come from VARIANT_TRUE.
VARIANT boolean(bool v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}
// Allocates a BSTR that put frees; a string variant passed anywhere else has to be cleared by the
// caller.
VARIANT text(const char* v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BSTR;
    x.bstrVal = bstrFromAnsi(std::string_view(v));
    return x;
}

// A print system of the test's own: no server, the platform's PDF queue.
class OwnPrinters : public ::testing::Environment {
  public:
    // The process id in the folder name keeps test programs that run at the same time apart. The
    // variables are set before any test starts, so printing and profile reads find these folders
    // and not the user's.
    void SetUp() override {
        const std::string base =
            (std::filesystem::temp_directory_path() / ("mkp-control-" + std::to_string(getpid())))
                .string();
        std::filesystem::create_directories(base + "/windows");
        setenv("HOME", (base + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
        setenv("QV_WINDOWS_DIR", (base + "/windows").c_str(), 1);
        setenv("CUPS_SERVER", (base + "/no-server.sock").c_str(), 1);
        // Either variable could name a default printer from the user's own environment.
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        base_ = base;
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

  private:
    std::string base_;
};
// Google Test takes ownership of the environment and deletes it. The variable exists only so that
// the registration runs during static initialization, before the tests start.
[[maybe_unused]] ::testing::Environment* const kOwnPrinters =
    ::testing::AddGlobalTestEnvironment(new OwnPrinters);

class Control : public ::testing::Test {
  protected:
    // The order is fixed: the module must be registered before site_.Create, which looks the
    // ProgID up in the registry. registry_ is new for each test, so registration is repeated
    // although the module is loaded once.
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // Loaded once for the program: the engine's window classes stay
        // registered to the first load.
        static const HMODULE loaded = LoadLibraryA(MKP32_PATH);
        module_ = loaded;
        ASSERT_TRUE(module_);
        ASSERT_EQ(callExport("DllRegisterServer"), S_OK);
        // A window class name can be registered only once in a process, so the result is kept in a
        // static and checked again by each test.
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "MkpTestHost";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // The window to be annotated. The control itself sits on form_, so the two can be told
        // apart in the tests.
        host_ = CreateWindowExA(0, "MkpTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                400, 300, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
        ASSERT_TRUE(host_);
        form_ = CreateWindowExA(0, "Static", "form", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND{},
                                HMENU{}, HINSTANCE{}, nullptr);
        ASSERT_EQ(site_.Create(m::kProgId, form_, RECT{0, 0, 28, 28}), S_OK);
        site_.SetEventHandler([this](DISPID id, afx::EventArgs args) {
            Fired f{id, {}};
            for (UINT i = 0; i < args.size(); ++i) {
                const VARIANT& a = args[i];
                // The mask strips the by-reference bit, so the cases name the base types while the
                // values are read through the pointer members.
                switch (a.vt & VT_TYPEMASK) {
                    case VT_I2:
                        f.args.push_back(*a.piVal);
                        break;
                    case VT_I4:
                        f.args.push_back(*a.plVal);
                        break;
                    case VT_R4:
                        // The fraction is cut off; the expected values in twips are compared as
                        // whole numbers.
                        f.args.push_back(LONG(*a.pfltVal));
                        break;
                    default:
                        // A string, such as the title of DialogTitle, is recorded as 0 so that the
                        // later arguments keep their index.
                        f.args.push_back(0);
                        break;
                }
            }
            // Recorded before react_ runs, so events_ shows what the control sent and not what the
            // handler answered.
            events_.push_back(f);
            if (react_) react_(id, args);
        });
    }
    void TearDown() override {
        // The control goes first, while its host and form still exist. events_ and react_ are
        // declared after site_ and so are destroyed before it, which is why the event handler must
        // not be left to run until then.
        site_.Destroy();
        if (host_) DestroyWindow(host_);
        if (form_) DestroyWindow(form_);
        CoUninitialize();
    }
    // A missing export gives E_FAIL, so the caller's check fails and no null pointer is called.
    HRESULT callExport(const char* name) {
        auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module_, name));
        return fn != nullptr ? fn() : E_FAIL;
    }
    // Clears its copy of the variant after the call, which frees a BSTR made by text(). The caller
    // must not use that string again.
    HRESULT put(DISPID id, VARIANT v, EXCEPINFO* e = nullptr) {
        const HRESULT r = site_.PutProperty(id, v, {}, e);
        VariantClear(&v);
        return r;
    }
    // Converts whatever type the property has to a 32-bit integer, so shorts, Booleans and handles
    // can be compared alike. A true Boolean arrives as -1.
    LONG getLong(DISPID id) {
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(site_.GetProperty(id, &v), S_OK) << id;
        VARIANT l;
        VariantInit(&l);
        VariantChangeType(&l, &v, 0, VT_I4);
        VariantClear(&v);
        return l.lVal;
    }
    std::string getText(DISPID id) {
        VARIANT v;
        VariantInit(&v);
        EXPECT_EQ(site_.GetProperty(id, &v), S_OK);
        std::string s = v.vt == VT_BSTR ? ansiFromBstr(v.bstrVal) : "<none>";
        VariantClear(&v);
        return s;
    }
    // The result of the last action: negative for an error, otherwise 0, an object's id or an
    // annotation's handle, depending on what was written.
    LONG err() { return getLong(m::ErrCode); }
    // Empties the queue and returns without waiting, so a test that waits for a script has to call
    // it in a loop.
    static void pump() {
        MSG msg;
        while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Mode 2 is Run in the type library. Writing the host window attaches the control, and ErrCode
    // then holds the annotation's handle.
    LONG attach() {
        put(m::Mode, i2(2));
        put(m::hWndRedline, i4(LONG(host_.value)));
        return err();
    }
    // An object made without interaction: its id.
    LONG make(short code, LONG x, LONG y, LONG w, LONG h) {
        put(m::IndirectXPos, i4(x));
        put(m::IndirectYPos, i4(y));
        put(m::IndirectWidth, i4(w));
        put(m::IndirectHeight, i4(h));
        // This write makes the object, so the position and size have to be in place before it.
        put(m::IndirectType, i2(code));
        return err();
    }
    std::vector<Fired> only(DISPID id) const {
        std::vector<Fired> out;
        for (const Fired& f : events_)
            if (f.id == id) out.push_back(f);
        return out;
    }
    std::string tempFile(const char* name) {
        return (std::filesystem::path(registry_.folder()) / name).string();
    }

    // Declared first and so destroyed last, after the site and whatever it still holds.
    qvtest::TempRegistryRoot registry_;
    HMODULE module_;
    HWND host_, form_;
    afx::ControlSite site_;
    std::vector<Fired> events_;
    std::function<void(DISPID, afx::EventArgs)> react_;
};

TEST_F(Control, AttachOpenSaveAndEnumerateAsTheProgramDoes) {
    const LONG handle = attach();
    EXPECT_GT(handle, 0);
    EXPECT_EQ(getLong(m::Handle), handle);
    EXPECT_EQ(getText(m::ErrString), "Success.");

    // A failed Open also detaches: the error is -13, and both the host and the handle read 0
    // afterwards.
    put(m::Open, text(tempFile("missing.mkp").c_str()));
    EXPECT_EQ(err(), -13);
    EXPECT_EQ(getLong(m::hWndRedline), 0);
    EXPECT_EQ(getLong(m::Handle), 0);

    put(m::hWndRedline, i4(0));
    put(m::Mode, i2(2));
    EXPECT_GT(attach(), 0);

    const LONG rect = make(4, 10, 10, 50, 40);
    const LONG button = make(14, 100, 100, 60, 20);
    ASSERT_GE(rect, 0);
    ASSERT_GE(button, 0);
    const auto created = only(m::EvCreate);
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].args, (std::vector<LONG>{4, rect}));
    EXPECT_EQ(created[1].args, (std::vector<LONG>{14, button}));

    // Text goes to the object chosen by ObjectID, here the button and not the rectangle.
    put(m::ObjectID, i4(button));
    put(m::Text, text("Get"));
    EXPECT_EQ(getText(m::Text), "Get");
    const std::string file = tempFile("page.mkp");
    put(m::Save, text(file.c_str()));
    EXPECT_EQ(err(), 0);
    EXPECT_EQ(getText(m::Save), file);

    put(m::hWndRedline, i4(0));
    EXPECT_EQ(getLong(m::Handle), 0);
    // With the host written as 0 there is no annotation, so writing Text for object -1 leaves -22.
    put(m::ObjectID, i4(-1));
    put(m::Text, text("x"));
    EXPECT_EQ(err(), -22);
    const LONG again = attach();
    EXPECT_GT(again, 0);
    // A successful Open leaves a handle in ErrCode, and Handle then reports the same one.
    put(m::Open, text(file.c_str()));
    const LONG opened = err();
    EXPECT_GT(opened, 0);
    EXPECT_EQ(getLong(m::Handle), opened);

    put(m::LayerHide, i2(99));
    events_.clear();
    put(m::Enumerate, boolean(true));
    const auto listed = only(m::EvEnumerate);
    // Both ids survive the save and the open. The list runs opposite to creation: the button, made
    // last, comes first.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].args, (std::vector<LONG>{14, button}));
    EXPECT_EQ(listed[1].args, (std::vector<LONG>{4, rect}));
}

TEST_F(Control, SameHostKeepsTheObjects) {
    attach();
    const LONG id = make(4, 10, 10, 30, 30);
    ASSERT_GE(id, 0);
    // Writes the same host a second time; the rectangle must still be found by its id, so this
    // isn't a fresh attach.
    put(m::hWndRedline, i4(LONG(host_.value)));
    put(m::ObjectID, i4(id));
    EXPECT_EQ(getText(m::ObjectType), "Rectangle");
}

TEST_F(Control, RangeErrorsRaiseAndKeepTheValue) {
    struct Case {
        DISPID id;
        short value;
        SCODE scode;
        const char* text;
    };
    // Values outside the enums of the type library: LineStyle ends at 4, so 5 is refused.
    // IndirectType is tried at both ends, with the reserved 0 and with 16.
    const Case cases[] = {
        {m::Mode, 5, SCODE(0x8000001Au), "Paint mode invalid."},
        {m::PrintSize, 7, SCODE(0x8000002Du), "Invalid value."},
        {m::IndirectType, 0, SCODE(0x80000003u), "Object code invalid."},
        {m::IndirectType, 16, SCODE(0x80000003u), "Object code invalid."},
        {m::LineStyle, 5, SCODE(0x8000001Cu), "Line style invalid."},
        {m::ArrowHeadType, 4, SCODE(0x80000028u), "Arrow type invalid."},
    };
    for (const Case& c : cases) {
        const LONG before = getLong(c.id);
        EXCEPINFO e{};
        EXPECT_EQ(put(c.id, i2(c.value), &e), DISP_E_EXCEPTION) << c.id;
        EXPECT_EQ(e.scode, c.scode) << c.id;
        EXPECT_EQ(ansiFromBstr(e.bstrDescription), c.text) << c.id;
        // The caller owns the three strings of an EXCEPINFO and has to free them after every
        // raised error.
        SysFreeString(e.bstrDescription);
        SysFreeString(e.bstrSource);
        SysFreeString(e.bstrHelpFile);
        // A refused write must leave the property as it was.
        EXPECT_EQ(getLong(c.id), before) << c.id;
    }
    EXCEPINFO e{};
    // Kept out of the table because it raises CTL_E_SETNOTSUPPORTED and its text isn't compared.
    EXPECT_EQ(put(m::ToolbarBehavior, i2(2), &e), DISP_E_EXCEPTION);
    EXPECT_EQ(e.scode, CTL_E_SETNOTSUPPORTED);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrHelpFile);
}

TEST_F(Control, ActionsAndStoredFields) {
    attach();
    // After attach, ErrCode holds the handle. Writing FALSE to Rotate leaves it alone, while FALSE
    // to Cut still replaces it with -22.
    const LONG before = err();
    put(m::Rotate, boolean(false));
    EXPECT_EQ(err(), before);
    put(m::Cut, boolean(false));
    EXPECT_EQ(err(), -22);
    put(m::ObjectID, i4(-1));
    EXPECT_EQ(getText(m::ObjectType), "Invalid Object");
    // Enabling and disabling have separate fields: after 4 and then 5 are written, the enable
    // property still reads 4. The layer pair below works the same way.
    put(m::ToolbarButtonEnable, i2(4));
    put(m::ToolbarButtonDisable, i2(5));
    EXPECT_EQ(getLong(m::ToolbarButtonEnable), 4);
    put(m::LayerShow, i2(2));
    put(m::LayerHide, i2(3));
    EXPECT_EQ(getLong(m::LayerShow), 2);
    EXPECT_EQ(getLong(m::LayerHide), 3);
    // Reading an action at run time is the write-only error.
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(site_.GetProperty(m::Cut, &v), DISP_E_EXCEPTION);
    EXPECT_EQ(getLong(m::About), 0);
}

TEST_F(Control, StampWithoutAnnotationAndDdbLeaveTheirCodes) {
    put(m::ErrCode, i4(0));  // read-only at run time: ErrCode stays 0
    VARIANT none;
    VariantInit(&none);
    none.vt = VT_DISPATCH;
    none.pdispVal = nullptr;
    // This test never attaches. A null picture written to DDB leaves ErrCode at 0, but the same
    // picture written to Stamp sets -24.
    put(m::DDB, none);
    EXPECT_EQ(err(), 0);
    put(m::Stamp, none);
    EXPECT_EQ(err(), -24);
}

TEST_F(Control, PointsOfTheControlAndOfAPolygon) {
    attach();
    put(m::PointCount, i2(4));
    const short xs[] = {10, 50, 30, 7}, ys[] = {10, 10, 40, 7};
    for (short i = 0; i < 4; ++i) {
        // The index travels as a separate argument list of length one, matching the indexed PointX
        // and PointY entries of the type library.
        VARIANT index = i2(i);
        EXPECT_EQ(site_.PutProperty(m::PointX, i2(xs[i]), {&index, 1}), S_OK);
        EXPECT_EQ(site_.PutProperty(m::PointY, i2(ys[i]), {&index, 1}), S_OK);
    }
    // Shrinking to 2 drops the points behind the count, and growing to 6 brings zeros in their
    // place: 10, 50, 0, 0, 0, 0, although 30 and 7 were stored before.
    put(m::PointCount, i2(2));
    put(m::PointCount, i2(6));
    const short expectX[] = {10, 50, 0, 0, 0, 0};
    for (short i = 0; i < 6; ++i) {
        VARIANT index = i2(i), out;
        VariantInit(&out);
        ASSERT_EQ(site_.GetProperty(m::PointX, &out, {&index, 1}), S_OK);
        EXPECT_EQ(out.iVal, expectX[i]) << i;
    }
    put(m::PointCount, i2(3));
    VARIANT index = i2(2);
    site_.PutProperty(m::PointX, i2(30), {&index, 1});
    site_.PutProperty(m::PointY, i2(40), {&index, 1});
    // Type 7 is a polygon. It takes its corners from the point properties: (10, 10) and (50, 10)
    // are left from before, and (30, 40) was just written at index 2.
    put(m::IndirectType, i2(7));
    const LONG id = err();
    ASSERT_GE(id, 0);
    // Once the polygon is chosen, PointCount and PointX answer for the object.
    put(m::ObjectID, i4(id));
    EXPECT_EQ(getText(m::ObjectType), "Polygon");
    EXPECT_EQ(getLong(m::PointCount), 3);
    VARIANT out;
    VariantInit(&out);
    VARIANT second = i2(1);
    ASSERT_EQ(site_.GetProperty(m::PointX, &out, {&second, 1}), S_OK);
    EXPECT_EQ(out.iVal, 50);
}

TEST_F(Control, RedactionFiresBeginAndEndButNoCreate) {
    attach();
    make(4, 0, 0, 20, 20);
    events_.clear();
    // The redaction covers the whole rectangle, yet exactly two events are expected, so neither a
    // Create nor a Delete may fire.
    make(11, 0, 0, 100, 100);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].id, m::EvRedactBegin);
    EXPECT_EQ(events_[1].id, m::EvRedactEnd);
}

TEST_F(Control, NotificationsOutsideTheEventsFireNothing) {
    attach();
    events_.clear();
    // Only the last two fields reach the event: the handler gets the object code 4 and the id 7.
    MKP_notify_record record{1, 4, 7};
    for (WPARAM w : {WPARAM(0), WPARAM(12)}) {
        SendMessageA(site_.window(), MKP_NOTIFY, w, reinterpret_cast<LPARAM>(&record));
    }
    EXPECT_TRUE(events_.empty());
    // The same record with 5 in WPARAM does fire, which shows that 0 and 12 were ignored because
    // of their number and not because of the record.
    SendMessageA(site_.window(), MKP_NOTIFY, 5, reinterpret_cast<LPARAM>(&record));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].args, (std::vector<LONG>{4, 7}));
}

TEST_F(Control, InquireModifyDecidesAMove) {
    attach();
    const LONG id = make(4, 10, 10, 40, 40);
    put(m::ObjectID, i4(id));
    const LONG x = getLong(m::ObjectPosX);
    short answer = 0;
    // The handler holds a reference to answer, so changing the variable later changes what the
    // installed handler replies. Index 3 is SuccessFlag.
    react_ = [&answer](DISPID event, afx::EventArgs args) {
        if (event == m::EvInquireModify) *args[3].piVal = answer;
    };
    // Answered with 0, the move is refused: the position stays and no Modify follows.
    put(m::ObjectPosX, i2(short(x + 20)));
    EXPECT_EQ(getLong(m::ObjectPosX), x);
    EXPECT_TRUE(only(m::EvModify).empty());
    answer = 1;
    put(m::ObjectPosX, i2(short(x + 20)));
    // One pixel of tolerance is allowed for the stored position.
    EXPECT_NEAR(getLong(m::ObjectPosX), x + 20, 1);
    const auto modified = only(m::EvModify);
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].args, (std::vector<LONG>{4, id, 0}));
}

TEST_F(Control, CreateHandlerChangingTheCodeDoesNotReachTheEngine) {
    attach();
    // Writes 9 over the object code of a new ellipse. The object must still report itself as an
    // ellipse, because the handler changes only the event's argument.
    react_ = [](DISPID event, afx::EventArgs args) {
        if (event == m::EvCreate) *args[0].piVal = 9;
    };
    const LONG id = make(5, 10, 10, 30, 30);
    put(m::ObjectID, i4(id));
    EXPECT_EQ(getText(m::ObjectType), "Ellipse");
}

TEST_F(Control, RunModeButtonClickActivatesAndHotSpotDoesNot) {
    attach();
    const LONG button = make(14, 20, 20, 80, 30);
    const LONG spot = make(13, 200, 150, 60, 60);
    ASSERT_GE(button, 0);
    ASSERT_GE(spot, 0);
    events_.clear();
    // The point lies inside the button, which covers 20 to 100 across and 20 to 50 down. The
    // release, one pixel away, is still on it.
    usertest::mousePress(host_, QPoint(50, 35));
    {
        usertest::Script script({[&] { usertest::mouseRelease(host_, QPoint(51, 36)); }});
        pump();
        while (!script.done()) pump();
        pump();
    }
    const auto activated = only(m::EvActivate);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].args, (std::vector<LONG>{14, button}));
    events_.clear();
    // The middle of the hot spot, which covers 200 to 260 across and 150 to 210 down. It reports
    // the press and the release but no Activate.
    usertest::click(host_, QPoint(230, 180));
    pump();
    EXPECT_TRUE(only(m::EvActivate).empty());
    EXPECT_EQ(only(m::EvButtonDown).size(), 1u);
    EXPECT_EQ(only(m::EvButtonUp).size(), 1u);
}

TEST_F(Control, PropertiesComeBackFromTheStream) {
    // Nothing is attached, so these values belong to the control itself and are what its stream
    // has to carry.
    put(m::LineThickness, i2(7));
    put(m::Text, text("saved"));
    put(m::PrintSize, i2(2));
    put(m::PointCount, i2(3));
    IPersistStreamInit* persist = nullptr;
    ASSERT_EQ(site_.dispatch()->QueryInterface(IID_IPersistStreamInit,
                                               reinterpret_cast<void**>(&persist)),
              S_OK);
    IStream* stream = nullptr;
    // TRUE makes the stream free its memory at the last Release, which comes after the second
    // control has loaded from it.
    ASSERT_EQ(CreateStreamOnHGlobal(HGLOBAL{}, TRUE, &stream), S_OK);
    ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
    persist->Release();

    afx::ControlSite other;
    ASSERT_EQ(other.Create(m::kProgId, form_, RECT{0, 0, 28, 28}), S_OK);
    IPersistStreamInit* load = nullptr;
    ASSERT_EQ(
        other.dispatch()->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&load)),
        S_OK);
    LARGE_INTEGER zero{};
    // Saving leaves the position at the end, so without this the load would find nothing to read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(load->Load(stream), S_OK);
    load->Release();
    stream->Release();
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(other.GetProperty(m::LineThickness, &v), S_OK);
    EXPECT_EQ(v.iVal, 7);
    ASSERT_EQ(other.GetProperty(m::PrintSize, &v), S_OK);
    EXPECT_EQ(v.iVal, 2);
    ASSERT_EQ(other.GetProperty(m::PointCount, &v), S_OK);
    EXPECT_EQ(v.iVal, 3);
    ASSERT_EQ(other.GetProperty(m::Text, &v), S_OK);
    EXPECT_EQ(ansiFromBstr(v.bstrVal), "saved");
    // Only the last value read is a string; the shorts before it hold nothing to free.
    VariantClear(&v);
    other.Destroy();
}

TEST_F(Control, RegisteringTwiceAndUnregistering) {
    EXPECT_EQ(callExport("DllRegisterServer"), S_OK);
    CLSID clsid{};
    EXPECT_EQ(clsidFromProgIdA(m::kProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, m::kClsid);
    // The live control is destroyed before its class registration goes away.
    site_.Destroy();
    EXPECT_EQ(callExport("DllUnregisterServer"), S_OK);
    EXPECT_NE(clsidFromProgIdA(m::kProgId, &clsid), S_OK);
    afx::ControlSite none;
    EXPECT_NE(none.Create(m::kProgId, form_, RECT{0, 0, 28, 28}), S_OK);
    // The form class name needs the registration too, so it fails along with the ProgID.
    EXPECT_NE(none.Create(m::kFormClassName, form_, RECT{0, 0, 28, 28}), S_OK);
}

TEST_F(Control, FormClassNameResolvesThroughTheTypeLibrary) {
    afx::ControlSite byForm;
    EXPECT_EQ(byForm.Create(m::kFormClassName, form_, RECT{0, 0, 28, 28}), S_OK);
    byForm.Destroy();
}

TEST_F(Control, AboutBoxNamesTheToolkitAndItsVersion) {
    // first starts as "unset", so an empty field that was read can be told from a script that
    // never ran.
    std::string caption, version, product, first = "unset";
    // The box is modal and Call returns only when it closes, so the script has to be ready
    // beforehand. Its last step sends IDOK; without it the test would hang.
    usertest::Script script({[&] {
        HWND box = GetActiveWindow();
        char text[128] = {};
        GetWindowTextA(box, text, sizeof text);
        caption = text;
        GetDlgItemTextA(box, 1000, text, sizeof text);
        version = text;
        GetDlgItemTextA(box, 1002, text, sizeof text);
        product = text;
        GetDlgItemTextA(box, 1008, text, sizeof text);
        first = text;
        SendMessageA(box, WM_COMMAND, IDOK, 0);
    }});
    ASSERT_EQ(site_.Call(DISPID_ABOUTBOX, {}, nullptr), S_OK);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(caption, "About MKP Control");
    EXPECT_EQ(version, "Version 1.0.93");
    EXPECT_EQ(product, "Calvisto Markpen Toolkit/OCX 32");
    EXPECT_EQ(first, "");
    // Writing About = FALSE shows nothing; reading it answers FALSE.
    EXPECT_EQ(put(m::About, boolean(false)), S_OK);
    EXPECT_EQ(getLong(m::About), 0);
}

TEST_F(Control, ManualPrintSizeWithoutSizesPrintsAnEighthAtTheTopLeft) {
    attach();
    ASSERT_GE(make(4, 0, 0, 1700, 2200), 0);
    // Size 5 with no print size or position written: printAnnotation keeps its default width and
    // leaves x and y at 0.
    put(m::PrintSize, i2(5));
    RecordingDevice device;
    device.width = 800;
    device.height = 1000;
    HDC dc = CreateRecordingDC(device);
    ASSERT_TRUE(dc);
    put(m::PrintDC, i4(LONG(dc.value)));
    EXPECT_EQ(err(), 0);
    // Non-white pixels lie inside the eighth of the page width at 0, 0:
    // 100 x 2200 * 100 / 1700.
    const std::vector<COLORREF> pixels = gditest::readDc(dc, 800, 1000);
    // -1 stands for no ink at all, which fails the lower bounds below.
    int right = -1, bottom = -1;
    for (int y = 0; y < 1000; y += 1) {
        for (int x = 0; x < 800; x += 1) {
            // The mask drops the top byte of the COLORREF, which isn't part of the colour.
            if ((pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) != 0xFFFFFF) {
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    // 800 / 8 is 100 and 220000 / 1700 is cut to 129. The bounds leave a few pixels for how the
    // outline falls at the edges.
    EXPECT_GE(right, 95);
    EXPECT_LE(right, 101);
    EXPECT_GE(bottom, 124);
    EXPECT_LE(bottom, 130);
    DeleteDC(dc);
}

TEST_F(Control, DefaultPrinterDocumentOnThePlatformsQueue) {
    attach();
    ASSERT_GE(make(4, 10, 10, 200, 200), 0);
    put(m::DefaultPrinterEndDoc, boolean(true));  // no document: nothing
    EXPECT_EQ(getLong(m::DefaultPrintDC), 0);
    put(m::DefaultPrinterStartDoc, boolean(false));
    EXPECT_EQ(getLong(m::DefaultPrintDC), 0);
    // Creates the default printer's context and opens a document on it; the handle read next must
    // be nonzero for the rest to mean anything.
    put(m::DefaultPrinterStartDoc, boolean(true));
    const LONG dc = getLong(m::DefaultPrintDC);
    ASSERT_NE(dc, 0);
    put(m::PrintDC, i4(dc));
    EXPECT_EQ(err(), 0);
    // Closes the document and clears the context, so the property reads 0 again.
    put(m::DefaultPrinterEndDoc, boolean(true));
    EXPECT_EQ(getLong(m::DefaultPrintDC), 0);
}

TEST_F(Control, DesignTimeReadsActionsAndHidesTheHost) {
    // Switches the site to design time. Actions then read as 0, where a read at run time raises an
    // error.
    site_.SetUserMode(FALSE);
    EXPECT_EQ(getLong(m::Cut), 0);
    EXPECT_EQ(getLong(m::PrintDC), 0);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(site_.GetProperty(m::hWndRedline, &v), DISP_E_EXCEPTION);
    EXCEPINFO e{};
    EXPECT_EQ(put(m::hWndParent, i4(0), &e), DISP_E_EXCEPTION);
    EXPECT_EQ(e.scode, CTL_E_SETNOTSUPPORTED);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrHelpFile);
    // Writing a run-time result at design time is ignored.
    EXPECT_EQ(put(m::ErrCode, i4(5)), S_OK);
    EXPECT_EQ(err(), 0);
}

// A container's own object type: registration, then an object made by
// pressing on the host with the type's tool chosen.
class UserType : public Control {
  protected:
    // Presses and releases at a client point of the host.
    void press(QPoint at) {
        usertest::mousePress(host_, at);
        usertest::Script script({[&] { usertest::mouseRelease(host_, at); }});
        pump();
        while (!script.done()) pump();
        pump();
    }
    // attach leaves the control in Run mode, so tests that place objects with the mouse switch to
    // Edit afterwards.
    void editMode() { put(m::Mode, i2(1)); }
    // Installs a handler that gives each new object 1440 x 1440 twips, which is 96 x 96 pixels at
    // 15 twips a pixel. The flag decides whether the object is made.
    void answerCreate(short flag) {
        react_ = [flag](DISPID event, afx::EventArgs args) {
            if (event != m::EvUserCreate) return;
            *args[3].pfltVal = 1440.0f;
            *args[4].pfltVal = 1440.0f;
            *args[5].piVal = flag;
        };
    }
};

// The error codes tell the refusals apart: -22 without an annotation, -38 for a code that is
// already registered and -37 for the code 4000.
TEST_F(UserType, RegistrationNeedsAnAnnotationAndAFreshCode) {
    put(m::UserObjectCode, i2(4097));
    EXPECT_EQ(err(), -22);
    attach();
    put(m::UserObjectCode, i2(4097));
    EXPECT_EQ(err(), 0);
    put(m::UserObjectCode, i2(4097));
    EXPECT_EQ(err(), -38);
    put(m::UserObjectCode, i2(4000));
    EXPECT_EQ(err(), -37);
}

TEST_F(UserType, PressingCreatesFromTheContainersTwips) {
    attach();
    put(m::UserObjectCode, i2(4097));
    ASSERT_EQ(err(), 0);
    editMode();
    put(m::Next, i2(4097));
    ASSERT_EQ(err(), 0);
    answerCreate(1);
    // Drops the events of the set-up, so everything found below comes from the press.
    events_.clear();
    press(QPoint(50, 40));
    ASSERT_FALSE(only(m::EvPreCreate).empty());
    const auto created = only(m::EvUserCreate);
    ASSERT_EQ(created.size(), 1u);
    const auto pre = std::find_if(events_.begin(), events_.end(),
                                  [](const Fired& f) { return f.id == m::EvPreCreate; });
    const auto user = std::find_if(events_.begin(), events_.end(),
                                   [](const Fired& f) { return f.id == m::EvUserCreate; });
    // Both iterators point into events_, so comparing them compares the firing order: PreCreate
    // has to come first.
    EXPECT_LT(pre, user);
    // 15 twips a pixel on a 96-dpi screen.
    EXPECT_EQ(created[0].args[0], 4097);
    EXPECT_EQ(created[0].args[1], 50 * 15);
    EXPECT_EQ(created[0].args[2], 40 * 15);
    const auto made = only(m::EvCreate);
    ASSERT_EQ(made.size(), 1u);
    // The id is taken from the Create event, since the object was made by the mouse and not by
    // make().
    put(m::ObjectID, i4(made[0].args[1]));

    // A move tells the old and new places.
    react_ = nullptr;
    events_.clear();
    put(m::ObjectPosX, i2(short(getLong(m::ObjectPosX) + 10)));
    const auto moved = only(m::EvUserMove);
    ASSERT_EQ(moved.size(), 1u);
    // Ten pixels are 150 twips, so the old and new x differ by that much, while y stays the same.
    EXPECT_EQ(moved[0].args[2] + 150, moved[0].args[4]);
    EXPECT_EQ(moved[0].args[3], moved[0].args[5]);

    // Painting on the screen tells UserPaint.
    events_.clear();
    InvalidateRect(host_, nullptr, TRUE);
    // Paints at once, without waiting for the queue, so UserPaint has fired before the events are
    // read.
    UpdateWindow(host_);
    pump();
    // The record is 96 x 96 pixels: 1440 twips each way.
    const auto painted = only(m::EvUserPaint);
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back().args[4], 1440);
    EXPECT_EQ(painted.back().args[5], 1440);
    EXPECT_TRUE(only(m::EvUserPrint).empty());
}

TEST_F(UserType, ResizeMirrorAndAttributesGoThroughTheRecord) {
    attach();
    put(m::UserObjectCode, i2(4097));
    editMode();
    put(m::Next, i2(4097));
    react_ = [](DISPID event, afx::EventArgs args) {
        if (event != m::EvUserCreate) return;
        *args[3].pfltVal = 15.0f * 11;  // 11 pixels: an odd width
        *args[4].pfltVal = 15.0f * 20;
        *args[5].piVal = 1;
    };
    press(QPoint(80, 60));
    const auto made = only(m::EvCreate);
    ASSERT_EQ(made.size(), 1u);
    const LONG id = made[0].args[1];
    put(m::ObjectID, i4(id));
    react_ = nullptr;

    // Pattern is not an attribute of the type.
    put(m::Pattern, i2(2));
    // The type refuses Pattern with -35, but accepts LineThickness just below.
    EXPECT_EQ(err(), -35);
    events_.clear();
    put(m::LineThickness, i2(4));
    const auto set = only(m::EvUserAttributeSet);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].args[0], 4097);
    EXPECT_EQ(set[0].args[1], id);
    // LineThickness is reported as attribute 3.
    EXPECT_EQ(set[0].args[2], 3);
    EXPECT_EQ(getLong(m::LineThickness), 4);

    // A handler leaving SuccessFlag 0 stores nothing.
    react_ = [](DISPID event, afx::EventArgs args) {
        if (event == m::EvUserAttributeSet) *args[4].piVal = 0;
    };
    put(m::LineThickness, i2(9));
    // The value 9 was refused, so the thickness accepted earlier remains.
    EXPECT_EQ(getLong(m::LineThickness), 4);
    react_ = nullptr;

    // Mirroring about its own centre: the halved width is cut, so the
    // record moves by an even step of at most two pixels.
    const LONG x = getLong(m::ObjectPosX);
    events_.clear();
    // -1 is VARIANT_TRUE written as a short.
    put(m::Mirror, i2(-1));
    EXPECT_EQ(only(m::EvUserMirror).size(), 1u);
    const LONG step = std::abs(getLong(m::ObjectPosX) - x);
    EXPECT_LE(step, 2);
    EXPECT_EQ(step % 2, 0);

    // A width of zero becomes one pixel.
    events_.clear();
    put(m::ObjectWidth, i2(0));
    const auto resized = only(m::EvUserResize);
    ASSERT_EQ(resized.size(), 1u);
    // At least one pixel of width is kept, and the event reports it as 15 twips.
    EXPECT_EQ(resized[0].args[4], 15);
}

TEST_F(UserType, FontAndTextBelongToTheObject) {
    attach();
    put(m::UserObjectCode, i2(4097));
    editMode();
    put(m::Next, i2(4097));
    answerCreate(1);
    press(QPoint(20, 20));
    // The tool is chosen again for the second object.
    put(m::Next, i2(4097));
    press(QPoint(200, 150));
    const auto made = only(m::EvCreate);
    ASSERT_EQ(made.size(), 2u);
    react_ = nullptr;

    put(m::ObjectID, i4(made[0].args[1]));
    put(m::FontName, text("DejaVu Serif"));
    EXPECT_EQ(getText(m::FontName), "DejaVu Serif");
    put(m::Text, text("first"));
    EXPECT_EQ(getText(m::Text), "first");
    put(m::Text, text("second"));
    EXPECT_EQ(getText(m::Text), "second");

    // Each object keeps a font entry of its own.
    put(m::ObjectID, i4(made[1].args[1]));
    put(m::FontName, text("DejaVu Sans"));
    EXPECT_EQ(getText(m::FontName), "DejaVu Sans");
    // Going back to the first object must bring its serif name back, although the other font was
    // written last.
    put(m::ObjectID, i4(made[0].args[1]));
    EXPECT_EQ(getText(m::FontName), "DejaVu Serif");
    EXPECT_EQ(err(), 0);
}

TEST_F(UserType, CreateFlagLeftAtZeroMakesNoObject) {
    attach();
    put(m::UserObjectCode, i2(4097));
    editMode();
    put(m::Next, i2(4097));
    ASSERT_EQ(err(), 0);
    answerCreate(0);
    events_.clear();
    press(QPoint(60, 60));
    // The container is still asked once; its answer of 0 then stops the creation, so no Create
    // follows.
    EXPECT_EQ(only(m::EvUserCreate).size(), 1u);
    EXPECT_TRUE(only(m::EvCreate).empty());
}

// Needs no fixture. Even an empty string gets a buffer with just the terminator, which the caller
// frees with CoTaskMemFree.
TEST(ControlStrings, EmptyAnsiGivesOneWideCharacter) {
    LPOLESTR wide = nullptr;
    EXPECT_EQ(AnsiToUnicode("", &wide), S_OK);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0);
    CoTaskMemFree(wide);
}

}  // namespace
