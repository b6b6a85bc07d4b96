// ImgEdit: members, display, zoom and fit, scrolling, turning, selection,
// painting and input.
#include "imgedit.h"

#include <win/cursor.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/message.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/scrollbar.h>
#include <win/update.h>
#include <win/window.h>
#include <win/winstate.h>
#include <zfile/zfile.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cmath>

#include "common/pageview.h"

namespace imgctl {

using namespace win;

namespace {

// Runs the image-edit control: it loads a page, shows it zoomed and scrolled, and turns mouse
// drags into a selection. Display reads page pageNumber_ of path_ into page_ and facts_; members
// that alter zoom, page or window size then go through relayout, which sets the scroll bars and
// ends in invalidate, and OnDraw paints from the same state. The selection is held in page pixels
// while scroll offsets are in zoomed screen pixels, with toPage and selectionOnScreen converting
// between them. Containers reach the members through the dispatch map and hear back through
// FireEvent.
constexpr COLORREF kBackground = 0x808080;
// 1440 twips to the inch at 96 pixels per inch; fixed, whatever the screen's real resolution.
constexpr int kTwipsPerPixel = 15;
constexpr int kLineStep = 16;
constexpr float kMaxZoom = 6500.0f;
// Lower than kMaxZoom: a selection 10 pixels wide in a view of 800 would otherwise ask for 8000
// percent.
constexpr float kMaxSelectionZoom = 600.0f;
// A band counts once the pointer is more than this many pixels from the press.
constexpr int kBandThreshold = 10;

// Bits add up, so Shift with Alt gives 5. Alt is read from the keyboard state because mouse
// messages carry flags for Shift and Control but none for Alt.
SHORT shiftOf(bool shift, bool control) {
    SHORT s = 0;
    if (shift) s |= 1;
    if (control) s |= 2;
    if (GetKeyState(VK_MENU) < 0) s |= 4;
    return s;
}

// Truncated to one decimal, as the page view fits.
float fixTenth(double ratio) {
    // 0.45678 becomes 456.78, is cut to 456 and gives 45.6 percent. Cutting instead of rounding
    // keeps a fitted page from growing past the view.
    return static_cast<float>(std::trunc(ratio * 1000.0) / 10.0);
}

}  // namespace

// The control's page types are the page API's plus one, which leaves 0 free for "none or unknown".
LONG pageTypeOf(int32_t zpType) {
    return zpType >= ZP_TYPE_BILEVEL && zpType <= ZP_TYPE_RGB ? zpType + 1 : 0;
}

// Undoes pageTypeOf for 1 to 6, so 3 gives 2, and takes 7 as RGB as well. -1 marks a value the
// caller has to refuse.
int32_t zpTypeOf(LONG pageType) {
    if (pageType >= 1 && pageType <= 6) return pageType - 1;
    if (pageType == 7) return ZP_TYPE_RGB;
    return -1;
}

// Looks beneath the page API at the underlying file document, and reports how page n is stored in
// the numbering tiffTypeFor takes. A failure on the way gives 0, which a later save treats as the
// default compression.
int32_t storedCompression(int32_t file, int32_t n) {
    const int32_t instance = ZP_GetZFileInstance();
    const int32_t doc = ZP_GetZFileDocHandle(file);
    if (instance == 0 || doc == 0) return 0;
    // Selects the page that the image query below reads. A page without annotations has its own
    // result code, which is no failure here.
    const int r = ZF_SetPage(instance, doc, n);
    if (r != 0 && r != ZF_NO_ANNOTATIONS) return 0;
    ZF_IMAGEINFO_S info{};
    info.size = sizeof info;
    if (ZF_GetImageInfo(instance, doc, 1, &info) != 0) return 0;
    switch (info.option) {
        case ZF_OPTION_NONE:
            return 1;
        // One option covers two schemes, so the image type decides: a bilevel image reports 2,
        // another one 4. The lossless option below splits the same way into 5 and 9.
        case ZF_OPTION_FAX_PACKBITS:
            return info.type == ZF_TYPE_BILEVEL ? 2 : 4;
        case ZF_OPTION_LOSSLESS:
            return info.type == ZF_TYPE_BILEVEL ? 5 : 9;
        case ZF_OPTION_LZW:
            return 9;
        case ZF_OPTION_JPEG:
            return 6;
        default:
            return 0;
    }
}

ImgEdit::ImgEdit() {
    InitializeIIDs(kImgEditDispatchIid, kImgEditEventIid);
    setTypeLib(kImgeditLibId, 1, 0);
}

ImgEdit::~ImgEdit() = default;

// Binds dispatch ids and names to members; the types listed must fit the C++ signatures. A
// trailing number tells how many of the last arguments may be left out, for example 3 of SaveAs's
// 5. NoMarks stands behind five annotation names.
const afx::DispatchEntry ImgEdit::kDispatch[] = {
    afx::dispProperty<&ImgEdit::GetImage, &ImgEdit::SetImage, VT_BSTR>(kEditImage, "Image"),
    afx::dispProperty<&ImgEdit::GetZoom, &ImgEdit::SetZoom, VT_R4>(kEditZoom, "Zoom"),
    afx::dispProperty<&ImgEdit::GetPage, &ImgEdit::SetPage, VT_I4>(kEditPage, "Page"),
    afx::dispProperty<&ImgEdit::GetDisplayOption, &ImgEdit::SetDisplayOption, VT_I4>(
        kEditDisplayScale, "DisplayScaleAlgorithm"),
    afx::dispPropertyGet<&ImgEdit::GetHeight, VT_I4>(kEditHeight, "ImageHeight"),
    afx::dispPropertyGet<&ImgEdit::GetModified, VT_BOOL>(kEditModified, "ImageModified"),
    afx::dispPropertyGet<&ImgEdit::GetXDpi, VT_I4>(kEditXDpi, "ImageResolutionX"),
    afx::dispPropertyGet<&ImgEdit::GetYDpi, VT_I4>(kEditYDpi, "ImageResolutionY"),
    afx::dispProperty<&ImgEdit::GetPointer, &ImgEdit::SetPointer, VT_I4>(kEditPointer,
                                                                         "MousePointer"),
    afx::dispPropertyGet<&ImgEdit::GetCompression, VT_I4>(kEditCompression, "CompressionType"),
    afx::dispProperty<&ImgEdit::GetSelectionAllowed, &ImgEdit::SetSelectionAllowed, VT_BOOL>(
        kEditSelectionAllowed, "SelectionRectangle"),
    afx::dispPropertyGet<&ImgEdit::GetPageType, VT_I4>(kEditPageType, "PageType"),
    afx::dispPropertyGet<&ImgEdit::GetStatus, VT_I4>(kEditStatus, "StatusCode"),
    afx::dispProperty<&ImgEdit::GetCustomPointer, &ImgEdit::SetCustomPointer, VT_I4>(
        kEditCustomPointer, "MouseIcon"),
    afx::dispProperty<&ImgEdit::GetAutoRefresh, &ImgEdit::SetAutoRefresh, VT_BOOL>(kEditAutoRefresh,
                                                                                   "AutoRefresh"),
    afx::dispPropertyGet<&ImgEdit::GetWidth, VT_I4>(kEditWidth, "ImageWidth"),
    afx::dispPropertyGet<&ImgEdit::GetAnnotationCount, VT_I4>(kEditAnnotationCount,
                                                              "AnnotationCount"),
    afx::dispMethod<&ImgEdit::Display, VT_EMPTY>(kEditDisplay, "Display"),
    afx::dispMethod<&ImgEdit::ClearDisplay, VT_EMPTY>(kEditClearDisplay, "ClearDisplay"),
    afx::dispMethod<&ImgEdit::DeleteSelected, VT_EMPTY>(kEditDeleteSelected, "DeleteImageData"),
    afx::dispMethod<&ImgEdit::CopySelected, VT_EMPTY>(kEditCopy, "ClipboardCopy"),
    afx::dispMethod<&ImgEdit::CutSelected, VT_EMPTY>(kEditCut, "ClipboardCut"),
    afx::dispMethod<&ImgEdit::NoMarks, VT_EMPTY>(kEditDeleteMarks, "DeleteSelectedAnnotations"),
    afx::dispMethod<&ImgEdit::HidePalette, VT_EMPTY>(kEditHidePalette, "HideAnnotationToolPalette"),
    afx::dispMethod<&ImgEdit::CanPaste, VT_BOOL>(kEditCanPaste, "IsClipboardDataAvailable"),
    afx::dispMethod<&ImgEdit::Refresh, VT_EMPTY>(kEditRefresh, "Refresh"),
    afx::dispMethod<&ImgEdit::RotateLeft, VT_EMPTY>(kEditRotateLeft, "RotateLeft"),
    afx::dispMethod<&ImgEdit::RotateRight, VT_EMPTY>(kEditRotateRight, "RotateRight"),
    afx::dispMethod<&ImgEdit::SaveToFile, VT_EMPTY>(kEditSave, "Save"),
    afx::dispMethod<&ImgEdit::Scroll, VT_EMPTY, VT_I4, VT_I4>(kEditScroll, "ScrollImage"),
    afx::dispMethod<&ImgEdit::ZoomToSelection, VT_EMPTY>(kEditZoomToSelection, "ZoomToSelection"),
    afx::dispMethod<&ImgEdit::BurnInMarks, VT_EMPTY, VT_VARIANT, VT_VARIANT>(
        kEditSaveMarks, "BurnInAnnotations", 2),
    afx::dispMethod<&ImgEdit::NoMarks, VT_EMPTY>(kEditHideMarks, "HideAnnotationGroup"),
    afx::dispMethod<&ImgEdit::NoMarks, VT_EMPTY>(kEditShowMarks, "ShowAnnotationGroup"),
    afx::dispMethod<&ImgEdit::SaveToNewFile, VT_EMPTY, VT_BSTR, VT_I4, VT_VARIANT, VT_VARIANT,
                    VT_VARIANT>(kEditSaveAs, "SaveAs", 3),
    afx::dispMethod<&ImgEdit::SetSelection, VT_EMPTY, VT_I4, VT_I4, VT_I4, VT_I4>(
        kEditSetSelection, "DrawSelectionRect"),
    afx::dispMethod<&ImgEdit::ShowPalette, VT_EMPTY, VT_VARIANT, VT_VARIANT, VT_VARIANT>(
        kEditShowPalette, "ShowAnnotationToolPalette", 3),
    afx::dispMethod<&ImgEdit::SelectTool, VT_EMPTY, VT_I4>(kEditSelectTool, "SelectTool"),
    afx::dispMethod<&ImgEdit::Paste, VT_EMPTY>(kEditPaste, "ClipboardPaste"),
    afx::dispMethod<&ImgEdit::Print, VT_EMPTY, VT_I4, VT_I4, VT_I4, VT_BOOL, VT_VARIANT, VT_VARIANT,
                    VT_VARIANT>(kEditPrint, "PrintImage", 3),
    afx::dispMethod<&ImgEdit::FitTo, VT_EMPTY, VT_I4, VT_VARIANT>(kEditFitTo, "FitTo", 1),
    afx::dispMethod<&ImgEdit::NoMarks, VT_EMPTY>(kEditMarkProperties, "ShowAttribsDialog"),
    afx::dispMethod<&ImgEdit::NoMarks, VT_EMPTY>(kEditStamp, "ShowRubberStampDialog"),
    afx::dispMethod<&ImgEdit::MarkText, VT_EMPTY, VT_VARIANT, VT_VARIANT>(kEditMarkText,
                                                                          "EditTextMark", 2),
};

// The types here must match what FireEvent is given, which is why the calls below cast their
// values to SHORT and LONG.
const afx::EventEntry ImgEdit::kEvents[] = {
    afx::eventEntry<VT_I2, VT_I2>(kEditEventKeyDown, "KeyDown"),
    afx::eventEntry<VT_I2, VT_I2, VT_I4, VT_I4>(kEditEventMouseDown, "MouseDown"),
    afx::eventEntry<VT_I2, VT_I2, VT_I4, VT_I4>(kEditEventMouseMove, "MouseMove"),
    afx::eventEntry<VT_I2, VT_I2, VT_I4, VT_I4>(kEditEventMouseUp, "MouseUp"),
    afx::eventEntry<VT_I2>(kEditEventToolSelected, "ToolSelected"),
    afx::eventEntry<VT_I4, VT_I4, VT_I4, VT_I4>(kEditEventSelection, "SelectionRectDrawn"),
    afx::eventEntry<>(kEditEventPaletteHidden, "ToolPaletteHidden"),
    afx::eventEntry<>(kEditEventPageDisplayed, "PageDisplayed"),
};

const afx::MessageEntry ImgEdit::kMessages[] = {
    afx::onMessage<WM_SIZE, &ImgEdit::OnSize>(),
    afx::onMessage<WM_VSCROLL, &ImgEdit::OnVScroll>(),
    afx::onMessage<WM_HSCROLL, &ImgEdit::OnHScroll>(),
    afx::onMessage<WM_LBUTTONDOWN, &ImgEdit::OnLButtonDown>(),
    afx::onMessage<WM_LBUTTONUP, &ImgEdit::OnLButtonUp>(),
    afx::onMessage<WM_RBUTTONDOWN, &ImgEdit::OnRButtonDown>(),
    afx::onMessage<WM_RBUTTONUP, &ImgEdit::OnRButtonUp>(),
    afx::onMessage<WM_MOUSEMOVE, &ImgEdit::OnMouseMove>(),
    afx::onMessage<WM_KEYDOWN, &ImgEdit::OnKeyDown>(),
    afx::onMessage<WM_SETCURSOR, &ImgEdit::OnSetCursor>(),
};

std::span<const afx::DispatchEntry> ImgEdit::GetDispatchMap() const {
    return kDispatch;
}
std::span<const afx::EventEntry> ImgEdit::GetEventMap() const {
    return kEvents;
}
std::span<const afx::MessageEntry> ImgEdit::GetMessageMap() const {
    return kMessages;
}

// Both bars belong to the window from the start; relayout hides the one not needed by giving it an
// empty range.
BOOL ImgEdit::PreCreateWindow(CREATESTRUCTA& cs) {
    cs.style |= static_cast<LONG>(WS_VSCROLL | WS_HSCROLL);
    return TRUE;
}

// ---- Properties -----------------------------------------------------------------

void ImgEdit::SetImage(const char* path) {
    // Stores the name without opening it; the file is read at the next Display. Null becomes an
    // empty name, which Display refuses.
    path_ = path != nullptr ? path : "";
}

void ImgEdit::SetZoom(float zoom) {
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(zoom >= 1.0f && zoom <= kMaxZoom)) {
        raise(failure(ZP_ERR_BAD_VALUE, "The zoom must be 1 to 6500 percent"));
    }
    zoom_ = zoom;
    relayout();
}

