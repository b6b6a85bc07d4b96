// The toolbox window of the automated edit mode.
#include "automation/toolbox.h"

#include <win/controls.h>
#include <win/cursor.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdi.h>
#include <win/input.h>
#include <win/kernel.h>
#include <win/menu.h>
#include <win/message.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/update.h>
#include <win/user.h>
#include <win/window.h>
#include <win/winstate.h>

#include "automation/automated.h"
#include "engine/handle.h"
#include "engine/hooks.h"
#include "engine/list.h"
#include "engine/memory.h"
#include "engine/store.h"

namespace mkp {

namespace {

// Paints and runs the floating tool palette, and picks the tool while a button is being drawn. A
// push reaches toolboxProc as WM_DRAWITEM; drawButton paints the pressed look and hands the tool
// to the automated mode, and MKP_toolbox_follow then stores the new current button and has the old
// and the new one redrawn. The window finds its annotation through a handle in its extra data, and
// the annotation finds the window through its MKP_toolbox context, so that context has to exist
// before the toolbox is shown. Buttons of user types use the type's code as their identifier.
constexpr int kButtonSide = 25;
// Inside a 25-pixel button the picture covers pixels 2 to 21, or 3 to 22 when pressed, which keeps
// it clear of the bevel lines.
constexpr int kPictureSide = 20;
constexpr int kStandardButtons = 16;
constexpr uint16_t kMenuTextMove = 3923, kMenuTextClose = 3924;
// Window extra data: the system-box menu, the annotation, the current button.
constexpr int kExtraMenu = 0, kExtraAnnotation = 4, kExtraCurrent = 8;
constexpr win::COLORREF kLightGrey = 0xC0C0C0, kDarkGrey = 0x7F7F7F;

// The standard buttons in their order: identifier and the code they create
// (0: the selection tool).
struct StandardButton {
    // Identifiers are odd because the pressed picture is the bitmap resource numbered one higher:
    // button 5 uses bitmaps 5 and 6.
    uint16_t id, code;
};
// The order here is the order on screen, two per row: {3, 4} stands at the top right and creates
// code 4. Codes 1 to 15 occur once each.
constexpr StandardButton kStandard[kStandardButtons] = {
    {1, 0},   {3, 4},   {5, 1},  {7, 5},   {9, 3},  {11, 7},  {13, 9},  {15, 8},
    {17, 10}, {19, 11}, {21, 2}, {23, 12}, {25, 6}, {27, 15}, {29, 14}, {31, 13}};

// Accepts exactly the sixteen identifiers of kStandard; an identifier that fails here is taken for
// a user type.
bool isStandardId(int id) {
    return id >= 1 && id <= 31 && id % 2 == 1;
}

// The button of a code: a standard one, or the code itself for a user type
// (0 when it has none).
uint16_t buttonOf(uint16_t code) {
    // Code 4 gives button 3. Code 0 matches just the selection button, which is passed over, so
    // the result is 0 and the callers choose button 1 themselves.
    for (const StandardButton& b : kStandard) {
        if (b.code == code && b.id != 1) return b.id;
    }
    return code > kLastReservedCode ? code : 0;
}

// The reverse of buttonOf: button 3 gives code 4, and an identifier outside the table is a user
// type's code already. Both callers deal with button 1 first, since its code is 0.
uint16_t codeOf(int id) {
    for (const StandardButton& b : kStandard) {
        if (b.id == id) return b.code;
    }
    return uint16_t(id);
}

MKP_toolbox* contextOf(Annotation* ann) {
    return static_cast<MKP_toolbox*>(ann->toolbox);
}

// The window keeps the handle, not a pointer, and callers test the result for null. The stored
// value is still 0 while CreateWindowExA sends its first messages.
Annotation* annotationOf(win::HWND window) {
    return MKP_annotation_block(
        MKP_annotation_handle(uint32_t(win::GetWindowLongA(window, kExtraAnnotation))));
}

// Height of the caption band and also the side of the square system box at its left end; a system
// caption of 23 pixels gives 11.
int captionHalf() {
    return win::GetSystemMetrics(win::SM_CYCAPTION) / 2;
}

// Two columns of buttons, the borders and 4 spare pixels: with a border of 1 that is 2 + 50 + 4 =
// 56.
int windowWidth() {
    return 2 * win::GetSystemMetrics(win::SM_CXBORDER) + 2 * kButtonSide + 4;
}

// An odd button still takes a whole row: 17 buttons need 9 rows, so with a border of 1 and a half
// caption of 11 the height is 225 + 2 + 4 + 11 = 242.
int windowHeight(int buttons) {
    return (buttons + 1) / 2 * kButtonSide + 2 * win::GetSystemMetrics(win::SM_CYBORDER) + 4 +
           captionHalf();
}

// Even k goes left, odd k right. With a border of 1 and a half caption of 11, k = 3 lands at x = 1
// + 25 + 1 = 27 and y = 11 + 1 + 25 + 1 = 38.
win::POINT buttonPlace(int k) {
    const int column = k % 2, row = k / 2;
    return {win::GetSystemMetrics(win::SM_CXBORDER) + kButtonSide * column + 1,
            captionHalf() + win::GetSystemMetrics(win::SM_CYBORDER) + kButtonSide * row + 1};
}

// For a child window the menu argument is the control identifier, which comes back as CtlID in
// WM_DRAWITEM and is what GetDlgItem looks for.
win::HWND makeButton(win::HWND window, uint16_t id, int k) {
    const win::POINT at = buttonPlace(k);
    return win::CreateWindowExA(
        0, "BUTTON", "", win::WS_CHILD | win::WS_VISIBLE | win::BS_OWNERDRAW, at.x, at.y,
        kButtonSide, kButtonSide, window, win::HMENU(uint32_t(id)), win::ThisModule(), nullptr);
}

// LineTo leaves out the end point, so x2 and y2 lie one past the last pixel. The old pen goes back
// first because a selected pen must not be deleted.
void line(win::HDC dc, win::COLORREF colour, int x1, int y1, int x2, int y2) {
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, colour);
    win::HGDIOBJ old = win::SelectObject(dc, pen);
    win::MoveToEx(dc, x1, y1, nullptr);
    win::LineTo(dc, x2, y2);
    win::SelectObject(dc, old);
    win::DeleteObject(pen);
}

void fill(win::HDC dc, win::COLORREF colour, int x1, int y1, int x2, int y2) {
    const win::RECT r{x1, y1, x2, y2};
    win::HBRUSH brush = win::CreateSolidBrush(colour);
    win::FillRect(dc, &r, brush);
    win::DeleteObject(brush);
}

// The system box, normal or pressed, with its dash.
void drawSystemBox(win::HDC dc, bool pressed) {
    const int c = captionHalf();
    if (pressed)
        fill(dc, kDarkGrey, 0, 0, c, c - 1);
    else
        fill(dc, kLightGrey, 0, 0, c, c);
    // The dash is a white line with a black one a pixel lower and to the right. With c = 11, q is
    // 3: white runs from x = 2 to 7 at y = 4, black from 3 to 8 at y = 5.
    const int q = (c + 2) / 4;
    line(dc, 0xFFFFFF, q - 1, c / 2 - 1, 3 * q - 1, c / 2 - 1);
    line(dc, 0x000000, q, c / 2, 3 * q, c / 2);
}

void paintCaption(win::HWND window) {
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(window, &ps);
    if (!dc) return;
    win::RECT client{};
    win::GetClientRect(window, &client);
    const int c = captionHalf();
    const win::HWND focus = win::GetFocus();
    // The caption counts as active while the focus is on the window or on one of its buttons,
    // since a pushed button takes the focus away from the window.
    const bool active = focus == window || (focus && win::GetParent(focus) == window);
    fill(dc, win::GetSysColor(active ? win::COLOR_ACTIVECAPTION : win::COLOR_INACTIVECAPTION), c, 0,
         client.right, c);
    // Drawn before the lines because its fill reaches row c - 1, where the line under the caption
    // has to stay visible.
    drawSystemBox(dc, false);
    line(dc, 0x000000, c, 0, c, c);
    line(dc, 0x000000, 0, c - 1, client.right, c - 1);
    win::EndPaint(window, &ps);
}

// Does nothing for an identifier without a button. No erase is asked for, because drawButton
// paints the picture and edges itself.
void invalidateButton(win::HWND window, int id) {
    if (win::HWND button = win::GetDlgItem(window, id))
        win::InvalidateRect(button, nullptr, win::FALSE);
}

// The pictures of a button, raised and pressed; owned tells whether the
// caller deletes them.
bool pictures(Annotation* ann, int id, bool pressed, win::HBITMAP* bitmap, bool* owned) {
    if (isStandardId(id)) {
        *bitmap =
            win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(id + (pressed ? 1 : 0)));
        *owned = true;
        return bool(*bitmap);
    }
    // These two bitmaps stay with the store's user type, hence owned is false; deleting them would
    // spoil every later drawing of that button.
    win::HBITMAP raised{}, down{};
    if (MKP_store_user_type_bitmaps(ann, uint16_t(id), &raised, &down) != MKP_SUCCESS) return false;
    *bitmap = pressed ? down : raised;
    *owned = false;
    return bool(*bitmap);
}

