// Input: Qt's mouse and key events become messages; the capture, the cursor
// clip and position, key state and double clicks.
#include <win/error.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/metrics.h>
#include <win/user_qt.h>
#include <win/winstate.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <optional>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

// An application-wide event filter finds the window behind the Qt widget that got an event, builds
// a Windows message from it and posts that to the window's queue. One static InputState is shared
// by the filter and the public functions below, so capture, clip and the recorded cursor position
// act on filtered events as well as on callers. Mouse messages are posted with the route flag set;
// routeInput does the hit test that keeps, retargets, turns into non-client form or drops such a
// message. The filter does nothing until installInputFilter has run with a widget application
// present.
constexpr UINT kDoubleClickTime = 500;
constexpr int kDoubleClickSize = 4;

// Input state of the Qt application's thread.
struct InputState {
    // Target of all client mouse input while set. It is changed by SetCapture, ReleaseCapture and
    // forgetInputWindow, which also keep Qt's mouse grab in step.
    HWND capture;
    std::optional<QRect> clip;  // screen, right and bottom inside
    // Empty until the first client mouse event or SetCursorPos; from then on it is what
    // GetCursorPos reports. Values are clamped before they are stored, and ClipCursor clamps again
    // when the clip changes.
    std::optional<QPoint> cursor;
    // The last press, for double clicks.
    HWND clickWindow;
    // Holds the plain button-down message, so a left press followed by a right press does not
    // count as a double click.
    UINT clickMessage = 0;
    DWORD clickTime = 0;
    QPoint clickPoint;
    // Shift and control by the key events seen (not yet taken).
    bool shift = false, control = false;
    bool filterInstalled = false;
    // A depth and not a flag, so that Redelivery objects can nest; the filter stands aside while
    // it is above zero.
    int redelivering = 0;
};

InputState& state() {
    static InputState s;
    return s;
}

// Because the clip's right and bottom are inside, the result is a pixel within the clip: with left
// 10 and right 19, x = 25 becomes 19. std::clamp needs ordered bounds, which ClipCursor ensures by
// never storing an empty rectangle.
QPoint clamped(QPoint p) {
    const InputState& s = state();
    if (s.clip) {
        p.setX(std::clamp(p.x(), s.clip->left(), s.clip->right()));
        p.setY(std::clamp(p.y(), s.clip->top(), s.clip->bottom()));
    }
    return p;
}

// Only on xcb is the real pointer moved with QCursor::setPos. On other platforms SetCursorPos and
// ClipCursor change just the recorded position.
bool movesPointer() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The window a widget belongs to: the widget's own window, or the nearest
// window above it. `client` tells whether input to it is client input of
// that window (the window's own widget, or anything inside an attached
// widget) or belongs to the window's frame (its scroll bars).
HWND ownerOf(QWidget* widget, bool* client) {
    *client = true;
    // The walk ends at a top-level widget without a window, so a Qt dialog whose parent widget
    // belongs to a window is not taken for part of that window.
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        HWND hwnd = WidgetWindow(w);
        if (!hwnd) {
            if (w->isWindow()) return HWND();
            continue;
        }
        if (w != widget) {
            std::shared_ptr<WindowExt> ext;
            withWindow(hwnd, [&](Window& rec) { ext = rec.ext; });
            *client = ext && ext->attached;
        }
        return hwnd;
    }
    return HWND();
}

// A window counts as disabled when it or an ancestor has WS_DISABLED. The climb goes on only from
// WS_CHILD windows, so the parent of a popup does not disable the popup.
bool disabled(HWND hwnd) {
    for (HWND h = hwnd; h;) {
        DWORD style = 0;
        HWND up;
        withWindow(h, [&](Window& w) {
            style = w.style;
            if (w.style & WS_CHILD) up = w.parent;
        });
        if (style & WS_DISABLED) return true;
        h = up;
    }
    return false;
}

// Input to this window is dropped while a filtered loop serves another.
bool outsideFilter(HWND hwnd) {
    MessageQueue* queue = currentQueue();
    return queue != nullptr && queue->inputFilter && !isSelfOrDescendant(hwnd, queue->inputFilter);
}

