// Reading a WAV file's header: the RIFF chunks up to the data, the PCM
// format, and the duration.
#include "wave.h"

#include <cstring>

namespace win::mci {
namespace {

// Assembled byte by byte, so the result depends neither on the alignment of p nor on the host's
// byte order. The widening comes before the shifts so that a top byte of 0x80 or more cannot reach
// the sign bit of an int.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

constexpr uint16_t kPcm = 1;

}  // namespace

// Walks the chunks from offset 12 until it meets the data chunk. *info is written only when the
// answer is ok.
WaveCheck readWaveHeader(const WaveReader& read, uint64_t fileSize, WaveInfo* info) {
    uint8_t riff[12];
    const size_t got = read(0, riff, sizeof riff);
    // Three bytes "RIF" count as cut short, while an empty file has n = 0 and is not a wave.
    if (got < sizeof riff) {
        // A beginning of "RIFF" alone is a header cut short.
        const size_t n = got < 4 ? got : 4;
        return n > 0 && std::memcmp(riff, "RIFF", n) == 0 ? WaveCheck::cutShort
                                                          : WaveCheck::notWave;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return WaveCheck::notWave;
    }
    WaveInfo w;
    bool haveFormat = false;
    uint32_t blockAlign = 0;
    for (uint64_t at = 12;;) {
        uint8_t chunk[8];
        // The first test keeps the subtraction from wrapping when the last chunk's size pointed
        // past the end.
        if (at > fileSize || fileSize - at < sizeof chunk ||
            read(at, chunk, sizeof chunk) != sizeof chunk) {
            return WaveCheck::cutShort;
        }
        const uint32_t size = le32(chunk + 4);
        const uint64_t body = at + sizeof chunk;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t f[16];
            if (size < sizeof f) return WaveCheck::notWave;
            if (fileSize - body < sizeof f || read(body, f, sizeof f) != sizeof f) {
                return WaveCheck::cutShort;
            }
            w.channels = le16(f + 2);
            w.samplesPerSecond = le32(f + 4);
            blockAlign = le16(f + 12);
            w.bitsPerSample = le16(f + 14);
            const uint16_t bits = w.bitsPerSample;
            // The block check also keeps the divisors below from being zero: 16-bit stereo must
            // give 2 * 2 = 4.
            if (le16(f) != kPcm || w.channels == 0 || w.samplesPerSecond == 0 ||
                (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
                blockAlign != uint32_t(w.channels) * (bits / 8)) {
                return WaveCheck::notWave;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return WaveCheck::notWave;
            w.dataOffset = body;
            // Data cut short still plays for what the file holds.
            w.dataBytes = size < fileSize - body ? size : fileSize - body;
            const uint64_t bytesPerSecond = uint64_t(w.samplesPerSecond) * blockAlign;
            // Whole frames only, rounded to the nearest millisecond: 264600 bytes at 176400 a
            // second give 1500.
            w.durationMs = (w.dataBytes / blockAlign * blockAlign * 1000 + bytesPerSecond / 2) /
                           bytesPerSecond;
            *info = w;
            return WaveCheck::ok;
        }
        // Chunks start at even offsets, so one of size 5 takes 8 + 5 + 1 bytes.
        at = body + size + (size & 1);
    }
}

}  // namespace win::mci
