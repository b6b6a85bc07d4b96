// Painting annotations: 1,000 Sticky Notes (a filled frame, the shadow, the
// text re-wrapped to the box before every paint) against the same 1,000
// boxes as Text objects with the same text and font (ratio_to_text).
#include <benchmark/benchmark.h>
#include <markup/mkp.h>
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>

#include "engine/handle.h"
#include "engine/store.h"
#include "engine/view.h"
#include "ratio.h"

namespace {

using namespace win;

constexpr int kNotes = 1000;
constexpr int kPage = 1000;

// Makes one QApplication on the first call and keeps it for the rest of the process, so later
// calls do nothing. The platform falls back to offscreen only when the environment has not already
// chosen one, and that must happen before the constructor runs. QApplication holds references to
// argc and argv, which is why they are static rather than locals of the lambda.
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
        // Eight columns and sixteen rows give 128 places, so the objects pile up about eight deep:
        // i = 128 lands on (0, 0) again, over i = 0. The last box of a row ends at 7 * 124 + 120 =
        // 988 and the lowest at 15 * 62 + 60 = 990, both inside the page of 1000.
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
    // Both annotations paint into the same bitmap through the same device context, so the two
    // sides differ only in the kind of object. The byte count takes four bytes a pixel, 4,000,000
    // in all.
    bench::timedVersus(
        state, "text", size_t(kPage) * kPage * 4, [&] { mkp::MKP_store_paint_all(a, dc); },
        [&] { mkp::MKP_store_paint_all(b, dc); });
    // A bitmap cannot be deleted properly while it is selected into a device context, so the
    // earlier object goes back first.
    SelectObject(dc, held);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(HWND(), screen);
    MKP_annotation_destroy(notes);
    MKP_annotation_destroy(texts);
}

const int registered = [] {
    benchmark::RegisterBenchmark("markup/paint/1k-sticky/vs-text", stickyVersusText)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
