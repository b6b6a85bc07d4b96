/*
 * Builds fonts, keeps one selected in a DC while a Selected object lives, and reads back the face,
 * metrics or pixels of that DC. The list from pixels() goes to inkBox() with the same width, to
 * find where something was drawn. A failed expectation in a helper marks the test as failed but
 * lets it run on.
 */
#include "fonttest.h"

#include <QGuiApplication>
#include <cstdlib>

namespace fonttest {

using namespace win;

void needGuiApplication() {
    // Made once and never deleted. argc and argv are static because QGuiApplication keeps
    // referring to them. A platform already set in the environment wins.
    static QGuiApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "gdi_tests";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

LOGFONTA logFont(const char* face, LONG height, LONG weight, bool italic) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

Selected::Selected(HDC dc, const LOGFONTA& font) : dc_(dc), font_(CreateFontIndirectA(&font)) {
    EXPECT_TRUE(font_);
    old_ = SelectObject(dc_, font_);
    EXPECT_TRUE(old_);
}

Selected::~Selected() {
    // The old font goes back first, since a font should not be deleted while selected.
    SelectObject(dc_, old_);
    DeleteObject(font_);
}

std::string faceOf(HDC dc) {
    char name[64] = {};
    EXPECT_GT(GetTextFaceA(dc, sizeof name, name), 0);
    return name;
}

TEXTMETRICA metricsOf(HDC dc) {
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));
    return tm;
}

std::vector<COLORREF> pixels(HDC dc, int width, int height) {
    return gditest::readDc(dc, width, height);
}

RECT inkBox(const std::vector<COLORREF>& px, int width, COLORREF paper) {
    // Starts inside out, so the first ink pixel sets all four sides. At width 10, index 25 alone
    // gives (5, 2, 6, 3).
    RECT r{width, int(px.size() / size_t(width)), 0, 0};
    for (size_t i = 0; i < px.size(); ++i) {
        if (px[i] == paper) continue;
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
    return r;
}

}  // namespace fonttest
