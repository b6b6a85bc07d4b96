// The in-place editor of Text and Sticky Note: a multi-line edit control
// over the object on the host, run in a modal loop that a click outside it
// ends; a right click offers the font, angle, background colour and mode
// dialogs, which change the object live.
#include <win/commdlg.h>
#include <win/controls.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/draw.h>
#include <win/font.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/menu.h>
#include <win/message.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/paint.h>
#include <win/region.h>
#include <win/scrollbar.h>
#include <win/strings.h>
#include <win/subclass.h>
#include <win/text.h>
#include <win/update.h>
#include <win/window.h>
#include <win/winstate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/handle.h"
#include "engine/hooks.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

using namespace text;

namespace {

using win::FALSE;
using win::TRUE;

// Places an edit control over the object's box and runs a message loop until the end flag is set
// or a message breaks it, then stores the typed text in the record. All state sits in one Editor,
// whose address reaches the two subclass procedures as reference data and the dialogs as their
// init parameter. The dialogs write straight to the record, and the host procedure colours the
// control from it, so a repaint shows the change. The brush and font are cached copies of record
// values and must be remade when those change. `current` keeps a second editor from starting.
constexpr int kEditId = 31902;
constexpr win::DWORD kNoParentNotify = 0x00000004;
constexpr win::UINT kChooseFont = 40000, kAdjustAngle = 40001, kBackgroundColour = 40002,
                    kBackgroundMode = 40003, kExit = 40004;
constexpr int kValueEdit = 1000, kAngleBar = 1002, kPreview = 1019;
// Ids repeat across the dialogs: 1003 to 1018 are the sixteen colour radios, the first three of
// them also the modes, and 1019 is the preview in one dialog and the first swatch in another.
constexpr int kFirstRadio = 1003, kFirstSwatch = 1019;
// COLORREF keeps red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue. The index ties a
// swatch to the radio button kFirstRadio + i.
constexpr win::COLORREF kSwatches[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// Lives on the stack of MKP_text_editor_run, which frees the menu, brush and font. The annotation
// and record are borrowed and may go while the loop runs, so the handle is kept beside them to
// test for that.
struct Editor {
    Annotation* ann;
    MKP_annotation_handle handle;
    uint8_t* rec;
    win::HWND host, edit;
    win::HMENU menu;
    win::HBRUSH brush;
    win::HFONT font;
    int shadow;
    int end;
    // Set while a menu or dialog is up, so that the control losing the focus to it does not end
    // the editing.
    bool modal;
    bool guard;  // the angle edit is being set by the dialog itself
    uint16_t menuType;
    win::RECT box;  // the control's box on the host, shadow included
};

// Points into the stack frame of the running MKP_text_editor_run, so it has to be null again
// before that returns.
Editor* current = nullptr;

void drawShadow(const Editor& e) {
    if (e.shadow == 0) return;
    win::HDC dc = win::GetDC(e.host);
    if (!dc) return;
    MKP_text_shadow(dc, e.box);
    win::ReleaseDC(e.host, dc);
}

// Marks just the two strips along the right and bottom, each kShadow wide, as the rest of the box
// is covered by the control.
void invalidateShadow(const Editor& e) {
    if (e.shadow == 0) return;
    const win::RECT& r = e.box;
    const win::RECT right{r.right - kShadow, r.top, r.right, r.bottom};
    const win::RECT below{r.left, r.bottom - kShadow, r.right, r.bottom};
    win::InvalidateRect(e.host, &right, FALSE);
    win::InvalidateRect(e.host, &below, FALSE);
}

// The caller owns the font and has to delete it.
win::HFONT scaledFont(Editor& e) {
    win::LOGFONTA lf = MKP_text_scaled_font(e.ann, e.rec);
    return win::CreateFontIndirectA(&lf);
}

win::COLORREF background(const Editor& e) {
    return MKP_rec_get<uint32_t>(e.rec, kBackground);
}

// Reads the colour from the record, so the record must be written first. The first call finds the
// zeroed brush of a new Editor and has nothing to delete.
void newBrush(Editor& e) {
    if (e.brush) win::DeleteObject(e.brush);
    win::HDC screen = win::GetDC(win::HWND());
    e.brush = win::CreateSolidBrush(win::GetNearestColor(screen, background(e)));
    win::ReleaseDC(win::HWND(), screen);
}

void refocus(const Editor& e) {
    win::InvalidateRect(e.edit, nullptr, TRUE);
    win::UpdateWindow(e.edit);
    win::SetFocus(e.edit);
}

// ---- Dialogs 300 (angle), 301 (background mode), 302 (background colour).
void setUp(win::HWND dialog, Editor* e, uint16_t type) {
    win::SetWindowLongPtrA(dialog, win::DWLP_USER, reinterpret_cast<win::LPARAM>(e));
    char caption[32];
    MKP_dialog_owner(e->host, caption);
    MKP_hook_dialog_title(e->ann, type, caption, sizeof caption);
    win::SetWindowTextA(dialog, caption);
    MKP_dialog_to_front(dialog);
}

Editor* editorOf(win::HWND dialog) {
    return reinterpret_cast<Editor*>(win::GetWindowLongPtrA(dialog, win::DWLP_USER));
}

// An angle of 1234 shows as "123.4". Setting the text makes the edit notify the dialog before the
// call returns, and the guard keeps angleProc from taking that for typing.
void showAngle(win::HWND dialog, Editor* e, uint16_t angle) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d", angle / 10, angle % 10);
    e->guard = true;
    win::SetDlgItemTextA(dialog, kValueEdit, text);
    win::SendDlgItemMessageA(dialog, kValueEdit, win::EM_SETSEL, 0, -1);
    e->guard = false;
}

// The edit's text as tenths of a degree: a negative value has 360 added.
uint16_t parsedAngle(win::HWND dialog) {
    char text[33] = {};
    win::GetDlgItemTextA(dialog, kValueEdit, text, sizeof text);
    // Text that does not begin with a number reads as 0, so a half-typed or empty field is
    // accepted as an angle.
    double value = std::strtod(text, nullptr);
    if (value < 0) value += 360;
    // Digits past the first decimal are cut off: "12.39" gives 123, and "-45.5" becomes 314.5 and
    // then 3145.
    return uint16_t(uint32_t(int64_t(value * 10)));
}

void invalidatePreview(win::HWND dialog) {
    win::HWND frame = win::GetDlgItem(dialog, kPreview);
    win::InvalidateRect(frame, nullptr, TRUE);
    // The sample is drawn in the dialog's own WM_PAINT, so the dialog has to be invalidated as
    // well as the frame control. No erase is needed, since the sample fills its own background.
    win::InvalidateRect(dialog, nullptr, FALSE);
}

void setAngle(win::HWND dialog, Editor* e, uint16_t angle) {
    MKP_rec_put<uint16_t>(e->rec, kAngle, angle);
    invalidatePreview(dialog);
}

win::RECT childRect(win::HWND dialog, int id) {
    win::RECT r{};
    win::GetWindowRect(win::GetDlgItem(dialog, id), &r);
    win::POINT a{r.left, r.top}, b{r.right, r.bottom};
    win::ScreenToClient(dialog, &a);
    win::ScreenToClient(dialog, &b);
    return {a.x, a.y, b.x, b.y};
}

void paintPreview(win::HWND dialog, Editor* e) {
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(dialog, &ps);
    win::RECT r = childRect(dialog, kPreview);
    // One pixel in on every side keeps the frame's border from being painted over.
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    win::HRGN clip = win::CreateRectRgn(r.left, r.top, r.right, r.bottom);
    win::SelectClipRgn(dc, clip);
    const win::LOGFONTA* stored = MKP_res_font_get(e->ann, MKP_rec_get<uint16_t>(e->rec, kFontId));
    win::LOGFONTA lf = stored != nullptr ? *stored : MKP_res_default_font();
    const int32_t angle = MKP_rec_get<uint16_t>(e->rec, kAngle);
    // GDI turns text counterclockwise for a positive escapement, also in tenths of a degree, so
    // the negation makes the stored angle run clockwise: 900 draws the sample downwards.
    lf.lfEscapement = lf.lfOrientation = -angle;
    if (lf.lfHeight < 0 && lf.lfHeight < -18) lf.lfHeight = -18;
    if (lf.lfHeight > 0 && lf.lfHeight < 18) lf.lfHeight = 18;
    win::HFONT font = win::CreateFontIndirectA(&lf);
    const win::HGDIOBJ held = win::SelectObject(dc, font);
    win::SetTextColor(dc, MKP_rec_get<uint32_t>(e->rec, kForeground));
    win::SetBkColor(dc, 0xFFFFFF);
    static const char kSample[] = "AaBbCcXxYyZz";
    // The text starts at the centre of the frame, so it swings about that point as the angle
    // changes. The opaque rectangle wipes the former sample in the same call.
    win::ExtTextOutA(dc, r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2,
                     win::ETO_OPAQUE | win::ETO_CLIPPED, &r, kSample, sizeof kSample - 1, nullptr);
    // The font has to leave the DC before it is deleted.
    win::SelectObject(dc, held);
    win::DeleteObject(font);
    win::SelectClipRgn(dc, win::HRGN());
    win::DeleteObject(clip);
    win::EndPaint(dialog, &ps);
}

win::INT_PTR angleProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                       win::LPARAM lParam) {
    Editor* e =
        message == win::WM_INITDIALOG ? reinterpret_cast<Editor*>(lParam) : editorOf(dialog);
    // Messages sent before WM_INITDIALOG find no Editor stored yet and get the default handling.
    if (e == nullptr) return FALSE;
    switch (message) {
        case win::WM_INITDIALOG: {
            setUp(dialog, e, 1);
            win::HWND bar = win::GetDlgItem(dialog, kAngleBar);
            const uint16_t angle = MKP_rec_get<uint16_t>(e->rec, kAngle);
            win::SetScrollRange(bar, win::SB_CTL, 0, 3599, FALSE);
            win::SetScrollPos(bar, win::SB_CTL, angle, TRUE);
            showAngle(dialog, e, angle);
            win::SetFocus(bar);
            // FALSE tells the dialog manager to leave the focus on the bar, where it was just put.
            return FALSE;
        }
        case win::WM_COMMAND: {
            const int id = win::LOWORD(wParam);
            if (id == kValueEdit) {
                // Without this test, a move of the scroll bar would come back here through
                // showAngle and be parsed again.
                if (e->guard) return TRUE;
                const uint16_t angle = parsedAngle(dialog);
                win::SetScrollPos(win::GetDlgItem(dialog, kAngleBar), win::SB_CTL, angle, TRUE);
                setAngle(dialog, e, angle);
            } else if (id == win::IDOK) {
                MKP_rec_put<uint16_t>(e->rec, kAngle, parsedAngle(dialog));
                win::EndDialog(dialog, 1);
            } else if (id == win::IDCANCEL) {
                win::EndDialog(dialog, 0);
            }
            return TRUE;
        }
        case win::WM_HSCROLL: {
            win::HWND bar = win::GetDlgItem(dialog, kAngleBar);
            int pos = win::GetScrollPos(bar, win::SB_CTL);
            // A line moves 0.1 degree and a page 5 degrees, within 0 to 359.9. The thumb position
            // comes as 16 bits, which is enough for 3599.
            if (!MKP_scroll_step(win::LOWORD(wParam), int(int16_t(win::HIWORD(wParam))), 50, 0,
                                 3599, &pos)) {
                return TRUE;
            }
            win::SetScrollPos(bar, win::SB_CTL, pos, TRUE);
            const uint16_t angle = uint16_t(win::GetScrollPos(bar, win::SB_CTL));
            showAngle(dialog, e, angle);
            setAngle(dialog, e, angle);
            return TRUE;
        }
        case win::WM_PAINT:
            paintPreview(dialog, e);
            return TRUE;
        default:
            return FALSE;
    }
}

