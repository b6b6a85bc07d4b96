// The device-context class: an output DC and an attribute DC.
#include <afx/dc.h>

namespace afx {

using namespace win;

namespace {

HGDIOBJ handleOf(const GdiObject* object) {
    return object != nullptr ? object->GetSafeHandle() : HGDIOBJ();
}

}  // namespace

// The object owns its output DC and deletes it here; a DC that belongs to someone else must be
// detached first.
Dc::~Dc() {
    DeleteDC();
}

// Takes over a DC for both roles, output and attribute. It refuses a null handle, and also a
// second DC while one is held, so the first isn't lost.
BOOL Dc::Attach(HDC dc) noexcept {
    if (m_hDC || !dc) return FALSE;
    m_hDC = dc;
    SetAttribDC(dc);
    return TRUE;
}

// Clears both roles but returns only the output DC, whose ownership passes to the caller. A
// separate attribute DC is merely forgotten, so whoever set it must still release it.
HDC Dc::Detach() noexcept {
    const HDC h = m_hDC;
    ReleaseOutputDC();
    ReleaseAttribDC();
    return h;
}

// Changes only the DC that is asked for attributes and measurements. With a handle other than the
// output DC, the setters in this class go to both and drawing still goes to the output DC.
void Dc::SetAttribDC(HDC dc) noexcept {
    m_hAttribDC = dc;
}

void Dc::SetOutputDC(HDC dc) noexcept {
    m_hDC = dc;
}

void Dc::ReleaseAttribDC() noexcept {
    m_hAttribDC = nullptr;
}

void Dc::ReleaseOutputDC() noexcept {
    m_hDC = nullptr;
}

BOOL Dc::DeleteDC() noexcept {
    if (!m_hDC) return FALSE;
    // Detach empties the object before the handle is deleted, so no stale handle remains in either
    // role. Only the output DC is deleted.
    return win::DeleteDC(Detach());
}

BOOL Dc::CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) noexcept {
    return Attach(win::CreateDCA(driver, device, output, init));
}

BOOL Dc::CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) noexcept {
    return Attach(win::CreateICA(driver, device, output, init));
}

BOOL Dc::CreateCompatibleDC(Dc* dc) noexcept {
    // A null argument passes a null handle, which GDI takes as a request for a memory DC
    // compatible with the screen.
    return Attach(win::CreateCompatibleDC(dc != nullptr ? dc->m_hDC : HDC()));
}

HGDIOBJ Dc::SelectObject(const GdiObject* object) noexcept {
    return SelectObject(handleOf(object));
}

// Selects into both DCs so that measuring matches drawing. The comparison keeps a shared DC from
// being selected into twice, which would return the new object as the old one. With two distinct
// DCs the attribute DC's former object is returned, as its call comes last.
HGDIOBJ Dc::SelectObject(HGDIOBJ object) noexcept {
    HGDIOBJ old;
    if (m_hDC && m_hDC != m_hAttribDC) old = win::SelectObject(m_hDC, object);
    if (m_hAttribDC) old = win::SelectObject(m_hAttribDC, object);
    return old;
}

HGDIOBJ Dc::SelectStockObject(int index) noexcept {
    return SelectObject(GetStockObject(index));
}

// A null region removes the clipping. The result describes the output DC when that is a separate
// one; the attribute DC's result counts only when it is the sole DC or the same one.
int Dc::SelectClipRgn(const Rgn* region) noexcept {
    const HRGN r = region != nullptr ? region->handle() : HRGN();
    int kind = RGN_ERROR;
    if (m_hDC && m_hDC != m_hAttribDC) kind = win::SelectClipRgn(m_hDC, r);
    if (m_hAttribDC) {
        const int k = win::SelectClipRgn(m_hAttribDC, r);
        if (!m_hDC || m_hDC == m_hAttribDC) kind = k;
    }
    return kind;
}

HPALETTE Dc::SelectPalette(const Palette* palette, BOOL background) noexcept {
    const HPALETTE p = palette != nullptr ? palette->handle() : HPALETTE();
    HPALETTE old;
    if (m_hDC && m_hDC != m_hAttribDC) old = win::SelectPalette(m_hDC, p, background);
    if (m_hAttribDC) old = win::SelectPalette(m_hAttribDC, p, background);
    return old;
}

// Only the output DC's palette is realised, although SelectPalette sets it on both.
UINT Dc::RealizePalette() noexcept {
    return win::RealizePalette(m_hDC);
}

