// TabStrip: keyed tabs in rows (or one scrolled row) over a page area whose
// rectangle the strip reports as its client area.
#include <forms/comctl.h>
#include <win/attach.h>

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWidget>
#include <algorithm>

#include "comctl_internal.h"

namespace win::forms {

namespace {
// Shows captioned tabs above a page frame and tracks which one is selected. Places are not stored:
// painting, hit tests, scrolling and the position getters ask the strip for a fresh layout, which
// measures the captions and hands the widths to layoutTabs. Mouse presses end in scroll or select,
// while caption changes, additions and removals end in changed, which clamps the scroll position
// and repaints. The strip holds a plain pointer to the selected tab, so it must be moved or
// cleared when that tab leaves the collection.
constexpr char kTabStripClass[] = "QvTabStrip";
}  // namespace

class TabStripView : public QWidget {
  public:
    TabStripView(TabStrip& strip, QWidget* parent) : QWidget(parent), strip_(strip) {
        // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Returns the tab under a point, or null. In a scrolled row, points from the arrows rightwards
    // hit no tab, even where a cut-off tab runs beneath them. Places count from 0 but items from
    // 1.
    Tab* tabAt(const TabRows& rows, const QPoint& pos) const {
        if (rows.arrows && pos.x() >= arrowsLeft()) return nullptr;
        for (std::size_t i = 0; i < rows.tabs.size(); ++i) {
            const TabPlace& t = rows.tabs[i];
            if (t.shown && QRect(t.x, t.y, t.width, t.height).contains(pos))
                return &strip_.tabs_.Item(int(i + 1));
        }
        return nullptr;
    }

    // Follows the same sum as the end of the scrolled row in layoutTabs, so the two must change
    // together.
    int arrowsLeft() const { return width() - kTabMargin - 2 * kTabArrowSize; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kFace);
        const TabRows rows = strip_.layout();
        // The page's frame overlaps the bottom line of the last row.
        const int pageTop = rows.rows * kTabRowHeight - 1;
        p.save();
        // Keeps a partly visible tab from being painted into the arrow area. The clip is undone
        // before the page frame, which spans the full width.
        if (rows.arrows) p.setClipRect(QRect(0, 0, arrowsLeft(), pageTop + 1));
        const TabPlace* opening = nullptr;
        for (std::size_t i = 0; i < rows.tabs.size(); ++i) {
            const TabPlace& t = rows.tabs[i];
            if (!t.shown) continue;
            const Tab& tab = strip_.tabs_.Item(int(i + 1));
            const QRect r(t.x, t.y, t.width, t.height);
            p.fillRect(r, kFace);
            DrawEdge3D(p, r, true);
            const bool selected = &tab == strip_.selected_;
            // Only the last row touches the page, so a selected tab in an upper row gets no
            // opening in the frame.
            if (selected && t.row == rows.rows - 1) opening = &t;
            QFont captionFont = font();
            captionFont.setBold(selected);
            p.setFont(captionFont);
            p.setPen(Qt::black);
            p.drawText(r, int(Qt::AlignCenter | Qt::TextSingleLine), TextOf(tab.Caption()));
        }
        p.restore();
        DrawEdge3D(p, QRect(0, pageTop, width(), height() - pageTop), true);
        if (opening) {
            // The selected tab of the last row opens onto the page.
            p.setPen(kFace);
            p.drawLine(opening->x + 1, pageTop, opening->x + opening->width - 2, pageTop);
        }
        if (rows.arrows) {
            for (int side = 0; side < 2; ++side) {
                const QRect a(arrowsLeft() + side * kTabArrowSize, 2, kTabArrowSize, kTabArrowSize);
                p.fillRect(a, kFace);
                DrawEdge3D(p, a, true);
                const QPoint c = a.center();
                QPolygon glyph;
                if (side == 0)
                    glyph << QPoint(c.x() - 2, c.y()) << QPoint(c.x() + 1, c.y() - 3)
                          << QPoint(c.x() + 1, c.y() + 3);
                else
                    glyph << QPoint(c.x() + 2, c.y()) << QPoint(c.x() - 1, c.y() - 3)
                          << QPoint(c.x() - 1, c.y() + 3);
                p.setPen(Qt::black);
                p.setBrush(Qt::black);
                p.drawPolygon(glyph);
                p.setBrush(Qt::NoBrush);
            }
        }
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPoint pos = e->position().toPoint();
        const TabRows rows = strip_.layout();
        if (rows.arrows && pos.x() >= arrowsLeft() && pos.y() < kTabRowHeight) {
            // Whatever lies right of the first arrow scrolls forward, the margin at the edge
            // included.
            strip_.scroll(pos.x() < arrowsLeft() + kTabArrowSize ? -1 : 1);
            return;
        }
        if (Tab* tab = tabAt(rows, pos)) strip_.select(tab, true);
    }

    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            Tab* tab = tabAt(strip_.layout(), help->pos());
            if (tab && ShowPieceTip(*this, *help, tab->ToolTipText())) return true;
        }
        return QWidget::event(e);
    }

  private:
    TabStrip& strip_;
};

