// Glyph building and sharing: the glyph program string of a character,
// reused when an earlier string repeats it within a small tolerance, made a
// one-element compound glyph when it is a scaled and shifted copy, and
// split into contour groups (a compound glyph) when it has two to five
// outer contours. The kept strings are filed by signature in a tree of
// records in the work area.
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// Option bit in hintOptions that sets the point tolerance of PfrMatchGlyph to 0; without it,
// points may differ by up to 2 units.
constexpr uint16_t kExactMatch = 0x100;
// Option bit that stops PfrBuildGlyph from splitting a glyph into groups and from replacing it
// with a one-element compound. Exact repeats are still shared when it is set.
constexpr uint16_t kNoCompounds = 0x200;

// When this is false, PfrBuildGlyph stores the string straight away and neither searches nor
// extends the tree of records.
bool sharingOn(const RecorderContext* rc) {
    return (rc->memoryMode & kRecLargeArea) && !(rc->memoryMode & kRecMeasuring);
}

// The box starts inside out, so the first unionBox replaces all four sides. A box that meets no
// contour keeps a negative width, which PfrMatchGlyph refuses.
void emptyBox(int16_t* box) {
    box[0] = box[1] = 32000;
    box[2] = box[3] = -32000;
}

void unionBox(int16_t* box, const int16_t* b) {
    if (b[0] < box[0]) box[0] = b[0];
    if (b[1] < box[1]) box[1] = b[1];
    if (b[2] > box[2]) box[2] = b[2];
    if (b[3] > box[3]) box[3] = b[3];
}

// The box and signature of one outer contour with its inner contours.
void describeGroup(const RecContour* outer, PfrGlyphRecord* g) {
    // The counts are plain sums kept modulo 256, so the order of contours does not matter and
    // group signatures can be added together later. Bytes 2 to 4 come from the outer contour and 5
    // to 7 from the inner ones. A wrapped count does no harm: an equal signature merely selects
    // candidates, whose strings are then compared.
    unionBox(g->bbox, outer->bbox);
    g->signature[1] = static_cast<uint8_t>(g->signature[1] + 1);
    g->signature[2] = static_cast<uint8_t>(g->signature[2] + outer->pointCount);
    g->signature[3] = static_cast<uint8_t>(g->signature[3] + outer->corners[0]);
    g->signature[4] = static_cast<uint8_t>(g->signature[4] + outer->corners[1]);
    for (const RecContour* in = outer->inner; in; in = in->next) {
        unionBox(g->bbox, in->bbox);
        g->signature[1] = static_cast<uint8_t>(g->signature[1] + 1);
        g->signature[5] = static_cast<uint8_t>(g->signature[5] + in->pointCount);
        g->signature[6] = static_cast<uint8_t>(g->signature[6] + in->corners[0]);
        g->signature[7] = static_cast<uint8_t>(g->signature[7] + in->corners[1]);
    }
}

// Needs the hints that encode has just filled in, so it must run after it. Clearing the record
// also sets kind to 0, the kind of a simple glyph.
void startRecord(PfrGlyphRecord* g, const HintRecord& h) {
    std::memset(g, 0, sizeof *g);
    emptyBox(g->bbox);
    // Packs both primary values into one byte: y 3 and x 2 give 3 * 16 + 2 = 50.
    g->signature[0] = static_cast<uint8_t>(h.y.primary * 16 + h.x.primary);
}

// Wraps per byte like the counts in describeGroup. A split glyph thus gets the same signature
// whatever the order of its groups, and byte 0 becomes the sum of the groups' packed hint bytes.
void addSignature(uint8_t* sum, const uint8_t* part) {
    for (int32_t i = 0; i < 8; ++i) sum[i] = static_cast<uint8_t>(sum[i] + part[i]);
}

