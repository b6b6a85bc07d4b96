// Bitmap glyphs: the image walked into (clear, set) runs, the smallest of
// the three codings (packed bits, nibble runs, byte runs), the format byte
// with position, size and escapement, and the bitmap character filed in
// the strike in use.
#include <cstdlib>
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

bool isOpen(const RecorderContext* rc) {
    return rc && (rc->state & kRecSignatureMask) == kRecSignature;
}

// Walks the image's bits (ink = true) in row order; hands each (clear, set)
// pair to `pair`, the last one when it has any bits.
template <typename Pair>
void walkRuns(const BitmapGlyphRecord& r, const uint8_t* bits, Pair pair) {
    const int64_t w = r.width, h = r.height;
    // Alignment 0 leaves rows packed bit against bit, otherwise they are padded to 1, 2 or 4
    // bytes. A width of 10 with alignment 2 gives a stride of 16 bits.
    const int64_t align = r.rowAlignment == 0 ? 1 : 8 * r.rowAlignment;
    const int64_t stride = (w + align - 1) / align * align;  // bits per row
    int64_t clear = 0, set = 0;
    for (int64_t row = 0; row < h; ++row) {
        // Row order 1 reads the rows from the last in memory to the first. Padding bits are never
        // visited.
        const int64_t memRow = r.rowOrder == 1 ? h - 1 - row : row;
        const int64_t base = memRow * stride;
        for (int64_t i = 0; i < w; ++i) {
            const int64_t bit = base + i;
            bool ink = (bits[bit >> 3] >> (7 - (bit & 7))) & 1;
            if (r.colourSense == 0) ink = !ink;
            if (ink) {
                ++set;
            } else {
                // A pair ends only when a clear bit follows set ones, not at the end of a row, so
                // runs carry on into the next row. The bits 00110 give (2, 2) and (1, 0).
                if (set) {
                    pair(clear, set);
                    clear = set = 0;
                }
                ++clear;
            }
        }
    }
    if (clear || set) pair(clear, set);
}

// Rounds halves away from zero, so that a value and its negative give mirrored results; 0x180
// becomes 2 and -0x180 becomes -2.
int64_t round256(int32_t v) {
    return v >= 0 ? (int64_t{v} + 128) >> 8 : -((-int64_t{v} + 128) >> 8);
}

int64_t roundPixel(int32_t v) {
    return v >= 0 ? (int64_t{v} + 0x8000) >> 16 : -((-int64_t{v} + 0x8000) >> 16);
}

uint8_t* put24(int64_t v, uint8_t* p) {
    return PfrPutU24(static_cast<uint32_t>(v) & 0xFFFFFF, p);
}

RecorderCharacter* findChar(RecorderCharacter* c, uint32_t code) {
    while (c && c->code != code) c = code < c->code ? c->lower : c->higher;
    return c;
}

}  // namespace

