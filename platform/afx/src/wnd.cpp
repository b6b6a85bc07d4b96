// Window objects: attaching them to windows, the framework's window class,
// message dispatch to the handlers, default processing and the window calls.
#include <afx/menu.h>
#include <afx/wnd.h>
#include <win/error.h>

#include <mutex>
#include <unordered_map>

namespace afx {

using namespace win;

LRESULT classProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

namespace {

constexpr char kWindowClass[] = "AfxWnd";

std::mutex objectsMutex;
// Maps handle values to their objects. Being a local static, it is built on first use, even from
// another static's constructor. Every access must hold objectsMutex.
std::unordered_map<uint32_t, Wnd*>& objects() {
    static std::unordered_map<uint32_t, Wnd*> map;
    return map;
}
// The object whose window CreateEx is making on this thread: it is attached
// at the window's first message.
thread_local Wnd* creating = nullptr;

std::mutex resourceMutex;
HINSTANCE resourceHandle;

// A window without an object of its own, for the duration of a handler.
class TempWnd final : public Wnd {
  public:
    // Sets the handle without entering it in the map, so FromHandlePermanent does not find this
    // object.
    explicit TempWnd(HWND hwnd) noexcept { m_hWnd = hwnd; }
    // The handle is cleared before the base destructor runs, which would otherwise destroy a
    // window that is only borrowed.
    ~TempWnd() override { m_hWnd = HWND(); }
};

HWND handleOf(LPARAM lParam) {
    return HWND(uint32_t(uintptr_t(lParam)));
}

// The static runs the registration once, even with several threads, and remembers failure as well
// as success. A class that already exists counts as success.
bool registerClass() {
    static const bool ok = [] {
        WNDCLASSA wc{};
        // Without this style, Windows sends no double-click messages to the window.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) noexcept {
            return classProc(h, m, w, l);
        };
        wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
        wc.lpszClassName = kWindowClass;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return ok;
}

}  // namespace

// Null until AfxSetResourceHandle is called. It serves both as the module for loading resources
// and as the instance given to new windows.
HINSTANCE AfxGetResourceHandle() noexcept {
    std::lock_guard<std::mutex> lock(resourceMutex);
    return resourceHandle;
}

void AfxSetResourceHandle(HINSTANCE module) noexcept {
    std::lock_guard<std::mutex> lock(resourceMutex);
    resourceHandle = module;
}

// Finds the object by handle. At the first message of a window being made by CreateEx there is no
// entry yet, so the object waiting in creating is attached here.
LRESULT classProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    Wnd* wnd = Wnd::FromHandlePermanent(hwnd);
    if (wnd == nullptr && creating != nullptr) {
        wnd = creating;
        // Cleared at once, so that other windows created while this one is still being made do not
        // take the same object.
        creating = nullptr;
        if (!wnd->attach(hwnd, false)) wnd = nullptr;
    }
    if (wnd == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    return wnd->dispatch(message, wParam, lParam);
}

// The reference data is the object attach passed to SetWindowSubclass, so no map lookup is needed.
LRESULT subclassProc(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                     DWORD_PTR refData) noexcept {
    return reinterpret_cast<Wnd*>(refData)->dispatch(message, wParam, lParam);
}

// By now the derived parts are gone, so messages sent during destruction reach Wnd's own handlers.
// If WM_NCDESTROY has already detached the object, the final detach does nothing; otherwise it
// removes the map entry.
Wnd::~Wnd() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        win::DestroyWindow(m_hWnd);
    }
    detach();
}

// The lock covers the lookup only. The pointer is not owned, and nothing here keeps the object
// alive after the return.
Wnd* Wnd::FromHandlePermanent(HWND hwnd) noexcept {
    std::lock_guard<std::mutex> lock(objectsMutex);
    auto it = objects().find(hwnd.value);
    return it != objects().end() ? it->second : nullptr;
}

// Ties one object to one window. It fails if the object already has a window, the handle is null
// or the handle already has an object; in that last case emplace leaves the existing entry alone.
// If subclassing fails, the new entry is taken out again, so a failure changes nothing.
BOOL Wnd::attach(HWND hwnd, bool subclass) noexcept {
    if (m_hWnd || !hwnd) return FALSE;
    {
        std::lock_guard<std::mutex> lock(objectsMutex);
        if (!objects().emplace(hwnd.value, this).second) return FALSE;
    }
    if (subclass && !SetWindowSubclass(hwnd, subclassProc, 0, DWORD_PTR(this))) {
        std::lock_guard<std::mutex> lock(objectsMutex);
        objects().erase(hwnd.value);
        return FALSE;
    }
    m_hWnd = hwnd;
    subclassed_ = subclass;
    return TRUE;
}

