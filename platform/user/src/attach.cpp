// Widgets as windows: an existing Qt widget given a window, whose input
// passes through the window's procedure chain before the widget sees it.
#include <win/attach.h>
#include <win/codepage.h>
#include <win/error.h>
#include <win/input.h>
#include <win/user_qt.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

// Ties an existing Qt widget to a window, so that its input and text pass through messages first.
// AttachWidget parks the widget in `adopting` while CreateWindowExA runs; takeAdoptedWidget picks
// it up and adoptWidget links the two. Later, noteAttachedInput stores a clone of a Qt event
// beside the message made from it, and when that message reaches DefAttachedProcA, deliver sends
// the clone on to the widget. The stored events and `adopting` have no lock, so the code relies on
// one thread using them.
const char* const kWindowProperty = "qvWindow";
// A message that a procedure answers itself never claims its stored event, so the queue needs a
// bound: the 65th entry pushes out the oldest.
constexpr size_t kMaxKept = 64;

QWidget* adopting = nullptr;  // the Qt thread's AttachWidget in progress

// A Qt event that became an input message of an attached window.
struct KeptInput {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    QPointer<QObject> receiver;
    std::unique_ptr<QEvent> event;
};

std::deque<KeptInput>& keptInputs() {
    static std::deque<KeptInput> kept;
    return kept;
}

// WM_CHAR (0x102) and WM_DEADCHAR (0x103) lie between the key messages, so they are cut out of the
// range by name and go on to DefWindowProcA.
bool isInput(UINT message) {
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_KEYDOWN && message <= WM_SYSKEYUP && message != WM_CHAR &&
            message != WM_DEADCHAR && message != WM_SYSCHAR);
}

QString textOf(QWidget* widget) {
    if (widget->isWindow()) return widget->windowTitle();
    QVariant text = widget->property("text");
    return text.isValid() ? text.toString() : widget->windowTitle();
}

void setTextOf(QWidget* widget, const QString& text) {
    if (widget->isWindow()) {
        widget->setWindowTitle(text);
    } else if (widget->property("text").isValid()) {
        widget->setProperty("text", text);
    }
}

// Hands the widget the Qt event an input message came from (or one made
// from the message when that was not kept).
void deliver(HWND hwnd, QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& kept = keptInputs();
    // Matching on all four message fields and taking the oldest hit keeps identical messages in
    // order.
    auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptInput& k) {
        return k.hwnd == hwnd && k.message == message && k.wParam == wParam && k.lParam == lParam;
    });
    Redelivery redelivery;
    if (it != kept.end()) {
        // The entry leaves the queue before the send, because handling the event may run code that
        // changes the queue and so invalidates `it`.
        KeptInput input = std::move(*it);
        kept.erase(it);
        if (input.receiver) QCoreApplication::sendEvent(input.receiver, input.event.get());
        return;
    }
    // Only mouse messages can be rebuilt from their parameters; a key message with no stored event
    // ends here.
    if (message < WM_MOUSEFIRST || message > WM_MOUSELAST) return;
    QPointF at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            type = QEvent::MouseButtonPress;
            button = Qt::LeftButton;
            break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            type = QEvent::MouseButtonPress;
            button = Qt::RightButton;
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            type = QEvent::MouseButtonPress;
            button = Qt::MiddleButton;
            break;
        case WM_LBUTTONUP:
            type = QEvent::MouseButtonRelease;
            button = Qt::LeftButton;
            break;
        case WM_RBUTTONUP:
            type = QEvent::MouseButtonRelease;
            button = Qt::RightButton;
            break;
        case WM_MBUTTONUP:
            type = QEvent::MouseButtonRelease;
            button = Qt::MiddleButton;
            break;
        default:
            break;
    }
    Qt::MouseButtons buttons;
    if (wParam & MK_LBUTTON) buttons |= Qt::LeftButton;
    if (wParam & MK_RBUTTON) buttons |= Qt::RightButton;
    if (wParam & MK_MBUTTON) buttons |= Qt::MiddleButton;
    Qt::KeyboardModifiers modifiers;
    if (wParam & MK_SHIFT) modifiers |= Qt::ShiftModifier;
    if (wParam & MK_CONTROL) modifiers |= Qt::ControlModifier;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

HWND attachedWindow(const QWidget* widget) noexcept {
    if (widget == nullptr) return HWND();
    QVariant v = widget->property(kWindowProperty);
    return v.isValid() ? HWND(v.toUInt()) : HWND();
}

// Hands out the pending widget once. Clearing `adopting` first means that another window created
// during the setup does not take the same widget.
QWidget* takeAdoptedWidget(HWND hwnd) noexcept {
    QWidget* widget = adopting;
    if (widget == nullptr) return nullptr;
    adopting = nullptr;
    return adoptWidget(hwnd, widget);
}