void ImgEdit::SetPage(LONG n) {
    // No upper bound is tested here, as the file may not be open yet; a number past the end comes
    // to light when Display reads the page.
    if (n < 1) raise(failure(ZP_ERR_BAD_VALUE, "The page must be 1 or more"));
    pageNumber_ = n;
}

void ImgEdit::SetPointer(LONG v) {
    pointer_ = v;
}

void ImgEdit::SetAutoRefresh(BOOL v) {
    autoRefresh_ = v != 0;
    // Repaints asked for while refreshing was off were only noted in pending_; one repaint now
    // stands for them all. The flag must be on first, or invalidate would just note it again.
    if (autoRefresh_ && pending_) {
        pending_ = false;
        invalidate();
    }
}

LONG ImgEdit::GetPageType() {
    return page_.get() ? pageTypeOf(facts_.zpType) : 0;
}

// ---- Display -----------------------------------------------------------------------

void ImgEdit::needPage(const char* what) {
    if (!page_.get()) raise(failure(ZP_ERR_BAD_FILE, std::string(what) + ": no page shown"));
}

// Refreshes facts_ from page_, except the compression, which comes from the file and is set by
// Display and SaveToFile.
void ImgEdit::readFacts() {
    ZP_PAGEINFO_S info{};
    info.size = sizeof info;
    ZP_GetPageInfo(page_.get(), &info);
    facts_.width = info.width;
    facts_.height = info.height;
    facts_.xDpi = info.xDpi;
    facts_.yDpi = info.yDpi;
    ZP_SEGINFO_S seg{};
    seg.size = sizeof seg;
    int32_t segments = 0;
    ZP_GetNumberOfSegments(page_.get(), &segments);
    int32_t type = ZP_TYPE_BILEVEL;
    for (int32_t s = 1; s <= segments; ++s) {
        // The page takes the highest type among its segments, so a bilevel and an RGB segment
        // together make an RGB page. This relies on the order of the type constants; segments
        // count from 1.
        if (ZP_GetSegmentInfo(page_.get(), s, &seg) == 0) type = std::max(type, seg.imageType);
    }
    facts_.zpType = type;
}

