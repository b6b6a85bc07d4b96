// StatusBar: keyed panels in a row at the bottom of the container; a left
// press on a panel raises PanelClick before the mouse events.
#include <forms/comctl.h>
#include <forms/form.h>
#include <win/attach.h>
#include <win/geometry.h>
#include <win/message.h>
#include <win/subclass.h>

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "comctl_internal.h"

namespace win::forms {

namespace {
// Lays out a row of panels, paints them in a Qt view and keeps the bar on an edge of its
// container. Adding, removing or restyling a panel ends in relayout(), which writes each panel's
// x_ and w_ in pixels; painting and panelAt() read those numbers. align() moves the bar when it or
// its container is sized, then lays the panels out again. A panel reaches its bar through bar_,
// and its setters also work while that is null.
constexpr char kStatusBarClass[] = "QvStatusBar";
// Room between panels, around a panel's text, and the bar's height.
constexpr int kPanelGap = 2;
constexpr int kPanelPadding = 4;
constexpr int kStatusBarHeight = 22;
}  // namespace

// Reads the panels through bar_ whenever it paints or gets a mouse event and keeps no copy, so a
// repaint is enough to show a change.
class StatusBarView : public QWidget {
  public:
    StatusBarView(StatusBar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kFace);
        for (const auto& panel : bar_.panels_) {
            if (!panel->visible_ || panel->w_ <= 0) continue;
            // The gap is left at the top only: in a bar 22 pixels high a panel covers rows 2 to
            // 21.
            const QRect r(panel->x_, kPanelGap, panel->w_, height() - kPanelGap);
            if (panel->bevel_ != sbrNoBevel) DrawEdge3D(p, r, panel->bevel_ == sbrRaised);
            p.save();
            // Clipping one pixel inside the panel keeps long text or a large picture off the bevel
            // and the next panel. The restore() below lifts the clip again.
            p.setClipRect(r.adjusted(1, 1, -1, -1));
            int textLeft = r.left() + kPanelPadding;
            const QImage& picture = panel->picture_.Image();
            if (!picture.isNull()) {
                p.drawImage(textLeft, r.top() + (r.height() - picture.height()) / 2, picture);
                textLeft += picture.width() + kPanelPadding;
            }
            // QRect::right() is the last column inside, hence the + 1. A panel at 0 with width 100
            // and no picture has text from 4 with width 92, which leaves 4 pixels on each side.
            const QRect textRect(textLeft, r.top(), r.right() - kPanelPadding - textLeft + 1,
                                 r.height());
            const Qt::Alignment h = panel->alignment_ == sbrCenter  ? Qt::AlignHCenter
                                    : panel->alignment_ == sbrRight ? Qt::AlignRight
                                                                    : Qt::AlignLeft;
            p.setPen(panel->enabled_ ? QColor(Qt::black) : kShadow);
            p.drawText(textRect, int(h | Qt::AlignVCenter | Qt::TextSingleLine),
                       TextOf(panel->text_));
            p.restore();
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // A press in the gap between panels finds no panel, and one on a disabled panel raises
        // nothing.
        if (Panel* panel = bar_.panelAt(e->position().toPoint().x()))
            if (panel->enabled_) bar_.PanelClick(bar_.Index(), *panel);
    }

    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            Panel* panel = bar_.panelAt(help->pos().x());
            if (panel && ShowPieceTip(*this, *help, panel->toolTip_)) return true;
        }
        return QWidget::event(e);
    }

  private:
    StatusBar& bar_;
};

// Keeps an aligned bar at its place when its container is sized.
struct StatusBarRouting {
    static LRESULT containerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR ref) {
        // The container handles the message first, so align() measures it after its own resize
        // work. ref is the StatusBar that was passed to SetWindowSubclass.
        const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        if (message == WM_SIZE) reinterpret_cast<StatusBar*>(ref)->align();
        return result;
    }
};

// ------------------------------------------------------------------- Panel

void Panel::SetKey(std::string key) {
    // Inside a bar the key is changed through the collection that holds the other panels; a loose
    // panel just stores it.
    if (bar_)
        bar_->panels_.SetKeyOf(*this, std::move(key));
    else
        key_ = std::move(key);
}

void Panel::SetText(std::string text) {
    text_ = std::move(text);
    if (bar_) bar_->relayout();
}

float Panel::Left() const {
    return bar_ ? ScaleXOf(*bar_, x_) : 0.0f;
}

