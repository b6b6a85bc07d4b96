// The font player realising a PFR font against FreeType: adding the
// TrueType builder's fixture font (DejaVu Sans codes 32 to 126 with stems)
// as a resource and realising it (the core built over it, the TrueType
// font built and written to its temporary file, the font-resource file
// made and the font installed for the process) against FreeType opening
// the written TrueType file and loading every glyph of it at 24 pixels per
// em, hinted. The counter ratio_to_freetype is our time over FreeType's
// (fonts/realize/vs-freetype); the bytes are the written file's.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <qvtest/private_font_config.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "fonts/fontlib/fontplayer.h"
#include "fonts/tests/ttfcheck.h"
#include "fonts/testsupport/dejavu.h"
#include "ratio.h"

namespace {

using namespace dsq;
using namespace win;

// Installing fonts goes through the GDI layer's font database, which needs
// Qt's GUI application (offscreen).
void needGuiApplication() {
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench_fontplayer";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

void realizeVsFreeType(benchmark::State& state) {
    needGuiApplication();
    qvtest::PrivateFontConfig fonts(qvtest::PrivateFontConfig::DejaVu);
    dsqtest::DejaVuFace face;
    if (!fonts.ok() || !face.ok()) {
        state.SkipWithError("the DejaVu fonts (fonts-dejavu-core) are missing");
        return;
    }
    const std::vector<uint8_t> pfr = dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face));
    HGLOBAL mem = dsqtest::movableCopy(pfr);
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    double oursSeconds = 0, theirsSeconds = 0;
    size_t bytes = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        HGLOBAL inst = FontPlayerOpen(nullptr);
        HGLOBAL res =
            FontPlayerAddFontResource(inst, kPlayerSourceMemory, mem.value, 0, nullptr, nullptr);
        HGLOBAL font = res ? FontPlayerRealizeFont(inst, 0, 0, res, nullptr) : HGLOBAL();
        oursSeconds += bench::secondsSince(t0);
        if (!font) {
            state.SkipWithError("the fixture font does not realise");
            FontPlayerClose(inst);
            break;
        }
        FontPlayerFont record = *static_cast<FontPlayerFont*>(GlobalLock(font));
        GlobalUnlock(font);

        t0 = bench::Clock::now();
        FT_Face built = nullptr;
        if (FT_New_Face(library, record.ttfName, 0, &built) == 0) {
            FT_Set_Pixel_Sizes(built, 0, 24);
            for (FT_Long g = 0; g < built->num_glyphs; ++g) {
                FT_Load_Glyph(built, static_cast<FT_UInt>(g), FT_LOAD_DEFAULT);
                sum += built->glyph->advance.x;
            }
            FT_Done_Face(built);
        }
        theirsSeconds += bench::secondsSince(t0);
        benchmark::DoNotOptimize(sum);
        if (!built) {
            state.SkipWithError("FreeType does not open the written font");
            FontPlayerReleaseFont(inst, font);
            FontPlayerRemoveFontResource(inst, res);
            FontPlayerClose(inst);
            break;
        }
        std::error_code error;
        bytes = static_cast<size_t>(std::filesystem::file_size(record.ttfName, error));
        FontPlayerReleaseFont(inst, font);
        FontPlayerRemoveFontResource(inst, res);
        FontPlayerClose(inst);
    }
    bench::reportRatio(state, oursSeconds, bytes);
    bench::reportRatioTo(state, "freetype", oursSeconds, theirsSeconds, bytes);
    FT_Done_FreeType(library);
    GlobalFree(mem);
}

}  // namespace

BENCHMARK(realizeVsFreeType)->Name("fonts/realize/vs-freetype")->Unit(benchmark::kMicrosecond);
