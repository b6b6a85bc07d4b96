// The Button (object code 14): a raised light-grey square or round face
// with centred text, tracked like a push button in run mode; its text, font
// and shape are set in the button dialog (400).
#include <win/commdlg.h>
#include <win/controls.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/draw.h>
#include <win/font.h>
#include <win/gdiobj.h>
#include <win/input.h>
#include <win/message.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/paint.h>
#include <win/subclass.h>
#include <win/text.h>
#include <win/update.h>
#include <win/window.h>
#include <win/winstate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/handle.h"
#include "engine/hooks.h"
#include "engine/memory.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/tracking.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

using win::FALSE;
using win::TRUE;

// Draws a push-button face from a record, follows a mouse press on it, and edits it through a
// modal dialog. The record holds the box, a shape number and two ids; the text and font themselves
// come from the annotation's resources. One routine draws the raised and the pressed look, both
// for ordinary painting and for direct painting on the host during a press. Creating a button runs
// a rubber band, stores the box and then opens the same dialog as a later edit. The chosen shape
// travels through ann->button_shape, and busy and band keep a press and a creation from
// overlapping.
constexpr size_t kStringId = 30, kFontId = 34, kShape = 36;
// The string id takes four bytes at 30, the font id two at 34 and the shape two at 36, so the
// record ends at 38.
constexpr uint32_t kSize = 38;
constexpr win::COLORREF kFace = 0xC0C0C0, kShadow = 0x7F7F7F, kWhite = 0xFFFFFF;
constexpr int kTextEdit = 1000, kSquare = 1003, kRound = 1004, kFontButton = 3;

// Returns a copy, so callers can change the height or hand it to the font dialog without touching
// the stored font. An id that yields no font gives the default one.
win::LOGFONTA storedFont(Annotation* ann, const uint8_t* rec) {
    const win::LOGFONTA* f = MKP_res_font_get(ann, MKP_rec_get<uint16_t>(rec, kFontId));
    return f != nullptr ? *f : MKP_res_default_font();
}

// A negative id means that the button has no text, which is how prepare starts a record. The
// result can be null, so callers put "" in its place.
const char* storedText(Annotation* ann, const uint8_t* rec) {
    const int32_t id = MKP_rec_get<int32_t>(rec, kStringId);
    return id < 0 ? nullptr : MKP_res_string_get(ann, uint32_t(id));
}

// LineTo leaves out its end pixel, so (x2, y2) itself stays undrawn. The border coordinates in
// paintLook count on this.
void line(win::HDC dc, int x1, int y1, int x2, int y2) {
    win::MoveToEx(dc, x1, y1, nullptr);
    win::LineTo(dc, x2, y2);
}
void polyline3(win::HDC dc, int x1, int y1, int x2, int y2, int x3, int y3) {
    win::MoveToEx(dc, x1, y1, nullptr);
    win::LineTo(dc, x2, y2);
    win::LineTo(dc, x3, y3);
}

