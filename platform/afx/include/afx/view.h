// The framework's view: a child window drawn through OnDraw whenever it
// paints, with the combined scroll request of a view.
#ifndef AFX_VIEW_H
#define AFX_VIEW_H

#include <afx/dc.h>
#include <afx/wnd.h>

namespace afx {

class View : public Wnd {
  public:
    // A visible child window of the framework's class.
    BOOL Create(win::LPCSTR className, win::LPCSTR windowName, DWORD style, const win::RECT& rect,
                Wnd* parent, UINT id) noexcept override;

    // Draws the view on a paint DC (or any other DC given).
    virtual void OnDraw(Dc* dc) = 0;
    // Sets up a DC before OnDraw; nothing by default.
    virtual void OnPrepareDC(Dc* dc);
    // The combined scroll request: the low byte of `code` a horizontal and
    // the high byte a vertical scroll code (SB_...), 0xFF for none; carried
    // out only when doScroll. TRUE when it would scroll. A plain view does
    // not scroll (FALSE).
    virtual BOOL OnScroll(UINT code, UINT position, BOOL doScroll = TRUE);

    void OnPaint() override;
};

}  // namespace afx

#endif
