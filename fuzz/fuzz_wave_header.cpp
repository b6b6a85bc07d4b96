// WAV files named by annotation files: the header the MCI open command
// reads, from bytes in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wave.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace win::mci;
    const WaveReader read = [&](uint64_t at, void* out, size_t n) -> size_t {
        if (at >= size) return 0;
        n = std::min<size_t>(n, size - size_t(at));
        std::memcpy(out, data + at, n);
        return n;
    };
    WaveInfo info;
    if (readWaveHeader(read, size, &info) != WaveCheck::ok) return 0;
    check(info.dataOffset <= size && info.dataBytes <= size - info.dataOffset);
    check(info.channels > 0 && info.samplesPerSecond > 0);
    return 0;
}