// Draws the whole button on dc, raised or pressed. Shape 0 is the square face and shape 1 the
// round one; another value draws nothing. The DC's previous settings are kept in locals and put
// back at the end, so an early return added in between would leave the DC changed and leak the
// font.
void paintLook(Annotation* ann, uint8_t* rec, win::HDC dc, bool pressed) {
    win::LOGFONTA lf = storedFont(ann, rec);
    // The stored height is in points and must become device units before the font is made. At 96
    // DPI and unscaled, 12 points give 96 * 12 / 72 = 16.
    lf.lfHeight = MKP_font_device_height(ann, lf.lfHeight, false);
    win::HFONT font = win::CreateFontIndirectA(&lf);
    const win::HGDIOBJ previousFont = win::SelectObject(dc, font);
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    const win::COLORREF text = win::SetTextColor(dc, 0x000000);
    const win::COLORREF back = win::SetBkColor(dc, kFace);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    const win::HGDIOBJ previousBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));

    const SizedBox b = MKP_sized_get(rec);
    const win::POINT corner = MKP_device_held(MKP_view_to_device(ann, {b.left, b.top}));
    const win::POINT extent = MKP_device_held(MKP_view_to_device(ann, {b.width, b.height}));
    // r lies one pixel inside the box on each side, which leaves room for the black outline. A
    // corner of (10, 10) and an extent of (80, 24) give r = (11, 11, 89, 33).
    win::RECT r{corner.x + 1, corner.y + 1, corner.x + extent.x - 1, corner.y + extent.y - 1};

    const char* label = storedText(ann, rec);
    const int length = label != nullptr ? int(std::strlen(label)) : 0;
    win::SIZE size{};
    // The pressed look measures the text on dc, where the font is already selected. The raised
    // look measures on a screen DC with the same font, so its centring does not depend on the kind
    // of DC being painted.
    if (pressed) {
        win::GetTextExtentPointA(dc, label != nullptr ? label : "", length, &size);
    } else {
        win::HDC screen = win::GetDC(win::HWND());
        const win::HGDIOBJ held = win::SelectObject(screen, font);
        win::GetTextExtentPointA(screen, label != nullptr ? label : "", length, &size);
        win::SelectObject(screen, held);
        win::ReleaseDC(win::HWND(), screen);
    }
    const int shift = pressed ? 2 : 0;
    // Centres the text and moves it two pixels right and down when pressed. With in = (11, 11, 89,
    // 33) and text of 40 by 16, x is 11 + (89 - 40 - 11) / 2 = 30 and y is 11 + (33 - 16 - 11) / 2
    // = 14; pressed, the text starts at (32, 16). Text wider than the face starts left of it and
    // is clipped at both ends.
    auto centred = [&](const win::RECT& in) {
        return win::POINT{in.left + (in.right - size.cx - in.left) / 2 + shift,
                          in.top + (in.bottom - size.cy - in.top) / 2 + shift};
    };
    const uint16_t shape = MKP_rec_get<uint16_t>(rec, kShape);
    if (shape == 0) {
        const win::POINT at = centred(r);
        // ETO_OPAQUE fills r with the background colour kFace, so this one call paints the face as
        // well as the text, and still paints the face when the label is empty.
        win::ExtTextOutA(dc, at.x, at.y, win::ETO_OPAQUE | win::ETO_CLIPPED, &r,
                         label != nullptr ? label : "", win::UINT(length), nullptr);
        // R is the full box again. The four lines below leave out its corner pixels: with R = (10,
        // 10, 90, 34) the top line covers x from 11 to 88.
        const win::RECT R{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        line(dc, R.left + 1, R.top, R.right - 1, R.top);
        line(dc, R.right - 1, R.top + 1, R.right - 1, R.bottom - 1);
        line(dc, R.right - 2, R.bottom - 1, R.left, R.bottom - 1);
        line(dc, R.left, R.bottom - 2, R.left, R.top);
        win::HPEN grey = win::CreatePen(win::PS_SOLID, 1, kShadow);
        // The raised look has a bevel two pixels wide, white at the upper left and grey at the
        // lower right. The pressed look has only grey, at the upper left.
        if (!pressed) {
            win::SelectObject(dc, win::GetStockObject(win::WHITE_PEN));
            polyline3(dc, R.left + 1, R.bottom - 3, R.left + 1, R.top + 1, R.right - 2, R.top + 1);
            polyline3(dc, R.left + 2, R.bottom - 4, R.left + 2, R.top + 2, R.right - 3, R.top + 2);
            win::SelectObject(dc, grey);
            // The grey lines meet the white ones without covering them: the outer white line stops
            // at R.right - 3, and the grey one takes the column R.right - 2 up to R.top + 1.
            polyline3(dc, R.left + 1, R.bottom - 2, R.right - 2, R.bottom - 2, R.right - 2, R.top);
            polyline3(dc, R.left + 2, R.bottom - 3, R.right - 3, R.bottom - 3, R.right - 3,
                      R.top + 1);
        } else {
            win::SelectObject(dc, grey);
            polyline3(dc, R.left + 1, R.bottom - 2, R.left + 1, R.top + 1, R.right - 1, R.top + 1);
            polyline3(dc, R.left + 2, R.bottom - 2, R.left + 2, R.top + 2, R.right - 1, R.top + 2);
        }
        // A pen must not be deleted while it is selected, so a stock pen takes its place first.
        win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
        win::DeleteObject(grey);
    } else if (shape == 1) {
        win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
        win::HPEN lowerRight = win::CreatePen(win::PS_SOLID, 2, pressed ? kFace : kShadow);
        win::HPEN upperLeft = win::CreatePen(win::PS_SOLID, 2, pressed ? kShadow : kWhite);
        win::SelectObject(dc, lowerRight);
        // Arc runs counterclockwise by default. From the lower left corner to the upper right one
        // it therefore draws the lower right half, and the second call, with the ends exchanged,
        // draws the upper left half.
        win::Arc(dc, r.left, r.top, r.right, r.bottom, r.left, r.bottom, r.right, r.top);
        win::SelectObject(dc, upperLeft);
        win::Arc(dc, r.left, r.top, r.right, r.bottom, r.right, r.top, r.left, r.bottom);
        win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
        // The null brush is still selected here, so this ellipse adds the black outline without
        // painting over the two arcs.
        win::Ellipse(dc, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
        win::HPEN facePen = win::CreatePen(win::PS_SOLID, 1, kFace);
        win::SelectObject(dc, facePen);
        win::SelectObject(dc, win::GetStockObject(win::LTGRAY_BRUSH));
        // The face is one pixel smaller than r on each side, so the outer part of the two-pixel
        // arcs stays visible around it as the bevel.
        const win::RECT face{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        win::Ellipse(dc, face.left, face.top, face.right, face.bottom);
        const win::POINT at = centred(face);
        // The raised look writes its text transparently over the face. The pressed look only reads
        // the mode, so that the SetBkMode below puts back a valid value in both cases.
        const int mode = pressed ? win::GetBkMode(dc) : win::SetBkMode(dc, win::TRANSPARENT);
        win::ExtTextOutA(dc, at.x, at.y, win::ETO_CLIPPED, &face, label != nullptr ? label : "",
                         win::UINT(length), nullptr);
        win::SetBkMode(dc, mode);
        // Takes the last of the three created pens out of the DC, so that they can be deleted.
        win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
        win::DeleteObject(facePen);
        win::DeleteObject(upperLeft);
        win::DeleteObject(lowerRight);
    }
    // The original objects go back in before the font is deleted, because it must not be selected
    // in dc at that moment.
    win::SelectObject(dc, previousBrush);
    win::SelectObject(dc, previousPen);
    win::SelectObject(dc, previousFont);
    win::DeleteObject(font);
    win::SetBkColor(dc, back);
    win::SetTextColor(dc, text);
    win::SetROP2(dc, rop);
}

void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    paintLook(ann, rec, dc, false);
}

// Returns 1 for an attribute that the button has, even if value is no usable font handle and
// nothing changes, and 0 for the others. The new font is stored under the id already in the
// record, so the record itself stays as it is.
int attributeSet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_FONT: {
            win::LOGFONTA lf{};
            if (win::GetObject(win::HFONT(static_cast<uint32_t>(value)), sizeof lf, &lf) == 0)
                return 1;
            MKP_res_font_set(ann, MKP_rec_get<uint16_t>(rec, kFontId), lf);
            return 1;
        }
        case MKP_ATTRIBUTE_TEXT:
            MKP_record_text_replace(ann, rec, reinterpret_cast<const char*>(value));
            return 1;
        default:
            return 0;
    }
}