float Panel::Width() const {
    // relayout() gives a hidden panel a w_ of 0, so hidden, fixed and loose panels report the
    // width asked for. A visible spring or contents panel reports its laid-out pixels, converted
    // back to scale units.
    if (!bar_ || autoSize_ == sbrNoAutoSize || !visible_) return std::max(width_, minWidth_);
    return ScaleXOf(*bar_, w_);
}

void Panel::SetWidth(float width) {
    if (width < 0) RaiseError(vbErrInvalidProperty);
    width_ = width;
    // The minimum gives way to an explicit width, or it would hold the panel wide: with a minimum
    // of 50, SetWidth(30) makes both 30.
    if (minWidth_ > width_) minWidth_ = width_;
    if (bar_) bar_->relayout();
}

void Panel::SetMinWidth(float width) {
    if (width < 0) RaiseError(vbErrInvalidProperty);
    minWidth_ = width;
    if (bar_) bar_->relayout();
}

void Panel::SetAutoSize(int mode) {
    if (mode < sbrNoAutoSize || mode > sbrContents) RaiseError(vbErrInvalidProperty);
    autoSize_ = mode;
    if (bar_) bar_->relayout();
}

void Panel::SetBevel(int bevel) {
    if (bevel < sbrNoBevel || bevel > sbrRaised) RaiseError(vbErrInvalidProperty);
    bevel_ = bevel;
    if (bar_) bar_->relayout();
}

void Panel::SetAlignment(int alignment) {
    if (alignment < sbrLeft || alignment > sbrRight) RaiseError(vbErrInvalidProperty);
    alignment_ = alignment;
    if (bar_) bar_->relayout();
}

void Panel::SetPicture(class Picture picture) {
    picture_ = std::move(picture);
    if (bar_) bar_->relayout();
}

void Panel::SetVisible(bool visible) {
    visible_ = visible;
    if (bar_) bar_->relayout();
}

void Panel::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (bar_) bar_->relayout();
}

// ------------------------------------------------------------------ Panels

Panel& Panels::Add(std::optional<int> index, std::string key, std::string text, int style,
                   Picture picture) {
    if (style != sbrText) RaiseError(vbErrInvalidProperty);
    // Must come before the key is moved into the panel, because placeFor() is given the key too.
    const std::size_t place = placeFor(index, key);
    auto panel = std::make_unique<Panel>();
    // The fields are set directly instead of through the setters, so the bar is laid out once,
    // after the panel is in the list.
    panel->bar_ = bar_;
    panel->key_ = std::move(key);
    panel->text_ = std::move(text);
    panel->picture_ = std::move(picture);
    Panel& ref = insertAt(place, std::move(panel));
    if (bar_) bar_->relayout();
    return ref;
}

void Panels::Remove(int index) {
    // Called for its check of the index, not for its result, before index - 1 is used as a
    // position. Callers count panels from 1 and the storage counts from 0.
    Item(index);
    takeAt(static_cast<std::size_t>(index - 1));
    if (bar_) bar_->relayout();
}

void Panels::Remove(const std::string& key) {
    Remove(Item(key).Index());
}

void Panels::Clear() {
    items_.clear();
    if (bar_) bar_->relayout();
}

// --------------------------------------------------------------- StatusBar

