// Forms: the window, the client window of the controls, loading, showing
// (modal with a nested loop), unloading with QueryUnload and Unload, the
// form's events and geometry in twips.
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/menu.h>
#include <forms/runtime.h>
#include <win/controls.h>
#include <win/cursor.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/menu.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/subclass.h>
#include <win/user_qt.h>
#include <win/window.h>
#include <win/winstate.h>

#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <unordered_map>

#include "forms_internal.h"

namespace win::forms {

// Runs each form as two nested windows, a frame and a client window below the menu bar, both
// mapped to the same Form in windowForms. Their procedures find the Form by handle and FormRouting
// turns messages into its events, after the registered hooks have seen those of the frame. Load
// creates the windows, enters the form in loadedForms and runs Design before the Load event;
// unloadWith asks QueryUnload and Unload, then calls destroy. A modal Show runs a nested loop
// until the form is unloaded or hidden, which is why destroy and Hide wake the loop.
FormsCollection Forms;

namespace {

constexpr char kFormClass[] = "QvForm";
constexpr char kClientClass[] = "QvFormClient";

// Holds the forms in load order, which is the order Forms indexes them. Not freed, because a Form
// destroyed at program exit still removes itself here.
std::vector<Form*>& loadedForms() {
    static auto* v = new std::vector<Form*>;
    return *v;
}
// Entries are made at WM_NCCREATE and erased at WM_NCDESTROY, two for each loaded form: frame and
// client.
std::unordered_map<uint32_t, Form*>& windowForms() {
    static auto* m = new std::unordered_map<uint32_t, Form*>;
    return *m;
}
std::vector<FormMessageHook>& hooks() {
    static auto* v = new std::vector<FormMessageHook>;
    return *v;
}

LRESULT formProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT clientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void registerClasses() {
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    // Without CS_DBLCLKS the windows get no WM_LBUTTONDBLCLK, and DblClick would not be raised.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = formProc;
    wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kFormClass;
    RegisterClassA(&wc);
    // The second class reuses the structure, so style, cursor and background are the same for both
    // windows.
    wc.lpfnWndProc = clientProc;
    wc.lpszClassName = kClientClass;
    RegisterClassA(&wc);
    done = true;
}

// Positions go through this one rounding both when a window is placed and when WM_MOVE compares,
// so the two agree on the pixel.
int pixels(float v) {
    return RoundHalfEven(static_cast<double>(v));
}

}  // namespace

// Reaches the private parts of Form for the window procedures.
struct FormRouting {
    static LRESULT form(Form& f, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT client(Form& f, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static void mouse(Form& f, UINT message, WPARAM wParam, LPARAM lParam);
};

namespace {

LRESULT formProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // create passes the Form as the creation parameter, and WM_NCCREATE is where it arrives.
    // Messages sent before that find no entry and get default handling.
    if (message == WM_NCCREATE && lParam != 0) {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        windowForms()[hwnd.value] = static_cast<Form*>(cs->lpCreateParams);
    }
    auto it = windowForms().find(hwnd.value);
    if (it == windowForms().end()) return DefWindowProcA(hwnd, message, wParam, lParam);
    Form& f = *it->second;
    // The last message of the window: the entry goes before default handling, so a reused handle
    // value can't lead to this form.
    if (message == WM_NCDESTROY) {
        windowForms().erase(it);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    DispatchScope scope;
    return Guarded(0, [&] {
        // Walks a copy, so a hook that registers another one doesn't invalidate the loop. The
        // first hook to return true ends the handling with its own result.
        for (FormMessageHook hook : std::vector<FormMessageHook>(hooks())) {
            LRESULT r = 0;
            if (hook(f, message, wParam, lParam, r)) return r;
        }
        return FormRouting::form(f, hwnd, message, wParam, lParam);
    });
}

LRESULT clientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE && lParam != 0) {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        windowForms()[hwnd.value] = static_cast<Form*>(cs->lpCreateParams);
    }
    auto it = windowForms().find(hwnd.value);
    if (it == windowForms().end()) return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        windowForms().erase(it);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    DispatchScope scope;
    Form& f = *it->second;
    return Guarded(0, [&] { return FormRouting::client(f, hwnd, message, wParam, lParam); });
}

}  // namespace

LRESULT FormRouting::form(Form& f, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Default handling would destroy the window at once; here unloadWith decides, and a
            // cancelled unload leaves it open.
            f.unloadWith(vbFormControlMenu);
            return 0;
        case WM_ACTIVATE: {
            // Default handling runs before the event, so a handler that moves the focus has the
            // last word.
            LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
            if (LOWORD(wParam) != WA_INACTIVE)
                f.Activate();
            else
                f.Deactivate();
            return r;
        }
        case WM_MOVE: {
            RECT r{};
            // Positions of a minimized or maximized window are not stored, so left_ and top_ keep
            // the normal place.
            if (f.windowState_ == vbNormal && GetWindowRect(hwnd, &r)) {
                // Stores a new value only if the pixel really changed, which saves fractions from
                // being rounded away. At 15 twips per pixel, a left_ of 1010 lies at pixel 67; a
                // move message for 67 leaves 1010 rather than making it 1005.
                if (pixels(f.left_ / TwipsPerPixelX()) != r.left) f.left_ = PixelsToTwipsX(r.left);
                if (pixels(f.top_ / TwipsPerPixelY()) != r.top) f.top_ = PixelsToTwipsY(r.top);
            }
            return 0;
        }
        case WM_SIZE: {
            if (wParam == SIZE_MINIMIZED) {
                f.windowState_ = vbMinimized;
            } else {
                f.windowState_ = wParam == SIZE_MAXIMIZED ? vbMaximized : vbNormal;
                int w = LOWORD(static_cast<uintptr_t>(lParam)),
                    h = HIWORD(static_cast<uintptr_t>(lParam));
                // Only the normal size is remembered, with the same guard against rounding as for
                // the position. A maximized form still has its client window fitted.
                if (f.windowState_ == vbNormal) {
                    if (TwipsToPixelsX(f.width_) != w) f.width_ = PixelsToTwipsX(w);
                    if (TwipsToPixelsY(f.height_) != h) f.height_ = PixelsToTwipsY(h);
                }
                f.placeClient();
            }
            // No Resize is raised while the windows are created or Design runs; from the Load
            // event on it is.
            if (f.loaded_ && !f.loading_) f.Resize();
            return 0;
        }
        case WM_COMMAND:
            // A zero lParam marks a menu command; notifications from controls carry a window
            // handle there and are ignored by the frame.
            if (lParam == 0) {
                UINT id = LOWORD(wParam);
                for (const auto& m : f.menus_)
                    if (m->CommandId() == id && !m->SubMenu()) {
                        // A disabled item uses up the command without a Click. The return must
                        // follow directly, because a Click handler may unload the form, and that
                        // empties menus_ under this loop.
                        if (m->Enabled()) m->Click(m->Index());
                        return 0;
                    }
            }
            return 0;
        case WM_INITMENUPOPUP:
            // The owner of a submenu gets its Click before the menu opens, so a handler can still
            // adjust the items.
            for (const auto& m : f.menus_)
                if (m->SubMenu() && m->SubMenu().value == static_cast<uint32_t>(wParam)) {
                    m->Click(m->Index());
                    break;
                }
            return 0;
        case WM_SETCURSOR:
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
            // Keys and cursor requests that reach the frame itself are treated as if the client
            // window had got them.
            return client(f, hwnd, message, wParam, lParam);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void FormRouting::mouse(Form& f, UINT message, WPARAM wParam, LPARAM lParam) {
    // The coordinates are signed: with the mouse captured they can lie left of or above the
    // window.
    float x = f.ScaleXFromPixels(float(GET_X_LPARAM(lParam)));
    float y = f.ScaleYFromPixels(float(GET_Y_LPARAM(lParam)));
    int shift = MouseShift(wParam);
    switch (message) {
        case WM_MOUSEMOVE:
            f.MouseMove(MouseButtons(wParam), shift, x, y);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            f.MouseDown(MouseButtonOf(message), shift, x, y);
            break;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            f.MouseUp(MouseButtonOf(message), shift, x, y);
            // Click follows MouseUp, and only for the left button.
            if (message == WM_LBUTTONUP) f.Click();
            break;
        case WM_LBUTTONDBLCLK:
            f.DblClick();
            break;
        default:
            break;
    }
}

LRESULT FormRouting::client(Form& f, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            // BeginPaint also validates the area to be painted; without it the system would keep
            // sending WM_PAINT.
            BeginPaint(hwnd, &ps);
            f.Paint();
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_LBUTTONDBLCLK:
            mouse(f, message, wParam, lParam);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            int code = static_cast<int>(wParam);
            int shift = ShiftState();
            // The handler can change code: 0 swallows the key, another value is what the
            // shortcuts, the default button and default handling then see.
            f.KeyDown(code, shift);
            if (code == 0) return 0;
            if (PressMenuShortcut(f, code, shift) || PressDefaultButton(f, code, nullptr)) return 0;
            return DefWindowProcA(hwnd, message, WPARAM(code), lParam);
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            int code = static_cast<int>(wParam);
            f.KeyUp(code, ShiftState());
            return code == 0 ? 0 : DefWindowProcA(hwnd, message, WPARAM(code), lParam);
        }
        case WM_CHAR: {
            int ascii = static_cast<int>(wParam);
            f.KeyPress(ascii);
            return 0;
        }
        case WM_SETCURSOR:
            // Returning TRUE keeps default handling from putting the class's arrow back.
            if (ShowPointer(f.pointer_, f.mouseIcon_)) return TRUE;
            return DefWindowProcA(hwnd, message, wParam, lParam);
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void AddFormMessageHook(FormMessageHook hook) {
    // Null is ignored. Hooks run in the order added, and one added twice runs twice.
    if (hook != nullptr) hooks().push_back(hook);
}

// Accepts the frame as well as the client window; other windows, such as those of controls, give
// null.
Form* FormOfWindow(HWND hwnd) noexcept {
    auto it = windowForms().find(hwnd.value);
    return it == windowForms().end() ? nullptr : it->second;
}

// caption_ copies the member name_, since the parameter has been moved from by then. This needs
// name_ declared before caption_.
Form::Form(std::string name) : name_(std::move(name)), caption_(name_) {}

Form::~Form() {
    // Tears the form down without asking: neither QueryUnload nor Unload is raised here.
    if (loaded_) destroy();
}

QWidget* Form::Widget() const noexcept {
    return hwnd_ ? WindowWidget(hwnd_) : nullptr;
}

void Form::applyWindowStyle() {
    if (!hwnd_) return;
    // Only the bits for current state and clipping are kept; the rest is rebuilt from the
    // properties, so repeated calls don't pile up old border bits.
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)) &
                  (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE | WS_CLIPCHILDREN);
    switch (borderStyle_) {
        case vbBSNone:
            style |= WS_POPUP;
            break;
        case vbFixedSingle:
            style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
            break;
        case vbFixedDialog:
        case vbFixedToolWindow:
            style |= WS_CAPTION | WS_SYSMENU;
            break;
        default:
            style |= WS_OVERLAPPEDWINDOW;
            break;
    }
    if (!controlBox_) style &= ~(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    SetWindowLongA(hwnd_, GWL_STYLE, static_cast<LONG>(style));
    DWORD ex = static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_EXSTYLE)) & ~WS_EX_TOOLWINDOW;
    // The comparison takes in both tool window styles, fixed and sizable, whatever showInTaskbar_
    // says.
    if (!showInTaskbar_ || borderStyle_ >= vbFixedToolWindow) ex |= WS_EX_TOOLWINDOW;
    SetWindowLongA(hwnd_, GWL_EXSTYLE, static_cast<LONG>(ex));
    if (QWidget* w = Widget()) {
        Qt::WindowFlags flags = w->windowFlags();
        flags.setFlag(Qt::WindowCloseButtonHint, controlBox_);
        flags.setFlag(Qt::WindowSystemMenuHint, controlBox_);
        flags.setFlag(Qt::WindowMinimizeButtonHint, controlBox_ && (style & WS_MINIMIZEBOX));
        flags.setFlag(Qt::WindowMaximizeButtonHint, controlBox_ && (style & WS_MAXIMIZEBOX));
        // Qt hides a widget whose window flags are set, so this happens only on a real change, and
        // a window that was visible is shown again.
        if (flags != w->windowFlags()) {
            bool shown = w->isVisible();
            w->setWindowFlags(flags);
            if (shown) w->show();
        }
    }
}

