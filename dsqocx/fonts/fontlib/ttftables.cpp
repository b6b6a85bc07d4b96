// The font-wide tables of a built TrueType font: head, hhea, maxp, OS/2,
// name, post, hmtx and loca, from the PFR font information, the auxiliary
// font-information item and the values of the glyph pass.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fonts/fontlib/ttfbuild.h"
#include "win/codepage.h"

namespace dsq {

namespace {

// The cast keeps the low two's-complement bits, so signed and unsigned fields share this helper:
// -1 is stored as 0xFFFF.
void put16(uint8_t* b, uint32_t at, int32_t v) {
    TtfPutU16(b + at, static_cast<uint32_t>(v));
}

int32_t scaleWord(uint16_t v) {
    return TtfScale(v);
}

// UTF-16 big-endian of Windows-1252 text; its length in bytes.
uint32_t putString(uint8_t* out, const char* text) {
    // The cap matches wide: Windows-1252 gives at most one UTF-16 unit per byte, so 600 bytes of
    // text fill at most 600 units and 1200 output bytes, the room TtfWriteName reserves per
    // string. No terminator is written.
    const int n = static_cast<int>(strnlen(text, 600));
    if (n == 0) return 0;
    char16_t wide[600];
    const int w = win::MultiByteToWideChar(1252, 0, text, n, wide, 600);
    for (int i = 0; i < w; ++i) TtfPutU16(out + 2 * i, wide[i]);
    return static_cast<uint32_t>(w) * 2;
}

}  // namespace

int32_t TtfWriteHead() {
    uint8_t b[54] = {};
    TtfPutU32(b, 0x00010000);
    TtfPutU32(b + 4, 0x00010000);
    TtfPutU32(b + 12, 0x5F0F3CF5);
    // 2048 units per em, the design grid on which the other tables' scaled coordinates must also
    // lie.
    put16(b, 18, 2048);
    for (int i = 0; i < 4; ++i) put16(b, 36 + 2 * i, TtfScale(gTtf.info.bbox[i]));
    const char* s = gTtf.style;
    // Bit 0 is bold and bit 1 italic. The match is exact, so a style spelled "Bold Italic" with a
    // space gives 0.
    put16(b, 44,
          std::strcmp(s, "Bold") == 0         ? 1
          : std::strcmp(s, "Italic") == 0     ? 2
          : std::strcmp(s, "BoldItalic") == 0 ? 3
                                              : 0);
    put16(b, 46, 6);
    // Selects 32-bit glyph offsets; it has to agree with TtfWriteLoca, which writes four bytes per
    // entry.
    put16(b, 48, 1);
    put16(b, 50, 1);
    return TtfWriteTable(kTtfHead, b, sizeof b);
}

int32_t TtfWriteHhea() {
    uint8_t b[36] = {};
    const int16_t* box = gTtf.info.bbox;
    TtfPutU32(b, 0x00010000);
    put16(b, 4, TtfScale(box[3]));
    put16(b, 6, TtfScale(box[1]) - 1);
    // The field is unsigned, so a negative maximum is raised to 0 instead of turning into a huge
    // width.
    put16(b, 10, std::max(gTtf.maxAdvance, 0));
    put16(b, 16, TtfScale(int32_t{box[2]} - box[0]));
    put16(b, 18, 1);
    // Gives every glyph its own advance and bearing pair, which is why TtfWriteHmtx writes four
    // bytes per glyph.
    put16(b, 34, static_cast<int32_t>(gTtf.glyphCount));
    return TtfWriteTable(kTtfHhea, b, sizeof b);
}

int32_t TtfWriteMaxp() {
    uint8_t b[32] = {};
    TtfPutU32(b, 0x00010000);
    put16(b, 4, static_cast<int32_t>(gTtf.glyphCount));
    put16(b, 6, static_cast<int32_t>(gTtf.maxPoints));
    put16(b, 8, static_cast<int32_t>(gTtf.maxContours));
    // Limits for the hinting interpreter: two zones, 16 twilight points, 64 storage cells and
    // three functions. Programs that come to use more need these raised with them.
    put16(b, 14, 2);
    put16(b, 16, 16);
    put16(b, 18, 64);
    put16(b, 20, 3);
    // Every program pushes all its arguments first: the largest push
    // section (prep and the glyphs) and what the functions push on top.
    put16(b, 24,
          static_cast<int32_t>(std::min<uint32_t>(gTtf.maxStack + kTtfFunctionPushes, 0xFFFF)));
    // Clamped because the field has 16 bits; 65,540 would otherwise be stored as 4.
    put16(b, 26, static_cast<int32_t>(std::min<uint32_t>(gTtf.maxInstructions, 0xFFFF)));
    return TtfWriteTable(kTtfMaxp, b, sizeof b);
}

int32_t TtfWriteOs2() {
    uint8_t b[86] = {};
    const uint32_t n = gTtf.glyphCount;
    const int16_t* box = gTtf.info.bbox;
    put16(b, 0, 1);
    put16(b, 6, 5);
    put16(b, 8, 14);
    std::memcpy(b + 58, "QVIM", 4);
    // Glyph 0 is passed over when there are others, as it stands for missing characters. With one
    // glyph both codes come from entry 0, and an empty font reads entry 0 too.
    uint16_t first = gTtf.mapCodes[n > 1 ? 1 : 0], last = gTtf.mapCodes[n ? n - 1 : 0];
    if (gTtf.hasItem) {
        const TtfFontItem& f = gTtf.item;
        put16(b, 2, f.averageWidth);
        put16(b, 4, f.weight);
        // Bit 0 is italic and bit 5 bold, from weight 500 up; 64 (regular) is used when neither is
        // set. Weight 700 italic gives 33, weight 400 upright gives 64.
        int32_t sel = (f.italic ? 1 : 0) + (f.weight >= 500 ? 32 : 0);
        put16(b, 62, sel ? sel : 64);
        if (gTtf.symbol) {
            first = 0xF020;
            last = 0xF0FF;
        }
        put16(b, 68, scaleWord(f.ascent));
        // The typographic descent here is negative below the baseline, while the Windows descent
        // at offset 76 is a positive distance, hence the opposite signs. The branch without an
        // item negates the box bottom for the same reason.
        put16(b, 70, -scaleWord(f.descent));
        put16(b, 72, scaleWord(f.externalLeading));
        put16(b, 74, scaleWord(f.ascent));
        put16(b, 76, scaleWord(f.descent));
    } else {
        put16(b, 2, 2048);
        put16(b, 4, 400);
        put16(b, 62, 64);
        put16(b, 68, TtfScale(box[3]));
        put16(b, 70, TtfScale(box[1]));
        put16(b, 74, TtfScale(box[3]));
        put16(b, 76, -TtfScale(box[1]));
    }
    put16(b, 64, first);
    put16(b, 66, last);
    b[78] = 1;
    return TtfWriteTable(kTtfOs2, b, sizeof b);
}

int32_t TtfWriteName() {
    char compact[256];
    uint32_t k = 0;
    // PostScript names may not contain spaces: "Times New Roman" with style "Bold" becomes
    // "TimesNewRoman-Bold".
    for (const char* p = gTtf.family; *p && k < sizeof compact - 1; ++p)
        if (*p != ' ') compact[k++] = *p;
    compact[k] = 0;
    char full[600], post[600];
    std::snprintf(full, sizeof full, "%s %s", gTtf.family, gTtf.style);
    std::snprintf(post, sizeof post, "%s-%s", compact, gTtf.style);
    // The position in this array is the name ID written to the record, so the order is fixed.
    const char* strings[7] = {"Copyright", gTtf.family, gTtf.style, gTtf.family,
                              full,        "V1.0",      post};
    // 90 is the 6-byte header plus seven 12-byte records; each string then gets putString's
    // maximum of 1200 bytes.
    uint8_t* b = TtfScratch(90 + 7 * 1200);
    if (!b) return kTtfNoMemory;
    put16(b, 2, 7);
    put16(b, 4, 90);
    const int32_t encoding = gTtf.hasItem && gTtf.item.charset == 0 ? 1 : 0;
    // Both advance together, but at counts from the start of the table and offset from the start
    // of the string storage, as the records require.
    uint32_t at = 90, offset = 0;
    for (int i = 0; i < 7; ++i) {
        const uint32_t len = putString(b + at, strings[i]);
        uint8_t* r = b + 6 + 12 * i;
        put16(r, 0, 3);
        put16(r, 2, encoding);
        put16(r, 4, 0x0409);
        put16(r, 6, i);
        put16(r, 8, static_cast<int32_t>(len));
        put16(r, 10, static_cast<int32_t>(offset));
        at += len;
        offset += len;
    }
    return TtfWriteTable(kTtfName, b, at);
}

int32_t TtfWritePost() {
    const uint32_t n = gTtf.glyphCount;
    uint8_t* b = TtfScratch(34 + 2 * n);
    if (!b) return kTtfNoMemory;
    TtfPutU32(b, 0x00020000);
    put16(b, 32, static_cast<int32_t>(n));
    // Indexes below 258 refer to the standard Macintosh glyph names, so no string data follows.
    // Glyphs from 258 on share name 0.
    for (uint32_t i = 0; i < n; ++i) put16(b, 34 + 2 * i, i < 258 ? static_cast<int32_t>(i) : 0);
    return TtfWriteTable(kTtfPost, b, 34 + 2 * n);
}

int32_t TtfWriteHmtx() {
    return TtfWriteTable(kTtfHmtx, gTtf.hmtx, 4 * gTtf.glyphCount);
}

int32_t TtfWriteLoca() {
    const uint32_t n = gTtf.glyphCount;
    uint8_t* b = TtfScratch(4 * (n + 1));
    if (!b) return kTtfNoMemory;
    // One entry more than there are glyphs: a glyph's length is the next offset minus its own, so
    // the last glyph needs an end offset.
    for (uint32_t i = 0; i <= n; ++i) TtfPutU32(b + 4 * i, gTtf.offsets[i]);
    return TtfWriteTable(kTtfLoca, b, 4 * (n + 1));
}

}  // namespace dsq
