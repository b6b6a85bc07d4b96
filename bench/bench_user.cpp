// One step of a rubber band through the window layer: a window DC of a
// 1920 x 1080 window, the old XOR outline of 800 x 600 erased and the new
// one drawn (PATINVERT strips with a brush), the DC given back; against
// QPainter drawing the same two outlines with RasterOp_SourceXorDestination
// on a QImage of that size, timed for as many steps in the same run
// (ratio_to_qpainter). The soft breaks of a multi-line edit control: a
// 64 KiB text set in an edit 400 pixels wide with the 8-point dialog font,
// EM_FMTLINES and the text read back with its breaks, against QTextLayout
// breaking the same text into lines of the same width with the same font
// (ratio_to_qtextlayout). Runs on Qt's offscreen platform with one
// 1920 x 1080 screen.
#include <benchmark/benchmark.h>
#include <win/controls.h>
#include <win/font.h>
#include <win/gdi.h>
#include <win/user.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryFile>
#include <QTextLayout>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ratio.h"

namespace {

using namespace win;

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr int kBandW = 800, kBandH = 600;
constexpr COLORREF kColour = 0x00FF8040;

// A screen as large as the window, for the whole run.
void useLargeScreen() {
    static QTemporaryFile config;
    if (config.isOpen()) return;
    config.open();
    config.write(R"({"screens":[{"name":"bench","x":0,"y":0,"width":1920,"height":1080,)"
                 R"("logicalDpi":96}]})");
    config.flush();
    std::string platform = "offscreen:configfile=" + config.fileName().toStdString();
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// The application and a shown 1920 x 1080 window, for one call of the
// benchmark (everything is gone again after it).
struct Desktop {
    int argc = 1;
    char name[11] = "bench_user";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    HWND hwnd;
    Desktop() {
        static ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = plainProc;
            wc.lpszClassName = "QvBenchBand";
            return RegisterClassA(&wc);
        }();
        (void)atom;
        hwnd = CreateWindowExA(0, "QvBenchBand", "", WS_POPUP | WS_VISIBLE, 0, 0, kScreenW,
                               kScreenH, HWND(), HMENU(), HINSTANCE(), nullptr);
        MSG msg;
        while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    ~Desktop() { DestroyWindow(hwnd); }
};

void outline(HDC dc, int x, int y) {
    BitBlt(dc, x, y, kBandW, 1, HDC(), 0, 0, PATINVERT);
    BitBlt(dc, x, y + kBandH - 1, kBandW, 1, HDC(), 0, 0, PATINVERT);
    BitBlt(dc, x, y + 1, 1, kBandH - 2, HDC(), 0, 0, PATINVERT);
    BitBlt(dc, x + kBandW - 1, y + 1, 1, kBandH - 2, HDC(), 0, 0, PATINVERT);
}

// The bytes of the two outlines' pixels.
constexpr size_t kBytes = size_t(2) * (2 * kBandW + 2 * (kBandH - 2)) * 4;

void rubberBandStep(benchmark::State& state) {
    useLargeScreen();
    Desktop desktop;
    HWND hwnd = desktop.hwnd;
    if (GetSystemMetrics(SM_CXSCREEN) != kScreenW || GetSystemMetrics(SM_CYSCREEN) != kScreenH) {
        state.SkipWithError("the offscreen screen is not 1920 x 1080");
        return;
    }
    HBRUSH brush = CreateSolidBrush(kColour);
    int step = 0;
    auto t0 = bench::Clock::now();
    for (auto _ : state) {
        HDC dc = GetDC(hwnd);
        HGDIOBJ old = SelectObject(dc, brush);
        outline(dc, 100 + step % 50, 100 + step % 40);  // erase the last
        ++step;
        outline(dc, 100 + step % 50, 100 + step % 40);  // draw the new
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        benchmark::ClobberMemory();
    }
    double elapsed = bench::secondsSince(t0);
    DeleteObject(brush);

    // The same steps with QPainter on an image of the window's size.
    QImage image(kScreenW, kScreenH, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QColor colour(0x40, 0x80, 0xFF);
    auto r0 = bench::Clock::now();
    for (int64_t i = 0, s = 0; i < int64_t(state.iterations()); ++i) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(100 + s % 50, 100 + s % 40, kBandW - 1, kBandH - 1);
        ++s;
        p.drawRect(100 + s % 50, 100 + s % 40, kBandW - 1, kBandH - 1);
        p.end();
        benchmark::ClobberMemory();
    }
    double reference = bench::secondsSince(r0);
    bench::reportRatioTo(state, "qpainter", elapsed, reference, kBytes);
}

// Words of 1 to 10 letters with single spaces, `bytes` long.
std::string wordText(size_t bytes) {
    std::string out;
    out.reserve(bytes);
    uint32_t s = 29;
    while (out.size() < bytes) {
        s = s * 1103515245u + 12345u;
        const size_t length = 1 + (s >> 16) % 10;
        for (size_t i = 0; i < length && out.size() < bytes; ++i) {
            s = s * 1103515245u + 12345u;
            out += char('a' + (s >> 16) % 26);
        }
        if (out.size() < bytes) out += ' ';
    }
    return out;
}

void editSoftBreaks(benchmark::State& state) {
    useLargeScreen();
    Desktop desktop;
    constexpr int kWidth = 400;
    const std::string text = wordText(64 * 1024);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, kWidth,
                                300, desktop.hwnd, HMENU(1u), HINSTANCE(), nullptr);
    LOGFONTA lf{};
    lf.lfHeight = -11;  // 8 points at 96 dots per inch
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    HFONT font = CreateFontIndirectA(&lf);
    SendMessageA(edit, WM_SETFONT, WPARAM(font.value), FALSE);
    RECT client;
    GetClientRect(edit, &client);
    std::string back(text.size() * 2, '\0');
    LRESULT lines = 0;
    QFont qfont(QStringLiteral("Liberation Sans"));
    qfont.setPixelSize(11);
    const QString qtext = QString::fromLatin1(text.data(), qsizetype(text.size()));
    int qlines = 0;
    bench::timedVersus(
        state, "qtextlayout", text.size(),
        [&] {
            SetWindowTextA(edit, text.c_str());
            SendMessageA(edit, EM_FMTLINES, TRUE, 0);
            GetWindowTextA(edit, back.data(), int(back.size()));
            lines = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
        },
        [&] {
            QTextLayout layout(qtext, qfont);
            layout.beginLayout();
            qlines = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(client.right);
                ++qlines;
            }
            layout.endLayout();
        });
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(qlines);
    state.counters["lines"] = double(lines);
    state.counters["qt_lines"] = double(qlines);
    DestroyWindow(edit);
    DeleteObject(font);
}

}  // namespace

BENCHMARK(editSoftBreaks)
    ->Name("user/edit-fmtlines/64KiB-in-400px/vs-qtextlayout")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(rubberBandStep)->Name("user/rubberband-step/800x600-on-1920x1080/vs-qpainter");