void drawButton(win::HWND window, const win::DRAWITEMSTRUCT& item) {
    Annotation* ann = annotationOf(window);
    if (ann == nullptr) return;
    const int id = int(item.CtlID);
    const int current = int(win::GetWindowLongA(window, kExtraCurrent));
    const bool pushed = (item.itemState & win::ODS_SELECTED) != 0;
    // The current button is drawn pressed even when the mouse is not on it, which is how the
    // palette shows the chosen tool.
    const bool pressed = pushed || id == current;
    // A push on another button makes the old one pop up. It is painted later, when kExtraCurrent
    // normally names the new button already.
    if (pushed && id != current) invalidateButton(window, current);
    // A mere focus change paints nothing, but it still passes through the tool selection at the
    // end.
    if ((item.itemAction & (win::ODA_DRAWENTIRE | win::ODA_SELECT)) != 0) {
        win::HBITMAP bitmap{};
        bool owned = false;
        // Without a picture the button stays unpainted, yet a push still selects its tool.
        if (pictures(ann, id, pressed, &bitmap, &owned)) {
            win::HDC dc = item.hDC;
            const win::RECT& r = item.rcItem;
            const int p = pressed ? 1 : 0;
            win::HDC memory = win::CreateCompatibleDC(dc);
            win::HGDIOBJ old = win::SelectObject(memory, bitmap);
            // Picture 23 is also the Stamp's own stand-in picture, larger:
            // it is shrunk to the button's.
            win::BITMAP info{};
            win::GetObject(bitmap, sizeof info, &info);
            if (info.bmWidth == kPictureSide && info.bmHeight == kPictureSide) {
                win::BitBlt(dc, r.left + 2 + p, r.top + 2 + p, kPictureSide, kPictureSide, memory,
                            0, 0, win::SRCCOPY);
            } else {
                win::StretchBlt(dc, r.left + 2 + p, r.top + 2 + p, kPictureSide, kPictureSide,
                                memory, 0, 0, info.bmWidth, info.bmHeight, win::SRCCOPY);
            }
            // The bitmap must leave the memory DC before the DC is deleted and, for a loaded one,
            // before the bitmap itself is.
            win::SelectObject(memory, old);
            win::DeleteDC(memory);
            if (owned) win::DeleteObject(bitmap);
            // The null brush makes Rectangle draw just the black frame and leave the picture
            // inside it alone.
            win::HGDIOBJ brush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
            win::HGDIOBJ pen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
            win::Rectangle(dc, r.left, r.top, r.right, r.bottom);
            win::SelectObject(dc, pen);
            win::SelectObject(dc, brush);
            const int right = r.right, bottom = r.bottom;
            if (pressed) {
                line(dc, kDarkGrey, 1, 1, right - 1, 1);
                line(dc, kDarkGrey, 1, 1, 1, bottom - 1);
                line(dc, kDarkGrey, 2, 2, right - 1, 2);
                line(dc, kDarkGrey, 2, 2, 2, bottom - 1);
                line(dc, kLightGrey, 3, bottom - 2, right - 2, bottom - 2);
                line(dc, kLightGrey, right - 2, bottom - 2, right - 2, 2);
            } else {
                line(dc, 0xFFFFFF, 1, 1, right - 3, 1);
                line(dc, 0xFFFFFF, 1, 1, 1, bottom - 3);
                line(dc, kDarkGrey, 1, bottom - 2, right - 2, bottom - 2);
                line(dc, kDarkGrey, right - 2, bottom - 2, right - 2, 0);
                line(dc, kDarkGrey, 2, bottom - 3, right - 3, bottom - 3);
                line(dc, kDarkGrey, right - 3, bottom - 3, right - 3, 1);
            }
        }
    }
    // This also runs when the current button is merely repainted, so the same tool is then set
    // again; setCurrent ignores an unchanged button, which keeps painting from causing more
    // painting.
    if (!pressed) return;
    // Pushed: the button becomes the tool.
    MKP_toolbox* box = contextOf(ann);
    if (id == 1)
        MKP_auto_tool_state_set(ann, box->host, kToolSelect);
    else
        MKP_auto_object_code_set(ann, box->host, codeOf(id));
}