void Form::create() {
    registerClasses();
    // Messages sent during this call already reach the Form, while hwnd_ and client_ are still
    // empty; placeClient returns early for that reason.
    hwnd_ = CreateWindowExA(0, kFormClass, caption_.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                            pixels(left_ / TwipsPerPixelX()), pixels(top_ / TwipsPerPixelY()),
                            TwipsToPixelsX(width_), TwipsToPixelsY(height_), HWND{}, HMENU{},
                            HINSTANCE{}, this);
    if (!hwnd_) RaiseError(7);
    client_ = CreateWindowExA(0, kClientClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                              TwipsToPixelsX(width_), TwipsToPixelsY(height_), hwnd_, HMENU{},
                              HINSTANCE{}, this);
    // The frame is destroyed again, so a failed create leaves no half-built form behind.
    if (!client_) {
        DestroyWindow(hwnd_);
        hwnd_ = HWND{};
        RaiseError(7);
    }
    RouteChildNotifications(client_);
    if (QWidget* w = Widget()) w->setObjectName(QString::fromStdString(name_));
    applyWindowStyle();
    placeClient();
}

void Form::placeClient() {
    if (!hwnd_ || !client_) return;
    RECT r{};
    GetClientRect(hwnd_, &r);
    int bar = 0;
    if (menuBar_) {
        if (QWidget* w = Widget())
            if (auto* mb = w->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
                bar = mb->isHidden() ? 0 : mb->height();
    }
    MoveWindow(client_, 0, bar, r.right - r.left, std::max(0, int(r.bottom - r.top) - bar), TRUE);
}

// Does nothing for a loaded form. loaded_ is set before Design, so a nested call from there
// returns quietly, while one made during create raises an error.
void Load(Form& form) {
    if (form.loaded_) return;
    if (form.loading_) RaiseError(vbErrCannotLoadOrUnload);
    form.loading_ = true;
    try {
        form.create();
        form.loaded_ = true;
        loadedForms().push_back(&form);
        form.Design();
        // Design may have added a menu bar, so the client window is fitted once more.
        form.placeClient();
    } catch (...) {
        form.loading_ = false;
        // destroy is needed only if create succeeded; a failed create has already cleaned up.
        if (form.loaded_) form.destroy();
        throw;
    }
    form.loading_ = false;
    // Runs outside the try block with loading_ cleared: an error in the Load event leaves the form
    // loaded.
    form.Load();
}

bool Unload(Form& form) {
    return form.unloadWith(vbFormCode);
}

// Returns whether the form is now unloaded. A non-zero cancel from QueryUnload skips the Unload
// event, and a non-zero one from either keeps the form.
bool Form::unloadWith(int mode) {
    if (!loaded_) return true;
    // Guards against a handler that unloads its own form: the inner call is refused and the outer
    // one carries on.
    if (unloading_) return false;
    unloading_ = true;
    int cancel = 0;
    QueryUnload(cancel, mode);
    if (cancel == 0 && loaded_) Unload(cancel);
    unloading_ = false;
    if (cancel != 0 || !loaded_) return !loaded_;
    destroy();
    return true;
}

void Form::destroy() {
    // Cleared first, so size messages during the teardown raise no Resize and a modal Show sees
    // that the form has gone.
    loaded_ = false;
    auto& list = loadedForms();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
    // Goes backwards, so a control placed in an earlier made container is destroyed before that
    // container.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        HWND h = (*it)->hWnd();
        if (h && IsWindow(h)) DestroyWindow(h);
        Bury(std::shared_ptr<Control>(std::move(*it)));
    }
    controls_.clear();
    for (auto& a : arrays_) Bury(std::shared_ptr<ControlArrayBase>(std::move(a.second)));
    arrays_.clear();
    // The members are emptied before DestroyWindow, so code run by its messages finds a form
    // without a window instead of a dying handle.
    HWND h = hwnd_;
    hwnd_ = HWND{};
    client_ = HWND{};
    menuBar_ = HMENU{};
    if (h && IsWindow(h)) DestroyWindow(h);
    for (auto& m : menus_) Bury(std::shared_ptr<Menu>(std::move(m)));
    menus_.clear();
    barItems_.clear();
    windowState_ = vbNormal;
    WakeLoop();
}

