// STATIC: text labels as Qt labels given windows ("&" marks a mnemonic
// unless SS_NOPREFIX); icons and rectangles drawn on a surface.
#include <win/cursor.h>
#include <win/draw.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/metrics.h>
#include <win/paint.h>
#include <win/update.h>

#include <QLabel>
#include <QPainter>

#include "controlfont.h"
#include "controls_internal.h"

namespace win {
namespace user {
namespace {

// Runs the static control in two forms, chosen by the type in its style. Text kinds get a Label
// widget that Qt paints; the other kinds get no widget, and paintSurface draws them on the
// window's device context. staticProc tells the forms apart by whether controlWidget finds a
// Label. The text is stored by the default procedure and copied to the label at WM_CREATE and
// after WM_SETTEXT, while an icon is kept in the control's data.
struct StaticData : ControlData {
    HICON icon;
};

DWORD kindOf(DWORD style) {
    // The type is a number within the style, not a set of flags, so it must be masked out and
    // compared as a whole: SS_CENTER with SS_NOPREFIX gives SS_CENTER.
    return style & SS_TYPEMASK;
}

bool isText(DWORD kind) {
    return kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == 0x0B || kind == 0x0C;
}

// A label that draws as a static does: its parent's colours, the text
// aligned by the style and broken at words.
class Label final : public QLabel {
  public:
    // The style is copied once, so a style changed later on the window doesn't reach the label's
    // alignment.
    Label(QWidget* parent, DWORD style) : QLabel(parent), style_(style) {}
    void setColours(const WidgetColours& c) {
        colours_ = c;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Until setColours has brought a valid background, nothing is filled and what lies behind
        // the label shows through.
        if (colours_.background.isValid()) painter.fillRect(rect(), colours_.background);
        int flags = Qt::AlignTop;
        switch (kindOf(style_)) {
            case SS_CENTER:
                flags |= Qt::AlignHCenter | Qt::TextWordWrap;
                break;
            case SS_RIGHT:
                flags |= Qt::AlignRight | Qt::TextWordWrap;
                break;
            case SS_LEFT:
                flags |= Qt::AlignLeft | Qt::TextWordWrap;
                break;
            default:
                // The remaining text kinds are aligned left and, unlike SS_LEFT, not broken at
                // words.
                flags |= Qt::AlignLeft;
                break;
        }
        // With this flag "&Name" shows an underlined N and no ampersand; with SS_NOPREFIX the
        // ampersand is drawn like other characters.
        if (!(style_ & SS_NOPREFIX)) flags |= Qt::TextShowMnemonic;
        painter.setFont(font());
        // The disabled state wins over the parent's text colour, and black serves when the parent
        // gave no valid one.
        painter.setPen(isEnabled() ? (colours_.text.isValid() ? colours_.text : Qt::black)
                                   : qtColour(GetSysColor(COLOR_GRAYTEXT)));
        painter.drawText(rect(), flags, text());
    }

