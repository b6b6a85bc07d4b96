// Menus on screen: a top-level window's menu bar as a QMenuBar, popup
// menus tracked as a QMenu (or answered by the test script), and the
// WM_INITMENUPOPUP and WM_COMMAND messages they give the owner.
#include <win/codepage.h>
#include <win/error.h>
#include <win/ui_script.h>
#include <win/user_qt.h>

#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <unordered_map>

#include "menu_internal.h"
#include "window_internal.h"

namespace win {
namespace user {
namespace {

// The menu of each window that has a bar, under the menu lock.
std::unordered_map<uint32_t, HMENU>& windowMenus() {
    // An entry is half of a link whose other half is Menu::window. An entry can briefly outlive
    // its menu, while DestroyMenu is on its way to SetMenu, so readers check both halves.
    static auto* m = new std::unordered_map<uint32_t, HMENU>;
    return *m;
}

// The bars, on the Qt application's thread.
std::unordered_map<uint32_t, QPointer<QMenuBar>>& bars() {
    // A QPointer turns null when Qt deletes the bar along with its window.
    static auto* b = new std::unordered_map<uint32_t, QPointer<QMenuBar>>;
    return *b;
}

QString qtText(const std::string& text) {
    return QString::fromStdString(AnsiToUtf8(text));
}

bool selectable(UINT flags) {
    return (flags & (MF_GRAYED | MF_DISABLED)) == 0;
}

// Puts the menu's items into a Qt menu (or bar); each submenu is filled when
// it is about to open, after its owner got WM_INITMENUPOPUP.
template <class Target>
void fill(Target* target, HMENU menu, HWND owner) {
    target->clear();
    // Clearing removes the actions, but the submenus are children of the target and would pile up
    // with each refill.
    for (QMenu* child : target->template findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    // Working on a copy leaves the menu lock free while Qt runs and while the owner handles
    // messages, in which it may call menu functions.
    const std::vector<MenuItem> items = menuItems(menu);
    for (size_t pos = 0; pos < items.size(); ++pos) {
        const MenuItem& it = items[pos];
        if (it.flags & MF_SEPARATOR) {
            target->addSeparator();
            continue;
        }
        if (it.flags & MF_POPUP) {
            auto* sub = new QMenu(qtText(it.text), target);
            sub->menuAction()->setEnabled(selectable(it.flags));
            const HMENU subMenu = it.sub;
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subMenu, owner, pos] {
                SendMessageA(owner, WM_INITMENUPOPUP, subMenu.value, LPARAM(pos));
                fill(sub, subMenu, owner);
            });
            target->addMenu(sub);
            continue;
        }
        QAction* action = target->addAction(qtText(it.text));
        // The id travels as the action's data. Submenu titles and separators get none, which is
        // how the code that handles a choice tells them from commands.
        action->setData(it.id);
        action->setEnabled(selectable(it.flags));
        if (it.flags & MF_CHECKED) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

// Keeps a bar across the top of its window.
class BarKeeper final : public QObject {
  public:
    // The bar is the parent, so the keeper is deleted with it and its event filter ends too.
    BarKeeper(QMenuBar* bar, QWidget* window) : QObject(bar), bar_(bar) {
        window->installEventFilter(this);
        place(window);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) place(static_cast<QWidget*>(watched));
        // Answering false lets the window handle the event as well.
        return false;
    }

  private:
    void place(QWidget* window) {
        bar_->setGeometry(0, 0, window->width(), bar_->sizeHint().height());
    }
    QMenuBar* bar_;
};

// The window was destroyed (its widget and bar with it): so is its menu.
void windowGone(HWND hwnd) {
    bars().erase(hwnd.value);
    // destroyMenuTree expects the caller to hold this lock.
    std::lock_guard<std::mutex> lock(menuMutex());
    auto it = windowMenus().find(hwnd.value);
    if (it == windowMenus().end()) return;
    Menu* m = menuTable().find(it->second);
    // The entry alone is not enough: the menu is destroyed only if it still names this window as
    // its own.
    if (m != nullptr && m->window == hwnd) destroyMenuTree(it->second);
    windowMenus().erase(it);
}

void showBar(HWND hwnd, HMENU menu) {
    // This reference into the map stays good while other entries come and go, but not past the
    // erase of its own entry.
    QPointer<QMenuBar>& bar = bars()[hwnd.value];
    if (!menu) {
        if (bar) {
            // Otherwise deleting the bar would run windowGone, which destroys the menu; taking a
            // bar down must leave the menu alone.
            QObject::disconnect(bar, &QObject::destroyed, nullptr, nullptr);
            delete bar.data();
        }
        bars().erase(hwnd.value);
        return;
    }
    if (!bar) {
        QWidget* window = WindowWidget(hwnd);
        if (window == nullptr) return;
        bar = new QMenuBar(window);
        new BarKeeper(bar, window);
        // QMenuBar reports actions from its submenus too, so this one connection serves the whole
        // tree.
        QObject::connect(bar, &QMenuBar::triggered, bar, [hwnd](QAction* action) {
            if (action->data().isValid()) {
                PostMessageA(hwnd, WM_COMMAND, action->data().toUInt(), 0);
            }
        });
        // Runs when the window's widget takes the bar down with it; the removal branch above cuts
        // this connection first.
        QObject::connect(bar, &QObject::destroyed, [hwnd] { windowGone(hwnd); });
    }
    fill(bar.data(), menu, hwnd);
    bar->adjustSize();
    // BarKeeper placed a new bar while it was still empty, so its height has to be set again now
    // that the items are in.
    bar->setGeometry(0, 0, bar->parentWidget()->width(), bar->sizeHint().height());
    bar->show();
    bar->raise();
}

BOOL showBarOrFail(HWND hwnd, HMENU menu) {
    // SetMenu and DrawMenuBar are noexcept, so an exception that got past them would end the
    // process.
    try {
        showBar(hwnd, menu);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

bool topLevelWithSurface(HWND hwnd) {
    bool ok = false;
    withWindow(hwnd, [&](Window& w) {
        ok = !w.messageOnly && !(w.style & WS_CHILD) && w.widget != nullptr;
    });
    return ok;
}

// The popup items to open on the way to a command, and the command's state.
struct Step {
    HMENU sub;
    UINT position;
    UINT flags;
};
bool pathTo(HMENU menu, UINT id, std::vector<Step>* path, UINT* state) {
    Menu* m = menuTable().find(menu);
    if (m == nullptr) return false;
    for (size_t pos = 0; pos < m->items.size(); ++pos) {
        const MenuItem& it = m->items[pos];
        if (it.flags & MF_POPUP) {
            // Pushed on trial and popped when the command is not below, so the path ends up with
            // just the chain to the match. For a command in a submenu at position 2 of the popup
            // at position 0, it holds positions 0 and 2.
            path->push_back({it.sub, UINT(pos), it.flags});
            if (pathTo(it.sub, id, path, state)) return true;
            path->pop_back();
        } else if (!(it.flags & MF_SEPARATOR) && it.id == id) {
            *state = it.flags;
            return true;
        }
    }
    return false;
}

// The command the script chooses, if the user could choose it: each submenu
// on the way opens (its owner told first) unless it is grey.
UINT scriptedChoice(UiScript& script, const MenuRequest& request) {
    const UINT id = script.menuChoice(request);
    UINT result = 0;
    if (id != 0) {
        std::vector<Step> path;
        UINT state = 0;
        bool found;
        {
            // The lock covers only the search. The messages below go out without it, because the
            // owner's handler may call menu functions that take it.
            std::lock_guard<std::mutex> lock(menuMutex());
            found = pathTo(request.menu, id, &path, &state);
        }
        bool open = found;
        for (const Step& step : path) {
            // A gray submenu cannot be opened, so the walk ends and no message goes out for it or
            // for those below.
            if (!selectable(step.flags)) {
                open = false;
                break;
            }
            SendMessageA(request.owner, WM_INITMENUPOPUP, step.sub.value, LPARAM(step.position));
        }
        if (open) {
            // What the owner's WM_INITMENUPOPUP handling left.
            std::lock_guard<std::mutex> lock(menuMutex());
            path.clear();
            // The path is cleared before this because pathTo appends. The command and each submenu
            // on the new path must be selectable now, after the owner's changes.
            open = pathTo(request.menu, id, &path, &state) && selectable(state);
            for (const Step& step : path) open = open && selectable(step.flags);
        }
        if (open) result = id;
    }
    // The script also hears of a choice that was refused or not made, with 0 as the result.
    script.menuAnswered(request, result);
    return result;
}

UINT shownChoice(HMENU menu, UINT flags, int x, int y, HWND owner) {
    QMenu popup;
    fill(&popup, menu, owner);
    // Measured after filling, since the size depends on the items. The flags say which edge or
    // middle x and y stand for, while exec wants the top left corner: with width 120 and x 300,
    // right alignment gives 180 and centering 240.
    const QSize size = popup.sizeHint();
    if (flags & TPM_RIGHTALIGN) {
        x -= size.width();
    } else if (flags & TPM_CENTERALIGN) {
        x -= size.width() / 2;
    }
    if (flags & TPM_BOTTOMALIGN) {
        y -= size.height();
    } else if (flags & TPM_VCENTERALIGN) {
        y -= size.height() / 2;
    }
    // Blocks in an event loop of its own until the popup closes; the result is null when nothing
    // was chosen. An item with id 0 gives the same answer as no choice.
    QAction* chosen = popup.exec(QPoint(x, y));
    return chosen != nullptr && chosen->data().isValid() ? chosen->data().toUInt() : 0;
}

// Kept per thread: while one popup is open, a second TrackPopupMenu from a message handler on the
// same thread is refused.
thread_local bool tracking = false;

}  // namespace
}  // namespace user

using user::Menu;
using user::menuMutex;
using user::menuTable;

BOOL SetMenu(HWND hwnd, HMENU menu) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    if (!user::topLevelWithSurface(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(menuMutex());
        Menu* m = nullptr;
        if (menu) {
            m = menuTable().find(menu);
            if (m == nullptr) {
                SetLastError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            // A submenu cannot be a bar, and a menu serves one window at a time; setting a
            // window's own menu again is allowed.
            if (m->parent || (m->window && m->window != hwnd)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
        auto& menus = user::windowMenus();
        try {
            auto it = menus.find(hwnd.value);
            if (it != menus.end()) {
                if (Menu* old = menuTable().find(it->second);
                    old != nullptr && old->window == hwnd) {
                    // The old menu is only detached, not destroyed, and can be given to another
                    // window. If it is the same menu, the link is set again below.
                    old->window = HWND();
                }
                menus.erase(it);
            }
            if (m != nullptr) {
                // The map entry comes first because it may throw; the menu then does not name a
                // window that has no entry.
                menus[hwnd.value] = menu;
                m->window = hwnd;
            }
        } catch (...) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    // The lock is released by now, which filling the bar relies on: menuItems takes it again.
    return user::showBarOrFail(hwnd, menu);
}

HMENU GetMenu(HWND hwnd) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    auto& menus = user::windowMenus();
    auto it = menus.find(hwnd.value);
    if (it == menus.end()) return HMENU();
    Menu* m = menuTable().find(it->second);
    // An entry whose menu is gone or belongs to another window counts as no menu.
    return m != nullptr && m->window == hwnd ? it->second : HMENU();
}

BOOL DrawMenuBar(HWND hwnd) noexcept {
    if (!user::ownWindow(hwnd)) return FALSE;
    // GetMenu answers null for a window without a menu, and the bar is then removed.
    HMENU menu = GetMenu(hwnd);
    return user::showBarOrFail(hwnd, menu);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) noexcept {
    if (!user::ownWindow(owner)) return FALSE;
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    UiScript* script = GetUiScript();
    // With a script no Qt menu is shown, so the widget application is needed only without one.
    if (script == nullptr && !user::haveWidgetApplication()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (user::tracking) {
        SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    // Set before the first message goes out, so that a handler that tries to open another popup is
    // refused.
    user::tracking = true;
    struct Done {
        // Clears the flag on every way out below, exceptions included.
        ~Done() { user::tracking = false; }
    } done;
    SendMessageA(owner, WM_INITMENUPOPUP, menu.value, 0);
    // The handler may have destroyed the menu or the owner, so both are checked again.
    if (!IsMenu(menu) || !IsWindow(owner)) return FALSE;
    UINT chosen = 0;
    try {
        chosen = script != nullptr
                     ? user::scriptedChoice(*script, MenuRequest{menu, owner, x, y, flags})
                     : user::shownChoice(menu, flags, x, y, owner);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // Here the return value is the command id itself, and 0 means that nothing was chosen.
    if (flags & TPM_RETURNCMD) return BOOL(chosen);
    // The owner may have gone while the popup was open. Without TPM_RETURNCMD the call answers
    // TRUE even when nothing was chosen.
    if (chosen != 0 && !(flags & TPM_NONOTIFY) && IsWindow(owner)) {
        PostMessageA(owner, WM_COMMAND, chosen, 0);
    }
    return TRUE;
}

}  // namespace win
