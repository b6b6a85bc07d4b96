// Object records: self-sized little-endian blocks whose first 14 bytes are
// the common header. Fields are read and written by offset.
#ifndef MARKUP_ENGINE_RECORD_H
#define MARKUP_ENGINE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mkp {

inline constexpr size_t kHeaderSize = 14;
inline constexpr size_t kOffLength = 0;
inline constexpr size_t kOffCode = 4;
inline constexpr size_t kOffLock = 6;
inline constexpr size_t kOffTag = 8;
inline constexpr size_t kOffReady = 12;
inline constexpr size_t kOffReserved = 13;

template <class T>
T MKP_rec_get(const uint8_t* record, size_t offset) noexcept {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

template <class T>
void MKP_rec_put(uint8_t* record, size_t offset, T value) noexcept {
    std::memcpy(record + offset, &value, sizeof value);
}

inline uint32_t MKP_rec_length(const uint8_t* r) noexcept {
    return MKP_rec_get<uint32_t>(r, kOffLength);
}
inline uint16_t MKP_rec_code(const uint8_t* r) noexcept {
    return MKP_rec_get<uint16_t>(r, kOffCode);
}
inline uint16_t MKP_rec_lock(const uint8_t* r) noexcept {
    return MKP_rec_get<uint16_t>(r, kOffLock);
}
inline bool MKP_rec_ready(const uint8_t* r) noexcept {
    return r[kOffReady] != 0;
}

// The header of a new record: length, code, lock, tag 0, not ready.
inline void MKP_rec_header(uint8_t* r, uint32_t length, uint16_t code, uint16_t lock) noexcept {
    MKP_rec_put<uint32_t>(r, kOffLength, length);
    MKP_rec_put<uint16_t>(r, kOffCode, code);
    MKP_rec_put<uint16_t>(r, kOffLock, lock);
    MKP_rec_put<uint32_t>(r, kOffTag, 0);
    r[kOffReady] = 0;
    r[kOffReserved] = 0;
}

}  // namespace mkp

#endif
