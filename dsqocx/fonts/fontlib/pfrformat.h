// PFR font data: where the fields of a block lie and the big-endian byte
// readers. A block is header, logical font directory, logical font records,
// physical font records (each followed by its bitmap character tables),
// glyph program strings and trailer, in this order.
#ifndef DSQ_FONTS_FONTLIB_PFRFORMAT_H
#define DSQ_FONTS_FONTLIB_PFRFORMAT_H

#include <cstdint>

namespace dsq {

// Header fields (offsets from the start of the block).
inline constexpr uint32_t kPfrHeaderBase = 43;       // bytes every version has
inline constexpr uint32_t kPfrHeaderV2 = 52;         // version 2 ends here
inline constexpr uint32_t kPfrHeaderV3 = 54;         // version 3 ends here
inline constexpr uint32_t kPfrVersion = 4;           // u16
inline constexpr uint32_t kPfrSignature2 = 6;        // the bytes 13, 10
inline constexpr uint32_t kPfrHeaderSize = 8;        // u16, at least 43
inline constexpr uint32_t kPfrDirectorySize = 10;    // u16, 2 + 5 x logical fonts
inline constexpr uint32_t kPfrDirectoryOffset = 12;  // u16
inline constexpr uint32_t kPfrMaxLogical = 14;       // u16
inline constexpr uint32_t kPfrLogicalSize = 16;      // u24
inline constexpr uint32_t kPfrLogicalOffset = 19;    // u24
inline constexpr uint32_t kPfrMaxPhysicalLow = 22;   // u16
inline constexpr uint32_t kPfrPhysicalSize = 24;     // u24
inline constexpr uint32_t kPfrPhysicalOffset = 27;   // u24
inline constexpr uint32_t kPfrMaxGlyph = 30;         // u16
inline constexpr uint32_t kPfrGlyphSize = 32;        // u24
inline constexpr uint32_t kPfrGlyphOffset = 35;      // u24
inline constexpr uint32_t kPfrMaxBlue = 38;          // u8
inline constexpr uint32_t kPfrMaxX = 39;             // u8
inline constexpr uint32_t kPfrMaxY = 40;             // u8
inline constexpr uint32_t kPfrMaxPhysicalHigh = 41;  // u8, bits 16-23
inline constexpr uint32_t kPfrColourFlags = 42;      // u8
inline constexpr uint32_t kPfrMaxBitmapTable = 43;   // u24 (version 2, 3)
inline constexpr uint32_t kPfrMaxBitmapSet = 46;     // u24 (version 2, 3)
inline constexpr uint32_t kPfrMaxPhysicalSet = 49;   // u24 (version 2, 3)
inline constexpr uint32_t kPfrPhysicalCount = 52;    // u16 (version 3)
inline constexpr uint32_t kPfrTrailerSize = 8;       // u24 total size, "$PFR$"

// Colour flags (header byte 42).
inline constexpr uint8_t kPfrInkIsSet = 1;      // a set bit of a bitmap image is ink
inline constexpr uint8_t kPfrRowsBottomUp = 2;  // bitmap rows stored in reverse order

// Logical font record flags.
inline constexpr uint8_t kPfrLogicalJoinMask = 3;
inline constexpr uint8_t kPfrLogicalStroke = 4;
inline constexpr uint8_t kPfrLogicalStrokeWide = 8;
inline constexpr uint8_t kPfrLogicalBold = 16;
inline constexpr uint8_t kPfrLogicalBoldWide = 32;
inline constexpr uint8_t kPfrLogicalExtra = 64;

// Physical font record flags.
inline constexpr uint8_t kPfrPhysVertical = 1;
inline constexpr uint8_t kPfrPhysTwoByteCodes = 2;
inline constexpr uint8_t kPfrPhysProportional = 4;
inline constexpr uint8_t kPfrPhysAsciiCode = 8;
inline constexpr uint8_t kPfrPhysTwoByteSizes = 16;
inline constexpr uint8_t kPfrPhysThreeByteOffsets = 32;
inline constexpr uint8_t kPfrPhysAsciiEqual = 64;
inline constexpr uint8_t kPfrPhysExtra = 128;

// Physical font extra item types.
inline constexpr uint8_t kPfrItemBitmapInfo = 1;
inline constexpr uint8_t kPfrItemFontId = 2;

// Simple glyph format byte.
inline constexpr uint8_t kPfrGlyphXCount = 1;
inline constexpr uint8_t kPfrGlyphYCount = 2;
inline constexpr uint8_t kPfrGlyphBothCounts = 4;
inline constexpr uint8_t kPfrGlyphExtra = 8;
inline constexpr uint8_t kPfrGlyphCompound = 0x80;
inline constexpr uint8_t kPfrCompoundExtra = 0x40;

// Simple glyph extra item types.
inline constexpr uint8_t kPfrItemSecondaryStrokes = 1;
inline constexpr uint8_t kPfrItemSecondaryEdges = 2;

// Bitmap strike list flags and strike flags.
inline constexpr uint8_t kPfrStrikeListWideX = 1;
inline constexpr uint8_t kPfrStrikeListWideY = 2;
inline constexpr uint8_t kPfrStrikeListWideTable = 4;
inline constexpr uint8_t kPfrStrikeListWideOffset = 8;
inline constexpr uint8_t kPfrStrikeListWideCount = 16;
inline constexpr uint8_t kPfrStrikeTwoByteCodes = 1;
inline constexpr uint8_t kPfrStrikeTwoByteSizes = 2;
inline constexpr uint8_t kPfrStrikeThreeByteOffsets = 4;

// Big-endian readers of a byte pointer (the caller has checked the bounds).
inline uint32_t PfrGetU8(const uint8_t* p) {
    return p[0];
}
inline uint32_t PfrGetU16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
inline uint32_t PfrGetU24(const uint8_t* p) {
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}
inline int32_t PfrGetS8(const uint8_t* p) {
    return static_cast<int8_t>(p[0]);
}
inline int32_t PfrGetS16(const uint8_t* p) {
    return static_cast<int16_t>(PfrGetU16(p));
}
// A 24-bit two's complement number.
inline int32_t PfrGetS24(const uint8_t* p) {
    const uint32_t v = PfrGetU24(p);
    return static_cast<int32_t>(v ^ 0x800000u) - 0x800000;
}

// Reads a record field by field without leaving [p, end): a read past the
// end yields 0 and marks the cursor bad, so that a parse checks once.
struct PfrCursor {
    const uint8_t* p;
    const uint8_t* end;
    bool bad = false;

