// LISTBOX: a Qt list widget given a window; owner-drawn fixed lists show
// what their parent draws through WM_DRAWITEM.
#include <win/input.h>
#include <win/metrics.h>
#include <win/update.h>
#include <win/winstate.h>

#include <QListWidget>
#include <QScrollBar>
#include <algorithm>

#include "controlfont.h"
#include "controls_internal.h"
#include "listitems.h"
#include "ownerdraw.h"

namespace win {
namespace user {
namespace {

// Each list box is kept twice: ItemList holds the text and data of the items, and a QListWidget
// holds the rows that Qt shows and selects. listBoxProc takes the window's messages, creates the
// ListBoxData at WM_NCCREATE and hands the LB_ messages to listMessage, which must change both
// copies alike so that row numbers agree. Selection changes made by the user come back through the
// widget's signals and go out as LBN_SELCHANGE, while `quiet` mutes those made by messages. For
// owner-drawn lists each WM_PAINT has the parent draw the visible rows into images that the item
// delegate keeps.
struct ListBoxData : ControlData {
    ItemList list;
    DWORD style = 0;
    int extent = 0;
    bool quiet = false;  // the list's own calls change the selection
};

class ListWidget final : public QListWidget {
  public:
    ListWidget(HWND hwnd, QWidget* parent, DWORD style) : QListWidget(parent), hwnd_(hwnd) {
        // LBS_MULTIPLESEL is tested first, so it wins when both selection styles are set.
        if (style & (LBS_MULTIPLESEL)) {
            setSelectionMode(MultiSelection);
        } else if (style & LBS_EXTENDEDSEL) {
            setSelectionMode(ExtendedSelection);
        } else {
            setSelectionMode(SingleSelection);
        }
        setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
        if (style & WS_BORDER) {
            setFrameStyle(QFrame::Box | QFrame::Plain);
            setLineWidth(1);
        } else {
            setFrameStyle(QFrame::NoFrame);
        }
        setUniformItemSizes(true);
        setTextElideMode(Qt::ElideNone);
        horizontalScrollBar()->setSingleStep(8);
        // `images` stays null for ordinary lists, and the rest of the code uses that as the test
        // for owner drawing.
        if (style & LBS_OWNERDRAWFIXED) {
            images = new ItemImages(this);
            setItemDelegate(images);
        }
        // Both signals redraw, but only the selection signal can notify the parent. A current row
        // that moves without a change of selection sends nothing.
        connect(this, &QListWidget::itemSelectionChanged, this, [this] { changed(true); });
        connect(this, &QListWidget::currentRowChanged, this, [this] { changed(false); });
        // Images exist only for rows that were visible at the last paint, so scrolling has to ask
        // the parent for the newly shown ones.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { redraw(); });
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { redraw(); });
    }
    ItemImages* images = nullptr;
    int extent = 0;

    // The client rectangle of a row (viewport coordinates moved by the
    // viewport's place in the widget).
    QRect clientRect(int row) const {
        QRect r = visualRect(model()->index(row, 0));
        r.setLeft(0);
        r.setWidth(viewport()->width());
        return r.translated(viewport()->mapTo(this, QPoint(0, 0)));
    }
    // Takes widget coordinates, as clientRect gives them, and returns -1 where there is no row,
    // such as below the last one.
    int rowAt(QPoint client) const {
        QModelIndex index = indexAt(viewport()->mapFrom(this, client));
        return index.isValid() ? index.row() : -1;
    }
    // Rows drawn by the parent are drawn again at the next WM_PAINT.
    void redraw() const {
        if (images != nullptr) InvalidateRect(hwnd_, nullptr, FALSE);
    }