  private:
    DWORD style_;
    WidgetColours colours_;
};

void paintSurface(HWND hwnd, DWORD style) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD kind = kindOf(style);
    switch (kind) {
        case SS_ICON: {
            HBRUSH back = askColours(hwnd, WM_CTLCOLORSTATIC, dc);
            // The parent's brush goes down first, since an icon can have transparent parts.
            FillRect(dc, &r, back);
            std::shared_ptr<StaticData> data = controlAs<StaticData>(hwnd);
            if (data && data->icon) DrawIcon(dc, 0, 0, data->icon);
            break;
        }
        case SS_BLACKRECT:
            // The rectangle kinds take system colours, so they are black, gray or white just as
            // far as the current colours are.
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            break;
        case SS_GRAYRECT:
            FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
            break;
        case SS_WHITERECT:
            FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
            break;
        case SS_BLACKFRAME: {
            HBRUSH black = GetSysColorBrush(COLOR_WINDOWFRAME);
            // Right and bottom edges are exclusive, so each side is a strip one pixel thick. In a
            // client area of 20 by 10 the bottom strip covers row 9 and the right one column 19.
            // The inside isn't filled.
            const RECT sides[] = {{r.left, r.top, r.right, r.top + 1},
                                  {r.left, r.bottom - 1, r.right, r.bottom},
                                  {r.left, r.top, r.left + 1, r.bottom},
                                  {r.right - 1, r.top, r.right, r.bottom}};
            for (const RECT& s : sides) FillRect(dc, &s, black);
            break;
        }
        default:
            FillRect(dc, &r, askColours(hwnd, WM_CTLCOLORSTATIC, dc));
            break;
    }
    EndPaint(hwnd, &ps);
}

// Stores the icon and answers the one it replaces. Neither is destroyed here. An empty handle
// takes the icon away and leaves the window's size alone.
HICON setIcon(HWND hwnd, HICON icon) {
    std::shared_ptr<StaticData> data = controlAs<StaticData>(hwnd);
    if (!data) return HICON();
    HICON old = data->icon;
    data->icon = icon;
    // Other kinds keep the handle for STM_GETICON but are neither resized for it nor drawn with
    // it.
    if (icon && kindOf(DWORD(GetWindowLongA(hwnd, GWL_STYLE))) == SS_ICON) {
        SetWindowPos(hwnd, HWND(), 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

}  // namespace

QWidget* staticWidget(HWND, QWidget* parent, DWORD style) {
    // A null widget sends this control down the paintSurface path in staticProc.
    if (!isText(kindOf(style))) return nullptr;
    auto* label = new Label(parent, style);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

LRESULT staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    ControlCall call;
    LRESULT result = 0;
    if (commonControlMessage(hwnd, message, wParam, lParam, &result)) return result;
    try {
        auto* label = controlWidget<Label>(hwnd);
        switch (message) {
            case WM_NCCREATE:
                // The data is made for text kinds as well, so the icon messages find it whatever
                // the type.
                if (!setControlData(hwnd, std::make_shared<StaticData>())) return FALSE;
                return DefAttachedProcA(hwnd, message, wParam, lParam);
            case WM_CREATE:
                if (label != nullptr) {
                    label->setFont(qtFont(HFONT()));
                    // A text given at creation is already stored in the window, and no WM_SETTEXT
                    // brings it to the label.
                    label->setText(qtText(windowText(hwnd)));
                }
                return 0;
            case WM_SETTEXT:
                // The default procedure must store the text first, because the label is filled by
                // reading it back; the other way round it would show the old text.
                result = DefWindowProcA(hwnd, message, wParam, lParam);
                if (label != nullptr) label->setText(qtText(windowText(hwnd)));
                InvalidateRect(hwnd, nullptr, TRUE);
                return result;
            case WM_GETTEXT:
            case WM_GETTEXTLENGTH:
                return DefWindowProcA(hwnd, message, wParam, lParam);
            case WM_GETDLGCODE:
                return DLGC_STATIC;
            case WM_NCHITTEST:
                // Lets the mouse through to the window underneath, so a label doesn't catch clicks
                // meant for its parent.
                return HTTRANSPARENT;
            case STM_SETICON:
                return LRESULT(setIcon(hwnd, HICON(static_cast<uint32_t>(wParam))).value);
            case STM_GETICON: {
                std::shared_ptr<StaticData> data = controlAs<StaticData>(hwnd);
                return data ? LRESULT(data->icon.value) : 0;
            }
            case WM_PAINT:
                if (label != nullptr) {
                    // Qt paints the label in its own paint event. This message just fetches the
                    // parent's colours, which schedules a repaint, and validates the area so that
                    // WM_PAINT stops.
                    label->setColours(widgetColours(hwnd, WM_CTLCOLORSTATIC));
                    ValidateRect(hwnd, nullptr);
                } else {
                    paintSurface(hwnd, DWORD(GetWindowLongA(hwnd, GWL_STYLE)));
                }
                return 0;
            case WM_ERASEBKGND:
                // A nonzero answer says that no erasing is left to do; the background is painted
                // together with the content, such as the brush under an icon.
                return 1;
            case WM_ENABLE:
                // paintEvent chooses the text colour by the enabled state, so the label has to be
                // drawn again.
                if (label != nullptr) label->update();
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            case WM_NCDESTROY:
                result = DefAttachedProcA(hwnd, message, wParam, lParam);
                setControlData(hwnd, nullptr);
                return result;
            default:
                return DefAttachedProcA(hwnd, message, wParam, lParam);
        }
    } catch (...) {
        // An exception leaving this noexcept procedure would end the process. At WM_NCCREATE the 0
        // also means FALSE, so running out of memory there refuses the window.
        return 0;
    }
}

}  // namespace user
}  // namespace win
