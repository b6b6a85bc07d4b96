// GDI calls from several threads at once: each thread draws with its own DCs
// and bitmaps and shares a palette, a brush and the stock objects.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include <thread>
#include <vector>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

TEST(Threads, DrawWithOwnDcsAndSharedObjects) {
    LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
    Owned<HPALETTE> pal(CreatePalette(&lp));
    Owned<HBRUSH> brush(CreateSolidBrush(PALETTEINDEX(0)));
    // Each thread writes only its own int element, and the main thread reads them after the joins,
    // so no lock is needed.
    std::vector<int> ok(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it; the objects captured by
        // reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            int good = 0;
            for (int round = 0; round < 40; ++round) {
                HDC screen = CreateScreenDC(32, 16, t % 2 ? 8 : 24, 1);
                HDC mem = CreateCompatibleDC(screen);
                HBITMAP bm = CreateCompatibleBitmap(screen, 16, 16);
                HGDIOBJ oldBitmap = SelectObject(mem, bm);
                HPALETTE oldPal = SelectPalette(mem, pal, FALSE);
                HGDIOBJ oldBrush = SelectObject(mem, brush);
                BitBlt(mem, 0, 0, 16, 16, nullptr, 0, 0, PATCOPY);
                BitBlt(screen, t, 0, 16, 16, mem, 0, 0, SRCCOPY);
                SelectObject(mem, GetStockObject(BLACK_BRUSH));
                BitBlt(mem, 0, 0, 8, 16, nullptr, 0, 0, PATCOPY);
                // Black ORed over the left half and the right half ORed with itself change
                // nothing, so columns t to t + 15 keep the brush's colour. Thread 5 reads x = 5,
                // 13 and 21: two brush pixels, then the untouched white just past the copy.
                BitBlt(screen, t, 0, 16, 16, mem, 0, 0, SRCPAINT);
                std::vector<COLORREF> px = readDc(screen, 32, 16);
                good += px[size_t(t)] == RGB(10, 20, 30) && px[size_t(t) + 8] == RGB(10, 20, 30) &&
                        px[size_t(t) + 16] == RGB(255, 255, 255);
                // Deselecting comes first, since DeleteObject fails on a bitmap still selected
                // into a DC.
                SelectObject(mem, oldBrush);
                SelectPalette(mem, oldPal, FALSE);
                SelectObject(mem, oldBitmap);
                good += DeleteObject(bm) && DeleteDC(mem) && DeleteDC(screen);
            }
            ok[size_t(t)] = good;
        });
    }
    for (std::thread& th : threads) th.join();
    // Two points a round, one for pixels and one for cleanup, over 40 rounds.
    for (int good : ok) EXPECT_EQ(good, 80);
}

}  // namespace