// The string of a stored record: in the work area, or read from the spill
// store into free room at the low end (given back by the caller).
const uint8_t* storedString(RecorderContext* rc, const PfrGlyphRecord* s) {
    // Without a spill mode the answer points into the glyph section and takes no room. In the
    // other case rc->low moves up, even when the read then fails, so callers must restore rc->low
    // on a null answer too.
    if ((rc->memoryMode & kRecSpillModeMask) == 0) return rc->glyphSection + s->offset;
    auto* p = static_cast<uint8_t*>(RecLowAllocBytes(rc, s->size));
    if (!p) return nullptr;
    if (SpillReadSection(rc, kSectionGlyphs, p, s->size, s->offset)) return nullptr;
    return p;
}

// Scales are 16.16 fixed point, so 0x10000 is a scale of one; with both shifts at 0 the element
// refers to the stored string unchanged.
CompoundElement identity(const PfrGlyphRecord* r, uint8_t match) {
    return CompoundElement{0x10000, 0, 0x10000, 0, r->offset, r->size, match};
}

// Files a copy of `g` in the character's glyph work block; null when the
// block is full.
PfrGlyphRecord* file(RecorderContext* rc, const PfrGlyphRecord* g) {
    // A full or absent block is not an error for the glyph: its string is still kept, but later
    // characters cannot find it.
    if (!rc->glyphWork || rc->glyphItems >= static_cast<int16_t>(kRecGlyphItems)) return nullptr;
    // Slots are taken from the top of the block downwards: the first record goes to index
    // kRecGlyphItems - 1, the next to the one below it.
    auto* slot =
        static_cast<PfrGlyphRecord*>(rc->glyphWork) + (kRecGlyphItems - 1 - rc->glyphItems);
    ++rc->glyphItems;
    *slot = *g;
    // The copied links may be stale; the caller hooks the new record into the tree or into a chain
    // of equal signatures.
    slot->lower = slot->same = slot->higher = nullptr;
    return slot;
}

// A simple glyph program read command by command.
struct SimpleReader {
    const uint8_t* p;
    const uint8_t* end;
    int32_t nx = 0, ny = 0;
    int16_t xs[256] = {}, ys[256] = {};
    const uint8_t* items = nullptr;
    uint32_t itemBytes = 0;
    int32_t x = 0, y = 0;
    bool bad = false;

