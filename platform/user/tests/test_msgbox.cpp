// Message boxes and beeps: what each style shows and answers (through the
// scripted user), which windows wait meanwhile, and one real QMessageBox.
#include <qvtest/scripted_ui.h>
#include <win/msgbox.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <map>

#include "user_test.h"

using namespace win;

namespace {

// Checks what MessageBoxA shows, returns and disables, and that MessageBeep reports its sounds.
// While a ScriptedUi or WatchingScript object lives, it answers the boxes in place of a user, so
// it has to exist before the call. ScriptedUi records each request for comparison, and
// WatchingScript reads window styles while the box is up. The last test installs no script, so a
// real QMessageBox opens and a timer queued beforehand presses its key.
class MessageBoxes : public usertest::UserTest {
  protected:
    HWND topLevel(const char* title = "Host") {
        return keep(CreateWindowExA(0, usertest::recorderClass(), title, WS_OVERLAPPEDWINDOW, 0, 0,
                                    300, 200, HWND(), HMENU(), HINSTANCE(), nullptr));
    }
    // Reads the Win32 side of the state, the style bit; the Qt side is checked apart from it
    // through WindowWidget.
    static bool disabled(HWND h) {
        return (DWORD(GetWindowLongA(h, GWL_STYLE)) & WS_DISABLED) != 0;
    }
};

TEST_F(MessageBoxes, TheSoundErrorBoxIsRecordedAndAnswered) {
    HWND host = topLevel();
    qvtest::ScriptedUi ui;
    // The low four bits of the style choose the buttons and the next four the icon: 0x2030 has 0
    // for OK alone and 0x30 for MB_ICONEXCLAMATION. No action is queued, and the box is still
    // answered with IDOK.
    EXPECT_EQ(MessageBoxA(host, "The specified file was not found.", "MCI Error", 0x2030), IDOK);
    ASSERT_EQ(ui.boxes().size(), 1u);
    const qvtest::ScriptedUi::Box& box = ui.boxes()[0];
    EXPECT_EQ(box.request.owner, host);
    EXPECT_EQ(box.request.caption, "MCI Error");
    EXPECT_EQ(box.request.text, "The specified file was not found.");
    EXPECT_EQ(box.request.style, 0x2030u);
    EXPECT_EQ(box.request.icon, MB_ICONEXCLAMATION);
    EXPECT_TRUE(box.ownerDisabled);
    EXPECT_EQ(box.answer, IDOK);
    EXPECT_FALSE(disabled(host));
    EXPECT_TRUE(WindowWidget(host)->isEnabled());
}

// The buttons stand in the order the box lists them, and an icon of 0 means none.
struct StyleCase {
    UINT style;
    std::vector<int> buttons;
    UINT icon;
    int enter;   // the default button
    int escape;  // 0: Escape does nothing
};

TEST_F(MessageBoxes, EachStyleShowsItsButtonsAndIcon) {
    // The decimal styles split the same way in hexadecimal: 35 is 0x23, where 3 gives Yes, No and
    // Cancel and 0x20 the question icon.
    const StyleCase cases[] = {
        {16, {IDOK}, MB_ICONHAND, IDOK, IDOK},
        {17, {IDOK, IDCANCEL}, MB_ICONHAND, IDOK, IDCANCEL},
        {35, {IDYES, IDNO, IDCANCEL}, MB_ICONQUESTION, IDYES, IDCANCEL},
        {36, {IDYES, IDNO}, MB_ICONQUESTION, IDYES, 0},
        {48, {IDOK}, MB_ICONEXCLAMATION, IDOK, IDOK},
        {49, {IDOK, IDCANCEL}, MB_ICONEXCLAMATION, IDOK, IDCANCEL},
        {52, {IDYES, IDNO}, MB_ICONEXCLAMATION, IDYES, 0},
        {64, {IDOK}, MB_ICONASTERISK, IDOK, IDOK},
        {0x2030, {IDOK}, MB_ICONEXCLAMATION, IDOK, IDOK},
        {0x2023, {IDYES, IDNO, IDCANCEL}, MB_ICONQUESTION, IDYES, IDCANCEL},
        {0x2024, {IDYES, IDNO}, MB_ICONQUESTION, IDYES, 0},
        {MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_TASKMODAL,
         {IDABORT, IDRETRY, IDIGNORE},
         MB_ICONHAND,
         IDABORT,
         0},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, {IDRETRY, IDCANCEL}, 0, IDCANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, 0, IDCANCEL, IDCANCEL},
    };
    // The lookup with at throws for an id that is not listed, so an unexpected button fails the
    // test.
    const std::map<int, std::string> texts{
        {IDOK, "OK"},          {IDCANCEL, "Cancel"}, {IDABORT, "&Abort"}, {IDRETRY, "&Retry"},
        {IDIGNORE, "&Ignore"}, {IDYES, "&Yes"},      {IDNO, "&No"}};
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        qvtest::ScriptedUi ui;
        // The actions are used up in order, Enter by the first box and Escape by the second. With
        // style 36 Escape does nothing, so the button press answers IDNO and the box counts 2
        // actions. With style 35 Escape gives IDCANCEL after 1.
        ui.pressEnter();
        ui.pressEscape();
        ui.pressButton(c.buttons.back());
        EXPECT_EQ(MessageBoxA(HWND(), "text", "caption", c.style), c.enter);
        // Escape answers, or is ignored and the next action closes the box.
        EXPECT_EQ(MessageBoxA(HWND(), "text", "caption", c.style),
                  c.escape ? c.escape : c.buttons.back());
        ASSERT_EQ(ui.boxes().size(), 2u);
        EXPECT_EQ(ui.boxes()[1].actions, c.escape ? 1 : 2);
        const MessageBoxRequest& shown = ui.boxes()[0].request;
        std::vector<int> ids;
        for (const MessageBoxButton& b : shown.buttons) {
            ids.push_back(b.id);
            EXPECT_EQ(b.text, texts.at(b.id));
        }
        EXPECT_EQ(ids, c.buttons);
        EXPECT_EQ(shown.icon, c.icon);
    }
}

