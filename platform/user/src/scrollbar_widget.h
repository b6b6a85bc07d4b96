// The Qt scroll bar that shows a scroll bar's state (a window's bars and
// the scroll bar control): the user's actions become SB_ codes; the thumb
// moves only when the program sets the position.
#ifndef USER_SCROLLBAR_WIDGET_H
#define USER_SCROLLBAR_WIDGET_H

#include <win/scrollbar.h>

#include <QScrollBar>

#include "window_ext.h"

namespace win::user {

class ScrollBarWidget : public QScrollBar {
  public:
    ScrollBarWidget(Qt::Orientation orientation, QWidget* parent);
    UINT arrows = ESB_ENABLE_BOTH;
    int stored = 0;  // the position the program set

    // Shows a state: range, page, position, disabled arrows.
    void showState(const ScrollBarState& s);

  protected:
    // An action of the user (an SB_ code; pos for the thumb codes).
    virtual void notify(WORD code, int pos) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void acted(int action);
    bool ignoring_ = false;
};

// The state's rules: a bar shows while its range is not empty; the last
// position the thumb takes; SetScrollInfo's changes, answering the position.
bool barShows(const ScrollBarState& s);
int lastPos(const ScrollBarState& s);
int applyScrollInfo(ScrollBarState& s, const SCROLLINFO& info);
void readScrollInfo(const ScrollBarState& s, SCROLLINFO* info);

}  // namespace win::user

#endif