void Form::ensureLoaded() {
    // loading_ is tested too, because Load raises for a form still being created. The name is
    // qualified since inside Form a plain Load means the event.
    if (!loaded_ && !loading_) forms::Load(*this);
}

void Form::adopt(std::unique_ptr<Control> control) {
    // Growing the vector moves the unique_ptr, not the control, so the plain pointers kept by
    // control arrays stay valid.
    controls_.push_back(std::move(control));
}

void Form::adoptArray(std::unique_ptr<ControlArrayBase> array) {
    // Copied before the array is moved away. A name already taken raises, and the rejected array
    // is freed with its unique_ptr.
    const std::string name = array->Name();
    if (arrays_.count(name) != 0) RaiseError(vbErrAlreadyLoaded);
    arrays_[name] = std::move(array);
}

void Form::removeControl(Control* control) {
    // A control this form doesn't own is left alone. The loop must end after erase, which
    // invalidates its iterator.
    for (auto it = controls_.begin(); it != controls_.end(); ++it) {
        if (it->get() == control) {
            HWND h = control->hWnd();
            if (h && IsWindow(h)) DestroyWindow(h);
            Bury(std::shared_ptr<Control>(std::move(*it)));
            controls_.erase(it);
            return;
        }
    }
}

Control* Form::FindControl(const std::string& name, int index) const {
    for (const auto& c : controls_)
        if (c->Name() == name && c->Index() == index) return c.get();
    return nullptr;
}