QWidget* adoptWidget(HWND hwnd, QWidget* widget) noexcept {
    std::shared_ptr<WindowExt> ext = windowExt(hwnd);
    if (!ext) return nullptr;
    ext->attached = true;
    ext->attachedWidget = widget;
    widget->setProperty(kWindowProperty, QVariant(hwnd.value));
    // If the widget is destroyed first, the window's pointer is cleared before DestroyWindow, so
    // that the dead widget is not deleted again. On a thread other than the window's, only the
    // pointer is cleared.
    QObject::connect(widget, &QObject::destroyed, [hwnd] {
        // The widget went first: the window goes without deleting it again.
        bool ours = withWindow(hwnd, [](Window& w) { w.widget = nullptr; });
        if (ours && windowThread(hwnd) == GetCurrentThreadId()) DestroyWindow(hwnd);
    });
    return widget;
}

void noteAttachedInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, QObject* receiver,
                       const QEvent* event) {
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    if (!ext || !ext->attached) return;
    auto& kept = keptInputs();
    try {
        // Qt's event is gone once its handler returns, while the message may be handled later, so
        // a clone is stored.
        kept.push_back(
            {hwnd, message, wParam, lParam, receiver, std::unique_ptr<QEvent>(event->clone())});
    } catch (...) {
        return;  // the message makes its own event when it arrives
    }
    if (kept.size() > kMaxKept) kept.pop_front();
}

}  // namespace user

HWND AttachWidget(QWidget* widget, LPCSTR className, UINT id) noexcept {
    if (widget == nullptr || !user::haveWidgetApplication() || WidgetWindow(widget)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HWND();
    }
    HWND parent;
    QWidget* parentWidget = nullptr;
    if (!widget->isWindow()) {
        // Ancestors without a window are skipped: the nearest one that has a window becomes the
        // parent. With none, the window is made a top-level one.
        for (QWidget* p = widget->parentWidget(); p != nullptr; p = p->parentWidget()) {
            if (HWND h = WidgetWindow(p)) {
                parent = h;
                parentWidget = p;
                break;
            }
        }
    }
    DWORD style = parent ? WS_CHILD : (WS_OVERLAPPED | WS_CAPTION);
    if (!widget->isHidden()) style |= WS_VISIBLE;
    if (!widget->isEnabled()) style |= WS_DISABLED;
    QRect g = widget->geometry();
    // geometry() is relative to the direct Qt parent, which may have no window. A widget at (5, 5)
    // in a plain panel at (10, 20) of the parent window's widget gets (15, 25).
    if (parentWidget != nullptr) g.moveTopLeft(widget->mapTo(parentWidget, QPoint(0, 0)));
    std::string text;
    try {
        text = Utf8ToAnsi(user::textOf(widget).toStdString());
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HWND();
    }
    user::adopting = widget;
    HWND hwnd = CreateWindowExA(0, className, text.c_str(), style, g.x(), g.y(), g.width(),
                                g.height(), parent, HMENU(id), HINSTANCE(), nullptr);
    // Cleared again in case creation failed before the widget was taken; otherwise the next window
    // created could adopt it.
    user::adopting = nullptr;
    return hwnd;
}

// The end of an attached window's procedure chain: input that gets this far is passed to the
// widget, so a procedure that answers a message itself keeps it from the widget. Without a live
// widget this acts as DefWindowProcA.
LRESULT DefAttachedProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    std::shared_ptr<user::WindowExt> ext;
    user::withWindow(hwnd, [&](user::Window& w) { ext = w.ext; });
    QWidget* widget = ext && ext->attached ? ext->attachedWidget.data() : nullptr;
    if (widget == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    try {
        switch (message) {
            case WM_SETTEXT: {
                LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
                auto* text = reinterpret_cast<LPCSTR>(lParam);
                // A resource-id value is not a pointer to read, so it sets an empty text, as null
                // does.
                user::setTextOf(widget, QString::fromStdString(AnsiToUtf8(
                                            text != nullptr && !IS_INTRESOURCE(text) ? text : "")));
                return r;
            }
            case WM_GETTEXT: {
                if (wParam == 0 || lParam == 0) return 0;
                std::string text = Utf8ToAnsi(user::textOf(widget).toStdString());
                // wParam counts the terminator: with wParam 5, a six-character text is cut to 4
                // characters plus the null.
                size_t n = std::min(text.size(), size_t(wParam) - 1);
                std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
                reinterpret_cast<char*>(lParam)[n] = '\0';
                return LRESULT(n);
            }
            case WM_GETTEXTLENGTH:
                return LRESULT(Utf8ToAnsi(user::textOf(widget).toStdString()).size());
            default:
                break;
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (user::isInput(message)) {
        user::deliver(hwnd, widget, message, wParam, lParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace win
