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

void LzwDecoderC::SetUpLiterals() {
    for (int32_t i = 0; i < clearCode; ++i) {
        prefixTable[i] = kNone;
        suffixTable[i] = static_cast<uint8_t>(i);
        lengthTable[i] = 1;
    }
}

void LzwDecoderC::ResetTable() {
    SetUpLiterals();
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

// Four input bytes, as one little-endian word, above the bits held.
inline void LzwDecoderC::TakeWord(uint64_t& bits, int32_t& held) {
    uint32_t word;
    std::memcpy(&word, inputPointer, 4);
    bits |= static_cast<uint64_t>(word) << held;
    inputPointer += 4;
    inputLeft -= 4;
    held += 32;
}

int32_t LzwDecoderC::ReadCode() {
    if (bitOrder == 0) {
        // Whole 32-bit words while the input has them, else single bytes,
        // each placed above the bits already held.
        while (bitsAvailable < codeWidth) {
            if (inputLeft == 0) {
                inputLeft = std::min(ReadInput(inputBuffer, inputSize), inputSize);
                inputPointer = inputBuffer;
                if (inputLeft == 0) return endCode;
            }
            if (inputLeft >= 4) {
                TakeWord(bitRegister, bitsAvailable);
            } else {
                bitRegister |= static_cast<uint64_t>(*inputPointer++) << bitsAvailable;
                --inputLeft;
                bitsAvailable += 8;
            }
        }
        const auto code = static_cast<int32_t>(bitRegister & widthMask);
        bitRegister >>= codeWidth;
        bitsAvailable -= codeWidth;
        return code;
    }
    // Bytes taken from their high bits down, each piece below the bits
    // already gathered.
    uint32_t code = 0;
    int32_t gathered = 0;
    while (gathered < codeWidth) {
        if (bitsAvailable == 0) {
            if (inputLeft == 0) {
                inputLeft = std::min(ReadInput(inputBuffer, inputSize), inputSize);
                inputPointer = inputBuffer;
                if (inputLeft == 0) return endCode;
            }
            byteRegister = *inputPointer++;
            --inputLeft;
            bitsAvailable = 8;
        }
        const int32_t take = std::min(codeWidth - gathered, bitsAvailable);
        code = code << take | (byteRegister >> (bitsAvailable - take) & ((1u << take) - 1));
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

void LzwDecoderC::DecodeBlock() {
    uint8_t* const out = outputBuffer;
    int32_t count = outputCount;
    int32_t code = currentCode;
    // The state the loop changes, kept in locals: the output bytes it writes
    // could otherwise be any of the members.
    int32_t previous = previousCode;
    int32_t next = nextCode;
    int32_t width = codeWidth;
    uint32_t mask = widthMask;
    int32_t most = longest;
    uint64_t bits = bitRegister;
    int32_t held = bitsAvailable;
    const int32_t early = earlyChange != 0 ? 2 : 1;
    int32_t growAt = (1 << width) - early;
    auto save = [&] {
        previousCode = previous;
        nextCode = next;
        codeWidth = width;
        widthMask = mask;
        longest = static_cast<int16_t>(most);
        bitRegister = bits;
        bitsAvailable = held;
    };
    while (code != endCode) {
        if (outputCapacity - count < most + 1) break;
        if (code == clearCode) {
            SetUpLiterals();
            next = clearCode + 2;
            width = codeSize + 1;
            mask = (1u << width) - 1;
            growAt = (1 << width) - early;
            most = 1;
            previous = kNone;
        } else {
            // A code below the next is in the table; the next code itself is
            // the string being defined (the previous one and its own first
            // byte); any other is invalid, as is a new entry in a full table.
            const bool defining = code >= next;
            if ((defining && (code != next || previous == kNone)) ||
                (previous != kNone && next >= kTableSize)) {
                save();
                Invalid(code, count);
            }
            // The string, last byte first, along the prefix links.
            int32_t c = defining ? previous : code;
            const int32_t length = lengthTable[c];
            uint8_t* const start = out + count;
            uint8_t* p = start + length;
            uint8_t first;
            do {
                first = suffixTable[c];
                *--p = first;
                c = prefixTable[c];
            } while (p != start);
            if (c != kNone) {
                save();
                Invalid(code, count);
            }
            if (defining) start[length] = first;
            count += length + (defining ? 1 : 0);
            if (previous != kNone) {
                const int32_t n = next++;
                const int32_t added = lengthTable[previous] + 1;
                prefixTable[n] = static_cast<uint16_t>(previous);
                suffixTable[n] = first;
                lengthTable[n] = static_cast<uint16_t>(added);
                if (added > most) most = added;
                if (n == growAt && width < kMaxWidth) {
                    ++width;
                    mask = (1u << width) - 1;
                    growAt = (1 << width) - early;
                }
            }
            previous = code;
        }
        if (bitOrder == 0 && held < width && inputLeft >= 4) TakeWord(bits, held);
        if (bitOrder == 0 && held >= width) {
            code = static_cast<int32_t>(bits & mask);
            bits >>= width;
            held -= width;
        } else {
            save();
            code = ReadCode();
            bits = bitRegister;
            held = bitsAvailable;
        }
    }
    save();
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
