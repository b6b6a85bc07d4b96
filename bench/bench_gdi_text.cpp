// Text of the GDI layer beside Qt doing the same (ratio_to_qpainter,
// ratio_to_qfontmetrics): a 300 dpi page of 10-point words drawn with
// ExtTextOutA against QPainter::drawGlyphRun of the same glyph runs from a
// QRawFont of the same font file, and the extents of 10^5 short strings
// with GetTextExtentPointA against QFontMetrics::horizontalAdvance.
#include <benchmark/benchmark.h>
#include <win/gdi.h>

#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

using namespace win;

constexpr int kW = pxmtest::kPageWidth, kH = pxmtest::kPageHeight;
constexpr int kRuns = 4000;
constexpr const char* kFace = "DejaVu Sans";
constexpr const char* kFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void needGuiApplication() {
    // QGuiApplication keeps references to argc and argv, so these are static, and the application
    // is made once and kept. The platform name has to be in the environment before the constructor
    // reads it; a value already set is left alone.
    static QGuiApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_gdi_text";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// Words of 2 to 9 letters from a fixed sequence.
std::vector<std::string> words(int count, int seed) {
    std::vector<std::string> out;
    uint32_t s = uint32_t(seed);
    for (int i = 0; i < count; ++i) {
        s = s * 1103515245u + 12345u;
        // The upper half of s is used because the low bits of such a generator repeat quickly; % 8
        // gives 0 to 7, so lengths are 2 to 9. The same seed gives the same words in each run.
        std::string w(2 + (s >> 16) % 8, ' ');
        for (char& c : w) {
            s = s * 1103515245u + 12345u;
            c = char('a' + (s >> 16) % 26);
        }
        out.push_back(w);
    }
    return out;
}

LOGFONTA tenPoints() {
    LOGFONTA lf{};
    // The 36 rounds to nearest: 3036 / 72 is 42 where 3000 / 72 would be cut to 41. The minus asks
    // for character height, not cell height.
    lf.lfHeight = -(10 * 300 + 36) / 72;  // 10 points at 300 dots per inch
    std::strcpy(lf.lfFaceName, kFace);
    return lf;
}

void pageOfWords(benchmark::State& state) {
    needGuiApplication();
    HDC screen = CreateScreenDC(64, 64, 24, 1);
    HDC page = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kW, kH);
    SelectObject(page, bitmap);
    const LOGFONTA lf = tenPoints();
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(page, font);
    SetBkMode(page, TRANSPARENT);
    // With TA_BASELINE y is the baseline, which is also how drawGlyphRun places a run, so one x, y
    // pair serves both.
    SetTextAlign(page, TA_BASELINE);
    TEXTMETRICA tm{};
    GetTextMetricsA(page, &tm);

    // The runs: words along lines, the page over again when it is full.
    struct Run {
        std::string text;
        int x, y;
        QGlyphRun glyphs;
    };
    QRawFont raw(QString::fromLatin1(kFile), -lf.lfHeight, QFont::PreferNoHinting);
    std::vector<Run> runs;
    int x = 100, y = 100 + tm.tmAscent;
    for (const std::string& w : words(kRuns, 7)) {
        SIZE size{};
        GetTextExtentPointA(page, w.data(), int(w.size()), &size);
        // A word that would pass the right margin starts a new line, and a baseline past the
        // bottom margin goes back to the first line, so later runs are drawn over earlier ones.
        if (x + size.cx > kW - 100) {
            x = 100;
            y += tm.tmHeight + tm.tmExternalLeading;
            if (y > kH - 100) y = 100 + tm.tmAscent;
        }
        Run r{w, x, y, {}};
        QList<quint32> indexes = raw.glyphIndexesForString(QString::fromLatin1(w.c_str()));
        QList<QPointF> positions;
        int at = 0;
        for (size_t i = 0; i < w.size(); ++i) {
            // The offset is taken before the width is added, so the first glyph sits at 0; with
            // widths 25 and 27 the next two sit at 25 and 52. Using the GDI widths keeps Qt's
            // letters at the GDI advances.
            positions.push_back(QPointF(at, 0));
            INT width = 0;
            GetCharWidthA(page, UINT(static_cast<unsigned char>(w[i])),
                          UINT(static_cast<unsigned char>(w[i])), &width);
            at += width;
        }
        r.glyphs.setRawFont(raw);
        r.glyphs.setGlyphIndexes(indexes);
        r.glyphs.setPositions(positions);
        runs.push_back(r);
        x += size.cx + tm.tmAveCharWidth;
    }

    QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::black);
    bench::timedVersus(
        state, "qpainter", size_t(kW) * kH * 4,
        [&] {
            for (const Run& r : runs)
                ExtTextOutA(page, r.x, r.y, 0, nullptr, r.text.data(), UINT(r.text.size()),
                            nullptr);
        },
        [&] {
            for (const Run& r : runs) painter.drawGlyphRun(QPointF(r.x, r.y), r.glyphs);
        });
    // The order matters: the font is deselected before it is deleted, and the DC goes before the
    // bitmap it still holds.
    SelectObject(page, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteDC(page);
    DeleteObject(bitmap);
    DeleteDC(screen);
}

void shortExtents(benchmark::State& state) {
    needGuiApplication();
    HDC screen = CreateScreenDC(64, 64, 24, 1);
    const LOGFONTA lf = tenPoints();
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(screen, font);
    const std::vector<std::string> strings = words(100000, 11);
    std::vector<QString> qstrings;
    // Converted ahead of timing, so Qt's side is charged for measuring and not for making strings.
    for (const std::string& s : strings) qstrings.push_back(QString::fromLatin1(s.c_str()));
    QFont qfont(QString::fromLatin1(kFace));
    qfont.setPixelSize(-lf.lfHeight);
    const QFontMetrics metrics(qfont);
    int64_t sink = 0;
    // Six bytes a string is close to the mean length of 5.5 for words of 2 to 9 letters.
    bench::timedVersus(
        state, "qfontmetrics", strings.size() * 6,
        [&] {
            for (const std::string& s : strings) {
                SIZE size{};
                GetTextExtentPointA(screen, s.data(), int(s.size()), &size);
                sink += size.cx;
            }
        },
        [&] {
            for (const QString& s : qstrings) sink += metrics.horizontalAdvance(s);
        });
    // sink collects the widths of both sides; using it here keeps the compiler from dropping the
    // sums.
    benchmark::DoNotOptimize(sink);
    SelectObject(screen, old);
    DeleteObject(font);
    DeleteDC(screen);
}

const int registered = [] {
    benchmark::RegisterBenchmark("gdi/exttextout/page10pt/vs-qpainter", pageOfWords)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/textextent/short1e5/vs-qfontmetrics", shortExtents)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