void systemBoxClick(win::HWND window, win::LPARAM lParam, bool doubleClick) {
    // The coordinates are signed 16-bit values in the client area; without the sign extension a
    // position left of the window would look like a large one.
    const int x = int(int16_t(win::LOWORD(lParam))), y = int(int16_t(win::HIWORD(lParam)));
    const int c = captionHalf();
    if (x < 0 || y < 0 || x >= c || y >= c) return;
    Annotation* ann = annotationOf(window);
    if (ann == nullptr) return;
    if (win::HDC dc = win::GetDC(window)) {
        drawSystemBox(dc, true);
        win::ReleaseDC(window, dc);
    }
    if (doubleClick) {
        win::ShowWindow(window, win::SW_HIDE);
        if (ann->run_mode != 0) MKP_hook_toolbar_close(ann);
    } else {
        // The menu opens under the box, at the window's left edge. TrackPopupMenu returns after
        // the menu has closed, and the choice comes to toolboxProc as WM_COMMAND.
        win::POINT at{-1, c - 1};
        win::ClientToScreen(window, &at);
        win::TrackPopupMenu(contextOf(ann)->menu, win::TPM_LEFTALIGN | win::TPM_LEFTBUTTON, at.x,
                            at.y, 0, window, nullptr);
    }
    // The menu loop and the close hook both let other code run, which may have destroyed the
    // window by now.
    if (!win::IsWindow(window)) return;
    if (win::HDC dc = win::GetDC(window)) {
        drawSystemBox(dc, false);
        win::ReleaseDC(window, dc);
    }
}