StatusBar::StatusBar(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    panels_.bar_ = this;
    if (!RegisterCommonClass(kStatusBarClass)) RaiseError(7);
    auto* view = new StatusBarView(*this, ParentWidget());
    HWND hwnd = AttachWidget(view, kStatusBarClass, ControlId());
    if (!hwnd) {
        delete view;
        RaiseError(7);
    }
    KeepGeometry(Left(), Top(), Width(), ScaleYOf(*this, kStatusBarHeight));
    AttachWindow(hwnd);
    watched_ = ParentWindow();
    // The bar's own address is the subclass id, so several bars can watch one container, and also
    // the reference data that containerProc() casts back.
    if (watched_)
        SetWindowSubclass(watched_, StatusBarRouting::containerProc,
                          reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    align();
}

StatusBar::~StatusBar() {
    // The same procedure and id find the entry again. Left in place, it would call align() on a
    // destroyed bar at the container's next resize.
    if (watched_)
        RemoveWindowSubclass(watched_, StatusBarRouting::containerProc,
                             reinterpret_cast<UINT_PTR>(this));
}

void StatusBar::SetAlign(int align) {
    if (align < vbAlignNone || align > vbAlignBottom) RaiseError(vbErrInvalidProperty);
    align_ = align;
    // The parameter hides the method of the same name, so this-> is needed.
    this->align();
}

void StatusBar::align() {
    if (align_ == vbAlignNone || !watched_) {
        relayout();
        return;
    }
    RECT client{};
    GetClientRect(watched_, &client);
    const int h = PixelsYOf(*this, Height());
    // In a client area 300 pixels high, a bottom bar of 22 pixels starts at 278; a top bar starts
    // at 0.
    const int top = align_ == vbAlignBottom ? client.bottom - h : 0;
    // Move() can bring WM_SIZE back into OnMessage(). While the flag is set that message only lays
    // out the panels, which stops align() from calling itself.
    aligning_ = true;
    Move(ScaleXOf(*this, 0), ScaleYOf(*this, top), ScaleXOf(*this, client.right), Height());
    aligning_ = false;
    relayout();
}

void StatusBar::Refresh() {
    relayout();
    Control::Refresh();
}

int StatusBar::widthPixels() const {
    return std::max(0, PixelsXOf(*this, Width()));
}

void StatusBar::relayout() {
    const QWidget* w = Widget();
    const QFontMetrics metrics = w ? w->fontMetrics() : QFontMetrics(QFont());
    // The first loop gives each visible panel its base width and counts the springs, the second
    // shares out the space left over, and the third places the panels from left to right.
    std::vector<Panel*> shown;
    int used = 0;
    int springs = 0;
    for (const auto& panel : panels_) {
        Panel& p = *panel;
        // Cleared before the visibility test, so a hidden panel keeps no old place or width.
        p.x_ = p.w_ = 0;
        if (!p.visible_) continue;
        const int minimum = std::max(0, PixelsXOf(*this, p.minWidth_));
        switch (p.autoSize_) {
            case sbrContents: {
                int content = metrics.horizontalAdvance(TextOf(p.text_)) + 2 * kPanelPadding;
                if (!p.picture_.Image().isNull())
                    content += p.picture_.Image().width() + kPanelPadding;
                p.w_ = std::max(content, minimum);
                break;
            }
            case sbrSpring:
                // A spring starts at its minimum width and grows only from the spare space below.
                p.w_ = minimum;
                ++springs;
                break;
            default:
                p.w_ = std::max(PixelsXOf(*this, p.width_), minimum);
                break;
        }
        // A gap is counted before each panel except the first, so the total has no gap after the
        // last one.
        used += p.w_ + (shown.empty() ? 0 : kPanelGap);
        shown.push_back(&p);
    }
    // When the panels need more than the bar has, spare is 0: the springs stay at their minimum
    // and the row runs past the right edge.
    int spare = std::max(0, widthPixels() - used);
    for (Panel* p : shown) {
        if (p->autoSize_ != sbrSpring || springs == 0) continue;
        // Dividing what is left by the springs that are left hands out the rounding remainder too:
        // 100 spare pixels over three springs give 33, 33 and 34.
        const int share = spare / springs;
        p->w_ += share;
        spare -= share;
        --springs;
    }
    int x = 0;
    for (Panel* p : shown) {
        p->x_ = x;
        x += p->w_ + kPanelGap;
    }
    if (QWidget* view = Widget()) view->update();
}

Panel* StatusBar::panelAt(int x) const {
    // The right bound is excluded, so a point in the gap after a panel matches nothing and the
    // function returns null.
    for (const auto& panel : panels_)
        if (panel->visible_ && x >= panel->x_ && x < panel->x_ + panel->w_) return panel.get();
    return nullptr;
}

bool StatusBar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const bool taken = Control::OnMessage(message, wParam, lParam, result);
    if (message == WM_SIZE) {
        // A new height keeps an aligned bar on its edge.
        if (aligning_)
            relayout();
        else
            align();
    }
    return taken;
}

void StatusBar::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    const auto* other = dynamic_cast<const StatusBar*>(&from);
    if (!other) return;
    panels_.items_.clear();
    for (const auto& p : other->panels_) {
        auto copy = std::make_unique<Panel>(*p);
        // The copied panel still points at the source bar, so it is redirected; otherwise its
        // setters would lay out the wrong bar.
        copy->bar_ = this;
        panels_.insertAt(panels_.items_.size(), std::move(copy));
    }
    PanelClick = other->PanelClick.handler();
    align_ = other->align_;
    // Both paths through align() end in relayout(), so the copied panels get their places here.
    align();
}

}  // namespace win::forms
