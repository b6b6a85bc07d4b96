// System metrics and colours from one fixed table, and the Qt style and
// palette that show them.
#include <win/gdiobj.h>
#include <win/metrics.h>

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <mutex>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

// The COLOR_ constants index this table directly, so the order of the rows must follow their
// values. A COLORREF keeps red in the low byte: 0x800000 is a dark blue, and 0xE1FFFF is red 255,
// green 255, blue 225, a pale yellow.
constexpr COLORREF kColours[] = {
    0xC0C0C0,  // COLOR_SCROLLBAR
    0x808000,  // COLOR_BACKGROUND
    0x800000,  // COLOR_ACTIVECAPTION
    0x808080,  // COLOR_INACTIVECAPTION
    0xC0C0C0,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x000000,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0xFFFFFF,  // COLOR_CAPTIONTEXT
    0xC0C0C0,  // COLOR_ACTIVEBORDER
    0xC0C0C0,  // COLOR_INACTIVEBORDER
    0x808080,  // COLOR_APPWORKSPACE
    0x800000,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xC0C0C0,  // COLOR_BTNFACE
    0x808080,  // COLOR_BTNSHADOW
    0x808080,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0xC0C0C0,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    0x000000,  // COLOR_3DDKSHADOW
    0xC0C0C0,  // COLOR_3DLIGHT
    0x000000,  // COLOR_INFOTEXT
    0xE1FFFF,  // COLOR_INFOBK
};
// Taken from the table itself, so the range checks and the brush cache below follow when a row is
// added.
constexpr int kColourCount = int(sizeof kColours / sizeof kColours[0]);

// There is no range check here; the callers pass COLOR_ constants that have a row in the table.
// The channels are unpacked one by one because QColor takes red, green and blue in that order.
QColor qtColour(int index) {
    COLORREF c = kColours[index];
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

void applySystemStyle() noexcept {
    static bool applied = false;
    // A call made before the widget application exists returns without setting the flag, so a
    // later call can still apply the style.
    if (applied || !haveWidgetApplication()) return;
    applied = true;
    // The style factory answers null for a style it cannot make. The palette below is set in
    // either case, and QApplication takes ownership of the style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QPalette p;
    p.setColor(QPalette::Window, qtColour(COLOR_BTNFACE));
    p.setColor(QPalette::WindowText, qtColour(COLOR_WINDOWTEXT));
    p.setColor(QPalette::Base, qtColour(COLOR_WINDOW));
    p.setColor(QPalette::AlternateBase, qtColour(COLOR_BTNFACE));
    p.setColor(QPalette::Text, qtColour(COLOR_WINDOWTEXT));
    p.setColor(QPalette::Button, qtColour(COLOR_BTNFACE));
    p.setColor(QPalette::ButtonText, qtColour(COLOR_BTNTEXT));
    p.setColor(QPalette::Light, qtColour(COLOR_BTNHIGHLIGHT));
    p.setColor(QPalette::Midlight, qtColour(COLOR_3DLIGHT));
    // Mid and Dark share one colour, as the table has a single button shadow besides the darkest
    // edge.
    p.setColor(QPalette::Mid, qtColour(COLOR_BTNSHADOW));
    p.setColor(QPalette::Dark, qtColour(COLOR_BTNSHADOW));
    p.setColor(QPalette::Shadow, qtColour(COLOR_3DDKSHADOW));
    p.setColor(QPalette::Highlight, qtColour(COLOR_HIGHLIGHT));
    p.setColor(QPalette::HighlightedText, qtColour(COLOR_HIGHLIGHTTEXT));
    p.setColor(QPalette::ToolTipBase, qtColour(COLOR_INFOBK));
    p.setColor(QPalette::ToolTipText, qtColour(COLOR_INFOTEXT));
    // The calls above set a role for all colour groups at once, so the disabled colours must come
    // after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, qtColour(COLOR_GRAYTEXT));
    p.setColor(QPalette::Disabled, QPalette::WindowText, qtColour(COLOR_GRAYTEXT));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, qtColour(COLOR_GRAYTEXT));
    QApplication::setPalette(p);
}

}  // namespace user

// The screen size is asked for at each call, while the other answers are constants. An index
// without a case gives 0, which a caller cannot tell from a metric that is really 0.
int GetSystemMetrics(int index) noexcept {
    switch (index) {
        case SM_CXSCREEN:
            return user::screenRect().width();
        case SM_CYSCREEN:
            return user::screenRect().height();
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return user::kBarSize;
        case SM_CYCAPTION:
            return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
            return 4;
        default:
            return 0;
    }
}

COLORREF GetSysColor(int index) noexcept {
    // 0 is also black, so the result does not show whether the index was out of range;
    // GetSysColorBrush answers a null brush for that.
    return index >= 0 && index < user::kColourCount ? user::kColours[index] : 0;
}

HBRUSH GetSysColorBrush(int index) noexcept {
    if (index < 0 || index >= user::kColourCount) return HBRUSH();
    // The cache is shared by all threads; without the lock two of them could each create a brush
    // for the same index and one would be lost.
    static std::mutex mutex;
    static HBRUSH brushes[user::kColourCount];
    std::lock_guard<std::mutex> lock(mutex);
    // A brush is made at first use and then kept, so callers share it and must not delete it. If
    // creation fails the slot stays null and the next call tries again.
    if (!brushes[index]) brushes[index] = CreateSolidBrush(user::kColours[index]);
    return brushes[index];
}

}  // namespace win
