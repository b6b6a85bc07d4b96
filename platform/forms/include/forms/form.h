// Forms: a top-level window of the window layer (hWnd, whose GWL_STYLE the
// program may set) with an optional menu bar and a client window below it
// that holds the controls. A form class derives from Form and makes its
// controls in Design(), which runs at each load; the form object outlives
// its loads, as a form variable does.
#ifndef FORMS_FORM_H
#define FORMS_FORM_H

#include <forms/control.h>
#include <forms/controlarray.h>
#include <forms/event.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace win::forms {

class Menu;

// Show styles.
inline constexpr int vbModeless = 0;
inline constexpr int vbModal = 1;
// Unload modes of QueryUnload.
inline constexpr int vbFormControlMenu = 0;
inline constexpr int vbFormCode = 1;
inline constexpr int vbAppWindows = 2;
inline constexpr int vbAppTaskManager = 3;
inline constexpr int vbFormOwner = 5;
// WindowState.
inline constexpr int vbNormal = 0;
inline constexpr int vbMinimized = 1;
inline constexpr int vbMaximized = 2;
// BorderStyle of forms.
inline constexpr int vbBSNone = 0;
inline constexpr int vbFixedSingle = 1;
inline constexpr int vbSizable = 2;
inline constexpr int vbFixedDialog = 3;
inline constexpr int vbFixedToolWindow = 4;
inline constexpr int vbSizableToolWindow = 5;

class Form {
  public:
    explicit Form(std::string name);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const noexcept { return name_; }
    bool IsLoaded() const noexcept { return loaded_; }
    // The form's window, its widget, and the client window of the controls
    // (null while not loaded).
    HWND hWnd() const noexcept { return hwnd_; }
    QWidget* Widget() const noexcept;
    HWND ClientWindow() const noexcept { return client_; }

    // Loads the form when needed, shows it and activates it. Modal: every
    // other form is disabled and a nested message loop runs until the form
    // is hidden or unloaded (error 400 for a form shown modeless already).
    void Show(int modal = vbModeless);
    void Hide();

    // Geometry of the window in twips; Scale* is the client area below the
    // menu bar in the form's ScaleMode.
    float Left() const noexcept { return left_; }
    float Top() const noexcept { return top_; }
    float Width() const noexcept { return width_; }
    float Height() const noexcept { return height_; }
    void SetLeft(float v) { Move(v, top_, width_, height_); }
    void SetTop(float v) { Move(left_, v, width_, height_); }
    void SetWidth(float v) { Move(left_, top_, v, height_); }
    void SetHeight(float v) { Move(left_, top_, width_, v); }
    void Move(float left, std::optional<float> top = {}, std::optional<float> width = {},
              std::optional<float> height = {});
    int ScaleMode() const noexcept { return scaleMode_; }
    void SetScaleMode(int mode);
    float ScaleLeft() const noexcept { return 0; }
    float ScaleTop() const noexcept { return 0; }
    float ScaleWidth() const;
    float ScaleHeight() const;
    // Client pixels to the form's scale units and back.
    float ScaleXFromPixels(float px) const noexcept;
    float ScaleYFromPixels(float py) const noexcept;
    float PixelsFromScaleX(float x) const noexcept;
    float PixelsFromScaleY(float y) const noexcept;