// Shift and control count if either Qt's modifiers or the key events seen by keyInput report them.
// For a release, Qt's buttons no longer hold the released button, so WM_LBUTTONUP arrives without
// MK_LBUTTON.
WPARAM keyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    const InputState& s = state();
    WPARAM flags = 0;
    if (buttons & Qt::LeftButton) flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton) flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) flags |= MK_MBUTTON;
    if ((modifiers & Qt::ShiftModifier) || s.shift) flags |= MK_SHIFT;
    if ((modifiers & Qt::ControlModifier) || s.control) flags |= MK_CONTROL;
    return flags;
}

// Returns 0 for buttons other than left, right and middle; mouseInput then swallows the event
// without posting anything.
UINT buttonMessage(Qt::MouseButton button, bool press) {
    switch (button) {
        case Qt::LeftButton:
            return press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        case Qt::RightButton:
            return press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        case Qt::MiddleButton:
            return press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        default:
            return 0;
    }
}

bool doubleClicks(HWND hwnd) {
    UINT style = 0;
    withWindow(hwnd, [&](Window& w) { style = w.cls->style; });
    return (style & CS_DBLCLKS) != 0;
}

// A press that follows the last one in time and place on the same window
// and button becomes a double click (and the next press a plain one).
UINT pressMessage(HWND hwnd, UINT down, DWORD time, QPoint screen) {
    InputState& s = state();
    // The time difference is unsigned, so it survives a wrap of the clock: 0x00000064 - 0xFFFFFF00
    // is 0x164, or 356 ms, still within the limit. The position may differ by 2 pixels each way,
    // half of kDoubleClickSize.
    bool twice = s.clickWindow == hwnd && s.clickMessage == down &&
                 time - s.clickTime <= kDoubleClickTime &&
                 std::abs(screen.x() - s.clickPoint.x()) <= kDoubleClickSize / 2 &&
                 std::abs(screen.y() - s.clickPoint.y()) <= kDoubleClickSize / 2;
    if (twice && doubleClicks(hwnd)) {
        // Forgetting the window keeps a third quick press from pairing with the second. A class
        // without CS_DBLCLKS does not get here: its presses are recorded and stay plain.
        s.clickWindow = HWND();
        // The distance from down to double click is 2 for each of the three buttons: 0x201 to
        // 0x203, 0x204 to 0x206 and 0x207 to 0x209.
        return down + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
    }
    s.clickWindow = hwnd;
    s.clickMessage = down;
    s.clickTime = time;
    s.clickPoint = screen;
    return down;
}

// Posts to the queue of the window's own record, which need not be the caller's. False means that
// the window has no queue or that the post failed. `route` is set for mouse messages and clear for
// keys.
bool postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, QPoint screen, bool route) {
    std::shared_ptr<MessageQueue> queue;
    withWindow(hwnd, [&](Window& w) { queue = w.queue; });
    if (!queue) return false;
    MSG msg{hwnd, message, wParam, lParam, messageTime(), {screen.x(), screen.y()}};
    return queue->post(msg, false, route) == 0;
}