win::LRESULT toolboxProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam) {
    switch (message) {
        case win::WM_PAINT:
            paintCaption(window);
            return 0;
        // Repaints just the caption band, so that paintCaption picks the colour for the new active
        // state; the buttons do not depend on it.
        case win::WM_ACTIVATE: {
            win::RECT client{};
            win::GetClientRect(window, &client);
            client.bottom = captionHalf();
            win::InvalidateRect(window, &client, win::FALSE);
            return win::DefWindowProcA(window, message, wParam, lParam);
        }
        case win::WM_ACTIVATEAPP: {
            // For a popup window GetParent gives the owner, here the host's top-level window.
            win::HWND owner = win::GetParent(window);
            if (owner)
                win::SetWindowPos(window, owner, 0, 0, 0, 0,
                                  win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
            return 0;
        }
        case win::WM_DRAWITEM:
            drawButton(window, *reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
            return win::TRUE;
        case win::WM_NCHITTEST: {
            win::POINT p{int(int16_t(win::LOWORD(lParam))), int(int16_t(win::HIWORD(lParam)))};
            win::ScreenToClient(window, &p);
            const int c = captionHalf();
            // Calling the band right of the system box a caption lets Windows do the dragging. The
            // box itself stays client area, so its clicks arrive as WM_LBUTTONDOWN.
            if (p.x >= c && p.y >= 0 && p.y < c) return win::HTCAPTION;
            return win::DefWindowProcA(window, message, wParam, lParam);
        }
        // The system box's menu is handled here. Click notifications of the buttons fall through
        // to the default, because their tool was already set in drawButton.
        case win::WM_COMMAND:
            if (win::LOWORD(wParam) == kToolboxMove) {
                win::SendMessageA(window, win::WM_SYSCOMMAND, win::SC_MOVE, 0);
                return 0;
            }
            if (win::LOWORD(wParam) == kToolboxClose) {
                win::ShowWindow(window, win::SW_HIDE);
                if (Annotation* ann = annotationOf(window)) MKP_hook_toolbar_close(ann);
                return 0;
            }
            return win::DefWindowProcA(window, message, wParam, lParam);
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONDBLCLK:
            systemBoxClick(window, lParam, message == win::WM_LBUTTONDBLCLK);
            return 0;
        default:
            return win::DefWindowProcA(window, message, wParam, lParam);
    }
}

// A failed registration is tried again on the next call, since the flag records success alone.
bool registerClass() {
    static bool registered = false;
    if (registered) return true;
    win::WNDCLASSA wc{};
    // Needed for WM_LBUTTONDBLCLK, the double click on the system box that closes the toolbox.
    wc.style = win::CS_DBLCLKS;
    wc.lpfnWndProc = toolboxProc;
    // Room for three 32-bit values at offsets 0, 4 and 8; another kExtra offset needs this raised.
    wc.cbWndExtra = 12;
    wc.hInstance = win::ThisModule();
    wc.hCursor = win::LoadCursorA(win::HINSTANCE(), win::IDC_ARROW);
    wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::LTGRAY_BRUSH).value);
    wc.lpszClassName = kToolboxClass;
    registered = win::RegisterClassA(&wc) != 0;
    return registered;
}

