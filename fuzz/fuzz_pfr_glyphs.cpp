// The glyph decoder and every output stage over outside bytes, through the
// core's entry points only: outlines (contours as stored and reversed,
// curves as curves and as lines), one-bit and grey bitmaps at depths 4 and
// 8, with and without a clip rectangle, the fill style and the stroke and
// bold styles of created fonts, strings and measures; a core opened with
// the maximum grant over memory and a glyph cache of 64 KiB, or one with
// the minimum grant read through a procedure and a cache of 580 bytes; the
// input's last bytes choose the plan, the size, the matrix, the options
// and the style.
#include <cstring>
#include <memory>
#include <vector>

#include "fonts/fontlib/fontcore.h"

namespace {

using namespace dsq;

// Each callback below folds its arguments into this. Because it is volatile, the stores and the
// reads that feed them cannot be optimised away, so bitmap and grey bytes really are read.
volatile int32_t sink;

// The user pointer shared by readProc and grant. It borrows bytes but owns block, the memory the
// core works in, so both must outlive every call on the core.
struct Input {
    const std::vector<uint8_t>* bytes;
    std::unique_ptr<uint8_t[]> block;
    bool minimum;
};

int32_t readProc(void* buffer, uint32_t count, uint32_t offset, void* user) {
    const std::vector<uint8_t>& b = *static_cast<Input*>(user)->bytes;
    // The order matters: offset is tested first so the subtraction cannot go below zero, and
    // offset + count is never formed, so it cannot wrap. With 10 bytes, offset 8 and count 4, 4 >
    // 2 refuses the read.
    if (offset > b.size() || count > b.size() - offset) return 1;
    std::memcpy(buffer, b.data() + offset, count);
    return 0;
}

void* grant(uint32_t minimum, uint32_t, uint32_t maximum, uint32_t* granted, void* user) {
    Input* in = static_cast<Input*>(user);
    const uint32_t size = in->minimum ? minimum : maximum;
    // A plan above 1 MiB gets a null block, and granted is left as it was. This keeps a hostile
    // size field from turning into a huge allocation.
    if (size > (1u << 20)) return nullptr;
    in->block.reset(new uint8_t[size]);
    *granted = size;
    return in->block.get();
}

int32_t stem(int32_t a, int32_t b, void*) {
    sink = a + b;
    return 0;
}
int32_t edge(int32_t a, int32_t b, int32_t c, void*) {
    sink = a + b + c;
    return 0;
}
int32_t point(int32_t x, int32_t y, void*) {
    sink = x ^ y;
    return 0;
}
int32_t curve(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, void*) {
    sink = a ^ b ^ c ^ d ^ e ^ f;
    return 0;
}
int32_t close(void*) {
    sink = 0;
    return 0;
}
int32_t cached(uint32_t position, uint32_t size, const uint8_t* bitmap, void*) {
    // Width sits in the low half and height in the high half. A size of 0x0004000A is 10 by 4 with
    // rows of 2 bytes, so the second read below is at index 6, where the last row begins.
    const uint32_t w = size & 0xFFFF, h = size >> 16;
    // Touch the first and last bytes of the bitmap.
    sink = static_cast<int32_t>(position) ^ bitmap[0] ^ bitmap[(w + 7) / 8 * (h - 1)];
    return 0;
}
int32_t begin(uint32_t position, uint32_t size, void*) {
    sink = static_cast<int32_t>(position ^ size);
    return 0;
}
int32_t run(int32_t row, int32_t x1, int32_t x2, void*) {
    sink = row ^ x1 ^ x2;
    return 0;
}
int32_t end(void*) {
    sink = 1;
    return 0;
}
int32_t grey(int32_t row, int32_t x, int32_t count, const uint8_t* values, void*) {
    int32_t s = row ^ x;
    // Every value is read, so a count that exceeds the row can show up under a memory checker.
    for (int32_t i = 0; i < count; ++i) s += values[i];
    sink = s;
    return 0;
}
// listChar takes its target from here, not from its user pointer, and does not test for null. It
// must be set around each FontCoreListChars call, as run does.
std::vector<uint32_t>* listed = nullptr;
int32_t listChar(PfrCore*, uint32_t code, void*) {
    listed->push_back(code);
    return listed->size() >= 8 ? 1 : 0;
}

FontCoreOutputSpec bitmapSpec(uint16_t mode, int16_t bits, const int32_t m[4], bool clip) {
    // Zeroing first matters: without a clip rectangle its four values stay 0, and the matrix is
    // copied, so the caller's array may go away.
    FontCoreOutputSpec s{};
    s.mode = mode;
    std::memcpy(s.matrix, m, sizeof s.matrix);
    if (clip) {
        const int16_t r[4] = {-3, -20, 9, 4};
        std::memcpy(s.bitmap.clip, r, sizeof r);
    }
    s.bitmap.drawCached = cached;
    s.bitmap.beginBitmap = begin;
    s.bitmap.rowRun = run;
    s.bitmap.endBitmap = end;
    s.bitmap.greyRow = grey;
    s.bitmap.greyBits = bits;
    return s;
}

FontCoreOutputSpec outlineSpec(const int32_t m[4], const FontCoreOutlineOptions* o, bool curves) {
    FontCoreOutputSpec s{};
    s.mode = kPfrOutputOutline;
    std::memcpy(s.matrix, m, sizeof s.matrix);
    // Only the pointer is stored, so the options must live as long as this output is in use;
    // allOutputs keeps them in a local across its drawing.
    s.outline.options = o;
    s.outline.xStem = stem;
    s.outline.yStem = stem;
    s.outline.moveTo = point;
    s.outline.lineTo = point;
    s.outline.curveTo = curves ? curve : nullptr;
    s.outline.close = close;
    return s;
}

void drawCodes(PfrCore* c, const std::vector<uint32_t>& codes) {
    // Results are ignored because broken glyphs are expected here. The position restarts for each
    // code, and the advance call receives it as the draw call left it.
    for (uint32_t code : codes) {
        int32_t x = 0x18000, y = -0x4000;
        FontCoreDrawChar(c, code, &x, &y);
        FontCoreGetCharAdvance(c, code, &x, &y);
    }
    const uint8_t text[] = "Ag?\x01";
    int32_t x = 0, y = 0;
    FontCoreDrawString(c, kFontCoreRoundX, 0, text, &x, &y);
    FontCoreMeasureString(c, kFontCoreRoundY, 4, text, &x, &y);
}

void allOutputs(PfrCore* c, const std::vector<uint32_t>& codes, int32_t ppm, uint8_t choice) {
    const int32_t s = ppm << 16;
    // A turn of 30 degrees: 56756 / 65536 is about 0.866, the cosine, and s / 2 is the sine part.
    // At 6 ppm s is 393216, cs 340536 and sn 196608. The product needs 64 bits, since it passes
    // 2^31 even at that size.
    const int32_t cs = static_cast<int32_t>(int64_t{s} * 56756 >> 16), sn = s / 2;
    const int32_t matrices[3][4] = {{s, 0, 0, s}, {cs, sn, -sn, cs}, {-s, 0, 0, -s}};
    const FontCoreOutlineOptions options = {
        kPfrOutlineReverse | kPfrOutlineReverseInner | kPfrOutlineStrokes | kPfrOutlineEdges, edge,
        edge};
    // One byte makes all the choices. For 27, 27 % 3 = 0 takes the upright matrix, bits 8 and 16
    // turn on the options and the curve callback, and bit 32 leaves clipping off.
    const int32_t* m = matrices[choice % 3];
    FontCoreOutputSpec spec = outlineSpec(m, (choice & 8) ? &options : nullptr, choice & 16);
    if (FontCoreSetOutput(c, &spec) == 0) drawCodes(c, codes);
    const int16_t depths[3] = {1, 4, 8};
    for (int d = 0; d < 3; ++d) {
        spec = bitmapSpec(d == 0 ? kPfrOutputBitmap : kPfrOutputGrey, depths[d], m, choice & 32);
        if (FontCoreSetOutput(c, &spec) == 0) drawCodes(c, codes);
    }
    int32_t box[4];
    int16_t box6[6];
    if (!codes.empty()) {
        FontCoreGetCharDeviceBox(c, codes[0], box);
        FontCoreGetCharBox(c, codes[0], box6);
    }
}

void run(const std::vector<uint8_t>& bytes, bool minimum) {
    Input in{&bytes, nullptr, minimum};
    const uint32_t cacheSize = minimum ? 580 : 65536;
    // The cache lives in this block and the core in in.block. Both are freed when run returns, so
    // no pointer to either may outlast the call.
    std::unique_ptr<uint8_t[]> cacheBlock(new uint8_t[cacheSize]);
    GlyphCache* cache = nullptr;
    FontCoreInitGlyphCache(&cache, cacheBlock.get(), cacheSize);
    PfrCore* c = nullptr;
    int32_t rc;
    if (minimum) {
        rc = FontCoreOpenSingle(&c, cache, 200, readProc, grant, &in);
    } else {
        PfrSource source{};
        source.kind = 2;
        source.data = bytes.data();
        source.context = static_cast<uint32_t>(bytes.size());
        rc = FontCoreOpen(&c, cache, 200, 1, &source, grant, &in);
    }
    if (rc != 0) return;
    // Empty input counts as 0. A last byte of 197 gives 6 + 37 = 43 ppm, and its bits 6 and 7 are
    // both set for the cache parameters below.
    const uint8_t last = bytes.empty() ? 0 : bytes.back();
    const int32_t ppm = 6 + last % 40;
    FontCoreSetCacheParams(c, 1, minimum ? 1 : 0xFFFF, (last >> 6) & 1, 0xFFFF, (last >> 7) & 1);
    for (uint32_t font = 0; font < FontCoreGetFontCount(c) && font < 4; ++font) {
        if (FontCoreSelectFont(c, font) != 0) continue;
        std::vector<uint32_t> codes;
        listed = &codes;
        FontCoreListChars(c, listChar);
        listed = nullptr;
        // Added after the listed codes, so codes is never empty, even for a font that lists
        // nothing, and unmapped codes are probably tried too.
        for (uint32_t code : {0u, 32u, 65u, 0x2022u}) codes.push_back(code);
        allOutputs(c, codes, ppm, last);
        // Styled fonts of the same font ID.
        uint32_t number = 0;
        PfrFontInfo info{};
        FontCoreTransform t{};
        if (FontCoreGetFontInfo(c, &number, &info, &t) != 0 || info.fontId == nullptr) continue;
        char id[256];
        std::strncpy(id, info.fontId, sizeof id - 1);
        // strncpy writes no terminator when the ID has 255 characters or more, so the last byte is
        // set by hand.
        id[sizeof id - 1] = 0;
        for (uint16_t style : {static_cast<uint16_t>(1 + (last & 1))}) {
            FontCoreTransform st{};
            st.matrix[0] = st.matrix[3] = 0x10000;
            st.matrix[2] = style == 1 ? 0x3000 : 0;
            st.style = style;
            st.thickness = static_cast<int16_t>(10 + last);
            st.lineJoin = static_cast<int16_t>(last % 3);
            st.miterLimit = 0x10000 + (last << 10);
            uint16_t handle = 0;
            if (FontCoreCreateFont(c, id, 1000, &st, &handle) != 0) continue;
            // The sum is narrowed to a byte, so 255 + 2 becomes 1. Adding the style also shifts
            // the matrix choice away from the one the plain font used.
            if (FontCoreSelectFont(c, handle) == 0) allOutputs(c, codes, ppm, last + style);
            // Runs whether or not the selection worked, so a created font does not stay behind for
            // the next round.
            FontCoreDeleteFont(c, handle);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy has exactly the input's size. The plan byte is read only when there are two bytes
    // or more; shorter input takes the maximum grant.
    const std::vector<uint8_t> bytes(data, data + size);
    // The second to last byte picks the plan.
    run(bytes, size > 1 && (data[size - 2] & 1));
    return 0;
}