// The font comes back as a pointer to a LOGFONTA, whereas attributeSet takes an HFONT. Both
// results are the resource pointers themselves and not copies; a button without text gives "" and
// not null.
int attributeGet(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t* value) {
    switch (attribute) {
        case MKP_ATTRIBUTE_FONT: {
            win::LOGFONTA* f = MKP_res_font_get(ann, MKP_rec_get<uint16_t>(rec, kFontId));
            if (f == nullptr) return 0;
            *value = reinterpret_cast<uintptr_t>(f);
            return 1;
        }
        case MKP_ATTRIBUTE_TEXT: {
            const char* t = storedText(ann, rec);
            *value = reinterpret_cast<uintptr_t>(t != nullptr ? t : "");
            return 1;
        }
        default:
            return 0;
    }
}

// ---- The button dialog.
struct ButtonDialog {
    Annotation* ann;
    uint8_t* rec;
    // Filled by MKP_dialog_owner with a window title of at most 31 characters, then passed to the
    // title hook before it becomes the dialog's title. The size must match that function's 32.
    char caption[32];
};

// The ButtonDialog arrives as the lParam of WM_INITDIALOG and is kept in DWLP_USER for later
// messages. Until then d is null.
win::INT_PTR buttonDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam) {
    auto* d = reinterpret_cast<ButtonDialog*>(win::GetWindowLongPtrA(dialog, win::DWLP_USER));
    switch (message) {
        case win::WM_INITDIALOG: {
            d = reinterpret_cast<ButtonDialog*>(lParam);
            win::SetWindowLongPtrA(dialog, win::DWLP_USER, lParam);
            const char* text = storedText(d->ann, d->rec);
            win::SetDlgItemTextA(dialog, kTextEdit, text != nullptr ? text : "");
            win::CheckRadioButton(dialog, kSquare, kRound,
                                  d->ann->button_shape == 0 ? kSquare : kRound);
            MKP_hook_dialog_title(d->ann, 0, d->caption, sizeof d->caption);
            win::SetWindowTextA(dialog, d->caption);
            win::SetFocus(win::GetDlgItem(dialog, kTextEdit));
            // FALSE tells the dialog manager to leave the focus alone, since it has just been set
            // to the text field.
            return FALSE;
        }
        case win::WM_COMMAND: {
            // Guards against a command that arrives before WM_INITDIALOG has stored the pointer.
            if (d == nullptr) return FALSE;
            switch (win::LOWORD(wParam)) {
                case kFontButton: {
                    // lf is both the dialog's first selection and its result. As it is a copy,
                    // cancelling the font dialog leaves the stored font unchanged. An accepted
                    // font is stored at once, so cancelling the button dialog afterwards does not
                    // take it back.
                    win::LOGFONTA lf = storedFont(d->ann, d->rec);
                    win::CHOOSEFONTA cf{};
                    cf.lStructSize = sizeof cf;
                    cf.hwndOwner = dialog;
                    cf.lpLogFont = &lf;
                    cf.Flags =
                        win::CF_SCREENFONTS | win::CF_PRINTERFONTS | win::CF_INITTOLOGFONTSTRUCT;
                    if (win::ChooseFontA(&cf)) {
                        MKP_res_font_set(d->ann, MKP_rec_get<uint16_t>(d->rec, kFontId), lf);
                    }
                    return TRUE;
                }
                case win::IDOK: {
                    win::HWND edit = win::GetDlgItem(dialog, kTextEdit);
                    // The extra one is for the terminating null: "OK" needs 3 bytes, and an empty
                    // field still asks for 1.
                    const int n = int(win::GetWindowTextLengthA(edit)) + 1;
                    auto* text = static_cast<char*>(MKP_mem_alloc(size_t(n)));
                    // If the allocation fails, the old text stays, but the shape is still taken
                    // and the dialog closes.
                    if (text != nullptr) {
                        win::GetWindowTextA(edit, text, n);
                        MKP_record_text_replace(d->ann, d->rec, text);
                        MKP_mem_free(text);
                    }
                    d->ann->button_shape =
                        win::IsDlgButtonChecked(dialog, kSquare) == win::BST_CHECKED ? 0 : 1;
                    win::EndDialog(dialog, 1);
                    return TRUE;
                }
                case win::IDCANCEL:
                    win::EndDialog(dialog, 0);
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        default:
            return FALSE;
    }
}

// The device rectangle of the bounds, less the scroll origin.
win::RECT clientBounds(Annotation* ann, uint8_t* rec, win::HWND host) {
    // Window painting works in client coordinates, so the scroll origin is taken off the device
    // position. A left edge at device x 100 with an origin of 30 lands at client x 70.
    win::RECT b;
    MKP_sized_bounds_get(ann, rec, &b);
    const win::POINT origin = MKP_view_origin_get(ann, host);
    const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
    const win::POINT c = MKP_view_to_device(ann, {b.right, b.bottom});
    return {a.x - origin.x, a.y - origin.y, c.x - origin.x, c.y - origin.y};
}

// DialogBoxParamA returns only after the dialog has ended, so d can live on the stack. The old
// shape is read before the dialog runs, to tell afterwards whether the bounds need repainting.
int edit(Annotation* ann, uint8_t* rec, win::HWND host) {
    ButtonDialog d{ann, rec, {}};
    const win::HWND top = MKP_dialog_owner(host, d.caption);
    const uint16_t before = MKP_rec_get<uint16_t>(rec, kShape);
    win::DialogBoxParamA(win::ThisModule(), win::MAKEINTRESOURCEA(400), top, buttonDialogProc,
                         win::LPARAM(&d));
    MKP_rec_put<uint16_t>(rec, kShape, ann->button_shape);
    if (ann->button_shape != before) {
        const win::RECT r = clientBounds(ann, rec, host);
        win::InvalidateRect(host, &r, TRUE);
    }
    // UpdateWindow sends WM_PAINT before it returns, so the cleared flag holds for exactly that
    // painting. Afterwards the flag is set to 1, whatever it was before.
    ann->clip_to_paint_rect = 0;
    win::UpdateWindow(host);
    ann->clip_to_paint_rect = 1;
    return 1;
}

// The Button's single state slot: a creation's band or a press.
void* busy = nullptr;
// Handed by address to MKP_rubber_band_run. create and activate both refuse to start while it is
// not null.
RubberBandState* band = nullptr;

struct PressState {
    // Set to 1 by pressProc when the mouse button goes up; the pump in activate is given its
    // address.
    int end;
    // The look now on the screen, 1 for pressed. Its last value is also the result of activate.
    int pressed;
    Annotation* ann;
    uint8_t* rec;
    win::HWND host;
};

// Paints straight to the host without waiting for WM_PAINT. The inner block makes h go out of
// scope before the flag returns to 1.
void paintOnHost(Annotation* ann, uint8_t* rec, win::HWND host, bool pressed) {
    ann->clip_to_paint_rect = 0;
    {
        MKP_host_dc h(ann, host);
        if (h.dc) paintLook(ann, rec, h.dc, pressed);
    }
    ann->clip_to_paint_rect = 1;
}

// Sits on the host window during a press and takes mouse moves and the button release for itself;
// other messages go on to the host's own procedure.
win::LRESULT pressProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                       win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<PressState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE: {
            // The bounds are in logical coordinates, so the client position is converted before
            // the comparison. Points on the edges count as inside.
            const win::POINT p =
                MKP_view_client_to_logical(s->ann, hwnd, MKP_track_pointer(lParam));
            win::RECT b;
            MKP_sized_bounds_get(s->ann, s->rec, &b);
            const bool inside = p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
            // Repaints only when the pointer crosses the edge, so moves within the button cause no
            // flicker.
            if (inside != (s->pressed != 0)) {
                paintOnHost(s->ann, s->rec, hwnd, inside);
                s->pressed = inside ? 1 : 0;
            }
            return 0;
        }
        case win::WM_LBUTTONUP:
            // The release position is not tested: the inside state from the last move decides the
            // result.
            s->end = 1;
            return 0;
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

// Runs one press from button down to button up and returns 1 if the button was still pressed at
// the end, else 0. Dragging off the face and releasing there gives 0; dragging back before the
// release gives 1. It also returns 0 at once if a press or a creation is under way.
int activate(Annotation* ann, uint8_t* rec, win::HWND host) {
    if (busy != nullptr || band != nullptr) return 0;
    paintOnHost(ann, rec, host, true);
    // With the capture, moves and the release reach the host even when the pointer has left its
    // window.
    win::SetCapture(host);
    auto* s = static_cast<PressState*>(MKP_mem_alloc(sizeof(PressState)));
    // Without the state no press can be tracked, so the capture and the pressed look are undone.
    if (s == nullptr) {
        win::ReleaseCapture();
        paintOnHost(ann, rec, host, false);
        return 0;
    }
    *s = PressState{0, 1, ann, rec, host};
    busy = s;
    // The state's address serves as the subclass id, and the removal below must use the same one.
    const auto id = reinterpret_cast<win::UINT_PTR>(s);
    win::SetWindowSubclass(host, pressProc, id, reinterpret_cast<win::DWORD_PTR>(s));
    MKP_track_pump(host, &s->end);
    win::ReleaseCapture();
    const int pressed = s->pressed;
    // Messages handled during the pump may have destroyed the host, so it is painted and released
    // from the subclass only if it still exists.
    if (win::IsWindow(host)) {
        paintOnHost(ann, rec, host, false);
        win::RemoveWindowSubclass(host, pressProc, id);
    }
    busy = nullptr;
    MKP_mem_free(s);
    return pressed;
}

MKP_error_code prepare(Annotation* ann, uint8_t* rec) {
    const MKP_next_attributes& next = *ann->next_attributes;
    // Marks the record as having no text before the first text is stored.
    MKP_rec_put<int32_t>(rec, kStringId, -1);
    if (!MKP_record_text_replace(ann, rec, MKP_next_text_get(ann))) return MKP_ERR_OUT_OF_MEMORY;
    const win::LOGFONTA* f = MKP_res_font_get(ann, next.font_id);
    const MKP_error_code font = MKP_res_font_add(ann, f != nullptr ? *f : MKP_res_default_font());
    // MKP_res_font_add returns either an id or a negative error. On an error the string stored
    // just above is released, so that a failed preparation leaves nothing behind.
    if (font < 0) {
        MKP_res_string_release(ann, MKP_rec_get<uint32_t>(rec, kStringId));
        return font;
    }
    MKP_rec_put<uint16_t>(rec, kFontId, uint16_t(font));
    MKP_rec_put<uint16_t>(rec, kShape, 0);
    return MKP_SUCCESS;
}

void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    win::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                   std::max(a.y, b.y));
}

