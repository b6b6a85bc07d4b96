// The control base: geometry, common properties, and the routing of the
// control's window messages and of what it sends its parent.
#include <forms/form.h>
#include <forms/runtime.h>
#include <win/attach.h>
#include <win/controls.h>
#include <win/cursor.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/message.h>
#include <win/scrollbar.h>
#include <win/subclass.h>
#include <win/user_qt.h>
#include <win/window.h>
#include <win/winstate.h>

#include <QWidget>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "forms_internal.h"

namespace win::forms {

namespace {

// Ties a Control to its window and turns window messages into events. AttachWindow enters the
// window in a map and subclasses both it and its parent: controlProc gives the window's own
// messages to OnMessage, and routeProc gives what a child sends its parent to that child's
// OnNotify. When these return false, the message goes on to the default handling. Properties such
// as visibility are kept in fields and pushed to the window when there is one. DispatchScope
// counts running dispatches, so that buried objects are freed only when none is left.
constexpr UINT_PTR kControlSubclass = 0x46524D43;  // 'FRMC'
constexpr UINT_PTR kRouteSubclass = 0x46524D52;    // 'FRMR'

// Allocated once and never freed, so that a control destroyed during program exit can still erase
// its entry.
std::unordered_map<uint32_t, Control*>& windowControls() {
    static auto* m = new std::unordered_map<uint32_t, Control*>;
    return *m;
}

// The number of live DispatchScope objects, nested ones included; FreeBuried does nothing until it
// is back to zero.
int dispatchDepth = 0;
std::vector<std::shared_ptr<void>>& buried() {
    static auto* b = new std::vector<std::shared_ptr<void>>;
    return *b;
}

LRESULT routeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
LRESULT controlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                    DWORD_PTR refData);

}  // namespace

// Reaches the private parts of Control for the window procedures.
struct ControlRouting {
    static bool message(Control& c, UINT m, WPARAM w, LPARAM l, LRESULT& r) {
        return c.OnMessage(m, w, l, r);
    }
    static bool notify(Control& c, UINT m, WPARAM w, LPARAM l, LRESULT& r) {
        return c.OnNotify(m, w, l, r);
    }
    // Forgets the handle, so that the destructor does not act on a window that is already gone.
    static void gone(Control& c) { c.hwnd_ = HWND{}; }
};

