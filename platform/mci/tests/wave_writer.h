// Writes WAV files for the tests and the fuzz seeds: PCM of a given rate,
// channels and sample size, the samples a rising ramp.
#ifndef MCI_TESTS_WAVE_WRITER_H
#define MCI_TESTS_WAVE_WRITER_H

#include <cstdint>
#include <string>

namespace mcitest {

inline void put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

struct WaveFormat {
    uint16_t format = 1;  // PCM
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 8;
};

// A WAV file of `frames` sample frames, with an extra chunk before the data
// when `extraChunk` is set.
inline std::string waveFile(const WaveFormat& f, uint32_t frames, bool extraChunk = false) {
    const uint32_t align = f.channels * (f.bits / 8);
    std::string body = "WAVE";
    body += "fmt ";
    put32(body, 16);
    put16(body, f.format);
    put16(body, f.channels);
    put32(body, f.rate);
    put32(body, f.rate * align);
    put16(body, align);
    put16(body, f.bits);
    if (extraChunk) {
        body += "LIST";
        put32(body, 5);
        body += "INFOx";
        body += '\0';  // pad byte of the odd size
    }
    body += "data";
    put32(body, frames * align);
    for (uint32_t i = 0; i < frames * align; ++i) body += char(i & 0xFF);
    std::string file = "RIFF";
    put32(file, uint32_t(body.size()));
    return file + body;
}

}  // namespace mcitest

#endif
