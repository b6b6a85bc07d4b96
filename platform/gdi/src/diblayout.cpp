// Checking DIB headers and finding the parts of a DIB.
#include <win/error.h>

#include <bit>
#include <cstring>

#include "dibrows.h"

namespace win::gdi {

namespace {

// The largest pixel area accepted, in bytes.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 31;

// The depths accepted here are the ones DibRows::fetch can decode. Its switch takes whatever is
// not 1, 4 or 8 for 24, so another depth admitted here needs a case there too.
bool validBits(WORD bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

// The header's fields (multi-byte values read from bytes: a header inside a
// caller's buffer need not be aligned).
bool layoutOf(const uint8_t* p, SIZE_T available, UINT colorUse, DibLayout* out) {
    // The layout is built in a local and copied to out only at the end, so a refused header leaves
    // out untouched. The length is tested before each read: 4 bytes for the size field, then the
    // whole header that this size announces.
    if (colorUse != DIB_RGB_COLORS && colorUse != DIB_PAL_COLORS) return false;
    if (p == nullptr || available < 4) return false;
    DibLayout l{};
    std::memcpy(&l.headerSize, p, 4);
    // 64 bits wide so that the most negative 32-bit height can be negated below without overflow.
    // It becomes 2147483648, which the INT32_MAX test then refuses.
    int64_t height = 0;
    uint32_t maxEntries = 0;
    if (l.headerSize == sizeof(BITMAPCOREHEADER)) {
        if (available < l.headerSize) return false;
        BITMAPCOREHEADER h;
        std::memcpy(&h, p, sizeof h);
        if (h.bcPlanes != 1 || !validBits(h.bcBitCount)) return false;
        l.width = h.bcWidth;
        height = h.bcHeight;
        l.bitCount = h.bcBitCount;
        // This header has no field for the number of colours used, so its table is always full: 16
        // entries for 4 bits, none for 24.
        l.colorEntries = l.bitCount <= 8 ? 1u << l.bitCount : 0;
        l.entryBytes = colorUse == DIB_PAL_COLORS ? 2 : sizeof(RGBTRIPLE);
    } else if (l.headerSize == 40 || l.headerSize == 108 || l.headerSize == 124) {
        if (available < l.headerSize) return false;
        // The 108- and 124-byte headers begin with the same 40 bytes, so one struct reads all
        // three. The colour table still starts after the full headerSize.
        BITMAPINFOHEADER h;
        std::memcpy(&h, p, sizeof h);
        if (h.biPlanes != 1 || !validBits(h.biBitCount) || h.biCompression != BI_RGB) return false;
        l.width = h.biWidth;
        height = h.biHeight;
        if (height < 0) {
            height = -height;
            l.topDown = TRUE;
        }
        l.bitCount = h.biBitCount;
        maxEntries = l.bitCount <= 8 ? 1u << l.bitCount : 256;
        // Zero colours used means a full table up to 8 bits, but no table at 24 bits. A 24-bit DIB
        // may still carry up to 256 entries, which count only towards bitsOffset.
        l.colorEntries = h.biClrUsed != 0 || l.bitCount > 8 ? h.biClrUsed : maxEntries;
        if (l.colorEntries > maxEntries) return false;
        l.entryBytes = colorUse == DIB_PAL_COLORS ? 2 : sizeof(RGBQUAD);
    } else {
        return false;
    }
    if (l.width <= 0 || height <= 0 || height > INT32_MAX) return false;
    l.height = LONG(height);
    // Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
    // 8 units, 32 bytes. The 64-bit arithmetic keeps width times depth from overflowing, and with
    // row checked first the product with the height fits as well.
    const uint64_t row = (uint64_t(uint32_t(l.width)) * l.bitCount + 31) / 32 * 4;
    if (row > UINT32_MAX || row * uint64_t(l.height) > kMaxImageBytes) return false;
    l.rowBytes = DWORD(row);
    l.imageBytes = SIZE_T(row * uint64_t(l.height));
    // With 256 entries after a 40-byte header this is 40 + 256 * 4 = 1064, or 552 with two-byte
    // palette indices. Only the header and table must lie within available; the pixels are not
    // counted, as they may be elsewhere.
    l.bitsOffset = l.headerSize + SIZE_T(l.colorEntries) * l.entryBytes;
    if (l.bitsOffset > available) return false;
    *out = l;
    return true;
}

}  // namespace

bool checkDib(const BITMAPINFO* info, UINT colorUse, DibLayout* layout) {
    if (layoutOf(reinterpret_cast<const uint8_t*>(info), SIZE_MAX, colorUse, layout)) return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// The layout must describe this same info, as the table is looked for at its headerSize. The table
// is converted here and info is not kept, but bits is stored as a pointer and must outlive the
// object. It may be null if no row is fetched.
DibRows::DibRows(const DibLayout& layout, const BITMAPINFO* info, const void* bits, uint32_t first,
                 uint32_t count, UINT colorUse, const Palette* palette, bool mono)
    : RowSource(layout.width, layout.height),
      layout_(layout),
      bits_(static_cast<const uint8_t*>(bits)),
      first_(first),
      count_(count),
      mono_(mono) {
    // Entries past a short table stay black. fetch looks up pixel values without a range check, so
    // value 9 in a 4-bit DIB with 3 entries gives black.
    std::fill(std::begin(colours_), std::end(colours_), kBlack);
    const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + layout.headerSize;
    const uint32_t entries =
        layout.bitCount <= 8 ? std::min<uint32_t>(layout.colorEntries, 256) : 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = table + size_t(i) * layout.entryBytes;
        uint32_t px;
        if (colorUse == DIB_PAL_COLORS) {
            uint16_t index;
            std::memcpy(&index, e, 2);
            px = paletteEntry(palette, index);
        } else {
            px = pixelOf(e[2], e[1], e[0]);
        }
        // Converting the table once spares fetch the work per pixel; only its 24-bit case has to
        // call toMono itself.
        colours_[i] = mono ? toMono(px) : px;
    }
    // The loop stops at the first entry off the ramp, because the flag is also its condition. A
    // short table fails on its black filler.
    greyRamp_ = layout.bitCount == 8;
    for (uint32_t i = 0; greyRamp_ && i < 256; ++i)
        greyRamp_ = colours_[i] == (kAlpha | (i * 0x010101u));
}

namespace {

// Pixels of 8-bit values under the ascending grey ramp, computed rather
// than looked up: each value doubled into 16 bits, those doubled into 32,
// alpha made opaque; sixteen at a time by interleaving.
void greyPixels(const uint8_t* s, int n, uint32_t* out) {
    static_assert(std::endian::native == std::endian::little);
    using V16 = uint8_t __attribute__((vector_size(16)));
    using V8 = uint16_t __attribute__((vector_size(16)));
    using V4 = uint32_t __attribute__((vector_size(16)));
    const V4 alpha = {kAlpha, kAlpha, kAlpha, kAlpha};
    // Makes eight pixels from eight 16-bit lanes that each hold a value twice: 0x7F7F becomes
    // 0x7F7F7F7F, and the OR with alpha covers the copy in the top byte.
    auto spread = [&](V16 pairs, uint32_t* to) {
        const V8 h = reinterpret_cast<V8>(pairs);
        const V4 p0 = reinterpret_cast<V4>(__builtin_shufflevector(h, h, 0, 8, 1, 9, 2, 10, 3, 11));
        const V4 p1 =
            reinterpret_cast<V4>(__builtin_shufflevector(h, h, 4, 12, 5, 13, 6, 14, 7, 15));
        const V4 p[2] = {p0 | alpha, p1 | alpha};
        std::memcpy(to, p, sizeof p);
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        V16 v;
        std::memcpy(&v, s + i, sizeof v);
        spread(
            __builtin_shufflevector(v, v, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23),
            out + i);
        spread(__builtin_shufflevector(v, v, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30,
                                       15, 31),
               out + i + 8);
    }
    // The pixels left after the blocks of sixteen: for n = 35, the last three. Handling them
    // singly keeps the reads within s + n.
    for (; i < n; ++i) out[i] = kAlpha | (uint32_t(s[i]) * 0x010101u);
}

}  // namespace

std::vector<uint32_t> DibRows::colours() const {
    if (layout_.bitCount > 8) return {};
    const uint32_t n = std::min<uint32_t>(layout_.colorEntries, 1u << layout_.bitCount);
    return std::vector<uint32_t>(colours_, colours_ + n);
}

bool DibRows::hasRow(int y) const {
    // Turns a top-down row into a scan line of the DIB: row 0 of a bottom-up DIB 10 high is scan
    // 9. Comparing scan - first_ with count_, after the lower bound, avoids overflow in first_ +
    // count_.
    const uint32_t scan = layout_.topDown ? uint32_t(y) : uint32_t(layout_.height - 1 - y);
    return scan >= first_ && scan - first_ < count_;
}

// Only for rows that hasRow accepts: for a scan before first_ the unsigned subtraction would wrap
// round.
const uint8_t* DibRows::rowBytes(int y) const {
    const uint32_t scan = layout_.topDown ? uint32_t(y) : uint32_t(layout_.height - 1 - y);
    return bits_ + size_t(scan - first_) * layout_.rowBytes;
}

void DibRows::fetch(int y, int x, int n, uint32_t* out) {
    const uint8_t* row = rowBytes(y);
    switch (layout_.bitCount) {
        case 1: {
            int i = 0;
            // Single pixels up to a byte boundary, so that the next loop can unpack whole bytes:
            // from x = 5, pixels 5, 6 and 7 come first. The leftmost pixel is a byte's highest
            // bit.
            for (; i < n && ((x + i) & 7) != 0; ++i) {
                int px = x + i;
                out[i] = colours_[(row[px >> 3] >> (7 - (px & 7))) & 1];
            }
            const uint32_t c0 = colours_[0], c1 = colours_[1];
            for (; i + 8 <= n; i += 8) {
                const uint8_t b = row[(x + i) >> 3];
                for (int k = 0; k < 8; ++k) out[i + k] = (b >> (7 - k)) & 1 ? c1 : c0;
            }
            for (; i < n; ++i) {
                int px = x + i;
                out[i] = colours_[(row[px >> 3] >> (7 - (px & 7))) & 1];
            }
            break;
        }
        case 4:
            for (int i = 0; i < n; ++i) {
                int px = x + i;
                // The even pixel is the high half of the byte: 0x3A holds entry 3, then entry 10.
                out[i] = colours_[(row[px >> 1] >> ((px & 1) ? 0 : 4)) & 0xF];
            }
            break;
        case 8:
            if (greyRamp_) {
                greyPixels(row + x, n, out);
                break;
            }
            for (int i = 0; i < n; ++i) out[i] = colours_[row[x + i]];
            break;
        default:  // 24
            for (int i = 0; i < n; ++i) {
                const uint8_t* p = row + size_t(x + i) * 3;
                uint32_t px = pixelOf(p[2], p[1], p[0]);
                out[i] = mono_ ? toMono(px) : px;
            }
            break;
    }
}

}  // namespace win::gdi

namespace win {

BOOL GetDibLayout(const void* header, SIZE_T available, UINT colorUse, DibLayout* layout) noexcept {
    // Filled locally so that the caller's layout is written only on success.
    DibLayout l;
    if (layout == nullptr ||
        !gdi::layoutOf(static_cast<const uint8_t*>(header), available, colorUse, &l)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *layout = l;
    return TRUE;
}

}  // namespace win