// Works in two passes: the first measures the codings and the header to find the exact string
// size, the second writes into a block of that size. Each width chosen while measuring must
// therefore match the bytes written later.
extern "C" int32_t RecorderBitmapGlyph(RecorderContext* rc, const void* record,
                                       const void* bitsIn) {
    if (!isOpen(rc) || !(rc->state & kRecBitmapGlyph)) return kRecBadState;
    if (!bitsIn || !record) return kRecOk;
    const auto& r = *static_cast<const BitmapGlyphRecord*>(record);
    const auto* bits = static_cast<const uint8_t*>(bitsIn);
    if (r.colourSense < 0 || r.colourSense > 1 || r.rowOrder < 0 || r.rowOrder > 1 ||
        (r.rowAlignment != 0 && r.rowAlignment != 1 && r.rowAlignment != 2 &&
         r.rowAlignment != 4) ||
        r.width < 0 || r.height < 0)
        return kRecBadBitmap;
    // 1. and 2.: the three codings measured.
    int64_t nibbles = 0, bytes = 0;
    walkRuns(r, bits, [&](int64_t c, int64_t s) {
        // Counts bytes, each holding a clear and a set nibble. A run above 15 costs one more byte
        // per further 15, so 31 clear bits need two extra; this has to agree with the splitting
        // loops below.
        nibbles += 1 + (c > 15 ? (c - 1) / 15 : 0) + (s > 15 ? (s - 1) / 15 : 0);
        bytes += 2 + 2 * (c > 255 ? (c - 1) / 255 : 0) + 2 * (s > 255 ? (s - 1) / 255 : 0);
    });
    const int64_t packed = (int64_t{r.width} * r.height + 7) / 8;
    // The strict comparisons settle ties in favour of packed bits, then nibble runs.
    int32_t coding = nibbles < packed ? 1 : 0;
    int64_t image = coding ? nibbles : packed;
    if (bytes < image) {
        coding = 2;
        image = bytes;
    }
    // 3. Format byte and header.
    PhysicalFont* f = rc->current;
    uint32_t format = 0;
    int64_t header = 1;
    const int64_t x256 = round256(r.xOrigin), y256 = round256(r.yOrigin);
    int64_t px, py;
    // Taken when either coordinate keeps a fraction after rounding to 1/256 pixel. An origin of
    // 0x18000 gives 384, whose low byte is 128, so both coordinates are stored in 1/256 units.
    if ((x256 & 255) || (y256 & 255)) {
        px = x256, py = y256;
        const bool fits = px >= -32768 && px <= 32767 && py >= -32768 && py <= 32767;
        format |= fits ? 2 : 3;
        header += fits ? 4 : 6;
    } else {
        px = roundPixel(r.xOrigin), py = roundPixel(r.yOrigin);
        if (px >= -8 && px <= 7 && py >= -8 && py <= 7) {
            header += 1;
        } else if (px >= -128 && px <= 127 && py >= -128 && py <= 127) {
            format |= 1;
            header += 2;
        } else {
            // Whole pixels too large for a byte share the three-byte form with fractions, hence
            // the scaling by 256.
            format |= 3;
            header += 6;
            px *= 256;
            py *= 256;
        }
    }
    // An image empty in both directions leaves the size bits at 0 and stores no size. One that is
    // empty in a single direction still takes a size form.
    if (r.width == 0 && r.height == 0) {
    } else if (r.width <= 15 && r.height <= 15) {
        format |= 1 << 2;
        header += 1;
    } else if (r.width <= 255 && r.height <= 255) {
        format |= 2 << 2;
        header += 2;
    } else {
        format |= 3 << 2;
        header += 4;
    }
    const int32_t esc = r.xEscapement != 0 ? r.xEscapement : r.yEscapement;
    uint32_t escFormat = 0;
    if (f->state & 3) {
        const bool horizontal = f->state & kPhysHorizontal;
        const RecorderCharacter* c = findChar(f->chars, rc->bitmapCode);
        const int64_t ppem = horizontal ? (rc->strikeKey & 0xFFFF) : (rc->strikeKey >> 16);
        // Set width scaled to this strike in 16.16 pixels: width 500 at 20 pixels per em and
        // resolution 1000 gives 10 * 65536. An unknown character counts as 0.
        const int64_t expected = c && f->metricsResolution
                                     ? int64_t{c->setWidth} * ppem * 65536 / f->metricsResolution
                                     : 0;
        const int64_t actual = horizontal ? r.xEscapement : r.yEscapement;
        // An escapement within 512/65536 of a pixel of the scaled width is left out of the string.
        if (std::llabs(actual - expected) > 512) {
            if (esc >= -128 * 65536 && esc < 128 * 65536) {
                escFormat = (esc & 0xFFFF) == 0 ? 1 : 2;
            } else {
                escFormat = 3;
            }
        }
    }
    // The format byte holds position in bits 0 and 1, size in 2 and 3, escapement in 4 and 5, and
    // the coding in 6 and 7.
    format |= escFormat << 4;
    header += escFormat == 0 ? 0 : escFormat == 1 ? 1 : escFormat == 2 ? 2 : 3;
    format |= static_cast<uint32_t>(coding) << 6;
    // The limit that follows keeps the size within the 16-bit stringSize field.
    const int64_t total = header + image;
    // 4. Images of 64K bytes and more are dropped.
    if (total >= 65536) return kRecOk;
    // 5. The bitmap character and the string.
    BitmapCharacter* bc = nullptr;
    uint8_t* s = nullptr;
    // Both blocks must be had together. If the string does not fit, the character's block is given
    // back before room is made, so a retry does not take a second one.
    for (;;) {
        uint8_t* highSave = rc->high;
        bc = static_cast<BitmapCharacter*>(RecHighAlloc(rc, sizeof(BitmapCharacter)));
        if (bc) {
            s = static_cast<uint8_t*>(RecLowAllocBytes(rc, static_cast<uint32_t>(total)));
            if (s) break;
            rc->high = highSave;
        }
        if (int32_t code = RecorderMakeRoom(rc)) return code;
    }
    // Read again, since the earlier value was taken before RecorderMakeRoom could run.
    f = rc->current;
    // 6. The string.
    uint8_t* p = s;
    *p++ = static_cast<uint8_t>(format);
    // Same forms as measured above. In form 0, position (-3, 2) becomes 13 * 16 + 2 = 210.
    switch (format & 3) {
        case 0:
            *p++ = static_cast<uint8_t>((px & 15) * 16 + (py & 15));
            break;
        case 1:
            *p++ = static_cast<uint8_t>(px);
            *p++ = static_cast<uint8_t>(py);
            break;
        case 2:
            p = PfrPutU16(static_cast<uint32_t>(px) & 0xFFFF, p);
            p = PfrPutU16(static_cast<uint32_t>(py) & 0xFFFF, p);
            break;
        default:
            p = put24(px, p);
            p = put24(py, p);
            break;
    }
    switch ((format >> 2) & 3) {
        case 1:
            *p++ = static_cast<uint8_t>(r.width * 16 + r.height);
            break;
        case 2:
            *p++ = static_cast<uint8_t>(r.width);
            *p++ = static_cast<uint8_t>(r.height);
            break;
        case 3:
            p = PfrPutU16(static_cast<uint16_t>(r.width), p);
            p = PfrPutU16(static_cast<uint16_t>(r.height), p);
            break;
        default:
            break;
    }
    switch (escFormat) {
        case 1:
            *p++ = static_cast<uint8_t>(esc >> 16);
            break;
        case 2:
            p = PfrPutU16(static_cast<uint32_t>(round256(esc)) & 0xFFFF, p);
            break;
        case 3:
            p = put24(round256(esc), p);
            break;
        default:
            break;
    }
    if (coding == 0) {
        // Cleared first because the loop only sets ink bits and skips over the clear ones. Rows
        // follow each other without padding.
        std::memset(p, 0, static_cast<size_t>(packed));
        int64_t bit = 0;
        walkRuns(r, bits, [&](int64_t c, int64_t n) {
            bit += c;
            for (int64_t i = 0; i < n; ++i, ++bit)
                p[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
        });
        p += packed;
    } else if (coding == 1) {
        walkRuns(r, bits, [&](int64_t c, int64_t n) {
            // The pair (20, 18) becomes 0xF0, 0x5F, 0x03: 15 clear, then 5 clear with 15 set, then
            // 3 set.
            while (c >= 16) {
                *p++ = 0xF0;
                c -= 15;
            }
            while (n >= 16) {
                *p++ = static_cast<uint8_t>(c * 16 + 15);
                n -= 15;
                c = 0;
            }
            *p++ = static_cast<uint8_t>(c * 16 + n);
        });
    } else {
        walkRuns(r, bits, [&](int64_t c, int64_t n) {
            // Long runs are split with a zero partner: (300, 10) becomes 255, 0, 45, 10.
            while (c >= 256) {
                *p++ = 255;
                *p++ = 0;
                c -= 255;
            }
            while (n >= 256) {
                *p++ = static_cast<uint8_t>(c);
                *p++ = 255;
                n -= 255;
                c = 0;
            }
            *p++ = static_cast<uint8_t>(c);
            *p++ = static_cast<uint8_t>(n);
        });
    }
    // 7. Kept behind the section, or sent to the spill store.
    const uint32_t offset = static_cast<uint32_t>(rc->glyphSectionSize);
    if (total > rc->largestString) rc->largestString = static_cast<uint16_t>(total);
    if ((rc->memoryMode & kRecSpillModeMask) == 0) {
        // The string stays where it was allocated; growing the size makes it part of the section.
        rc->glyphSectionSize += static_cast<int32_t>(total);
    } else {
        const int32_t code =
            SpillWriteSection(rc, kSectionGlyphs, s, static_cast<uint32_t>(total), offset);
        // The work area is released whether or not the spill write succeeded, but the section
        // grows only on success.
        rc->low = s;
        if (code) return code;
        rc->glyphSectionSize += static_cast<int32_t>(total);
    }
    // 8. Filed in the strike in use.
    f->state |= kPhysChanged;
    Strike* st = f->bitmaps ? f->bitmaps->strikes : nullptr;
    while (st && !(st->inUse && st->key == rc->strikeKey)) st = st->next;
    if (!st) return kRecBitmapBookkeeping;
    // These flags widen a field for all entries of the strike's table, so one large string or late
    // offset affects the whole strike.
    if (rc->bitmapCode > 255) st->flags |= kStrikeTwoByteCodes;
    if (total >= 256) st->flags |= kStrikeTwoByteSizes;
    if (offset >= 65536) st->flags |= kStrikeThreeByteOffsets;
    BitmapCharacter** at = &st->chars;
    while (*at) {
        // A code may appear only once in a strike; a second image for it is refused.
        if ((*at)->code == rc->bitmapCode) return kRecBitmapBookkeeping;
        at = rc->bitmapCode < (*at)->code ? &(*at)->lower : &(*at)->higher;
    }
    // Zeroed links make the new character a leaf at which tree walks end.
    std::memset(bc, 0, sizeof *bc);
    bc->code = rc->bitmapCode;
    bc->stringSize = static_cast<uint16_t>(total);
    bc->stringOffset = offset;
    *at = bc;
    // Table sizes are computed from this count, so it must match the number of characters in the
    // tree.
    ++st->count;
    return kRecOk;
}

}  // namespace dsq
