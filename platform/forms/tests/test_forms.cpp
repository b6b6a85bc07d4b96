// Forms: load, activation, unloading with QueryUnload and Unload, the
// loaded-forms collection, modal forms, key preview, the pointer guard.
#include <forms/controls.h>
#include <forms/runtime.h>
#include <win/controls.h>
#include <win/user.h>

#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// Follows forms from loading to unloading and checks which events run, in what order, and what a
// handler can stop. CountingForm records its own events, and Dialog closes itself from inside a
// modal Show. The loaded-forms collection, which also decides when Run ends, is shared by the
// whole program, so the counts checked here expect no form left loaded by an earlier test. Errors
// are read both from the exception and from the global Err.
class FormEvents : public FormsTest {};

// A form that counts its events.
class CountingForm : public Form {
  public:
    explicit CountingForm(std::string name) : Form(std::move(name)) {
        // Inside the class, Load and Unload name the form's event handlers; the functions that
        // load and unload a form are called as win::forms::Load and win::forms::Unload. The
        // lambdas hold this, so they belong to this one object.
        Load = [this] { ++loads; };
        Activate = [this] { ++activations; };
        QueryUnload = [this](int& cancel, int mode) {
            modes.push_back(mode);
            // Refuses only the close box. An unload by code has another mode and goes on even with
            // hideOnClose set.
            if (hideOnClose && mode == vbFormControlMenu) {
                cancel = 1;
                Hide();
            }
        };
        Unload = [this](int& cancel) {
            ++unloads;
            if (cancelUnload) cancel = 1;
        };
    }
    int loads = 0, activations = 0, unloads = 0;
    bool hideOnClose = false, cancelUnload = false;
    std::vector<int> modes;
};

TEST_F(FormEvents, LoadOnceActivateOnShow) {
    CountingForm f("frmMain");
    win::forms::Load(f);
    win::forms::Load(f);
    EXPECT_EQ(f.loads, 1);
    // Loading alone doesn't activate a form; that waits for Show, which in turn must not load it a
    // second time.
    EXPECT_EQ(f.activations, 0);
    f.Show();
    pump();
    EXPECT_EQ(f.loads, 1);
    EXPECT_EQ(f.activations, 1);
    EXPECT_TRUE(f.Visible());
}