// The result is that of the event filter: true ends the event here, false lets the Qt widget
// handle it. Dropped input therefore also returns true, or the widget would still react to it.
bool mouseInput(QWidget* receiver, QMouseEvent* event) {
    bool client = true;
    HWND owner = ownerOf(receiver, &client);
    if (!owner) return false;  // not ours: Qt's own widgets take it
    InputState& s = state();
    if (disabled(owner) || outsideFilter(owner)) return true;
    // While a window has the capture, frame parts outside its tree must not react, so a press on
    // another window's scroll bar is eaten. Scroll bars inside the captured tree pass on to the
    // next check and stay with Qt.
    if (s.capture && !isSelfOrDescendant(owner, s.capture) && !client) return true;
    if (!client) return false;  // the window's frame (scroll bars)
    if (event->type() == QEvent::MouseButtonDblClick) return true;  // made from presses
    QPoint screen = clamped(event->globalPosition().toPoint());
    s.cursor = screen;
    // Coordinates are relative to the target, not to the widget under the pointer, and can be
    // negative during capture: with the client origin at (100,100), a pointer at (90,120) gives
    // (-10,20), packed as the low word 0xFFF6 and the high word 20. Readers must sign-extend both
    // words.
    HWND target = s.capture ? s.capture : owner;
    QPoint origin = clientOrigin(target);
    QPoint at = screen - origin;
    UINT message = WM_MOUSEMOVE;
    DWORD time = messageTime();
    if (event->type() == QEvent::MouseButtonPress) {
        message = buttonMessage(event->button(), true);
        if (message == 0) return true;
        // The double click test uses the target, so under capture presses over different widgets
        // count as presses on the capturing window.
        message = pressMessage(target, message, time, screen);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        message = buttonMessage(event->button(), false);
        if (message == 0) return true;
    }
    WPARAM flags = keyFlags(event->buttons(), event->modifiers());
    LPARAM lParam = MAKELPARAM(at.x(), at.y());
    // Gets the same message values that are posted, together with the original receiver and event.
    // This has to happen during the filter call, as Qt owns the event and it does not outlive its
    // delivery.
    noteAttachedInput(target, message, flags, lParam, receiver, event);
    postInput(target, message, flags, lParam, screen, true);
    return true;
}

