// Control bars and the tool bar: layout, painting, clicks and the
// command-state update of the buttons.
#include <afx/toolbar.h>
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>

#include <algorithm>

namespace afx {

using namespace win;

namespace {

// The width of a border line and of a button's frame.
constexpr int kBorderLine = 2;

void fill(HDC dc, int left, int top, int right, int bottom, int sysColour) {
    const RECT r{left, top, right, bottom};
    FillRect(dc, &r, GetSysColorBrush(sysColour));
}

// A frame of light and dark lines: raised (light at the top left) or sunk.
void frame(HDC dc, const RECT& r, bool sunk) {
    // Sunk and raised differ only in which colour goes to which edges. The bottom and right lines
    // are filled last, so they own the corners they share with the top and left lines.
    const int light = sunk ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
    const int dark = sunk ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
    fill(dc, r.left, r.top, r.right, r.top + 1, light);
    fill(dc, r.left, r.top, r.left + 1, r.bottom, light);
    fill(dc, r.left, r.bottom - 1, r.right, r.bottom, dark);
    fill(dc, r.right - 1, r.top, r.right, r.bottom, dark);
}

// The state a CmdUI sets on a tool bar button.
class ToolCmdUI final : public CmdUI {
  public:
    // Works on the bar's own style bits through GetButtonStyle and SetButtonStyle, so an unchanged
    // state costs no repaint. Disabling also drops the pressed look.
    void Enable(BOOL on) override {
        m_bEnableChanged = TRUE;
        auto* bar = static_cast<ToolBar*>(m_pOther);
        UINT style = bar->GetButtonStyle(int(m_nIndex)) & ~TBBS_DISABLED;
        if (!on) style = (style | TBBS_DISABLED) & ~TBBS_PRESSED;
        bar->SetButtonStyle(int(m_nIndex), style);
    }
    // Both bits are cleared first, so at most one of them is set afterwards: 1 gives checked, 2
    // gives indeterminate, and any other value leaves the button plain.
    void SetCheck(int check) override {
        auto* bar = static_cast<ToolBar*>(m_pOther);
        UINT style = bar->GetButtonStyle(int(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (check == 1) style |= TBBS_CHECKED;
        if (check == 2) style |= TBBS_INDETERMINATE;
        bar->SetButtonStyle(int(m_nIndex), style);
    }
    void SetText(LPCSTR) override {}
};

}  // namespace

// Shrinks rect by the border lines the style asks for and then by the margins. For a vertical bar
// the margins change roles: the cx pair runs along its length, top to bottom. Nothing is clamped,
// so a small rect comes out inverted, and GetHeight relies on that.
void ControlBar::CalcInsideRect(RECT& rect, BOOL horizontal) const {
    if (m_dwStyle & CBRS_BORDER_LEFT) rect.left += kBorderLine;
    if (m_dwStyle & CBRS_BORDER_TOP) rect.top += kBorderLine;
    if (m_dwStyle & CBRS_BORDER_RIGHT) rect.right -= kBorderLine;
    if (m_dwStyle & CBRS_BORDER_BOTTOM) rect.bottom -= kBorderLine;
    if (horizontal) {
        rect.left += m_cxLeftBorder;
        rect.right -= m_cxRightBorder;
        rect.top += m_cyTopBorder;
        rect.bottom -= m_cyBottomBorder;
    } else {
        rect.left += m_cyTopBorder;
        rect.right -= m_cyBottomBorder;
        rect.top += m_cxLeftBorder;
        rect.bottom -= m_cxRightBorder;
    }
}

// The face colour goes down over the whole client area first, since ToolBar::OnEraseBkgnd erases
// nothing. Each edge takes two one-pixel lines, which is the kBorderLine that CalcInsideRect sets
// aside.
void ControlBar::drawBorders(HDC dc) const {
    RECT r;
    GetClientRect(&r);
    fill(dc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
    // Each border line: a dark line outside a light one.
    if (m_dwStyle & CBRS_BORDER_TOP) {
        fill(dc, r.left, r.top, r.right, r.top + 1, COLOR_BTNSHADOW);
        fill(dc, r.left, r.top + 1, r.right, r.top + 2, COLOR_BTNHIGHLIGHT);
    }
    if (m_dwStyle & CBRS_BORDER_BOTTOM) {
        fill(dc, r.left, r.bottom - 2, r.right, r.bottom - 1, COLOR_BTNSHADOW);
        fill(dc, r.left, r.bottom - 1, r.right, r.bottom, COLOR_BTNHIGHLIGHT);
    }
    if (m_dwStyle & CBRS_BORDER_LEFT) {
        fill(dc, r.left, r.top, r.left + 1, r.bottom, COLOR_BTNSHADOW);
        fill(dc, r.left + 1, r.top, r.left + 2, r.bottom, COLOR_BTNHIGHLIGHT);
    }
    if (m_dwStyle & CBRS_BORDER_RIGHT) {
        fill(dc, r.right - 2, r.top, r.right - 1, r.bottom, COLOR_BTNSHADOW);
        fill(dc, r.right - 1, r.top, r.right, r.bottom, COLOR_BTNHIGHLIGHT);
    }
}

// The window goes while the object is still a ToolBar. Left to the base destructor, its last
// messages would reach Wnd's handlers instead of the overrides here.
ToolBar::~ToolBar() {
    DestroyWindow();
    if (bitmap_) DeleteObject(bitmap_);
}

// The CBRS bits are kept in m_dwStyle for layout and painting and are masked out of the style the
// window gets. The null class name selects the framework's own window class, so the bar receives
// its messages from the first one on.
BOOL ToolBar::Create(Wnd* parent, DWORD style, UINT id) noexcept {
    if (parent == nullptr || !parent->m_hWnd) return FALSE;
    m_dwStyle = style & CBRS_ALL;
    const RECT none{0, 0, 0, 0};
    if (!CreateEx(0, nullptr, "", (style & ~CBRS_ALL) | WS_CHILD, none, parent, id)) return FALSE;
    SetOwner(parent);
    return TRUE;
}

// Replaces all buttons. An id of 0 leaves a default Button and uses up no image: ids {10, 0, 11}
// give images 0 and 1 to the first and third entries. With null ids every entry stays at its
// default, to be filled in through SetButtonInfo.
BOOL ToolBar::SetButtons(const UINT* ids, int count) noexcept {
    if (count < 0) return FALSE;
    buttons_.assign(size_t(count), Button{});
    if (ids != nullptr) {
        int image = 0;
        for (int i = 0; i < count; ++i) {
            if (ids[i] == 0) continue;
            buttons_[size_t(i)] = {ids[i], TBBS_BUTTON, image++};
        }
    }
    // A press in progress refers to the old list. Without this reset, the next mouse move could
    // index past the end of a shorter one.
    pressed_ = -1;
    Invalidate();
    return TRUE;
}

BOOL ToolBar::LoadBitmap(UINT id) noexcept {
    return LoadBitmap(MAKEINTRESOURCEA(id));
}

BOOL ToolBar::LoadBitmap(LPCSTR name) noexcept {
    const HBITMAP loaded = LoadBitmapA(AfxGetResourceHandle(), name);
    return loaded ? SetBitmap(loaded) : FALSE;
}

// The bar takes ownership: it deletes the bitmap when another replaces it or when the bar is
// destroyed. Setting the same handle again must not delete it, hence the comparison. A null handle
// is refused and the old bitmap stays.
BOOL ToolBar::SetBitmap(HBITMAP bitmap) noexcept {
    if (!bitmap) return FALSE;
    if (bitmap_ && bitmap_ != bitmap) DeleteObject(bitmap_);
    bitmap_ = bitmap;
    Invalidate();
    return TRUE;
}

void ToolBar::SetSizes(SIZE button, SIZE image) noexcept {
    image_ = {std::max<LONG>(image.cx, 0), std::max<LONG>(image.cy, 0)};
    // A button is kept at least 7 wider and 6 higher than its image, leaving room for the frame
    // and the one-pixel shift when down. A 16 by 15 image needs at least 23 by 21.
    button_ = {std::max(button.cx, image_.cx + 7), std::max(button.cy, image_.cy + 6)};
    Invalidate();
}

void ToolBar::SetHeight(int height) noexcept {
    height_ = std::max(height, 0);
    Invalidate();
}

// A height set with SetHeight wins. Otherwise an empty rect is shrunk, so its inverted extent is
// the sum of borders and margins: with top at 3 and bottom at -1, a button height of 22 gives 22 +
// 4 = 26.
int ToolBar::GetHeight() const noexcept {
    if (height_ > 0) return height_;
    RECT inside{0, 0, 0, 0};
    CalcInsideRect(inside, TRUE);
    return int(button_.cy) + (inside.top - inside.bottom);
}

UINT ToolBar::GetItemID(int index) const noexcept {
    if (index < 0 || index >= GetCount()) return 0;
    const Button& b = buttons_[size_t(index)];
    return (b.style & TBBS_SEPARATOR) ? 0 : b.id;
}

// Id 0 is never found, because GetItemID also answers 0 for separators.
int ToolBar::CommandToIndex(UINT id) const noexcept {
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItemID(i) == id && id != 0) return i;
    }
    return -1;
}

void ToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const noexcept {
    if (index < 0 || index >= GetCount()) {
        id = 0;
        style = 0;
        image = 0;
        return;
    }
    const Button& b = buttons_[size_t(index)];
    id = b.id;
    style = b.style;
    image = b.image;
}

void ToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) noexcept {
    if (index < 0 || index >= GetCount()) return;
    buttons_[size_t(index)] = {id, style, image};
    Invalidate();
}

UINT ToolBar::GetButtonStyle(int index) const noexcept {
    return index >= 0 && index < GetCount() ? buttons_[size_t(index)].style : 0;
}

// An equal style returns early, which lets the mouse and command-update code call this freely
// without causing flicker.
void ToolBar::SetButtonStyle(int index, UINT style) noexcept {
    if (index < 0 || index >= GetCount()) return;
    if (buttons_[size_t(index)].style == style) return;
    buttons_[size_t(index)].style = style;
    redraw(index);
}

// Adds up the widths of the entries before index. A separator's image field holds its width in
// pixels, not an image number. With 24-pixel buttons and a separator of 8, the entry after one
// button and that separator starts 32 from the inner left edge. An index out of range yields an
// empty rect.
void ToolBar::GetItemRect(int index, RECT* rect) const noexcept {
    if (rect == nullptr) return;
    RECT client;
    GetClientRect(&client);
    CalcInsideRect(client, TRUE);
    int x = client.left;
    for (int i = 0; i < GetCount() && i < index; ++i) {
        const Button& b = buttons_[size_t(i)];
        x += (b.style & TBBS_SEPARATOR) ? b.image : int(button_.cx);
    }
    if (index < 0 || index >= GetCount()) {
        *rect = {0, 0, 0, 0};
        return;
    }
    const Button& b = buttons_[size_t(index)];
    const int width = (b.style & TBBS_SEPARATOR) ? b.image : int(button_.cx);
    *rect = {x, client.top, x + width, client.top + int(button_.cy)};
}

// Separators are skipped, and the right and bottom edges are exclusive, so a point on the boundary
// of two buttons belongs to the right-hand one only.
int ToolBar::hitTest(POINT point) const noexcept {
    for (int i = 0; i < GetCount(); ++i) {
        if (buttons_[size_t(i)].style & TBBS_SEPARATOR) continue;
        RECT r;
        GetItemRect(i, &r);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return i;
    }
    return -1;
}

// Styles may be set before the window exists; there is nothing to repaint then.
void ToolBar::redraw(int index) const noexcept {
    if (!m_hWnd) return;
    RECT r;
    GetItemRect(index, &r);
    InvalidateRect(&r, TRUE);
}

void ToolBar::drawButton(HDC dc, HDC images, int index) const {
    const Button& b = buttons_[size_t(index)];
    if (b.style & TBBS_SEPARATOR) return;
    RECT r;
    GetItemRect(index, &r);
    const bool down = (b.style & (TBBS_PRESSED | TBBS_CHECKED)) != 0;
    // A checked button at rest gets a light face inside its frame, which tells it from one that is
    // merely held down.
    if ((b.style & TBBS_CHECKED) && !(b.style & TBBS_PRESSED)) {
        fill(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1, COLOR_BTNHIGHLIGHT);
    }
    frame(dc, r, down);
    if (!images) return;
    // Centres the image, one pixel lower and further right when down. A 24-wide button with a
    // 16-wide image puts it at offset 4, or 5 when down.
    const int x = r.left + (int(button_.cx) - int(image_.cx)) / 2 + (down ? 1 : 0);
    const int y = r.top + (int(button_.cy) - int(image_.cy)) / 2 + (down ? 1 : 0);
    BitBlt(dc, x, y, int(image_.cx), int(image_.cy), images, b.image * int(image_.cx), 0, SRCCOPY);
    if (b.style & TBBS_DISABLED) {
        // Every other pixel of a disabled image in the face colour.
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        for (int iy = 0; iy < int(image_.cy); ++iy) {
            // Odd rows start one pixel in, so the overpainted pixels form a chequerboard.
            for (int ix = (iy & 1); ix < int(image_.cx); ix += 2)
                SetPixel(dc, x + ix, y + iy, face);
        }
    }
}

// Claims the erasing is done: drawBorders fills the whole client area anyway, and erasing first
// would flicker.
BOOL ToolBar::OnEraseBkgnd(HDC) {
    return TRUE;
}

void ToolBar::OnPaint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc) return;
    drawBorders(dc);
    HDC images;
    HGDIOBJ before;
    if (bitmap_) {
        images = CreateCompatibleDC(dc);
        if (images) before = SelectObject(images, bitmap_);
    }
    for (int i = 0; i < GetCount(); ++i) drawButton(dc, images, i);
    if (images) {
        SelectObject(images, before);
        DeleteDC(images);
    }
    EndPaint(m_hWnd, &ps);
}