    // Reading past the end yields 0 and sets bad, so callers can decode a whole item and test bad
    // once afterwards.
    uint32_t u8() {
        if (p >= end) {
            bad = true;
            return 0;
        }
        return *p++;
    }
    int32_t s16() {
        // High byte first, then sign-extended: the bytes 0xFF 0x38 give -200.
        const uint32_t hi = u8(), lo = u8();
        return static_cast<int16_t>(hi << 8 | lo);
    }
    bool header() {
        const uint32_t format = u8();
        // A first byte of 0x80 or more marks a compound glyph, which this reader does not handle.
        if (format >= 0x80) return false;
        // Bit 2 packs both table lengths into one byte, x in the low nibble and y in the high one.
        // Without it, bits 0 and 1 each announce a length byte of their own. A length is at most
        // 255, so the 256-entry tables cannot overflow.
        if (format & 4) {
            const uint32_t b = u8();
            nx = b & 15;
            ny = b >> 4;
        } else {
            nx = (format & 1) ? static_cast<int32_t>(u8()) : 0;
            ny = (format & 2) ? static_cast<int32_t>(u8()) : 0;
        }
        int32_t previous = 0;
        uint32_t mask = 0;
        // One mask byte serves eight values: a set bit means a 16-bit absolute value, a clear bit
        // an unsigned step from the value before. With mask 1, the value 100 and then the byte 50
        // give 100 and 150. The previous value carries over from the x table into the y table.
        for (int32_t i = 0; i < nx + ny; ++i) {
            if (i % 8 == 0) mask = u8();
            const int32_t v = (mask >> (i % 8)) & 1 ? s16() : previous + static_cast<int32_t>(u8());
            (i < nx ? xs[i] : ys[i - nx]) = static_cast<int16_t>(v);
            previous = v;
        }
        if (format & 8) {
            // The extra items are skipped, not decoded. Their span, starting at the count byte, is
            // remembered so that two programs can be compared byte for byte here.
            items = p;
            const uint32_t count = u8();
            for (uint32_t i = 0; i < count && !bad; ++i) {
                const uint32_t size = u8();
                u8();
                // Checked before p advances, so p cannot pass end and the subtraction stays
                // non-negative.
                if (static_cast<uint32_t>(end - p) < size) {
                    bad = true;
                    break;
                }
                p += size;
            }
            itemBytes = static_cast<uint32_t>(p - items);
        }
        return !bad;
    }
    // The low two bits of f choose the form: 0 an index into the table, 1 an absolute 16-bit
    // value, 2 a signed byte step, 3 no change. The result becomes the current position, from
    // which later steps count.
    int32_t axis(uint32_t f, bool isX) {
        int32_t& current = isX ? x : y;
        switch (f & 3) {
            case 0: {
                const uint32_t i = u8();
                if (static_cast<int32_t>(i) >= (isX ? nx : ny)) {
                    bad = true;
                    return current;
                }
                current = isX ? xs[i] : ys[i];
                break;
            }
            case 1:
                current = s16();
                break;
            case 2:
                current += static_cast<int8_t>(u8());
                break;
            default:
                break;
        }
        return current;
    }
    // The next command: its kind (0 end, 1 line, 2 horizontal line, 3
    // vertical line, 4 inner move, 5 outer move, 6 curve), points and depth;
    // -1 when the program cannot be read.
    int32_t next(int32_t* pts, int32_t* count, int32_t* depth) {
        // After a bad read the position is meaningless, so a caller must stop at -1.
        const uint32_t c = u8();
        if (bad) return -1;
        const uint32_t hi = c >> 4, lo = c & 15;
        *count = 1;
        *depth = 0;
        // The four bits hold the x form in the low pair and the y form in the high pair, and x is
        // read from the string before y.
        auto point = [&](uint32_t f, int32_t k) {
            pts[2 * k] = axis(f, true);
            pts[2 * k + 1] = axis(f >> 2, false);
        };
        int32_t kind;
        switch (hi) {
            case 0:
                // Zero alone ends the program; the bytes 1 to 15 are refused.
                return c == 0 ? 0 : -1;
            case 1:
                point(lo, 0);
                kind = 1;
                break;
            case 2:
                if (static_cast<int32_t>(lo) >= nx) return -1;
                // The index sits in the command byte itself, so no further byte is read and y
                // stays where it was.
                x = xs[lo];
                pts[0] = x, pts[1] = y;
                kind = 2;
                break;
            case 3:
                if (static_cast<int32_t>(lo) >= ny) return -1;
                y = ys[lo];
                pts[0] = x, pts[1] = y;
                kind = 3;
                break;
            case 4:
            case 5:
                point(lo, 0);
                kind = static_cast<int32_t>(hi);
                break;
            case 6:
            case 7: {
                // Short forms for a curve that starts along one axis and ends along the other. For
                // 6, 0x0E steps x alone, 0x08 takes x from the table and steps y, and 0x0B steps y
                // alone. For 7 the two axes change roles.
                const bool hv = hi == 6;
                point(hv ? 0x0E : 0x0B, 0);
                point(hv ? 0x08 : 0x02, 1);
                point(hv ? 0x0B : 0x0E, 2);
                *count = 3;
                *depth = static_cast<int32_t>(lo & 7);
                kind = 6;
                break;
            }
            default: {
                // The forms of the second and third points are read before any coordinate of the
                // first. The command byte holds the first point's form in its low nibble and the
                // depth above it: 0xA5 means depth 2 with x and y both absolute.
                const uint32_t f23 = u8();
                point(lo, 0);
                point(f23 & 15, 1);
                point(f23 >> 4, 2);
                *count = 3;
                *depth = static_cast<int32_t>((c - 0x80) >> 4);
                kind = 6;
                break;
            }
        }
        return bad ? -1 : kind;
    }
};

