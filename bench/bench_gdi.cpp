// The block transfers of the GDI layer on whole pages, beside a memcpy of the
// same bytes (ratio_to_memcpy, see ratio.h): BitBlt of the colour page
// between two memory DCs (the bytes are the page's 32-bit surface pixels), and
// StretchDIBits of the bilevel page to half size (the bytes are the 32-bit
// pixels it writes). Region and hatch fills of the page beside Qt's painter
// doing the same on a page image of its own (ratio_to_qpainter). A metafile
// of 5000 records played onto the page beside a QPicture of the same
// drawing played by Qt's painter (ratio_to_qpicture).
#include <benchmark/benchmark.h>
#include <win/gdi.h>
#include <win/metafile.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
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
            // A positive biHeight means a bottom-up DIB, so page row 0 goes to the buffer's last
            // row, kH - 1.
            uint8_t* row = bits.data() + size_t(rowBytes) * (kH - 1 - y);
            for (int c = 0; c < 3; ++c) {
                const auto* src = reinterpret_cast<const uint8_t*>(planes[c]->origin()) +
                                  size_t(planes[c]->bytesPerLine) * y;
                // The planes keep their pixels in 32-bit words, first pixel in the top byte, so on
                // a little-endian machine pixel 0 is byte 3 and pixel 5 is byte 6. A 24-bit DIB
                // stores blue, green, red, hence 2 - c: plane 0 goes to byte 2 of the pixel, plane
                // 2 to byte 0.
                for (int x = 0; x < kW; ++x) row[3 * x + 2 - c] = src[x ^ 3];
            }
        }
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        SetDIBits(nullptr, pageA, 0, kH, bits.data(), &info, DIB_RGB_COLORS);
        BitBlt(b, 0, 0, kW, kH, a, 0, 0, SRCCOPY);
    }
};

// Made at the first call and shared by the benchmarks that draw. They draw on b, and what one
// leaves there is the next one's background; a is read but not drawn on after construction.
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
        // 11811 pixels per metre is 300 dpi (11811 x 0.0254 = 299.9994); the 2 counts the colour
        // table entries that follow.
        BITMAPINFOHEADER h{sizeof h, kW, kH, 1, 1, BI_RGB, 0, 11811, 11811, 2, 0};
        std::memcpy(bytes.data(), &h, sizeof h);
        const RGBQUAD table[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        std::memcpy(bytes.data() + sizeof h, table, sizeof table);
        for (int y = 0; y < kH; ++y) {
            const auto* src =
                reinterpret_cast<const uint8_t*>(page.origin()) + size_t(page.bytesPerLine) * y;
            uint8_t* row = bytes.data() + header + size_t(rowBytes) * (kH - 1 - y);
            // Same word order as the colour planes: the leftmost eight pixels are in byte 3. DIB
            // rows are a multiple of four bytes, so i ^ 3 stays inside the row.
            for (DWORD i = 0; i < rowBytes; ++i) row[i] = src[i ^ 3];
        }
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
    // The 8 is the two four-byte palette entries, so this offset has to stay equal to header in
    // the constructor.
    const void* bits() const { return bytes.data() + sizeof(BITMAPINFOHEADER) + 8; }
};

void stretchBilevelHalf(benchmark::State& state) {
    static const BilevelDib dib;
    Pages& p = pages();
    // BLACKONWHITE combines dropped and kept pixels with AND, so thin black strokes survive the
    // halving where simply dropping lines could lose them. The mode stays set on the shared DC b
    // afterwards.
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
            // On even turns ours runs first, on odd turns Qt's: with turn 0, k = 0 compares true
            // with true and takes ours, and k = 1 takes theirs; with turn 1 both flip. So neither
            // side always finds the caches as the other left them.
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
        // The radius runs from 850 to 1350 in nine waves, and the vertical reach is stretched by
        // 1.3. Point 0 has t = 0 and r = 1100, so it lies at (kW / 2 + 1100, kH / 2).
        const double t = 2 * pi * i / 1000, r = 1100 + 250 * std::sin(9 * t);
        points.push_back({LONG(kW / 2 + r * std::cos(t)), LONG(kH / 2 + r * 1.3 * std::sin(t))});
    }
    return points;
}

