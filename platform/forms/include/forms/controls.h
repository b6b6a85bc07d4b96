// The intrinsic controls: CommandButton, TextBox, Label, Frame, CheckBox,
// OptionButton, ComboBox, ListBox, HScrollBar, VScrollBar, Timer, Image.
// Each is a window of the window layer's standard classes (the text box is
// its edit control, so messages sent to its hWnd act as typing does).
#ifndef FORMS_CONTROLS_H
#define FORMS_CONTROLS_H

#include <forms/control.h>
#include <forms/picture.h>

#include <string>
#include <vector>

namespace win::forms {

// Colours are COLORREFs; a value with the high bit set is a system colour
// (0x80000000 | COLOR_ index).
inline constexpr uint32_t vbButtonFace = 0x8000000F;
inline constexpr uint32_t vbWindowBackground = 0x80000005;
inline constexpr uint32_t vbWindowText = 0x80000008;
inline constexpr uint32_t vbButtonText = 0x80000012;
// The COLORREF of a colour value.
COLORREF ColorOf(uint32_t color) noexcept;

// Alignment of labels.
inline constexpr int vbLeftJustify = 0;
inline constexpr int vbRightJustify = 1;
inline constexpr int vbCenter = 2;

// Check box values.
inline constexpr int vbUnchecked = 0;
inline constexpr int vbChecked = 1;
inline constexpr int vbGrayed = 2;

// A control whose window shows a caption (buttons, labels, frames).
class CaptionControl : public Control {
  public:
    using Control::Control;
    std::string Caption() const;
    virtual void SetCaption(const std::string& caption);
    void CopyFrom(const Control& from) override;
};

class CommandButton final : public CaptionControl {
  public:
    CommandButton(Form& form, std::string name, int index, Control* container);
    // Enter on the form presses the Default button, Escape the Cancel one.
    bool Default() const noexcept { return default_; }
    void SetDefault(bool value);
    bool Cancel() const noexcept { return cancel_; }
    void SetCancel(bool value) noexcept { cancel_ = value; }
    // Setting true presses the button (Click).
    bool Value() const noexcept { return false; }
    void SetValue(bool value);
    void CopyFrom(const Control& from) override;
    Event<int> Click;

  protected:
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    bool default_ = false;
    bool cancel_ = false;
};

class TextBox final : public Control {
  public:
    // MultiLine is fixed when the control is made, as at design time: give
    // it with `multiLine` (elements of an array take the template's).
    TextBox(Form& form, std::string name, int index, Control* container, bool multiLine = false);
    std::string Text() const;
    void SetText(const std::string& text);
    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const;
    void SetSelLength(int length);
    std::string SelText() const;
    bool Locked() const noexcept { return locked_; }
    void SetLocked(bool locked);
    bool MultiLine() const noexcept { return multiLine_; }
    int MaxLength() const noexcept { return maxLength_; }
    void SetMaxLength(int length);
    void CopyFrom(const Control& from) override;
    Event<int> Change;

  protected:
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    bool multiLine_;
    bool locked_ = false;
    int maxLength_ = 0;
};

class Label final : public CaptionControl {
  public:
    Label(Form& form, std::string name, int index, Control* container);
    ~Label() override;
    int Alignment() const noexcept { return alignment_; }
    void SetAlignment(int alignment);
    bool AutoSize() const noexcept { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool WordWrap() const noexcept { return wordWrap_; }
    void SetWordWrap(bool wrap);
    uint32_t BackColor() const noexcept { return backColor_; }
    void SetBackColor(uint32_t color);
    uint32_t ForeColor() const noexcept { return foreColor_; }
    void SetForeColor(uint32_t color);
    int BorderStyle() const noexcept { return borderStyle_; }
    void SetBorderStyle(int style);
    // Sets the caption and, with AutoSize, fits the size to it.
    void SetCaption(const std::string& caption) override;
    void CopyFrom(const Control& from) override;
    Event<int> Click, DblClick;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    void fit();
    int alignment_ = vbLeftJustify;
    bool autoSize_ = false;
    bool wordWrap_ = false;
    uint32_t backColor_ = vbButtonFace;
    uint32_t foreColor_ = vbButtonText;
    int borderStyle_ = 0;
    HBRUSH brush_{};
    uint64_t lastDown_ = 0;
    bool pressed_ = false;
};

// A container: disabling it disables what it contains.
class Frame final : public CaptionControl {
  public:
    Frame(Form& form, std::string name, int index, Control* container);
};

class CheckBox final : public CaptionControl {
  public:
    CheckBox(Form& form, std::string name, int index, Control* container);
    // 0 unchecked, 1 checked, 2 grey; a change raises Click.
    int Value() const noexcept { return value_; }
    void SetValue(int value);
    void CopyFrom(const Control& from) override;
    Event<int> Click;

  protected:
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    int value_ = vbUnchecked;
};

// One option button of a container is on: setting one on clears the others
// of the same container.
class OptionButton final : public CaptionControl {
  public:
    OptionButton(Form& form, std::string name, int index, Control* container);
    bool Value() const noexcept { return value_; }
    // True clears the container's other option buttons and raises Click.
    void SetValue(bool value);
    void CopyFrom(const Control& from) override;
    Event<int> Click;