// Tests in 16.16 whether s, scaled and shifted, lands within the tolerance of g. At half scale
// with a shift of 10 units, 100 becomes 60, so a g of 61 passes with tolerance 2 and 63 does not.
bool passes(int64_t s, int64_t g, int64_t scale, int64_t shift, int64_t tolerance) {
    const int64_t d = s * scale + shift - g * 65536;
    return (d < 0 ? -d : d) <= tolerance * 65536;
}

}  // namespace

bool PfrCompareSimpleGlyphs(const uint8_t* sBytes, uint32_t sSize, const uint8_t* gBytes,
                            uint32_t gSize, int64_t sx, int64_t tx, int64_t sy, int64_t ty,
                            int64_t tolerance) {
    // Both programs are decoded side by side and compared as positions, so a point written as a
    // step can match one written as an absolute value. The command kinds must still agree: a
    // general line does not match a horizontal one.
    SimpleReader s{sBytes, sBytes + sSize}, g{gBytes, gBytes + gSize};
    if (!s.header() || !g.header()) return false;
    if (s.nx != g.nx || s.ny != g.ny) return false;
    for (int32_t i = 0; i < s.nx; ++i)
        if (!passes(s.xs[i], g.xs[i], sx, tx, tolerance)) return false;
    for (int32_t i = 0; i < s.ny; ++i)
        if (!passes(s.ys[i], g.ys[i], sy, ty, tolerance)) return false;
    if (s.itemBytes != g.itemBytes ||
        (s.itemBytes && std::memcmp(s.items, g.items, s.itemBytes) != 0))
        return false;
    for (;;) {
        int32_t sp[6], gp[6], sn, gn, sd, gd;
        const int32_t sk = s.next(sp, &sn, &sd);
        const int32_t gk = g.next(gp, &gn, &gd);
        if (sk < 0 || gk < 0 || sk != gk) return false;
        if (sk == 0) return true;
        // The stored string is the one that gets used, so its curve may have a greater depth than
        // the new one but not a smaller one.
        if (sk == 6 && gd > sd) return false;
        for (int32_t k = 0; k < sn; ++k) {
            // A vertical line leaves x and a horizontal line leaves y as the previous command set
            // it, so that coordinate is not tested again.
            if (sk != 3 && !passes(sp[2 * k], gp[2 * k], sx, tx, tolerance)) return false;
            if (sk != 2 && !passes(sp[2 * k + 1], gp[2 * k + 1], sy, ty, tolerance)) return false;
        }
    }
}

// The first byte tells the two formats apart; empty strings are turned away before it is read.
bool PfrCompareCompoundGlyphs(const uint8_t* s, uint32_t sSize, const uint8_t* g, uint32_t gSize) {
    if (sSize == 0 || gSize == 0 || s[0] < 0x80 || g[0] < 0x80) return false;
    // The encoding of a compound glyph is fixed by its elements.
    return sSize == gSize && std::memcmp(s, g, sSize) == 0;
}

