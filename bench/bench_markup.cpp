// Painting annotations: 1,000 Sticky Notes (a filled frame, the shadow, the
// text re-wrapped to the box before every paint) against the same 1,000
// boxes as Text objects with the same text and font (ratio_to_text); 10,000
// Lines and Rectangles painted into a memory DC, and one hit test through
// them, against QPainter drawing the same figures into a QImage
// (ratio_to_qpainter).
#include <benchmark/benchmark.h>
#include <markup/mkp.h>
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/handle.h"
#include "engine/store.h"
#include "engine/view.h"
#include "ratio.h"

namespace {

using namespace win;

constexpr int kNotes = 1000;
constexpr int kPage = 1000;

void needApplication() {
    static QApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_markup";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// An annotation of 1,000 objects of the code in a grid of 120 x 60 boxes.
MKP_annotation_handle annotation(uint16_t code) {
    const auto handle = MKP_annotation_handle(MKP_annotation_create());
    mkp::Annotation* ann = mkp::MKP_annotation_block(handle);
    mkp::MKP_view_physical_size_set(ann, kPage, kPage);
    MKP_object_text_set_next(handle, "A note of a few words that wraps");
    for (int i = 0; i < kNotes; ++i) {
        const int x = (i % 8) * 124, y = (i / 8 % 16) * 62;
        MKP_indirect_block b{};
        b.size = sizeof b;
        b.code = code;
        b.x1 = x;
        b.y1 = y;
        b.x2 = x + 120;
        b.y2 = y + 60;
        MKP_object_create_indirect(handle, &b);
    }
    return handle;
}

void stickyVersusText(benchmark::State& state) {
    needApplication();
    const MKP_annotation_handle notes = annotation(MKP_OBJECT_STICKY_NOTE);
    const MKP_annotation_handle texts = annotation(MKP_OBJECT_TEXT);
    HDC screen = GetDC(HWND());
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kPage, kPage);
    HGDIOBJ held = SelectObject(dc, bitmap);
    mkp::Annotation* a = mkp::MKP_annotation_block(notes);
    mkp::Annotation* b = mkp::MKP_annotation_block(texts);
    bench::timedVersus(
        state, "text", size_t(kPage) * kPage * 4, [&] { mkp::MKP_store_paint_all(a, dc); },
        [&] { mkp::MKP_store_paint_all(b, dc); });
    SelectObject(dc, held);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(HWND(), screen);
    MKP_annotation_destroy(notes);
    MKP_annotation_destroy(texts);
}

// ---- 10,000 Lines and Rectangles on a 1700 x 2200 page.
constexpr int kFigures = 10000;
constexpr int kPageWidth = 1700, kPageHeight = 2200;

// One figure: a Line (a to b) or a Rectangle (corners a and b) with its pen
// of 1 to 4 pixels; half the Rectangles are opaque, filled solid or with one
// of the six hatches.
struct Figure {
    bool line;
    int x1, y1, x2, y2, pen;
    uint16_t mode, pattern;
    COLORREF foreground, background;
};

std::vector<Figure> figures() {
    std::vector<Figure> all;
    all.reserve(kFigures);
    uint32_t seed = 82;
    const auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(range));
    };
    for (int i = 0; i < kFigures; ++i) {
        Figure f{};
        f.line = i % 2 == 0;
        f.x1 = next(kPageWidth - 250);
        f.y1 = next(kPageHeight - 250);
        f.x2 = f.x1 + 10 + next(190);
        f.y2 = f.y1 + 10 + next(190);
        if (f.line && next(2) == 0) std::swap(f.y1, f.y2);
        f.pen = 1 + i / 2 % 4;
        f.foreground = RGB(next(256), next(256), next(256));
        f.background = RGB(next(256), next(256), next(256));
        f.mode = 1;
        f.pattern = MKP_PATTERN_SOLID;
        if (!f.line && i / 2 % 2 == 0) {
            f.mode = 2;
            // Solid and hatched fills alternate; the hatches take turns.
            f.pattern = i / 4 % 2 == 0 ? MKP_PATTERN_SOLID : uint16_t(i / 8 % 6);
        }
        all.push_back(f);
    }
    return all;
}

MKP_annotation_handle figureAnnotation(const std::vector<Figure>& all) {
    const auto handle = MKP_annotation_handle(MKP_annotation_create());
    mkp::Annotation* ann = mkp::MKP_annotation_block(handle);
    mkp::MKP_view_physical_size_set(ann, kPageWidth, kPageHeight);
    mkp::MKP_view_virtual_size_set(ann, kPageWidth, kPageHeight);
    for (const Figure& f : all) {
        MKP_object_line_thickness_set_next(handle, uint16_t(f.pen));
        MKP_object_foreground_set_next(handle, f.foreground);
        MKP_object_background_set_next(handle, f.background);
        MKP_object_mode_set_next(handle, f.mode);
        MKP_object_pattern_set_next(handle, f.pattern);
        MKP_indirect_block b{};
        b.size = sizeof b;
        b.code = f.line ? MKP_OBJECT_LINE : MKP_OBJECT_RECTANGLE;
        b.x1 = f.x1;
        b.y1 = f.y1;
        b.x2 = f.x2;
        b.y2 = f.y2;
        MKP_object_create_indirect(handle, &b);
    }
    return handle;
}