TEST_F(FormEvents, CloseBoxGivesModeZeroAndHidingKeepsTheForm) {
    CountingForm f("frmOptions");
    f.hideOnClose = true;
    f.Show();
    pump();
    win::SendMessageA(f.hWnd(), win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
    pump();
    ASSERT_EQ(f.modes, std::vector<int>{vbFormControlMenu});
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_FALSE(f.Visible());
    // A cancel in QueryUnload ends the attempt before the Unload event, so that handler has not
    // run.
    EXPECT_EQ(f.unloads, 0);
    // Unload by code: mode 1, and the form goes.
    f.hideOnClose = false;
    EXPECT_TRUE(win::forms::Unload(f));
    EXPECT_EQ(f.modes.back(), vbFormCode);
    EXPECT_FALSE(f.IsLoaded());
    // The window goes with the unload, though the Form object lives on and can be loaded again.
    EXPECT_FALSE(f.hWnd());
}

TEST_F(FormEvents, UnloadCancelKeepsFormAndProgram) {
    CountingForm f("frmMain");
    f.cancelUnload = true;
    f.Show();
    // The result tells whether the form really went: false here because the Unload handler
    // cancelled.
    EXPECT_FALSE(win::forms::Unload(f));
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_EQ(Forms.Count(), 1);
    // Run would go on: a form is loaded.
    f.cancelUnload = false;
    EXPECT_TRUE(win::forms::Unload(f));
    EXPECT_EQ(Forms.Count(), 0);
    // With no form loaded, Run returns at once instead of waiting for messages.
    EXPECT_EQ(win::forms::Run(), 0);
}

TEST_F(FormEvents, FormsCollectionInLoadOrder) {
    Form a("frmA"), b("frmB"), c("frmC");
    // Loaded in another order than declared, to show that the collection follows the loading.
    win::forms::Load(b);
    win::forms::Load(a);
    win::forms::Load(c);
    ASSERT_EQ(Forms.Count(), 3);
    EXPECT_EQ(&Forms(0), &b);
    EXPECT_EQ(&Forms(1), &a);
    EXPECT_EQ(&Forms(2), &c);
    win::forms::Unload(a);
    ASSERT_EQ(Forms.Count(), 2);
    // Removing a closes the gap, so c moves from index 2 to 1, and index 2 is now an error.
    EXPECT_EQ(&Forms(1), &c);
    EXPECT_THROW(Forms(2), Error);
    // A form loads again after an unload, with a fresh Load.
    CountingForm d("frmD");
    win::forms::Load(d);
    win::forms::Unload(d);
    win::forms::Load(d);
    // The object keeps its handlers and counter across the unload, so the second Load event brings
    // the count to 2.
    EXPECT_EQ(d.loads, 2);
}

// A dialog with an OK button that hides it, as the modal dialogs do.
class Dialog : public Form {
  public:
    Dialog() : Form("frmDialog") {}
    CommandButton* ok = nullptr;
    bool otherWasDisabled = false;
    win::HWND other{};

  protected:
    void Design() override {
        ok = &Add<CommandButton>("cmdOK");
        ok->Click = [this](int) {
            // Read here, while the dialog is still modal; by the time Show returns, the other
            // window is enabled again.
            otherWasDisabled = !win::IsWindowEnabled(other);
            Hide();
        };
        // Posted, not sent: Show(vbModal) blocks the test, so the click has to wait in the queue
        // until the modal loop picks it up.
        Activate = [this] { win::PostMessageA(ok->hWnd(), win::BM_CLICK, 0, 0); };
    }
};

TEST_F(FormEvents, ModalShowReturnsAfterHideWithOthersDisabled) {
    Form main("frmMain");
    main.Show();
    Dialog d;
    d.other = main.hWnd();
    // Returns once the Click handler hides the dialog. Hiding is not unloading, so the form is
    // still loaded afterwards.
    d.Show(vbModal);
    EXPECT_TRUE(d.otherWasDisabled);
    EXPECT_FALSE(d.Visible());
    EXPECT_TRUE(d.IsLoaded());
    EXPECT_TRUE(win::IsWindowEnabled(main.hWnd()));
    // Shown modeless already: error 400.
    d.Show();
    // No pump() comes before this: a click posted by Activate would hide the dialog, and the modal
    // Show would no longer meet a visible form.
    EXPECT_THROW(d.Show(vbModal), Error);
    EXPECT_EQ(Err.Number, vbErrModalForm);
}

TEST_F(FormEvents, KeyPreviewSeesKeysFirstAndSwallowsZero) {
    Form f("frmMain");
    f.Show();
    auto& text = f.Add<TextBox>("txtPage");
    text.Move(0, 0, 1500, 300);
    std::vector<std::string> seen;
    bool swallow = false;
    f.SetKeyPreview(true);
    // The code comes by reference, so setting it to 0 drops the key before the text box sees it.
    f.KeyDown = [&](int& code, int shift) {
        seen.push_back("form " + std::to_string(code) + " " + std::to_string(shift));
        if (swallow) code = 0;
    };
    text.KeyDown = [&](int, int& code, int shift) {
        seen.push_back("text " + std::to_string(code) + " " + std::to_string(shift));
    };
    pump();
    text.SetFocus();
    pump();
    usertest::keyPress(text.hWnd(), Qt::Key_F1);
    usertest::keyRelease(text.hWnd(), Qt::Key_F1);
    pump();
    // 112 is the virtual key code of F1, and the form's entry comes first.
    EXPECT_EQ(seen, (std::vector<std::string>{"form 112 0", "text 112 0"}));
    seen.clear();
    swallow = true;
    usertest::keyPress(text.hWnd(), Qt::Key_A);
    usertest::keyRelease(text.hWnd(), Qt::Key_A);
    pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"form 65 0"}));
    // Swallowing KeyDown also keeps the character out: no "a" reaches the text.
    EXPECT_EQ(text.Text(), "");
}

