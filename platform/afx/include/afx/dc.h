// The framework's device-context classes. A Dc holds an output DC, which
// takes all drawing, and an attribute DC, which answers measuring and
// capability questions; usually the two are one handle. Objects, modes,
// colours, the mapping, the clip and saved states go to both when they are
// two. A Dc deletes the DC it holds when it is destroyed (Detach gives it
// up); ClientDc, WindowDc and PaintDc give theirs back to the window.
#ifndef AFX_DC_H
#define AFX_DC_H

#include <afx/gdiobject.h>
#include <win/gdi.h>
#include <win/paint.h>

namespace afx {

class Dc {
  public:
    Dc() = default;
    virtual ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    win::HDC m_hDC;        // the output DC
    win::HDC m_hAttribDC;  // the attribute DC

    // A DC as both output and attribute DC (FALSE when one is held already
    // or the handle is null); Detach gives the output DC up and forgets both.
    BOOL Attach(win::HDC dc) noexcept;
    win::HDC Detach() noexcept;
    virtual void SetAttribDC(win::HDC dc) noexcept;
    virtual void SetOutputDC(win::HDC dc) noexcept;
    virtual void ReleaseAttribDC() noexcept;
    virtual void ReleaseOutputDC() noexcept;
    // Deletes the DC held (FALSE when there is none).
    BOOL DeleteDC() noexcept;
    BOOL CreateDC(win::LPCSTR driver, win::LPCSTR device, win::LPCSTR output,
                  const win::DEVMODEA* init) noexcept;
    BOOL CreateIC(win::LPCSTR driver, win::LPCSTR device, win::LPCSTR output,
                  const win::DEVMODEA* init) noexcept;
    // A memory DC compatible with the other's output DC (null: the display).
    BOOL CreateCompatibleDC(Dc* dc) noexcept;
    win::HDC GetSafeHdc() const noexcept { return m_hDC; }

    // Objects, selected into both DCs; the answer is the object the
    // attribute DC held (the output DC's when there is no attribute DC).
    win::HGDIOBJ SelectObject(const GdiObject* object) noexcept;
    win::HGDIOBJ SelectObject(win::HGDIOBJ object) noexcept;
    win::HGDIOBJ SelectStockObject(int index) noexcept;
    // A copy of the region as the clip (null removes it); its kind.
    int SelectClipRgn(const Rgn* region) noexcept;
    win::HPALETTE SelectPalette(const Palette* palette, BOOL background) noexcept;
    win::UINT RealizePalette() noexcept;

    // Attributes: set on both, read from the attribute DC.
    int SetBkMode(int mode) noexcept;
    int GetBkMode() const noexcept;
    win::COLORREF SetBkColor(win::COLORREF colour) noexcept;
    win::COLORREF GetBkColor() const noexcept;
    win::COLORREF SetTextColor(win::COLORREF colour) noexcept;
    win::COLORREF GetTextColor() const noexcept;
    win::UINT SetTextAlign(win::UINT align) noexcept;
    win::UINT GetTextAlign() const noexcept;
    int SetROP2(int mode) noexcept;
    int GetROP2() const noexcept;
    int SetPolyFillMode(int mode) noexcept;
    int GetPolyFillMode() const noexcept;
    int SetStretchBltMode(int mode) noexcept;
    int SetMapMode(int mode) noexcept;
    int GetMapMode() const noexcept;
    win::POINT SetWindowOrg(int x, int y) noexcept;
    win::POINT SetViewportOrg(int x, int y) noexcept;
    win::SIZE SetWindowExt(int x, int y) noexcept;
    win::SIZE SetViewportExt(int x, int y) noexcept;
    win::POINT SetBrushOrg(int x, int y) noexcept;  // the output DC's
    // Saved states of both DCs; the output DC's level.
    int SaveDC() noexcept;
    BOOL RestoreDC(int level) noexcept;

    // The device and measuring: the attribute DC.
    int GetDeviceCaps(int index) const noexcept;
    win::SIZE GetTextExtent(win::LPCSTR text, int count) const noexcept;
    BOOL GetTextMetrics(win::TEXTMETRICA* metrics) const noexcept;
    BOOL GetCharWidth(win::UINT first, win::UINT last, win::INT* widths) const noexcept;
    int GetTextFace(int size, win::LPSTR name) const noexcept;
    win::UINT GetOutlineTextMetrics(win::UINT size,
                                    win::OUTLINETEXTMETRICA* metrics) const noexcept;
    win::DWORD GetGlyphOutline(win::UINT character, win::UINT format, win::GLYPHMETRICS* metrics,
                               win::DWORD size, void* buffer,
                               const win::MAT2* transform) const noexcept;
    BOOL DPtoLP(win::POINT* points, int count = 1) const noexcept;
    BOOL LPtoDP(win::POINT* points, int count = 1) const noexcept;

