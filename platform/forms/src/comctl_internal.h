// Shared by the common controls: their window classes and unit helpers.
#ifndef FORMS_COMCTL_INTERNAL_H
#define FORMS_COMCTL_INTERNAL_H

#include <forms/control.h>
#include <win/types.h>

#include <QColor>
#include <string>

class QHelpEvent;
class QPainter;
class QWidget;
class QRect;
class QString;

namespace win::forms {

// Registers (once) a window class whose procedure is the attached widgets'
// one; true when it is registered.
bool RegisterCommonClass(LPCSTR className) noexcept;

// A control's own distances: pixels to its container's units and back
// (rounded half to even).
float ScaleXOf(const Control& c, int px) noexcept;
float ScaleYOf(const Control& c, int py) noexcept;
int PixelsXOf(const Control& c, float x) noexcept;
int PixelsYOf(const Control& c, float y) noexcept;

// Gives a control's window a new pixel size, its position unchanged.
void ResizeWindow(const Control& c, int width, int height) noexcept;

// The fixed colours the controls draw with.
inline const QColor kFace{0xC0, 0xC0, 0xC0};
inline const QColor kShadow{0x80, 0x80, 0x80};
inline const QColor kHighlight{0xFF, 0xFF, 0xFF};
inline const QColor kDarkShadow{0x00, 0x00, 0x00};

// A 3-D frame one pixel wide inside r: raised (light top-left) or sunken.
void DrawEdge3D(QPainter& p, const QRect& r, bool raised);

// For a tool-tip event: shows the tip of the piece under the pointer; false
// when it has none, so that the control's own tip shows.
bool ShowPieceTip(QWidget& widget, const QHelpEvent& event, const std::string& tip);

// The program's ANSI text towards Qt.
QString TextOf(const std::string& text);

}  // namespace win::forms

#endif