// Loads into local objects first and takes them over once both file and page have been read. On
// failure the old page is cleared before raising, so it does not stay on view as if it belonged to
// the new path.
void ImgEdit::Display() {
    if (path_.empty()) raise(failure(ZP_ERR_BAD_FILE, "Cannot show a page: no image file"));
    PageFile next;
    Status s = next.open(path_);
    PageHandle page;
    if (s.ok()) s = next.readPage(pageNumber_, &page);
    if (!s.ok()) {
        ClearDisplay();
        raise(s);
    }
    const bool tiff = next.fileType() >= ZP_FILE_TIFF_NONE && next.fileType() <= ZP_FILE_TIFF_LZW;
    // Must come before the swap, after which next holds the previous file.
    const int32_t compression = tiff ? storedCompression(next.handle(), pageNumber_) : 0;
    file_.swap(next);
    // Closes the previous file now, not at the end of the function, so it is already released when
    // the container's event handlers run.
    next.close();
    page_ = std::move(page);
    readFacts();
    facts_.compression = compression;
    modified_ = false;
    banding_ = false;
    scrollX_ = scrollY_ = 0;
    dropSelection();
    relayout();
    // Fired last, so a handler that queries the control finds the new page, facts and scroll
    // position in place.
    FireEvent(kEditEventPageDisplayed);
}

