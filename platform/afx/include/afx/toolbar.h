// The framework's control bars and its tool bar. A control bar is a child
// window along one side of its parent, with optional border lines; its
// control-bar styles (CBRS_) are the low word of the style it is made with.
// The tool bar shows a row of buttons whose images are cut from one bitmap
// strip (image i at x = i times the image width): push buttons, check boxes
// that stay down while checked, and separators whose image value is their
// width. A click sends WM_COMMAND (the button's command, BN_CLICKED, the
// bar's handle) to the bar's owner; OnUpdateCmdUI asks a command target for
// every button's enabled and checked state.
#ifndef AFX_TOOLBAR_H
#define AFX_TOOLBAR_H

#include <afx/wnd.h>

#include <vector>

namespace afx {

// Control-bar styles.
inline constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
inline constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
inline constexpr DWORD CBRS_ALL = 0xFFFF;

// Tool bar button styles and states.
inline constexpr UINT TBBS_BUTTON = 0x0000;
inline constexpr UINT TBBS_SEPARATOR = 0x0001;
inline constexpr UINT TBBS_CHECKBOX = 0x0002;
inline constexpr UINT TBBS_CHECKED = 0x0100;
inline constexpr UINT TBBS_INDETERMINATE = 0x0200;
inline constexpr UINT TBBS_DISABLED = 0x0400;
inline constexpr UINT TBBS_PRESSED = 0x0800;

class ControlBar : public Wnd {
  public:
    DWORD m_dwStyle = 0;  // the CBRS_ styles
    // The gaps inside the border lines, for a horizontal bar (a vertical
    // bar turns them: the left and right gaps at its top and bottom).
    int m_cxLeftBorder = 2, m_cxRightBorder = 2, m_cyTopBorder = 2, m_cyBottomBorder = 2;

    // Narrows a rectangle of the bar to the part inside its border lines
    // and gaps.
    virtual void CalcInsideRect(win::RECT& rect, BOOL horizontal) const;
    DWORD GetBarStyle() const noexcept { return m_dwStyle; }
    void SetBarStyle(DWORD style) noexcept { m_dwStyle = style & CBRS_ALL; }
    // Sets the bar's items from the target's command states.
    virtual void OnUpdateCmdUI(Wnd* target, BOOL disableIfNoHandler) = 0;

  protected:
    // The background and the border lines.
    void drawBorders(win::HDC dc) const;
};

class ToolBar : public ControlBar {
  public:
    ToolBar() noexcept = default;
    ~ToolBar() override;

    using Wnd::Create;
    // The bar as a child of `parent` (its owner too), made with the window
    // styles of the high word and the CBRS_ styles of the low word.
    BOOL Create(Wnd* parent, DWORD style = win::WS_CHILD | win::WS_VISIBLE | CBRS_TOP,
                UINT id = AFX_IDW_TOOLBAR) noexcept;
    // `count` buttons with these commands and images 0, 1, ... in turn (a
    // command 0 is a separator); with no commands, all separators.
    BOOL SetButtons(const UINT* ids, int count) noexcept;
    // The image strip from a bitmap resource of the resource module, or a
    // bitmap the bar takes over.
    BOOL LoadBitmap(UINT id) noexcept;
    BOOL LoadBitmap(win::LPCSTR name) noexcept;
    BOOL SetBitmap(win::HBITMAP bitmap) noexcept;
    // The button and image sizes (the button at least the image plus 7 by 6).
    void SetSizes(win::SIZE button, win::SIZE image) noexcept;
    // The bar's height (0: the buttons' height inside the borders).
    void SetHeight(int height) noexcept;
    int GetHeight() const noexcept;

    int GetCount() const noexcept { return int(buttons_.size()); }
    UINT GetItemID(int index) const noexcept;
    int CommandToIndex(UINT id) const noexcept;  // -1 for none
    void GetButtonInfo(int index, UINT& id, UINT& style, int& image) const noexcept;
    void SetButtonInfo(int index, UINT id, UINT style, int image) noexcept;
    UINT GetButtonStyle(int index) const noexcept;
    void SetButtonStyle(int index, UINT style) noexcept;
    // A button's rectangle in the bar's client coordinates.
    void GetItemRect(int index, win::RECT* rect) const noexcept;

    void OnUpdateCmdUI(Wnd* target, BOOL disableIfNoHandler) override;

    void OnPaint() override;
    BOOL OnEraseBkgnd(win::HDC dc) override;
    void OnLButtonDown(UINT flags, win::POINT point) override;
    void OnLButtonUp(UINT flags, win::POINT point) override;
    // A second click soon after the first is a click too.
    void OnLButtonDblClk(UINT flags, win::POINT point) override;
    void OnMouseMove(UINT flags, win::POINT point) override;

    // The width of a separator made by SetButtons.
    static constexpr int kSeparatorWidth = 8;

  private:
    struct Button {
        UINT id = 0;
        UINT style = TBBS_SEPARATOR;
        int image = kSeparatorWidth;
    };
    int hitTest(win::POINT point) const noexcept;
    void drawButton(win::HDC dc, win::HDC images, int index) const;
    void redraw(int index) const noexcept;

    std::vector<Button> buttons_;
    win::HBITMAP bitmap_;
    win::SIZE button_{23, 22}, image_{16, 15};
    int height_ = 0;
    int pressed_ = -1;  // the button held down by the mouse
};

}  // namespace afx

#endif
