// The common controls of the forms run time: ImageList, Toolbar, StatusBar,
// TabStrip, Slider, ProgressBar and SpinButton.
//
// Collections (ListImages, Buttons, Panels, Tabs) count from 1 and are also
// reached by Key; a bad index raises ccErrIndexOutOfBounds, an unknown key
// ccErrElementNotFound and a key used twice ccErrKeyNotUnique. Geometry is
// in the container's scale units like every control's; the pieces' own
// geometry (a button's, a panel's, a tab's) likewise.
#ifndef FORMS_COMCTL_H
#define FORMS_COMCTL_H

#include <forms/comctl_layout.h>
#include <forms/control.h>
#include <forms/picture.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace win::forms {

inline constexpr long ccErrIndexOutOfBounds = 35600;
inline constexpr long ccErrElementNotFound = 35601;
inline constexpr long ccErrKeyNotUnique = 35602;

// What every item of a collection has: its place (from 1), its key (unique
// in the collection when not empty) and a tag.
class KeyedItem {
  public:
    int Index() const noexcept { return index_; }
    const std::string& Key() const noexcept { return key_; }
    const std::string& Tag() const noexcept { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

  protected:
    template <class>
    friend class KeyedItems;
    int index_ = 0;
    std::string key_;
    std::string tag_;
};

// A keyed collection of owned items (KeyedItem) that count from 1.
template <class T>
class KeyedItems {
  public:
    int Count() const noexcept { return static_cast<int>(items_.size()); }
    T& Item(int index) const;
    T& Item(const std::string& key) const;
    T& operator()(int index) const { return Item(index); }
    T& operator()(const std::string& key) const { return Item(key); }
    // The item's position, 0 when it is not in the collection.
    int IndexOf(const T* item) const noexcept;
    // Gives an item of the collection a new key (refusing one in use).
    void SetKeyOf(T& item, std::string key) const;
    auto begin() const noexcept { return items_.begin(); }
    auto end() const noexcept { return items_.end(); }

  protected:
    // Checks index (1..Count+1, or nothing for the end) and key; answers the
    // 0-based place.
    std::size_t placeFor(std::optional<int> index, const std::string& key) const;
    T& insertAt(std::size_t place, std::unique_ptr<T> item);
    std::unique_ptr<T> takeAt(std::size_t place);
    void renumber() noexcept;
    std::vector<std::unique_ptr<T>> items_;
};

// ---------------------------------------------------------------- ImageList

class ListImage : public KeyedItem {
  public:
    const class Picture& Picture() const noexcept { return picture_; }

  private:
    friend class ListImages;
    class Picture picture_;
};

class ListImages : public KeyedItems<ListImage> {
  public:
    ListImage& Add(std::optional<int> index, std::string key, class Picture picture);
    void Remove(int index);
    void Remove(const std::string& key);
    void Clear() noexcept;
};

// Holds pictures for other controls; it has no window.
class ImageList : public Control {
  public:
    ImageList(Form& form, std::string name, int index, Control* container);
    class ListImages& ListImages() noexcept {
        return images_;
    }
    ListImage& ListImages(int index) { return images_.Item(index); }
    ListImage& ListImages(const std::string& key) { return images_.Item(key); }
    void CopyFrom(const Control& from) override;

  private:
    class ListImages images_;
};

// ------------------------------------------------------------------ Toolbar

// Button styles: a plain button, a member of a group (one pressed at a time
// among neighbouring members), a separator.
inline constexpr int tbrDefault = 0;
inline constexpr int tbrButtonGroup = 2;
inline constexpr int tbrSeparator = 3;
inline constexpr int tbrUnpressed = 0;
inline constexpr int tbrPressed = 1;

class Toolbar;

class Button : public KeyedItem {
  public:
    void SetKey(std::string key);
    int Style() const noexcept { return style_; }
    void SetStyle(int style);
    // The 1-based index into the bound image list; 0 for none.
    int Image() const noexcept { return image_; }
    void SetImage(int image);
    void SetImage(const std::string& key);
    // tbrPressed or tbrUnpressed; pressing a group member releases the
    // others of its group.
    int Value() const noexcept { return value_; }
    void SetValue(int value);
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);
    const std::string& ToolTipText() const noexcept { return toolTip_; }
    void SetToolTipText(std::string text) { toolTip_ = std::move(text); }
    const std::string& Description() const noexcept { return description_; }
    void SetDescription(std::string text) { description_ = std::move(text); }
    // Where the button is on the bar, relative to the bar, in the bar's
    // container's units. A separator's Width can be set (0: the standard).
    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;
    void SetWidth(float width);
    // On the bar's row (the stored layout may leave a button out).
    bool Placed() const noexcept { return placed_; }

