// Toolbar: a flow bar of buttons with images from an image list, button
// groups, tips, and a row rebuilt from a layout stored in the registry.
#include <forms/comctl.h>
#include <win/attach.h>
#include <win/message.h>
#include <win/registry.h>

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <charconv>

#include "comctl_internal.h"

namespace win::forms {

namespace {
// Draws a bar of image buttons, turns mouse presses into clicks and keeps a displayed row that can
// differ from the collection. The collection owns the buttons, while row_ holds plain pointers to
// them in display order; resetRow refills it after an addition or removal, and RestoreLayout picks
// it from stored data. relayout turns the row into places and fits the bar's height, and the view
// paints and hit-tests from those places. Since row_ and the view's pressed button do not own
// anything, both must let go of a button before it is destroyed.
constexpr char kToolbarClass[] = "QvToolbar";
bool validStyle(int style) {
    return style == tbrDefault || style == tbrButtonGroup || style == tbrSeparator;
}
}  // namespace

// The bar's window: paints the buttons where the layout put them and turns
// left clicks into ButtonClick.
class ToolbarView : public QWidget {
  public:
    ToolbarView(Toolbar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    // Separators and buttons the layout did not show are passed over, so they get neither clicks
    // nor tips.
    Button* buttonAt(const QPoint& pos) const {
        for (Button* b : bar_.row_) {
            if (!b->placed_ || !b->place_.shown || b->style_ == tbrSeparator) continue;
            const ToolPlace& p = b->place_;
            if (QRect(p.x, p.y, p.width, p.height).contains(pos)) return b;
        }
        return nullptr;
    }

    // Called before a button is destroyed, so that a later move or release does not use a dead
    // pointer.
    void forget(const Button* b) {
        if (pressed_ == b) pressed_ = nullptr;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kFace);
        class ImageList* images = bar_.images_;
        for (Button* b : bar_.row_) {
            if (!b->placed_ || !b->place_.shown || b->style_ == tbrSeparator) continue;
            const ToolPlace& pl = b->place_;
            const QRect r(pl.x, pl.y, pl.width, pl.height);
            // A button looks sunken while it is held with the pointer over it, or while its value
            // is pressed. Only the pressed value also gets the highlight fill.
            const bool down = (b == pressed_ && over_) || b->value_ == tbrPressed;
            if (b->value_ == tbrPressed) p.fillRect(r.adjusted(1, 1, -1, -1), kHighlight);
            DrawEdge3D(p, r, !down);
            // Image numbers start at 1, and 0 means none. The upper bound is tested at paint time
            // because the image list can be replaced after the number was set.
            if (!images || b->image_ < 1 || b->image_ > images->ListImages().Count()) continue;
            const QImage& bitmap = images->ListImages(b->image_).Picture().Image();
            if (bitmap.isNull()) continue;
            QPixmap pixmap = QPixmap::fromImage(bitmap.scaled(kToolImageSize, kToolImageSize));
            if (!b->enabled_) {
                QStyleOption opt;
                opt.initFrom(this);
                pixmap = style()->generatedIconPixmap(QIcon::Disabled, pixmap, &opt);
            }
            // The image moves one pixel right and down along with the sunken edge.
            const int shift = down ? 1 : 0;
            p.drawPixmap(pl.x + (pl.width - kToolImageSize) / 2 + shift,
                         pl.y + (pl.height - kToolImageSize) / 2 + shift, pixmap);
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        Button* b = buttonAt(e->position().toPoint());
        // A disabled button is not remembered as pressed, so the move and release that follow do
        // nothing.
        pressed_ = b && b->enabled_ ? b : nullptr;
        over_ = pressed_ != nullptr;
        if (pressed_) update();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (!pressed_) return;
        // Sliding off the held button raises it and sliding back sinks it again; a repaint is
        // requested only when that state flips.
        const bool over = buttonAt(e->position().toPoint()) == pressed_;
        if (over != over_) {
            over_ = over;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !pressed_) return;
        Button* b = pressed_;
        // Cleared before the click handler runs, so a handler that removes the button leaves no
        // stale pointer in the view.
        pressed_ = nullptr;
        update();
        // A click needs the release to land on the button that was pressed. The enabled state is
        // tested again because it can change while the button is held.
        if (buttonAt(e->position().toPoint()) == b && b->enabled_) bar_.clicked(*b);
    }

    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            Button* b = buttonAt(help->pos());
            if (b && ShowPieceTip(*this, *help, b->toolTip_)) return true;
        }
        return QWidget::event(e);
    }