// --------------------------------------------------------------------- Tab

void Tab::SetKey(std::string key) {
    if (strip_)
        strip_->tabs_.SetKeyOf(*this, std::move(key));
    else
        key_ = std::move(key);
}

void Tab::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    if (strip_) strip_->changed();
}

bool Tab::Selected() const noexcept {
    return strip_ && strip_->selected_ == this;
}

// Selecting goes through the strip and raises Click, as a mouse press does. Deselecting raises no
// event, and does nothing unless this tab is the selected one.
void Tab::SetSelected(bool selected) {
    if (!strip_) return;
    if (selected)
        strip_->select(this, true);
    else if (strip_->selected_ == this)
        strip_->select(nullptr, false);
}

namespace {
// Index counts from 1. An index of 0 wraps to a huge unsigned value, so it fails the range test
// like one past the end and gives a default place.
TabPlace placeOf(const TabRows& rows, const Tab& tab) {
    const auto i = static_cast<std::size_t>(tab.Index() - 1);
    return i < rows.tabs.size() ? rows.tabs[i] : TabPlace{};
}
}  // namespace

// The strip's own position is added, so the result is in the same coordinates as the strip's Left.
// A tab scrolled off to the left has only a default place to report.
float Tab::Left() const {
    if (!strip_) return 0;
    return strip_->Left() + ScaleXOf(*strip_, placeOf(strip_->layout(), *this).x);
}
float Tab::Top() const {
    if (!strip_) return 0;
    return strip_->Top() + ScaleYOf(*strip_, placeOf(strip_->layout(), *this).y);
}
float Tab::Width() const {
    if (!strip_) return 0;
    return ScaleXOf(*strip_, placeOf(strip_->layout(), *this).width);
}
float Tab::Height() const {
    if (!strip_) return 0;
    return ScaleYOf(*strip_, placeOf(strip_->layout(), *this).height);
}

// -------------------------------------------------------------------- Tabs

Tab& Tabs::Add(std::optional<int> index, std::string key, std::string caption) {
    // placeFor reads the key, so it has to run before the key is moved into the tab.
    const std::size_t place = placeFor(index, key);
    auto tab = std::make_unique<Tab>();
    tab->strip_ = strip_;
    tab->key_ = std::move(key);
    tab->caption_ = std::move(caption);
    Tab& ref = insertAt(place, std::move(tab));
    if (strip_) {
        // When nothing is selected, the new tab becomes the selection without raising Click.
        if (!strip_->selected_) strip_->selected_ = &ref;
        strip_->changed();
    }
    return ref;
}

void Tabs::Remove(int index) {
    Tab& tab = Item(index);
    const bool wasSelected = strip_ && strip_->selected_ == &tab;
    // Holding the tab here keeps it alive until the method returns, so the selected pointer is
    // replaced while its target still exists.
    std::unique_ptr<Tab> gone = takeAt(static_cast<std::size_t>(index - 1));
    if (!strip_) return;
    // Selects the tab that moved into the gap, or the new last one: removing 1 of 3 selects the
    // new 1, and removing 3 of 3 selects 2. No Click is raised.
    if (wasSelected) strip_->selected_ = Count() == 0 ? nullptr : &Item(std::min(index, Count()));
    strip_->changed();
}

void Tabs::Remove(const std::string& key) {
    Remove(Item(key).Index());
}

void Tabs::Clear() {
    items_.clear();
    if (strip_) {
        // The tab it pointed to has just been destroyed, so it is reset before the repaint is
        // requested.
        strip_->selected_ = nullptr;
        strip_->changed();
    }
}

// ---------------------------------------------------------------- TabStrip

TabStrip::TabStrip(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    // Add copies this pointer into new tabs, so it must be set before the first one is added.
    tabs_.strip_ = this;
    if (!RegisterCommonClass(kTabStripClass)) RaiseError(7);
    auto* view = new TabStripView(*this, ParentWidget());
    HWND hwnd = AttachWidget(view, kTabStripClass, ControlId());
    if (!hwnd) {
        // No window has taken the widget over, so it is deleted before the error leaves the
        // constructor.
        delete view;
        RaiseError(7);
    }
    AttachWindow(hwnd);
}

