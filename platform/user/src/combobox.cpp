// COMBOBOX: a Qt combo box given a window (editable for CBS_DROPDOWN);
// owner-drawn fixed lists show what their parent draws through WM_DRAWITEM,
// in the selection field and in the list that drops down.
#include <win/geometry.h>
#include <win/metrics.h>
#include <win/update.h>
#include <win/winstate.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <cstring>

#include "controlfont.h"
#include "controls_internal.h"
#include "listitems.h"
#include "ownerdraw.h"

namespace win {
namespace user {
namespace {

// Implements the combo box as a window procedure over a Qt widget. The rows are held twice, in
// ComboData's list with their text and data and in the Qt widget for display, so messages that
// change rows update both. Combo reports Qt's selection changes and drop-downs through
// notifyFromQt, except while the quiet flag marks a change made by a message. For owner-drawn
// lists, WM_PAINT has the parent draw the selection field into an image that paintEvent later
// shows, and the list's rows are drawn just before it opens. WM_NCCREATE must come first, since it
// attaches the data that the other handlers look up.
constexpr int kFieldFrame = 6;  // the frame around the selection field, both sides

// The state attached to the window. Row numbers in list must match the Qt widget's, because an
// index from one is used directly in the other. While quiet is set, selection changes send no
// CBN_SELCHANGE.
struct ComboData : ControlData {
    ItemList list;
    DWORD style = 0;
    bool quiet = false;
};

class Combo final : public QComboBox {
  public:
    Combo(HWND hwnd, QWidget* parent, DWORD style) : QComboBox(parent), hwnd_(hwnd) {
        // The low two bits hold the combo box kind as a number, not as separate flags, so they are
        // compared as a whole; testing the CBS_DROPDOWN bit alone would also match
        // CBS_DROPDOWNLIST.
        setEditable((style & 0x3) == CBS_DROPDOWN);
        // Without this, Enter in the edit field could add a row to Qt's list that ComboData's list
        // does not have.
        setInsertPolicy(NoInsert);
        if (style & CBS_OWNERDRAWFIXED) {
            // Parented to the combo box, so Qt deletes it with the widget. A non-null pointer is
            // also the mark of an owner-drawn list elsewhere in this code.
            images = new ItemImages(this);
            setItemDelegate(images);
        }
        // Qt emits this signal for changes made by code as well as by the user. The window is
        // invalidated in both cases, but the parent is notified only when quiet is off. The data
        // is looked up on each call and may be absent.
        connect(this, &QComboBox::currentIndexChanged, this, [this] {
            InvalidateRect(hwnd_, nullptr, FALSE);
            std::shared_ptr<ComboData> d = controlAs<ComboData>(hwnd_);
            if (d && !d->quiet) notifyFromQt(hwnd_, CBN_SELCHANGE);
        });
    }
    ItemImages* images = nullptr;
    // The selection field as the parent last drew it; set by drawFace, and null until then.
    QImage face;

    // The area inside the frame and beside the arrow, as the current Qt style lays it out.
    // drawFace sizes the image by it and paintEvent places the image at its corner, so both must
    // use the same rectangle.
    QRect field() const {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                       this);
    }
    // The width at which row images are drawn: the widget's less 2, and less a scroll bar when
    // there are more rows than fit. With a width of 120 and a 16-pixel scroll bar, that is 118 or
    // 102. It never falls below 1.
    int listWidth() const {
        int w = width() - 2;
        if (count() > maxVisibleItems()) w -= GetSystemMetrics(SM_CXVSCROLL);
        return std::max(w, 1);
    }