void paintPolygonRegion(benchmark::State& state) {
    Pages& p = pages();
    const std::vector<POINT> points = wavyPolygon();
    // ALTERNATE is the even-odd rule, matched by Qt::OddEvenFill on the path below, so both sides
    // fill the same area. The region closes the polygon itself; the path is closed explicitly.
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
    // The old brush goes back first: a brush must not be deleted while a DC still has it selected,
    // and b outlives this benchmark.
    SelectObject(p.b, old);
    DeleteObject(brush);
    DeleteObject(region);
}

void hatchRectangle(benchmark::State& state) {
    Pages& p = pages();
    HBRUSH brush = CreateHatchBrush(HS_BDIAGONAL, RGB(200, 0, 0));
    HGDIOBJ oldBrush = SelectObject(p.b, brush);
    HGDIOBJ oldPen = SelectObject(p.b, GetStockObject(NULL_PEN));
    // Leaves the pixels between the hatch lines alone, as Qt's pattern brush does by default; in
    // OPAQUE mode the gaps would be filled with the background colour as well.
    SetBkMode(p.b, TRANSPARENT);
    QPainter painter(&qtPage());
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QBrush qtBrush(QColor(200, 0, 0), Qt::BDiagPattern);
    // Rectangle leaves out the right and bottom edge, and with a null pen one pixel more, so kW +
    // 1 and kH + 1 are needed to cover columns 0 to kW - 1 and rows 0 to kH - 1, the area of the
    // QRect.
    versusQPainter(
        state, [&] { Rectangle(p.b, 0, 0, kW + 1, kH + 1); },
        [&] { painter.fillRect(QRect(0, 0, kW, kH), qtBrush); });
    SetBkMode(p.b, OPAQUE);
    SelectObject(p.b, oldPen);
    SelectObject(p.b, oldBrush);
    DeleteObject(brush);
}

// A drawing over the page with eight pens and eight brushes, in steps of
// seven calls: a pen and a brush selected, a rectangle, an ellipse, a line
// (move and draw) and a triangle. Recorded: 712 x 7 calls and the 16
// objects made where first selected, 5000 records before the end record.
constexpr int kMetafileSteps = 712;

// Target supplies the drawing calls, and the fixed seed gives both targets the same sequence of
// numbers. make has to fill all eight slots before the first select uses one.
template <class Target>
void drawMetafileScene(Target& t) {
    uint32_t s = 12345;
    auto next = [&](int limit) {
        // Unsigned arithmetic wraps by definition. The shift drops the low 8 bits, which repeat
        // quickly in a generator of this kind.
        s = s * 1103515245u + 12345u;
        return int((s >> 8) % uint32_t(limit));
    };
    for (int i = 0; i < 8; ++i)
        t.make(i, RGB(30 * i, 255 - 30 * i, 90), RGB(255 - 20 * i, 25 * i, 200));
    for (int step = 0; step < kMetafileSteps; ++step) {
        t.select(next(8), next(8));
        // w and h are 20 to 199 and x is at most kW - 201, so the rectangle's right side is at
        // most kW - 2; the ellipse reaches 15 further right and can be clipped by the page edge.
        const int x = next(kW - 200), y = next(kH - 200), w = 20 + next(180), h = 20 + next(180);
        t.rectangle(x, y, x + w, y + h);
        t.ellipse(x + 10, y + 5, x + w + 15, y + h - 5);
        t.line(x, y + h, x + w, y);
        const POINT tri[3] = {{x, y}, {x + w, y + h / 2}, {x + w / 3, y + h}};
        t.polygon(tri);
    }
}

