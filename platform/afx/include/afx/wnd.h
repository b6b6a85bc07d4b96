// The framework's window object. A Wnd is attached to one window: one it
// made (Create, CreateEx: a window of the framework's class, whose every
// message reaches the object), or an existing one it subclasses
// (SubclassWindow, SubclassDlgItem: the object takes the messages first and
// hands on the rest). WindowProc dispatches a message to the virtual
// handlers below; a handler that is not overridden, and every message
// without a handler, gets the window's default processing (Default).
// Commands and command states: OnCommand routes WM_COMMAND to OnCmdMsg,
// which objects override to run commands (CN_COMMAND) and to set the states
// of menu items and tool bar buttons (CN_UPDATE_COMMAND_UI with a CmdUI).
#ifndef AFX_WND_H
#define AFX_WND_H

#include <win/controls.h>
#include <win/dialog.h>
#include <win/module.h>
#include <win/user.h>

namespace afx {

using win::BOOL;
using win::DWORD;
using win::FALSE;
using win::LPARAM;
using win::LRESULT;
using win::TRUE;
using win::UINT;
using win::WPARAM;

class Menu;
class Wnd;

// The module whose resources the framework's classes load (templates,
// bitmaps, menus); the program's own module at first.
win::HINSTANCE AfxGetResourceHandle() noexcept;
void AfxSetResourceHandle(win::HINSTANCE module) noexcept;

// OnCmdMsg codes: run the command (or, with a CmdUI given, only answer
// whether there is a handler); set the state of its user-interface item.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

// The standard id of a frame's tool bar.
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

// One menu item or tool bar button whose state a command target sets.
class CmdUI {
  public:
    virtual ~CmdUI() = default;
    UINT m_nID = 0;           // the command
    UINT m_nIndex = 0;        // the item's position
    UINT m_nIndexMax = 0;     // the number of items
    win::HMENU m_hMenu;       // the menu of a menu item
    Wnd* m_pOther = nullptr;  // the tool bar of a button
    BOOL m_bEnableChanged = FALSE;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0 off, 1 on, 2 indeterminate
    virtual void SetText(win::LPCSTR text);
    // Asks the target for the item's state. An item without a state handler
    // is enabled when the target has a command for it and disabled when it
    // has none, with disableIfNoHandler; else it keeps its state. TRUE when
    // a state handler ran.
    BOOL DoUpdate(Wnd* target, BOOL disableIfNoHandler);
};

class Wnd {
  public:
    Wnd() noexcept = default;
    virtual ~Wnd();
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;

    win::HWND m_hWnd;
    win::HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    // The object attached to a window (null for none).
    static Wnd* FromHandlePermanent(win::HWND hwnd) noexcept;

    // A window of the framework's class (or of `className`, then subclassed).
    virtual BOOL CreateEx(DWORD exStyle, win::LPCSTR className, win::LPCSTR windowName, DWORD style,
                          const win::RECT& rect, Wnd* parent, UINT id,
                          void* param = nullptr) noexcept;
    virtual BOOL Create(win::LPCSTR className, win::LPCSTR windowName, DWORD style,
                        const win::RECT& rect, Wnd* parent, UINT id) noexcept;
    virtual BOOL DestroyWindow() noexcept;
    // Attaches the object to an existing window and takes its messages
    // first; FALSE when it holds a window already or the window is taken.
    BOOL SubclassWindow(win::HWND hwnd) noexcept;
    BOOL SubclassDlgItem(UINT id, Wnd* parent) noexcept;
    win::HWND UnsubclassWindow() noexcept;

    // The window's procedure as the object sees it; Default hands the
    // message being handled on to the window's own processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window's last message; the object is detached then.
    virtual void PostNcDestroy() {}

