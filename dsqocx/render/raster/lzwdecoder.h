// The LZW decoder of coded chunks: variable-width codes of up to 12 bits
// with clear and end codes, decoded in blocks into a 4098-byte output
// buffer. Invalid data throws CNotSupportedException; input that runs out
// acts as the end code.
#ifndef DSQ_RENDER_RASTER_LZWDECODER_H
#define DSQ_RENDER_RASTER_LZWDECODER_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class InputStreamI;

// The decoder's tables and bit state.
class LzwDecoderI : public ObjectC {
  public:
    static constexpr int32_t kTableSize = 4096;
    static constexpr int32_t kMaxWidth = 12;
    static constexpr int32_t kOutputCapacity = 4098;
    static constexpr uint16_t kNone = 0xFFFF;

    // 0: codes packed from the least significant bit of each byte upward;
    // non-zero: from the most significant bit.
    int32_t bitOrder = 0;
    // Non-zero: the code width grows one entry before the next power of two.
    int32_t earlyChange = 0;
    // Bits of the literal alphabet (8).
    int32_t codeSize = 8;
    int32_t codeWidth = 9;
    uint32_t widthMask = 0x1FF;
    // Most-significant-bit order: the current input byte.
    uint32_t byteRegister = 0;
    // Least-significant-bit order: buffered input bits, next bit lowest
    // (up to 43: fewer than a code and a 32-bit load).
    uint64_t bitRegister = 0;
    int32_t bitsAvailable = 0;
    int32_t clearCode = 256;
    int32_t endCode = 257;
    int32_t nextCode = 258;
    uint16_t prefixTable[kTableSize];
    uint8_t suffixTable[kTableSize];
    uint16_t lengthTable[kTableSize];
    uint8_t outputBuffer[kOutputCapacity];
    int32_t outputCapacity = kOutputCapacity;
    uint8_t* outputPointer = outputBuffer;
    int32_t outputCount = 0;
};

class LzwDecoderC : public LzwDecoderI {
  public:
    // The code parameters and the size of the input buffer (at least 1).
    LzwDecoderC(int32_t codeSize, int32_t earlyChange, int32_t bitOrder, uint32_t inputSize);
    ~LzwDecoderC() override;
    LzwDecoderC(const LzwDecoderC&) = delete;
    LzwDecoderC& operator=(const LzwDecoderC&) = delete;

    // 7: fetches up to size coded bytes into the buffer; the count, 0 at the
    // end of the input.
    virtual uint32_t ReadInput(uint8_t* buffer, uint32_t size) = 0;

    // Empties the tables, the bit state and the buffers and reads the first
    // code. Code sizes of 2 to 8 packed from the least significant bit and
    // of 8 packed from the most are decoded; others throw
    // CNotSupportedException.
    void Start();
    void Stop();
    // Delivers up to n decoded bytes; fewer only at the end of the data.
    uint32_t Read(void* destination, uint32_t n);
    using ObjectC::Read;

    int32_t started = 0;
    int32_t currentCode = 0;
    int32_t previousCode = kNone;
    int32_t readOffset = 0;
    uint8_t* inputBuffer;
    uint32_t inputSize;
    uint8_t* inputPointer;
    uint32_t inputLeft = 0;
    int16_t longest = 1;

  private:
    void SetUpLiterals();
    void ResetTable();
    void TakeWord(uint64_t& bits, int32_t& held);
    int32_t ReadCode();
    void DecodeBlock();
    [[noreturn]] void Invalid(int32_t code, int32_t count);
};

// A decoder that reads its coded bytes from an input stream (not owned).
class StreamLzwDecoderC : public LzwDecoderC {
  public:
    using LzwDecoderC::LzwDecoderC;
    uint32_t ReadInput(uint8_t* buffer, uint32_t size) override;

    InputStreamI* source = nullptr;
};

}  // namespace dsq

#endif