namespace {

// Sets an attribute on both DCs; the attribute DC's old value (or the
// output DC's without one).
template <class T, class R>
R setBoth(HDC output, HDC attribute, R (*set)(HDC, T) noexcept, T value) {
    R old{};
    if (output && output != attribute) old = set(output, value);
    if (attribute) old = set(attribute, value);
    return old;
}

}  // namespace

// This setter and those after it keep both DCs alike, because text measurement and coordinate
// conversion use attributes such as the font, alignment and mapping mode.
int Dc::SetBkMode(int value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetBkMode, value);
}
COLORREF Dc::SetBkColor(COLORREF value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetBkColor, value);
}
COLORREF Dc::SetTextColor(COLORREF value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetTextColor, value);
}
UINT Dc::SetTextAlign(UINT value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetTextAlign, value);
}
int Dc::SetROP2(int value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetROP2, value);
}
int Dc::SetPolyFillMode(int value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetPolyFillMode, value);
}
int Dc::SetStretchBltMode(int value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetStretchBltMode, value);
}
int Dc::SetMapMode(int value) noexcept {
    return setBoth(m_hDC, m_hAttribDC, win::SetMapMode, value);
}

int Dc::GetBkMode() const noexcept {
    return win::GetBkMode(attribute());
}
COLORREF Dc::GetBkColor() const noexcept {
    return win::GetBkColor(attribute());
}
COLORREF Dc::GetTextColor() const noexcept {
    return win::GetTextColor(attribute());
}
UINT Dc::GetTextAlign() const noexcept {
    return win::GetTextAlign(attribute());
}
int Dc::GetROP2() const noexcept {
    return win::GetROP2(attribute());
}
int Dc::GetPolyFillMode() const noexcept {
    return win::GetPolyFillMode(attribute());
}
int Dc::GetMapMode() const noexcept {
    return win::GetMapMode(attribute());
}

namespace {

// Sets a pair on both DCs; the attribute DC's old pair.
template <class T, class F>
T setPair(HDC output, HDC attribute, int x, int y, F f) {
    T old{};
    if (output && output != attribute) f(output, x, y, &old);
    if (attribute) f(attribute, x, y, &old);
    return old;
}

}  // namespace

POINT Dc::SetWindowOrg(int x, int y) noexcept {
    return setPair<POINT>(m_hDC, m_hAttribDC, x, y, win::SetWindowOrgEx);
}
POINT Dc::SetViewportOrg(int x, int y) noexcept {
    return setPair<POINT>(m_hDC, m_hAttribDC, x, y, win::SetViewportOrgEx);
}
SIZE Dc::SetWindowExt(int x, int y) noexcept {
    return setPair<SIZE>(m_hDC, m_hAttribDC, x, y, win::SetWindowExtEx);
}
SIZE Dc::SetViewportExt(int x, int y) noexcept {
    return setPair<SIZE>(m_hDC, m_hAttribDC, x, y, win::SetViewportExtEx);
}
// Unlike the origins above, this touches the output DC alone, as brushes matter only to drawing.
POINT Dc::SetBrushOrg(int x, int y) noexcept {
    POINT old{};
    win::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
}

// Saves both DCs and returns the output DC's level if it is a separate one, since its call comes
// last. Only this one number is returned, and RestoreDC uses it for both.
int Dc::SaveDC() noexcept {
    int level = 0;
    if (m_hAttribDC) level = win::SaveDC(m_hAttribDC);
    if (m_hDC && m_hDC != m_hAttribDC) level = win::SaveDC(m_hDC);
    return level;
}

// The same level goes to both DCs, so an absolute level fits only while their save stacks are
// equally deep; saving through SaveDC keeps them in step. A relative level such as -1 undoes the
// latest save on each.
BOOL Dc::RestoreDC(int level) noexcept {
    BOOL ok = TRUE;
    if (m_hDC && m_hDC != m_hAttribDC) ok = win::RestoreDC(m_hDC, level);
    // The restore call stands before "&& ok", so the attribute DC is restored even when the output
    // DC has failed.
    if (m_hAttribDC) ok = win::RestoreDC(m_hAttribDC, level) && ok;
    return ok;
}

int Dc::GetDeviceCaps(int index) const noexcept {
    return win::GetDeviceCaps(attribute(), index);
}