// Draws the box with a rubber band, fills in the record, shows the button and lets the user edit
// it. It returns success without touching the record while another press or band is active.
MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    if (busy != nullptr || band != nullptr) return MKP_SUCCESS;
    win::POINT a, b;
    // Black inverted: the white pen on a black background.
    const int end =
        MKP_rubber_band_run(ann, host, logical, 0x000000, win::PS_SOLID, &band, bandFigure, &a, &b);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    // A band without width or height counts as interrupted, so a plain click makes no button.
    if (end != kBandAccepted || a.x == b.x || a.y == b.y) return MKP_ERR_INTERRUPTED;
    MKP_sized_store(ann, rec, a, b);
    MKP_rec_put<uint16_t>(rec, kShape, ann->button_shape);
    const win::LOGFONTA* f = MKP_res_font_get(ann, ann->next_attributes->font_id);
    const MKP_error_code font = MKP_res_font_add(ann, f != nullptr ? *f : MKP_res_default_font());
    if (font >= 0) MKP_rec_put<uint16_t>(rec, kFontId, uint16_t(font));
    // Set only after the box, the shape and the font are in the record, as painting comes next.
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kButtonType.ops, rec);
    // The button is painted before the dialog so that it can be seen behind it, and again
    // afterwards with the text, font and shape that were chosen.
    edit(ann, rec, host);
    MKP_paint_new_object(ann, host, kButtonType.ops, rec);
    return MKP_SUCCESS;
}

void fromBlock(Annotation* ann, uint8_t* rec, const uint8_t* block) {
    MKP_sized_from_block(ann, rec, block);
    // The shape comes from the annotation and not from the block, and replaces the 0 that prepare
    // stored.
    MKP_rec_put<uint16_t>(rec, kShape, ann->button_shape);
}

}  // namespace

// The entries are matched by position, so their order must follow MKP_object_type. The routines
// above are reached from outside only through this table.
const MKP_object_type kButtonType = {
    MKP_OBJECT_BUTTON,
    kSize,
    {
        paint,
        MKP_sized_hit_test,
        MKP_sized_bounds_get,
        MKP_sized_move,
        MKP_sized_resize,
        MKP_sized_pen_extent_get,
        MKP_sized_rotate_recentred,
        MKP_sized_mirror,
        MKP_sized_flip,
        attributeSet,
        attributeGet,
        edit,
        activate,
        MKP_sized_frame_get,
    },
    prepare,
    create,
    fromBlock,
    MKP_sized_describe,
};

}  // namespace mkp
