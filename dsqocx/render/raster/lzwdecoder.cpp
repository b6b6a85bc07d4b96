// The LZW decoder: code reading, block decoding and delivery.
#include "render/raster/lzwdecoder.h"

#include <algorithm>
#include <cstring>

#include "core/exceptions.h"
#include "core/memblock.h"
#include "core/streams.h"

namespace dsq {

LzwDecoderC::LzwDecoderC(int32_t codeSize, int32_t earlyChange, int32_t bitOrder,
                         uint32_t inputSize)
    : inputSize(std::max<uint32_t>(inputSize, 1)) {
    this->codeSize = codeSize;
    this->earlyChange = earlyChange;
    this->bitOrder = bitOrder;
    inputBuffer = static_cast<uint8_t*>(AllocBlock(this->inputSize));
    inputPointer = inputBuffer;
}

LzwDecoderC::~LzwDecoderC() {
    FreeBlock(inputBuffer);
}

void LzwDecoderC::ResetTable() {
    for (int32_t i = 0; i < clearCode; ++i) {
        prefixTable[i] = kNone;
        suffixTable[i] = static_cast<uint8_t>(i);
        lengthTable[i] = 1;
    }
    nextCode = clearCode + 2;
    codeWidth = codeSize + 1;
    widthMask = (1u << codeWidth) - 1;
    longest = 1;
}

void LzwDecoderC::Start() {
    // The literals must fit the suffix bytes and leave the code widths room
    // to grow; the most-significant-bit order is built for 9 bits and more.
    if (codeSize < 2 || codeSize > 8 || (bitOrder != 0 && codeSize != 8))
        throw CNotSupportedException();
    started = 1;
    clearCode = 1 << codeSize;
    endCode = clearCode + 1;
    outputPointer = outputBuffer;
    outputCount = 0;
    readOffset = 0;
    byteRegister = 0;
    bitRegister = 0;
    bitsAvailable = 0;
    ResetTable();
    previousCode = kNone;
    inputPointer = inputBuffer;
    inputLeft = 0;
    currentCode = ReadCode();
}

void LzwDecoderC::Stop() {
    started = 0;
}

int32_t LzwDecoderC::ReadCode() {
    uint32_t code = 0;
    int32_t gathered = 0;
    while (gathered < codeWidth) {
        if (bitsAvailable == 0) {
            if (inputLeft == 0) {
                inputLeft = std::min(ReadInput(inputBuffer, inputSize), inputSize);
                inputPointer = inputBuffer;
                if (inputLeft == 0) return endCode;
            }
            if (bitOrder != 0) {
                byteRegister = *inputPointer++;
                --inputLeft;
                bitsAvailable = 8;
            } else if (inputLeft >= 4) {
                std::memcpy(&bitRegister, inputPointer, 4);
                inputPointer += 4;
                inputLeft -= 4;
                bitsAvailable = 32;
            } else {
                bitRegister = *inputPointer++;
                --inputLeft;
                bitsAvailable = 8;
            }
        }
        const int32_t take = std::min(codeWidth - gathered, bitsAvailable);
        const uint32_t takeMask = (1u << take) - 1;
        if (bitOrder != 0) {
            code = code << take | (byteRegister >> (bitsAvailable - take) & takeMask);
        } else {
            code |= (bitRegister & takeMask) << gathered;
            bitRegister >>= take;
        }
        bitsAvailable -= take;
        gathered += take;
    }
    return static_cast<int32_t>(code & widthMask);
}

void LzwDecoderC::Invalid(int32_t code, int32_t count) {
    // The offending code stays current, so every later read fails alike.
    currentCode = code;
    outputCount = count;
    outputPointer = outputBuffer + count;
    throw CNotSupportedException();
}

inline void LzwDecoderC::AddEntry(int32_t prefix, uint8_t byte) {
    const int32_t n = nextCode;
    const uint16_t length = static_cast<uint16_t>(lengthTable[prefix] + 1);
    prefixTable[n] = static_cast<uint16_t>(prefix);
    suffixTable[n] = byte;
    lengthTable[n] = length;
    if (length > longest) longest = static_cast<int16_t>(length);
    nextCode = n + 1;
    if (n == (1 << codeWidth) - (earlyChange != 0 ? 2 : 1) && codeWidth < kMaxWidth) {
        ++codeWidth;
        widthMask = (1u << codeWidth) - 1;
    }
}

void LzwDecoderC::DecodeBlock() {
    uint8_t* const out = outputBuffer;
    int32_t count = outputCount;
    int32_t code = currentCode;
    while (code != endCode) {
        if (outputCapacity - count < longest + 1) break;
        if (code == clearCode) {
            ResetTable();
            previousCode = kNone;
        } else {
            // A code below the next is in the table; the next code itself is
            // the string being defined (the previous one and its own first
            // byte); any other is invalid.
            const bool defining = code >= nextCode;
            if (defining && (code != nextCode || previousCode == kNone)) Invalid(code, count);
            if (previousCode != kNone && nextCode >= kTableSize) Invalid(code, count);
            const int32_t from = defining ? previousCode : code;
            const int32_t length = lengthTable[from];
            uint8_t* p = out + count + length;
            int32_t c = from;
            for (int32_t k = 0; k < length; ++k) {
                *--p = suffixTable[c];
                c = prefixTable[c];
            }
            if (c != kNone) Invalid(code, count);
            const uint8_t first = out[count];
            if (defining) out[count + length] = first;
            count += length + (defining ? 1 : 0);
            if (previousCode != kNone) AddEntry(previousCode, first);
            previousCode = code;
        }
        if (bitOrder == 0 && bitsAvailable >= codeWidth) {
            code = static_cast<int32_t>(bitRegister & widthMask);
            bitRegister >>= codeWidth;
            bitsAvailable -= codeWidth;
        } else {
            code = ReadCode();
        }
    }
    currentCode = code;
    outputCount = count;
    outputPointer = out + count;
}

uint32_t LzwDecoderC::Read(void* destination, uint32_t n) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t done = 0;
    while (done < n) {
        if (readOffset == outputCount) {
            outputCount = 0;
            readOffset = 0;
            outputPointer = outputBuffer;
            DecodeBlock();
            if (outputCount == 0) break;
        }
        const uint32_t k = std::min(n - done, static_cast<uint32_t>(outputCount - readOffset));
        std::memcpy(out + done, outputBuffer + readOffset, k);
        readOffset += static_cast<int32_t>(k);
        done += k;
    }
    return done;
}

uint32_t StreamLzwDecoderC::ReadInput(uint8_t* buffer, uint32_t size) {
    if (source == nullptr) return 0;
    InputStreamI& s = *source;
    if (s.available >= size) {
        std::memcpy(buffer, s.cursor, size);
        s.cursor += size;
        s.available -= size;
        return size;
    }
    return s.Read(buffer, size);
}

}  // namespace dsq
