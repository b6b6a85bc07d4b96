// Picture boxes: a surface window with a persistent picture (AutoRedraw) or
// Paint events, and the graphics methods over the DC calls.
#include <forms/controls.h>
#include <forms/picturebox.h>
#include <win/bitblt.h>
#include <win/controls.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/paint.h>
#include <win/subclass.h>
#include <win/timer.h>
#include <win/update.h>
#include <win/window.h>
#include <win/winstate.h>

#include <algorithm>
#include <cmath>

#include "forms_internal.h"

namespace win::forms {

namespace {

// Drives a child window that can be drawn on in two ways. With autoRedraw_ set, the graphics
// methods draw into a memory bitmap and WM_PAINT copies that bitmap out; otherwise they draw
// straight to the window and WM_PAINT lays down picture_ and raises Paint. hDC() makes this choice
// for the drawing methods, px() and py() turn scale units into pixels, and drawn() schedules the
// copy to the screen. makeImage() and dropImage() own the bitmap, and a resize, Cls() and
// SetAutoRedraw() go through them.
constexpr char kPictureClass[] = "QvPictureBox";

void registerClass() {
    // Each constructor comes through here, but a window class is registered once per process, so
    // later calls return at the flag.
    static bool done = false;
    if (done) return;
    WNDCLASSA wc{};
    // CS_DBLCLKS makes the system send WM_LBUTTONDBLCLK, which OnMessage() turns into DblClick.
    // Without it the second press would arrive as another WM_LBUTTONDOWN.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = kPictureClass;
    RegisterClassA(&wc);
    done = true;
}

// A pen and brush selected for one drawing call, put back after.
class Tools {
  public:
    // Takes over the brush: the destructor deletes it, so callers pass a newly made brush or null
    // and do not delete it themselves. A null brush selects the stock NULL_BRUSH, which leaves the
    // inside of a shape unpainted.
    Tools(HDC dc, int style, int width, COLORREF pen, HBRUSH brush, int rop)
        : dc_(dc), brush_(brush) {
        pen_ = CreatePen(style, width, pen);
        oldPen_ = SelectObject(dc, pen_ ? HGDIOBJ(pen_) : GetStockObject(NULL_PEN));
        oldBrush_ = SelectObject(dc, brush ? HGDIOBJ(brush) : GetStockObject(NULL_BRUSH));
        oldRop_ = SetROP2(dc, rop);
        oldBk_ = SetBkMode(dc, TRANSPARENT);
    }
    // The old brush and pen go back into the DC before the new ones are deleted, because GDI
    // objects must not be deleted while selected.
    ~Tools() {
        SetBkMode(dc_, oldBk_);
        SetROP2(dc_, oldRop_);
        SelectObject(dc_, oldBrush_);
        SelectObject(dc_, oldPen_);
        if (pen_) DeleteObject(pen_);
        if (brush_) DeleteObject(brush_);
    }
    // A copy would restore the DC and delete the pen and brush a second time.
    Tools(const Tools&) = delete;
    Tools& operator=(const Tools&) = delete;

