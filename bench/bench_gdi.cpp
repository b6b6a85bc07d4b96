// The block transfers of the GDI layer on whole pages, beside a memcpy of the
// same bytes (ratio_to_memcpy, see ratio.h): BitBlt of the colour page
// between two memory DCs (the bytes are the page's 32-bit surface pixels), and
// StretchDIBits of the bilevel page to half size (the bytes are the 32-bit
// pixels it writes).
#include <benchmark/benchmark.h>
#include <win/gdi.h>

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
    return 0;
}();

}  // namespace