void ImgEdit::Refresh() {
    relayout();
    if (GetHwnd()) UpdateWindow(GetHwnd());
}

// Keeps path_, pageNumber_ and zoom_, so a later Display can try the same page again.
void ImgEdit::ClearDisplay() {
    page_.reset();
    file_.close();
    facts_ = EditPageFacts{};
    modified_ = false;
    banding_ = false;
    scrollX_ = scrollY_ = 0;
    dropSelection();
    relayout();
}

// To be called after page_ has been altered in place: size and type may differ, as after a turn,
// and the scroll ranges depend on them.
void ImgEdit::changed() {
    modified_ = true;
    readFacts();
    relayout();
}

void ImgEdit::FitTo(LONG mode, const VARIANT& repaint) {
    needPage("Cannot fit the page");
    if (mode < 0 || mode > 3) raise(failure(ZP_ERR_BAD_VALUE, "The fit mode must be 0 to 3"));
    const SIZE view = inside();
    const double pageW = facts_.width, pageH = facts_.height;
    // With no window or an empty page there is nothing to divide by; the zoom stays as it is and
    // no error is raised.
    if (pageW <= 0 || pageH <= 0 || view.cx <= 0 || view.cy <= 0) return;
    const double bar = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
    // The page's size at a zoom, rounded as it is shown.
    auto scaled = [](double pixels, float z) { return std::nearbyint(pixels * z / 100.0); };
    // Page 1700 by 2200 in a view of 800 by 600 with a bar of 17: 800 / 1700 gives 47.0 percent,
    // the height becomes 1034 and needs a vertical bar, so (800 - 17) / 1700 gives 46.0.
    auto fitWidth = [&] {
        float z = fixTenth(view.cx / pageW);
        if (scaled(pageH, z) > view.cy) z = fixTenth((view.cx - bar) / pageW);
        return z;
    };
    auto fitHeight = [&] {
        float z = fixTenth(view.cy / pageH);
        if (scaled(pageW, z) > view.cx) z = fixTenth((view.cy - barH) / pageH);
        return z;
    };
    float z = zoom_;
    switch (mode) {
        case 0:
            // The side with the smaller ratio limits the whole page. In the same example 600 /
            // 2200 is the smaller one and gives 27.2 percent, at which the width of about 462
            // needs no bar.
            z = view.cx / pageW < view.cy / pageH ? fitWidth() : fitHeight();
            break;
        case 1:
            z = fitWidth();
            break;
        case 2:
            z = fitHeight();
            break;
        default: {
            HDC screen = GetDC(HWND());
            const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
            if (screen) ReleaseDC(HWND(), screen);
            // Real size: a page of 200 dpi on a 96 dpi screen is shown at 48 percent. A page
            // without a resolution is taken as 96 dpi.
            z = static_cast<float>(dpi * 100.0 / (facts_.xDpi > 0 ? facts_.xDpi : 96));
            break;
        }
    }
    zoom_ = std::clamp(z, 1.0f, kMaxZoom);
    // Only a boolean false suppresses the repaint; an argument left out or of another type means
    // yes.
    const bool paint = repaint.vt == VT_ERROR || repaint.vt == VT_EMPTY ||
                       (repaint.vt == VT_BOOL ? repaint.boolVal != 0 : true);
    const bool held = autoRefresh_;
    // Scroll bars are still updated, but invalidate merely sets pending_. The flag is put back
    // directly, since SetAutoRefresh would carry out the pending repaint at once.
    if (!paint) autoRefresh_ = false;
    relayout();
    if (!paint) autoRefresh_ = held;
}