QColor qcolour(COLORREF c) {
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

Qt::BrushStyle hatch(uint16_t pattern) {
    static constexpr Qt::BrushStyle kHatches[6] = {Qt::HorPattern,   Qt::VerPattern,
                                                   Qt::FDiagPattern, Qt::BDiagPattern,
                                                   Qt::CrossPattern, Qt::DiagCrossPattern};
    return kHatches[pattern];
}

// The same figures drawn by QPainter, aliased, pens and brushes made per
// figure as the objects make theirs.
void qpainterFigures(QImage& image, const std::vector<Figure>& all) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const Figure& f : all) {
        QPen pen(qcolour(f.foreground), f.pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        p.setPen(pen);
        if (f.line) {
            p.drawLine(f.x1, f.y1, f.x2, f.y2);
            continue;
        }
        if (f.mode == 2 && f.pattern == MKP_PATTERN_SOLID) {
            p.setBrush(qcolour(f.background));
            p.setBackgroundMode(Qt::TransparentMode);
        } else if (f.mode == 2) {
            p.setBrush(QBrush(qcolour(f.foreground), hatch(f.pattern)));
            p.setBackgroundMode(Qt::OpaqueMode);
            p.setBackground(qcolour(f.background));
        } else {
            p.setBrush(Qt::NoBrush);
        }
        p.drawRect(QRect(QPoint(f.x1, f.y1), QPoint(f.x2 - 1, f.y2 - 1)));
    }
}

struct FigurePage {
    std::vector<Figure> all = figures();
    MKP_annotation_handle handle = figureAnnotation(all);
    HDC screen = GetDC(HWND());
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kPageWidth, kPageHeight);
    HGDIOBJ held = SelectObject(dc, bitmap);
    QImage image{kPageWidth, kPageHeight, QImage::Format_RGB32};

    ~FigurePage() {
        SelectObject(dc, held);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(HWND(), screen);
        MKP_annotation_destroy(handle);
    }
    mkp::Annotation* ann() const { return mkp::MKP_annotation_block(handle); }
    void qpainter() {
        image.fill(Qt::white);
        qpainterFigures(image, all);
    }
    void clear() { PatBlt(dc, 0, 0, kPageWidth, kPageHeight, WHITENESS); }
};

void figuresVersusQPainter(benchmark::State& state) {
    needApplication();
    FigurePage page;
    bench::timedVersus(
        state, "qpainter", size_t(kPageWidth) * kPageHeight * 4,
        [&] {
            page.clear();
            mkp::MKP_store_paint_all(page.ann(), page.dc);
        },
        [&] { page.qpainter(); });
}

// A point on no figure (the figures keep 50 pixels off the right and
// bottom edges): a hit test walks all 10,000 objects.
void hitTestVersusQPainter(benchmark::State& state) {
    needApplication();
    FigurePage page;
    const win::POINT nowhere =
        mkp::MKP_view_to_logical(page.ann(), {kPageWidth - 5, kPageHeight - 5});
    if (mkp::MKP_store_hit_test(page.ann(), nowhere) != MKP_ERR_NO_MATCH) {
        state.SkipWithError("the probe point hits an object");
        return;
    }
    // A hit test is a few thousandths of the drawing: each turn times a run
    // of hit tests (about as long as one drawing) and draws once, and the
    // mean of one hit test is compared.
    constexpr int kProbes = 1000;
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        const auto t0 = bench::Clock::now();
        for (int k = 0; k < kProbes; ++k)
            benchmark::DoNotOptimize(mkp::MKP_store_hit_test(page.ann(), nowhere));
        oursSeconds += bench::secondsSince(t0) / kProbes;
        state.PauseTiming();
        const auto t1 = bench::Clock::now();
        page.qpainter();
        benchmark::ClobberMemory();
        theirsSeconds += bench::secondsSince(t1);
        state.ResumeTiming();
    }
    bench::reportRatioTo(state, "qpainter", oursSeconds, theirsSeconds,
                         size_t(kPageWidth) * kPageHeight * 4);
}

const int registered = [] {
    benchmark::RegisterBenchmark("markup/paint/1k-sticky/vs-text", stickyVersusText)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("markup/paint/10k-lines-rects/vs-qpainter", figuresVersusQPainter)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("markup/hit-test/10k-lines-rects/vs-qpainter",
                                 hitTestVersusQPainter)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
