// The control base: what every control of a form has.
//
// How a control class plugs in:
// 1. Derive from Control; the constructor takes (Form& form, std::string
//    name, int index, Control* container) and passes them on: Form::Add and
//    control arrays make elements through exactly that constructor.
// 2. In the constructor make the window: CreateWindowExA(class, ...,
//    WS_CHILD, ParentWindow(), HMENU(ControlId())) for a window-layer class,
//    or AttachWidget(widget of your own, class, ControlId()) after giving the
//    widget ParentWidget() as its parent; then call AttachWindow(hwnd).
// 3. Override OnNotify for what the window sends its parent (WM_COMMAND,
//    WM_HSCROLL, WM_VSCROLL, WM_DRAWITEM, WM_CTLCOLOR*) and OnMessage for its
//    own messages (call Control::OnMessage for the base's mouse, key, focus).
// 4. Declare events as Event<int Index, ...> members and raise them with the
//    Index(); override CopyFrom to copy your properties and handlers.
#ifndef FORMS_CONTROL_H
#define FORMS_CONTROL_H

#include <forms/event.h>
#include <forms/twips.h>
#include <win/types.h>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace win::forms {

class Form;

// Mouse buttons and shift states of mouse and key events.
inline constexpr int vbLeftButton = 1;
inline constexpr int vbRightButton = 2;
inline constexpr int vbMiddleButton = 4;
inline constexpr int vbShiftMask = 1;
inline constexpr int vbCtrlMask = 2;
inline constexpr int vbAltMask = 4;

// Mouse pointers (MousePointer of the screen, forms and controls).
inline constexpr int vbDefault = 0;
inline constexpr int vbArrow = 1;
inline constexpr int vbCrosshair = 2;
inline constexpr int vbIbeam = 3;
inline constexpr int vbSizePointer = 5;
inline constexpr int vbSizeNESW = 6;
inline constexpr int vbSizeNS = 7;
inline constexpr int vbSizeNWSE = 8;
inline constexpr int vbSizeWE = 9;
inline constexpr int vbUpArrow = 10;
inline constexpr int vbHourglass = 11;
inline constexpr int vbNoDrop = 12;
inline constexpr int vbSizeAll = 15;
inline constexpr int vbCustom = 99;

// The cursor of a MousePointer value (custom: `icon`); null for vbDefault.
HCURSOR PointerCursor(int pointer, HCURSOR icon) noexcept;

class Control {
  public:
    Control(Form& form, std::string name, int index, Control* container);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The form the control is on, and the control that contains it (a frame
    // or a picture box), null when that is the form itself.
    Form& Parent() const noexcept { return *form_; }
    Control* Container() const noexcept { return container_; }
    const std::string& Name() const noexcept { return name_; }
    // The element's index in its control array; -1 for a single control.
    int Index() const noexcept { return index_; }

    // The window of the window layer (null before AttachWindow) and its
    // widget.
    HWND hWnd() const noexcept { return hwnd_; }
    QWidget* Widget() const noexcept;
    // For containers: the window the contained controls are children of
    // (the control's own by default).
    virtual HWND ClientWindow() const noexcept { return hwnd_; }
    // A container's scale: converts its client pixels to its scale units
    // (twips by default).
    virtual float ScaleXFromPixels(float px) const noexcept;
    virtual float ScaleYFromPixels(float py) const noexcept;
    virtual float PixelsFromScaleX(float x) const noexcept;
    virtual float PixelsFromScaleY(float y) const noexcept;

    // Geometry in the container's scale units (twips on a twips form).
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

    bool Visible() const noexcept { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const noexcept { return enabled_; }
    virtual void SetEnabled(bool enabled);
    const std::string& Tag() const noexcept { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    int TabIndex() const noexcept { return tabIndex_; }
    void SetTabIndex(int index);
    bool TabStop() const noexcept { return tabStop_; }
    void SetTabStop(bool stop);
    const std::string& ToolTipText() const noexcept { return toolTip_; }
    void SetToolTipText(std::string text);
    long HelpContextID() const noexcept { return helpContext_; }
    void SetHelpContextID(long id) noexcept { helpContext_ = id; }
    long WhatsThisHelpID() const noexcept { return whatsThis_; }
    void SetWhatsThisHelpID(long id) noexcept { whatsThis_ = id; }
    int MousePointer() const noexcept { return pointer_; }
    void SetMousePointer(int pointer);
    HCURSOR MouseIcon() const noexcept { return mouseIcon_; }
    void SetMouseIcon(HCURSOR icon);

    // 0 brings the control to the front of its siblings, 1 sends it back.
    void ZOrder(int position = 0);
    void SetFocus();
    virtual void Refresh();

    // Events of the base, raised for the control's own window.
    Event<int /*Index*/, int /*Button*/, int /*Shift*/, float /*X*/, float /*Y*/> MouseDown,
        MouseMove, MouseUp;
    Event<int /*Index*/, int& /*KeyCode*/, int /*Shift*/> KeyDown, KeyUp;
    Event<int /*Index*/, int& /*KeyAscii*/> KeyPress;
    Event<int /*Index*/> GotFocus, LostFocus;

    // Copies the template's properties (all but Name, Index, Visible and
    // the window) and its event handlers; the control classes add theirs.
    virtual void CopyFrom(const Control& from);

  protected:
    // The window a new control's window is a child of (the container's
    // client window, or the form's) and its widget.
    HWND ParentWindow() const noexcept;
    QWidget* ParentWidget() const noexcept;
    // The id for the control's window (unique on its form).
    UINT ControlId() const noexcept { return id_; }
    // Takes the window as the control's: places it by the geometry and
    // state, routes its messages to OnMessage and what it sends its parent
    // to OnNotify. The control owns it and destroys it with itself.
    void AttachWindow(HWND hwnd);
    // Sets the geometry without moving the window (for controls that size
    // themselves).
    void KeepGeometry(float left, float top, float width, float height) noexcept;

    // A message of the control's window, before its procedure. Answer true
    // (with the result) to take it. The base raises the mouse, key and focus
    // events; KeyPreview of the form sees keys first.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // A notification of the control's window to its parent.
    virtual bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Mouse coordinates of the control's window to the units its events
    // report (the container's scale by default).
    virtual float EventX(int px) const noexcept;
    virtual float EventY(int py) const noexcept;

  private:
    friend struct ControlRouting;
    void applyGeometry();
    bool swallowKey(UINT message);
    Form* form_;
    Control* container_;
    std::string name_;
    int index_;
    HWND hwnd_{};
    UINT id_ = 0;
    float left_ = 0, top_ = 0, width_ = 1200, height_ = 495;
    bool visible_ = true;
    bool enabled_ = true;
    std::string tag_;
    int tabIndex_ = 0;
    bool tabStop_ = true;
    std::string toolTip_;
    long helpContext_ = 0;
    long whatsThis_ = 0;
    int pointer_ = 0;
    HCURSOR mouseIcon_{};
};

}  // namespace win::forms

#endif
