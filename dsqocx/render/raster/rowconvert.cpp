// The five row converters.
#include "render/raster/rowconvert.h"

#include <array>

#include "render/raster/bitmap.h"

namespace dsq {

namespace {

constexpr std::array<uint8_t, 256> kIdentity = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
    return t;
}();

// A converter reads its map or the identity.
class MappedConverter : public RowConverterI {
  public:
    MappedConverter(int32_t width, const uint8_t* map)
        : RowConverterI(width, map), m_(map != nullptr ? map : kIdentity.data()) {}

  protected:
    const uint8_t* m_;
};

// Bytes to bits: a bit is 1 when the mapped byte is not 0; the last partial
// byte holds the remaining pixels from bit 7 down.
class Convert8To1 final : public MappedConverter {
  public:
    using MappedConverter::MappedConverter;
    void ConvertRow(uint8_t* d, const uint8_t* s) override {
        const int32_t whole = width / 8, rest = width % 8;
        for (int32_t k = 0; k < whole; ++k, s += 8) {
            unsigned v = 0;
            for (int j = 0; j < 8; ++j) v = v << 1 | (m_[s[j]] != 0);
            d[k] = static_cast<uint8_t>(v);
        }
        if (rest != 0) {
            unsigned v = 0;
            for (int j = 0; j < rest; ++j) v |= unsigned(m_[s[j]] != 0) << (7 - j);
            d[whole] = static_cast<uint8_t>(v);
        }
    }
};

// Bytes to nibbles, two a byte, the first high; an odd width takes the byte
// after the last as the last low nibble.
class Convert8To4 final : public MappedConverter {
  public:
    using MappedConverter::MappedConverter;
    void ConvertRow(uint8_t* d, const uint8_t* s) override {
        const int32_t n = (width + 1) / 2;
        for (int32_t k = 0; k < n; ++k, s += 2)
            d[k] = static_cast<uint8_t>(m_[s[0]] << 4 | (m_[s[1]] & 15));
    }
};

class Convert8To8 final : public MappedConverter {
  public:
    using MappedConverter::MappedConverter;
    void ConvertRow(uint8_t* d, const uint8_t* s) override {
        for (int32_t i = 0; i < width; ++i) d[i] = m_[s[i]];
    }
};

// The whole padded 4-bit row: 8 nibbles to a byte of bits, a bit 1 when the
// mapped nibble is not 0.
class Convert4To1 final : public MappedConverter {
  public:
    using MappedConverter::MappedConverter;
    void ConvertRow(uint8_t* d, const uint8_t* s) override {
        const auto n = static_cast<int32_t>(RowStride(uint32_t(width), 4) / 4);
        for (int32_t k = 0; k < n; ++k, s += 4) {
            unsigned v = 0;
            for (int j = 0; j < 4; ++j)
                v = v << 2 | unsigned(m_[s[j] >> 4] != 0) << 1 | (m_[s[j] & 15] != 0);
            d[k] = static_cast<uint8_t>(v);
        }
    }
};

// The whole padded 4-bit row, both nibbles of each byte mapped.
class Convert4To4 final : public MappedConverter {
  public:
    using MappedConverter::MappedConverter;
    void ConvertRow(uint8_t* d, const uint8_t* s) override {
        const auto n = static_cast<int32_t>(RowStride(uint32_t(width), 4));
        for (int32_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(m_[s[i] >> 4] << 4 | (m_[s[i] & 15] & 15));
    }
};

}  // namespace

std::unique_ptr<RowConverterI> MakeRowConverter(int32_t sourceBits, int32_t destinationBits,
                                                int32_t width, const uint8_t* map) {
    if (sourceBits == 8 && destinationBits == 1) return std::make_unique<Convert8To1>(width, map);
    if (sourceBits == 8 && destinationBits == 4) return std::make_unique<Convert8To4>(width, map);
    if (sourceBits == 8 && destinationBits == 8) return std::make_unique<Convert8To8>(width, map);
    if (sourceBits == 4 && destinationBits == 1) return std::make_unique<Convert4To1>(width, map);
    if (sourceBits == 4 && destinationBits == 4) return std::make_unique<Convert4To4>(width, map);
    return nullptr;
}

}  // namespace dsq