  private:
    Toolbar& bar_;
    Button* pressed_ = nullptr;
    bool over_ = false;
};

// ------------------------------------------------------------------ Button

void Button::SetKey(std::string key) {
    if (bar_)
        bar_->buttons_.SetKeyOf(*this, std::move(key));
    else
        key_ = std::move(key);
}

void Button::SetStyle(int style) {
    if (!validStyle(style)) RaiseError(vbErrInvalidProperty);
    style_ = style;
    if (bar_) bar_->relayout();
}

void Button::SetImage(int image) {
    if (image < 0) RaiseError(vbErrInvalidProperty);
    // Without a bar or an image list there is no count to test against, so any number from 0 up is
    // stored, and painting skips it while it does not fit.
    if (image > 0 && bar_ && bar_->images_ && image > bar_->images_->ListImages().Count())
        RaiseError(ccErrIndexOutOfBounds, "Index out of bounds");
    image_ = image;
    if (bar_ && bar_->Widget()) bar_->Widget()->update();
}

void Button::SetImage(const std::string& key) {
    if (!bar_ || !bar_->images_) RaiseError(ccErrElementNotFound, "Element not found");
    SetImage(bar_->images_->ListImages(key).Index());
}

void Button::SetValue(int value) {
    if (value != tbrUnpressed && value != tbrPressed) RaiseError(vbErrInvalidProperty);
    // Pressing a group button has to release its neighbours, so the bar does it. Unpressing takes
    // the plain path below, which means a group can end up with no button pressed.
    if (value == tbrPressed && style_ == tbrButtonGroup && bar_) {
        bar_->pressGroupMember(*this);
        return;
    }
    value_ = value;
    if (bar_ && bar_->Widget()) bar_->Widget()->update();
}

void Button::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    if (bar_) bar_->relayout();
}

void Button::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (bar_ && bar_->Widget()) bar_->Widget()->update();
}

// Measured from the bar's own corner; the bar's position in its container is not added.
float Button::Left() const {
    return bar_ ? ScaleXOf(*bar_, place_.x) : 0.0f;
}
float Button::Top() const {
    return bar_ ? ScaleYOf(*bar_, place_.y) : 0.0f;
}
float Button::Width() const {
    if (!bar_) return separatorWidth_;
    // A separator that is not shown has no usable place, so it reports the width it was given, or
    // the standard one if that is 0.
    if (style_ == tbrSeparator && !place_.shown)
        return separatorWidth_ > 0 ? separatorWidth_ : ScaleXOf(*bar_, kToolSeparatorWidth);
    return ScaleXOf(*bar_, place_.shown ? place_.width : kToolButtonWidth);
}
float Button::Height() const {
    return bar_ ? ScaleYOf(*bar_, kToolButtonHeight) : 0.0f;
}

void Button::SetWidth(float width) {
    if (width < 0) RaiseError(vbErrInvalidProperty);
    if (style_ != tbrSeparator) return;  // buttons keep the standard size
    separatorWidth_ = width;
    if (bar_) bar_->relayout();
}

// ----------------------------------------------------------------- Buttons

Button& Buttons::Add(std::optional<int> index, std::string key, std::string caption, int style,
                     int image) {
    (void)caption;  // the bar shows images only
    if (!validStyle(style)) RaiseError(vbErrInvalidProperty);
    const std::size_t place = placeFor(index, key);
    auto b = std::make_unique<Button>();
    b->bar_ = bar_;
    b->key_ = std::move(key);
    b->style_ = style;
    // Unlike SetImage, this turns a negative number into 0 and does not test the upper bound.
    b->image_ = image < 0 ? 0 : image;
    Button& ref = insertAt(place, std::move(b));
    // The row is refilled with the whole collection in its own order, so adding a button discards
    // a layout set by RestoreLayout.
    if (bar_) bar_->resetRow();
    return ref;
}