// ---- Geometry and scrolling ---------------------------------------------------------

SIZE ImgEdit::inside() const {
    RECT w{0, 0, 0, 0};
    if (GetHwnd()) GetWindowRect(GetHwnd(), &w);
    return SIZE{w.right - w.left, w.bottom - w.top};
}

// At least 1 pixel a side while a page is loaded: a width of 40 at 1 percent rounds to 0 and is
// raised to 1. Zero by zero means no page.
SIZE ImgEdit::shownSize() const {
    if (!page_.get()) return SIZE{0, 0};
    const double z = zoom_ / 100.0;
    return SIZE{std::max(1, static_cast<int>(std::lround(facts_.width * z))),
                std::max(1, static_cast<int>(std::lround(facts_.height * z)))};
}

// The largest offset is the shown size less the client size: 1000 shown in 600 allows 0 to 400. A
// page that fits is pinned to 0.
void ImgEdit::clampScroll() {
    RECT c{0, 0, 0, 0};
    if (GetHwnd()) GetClientRect(GetHwnd(), &c);
    const SIZE s = shownSize();
    scrollX_ = std::clamp(scrollX_, 0, std::max(0, static_cast<int>(s.cx - c.right)));
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, static_cast<int>(s.cy - c.bottom)));
}

void ImgEdit::relayout() {
    if (!GetHwnd()) return;
    const SIZE s = shownSize();
    // Showing a bar narrows the other side; two rounds settle it.
    for (int round = 0; round < 2; ++round) {
        // Read anew in each round, because setting a bar in the first one may have changed the
        // client area.
        RECT c;
        GetClientRect(GetHwnd(), &c);
        clampScroll();
        // Both bars start with the range 0 to 0, which hides them; the tests below fill in a range
        // where the page is larger than the window.
        SCROLLINFO h{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
        SCROLLINFO v = h;
        if (s.cx > c.right) {
            // Windows lets the thumb go up to nMax - nPage + 1. For 1000 shown in 600 that is 999
            // - 600 + 1 = 400, the same limit clampScroll uses.
            h.nMax = s.cx - 1;
            h.nPage = static_cast<UINT>(std::max<LONG>(c.right, 1));
            h.nPos = scrollX_;
        }
        if (s.cy > c.bottom) {
            v.nMax = s.cy - 1;
            v.nPage = static_cast<UINT>(std::max<LONG>(c.bottom, 1));
            v.nPos = scrollY_;
        }
        SetScrollInfo(GetHwnd(), SB_HORZ, &h, TRUE);
        SetScrollInfo(GetHwnd(), SB_VERT, &v, TRUE);
    }
    invalidate();
}

// The gate for repaints of the window: with automatic refresh off the request is remembered, not
// carried out. The background is not erased beforehand, which avoids flicker, so OnDraw has to
// cover the invalid area.
void ImgEdit::invalidate() {
    if (!GetHwnd()) return;
    if (!autoRefresh_) {
        pending_ = true;
        return;
    }
    InvalidateRect(GetHwnd(), nullptr, FALSE);
}

// Accepts positions out of range and clamps them. When the offset ends up unchanged, as on a line
// step at the very end, nothing is repainted.
void ImgEdit::scrollTo(int x, int y) {
    const int bx = scrollX_, by = scrollY_;
    scrollX_ = x;
    scrollY_ = y;
    clampScroll();
    if (bx == scrollX_ && by == scrollY_) return;
    if (GetHwnd()) {
        SetScrollPos(GetHwnd(), SB_HORZ, scrollX_, TRUE);
        SetScrollPos(GetHwnd(), SB_VERT, scrollY_, TRUE);
    }
    invalidate();
}

void ImgEdit::Scroll(LONG direction, LONG pixels) {
    if (direction < 0 || direction > 3) {
        raise(failure(ZP_ERR_BAD_VALUE, "The scroll direction must be 0 to 3"));
    }
    // Bounded before it is added to the offset, so a huge argument cannot overflow the sum. A
    // negative count moves the other way.
    const int n = static_cast<int>(std::clamp<LONG>(pixels, -1000000, 1000000));
    // The way the image moves: up shows what is below.
    switch (direction) {
        case 0:
            scrollTo(scrollX_, scrollY_ + n);
            break;
        case 1:
            scrollTo(scrollX_, scrollY_ - n);
            break;
        case 2:
            scrollTo(scrollX_ + n, scrollY_);
            break;
        default:
            scrollTo(scrollX_ - n, scrollY_);
            break;
    }
}

void ImgEdit::scrollMessage(WPARAM wParam, int bar) {
    RECT c;
    GetClientRect(GetHwnd(), &c);
    const int page = std::max<int>(1, bar == SB_VERT ? c.bottom : c.right);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(GetHwnd(), bar, &info);
    int pos = bar == SB_VERT ? scrollY_ : scrollX_;
    // The horizontal codes have the same values as the vertical ones (SB_LINELEFT equals
    // SB_LINEUP, and so on), so one switch serves both bars.
    switch (static_cast<WORD>(wParam & 0xFFFF)) {
        case SB_LINEUP:
            pos -= kLineStep;
            break;
        case SB_LINEDOWN:
            pos += kLineStep;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // Taken from GetScrollInfo because the message holds just 16 bits of position: a page
            // 2200 pixels high at 6500 percent is 143000 high on screen, past 65535.
            pos = info.nTrackPos;
            break;
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            // nMax lies beyond the last valid offset; scrollTo brings it back to the limit.
            pos = info.nMax;
            break;
        default:
            return;
    }
    if (bar == SB_VERT) {
        scrollTo(scrollX_, pos);
    } else {
        scrollTo(pos, scrollY_);
    }
}

LRESULT ImgEdit::OnSize(WPARAM, LPARAM) {
    relayout();
    return 0;
}

LRESULT ImgEdit::OnVScroll(WPARAM wParam, LPARAM) {
    scrollMessage(wParam, SB_VERT);
    return 0;
}

LRESULT ImgEdit::OnHScroll(WPARAM wParam, LPARAM) {
    scrollMessage(wParam, SB_HORZ);
    return 0;
}

// ---- Turning ---------------------------------------------------------------------------

void ImgEdit::rotate(int32_t angle) {
    needPage("Cannot turn the page");
    const int32_t r = ZP_Rotate(page_.get(), angle, nullptr);
    if (r != 0) raise(pageFailure(r, "Cannot turn the page"));
    dropSelection();
    changed();
}

void ImgEdit::RotateLeft() {
    rotate(900);
}

void ImgEdit::RotateRight() {
    rotate(-900);
}

// ---- Selection ---------------------------------------------------------------------------

RECT ImgEdit::selectionRect() const {
    return selection_;
}

// Sends corner and size in page pixels, unlike the mouse events with their twips: the rectangle
// 10, 20, 110, 70 is reported as 10, 20, 100, 50. A cleared selection arrives as four zeros.
void ImgEdit::fireSelection() {
    const RECT& s = selection_;
    FireEvent(kEditEventSelection, static_cast<LONG>(s.left), static_cast<LONG>(s.top),
              static_cast<LONG>(s.right - s.left), static_cast<LONG>(s.bottom - s.top));
}

// Removes the selection, telling the container when there was one.
void ImgEdit::dropSelection() {
    const bool had = selection_.right > selection_.left && selection_.bottom > selection_.top;
    selection_ = RECT{0, 0, 0, 0};
    if (had) fireSelection();
}

// Four zeros clear the selection and need no page. Otherwise the top-left corner must lie on the
// page, while the far edges are cut to it: left 900 and width 300 on a page 1000 wide ends at
// 1000.
void ImgEdit::SetSelection(LONG left, LONG top, LONG width, LONG height) {
    if (left == 0 && top == 0 && width == 0 && height == 0) {
        selection_ = RECT{0, 0, 0, 0};
    } else {
        needPage("Cannot select");
        if (width <= 0 || height <= 0 || left < 0 || top < 0 || left >= facts_.width ||
            top >= facts_.height) {
            raise(failure(ZP_ERR_BAD_ARGUMENT, "The selection lies outside the page"));
        }
        // Added in 64 bits, because left plus a very large width would overflow a LONG before min
        // could cut it.
        selection_ = RECT{
            left, top, static_cast<LONG>(std::min<int64_t>(int64_t(left) + width, facts_.width)),
            static_cast<LONG>(std::min<int64_t>(int64_t(top) + height, facts_.height))};
    }
    invalidate();
    fireSelection();
}

void ImgEdit::ZoomToSelection() {
    needPage("Cannot zoom to the selection");
    const RECT s = selection_;
    if (s.right <= s.left || s.bottom <= s.top) {
        raise(failure(ZP_ERR_BAD_ARGUMENT, "Cannot zoom to the selection: nothing is selected"));
    }
    const SIZE view = inside();
    // The smaller ratio lets both sides fit: a selection of 200 by 100 in a view of 800 by 600
    // allows 4 and 6, so the zoom is 400 percent.
    const double z =
        std::min(view.cx / double(s.right - s.left), view.cy / double(s.bottom - s.top));
    zoom_ = std::clamp(fixTenth(z), 1.0f, kMaxSelectionZoom);
    // Uses the new zoom_, so it must follow the line above; a left edge at 50 goes to offset 200
    // at 400 percent. relayout clamps the offsets near the page's far edges.
    scrollX_ = static_cast<int>(std::lround(s.left * zoom_ / 100.0));
    scrollY_ = static_cast<int>(std::lround(s.top * zoom_ / 100.0));
    relayout();
}

bool ImgEdit::toPage(int x, int y, POINT* p) const {
    if (!page_.get() || zoom_ <= 0) return false;
    const double z = zoom_ / 100.0;
    // At 50 percent with scrollX_ 100, client x 30 is page pixel 130 / 0.5 = 260. The result may
    // equal the width, since it also serves as the exclusive right edge of a band; points off the
    // page land on its border.
    p->x = static_cast<LONG>(std::clamp<double>(std::floor((x + scrollX_) / z), 0, facts_.width));
    p->y = static_cast<LONG>(std::clamp<double>(std::floor((y + scrollY_) / z), 0, facts_.height));
    return true;
}

// During a drag the band stands in for the selection, with its corners put in order as the drag
// may go up or left. An empty rectangle tells drawBand to draw nothing.
RECT ImgEdit::selectionOnScreen() const {
    RECT s = selection_;
    if (banding_) {
        if (!bandShown_) return RECT{0, 0, 0, 0};
        s = RECT{std::min(bandStart_.x, bandEnd_.x), std::min(bandStart_.y, bandEnd_.y),
                 std::max(bandStart_.x, bandEnd_.x), std::max(bandStart_.y, bandEnd_.y)};
    }
    if (s.right <= s.left || s.bottom <= s.top) return RECT{0, 0, 0, 0};
    const double z = zoom_ / 100.0;
    return RECT{static_cast<LONG>(std::lround(s.left * z)) - scrollX_,
                static_cast<LONG>(std::lround(s.top * z)) - scrollY_,
                static_cast<LONG>(std::lround(s.right * z)) - scrollX_,
                static_cast<LONG>(std::lround(s.bottom * z)) - scrollY_};
}

// ---- Painting ------------------------------------------------------------------------------

void ImgEdit::drawBand(HDC dc) {
    const RECT r = selectionOnScreen();
    if (r.right <= r.left || r.bottom <= r.top) return;
    // A dotted outline that inverts what lies below, as the page view draws it.
    HPEN pen = CreatePen(PS_DOT, 1, 0x000000);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Transparent mode leaves the gaps between the dots alone; an opaque one would fill them with
    // the background colour.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const int oldRop = SetROP2(dc, R2_NOTXORPEN);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SetROP2(dc, oldRop);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    // The pen has to be out of the DC before it is deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void ImgEdit::OnDraw(HDC dc, const RECT&, const RECT& invalid) {
    const SIZE s = shownSize();
    const PageView view{s.cx, s.cy, scrollX_, scrollY_, displayOption_ == 4 ? 1 : 0};
    // The page goes first: the outline inverts the pixels already there, so in the other order the
    // page would cover it.
    drawPageView(dc, page_.get(), view, invalid, kBackground);
    drawBand(dc);
}

// ---- Input -------------------------------------------------------------------------------------

void ImgEdit::mouseEvent(DISPID id, int button, WPARAM wParam, LPARAM lParam) {
    FireEvent(id, static_cast<SHORT>(button),
              shiftOf((wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0),
              static_cast<LONG>(GET_X_LPARAM(lParam) * kTwipsPerPixel),
              static_cast<LONG>(GET_Y_LPARAM(lParam) * kTwipsPerPixel));
}

LRESULT ImgEdit::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    SetFocus(GetHwnd());
    // Sent before the band is considered; a handler may change the page or zoom, so the shown size
    // is read afterwards.
    mouseEvent(kEditEventMouseDown, 1, wParam, lParam);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    const SIZE s = shownSize();
    POINT p;
    // A band starts only on the page, not on the background beside it.
    if (selectionAllowed_ && x + scrollX_ < s.cx && y + scrollY_ < s.cy && toPage(x, y, &p)) {
        // Keeps moves and the release coming here when the pointer leaves the window, so a drag
        // can finish outside it.
        SetCapture(GetHwnd());
        banding_ = true;
        // The band stays invisible until the pointer has gone past the threshold, so a plain click
        // does not flash an outline.
        bandShown_ = false;
        pressedAt_ = POINT{x, y};
        bandStart_ = bandEnd_ = p;
        invalidate();
        // The press itself ends the old selection, so a mere click deselects. The container hears
        // of it if there was one.
        dropSelection();
    }
    return 0;
}

LRESULT ImgEdit::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    // A single button is reported even when several are held: left before right before middle,
    // which has the code 4.
    const int button = (wParam & MK_LBUTTON) != 0   ? 1
                       : (wParam & MK_RBUTTON) != 0 ? 2
                       : (wParam & MK_MBUTTON) != 0 ? 4
                                                    : 0;
    mouseEvent(kEditEventMouseMove, button, wParam, lParam);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    POINT p;
    if (banding_ && toPage(x, y, &p)) {
        bandEnd_ = p;
        // Tested anew at each move, so going back close to the press hides the band again.
        bandShown_ = bandBeyondThreshold(x, y);
        invalidate();
    }
    return 0;
}