// The buttons in child order.
template <class Visit>
void eachButton(win::HWND window, Visit visit) {
    // The next sibling is looked up after the visit, so visit must neither destroy the button nor
    // change its place in the order.
    for (win::HWND b = win::GetWindow(window, win::GW_CHILD); b;
         b = win::GetWindow(b, win::GW_HWNDNEXT))
        visit(b);
}

// Stores the new button before invalidating, so the repaint of both buttons sees the new value.
// The early return ends the circle from drawButton to the tool state and back.
void setCurrent(win::HWND window, int id) {
    const int current = int(win::GetWindowLongA(window, kExtraCurrent));
    if (current == id) return;
    win::SetWindowLongA(window, kExtraCurrent, id);
    invalidateButton(window, current);
    invalidateButton(window, id);
}

// Climbs from a child host to its first ancestor that is not a child window, because only a
// top-level window can own a popup.
win::HWND ownerOf(win::HWND host) {
    win::HWND top = host;
    while ((win::GetWindowLongA(top, win::GWL_STYLE) & win::LONG(win::WS_CHILD)) != 0) {
        win::HWND parent = win::GetParent(top);
        if (!parent) break;
        top = parent;
    }
    return top;
}

win::HWND createWindow(Annotation* ann, MKP_toolbox* box, win::HWND host, const win::POINT* at) {
    int users = 0;
    MKP_list_iterator it;
    uint16_t code = 0;
    for (int more = MKP_store_user_type_first(ann, &it, &code); more;
         more = MKP_store_user_type_next(ann, &it, &code)) {
        win::HBITMAP raised{}, pressed{};
        if (MKP_store_user_type_bitmaps(ann, code, &raised, &pressed) == MKP_SUCCESS && raised)
            ++users;
    }
    const int n = kStandardButtons + users;
    win::HWND window = win::CreateWindowExA(
        win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW, kToolboxClass, "",
        win::WS_POPUP | win::WS_VISIBLE | win::WS_BORDER, at ? at->x : win::CW_USEDEFAULT,
        at ? at->y : win::CW_USEDEFAULT, windowWidth(), windowHeight(n), ownerOf(host),
        win::HMENU(), win::ThisModule(), nullptr);
    if (!window) return window;
    // The context and the extra data are filled in before any tool call, since a tool change makes
    // the toolbox look up its own window.
    box->window = window;
    box->host = host;
    win::SetWindowLongA(window, kExtraMenu, win::LONG(box->menu.value));
    win::SetWindowLongA(window, kExtraAnnotation, win::LONG(ann->self));
    int current = 1;
    // A new window takes over a standard tool that is already set; with a user type or no code to
    // create, the tool goes back to Select.
    if (MKP_auto_tool_state_get(ann, host) != kToolSelect) {
        const uint16_t made = MKP_auto_object_code_get(ann, host);
        const uint16_t id = buttonOf(made);
        if (id != 0 && isStandardId(id))
            current = id;
        else
            MKP_auto_tool_state_set(ann, host, kToolSelect);
    }
    // Set before the buttons exist, so their first drawing already knows which one is pressed.
    win::SetWindowLongA(window, kExtraCurrent, current);
    int k = 0;
    for (const StandardButton& b : kStandard) makeButton(window, b.id, k++);
    for (int more = MKP_store_user_type_first(ann, &it, &code); more;
         more = MKP_store_user_type_next(ann, &it, &code)) {
        makeButton(window, code, k++);
    }
    return window;
}

}  // namespace