void Buttons::Remove(int index) {
    Button& b = Item(index);
    if (bar_) {
        if (auto* view = dynamic_cast<ToolbarView*>(bar_->Widget())) view->forget(&b);
    }
    // The button lives until the method returns, so resetRow can drop the row's pointer to it
    // while it is still valid.
    std::unique_ptr<Button> gone = takeAt(static_cast<std::size_t>(index - 1));
    if (bar_) bar_->resetRow();
}

void Buttons::Remove(const std::string& key) {
    Remove(Item(key).Index());
}

// Goes through Remove from the back, so that the view forgets each button before it is destroyed.
void Buttons::Clear() {
    while (Count() > 0) Remove(Count());
}

// ----------------------------------------------------------------- Toolbar

Toolbar::Toolbar(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    // New buttons get their bar pointer from here, so it is set before the first Add.
    buttons_.bar_ = this;
    if (!RegisterCommonClass(kToolbarClass)) RaiseError(7);
    auto* view = new ToolbarView(*this, ParentWidget());
    HWND hwnd = AttachWidget(view, kToolbarClass, ControlId());
    if (!hwnd) {
        // The widget was not attached to a window, so the constructor still has to delete it.
        delete view;
        RaiseError(7);
    }
    AttachWindow(hwnd);
    relayout();
}

Toolbar::~Toolbar() = default;

void Toolbar::SetImageList(class ImageList* images) {
    images_ = images;
    if (Widget()) Widget()->update();
}

void Toolbar::SetWrappable(bool wrap) {
    wrappable_ = wrap;
    relayout();
}

int Toolbar::widthPixels() const {
    return std::max(0, PixelsXOf(*this, Width()));
}

// Places the buttons of row_ and fits the bar's height to them. Resizing the window can bring a
// WM_SIZE, which calls this again through OnMessage; inLayout_ makes that inner call return at
// once.
void Toolbar::relayout() {
    if (inLayout_) return;
    inLayout_ = true;
    std::vector<ToolItem> items;
    items.reserve(row_.size());
    for (Button* b : row_) {
        ToolItem item;
        item.separator = b->style_ == tbrSeparator;
        // Here 0 stands for no width set. A width that was set becomes at least one pixel, so a
        // tiny one does not round down to that meaning.
        item.separatorWidth =
            b->separatorWidth_ > 0 ? std::max(1, PixelsXOf(*this, b->separatorWidth_)) : 0;
        item.visible = b->visible_;
        items.push_back(item);
    }
    const ToolFlow flow = flowToolbar(items, widthPixels(), wrappable_);
    // The whole collection is reset, not just the row, so a button left out by RestoreLayout keeps
    // no old place.
    for (const auto& b : buttons_) {
        b->place_ = {};
        b->placed_ = false;
    }
    for (std::size_t i = 0; i < row_.size(); ++i) {
        row_[i]->placed_ = true;
        row_[i]->place_ = flow.places[i];
    }
    const int height = PixelsYOf(*this, Height());
    // The window is touched only when the flow needs another height, for example after buttons
    // wrap onto a further line.
    if (height != flow.height) {
        KeepGeometry(Left(), Top(), Width(), ScaleYOf(*this, flow.height));
        ResizeWindow(*this, widthPixels(), flow.height);
    }
    inLayout_ = false;
    if (QWidget* w = Widget()) w->update();
}

void Toolbar::resetRow() {
    row_.clear();
    for (const auto& b : buttons_) row_.push_back(b.get());
    relayout();
}

void Toolbar::pressGroupMember(Button& button) {
    // A group is a run of group buttons next to each other in the collection.
    const std::size_t at = static_cast<std::size_t>(button.Index() - 1);
    // Both ends start at the button and move outwards. Item counts from 1, so Item(first) is the
    // left neighbour. With styles default, group, group, separator, group, pressing the third
    // gives at 2, first 1 and last 2, and the fifth is left alone.
    std::size_t first = at, last = at;
    while (first > 0 && buttons_.Item(int(first)).style_ == tbrButtonGroup) --first;
    while (last + 1 < std::size_t(buttons_.Count()) &&
           buttons_.Item(int(last + 2)).style_ == tbrButtonGroup)
        ++last;
    for (std::size_t i = first; i <= last; ++i) {
        Button& b = buttons_.Item(int(i + 1));
        if (b.style_ == tbrButtonGroup) b.value_ = tbrUnpressed;
    }
    button.value_ = tbrPressed;
    if (QWidget* w = Widget()) w->update();
}