ControlArrayBase* Form::FindArray(const std::string& name) const {
    auto it = arrays_.find(name);
    return it == arrays_.end() ? nullptr : it->second.get();
}

std::vector<Control*> Form::Controls() const {
    std::vector<Control*> v;
    v.reserve(controls_.size());
    // The pointers are borrowed and go stale when a control is removed or the form unloads.
    for (const auto& c : controls_) v.push_back(c.get());
    return v;
}

void Form::Show(int modal) {
    if (modal != vbModeless && modal != vbModal) RaiseError(vbErrInvalidCall);
    forms::Load(*this);
    // The Load event may have unloaded the form, leaving nothing to show.
    if (!loaded_) return;
    if (modal == vbModal && Visible()) RaiseError(vbErrModalForm);
    if (modal == vbModeless) {
        // A window state set while the form was hidden takes effect here.
        if (windowState_ == vbMaximized)
            ShowWindow(hwnd_, SW_SHOWMAXIMIZED);
        else if (windowState_ == vbMinimized)
            ShowWindow(hwnd_, SW_SHOWMINIMIZED);
        else
            ShowWindow(hwnd_, SW_SHOW);
        SetForegroundWindow(hwnd_);
        return;
    }
    std::vector<Form*> disabled;
    for (Form* f : std::vector<Form*>(loadedForms()))
        if (f != this && f->hwnd_ && IsWindowEnabled(f->hwnd_)) {
            EnableWindow(f->hwnd_, FALSE);
            disabled.push_back(f);
        }
    modal_ = true;
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    // Ends on unloading or hiding. loaded_ is tested first, because hwnd_ is empty after destroy.
    RunUntil([this] { return !loaded_ || !IsWindowVisible(hwnd_); });
    modal_ = false;
    for (Form* f : disabled) {
        auto& list = loadedForms();
        // A noted form may have been unloaded in the loop, so its pointer is looked up in the list
        // before it is used.
        if (std::find(list.begin(), list.end(), f) != list.end() && f->hwnd_)
            EnableWindow(f->hwnd_, TRUE);
    }
}