LRESULT ImgEdit::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    mouseEvent(kEditEventMouseUp, 1, wParam, lParam);
    if (!banding_) return 0;
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    POINT p;
    if (toPage(x, y, &p)) bandEnd_ = p;
    banding_ = false;
    ReleaseCapture();
    // Too short a drag counts as a click. The repaint removes a band that may have been visible,
    // and the selection stays empty since the press.
    if (!bandBeyondThreshold(x, y)) {
        invalidate();
        return 0;
    }
    const RECT r{std::min(bandStart_.x, bandEnd_.x), std::min(bandStart_.y, bandEnd_.y),
                 std::max(bandStart_.x, bandEnd_.x), std::max(bandStart_.y, bandEnd_.y)};
    invalidate();
    // A drag may pass the threshold in one direction alone: straight down it has no width, and
    // then nothing is selected and no event is sent.
    if (r.right > r.left && r.bottom > r.top) {
        selection_ = r;
        fireSelection();
    }
    return 0;
}

// Measured in screen pixels on either axis, so the zoom plays no part: 10 pixels is still a click,
// 11 is a band.
bool ImgEdit::bandBeyondThreshold(int x, int y) const {
    return std::abs(x - pressedAt_.x) > kBandThreshold ||
           std::abs(y - pressedAt_.y) > kBandThreshold;
}

