// The fonts of the controls and dialogs, over the DC font calls.
#include "controlfont.h"

#include <win/dc.h>
#include <win/font.h>
#include <win/gdiobj.h>
#include <win/paint.h>
#include <win/text.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace win::user {
namespace {

// Creates, measures and translates the fonts of controls and dialogs. A null font handle stands
// for the shared dialog font wherever a function here takes a font. measureFont keeps recent
// results in a mutex-guarded queue and calls measure for the rest, while qtFont finds the matching
// Qt font. Both select the font into a screen DC to read its metrics, then restore the old font
// before releasing the DC.
constexpr int kDpi = 96;
constexpr size_t kKeptMeasures = 32;

LOGFONTA dialogLogFont(const char* face, int pointSize) {
    LOGFONTA lf{};
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The
    // minus sign asks for a character height without internal leading.
    lf.lfHeight = -((pointSize * kDpi + 36) / 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // The structure starts zeroed and the last byte is never written, so a long name is cut but
    // still terminated.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// Measures, by font handle (handles are not reused).
struct Measures {
    std::mutex mutex;
    std::deque<std::pair<uint32_t, FontMeasure>> kept;
};

Measures& measures() {
    static auto* m = new Measures;  // lives as long as the process
    return *m;
}

FontMeasure measure(HFONT font) {
    FontMeasure m;
    HDC dc = GetDC(HWND());
    if (!dc) return m;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm)) {
        m.height = tm.tmHeight;
        m.ascent = tm.tmAscent;
        m.aveWidth = tm.tmAveCharWidth;
    }
    INT widths[256] = {};
    if (GetCharWidthA(dc, 0, 255, widths)) {
        for (size_t c = 0; c < 256; ++c) m.advance[c] = widths[c];
    }
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters{};
    GetTextExtentPointA(dc, kLetters, 52, &letters);
    // The width of 52 letters divided by 26 is twice the average, and the rest halves it with
    // rounding: 291 gives 11, then 12 / 2 = 6.
    m.baseX = (letters.cx / 26 + 1) / 2;
    m.baseY = m.height;
    if (old) SelectObject(dc, old);
    ReleaseDC(HWND(), dc);
    return m;
}

}  // namespace

// Created on the first call and the same handle from then on, so a caller that deleted it would
// take it from all the others.
HFONT dialogFont() noexcept {
    static const HFONT font = [] {
        const LOGFONTA lf = dialogLogFont("MS Sans Serif", 8);
        return CreateFontIndirectA(&lf);
    }();
    return font;
}

HFONT createDialogFont(const char* face, int pointSize) noexcept {
    if (face == nullptr || *face == '\0' || pointSize <= 0 || pointSize > 1000) return HFONT();
    const LOGFONTA lf = dialogLogFont(face, pointSize);
    return CreateFontIndirectA(&lf);
}

FontMeasure measureFont(HFONT font) noexcept {
    if (!font) font = dialogFont();
    Measures& all = measures();
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        for (const auto& [value, m] : all.kept) {
            if (value == font.value) return m;
        }
    }
    // Measured without holding the lock, so other threads are not held up; two threads may both
    // measure the same font.
    FontMeasure m = measure(font);
    std::lock_guard<std::mutex> lock(all.mutex);
    try {
        all.kept.emplace_back(font.value, m);
        // The oldest entry leaves first. If storing fails, the measure is still returned.
        if (all.kept.size() > kKeptMeasures) all.kept.pop_front();
    } catch (...) {
    }
    return m;
}

QFont qtFont(HFONT font) {
    if (!font) font = dialogFont();
    LOGFONTA lf{};
    GetObject(font, sizeof lf, &lf);
    char face[LF_FACESIZE] = "Liberation Sans";
    int em = 11;
    if (HDC dc = GetDC(HWND())) {
        HGDIOBJ old = SelectObject(dc, font);
        GetTextFaceA(dc, sizeof face, face);
        TEXTMETRICA tm{};
        // Qt's pixel size excludes internal leading, so it is taken off: height 13 with leading 2
        // gives 11.
        if (GetTextMetricsA(dc, &tm)) em = tm.tmHeight - tm.tmInternalLeading;
        if (old) SelectObject(dc, old);
        ReleaseDC(HWND(), dc);
    }
    QFont q(QString::fromLatin1(face));
    q.setPixelSize(std::max(em, 1));
    // Weight 0 means no preference and keeps Qt's default.
    if (lf.lfWeight != 0) q.setWeight(QFont::Weight(std::clamp(int(lf.lfWeight), 100, 900)));
    q.setItalic(lf.lfItalic != 0);
    q.setUnderline(lf.lfUnderline != 0);
    q.setStrikeOut(lf.lfStrikeOut != 0);
    return q;
}

void drawText(HDC dc, int x, int y, const char* text, int count, const int* advances) noexcept {
    if (count <= 0) return;
    ExtTextOutA(dc, x, y, 0, nullptr, text, UINT(count), advances);
}

// Returns the font that was selected before, so the caller can put it back.
HFONT selectFont(HDC dc, HFONT font) noexcept {
    return HFONT(SelectObject(dc, font ? font : dialogFont()).value);
}

}  // namespace win::user