    // The notification comes first, so changes to the list made during that call are included in
    // the row images and in the popup.
    void showPopup() override {
        notifyFromQt(hwnd_, CBN_DROPDOWN);
        if (images != nullptr) drawList();
        QComboBox::showPopup();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (images == nullptr) {
            QComboBox::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Text and icon are cleared so that Qt paints just the frame and arrow; the parent's image
        // supplies the content.
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        if (!face.isNull()) painter.drawImage(field().topLeft(), face);
    }
    // An owner-drawn field looks different with focus, so the window is invalidated to have
    // WM_PAINT run drawFace again. This follows Qt's own handling, when the focus state is up to
    // date.
    void focusInEvent(QFocusEvent* event) override {
        QComboBox::focusInEvent(event);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QComboBox::focusOutEvent(event);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }

  private:
    // Every item of the list, plain and selected, before it drops down.
    void drawList() {
        // The shared pointer keeps the data alive while the parent handles the draw requests
        // below.
        std::shared_ptr<ComboData> d = controlAs<ComboData>(hwnd_);
        if (!d) return;
        // Old images go first, as rows may have been removed or renumbered since the last
        // drop-down.
        images->images.clear();
        const int w = listWidth();
        for (int row = 0; row < d->list.count(); ++row) {
            // The rectangle is in list coordinates, so the parent sees each row at its own place:
            // with a height of 16, row 3 starts at 48.
            const QRect r(0, row * images->height, w, images->height);
            const uintptr_t data = d->list.items[size_t(row)].data;
            for (bool selected : {false, true}) {
                images->images[{row, selected}] =
                    drawItemImage(hwnd_, ODT_COMBOBOX, row, ODA_DRAWENTIRE,
                                  selected ? ODS_SELECTED | ODS_FOCUS : 0, r, data);
            }
        }
    }

    HWND hwnd_;
};

// The selection field of an owner-drawn list, drawn by the parent.
void drawFace(HWND hwnd, ComboData& d, Combo& c) {
    const QRect r = c.field();
    const int index = c.currentIndex();
    UINT state = ODS_COMBOBOXEDIT;
    // The field shows as selected only while it has the focus and the list is closed; with the
    // list open, the highlight belongs to a row there.
    if (c.hasFocus() && !c.view()->isVisible()) state |= ODS_SELECTED | ODS_FOCUS;
    if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
    // With no selection the index is -1, which becomes a huge WPARAM and fails the range check;
    // the parent then gets item -1 with data 0.
    const uintptr_t data = d.list.valid(WPARAM(index)) ? d.list.items[size_t(index)].data : 0;
    c.face = drawItemImage(hwnd, ODT_COMBOBOX, index, ODA_DRAWENTIRE, state, r, data);
    // Schedules a Qt repaint, in which paintEvent puts the new image on screen.
    c.update();
}

// Runs a change without CBN_SELCHANGE, which is meant for the user's choices. The earlier flag
// value is put back, not plain false, so a nested call leaves the outer one quiet.
template <class F>
void quietly(ComboData& d, F&& f) {
    const bool was = d.quiet;
    d.quiet = true;
    f();
    d.quiet = was;
}

// Adds a row to both lists. A negative position lets the list choose the place; a position equal
// to the count appends, and a greater one fails before anything changes. With 3 rows, 3 is
// accepted and 4 gives CB_ERR.
LRESULT insert(HWND hwnd, ComboData& d, Combo& c, int at, LPARAM lParam) {
    ListItem item = d.list.itemOf(lParam);
    if (at < 0) at = d.list.insertPosition(item.text);
    if (at > d.list.count()) return CB_ERR;
    // Converted before the item is moved into the list, since its text must not be relied on
    // afterwards.
    const QString text = qtText(item.text);
    d.list.items.insert(d.list.items.begin() + at, std::move(item));
    quietly(d, [&] {
        const int before = c.currentIndex();
        c.insertItem(at, text);
        // Qt selects the first item put into an empty list; adding selects nothing.
        if (before < 0 && !c.isEditable() && c.currentIndex() >= 0) c.setCurrentIndex(-1);
    });
    InvalidateRect(hwnd, nullptr, FALSE);
    return at;
}

// An editable box answers with what is typed, which need not match a row. Otherwise the selected
// row's text is used, or an empty string if nothing is selected or the list keeps no strings.
std::string currentText(ComboData& d, Combo& c) {
    if (c.isEditable() && c.lineEdit() != nullptr) return ansiText(c.lineEdit()->text());
    const int i = c.currentIndex();
    return d.list.valid(WPARAM(i)) && d.list.hasStrings ? d.list.items[size_t(i)].text
                                                        : std::string();
}

// The room counts the terminating null, but the result does not: "hello" with room for 4 writes
// "hel" and returns 3. Zero room returns early, as the subtraction below would wrap.
LRESULT copyOut(const std::string& text, WPARAM room, LPARAM buffer) {
    if (room == 0 || buffer == 0) return 0;
    const size_t n = std::min(text.size(), size_t(room) - 1);
    auto* out = reinterpret_cast<char*>(buffer);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return LRESULT(n);
}

LRESULT comboMessage(HWND hwnd, ComboData& d, Combo& c, UINT message, WPARAM wParam,
                     LPARAM lParam) {
    switch (message) {
        case CB_ADDSTRING:
            return insert(hwnd, d, c, -1, lParam);
        case CB_INSERTSTRING:
            // Position -1 means the end of the list. It is turned into the count here because
            // insert takes a negative position as a request to choose the place.
            return insert(hwnd, d, c, int(wParam) == -1 ? d.list.count() : int(wParam), lParam);
        case CB_DELETESTRING:
            if (!d.list.valid(wParam)) return CB_ERR;
            d.list.items.erase(d.list.items.begin() + ptrdiff_t(wParam));
            // Removing a row can change Qt's current index, which would otherwise be reported as a
            // choice by the user.
            quietly(d, [&] { c.removeItem(int(wParam)); });
            InvalidateRect(hwnd, nullptr, FALSE);
            return d.list.count();
        case CB_RESETCONTENT:
            d.list.items.clear();
            quietly(d, [&] { c.clear(); });
            InvalidateRect(hwnd, nullptr, FALSE);
            return CB_OKAY;
        case CB_GETCOUNT:
            return d.list.count();
        case CB_SETCURSEL:
            // An index outside the list, -1 included, clears the selection and returns CB_ERR.
            quietly(d, [&] { c.setCurrentIndex(d.list.valid(wParam) ? int(wParam) : -1); });
            InvalidateRect(hwnd, nullptr, FALSE);
            return d.list.valid(wParam) ? LRESULT(wParam) : CB_ERR;
        case CB_GETCURSEL:
            return c.currentIndex() >= 0 ? c.currentIndex() : CB_ERR;
        case CB_GETLBTEXT:
            return d.list.copyText(wParam, lParam);
        case CB_GETLBTEXTLEN:
            return d.list.textLength(wParam);
        case CB_FINDSTRINGEXACT:
            return d.list.find(wParam, lParam, true);
        case CB_GETITEMDATA:
            return d.list.valid(wParam) ? LRESULT(d.list.items[wParam].data) : CB_ERR;
        case CB_SETITEMDATA:
            if (!d.list.valid(wParam)) return CB_ERR;
            d.list.items[wParam].data = static_cast<uintptr_t>(lParam);
            // The parent may draw from the item's data, so the selection field has to be drawn
            // again.
            InvalidateRect(hwnd, nullptr, FALSE);
            return CB_OKAY;
        case CB_GETDROPPEDSTATE:
            return c.view()->isVisible() ? TRUE : FALSE;
        default:
            return DefAttachedProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace

QWidget* comboBoxWidget(HWND hwnd, QWidget* parent, DWORD style) {
    return new Combo(hwnd, parent, style);
}

LRESULT comboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    ControlCall call;
    LRESULT result = 0;
    if (commonControlMessage(hwnd, message, wParam, lParam, &result)) return result;
    try {
        auto* c = controlWidget<Combo>(hwnd);
        // Holding a shared pointer keeps the data valid to the end of this call, even if a nested
        // message detaches it from the window.
        std::shared_ptr<ComboData> d = controlAs<ComboData>(hwnd);
        switch (message) {
            case WM_NCCREATE: {
                auto data = std::make_shared<ComboData>();
                auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
                data->style = cs != nullptr ? DWORD(cs->style) : 0;
                data->list.sorted = (data->style & CBS_SORT) != 0;
                // An owner-drawn list has no strings unless CBS_HASSTRINGS asks for them; other
                // lists always do.
                data->list.hasStrings =
                    !(data->style & CBS_OWNERDRAWFIXED) || (data->style & CBS_HASSTRINGS);
                // The data is attached before the default handling runs; returning FALSE here
                // makes the window's creation fail.
                if (!setControlData(hwnd, data)) return FALSE;
                return DefAttachedProcA(hwnd, message, wParam, lParam);
            }
            case WM_CREATE: {
                if (c == nullptr) return 0;
                c->setFont(qtFont(HFONT()));
                const int fontHeight = measureFont(HFONT()).height;
                int fieldHeight = fontHeight + 2;
                int itemHeight = fontHeight;
                if (c->images != nullptr) {
                    // Item -1 asks the parent for the height of the selection field and item 0 for
                    // that of the list rows; the two may differ.
                    fieldHeight = measureItemHeight(hwnd, ODT_COMBOBOX, -1, 0, fontHeight);
                    itemHeight = measureItemHeight(hwnd, ODT_COMBOBOX, 0, 0, fontHeight);
                    c->images->height = itemHeight;
                }
                auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
                const int face = fieldHeight + kFieldFrame;
                // The height given at creation includes the open list. With a font height of 13, a
                // plain box has a field of 15 and a closed height of 21; a creation height of 100
                // leaves 79, which is 6 rows of 13.
                const int dropped = cs != nullptr ? cs->cy - face : 0;
                c->setMaxVisibleItems(std::max(1, dropped / std::max(itemHeight, 1)));
                RECT r;
                GetClientRect(hwnd, &r);
                // Shrinks the window to its closed height and keeps its width; SWP_NOMOVE makes
                // the zero position count for nothing.
                SetWindowPos(hwnd, HWND(), 0, 0, r.right, face,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_GETDLGCODE:
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_SETTEXT: {
                result = DefWindowProcA(hwnd, message, wParam, lParam);
                if (c == nullptr || !d) return result;
                auto* text = reinterpret_cast<const char*>(lParam);
                if (c->isEditable() && c->lineEdit() != nullptr) {
                    c->lineEdit()->setText(qtText(text != nullptr ? text : ""));
                    return TRUE;
                }
                // A box without an edit field can only show one of its rows, so the text is looked
                // up as an exact match. When none is found, the selection stays as it was.
                const int found = d->list.find(WPARAM(-1), lParam, true);
                if (found < 0) return CB_ERR;
                quietly(*d, [&] { c->setCurrentIndex(found); });
                return TRUE;
            }
            case WM_GETTEXT:
                return c != nullptr && d ? copyOut(currentText(*d, *c), wParam, lParam) : 0;
            case WM_GETTEXTLENGTH:
                return c != nullptr && d ? LRESULT(currentText(*d, *c).size()) : 0;
            case WM_PAINT:
                if (c != nullptr && d) {
                    WidgetColours colours = widgetColours(hwnd, WM_CTLCOLORLISTBOX);
                    QPalette p = c->palette();
                    // The palette keeps its previous background when the query gives no valid
                    // colour.
                    if (colours.background.isValid())
                        p.setColor(QPalette::Base, colours.background);
                    p.setColor(QPalette::Text, colours.text);
                    c->setPalette(p);
                    if (c->images != nullptr) drawFace(hwnd, *d, *c);
                }
                // Qt does the painting on screen, so the window's update region is cleared here;
                // left in place, it would keep bringing WM_PAINT back.
                ValidateRect(hwnd, nullptr);
                return 0;
            case WM_NCDESTROY:
                // The default handling runs while the data is still attached; the data is detached
                // after it.
                result = DefAttachedProcA(hwnd, message, wParam, lParam);
                setControlData(hwnd, nullptr);
                return result;
            default:
                if (message >= CB_ADDSTRING && message <= CB_FINDSTRINGEXACT && c != nullptr && d)
                    return comboMessage(hwnd, *d, *c, message, wParam, lParam);
                return DefAttachedProcA(hwnd, message, wParam, lParam);
        }
    } catch (...) {
        return CB_ERR;
    }
}

}  // namespace user
}  // namespace win
