// Builders of BMP, PCX and DCX files for tests and fuzz seeds.
#include "craft.h"

#include <algorithm>
#include <cstring>

#include "rle.h"

namespace zftest {

namespace {

// Stores the low 16 bits of v in little-endian order, so 0x1234 becomes 34 12; higher bits are
// dropped. The buffer must already reach at + 1, because nothing here grows it.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

}  // namespace

// Lays out the file header, info header, optional masks and palette in a zeroed buffer, then
// appends the pixel data. Fields that are not written therefore read as zero.
std::vector<uint8_t> buildBmp(const BmpSpec& spec) {
    const bool core = spec.headerSize == 12;
    const bool fields = spec.compression == 3 || spec.compression == 6;
    // A 40-byte header has no room for channel masks, so they follow it as three or four 32-bit
    // words. Longer headers carry them inside, at offset 40.
    const size_t maskBytes =
        fields && spec.headerSize == 40 ? (spec.compression == 6 ? 16 : 12) : 0;
    const size_t entry = core ? 3 : 4;
    const size_t paletteAt = 14 + spec.headerSize + maskBytes;
    // With a 40-byte header, no masks and 256 colours this is 14 + 40 + 1024 = 1078.
    const size_t dataAt = paletteAt + entry * spec.palette.size();
    std::vector<uint8_t> b(dataAt, 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(dataAt + spec.data.size()));
    put32(b, 10, static_cast<uint32_t>(dataAt));
    put32(b, 14, spec.headerSize);
    if (core) {
        put16(b, 18, static_cast<uint32_t>(spec.width));
        put16(b, 20, static_cast<uint32_t>(spec.height));
        put16(b, 22, 1);
        put16(b, 24, static_cast<uint32_t>(spec.bpp));
    } else {
        // OS/2 headers share the first fields; shorter ones stop early.
        std::vector<uint8_t> h(124, 0);
        put32(h, 4, static_cast<uint32_t>(spec.width));
        put32(h, 8, static_cast<uint32_t>(spec.height));
        put16(h, 12, 1);
        put16(h, 14, static_cast<uint32_t>(spec.bpp));
        put32(h, 16, spec.compression);
        put32(h, 20, static_cast<uint32_t>(spec.data.size()));
        put32(h, 24, static_cast<uint32_t>(spec.xppm));
        put32(h, 28, static_cast<uint32_t>(spec.yppm));
        put32(h, 32, spec.colorsUsed);
        for (int i = 0; i < 4; ++i) put32(h, static_cast<size_t>(40 + 4 * i), spec.masks[i]);
        // Copying starts past the size field, which is already in b. A 40-byte header takes only
        // h[4] to h[39], leaving out the masks at h[40]; the loop below writes those.
        std::memcpy(&b[18], &h[4], std::min<size_t>(spec.headerSize, 124) - 4);
        if (maskBytes) {
            for (size_t i = 0; i < maskBytes / 4; ++i) put32(b, 14 + 40 + 4 * i, spec.masks[i]);
        }
    }
    for (size_t i = 0; i < spec.palette.size(); ++i) {
        uint8_t* e = &b[paletteAt + entry * i];
        // Palette entries are RGB in the spec but BGR in the file. In four-byte entries the last
        // byte stays zero.
        e[0] = spec.palette[i][2], e[1] = spec.palette[i][1], e[2] = spec.palette[i][0];
    }
    b.insert(b.end(), spec.data.begin(), spec.data.end());
    return b;
}

// Emits only count and value pairs, taking rows in the order given, so the caller must supply
// indices in file order.
std::vector<uint8_t> encodeBmpRle(const std::vector<uint8_t>& indices, int32_t width,
                                  int32_t height, int bits) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = indices.data() + static_cast<size_t>(width) * static_cast<size_t>(y);
        for (int32_t x = 0; x < width;) {
            // RLE4 runs alternate two indices; equal ones make plain runs.
            int32_t run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
            out.push_back(static_cast<uint8_t>(run));
            // For RLE4 the index fills both nibbles, so 5 gives 0x55; indices must be below 16.
            out.push_back(bits == 8 ? row[x] : static_cast<uint8_t>((row[x] << 4) | row[x]));
            x += run;
        }
        // Escape 0, 0 ends each row, the last one included; 0, 1 after the loop ends the bitmap.
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

std::vector<uint8_t> storeBmpRows(const std::vector<std::vector<uint8_t>>& rows, bool topDown) {
    std::vector<uint8_t> out;
    const size_t n = rows.size();
    for (size_t i = 0; i < n; ++i) {
        const std::vector<uint8_t>& row = rows[topDown ? i : n - 1 - i];
        out.insert(out.end(), row.begin(), row.end());
        // Padding the total size also pads the row, because every earlier row already ended on a
        // multiple of four. A first row of 5 bytes grows to 8.
        out.resize((out.size() + 3) & ~size_t{3}, 0);
    }
    return out;
}

// A nonzero size in the spec wins unchanged, even if odd. Otherwise bits round up to bytes, then
// to an even count: width 17 at 1 bpp needs 3 bytes and yields 4.
int32_t pcxBytesPerLine(const PcxSpec& spec) {
    if (spec.bytesPerLine) return spec.bytesPerLine;
    return ((spec.width * spec.bpp + 7) / 8 + 1) & ~1;
}

std::vector<uint8_t> buildPcx(const PcxSpec& spec) {
    const int32_t bpl = pcxBytesPerLine(spec);
    std::vector<uint8_t> b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = spec.compressed ? 1 : 0;
    b[3] = static_cast<uint8_t>(spec.bpp);
    // The header holds inclusive maximum coordinates, hence the minus one; the minimums stay zero.
    put16(b, 8, static_cast<uint32_t>(spec.width - 1));
    put16(b, 10, static_cast<uint32_t>(spec.height - 1));
    put16(b, 12, static_cast<uint32_t>(spec.dpi));
    put16(b, 14, static_cast<uint32_t>(spec.dpi));
    std::memcpy(&b[16], spec.headerPalette.data(), 48);
    b[65] = static_cast<uint8_t>(spec.planes);
    put16(b, 66, static_cast<uint32_t>(bpl));
    put16(b, 68, 1);
    // Twice the line size covers the worst case, where each byte needs a count byte before it.
    std::vector<uint8_t> line(static_cast<size_t>(bpl)), encoded(2 * line.size());
    for (const std::vector<uint8_t>& raw : spec.lines) {
        // Clearing the shared buffer keeps a short line from inheriting the previous line's tail.
        // Longer lines are cut to bpl.
        std::fill(line.begin(), line.end(), 0);
        std::copy_n(raw.begin(), std::min(raw.size(), line.size()), line.begin());
        if (spec.compressed) {
            // Each line is encoded by itself, so no run crosses into the next one.
            const size_t n = zf::pcxEncode(line.data(), line.size(), encoded.data());
            b.insert(b.end(), encoded.begin(), encoded.begin() + static_cast<ptrdiff_t>(n));
        } else {
            b.insert(b.end(), line.begin(), line.end());
        }
    }
    if (spec.endPalette) {
        // The marker byte directly precedes the palette; with 768 palette bytes it sits 769 bytes
        // from the end of the file.
        b.push_back(0x0C);
        b.insert(b.end(), spec.palette.begin(), spec.palette.end());
    }
    return b;
}

std::vector<uint8_t> buildDcx(const std::vector<std::vector<uint8_t>>& pages) {
    // The extra table slot stays zero and terminates the offset list.
    std::vector<uint8_t> b(4 + 4 * (pages.size() + 1), 0);
    put32(b, 0, 987654321);
    for (size_t i = 0; i < pages.size(); ++i) {
        // The offset must be taken before the page is appended. Two pages, the first of 200 bytes,
        // start at 16 and 216.
        put32(b, 4 + 4 * i, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), pages[i].begin(), pages[i].end());
    }
    return b;
}

}  // namespace zftest
