// BUTTON: push buttons, check boxes, radio buttons and group boxes as Qt
// buttons given windows; owner-drawn buttons on a surface, drawn by their
// parent through WM_DRAWITEM.
#include <win/dialog.h>
#include <win/input.h>
#include <win/paint.h>
#include <win/update.h>
#include <win/winstate.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "controlfont.h"
#include "controls_internal.h"

namespace win {
namespace user {
namespace {

// Implements the button window procedure over two sorts of button. buttonWidget picks a Qt widget
// from the style, or none for an owner-drawn button, whose pushed and tracking state lives in
// ButtonData from WM_NCCREATE until WM_NCDESTROY. A click on a Qt button runs nextCheckState and
// then reports BN_CLICKED through the clicked signal; an owner-drawn one gets its mouse and keys
// in ownerInput, which notifies the parent itself. Check state is held by the Qt widget alone and
// is read and set through BM_GETCHECK and BM_SETCHECK.
struct ButtonData : ControlData {
    bool pushed = false;    // owner-drawn: drawn pushed
    bool tracking = false;  // owner-drawn: the mouse went down on it
    bool inside = false;    // owner-drawn: the pointer is over it while tracking
};

// Read from the style at each call, not cached, because BM_SETSTYLE can change it.
DWORD kindOf(HWND hwnd) {
    return DWORD(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool isAuto(DWORD kind) {
    return kind == BS_AUTOCHECKBOX || kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON;
}

// The Qt buttons, which tell their window of a click.
template <class Base>
class Button : public Base {
  public:
    Button(HWND hwnd, QWidget* parent, DWORD kind) : Base(parent), hwnd_(hwnd), kind_(kind) {
        QObject::connect(this, &QAbstractButton::clicked, this,
                         [this] { notifyFromQt(hwnd_, BN_CLICKED); });
    }

  protected:
    // The whole window takes clicks, as a button's does.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
    // Only the automatic kinds change their own check state.
    void nextCheckState() override {
        // The other kinds keep their mark until someone sends BM_SETCHECK, as the parent can do on
        // BN_CLICKED.
        if (!isAuto(kind_)) return;
        if (kind_ == BS_AUTORADIOBUTTON) {
            // Sent as messages rather than set on the widget, so that a procedure placed in front
            // of buttonProc sees the change too. The rest of the group is then unchecked, skipping
            // members whose dialog code lacks DLGC_RADIOBUTTON, such as push buttons.
            SendMessageA(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
            for (HWND other : groupOf(hwnd_)) {
                if (other != hwnd_ && (SendMessageA(other, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
                    SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
            }
            return;
        }
        LRESULT state = SendMessageA(hwnd_, BM_GETCHECK, 0, 0);
        // A three-state box goes 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 is 0. A two-state box
        // swaps 0 and 1.
        LRESULT next = kind_ == BS_AUTO3STATE ? (state + 1) % 3 : (state == 0 ? 1 : 0);
        SendMessageA(hwnd_, BM_SETCHECK, WPARAM(next), 0);
    }

  private:
    HWND hwnd_;
    DWORD kind_;
};

using PushButton = Button<QPushButton>;
using CheckButton = Button<QCheckBox>;
using RadioButton = Button<QRadioButton>;

class GroupBox final : public QGroupBox {
  public:
    GroupBox(QWidget* parent) : QGroupBox(parent) {}
};

QAbstractButton* qtButton(HWND hwnd) {
    return controlWidget<QAbstractButton>(hwnd);
}

void setButtonText(HWND hwnd, const std::string& text) {
    if (QAbstractButton* b = qtButton(hwnd)) {
        b->setText(qtText(text));
    } else if (auto* g = controlWidget<QGroupBox>(hwnd)) {
        g->setTitle(qtText(text));
    }
}

// Push buttons, group boxes and owner-drawn buttons match neither cast and answer BST_UNCHECKED.
LRESULT checkState(HWND hwnd) {
    auto* box = controlWidget<QCheckBox>(hwnd);
    if (box != nullptr) {
        switch (box->checkState()) {
            case Qt::Checked:
                return BST_CHECKED;
            case Qt::PartiallyChecked:
                return BST_INDETERMINATE;
            default:
                return BST_UNCHECKED;
        }
    }
    auto* radio = controlWidget<QRadioButton>(hwnd);
    return radio != nullptr && radio->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void setCheck(HWND hwnd, WPARAM state) {
    const DWORD kind = kindOf(hwnd);
    if (auto* box = controlWidget<QCheckBox>(hwnd)) {
        const bool three = kind == BS_3STATE || kind == BS_AUTO3STATE;
        // Qt's setCheckState turns tristate on when given PartiallyChecked, so for a two-state box
        // the value is lowered to checked first.
        if (state == BST_INDETERMINATE && !three) state = BST_CHECKED;
        box->setCheckState(state == BST_CHECKED         ? Qt::Checked
                           : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
    } else if (auto* radio = controlWidget<QRadioButton>(hwnd)) {
        radio->setChecked(state != BST_UNCHECKED);
    }
}

// nextCheckState finds the radio buttons of a group by this answer, so both radio kinds must keep
// DLGC_RADIOBUTTON.
LRESULT dialogCode(HWND hwnd) {
    switch (kindOf(hwnd)) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
        case BS_OWNERDRAW:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
    }
}

// Owner-drawn buttons: the parent draws them on the button's DC.
void drawOwnerButton(HWND hwnd, HDC dc, UINT action) {
    std::shared_ptr<ButtonData> data = controlAs<ButtonData>(hwnd);
    HWND parent = GetParent(hwnd);
    if (!data || !parent) return;
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = UINT(GetDlgCtrlID(hwnd));
    dis.itemAction = action;
    if (data->pushed) dis.itemState |= ODS_SELECTED;
    if (GetFocus() == hwnd) dis.itemState |= ODS_FOCUS;
    if (!IsWindowEnabled(hwnd)) dis.itemState |= ODS_DISABLED;
    dis.hwndItem = hwnd;
    dis.hDC = dc;
    GetClientRect(hwnd, &dis.rcItem);
    SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Draws at once on the window's DC instead of invalidating, so that the parent gets the exact
// action (select or focus) rather than the ODA_DRAWENTIRE of WM_PAINT.
void redrawOwnerButton(HWND hwnd, UINT action) {
    if (!IsWindowVisible(hwnd)) return;
    if (HDC dc = GetDC(hwnd)) {
        drawOwnerButton(hwnd, dc, action);
        ReleaseDC(hwnd, dc);
    }
}

void setPushed(HWND hwnd, bool pushed) {
    std::shared_ptr<ButtonData> data = controlAs<ButtonData>(hwnd);
    if (!data) return;
    if (QAbstractButton* b = qtButton(hwnd)) {
        b->setDown(pushed);
        return;
    }
    // Mouse moves during tracking call this each time; only a real change redraws.
    if (data->pushed == pushed) return;
    data->pushed = pushed;
    redrawOwnerButton(hwnd, ODA_SELECT);
}

bool isPushed(HWND hwnd) {
    if (QAbstractButton* b = qtButton(hwnd)) return b->isDown();
    std::shared_ptr<ButtonData> data = controlAs<ButtonData>(hwnd);
    return data && data->pushed;
}

bool inClient(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // Right and bottom are exclusive: in a client area 80 wide, x = 79 is inside and 80 is not.
    // With capture, coordinates can also be negative.
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The mouse and keys of an owner-drawn button; true when taken.
bool ownerInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<ButtonData> data = controlAs<ButtonData>(hwnd);
    if (!data) return false;
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            data->tracking = true;
            data->inside = true;
            // Capture keeps the moves and the release coming here after the pointer leaves the
            // button, which is what lets a drag off it cancel the click.
            SetCapture(hwnd);
            if (GetFocus() != hwnd) SetFocus(hwnd);
            setPushed(hwnd, true);
            return true;
        case WM_MOUSEMOVE:
            if (data->tracking) {
                data->inside = inClient(hwnd, lParam);
                setPushed(hwnd, data->inside);
            }
            return true;
        case WM_LBUTTONUP:
            if (!data->tracking) return true;
            // Tracking ends before ReleaseCapture, which causes WM_CAPTURECHANGED. If that case
            // still saw tracking, it would bring the button up, and the test of `pushed` below
            // would lose the click.
            data->tracking = false;
            ReleaseCapture();
            if (data->pushed) {
                // Brought up before the notification, because the parent's handler may open a
                // dialog or destroy the button.
                setPushed(hwnd, false);
                notifyParent(hwnd, BN_CLICKED);
            }
            return true;
        case WM_CAPTURECHANGED:
            // Capture was taken away in mid-press, so the button comes up with no BN_CLICKED.
            if (data->tracking) {
                data->tracking = false;
                setPushed(hwnd, false);
            }
            return true;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) setPushed(hwnd, true);
            return wParam == VK_SPACE;
        case WM_KEYUP:
            // The key-up clicks only while the button is pushed, so a space pressed in another
            // window and released here does nothing.
            if (wParam == VK_SPACE && data->pushed) {
                setPushed(hwnd, false);
                notifyParent(hwnd, BN_CLICKED);
            }
            return wParam == VK_SPACE;
        default:
            return false;
    }
}

LRESULT defProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefAttachedProcA(hwnd, message, wParam, lParam);
}

}  // namespace

QWidget* buttonWidget(HWND hwnd, QWidget* parent, DWORD style) {
    const DWORD kind = style & BS_TYPEMASK;
    switch (kind) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: {
            auto* b = new PushButton(hwnd, parent, kind);
            // Auto-default would let Qt make a focused button in a dialog the default one; here
            // the style and BM_SETSTYLE decide that.
            b->setAutoDefault(false);
            b->setDefault(kind == BS_DEFPUSHBUTTON);
            return b;
        }
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: {
            auto* b = new CheckButton(hwnd, parent, kind);
            b->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
            return b;
        }
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            auto* b = new RadioButton(hwnd, parent, kind);
            // Qt's own exclusivity works per parent widget and refuses to uncheck the checked
            // button. Groups here come from groupOf, and BM_SETCHECK must be able to clear a
            // button.
            b->setAutoExclusive(false);
            return b;
        }
        case BS_GROUPBOX: {
            auto* g = new GroupBox(parent);
            g->setFocusPolicy(Qt::NoFocus);
            return g;
        }
        default:
            return nullptr;  // owner-drawn: a surface
    }
}

// Messages that commonControlMessage takes do not reach the switch. Being noexcept, this function
// must stop exceptions itself, so whatever throws in the switch ends as 0.
LRESULT buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    ControlCall call;
    LRESULT result = 0;
    if (commonControlMessage(hwnd, message, wParam, lParam, &result)) return result;
    const bool owner = kindOf(hwnd) == BS_OWNERDRAW;
    try {
        switch (message) {
            case WM_NCCREATE:
                if (!setControlData(hwnd, std::make_shared<ButtonData>())) return FALSE;
                return defProc(hwnd, message, wParam, lParam);
            case WM_CREATE:
                if (QWidget* w = WindowWidget(hwnd)) w->setFont(qtFont(HFONT()));
                setButtonText(hwnd, windowText(hwnd));
                return 0;
            case WM_SETTEXT:
                // The text goes to DefWindowProcA, not defProc: the window keeps the string it was
                // given, and setButtonText hands Qt the form made by qtText. WM_GETTEXT below
                // reads the window's copy for the same reason.
                result = DefWindowProcA(hwnd, message, wParam, lParam);
                setButtonText(hwnd, windowText(hwnd));
                if (owner) InvalidateRect(hwnd, nullptr, FALSE);
                return result;
            case WM_GETTEXT:
            case WM_GETTEXTLENGTH:
                return DefWindowProcA(hwnd, message, wParam, lParam);
            case WM_GETDLGCODE:
                return dialogCode(hwnd);
            case BM_GETCHECK:
                return checkState(hwnd);
            case BM_SETCHECK:
                setCheck(hwnd, wParam);
                return 0;
            case BM_GETSTATE:
                // The parts are separate bits: checked (1), pushed (4) and focused (8) together
                // give 13.
                return checkState(hwnd) | (isPushed(hwnd) ? BST_PUSHED : 0) |
                       (GetFocus() == hwnd ? BST_FOCUS : 0);
            case BM_SETSTATE:
                setPushed(hwnd, wParam != 0);
                return 0;
            case BM_SETSTYLE: {
                DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE));
                DWORD kind = DWORD(wParam) & BS_TYPEMASK;
                auto isPush = [](DWORD k) { return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON; };
                // Only a switch between plain and default push button is taken; other requests
                // change nothing, since a different kind would need another Qt widget class.
                if (isPush(style & BS_TYPEMASK) && isPush(kind)) {
                    SetWindowLongA(hwnd, GWL_STYLE, LONG((style & ~BS_TYPEMASK) | kind));
                    if (auto* b = controlWidget<QPushButton>(hwnd))
                        b->setDefault(kind == BS_DEFPUSHBUTTON);
                }
                return 0;
            }
            case BM_CLICK:
                if (!IsWindowEnabled(hwnd)) return 0;
                if (QAbstractButton* b = qtButton(hwnd)) {
                    // click() goes through nextCheckState and the clicked signal, so the parent is
                    // notified there and not a second time here.
                    b->click();
                } else if (owner) {
                    notifyParent(hwnd, BN_CLICKED);
                }
                return 0;
            case WM_PAINT:
                if (owner) {
                    PAINTSTRUCT ps;
                    if (HDC dc = BeginPaint(hwnd, &ps)) {
                        drawOwnerButton(hwnd, dc, ODA_DRAWENTIRE);
                        EndPaint(hwnd, &ps);
                    }
                    return 0;
                }
                if (QWidget* w = WindowWidget(hwnd)) {
                    const DWORD kind = kindOf(hwnd);
                    const bool push = kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
                    // A Qt button paints itself; this case only fetches its colours, using the
                    // WM_CTLCOLOR message for its kind, and puts them into the palette.
                    WidgetColours c =
                        widgetColours(hwnd, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC);
                    QPalette p = w->palette();
                    // Check boxes and radio buttons fill with their own
                    // background role (Button for QAbstractButton).
                    const QPalette::ColorRole back = push ? QPalette::Button : w->backgroundRole();
                    if (c.background.isValid()) p.setColor(back, c.background);
                    p.setColor(push ? QPalette::ButtonText : QPalette::WindowText, c.text);
                    w->setPalette(p);
                    w->setAutoFillBackground(!push && c.background.isValid());
                    w->update();
                }
                // Qt does the drawing, so the update region is cleared by hand; left in place, it
                // would bring WM_PAINT again.
                ValidateRect(hwnd, nullptr);
                return 0;
            case WM_ERASEBKGND:
                // Answering 1 says the background is done: the parent draws the whole button in
                // WM_DRAWITEM.
                return owner ? 1 : defProc(hwnd, message, wParam, lParam);
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                if (owner) redrawOwnerButton(hwnd, ODA_FOCUS);
                return defProc(hwnd, message, wParam, lParam);
            case WM_ENABLE:
                if (owner) InvalidateRect(hwnd, nullptr, FALSE);
                return defProc(hwnd, message, wParam, lParam);
            case WM_NCHITTEST:
                // Lets the mouse reach the controls that the box surrounds.
                if (kindOf(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
                return defProc(hwnd, message, wParam, lParam);
            case WM_NCDESTROY:
                // The data is dropped last, so it is still there for anything the default handling
                // calls.
                result = defProc(hwnd, message, wParam, lParam);
                setControlData(hwnd, nullptr);
                return result;
            default:
                if (owner && ownerInput(hwnd, message, wParam, lParam)) return 0;
                return defProc(hwnd, message, wParam, lParam);
        }
    } catch (...) {
        return 0;
    }
}

}  // namespace user
}  // namespace win