// May be called repeatedly, since without a handle it returns at once. The window itself lives on.
// The entry is erased only if it points to this object.
void Wnd::detach() noexcept {
    if (!m_hWnd) return;
    if (subclassed_) RemoveWindowSubclass(m_hWnd, subclassProc, 0);
    {
        std::lock_guard<std::mutex> lock(objectsMutex);
        auto it = objects().find(m_hWnd.value);
        if (it != objects().end() && it->second == this) objects().erase(it);
    }
    m_hWnd = HWND();
    subclassed_ = false;
}

// With a null class name the window gets the framework's class and the object is attached at its
// first message, so it sees WM_CREATE. With any other class the object is attached by subclassing
// after the window is made, so OnCreate is not called for it.
BOOL Wnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                   const RECT& rect, Wnd* parent, UINT id, void* param) noexcept {
    if (m_hWnd) return FALSE;
    const HWND parentHandle = parent != nullptr ? parent->m_hWnd : HWND();
    // For a child window, Windows reads the menu argument as the control's identifier.
    const HMENU menu = (style & WS_CHILD) ? HMENU(id) : HMENU();
    if (className == nullptr) {
        if (!registerClass()) return FALSE;
        Wnd* const before = creating;
        creating = this;
        // The rect holds edges while the call wants a size: {10, 20, 110, 70} becomes position 10,
        // 20 and size 100 by 50.
        const HWND made = CreateWindowExA(exStyle, kWindowClass, windowName, style, rect.left,
                                          rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                          parentHandle, menu, AfxGetResourceHandle(), param);
        // If creation failed before any message arrived, creating still names this object, and the
        // next window on the thread would wrongly take it.
        creating = before;
        if (!made) detach();
        // Tests the object's handle rather than made: a window that exists but could not be
        // attached is not a success.
        return m_hWnd ? TRUE : FALSE;
    }
    const HWND made = CreateWindowExA(exStyle, className, windowName, style, rect.left, rect.top,
                                      rect.right - rect.left, rect.bottom - rect.top, parentHandle,
                                      menu, AfxGetResourceHandle(), param);
    if (!made) return FALSE;
    if (!attach(made, true)) {
        // Without an object the new window would have no owner in the program, so it is not left
        // behind.
        win::DestroyWindow(made);
        return FALSE;
    }
    return TRUE;
}

BOOL Wnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, Wnd* parent,
                 UINT id) noexcept {
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL Wnd::DestroyWindow() noexcept {
    if (!m_hWnd) return FALSE;
    return win::DestroyWindow(m_hWnd);
}

BOOL Wnd::SubclassWindow(HWND hwnd) noexcept {
    return attach(hwnd, true);
}

BOOL Wnd::SubclassDlgItem(UINT id, Wnd* parent) noexcept {
    if (parent == nullptr || !parent->m_hWnd) return FALSE;
    const HWND control = win::GetDlgItem(parent->m_hWnd, int(id));
    return control ? SubclassWindow(control) : FALSE;
}

// Applies only to subclassed windows. One made with the framework's class stays attached, and a
// null handle is returned.
HWND Wnd::UnsubclassWindow() noexcept {
    if (!subclassed_) return HWND();
    const HWND was = m_hWnd;
    detach();
    return was;
}

LRESULT Wnd::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // Handlers nest: moving a window inside OnLButtonDown can bring WM_SIZE here before the first
    // call ends. Saving and restoring current_ makes a later Default() pass on the button message,
    // not the size.
    const Current saved = current_;
    current_ = {message, wParam, lParam};
    const LRESULT result = WindowProc(message, wParam, lParam);
    current_ = saved;
    // WM_NCDESTROY is the last message a window gets. PostNcDestroy comes at the very end, with
    // the handle already cleared, and only the local result is used after it.
    if (message == WM_NCDESTROY) {
        detach();
        PostNcDestroy();
    }
    return result;
}

// Passes on the message as it arrived: changes a handler makes to its own parameters do not reach
// the default processing.
LRESULT Wnd::Default() {
    return DefWindowProc(current_.message, current_.wParam, current_.lParam);
}