bool PfrMatchGlyph(RecorderContext* rc, const PfrGlyphRecord* s, const PfrGlyphRecord* g,
                   CompoundElement* a, uint32_t r) {
    // A stored glyph without width or height is refused even for an exact repeat; this also keeps
    // the scale divisions below from dividing by zero.
    const int32_t sw = s->bbox[2] - s->bbox[0], sh = s->bbox[3] - s->bbox[1];
    if (sw <= 0 || sh <= 0) return false;
    const int32_t gw = g->bbox[2] - g->bbox[0], gh = g->bbox[3] - g->bbox[1];
    const int64_t t = (rc->hintOptions & kExactMatch) ? 0 : 2;
    const uint32_t gSize = g->size;
    // The new string lies just below rc->low, so room taken by storedString starts above it and
    // cannot overwrite it. Going back to this mark after a comparison frees that room.
    uint8_t* mark = rc->low;
    bool matched = false;
    auto compareSimple = [&](int64_t sx, int64_t tx, int64_t sy, int64_t ty) {
        const uint8_t* bytes = storedString(rc, s);
        const bool ok = bytes && PfrCompareSimpleGlyphs(bytes, s->size, rc->buildString, gSize, sx,
                                                        tx, sy, ty, t);
        rc->low = mark;
        return ok;
    };
    // The boxes must agree exactly, although the points inside them may differ by the tolerance.
    const bool sameBox =
        sw == gw && sh == gh && s->bbox[0] == g->bbox[0] && s->bbox[1] == g->bbox[1];
    // The bits of r say which matches are wanted: 4 a simple repeat, 17 a compound repeat, 10 a
    // scaled copy. The bits already in a->match say what an earlier candidate gave, so the same
    // kind is not searched for twice.
    if ((r & 4) && !(a->match & 4) && s->kind == 0 && g->kind == 0 && sameBox &&
        compareSimple(0x10000, 0, 0x10000, 0)) {
        const uint8_t kind = a->match;
        *a = identity(s, static_cast<uint8_t>(kind | 4));
        return true;
    }
    if ((r & 17) && !(a->match & 21) && s->kind == 1 && g->kind == 1 && sameBox) {
        const uint8_t* bytes = storedString(rc, s);
        const bool ok = bytes && PfrCompareCompoundGlyphs(bytes, s->size, rc->buildString, gSize);
        rc->low = mark;
        if (ok) {
            const uint8_t kind = a->match;
            *a = identity(s, static_cast<uint8_t>(kind | 17));
            return true;
        }
    }
    // Tried while nothing has been found yet, so the first scaled copy in a chain wins. A shifted
    // copy of equal size also ends up here, with a scale of one.
    if ((r & 10) && a->match == 0 && s->kind == 0 && g->kind == 0) {
        // The scales and positions are tested as the compound element
        // carries them: scales in 4.12, positions in whole units.
        const int64_t sx = ((int64_t{gw} << 16) / sw) & ~int64_t{15};
        const int64_t sy = ((int64_t{gh} << 16) / sh) & ~int64_t{15};
        // A copy may shrink but not grow. Widths of 100 from 300 give 21845, cut to 21840 by the
        // mask; a ratio below 1/4096 is cut to 0 and refused.
        if (sx <= 0x10000 && sy <= 0x10000 && sx > 0 && sy > 0) {
            // Rounds to the nearest whole unit, halves upwards: a left edge of 60 against 21 at
            // half scale gives 49.5, which becomes 50.
            auto whole = [](int64_t v) { return (v + 0x8000) & ~int64_t{0xFFFF}; };
            const int64_t tx = whole((int64_t{g->bbox[0]} << 16) - s->bbox[0] * sx);
            const int64_t ty = whole((int64_t{g->bbox[1]} << 16) - s->bbox[1] * sy);
            if (compareSimple(sx, tx, sy, ty)) {
                *a = CompoundElement{static_cast<int32_t>(sx),
                                     static_cast<int32_t>(tx),
                                     static_cast<int32_t>(sy),
                                     static_cast<int32_t>(ty),
                                     s->offset,
                                     s->size,
                                     static_cast<uint8_t>(a->match | 10)};
                matched = true;
            }
        }
    }
    return matched;
}