    bool has(uint32_t n) const { return static_cast<uint32_t>(end - p) >= n; }
    bool take(uint32_t n) {
        if (bad || !has(n)) {
            bad = true;
            return false;
        }
        p += n;
        return true;
    }
    uint32_t u8() { return take(1) ? p[-1] : 0; }
    uint32_t u16() { return take(2) ? PfrGetU16(p - 2) : 0; }
    uint32_t u24() { return take(3) ? PfrGetU24(p - 3) : 0; }
    int32_t s8() { return take(1) ? PfrGetS8(p - 1) : 0; }
    int32_t s16() { return take(2) ? PfrGetS16(p - 2) : 0; }
    int32_t s24() { return take(3) ? PfrGetS24(p - 3) : 0; }
    // A field of one or two bytes (u8 or u16 by `wide`), and of two or three.
    uint32_t u8or16(bool wide) { return wide ? u16() : u8(); }
    uint32_t u16or24(bool wide) { return wide ? u24() : u16(); }
    // Skips extra items: u8 count, then items of u8 size, u8 type and data.
    void skipItems() {
        const uint32_t n = u8();
        for (uint32_t i = 0; i < n && !bad; ++i) {
            const uint32_t size = u8();
            u8();
            take(size);
        }
    }
};

}  // namespace dsq

#endif
