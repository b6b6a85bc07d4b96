// The viewer control's GDI drawing port beside Qt drawing the same
// primitives directly (ratio_to_qpainter): a scripted page of 2000 runs of
// 10-point text, 500 filled rectangles, 300 filled and stroked paths of 10
// curves, 200 polygons and a 24-bit 1000 x 1000 image stretched over a
// quarter of the page, into a memory DC at 96 and 300 dpi against a QImage
// of the same size (no antialiasing; glyph runs of a QRawFont of the same
// font file; the image through drawImage). Each family is also timed alone.
#include <afx/dc.h>
#include <benchmark/benchmark.h>
#include <win/gdi.h>

#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "core/objects/path.h"
#include "core/objects/segments.h"
#include "fonts/textengine.h"
#include "ratio.h"
#include "render/port/gdiport.h"
#include "render/raster/bitmap.h"

namespace {

using namespace dsq;

// Builds one scripted page from a fixed seed, prepares it in the form each side takes, and times
// the two drawing it. Page holds the content in points; drawPage turns it into fixed-point objects
// for the port and pixel objects for Qt before the timing starts. A mask of family bits chooses
// what both sides draw, in the same order. The port finds its font through a globally installed
// reader, which has to be in place while the port is used and is put back afterwards. GDI picks
// the face by name and Qt loads the file, so the two constants here must describe the same font.
constexpr const char* kFace = "DejaVu Sans";
constexpr const char* kFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Creates the application once and never deletes it. argc and argv are static because
// QGuiApplication refers to them for as long as it lives. A platform already chosen in the
// environment is kept.
void needGuiApplication() {
    static QGuiApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_dsqport";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// The smallest concrete port: the hook does nothing and the driver questions are all answered with
// 0. It is given the address of the DC, so drawPage destroys it before it detaches that DC.
class Port : public GdiDrawPortC {
  public:
    Port(afx::Dc& d, const PortPlacement& p)
        : GdiDrawPortC(&d, p, DrawPortKind::Screen, 0, true, 0, 0) {}
    void Hook() override {}
    int32_t DriverAccepts(int32_t) override { return 0; }
    int32_t QueryDriverEscape() override { return 0; }
    int16_t CallDriverEscape(DriverRecord&) override { return 0; }
};

// The one font of the page: 10 points at the port's resolution.
struct TextFont {
    int pixels;
};
// Answers the port's font questions for the page's single font. Only the size and the realisation
// carry information; the metrics calls give nothing back.
class Reader : public FontStateReaderI {
  public:
    Fixed GetSize(const FontStateC&) const override { return 10 * kFixedOne; }
    int32_t GetCharSetCode(const FontStateC&) const override { return 0; }
    FontMetricsC* NewMetrics() const override { return nullptr; }
    void DeleteMetrics(FontMetricsC*) const override {}
    void GetMetrics(const FontStateC&, FontMetricsC&) const override {}
    win::HFONT RealizeFont(const FontStateC& state, afx::Dc& dc,
                           const PortPlacement&) const override {
        win::LOGFONTA lf{};
        // A negative height asks GDI for the character height without internal leading, which
        // corresponds to the pixel size given to QRawFont.
        lf.lfHeight = -reinterpret_cast<const TextFont&>(state).pixels;
        std::strcpy(lf.lfFaceName, kFace);
        const win::HFONT f = win::CreateFontIndirectA(&lf);
        if (f) dc.SelectObject(win::HGDIOBJ(f));
        return f;
    }
};

// One bit per family, so that they combine with a bitwise or; kAll is 1 + 2 + 4 + 8 + 16.
enum Family { kText = 1, kRects = 2, kPaths = 4, kPolygons = 8, kImage = 16, kAll = 31 };

// Everything a page draws, in page units and in the pixels of its
// resolution.
struct Page {
    // Letter paper, 8.5 by 11 inches: 816 x 1056 pixels at 96 dpi and 2550 x 3300 at 300. The
    // halves are whole only for an even dpi.
    explicit Page(int dpi) : dpi(dpi), w(8 * dpi + dpi / 2), h(11 * dpi) {
        // Points per pixel in 16.16: 49152 (0.75) at 96 dpi, and 15728 at 300, where the fraction
        // is dropped.
        scale = 72 * kFixedOne / dpi;
        uint32_t s = 12345;
        // Gives 0 to n - 1, for n above zero. It uses the upper half of the state because the low
        // bits of such a generator repeat after short periods. Another call anywhere in the
        // constructor changes everything generated after it.
        auto next = [&s](int n) {
            s = s * 1103515245u + 12345u;
            return int((s >> 16) % uint32_t(n));
        };
        for (int i = 0; i < 2000; ++i) {
            std::string word(3 + next(8), 'a');
            for (char& c : word) c = char('a' + next(26));
            words.push_back({word, next(540) + 20, next(740) + 30});
        }
        // The largest values still fit the page of 612 x 792 points: 559 + 51 is 610 and 739 + 51
        // is 790.
        for (int i = 0; i < 500; ++i)
            rects.push_back({next(560), next(740), next(50) + 2, next(50) + 2});
        for (int i = 0; i < 300; ++i) {
            const int cx = next(520) + 40, cy = next(700) + 40, r = next(30) + 10;
            std::vector<QPointF> pts;
            // Every third point lies on the circle and ends a curve; the two between are its
            // controls, pulled in to 0.7 of the radius. Point 30 falls on point 0 again, which
            // closes the outline.
            for (int k = 0; k <= 30; ++k) {
                const double a = k * 2 * M_PI / 30;
                const double rr = r * (k % 3 == 0 ? 1.0 : 0.7);
                pts.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
            }
            paths.push_back(pts);
        }
        for (int i = 0; i < 200; ++i) {
            const int cx = next(540) + 30, cy = next(720) + 30, r = next(25) + 5;
            std::vector<QPointF> pts;
            for (int k = 0; k < 12; ++k) {
                const double a = k * 2 * M_PI / 12;
                // Odd points lie on the full radius and even ones on half of it, which makes a
                // six-pointed star.
                const double rr = k % 2 ? r : r / 2.0;
                pts.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
            }
            polygons.push_back(pts);
        }
    }
    struct Word {
        std::string text;
        int x, y;  // points
    };
    int dpi, w, h;
    Fixed scale;
    std::vector<Word> words;
    std::vector<QRect> rects;                    // points
    std::vector<std::vector<QPointF>> paths;     // 10 curves: 31 points
    std::vector<std::vector<QPointF>> polygons;  // points
    // Points to device pixels without rounding: 36 points are 150 pixels at 300 dpi. Callers round
    // where they need whole pixels.
    double px(double points) const { return points * dpi / 72.0; }
};

Fixed fx(double points) {
    return Fixed(std::lround(points * kFixedOne));
}

// The benchmark library may call this several times while it looks for an iteration count, so
// everything is built and released within one call.
void drawPage(benchmark::State& state, int dpi, int families) {
    needGuiApplication();
    const Page page(dpi);
    const win::HDC screen = win::CreateScreenDC(64, 64, 24, 1);
    const win::HDC memory = win::CreateCompatibleDC(screen);
    // Made from the screen DC, not the memory DC: a new memory DC holds a monochrome bitmap, and a
    // bitmap compatible with it would be monochrome too.
    const win::HBITMAP surface = win::CreateCompatibleBitmap(screen, page.w, page.h);
    win::SelectObject(memory, surface);
    afx::Dc dc;
    dc.Attach(memory);

    FontEngineC engine;
    Reader reader;
    // The reader is a local object, so the previous one must be restored before this function
    // returns.
    const FontStateReaderI* previousReader = SetFontStateReader(&reader);
    // Ten points rounded to whole pixels: 13 at 96 dpi and 42 at 300. Both sides use this one
    // number.
    TextFont font{(10 * dpi + 36) / 72};
    auto port = std::make_unique<Port>(dc, PortPlacement{0, 0, page.scale, page.scale, kFixedOne});
    port->SetFontState(reinterpret_cast<FontStateC*>(&font), true);
    PenResourceC pen(kPenSolid, 0, {0, 0, 128});
    FillResourceC fill;
    fill.colour = {200, 220, 120};
    port->SetLineState(&pen, true);
    port->SetFillState(&fill, true);

    std::vector<std::unique_ptr<PathObjectC>> paths;
    for (const auto& pts : page.paths) {
        auto path = std::make_unique<PathObjectC>();
        // Consecutive curves share a point, so k advances by 3; 31 points give ten curves, the
        // last from point 27 to point 30.
        for (size_t k = 0; k + 3 < pts.size(); k += 3) {
            auto p = [&](size_t i) { return Point{fx(pts[i].x()), fx(pts[i].y())}; };
            path->AddSegment(new CurveSegmentC(p(k), p(k + 3), p(k + 1), p(k + 2)));
        }
        paths.push_back(std::move(path));
    }
    std::vector<std::vector<Point>> polygons;
    for (const auto& pts : page.polygons) {
        std::vector<Point> out;
        for (const QPointF& q : pts) out.push_back({fx(q.x()), fx(q.y())});
        polygons.push_back(out);
    }
    BitmapC image;
    image.SetSize(1000, 1000);
    image.SetDepth(24, -1);
    image.AllocatePixels();
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x) {
            // Rows are found through the stride, which can exceed the 3000 bytes of pixels. The
            // bytes are in blue, green, red order, the reverse of the qRgb arguments below: x =
            // 300, y = 5 stores 44, 5, 41 here and is qRgb(41, 5, 44) there.
            uint8_t* p = image.pixels + y * image.Stride() + 3 * x;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
        }
    // Half of 612 by half of 792 points, the same area as Qt's page.w / 2 by page.h / 2: 408 x 528
    // pixels at 96 dpi.
    const Box imageBox{0, 0, fx(306), fx(396)};

    // Qt's side: the same primitives in device pixels.
    QImage target(page.w, page.h, QImage::Format_RGB32);
    // A new QImage has undefined contents until it is filled.
    target.fill(Qt::white);
    QRawFont raw(QString::fromLatin1(kFile), font.pixels, QFont::PreferNoHinting);
    std::vector<QGlyphRun> runs;
    std::vector<QPointF> origins;
    for (const Page::Word& w : page.words) {
        QGlyphRun run;
        run.setRawFont(raw);
        const QList<quint32> glyphs =
            raw.glyphIndexesForString(QString::fromLatin1(w.text.c_str()));
        run.setGlyphIndexes(glyphs);
        QList<QPointF> positions;
        qreal at = 0;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        for (const QPointF& a : advances) {
            positions.push_back(QPointF(at, 0));
            // Advances are rounded one by one, so glyphs start on whole pixels as in GDI: two
            // advances of 7.6 put the third glyph at 16, not 15.2.
            at += std::round(a.x());
        }
        run.setPositions(positions);
        runs.push_back(run);
        origins.emplace_back(std::round(page.px(w.x)), std::round(page.px(w.y)));
    }
    std::vector<QPainterPath> qpaths;
    for (const auto& pts : page.paths) {
        QPainterPath qp;
        qp.moveTo(page.px(pts[0].x()), page.px(pts[0].y()));
        for (size_t k = 0; k + 3 < pts.size(); k += 3)
            qp.cubicTo(page.px(pts[k + 1].x()), page.px(pts[k + 1].y()), page.px(pts[k + 2].x()),
                       page.px(pts[k + 2].y()), page.px(pts[k + 3].x()), page.px(pts[k + 3].y()));
        qpaths.push_back(qp);
    }
    std::vector<QPolygon> qpolygons;
    for (const auto& pts : page.polygons) {
        QPolygon q;
        for (const QPointF& p : pts)
            q << QPoint(int(std::lround(page.px(p.x()))), int(std::lround(page.px(p.y()))));
        qpolygons.push_back(q);
    }
    QImage qimage(1000, 1000, QImage::Format_RGB888);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x)
            qimage.setPixel(x, y, qRgb(uint8_t(x ^ y), uint8_t(y), uint8_t(x)));
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // The same colours as the port's pen and fill. Width 0 is Qt's cosmetic pen, one pixel wide at
    // any scale.
    const QPen qpen(QColor(0, 0, 128), 0);
    const QBrush qbrush(QColor(200, 220, 120));

