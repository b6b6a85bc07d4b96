// Picture boxes: a surface window of the window layer (hWnd) that is also a
// container. With AutoRedraw the box keeps a persistent picture of its size
// whose DC is hDC and which the box shows (Refresh shows what was drawn);
// without it hDC is the window's DC of the visible part and Paint is raised
// for the update region (PaintRect) whenever a part must be drawn again.
// The graphics methods take coordinates in the box's ScaleMode and draw
// with ForeColor, DrawMode (SetROP2 codes), DrawStyle (pen styles) and
// DrawWidth.
#ifndef FORMS_PICTUREBOX_H
#define FORMS_PICTUREBOX_H

#include <forms/control.h>
#include <forms/picture.h>

#include <optional>

namespace win::forms {

// DrawMode values are the SetROP2 codes: vbCopyPen 13, vbNotXorPen 10, ...
inline constexpr int vbBlackness = 1;
inline constexpr int vbInvert = 6;
inline constexpr int vbXorPen = 7;
inline constexpr int vbNotXorPen = 10;
inline constexpr int vbNop = 11;
inline constexpr int vbCopyPen = 13;
inline constexpr int vbWhiteness = 16;
// DrawStyle values are the pen styles.
inline constexpr int vbSolid = 0;
inline constexpr int vbDash = 1;
inline constexpr int vbDot = 2;
inline constexpr int vbDashDot = 3;
inline constexpr int vbDashDotDot = 4;
inline constexpr int vbInvisible = 5;
inline constexpr int vbInsideSolid = 6;
// FillStyle.
inline constexpr int vbFSSolid = 0;
inline constexpr int vbFSTransparent = 1;
// Line's box flags.
inline constexpr int vbLineB = 1;
inline constexpr int vbLineBF = 2;

class PictureBox final : public Control {
  public:
    PictureBox(Form& form, std::string name, int index, Control* container);
    ~PictureBox() override;

    HWND ClientWindow() const noexcept override { return hWnd(); }
    float ScaleXFromPixels(float px) const noexcept override;
    float ScaleYFromPixels(float py) const noexcept override;
    float PixelsFromScaleX(float x) const noexcept override;
    float PixelsFromScaleY(float y) const noexcept override;

    // The persistent picture's DC with AutoRedraw, else the window's DC.
    HDC hDC() const noexcept;
    bool AutoRedraw() const noexcept { return autoRedraw_; }
    void SetAutoRedraw(bool autoRedraw);
    // The update rectangle (client pixels) of the Paint being raised.
    const RECT& PaintRect() const noexcept { return paintRect_; }

    int ScaleMode() const noexcept { return scaleMode_; }
    void SetScaleMode(int mode);
    float ScaleLeft() const noexcept { return 0; }
    float ScaleTop() const noexcept { return 0; }
    float ScaleWidth() const;
    float ScaleHeight() const;
    float CurrentX() const noexcept { return currentX_; }
    float CurrentY() const noexcept { return currentY_; }
    void SetCurrentX(float x) noexcept { currentX_ = x; }
    void SetCurrentY(float y) noexcept { currentY_ = y; }

    uint32_t ForeColor() const noexcept { return foreColor_; }
    void SetForeColor(uint32_t color) noexcept { foreColor_ = color; }
    uint32_t BackColor() const noexcept { return backColor_; }
    // Changing BackColor clears the box, as Cls does.
    void SetBackColor(uint32_t color);
    uint32_t FillColor() const noexcept { return fillColor_; }
    void SetFillColor(uint32_t color) noexcept { fillColor_ = color; }
    int FillStyle() const noexcept { return fillStyle_; }
    void SetFillStyle(int style);
    int DrawMode() const noexcept { return drawMode_; }
    void SetDrawMode(int mode);
    int DrawStyle() const noexcept { return drawStyle_; }
    void SetDrawStyle(int style);
    int DrawWidth() const noexcept { return drawWidth_; }
    void SetDrawWidth(int width);
    int BorderStyle() const noexcept { return borderStyle_; }
    void SetBorderStyle(int style);

    const forms::Picture& Picture() const noexcept { return picture_; }
    void SetPicture(const forms::Picture& picture);
    // With AutoSize the box takes its picture's size.
    bool AutoSize() const noexcept { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // Clears to BackColor (the picture stays as background); CurrentX and
    // CurrentY go to 0.
    void Cls();
    // Shows what was drawn (paints the box now).
    void Refresh() override;
    // A line from (x1, y1) to (x2, y2), or with vbLineB its box outline,
    // vbLineBF the box filled; CurrentX/Y go to (x2, y2). Colour: ForeColor
    // when not given.
    void Line(float x1, float y1, float x2, float y2, std::optional<uint32_t> color = {},
              int box = 0);
    // A line from (CurrentX, CurrentY).
    void LineTo(float x2, float y2, std::optional<uint32_t> color = {}, int box = 0);
    void Circle(float x, float y, float radius, std::optional<uint32_t> color = {});
    void PSet(float x, float y, std::optional<uint32_t> color = {});

    void CopyFrom(const Control& from) override;
    Event<int> Paint, Click, DblClick, Resize;

  protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    float EventX(int px) const noexcept override { return ScaleXFromPixels(float(px)); }
    float EventY(int py) const noexcept override { return ScaleYFromPixels(float(py)); }

  private:
    void makeImage(int width, int height);
    void dropImage();
    void drawn();
    void fillBack(HDC dc, const RECT& r);
    int px(float x) const noexcept;
    int py(float y) const noexcept;
    HDC windowDC_{};
    HDC memDC_{};
    HBITMAP memBitmap_{};
    HGDIOBJ oldBitmap_{};
    int memWidth_ = 0, memHeight_ = 0;
    bool autoRedraw_ = false;
    RECT paintRect_{};
    int scaleMode_ = vbTwips;
    float currentX_ = 0, currentY_ = 0;
    uint32_t foreColor_ = 0x80000012;
    uint32_t backColor_ = 0x8000000F;
    uint32_t fillColor_ = 0;
    int fillStyle_ = vbFSTransparent;
    int drawMode_ = vbCopyPen;
    int drawStyle_ = vbSolid;
    int drawWidth_ = 1;
    int borderStyle_ = 1;
    forms::Picture picture_;
    bool autoSize_ = false;
};

}  // namespace win::forms

#endif
