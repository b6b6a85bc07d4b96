// ImgThumbnail: members, layout, painting and mouse input.
#include "imgthumbnail.h"

#include <win/bitblt.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/input.h>
#include <win/message.h>
#include <win/metrics.h>
#include <win/scrollbar.h>
#include <win/text.h>
#include <win/update.h>
#include <win/window.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cstdio>

#include "thumbnail/sizedialog.h"

namespace imgctl {

using namespace win;

namespace {

// Shows the pages of an image file as a scrolling grid of thumbnails that are rendered lazily.
// Setting the image opens the file and sizes one thumbnail slot and one selection flag per page;
// relayout then sets the scroll bars, repaints and posts a message to itself. Each such message
// renders one missing thumbnail in view and posts the next, so the window stays responsive, and
// painting posts again if it meets a gap. The slots, the flags and the page count must agree
// before anything lays out, paints or hit-tests, and the scroll offset is kept clamped to the
// content.
constexpr COLORREF kBackground = 0xC0C0C0;
constexpr COLORREF kFrame = 0x000000;
constexpr COLORREF kRing = 0x800000;  // navy, as COLORREF 0x00BBGGRR
constexpr int kMaxThumbSide = 1000;
constexpr int kLineStep = 16;

// The shift argument of the mouse event: 1 shift, 2 control, 4 alt.
SHORT shiftOf(WPARAM wParam) {
    // Shift and Control come with the message, but Alt does not, so its key state is asked for; a
    // negative result means the key is down. Shift with Alt gives 1 | 4 = 5.
    SHORT shift = 0;
    if ((wParam & MK_SHIFT) != 0) shift |= 1;
    if ((wParam & MK_CONTROL) != 0) shift |= 2;
    if (GetKeyState(VK_MENU) < 0) shift |= 4;
    return shift;
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A frame of the given thickness inside r.
void frame(HDC dc, const RECT& r, int thickness, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    // The left and right strips stop short of the top and bottom ones, so no corner is filled
    // twice. For a 10 by 10 rectangle at 0,0 and thickness 2, the left strip is 0,2 to 2,8.
    const RECT sides[] = {
        {r.left, r.top, r.right, r.top + thickness},
        {r.left, r.bottom - thickness, r.right, r.bottom},
        {r.left, r.top + thickness, r.left + thickness, r.bottom - thickness},
        {r.right - thickness, r.top + thickness, r.right, r.bottom - thickness},
    };
    for (const RECT& s : sides) FillRect(dc, &s, brush);
    DeleteObject(brush);
}

RECT inflated(const RECT& r, int by) {
    return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

bool meets(const RECT& a, const RECT& b) {
    // Right and bottom edges are exclusive: a rectangle ending at x 10 and one starting at x 10 do
    // not meet.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

ImgThumbnail::ImgThumbnail() {
    InitializeIIDs(kImgThumbnailDispatchIid, kImgThumbnailEventIid);
    setTypeLib(kThumbnailLibId, 1, 0);
}

ImgThumbnail::~ImgThumbnail() {
    // The slots hold plain GDI handles, so the bitmaps must be deleted by hand before the vector
    // goes.
    dropThumbs();
}

// The quoted names are what callers use and often differ from the member names: "ThumbSelected" is
// the last clicked number, while "ThumbSelectedIndex" reads and writes the selection flag of one
// page.
const afx::DispatchEntry ImgThumbnail::kDispatch[] = {
    afx::dispProperty<&ImgThumbnail::GetThumbWidth, &ImgThumbnail::SetThumbWidth, VT_I4>(
        kThumbWidth, "ThumbWidth"),
    afx::dispProperty<&ImgThumbnail::GetThumbHeight, &ImgThumbnail::SetThumbHeight, VT_I4>(
        kThumbHeight, "ThumbHeight"),
    afx::dispProperty<&ImgThumbnail::GetLayout, &ImgThumbnail::SetLayout, VT_I4>(kThumbLayout,
                                                                                 "ScrollDirection"),
    afx::dispProperty<&ImgThumbnail::GetLastClicked, &ImgThumbnail::SetLastClicked, VT_I4>(
        kThumbLastClicked, "ThumbSelected"),
    afx::dispProperty<&ImgThumbnail::GetImage, &ImgThumbnail::SetImage, VT_BSTR>(kThumbImage,
                                                                                 "Image"),
    afx::dispPropertyParam<&ImgThumbnail::GetSelected, &ImgThumbnail::SetSelected, VT_BOOL, VT_I4>(
        kThumbSelected, "ThumbSelectedIndex"),
    afx::dispMethod<&ImgThumbnail::DeselectAll, VT_EMPTY>(kThumbDeselectAll, "DeselectAllThumbs"),
    afx::dispMethod<&ImgThumbnail::Extent, VT_I4, VT_I4, VT_BOOL>(kThumbExtent, "GetMinimumSize"),
    afx::dispMethod<&ImgThumbnail::ScrollTo, VT_EMPTY, VT_I4, VT_I4>(kThumbScrollTo,
                                                                     "DisplayThumbs"),
    afx::dispMethod<&ImgThumbnail::Refresh, VT_EMPTY, VT_I4, VT_I4>(kThumbRefresh, "GenerateThumb"),
    afx::dispMethod<&ImgThumbnail::SizeDialog, VT_BOOL, VT_VARIANT, VT_VARIANT>(
        kThumbSizeDialog, "UISetThumbSize", 2),
};

const afx::EventEntry ImgThumbnail::kEvents[] = {
    afx::eventEntry<VT_I4>(kThumbEventClick, "Click"),
    afx::eventEntry<VT_I4>(kThumbEventDblClick, "DblClick"),
    afx::eventEntry<VT_I2, VT_I2, VT_I4, VT_I4>(kThumbEventMouse, "MouseDown"),
};

const afx::MessageEntry ImgThumbnail::kMessages[] = {
    afx::onMessage<WM_SIZE, &ImgThumbnail::OnSize>(),
    afx::onMessage<WM_VSCROLL, &ImgThumbnail::OnVScroll>(),
    afx::onMessage<WM_HSCROLL, &ImgThumbnail::OnHScroll>(),
    afx::onMessage<WM_LBUTTONDOWN, &ImgThumbnail::OnLButtonDown>(),
    afx::onMessage<WM_LBUTTONUP, &ImgThumbnail::OnLButtonUp>(),
    afx::onMessage<WM_LBUTTONDBLCLK, &ImgThumbnail::OnLButtonDblClk>(),
    afx::onMessage<WM_RBUTTONDOWN, &ImgThumbnail::OnRButtonDown>(),
    afx::onMessage<WM_MBUTTONDOWN, &ImgThumbnail::OnMButtonDown>(),
    afx::onMessage<ImgThumbnail::kMakeMessage, &ImgThumbnail::OnMakeNext>(),
};

std::span<const afx::DispatchEntry> ImgThumbnail::GetDispatchMap() const {
    return kDispatch;
}
std::span<const afx::EventEntry> ImgThumbnail::GetEventMap() const {
    return kEvents;
}
std::span<const afx::MessageEntry> ImgThumbnail::GetMessageMap() const {
    return kMessages;
}

BOOL ImgThumbnail::PreCreateWindow(CREATESTRUCTA& cs) {
    // Both bar styles are asked for at creation; relayout later hides whichever bar is not needed
    // by giving it an empty range.
    cs.style |= static_cast<LONG>(WS_VSCROLL | WS_HSCROLL);
    return TRUE;
}

// ---- Properties ---------------------------------------------------------------

void ImgThumbnail::setSide(int* side, LONG v, const char* what) {
    if (v < 1 || v > kMaxThumbSide) {
        raise(failure(ZP_ERR_BAD_VALUE,
                      std::string("The thumbnail ") + what + " must be 1 to 1000 pixels"));
    }
    // Setting the current size again returns here and keeps the rendered bitmaps.
    if (v == *side) return;
    *side = v;
    // Bitmaps of the old size are useless, so all go. The page count is taken back from selected_,
    // which dropThumbs leaves alone, and the slots must exist again before relayout looks for ones
    // to make.
    dropThumbs();
    thumbs_.resize(selected_.size());
    relayout();
}

void ImgThumbnail::SetThumbWidth(LONG v) {
    setSide(&layout_.thumbWidth, v, "width");
}

void ImgThumbnail::SetThumbHeight(LONG v) {
    setSide(&layout_.thumbHeight, v, "height");
}

void ImgThumbnail::SetLayout(LONG v) {
    const bool columns = v != 0;
    if (columns == layout_.columns) return;
    layout_.columns = columns;
    // The offset was measured along the other axis, so it means nothing in the new direction.
    scroll_ = 0;
    relayout();
}

void ImgThumbnail::SetLastClicked(LONG v) {
    // With no image loaded the count is 0 and every value is refused. The selection flags are not
    // touched by this property.
    needPage(v, "No such thumbnail");
    lastClicked_ = v;
}

void ImgThumbnail::SetImage(const char* path) {
    const std::string p = path != nullptr ? path : "";
    if (p.empty()) {
        file_.close();
        path_.clear();
        dropThumbs();
        selected_.clear();
    } else {
        // The new file is opened in a local first, so a file that fails to open leaves the current
        // image, thumbnails and selection as they were.
        PageFile next;
        Status s = next.open(p);
        if (!s.ok()) raise(s);
        file_.close();
        dropThumbs();
        const int32_t pages = next.pageCount();
        file_.swap(next);
        path_ = p;
        thumbs_.resize(static_cast<size_t>(pages));
        selected_.assign(static_cast<size_t>(pages), false);
    }
    lastClicked_ = 1;
    scroll_ = 0;
    relayout();
}

void ImgThumbnail::needPage(LONG n, const char* what) {
    // Numbers from callers start at 1, and the members index their vectors with n - 1 straight
    // after this check.
    if (n < 1 || n > count()) {
        raise(failure(ZP_ERR_BAD_ARGUMENT, std::string(what) + " " + std::to_string(n) + " (" +
                                               std::to_string(count()) + " thumbnails)"));
    }
}

BOOL ImgThumbnail::GetSelected(LONG n) {
    needPage(n, "No thumbnail");
    return selected_[static_cast<size_t>(n - 1)] ? TRUE : FALSE;
}

void ImgThumbnail::SetSelected(LONG n, BOOL selected) {
    needPage(n, "No thumbnail");
    selected_[static_cast<size_t>(n - 1)] = selected != 0;
    invalidateCell(n - 1);
}

// ---- Methods --------------------------------------------------------------------

void ImgThumbnail::DeselectAll() {
    for (size_t i = 0; i < selected_.size(); ++i) {
        // Just the cells that change are repainted, so calling this with nothing selected costs no
        // painting.
        if (selected_[i]) {
            selected_[i] = false;
            invalidateCell(static_cast<int>(i));
        }
    }
}

LONG ImgThumbnail::Extent(LONG n, BOOL withScrollBar) {
    // The bar lies across the scroll direction: columns scroll vertically, so the width of a
    // vertical bar counts, otherwise the height of a horizontal one. The count is held to 0 to
    // 10000, so -5 is treated as 0.
    const int bar = GetSystemMetrics(layout_.columns ? SM_CXVSCROLL : SM_CYHSCROLL);
    return layout_.extent(std::clamp<LONG>(n, 0, 10000), withScrollBar != 0, bar);
}

void ImgThumbnail::ScrollTo(LONG n, LONG) {
    needPage(n, "No thumbnail");
    const RECT c = client();
    // The cell is in window coordinates, with the current scroll already applied, so start and end
    // compare directly with the client size and their differences are scroll distances.
    const RECT cell = layout_.cell(n - 1, perLine(), scroll_);
    const int start = layout_.columns ? cell.top : cell.left;
    const int end = layout_.columns ? cell.bottom : cell.right;
    const int size = layout_.columns ? c.bottom - c.top : c.right - c.left;
    if (start < kThumbGap) {
        scrollBy(start - kThumbGap);
    } else if (end > size - kThumbGap) {
        // The smaller distance wins, so a cell longer than the window is lined up by its start
        // instead of losing it. If the gap were 10, a cell from 150 to 260 in a window of 200
        // would scroll by min(70, 140) = 70.
        scrollBy(std::min(end - size + kThumbGap, start - kThumbGap));
    }
}

void ImgThumbnail::Refresh(LONG, LONG n) {
    if (path_.empty()) raise(failure(ZP_ERR_BAD_FILE, "Cannot make the thumbnail: no image file"));
    // The file may have been replaced since it was opened.
    PageFile again;
    Status s = again.open(path_);
    if (!s.ok()) raise(s);
    file_.swap(again);
    again.close();
    // A changed page count makes every slot doubtful, so all are dropped. Flags of pages that
    // still exist keep their values, new pages start unselected, and a last clicked number past
    // the end returns to 1.
    if (file_.pageCount() != count()) {
        const int32_t pages = file_.pageCount();
        dropThumbs();
        thumbs_.resize(static_cast<size_t>(pages));
        selected_.resize(static_cast<size_t>(pages), false);
        if (lastClicked_ > pages) lastClicked_ = 1;
        relayout();
    }
    // Checked after the reopening, so n is judged by the new count: if the file grew from 3 to 5
    // pages, 5 is accepted.
    needPage(n, "No thumbnail");
    Thumb& t = thumbs_[static_cast<size_t>(n - 1)];
    if (t.bitmap) DeleteObject(t.bitmap);
    // An empty slot also clears made. The thumbnail is then rendered at once, not through the
    // posted message, so it is ready when the call returns.
    t = Thumb{};
    makeThumb(n - 1);
    invalidateCell(n - 1);
}

BOOL ImgThumbnail::SizeDialog(const VARIANT& file, const VARIANT& page) {
    std::string path;
    LONG pageNumber = 1;
    if (file.vt == VT_BSTR) path = ansiFromBstr(file.bstrVal);
    // An omitted optional argument arrives as VT_ERROR. That, an empty value or one that does not
    // convert to a number leaves page 1; the string "3" gives 3.
    if (page.vt != VT_ERROR && page.vt != VT_EMPTY) {
        VARIANT n;
        VariantInit(&n);
        if (SUCCEEDED(VariantChangeType(&n, &page, 0, VT_I4))) pageNumber = n.lVal;
    }
    int width = layout_.thumbWidth, height = layout_.thumbHeight;
    // Climbs to the outermost window, so the dialog is owned by the whole host window and not by
    // this child control.
    HWND owner = GetHwnd();
    while (owner && GetParent(owner)) owner = GetParent(owner);
    if (!runSizeDialog(owner, path, pageNumber, &width, &height)) return FALSE;
    // The setters apply the usual 1 to 1000 check, and a side that did not change costs nothing.
    SetThumbWidth(width);
    SetThumbHeight(height);
    return TRUE;
}

// ---- Thumbnails ----------------------------------------------------------------

void ImgThumbnail::dropThumbs() {
    // Deletes the bitmaps and empties the vector. A caller that still has pages must resize
    // thumbs_ before anything indexes it by page.
    for (Thumb& t : thumbs_) {
        if (t.bitmap) DeleteObject(t.bitmap);
    }
    thumbs_.clear();
}

void ImgThumbnail::makeThumb(int index) {
    Thumb& t = thumbs_[static_cast<size_t>(index)];
    // Set before the page is read, so a page that cannot be read or rendered counts as done.
    // Otherwise nextInView would return it again and again and the posted messages would never
    // end. Such a page stays a white box.
    t.made = true;
    PageHandle page;
    if (!file_.readPage(index + 1, &page).ok()) return;
    HBITMAP bitmap;
    int w = 0, h = 0;
    if (renderFitted(page.get(), layout_.thumbWidth, layout_.thumbHeight, &bitmap, &w, &h).ok()) {
        t.bitmap = bitmap;
        t.width = w;
        t.height = h;
    }
}

RECT ImgThumbnail::client() const {
    RECT c{0, 0, 0, 0};
    // Without a window the rectangle is empty, so the layout sums still work before creation.
    if (GetHwnd()) GetClientRect(GetHwnd(), &c);
    return c;
}

int ImgThumbnail::perLine() const {
    const RECT c = client();
    return layout_.perLine(c.right - c.left, c.bottom - c.top);
}

bool ImgThumbnail::nextInView(int* index) {
    const RECT c = client();
    const int across = perLine();
    const int along = layout_.columns ? c.bottom - c.top : c.right - c.left;
    const int firstLine = std::max(0, (scroll_ - kThumbGap) / layout_.stepAlong());
    const int lastLine = (scroll_ + along) / layout_.stepAlong();
    const int begin = firstLine * across;
    const int end = std::min(count(), (lastLine + 1) * across);
    for (int i = begin; i < end; ++i) {
        if (!thumbs_[static_cast<size_t>(i)].made) {
            *index = i;
            return true;
        }
    }
    return false;
}

void ImgThumbnail::postMake() {
    // At most one message is under way at a time, however often painting and scrolling call this.
    // If posting fails, posted_ stays false and a later call can try again.
    if (posted_ || !GetHwnd()) return;
    int index;
    if (!nextInView(&index)) return;
    posted_ = PostMessageA(GetHwnd(), kMakeMessage, 0, 0) != 0;
}

LRESULT ImgThumbnail::OnMakeNext(WPARAM, LPARAM) {
    // Must be cleared before postMake below, which returns at once while it is set and would break
    // the chain after one thumbnail.
    posted_ = false;
    int index;
    if (nextInView(&index)) {
        makeThumb(index);
        invalidateCell(index);
        postMake();
    }
    return 0;
}

void ImgThumbnail::invalidateCell(int index) {
    if (!GetHwnd() || index < 0 || index >= count()) return;
    const RECT cell = layout_.cell(index, perLine(), scroll_);
    // No background erase is asked for, because OnDraw fills the invalid area itself.
    InvalidateRect(GetHwnd(), &cell, FALSE);
}

// ---- Layout and scrolling --------------------------------------------------------

void ImgThumbnail::clampScroll() {
    const RECT c = client();
    const int along = layout_.columns ? c.bottom - c.top : c.right - c.left;
    const int length = count() > 0 ? layout_.contentLength(count(), perLine()) : 0;
    // The inner max covers content shorter than the window, where the upper limit would be
    // negative. Content of 1000 in a view of 300 allows 0 to 700.
    scroll_ = std::clamp(scroll_, 0, std::max(0, length - along));
}

void ImgThumbnail::relayout() {
    // Before the window exists there are no bars to set; the settings are kept and OnSize lays
    // them out later.
    if (!GetHwnd()) return;
    // Showing or hiding a bar changes the client area; two rounds settle it.
    for (int round = 0; round < 2; ++round) {
        const RECT c = client();
        const int along = layout_.columns ? c.bottom - c.top : c.right - c.left;
        const int length = count() > 0 ? layout_.contentLength(count(), perLine()) : 0;
        clampScroll();
        SCROLLINFO on{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        if (length > along) {
            // The range is inclusive. For a length of 1000 and a view of 300, nMax is 999 and
            // nPage 300, so the bar stops at 999 - 300 + 1 = 700, the same limit as in
            // clampScroll. Content that fits leaves the range at 0 to 0, which hides the bar.
            on.nMax = length - 1;
            on.nPage = static_cast<UINT>(std::max(along, 1));
            on.nPos = scroll_;
        }
        const SCROLLINFO off{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        SetScrollInfo(GetHwnd(), layout_.columns ? SB_HORZ : SB_VERT, &off, TRUE);
        SetScrollInfo(GetHwnd(), layout_.columns ? SB_VERT : SB_HORZ, &on, TRUE);
    }
    InvalidateRect(GetHwnd(), nullptr, FALSE);
    postMake();
}

void ImgThumbnail::scrollBy(int delta) {
    const int before = scroll_;
    scroll_ += delta;
    clampScroll();
    // Compared after clamping, so a scroll against either end neither repaints nor posts. From 690
    // with a limit of 700, a step of 16 moves by 10.
    if (scroll_ == before || !GetHwnd()) return;
    SetScrollPos(GetHwnd(), layout_.columns ? SB_VERT : SB_HORZ, scroll_, TRUE);
    InvalidateRect(GetHwnd(), nullptr, FALSE);
    postMake();
}

void ImgThumbnail::scrollMessage(WPARAM wParam, int bar) {
    // Messages from the bar across the scroll direction are ignored: columns listen to the
    // vertical bar, the other layout to the horizontal one.
    if ((bar == SB_VERT) != layout_.columns) return;
    const RECT c = client();
    const int page = std::max(1, layout_.columns ? c.bottom - c.top : c.right - c.left);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(GetHwnd(), bar, &info);
    switch (static_cast<WORD>(wParam & 0xFFFF)) {
        case SB_LINEUP:
            scrollBy(-kLineStep);
            break;
        case SB_LINEDOWN:
            scrollBy(kLineStep);
            break;
        case SB_PAGEUP:
            scrollBy(-page);
            break;
        case SB_PAGEDOWN:
            scrollBy(page);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The position comes from GetScrollInfo because the message carries just 16 bits of
            // it, too few for content beyond 65535 pixels. scrollBy takes a distance, hence the
            // subtraction.
            scrollBy(info.nTrackPos - scroll_);
            break;
        case SB_TOP:
            scrollBy(-scroll_);
            break;
        case SB_BOTTOM:
            // Overshoots on purpose: nMax is at least the distance left, and scrollBy clamps the
            // result to the end.
            scrollBy(info.nMax);
            break;
        default:
            break;
    }
}

LRESULT ImgThumbnail::OnSize(WPARAM, LPARAM) {
    relayout();
    return 0;
}

LRESULT ImgThumbnail::OnVScroll(WPARAM wParam, LPARAM) {
    scrollMessage(wParam, SB_VERT);
    return 0;
}

LRESULT ImgThumbnail::OnHScroll(WPARAM wParam, LPARAM) {
    scrollMessage(wParam, SB_HORZ);
    return 0;
}

// ---- Painting --------------------------------------------------------------------

void ImgThumbnail::OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) {
    fill(dc, invalid, kBackground);
    if (count() == 0) return;
    const int across = perLine();
    HDC memory = CreateCompatibleDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0x000000);
    bool missing = false;
    for (int i = 0; i < count(); ++i) {
        const RECT cell = layout_.cell(i, across, scroll_);
        // Cells outside the area to repaint are skipped, so a single invalidated cell costs one
        // cell of drawing.
        if (!meets(cell, invalid) || !meets(cell, bounds)) continue;
        const RECT box = layout_.box(cell);
        const Thumb& t = thumbs_[static_cast<size_t>(i)];
        RECT picture = box;
        if (t.bitmap) {
            // Centres the picture in its box, as a fitted page is usually smaller on one side. A
            // picture 60 wide in a box of 100 starts 20 from the left.
            picture.left = box.left + (layout_.thumbWidth - t.width) / 2;
            picture.top = box.top + (layout_.thumbHeight - t.height) / 2;
            picture.right = picture.left + t.width;
            picture.bottom = picture.top + t.height;
            const HGDIOBJ old = SelectObject(memory, t.bitmap);
            BitBlt(dc, picture.left, picture.top, t.width, t.height, memory, 0, 0, SRCCOPY);
            // The bitmap must leave the memory DC before the next one is selected, and GDI does
            // not delete a bitmap that is still selected when dropThumbs or Refresh frees it.
            SelectObject(memory, old);
        } else {
            fill(dc, box, 0xFFFFFF);
            // A slot that was tried and failed has made set and does not count as missing, so
            // painting does not ask for it again.
            missing = missing || !t.made;
        }
        // Grown by 1 and drawn 1 thick, the frame lies just outside the picture and covers none of
        // it. The selection ring below follows the full box, so its size is the same whatever the
        // shape of the page.
        frame(dc, inflated(picture, 1), 1, kFrame);
        if (selected_[static_cast<size_t>(i)]) {
            frame(dc, inflated(box, kThumbPad), kThumbRing, kRing);
        }
        char label[16];
        const int n = std::snprintf(label, sizeof label, "%d", i + 1);
        RECT text{cell.left, box.bottom + kThumbPad, cell.right, cell.bottom};
        DrawTextA(dc, label, n, &text, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    }
    DeleteDC(memory);
    // Posted after the loop, so rendering never happens inside a paint.
    if (missing) postMake();
}

// ---- Mouse --------------------------------------------------------------------------

void ImgThumbnail::mouseDown(int button, WPARAM wParam, LPARAM lParam) {
    FireEvent(kThumbEventMouse, static_cast<SHORT>(button), shiftOf(wParam),
              static_cast<LONG>(GET_X_LPARAM(lParam)), static_cast<LONG>(GET_Y_LPARAM(lParam)));
}

LRESULT ImgThumbnail::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    downInside_ = true;
    mouseDown(1, wParam, lParam);
    return 0;
}

LRESULT ImgThumbnail::OnLButtonUp(WPARAM, LPARAM lParam) {
    // A release counts as a click only if the press came to this window too, not when the button
    // went down elsewhere.
    if (!downInside_) return 0;
    downInside_ = false;
    const int n =
        layout_.hit(count(), perLine(), scroll_, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    // A release that hits no thumbnail keeps the last clicked number but still fires the event
    // with the hit result. The number is stored first, so a handler that reads it sees the new
    // one.
    if (n > 0) lastClicked_ = n;
    FireEvent(kThumbEventClick, static_cast<LONG>(n));
    return 0;
}

LRESULT ImgThumbnail::OnLButtonDblClk(WPARAM wParam, LPARAM lParam) {
    // The second press of a double click arrives as this message, and the release after it then
    // finds downInside_ false. The host gets MouseDown, Click, MouseDown, DblClick, without a
    // second Click.
    downInside_ = false;
    mouseDown(1, wParam, lParam);
    const int n =
        layout_.hit(count(), perLine(), scroll_, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    if (n > 0) lastClicked_ = n;
    FireEvent(kThumbEventDblClick, static_cast<LONG>(n));
    return 0;
}

LRESULT ImgThumbnail::OnRButtonDown(WPARAM wParam, LPARAM lParam) {
    mouseDown(2, wParam, lParam);
    return 0;
}

LRESULT ImgThumbnail::OnMButtonDown(WPARAM wParam, LPARAM lParam) {
    // The button values 1, 2 and 4 are separate bits, so the middle button is 4 and not 3.
    mouseDown(4, wParam, lParam);
    return 0;
}

}  // namespace imgctl