// The group is updated first, so the handler sees the button already pressed. Buttons of other
// styles keep their value.
void Toolbar::clicked(Button& button) {
    if (button.style_ == tbrButtonGroup) pressGroupMember(button);
    ButtonClick(Index(), button);
}

// Replaces the row with the stored one. If the data cannot be read, it returns before row_ is
// cleared, so the current row stays. Places in the data count from 0, hence the + 1, and buttons
// not named there stay in the collection without being shown.
bool Toolbar::RestoreLayout(std::span<const std::uint8_t> value) {
    const auto count = static_cast<std::size_t>(buttons_.Count());
    // A plain array, because vector<bool> packs its elements and offers no pointer to bool.
    std::unique_ptr<bool[]> separators(new bool[count + 1]);
    for (std::size_t i = 0; i < count; ++i)
        separators[i] = buttons_.Item(int(i + 1)).style_ == tbrSeparator;
    const auto shown = readToolbarLayout(value, {separators.get(), count});
    if (!shown) return false;
    row_.clear();
    for (int place : *shown) row_.push_back(&buttons_.Item(place + 1));
    relayout();
    return true;
}

bool Toolbar::RestoreToolbar(const std::string& hive, const std::string& key,
                             const std::string& valueName) {
    std::int32_t root = 0;
    const char* end = hive.data() + hive.size();
    auto [ptr, ec] = std::from_chars(hive.data(), end, root);
    // The whole text must be one decimal number that fits a signed 32-bit integer. Predefined keys
    // therefore come as negative numbers: -2147483647 becomes 0x80000001, which is
    // HKEY_CURRENT_USER.
    if (ec != std::errc{} || ptr != end || hive.empty()) return false;
    HKEY opened{};
    if (RegOpenKeyExA(HKEY(static_cast<std::uint32_t>(root)), key.c_str(), 0, KEY_QUERY_VALUE,
                      &opened) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for type and size, the second fetches the bytes. The type is
    // tested both times since the value can change in between, and one that has grown fails the
    // second query.
    bool ok = RegQueryValueExA(opened, valueName.c_str(), nullptr, &type, nullptr, &size) ==
                  ERROR_SUCCESS &&
              type == REG_BINARY;
    std::vector<std::uint8_t> data(ok ? size : 0);
    if (ok && size > 0)
        ok = RegQueryValueExA(opened, valueName.c_str(), nullptr, &type, data.data(), &size) ==
                 ERROR_SUCCESS &&
             type == REG_BINARY;
    // Closed before the result is tested, so that success and failure both release the key.
    RegCloseKey(opened);
    if (!ok) return false;
    // The value may have shrunk between the queries, so only the bytes really read are passed on.
    data.resize(size);
    return RestoreLayout(data);
}

bool Toolbar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const bool taken = Control::OnMessage(message, wParam, lParam, result);
    // A new width can change where buttons wrap. The base class's answer is still what gets
    // returned.
    if (message == WM_SIZE) relayout();
    return taken;
}

void Toolbar::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    const auto* other = dynamic_cast<const Toolbar*>(&from);
    if (!other) return;
    buttons_.Clear();
    for (const auto& b : other->buttons_) {
        // Add has already laid the button out with default settings. The fields below are written
        // without their setters, so the relayout at the end is what applies the visibility and
        // separator widths. Writing value_ directly also leaves the group neighbours as they are.
        Button& copy = buttons_.Add({}, b->key_, {}, b->style_, b->image_);
        copy.value_ = b->value_;
        copy.visible_ = b->visible_;
        copy.enabled_ = b->enabled_;
        copy.separatorWidth_ = b->separatorWidth_;
        copy.toolTip_ = b->toolTip_;
        copy.description_ = b->description_;
        copy.tag_ = b->tag_;
    }
    images_ = other->images_;
    wrappable_ = other->wrappable_;
    ButtonClick = other->ButtonClick.handler();
    relayout();
}

}  // namespace win::forms