void Form::Hide() {
    forms::Load(*this);
    if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
    // Hiding ends a modal Show, whose loop has to look at its condition again.
    WakeLoop();
}

bool Form::Visible() const noexcept {
    return hwnd_ && IsWindowVisible(hwnd_);
}

void Form::SetVisible(bool visible) {
    if (visible)
        Show();
    else
        Hide();
}

bool Form::Enabled() const noexcept {
    // A form without a window counts as enabled.
    return hwnd_ ? IsWindowEnabled(hwnd_) != FALSE : true;
}

void Form::SetEnabled(bool enabled) {
    // The enabled state lives in the window alone, so the form must be loaded to hold it.
    forms::Load(*this);
    EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

void Form::Move(float left, std::optional<float> top, std::optional<float> width,
                std::optional<float> height) {
    float w = width.value_or(width_), h = height.value_or(height_);
    // Checked before anything is stored, so an error leaves the old geometry whole. Omitted values
    // keep the current ones.
    if (w < 0 || h < 0) RaiseError(vbErrInvalidProperty);
    left_ = left;
    top_ = top.value_or(top_);
    width_ = w;
    height_ = h;
    if (hwnd_ && windowState_ == vbNormal)
        MoveWindow(hwnd_, pixels(left_ / TwipsPerPixelX()), pixels(top_ / TwipsPerPixelY()),
                   TwipsToPixelsX(width_), TwipsToPixelsY(height_), TRUE);
}

void Form::SetScaleMode(int mode) {
    CheckScaleMode(mode);
    scaleMode_ = mode;
}

float Form::ScaleXFromPixels(float px) const noexcept {
    // The last argument picks the axis: false for horizontal, true for vertical.
    return ScaleFromPixels(scaleMode_, px, false);
}
float Form::ScaleYFromPixels(float py) const noexcept {
    return ScaleFromPixels(scaleMode_, py, true);
}
float Form::PixelsFromScaleX(float x) const noexcept {
    return PixelsFromScale(scaleMode_, x, false);
}
float Form::PixelsFromScaleY(float y) const noexcept {
    return PixelsFromScale(scaleMode_, y, true);
}

float Form::ScaleWidth() const {
    RECT r{};
    // Measures the client window, so ScaleHeight leaves out the menu bar. Without a window the
    // stored size is used.
    if (client_ && GetClientRect(client_, &r)) return ScaleXFromPixels(float(r.right - r.left));
    return ScaleXFromPixels(float(TwipsToPixelsX(width_)));
}

float Form::ScaleHeight() const {
    RECT r{};
    if (client_ && GetClientRect(client_, &r)) return ScaleYFromPixels(float(r.bottom - r.top));
    return ScaleYFromPixels(float(TwipsToPixelsY(height_)));
}

int Form::WindowState() const {
    // A visible window is asked directly; for a hidden one the stored state is what Show will
    // apply.
    if (hwnd_ && IsWindowVisible(hwnd_)) {
        if (IsIconic(hwnd_)) return vbMinimized;
        if (IsZoomed(hwnd_)) return vbMaximized;
        return vbNormal;
    }
    return windowState_;
}

void Form::SetWindowState(int state) {
    if (state < vbNormal || state > vbMaximized) RaiseError(vbErrInvalidProperty);
    windowState_ = state;
    if (hwnd_ && IsWindowVisible(hwnd_))
        ShowWindow(hwnd_, state == vbMinimized   ? SW_MINIMIZE
                          : state == vbMaximized ? SW_SHOWMAXIMIZED
                                                 : SW_RESTORE);
}

void Form::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    if (hwnd_) SetWindowTextA(hwnd_, caption_.c_str());
}