win::INT_PTR modeProc(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    Editor* e =
        message == win::WM_INITDIALOG ? reinterpret_cast<Editor*>(lParam) : editorOf(dialog);
    if (e == nullptr) return FALSE;
    if (message == win::WM_INITDIALOG) {
        setUp(dialog, e, 2);
        const uint32_t flags = MKP_rec_get<uint32_t>(e->rec, kFlags);
        // The higher bit wins when several are set, and flags with neither 2 nor 4 select the
        // first button.
        const int id = flags & 4 ? kFirstRadio + 2 : flags & 2 ? kFirstRadio + 1 : kFirstRadio;
        win::CheckRadioButton(dialog, kFirstRadio, kFirstRadio + 2, id);
        return TRUE;
    }
    if (message != win::WM_COMMAND) return FALSE;
    const int id = win::LOWORD(wParam);
    if (id == win::IDOK) {
        uint32_t flags = 1;
        if (win::IsDlgButtonChecked(dialog, kFirstRadio + 1) == win::BST_CHECKED) flags = 2;
        if (win::IsDlgButtonChecked(dialog, kFirstRadio + 2) == win::BST_CHECKED) flags = 4;
        // This replaces the whole flags word, so kStickyLook would be lost with it. buildMenu adds
        // the command for this dialog only when the object is not a sticky note.
        MKP_rec_put<uint32_t>(e->rec, kFlags, flags);
        win::EndDialog(dialog, 1);
    } else if (id == win::IDCANCEL) {
        win::EndDialog(dialog, 0);
    }
    return TRUE;
}

