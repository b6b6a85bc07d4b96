/*
 * Keeps one list of recorded dialog messages and one replaceable reaction for the whole process,
 * and drives dialogs through them. A dialog made by open() sends its messages to
 * recordingDialogProc, which records first and then asks the reaction. The fixture empties both
 * before a test, so calls from an earlier one don't show up. The input helpers pump after each key
 * event, so its effects are in the list when they return.
 */
#include "dialog_test.h"

#include <win/user_qt.h>

#include <QWidget>
#include <cctype>
#include <mutex>

#include "qt_input.h"

namespace usertest {

namespace {
// Guards dialogReaction only; the list of calls is used without a lock.
std::mutex reactionMutex;
DialogReaction dialogReaction;
}  // namespace

std::vector<DialogCall>& dialogCalls() {
    static std::vector<DialogCall> calls;
    return calls;
}

// Returns copies, so messages recorded later don't change a result already taken.
std::vector<DialogCall> callsOf(UINT message) {
    std::vector<DialogCall> out;
    for (const DialogCall& c : dialogCalls()) {
        if (c.message == message) out.push_back(c);
    }
    return out;
}

void setDialogReaction(DialogReaction reaction) {
    std::lock_guard<std::mutex> lock(reactionMutex);
    dialogReaction = std::move(reaction);
}

INT_PTR recordingDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    dialogCalls().push_back({hwnd, message, wParam, lParam});
    DialogReaction current;
    {
        // The reaction is copied under the lock and called after it is released. It may then send
        // messages that come back into this procedure, or set another reaction, without locking
        // the mutex twice.
        std::lock_guard<std::mutex> lock(reactionMutex);
        current = dialogReaction;
    }
    INT_PTR result = FALSE;
    if (current && current(hwnd, message, wParam, lParam, &result)) return result;
    // TRUE for WM_INITDIALOG lets the dialog manager set the default focus; FALSE leaves other
    // messages to its default handling.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

void DialogTest::SetUp() {
    UserTest::SetUp();
    clock = std::make_unique<qvtest::VirtualClock>();
    dialogCalls().clear();
    setDialogReaction(nullptr);
}

void DialogTest::TearDown() {
    // Dropped first, so messages sent during the teardown no longer reach a reaction that may
    // refer to the test's locals. The clock goes last because pump() still runs before it.
    setDialogReaction(nullptr);
    UserTest::TearDown();
    pump();
    clock.reset();
}

HWND DialogTest::owner() {
    // Made on first use, and made again if the test has destroyed it.
    if (!owner_ || !IsWindow(owner_)) {
        owner_ = keep(CreateWindowExA(0, recorderClass(), "owner", WS_OVERLAPPED | WS_VISIBLE, 20,
                                      20, 500, 400, HWND(), HMENU(), HINSTANCE(), nullptr));
        pump();
    }
    return owner_;
}

HWND DialogTest::open(const DialogTemplate& t, HWND parent) {
    HWND dialog = CreateDialogIndirectParamA(HINSTANCE(), t.get(), parent, recordingDialogProc, 0);
    if (dialog) {
        keep(dialog);
        ShowWindow(dialog, SW_SHOW);
        pump();
    }
    return dialog;
}

QImage grab(HWND hwnd) {
    pump();
    QWidget* w = WindowWidget(hwnd);
    return w != nullptr ? w->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

QPoint centreOf(HWND control) {
    // A client rectangle starts at (0, 0), so half of right and bottom is the centre in the
    // control's own coordinates: 50 x 14 gives (25, 7).
    RECT r;
    GetClientRect(control, &r);
    return QPoint(r.right / 2, r.bottom / 2);
}

void tap(HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    keyPress(hwnd, key, modifiers);
    pump();
    keyRelease(hwnd, key, modifiers);
    pump();
}

void typeText(HWND hwnd, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // An upper case letter is typed with Shift held around it: 'B' gives Shift down, Key_A + 1
        // with the Shift modifier, Shift up. Characters with no branch here are skipped.
        if (std::isalpha(c)) {
            const bool upper = std::isupper(c) != 0;
            if (upper) {
                keyPress(hwnd, Qt::Key_Shift, Qt::ShiftModifier);
                pump();
            }
            tap(hwnd, Qt::Key(Qt::Key_A + (std::toupper(c) - 'A')),
                upper ? Qt::ShiftModifier : Qt::NoModifier);
            if (upper) {
                keyRelease(hwnd, Qt::Key_Shift, Qt::NoModifier);
                pump();
            }
        } else if (std::isdigit(c)) {
            tap(hwnd, Qt::Key(Qt::Key_0 + (c - '0')));
        } else if (c == ' ') {
            tap(hwnd, Qt::Key_Space);
        } else if (c == '\t') {
            tap(hwnd, Qt::Key_Tab);
        } else if (c == '\n') {
            tap(hwnd, Qt::Key_Return);
        }
    }
    pump();
}

}  // namespace usertest
