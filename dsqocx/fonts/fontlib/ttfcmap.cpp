// The character maps of a built TrueType font: a Macintosh byte table
// (format 0) from the glyphs' 8-bit codes and a Windows segment table
// (format 4) from their character-map codes.
#include <algorithm>

#include "fonts/fontlib/ttfbuild.h"

namespace dsq {

int32_t TtfWriteCmap() {
    const uint32_t n = gTtf.glyphCount;
    // Glyphs 1 to n - 1 by code, a code's lowest glyph first; the segments
    // are runs whose codes and glyphs both rise by one.
    uint64_t* keys = static_cast<uint64_t*>(PfrGlobalAlloc((n + 1) * 8));
    if (!keys) return kTtfNoMemory;
    uint32_t count = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (gTtf.mapCodes[i] != 0xFFFF) keys[count++] = uint64_t{gTtf.mapCodes[i]} << 32 | i;
    std::sort(keys, keys + count);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (kept == 0 || (keys[i] >> 32) != (keys[kept - 1] >> 32)) keys[kept++] = keys[i];
    uint32_t segments = 1;  // the end segment of 0xFFFF
    for (uint32_t i = 0; i < kept; ++i)
        if (i == 0 || (keys[i] >> 32) != (keys[i - 1] >> 32) + 1 ||
            (keys[i] & 0xFFFFFFFF) != (keys[i - 1] & 0xFFFFFFFF) + 1)
            ++segments;

    const uint32_t f4 = 16 + 8 * segments;
    const uint32_t size = 282 + f4;
    uint8_t* b = TtfScratch(size);
    if (!b) {
        PfrGlobalFree(keys);
        return kTtfNoMemory;
    }
    TtfPutU16(b + 2, 2);
    TtfPutU16(b + 4, 1);
    TtfPutU32(b + 8, 20);
    TtfPutU16(b + 12, 3);
    TtfPutU16(b + 14, gTtf.symbol ? 0 : 1);
    TtfPutU32(b + 16, 282);

    // Format 0: the last glyph with a given byte wins; glyphs above 255
    // cannot be named there and give 0.
    TtfPutU16(b + 22, 262);
    uint8_t* bytes = b + 26;
    for (uint32_t i = 0; i < n; ++i)
        if (gTtf.byteCodes[i] < 256)
            bytes[gTtf.byteCodes[i]] = static_cast<uint8_t>(i < 256 ? i : 0);

    uint8_t* s = b + 282;
    TtfPutU16(s, 4);
    TtfPutU16(s + 2, f4);
    TtfPutU16(s + 6, 2 * segments);
    uint32_t power = 1, log = 0;
    while (power * 2 <= segments) {
        power *= 2;
        ++log;
    }
    TtfPutU16(s + 8, 2 * power);
    TtfPutU16(s + 10, log);
    TtfPutU16(s + 12, 2 * segments - 2 * power);
    uint8_t* ends = s + 14;
    uint8_t* starts = ends + 2 * segments + 2;
    uint8_t* deltas = starts + 2 * segments;
    uint32_t seg = 0;
    for (uint32_t i = 0; i < kept; ++i) {
        const uint32_t code = static_cast<uint32_t>(keys[i] >> 32);
        const uint32_t glyph = static_cast<uint32_t>(keys[i]);
        const bool starting =
            i == 0 || code != (keys[i - 1] >> 32) + 1 || glyph != (keys[i - 1] & 0xFFFFFFFF) + 1;
        if (starting) {
            TtfPutU16(starts + 2 * seg, code);
            TtfPutU16(deltas + 2 * seg, (glyph - code) & 0xFFFF);
            ++seg;
        }
        TtfPutU16(ends + 2 * (seg - 1), code);
    }
    TtfPutU16(starts + 2 * seg, 0xFFFF);
    TtfPutU16(ends + 2 * seg, 0xFFFF);
    TtfPutU16(deltas + 2 * seg, (n - 0xFFFF) & 0xFFFF);
    PfrGlobalFree(keys);
    return TtfWriteTable(kTtfCmap, b, size);
}

}  // namespace dsq
