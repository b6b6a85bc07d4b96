// The header of a WAV file: what the MCI open command checks before a sound
// can be played, and how long it plays.
#ifndef MCI_WAVE_H
#define MCI_WAVE_H

#include <cstddef>
#include <cstdint>
#include <functional>

namespace win::mci {

struct WaveInfo {
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint16_t bitsPerSample = 0;
    uint64_t dataOffset = 0;
    uint64_t dataBytes = 0;  // what the file holds of the data chunk
    uint64_t durationMs = 0;
};

enum class WaveCheck {
    ok,
    notWave,   // not a RIFF WAVE file of uncompressed PCM
    cutShort,  // the file ends inside its header
};

// Reads up to n bytes at an offset of the file; answers the bytes read.
using WaveReader = std::function<size_t(uint64_t offset, void* buffer, size_t n)>;

WaveCheck readWaveHeader(const WaveReader& read, uint64_t fileSize, WaveInfo* info);

}  // namespace win::mci

#endif
