// The Arrow's edit operation: the arrow style dialog (405). The user picks
// a head type and a head size (1 to a eighth of the page's smaller side);
// OK makes them the annotation's arrow settings and the arrow's own.
#include <win/controls.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/paint.h>
#include <win/region.h>
#include <win/scrollbar.h>
#include <win/update.h>
#include <win/window.h>
#include <win/winstate.h>

#include <algorithm>
#include <cstdint>

#include "engine/handle.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/transform.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {
namespace {

using win::FALSE;
using win::INT_PTR;
using win::TRUE;
using win::UINT;
using win::WORD;

// Ids of the dialog's controls. The four head type buttons run from 1003 to 1006, so an id minus
// kFirstType is the head type, 0 to 3. The four samples start at 1019 in the same order.
constexpr int kSizeEdit = 1000, kFirstType = 1003, kLastType = 1006;
constexpr int kFirstSample = 1019, kPreview = 1023, kSizeBar = 1036;
constexpr int kSampleSize = 20;

// State shared by the dialog procedure and MKP_arrow_style_edit. It lives on the latter's stack,
// which is enough because the dialog is modal. type and size keep their opening values until OK is
// pressed; max is at least 1.
struct ArrowStyle {
    Annotation* ann;
    uint16_t type, size;
    int max;
    const char* caption;
};

// Gives null until WM_INITDIALOG has stored the pointer. Messages can reach the procedure before
// that, so its handlers test the result.
ArrowStyle* styleOf(win::HWND dialog) {
    return reinterpret_cast<ArrowStyle*>(win::GetWindowLongPtrA(dialog, win::DWLP_USER));
}

// An empty or non-numeric field reads as 0, since no success flag is asked for.
int editValue(win::HWND dialog) {
    return int(win::GetDlgItemInt(dialog, kSizeEdit, nullptr, FALSE));
}

// The loop stops short of the last button: 3 is the answer both when that one is checked and when
// none is.
uint16_t checkedType(win::HWND dialog) {
    for (int id = kFirstType; id < kLastType; ++id) {
        if (win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED)
            return uint16_t(id - kFirstType);
    }
    return 3;
}

// GetWindowRect answers in screen coordinates, while painting and invalidation in the dialog need
// client ones, hence the two conversions.
win::RECT itemRect(win::HWND dialog, int id) {
    win::RECT r{};
    win::GetWindowRect(win::GetDlgItem(dialog, id), &r);
    win::POINT a{r.left, r.top}, b{r.right, r.bottom};
    win::ScreenToClient(dialog, &a);
    win::ScreenToClient(dialog, &b);
    return {a.x, a.y, b.x, b.y};
}

// The preview is painted on the dialog's own surface at the control's place, so that part of the
// dialog is invalidated. Erasing the background removes the previous arrow.
void invalidatePreview(win::HWND dialog) {
    const win::RECT r = itemRect(dialog, kPreview);
    win::InvalidateRect(dialog, &r, TRUE);
}

// Head types 1 and 3 are filled black, the others are left hollow. The brushes are stock objects
// and need no deletion, but the previous brush goes back into the device context.
void drawArrow(const ArrowStyle* s, win::HDC dc, win::POINT head, win::POINT tail, uint16_t type,
               uint16_t size) {
    win::HGDIOBJ brush =
        win::GetStockObject(type == 1 || type == 3 ? win::BLACK_BRUSH : win::NULL_BRUSH);
    win::HGDIOBJ previous = win::SelectObject(dc, brush);
    MKP_arrow_rubber_band(s->ann, dc, head, tail, type, size);
    win::SelectObject(dc, previous);
}

// Sizes are drawn one to one in dialog pixels: the display size is the
// physical one while painting.
void paint(win::HWND dialog, const ArrowStyle* s) {
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(dialog, &ps);
    if (!dc) return;
    // The mapping belongs to the annotation, not to the dialog. Its virtual size is kept here and
    // must be put back before leaving; the early return above comes before any change to it.
    MKP_view_mapping* view = s->ann->view_mapping;
    const int32_t width = view->virtual_width, height = view->virtual_height;
    view->virtual_width = view->physical_width;
    view->virtual_height = view->physical_height;
    // The index is also the head type: control 1019 shows type 0 and 1022 shows type 3, each as a
    // horizontal arrow at half the control's height.
    for (int i = 0; i < 4; ++i) {
        const win::RECT r = itemRect(dialog, kFirstSample + i);
        const int mid = (r.top + r.bottom) / 2;
        drawArrow(s, dc, {r.left, mid}, {r.right, mid}, uint16_t(i), kSampleSize);
    }
    const win::RECT r = itemRect(dialog, kPreview);
    // A large head can reach beyond the preview, so drawing is clipped to it. Restoring the saved
    // state lifts the clip again.
    const int saved = win::SaveDC(dc);
    win::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    drawArrow(s, dc, {r.left, r.top}, {r.right, r.bottom}, checkedType(dialog),
              uint16_t(editValue(dialog)));
    win::RestoreDC(dc, saved);
    view->virtual_width = width;
    view->virtual_height = height;
    win::EndPaint(dialog, &ps);
}

// Turns a scroll request into a new size. When MKP_scroll_step reports false nothing is touched.
// Setting the number makes the edit notify the dialog, which sets the bar to the same position
// again; that raises no further scroll message, so the exchange ends there.
void scroll(win::HWND dialog, const ArrowStyle* s, WORD code, int thumb) {
    win::HWND bar = win::GetDlgItem(dialog, kSizeBar);
    int pos = win::GetScrollPos(bar, win::SB_CTL);
    if (!MKP_scroll_step(code, thumb, 10, 1, s->max, &pos)) return;
    win::SetScrollPos(bar, win::SB_CTL, pos, TRUE);
    win::SetDlgItemInt(dialog, kSizeEdit, UINT(pos), FALSE);
    invalidatePreview(dialog);
}

INT_PTR arrowStyleProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                       win::LPARAM lParam) {
    switch (message) {
        case win::WM_INITDIALOG: {
            auto* s = reinterpret_cast<ArrowStyle*>(lParam);
            // Stored before the controls are filled, because setting the edit's text below sends
            // WM_COMMAND at once and that handler needs the state.
            win::SetWindowLongPtrA(dialog, win::DWLP_USER, lParam);
            win::HWND bar = win::GetDlgItem(dialog, kSizeBar);
            win::SetScrollRange(bar, win::SB_CTL, 1, s->max, FALSE);
            win::SetScrollPos(bar, win::SB_CTL, s->size, TRUE);
            // Limits typing to three digits. Text set by the program is not bound by this; the
            // WM_COMMAND handler holds the number to max.
            win::SendDlgItemMessageA(dialog, kSizeEdit, win::EM_LIMITTEXT, 3, 0);
            win::SetDlgItemInt(dialog, kSizeEdit, s->size, FALSE);
            win::SendDlgItemMessageA(dialog, kSizeEdit, win::EM_SETSEL, 0, -1);
            // A stored type above 3 has no button, so none is checked for it.
            if (s->type <= 3)
                win::CheckRadioButton(dialog, kFirstType, kLastType, kFirstType + s->type);
            win::SetWindowTextA(dialog, s->caption);
            MKP_dialog_to_front(dialog);
            win::SetFocus(win::GetDlgItem(dialog, kSizeEdit));
            // FALSE keeps the focus just set; TRUE would let the dialog manager choose the
            // control.
            return FALSE;
        }
        case win::WM_COMMAND: {
            ArrowStyle* s = styleOf(dialog);
            if (s == nullptr) return FALSE;
            const int id = win::LOWORD(wParam);
            // Notifications of the edit are not told apart by code. With max 75, typing 80 writes
            // 75 back, which re-enters this branch through a nested notification; 75 is not above
            // max, so it goes no deeper. Replacing the text moves the caret to the start, so it is
            // set behind the last digit again.
            if (id == kSizeEdit) {
                int value = editValue(dialog);
                if (value > s->max) {
                    value = s->max;
                    win::SetDlgItemInt(dialog, kSizeEdit, UINT(value), FALSE);
                    const int end =
                        int(win::GetWindowTextLengthA(win::GetDlgItem(dialog, kSizeEdit)));
                    win::SendDlgItemMessageA(dialog, kSizeEdit, win::EM_SETSEL, end, end);
                }
                win::SetScrollPos(win::GetDlgItem(dialog, kSizeBar), win::SB_CTL, value, TRUE);
                invalidatePreview(dialog);
            } else if (id >= kFirstType && id <= kLastType) {
                // Painting reads the checked button itself, so a redraw is all that is needed.
                invalidatePreview(dialog);
            } else if (id == win::IDOK) {
                // The choice is copied while the controls still exist. Cancel leaves the state as
                // it was and ends with 0 instead of 1.
                s->size = uint16_t(editValue(dialog));
                s->type = checkedType(dialog);
                win::EndDialog(dialog, 1);
            } else if (id == win::IDCANCEL) {
                win::EndDialog(dialog, 0);
            }
            return TRUE;
        }
        case win::WM_HSCROLL: {
            ArrowStyle* s = styleOf(dialog);
            if (s == nullptr) return FALSE;
            scroll(dialog, s, win::LOWORD(wParam), int(int16_t(win::HIWORD(wParam))));
            return TRUE;
        }
        case win::WM_PAINT: {
            ArrowStyle* s = styleOf(dialog);
            if (s == nullptr) return FALSE;
            paint(dialog, s);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

// Runs the dialog on a copy of the record's head type and size and writes them back if it ends
// with 1. Cancel and a dialog that could not be created give other answers and change neither the
// record nor the settings. The result is 1 in every case.
int MKP_arrow_style_edit(Annotation* ann, uint8_t* rec, win::HWND host) {
    char caption[32] = {};
    const win::HWND top = MKP_dialog_owner(host, caption);

    int32_t width = 0, height = 0;
    MKP_view_physical_size_get(ann, &width, &height);
    // An 800 by 600 page allows sizes up to 75. A side below 8 would divide to 0, so the limit is
    // raised to 1 to keep the scroll range valid.
    ArrowStyle s{ann, MKP_rec_get<uint16_t>(rec, arrow::kHeadType),
                 MKP_rec_get<uint16_t>(rec, arrow::kHeadSize),
                 std::max(1, int(std::min(width, height) / 8)), caption};
    const INT_PTR answer = win::DialogBoxParamA(win::ThisModule(), win::MAKEINTRESOURCEA(405), top,
                                                arrowStyleProc, win::LPARAM(&s));
    if (answer == 1) {
        ann->arrow_head_size = s.size;
        ann->arrow_head_type = s.type;
        // Compared before the record is overwritten; afterwards the two would be equal.
        const bool changed = MKP_rec_get<uint16_t>(rec, arrow::kHeadType) != s.type ||
                             MKP_rec_get<uint16_t>(rec, arrow::kHeadSize) != s.size;
        MKP_rec_put<uint16_t>(rec, arrow::kHeadType, s.type);
        MKP_rec_put<uint16_t>(rec, arrow::kHeadSize, s.size);
        if (changed) {
            // The arrow's bounds are logical. They are converted to device coordinates and then
            // shifted by the view's origin to become a rectangle in the host window.
            win::RECT b{};
            kArrowType.ops.bounds_get(ann, rec, &b);
            const win::POINT origin = MKP_view_origin_get(ann, host);
            const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
            const win::POINT c = MKP_view_to_device(ann, {b.right, b.bottom});
            const win::RECT r{a.x - origin.x, a.y - origin.y, c.x - origin.x, c.y - origin.y};
            win::InvalidateRect(host, &r, TRUE);
        }
    }
    MKP_xf_repaint(ann, host);
    return 1;
}

}  // namespace mkp
