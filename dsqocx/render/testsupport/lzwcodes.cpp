// The test-side LZW code packer and encoder.
#include "render/testsupport/lzwcodes.h"

namespace dsq::testsupport {

// Turns bytes into LZW codes and codes into a packed bit stream. LzwEncode runs LzwCodesOf and
// hands the list to PackLzwCodes, which follows the decoder's table growth to choose each width
// and gives the codes to an LzwBitWriter. Put adds a code above the bits still waiting and moves
// out whole bytes, so at most seven bits wait between calls.
void LzwBitWriter::Put(uint32_t code, int32_t width) {
    pending_ |= static_cast<uint64_t>(code & ((1u << width) - 1)) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
        bytes_.push_back(static_cast<uint8_t>(pending_));
        pending_ >>= 8;
        bits_ -= 8;
    }
}

// Pads a copy, so the writer's state is untouched and Put can go on afterwards. The codes 256 and
// 257 at 9 bits give the bytes 00 03 02.
std::vector<uint8_t> LzwBitWriter::Bytes() const {
    std::vector<uint8_t> out = bytes_;
    if (bits_ != 0) out.push_back(static_cast<uint8_t>(pending_));
    return out;
}

std::vector<uint8_t> PackLzwCodes(const std::vector<uint16_t>& codes, bool earlyChange) {
    LzwBitWriter writer;
    int32_t width = 9;
    int32_t next = 258;
    bool previous = false;
    for (uint16_t code : codes) {
        writer.Put(code, width);
        if (code == kLzwClear) {
            width = 9;
            next = 258;
            previous = false;
        } else if (code != kLzwEnd) {
            if (previous) {
                const int32_t n = next++;
                // The test comes after the code is written, so the wider size starts with the next
                // code. Without early change the 255th code after a clear assigns entry 511 and is
                // still 9 bits wide; the 256th takes 10. Width stops at 12.
                if (n == (1 << width) - (earlyChange ? 2 : 1) && width < 12) ++width;
            }
            previous = true;
        }
    }
    return writer.Bytes();
}

std::vector<uint16_t> LzwCodesOf(const uint8_t* data, size_t n) {
    std::vector<uint16_t> codes{kLzwClear};
    if (n == 0) {
        codes.push_back(kLzwEnd);
        return codes;
    }
    // child[w * 256 + c]: the code of string w followed by c, 0 for none.
    std::vector<uint16_t> child(4096 * 256, 0);
    std::vector<uint32_t> assigned;
    uint32_t next = 258;
    uint32_t w = data[0];
    for (size_t i = 1; i < n; ++i) {
        const uint32_t c = data[i];
        const uint32_t slot = w * 256 + c;
        // 0 can stand for no entry because assigned codes start at 258. Three bytes of 97 give
        // 256, 97, 258, 257: the entry made at the second byte is already used for the rest.
        if (child[slot] != 0) {
            w = child[slot];
            continue;
        }
        codes.push_back(static_cast<uint16_t>(w));
        if (next < 4096) {
            child[slot] = static_cast<uint16_t>(next++);
            assigned.push_back(slot);
        } else {
            codes.push_back(kLzwClear);
            // Clearing just the slots in use avoids wiping the whole table of over a million
            // entries at each clear code. The byte c is not lost: it begins the next string.
            for (uint32_t s : assigned) child[s] = 0;
            assigned.clear();
            next = 258;
        }
        w = c;
    }
    codes.push_back(static_cast<uint16_t>(w));
    codes.push_back(kLzwEnd);
    return codes;
}

std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t n, bool earlyChange) {
    return PackLzwCodes(LzwCodesOf(data, n), earlyChange);
}

}  // namespace dsq::testsupport
