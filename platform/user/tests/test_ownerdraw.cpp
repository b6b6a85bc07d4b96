// Owner drawing: an owner-drawn button asks its dialog to draw it at paint
// and while pressed; an owner-drawn fixed drop-down list asks for its item
// height, then for each item it shows with the item's data; the pixels are
// the handler's.
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/user_qt.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QWidget>

#include "dialog_test.h"
#include "qt_input.h"

namespace {

using namespace win;
using namespace usertest;

constexpr COLORREF kUp = RGB(0, 0, 200), kDown = RGB(200, 0, 0);

// The colours of the items of the property page's colour list.
COLORREF itemColour(int i) {
    return RGB(i * 15, 255 - i * 15, (i * 53) & 0xFF);
}

QRgb rgbOf(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

const DialogTemplate& toolboxTemplate() {
    static const DialogTemplate t(
        {WS_POPUP | WS_VISIBLE, 0, 0, 160, 120, "", "MS Sans Serif", 8},
        {{"Button", 11, "", kChild | WS_TABSTOP | BS_OWNERDRAW, 4, 4, 24, 24},
         {"ComboBox", 12, "",
          kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 40, 4, 100,
          100}});
    return t;
}

// Fills each item with its data as a colour; the button blue, red while
// selected. The item heights asked for are 14 pixels.
bool drawItems(HWND, UINT message, WPARAM, LPARAM lParam, INT_PTR* result) {
    if (message == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 14;
        *result = TRUE;
        return true;
    }
    if (message != WM_DRAWITEM) return false;
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    COLORREF colour = 0;
    if (d->CtlType == ODT_BUTTON) {
        colour = (d->itemState & ODS_SELECTED) ? kDown : kUp;
    } else if (d->itemID != UINT(-1)) {
        colour = COLORREF(d->itemData);
    }
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(d->hDC, &d->rcItem, brush);
    DeleteObject(brush);
    *result = TRUE;
    return true;
}

class OwnerDraw : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        setDialogReaction(drawItems);
    }
};

TEST_F(OwnerDraw, ButtonsAreDrawnEntireAtPaintAndSelectedWhilePressed) {
    // The records keep the structures' pointers only while they are sent.
    std::vector<DRAWITEMSTRUCT> draws;
    setDialogReaction([&](HWND h, UINT m, WPARAM w, LPARAM l, INT_PTR* r) {
        if (m == WM_DRAWITEM) draws.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
        return drawItems(h, m, w, l, r);
    });
    HWND dialog = open(toolboxTemplate());
    ASSERT_TRUE(dialog);
    HWND button = GetDlgItem(dialog, 11);
    grab(button);
    auto buttonDraws = [&] {
        std::vector<DRAWITEMSTRUCT> out;
        for (const DRAWITEMSTRUCT& d : draws) {
            if (d.CtlType == ODT_BUTTON) out.push_back(d);
        }
        return out;
    };
    std::vector<DRAWITEMSTRUCT> got = buttonDraws();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(got.front().CtlID, 11u);
    EXPECT_EQ(got.front().hwndItem, button);
    EXPECT_EQ(got.front().itemState & ODS_SELECTED, 0u);
    RECT r;
    GetClientRect(button, &r);
    EXPECT_EQ(got.front().rcItem.right, r.right);
    EXPECT_EQ(got.front().rcItem.bottom, r.bottom);
    EXPECT_EQ(grab(button).pixel(r.right / 2, r.bottom / 2), rgbOf(kUp));

    draws.clear();
    mousePress(button, centreOf(button));
    pump();
    got = buttonDraws();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.back().itemState & ODS_SELECTED);
    EXPECT_EQ(grab(button).pixel(r.right / 2, r.bottom / 2), rgbOf(kDown));
    mouseRelease(button, centreOf(button));
    pump();
    got = buttonDraws();
    EXPECT_FALSE(got.back().itemState & ODS_SELECTED);
    EXPECT_EQ(grab(button).pixel(r.right / 2, r.bottom / 2), rgbOf(kUp));
    bool clicked = false;
    for (const DialogCall& c : callsOf(WM_COMMAND))
        clicked |= c.wParam == MAKEWPARAM(11, BN_CLICKED) && c.lParam == LPARAM(button.value);
    EXPECT_TRUE(clicked);
}

TEST_F(OwnerDraw, FixedComboListIsMeasuredThenDrawnPerItemWithItsData) {
    struct Drawn {
        UINT item;
        uintptr_t data;
        UINT state;
    };
    std::vector<Drawn> drawn;
    std::vector<UINT> order;  // messages, in turn
    setDialogReaction([&](HWND h, UINT m, WPARAM w, LPARAM l, INT_PTR* r) {
        if (m == WM_MEASUREITEM || m == WM_DRAWITEM) order.push_back(m);
        if (m == WM_DRAWITEM) {
            const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            if (d->CtlType == ODT_COMBOBOX) drawn.push_back({d->itemID, d->itemData, d->itemState});
        }
        return drawItems(h, m, w, l, r);
    });
    HWND dialog = open(toolboxTemplate());
    ASSERT_TRUE(dialog);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), UINT(WM_MEASUREITEM));
    HWND combo = GetDlgItem(dialog, 12);
    // Without CBS_HASSTRINGS an added item is its data.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(itemColour(i))), i);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 5, 0), LRESULT(itemColour(5)));
    SendMessageA(combo, CB_SETCURSEL, 3, 0);
    drawn.clear();
    // The selection field shows the current item as the handler drew it.
    RECT field;
    GetClientRect(combo, &field);
    EXPECT_EQ(grab(combo).pixel(8, field.bottom / 2), rgbOf(itemColour(3)));
    bool face = false;
    for (const Drawn& d : drawn) face |= d.item == 3 && d.data == itemColour(3);
    EXPECT_TRUE(face);

    // Dropped down: every item drawn with its own data, in the list's rows.
    drawn.clear();
    click(combo, QPoint(field.right / 2, field.bottom / 2));
    pump();
    auto* box = dynamic_cast<QComboBox*>(WindowWidget(combo));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->view()->isVisible());
    for (int i = 0; i < 16; ++i) {
        bool seen = false;
        for (const Drawn& d : drawn) seen |= d.item == UINT(i) && d.data == itemColour(i);
        EXPECT_TRUE(seen) << i;
    }
    const QImage list = box->view()->viewport()->grab().toImage();
    const int rowHeight = box->view()->sizeHintForRow(0);
    EXPECT_EQ(rowHeight, 14);
    // Row 1 (not the current row, so drawn plain) in its colour.
    EXPECT_EQ(list.pixel(4, rowHeight + rowHeight / 2) & 0xFFFFFF, rgbOf(itemColour(1)) & 0xFFFFFF);
    box->hidePopup();
    pump();
}

}  // namespace