namespace {

// Finds the child a message to the parent is about. In the listed messages lParam holds the
// child's window, and WM_DRAWITEM carries it in its structure. Menu commands come with a zero
// lParam, so child stays null and they pass on to the default handling.
LRESULT routeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    HWND child{};
    switch (message) {
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            child = HWND(static_cast<uint32_t>(lParam));
            break;
        case WM_DRAWITEM:
            if (lParam != 0) child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
            break;
        default:
            break;
    }
    if (child) {
        if (Control* c = ControlOfWindow(child)) {
            // Opened before the handler runs, so that an object the handler buries is not freed
            // while its code is still on the stack.
            DispatchScope scope;
            LRESULT result = 0;
            bool taken = Guarded(1, [&]() -> LRESULT {
                return ControlRouting::notify(*c, message, wParam, lParam, result) ? 1 : 0;
            });
            if (taken) return result;
        }
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// refData is the bare Control pointer from AttachWindow, so this subclass must be gone before the
// control's memory is; the destructor sees to that.
LRESULT controlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                    DWORD_PTR refData) {
    auto* c = reinterpret_cast<Control*>(refData);
    // The window can go before its control, for example with its parent window. The map entry and
    // the subclass are removed first, the remaining procedures get the message, and then the
    // handle is cleared.
    if (message == WM_NCDESTROY) {
        windowControls().erase(hwnd.value);
        RemoveWindowSubclass(hwnd, controlProc, kControlSubclass);
        LRESULT r = DefSubclassProc(hwnd, message, wParam, lParam);
        ControlRouting::gone(*c);
        return r;
    }
    DispatchScope scope;
    LRESULT result = 0;
    bool taken = Guarded(1, [&]() -> LRESULT {
        return ControlRouting::message(*c, message, wParam, lParam, result) ? 1 : 0;
    });
    if (taken) return result;
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

Control* ControlOfWindow(HWND hwnd) noexcept {
    auto it = windowControls().find(hwnd.value);
    return it == windowControls().end() ? nullptr : it->second;
}

// Setting the same procedure and id again only replaces the reference data, so every child
// attached to a container can call this without a second router being added.
void RouteChildNotifications(HWND container) noexcept {
    if (container) SetWindowSubclass(container, routeProc, kRouteSubclass, 0);
}

// GetKeyState sets the top bit for a key that is down, which makes its signed result negative.
int ShiftState() noexcept {
    int s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= vbShiftMask;
    if (GetKeyState(VK_CONTROL) < 0) s |= vbCtrlMask;
    if (GetKeyState(VK_MENU) < 0) s |= vbAltMask;
    return s;
}

int MouseShift(WPARAM keys) noexcept {
    int s = 0;
    if (keys & MK_SHIFT) s |= vbShiftMask;
    if (keys & MK_CONTROL) s |= vbCtrlMask;
    // The key flags of a mouse message have no bit for Alt, so its state is asked for separately.
    if (GetKeyState(VK_MENU) < 0) s |= vbAltMask;
    return s;
}

int MouseButtonOf(UINT message) noexcept {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            return vbLeftButton;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            return vbRightButton;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            return vbMiddleButton;
        default:
            return 0;
    }
}

// The set of buttons held during a move; with left and right both down the result has both bits,
// whereas MouseButtonOf names the single button a press or release is about.
int MouseButtons(WPARAM keys) noexcept {
    int b = 0;
    if (keys & MK_LBUTTON) b |= vbLeftButton;
    if (keys & MK_RBUTTON) b |= vbRightButton;
    if (keys & MK_MBUTTON) b |= vbMiddleButton;
    return b;
}

DispatchScope::DispatchScope() noexcept {
    ++dispatchDepth;
}
DispatchScope::~DispatchScope() {
    --dispatchDepth;
}

// Takes a reference to an object whose code may still be running, keeping it alive until
// FreeBuried finds no dispatch open.
void Bury(std::shared_ptr<void> object) {
    buried().push_back(std::move(object));
}

void FreeBuried() noexcept {
    if (dispatchDepth != 0) return;
    while (!buried().empty()) {
        // Destroying these objects can bury more, and that must not change the vector being
        // cleared. So the list is moved out, the shared one is made empty again, and the loop
        // picks up whatever was added.
        auto all = std::move(buried());
        buried().clear();
        all.clear();
    }
}

void CheckPointer(int pointer) {
    if (pointer < 0 || (pointer > 15 && pointer != vbCustom)) RaiseError(vbErrInvalidProperty);
}

// A Screen pointer other than vbDefault overrides the control's own, and its icon goes with it.
// False means that no cursor was set, so the caller leaves the choice to the default handling.
bool ShowPointer(int own, HCURSOR ownIcon) noexcept {
    bool screen = Screen.MousePointer() != vbDefault;
    int pointer = screen ? Screen.MousePointer() : own;
    if (pointer == vbDefault) return false;
    HCURSOR cur = PointerCursor(pointer, screen ? Screen.MouseIcon() : ownIcon);
    if (!cur) return false;
    win::SetCursor(cur);
    return true;
}

void CheckScaleMode(int mode) {
    if (mode != vbTwips && mode != vbPixels && mode != vbPoints && mode != vbUser)
        RaiseError(vbErrInvalidProperty);
}

// Works through twips, 20 to the point. At 15 twips per pixel, 8 pixels are 120 twips or 6 points.
// Modes other than pixels and points, vbUser among them, come out in twips.
float ScaleFromPixels(int scaleMode, float pixels, bool vertical) noexcept {
    float tpp = vertical ? TwipsPerPixelY() : TwipsPerPixelX();
    if (scaleMode == vbPixels) return pixels;
    if (scaleMode == vbPoints) return pixels * tpp / 20.0f;
    return pixels * tpp;
}

// The inverse: at 15 twips per pixel, 6 points are 120 twips or 8 pixels. Nothing is rounded here;
// applyGeometry does that just before it moves the window.
float PixelsFromScale(int scaleMode, float units, bool vertical) noexcept {
    float tpp = vertical ? TwipsPerPixelY() : TwipsPerPixelX();
    if (scaleMode == vbPixels) return units;
    if (scaleMode == vbPoints) return units * 20.0f / tpp;
    return units / tpp;
}

// The result is null for a number without a case and for vbCustom with no icon; ShowPointer then
// sets no cursor.
HCURSOR PointerCursor(int pointer, HCURSOR icon) noexcept {
    LPCSTR id = nullptr;
    switch (pointer) {
        case vbArrow:
            id = IDC_ARROW;
            break;
        case vbCrosshair:
            id = IDC_CROSS;
            break;
        case vbIbeam:
            id = IDC_IBEAM;
            break;
        case vbSizePointer:
        case vbSizeAll:
            id = IDC_SIZEALL;
            break;
        case vbSizeNESW:
            id = IDC_SIZENESW;
            break;
        case vbSizeNS:
            id = IDC_SIZENS;
            break;
        case vbSizeNWSE:
            id = IDC_SIZENWSE;
            break;
        case vbSizeWE:
            id = IDC_SIZEWE;
            break;
        case vbUpArrow:
            id = IDC_UPARROW;
            break;
        case vbHourglass:
            id = IDC_WAIT;
            break;
        case vbNoDrop:
            id = IDC_NO;
            break;
        case vbCustom:
            return icon;
        default:
            return HCURSOR{};
    }
    return LoadCursorA(HINSTANCE{}, id);
}

// Creates no window. A derived constructor that needs one makes it with the id taken here and
// passes it to AttachWindow.
Control::Control(Form& form, std::string name, int index, Control* container)
    : form_(&form), container_(container), name_(std::move(name)), index_(index) {
    id_ = form.nextControlId();
}

Control::~Control() {
    if (hwnd_) {
        // The entry and the subclass go before DestroyWindow, so the messages it sends no longer
        // reach controlProc with a control that is being torn down.
        windowControls().erase(hwnd_.value);
        RemoveWindowSubclass(hwnd_, controlProc, kControlSubclass);
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    }
}

QWidget* Control::Widget() const noexcept {
    return hwnd_ ? WindowWidget(hwnd_) : nullptr;
}

HWND Control::ParentWindow() const noexcept {
    return container_ != nullptr ? container_->ClientWindow() : form_->ClientWindow();
}

QWidget* Control::ParentWidget() const noexcept {
    HWND p = ParentWindow();
    return p ? WindowWidget(p) : nullptr;
}

// A container's children call this for their own distances; this version measures them in the
// form's units.
float Control::ScaleXFromPixels(float px) const noexcept {
    return form_->ScaleXFromPixels(px);
}
float Control::ScaleYFromPixels(float py) const noexcept {
    return form_->ScaleYFromPixels(py);
}
float Control::PixelsFromScaleX(float x) const noexcept {
    return form_->PixelsFromScaleX(x);
}
float Control::PixelsFromScaleY(float y) const noexcept {
    return form_->PixelsFromScaleY(y);
}

// Uses the container's scale and not the control's own, so that event positions are in the same
// units as left_ and width_.
float Control::EventX(int px) const noexcept {
    return container_ != nullptr ? container_->ScaleXFromPixels(float(px))
                                 : form_->ScaleXFromPixels(float(px));
}
float Control::EventY(int py) const noexcept {
    return container_ != nullptr ? container_->ScaleYFromPixels(float(py))
                                 : form_->ScaleYFromPixels(float(py));
}

// Derived constructors call this once their window exists. The map entry and subclass come first,
// so messages sent by the calls after them already find the control. Then the fields' present
// values are applied, so properties set before the window existed take effect.
void Control::AttachWindow(HWND hwnd) {
    if (!hwnd) RaiseError(7);
    hwnd_ = hwnd;
    windowControls()[hwnd.value] = this;
    SetWindowSubclass(hwnd, controlProc, kControlSubclass, reinterpret_cast<DWORD_PTR>(this));
    RouteChildNotifications(GetParent(hwnd));
    applyGeometry();
    EnableWindow(hwnd, enabled_ ? TRUE : FALSE);
    ShowWindow(hwnd, visible_ ? SW_SHOWNA : SW_HIDE);
    if (QWidget* w = Widget()) {
        w->setObjectName(QString::fromStdString(name_));
        w->setToolTip(QString::fromLocal8Bit(toolTip_.c_str()));
        w->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Only records the geometry; unlike Move it neither checks the size nor moves the window.
void Control::KeepGeometry(float left, float top, float width, float height) noexcept {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void Control::applyGeometry() {
    if (!hwnd_) return;
    auto px = [](float v) { return RoundHalfEven(static_cast<double>(v)); };
    const Control* ctr = container_;
    float x = ctr ? ctr->PixelsFromScaleX(left_) : form_->PixelsFromScaleX(left_);
    float y = ctr ? ctr->PixelsFromScaleY(top_) : form_->PixelsFromScaleY(top_);
    float w = ctr ? ctr->PixelsFromScaleX(width_) : form_->PixelsFromScaleX(width_);
    float h = ctr ? ctr->PixelsFromScaleY(height_) : form_->PixelsFromScaleY(height_);
    // Each value is rounded on its own, halves to even: at 15 twips per pixel, a left of 127.5
    // twips is 8.5 pixels and becomes 8. Sizes are held at zero or above.
    MoveWindow(hwnd_, px(x), px(y), std::max(0, px(w)), std::max(0, px(h)), TRUE);
}

// An omitted value keeps its present setting. The size is checked before any field is written, so
// a rejected call leaves the control as it was; a negative position is accepted.
void Control::Move(float left, std::optional<float> top, std::optional<float> width,
                   std::optional<float> height) {
    float w = width.value_or(width_), h = height.value_or(height_);
    if (w < 0 || h < 0) RaiseError(vbErrInvalidProperty);
    left_ = left;
    top_ = top.value_or(top_);
    width_ = w;
    height_ = h;
    applyGeometry();
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (hwnd_) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

void Control::SetTabIndex(int index) {
    if (index < 0) RaiseError(vbErrInvalidProperty);
    tabIndex_ = index;
}

void Control::SetTabStop(bool stop) {
    tabStop_ = stop;
    if (QWidget* w = Widget()) w->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void Control::SetToolTipText(std::string text) {
    toolTip_ = std::move(text);
    if (QWidget* w = Widget()) w->setToolTip(QString::fromLocal8Bit(toolTip_.c_str()));
}

void Control::SetMousePointer(int pointer) {
    CheckPointer(pointer);
    pointer_ = pointer;
}

void Control::SetMouseIcon(HCURSOR icon) {
    mouseIcon_ = icon;
}

void Control::ZOrder(int position) {
    if (!hwnd_) return;
    SetWindowPos(hwnd_, position == 0 ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Control::SetFocus() {
    if (!hwnd_ || !visible_ || !enabled_)
        RaiseError(vbErrInvalidCall, "Invalid procedure call or argument");
    // Qualified because this member's name hides the window layer's function.
    win::SetFocus(hwnd_);
}

void Control::Refresh() {
    if (QWidget* w = Widget()) w->repaint();
}

// The visible flag, tab index, name, index and container remain this control's own. Event handlers
// are copied along with the properties, and the window is updated only after all the fields are in
// place.
void Control::CopyFrom(const Control& from) {
    left_ = from.left_;
    top_ = from.top_;
    width_ = from.width_;
    height_ = from.height_;
    enabled_ = from.enabled_;
    tag_ = from.tag_;
    tabStop_ = from.tabStop_;
    toolTip_ = from.toolTip_;
    helpContext_ = from.helpContext_;
    whatsThis_ = from.whatsThis_;
    pointer_ = from.pointer_;
    mouseIcon_ = from.mouseIcon_;
    MouseDown = from.MouseDown.handler();
    MouseMove = from.MouseMove.handler();
    MouseUp = from.MouseUp.handler();
    KeyDown = from.KeyDown.handler();
    KeyUp = from.KeyUp.handler();
    KeyPress = from.KeyPress.handler();
    GotFocus = from.GotFocus.handler();
    LostFocus = from.LostFocus.handler();
    if (hwnd_) {
        applyGeometry();
        EnableWindow(hwnd_, enabled_ ? TRUE : FALSE);
        // These setters get the control's own fields, just to push them to the widget.
        SetToolTipText(toolTip_);
        SetTabStop(tabStop_);
    }
}

bool Control::OnNotify(UINT, WPARAM, LPARAM, LRESULT&) {
    return false;
}

// A key press set to 0 goes nowhere: the character TranslateMessage made
// of it is taken out of the queue too.
bool Control::swallowKey(UINT message) {
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        UINT ch = message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        MSG m{};
        // The range ch to ch limits the removal to that one message type. Finding nothing is
        // normal, since keys such as the arrows produce no character.
        PeekMessageA(&m, hwnd_, ch, ch, PM_REMOVE | PM_NOYIELD);
    }
    return true;
}

// Mouse and focus events fire after the default handling, key events before it, so that a handler
// can change a key or cancel it by setting the code to 0. True means the message is finished and
// result is the answer.
bool Control::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_MOUSEMOVE: {
            // The window acts on the message first, so the handler sees the state that follows
            // from it.
            result = DefSubclassProc(hwnd_, message, wParam, lParam);
            float x = EventX(GET_X_LPARAM(lParam)), y = EventY(GET_Y_LPARAM(lParam));
            int shift = MouseShift(wParam);
            if (message == WM_MOUSEMOVE)
                MouseMove(index_, MouseButtons(wParam), shift, x, y);
            else if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
                     message == WM_MBUTTONDOWN)
                MouseDown(index_, MouseButtonOf(message), shift, x, y);
            else
                MouseUp(index_, MouseButtonOf(message), shift, x, y);
            return true;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            int code = static_cast<int>(wParam);
            int shift = ShiftState();
            // With KeyPreview the form sees the key before the control does. A code it changes is
            // what the control's handler gets, and a zero keeps the key from the control
            // altogether.
            if (form_->KeyPreview()) {
                if (down)
                    form_->KeyDown(code, shift);
                else
                    form_->KeyUp(code, shift);
                if (code == 0) return swallowKey(message);
            }
            if (down)
                KeyDown(index_, code, shift);
            else
                KeyUp(index_, code, shift);
            if (code == 0) return swallowKey(message);
            // Reached only if the handlers left the key alive. Menu shortcuts come before default
            // and cancel buttons, and Tab comes last; the first to take the key ends the search.
            // The key is then swallowed so that its character, such as Return's, does not arrive
            // as a KeyPress.
            if (down &&
                (PressMenuShortcut(*form_, code, shift) || PressDefaultButton(*form_, code, this) ||
                 PressTabKey(*form_, code, shift, this)))
                return swallowKey(message);
            result = DefSubclassProc(hwnd_, message, static_cast<WPARAM>(code), lParam);
            return true;
        }
        // The form, the control and the window get the character in turn, and a zero from either
        // handler ends it. A handler that turns a into A makes the window receive A.
        case WM_CHAR: {
            int ascii = static_cast<int>(wParam);
            if (form_->KeyPreview()) {
                form_->KeyPress(ascii);
                if (ascii == 0) return true;
            }
            KeyPress(index_, ascii);
            if (ascii == 0) return true;
            result = DefSubclassProc(hwnd_, message, static_cast<WPARAM>(ascii), lParam);
            return true;
        }
        case WM_SETFOCUS:
            // Comes first, so that the window has finished taking the focus when GotFocus runs.
            result = DefSubclassProc(hwnd_, message, wParam, lParam);
            GotFocus(index_);
            return true;
        case WM_KILLFOCUS:
            result = DefSubclassProc(hwnd_, message, wParam, lParam);
            LostFocus(index_);
            return true;
        case WM_SETCURSOR:
            // False lets the default handling choose the cursor; TRUE in result stops it from
            // replacing the one just set.
            if (!ShowPointer(pointer_, mouseIcon_)) return false;
            result = TRUE;
            return true;
        default:
            return false;
    }
}

}  // namespace win::forms
