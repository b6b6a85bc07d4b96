// The fonts of the controls and dialogs.
#include "controlfont.h"

#include <QFontMetricsF>
#include <cmath>

namespace win::user {
namespace {

constexpr int kDialogPixels = 11;  // 8 points at 96 dots per inch

FontMeasure measured(const QFont& font) {
    FontMeasure m;
    QFontMetricsF metrics(font);
    m.ascent = int(std::lround(metrics.ascent()));
    m.height = m.ascent + int(std::lround(metrics.descent()));
    m.aveWidth = int(std::lround(metrics.averageCharWidth()));
    for (int c = 0; c < 256; ++c) {
        m.advance[size_t(c)] = int(std::lround(metrics.horizontalAdvance(QChar(char16_t(c)))));
    }
    int letters = 0;
    for (int c = 'A'; c <= 'Z'; ++c) letters += m.advance[size_t(c)] + m.advance[size_t(c + 32)];
    m.baseX = (letters / 26 + 1) / 2;
    m.baseY = m.height;
    return m;
}

}  // namespace

HFONT dialogFont() noexcept {
    return HFONT();
}

HFONT createDialogFont(const char*, int) noexcept {
    return HFONT();
}

FontMeasure measureFont(HFONT) noexcept {
    static const FontMeasure dialog = measured(qtFont(HFONT()));
    return dialog;
}

QFont qtFont(HFONT) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(kDialogPixels);
    return font;
}

void drawText(HDC, int, int, const char*, int, const int*) noexcept {}

HFONT selectFont(HDC, HFONT) noexcept {
    return HFONT();
}

}  // namespace win::user