TEST_F(FormEvents, RunEndsWhenTheLastFormUnloads) {
    Form main("frmMain");
    Form tool("frmTool");
    main.Show();
    tool.Show();
    auto& exit = main.Add<CommandButton>("cmdExit");
    int deactivations = 0;
    main.Deactivate = [&] { ++deactivations; };
    exit.Click = [&](int) {
        // The form that owns the clicked button goes last, and its unload is what lets Run end.
        win::forms::Unload(tool);
        win::forms::Unload(main);
    };
    main.SetFocus();
    // Moving the focus to the other form is what deactivates main.
    tool.SetFocus();
    EXPECT_GE(deactivations, 1);
    // Posted so that it is handled inside Run; sent directly, it would unload both forms before
    // Run started.
    win::PostMessageA(exit.hWnd(), win::BM_CLICK, 0, 0);
    EXPECT_EQ(win::forms::Run(), 0);
    EXPECT_EQ(Forms.Count(), 0);
    EXPECT_FALSE(main.IsLoaded());
}

TEST_F(FormEvents, PointerGuardRestoresOnError) {
    EXPECT_EQ(Screen.MousePointer(), vbDefault);
    try {
        MousePointerGuard busy(vbHourglass);
        EXPECT_EQ(Screen.MousePointer(), vbHourglass);
        // The throw leaves the block, so the guard's destructor puts the pointer back before the
        // catch body runs.
        RaiseError(vbErrFileNotFound);
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, 53);
    }
    EXPECT_EQ(Screen.MousePointer(), vbDefault);
    EXPECT_EQ(Err.Number, 53);
    EXPECT_EQ(Err.Description, "File not found");
}

TEST_F(FormEvents, ErrorInHandlerIsReportedNotThrown) {
    // Static, so the reporter lambda can use it without a capture; cleared because it would keep
    // its entries if the test ran again in the same process.
    static std::vector<long> reported;
    reported.clear();
    SetUnhandledErrorReporter([](const Error& e) { reported.push_back(e.Number); });
    Form f("frmMain");
    auto& b = f.Add<CommandButton>("cmdGo");
    (void)b;
    win::forms::Load(f);
    auto& go = static_cast<CommandButton&>(*f.FindControl("cmdGo"));
    go.Click = [](int) { Err.Raise(32001); };
    // Setting Value to true presses the button and runs Click. Its error must stop at the event
    // and go to the reporter, not out to this caller.
    EXPECT_NO_THROW(go.SetValue(true));
    EXPECT_EQ(reported, std::vector<long>{32001});
    EXPECT_EQ(Err.Number, 32001);
}

TEST_F(FormEvents, GeometryCaptionAndStyle) {
    Form f("frmMain");
    f.SetCaption("Quorvane Imaging");
    f.Move(1500, 1500, 6000, 4500);
    f.SetControlBox(false);
    f.SetBorderStyle(vbFixedDialog);
    f.Show();
    pump();
    char title[64] = {};
    win::GetWindowTextA(f.hWnd(), title, sizeof title);
    EXPECT_STREQ(title, "Quorvane Imaging");
    auto style = static_cast<win::DWORD>(win::GetWindowLongA(f.hWnd(), win::GWL_STYLE));
    // Without a control box the system menu bit is gone, but the caption must stay.
    EXPECT_EQ(style & win::WS_SYSMENU, 0u);
    EXPECT_NE(style & win::WS_CAPTION, 0u);
    EXPECT_EQ(f.Left(), 1500.0f);
    EXPECT_EQ(f.Height(), 4500.0f);
    f.SetScaleMode(vbPixels);
    // At 15 twips to a pixel, 6000 x 4500 is 400 x 300. The inner size equals the full size set by
    // Move, so nothing is taken off for a title bar or border.
    EXPECT_EQ(f.ScaleWidth(), 400.0f);
    EXPECT_EQ(f.ScaleHeight(), 300.0f);
    // Window states run from 0 to 2, so 3 is refused.
    EXPECT_THROW(f.SetWindowState(3), Error);
}

}  // namespace
}  // namespace formstest
