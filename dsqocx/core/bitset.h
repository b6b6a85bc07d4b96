// A persistent, resizable array of bits kept as a byte block; bit n lies in
// byte n / 8. Owners test and set bits in Bytes() directly.
#ifndef DSQ_CORE_BITSET_H
#define DSQ_CORE_BITSET_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class BitSetC : public ObjectC {
  public:
    // bitCount 0 (or less) gives an empty set.
    explicit BitSetC(int32_t bitCount = 0);
    BitSetC(const BitSetC& other);
    BitSetC& operator=(const BitSetC& other);
    ~BitSetC() override;

    // Resizes to the new bit count, keeping the bytes up to the smaller of
    // the two sizes (new bytes are 0); 0 empties the set.
    void SetSize(int32_t bitCount);
    // Copies ByteCount() bytes from the source.
    void SetBytes(const void* source);

    // The bit count as u16, then the bytes. A stored count with its top bit
    // set is an invalid file.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;

    uint8_t* Bytes() { return bytes_; }
    const uint8_t* Bytes() const { return bytes_; }
    int32_t BitCount() const { return bitCount_; }
    int32_t ByteCount() const { return byteCount_; }

  private:
    uint8_t* bytes_ = nullptr;  // size-prefixed block, null when empty
    int32_t bitCount_ = 0;
    int32_t byteCount_ = 0;
};

}  // namespace dsq

#endif