// Maps a Qt key to a virtual key, or to 0 when there is none. Qt names the character for many
// keys, so shifted characters have to be led back to the key that makes them.
UINT virtualKey(const QKeyEvent* event) {
    const int key = event->key();
    const bool keypad = (event->modifiers() & Qt::KeypadModifier) != 0;
    // Qt's codes for digits and letters equal their ASCII codes, which are also the virtual keys,
    // so they pass unchanged. Keypad digits move to their own range: 7 on the keypad becomes
    // VK_NUMPAD0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return keypad ? VK_NUMPAD0 + UINT(key - Qt::Key_0) : UINT(key);
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return UINT(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + UINT(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; it is the same physical key as Tab.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Clear:
            return VK_CLEAR;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Pause:
            return VK_PAUSE;
        case Qt::Key_CapsLock:
            return VK_CAPITAL;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Print:
            return VK_SNAPSHOT;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Help:
            return VK_HELP;
        case Qt::Key_Menu:
            return VK_APPS;
        case Qt::Key_NumLock:
            return VK_NUMLOCK;
        case Qt::Key_ScrollLock:
            return VK_SCROLL;
        // These five characters exist on the keypad and on the main block, and only the keypad
        // modifier tells them apart. On the main block the asterisk is the shifted 8, and plus
        // shares 0xBB with the equals sign in the table below.
        case Qt::Key_Asterisk:
            return keypad ? VK_MULTIPLY : '8';
        case Qt::Key_Plus:
            return keypad ? VK_ADD : 0xBB;
        case Qt::Key_Minus:
            return keypad ? VK_SUBTRACT : 0xBD;
        case Qt::Key_Period:
            return keypad ? VK_DECIMAL : 0xBE;
        case Qt::Key_Slash:
            return keypad ? VK_DIVIDE : 0xBF;
        default:
            break;
    }
    // Shifted digits of a US keyboard, and the punctuation keys.
    static constexpr struct {
        int key;
        UINT vk;
    } kOthers[] = {
        {Qt::Key_Exclam, '1'},      {Qt::Key_At, '2'},           {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},      {Qt::Key_Percent, '5'},      {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},   {Qt::Key_ParenLeft, '9'},    {Qt::Key_ParenRight, '0'},
        {Qt::Key_Semicolon, 0xBA},  {Qt::Key_Colon, 0xBA},       {Qt::Key_Equal, 0xBB},
        {Qt::Key_Comma, 0xBC},      {Qt::Key_Less, 0xBC},        {Qt::Key_Underscore, 0xBD},
        {Qt::Key_Greater, 0xBE},    {Qt::Key_Question, 0xBF},    {Qt::Key_QuoteLeft, 0xC0},
        {Qt::Key_AsciiTilde, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB},
        {Qt::Key_Backslash, 0xDC},  {Qt::Key_Bar, 0xDC},         {Qt::Key_BracketRight, 0xDD},
        {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},  {Qt::Key_QuoteDbl, 0xDE}};
    for (const auto& o : kOthers) {
        if (o.key == key) return o.vk;
    }
    return 0;
}

// Returns like mouseInput. A key without a virtual key is left to Qt, and no message is posted for
// it.
bool keyInput(QWidget* receiver, QKeyEvent* event) {
    bool client = true;
    HWND owner = ownerOf(receiver, &client);
    if (!owner) return false;
    if (disabled(owner) || outsideFilter(owner)) return true;
    if (!client) return false;
    UINT vk = virtualKey(event);
    if (vk == 0) return false;
    InputState& s = state();
    const bool down = event->type() == QEvent::KeyPress;
    // Updated before the message is built, so that the test for system keys below and later mouse
    // flags already see this key.
    if (vk == VK_SHIFT) s.shift = down;
    if (vk == VK_CONTROL) s.control = down;
    HWND target = owner;
    // Qt's receiver only selects the top-level window. Within it the message goes to the focus
    // window; if the focus is empty or in another top-level window, the receiver's own window gets
    // it.
    if (HWND focus = GetFocus(); focus && isSelfOrDescendant(focus, topLevelOf(owner))) {
        target = focus;
    }
    // Alt and F10 make system keys.
    const bool system =
        vk == VK_MENU || vk == VK_F1 + 9 || ((event->modifiers() & Qt::AltModifier) && !s.control);
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The low word is a repeat count of 1 and bits 16 to 23 hold the scan code. Bit 29 marks Alt
    // held, bit 30 that the key was down before, bit 31 a release. Scan code 0x26 gives 0x00260001
    // on the first press, 0x40260001 on a repeat and 0xC0260001 on release, if Alt is not held.
    LPARAM lParam = 1 | (LPARAM(event->nativeScanCode() & 0xFF) << 16);
    if (system && (event->modifiers() & Qt::AltModifier)) lParam |= LPARAM(1) << 29;
    if (!down) lParam |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    if (down && event->isAutoRepeat()) lParam |= LPARAM(1) << 30;
    noteAttachedInput(target, message, vk, lParam, receiver, event);
    QPoint cursor = s.cursor ? *s.cursor : QCursor::pos();
    postInput(target, message, vk, lParam, cursor, false);
    return true;
}

class InputFilter final : public QObject {
  protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // Events sent again under a Redelivery must reach the Qt widget; without this test they
        // would be turned into messages a second time. Objects that are not widgets, such as
        // QWindow, are left alone, which also makes the cast below valid.
        if (state().redelivering > 0 || !object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                return mouseInput(widget, static_cast<QMouseEvent*>(event));
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                return keyInput(widget, static_cast<QKeyEvent*>(event));
            case QEvent::ShortcutOverride: {
                // Keys of windows are messages: Qt's own shortcuts (the
                // mnemonics of buttons and labels) do not take them.
                bool client = true;
                if (!ownerOf(widget, &client) || !client) return false;
                // An accepted override makes Qt deliver the key as an ordinary KeyPress, which
                // then comes through this filter and reaches keyInput.
                event->accept();
                return true;
            }
            // No message is made from the wheel here: Qt scrolls the widget itself, unless the
            // window is disabled or outside the input filter, in which case the event is eaten.
            case QEvent::Wheel: {
                bool client = true;
                HWND owner = ownerOf(widget, &client);
                return owner && (disabled(owner) || outsideFilter(owner));
            }
            case QEvent::WindowStateChange:
                widgetStateChanged(widget);
                return false;
            // Focus, activation and state changes are only observed. Returning false lets the
            // widget handle them as well.
            case QEvent::FocusIn:
                qtFocusChanged(widget);
                return false;
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
                qtActivationChanged(widget, event->type() == QEvent::WindowActivate);
                return false;
            default:
                return false;
        }
    }
};

}  // namespace

