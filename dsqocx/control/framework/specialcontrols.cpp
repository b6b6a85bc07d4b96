// The special controls: swatches and the colour dialog, the font chooser
// and the font dialog, the icon scroller, the bitmap button and the
// progress bar, with the dialog's slots that attach and drive them.
#include "control/framework/specialcontrols.h"

#include <afx/commdlg.h>
#include <win/bitblt.h>
#include <win/cursor.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/paint.h>
#include <win/scrollbar.h>
#include <win/window.h>

#include <algorithm>
#include <cstring>

#include "control/framework/controldialog.h"

namespace dsq {

using win::LPARAM;
using win::WPARAM;

void ColourSwatchC::DrawItem(win::DRAWITEMSTRUCT* item) {
    // Changes of focus or selection alone are not drawn, so the swatch looks the same in those
    // states.
    if (item == nullptr || !(item->itemAction & win::ODA_DRAWENTIRE)) return;
    const win::HBRUSH brush = win::CreateSolidBrush(colour);
    // A pen of width 0 is one pixel wide under any mapping, and colour 0 is black.
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, 0, 0);
    const win::HGDIOBJ oldBrush = win::SelectObject(item->hDC, brush);
    const win::HGDIOBJ oldPen = win::SelectObject(item->hDC, pen);
    const win::RECT& r = item->rcItem;
    win::Rectangle(item->hDC, r.left, r.top, r.right, r.bottom);
    // The old objects go back first, because GDI does not properly delete a brush or pen that is
    // still selected into a DC.
    win::SelectObject(item->hDC, oldBrush);
    win::SelectObject(item->hDC, oldPen);
    win::DeleteObject(brush);
    win::DeleteObject(pen);
}

void BitmapButtonC::DrawItem(win::DRAWITEMSTRUCT* item) {
    if (item == nullptr) return;
    const win::HDC memory = win::CreateCompatibleDC(item->hDC);
    if (!memory) return;
    const win::HGDIOBJ old =
        bitmap.GetSafeHandle() ? win::SelectObject(memory, bitmap.handle()) : win::HGDIOBJ();
    // Covers both a button without a bitmap and a bitmap that could not be selected. Nothing is
    // drawn then, not even the background.
    if (!old) {
        win::DeleteDC(memory);
        return;
    }
    win::BITMAP info{};
    bitmap.GetBitmap(&info);
    win::RECT r = item->rcItem;
    const int w = info.bmWidth, h = info.bmHeight;
    const int W = r.right - r.left, H = r.bottom - r.top;
    win::RECT drawn = r;
    if (w <= W && h <= H) {
        // Half the spare room goes on each side, rounded down: a bitmap 32 wide in an item 45 wide
        // starts 6 pixels in.
        drawn.left = r.left + (W - w) / 2;
        drawn.top = r.top + (H - h) / 2;
        drawn.right = drawn.left + w;
        drawn.bottom = drawn.top + h;
        win::BitBlt(item->hDC, drawn.left, drawn.top, w, h, memory, 0, 0, win::SRCCOPY);
    } else {
        win::StretchBlt(item->hDC, r.left, r.top, W, H, memory, 0, 0, w, h, win::SRCCOPY);
    }
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
    // Takes the bitmap's area out of the clip region, so that the fill below paints round it and
    // not over it. For a stretched bitmap that area is the whole item, and just the 5 pixel margin
    // is left to fill.
    win::ExcludeClipRect(item->hDC, drawn.left, drawn.top, drawn.right, drawn.bottom);
    r.left -= 5;
    r.top -= 5;
    r.right += 5;
    r.bottom += 5;
    const win::HWND parent = win::GetParent(item->hwndItem);
    // WM_CTLCOLORDLG asks the dialog for its background brush, so the surround matches the dialog.
    // The brush stays the dialog's and is not deleted here.
    const auto brush = win::HBRUSH(uint32_t(uintptr_t(win::SendMessageA(
        parent, win::WM_CTLCOLORDLG, WPARAM(item->hDC.value), LPARAM(parent.value)))));
    if (brush) win::FillRect(item->hDC, &r, brush);
}

void ProgressBarC::SetPosition(int32_t position) {
    // lastPosition starts at 0, so setting 0 on a newly attached bar sends no message.
    if (position == lastPosition) return;
    lastPosition = position;
    SendMessage(win::PBM_SETPOS, WPARAM(position));
}