// The context is returned but not stored: the caller has to put it in ann->toolbox, where
// contextOf reads it. The menu commands must stay those that toolboxProc tests.
MKP_toolbox* MKP_toolbox_create(Annotation* ann) noexcept {
    if (!registerClass()) return nullptr;
    auto* box = static_cast<MKP_toolbox*>(MKP_mem_alloc_zero(sizeof(MKP_toolbox)));
    if (box == nullptr) return nullptr;
    box->annotation = ann->self;
    box->menu = win::CreatePopupMenu();
    char text[64];
    win::LoadStringA(win::ThisModule(), kMenuTextMove, text, sizeof text);
    win::AppendMenuA(box->menu, win::MF_STRING, kToolboxMove, text);
    win::LoadStringA(win::ThisModule(), kMenuTextClose, text, sizeof text);
    win::AppendMenuA(box->menu, win::MF_STRING, kToolboxClose, text);
    return box;
}

void MKP_toolbox_destroy(Annotation* ann) noexcept {
    MKP_toolbox* box = contextOf(ann);
    if (box == nullptr) return;
    // The window goes first, because its procedure may still reach the context and the menu. That
    // menu is not attached to the window, so it needs a call of its own.
    if (box->window && win::IsWindow(box->window)) win::DestroyWindow(box->window);
    if (box->menu) win::DestroyMenu(box->menu);
    MKP_mem_free(box);
    ann->toolbox = nullptr;
}