void Form::SetIcon(HICON icon) {
    icon_ = icon;
}

void Form::SetBorderStyle(int style) {
    // The test relies on the style constants being consecutive numbers.
    if (style < vbBSNone || style > vbSizableToolWindow) RaiseError(vbErrInvalidProperty);
    borderStyle_ = style;
    applyWindowStyle();
}

void Form::SetControlBox(bool box) {
    controlBox_ = box;
    applyWindowStyle();
}

void Form::SetShowInTaskbar(bool show) {
    showInTaskbar_ = show;
    applyWindowStyle();
}

void Form::SetMousePointer(int pointer) {
    CheckPointer(pointer);
    pointer_ = pointer;
}

void Form::SetMouseIcon(HCURSOR icon) {
    mouseIcon_ = icon;
}

void Form::ZOrder(int position) {
    if (!hwnd_) return;
    if (position == 0)
        BringWindowToTop(hwnd_);
    else
        SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Form::SetFocus() {
    if (!hwnd_ || !Visible() || !Enabled()) RaiseError(vbErrInvalidCall);
    SetForegroundWindow(hwnd_);
}

void Form::Refresh() {
    // repaint draws before it returns, unlike update, which waits for the event loop.
    if (QWidget* w = Widget()) w->repaint();
}

Control* Form::ActiveControl() const {
    HWND focus = GetFocus();
    // The focus may sit in an inner window of a control, so the search climbs through the parents.
    // A control of another form doesn't count.
    while (focus) {
        if (Control* c = ControlOfWindow(focus))
            if (&c->Parent() == this) return c;
        focus = GetParent(focus);
    }
    return nullptr;
}

int FormsCollection::Count() const noexcept {
    return static_cast<int>(loadedForms().size());
}

// Indexes start at 0 and shift when an earlier form unloads: with three forms loaded, unloading 0
// turns 1 into 0.
Form& FormsCollection::operator()(int index) const {
    if (index < 0 || index >= Count()) RaiseError(vbErrSubscript);
    return *loadedForms()[static_cast<size_t>(index)];
}

std::vector<Form*> FormsCollection::List() const {
    // Returns a copy, so a caller can unload forms while walking it.
    return loadedForms();
}

}  // namespace win::forms
