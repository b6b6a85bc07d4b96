// Little-endian loads and stores.
#pragma once

#include <cstdint>
#include <cstring>

namespace zf {

// Loads and stores 16- and 32-bit values byte by byte, so neither the host's byte order nor the
// alignment of p matters; p must have room for the 2 or 4 bytes.
inline uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t le32s(const uint8_t* p) {
    return static_cast<int32_t>(le32(p));
}

inline void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

}  // namespace zf