  protected:
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    void check(bool on);
    bool value_ = false;
};

// The items of a list box or combo box.
class ListControl : public Control {
  public:
    using Control::Control;
    std::string List(int index) const;
    void SetList(int index, const std::string& text);
    int ListCount() const;
    // -1 for none; setting raises Click.
    int ListIndex() const;
    void SetListIndex(int index);
    long ItemData(int index) const;
    void SetItemData(int index, long data);
    // The index of the item added last.
    int NewIndex() const noexcept { return newIndex_; }
    // Adds at the end (index -1) or before the index (error 5 past the end).
    void AddItem(const std::string& item, int index = -1);
    void RemoveItem(int index);
    void Clear();
    std::string Text() const;
    Event<int> Click;

  protected:
    struct Codes {
        UINT add, insert, remove, reset, count, getSel, setSel, getText, getTextLen, getData,
            setData;
    };
    virtual const Codes& codes() const noexcept = 0;
    void checkIndex(int index) const;
    int newIndex_ = -1;
};

inline constexpr int vbComboDropdown = 0;
inline constexpr int vbComboDropdownList = 2;

class ComboBox final : public ListControl {
  public:
    // Style is fixed when made (0 drop-down with an edit field, 2 list).
    ComboBox(Form& form, std::string name, int index, Control* container,
             int style = vbComboDropdown);
    int Style() const noexcept { return style_; }
    void SetText(const std::string& text);
    void CopyFrom(const Control& from) override;
    Event<int> DropDown;

  protected:
    const Codes& codes() const noexcept override;
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    int style_;
};

inline constexpr int vbMultiSelectNone = 0;
inline constexpr int vbMultiSelectSimple = 1;
inline constexpr int vbMultiSelectExtended = 2;

class ListBox final : public ListControl {
  public:
    // MultiSelect is fixed when made.
    ListBox(Form& form, std::string name, int index, Control* container,
            int multiSelect = vbMultiSelectNone);
    int MultiSelect() const noexcept { return multiSelect_; }
    bool Selected(int index) const;
    void SetSelected(int index, bool selected);
    int SelCount() const;
    int TopIndex() const;
    void SetTopIndex(int index);
    void CopyFrom(const Control& from) override;
    Event<int> DblClick;

  protected:
    const Codes& codes() const noexcept override;
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    int multiSelect_;
};

// Scroll bars: Change when the value changes by code (nothing when it is
// already that value) or when the user ends a step or a drag; Scroll for
// each position while the thumb is dragged.
class ScrollBarControl : public Control {
  public:
    ScrollBarControl(Form& form, std::string name, int index, Control* container, bool vertical);
    int Min() const noexcept { return min_; }
    void SetMin(int value);
    int Max() const noexcept { return max_; }
    void SetMax(int value);
    int Value() const noexcept { return value_; }
    void SetValue(int value);
    int SmallChange() const noexcept { return small_; }
    void SetSmallChange(int value);
    int LargeChange() const noexcept { return large_; }
    void SetLargeChange(int value);
    void CopyFrom(const Control& from) override;
    Event<int> Change, Scroll;

  protected:
    bool OnNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    void syncBar();
    int fromBar(int pos) const noexcept;
    int toBar(int value) const noexcept;
    void step(int delta);
    int min_ = 0, max_ = 32767, value_ = 0, small_ = 1, large_ = 1;
    bool dragging_ = false;
    int dragStart_ = 0;
};

class HScrollBar final : public ScrollBarControl {
  public:
    HScrollBar(Form& form, std::string name, int index, Control* container)
        : ScrollBarControl(form, std::move(name), index, container, false) {}
};

class VScrollBar final : public ScrollBarControl {
  public:
    VScrollBar(Form& form, std::string name, int index, Control* container)
        : ScrollBarControl(form, std::move(name), index, container, true) {}
};

// A timer on the window layer's timer clock: Timer is raised every Interval
// milliseconds while Enabled and Interval is above 0.
class Timer final : public Control {
  public:
    Timer(Form& form, std::string name, int index, Control* container);
    ~Timer() override;
    int Interval() const noexcept { return interval_; }
    void SetInterval(int milliseconds);
    void SetEnabled(bool enabled) override;
    void SetVisible(bool) override {}
    void CopyFrom(const Control& from) override;
    // The Timer event.
    Event<int> TimerEvent;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    void arm();
    int interval_ = 0;
};

// Shows a picture, at its size or stretched to the control.
class Image final : public Control {
  public:
    Image(Form& form, std::string name, int index, Control* container);
    const forms::Picture& Picture() const noexcept { return picture_; }
    void SetPicture(const forms::Picture& picture);
    bool Stretch() const noexcept { return stretch_; }
    void SetStretch(bool stretch);
    void CopyFrom(const Control& from) override;
    Event<int> Click, DblClick;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    void show();
    forms::Picture picture_;
    bool stretch_ = false;
};

}  // namespace win::forms

#endif
