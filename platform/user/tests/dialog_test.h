// Test support for dialogs and controls: the templates the tests open (the
// print progress dialog 10000 and the Find dialog of the viewer's shape), a
// dialog procedure that records what it gets and lets a test react, and a
// fixture with a virtual clock and a shown owner window.
#ifndef USER_DIALOG_TEST_H
#define USER_DIALOG_TEST_H

#include <qvtest/virtual_clock.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/user.h>

#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "dialog_templates.h"
#include "user_test.h"

namespace usertest {

using namespace win;

// What the recording dialog procedure saw.
struct DialogCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<DialogCall>& dialogCalls();
// The calls of one message.
std::vector<DialogCall> callsOf(UINT message);
// A reaction: answering true gives *result as the procedure's answer.
using DialogReaction = std::function<bool(HWND, UINT, WPARAM, LPARAM, INT_PTR* result)>;
void setDialogReaction(DialogReaction reaction);
INT_PTR recordingDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class DialogTest : public UserTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // A shown top-level window of the recorder class.
    HWND owner();
    // A modeless dialog of a template, shown, its messages pumped.
    HWND open(const DialogTemplate& t, HWND parent = HWND());
    std::unique_ptr<qvtest::VirtualClock> clock;

  private:
    HWND owner_;
};

// The pixels a window shows (its widget grabbed).
QImage grab(HWND hwnd);
// A point of a control in the client coordinates of its dialog's window.
QPoint centreOf(HWND control);
// Presses and releases a key on a window's Qt window, pumping after each.
void tap(HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types text (letters, digits, space) into the focused window.
void typeText(HWND hwnd, const char* text);

}  // namespace usertest

#endif