SIZE Dc::GetTextExtent(LPCSTR text, int count) const noexcept {
    SIZE size{};
    win::GetTextExtentPointA(attribute(), text, count, &size);
    return size;
}

BOOL Dc::GetTextMetrics(TEXTMETRICA* metrics) const noexcept {
    return win::GetTextMetricsA(attribute(), metrics);
}

BOOL Dc::GetCharWidth(UINT first, UINT last, INT* widths) const noexcept {
    return win::GetCharWidthA(attribute(), first, last, widths);
}

int Dc::GetTextFace(int size, LPSTR name) const noexcept {
    return win::GetTextFaceA(attribute(), size, name);
}

UINT Dc::GetOutlineTextMetrics(UINT size, OUTLINETEXTMETRICA* metrics) const noexcept {
    return win::GetOutlineTextMetricsA(attribute(), size, metrics);
}

DWORD Dc::GetGlyphOutline(UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                          void* buffer, const MAT2* transform) const noexcept {
    return win::GetGlyphOutlineA(attribute(), character, format, metrics, size, buffer, transform);
}

BOOL Dc::DPtoLP(POINT* points, int count) const noexcept {
    return win::DPtoLP(attribute(), points, count);
}

BOOL Dc::LPtoDP(POINT* points, int count) const noexcept {
    return win::LPtoDP(attribute(), points, count);
}

// Clipping questions, here and in PtVisible and RectVisible, go to the output DC, because that is
// where the drawing is cut.
int Dc::GetClipBox(RECT* rect) const noexcept {
    return win::GetClipBox(m_hDC, rect);
}

// Narrows the clipping of both DCs but reports only the output DC's result. Without an output DC
// the answer is RGN_ERROR, even though a separate attribute DC has been clipped.
int Dc::IntersectClipRect(int left, int top, int right, int bottom) noexcept {
    int kind = RGN_ERROR;
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        win::IntersectClipRect(m_hAttribDC, left, top, right, bottom);
    if (m_hDC) kind = win::IntersectClipRect(m_hDC, left, top, right, bottom);
    return kind;
}

// Works on the two DCs as IntersectClipRect does, with the same rule for the result.
int Dc::ExcludeClipRect(int left, int top, int right, int bottom) noexcept {
    int kind = RGN_ERROR;
    if (m_hAttribDC && m_hAttribDC != m_hDC)
        win::ExcludeClipRect(m_hAttribDC, left, top, right, bottom);
    if (m_hDC) kind = win::ExcludeClipRect(m_hDC, left, top, right, bottom);
    return kind;
}

BOOL Dc::PtVisible(int x, int y) const noexcept {
    return win::PtVisible(m_hDC, x, y);
}

BOOL Dc::RectVisible(const RECT* rect) const noexcept {
    return win::RectVisible(m_hDC, rect);
}

// The current position is kept alike on both DCs; the old one returned is the attribute DC's when
// there are two.
POINT Dc::MoveTo(int x, int y) noexcept {
    return setPair<POINT>(m_hDC, m_hAttribDC, x, y, win::MoveToEx);
}

BOOL Dc::LineTo(int x, int y) noexcept {
    // The attribute DC mustn't draw, so its current position is simply moved to where the line
    // will end. After MoveTo(0, 0) and LineTo(10, 5) both DCs stand at (10, 5).
    if (m_hAttribDC && m_hAttribDC != m_hDC) win::MoveToEx(m_hAttribDC, x, y, nullptr);
    return win::LineTo(m_hDC, x, y);
}

