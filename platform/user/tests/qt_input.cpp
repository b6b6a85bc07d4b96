/*
 * Turns test input into Qt window-system events, aimed at the QWindow of the top-level widget.
 * Mouse calls go through send(), which keeps the held buttons and the event time between calls, so
 * a press needs its matching release. Key calls go through sendKey(). Script runs queued steps
 * from a timer, which lets a test act while a message loop is blocking it.
 */
#include "qt_input.h"

#include <win/user_qt.h>

#include <QBasicTimer>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

namespace usertest {
namespace {

// The Qt window that shows the window, and the point in its coordinates.
QWindow* qtWindow(win::HWND hwnd, QPoint client, QPoint* at) {
    // Goes by way of screen coordinates, because a child's client point has to become a point in
    // the top-level window that receives the event.
    win::POINT p{client.x(), client.y()};
    win::ClientToScreen(hwnd, &p);
    QWidget* top = win::WindowWidget(hwnd)->window();
    QWindow* window = top->windowHandle();
    *at = window->mapFromGlobal(QPoint(p.x, p.y));
    return window;
}

// Delivered at once, without running Qt's event loop afterwards as QTest's
// own calls do (which would let the window layer dispatch the messages).
void send(win::HWND hwnd, QPoint client, Qt::MouseButton button, QEvent::Type type,
          Qt::KeyboardModifiers modifiers) {
    static Qt::MouseButtons pressed;
    static ulong timestamp = 0;
    // The button state includes a press and excludes a release, as Qt expects; a move carries
    // whatever is still held.
    if (type == QEvent::MouseButtonPress) pressed |= button;
    if (type == QEvent::MouseButtonRelease) pressed &= ~button;
    QPoint at;
    QWindow* w = qtWindow(hwnd, client, &at);
    timestamp += 10000;  // far apart: Qt makes no double clicks of its own
    qt_handleMouseEvent(w, at, w->mapToGlobal(at), pressed, button, type, modifiers,
                        int(timestamp));
}

void sendKey(win::HWND hwnd, Qt::Key key, QEvent::Type type, Qt::KeyboardModifiers modifiers) {
    QString text;
    // Key_A to Key_Z have the codes of the capitals, so Key_B without Shift becomes 'B' - 'A' +
    // 'a' = 'b'. Other keys are sent with empty text.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        text = QChar(char16_t((modifiers & Qt::ShiftModifier) ? key : key - Qt::Key_A + 'a'));
    }
    qt_handleKeyEvent(win::WindowWidget(hwnd)->window()->windowHandle(), type, key, modifiers,
                      text);
}

}  // namespace

void mousePress(win::HWND hwnd, QPoint client, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers) {
    send(hwnd, client, button, QEvent::MouseButtonPress, modifiers);
}

void mouseRelease(win::HWND hwnd, QPoint client, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers) {
    send(hwnd, client, button, QEvent::MouseButtonRelease, modifiers);
}

void mouseMove(win::HWND hwnd, QPoint client) {
    send(hwnd, client, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier);
}

void click(win::HWND hwnd, QPoint client) {
    mousePress(hwnd, client);
    mouseRelease(hwnd, client);
}

void keyPress(win::HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    sendKey(hwnd, key, QEvent::KeyPress, modifiers);
}

void keyRelease(win::HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    sendKey(hwnd, key, QEvent::KeyRelease, modifiers);
}

class Script::Runner : public QObject {
  public:
    // A zero interval makes the timer fire whenever the event loop gets to run; nothing runs in
    // the constructor itself.
    explicit Runner(Script& script) : script_(script) { timer_.start(0, this); }

  protected:
    void timerEvent(QTimerEvent*) override {
        if (script_.done()) {
            timer_.stop();
            return;
        }
        // next_ moves on before the step is called, so a step that runs an event loop of its own
        // continues with the following step instead of starting itself again. done() is therefore
        // already true while the last step runs.
        script_.steps_[script_.next_++]();
    }

  private:
    Script& script_;
    QBasicTimer timer_;
};

Script::Script(std::vector<std::function<void()>> steps)
    : steps_(std::move(steps)), runner_(new Runner(*this)) {}

Script::~Script() {
    // Ends the timer with its object; steps not yet run are dropped.
    delete runner_;
}

}  // namespace usertest