MKP_error_code MKP_toolbox_show(Annotation* ann, win::HWND host, bool show,
                                const win::POINT* screen) noexcept {
    MKP_toolbox* box = contextOf(ann);
    // Windows destroys an owned popup together with its owner, so the handle may be stale;
    // dropping it makes the next show create a new window.
    if (box->window && !win::IsWindow(box->window)) box->window = win::HWND();
    if (show && ann->run_mode == 1) {
        if (!box->window) {
            // The host counts only at creation; a window that exists keeps the host and owner it
            // was made with.
            createWindow(ann, box, host, screen);
        } else {
            if (screen != nullptr)
                win::SetWindowPos(box->window, win::HWND(), screen->x, screen->y, 0, 0,
                                  win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
            win::ShowWindow(box->window, win::SW_SHOWNA);
        }
    } else if (box->window) {
        win::ShowWindow(box->window, win::SW_HIDE);
    }
    return MKP_SUCCESS;
}

win::HWND MKP_toolbox_window(Annotation* ann) noexcept {
    MKP_toolbox* box = contextOf(ann);
    if (box == nullptr) return win::HWND();
    if (box->window && !win::IsWindow(box->window)) box->window = win::HWND();
    return box->window;
}

bool MKP_toolbox_visible(Annotation* ann) noexcept {
    win::HWND window = MKP_toolbox_window(ann);
    return window && win::IsWindowVisible(window);
}

// Without a window neither output is written, so the caller must set both beforehand.
void MKP_toolbox_current_tool(Annotation* ann, uint16_t* state, uint16_t* code) noexcept {
    win::HWND window = MKP_toolbox_window(ann);
    if (!window) return;
    const int id = int(win::GetWindowLongA(window, kExtraCurrent));
    if (id == 1) {
        *state = kToolSelect;
        return;
    }
    *state = kToolCreate;
    *code = codeOf(id);
}

void MKP_toolbox_follow(Annotation* ann, int state, uint16_t code) noexcept {
    win::HWND window = MKP_toolbox_window(ann);
    if (!window) return;
    int id = 1;
    if (state == kToolCreate)
        id = buttonOf(MKP_auto_object_code_get(ann, contextOf(ann)->host));
    else if (state == -1)
        id = buttonOf(code);
    // No code, or a code without a button, falls back to the selection button.
    if (id == 0) id = 1;
    setCurrent(window, id);
}

int MKP_toolbox_add_button(Annotation* ann, const MKP_user_object_type* type) noexcept {
    win::HWND window = MKP_toolbox_window(ann);
    if (!window) return 0;
    int count = 0;
    eachButton(window, [&](win::HWND) { ++count; });
    win::RECT frame{};
    win::GetWindowRect(window, &frame);
    int height = frame.bottom - frame.top;
    // An even count means the last row is full, so the window grows by one row; otherwise the free
    // right-hand place is used.
    if (count % 2 == 0) {
        height += kButtonSide;
        win::SetWindowPos(window, win::HWND(), 0, 0, frame.right - frame.left, height,
                          win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    }
    // With a border of 1, height - 29 is the top of the last row as buttonPlace gives it: 25 for
    // the button, 3 spare pixels and the border.
    const win::POINT at{buttonPlace(count % 2).x, height - 29};
    win::CreateWindowExA(0, "BUTTON", "", win::WS_CHILD | win::WS_VISIBLE | win::BS_OWNERDRAW, at.x,
                         at.y, kButtonSide, kButtonSide, window, win::HMENU(uint32_t(type->code)),
                         win::ThisModule(), nullptr);
    return 1;
}

MKP_error_code MKP_toolbox_enable(Annotation* ann, uint16_t code, bool enable) noexcept {
    win::HWND window = MKP_toolbox_window(ann);
    if (!window) return MKP_ERR_HOST_WINDOW_INVALID;
    const uint16_t id = code == 0 ? 1 : buttonOf(code);
    if (win::HWND button = win::GetDlgItem(window, id)) {
        win::ShowWindow(button, enable ? win::SW_SHOWNA : win::SW_HIDE);
        // A hidden button must not stay the current tool, so Select takes over.
        if (!enable && int(win::GetWindowLongA(window, kExtraCurrent)) == id)
            MKP_auto_tool_state_set(ann, contextOf(ann)->host, kToolSelect);
    }
    int k = 0;
    eachButton(window, [&](win::HWND b) {
        // The style bit is read because IsWindowVisible also depends on the parent: with the
        // toolbox hidden it would report each button as hidden and the layout would collapse.
        if ((win::GetWindowLongA(b, win::GWL_STYLE) & win::LONG(win::WS_VISIBLE)) == 0) return;
        const win::POINT at = buttonPlace(k++);
        win::SetWindowPos(b, win::HWND(), at.x, at.y, 0, 0,
                          win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    });
    win::RECT frame{};
    win::GetWindowRect(window, &frame);
    // k now counts the visible buttons: 14 of them need 7 rows, one fewer than the full standard
    // set of 16.
    win::SetWindowPos(window, win::HWND(), 0, 0, frame.right - frame.left, windowHeight(k),
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    return MKP_SUCCESS;
}

}  // namespace mkp
