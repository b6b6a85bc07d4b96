// Message boxes as QMessageBox (or answered by the test script) with the
// windows they wait for disabled meanwhile, and beeps.
#include <win/codepage.h>
#include <win/error.h>
#include <win/msgbox.h>
#include <win/ui_script.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Bounds how often scriptedAnswer asks again, so a script that never gives a usable action cannot
// hang the box.
constexpr int kMaxIgnoredActions = 64;

// The buttons, icon and keys of a style; false for a style outside the set.
bool describe(UINT style, MessageBoxRequest* box) {
    static const MessageBoxButton ok{IDOK, "OK"}, cancel{IDCANCEL, "Cancel"},
        abort{IDABORT, "&Abort"}, retry{IDRETRY, "&Retry"}, ignore{IDIGNORE, "&Ignore"},
        yes{IDYES, "&Yes"}, no{IDNO, "&No"};
    // The low four bits choose the button set. The order of each list matters: it is the order on
    // screen and the one the default index counts in.
    switch (style & 0xF) {
        case MB_OK:
            box->buttons = {ok};
            break;
        case MB_OKCANCEL:
            box->buttons = {ok, cancel};
            break;
        case MB_ABORTRETRYIGNORE:
            box->buttons = {abort, retry, ignore};
            break;
        case MB_YESNOCANCEL:
            box->buttons = {yes, no, cancel};
            break;
        case MB_YESNO:
            box->buttons = {yes, no};
            break;
        case MB_RETRYCANCEL:
            box->buttons = {retry, cancel};
            break;
        default:
            return false;
    }
    box->icon = style & 0xF0;
    const UINT defaultIndex = (style & 0xF00) >> 8;
    // Styles with an icon value past the last known one, a fourth default button or both modality
    // bits are refused. As an example, 0x124 passes: set 4 is Yes and No, the icon is 0x20 and the
    // default index is 1, which is No.
    if (box->icon > MB_ICONASTERISK || defaultIndex > 2 || (style & 0x3000) == 0x3000) return false;
    // A default index beyond the set falls back to the first button, as with index 2 in a box that
    // has only OK.
    box->defaultId = box->buttons[defaultIndex < box->buttons.size() ? defaultIndex : 0].id;
    // 0 means that Escape has no answer, which holds for Yes/No and Abort/Retry/Ignore. A box with
    // Cancel answers IDCANCEL, and a lone OK button also takes Escape.
    box->escapeId = 0;
    for (const MessageBoxButton& b : box->buttons) {
        if (b.id == IDCANCEL) box->escapeId = IDCANCEL;
    }
    if (box->buttons.size() == 1) box->escapeId = IDOK;
    return true;
}

// Climbs from child to parent until a window without WS_CHILD. The variable up starts null on each
// round, so a child without a parent, or a handle that is not found, ends the walk too.
HWND topLevelOf(HWND hwnd) {
    for (;;) {
        HWND up;
        withWindow(hwnd, [&](Window& w) {
            if (w.style & WS_CHILD) up = w.parent;
        });
        if (!up) return hwnd;
        hwnd = up;
    }
}

// Disables the windows the box makes wait and answers those it disabled.
std::vector<HWND> disableWaiting(HWND owner, UINT style) {
    std::vector<HWND> candidates;
    // A task-modal box takes the windows on the thread's queue, whatever the owner. Otherwise only
    // the owner's top-level window waits, and without an owner none does.
    if ((style & 0x3000) == MB_TASKMODAL) {
        if (MessageQueue* queue = currentQueue()) candidates = queue->windows;
    } else if (owner) {
        candidates.push_back(topLevelOf(owner));
    }
    std::vector<HWND> disabled;
    for (HWND h : candidates) {
        QWidget* widget = nullptr;
        bool changed = false;
        withWindow(h, [&](Window& w) {
            // A window that is already disabled is left out of the result; otherwise enableAgain
            // would enable a window that the program itself had disabled.
            if (w.messageOnly || (w.style & (WS_CHILD | WS_DISABLED))) return;
            w.style |= WS_DISABLED;
            widget = w.widget;
            changed = true;
        });
        if (!changed) continue;
        // Done after withWindow has returned, since setEnabled makes Qt send events that can run
        // other window code.
        if (widget != nullptr) widget->setEnabled(false);
        disabled.push_back(h);
    }
    return disabled;
}

void enableAgain(const std::vector<HWND>& windows) {
    for (HWND h : windows) {
        // The pointer stays null for a window that was destroyed while the box was open, and that
        // window is then skipped.
        QWidget* widget = nullptr;
        withWindow(h, [&](Window& w) {
            w.style &= ~WS_DISABLED;
            widget = w.widget;
        });
        if (widget != nullptr) widget->setEnabled(true);
    }
}