win::LOGFONTA FontChoiceLogFont(const FontChoiceC& choice, int32_t dpi) {
    win::LOGFONTA font{};
    // One byte is kept back for the terminator, which the zeroed structure already holds. Face
    // names longer than 31 bytes are cut.
    const size_t n = std::min(choice.faceName.size(), sizeof font.lfFaceName - 1);
    std::memcpy(font.lfFaceName, choice.faceName.data(), n);
    font.lfWeight = choice.weight;
    font.lfItalic = win::BYTE(choice.italic);
    font.lfUnderline = win::BYTE(choice.underline);
    font.lfStrikeOut = win::BYTE(choice.strikeOut);
    // 64 bits: sizes above about 341 points at 96 dpi overflow 32.
    const int64_t v = int64_t(choice.size) * dpi;
    const int64_t q = v / 72;
    // The 16.16 pixel height is rounded to whole pixels. 12 points are 786432, which at 96 dpi
    // gives q = 1048576 and a height of -16; 10 points give -13. A negative size takes the other
    // branch, so -12 points give +16. Size 0 gives 0, for which GDI picks a default height.
    font.lfHeight =
        q < 0 ? win::LONG(((v / -72) + 0x8000) >> 16) : win::LONG(-((q + 0x8000) >> 16));
    return font;
}

bool ChooseFontForButton(FontChoiceC& choice) {
    const win::HWND desktop = win::GetDesktopWindow();
    const win::HDC screen = win::GetDC(desktop);
    const int dpi = screen ? win::GetDeviceCaps(screen, win::LOGPIXELSY) : 96;
    if (screen) win::ReleaseDC(desktop, screen);
    const win::LOGFONTA font = FontChoiceLogFont(choice, dpi);
    afx::FontDialog dialog(&font,
                           win::CF_SCREENFONTS | win::CF_INITTOLOGFONTSTRUCT | win::CF_TTONLY);
    // The dialog counts in tenths of a point, so 12 points become 120. The rounding also makes up
    // for the truncation when the size is stored below: 8.3 points are kept as 543948, which would
    // come back as 82 without it and gives 83 with it.
    dialog.m_cf.iPointSize = win::INT((int64_t(choice.size) * 10 + 0x8000) >> 16);
    // Cancelling leaves the choice untouched.
    if (dialog.DoModal() != win::IDOK) return false;
    choice.faceName = dialog.GetFaceName();
    choice.size = int32_t((int64_t(dialog.GetSize()) << 16) / 10);
    choice.weight = dialog.m_lf.lfWeight;
    choice.italic = dialog.m_lf.lfItalic != 0 ? 1 : 0;
    choice.underline = dialog.m_lf.lfUnderline != 0 ? 1 : 0;
    choice.strikeOut = dialog.m_lf.lfStrikeOut != 0 ? 1 : 0;
    return true;
}

// ---- the dialog's slots ----

ControlDialogC::SwatchSlot* ControlDialogC::swatchOf(uint16_t buttonId) {
    // An id of 0 marks a free slot, so a search for 0 would otherwise find one.
    if (buttonId == 0) return nullptr;
    for (SwatchSlot& s : swatches)
        if (s.buttonId == buttonId) return &s;
    return nullptr;
}

void ControlDialogC::AttachColourSwatch(uint16_t buttonId) {
    // The first slot is used while it is free, otherwise the second, whose swatch is replaced if
    // it has one.
    SwatchSlot& slot = swatches[swatches[0].buttonId == 0 ? 0 : 1];
    slot.window.reset();
    slot.buttonId = 0;
    auto swatch = std::make_unique<ColourSwatchC>();
    if (!swatch->SubclassDlgItem(buttonId + 1u, this)) return;
    // The id is entered after the subclassing has succeeded. On failure the slot stays free, and
    // getting or setting that button's colour finds no slot.
    slot.buttonId = buttonId;
    slot.window = std::move(swatch);
}

void ControlDialogC::GetSwatchColour(win::COLORREF& out, uint16_t buttonId) {
    const SwatchSlot* slot = swatchOf(buttonId);
    // Packs the channels as a COLORREF, red lowest: red 255, green 128 and blue 0 give 0x0080FF.
    // An unknown button gives 0, black.
    out = slot != nullptr ? win::COLORREF(slot->red | slot->green << 8 | slot->blue << 16) : 0;
}

void ControlDialogC::SetSwatchColour(uint16_t buttonId, win::COLORREF colour) {
    SwatchSlot* slot = swatchOf(buttonId);
    if (slot == nullptr) return;
    slot->red = uint8_t(colour);
    slot->green = uint8_t(colour >> 8);
    slot->blue = uint8_t(colour >> 16);
    if (!slot->window) return;
    // The top byte of a COLORREF can select palette-relative colours, so it is cleared to leave
    // plain RGB.
    slot->window->colour = colour & 0xFFFFFF;
    // No erase is asked for, since DrawItem covers the whole item. UpdateWindow then repaints at
    // once instead of when the queue runs empty.
    slot->window->InvalidateRect(nullptr, win::FALSE);
    slot->window->UpdateWindow();
}

void ControlDialogC::pickSwatchColour(uint16_t buttonId) {
    win::COLORREF start = 0;
    GetSwatchColour(start, buttonId);
    afx::ColorDialog dialog(start, 0, this);
    if (dialog.DoModal() == win::IDOK) SetSwatchColour(buttonId, dialog.GetColor());
}

