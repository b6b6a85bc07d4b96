// The Qt widget behind a window that can be shown. Qt's events reach the
// window as queued messages, never as calls of its procedure, so a window
// procedure never runs inside a Qt event handler.
#include <win/update.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QThread>
#include <QWidget>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

class SurfaceWidget final : public QWidget {
  public:
    SurfaceWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), hwnd_(hwnd) {}
    HWND hwnd() const { return hwnd_; }

  protected:
    // The desktop's close button: the window decides (DefWindowProcA destroys it).
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        PostMessageA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    void resizeEvent(QResizeEvent*) override { widgetResized(hwnd_); }
    void moveEvent(QMoveEvent*) override { widgetMoved(hwnd_); }
    // Copies the window's surface out; the window draws through device
    // contexts and its WM_PAINT is made from its update region.
    void paintEvent(QPaintEvent* event) override { paintWidget(hwnd_, this, event->region()); }

  private:
    const HWND hwnd_;
};

}  // namespace

bool haveWidgetApplication() noexcept {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && app->thread() == QThread::currentThread();
}

// Qt disables a widget's child windows with it; an owner's owned windows
// keep their own state.
void keepOwnedWindowsEnabled(QWidget* widget) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr || !w->isWindow()) continue;
        const auto* surface = dynamic_cast<const SurfaceWidget*>(w);
        const HWND owned = surface != nullptr ? surface->hwnd() : attachedWindow(w);
        DWORD style = WS_DISABLED;
        withWindow(owned, [&](Window& o) { style = o.style; });
        if (!(style & WS_DISABLED)) w->setEnabled(true);
    }
}

QWidget* makeWidget(HWND hwnd, QWidget* parent, const WidgetShape& shape) {
    Qt::WindowFlags flags =
        shape.topLevel ? topLevelFlags(shape.style, shape.exStyle, true) : Qt::Widget;
    if (QWidget* adopted = takeAdoptedWidget(hwnd)) return adopted;  // AttachWidget's
    WidgetFactory factory = nullptr;
    withWindow(hwnd, [&](Window& w) { factory = w.cls->widgetFactory; });
    if (factory != nullptr && !shape.topLevel && parent != nullptr) {
        if (QWidget* control = factory(hwnd, parent, shape.style)) {
            control->setGeometry(shape.x, shape.y, shape.width, shape.height);
            control->setVisible(false);
            if (adoptWidget(hwnd, control) == nullptr) {
                delete control;
                return nullptr;
            }
            return control;
        }
    }
    auto* widget = new SurfaceWidget(hwnd, parent, flags);
    if (shape.topLevel && parent != nullptr && !parent->isEnabled() && !(shape.style & WS_DISABLED))
        widget->setEnabled(true);  // owned by a disabled window, not disabled by it
    if (shape.topLevel) {
        // The window's rectangle is its client area's: the frame is outside.
        if (shape.defaultPosition) {
            widget->resize(shape.width, shape.height);
        } else {
            widget->setGeometry(shape.x, shape.y, shape.width, shape.height);
        }
    } else {
        widget->setGeometry(shape.x, shape.y, shape.width, shape.height);
        widget->setVisible(false);  // not shown with its parent until ShowWindow
    }
    return widget;
}

void showWidget(QWidget* widget, int command) {
    switch (command) {
        case SW_HIDE:
            widget->hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            widget->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            widget->showMaximized();
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            widget->showNormal();
            break;
        default:
            widget->show();
            break;
    }
}

void setWidgetTitle(QWidget* widget, const std::string& text) {
    if (widget->isWindow()) widget->setWindowTitle(QString::fromStdString(text));
}

void deleteWidget(QWidget* widget) noexcept {
    delete widget;
}

void dropThreadWidgets(MessageQueue& queue) noexcept {
    // Newest first: children and owned windows before their windows.
    for (auto it = queue.windows.rbegin(); it != queue.windows.rend(); ++it) {
        QWidget* widget = nullptr;
        withWindow(*it, [&](Window& w) {
            widget = w.widget;
            w.widget = nullptr;
        });
        delete widget;
    }
}

}  // namespace user

QWidget* WindowWidget(HWND hwnd) noexcept {
    QWidget* widget = nullptr;
    user::withWindow(hwnd, [&](user::Window& w) { widget = w.widget; });
    return widget;
}

HWND WidgetWindow(const QWidget* widget) noexcept {
    auto* ours = dynamic_cast<const user::SurfaceWidget*>(widget);
    HWND hwnd = ours != nullptr ? ours->hwnd() : user::attachedWindow(widget);
    return IsWindow(hwnd) ? hwnd : HWND();
}

}  // namespace win
