// Reading the fields of DSQ records through the document core's streams:
// 16 MB of mixed u8, u16 and u32 fields read with the fixed-width helpers
// through a 512-byte buffered file stream (the chunk streams' buffer) over a
// file in memory, beside a memcpy of the same bytes (ratio_to_memcpy, see
// ratio.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/model/object.h"
#include "core/streams.h"
#include "core/testsupport/memoryfile.h"
#include "ratio.h"

namespace {

using namespace dsq;

constexpr size_t kFieldBytes = 1 + 2 + 4;
constexpr size_t kGroups = (16u << 20) / kFieldBytes;
constexpr size_t kBytes = kGroups * kFieldBytes;

const std::vector<uint8_t>& records() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kBytes);
        uint32_t x = 0x12345678;
        for (uint8_t& v : b) {
            x = x * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(x >> 24);
        }
        return b;
    }();
    return bytes;
}

void memcpyRecords(benchmark::State& state) {
    std::vector<uint8_t> to(kBytes);
    bench::timedRatio(state, kBytes, [&] { std::memcpy(to.data(), records().data(), kBytes); });
}

void readFields(benchmark::State& state) {
    testsupport::MemoryFileC file(records());
    uint32_t sum = 0;
    bench::timedRatio(state, kBytes, [&] {
        file.Seek(0, 0);
        FileInputStreamC s(file, 512);
        s.DiscardBuffer();
        for (size_t i = 0; i < kGroups; ++i) {
            uint8_t a = 0;
            uint16_t b = 0;
            uint32_t c = 0;
            ReadU8(s, a);
            ReadU16(s, b);
            ReadU32(s, c);
            sum += a + b + c;
        }
        benchmark::DoNotOptimize(sum);
    });
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/dsq-records", memcpyRecords)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/streams/fields-512", readFields)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
