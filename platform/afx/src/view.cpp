// Views: painting through OnDraw.
#include <afx/view.h>

namespace afx {

// WS_CHILD is always added, so id becomes the child's identifier. A null class name selects the
// framework's window class.
BOOL View::Create(win::LPCSTR className, win::LPCSTR windowName, DWORD style, const win::RECT& rect,
                  Wnd* parent, UINT id) noexcept {
    return CreateEx(0, className, windowName, style | win::WS_CHILD, rect, parent, id);
}

void View::OnPrepareDC(Dc*) {}

BOOL View::OnScroll(UINT, UINT, BOOL) {
    return FALSE;
}

// OnPrepareDC runs first so that its settings apply to OnDraw; the PaintDc ends the painting when
// it leaves scope.
void View::OnPaint() {
    PaintDc dc(m_hWnd);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

}  // namespace afx
