// Cursor and icon resources made by the tests: a DIB whose height counts the
// colour rows and the mask rows, after the hot spot for a cursor.
#ifndef USER_CURSOR_BYTES_H
#define USER_CURSOR_BYTES_H

#include <win/dib.h>

#include <cstring>
#include <vector>

namespace usertest {

// A side x side picture of `bits` bits per pixel (1, 4, 8 or 24): a square
// of (side / 3) from (side / 8) in stripes of white and black, clear
// elsewhere. `hotSpot` adds the two WORDs of a cursor (5, 7).
inline std::vector<unsigned char> cursorResource(int side, unsigned short bits, bool hotSpot) {
    using namespace win;
    const DWORD row = DibRowBytes(side, bits), maskRow = DibRowBytes(side, 1);
    const DWORD entries = bits <= 8 ? (1u << bits) : 0;
    const size_t lead = hotSpot ? 4 : 0;
    std::vector<unsigned char> bytes(lead + sizeof(BITMAPINFOHEADER) + 4 * entries +
                                     (size_t(row) + maskRow) * side);
    if (hotSpot) {
        bytes[0] = 5;
        bytes[2] = 7;
    }
    BITMAPINFOHEADER header{sizeof header, side, 2 * side, 1, bits, BI_RGB, 0, 0, 0, entries, 0};
    std::memcpy(bytes.data() + lead, &header, sizeof header);
    unsigned char* table = bytes.data() + lead + sizeof header;
    if (entries > 1) std::memset(table + 4 * (entries - 1), 255, 3);  // the last entry white
    unsigned char* colour = table + 4 * entries;
    unsigned char* mask = colour + size_t(row) * side;
    const int from = side / 8, to = from + side / 3;
    for (int y = 0; y < side; ++y) {
        const size_t r = size_t(side - 1 - y);  // bottom-up
        for (int x = 0; x < side; ++x) {
            const bool inside = x >= from && x < to && y >= from && y < to;
            if (!inside) mask[maskRow * r + x / 8] |= 0x80 >> (x % 8);
            if (!inside || y % 2 != 0) continue;
            unsigned char* c = colour + row * r;
            if (bits == 24) {
                std::memset(c + 3 * x, 255, 3);
            } else if (bits == 8) {
                c[x] = 255;
            } else if (bits == 4) {
                c[x / 2] |= x % 2 ? 0x0F : 0xF0;
            } else {
                c[x / 8] |= 0x80 >> (x % 8);
            }
        }
    }
    return bytes;
}

}  // namespace usertest

#endif