TEST_F(MessageBoxes, NullCaptionAndBadStyles) {
    qvtest::ScriptedUi ui;
    EXPECT_EQ(MessageBoxA(HWND(), nullptr, nullptr, MB_OK), IDOK);
    EXPECT_EQ(ui.boxes()[0].request.caption, "Error");
    EXPECT_EQ(ui.boxes()[0].request.text, "");
    // Each value spoils a different field: the buttons, the icon, the default button and the
    // modality.
    for (UINT style : {6u, 0x50u, 0x300u, 0x3000u}) {
        SetLastError(0);
        EXPECT_EQ(MessageBoxA(HWND(), "x", "y", style), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(MessageBoxA(HWND(777u), "x", "y", MB_OK), 0);
    // Refused calls never reach the script, so only the first box is recorded.
    EXPECT_EQ(ui.boxes().size(), 1u);
}

// Checks which windows are disabled while the box is up.
class WatchingScript final : public UiScript {
  public:
    explicit WatchingScript(std::vector<HWND> windows) : windows_(std::move(windows)) {
        previous_ = SetUiScript(this);
    }
    // Puts back the script that was there before, so nested scripts have to end in reverse order.
    ~WatchingScript() override { SetUiScript(previous_); }
    std::vector<bool> seen;
    MessageBoxAction messageBoxAction(const MessageBoxRequest&) override {
        // Adds one entry per watched window for each box, so the results of several boxes follow
        // one another in one list.
        for (HWND h : windows_) seen.push_back(DWORD(GetWindowLongA(h, GWL_STYLE)) & WS_DISABLED);
        return {MessageBoxAction::Enter, 0};
    }
    void messageBoxAnswered(const MessageBoxRequest&, int) override {}
    UINT menuChoice(const MenuRequest&) override { return 0; }
    void menuAnswered(const MenuRequest&, UINT) override {}
    void beep(UINT) override {}

  private:
    std::vector<HWND> windows_;
    UiScript* previous_;
};

TEST_F(MessageBoxes, TaskModalBoxesDisableEveryTopLevelWindowOfTheThread) {
    HWND a = topLevel("a"), b = topLevel("b");
    // The child is not handed to keep, because it is destroyed along with its parent a.
    HWND kid = CreateWindowExA(0, usertest::recorderClass(), "", WS_CHILD, 0, 0, 10, 10, a,
                               HMENU(1), HINSTANCE(), nullptr);
    HWND already = topLevel("already");
    SetWindowLongA(already, GWL_STYLE,
                   LONG(DWORD(GetWindowLongA(already, GWL_STYLE)) | WS_DISABLED));
    {
        WatchingScript script({a, b, kid});
        MessageBoxA(HWND(), "x", nullptr, MB_OK | MB_TASKMODAL);
        MessageBoxA(kid, "x", nullptr, MB_OK);  // application-modal: the owner's top-level window
        // The first three entries are the task-modal box: a and b are disabled, while the child's
        // own style is untouched. The last three are the box owned by the child: only a, its
        // top-level window, is disabled.
        EXPECT_EQ(script.seen, (std::vector<bool>{true, true, false, true, false, false}));
    }
    EXPECT_FALSE(disabled(a) || disabled(b) || disabled(kid));
    EXPECT_TRUE(disabled(already));  // left as it was
}

TEST_F(MessageBoxes, BeepsAreRecorded) {
    qvtest::ScriptedUi ui;
    EXPECT_TRUE(MessageBeep(MB_ICONEXCLAMATION));
    EXPECT_TRUE(MessageBeep(MB_ICONHAND));
    EXPECT_EQ(ui.beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION, MB_ICONHAND}));
}

// The one real box: Enter presses the default button, the first or, with
// MB_DEFBUTTON2, the second; the owner is disabled while it is up.
TEST_F(MessageBoxes, ARealBoxAnswersEnterWithItsDefaultButton) {
    HWND host = topLevel();
    for (UINT defaultButton : {MB_DEFBUTTON1, MB_DEFBUTTON2}) {
        QStringList buttons;
        QString title;
        // Starts as true so that the check below fails if the timer's function never ran.
        bool ownerEnabled = true;
        // Queued before the call because MessageBoxA blocks until it is answered; the function
        // runs inside the box's own event loop. The captured locals outlive it for the same
        // reason.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
            ownerEnabled = WindowWidget(host)->isEnabled();
            // The key goes straight to the box, so the test does not depend on which window has
            // the keyboard focus.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        });
        const int answer =
            MessageBoxA(host, "Save changes?", "Viewer", MB_OKCANCEL | defaultButton);
        EXPECT_EQ(answer, defaultButton == MB_DEFBUTTON1 ? IDOK : IDCANCEL);
        EXPECT_EQ(buttons, (QStringList{"OK", "Cancel"}));
        EXPECT_EQ(title, "Viewer");
        EXPECT_FALSE(ownerEnabled);
        EXPECT_TRUE(WindowWidget(host)->isEnabled());
    }
}

}  // namespace