// Walks down the tree by signature, then along the chain of records that share it. With no match
// the record is filed and the answer is kMatchNone. A request of 0 matches nothing and so merely
// files the record.
PfrGlyphRecord* PfrShareGlyph(RecorderContext* rc, const PfrGlyphRecord* g, CompoundElement* a,
                              uint32_t r) {
    // Holding the address of the link, not the record, lets a new record be hooked in at the root
    // or below a node by the same code.
    auto** link = reinterpret_cast<PfrGlyphRecord**>(&rc->shared);
    *a = identity(g, kMatchNone);
    while (*link) {
        const int32_t order = std::memcmp(g->signature, (*link)->signature, 8);
        if (order < 0) {
            link = &(*link)->lower;
            continue;
        }
        if (order > 0) {
            link = &(*link)->higher;
            continue;
        }
        // PfrMatchGlyph reads match as what has been found so far, so it must start from 0 here
        // and not from kMatchNone.
        a->match = 0;
        PfrGlyphRecord* remembered = nullptr;
        PfrGlyphRecord* s = *link;
        CompoundElement found = *a;
        for (;;) {
            if (PfrMatchGlyph(rc, s, g, a, r)) {
                // An exact repeat ends the search. A scaled copy does so when both bits of 10 are
                // asked for, as in 14; with 6 it is merely remembered, because a later record in
                // the chain may still be an exact repeat.
                if ((a->match & 4) || (a->match == kMatchSameCompound && (r & 17) == 17) ||
                    ((a->match & 10) == 10 && (r & 10) == 10))
                    return s;
                remembered = s;
                found = *a;
            }
            if (!s->same) break;
            s = s->same;
        }
        if (remembered) {
            *a = found;
            return remembered;
        }
        PfrGlyphRecord* added = file(rc, g);
        *a = identity(g, kMatchNone);
        // The loop has left s at the end of the chain, so the new record goes last and older
        // strings are tried first.
        if (added) s->same = added;
        return added;
    }
    PfrGlyphRecord* added = file(rc, g);
    *a = identity(g, kMatchNone);
    if (added) *link = added;
    return added;
}

// A string reserved by encode or compound ends in this call or in PfrDropGlyph, unless an error
// return comes first.
int32_t PfrKeepGlyph(RecorderContext* rc, GlyphRecord* glyph) {
    return RecKeepGlyphString(rc, glyph->size);
}

void PfrDropGlyph(RecorderContext* rc) {
    RecDropGlyphString(rc);
}

namespace {

// Encodes the contours given (one group, or all) with their stems; the
// string is left reserved behind the section.
int32_t encode(RecorderContext* rc, RecContour* contours, int32_t firstOnly, HintRecord* h,
               GlyphRecord* out) {
    // The stems must be found first: their hints go into the string and, through startRecord, into
    // the signature.
    StemFindHints(rc, contours, firstOnly, h);
    if (!PfrEncodeSimpleGlyph(rc, contours, firstOnly, h, out)) return kRecNoRoom;
    // The finished string ends at rc->low, and this is where PfrMatchGlyph reads the new glyph
    // from.
    rc->buildString = rc->low - out->size;
    return kRecOk;
}

// Looks a built string up and keeps or drops it; the element it answers.
int32_t share(RecorderContext* rc, PfrGlyphRecord* g, const GlyphRecord& built, uint32_t request,
              CompoundElement* element) {
    // Size and offset must be set before the lookup, which reads the size and copies both into the
    // filed record and the element.
    g->size = built.size;
    g->offset = built.offset;
    PfrShareGlyph(rc, g, element, request);
    if (element->match == kMatchNone) {
        GlyphRecord keep = built;
        return PfrKeepGlyph(rc, &keep);
    }
    PfrDropGlyph(rc);
    return kRecOk;
}

int32_t compound(RecorderContext* rc, const CompoundElement* elements, int32_t n, PfrGlyphRecord* g,
                 CompoundElement* used) {
    GlyphRecord built;
    if (!PfrEncodeCompoundGlyph(rc, elements, n, &built)) return kRecNoRoom;
    rc->buildString = rc->low - built.size;
    // The kind keeps compound records from being compared with simple ones of equal signature.
    // Request 17 asks for exact repeats alone, so a compound is not itself scaled.
    g->kind = 1;
    return share(rc, g, built, 17, used);
}

}  // namespace