LRESULT ImgEdit::OnRButtonDown(WPARAM wParam, LPARAM lParam) {
    mouseEvent(kEditEventMouseDown, 2, wParam, lParam);
    return 0;
}

LRESULT ImgEdit::OnRButtonUp(WPARAM wParam, LPARAM lParam) {
    mouseEvent(kEditEventMouseUp, 2, wParam, lParam);
    return 0;
}

LRESULT ImgEdit::OnKeyDown(WPARAM wParam, LPARAM) {
    // A key message does not say whether Shift or Control is held, so their state is asked for
    // here.
    FireEvent(kEditEventKeyDown, static_cast<SHORT>(wParam & 0xFFFF),
              shiftOf(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0));
    return 0;
}

LRESULT ImgEdit::OnSetCursor(WPARAM, LPARAM) {
    HCURSOR cursor;
    switch (pointer_) {
        case 23:
            cursor = LoadCursorA(HINSTANCE(), IDC_SIZEALL);
            break;
        case 24:
            cursor = LoadCursorA(HINSTANCE(), IDC_CROSS);
            break;
        case 99:
            // The custom pointer is a cursor handle the container supplied as a number; 0 means
            // none was set and gives the arrow.
            cursor = customPointer_ != 0 ? HCURSOR(static_cast<uint32_t>(customPointer_))
                                         : LoadCursorA(HINSTANCE(), IDC_ARROW);
            break;
        default:
            cursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
            break;
    }
    SetCursor(cursor);
    // TRUE ends the handling of the message, so no other cursor replaces the one just set.
    return TRUE;
}

// Reports the palette as hidden on each call, without checking whether one was shown.
void ImgEdit::HidePalette() {
    FireEvent(kEditEventPaletteHidden);
}

}  // namespace imgctl