struct GdiScene {
    HDC dc;
    HPEN pens[8];
    HBRUSH brushes[8];
    void make(int i, COLORREF pen, COLORREF brush) {
        pens[i] = CreatePen(PS_SOLID, 1, pen);
        brushes[i] = CreateSolidBrush(brush);
    }
    void select(int pen, int brush) {
        SelectObject(dc, pens[pen]);
        SelectObject(dc, brushes[brush]);
    }
    void rectangle(int l, int t, int r, int b) { Rectangle(dc, l, t, r, b); }
    void ellipse(int l, int t, int r, int b) { Ellipse(dc, l, t, r, b); }
    void line(int x0, int y0, int x1, int y1) {
        MoveToEx(dc, x0, y0, nullptr);
        LineTo(dc, x1, y1);
    }
    void polygon(const POINT (&p)[3]) { Polygon(dc, p, 3); }
};

struct QtScene {
    QPainter& painter;
    QPen pens[8];
    QBrush brushes[8];
    static QColor colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
    void make(int i, COLORREF pen, COLORREF brush) {
        pens[i] = QPen(colour(pen), 1);
        brushes[i] = QBrush(colour(brush));
    }
    void select(int pen, int brush) {
        painter.setPen(pens[pen]);
        painter.setBrush(brushes[brush]);
    }
    // Qt's one-pixel outline covers one pixel more than the width given, while Rectangle leaves
    // out r and b. From l = 10 to r = 30 GDI paints columns 10 to 29; the width of 19 passed here
    // gives Qt the same columns.
    void rectangle(int l, int t, int r, int b) { painter.drawRect(l, t, r - l - 1, b - t - 1); }
    void ellipse(int l, int t, int r, int b) { painter.drawEllipse(l, t, r - l - 1, b - t - 1); }
    void line(int x0, int y0, int x1, int y1) { painter.drawLine(x0, y0, x1, y1); }
    void polygon(const POINT (&p)[3]) {
        const QPoint q[3] = {{p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}};
        painter.drawPolygon(q, 3);
    }
};

// The records of a metafile's bytes before its end record.
int metafileRecords(HMETAFILE mf) {
    std::vector<uint8_t> b(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(b.size()), b.data());
    int records = 0;
    // Records start after the 18-byte header. Each begins with its length as a 32-bit count of
    // 16-bit words and a 16-bit function number, which makes the 6 bytes tested here.
    for (size_t at = 18; at + 6 <= b.size(); ++records) {
        const uint32_t words = uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
        // Function 0 is the end record. A length of 0 also stops the count, since at would never
        // move on.
        if (words == 0 || (b[at + 4] == 0 && b[at + 5] == 0)) break;
        at += size_t(words) * 2;
    }
    return records;
}

void playMetafile(benchmark::State& state) {
    Pages& p = pages();
    HDC recording = CreateMetaFileA(nullptr);
    GdiScene gdiScene{recording, {}, {}};
    drawMetafileScene(gdiScene);
    HMETAFILE mf = CloseMetaFile(recording);
    // The metafile holds its own records for making these objects, so the handles used while
    // recording can go before it is played.
    for (int i = 0; i < 8; ++i) {
        DeleteObject(gdiScene.pens[i]);
        DeleteObject(gdiScene.brushes[i]);
    }
    QPicture picture;
    {
        // The recorder has to end before the picture is played, which its destructor does at the
        // end of this block.
        QPainter recorder(&picture);
        recorder.setRenderHint(QPainter::Antialiasing, false);
        QtScene qtScene{recorder, {}, {}};
        drawMetafileScene(qtScene);
    }
    QPainter painter(&qtPage());
    painter.setRenderHint(QPainter::Antialiasing, false);
    bench::timedVersus(
        state, "qpicture", kSurfaceBytes, [&] { PlayMetaFile(p.b, mf); },
        [&] { picture.play(&painter); });
    state.counters["records"] = metafileRecords(mf);
    DeleteMetaFile(mf);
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
    benchmark::RegisterBenchmark("gdi/playmetafile/records5000/page/vs-qpicture", playMetafile)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
