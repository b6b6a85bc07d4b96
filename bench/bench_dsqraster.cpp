// The raster machinery of the DSQ viewer on the standard pages: dithering
// and plain reduction of the 24-bit colour page (2550 x 3300), each against
// a memcpy of that page; a 45-degree turn of the 8-bit grey page against a
// memcpy of the turned page; and JPEG reading and writing of the colour page
// at level 5 (quality 80) against libjpeg-turbo decoding into, and encoding
// from, a plain buffer the same page in the same run (.../vs-libjpeg).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/fixed.h"
#include "core/geometry.h"
#include "core/streams.h"
#include "ratio.h"
#include "render/raster/bitmap.h"
#include "render/raster/jpegglue.h"
#include "render/testsupport/rasters.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

const BitmapC& colourPage() {
    static const std::unique_ptr<BitmapC> page = testsupport::ColourPage();
    return *page;
}

const BitmapC& greyPage() {
    static const std::unique_ptr<BitmapC> page = testsupport::GreyPage();
    return *page;
}

size_t pageBytes(const BitmapC& b) {
    return size_t(b.Stride()) * size_t(b.height);
}

// The bytes of the turned grey page.
size_t turnedBytes() {
    static const size_t bytes = [] {
        BitmapC b(greyPage());
        b.Transform(TransformC(Fixed(45 * kFixedOne)));
        return pageBytes(b);
    }();
    return bytes;
}

// The colour page as the glue writes it at level 5 (its orientation byte
// first), and as libjpeg-turbo writes the same rows at quality 80.
const Bytes& glueJpeg() {
    static const Bytes bytes = [] {
        MemoryOutputStreamC out;
        WriteJpeg(out, const_cast<BitmapC&>(colourPage()), 5);
        out.Flush();
        return Bytes(out.Data(), out.Data() + out.Size());
    }();
    return bytes;
}

const Bytes& plainJpeg() {
    static const Bytes bytes = testsupport::EncodeJpeg(colourPage().pixels, colourPage().Stride(),
                                                       colourPage().width, colourPage().height, 80);
    return bytes;
}

// An unbuffered stream into a vector whose room is reserved once, as a
// document file's stream takes bytes: the glue's own cost is what counts.
class VectorOutputStream final : public OutputStreamI {
  public:
    explicit VectorOutputStream(size_t room) : OutputStreamI(0, 0) { bytes.reserve(room); }
    void Emit(const void* source, uint32_t n) override {
        const auto* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + n);
        emitted += n;
    }
    Bytes bytes;
};

// A reduction of a fresh copy of a page each iteration (the copy untimed).
template <typename Reduce>
void reduction(benchmark::State& state, const BitmapC& page, size_t bytes, Reduce reduce) {
    bool ok = true;
    bench::timedRatio(
        state, bytes, [&] { return std::make_unique<BitmapC>(page); },
        [&](std::unique_ptr<BitmapC>& b) {
            reduce(*b);
            ok = ok && b->pixels != nullptr;
        },
        [](std::unique_ptr<BitmapC>& b) { b.reset(); });
    if (!ok) state.SkipWithError("no pixels");
}

void ditherToCube(benchmark::State& state) {
    reduction(state, colourPage(), pageBytes(colourPage()),
              [](BitmapC& b) { b.ConvertToDepth(8); });
}

void ditherToBlackWhite(benchmark::State& state) {
    reduction(state, colourPage(), pageBytes(colourPage()),
              [](BitmapC& b) { b.ConvertToDepth(1); });
}

void reduceToCube(benchmark::State& state) {
    reduction(state, colourPage(), pageBytes(colourPage()), [](BitmapC& b) { b.ReduceToDepth(8); });
}

void turnGreyPage(benchmark::State& state) {
    reduction(state, greyPage(), turnedBytes(),
              [](BitmapC& b) { b.Transform(TransformC(Fixed(45 * kFixedOne))); });
}

void jpegRead(benchmark::State& state) {
    (void)glueJpeg();
    (void)plainJpeg();
    bool ok = true;
    bench::timedVersus(
        state, "libjpeg", pageBytes(colourPage()),
        [&] {
            MemoryInputStreamC in(glueJpeg().data(), uint32_t(glueJpeg().size()));
            BitmapC b;
            ok = ReadJpeg(in, b) && ok;
        },
        [&] {
            int32_t w = 0, h = 0;
            const Bytes rows =
                testsupport::DecodeJpeg(plainJpeg().data(), plainJpeg().size(), &w, &h);
            ok = !rows.empty() && ok;
        });
    if (!ok) state.SkipWithError("decoding failed");
}

void jpegWrite(benchmark::State& state) {
    (void)plainJpeg();
    bool ok = true;
    bench::timedVersus(
        state, "libjpeg", pageBytes(colourPage()),
        [&] {
            VectorOutputStream out(2 * plainJpeg().size());
            ok = WriteJpeg(out, const_cast<BitmapC&>(colourPage()), 5) && ok;
        },
        [&] {
            const BitmapC& p = colourPage();
            ok =
                !testsupport::EncodeJpeg(p.pixels, p.Stride(), p.width, p.height, 80).empty() && ok;
        });
    if (!ok) state.SkipWithError("encoding failed");
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/dsq-colour-page", bench::memcpyRatio,
                                 size_t(2550) * 3300 * 3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/dither/colour-page-to-cube", ditherToCube)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/dither/colour-page-to-bw", ditherToBlackWhite)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/reduce/colour-page-to-cube", reduceToCube)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/transform/grey-page-45", turnGreyPage)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/jpeg-read/colour-page/vs-libjpeg", jpegRead)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/jpeg-write/colour-page/vs-libjpeg", jpegWrite)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