void installInputFilter() noexcept {
    InputState& s = state();
    // Further calls do nothing. Without a widget application the flag stays clear, so a later call
    // can still install the filter.
    if (s.filterInstalled || !haveWidgetApplication()) return;
    applySystemStyle();
    auto* filter = new InputFilter;
    // The application owns the filter. As the filter is also the context of the connection below,
    // the connection ends with it.
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, filter,
                     [](Qt::ApplicationState appState) {
                         applicationActivated(appState == Qt::ApplicationActive);
                     });
    s.filterInstalled = true;
}

// Gives the capture whichever thread owns the window, unlike GetCapture, which reports it only to
// the owner's thread.
HWND captureWindow() noexcept {
    return state().capture;
}

// Keeps the event filter out of the way for the lifetime of the object. Each construction is
// matched by its destructor, so nested objects count 1, 2, 1, 0 and filtering resumes only after
// the outermost one ends.
Redelivery::Redelivery() {
    ++state().redelivering;
}

Redelivery::~Redelivery() {
    --state().redelivering;
}

// Drops the references that the input state holds to a window. Unlike ReleaseCapture it sends no
// WM_CAPTURECHANGED, and it releases whichever widget holds Qt's grab.
void forgetInputWindow(HWND hwnd) noexcept {
    InputState& s = state();
    if (s.capture == hwnd) {
        s.capture = HWND();
        if (haveWidgetApplication()) {
            if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
        }
    }
    if (s.clickWindow == hwnd) s.clickWindow = HWND();
}

// Prepares a mouse message for its window and may rewrite it in place. False means that the
// message must be dropped; messages outside the mouse range pass untouched.
bool routeInput(MSG* msg) {
    if (msg->message < WM_MOUSEFIRST || msg->message > WM_MOUSELAST) return true;
    const QPoint screen(msg->pt.x, msg->pt.y);
    if (HWND capture = state().capture) {
        // The capture may have changed since the message was made, so the client position is
        // worked out again from the screen position. Captured input gets no hit test and no
        // WM_SETCURSOR.
        if (msg->hwnd != capture) {
            QPoint at = screen - clientOrigin(capture);
            msg->hwnd = capture;
            msg->lParam = MAKELPARAM(at.x(), at.y());
        }
        return true;
    }
    HWND target = msg->hwnd;
    if (!IsWindow(target)) return false;
    LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x(), screen.y()));
    // Each SendMessageA runs a window procedure that may destroy the window, so the handle is
    // checked again before every further use.
    if (!IsWindow(target)) return false;
    cursorWindowEntered(target);
    SendMessageA(target, WM_SETCURSOR, static_cast<WPARAM>(target.value),
                 MAKELPARAM(int(hit), int(msg->message)));
    if (!IsWindow(target)) return false;
    if (hit == HTCLIENT) return true;
    if (hit == HTTRANSPARENT || hit == HTERROR) return false;
    // Client and non-client messages lie in the same order, so an offset converts them:
    // WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0 is 0xA1, WM_NCLBUTTONDOWN. The non-client form carries
    // the hit code in wParam and screen coordinates in lParam.
    msg->message = msg->message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    msg->wParam = static_cast<WPARAM>(hit);
    msg->lParam = MAKELPARAM(screen.x(), screen.y());
    return true;
}

}  // namespace user

using user::state;

// Reads the key table of the calling thread's queue, not the shift and control flags of
// InputState. Bit 0x80 (down) becomes the sign bit and bit 0x01 (toggled) stays: 0x81 gives
// 0x8001, a negative SHORT. A thread without a queue gets 0.
SHORT GetKeyState(int virtualKey) noexcept {
    user::MessageQueue* queue = user::currentQueue();
    if (queue == nullptr) return 0;
    uint8_t s = queue->keyState[virtualKey & 0xFF];
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

UINT GetDoubleClickTime() noexcept {
    return user::kDoubleClickTime;
}

HWND SetCapture(HWND hwnd) noexcept {
    if (!user::ownWindow(hwnd)) return HWND();
    user::InputState& s = state();
    HWND old = s.capture;
    // Stored before the grab and before WM_CAPTURECHANGED, so a handler that asks for the capture
    // already sees the new window. Setting the same window again sends nothing.
    s.capture = hwnd;
    if (QWidget* widget = user::widgetOf(hwnd);
        widget != nullptr && user::haveWidgetApplication()) {
        // Qt can grab the mouse only for a visible widget. For a hidden one the capture still
        // holds in InputState and redirects the events that arrive.
        if (widget->isVisible()) widget->grabMouse();
    }
    if (old && old != hwnd) {
        SendMessageA(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd.value));
    }
    return old;
}