// The capture keeps moves and the release coming to the bar even outside it, so a press is sure to
// see its end there.
void ToolBar::OnLButtonDown(UINT, POINT point) {
    const int index = hitTest(point);
    if (index < 0 || (buttons_[size_t(index)].style & TBBS_DISABLED)) return;
    pressed_ = index;
    SetCapture(m_hWnd);
    SetButtonStyle(index, buttons_[size_t(index)].style | TBBS_PRESSED);
}

// In a window class with CS_DBLCLKS the second of two quick presses arrives as a double click.
// Without this, that press would be lost.
void ToolBar::OnLButtonDblClk(UINT flags, POINT point) {
    OnLButtonDown(flags, point);
}

// While a press is held, the button looks down only with the pointer over it, showing whether a
// release there would count.
void ToolBar::OnMouseMove(UINT, POINT point) {
    if (pressed_ < 0) return;
    const UINT style = buttons_[size_t(pressed_)].style;
    SetButtonStyle(pressed_,
                   hitTest(point) == pressed_ ? style | TBBS_PRESSED : style & ~TBBS_PRESSED);
}

void ToolBar::OnLButtonUp(UINT, POINT point) {
    if (pressed_ < 0) return;
    const int index = pressed_;
    // Cleared before the capture is released and the command is sent, so that messages arriving
    // meanwhile find no press in progress.
    pressed_ = -1;
    if (GetCapture() == m_hWnd) ReleaseCapture();
    UINT style = buttons_[size_t(index)].style & ~TBBS_PRESSED;
    const bool chosen = hitTest(point) == index;
    // The check flips before the command is sent, so the command's handler already sees the new
    // state.
    if (chosen && (style & TBBS_CHECKBOX)) style ^= TBBS_CHECKED;
    SetButtonStyle(index, style);
    if (!chosen) return;
    // The owner may destroy the bar: nothing of it is touched after.
    const UINT id = buttons_[size_t(index)].id;
    SendMessageA(GetOwner(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 LPARAM(uintptr_t(m_hWnd.value)));
}

// Offers each button that is not a separator to the target through one reused ToolCmdUI, which
// writes the answer back into the button's style.
void ToolBar::OnUpdateCmdUI(Wnd* target, BOOL disableIfNoHandler) {
    if (!m_hWnd || target == nullptr) return;
    ToolCmdUI ui;
    ui.m_pOther = this;
    ui.m_nIndexMax = UINT(GetCount());
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = buttons_[size_t(i)];
        if (b.style & TBBS_SEPARATOR) continue;
        ui.m_nID = b.id;
        ui.m_nIndex = UINT(i);
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

}  // namespace afx