    int WindowState() const;
    void SetWindowState(int state);
    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption);
    HICON Icon() const noexcept { return icon_; }
    void SetIcon(HICON icon);
    int BorderStyle() const noexcept { return borderStyle_; }
    void SetBorderStyle(int style);
    bool ControlBox() const noexcept { return controlBox_; }
    void SetControlBox(bool box);
    bool ShowInTaskbar() const noexcept { return showInTaskbar_; }
    void SetShowInTaskbar(bool show);
    bool KeyPreview() const noexcept { return keyPreview_; }
    void SetKeyPreview(bool preview) noexcept { keyPreview_ = preview; }
    bool Visible() const noexcept;
    void SetVisible(bool visible);
    bool Enabled() const noexcept;
    void SetEnabled(bool enabled);
    const std::string& Tag() const noexcept { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int MousePointer() const noexcept { return pointer_; }
    void SetMousePointer(int pointer);
    HCURSOR MouseIcon() const noexcept { return mouseIcon_; }
    void SetMouseIcon(HCURSOR icon);
    long HelpContextID() const noexcept { return helpContext_; }
    void SetHelpContextID(long id) noexcept { helpContext_ = id; }
    void ZOrder(int position = 0);
    void SetFocus();
    void Refresh();
    // The control that has the focus, or null.
    Control* ActiveControl() const;

    // Controls: made in Design() (or later) by name, in a container (a frame
    // or picture box of this form; null: the form).
    // Creation settings some controls take (a text box's MultiLine, a
    // combo box's Style, a list box's MultiSelect) follow the container.
    template <class T, class... Extra>
    T& Add(const std::string& name, Control* container = nullptr, Extra&&... extra) {
        ensureLoaded();
        auto c = std::make_unique<T>(*this, name, -1, container, std::forward<Extra>(extra)...);
        T& ref = *c;
        adopt(std::move(c));
        return ref;
    }
    // A control array; its elements come by ControlArray::Add and Load.
    template <class T>
    ControlArray<T>& AddArray(const std::string& name) {
        ensureLoaded();
        auto a = std::make_unique<ControlArray<T>>(*this, name);
        ControlArray<T>& ref = *a;
        adoptArray(std::move(a));
        return ref;
    }
    // The control of that name (and index for an array element), or null.
    Control* FindControl(const std::string& name, int index = -1) const;
    ControlArrayBase* FindArray(const std::string& name) const;
    // Every control, in the order they were made.
    std::vector<Control*> Controls() const;

    // Menus: the form's menu bar items and their submenus (menu.h).
    // A menu (index -1: not an element of a menu array) under parentMenu
    // (null: on the menu bar), after the items made before it.
    Menu& AddMenu(const std::string& name, Menu* parentMenu = nullptr, int index = -1);
    // Removes a menu made at run time (an element of a menu array).
    void RemoveMenu(Menu& menu);
    Menu* FindMenu(const std::string& name, int index = -1) const;
    // Shows a popup menu at (x, y) in the form's scale units, or at the
    // mouse when not given; waits until it closes.
    void PopupMenu(Menu& menu, int flags = 0, std::optional<float> x = {},
                   std::optional<float> y = {});

    // Events.
    Event<> Load;
    Event<int& /*Cancel*/, int /*UnloadMode*/> QueryUnload;
    Event<int& /*Cancel*/> Unload;
    Event<> Activate, Deactivate, Resize, Paint, Click, DblClick;
    Event<int& /*KeyCode*/, int /*Shift*/> KeyDown, KeyUp;
    Event<int& /*KeyAscii*/> KeyPress;
    Event<int /*Button*/, int /*Shift*/, float /*X*/, float /*Y*/> MouseDown, MouseMove, MouseUp;

  protected:
    // Loads the form unless it is loaded or loading (a control made on a
    // form that is not loaded loads it, as referring to it does).
    void ensureLoaded();
    // Makes the controls and menus; runs at each load before Load.
    virtual void Design() {}

  private:
    friend struct FormAccess;
    friend struct FormRouting;
    friend class Control;
    friend class ControlArrayBase;
    friend class Menu;
    friend void Load(Form& form);
    friend bool Unload(Form& form);
    friend bool PressMenuShortcut(Form& form, int keyCode, int shift);
    void adopt(std::unique_ptr<Control> control);
    void adoptArray(std::unique_ptr<ControlArrayBase> array);
    void removeControl(Control* control);
    void create();
    void destroy();
    bool unloadWith(int mode);
    void placeClient();
    UINT nextControlId() noexcept { return nextId_++; }
    UINT nextMenuId() noexcept { return nextMenuId_++; }
    void applyWindowStyle();

    std::string name_;
    HWND hwnd_{};
    HWND client_{};
    bool loaded_ = false;
    bool loading_ = false;
    bool unloading_ = false;
    bool modal_ = false;
    float left_ = 0, top_ = 0, width_ = 4800, height_ = 3600;
    int scaleMode_ = vbTwips;
    std::string caption_;
    HICON icon_{};
    int borderStyle_ = vbSizable;
    bool controlBox_ = true;
    bool showInTaskbar_ = true;
    bool keyPreview_ = false;
    std::string tag_;
    int pointer_ = 0;
    HCURSOR mouseIcon_{};
    long helpContext_ = 0;
    int windowState_ = vbNormal;
    UINT nextId_ = 1;
    UINT nextMenuId_ = 0x8000;
    std::vector<std::unique_ptr<Control>> controls_;
    std::map<std::string, std::unique_ptr<ControlArrayBase>> arrays_;
    std::vector<std::unique_ptr<Menu>> menus_;
    std::vector<Menu*> barItems_;
    HMENU menuBar_{};
};

// Loads a form: makes its window and controls and raises Load (once per
// load; nothing for a loaded form).
void Load(Form& form);
// Unloads a form by code: QueryUnload (mode vbFormCode) and Unload may
// cancel; answers false when cancelled (the form stays), true when the form
// is unloaded (or was not loaded).
bool Unload(Form& form);

// A look at every message of every form's window before the form handles
// it (for run-time parts that watch forms, such as help): answer true with
// the result to take the message. Hooks run in the order they were added.
using FormMessageHook = bool (*)(Form& form, UINT message, WPARAM wParam, LPARAM lParam,
                                 LRESULT& result);
void AddFormMessageHook(FormMessageHook hook);
// The form whose window (or client window) this is, or null.
Form* FormOfWindow(HWND hwnd) noexcept;

// The loaded forms in load order.
class FormsCollection {
  public:
    int Count() const noexcept;
    Form& operator()(int index) const;  // error 9 outside 0 .. Count - 1
    std::vector<Form*> List() const;
};
extern FormsCollection Forms;

}  // namespace win::forms

#endif