// A subclassed control must go on to its original procedure, or it would lose its own painting and
// input.
LRESULT Wnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (subclassed_) return DefSubclassProc(m_hWnd, message, wParam, lParam);
    return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

LRESULT Wnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Worked out for every message but meaningful only for the mouse ones. The coordinates are
    // signed, because under capture the pointer may be left of or above the window.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const UINT flags = UINT(wParam);
    // Notifications about a control go to the control's object first.
    auto reflect = [&](HWND control, LRESULT* result) {
        Wnd* child = control ? FromHandlePermanent(control) : nullptr;
        return child != nullptr && child != this &&
               child->OnChildNotify(message, wParam, lParam, result);
    };
    LRESULT reflected = 0;
    switch (message) {
        case WM_COMMAND:
            return OnCommand(wParam, lParam) ? 0 : Default();
        case WM_CREATE:
            // The result goes back to Windows, where -1 makes the creation fail.
            return OnCreate(reinterpret_cast<CREATESTRUCTA*>(lParam));
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_ERASEBKGND:
            return OnEraseBkgnd(HDC(uint32_t(wParam)));
        case WM_SIZE:
            OnSize(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL: {
            // Null when the scrolling comes from the window's own scroll bar rather than a
            // control, and the handler then gets a null object.
            const HWND bar = handleOf(lParam);
            if (reflect(bar, &reflected)) return reflected;
            Wnd* object = bar ? FromHandlePermanent(bar) : nullptr;
            // Stands in for a control without an object and lasts only for this call, so a handler
            // must not keep the pointer.
            TempWnd temp(bar);
            if (object == nullptr && bar) object = &temp;
            const UINT code = LOWORD(wParam), position = HIWORD(wParam);
            if (message == WM_HSCROLL) {
                OnHScroll(code, position, object);
            } else {
                OnVScroll(code, position, object);
            }
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            // The window losing or gaining the focus in exchange. It may be null, and the handler
            // must expect that.
            const HWND other{uint32_t(wParam)};
            Wnd* object = other ? FromHandlePermanent(other) : nullptr;
            TempWnd temp(other);
            if (object == nullptr && other) object = &temp;
            if (message == WM_SETFOCUS) {
                OnSetFocus(object);
            } else {
                OnKillFocus(object);
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
            OnLButtonDown(flags, point);
            return 0;
        case WM_LBUTTONUP:
            OnLButtonUp(flags, point);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(flags, point);
            return 0;
        case WM_RBUTTONDOWN:
            OnRButtonDown(flags, point);
            return 0;
        case WM_RBUTTONUP:
            OnRButtonUp(flags, point);
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(flags, point);
            return 0;
        case WM_SETCURSOR: {
            const HWND over{uint32_t(wParam)};
            Wnd* object = FromHandlePermanent(over);
            TempWnd temp(over);
            return OnSetCursor(object != nullptr ? object : &temp, LOWORD(uintptr_t(lParam)),
                               HIWORD(uintptr_t(lParam)));
        }
        case WM_KEYDOWN:
            OnKeyDown(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
            return 0;
        case WM_CHAR:
            OnChar(UINT(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
            return 0;
        case WM_TIMER:
            OnTimer(UINT_PTR(wParam));
            return 0;
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // For a menu item hwndItem holds a menu handle, so it must not be looked up as a
            // window.
            if (item != nullptr && item->CtlType != ODT_MENU && reflect(item->hwndItem, &reflected))
                return TRUE;
            OnDrawItem(int(wParam), item);
            return TRUE;
        }
        case WM_MEASUREITEM: {
            // This message carries the control's identifier but no handle, hence the GetDlgItem
            // lookup.
            auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (item != nullptr && item->CtlType != ODT_MENU &&
                reflect(win::GetDlgItem(m_hWnd, int(item->CtlID)), &reflected)) {
                return TRUE;
            }
            OnMeasureItem(int(wParam), item);
            return TRUE;
        }
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: {
            const HWND control = handleOf(lParam);
            if (reflect(control, &reflected)) return reflected;
            Wnd* object = FromHandlePermanent(control);
            TempWnd temp(control);
            // The colour messages are numbered consecutively, so the subtraction yields the
            // control type: 0 for a message box, 1 for an edit control, up to 6 for a static one.
            const HBRUSH brush =
                OnCtlColor(HDC(uint32_t(wParam)), object != nullptr ? object : &temp,
                           message - WM_CTLCOLORMSGBOX);
            return LRESULT(brush.value);
        }
        case WM_HELP:
            return OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam));
        case WM_INITMENUPOPUP: {
            Menu popup;
            // The menu handle is only borrowed for the handler, so it is detached again before
            // popup goes out of scope.
            popup.Attach(HMENU(uint32_t(wParam)));
            OnInitMenuPopup(&popup, LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
            popup.Detach();
            return 0;
        }
        default:
            return DefWindowProc(message, wParam, lParam);
    }
}

// The sending control's object is asked first, then the command is routed by id. Returning FALSE
// lets WindowProc fall back to the default processing.
BOOL Wnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const HWND control = handleOf(lParam);
    if (control) {
        Wnd* child = FromHandlePermanent(control);
        LRESULT result = 0;
        if (child != nullptr && child != this &&
            child->OnChildNotify(WM_COMMAND, wParam, lParam, &result)) {
            return TRUE;
        }
    }
    if (id == 0) return FALSE;
    // Menus and accelerators (codes 0 and 1) are commands.
    const int code = control ? int(HIWORD(wParam)) : CN_COMMAND;
    return OnCmdMsg(id, code, nullptr);
}

// Nothing is handled at this level; a derived class overrides this to act on commands.
BOOL Wnd::OnCmdMsg(UINT, int, CmdUI*) {
    return FALSE;
}

// FALSE means the control leaves the notification to its parent.
BOOL Wnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

// This and the handlers below ignore their arguments, because Default() resends the message saved
// in current_. An override that wants the normal behaviour as well can call them.
int Wnd::OnCreate(CREATESTRUCTA*) {
    return int(Default());
}
void Wnd::OnDestroy() {
    Default();
}
void Wnd::OnPaint() {
    Default();
}
BOOL Wnd::OnEraseBkgnd(HDC) {
    return BOOL(Default());
}
void Wnd::OnSize(UINT, int, int) {
    Default();
}
void Wnd::OnHScroll(UINT, UINT, Wnd*) {
    Default();
}
void Wnd::OnVScroll(UINT, UINT, Wnd*) {
    Default();
}
void Wnd::OnSetFocus(Wnd*) {
    Default();
}
void Wnd::OnKillFocus(Wnd*) {
    Default();
}
void Wnd::OnLButtonDown(UINT, POINT) {
    Default();
}
void Wnd::OnLButtonUp(UINT, POINT) {
    Default();
}
void Wnd::OnLButtonDblClk(UINT, POINT) {
    Default();
}
void Wnd::OnRButtonDown(UINT, POINT) {
    Default();
}
void Wnd::OnRButtonUp(UINT, POINT) {
    Default();
}
void Wnd::OnMouseMove(UINT, POINT) {
    Default();
}
BOOL Wnd::OnSetCursor(Wnd*, UINT, UINT) {
    return BOOL(Default());
}
void Wnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void Wnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void Wnd::OnTimer(UINT_PTR) {
    Default();
}
void Wnd::OnDrawItem(int, DRAWITEMSTRUCT*) {
    Default();
}
void Wnd::OnMeasureItem(int, MEASUREITEMSTRUCT*) {
    Default();
}
HBRUSH Wnd::OnCtlColor(HDC, Wnd*, UINT) {
    return HBRUSH(uint32_t(Default()));
}
BOOL Wnd::OnHelpInfo(HELPINFO*) {
    return BOOL(Default());
}

LRESULT Wnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
    return SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL Wnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const noexcept {
    return PostMessageA(m_hWnd, message, wParam, lParam);
}
BOOL Wnd::ShowWindow(int command) const noexcept {
    return win::ShowWindow(m_hWnd, command);
}
BOOL Wnd::EnableWindow(BOOL enable) const noexcept {
    return win::EnableWindow(m_hWnd, enable);
}
BOOL Wnd::IsWindowEnabled() const noexcept {
    return win::IsWindowEnabled(m_hWnd);
}
BOOL Wnd::IsWindowVisible() const noexcept {
    return win::IsWindowVisible(m_hWnd);
}
void Wnd::SetWindowText(LPCSTR text) const noexcept {
    SetWindowTextA(m_hWnd, text);
}
int Wnd::GetWindowText(LPSTR buffer, int size) const noexcept {
    return GetWindowTextA(m_hWnd, buffer, size);
}
int Wnd::GetWindowTextLength() const noexcept {
    return GetWindowTextLengthA(m_hWnd);
}
void Wnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) const noexcept {
    win::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void Wnd::MoveWindow(const RECT& rect, BOOL repaint) const noexcept {
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}
void Wnd::GetClientRect(RECT* rect) const noexcept {
    win::GetClientRect(m_hWnd, rect);
}
void Wnd::GetWindowRect(RECT* rect) const noexcept {
    win::GetWindowRect(m_hWnd, rect);
}
void Wnd::ClientToScreen(POINT* point) const noexcept {
    win::ClientToScreen(m_hWnd, point);
}
void Wnd::ScreenToClient(POINT* point) const noexcept {
    win::ScreenToClient(m_hWnd, point);
}
void Wnd::Invalidate(BOOL erase) const noexcept {
    win::InvalidateRect(m_hWnd, nullptr, erase);
}
void Wnd::InvalidateRect(const RECT* rect, BOOL erase) const noexcept {
    win::InvalidateRect(m_hWnd, rect, erase);
}
void Wnd::UpdateWindow() const noexcept {
    win::UpdateWindow(m_hWnd);
}
DWORD Wnd::GetStyle() const noexcept {
    return DWORD(GetWindowLongA(m_hWnd, GWL_STYLE));
}
DWORD Wnd::GetExStyle() const noexcept {
    return DWORD(GetWindowLongA(m_hWnd, GWL_EXSTYLE));
}
int Wnd::GetDlgCtrlID() const noexcept {
    return win::GetDlgCtrlID(m_hWnd);
}
HWND Wnd::GetDlgItem(int id) const noexcept {
    return win::GetDlgItem(m_hWnd, id);
}
HWND Wnd::GetParent() const noexcept {
    return win::GetParent(m_hWnd);
}
HWND Wnd::SetFocus() const noexcept {
    return win::SetFocus(m_hWnd);
}
// The control does not copy the font, so the caller must keep it alive while it is in use.
void Wnd::SetFont(HFONT font, BOOL redraw) const noexcept {
    SendMessageA(m_hWnd, WM_SETFONT, WPARAM(font.value), redraw);
}
// Null means the control draws with the system font.
HFONT Wnd::GetFont() const noexcept {
    return HFONT(uint32_t(SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
}

// An owner whose window has been destroyed is passed over in favour of the parent.
HWND Wnd::GetOwner() const noexcept {
    if (owner_ && IsWindow(owner_)) return owner_;
    return win::GetParent(m_hWnd);
}

// Centres the window over alternate or, without one, its parent or owner. Here area is what to
// centre over and screen is the limit to stay within; for a child, both are in the parent's client
// coordinates, which SetWindowPos expects.
void Wnd::CenterWindow(Wnd* alternate) const noexcept {
    const bool child = (GetStyle() & WS_CHILD) != 0;
    HWND over = alternate != nullptr ? alternate->m_hWnd : win::GetParent(m_hWnd);
    RECT mine, area;
    win::GetWindowRect(m_hWnd, &mine);
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (child) {
        // Within the parent's client area, in its coordinates.
        const HWND parent = win::GetParent(m_hWnd);
        win::GetClientRect(parent, &screen);
        if (over) {
            win::GetWindowRect(over, &area);
            POINT tl{area.left, area.top}, br{area.right, area.bottom};
            win::ScreenToClient(parent, &tl);
            win::ScreenToClient(parent, &br);
            area = {tl.x, tl.y, br.x, br.y};
        } else {
            area = screen;
        }
        POINT at{mine.left, mine.top};
        win::ScreenToClient(parent, &at);
        mine = {at.x, at.y, at.x + (mine.right - mine.left), at.y + (mine.bottom - mine.top)};
    } else if (over && win::IsWindowVisible(over)) {
        win::GetWindowRect(over, &area);
    } else {
        area = screen;
    }
    const int width = mine.right - mine.left, height = mine.bottom - mine.top;
    // With an area from 0 to 800 and a width of 300, x is (0 + 800 - 300) / 2 = 250.
    int x = (area.left + area.right - width) / 2, y = (area.top + area.bottom - height) / 2;
    if (x + width > screen.right) x = screen.right - width;
    if (y + height > screen.bottom) y = screen.bottom - height;
    // The left and top limits come last, so a window too large to fit keeps its top left corner in
    // view: width 1000 on a screen of 800 goes from -100 to -200 and then to 0.
    if (x < screen.left) x = screen.left;
    if (y < screen.top) y = screen.top;
    SetWindowPos(m_hWnd, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace afx