    // Commands: WM_COMMAND from a control goes first to the control's own
    // object (OnChildNotify), then, as from a menu, to OnCmdMsg. TRUE when
    // handled.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnCmdMsg(UINT id, int code, CmdUI* ui);
    // A notification of the parent about this control (WM_COMMAND,
    // WM_DRAWITEM, WM_MEASUREITEM, WM_CTLCOLOR..., WM_HSCROLL, WM_VSCROLL)
    // handed to its object first; TRUE with *result when taken.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Handlers.
    virtual int OnCreate(win::CREATESTRUCTA* create);
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(win::HDC dc);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnHScroll(UINT code, UINT position, Wnd* scrollBar);
    virtual void OnVScroll(UINT code, UINT position, Wnd* scrollBar);
    virtual void OnSetFocus(Wnd* old);
    virtual void OnKillFocus(Wnd* next);
    virtual void OnLButtonDown(UINT flags, win::POINT point);
    virtual void OnLButtonUp(UINT flags, win::POINT point);
    virtual void OnLButtonDblClk(UINT flags, win::POINT point);
    virtual void OnRButtonDown(UINT flags, win::POINT point);
    virtual void OnRButtonUp(UINT flags, win::POINT point);
    virtual void OnMouseMove(UINT flags, win::POINT point);
    virtual BOOL OnSetCursor(Wnd* wnd, UINT hitTest, UINT message);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual void OnChar(UINT character, UINT repeat, UINT flags);
    virtual void OnTimer(win::UINT_PTR id);
    virtual void OnDrawItem(int id, win::DRAWITEMSTRUCT* item);
    virtual void OnMeasureItem(int id, win::MEASUREITEMSTRUCT* item);
    virtual win::HBRUSH OnCtlColor(win::HDC dc, Wnd* control, UINT ctlColor);
    virtual BOOL OnHelpInfo(win::HELPINFO* info);
    // The states of a popup's items, by position, from OnCmdMsg (submenus
    // and separators left alone).
    virtual void OnInitMenuPopup(Menu* popup, UINT index, BOOL sysMenu);

    // The window calls.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept;
    BOOL ShowWindow(int command) const noexcept;
    BOOL EnableWindow(BOOL enable = TRUE) const noexcept;
    BOOL IsWindowEnabled() const noexcept;
    BOOL IsWindowVisible() const noexcept;
    void SetWindowText(win::LPCSTR text) const noexcept;
    int GetWindowText(win::LPSTR buffer, int size) const noexcept;
    int GetWindowTextLength() const noexcept;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) const noexcept;
    void MoveWindow(const win::RECT& rect, BOOL repaint = TRUE) const noexcept;
    void GetClientRect(win::RECT* rect) const noexcept;
    void GetWindowRect(win::RECT* rect) const noexcept;
    void ClientToScreen(win::POINT* point) const noexcept;
    void ScreenToClient(win::POINT* point) const noexcept;
    void Invalidate(BOOL erase = TRUE) const noexcept;
    void InvalidateRect(const win::RECT* rect, BOOL erase = TRUE) const noexcept;
    void UpdateWindow() const noexcept;
    DWORD GetStyle() const noexcept;
    DWORD GetExStyle() const noexcept;
    int GetDlgCtrlID() const noexcept;
    win::HWND GetDlgItem(int id) const noexcept;
    win::HWND GetParent() const noexcept;
    win::HWND SetFocus() const noexcept;
    void SetFont(win::HFONT font, BOOL redraw = TRUE) const noexcept;
    win::HFONT GetFont() const noexcept;
    // Centres the window over `alternate`, else over its owner or parent,
    // else over the screen; kept on the screen.
    void CenterWindow(Wnd* alternate = nullptr) const noexcept;
    // The window that gets this one's commands (its parent unless set).
    void SetOwner(Wnd* owner) noexcept { owner_ = owner != nullptr ? owner->m_hWnd : win::HWND(); }
    win::HWND GetOwner() const noexcept;

  protected:
    // Detaches the object from its window (no message reaches it after).
    void detach() noexcept;

  private:
    friend LRESULT classProc(win::HWND, UINT, WPARAM, LPARAM) noexcept;
    friend LRESULT subclassProc(win::HWND, UINT, WPARAM, LPARAM, win::UINT_PTR,
                                win::DWORD_PTR) noexcept;
    LRESULT dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL attach(win::HWND hwnd, bool subclass) noexcept;

    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    Current current_{};
    bool subclassed_ = false;
    win::HWND owner_;
};

}  // namespace afx

#endif
