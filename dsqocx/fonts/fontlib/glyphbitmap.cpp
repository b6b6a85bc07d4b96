// Bitmap glyphs of the active strike: the glyph's position, size and
// escapement, and its image (packed bits, nibble runs or byte runs) handed
// to the bitmap sink as row runs.
#include <algorithm>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/pfrformat.h"

namespace dsq {

namespace {

// Yields the (skip, paint) pairs of an image of `left` pixels.
struct RunDecoder {
    PfrCursor c;
    // 0 reads packed bits, 1 a byte holding skip and paint nibbles, any other value two bytes;
    // PfrDecodeBitmap turns 3 away before it builds a decoder.
    uint32_t coding;
    bool inkIsSet;
    int64_t left;
    int64_t bit = 0;  // packed bits: next bit of the image

    // Bits run from the high end of each byte. Nothing here checks the end of the program, so the
    // caller must first make sure that the whole image is there.
    bool packedBit() {
        const uint8_t byte = c.p[bit >> 3];
        const bool set = (byte >> (7 - (bit & 7))) & 1;
        ++bit;
        return set == inkIsSet;
    }

    // False when the program ends before the image does.
    bool next(int64_t& skip, int64_t& paint) {
        skip = paint = 0;
        if (coding == 0) {
            while (skip < left && !packedBit()) ++skip;
            if (skip < left) {
                paint = 1;
                while (skip + paint < left && packedBit()) ++paint;
                if (skip + paint < left) --bit;  // the clear bit that ended the run
            }
        } else {
            const bool nibbles = coding == 1;
            for (;;) {
                uint32_t s, p;
                if (nibbles) {
                    const uint32_t b = c.u8();
                    s = b >> 4;
                    p = b & 15;
                } else {
                    s = c.u8();
                    p = c.u8();
                }
                if (c.bad) return false;
                skip += s;
                paint += p;
                // A pair that paints nothing, or a zero byte next, carries the run on, which
                // allows runs longer than one field. Byte runs 2, 255, 0, 10 give skip 2 and paint
                // 265.
                const bool more = p == 0 || (c.has(1) && c.p[0] == 0);
                if (!more || skip + paint >= left) break;
            }
        }
        // Runs may overshoot the image, so both lengths are cut to what is left. Each successful
        // call takes at least one pixel, so the caller's loop ends.
        if (skip >= left) {
            skip = left;
            paint = 0;
        } else {
            paint = std::min(paint, left - skip);
        }
        left -= skip + paint;
        return true;
    }
};

// Sign-extends the low four bits: 7 stays 7, 8 becomes -8 and 15 becomes -1.
int32_t signed4(uint32_t v) {
    return static_cast<int32_t>((v & 15) ^ 8) - 8;
}

}  // namespace

extern "C" {

// Draws `code` from the active strike into the bitmap sink. 7 when the
// strike has no such glyph (or one of image coding 3), 3 when its program
// cannot be fetched or read.
int32_t PfrDecodeBitmap(PfrCore* core, uint32_t code) {
    const PfrStrike& st = core->strike;
    // PfrMakeChar takes this code as the sign to restore the escapement and go on to the outline
    // program.
    if (!st.active || core->sink == nullptr) return kPfrNoChar;
    const bool wideCodes = st.flags & kPfrStrikeTwoByteCodes;
    const uint8_t* rec = nullptr;
    // Binary search over [lo, hi); the records must be in ascending code order. Each holds the
    // code, then the program size, then its offset.
    uint32_t lo = 0, hi = st.count;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const uint8_t* r = st.table + mid * st.recordSize;
        const uint32_t c = wideCodes ? PfrGetU16(r) : r[0];
        if (c == code) {
            rec = r + (wideCodes ? 2 : 1);
            break;
        }
        if (c < code) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (rec == nullptr) return kPfrNoChar;
    uint32_t size;
    if (st.flags & kPfrStrikeTwoByteSizes) {
        size = PfrGetU16(rec);
        rec += 2;
    } else {
        size = *rec++;
    }
    const uint32_t offset =
        (st.flags & kPfrStrikeThreeByteOffsets) ? PfrGetU24(rec) : PfrGetU16(rec);
    const uint8_t* program = PfrGetGlyphProgram(core, size, offset);
    if (program == nullptr) return kPfrReadFailed;

    PfrCursor c{program, program + size};
    // From the low end, two bits each: position form, size form, escapement form, image coding.
    // 0x54 means nibble position, nibble size, one-byte escapement and nibble runs.
    const uint32_t format = c.u8();
    int32_t x = 0, y = 0;  // 16.16 pixels
    switch (format & 3) {
        case 0: {
            const uint32_t b = c.u8();
            x = signed4(b >> 4) * 65536;
            y = signed4(b) * 65536;
            break;
        }
        case 1:
            x = c.s8() * 65536;
            y = c.s8() * 65536;
            break;
        case 2:
            // The wider forms carry 8 fraction bits: 384 * 256 = 98304, which is 1.5 pixels.
            x = c.s16() * 256;
            y = c.s16() * 256;
            break;
        default:
            x = c.s24() * 256;
            y = c.s24() * 256;
            break;
    }
    int32_t w = 0, h = 0;
    switch ((format >> 2) & 3) {
        case 1: {
            const uint32_t b = c.u8();
            w = static_cast<int32_t>(b >> 4);
            h = static_cast<int32_t>(b & 15);
            break;
        }
        case 2:
            w = static_cast<int32_t>(c.u8());
            h = static_cast<int32_t>(c.u8());
            break;
        case 3:
            w = static_cast<int32_t>(c.u16());
            h = static_cast<int32_t>(c.u16());
            break;
        // Form 0 has no size bytes; the glyph stays 0 by 0 and the sink still gets its escapement.
        default:
            break;
    }
    const uint32_t escapeForm = (format >> 4) & 3;
    int32_t own = 0;
    switch (escapeForm) {
        case 1:
            own = c.s8() * 65536;
            break;
        case 2:
            own = c.s16() * 256;
            break;
        case 3:
            own = c.s24() * 256;
            break;
        default:
            break;
    }
    const uint32_t coding = format >> 6;
    // One check covers all header reads. Both refusals come before the core's escapement changes
    // or the sink is called.
    if (c.bad) return kPfrReadFailed;
    if (coding == 3) return kPfrNoChar;

    // The glyph's own escapement runs along the font's direction; the set
    // width's escapement already went through the transform.
    const PfrTransformState& xf = core->xf;
    const bool vertical = core->physical.flags & kPfrPhysVertical;
    int32_t escX = core->escX, escY = core->escY;
    if (escapeForm != 0) {
        escX = vertical ? 0 : (xf.mapX == 1 ? -own : own);
        escY = vertical ? (xf.mapY == 1 ? -own : own) : 0;
    }
    // Mirroring turns the span x to x + w into -(x + w) to -x, so x = 2, w = 5 starts at -7. The
    // translation goes from P to 16 fraction bits.
    const int64_t left64 = (xf.mapX == 0 ? int64_t{x} : -int64_t{x} - int64_t{w} * 65536) +
                           ((xf.tx >> xf.R) << (16 - xf.P));
    const int64_t bottom64 = (xf.mapY == 0 ? int64_t{y} : -int64_t{y} - int64_t{h} * 65536) +
                             ((xf.ty >> xf.R) << (16 - xf.P));
    core->escX = escX;
    core->escY = escY;
    const PfrBitmapSink* sink = core->sink;
    sink->beginBitmap(core, escX, escY, static_cast<int32_t>(left64),
                      static_cast<int32_t>(bottom64), w, h);

    const int64_t pixels = int64_t{w} * h;
    // An empty image must not get further, since the row arithmetic divides by w.
    if (pixels > 0) {
        const uint8_t colour = core->sources[core->physical.source].colourFlags;
        RunDecoder runs{c, coding, (colour & kPfrInkIsSet) != 0, pixels};
        // Run codings check each pair as they read it; packed bits are checked once, here.
        if (coding == 0 &&
            !c.has(static_cast<uint32_t>(std::min<int64_t>((pixels + 7) / 8, 0xFFFFFFFF))))
            return kPfrReadFailed;
        const bool bottomUp = colour & kPfrRowsBottomUp;
        int64_t r = bottomUp ? h - 1 : 0;
        const int64_t step = bottomUp ? -1 : 1;
        int64_t px = 0;
        while (runs.left > 0) {
            int64_t skip, paint;
            // The sink has already begun and gets no endBitmap on this path; GlyphCacheGet frees
            // an unfinished entry when the code is not 0.
            if (!runs.next(skip, paint)) return kPfrReadFailed;
            px += skip;
            // A skip may cross several rows: with w = 10, px = 7 and skip = 25, r moves three rows
            // and px becomes 2.
            r += step * (px / w);
            px %= w;
            while (paint > 0) {
                const int64_t n = std::min(paint, w - px);
                // r counts from the top of the image, the sink's rows from the bottom, so the
                // unmirrored case is the one that flips.
                const int32_t row = static_cast<int32_t>(xf.mapY == 0 ? h - 1 - r : r);
                // A mirrored run keeps its length: w = 10, px = 2, n = 3 covers columns 5 up to,
                // not including, 8.
                const int32_t x1 = static_cast<int32_t>(xf.mapX == 0 ? px : w - px - n);
                sink->rowRun(core, row, x1, x1 + static_cast<int32_t>(n));
                paint -= n;
                px += n;
                if (px == w) {
                    px = 0;
                    r += step;
                }
            }
        }
    }
    // endBitmap may be null; beginBitmap and rowRun are called unchecked, so a sink must supply
    // them.
    if (sink->endBitmap) sink->endBitmap(core);
    return 0;
}

}  // extern "C"

}  // namespace dsq