int scriptedAnswer(UiScript& script, const MessageBoxRequest& box) {
    int answer = 0;
    // An action that gives no answer, such as Escape in a Yes/No box or a button the box does not
    // have, leaves answer at 0 and the script is asked again.
    for (int i = 0; i < kMaxIgnoredActions && answer == 0; ++i) {
        const MessageBoxAction action = script.messageBoxAction(box);
        switch (action.kind) {
            case MessageBoxAction::Enter:
                answer = box.defaultId;
                break;
            case MessageBoxAction::Escape:
                answer = box.escapeId;
                break;
            case MessageBoxAction::Button:
                for (const MessageBoxButton& b : box.buttons) {
                    if (b.id == action.id) answer = b.id;
                }
                break;
        }
    }
    // After the last try the default button counts as pressed, so the result is always one of the
    // box's buttons.
    if (answer == 0) answer = box.defaultId;
    script.messageBoxAnswered(box, answer);
    return answer;
}

int shownAnswer(const MessageBoxRequest& box) {
    QMessageBox shown;
    shown.setWindowTitle(QString::fromStdString(box.caption));
    shown.setText(QString::fromStdString(box.text));
    switch (box.icon) {
        case MB_ICONHAND:
            shown.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            shown.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            shown.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONASTERISK:
            shown.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    // One role for all, so that Qt keeps their order and finds no Escape
    // button of its own.
    std::vector<std::pair<QPushButton*, int>> buttons;
    for (const MessageBoxButton& b : box.buttons) {
        QPushButton* button =
            shown.addButton(QString::fromStdString(b.text), QMessageBox::ActionRole);
        buttons.emplace_back(button, b.id);
        if (b.id == box.defaultId) shown.setDefaultButton(button);
        if (b.id == box.escapeId) shown.setEscapeButton(button);
    }
    // System modal differs only by staying on top; the box is application modal in each case.
    if ((box.style & 0x3000) == MB_SYSTEMMODAL) shown.setWindowFlag(Qt::WindowStaysOnTopHint);
    shown.setWindowModality(Qt::ApplicationModal);
    if (QWidget* owner = box.owner ? WindowWidget(topLevelOf(box.owner)) : nullptr) {
        // Asking for the id makes Qt create the native window. Before that windowHandle() may be
        // null, and the box could not be tied to its owner.
        shown.winId();
        if (shown.windowHandle() != nullptr && owner->windowHandle() != nullptr) {
            shown.windowHandle()->setTransientParent(owner->windowHandle());
        }
    }
    shown.exec();
    for (const auto& [button, id] : buttons) {
        if (shown.clickedButton() == button) return id;
    }
    // Reached when the box closed without one of its buttons. The result is still a button id,
    // because 0 is how MessageBoxA reports failure.
    return box.escapeId != 0 ? box.escapeId : box.defaultId;
}

}  // namespace
}  // namespace user

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) noexcept {
    if (owner && !user::ownWindow(owner)) return 0;
    UiScript* script = GetUiScript();
    // A script can answer without any widgets, so the application is required only when the box
    // has to be shown.
    if (script == nullptr && !user::haveWidgetApplication()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return 0;
    }
    // Strings and lists here can throw, and an exception leaving this noexcept function would end
    // the process.
    try {
        MessageBoxRequest box;
        if (!user::describe(style, &box)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        box.owner = owner;
        box.style = style;
        box.text = text != nullptr ? AnsiToUtf8(text) : std::string();
        // A null caption gets a title of its own, while a null text is simply empty.
        box.caption = caption != nullptr ? AnsiToUtf8(caption) : std::string("Error");
        // The destructor enables the windows again on each way out, exceptions included. It runs
        // after the answer is known, when the QMessageBox is already gone.
        struct Waiting {
            std::vector<HWND> windows;
            ~Waiting() { user::enableAgain(windows); }
        } waiting{user::disableWaiting(owner, style)};
        return script != nullptr ? user::scriptedAnswer(*script, box) : user::shownAnswer(box);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

BOOL MessageBeep(UINT type) noexcept {
    if (UiScript* script = GetUiScript()) {
        // Only the script learns the type; Qt has a single beep. The result is TRUE even when
        // neither of them is there.
        script->beep(type);
    } else if (user::haveWidgetApplication()) {
        QApplication::beep();
    }
    return TRUE;
}

}  // namespace win