  private:
    friend class Buttons;
    friend class Toolbar;
    friend class ToolbarView;
    Toolbar* bar_ = nullptr;
    int style_ = tbrDefault;
    int image_ = 0;
    int value_ = tbrUnpressed;
    bool visible_ = true;
    bool enabled_ = true;
    bool placed_ = true;
    float separatorWidth_ = 0;
    std::string toolTip_;
    std::string description_;
    ToolPlace place_;
};

class Buttons : public KeyedItems<Button> {
  public:
    Button& Add(std::optional<int> index = {}, std::string key = {}, std::string caption = {},
                int style = tbrDefault, int image = 0);
    void Remove(int index);
    void Remove(const std::string& key);
    void Clear();

  private:
    friend class Toolbar;
    Toolbar* bar_ = nullptr;
};

class Toolbar : public Control {
  public:
    Toolbar(Form& form, std::string name, int index, Control* container);
    ~Toolbar() override;

    class Buttons& Buttons() noexcept {
        return buttons_;
    }
    Button& Buttons(int index) { return buttons_.Item(index); }
    Button& Buttons(const std::string& key) { return buttons_.Item(key); }

    // The image list whose pictures the buttons show (null: none).
    class ImageList* ImageList() const noexcept {
        return images_;
    }
    void SetImageList(class ImageList* images);
    // Buttons flow into further rows at the bar's width, and its Height
    // follows the rows.
    bool Wrappable() const noexcept { return wrappable_; }
    void SetWrappable(bool wrap);

    // Rebuilds the row from the layout stored in the registry: hive is the
    // root's handle as signed decimal text ("-2147483647" for the current
    // user), then the key and value names. The value describes the places of
    // the Buttons collection, which keeps its order and every button (see
    // readToolbarLayout); the bar shows the places it names in its order. A
    // value that cannot be read or is refused leaves the bar as it was.
    // True when the row was rebuilt. Adding or removing a button puts every
    // button back on the row in the collection's order.
    bool RestoreToolbar(const std::string& hive, const std::string& key,
                        const std::string& valueName);
    // The same from the value's bytes.
    bool RestoreLayout(std::span<const std::uint8_t> value);

    void CopyFrom(const Control& from) override;

    Event<int /*Index*/, Button& /*Button*/> ButtonClick;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    friend class Button;
    friend class Buttons;
    friend class ToolbarView;
    // Lays the buttons out again, sizes the bar to the rows when wrapping
    // and repaints.
    void relayout();
    // Every button back on the row in the collection's order.
    void resetRow();
    void pressGroupMember(Button& button);
    void clicked(Button& button);
    float toScaleX(int px) const;
    float toScaleY(int py) const;
    int widthPixels() const;

    class Buttons buttons_;
    class ImageList* images_ = nullptr;
    bool wrappable_ = true;
    // The buttons on the bar in their order; the collection keeps the
    // design-time row, which the stored layouts describe.
    std::vector<Button*> row_;
    bool inLayout_ = false;
};

// ---------------------------------------------------------------- StatusBar

inline constexpr int sbrNoAutoSize = 0;
inline constexpr int sbrSpring = 1;
inline constexpr int sbrContents = 2;
inline constexpr int sbrNoBevel = 0;
inline constexpr int sbrInset = 1;
inline constexpr int sbrRaised = 2;
inline constexpr int sbrLeft = 0;
inline constexpr int sbrCenter = 1;
inline constexpr int sbrRight = 2;
inline constexpr int sbrText = 0;

class StatusBar;

class Panel : public KeyedItem {
  public:
    void SetKey(std::string key);
    const std::string& Text() const noexcept { return text_; }
    void SetText(std::string text);
    // Width and MinWidth in the bar's container's units; Left relative to
    // the bar. An AutoSize panel reports the width it got.
    float Left() const;
    float Width() const;
    void SetWidth(float width);
    float MinWidth() const noexcept { return minWidth_; }
    void SetMinWidth(float width);
    int AutoSize() const noexcept { return autoSize_; }
    void SetAutoSize(int mode);
    int Bevel() const noexcept { return bevel_; }
    void SetBevel(int bevel);
    int Alignment() const noexcept { return alignment_; }
    void SetAlignment(int alignment);
    const class Picture& Picture() const noexcept { return picture_; }
    void SetPicture(class Picture picture);
    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);
    const std::string& ToolTipText() const noexcept { return toolTip_; }
    void SetToolTipText(std::string text) { toolTip_ = std::move(text); }

  private:
    friend class Panels;
    friend class StatusBar;
    friend class StatusBarView;
    StatusBar* bar_ = nullptr;
    std::string text_;
    float width_ = 1440;
    float minWidth_ = 150;
    int autoSize_ = sbrNoAutoSize;
    int bevel_ = sbrInset;
    int alignment_ = sbrLeft;
    class Picture picture_;
    bool visible_ = true;
    bool enabled_ = true;
    std::string toolTip_;
    int x_ = 0, w_ = 0;  // pixels, from the last layout
};

