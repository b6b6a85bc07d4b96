// Bit sets and their stored form.
#include "core/bitset.h"

#include <cstring>

#include "core/memblock.h"
#include "core/model/object.h"

namespace dsq {

BitSetC::BitSetC(int32_t bitCount) {
    SetSize(bitCount);
}

BitSetC::BitSetC(const BitSetC& other) : ObjectC(other) {
    SetSize(other.bitCount_);
    SetBytes(other.bytes_);
}

BitSetC& BitSetC::operator=(const BitSetC& other) {
    // On self-assignment SetBytes would copy a block onto itself, which memcpy does not allow.
    if (this != &other) {
        SetSize(other.bitCount_);
        SetBytes(other.bytes_);
    }
    return *this;
}

BitSetC::~BitSetC() {
    FreeBlock(bytes_);
}

void BitSetC::SetSize(int32_t bitCount) {
    if (bitCount <= 0) {
        FreeBlock(bytes_);
        bytes_ = nullptr;
        bitCount_ = 0;
        byteCount_ = 0;
        return;
    }
    // Rounds up without overflowing near the largest count: 8 bits take 1 byte, 9 take 2.
    // Shrinking from 12 to 9 bits keeps both bytes, including the bits now past the end.
    int32_t byteCount = (bitCount - 1) / 8 + 1;
    bytes_ = static_cast<uint8_t*>(ReallocZeroedBlock(bytes_, static_cast<uint32_t>(byteCount)));
    bitCount_ = bitCount;
    byteCount_ = byteCount;
}

void BitSetC::SetBytes(const void* source) {
    // An empty set has a null block, which must not reach memcpy.
    if (byteCount_ != 0) std::memcpy(bytes_, source, static_cast<size_t>(byteCount_));
}

void BitSetC::Read(InputStreamI& stream) {
    uint16_t stored = 0;
    ReadU16(stream, stored);
    // Checked before resizing, which bounds the block at 32767 bits, or 4096 bytes.
    if ((stored & 0x8000) != 0) ThrowInvalidFile();
    SetSize(stored);
    if (byteCount_ != 0) ReadBytes(stream, bytes_, static_cast<uint32_t>(byteCount_));
}

void BitSetC::Write(OutputStreamI& stream) {
    // Read accepts counts up to 32767, so a set to be stored must stay within that.
    WriteU16(stream, static_cast<uint16_t>(bitCount_));
    if (byteCount_ != 0) WriteBytes(stream, bytes_, static_cast<uint32_t>(byteCount_));
}

}  // namespace dsq