  private:
    HDC dc_;
    HPEN pen_{};
    HBRUSH brush_;
    HGDIOBJ oldPen_{}, oldBrush_{};
    int oldRop_ = R2_COPYPEN, oldBk_ = 0;
};

}  // namespace

PictureBox::PictureBox(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {
    registerClass();
    HWND h = CreateWindowExA(0, kPictureClass, "", WS_CHILD | WS_TABSTOP | WS_CLIPCHILDREN, 0, 0,
                             100, 100, ParentWindow(), HMENU(ControlId()), HINSTANCE{}, nullptr);
    AttachWindow(h);
    RouteChildNotifications(h);
    // This DC is held for the control's whole life. It is the drawing surface without AutoRedraw
    // and the model for the bitmap in makeImage().
    windowDC_ = GetDC(h);
}

PictureBox::~PictureBox() {
    dropImage();
    if (windowDC_ && hWnd()) ReleaseDC(hWnd(), windowDC_);
}

float PictureBox::ScaleXFromPixels(float p) const noexcept {
    return forms::ScaleFromPixels(scaleMode_, p, false);
}
float PictureBox::ScaleYFromPixels(float p) const noexcept {
    return forms::ScaleFromPixels(scaleMode_, p, true);
}
float PictureBox::PixelsFromScaleX(float x) const noexcept {
    return forms::PixelsFromScale(scaleMode_, x, false);
}
float PictureBox::PixelsFromScaleY(float y) const noexcept {
    return forms::PixelsFromScale(scaleMode_, y, true);
}
int PictureBox::px(float x) const noexcept {
    return RoundHalfEven(static_cast<double>(PixelsFromScaleX(x)));
}
int PictureBox::py(float y) const noexcept {
    return RoundHalfEven(static_cast<double>(PixelsFromScaleY(y)));
}

// Falls back to the window DC while there is no bitmap. Drawing methods ask for it on each call,
// because makeImage() replaces memDC_ and a kept handle would go stale.
HDC PictureBox::hDC() const noexcept {
    return autoRedraw_ && memDC_ ? memDC_ : windowDC_;
}

void PictureBox::fillBack(HDC dc, const RECT& r) {
    HBRUSH b = CreateSolidBrush(ColorOf(backColor_));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The persistent picture: a bitmap of the box's client size, its old
// pixels kept where the sizes overlap.
void PictureBox::makeImage(int width, int height) {
    // An empty client area still gets a bitmap of one pixel by one.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // At the same size the existing pixels stay untouched, so Cls() has to drop the image first to
    // get a blank one.
    if (memDC_ && width == memWidth_ && height == memHeight_) return;
    HDC dc = CreateCompatibleDC(windowDC_);
    // The bitmap is modelled on the window DC, since a new memory DC starts with a monochrome
    // bitmap and would yield another monochrome one.
    HBITMAP bmp = dc ? CreateCompatibleBitmap(windowDC_, width, height) : HBITMAP{};
    // On failure the half-made objects are freed and the error is raised before any member
    // changes, so the previous image stays in use.
    if (!bmp || !dc) {
        if (bmp) DeleteObject(bmp);
        if (dc) DeleteDC(dc);
        RaiseError(7);
    }
    HGDIOBJ old = SelectObject(dc, bmp);
    // The layers go down from bottom to top: back colour, picture_, old pixels. When a box grows
    // from 100x50 to 150x80, the old 100x50 pixels cover that corner and only the new strips show
    // the back colour and picture.
    RECT all{0, 0, width, height};
    fillBack(dc, all);
    if (!picture_.IsEmpty()) {
        HDC pic = CreateCompatibleDC(HDC{});
        HGDIOBJ o = SelectObject(pic, picture_.Handle());
        BitBlt(dc, 0, 0, picture_.PixelWidth(), picture_.PixelHeight(), pic, 0, 0, SRCCOPY);
        SelectObject(pic, o);
        DeleteDC(pic);
    }
    if (memDC_) {
        // The old pixels must be copied before dropImage() destroys the DC that holds them.
        BitBlt(dc, 0, 0, std::min(width, memWidth_), std::min(height, memHeight_), memDC_, 0, 0,
               SRCCOPY);
        dropImage();
    }
    memDC_ = dc;
    memBitmap_ = bmp;
    // The bitmap the DC was created with; dropImage() selects it again to free memBitmap_ from the
    // DC.
    oldBitmap_ = old;
    memWidth_ = width;
    memHeight_ = height;
}

void PictureBox::dropImage() {
    // Without an image there is nothing to free, so repeated calls are harmless. The handles and
    // sizes are reset below, which makes the next makeImage() start afresh.
    if (!memDC_) return;
    SelectObject(memDC_, oldBitmap_);
    DeleteDC(memDC_);
    DeleteObject(memBitmap_);
    memDC_ = HDC{};
    memBitmap_ = HBITMAP{};
    memWidth_ = memHeight_ = 0;
}

void PictureBox::SetAutoRedraw(bool autoRedraw) {
    if (autoRedraw == autoRedraw_) return;
    autoRedraw_ = autoRedraw;
    // Turning AutoRedraw on builds the bitmap at the current client size. Turning it off keeps the
    // bitmap but stops its use, so its pixels show again when AutoRedraw comes back.
    if (autoRedraw) {
        RECT r{};
        GetClientRect(hWnd(), &r);
        makeImage(r.right - r.left, r.bottom - r.top);
    }
    InvalidateRect(hWnd(), nullptr, TRUE);
}

// After a graphics method: the persistent picture shows at the next paint.
void PictureBox::drawn() {
    // Without AutoRedraw the drawing is already on the window. With it, no erase is asked for,
    // since WM_PAINT covers the whole update area from the bitmap.
    if (autoRedraw_) InvalidateRect(hWnd(), nullptr, FALSE);
}

void PictureBox::SetScaleMode(int mode) {
    CheckScaleMode(mode);
    // Only later conversions change: currentX_ and currentY_ keep their numbers, so the same pair
    // names another pixel under another mode.
    scaleMode_ = mode;
}

float PictureBox::ScaleWidth() const {
    RECT r{};
    GetClientRect(hWnd(), &r);
    return ScaleXFromPixels(float(r.right - r.left));
}

float PictureBox::ScaleHeight() const {
    RECT r{};
    GetClientRect(hWnd(), &r);
    return ScaleYFromPixels(float(r.bottom - r.top));
}

void PictureBox::SetBackColor(uint32_t color) {
    backColor_ = color;
    // Setting the colour therefore also wipes the persistent drawing and puts the current point
    // back at 0,0.
    Cls();
}

void PictureBox::SetFillStyle(int style) {
    if (style < 0 || style > 7) RaiseError(vbErrInvalidProperty);
    fillStyle_ = style;
}

void PictureBox::SetDrawMode(int mode) {
    if (mode < R2_BLACK || mode > R2_WHITE) RaiseError(vbErrInvalidProperty);
    drawMode_ = mode;
}

void PictureBox::SetDrawStyle(int style) {
    if (style < vbSolid || style > vbInsideSolid) RaiseError(vbErrInvalidProperty);
    drawStyle_ = style;
}

void PictureBox::SetDrawWidth(int width) {
    if (width < 1 || width > 32767) RaiseError(vbErrInvalidProperty);
    drawWidth_ = width;
}

void PictureBox::SetBorderStyle(int style) {
    if (style < 0 || style > 1) RaiseError(vbErrInvalidProperty);
    borderStyle_ = style;
    DWORD s = DWORD(GetWindowLongA(hWnd(), GWL_STYLE)) & ~WS_BORDER;
    if (style == 1) s |= WS_BORDER;
    SetWindowLongA(hWnd(), GWL_STYLE, LONG(s));
}

void PictureBox::SetPicture(const forms::Picture& picture) {
    // Stored before Move(), because the resize can bring WM_SIZE into makeImage(), which draws
    // picture_. The size uses Control's conversion, as the box's own one follows scaleMode_, the
    // scale of its inside.
    picture_ = picture;
    if (autoSize_ && !picture_.IsEmpty())
        Move(Left(), Top(), Control::ScaleXFromPixels(float(picture_.PixelWidth())),
             Control::ScaleYFromPixels(float(picture_.PixelHeight())));
    // The picture is drawn over the present bitmap, so earlier drawing outside its area remains.
    if (autoRedraw_ && memDC_ && !picture_.IsEmpty()) {
        HDC pic = CreateCompatibleDC(HDC{});
        HGDIOBJ o = SelectObject(pic, picture_.Handle());
        BitBlt(memDC_, 0, 0, picture_.PixelWidth(), picture_.PixelHeight(), pic, 0, 0, SRCCOPY);
        SelectObject(pic, o);
        DeleteDC(pic);
    }
    InvalidateRect(hWnd(), nullptr, TRUE);
}

void PictureBox::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    // Setting the same picture again runs the resizing step for a picture that was loaded before
    // AutoSize was turned on.
    if (autoSize) SetPicture(picture_);
}

void PictureBox::Cls() {
    currentX_ = currentY_ = 0;
    if (autoRedraw_ && memDC_) {
        // The size is saved because dropImage() sets it to 0. With no old image to copy from,
        // makeImage() then yields just the back colour and picture_.
        int w = memWidth_, h = memHeight_;
        dropImage();
        makeImage(w, h);
        InvalidateRect(hWnd(), nullptr, FALSE);
        return;
    }
    // The erase and repaint happen at once. Drawing that follows goes straight to the window, and
    // a repaint left pending would wipe it.
    InvalidateRect(hWnd(), nullptr, TRUE);
    UpdateWindow(hWnd());
}

void PictureBox::Refresh() {
    InvalidateRect(hWnd(), nullptr, FALSE);
    UpdateWindow(hWnd());
}

void PictureBox::Line(float x1, float y1, float x2, float y2, std::optional<uint32_t> color,
                      int box) {
    COLORREF c = ColorOf(color.value_or(foreColor_));
    HDC dc = hDC();
    int ax = px(x1), ay = py(y1), bx = px(x2), by = py(y2);
    // The end point becomes the current point in scale units, which is where LineTo() starts.
    currentX_ = x2;
    currentY_ = y2;
    if (box == vbLineBF) {
        // FillRect leaves out the right and bottom edges, hence the + 1: corners 10,10 and 4,6
        // give the rectangle 4,6 to 11,11 and paint columns 4 to 10 and rows 6 to 10. The fill
        // takes the line's colour, not fillColor_.
        RECT r{std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    } else if (box == vbLineB) {
        HBRUSH fill = fillStyle_ == vbFSSolid ? CreateSolidBrush(ColorOf(fillColor_)) : HBRUSH{};
        Tools t(dc, drawStyle_, drawWidth_, c, fill, drawMode_);
        Rectangle(dc, std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1,
                  std::max(ay, by) + 1);
    } else {
        Tools t(dc, drawStyle_, drawWidth_, c, HBRUSH{}, drawMode_);
        MoveToEx(dc, ax, ay, nullptr);
        // Qualified because the plain name would find the member LineTo() of this class.
        win::LineTo(dc, bx, by);
    }
    drawn();
}

void PictureBox::LineTo(float x2, float y2, std::optional<uint32_t> color, int box) {
    Line(currentX_, currentY_, x2, y2, color, box);
}

void PictureBox::Circle(float x, float y, float radius, std::optional<uint32_t> color) {
    COLORREF c = ColorOf(color.value_or(foreColor_));
    HDC dc = hDC();
    int cx = px(x), cy = py(y);
    // The radius is converted with the horizontal scale alone, so one pixel radius serves both
    // directions and the shape stays round.
    int r = RoundHalfEven(static_cast<double>(PixelsFromScaleX(radius)));
    HBRUSH fill = fillStyle_ == vbFSSolid ? CreateSolidBrush(ColorOf(fillColor_)) : HBRUSH{};
    Tools t(dc, drawStyle_, drawWidth_, c, fill, drawMode_);
    // The right and bottom bounds are excluded: centre 50 and radius 10 give 40 to 61, which
    // covers pixels 40 to 60 evenly around the centre.
    Ellipse(dc, cx - r, cy - r, cx + r + 1, cy + r + 1);
    currentX_ = x;
    currentY_ = y;
    drawn();
}

void PictureBox::PSet(float x, float y, std::optional<uint32_t> color) {
    COLORREF c = ColorOf(color.value_or(foreColor_));
    HDC dc = hDC();
    int ax = px(x), ay = py(y);
    // SetPixel knows neither pen width nor draw mode, so it serves only for a one-pixel point in
    // copy mode; other points are drawn as filled squares.
    if (drawMode_ == vbCopyPen && drawWidth_ == 1) {
        SetPixel(dc, ax, ay, c);
    } else {
        int w = drawWidth_;
        HBRUSH b = CreateSolidBrush(c);
        Tools t(dc, int(PS_NULL), 1, c, b, drawMode_);
        // With a null pen Rectangle paints one pixel less on the right and bottom, so w + 1 gives
        // w pixels: at ax 10 with w 3 the bounds are 9 and 13, and pixels 9 to 11 are filled.
        Rectangle(dc, ax - w / 2, ay - w / 2, ax - w / 2 + w + 1, ay - w / 2 + w + 1);
    }
    currentX_ = x;
    currentY_ = y;
    drawn();
}

void PictureBox::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    auto* p = dynamic_cast<const PictureBox*>(&from);
    if (p == nullptr) return;
    scaleMode_ = p->scaleMode_;
    foreColor_ = p->foreColor_;
    backColor_ = p->backColor_;
    fillColor_ = p->fillColor_;
    fillStyle_ = p->fillStyle_;
    drawMode_ = p->drawMode_;
    drawStyle_ = p->drawStyle_;
    drawWidth_ = p->drawWidth_;
    SetBorderStyle(p->borderStyle_);
    autoSize_ = p->autoSize_;
    picture_ = p->picture_;
    // Runs after the colours and picture_ are set, because turning AutoRedraw on draws them into
    // the new bitmap. Pixels drawn on the source box are not carried over.
    SetAutoRedraw(p->autoRedraw_);
    Paint = p->Paint.handler();
    Click = p->Click.handler();
    DblClick = p->DblClick.handler();
    Resize = p->Resize.handler();
}

bool PictureBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(hWnd(), &r);
            // With AutoRedraw the erase is skipped, since WM_PAINT covers the area anyway and
            // filling it first would flicker. The result of 1 tells the system that the background
            // is dealt with.
            if (!autoRedraw_) fillBack(HDC(static_cast<uint32_t>(wParam)), r);
            result = 1;
            return true;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(hWnd(), &ps);
            const RECT& r = ps.rcPaint;
            if (autoRedraw_ && memDC_) {
                // The bitmap matches the client area point for point, so the update rectangle
                // serves as both source and target.
                BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memDC_, r.left, r.top,
                       SRCCOPY);
            } else {
                if (!picture_.IsEmpty()) {
                    HDC pic = CreateCompatibleDC(HDC{});
                    HGDIOBJ o = SelectObject(pic, picture_.Handle());
                    BitBlt(dc, 0, 0, picture_.PixelWidth(), picture_.PixelHeight(), pic, 0, 0,
                           SRCCOPY);
                    SelectObject(pic, o);
                    DeleteDC(pic);
                }
                // paintRect_ describes the update area only while the Paint handler runs and is
                // emptied after it.
                paintRect_ = r;
                Paint(Index());
                paintRect_ = RECT{};
            }
            EndPaint(hWnd(), &ps);
            result = 0;
            return true;
        }
        case WM_SIZE: {
            // The low word of lParam is the new client width and the high word the height. The
            // bitmap is resized before Resize is raised, so the handler draws on a surface of the
            // new size.
            if (autoRedraw_)
                makeImage(LOWORD(static_cast<uintptr_t>(lParam)),
                          HIWORD(static_cast<uintptr_t>(lParam)));
            result = DefSubclassProc(hWnd(), message, wParam, lParam);
            Resize(Index());
            return true;
        }
        case WM_LBUTTONDOWN: {
            bool r = Control::OnMessage(message, wParam, lParam, result);
            // A plain window does not take the focus when clicked, so it is given here, after the
            // base class has handled the press.
            win::SetFocus(hWnd());
            return r;
        }
        case WM_LBUTTONUP: {
            bool r = Control::OnMessage(message, wParam, lParam, result);
            Click(Index());
            return r;
        }
        case WM_LBUTTONDBLCLK: {
            result = DefSubclassProc(hWnd(), message, wParam, lParam);
            DblClick(Index());
            return true;
        }
        default:
            return Control::OnMessage(message, wParam, lParam, result);
    }
}

}  // namespace win::forms
