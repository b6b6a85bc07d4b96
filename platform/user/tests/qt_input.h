// Input injected the way the window system delivers it (through the Qt
// window under the point), for the widget tests; points are in the client
// coordinates of the window named.
#ifndef USER_QT_INPUT_H
#define USER_QT_INPUT_H

#include <win/user.h>

#include <QPoint>
#include <functional>
#include <vector>

namespace usertest {

void mousePress(win::HWND hwnd, QPoint client, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void mouseRelease(win::HWND hwnd, QPoint client, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void mouseMove(win::HWND hwnd, QPoint client);
void click(win::HWND hwnd, QPoint client);
// Key events to the Qt window of the window's top-level window.
void keyPress(win::HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void keyRelease(win::HWND hwnd, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Steps run one at a time each time Qt's event loop runs (from inside
// GetMessageA or PeekMessageA), as input that arrives while a loop runs.
class Script {
  public:
    explicit Script(std::vector<std::function<void()>> steps);
    ~Script();
    bool done() const { return next_ >= steps_.size(); }

  private:
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    class Runner;
    Runner* runner_;
};

}  // namespace usertest

#endif
