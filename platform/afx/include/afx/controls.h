// The framework's control objects: a button, whose owner-drawn form draws
// itself in DrawItem (the parent's WM_DRAWITEM handed to it), and a
// progress control.
#ifndef AFX_CONTROLS_H
#define AFX_CONTROLS_H

#include <afx/wnd.h>

namespace afx {

class Button : public Wnd {
  public:
    using Wnd::Create;
    BOOL Create(win::LPCSTR caption, DWORD style, const win::RECT& rect, Wnd* parent,
                UINT id) noexcept;
    int GetCheck() const noexcept;
    void SetCheck(int check) const noexcept;
    UINT GetState() const noexcept;
    void SetState(BOOL pushed) const noexcept;
    // Draws an owner-drawn button; nothing by default.
    virtual void DrawItem(win::DRAWITEMSTRUCT* item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class ProgressCtrl : public Wnd {
  public:
    using Wnd::Create;
    BOOL Create(DWORD style, const win::RECT& rect, Wnd* parent, UINT id) noexcept;
    void SetRange(short lower, short upper) const noexcept;
    int SetPos(int position) const noexcept;  // the position before
    int GetPos() const noexcept;
};

}  // namespace afx

#endif
