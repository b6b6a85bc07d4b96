// The block transfers of the GDI layer on whole pages, beside a memcpy of the
// same bytes (ratio_to_memcpy, see ratio.h): BitBlt of the colour page
// between two memory DCs (the bytes are the page's 32-bit surface pixels), and
// StretchDIBits of the bilevel page to half size (the bytes are the 32-bit
// pixels it writes). Region and hatch fills of the page beside Qt's painter
// doing the same on a page image of its own (ratio_to_qpainter).
#include <benchmark/benchmark.h>
#include <win/gdi.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

using namespace win;

constexpr int kW = pxmtest::kPageWidth, kH = pxmtest::kPageHeight;

// A 24-bit device and two memory DCs holding page-sized bitmaps, the first
// holding the colour page.
struct Pages {
    HDC screen, a, b;
    HBITMAP pageA, pageB;

    Pages() {
        screen = CreateScreenDC(64, 64, 24, 1);
        a = CreateCompatibleDC(screen);
        b = CreateCompatibleDC(screen);
        pageA = CreateCompatibleBitmap(screen, kW, kH);
        pageB = CreateCompatibleBitmap(screen, kW, kH);
        SelectObject(a, pageA);
        SelectObject(b, pageB);
        const DWORD rowBytes = DibRowBytes(kW, 24);
        std::vector<uint8_t> bits(size_t(rowBytes) * kH);
        const pxmtest::RawPage* planes[3] = {&pxmtest::colourPlane(0), &pxmtest::colourPlane(1),
                                             &pxmtest::colourPlane(2)};
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = bits.data() + size_t(rowBytes) * (kH - 1 - y);
            for (int c = 0; c < 3; ++c) {
                const auto* src = reinterpret_cast<const uint8_t*>(planes[c]->origin()) +
                                  size_t(planes[c]->bytesPerLine) * y;
                for (int x = 0; x < kW; ++x) row[3 * x + 2 - c] = src[x ^ 3];
            }
        }
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBits(nullptr, pageA, 0, kH, bits.data(), &info, DIB_RGB_COLORS);
        BitBlt(b, 0, 0, kW, kH, a, 0, 0, SRCCOPY);
    }
};

Pages& pages() {
    static Pages p;
    return p;
}

const size_t kSurfaceBytes = size_t(kW) * kH * 4;

void memcpySurface(benchmark::State& state) {
    std::vector<uint8_t> from(kSurfaceBytes, 0x5A), to(kSurfaceBytes);
    bench::timedRatio(state, kSurfaceBytes,
                      [&] { std::memcpy(to.data(), from.data(), kSurfaceBytes); });
}

void bitBlt(benchmark::State& state, DWORD rop) {
    Pages& p = pages();
    bench::timedRatio(state, kSurfaceBytes, [&] { BitBlt(p.b, 0, 0, kW, kH, p.a, 0, 0, rop); });
}

// The bilevel page as a 1-bit bottom-up DIB, black ink (set bits) on white.
struct BilevelDib {
    std::vector<uint8_t> bytes;
    BilevelDib() {
        const pxmtest::RawPage& page = pxmtest::bilevelPage();
        const DWORD rowBytes = DibRowBytes(kW, 1);
        const size_t header = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);
        bytes.assign(header + size_t(rowBytes) * kH, 0);
        BITMAPINFOHEADER h{sizeof h, kW, kH, 1, 1, BI_RGB, 0, 11811, 11811, 2, 0};
        std::memcpy(bytes.data(), &h, sizeof h);
        const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        std::memcpy(bytes.data() + sizeof h, table, sizeof table);
        for (int y = 0; y < kH; ++y) {
            const auto* src =
                reinterpret_cast<const uint8_t*>(page.origin()) + size_t(page.bytesPerLine) * y;
            uint8_t* row = bytes.data() + header + size_t(rowBytes) * (kH - 1 - y);
            for (DWORD i = 0; i < rowBytes; ++i) row[i] = src[i ^ 3];
        }
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    const void* bits() const { return bytes.data() + sizeof(BITMAPINFOHEADER) + 8; }
};

