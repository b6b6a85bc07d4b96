// The codings of DSQ chunks on the standard grey page (8,415,000 bytes of
// 8-bit pixels), each against zlib on the same page in the same loop:
// LZSS and LZW decoding against uncompress of the page deflated at level 6
// (.../vs-inflate), LZSS encoding against compress2 at level 6
// (.../vs-deflate). Each also reports its ratio to a memcpy of the page
// (ratio.h).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/streams.h"
#include "ratio.h"
#include "render/raster/decodingstream.h"
#include "render/testsupport/lzssmemory.h"
#include "render/testsupport/lzwcodes.h"
#include "render/testsupport/samples.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

const Bytes& page() {
    return testsupport::GreyPageBytes();
}

const Bytes& deflated() {
    static const Bytes z = [] {
        uLongf n = compressBound(page().size());
        Bytes out(n);
        if (compress2(out.data(), &n, page().data(), page().size(), 6) != Z_OK) out.clear();
        out.resize(n);
        return out;
    }();
    return z;
}

const Bytes& lzssCoded() {
    static const Bytes c = testsupport::LzssEncode(page());
    return c;
}

const Bytes& lzwCoded() {
    static const Bytes c = testsupport::LzwEncode(page());
    return c;
}

bool inflatePage(Bytes& out) {
    uLongf n = out.size();
    return uncompress(out.data(), &n, deflated().data(), deflated().size()) == Z_OK &&
           n == page().size();
}

// Runs ours and zlib's in turns within each iteration, so that drift and
// caches fall alike on both, and reports both ratios. A slow coding takes
// several turns an iteration, so that one slow turn of either side does not
// make the ratio.
template <typename Ours, typename Theirs>
void versus(benchmark::State& state, const char* reference, Ours ours, Theirs theirs,
            int turns = 1) {
    double oursSeconds = 0, theirsSeconds = 0;
    bool ok = true;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2 * turns; ++k) {
            const auto t0 = bench::Clock::now();
            if ((k % 2 == 0) == (turn % 2 == 0)) {
                ok = ours() && ok;
                benchmark::ClobberMemory();
                oursSeconds += bench::secondsSince(t0);
            } else {
                ok = theirs() && ok;
                benchmark::ClobberMemory();
                theirsSeconds += bench::secondsSince(t0);
            }
            if (k % 2 == 1) ++turn;
        }
    }
    if (!ok) {
        state.SkipWithError("coding failed");
        return;
    }
    // Iteration time includes zlib's turns; the ratios count ours alone, per
    // coding of the page.
    bench::reportRatio(state, oursSeconds / turns, page().size());
    bench::reportRatioTo(state, reference, oursSeconds, theirsSeconds, page().size());
}

// How large the coded page is, and zlib's.
void codedSizes(benchmark::State& state, const Bytes& coded) {
    state.counters["coded_bytes"] = static_cast<double>(coded.size());
    state.counters["zlib_bytes"] = static_cast<double>(deflated().size());
}

void lzssDecode(benchmark::State& state) {
    (void)lzssCoded();
    (void)deflated();
    Bytes ours(page().size()), theirs(page().size());
    versus(
        state, "inflate",
        [&] {
            testsupport::LzssMemoryDecoderC decoder(lzssCoded().data(), lzssCoded().size());
            decoder.Start();
            const uint32_t n = decoder.Read(ours.data(), static_cast<uint32_t>(ours.size()));
            return n == page().size();
        },
        [&] { return inflatePage(theirs); });
    if (ours != page() || theirs != page()) state.SkipWithError("pages differ");
    codedSizes(state, lzssCoded());
}

void lzwDecode(benchmark::State& state) {
    (void)lzwCoded();
    (void)deflated();
    Bytes ours(page().size()), theirs(page().size());
    versus(
        state, "inflate",
        [&] {
            // As the chunk container reads: a buffered decoding stream over
            // an unbuffered source.
            MemoryInputStreamC source(lzwCoded().data(), static_cast<uint32_t>(lzwCoded().size()));
            DecodingInputStreamC stream(&source, 4096, 8, 0, 0, 0, 0, 0, 0);
            const uint32_t n = stream.Read(ours.data(), static_cast<uint32_t>(ours.size()));
            return n == page().size();
        },
        [&] { return inflatePage(theirs); });
    if (ours != page() || theirs != page()) state.SkipWithError("pages differ");
    codedSizes(state, lzwCoded());
}

void lzssEncode(benchmark::State& state) {
    (void)lzssCoded();
    testsupport::LzssMemoryEncoderC encoder;
    encoder.out.reserve(page().size() * 9 / 8 + 16);
    Bytes theirs(compressBound(page().size()));
    versus(
        state, "deflate",
        [&] {
            encoder.out.clear();
            encoder.Start();
            encoder.Encode(page().data(), static_cast<uint32_t>(page().size()));
            encoder.Finish();
            return !encoder.out.empty();
        },
        [&] {
            uLongf n = theirs.size();
            return compress2(theirs.data(), &n, page().data(), page().size(), 6) == Z_OK;
        },
        3);
    if (encoder.out != lzssCoded()) state.SkipWithError("coding differs");
    codedSizes(state, lzssCoded());
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/dsq-grey-page", bench::memcpyRatio, page().size())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/lzss-decode/grey-page/vs-inflate", lzssDecode)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/lzw-decode/grey-page/vs-inflate", lzwDecode)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/lzss-encode/grey-page/vs-deflate", lzssEncode)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