// From here on the shapes go to the output DC alone. They leave the current position as it was, so
// the attribute DC needs no matching step.
BOOL Dc::Polyline(const POINT* points, int count) noexcept {
    return win::Polyline(m_hDC, points, count);
}
BOOL Dc::Polygon(const POINT* points, int count) noexcept {
    return win::Polygon(m_hDC, points, count);
}
BOOL Dc::PolyPolygon(const POINT* points, const INT* counts, int polygons) noexcept {
    return win::PolyPolygon(m_hDC, points, counts, polygons);
}
BOOL Dc::Rectangle(int left, int top, int right, int bottom) noexcept {
    return win::Rectangle(m_hDC, left, top, right, bottom);
}
BOOL Dc::RoundRect(int left, int top, int right, int bottom, int width, int height) noexcept {
    return win::RoundRect(m_hDC, left, top, right, bottom, width, height);
}
BOOL Dc::Ellipse(int left, int top, int right, int bottom) noexcept {
    return win::Ellipse(m_hDC, left, top, right, bottom);
}
BOOL Dc::Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) noexcept {
    return win::Arc(m_hDC, left, top, right, bottom, x1, y1, x2, y2);
}
BOOL Dc::Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) noexcept {
    return win::Pie(m_hDC, left, top, right, bottom, x1, y1, x2, y2);
}
BOOL Dc::Chord(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) noexcept {
    return win::Chord(m_hDC, left, top, right, bottom, x1, y1, x2, y2);
}
void Dc::FillRect(const RECT* rect, const Brush* brush) noexcept {
    win::FillRect(m_hDC, rect, brush != nullptr ? brush->handle() : HBRUSH());
}
void Dc::InvertRect(const RECT* rect) noexcept {
    win::InvertRect(m_hDC, rect);
}
void Dc::DrawFocusRect(const RECT* rect) noexcept {
    win::DrawFocusRect(m_hDC, rect);
}
BOOL Dc::PatBlt(int x, int y, int width, int height, DWORD rop) noexcept {
    return win::PatBlt(m_hDC, x, y, width, height, rop);
}
COLORREF Dc::SetPixel(int x, int y, COLORREF colour) noexcept {
    return win::SetPixel(m_hDC, x, y, colour);
}
BOOL Dc::PaintRgn(const Rgn* region) noexcept {
    return win::PaintRgn(m_hDC, region != nullptr ? region->handle() : HRGN());
}
BOOL Dc::InvertRgn(const Rgn* region) noexcept {
    return win::InvertRgn(m_hDC, region != nullptr ? region->handle() : HRGN());
}
// Pixels are read from the source's output DC, not its attribute DC. A null source is passed on as
// a null handle, which suits raster operations that use no source, such as PATCOPY.
BOOL Dc::BitBlt(int x, int y, int width, int height, const Dc* source, int xSource, int ySource,
                DWORD rop) noexcept {
    return win::BitBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : HDC(),
                       xSource, ySource, rop);
}
BOOL Dc::StretchBlt(int x, int y, int width, int height, const Dc* source, int xSource, int ySource,
                    int widthSource, int heightSource, DWORD rop) noexcept {
    return win::StretchBlt(m_hDC, x, y, width, height, source != nullptr ? source->m_hDC : HDC(),
                           xSource, ySource, widthSource, heightSource, rop);
}

BOOL Dc::TextOut(int x, int y, LPCSTR text, int count) noexcept {
    return win::TextOutA(m_hDC, x, y, text, count);
}

BOOL Dc::ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                    const INT* advances) noexcept {
    return win::ExtTextOutA(m_hDC, x, y, options, rect, text, count, advances);
}

SIZE Dc::TabbedTextOut(int x, int y, LPCSTR text, int count, int stopCount, const INT* stops,
                       int tabOrigin) noexcept {
    const LONG answer = win::TabbedTextOutA(m_hDC, x, y, text, count, stopCount, stops, tabOrigin);
    // The answer packs the width in the low word and the height in the high word: 0x00100040
    // becomes 64 by 16. Going through SHORT keeps the sign of each half, and the unsigned cast
    // keeps the shift from smearing the sign bit.
    return {LONG(SHORT(answer & 0xFFFF)), LONG(SHORT(uint32_t(answer) >> 16))};
}

int Dc::DrawText(LPCSTR text, int count, RECT* rect, UINT format) noexcept {
    return win::DrawTextA(m_hDC, text, count, rect, format);
}

int Dc::Escape(int escape, int inSize, LPCSTR in, void* out) noexcept {
    return win::Escape(m_hDC, escape, inSize, in, out);
}

// The print job calls from here to SetAbortProc concern the device itself, so they use only the
// output DC.
int Dc::StartDoc(const DOCINFOA* info) noexcept {
    return win::StartDocA(m_hDC, info);
}
int Dc::StartPage() noexcept {
    return win::StartPage(m_hDC);
}
int Dc::EndPage() noexcept {
    return win::EndPage(m_hDC);
}
int Dc::EndDoc() noexcept {
    return win::EndDoc(m_hDC);
}
int Dc::AbortDoc() noexcept {
    return win::AbortDoc(m_hDC);
}
int Dc::SetAbortProc(ABORTPROC procedure) noexcept {
    return win::SetAbortProc(m_hDC, procedure);
}

}  // namespace afx
