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
    win::POINT p{client.x(), client.y()};
    win::ClientToScreen(hwnd, &p);
    QWidget* top = win::WindowWidget(hwnd)->window();
    QWindow* window = top->windowHandle();
    *at = window->mapFromGlobal(QPoint(p.x, p.y));
    return window;
}

}  // namespace

void mousePress(win::HWND hwnd, QPoint client, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers) {
    QPoint at;
    QWindow* w = qtWindow(hwnd, client, &at);
    QTest::mousePress(w, button, modifiers, at);
}

void mouseRelease(win::HWND hwnd, QPoint client, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers) {
    QPoint at;
    QWindow* w = qtWindow(hwnd, client, &at);
    QTest::mouseRelease(w, button, modifiers, at);
}

void mouseMove(win::HWND hwnd, QPoint client) {
    QPoint at;
    QWindow* w = qtWindow(hwnd, client, &at);
    QTest::mouseMove(w, at);
}

void click(win::HWND hwnd, QPoint client) {
    mousePress(hwnd, client);
    mouseRelease(hwnd, client);
}

void keyPress(win::HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyPress(win::WindowWidget(hwnd)->window()->windowHandle(), key, modifiers);
}

void keyRelease(win::HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyRelease(win::WindowWidget(hwnd)->window()->windowHandle(), key, modifiers);
}

class Script::Runner : public QObject {
  public:
    explicit Runner(Script& script) : script_(script) { timer_.start(0, this); }

  protected:
    void timerEvent(QTimerEvent*) override {
        if (script_.done()) {
            timer_.stop();
            return;
        }
        script_.steps_[script_.next_++]();
    }

  private:
    Script& script_;
    QBasicTimer timer_;
};

Script::Script(std::vector<std::function<void()>> steps)
    : steps_(std::move(steps)), runner_(new Runner(*this)) {}

Script::~Script() {
    delete runner_;
}

}  // namespace usertest