class Panels : public KeyedItems<Panel> {
  public:
    Panel& Add(std::optional<int> index = {}, std::string key = {}, std::string text = {},
               int style = sbrText, class Picture picture = {});
    void Remove(int index);
    void Remove(const std::string& key);
    void Clear();

  private:
    friend class StatusBar;
    StatusBar* bar_ = nullptr;
};

inline constexpr int vbAlignNone = 0;
inline constexpr int vbAlignTop = 1;
inline constexpr int vbAlignBottom = 2;

// A row of panels, kept at the bottom of its container (Align) with the
// container's width. A left press on a panel raises PanelClick and then
// MouseDown; other buttons raise only the mouse events.
class StatusBar : public Control {
  public:
    StatusBar(Form& form, std::string name, int index, Control* container);
    ~StatusBar() override;

    class Panels& Panels() noexcept {
        return panels_;
    }
    Panel& Panels(int index) { return panels_.Item(index); }
    Panel& Panels(const std::string& key) { return panels_.Item(key); }
    int Align() const noexcept { return align_; }
    void SetAlign(int align);
    void Refresh() override;
    void CopyFrom(const Control& from) override;

    Event<int /*Index*/, Panel& /*Panel*/> PanelClick;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    friend class Panel;
    friend class Panels;
    friend class StatusBarView;
    friend struct StatusBarRouting;
    void relayout();
    void align();
    Panel* panelAt(int x) const;
    int widthPixels() const;
    float toScaleX(int px) const;
    int toPixelsX(float x) const;

    class Panels panels_;
    int align_ = vbAlignBottom;
    bool aligning_ = false;
    HWND watched_{};
};

// ----------------------------------------------------------------- TabStrip

class TabStrip;

class Tab : public KeyedItem {
  public:
    void SetKey(std::string key);
    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption);
    const std::string& ToolTipText() const noexcept { return toolTip_; }
    void SetToolTipText(std::string text) { toolTip_ = std::move(text); }
    bool Selected() const noexcept;
    // Selecting a tab (true) raises the strip's Click.
    void SetSelected(bool selected);
    // The tab's rectangle in the strip's container's units, like the
    // strip's own Left and Top.
    float Left() const;
    float Top() const;
    float Width() const;
    float Height() const;

  private:
    friend class Tabs;
    friend class TabStrip;
    friend class TabStripView;
    TabStrip* strip_ = nullptr;
    std::string caption_;
    std::string toolTip_;
};

class Tabs : public KeyedItems<Tab> {
  public:
    // The first tab added to an empty strip becomes the selected one.
    Tab& Add(std::optional<int> index = {}, std::string key = {}, std::string caption = {});
    // Removing the selected tab selects the one now at its place (or the
    // last) without a Click.
    void Remove(int index);
    void Remove(const std::string& key);
    void Clear();

  private:
    friend class TabStrip;
    TabStrip* strip_ = nullptr;
};

class TabStrip : public Control {
  public:
    TabStrip(Form& form, std::string name, int index, Control* container);

    class Tabs& Tabs() noexcept {
        return tabs_;
    }
    Tab& Tabs(int index) { return tabs_.Item(index); }
    Tab& Tabs(const std::string& key) { return tabs_.Item(key); }
    // The selected tab (error 91 when the strip has none).
    Tab& SelectedItem() const;
    void SetSelectedItem(Tab& tab) { tab.SetSelected(true); }
    bool MultiRow() const noexcept { return multiRow_; }
    void SetMultiRow(bool multiRow);
    // The page area under the rows of tabs, in the container's units; it is
    // worked out from the strip's geometry, so a hidden strip reports it
    // all the same.
    float ClientLeft() const;
    float ClientTop() const;
    float ClientWidth() const;
    float ClientHeight() const;
    // The number of rows of tabs.
    int Rows() const;
    void CopyFrom(const Control& from) override;

    Event<int /*Index*/> Click;