int32_t PfrBuildGlyph(RecorderContext* rc, uint16_t* size, uint32_t* offset) {
    const int32_t n = ContourMarkOuter(rc);
    HintRecord h;
    GlyphRecord built;
    // The total string bytes one character needs, for largestString. Elements of 40 and 30 bytes
    // with a compound program of 12 make 82.
    uint32_t candidate = 0;
    CompoundElement used{};
    if (!sharingOn(rc)) {
        if (int32_t code = encode(rc, rc->contours, 0, &h, &built)) return code;
        if (int32_t code = PfrKeepGlyph(rc, &built)) return code;
        used = CompoundElement{0x10000, 0, 0x10000, 0, built.offset, built.size, 0};
        candidate = built.size;
    } else if (n >= 2 && n <= 5 && !(rc->hintOptions & kNoCompounds)) {
        CompoundElement elements[5];
        PfrGlyphRecord whole;
        std::memset(&whole, 0, sizeof whole);
        emptyBox(whole.bbox);
        int32_t k = 0;
        for (RecContour* outer = rc->contours; outer && k < 5; outer = outer->next, ++k) {
            // One group is encoded and then kept or dropped before the next, so a later group can
            // reuse an earlier one of the same glyph.
            if (int32_t code = encode(rc, outer, 1, &h, &built)) return code;
            PfrGlyphRecord g;
            startRecord(&g, h);
            describeGroup(outer, &g);
            unionBox(whole.bbox, g.bbox);
            addSignature(whole.signature, g.signature);
            // Request 14 accepts an exact repeat or the first scaled copy; either serves as an
            // element, since the compound carries scale and position.
            if (int32_t code = share(rc, &g, built, 14, &elements[k])) return code;
            candidate += elements[k].size;
        }
        if (int32_t code = compound(rc, elements, k, &whole, &used)) return code;
        candidate += used.size;
    } else {
        // Reached with no outer contour, one, or more than five, or when compounds are switched
        // off.
        if (int32_t code = encode(rc, rc->contours, 0, &h, &built)) return code;
        PfrGlyphRecord g;
        startRecord(&g, h);
        for (RecContour* outer = rc->contours; outer; outer = outer->next) describeGroup(outer, &g);
        g.size = built.size;
        g.offset = built.offset;
        CompoundElement answer;
        PfrShareGlyph(rc, &g, &answer, 6);
        if (answer.match & 4) {
            PfrDropGlyph(rc);
            used = answer;
        } else if (answer.match == kMatchNone) {
            if (int32_t code = PfrKeepGlyph(rc, &built)) return code;
            used = answer;
        } else if (built.size < 16 || (rc->hintOptions & kNoCompounds)) {
            // The first lookup answered a scaled copy and therefore filed nothing. This call with
            // request 0 files the record, since the glyph's own string is stored after all; its
            // answer is not used.
            PfrShareGlyph(rc, &g, &answer, 0);
            if (int32_t code = PfrKeepGlyph(rc, &built)) return code;
            used = CompoundElement{0x10000, 0, 0x10000, 0, built.offset, built.size, 0};
        } else {
            // The simple string is dropped before the compound program is built. The new record
            // keeps the glyph's box and signature, so a later identical glyph that also becomes a
            // compound can find it.
            PfrDropGlyph(rc);
            PfrGlyphRecord c = g;
            if (int32_t code = compound(rc, &answer, 1, &c, &used)) return code;
        }
        candidate = used.size;
    }
    if (candidate > rc->largestString) rc->largestString = static_cast<uint16_t>(candidate);
    // One large size or offset is enough to set these flags for the whole font; nothing here
    // clears them.
    if (used.size >= 256) rc->current->state |= kPhysTwoByteSizes;
    if (used.offset >= 65536) rc->current->state |= kPhysThreeByteOffsets;
    *size = used.size;
    *offset = used.offset;
    return kRecOk;
}

}  // namespace dsq