    // The clip: the output DC's (narrowing it narrows both).
    int GetClipBox(win::RECT* rect) const noexcept;
    int IntersectClipRect(int left, int top, int right, int bottom) noexcept;
    int ExcludeClipRect(int left, int top, int right, int bottom) noexcept;
    virtual BOOL PtVisible(int x, int y) const noexcept;
    virtual BOOL RectVisible(const win::RECT* rect) const noexcept;

    // Lines and shapes: the output DC (the current position moves in both).
    win::POINT MoveTo(int x, int y) noexcept;
    BOOL LineTo(int x, int y) noexcept;
    BOOL Polyline(const win::POINT* points, int count) noexcept;
    BOOL Polygon(const win::POINT* points, int count) noexcept;
    BOOL PolyPolygon(const win::POINT* points, const win::INT* counts, int polygons) noexcept;
    BOOL Rectangle(int left, int top, int right, int bottom) noexcept;
    BOOL RoundRect(int left, int top, int right, int bottom, int width, int height) noexcept;
    BOOL Ellipse(int left, int top, int right, int bottom) noexcept;
    BOOL Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) noexcept;
    BOOL Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) noexcept;
    BOOL Chord(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) noexcept;
    void FillRect(const win::RECT* rect, const Brush* brush) noexcept;
    void InvertRect(const win::RECT* rect) noexcept;
    void DrawFocusRect(const win::RECT* rect) noexcept;
    BOOL PatBlt(int x, int y, int width, int height, win::DWORD rop) noexcept;
    win::COLORREF SetPixel(int x, int y, win::COLORREF colour) noexcept;
    BOOL PaintRgn(const Rgn* region) noexcept;
    BOOL InvertRgn(const Rgn* region) noexcept;
    BOOL BitBlt(int x, int y, int width, int height, const Dc* source, int xSource, int ySource,
                win::DWORD rop) noexcept;
    BOOL StretchBlt(int x, int y, int width, int height, const Dc* source, int xSource, int ySource,
                    int widthSource, int heightSource, win::DWORD rop) noexcept;

    // Text: the output DC.
    virtual BOOL TextOut(int x, int y, win::LPCSTR text, int count) noexcept;
    virtual BOOL ExtTextOut(int x, int y, win::UINT options, const win::RECT* rect,
                            win::LPCSTR text, win::UINT count, const win::INT* advances) noexcept;
    // The text's width and height (TabbedTextOutA's answer).
    virtual win::SIZE TabbedTextOut(int x, int y, win::LPCSTR text, int count, int stopCount,
                                    const win::INT* stops, int tabOrigin) noexcept;
    virtual int DrawText(win::LPCSTR text, int count, win::RECT* rect, win::UINT format) noexcept;

    // Escapes and print jobs: the output DC.
    virtual int Escape(int escape, int inSize, win::LPCSTR in, void* out) noexcept;
    int StartDoc(const win::DOCINFOA* info) noexcept;
    int StartPage() noexcept;
    int EndPage() noexcept;
    int EndDoc() noexcept;
    int AbortDoc() noexcept;
    int SetAbortProc(win::ABORTPROC procedure) noexcept;

  protected:
    // The attribute DC when there is one, else the output DC.
    win::HDC attribute() const noexcept { return m_hAttribDC ? m_hAttribDC : m_hDC; }
};

// The client area of a window, for the object's life (GetDC / ReleaseDC).
class ClientDc : public Dc {
  public:
    explicit ClientDc(win::HWND window) noexcept;
    ~ClientDc() override;

  protected:
    win::HWND window_;
};

// A window's DC for the object's life. The window layer has no DC of the
// frame, so this is the client area's, as ClientDc; the desktop window's
// is the screen's.
class WindowDc : public ClientDc {
  public:
    explicit WindowDc(win::HWND window) noexcept : ClientDc(window) {}
};

// The DC of BeginPaint for the object's life, held to the update region;
// EndPaint when it ends.
class PaintDc : public Dc {
  public:
    explicit PaintDc(win::HWND window) noexcept;
    ~PaintDc() override;

    win::PAINTSTRUCT m_ps{};

  private:
    win::HWND window_;
};

// An enhanced-metafile DC: the output DC is the metafile DC attached to it
// (Attach), the attribute DC a display DC of the object's own, which
// answers the measuring and capability questions for the metafile.
class MetaFileDc : public Dc {
  public:
    MetaFileDc() noexcept;
    ~MetaFileDc() override;

    // The metafile DC as the output DC; the attribute DC stays the display
    // DC.
    BOOL Attach(win::HDC metafileDc) noexcept;
    // A null attribute DC puts the display DC back.
    void SetAttribDC(win::HDC dc) noexcept override;

  private:
    win::HDC display_;
};

}  // namespace afx

#endif