void ControlDialogC::SetIconList(uint16_t staticId, const IdList& icons) {
    iconStaticId = staticId;
    // The icons are added behind those of earlier calls, and the range is taken from the total:
    // three icons give 0 to 2. The scroll bar must have the id after the static control's.
    iconIds.insert(iconIds.end(), icons.begin(), icons.end());
    if (const win::HWND bar = control(staticId + 1u))
        win::SetScrollRange(bar, win::SB_CTL, 0, int(iconIds.size()) - 1, win::TRUE);
    SetIconIndex(staticId, 0);
}

int32_t ControlDialogC::GetIconIndex() {
    return iconIndex;
}

void ControlDialogC::SetIconIndex(uint16_t, int32_t index) {
    // The index is stored and the bar moved before the range check, so an index outside the list
    // leaves the old picture showing. The id argument is not used; iconStaticId decides, which is
    // why SetIconList sets it first.
    iconIndex = index;
    if (const win::HWND bar = control(iconStaticId + 1u))
        win::SetScrollPos(bar, win::SB_CTL, index, win::TRUE);
    if (index < 0 || size_t(index) >= iconIds.size()) return;
    // LoadIconA hands out shared icons, so the one being replaced need not be destroyed.
    const win::HICON icon =
        win::LoadIconA(m_hInstance, win::MAKEINTRESOURCEA(iconIds[size_t(index)]));
    if (const win::HWND picture = control(iconStaticId))
        win::SendMessageA(picture, win::STM_SETICON, WPARAM(icon.value), 0);
}

void ControlDialogC::scrollIcons(win::UINT code, win::UINT position) {
    if (iconStaticId == 0 || iconIds.empty()) return;
    const win::HWND bar = control(iconStaticId + 1u);
    if (!bar) return;
    int32_t p = win::GetScrollPos(bar, win::SB_CTL);
    switch (code) {
        case win::SB_LINEUP:
        case win::SB_PAGEUP:
            --p;
            break;
        case win::SB_LINEDOWN:
        case win::SB_PAGEDOWN:
            ++p;
            break;
        // The thumb codes are the ones that carry a position; the others work from the bar's
        // present position.
        case win::SB_THUMBPOSITION:
        case win::SB_THUMBTRACK:
            p = int32_t(position);
            break;
        case win::SB_TOP:
            p = 0;
            break;
        case win::SB_BOTTOM:
            p = int32_t(iconIds.size()) - 1;
            break;
        default:
            break;
    }
    p = std::max(p, 0);
    // The list is not empty here, so the upper limit is at least 0. With three icons, a step down
    // from 2 gives 3, is cut back to 2 and changes nothing.
    p = std::min(p, int32_t(iconIds.size()) - 1);
    if (p != GetIconIndex()) SetIconIndex(iconStaticId, p);
}

void ControlDialogC::OnHScroll(win::UINT code, win::UINT position, afx::Wnd*) {
    scrollIcons(code, position);
}

void ControlDialogC::OnVScroll(win::UINT code, win::UINT position, afx::Wnd*) {
    scrollIcons(code, position);
}

void ControlDialogC::AttachFontChooser(uint16_t buttonId) {
    fontButtonId = buttonId;
    // Starts again with an empty choice, so SetFontChoice has to come after this call to have an
    // effect.
    fontChoice = std::make_unique<FontChoiceC>();
}

namespace {

// Name and values of one choice into another (nothing for the same object).
void copyChoice(const FontChoiceC& from, FontChoiceC& to) {
    if (&from == &to) return;
    to.faceName = from.faceName;
    to.weight = from.weight;
    to.italic = from.italic;
    to.underline = from.underline;
    to.strikeOut = from.strikeOut;
    to.size = from.size;
}

}  // namespace

void ControlDialogC::GetFontChoice(FontChoiceC& out) {
    if (fontChoice) copyChoice(*fontChoice, out);
}

void ControlDialogC::SetFontChoice(const FontChoiceC& choice) {
    // A choice can be kept without an attached font button.
    if (!fontChoice) fontChoice = std::make_unique<FontChoiceC>();
    copyChoice(choice, *fontChoice);
}

void ControlDialogC::AttachBitmapButton(uint16_t buttonId, uint16_t bitmapId) {
    bitmapButton.reset();
    auto button = std::make_unique<BitmapButtonC>();
    if (!button->SubclassDlgItem(buttonId, this)) return;
    // Loaded after the subclassing, so a failed attach leaves no bitmap behind. The button's
    // bitmap member takes the handle over.
    button->bitmap.Attach(win::LoadBitmapA(m_hInstance, win::MAKEINTRESOURCEA(bitmapId)));
    bitmapButton = std::move(button);
}

void ControlDialogC::AttachProgressBar(uint16_t id) {
    progressBar.reset();
    auto bar = std::make_unique<ProgressBarC>();
    if (!bar->SubclassDlgItem(id, this)) return;
    progressBar = std::move(bar);
}

void ControlDialogC::SetProgress(int32_t position) {
    if (progressBar) progressBar->SetPosition(position);
}

}  // namespace dsq