Tab& TabStrip::SelectedItem() const {
    if (!selected_) RaiseError(vbErrObjectNotSet);
    return *selected_;
}

void TabStrip::SetMultiRow(bool multiRow) {
    multiRow_ = multiRow;
    changed();
}

int TabStrip::widthPixels() const {
    return std::max(0, PixelsXOf(*this, Width()));
}

int TabStrip::heightPixels() const {
    return std::max(0, PixelsYOf(*this, Height()));
}

// Measures with the view's font, or with Qt's default font while there is no widget. A short
// caption still gets the minimum width.
int TabStrip::tabWidth(const Tab& tab) const {
    const QWidget* w = Widget();
    const QFontMetrics metrics = w ? w->fontMetrics() : QFontMetrics(QFont());
    return std::max(kTabMinWidth,
                    metrics.horizontalAdvance(TextOf(tab.Caption())) + 2 * kTabPadding);
}

TabRows TabStrip::layout() const {
    std::vector<int> widths;
    widths.reserve(std::size_t(tabs_.Count()));
    for (const auto& tab : tabs_) widths.push_back(tabWidth(*tab));
    return layoutTabs(widths, widthPixels(), multiRow_, firstShown_);
}

int TabStrip::Rows() const {
    return layout().rows;
}

float TabStrip::ClientLeft() const {
    return Left() + ScaleXOf(*this, kTabMargin);
}

// The page begins below the last row, so it moves down when tabs wrap into more rows.
float TabStrip::ClientTop() const {
    return Top() + ScaleYOf(*this, Rows() * kTabRowHeight);
}

float TabStrip::ClientWidth() const {
    return std::max(0.0f, Width() - ScaleXOf(*this, 2 * kTabMargin));
}

// One margin is taken off at the bottom, whereas the width loses one on both sides. A strip too
// small for its rows gives 0, not a negative height.
float TabStrip::ClientHeight() const {
    return std::max(0.0f, Height() - ScaleYOf(*this, Rows() * kTabRowHeight + kTabMargin));
}

void TabStrip::changed() {
    // Removing tabs can leave the scroll position past the last one. The inner max keeps the upper
    // bound at 0 for an empty strip, since clamp needs a range that is not reversed.
    firstShown_ = std::clamp(firstShown_, 0, std::max(0, tabs_.Count() - 1));
    if (QWidget* w = Widget()) w->update();
}

void TabStrip::scroll(int step) {
    const TabRows rows = layout();
    if (!rows.arrows) return;
    // Scrolling right stops once the last tab is whole.
    if (step > 0 && !rows.tabs.empty()) {
        const TabPlace& last = rows.tabs.back();
        if (last.shown && last.x + last.width <= widthPixels() - kTabMargin - 2 * kTabArrowSize)
            return;
    }
    firstShown_ = std::clamp(firstShown_ + step, 0, std::max(0, tabs_.Count() - 1));
    changed();
}

// A null tab clears the selection and skips both scrolling and Click. Click comes last, when the
// selection and scroll position are settled, and is raised even if the tab was selected already.
void TabStrip::select(Tab* tab, bool raise) {
    selected_ = tab;
    if (tab && !multiRow_) {
        // Scroll a selected tab into the row.
        const int i = tab->Index() - 1;
        if (i < firstShown_) firstShown_ = i;
        // Drops tabs from the left one at a time until the right edge of tab i clears the arrows,
        // with a new layout for each step. A tab wider than that room ends the loop by becoming
        // the first one shown.
        while (firstShown_ < i) {
            const TabRows rows = layout();
            const TabPlace& t = rows.tabs[std::size_t(i)];
            if (!rows.arrows || t.x + t.width <= widthPixels() - kTabMargin - 2 * kTabArrowSize)
                break;
            ++firstShown_;
        }
    }
    changed();
    if (raise && tab) Click(Index());
}

void TabStrip::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    const auto* other = dynamic_cast<const TabStrip*>(&from);
    if (!other) return;
    tabs_.Clear();
    for (const auto& t : other->tabs_) {
        Tab& copy = tabs_.Add({}, t->Key(), t->Caption());
        copy.SetTag(t->Tag());
        copy.SetToolTipText(t->ToolTipText());
        // Add has already selected the first copy, so this moves the selection to match the
        // source. Setting the pointer directly avoids a Click.
        if (t->Selected()) selected_ = &copy;
    }
    multiRow_ = other->multiRow_;
    Click = other->Click.handler();
    changed();
}

}  // namespace win::forms