win::INT_PTR colourProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                        win::LPARAM lParam) {
    Editor* e =
        message == win::WM_INITDIALOG ? reinterpret_cast<Editor*>(lParam) : editorOf(dialog);
    if (e == nullptr) return FALSE;
    switch (message) {
        case win::WM_INITDIALOG: {
            setUp(dialog, e, 2);
            // A background that is not among the swatches selects the first button, so OK then
            // stores black unless another is picked.
            int id = kFirstRadio;
            for (int i = 0; i < 16; ++i) {
                if (kSwatches[i] == background(*e)) id = kFirstRadio + i;
            }
            win::CheckRadioButton(dialog, kFirstRadio, kFirstRadio + 15, id);
            return TRUE;
        }
        case win::WM_PAINT: {
            win::PAINTSTRUCT ps;
            win::HDC dc = win::BeginPaint(dialog, &ps);
            for (int i = 0; i < 16; ++i) {
                win::RECT r = childRect(dialog, kFirstSwatch + i);
                r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
                win::HBRUSH b = win::CreateSolidBrush(kSwatches[i]);
                win::FillRect(dc, &r, b);
                win::DeleteObject(b);
            }
            win::EndPaint(dialog, &ps);
            return TRUE;
        }
        case win::WM_COMMAND: {
            const int id = win::LOWORD(wParam);
            if (id == win::IDOK) {
                for (int i = 0; i < 16; ++i) {
                    if (win::IsDlgButtonChecked(dialog, kFirstRadio + i) == win::BST_CHECKED) {
                        MKP_rec_put<uint32_t>(e->rec, kBackground, kSwatches[i]);
                    }
                }
                // Has to follow the write above, as the control is painted with the cached brush
                // and not from the record's colour directly.
                newBrush(*e);
                win::EndDialog(dialog, 1);
            } else if (id == win::IDCANCEL) {
                win::EndDialog(dialog, 0);
            }
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// The box grows to the font's minimum extent; the control follows.
void fitToFont(Editor& e) {
    win::SIZE minimum{};
    kTextType.ops.pen_extent_get(e.ann, e.rec, &minimum);
    const win::POINT device = MKP_view_to_device(e.ann, {minimum.cx, minimum.cy});
    // The box grows but does not shrink: with a minimum of 120 by 40, a box of 100 by 60 becomes
    // 120 by 60.
    const int32_t width = std::max<int32_t>(e.box.right - e.box.left, device.x);
    const int32_t height = std::max<int32_t>(e.box.bottom - e.box.top, device.y);
    e.box.right = e.box.left + width;
    e.box.bottom = e.box.top + height;
    const win::POINT origin = MKP_view_origin_get(e.ann, e.host);
    // The box is in host coordinates, so the scroll origin is added back before converting to the
    // record's logical units.
    const win::POINT rb =
        MKP_view_to_logical(e.ann, {e.box.right + origin.x, e.box.bottom + origin.y});
    // Taking the larger value keeps rounding in the conversion from pulling in an edge that did
    // not need to move.
    MKP_rec_put<int32_t>(e.rec, kRight, std::max(rb.x, MKP_rec_get<int32_t>(e.rec, kRight)));
    MKP_rec_put<int32_t>(e.rec, kBottom, std::max(rb.y, MKP_rec_get<int32_t>(e.rec, kBottom)));
    // The box includes the shadow and the control does not: a note's box of 120 by 60 leaves a
    // control of 113 by 53.
    win::SetWindowPos(e.edit, win::HWND(), 0, 0, width - e.shadow, height - e.shadow,
                      win::SWP_NOMOVE | win::SWP_NOZORDER);
}

void command(Editor& e, win::UINT id) {
    win::HWND top;
    char caption[32];
    top = MKP_dialog_owner(e.host, caption);
    // Has to be set before a dialog opens, as the control loses the focus at that moment and
    // hostProc would end the editing.
    if (id >= kChooseFont && id <= kBackgroundMode) e.modal = true;
    switch (id) {
        case kChooseFont: {
            win::LOGFONTA* stored = MKP_res_font_get(e.ann, MKP_rec_get<uint16_t>(e.rec, kFontId));
            if (stored == nullptr) break;
            win::CHOOSEFONTA cf{};
            cf.lStructSize = sizeof cf;
            cf.hwndOwner = MKP_topmost_owner(top);
            // ChooseFont writes the choice into the stored LOGFONT itself, so the record keeps its
            // font id and scaledFont below already reads the new values.
            cf.lpLogFont = stored;
            cf.Flags = 0x40149;
            cf.rgbColors = MKP_rec_get<uint32_t>(e.rec, kForeground);
            cf.nFontType = win::SCREEN_FONTTYPE;
            cf.lpfnHook = MKP_front_hook;
            if (win::ChooseFontA(&cf)) {
                win::HFONT font = scaledFont(e);
                // The control uses the font without owning it, so it is given the new one before
                // the old one is deleted.
                win::SendMessageA(e.edit, win::WM_SETFONT, win::WPARAM(font.value), TRUE);
                if (e.font) win::DeleteObject(e.font);
                e.font = font;
                MKP_rec_put<uint32_t>(e.rec, kForeground, cf.rgbColors);
                fitToFont(e);
            }
            break;
        }
        case kAdjustAngle:
        case kBackgroundColour:
        case kBackgroundMode: {
            const int resource = id == kAdjustAngle ? 300 : id == kBackgroundMode ? 301 : 302;
            const win::DLGPROC proc = id == kAdjustAngle      ? angleProc
                                      : id == kBackgroundMode ? modeProc
                                                              : colourProc;
            win::DialogBoxParamA(win::ThisModule(), win::MAKEINTRESOURCEA(resource), top, proc,
                                 reinterpret_cast<win::LPARAM>(&e));
            // Runs while modal is still set. The erase lets the control ask for its colours again
            // through WM_CTLCOLOREDIT, which is how a new background shows.
            refocus(e);
            break;
        }
        case kExit:
            e.end = 1;
            break;
        default:
            break;
    }
    e.modal = false;
    // Reached for every id, including ones the switch does not know, so items added by the menu
    // hook are reported too.
    MKP_hook_menu_activate(e.ann, e.menuType, id);
}

void popUp(Editor& e, win::POINT client) {
    if (!e.ann->menu_enabled) return;
    e.modal = true;
    win::POINT screen = client;
    win::ClientToScreen(e.host, &screen);
    win::HWND parent = win::GetParent(e.host);
    // With TPM_RETURNCMD the choice is the return value and no WM_COMMAND is posted. 0 means the
    // menu was dismissed.
    const win::UINT chosen =
        win::UINT(win::TrackPopupMenu(e.menu, win::TPM_RETURNCMD | win::TPM_NONOTIFY, screen.x,
                                      screen.y, 0, parent ? parent : e.host, nullptr));
    e.modal = false;
    if (chosen != 0) command(e, chosen);
}

win::LRESULT hostProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR refData) {
    auto* e = reinterpret_cast<Editor*>(refData);
    switch (message) {
        case win::WM_COMMAND:
            if (win::LOWORD(wParam) == kEditId && lParam != 0) {
                // Notifications of the control stop here and do not reach the host's own
                // procedure. Losing the focus ends the editing unless a menu or dialog of the
                // editor took it.
                if (win::HIWORD(wParam) == win::EN_KILLFOCUS && !e->modal) e->end = 1;
                return 0;
            }
            // A zero lParam marks a menu or accelerator command, as against one from a control.
            if (lParam == 0) {
                command(*e, win::LOWORD(wParam));
                return 0;
            }
            break;
        case win::WM_CTLCOLOREDIT:
            // Windows handles have 32 significant bits even in 64-bit processes, so the narrowing
            // loses nothing.
            if (win::HWND(uint32_t(lParam)) == e->edit) {
                win::HDC dc = win::HDC(uint32_t(wParam));
                win::SetTextColor(dc, MKP_rec_get<uint32_t>(e->rec, kForeground));
                // Flag 1 shows the control on white whatever the stored background is; the other
                // modes use the cached brush.
                if (MKP_rec_get<uint32_t>(e->rec, kFlags) & 1) {
                    win::SetBkColor(dc, 0xFFFFFF);
                    return win::LRESULT(win::GetStockObject(win::WHITE_BRUSH).value);
                }
                win::SetBkColor(dc, background(*e));
                return win::LRESULT(e->brush.value);
            }
            break;
        case win::WM_LBUTTONDOWN:
            e->end = 1;
            return 0;
        case win::WM_RBUTTONDOWN:
            popUp(*e, {win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)});
            return 0;
        default:
            break;
    }
    return win::DefSubclassProc(hwnd, message, wParam, lParam);
}

// A right press on the control goes to the host, in its coordinates.
win::LRESULT editProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR refData) {
    auto* e = reinterpret_cast<Editor*>(refData);
    if (message == win::WM_RBUTTONDOWN) {
        win::POINT p{win::GET_X_LPARAM(lParam), win::GET_Y_LPARAM(lParam)};
        win::ClientToScreen(hwnd, &p);
        win::ScreenToClient(e->host, &p);
        // The coordinates can be negative on the host. Their low 16 bits are packed and
        // GET_X_LPARAM extends the sign again: -3 travels as 0xFFFD and arrives as -3.
        win::SendMessageA(e->host, win::WM_RBUTTONDOWN, wParam,
                          win::MAKELPARAM(unsigned(p.x) & 0xFFFF, unsigned(p.y) & 0xFFFF));
        return 0;
    }
    return win::DefSubclassProc(hwnd, message, wParam, lParam);
}