BOOL ReleaseCapture() noexcept {
    user::InputState& s = state();
    HWND old = s.capture;
    if (!old) return TRUE;
    // Cleared before the message is sent: a handler that calls ReleaseCapture again then returns
    // at once instead of recursing.
    s.capture = HWND();
    if (QWidget* widget = user::widgetOf(old); widget != nullptr && user::haveWidgetApplication()) {
        // Leaves a grab alone that another widget, such as a Qt popup, has taken in the meantime.
        if (QWidget::mouseGrabber() == widget) widget->releaseMouse();
    }
    SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() noexcept {
    HWND capture = state().capture;
    return user::windowThread(capture) == GetCurrentThreadId() ? capture : HWND();
}

BOOL ClipCursor(const RECT* rect) noexcept {
    user::InputState& s = state();
    if (rect == nullptr) {
        s.clip.reset();
        return TRUE;
    }
    QRect screen = user::screenRect();
    // A RECT ends one past its last pixel, a QRect on it: {100,100,300,200} becomes right 299 and
    // bottom 199. GetClipCursor reverses this by adding the width, 100 + 200 = 300.
    QRect clip(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    clip = clip.normalized() & screen;
    // An empty rectangle, or one wholly off the screen, becomes a single pixel, which keeps the
    // bounds in clamped() ordered.
    if (clip.isEmpty()) clip = QRect(QPoint(rect->left, rect->top), QSize(1, 1));
    s.clip = clip;
    if (s.cursor) s.cursor = user::clamped(*s.cursor);
    if (user::movesPointer() && s.cursor) QCursor::setPos(*s.cursor);
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) noexcept {
    if (rect == nullptr) return FALSE;
    const user::InputState& s = state();
    QRect clip = s.clip ? *s.clip : user::screenRect();
    *rect = RECT{clip.left(), clip.top(), clip.left() + clip.width(), clip.top() + clip.height()};
    return TRUE;
}

BOOL GetCursorPos(POINT* point) noexcept {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    user::InputState& s = state();
    // The recorded position wins over Qt's, as the real pointer may not have followed SetCursorPos
    // or the clip.
    QPoint p = s.cursor ? *s.cursor : user::clamped(QCursor::pos());
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) noexcept {
    user::InputState& s = state();
    QPoint p = user::clamped(QPoint(x, y));
    s.cursor = p;
    if (!user::haveWidgetApplication()) return TRUE;
    if (user::movesPointer()) QCursor::setPos(p);
    // A moved cursor has to yield a WM_MOUSEMOVE even where the real pointer stays put, so one is
    // made here for the capture window or the window under the new position. Windows of other
    // threads get none.
    HWND target = s.capture;
    if (!target) {
        bool client = true;
        target = user::ownerOf(QApplication::widgetAt(p), &client);
    }
    if (!target || user::windowThread(target) != GetCurrentThreadId()) return TRUE;
    MSG move{target, WM_MOUSEMOVE, 0, 0, user::messageTime(), {p.x(), p.y()}};
    move.wParam =
        user::keyFlags(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
    QPoint at = p - user::clientOrigin(target);
    move.lParam = MAKELPARAM(at.x(), at.y());
    // The move is routed here, before posting, because it is posted without the route flag. wParam
    // and lParam must be filled in first, as routeInput may replace both with non-client values.
    if (!user::routeInput(&move)) return TRUE;
    if (std::shared_ptr<user::MessageQueue> queue = user::currentQueueShared()) queue->post(move);
    return TRUE;
}

}  // namespace win
