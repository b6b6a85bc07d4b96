// The LZSS window and the decoder.
#include "render/raster/lzsswindow.h"

#include <algorithm>
#include <cstring>

#include "core/memblock.h"

namespace dsq {

LzssWindowI::LzssWindowI() {
    std::memset(window, ' ', sizeof window);
}

void LzssWindowI::Start() {
    state = 1;
    writePosition = kStartPosition;
    std::memset(window, ' ', sizeof window);
}

void LzssWindowI::Finish() {
    state = 0;
}

// The buffer pointer is declared before inputPointer, so it is already set when inputPointer
// copies it.
LzssInputStreamC::LzssInputStreamC()
    : inputBuffer(static_cast<uint8_t*>(AllocBlock(kInputBufferSize))), inputPointer(inputBuffer) {}

LzssInputStreamC::~LzssInputStreamC() {
    FreeBlock(inputBuffer);
}

void LzssInputStreamC::Start() {
    LzssWindowI::Start();
    // With bit 8 clear, the first item read loads a fresh flag byte.
    flags = 0;
    inputLeft = 0;
    inputPointer = inputBuffer;
    pendingPointer = pending;
    pendingCount = 0;
}

void LzssInputStreamC::Finish() {
    LzssWindowI::Finish();
}

uint32_t LzssInputStreamC::Read(void* destination, uint32_t n) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint8_t* const end = out + n;
    // These bytes entered the window when their match was decoded, so they are only copied out
    // here.
    if (pendingCount != 0) {
        const uint32_t k = std::min(n, pendingCount);
        std::memcpy(out, pendingPointer, k);
        pendingPointer += k;
        pendingCount -= k;
        out += k;
    }
    uint32_t r = static_cast<uint32_t>(writePosition);
    uint32_t f = flags;
    uint8_t* in = inputPointer;
    uint32_t left = inputLeft;
    // Whether a coded byte is at hand, refilling the input when it is spent.
    auto more = [&] {
        if (left != 0) return true;
        left = std::min(ReadInput(inputBuffer, inputBufferSize), inputBufferSize);
        in = inputBuffer;
        return left != 0;
    };
    while (out != end) {
        f >>= 1;
        if ((f & 0x100) == 0) {
            if (!more()) break;
            // The eight high ones count items: after seven shifts 0xFF00 is 0x1FE, bit 8 still
            // set; after the eighth it is 0xFF, which calls for the next flag byte.
            f = *in++ | 0xFF00u;
            --left;
        }
        if ((f & 1) != 0) {
            if (!more()) break;
            const uint8_t c = *in++;
            --left;
            *out++ = c;
            window[r] = c;
            r = (r + 1) & kWindowMask;
            continue;
        }
        if (!more()) break;
        const uint32_t b1 = *in++;
        --left;
        if (!more()) break;
        const uint32_t b2 = *in++;
        --left;
        // For example, b1 = 0x34 and b2 = 0x52 give position 0x534 and length 2 + 3 = 5.
        uint32_t from = b1 | (b2 & 0xF0) << 4;
        const uint32_t length = (b2 & 0x0F) + kMinMatch;
        const uint32_t room = static_cast<uint32_t>(end - out);
        const uint32_t direct = std::min(length, room);
        // Goes byte by byte because source and write position may overlap: with from just behind
        // r, the last byte repeats length times, which a block copy would not do.
        for (uint32_t k = 0; k < direct; ++k) {
            const uint8_t c = window[from];
            from = (from + 1) & kWindowMask;
            *out++ = c;
            window[r] = c;
            r = (r + 1) & kWindowMask;
        }
        // The match is finished at once, so the window is complete before the next call. The loop
        // runs only with room for a byte and nothing pending, so at most 17 bytes are left over.
        if (direct < length) {
            pendingPointer = pending;
            pendingCount = length - direct;
            for (uint32_t k = 0; k < pendingCount; ++k) {
                const uint8_t c = window[from];
                from = (from + 1) & kWindowMask;
                pending[k] = c;
                window[r] = c;
                r = (r + 1) & kWindowMask;
            }
        }
    }
    // The next call resumes from these, even between two items of one flag byte.
    writePosition = static_cast<int32_t>(r);
    flags = f;
    inputPointer = in;
    inputLeft = left;
    return static_cast<uint32_t>(out - static_cast<uint8_t*>(destination));
}

}  // namespace dsq