  protected:
    void updateGeometries() override {
        // The base class sets a range from the item sizes, so ours has to come after it. An extent
        // of 300 in a viewport of 200 gives 0 to 100; an extent that fits gives 0, and the bar has
        // nothing to scroll.
        QListWidget::updateGeometries();
        // The horizontal range is what LB_SETHORIZONTALEXTENT set.
        horizontalScrollBar()->setRange(0, std::max(0, extent - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }
    // Gaining or losing focus changes ODS_FOCUS of the current row, so the parent has to draw it
    // again.
    void focusInEvent(QFocusEvent* event) override {
        QListWidget::focusInEvent(event);
        redraw();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListWidget::focusOutEvent(event);
        redraw();
    }
    void resizeEvent(QResizeEvent* event) override {
        QListWidget::resizeEvent(event);
        redraw();
    }

  private:
    void changed(bool selection) {
        // Runs before the checks, since quiet changes alter the look of rows too. The parent is
        // told only if the list has LBS_NOTIFY and the change did not come from a message.
        redraw();
        std::shared_ptr<ListBoxData> data = controlAs<ListBoxData>(hwnd_);
        if (!selection || !data || data->quiet || !(data->style & LBS_NOTIFY)) return;
        notifyFromQt(hwnd_, LBN_SELCHANGE);
    }

    HWND hwnd_;
};

bool multiple(const ListBoxData& d) {
    return (d.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Runs the list's own change of the widget without notifications.
template <class F>
void quietly(ListBoxData& d, F&& f) {
    // The old value is put back rather than false, so a nested call does not end the quiet of the
    // outer one.
    const bool was = d.quiet;
    d.quiet = true;
    f();
    d.quiet = was;
}

LRESULT insert(ListBoxData& d, ListWidget& w, int at, LPARAM lParam) {
    ListItem item = d.list.itemOf(lParam);
    // A negative position asks the list for the place. LB_INSERTSTRING with -1 arrives here as the
    // count instead, and so appends even to a sorted list.
    if (at < 0) at = d.list.insertPosition(item.text);
    if (at > d.list.count()) return LB_ERR;
    // The text has to be read before the next line moves the item away. The widget takes ownership
    // of the row when it is inserted.
    auto* row = new QListWidgetItem(qtText(item.text));
    d.list.items.insert(d.list.items.begin() + at, std::move(item));
    quietly(d, [&] { w.insertItem(at, row); });
    w.redraw();
    return at;
}

// Draws the visible rows of an owner-drawn list through the parent.
void drawRows(HWND hwnd, ListBoxData& d, ListWidget& w) {
    if (w.images == nullptr) return;
    // Images are keyed by row number and selection, so old ones would be wrong after an insertion,
    // deletion or scroll. They are dropped and only rows that touch the widget's height are drawn
    // anew.
    w.images->images.clear();
    const int count = w.count();
    for (int row = 0; row < count; ++row) {
        QRect r = w.clientRect(row);
        if (r.bottom() < 0 || r.top() >= w.height()) continue;
        const bool selected = w.item(row)->isSelected();
        UINT state = selected ? ODS_SELECTED : 0;
        if (row == w.currentRow() && w.hasFocus()) state |= ODS_FOCUS;
        if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
        w.images->images[{row, selected}] = drawItemImage(hwnd, ODT_LISTBOX, row, ODA_DRAWENTIRE,
                                                          state, r, d.list.items[size_t(row)].data);
    }
    w.viewport()->update();
}

LRESULT listMessage(HWND hwnd, ListBoxData& d, ListWidget& w, UINT message, WPARAM wParam,
                    LPARAM lParam) {
    // Taken before the message changes anything, so LB_DELETESTRING asks the list again for the
    // count it returns.
    const int count = d.list.count();
    switch (message) {
        case LB_ADDSTRING:
            return insert(d, w, -1, lParam);
        case LB_INSERTSTRING:
            return insert(d, w, int(wParam) == -1 ? count : int(wParam), lParam);
        case LB_DELETESTRING:
            if (!d.list.valid(wParam)) return LB_ERR;
            d.list.items.erase(d.list.items.begin() + ptrdiff_t(wParam));
            // takeItem hands the row to the caller, which must delete it. Removing a selected row
            // changes the selection, hence the quiet.
            quietly(d, [&] { delete w.takeItem(int(wParam)); });
            w.redraw();
            return d.list.count();
        case LB_RESETCONTENT:
            d.list.items.clear();
            quietly(d, [&] { w.clear(); });
            w.redraw();
            return 0;
        case LB_GETCOUNT:
            return count;
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
            return d.list.find(wParam, lParam, message == LB_FINDSTRINGEXACT);
        case LB_GETTEXT:
            return d.list.copyText(wParam, lParam);
        case LB_GETTEXTLEN:
            return d.list.textLength(wParam);
        case LB_GETITEMDATA:
            return d.list.valid(wParam) ? LRESULT(d.list.items[wParam].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!d.list.valid(wParam)) return LB_ERR;
            d.list.items[wParam].data = static_cast<uintptr_t>(lParam);
            // The item's data is passed to the parent with each drawing request, so a new value
            // can change how the row looks.
            w.redraw();
            return 0;
        case LB_SETCURSEL:
            if (multiple(d)) return LB_ERR;
            quietly(d, [&] {
                // Clearing comes first, so an index that is not valid, such as -1, removes the
                // selection and still returns LB_ERR.
                w.clearSelection();
                if (d.list.valid(wParam)) {
                    w.setCurrentRow(int(wParam));
                    w.item(int(wParam))->setSelected(true);
                    w.scrollToItem(w.item(int(wParam)));
                }
            });
            return d.list.valid(wParam) ? LRESULT(wParam) : LB_ERR;
        case LB_GETCURSEL: {
            // With multiple selection the answer is the current row, selected or not, or 0 if
            // there is none. With single selection only a selected row counts, as a row can be
            // current without being selected.
            if (multiple(d)) return w.currentRow() >= 0 ? w.currentRow() : 0;
            QList<QListWidgetItem*> selected = w.selectedItems();
            return selected.isEmpty() ? LB_ERR : w.row(selected.front());
        }
        case LB_SETSEL:
            if (!multiple(d)) return LB_ERR;
            // Here lParam is the row and wParam the new state; a row of -1 applies the state to
            // every row.
            if (int(lParam) == -1) {
                quietly(d, [&] {
                    for (int i = 0; i < count; ++i) w.item(i)->setSelected(wParam != 0);
                });
                return 0;
            }
            if (lParam < 0 || lParam >= count) return LB_ERR;
            quietly(d, [&] { w.item(int(lParam))->setSelected(wParam != 0); });
            return 0;
        case LB_GETSEL:
            if (!d.list.valid(wParam)) return LB_ERR;
            return w.item(int(wParam))->isSelected() ? 1 : 0;
        case LB_GETSELCOUNT:
            return multiple(d) ? LRESULT(w.selectedItems().size()) : LB_ERR;
        case LB_GETSELITEMS: {
            if (!multiple(d)) return LB_ERR;
            auto* out = reinterpret_cast<int*>(lParam);
            int n = 0;
            // wParam is the room in the caller's array. With rows 1, 4 and 6 selected and room for
            // 2, it writes 1 and 4 and returns 2. A null array gives 0.
            for (int i = 0; i < count && WPARAM(n) < wParam && out != nullptr; ++i) {
                if (w.item(i)->isSelected()) out[n++] = i;
            }
            return n;
        }
        case LB_SETHORIZONTALEXTENT:
            d.extent = std::max(0, int(wParam));
            w.extent = d.extent;
            // A new layout leads to updateGeometries, which turns the extent into the scroll
            // range. The widget's copy must therefore be set first.
            w.doItemsLayout();
            return 0;
        case LB_GETHORIZONTALEXTENT:
            return d.extent;
        case LB_GETTOPINDEX: {
            // The point just inside the viewport's corner is converted to widget coordinates
            // because rowAt expects those. An empty list answers 0.
            const int row = w.rowAt(w.viewport()->mapTo(&w, QPoint(1, 1)));
            return row >= 0 ? row : 0;
        }
        case LB_SETTOPINDEX:
            if (!d.list.valid(wParam)) return LB_ERR;
            w.scrollToItem(w.item(int(wParam)), QAbstractItemView::PositionAtTop);
            return 0;
        default:
            return DefAttachedProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

QWidget* listBoxWidget(HWND hwnd, QWidget* parent, DWORD style) {
    return new ListWidget(hwnd, parent, style);
}

LRESULT listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    ControlCall call;
    LRESULT result = 0;
    if (commonControlMessage(hwnd, message, wParam, lParam, &result)) {
        if (message == WM_SETFONT) {
            if (auto* w = controlWidget<ListWidget>(hwnd)) w->redraw();
        }
        return result;
    }
    try {
        auto* w = controlWidget<ListWidget>(hwnd);
        // The shared pointer keeps the data alive until this call returns, even if a handler run
        // on the way destroys the window and WM_NCDESTROY drops the control's own reference.
        std::shared_ptr<ListBoxData> d = controlAs<ListBoxData>(hwnd);
        switch (message) {
            case WM_NCCREATE: {
                auto data = std::make_shared<ListBoxData>();
                auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
                data->style = cs != nullptr ? DWORD(cs->style) : 0;
                data->list.sorted = (data->style & LBS_SORT) != 0;
                // Only an owner-drawn list without LBS_HASSTRINGS has no strings.
                data->list.hasStrings =
                    !(data->style & LBS_OWNERDRAWFIXED) || (data->style & LBS_HASSTRINGS);
                // FALSE from WM_NCCREATE makes the creation of the window fail. The data is
                // attached before the default handling, so it is there for the messages that
                // follow.
                if (!setControlData(hwnd, data)) return FALSE;
                return DefAttachedProcA(hwnd, message, wParam, lParam);
            }
            case WM_CREATE:
                if (w != nullptr) {
                    w->setFont(qtFont(HFONT()));
                    if (w->images != nullptr) {
                        // The row height is asked for once, at creation, with the default font's
                        // height as the starting value.
                        w->images->height =
                            measureItemHeight(hwnd, ODT_LISTBOX, 0, 0, measureFont(HFONT()).height);
                    }
                }
                return 0;
            case WM_GETDLGCODE:
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_PAINT:
                if (w != nullptr && d) {
                    WidgetColours c = widgetColours(hwnd, WM_CTLCOLORLISTBOX);
                    QPalette p = w->palette();
                    // An invalid background leaves the palette's base colour as it was, while the
                    // text colour is set in each case.
                    if (c.background.isValid()) p.setColor(QPalette::Base, c.background);
                    p.setColor(QPalette::Text, c.text);
                    w->setPalette(p);
                    drawRows(hwnd, *d, *w);
                    w->viewport()->update();
                }
                // Qt paints the widget itself, so no BeginPaint clears the update region here.
                // Without this call the window would stay invalid and WM_PAINT would come again.
                ValidateRect(hwnd, nullptr);
                return 0;
            case WM_LBUTTONDBLCLK:
                result = DefAttachedProcA(hwnd, message, wParam, lParam);
                // The default handling runs first, then the parent hears of the double click only
                // if it hit a row, not the empty space below.
                if (w != nullptr && d && (d->style & LBS_NOTIFY) &&
                    w->rowAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) >= 0) {
                    notifyParent(hwnd, LBN_DBLCLK);
                }
                return result;
            case WM_NCDESTROY:
                result = DefAttachedProcA(hwnd, message, wParam, lParam);
                // The data goes last, after the default handling has finished with the window.
                setControlData(hwnd, nullptr);
                return result;
            default:
                // Before the widget or its data exists, and after the data is gone, list messages
                // fall through to the default procedure.
                if (message >= LB_ADDSTRING && message <= LB_FINDSTRINGEXACT && w != nullptr && d)
                    return listMessage(hwnd, *d, *w, message, wParam, lParam);
                return DefAttachedProcA(hwnd, message, wParam, lParam);
        }
    } catch (...) {
        // The function is noexcept, so an exception that got out would end the program. Whatever
        // the message was, the caller sees LB_ERRSPACE.
        return LB_ERRSPACE;
    }
}

}  // namespace user
}  // namespace win