  private:
    friend class Tab;
    friend class Tabs;
    friend class TabStripView;
    TabRows layout() const;
    int widthPixels() const;
    int heightPixels() const;
    float toScaleX(int px) const;
    float toScaleY(int py) const;
    void changed();
    int tabWidth(const Tab& tab) const;
    void select(Tab* tab, bool raise);
    void scroll(int step);

    class Tabs tabs_;
    Tab* selected_ = nullptr;
    bool multiRow_ = false;
    int firstShown_ = 0;
};

// ------------------------------------------------------------------- Slider

// Change comes when the value changes by code, by a click or key step, or
// at the end of a drag; Scroll for each position while the thumb is
// dragged.
class Slider : public Control {
  public:
    Slider(Form& form, std::string name, int index, Control* container);
    int Min() const noexcept { return min_; }
    void SetMin(int value);
    int Max() const noexcept { return max_; }
    void SetMax(int value);
    int Value() const noexcept { return value_; }
    void SetValue(int value);
    int SmallChange() const noexcept { return smallChange_; }
    void SetSmallChange(int value);
    int LargeChange() const noexcept { return largeChange_; }
    void SetLargeChange(int value);
    int TickFrequency() const noexcept { return tickFrequency_; }
    void SetTickFrequency(int value);
    void CopyFrom(const Control& from) override;

    Event<int /*Index*/> Change, Scroll;

  private:
    void apply();
    void moved(int value, bool dragging);
    int min_ = 0, max_ = 10, value_ = 0;
    int smallChange_ = 1, largeChange_ = 5, tickFrequency_ = 1;
    int dragStart_ = 0;
    bool applying_ = false;
};

// -------------------------------------------------------------- ProgressBar

// Over the window layer's progress control.
class ProgressBar : public Control {
  public:
    ProgressBar(Form& form, std::string name, int index, Control* container);
    float Min() const noexcept { return min_; }
    void SetMin(float value);
    float Max() const noexcept { return max_; }
    void SetMax(float value);
    // Between Min and Max (error 380 outside).
    float Value() const noexcept { return value_; }
    void SetValue(float value);
    void CopyFrom(const Control& from) override;

  private:
    void apply();
    float min_ = 0, max_ = 100, value_ = 0;
};

// ------------------------------------------------------------- SpinButton

// Two arrows, up above down: a left press on one raises SpinUp or SpinDown.
class SpinButton : public Control {
  public:
    SpinButton(Form& form, std::string name, int index, Control* container);
    void CopyFrom(const Control& from) override;

    Event<int /*Index*/> SpinUp, SpinDown;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// ------------------------------------------------------------ KeyedItems

template <class T>
T& KeyedItems<T>::Item(int index) const {
    if (index < 1 || index > Count()) RaiseError(ccErrIndexOutOfBounds, "Index out of bounds");
    return *items_[static_cast<std::size_t>(index - 1)];
}

template <class T>
T& KeyedItems<T>::Item(const std::string& key) const {
    for (const auto& item : items_)
        if (!key.empty() && item->Key() == key) return *item;
    RaiseError(ccErrElementNotFound, "Element not found");
}

template <class T>
int KeyedItems<T>::IndexOf(const T* item) const noexcept {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i + 1);
    return 0;
}

template <class T>
void KeyedItems<T>::SetKeyOf(T& item, std::string key) const {
    if (!key.empty())
        for (const auto& other : items_)
            if (other.get() != &item && other->Key() == key)
                RaiseError(ccErrKeyNotUnique, "Key is not unique in collection");
    item.key_ = std::move(key);
}

template <class T>
std::size_t KeyedItems<T>::placeFor(std::optional<int> index, const std::string& key) const {
    if (index && (*index < 1 || *index > Count() + 1))
        RaiseError(ccErrIndexOutOfBounds, "Index out of bounds");
    if (!key.empty())
        for (const auto& item : items_)
            if (item->Key() == key)
                RaiseError(ccErrKeyNotUnique, "Key is not unique in collection");
    return index ? static_cast<std::size_t>(*index - 1) : items_.size();
}

template <class T>
T& KeyedItems<T>::insertAt(std::size_t place, std::unique_ptr<T> item) {
    T& ref = *item;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(place), std::move(item));
    renumber();
    return ref;
}

template <class T>
std::unique_ptr<T> KeyedItems<T>::takeAt(std::size_t place) {
    std::unique_ptr<T> item = std::move(items_[place]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(place));
    renumber();
    item->index_ = 0;
    return item;
}

template <class T>
void KeyedItems<T>::renumber() noexcept {
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i + 1);
}

}  // namespace win::forms

#endif