    bench::timedVersus(
        state, "qpainter", size_t(page.w) * page.h * 4,
        [&] {
            // The image comes first because it covers the top left quarter; drawn later it would
            // hide the other families there.
            if (families & kImage) port->DrawImage(image, nullptr, {0, 0, 1000, 1000}, imageBox, 1);
            if (families & kRects)
                for (const QRect& r : page.rects)
                    port->DrawRect({r.x() * kFixedOne, r.y() * kFixedOne, r.width() * kFixedOne,
                                    r.height() * kFixedOne});
            if (families & kPaths)
                for (auto& path : paths) port->DrawPath(*path, nullptr);
            if (families & kPolygons)
                for (const auto& p : polygons)
                    port->DrawPolygon(p.data(), int32_t(p.size()), nullptr);
            if (families & kText)
                for (const Page::Word& w : page.words)
                    port->DrawText({w.x * kFixedOne, w.y * kFixedOne}, w.text.data(),
                                   int32_t(w.text.size()), -1, 0, 0, nullptr, 0);
        },
        [&] {
            if (families & kImage) painter.drawImage(QRect(0, 0, page.w / 2, page.h / 2), qimage);
            // Set again on every run, because the text branch leaves a black pen behind.
            painter.setPen(qpen);
            painter.setBrush(qbrush);
            if (families & kRects)
                for (const QRect& r : page.rects)
                    painter.drawRect(QRectF(page.px(r.x()), page.px(r.y()), page.px(r.width()),
                                            page.px(r.height())));
            if (families & kPaths)
                for (const QPainterPath& p : qpaths) painter.drawPath(p);
            if (families & kPolygons)
                for (const QPolygon& p : qpolygons) painter.drawPolygon(p);
            if (families & kText) {
                painter.setPen(Qt::black);
                for (size_t i = 0; i < runs.size(); ++i) painter.drawGlyphRun(origins[i], runs[i]);
            }
        });
    painter.end();
    port.reset();
    SetFontStateReader(previousReader);
    // The handle is taken out of the wrapper before DeleteDC, so that it is not released twice.
    // The DC goes before the bitmap, which GDI does not delete while it is selected into one.
    dc.Detach();
    win::DeleteDC(memory);
    win::DeleteObject(surface);
    win::DeleteDC(screen);
}

const int registered = [] {
    struct Named {
        const char* name;
        int families;
    };
    const Named families[] = {{"", kAll},         {"/text", kText},         {"/rects", kRects},
                              {"/paths", kPaths}, {"/polygons", kPolygons}, {"/image", kImage}};
    for (int dpi : {96, 300})
        for (const Named& f : families) {
            const std::string name =
                "dsq/port/page-" + std::to_string(dpi) + "dpi" + f.name + "/vs-qpainter";
            // Copied because f refers to the local table, which is gone by the time the benchmark
            // runs.
            const int which = f.families;
            benchmark::RegisterBenchmark(name.c_str(), [dpi, which](benchmark::State& s) {
                drawPage(s, dpi, which);
            })->Unit(benchmark::kMillisecond);
        }
    return 0;
}();

}  // namespace