void stretchBilevelHalf(benchmark::State& state) {
    static const BilevelDib dib;
    Pages& p = pages();
    SetStretchBltMode(p.b, BLACKONWHITE);
    const size_t written = size_t(kW / 2) * (kH / 2) * 4;
    bench::timedRatio(state, written, [&] {
        StretchDIBits(p.b, 0, 0, kW / 2, kH / 2, 0, 0, kW, kH, dib.bits(), dib.info(),
                      DIB_RGB_COLORS, SRCCOPY);
    });
}

// Times ours and Qt's painter in turns, and reports ours over Qt's.
template <class Ours, class Theirs>
void versusQPainter(benchmark::State& state, Ours ours, Theirs theirs) {
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const auto t0 = bench::Clock::now();
            if ((k == 0) == (turn % 2 == 0)) {
                ours();
                oursSeconds += bench::secondsSince(t0);
            } else {
                theirs();
                theirsSeconds += bench::secondsSince(t0);
            }
        }
        benchmark::ClobberMemory();
        ++turn;
    }
    bench::reportRatioTo(state, "qpainter", oursSeconds, theirsSeconds, kSurfaceBytes);
}

// A page image for Qt's painter, white.
QImage& qtPage() {
    static QImage image = [] {
        QImage i(kW, kH, QImage::Format_RGB32);
        i.fill(Qt::white);
        return i;
    }();
    return image;
}

// A polygon of 1000 vertices round the page's centre, its radius waving.
std::vector<POINT> wavyPolygon() {
    std::vector<POINT> points;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 1000; ++i) {
        const double t = 2 * pi * i / 1000, r = 1100 + 250 * std::sin(9 * t);
        points.push_back({LONG(kW / 2 + r * std::cos(t)), LONG(kH / 2 + r * 1.3 * std::sin(t))});
    }
    return points;
}

void paintPolygonRegion(benchmark::State& state) {
    Pages& p = pages();
    const std::vector<POINT> points = wavyPolygon();
    HRGN region = CreatePolygonRgn(points.data(), int(points.size()), ALTERNATE);
    HBRUSH brush = CreateSolidBrush(RGB(30, 60, 90));
    HGDIOBJ old = SelectObject(p.b, brush);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            path.moveTo(points[i].x, points[i].y);
        else
            path.lineTo(points[i].x, points[i].y);
    }
    path.closeSubpath();
    QPainter painter(&qtPage());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QBrush qtBrush(QColor(30, 60, 90));
    versusQPainter(
        state, [&] { PaintRgn(p.b, region); }, [&] { painter.fillPath(path, qtBrush); });
    SelectObject(p.b, old);
    DeleteObject(brush);
    DeleteObject(region);
}

void hatchRectangle(benchmark::State& state) {
    Pages& p = pages();
    HBRUSH brush = CreateHatchBrush(HS_BDIAGONAL, RGB(200, 0, 0));
    HGDIOBJ oldBrush = SelectObject(p.b, brush);
    HGDIOBJ oldPen = SelectObject(p.b, GetStockObject(NULL_PEN));
    SetBkMode(p.b, TRANSPARENT);
    QPainter painter(&qtPage());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QBrush qtBrush(QColor(200, 0, 0), Qt::BDiagPattern);
    versusQPainter(
        state, [&] { Rectangle(p.b, 0, 0, kW + 1, kH + 1); },
        [&] { painter.fillRect(QRect(0, 0, kW, kH), qtBrush); });
    SetBkMode(p.b, OPAQUE);
    SelectObject(p.b, oldPen);
    SelectObject(p.b, oldBrush);
    DeleteObject(brush);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/gdi-page32", memcpySurface)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/bitblt/colour/copy", bitBlt, SRCCOPY)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/bitblt/colour/and", bitBlt, SRCAND)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/bitblt/colour/notcopy", bitBlt, NOTSRCCOPY)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/bitblt/colour/paint", bitBlt, SRCPAINT)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/stretchdib/bilevel/half", stretchBilevelHalf)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/paintrgn/polygon1000/page/vs-qpainter", paintPolygonRegion)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gdi/rectangle/hatch/page/vs-qpainter", hatchRectangle)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
