// The thumbnail-size dialog.
#include "thumbnail/sizedialog.h"

#include <win/bitblt.h>
#include <win/controls.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/dlgtemplate.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/module.h>
#include <win/msgbox.h>
#include <win/paint.h>
#include <win/update.h>
#include <win/window.h>

#include <algorithm>

#include "common/pagefile.h"

namespace imgctl {

using namespace win;

namespace {

// Runs a modal dialog that edits a width and a height and paints a sample of the result.
// runSizeDialog clamps the sizes, reads the page and passes a SizeState on its own stack to
// sizeProc, which keeps the pointer in the dialog's DWLP_USER slot. Each edit invalidates the
// sample area, and the paint that follows reads the boxes again through readSize and calls
// drawSample. The caller's sizes change only after an OK that readSize accepts for both boxes.
constexpr int kMaxSide = 1000;
// The sample area, in dialog units.
constexpr RECT kSampleArea{96, 7, 213, 150};

// Positions are in dialog units, so they scale with the font. The sample static lacks WS_VISIBLE
// and stays hidden; the dialog paints that rectangle itself in WM_PAINT.
const DialogTemplate kSizeTemplate(
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 220, 157, kSizeDialogCaption,
     "MS Sans Serif", 8},
    {{"Static", -1, "&Width (pixels):", WS_CHILD | WS_VISIBLE, 7, 9, 80, 8},
     {"Edit", kSizeWidthEdit, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
      7, 19, 50, 12},
     {"Static", -1, "&Height (pixels):", WS_CHILD | WS_VISIBLE, 7, 37, 80, 8},
     {"Edit", kSizeHeightEdit, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
      7, 47, 50, 12},
     {"Button", IDOK, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, 114, 50, 14},
     {"Button", IDCANCEL, "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 7, 134, 50, 14},
     {"Static", kSizeSample, "", WS_CHILD | SS_WHITERECT, kSampleArea.left, kSampleArea.top,
      kSampleArea.right - kSampleArea.left, kSampleArea.bottom - kSampleArea.top}});

struct SizeState {
    int width, height;
    PageHandle page;
    RECT area{};  // the sample area in client pixels
};

// Leaves *value alone on failure, so a caller can preset a fallback, as WM_PAINT does.
bool readSize(HWND dialog, int id, int* value) {
    BOOL translated = FALSE;
    const UINT v = GetDlgItemInt(dialog, id, &translated, FALSE);
    // An empty box or text that is no unsigned number is not translated; 0 and 1001 are numbers
    // but out of range.
    if (!translated || v < 1 || v > kMaxSide) return false;
    *value = static_cast<int>(v);
    return true;
}

// The sample: the page fitted into width x height (scaled down as a whole
// when that is larger than the area), framed, centred in the area.
void drawSample(HDC dc, const SizeState& s, int width, int height) {
    HBRUSH face = CreateSolidBrush(0xC0C0C0);
    FillRect(dc, &s.area, face);
    DeleteObject(face);
    const int areaW = s.area.right - s.area.left, areaH = s.area.bottom - s.area.top;
    // The 4 pixels leave room for the frame and a margin on both sides. In an area of 300 x 300, a
    // size of 1000 x 500 gives min(1, 0.296, 0.592) = 0.296, so the box is 296 x 148; smaller
    // sizes are never enlarged.
    const double shrink = std::min({1.0, double(areaW - 4) / width, double(areaH - 4) / height});
    const int w = std::max(1, static_cast<int>(width * shrink));
    const int h = std::max(1, static_cast<int>(height * shrink));
    const int left = s.area.left + (areaW - w) / 2, top = s.area.top + (areaH - h) / 2;
    RECT box{left, top, left + w, top + h};
    FillRect(dc, &box, HBRUSH(GetStockObject(WHITE_BRUSH).value));
    HBITMAP picture;
    int pw = 0, ph = 0;
    // Without a page, or when rendering fails, the white box stays empty and is still framed.
    if (s.page.get() != 0 && renderFitted(s.page.get(), w, h, &picture, &pw, &ph).ok()) {
        HDC memory = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(memory, picture);
        BitBlt(dc, left + (w - pw) / 2, top + (h - ph) / 2, pw, ph, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(picture);
    }
    HBRUSH black = CreateSolidBrush(0x000000);
    // The four strips lie just outside the box, so the frame covers none of the picture.
    const RECT sides[] = {{box.left - 1, box.top - 1, box.right + 1, box.top},
                          {box.left - 1, box.bottom, box.right + 1, box.bottom + 1},
                          {box.left - 1, box.top, box.left, box.bottom},
                          {box.right, box.top, box.right + 1, box.bottom}};
    for (const RECT& side : sides) FillRect(dc, &side, black);
    DeleteObject(black);
}

INT_PTR sizeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it, and a dialog gets some messages before that; hence
    // the null checks below.
    auto* s = reinterpret_cast<SizeState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            s = reinterpret_cast<SizeState*>(lParam);
            // The pointer and the area are set before the edit boxes are filled, because filling
            // them sends EN_CHANGE, which uses both.
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            s->area = kSampleArea;
            MapDialogRect(dialog, &s->area);
            SetDlgItemInt(dialog, kSizeWidthEdit, static_cast<UINT>(s->width), FALSE);
            SetDlgItemInt(dialog, kSizeHeightEdit, static_cast<UINT>(s->height), FALSE);
            return TRUE;
        }
        case WM_PAINT: {
            if (s == nullptr) break;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            // While a box holds no valid size, the sample falls back to the size the dialog opened
            // with.
            int w = s->width, h = s->height;
            readSize(dialog, kSizeWidthEdit, &w);
            readSize(dialog, kSizeHeightEdit, &h);
            if (dc) drawSample(dc, *s, w, h);
            EndPaint(dialog, &ps);
            return TRUE;
        }
        case WM_COMMAND: {
            const int id = static_cast<int>(wParam & 0xFFFF);
            const WORD code = static_cast<WORD>((wParam >> 16) & 0xFFFF);
            if (s != nullptr && code == EN_CHANGE &&
                (id == kSizeWidthEdit || id == kSizeHeightEdit)) {
                // No erase is asked for, since drawSample fills the whole area itself; this avoids
                // flicker while typing.
                InvalidateRect(dialog, &s->area, FALSE);
                return TRUE;
            }
            if (s != nullptr && id == IDOK) {
                int w, h;
                if (!readSize(dialog, kSizeWidthEdit, &w) ||
                    !readSize(dialog, kSizeHeightEdit, &h)) {
                    MessageBeep(MB_ICONEXCLAMATION);
                    return TRUE;
                }
                s->width = w;
                s->height = h;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        }
        default:
            break;
    }
    (void)lParam;
    return FALSE;
}

}  // namespace

bool runSizeDialog(HWND owner, const std::string& path, long page, int* width, int* height) {
    SizeState state{std::clamp(*width, 1, kMaxSide), std::clamp(*height, 1, kMaxSide), {}, {}};
    if (!path.empty()) {
        // The file object is gone before the dialog opens, so only the page handle in state serves
        // the sample.
        PageFile file;
        if (file.open(path).ok()) {
            const long n = std::clamp<long>(page, 1, file.pageCount());
            if (!file.readPage(static_cast<int32_t>(n), &state.page).ok()) state.page.reset();
        }
    }
    const INT_PTR answer = DialogBoxIndirectParamA(ThisModule(), kSizeTemplate.get(), owner,
                                                   &sizeProc, reinterpret_cast<LPARAM>(&state));
    // A dialog that could not be created also ends here and counts as a cancel.
    if (answer != IDOK) return false;
    *width = state.width;
    *height = state.height;
    return true;
}

}  // namespace imgctl