win::HMENU buildMenu(bool sticky) {
    win::HMENU menu = win::CreatePopupMenu();
    // The command id doubles as the id of the string resource that holds the item's text.
    auto add = [&](win::UINT id) {
        char text[64] = {};
        win::LoadStringA(win::ThisModule(), id, text, sizeof text);
        win::AppendMenuA(menu, win::MF_STRING, id, text);
    };
    add(kChooseFont);
    if (!sticky) add(kAdjustAngle);
    add(kBackgroundColour);
    if (!sticky) add(kBackgroundMode);
    win::AppendMenuA(menu, win::MF_SEPARATOR, 0, nullptr);
    add(kExit);
    return menu;
}

// Every CR CR LF taken out.
std::string withoutSoftBreaks(const char* t) {
    std::string out;
    for (; *t != '\0'; ++t) {
        // The edit control marks its own line wraps with CR CR LF, while a typed break is CR LF
        // and stays: "ab\r\r\ncd" becomes "abcd". The tests stop at the first mismatch, so the
        // terminator is not passed.
        if (t[0] == '\r' && t[1] == '\r' && t[2] == '\n') {
            t += 2;
            continue;
        }
        out.push_back(*t);
    }
    return out;
}

}  // namespace

// Runs nested in the caller and returns when the editing is over. A call while an editor runs, or
// one whose control cannot be created, answers MKP_SUCCESS with the text unchanged.
MKP_error_code MKP_text_editor_run(Annotation* ann, uint8_t* rec, win::HWND host) noexcept {
    if (current != nullptr) return MKP_SUCCESS;
    Editor e{};
    e.ann = ann;
    e.handle = ann->self;
    e.rec = rec;
    e.host = host;
    const bool sticky = MKP_text_sticky(rec);
    e.shadow = sticky ? kShadow : 0;
    e.menuType = sticky ? 2 : 1;
    e.menu = buildMenu(sticky);
    MKP_hook_menu_customise(ann, e.menu, e.menuType);

    const win::POINT origin = MKP_view_origin_get(ann, host);
    const win::POINT a = MKP_device_held(MKP_view_to_device(
        ann, {MKP_rec_get<int32_t>(rec, kLeft), MKP_rec_get<int32_t>(rec, kTop)}));
    const win::POINT c = MKP_device_held(MKP_view_to_device(
        ann, {MKP_rec_get<int32_t>(rec, kRight), MKP_rec_get<int32_t>(rec, kBottom)}));
    win::RECT r{a.x - origin.x, a.y - origin.y, c.x - origin.x, c.y - origin.y};
    newBrush(e);
    e.font = scaledFont(e);
    const win::LOGFONTA* stored = MKP_res_font_get(ann, MKP_rec_get<uint16_t>(rec, kFontId));
    if (!sticky && stored != nullptr &&
        MKP_text_scaled_font(ann, rec).lfHeight != stored->lfHeight) {
        r = {r.left - 1, r.top - 1, r.right - 1, r.bottom - 1};
    }
    // The right and bottom stay where they are, so a box from -20 to 80 gets a control 80 wide
    // that starts at the host's edge.
    if (r.left < 1) r.left = 0;
    if (r.top < 1) r.top = 0;
    e.box = r;
    const int width = int(std::abs(r.left - r.right)) - e.shadow;
    const int height = int(std::abs(r.top - r.bottom)) - e.shadow;
    e.edit =
        win::CreateWindowExA(kNoParentNotify, "Edit", "", 0x40800004, r.left, r.top, width, height,
                             host, win::HMENU(uint32_t(kEditId)), win::HINSTANCE(), nullptr);
    // Neither the subclasses nor `current` are set yet, so these three objects are all there is to
    // undo.
    if (!e.edit) {
        win::DeleteObject(e.brush);
        win::DeleteObject(e.font);
        win::DestroyMenu(e.menu);
        return MKP_SUCCESS;
    }
    const int tabs = MKP_text_tab_units(e.font);
    // A count of 1 makes the single distance repeat for all tab stops.
    win::SendMessageA(e.edit, win::EM_SETTABSTOPS, 1, reinterpret_cast<win::LPARAM>(&tabs));
    win::SendMessageA(e.edit, win::WM_SETFONT, win::WPARAM(e.font.value), FALSE);
    if (const char* t = MKP_text_get(ann, rec)) {
        win::SendMessageA(e.edit, win::EM_FMTLINES, TRUE, 0);
        // The control wraps the text to its own width, so the wraps saved by the last edit are
        // taken out first.
        win::SetWindowTextA(e.edit, withoutSoftBreaks(t).c_str());
    }
    win::SendMessageA(e.edit, win::EM_SETSEL, 0, 0);
    win::SetFocus(e.edit);
    // From here to the reset at the end there must be no early return: the subclasses and
    // `current` hold the address of this local.
    current = &e;
    win::SetWindowSubclass(host, hostProc, 0, reinterpret_cast<win::DWORD_PTR>(&e));
    win::SetWindowSubclass(e.edit, editProc, 0, reinterpret_cast<win::DWORD_PTR>(&e));
    win::ShowWindow(e.edit, win::SW_SHOW);
    if (sticky) {
        // The host paints first, or its pending paint would cover the shadow.
        win::UpdateWindow(host);
        drawShadow(e);
    }
    win::UpdateWindow(e.edit);

    win::MSG held{};
    bool pending = false;
    while (e.end == 0) {
        win::MSG msg;
        if (win::GetMessageA(&msg, win::HWND(), 0, 0) <= 0) {
            e.end = 1;
            break;
        }
        win::TranslateMessage(&msg);
        const bool click =
            msg.message == win::WM_LBUTTONDOWN || msg.message == win::WM_NCLBUTTONDOWN;
        // A message that ends the loop, or one that came after the end (the
        // focus leaves the control before the click that took it arrives),
        // goes on once the editor is gone.
        if (e.end != 0 || msg.message == win::WM_SYSCOMMAND || msg.message == win::WM_DESTROY ||
            (click && msg.hwnd != e.edit)) {
            held = msg;
            pending = true;
            break;
        }
        win::DispatchMessageA(&msg);
    }
    // The click on the host that took the focus away may still wait.
    win::MSG late;
    // Losing the focus can set the end flag while an earlier message is dispatched, which leaves
    // the click in the queue. The window is compared because a peek filtered by the host also
    // finds messages of its child windows.
    if (!(pending && held.message == win::WM_LBUTTONDOWN) &&
        win::PeekMessageA(&late, host, win::WM_LBUTTONDOWN, win::WM_LBUTTONDOWN,
                          win::PM_NOREMOVE) &&
        late.hwnd == host) {
        // The held message is older than the click, so it goes out before its place is taken.
        if (pending) win::DispatchMessageA(&held);
        win::PeekMessageA(&held, host, win::WM_LBUTTONDOWN, win::WM_LBUTTONDOWN, win::PM_REMOVE);
        pending = true;
    }
    e.end = 1;

    win::RemoveWindowSubclass(e.edit, editProc, 0);
    invalidateShadow(e);
    // Makes the control return its wraps as CR CR LF, so it has to come before the length and the
    // text are read.
    win::SendMessageA(e.edit, win::EM_FMTLINES, TRUE, 0);
    const int length = int(win::GetWindowTextLengthA(e.edit));
    std::string typed(size_t(length) + 1, '\0');
    win::GetWindowTextA(e.edit, typed.data(), length + 1);
    // The reported length may exceed the real one, so the string is cut at its terminator.
    typed.resize(std::strlen(typed.c_str()));
    MKP_error_code result = MKP_SUCCESS;
    // Messages handled in the loop may have destroyed the annotation, so ann and rec are not
    // touched until the handle proves valid.
    if (MKP_handle_valid(e.handle)) {
        MKP_record_text_replace(ann, rec, typed.c_str());
        MKP_rec_put<int32_t>(rec, kMinusOne, -1);
        rec[kOffReady] = 1;
    } else {
        result = MKP_ERR_EDIT_FAILED;
    }
    // The control goes before the font and brush it draws with.
    win::DestroyWindow(e.edit);
    win::DeleteObject(e.font);
    win::DeleteObject(e.brush);
    if (win::IsWindow(host)) {
        // Lets the host repaint where the control stood before the object is drawn on top.
        win::UpdateWindow(host);
        if (result == MKP_SUCCESS) MKP_paint_new_object(ann, host, kTextType.ops, rec);
    }
    win::DestroyMenu(e.menu);
    // Has to be done before returning, as the procedure's reference data is the local Editor.
    win::RemoveWindowSubclass(host, hostProc, 0);
    current = nullptr;
    // The message that ended the loop goes on, except a click on the host.
    if (pending && !(held.message == win::WM_LBUTTONDOWN && held.hwnd == host)) {
        win::DispatchMessageA(&held);
    }
    return result;
}

}  // namespace mkp
