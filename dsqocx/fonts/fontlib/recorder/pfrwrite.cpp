// The PFR writer pass: lays out the sections of one PFR block from the
// recorder's records and hands the block to the write procedure piece by
// piece, in file order, every byte once. Pieces are composed in the scratch
// page or copied from the work area or the spill store.
#include <algorithm>
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// Must equal the byte count writeHeader composes, because PfrLayoutSections starts the logical
// font directory at this offset. A new header field means raising it too.
constexpr uint32_t kHeaderSize = 54;
constexpr uint32_t kTrailerSize = 8;
// Largest count putLarge hands to the write procedure in one call; 70000 bytes go out as 32767,
// 32767 and 4466.
constexpr uint32_t kPiece = 32767;
// Keeps an item's size within its single byte. With every field wide an entry takes 13 bytes, so
// 19 entries plus the 5 fixed bytes make 252; a twentieth would give 265.
constexpr uint32_t kStrikesPerItem = 19;

// Field widths of the strike entries of one bitmap information item.
struct StrikeGroup {
    uint8_t listFlags = 0;
    uint32_t entrySize = 0;  // 1 + the widths of the five varying fields
};

uint32_t strikeTableSize(const Strike* s) {
    // At the narrowest, one byte of code, one of size and two of offset. Each flag widens one
    // field for the entire table, so 100 characters with two-byte codes take 500 bytes. The strike
    // loop at the end of writePhysicalFont must emit the same widths.
    uint32_t record = 4;
    if (s->flags & kStrikeTwoByteCodes) ++record;
    if (s->flags & kStrikeTwoByteSizes) ++record;
    if (s->flags & kStrikeThreeByteOffsets) ++record;
    return s->count * record;
}

// Needs only counts and flags, not tableOffset, so it can run before the layout has set the
// offsets. A font without bitmaps gives zero.
uint32_t tableSetSize(const PhysicalFont* f) {
    uint32_t n = 0;
    if (f->bitmaps)
        for (const Strike* s = f->bitmaps->strikes; s; s = s->next) n += strikeTableSize(s);
    return n;
}

// Chooses one set of field widths for a whole item: a single strike that needs a wide field widens
// it for all entries. The list must really hold count strikes, since the walk does not test for
// null. The size calculation and the writer both call this with the same grouping, which keeps
// record size and written bytes in step.
StrikeGroup groupOf(const Strike* first, uint32_t count, uint32_t setSize) {
    StrikeGroup g;
    const Strike* s = first;
    for (uint32_t i = 0; i < count; ++i, s = s->next) {
        if ((s->key & 0xFFFF) > 255) g.listFlags |= 1;
        if ((s->key >> 16) > 255) g.listFlags |= 2;
        if (strikeTableSize(s) >= 65536) g.listFlags |= 4;
        if (s->count > 255) g.listFlags |= 16;
    }
    // Tested against the full set rather than this item's share. No table offset exceeds setSize,
    // so each one fits the width chosen here.
    if (setSize >= 65536) g.listFlags |= 8;
    // The leading 1 is the strike's own flag byte. An entry with narrow fields comes to 1 + 1 + 1
    // + 2 + 2 + 1 = 8 bytes.
    g.entrySize = 1 + (g.listFlags & 1 ? 2 : 1) + (g.listFlags & 2 ? 2 : 1) +
                  (g.listFlags & 4 ? 3 : 2) + (g.listFlags & 8 ? 3 : 2) +
                  (g.listFlags & 16 ? 2 : 1);
    return g;
}

uint32_t strikeCount(const PhysicalFont* f) {
    uint32_t n = 0;
    if (f->bitmaps)
        for (const Strike* s = f->bitmaps->strikes; s; s = s->next) ++n;
    return n;
}

const Strike* advance(const Strike* s, uint32_t n) {
    while (n-- && s) s = s->next;
    return s;
}

// Entry width is uniform within a font. The base of 4 covers a one-byte code, a one-byte string
// size and a two-byte offset. The conditions have to mirror the character loop in
// writePhysicalFont, or everything behind the record would sit at the wrong offset.
uint32_t charRecordSize(const PhysicalFont* f) {
    uint32_t n = 4;
    if (f->state & kPhysTwoByteCodes) ++n;
    if ((f->state & kPhysAsciiPresent) && (f->state & kPhysAsciiDiffers)) ++n;
    if (f->state & kPhysTwoByteSizes) ++n;
    if (f->state & kPhysThreeByteOffsets) ++n;
    if (f->state & kPhysProportional) n += 2;
    return n;
}

// Tells a reader which fields the record holds and how wide they are, so these tests must agree
// with those in charRecordSize and in the character loop.
uint8_t physicalFlags(const PhysicalFont* f) {
    uint8_t flags = 128;
    if ((f->state & 3) == kPhysVerticalEsc) flags |= 1;
    if (f->state & kPhysTwoByteCodes) flags |= 2;
    if (f->state & kPhysProportional) flags |= 4;
    if ((f->state & kPhysAsciiPresent) && (f->state & kPhysAsciiDiffers)) flags |= 8;
    if (f->state & kPhysTwoByteSizes) flags |= 16;
    if (f->state & kPhysThreeByteOffsets) flags |= 32;
    // Depends on the differs bit alone, while flag 8 needs that bit set, so 8 and 64 never occur
    // together.
    if (!(f->state & kPhysAsciiDiffers)) flags |= 64;
    return flags;
}

// Null when no font carries the reference; writeLogicalFont then records size and offset as zero.
const PhysicalFont* physicalByReference(const RecorderContext* rc, uint16_t reference) {
    for (const PhysicalFont* f = rc->physical; f; f = f->next)
        if (f->reference == reference) return f;
    return nullptr;
}

// The output: each piece goes through the write procedure at the running
// position.
struct Output {
    RecorderContext* rc;
    uint32_t position = 0;

    // A missing procedure or a nonzero result from it counts as failure. The position moves only
    // after success, so it is the block offset of the next piece.
    int32_t put(const void* bytes, uint32_t count) {
        if (!rc->write || rc->write(bytes, count, position, rc->user)) return kRecWriteFailed;
        position += count;
        return kRecOk;
    }
    int32_t putLarge(const uint8_t* bytes, uint32_t count) {
        while (count > 0) {
            const uint32_t piece = std::min(count, kPiece);
            if (int32_t code = put(bytes, piece)) return code;
            bytes += piece;
            count -= piece;
        }
        return kRecOk;
    }
    // The copy is told its target position, and the full size is added afterwards so that later
    // pieces land behind it.
    int32_t copy(uint32_t section, uint32_t size, uint32_t offset) {
        if (int32_t code = SpillCopySection(rc, section, size, offset, position)) return code;
        position += size;
        return kRecOk;
    }
    // The scratch page as the composing area: the spill index held there is
    // read again on next use.
    uint8_t* scratch() {
        // Every call returns the same page, so a composed piece must be put out before the next
        // one is started.
        rc->indexPage = -1;
        return rc->scratch;
    }
};

// Works from the finished layout array: an entry gives a section's offset and the difference to
// the next one its size, as layout[3] - layout[2] does for the logical records.
int32_t writeHeader(Output& out, const RecorderContext* rc, const uint32_t* layout) {
    uint8_t* h = out.scratch();
    uint8_t* p = h;
    std::memcpy(p, "PFR0", 4);
    p = PfrPutU16(3, p + 4);
    *p++ = 13;
    *p++ = 10;
    p = PfrPutU16(kHeaderSize, p);
    p = PfrPutU16(layout[2] - layout[1], p);
    p = PfrPutU16(layout[1], p);
    p = PfrPutU16(layout[7], p);
    p = PfrPutU24(layout[3] - layout[2], p);
    p = PfrPutU24(layout[2], p);
    // Holds just the low 16 bits of the largest physical record; the high byte follows after the
    // three maxima. A size of 0x12345 is split into 0x2345 and 0x01.
    p = PfrPutU16(layout[8], p);
    p = PfrPutU24(layout[4] - layout[3], p);
    p = PfrPutU24(layout[3], p);
    p = PfrPutU16(rc->largestString, p);
    p = PfrPutU24(static_cast<uint32_t>(rc->glyphSectionSize), p);
    p = PfrPutU24(layout[4], p);
    *p++ = static_cast<uint8_t>(rc->maxBlues);
    *p++ = static_cast<uint8_t>(rc->maxX);
    *p++ = static_cast<uint8_t>(rc->maxY);
    *p++ = static_cast<uint8_t>(layout[8] >> 16);
    *p++ = 1;
    p = PfrPutU24(layout[9], p);
    p = PfrPutU24(layout[10], p);
    p = PfrPutU24(layout[11], p);
    p = PfrPutU16(static_cast<uint32_t>(rc->physicalCount), p);
    return out.put(h, static_cast<uint32_t>(p - h));
}

// Must emit exactly PfrLogicalRecordSize bytes, since the directory offsets are sums of that
// function's results. The physical font's size and offset were filled in by PfrLayoutSections.
int32_t writeLogicalFont(Output& out, const RecorderContext* rc, const LogicalFont* l) {
    uint8_t* r = out.scratch();
    uint8_t* p = r;
    // Drops the low 8 bits with rounding: 0x10000 becomes 0x100 and 0x1280 becomes 0x13.
    for (int32_t m : l->matrix) p = PfrPutU24(static_cast<uint32_t>((m + 128) >> 8), p);
    // A negative thickness takes two bytes so that its sign is kept in two's complement.
    // PfrLogicalRecordSize repeats this test and has to change with it.
    const bool wide = l->thickness < 0 || l->thickness > 255;
    uint8_t flags = 0;
    if (l->style == 1) flags = static_cast<uint8_t>(4 | (l->lineJoin & 3) | (wide ? 8 : 0));
    if (l->style == 2) flags = static_cast<uint8_t>(16 | (wide ? 32 : 0));
    *p++ = flags;
    if (l->style == 1 || l->style == 2) {
        if (wide)
            p = PfrPutU16(static_cast<uint16_t>(l->thickness), p);
        else
            *p++ = static_cast<uint8_t>(l->thickness);
    }
    if (l->style == 1 && l->lineJoin == 0) {
        // Brings the limit into three bytes: zero or less is replaced by 0x20000, smaller positive
        // values rise to 0x10000, and 0x1000000 or more is cut to 0xFFFFFF.
        int32_t miter = l->miterLimit;
        if (miter <= 0)
            miter = 0x20000;
        else if (miter < 0x10000)
            miter = 0x10000;
        else if (miter >= 0x1000000)
            miter = 0xFFFFFF;
        p = PfrPutU24(static_cast<uint32_t>(miter), p);
    }
    const PhysicalFont* f = physicalByReference(rc, l->physical);
    // Written in two parts: the low 16 bits ahead of the offset, the high byte behind it.
    const uint32_t size = f ? f->recordSize : 0;
    p = PfrPutU16(size, p);
    p = PfrPutU24(f ? f->recordOffset : 0, p);
    *p++ = static_cast<uint8_t>(size >> 16);
    return out.put(r, static_cast<uint32_t>(p - r));
}

// Emits the record in the order PfrPhysicalRecordSize counts it, then the font's strike tables.
// The layout pass must already have turned the character trees into lists and set each
// tableOffset.
int32_t writePhysicalFont(Output& out, PhysicalFont* f) {
    uint8_t* b = out.scratch();
    uint8_t* p = b;
    p = PfrPutU16(f->reference, p);
    p = PfrPutU16(f->outlineResolution, p);
    p = PfrPutU16(f->metricsResolution, p);
    for (int16_t v : f->bbox) p = PfrPutU16(static_cast<uint16_t>(v), p);
    *p++ = physicalFlags(f);
    // One shared width for a font that is not proportional; otherwise each character entry carries
    // its own.
    if (!(f->state & kPhysProportional))
        p = PfrPutU16(static_cast<uint16_t>(f->standardSetWidth), p);
    if (int32_t code = out.put(b, static_cast<uint32_t>(p - b))) return code;

    const uint32_t strikes = strikeCount(f);
    // Rounds up: 20 strikes give (20 + 18) / 19 = 2 items, holding 19 and 1. Without strikes there
    // are none, and the count byte below is 1 for the identifier item.
    const uint32_t groups = (strikes + kStrikesPerItem - 1) / kStrikesPerItem;
    b = out.scratch();
    b[0] = static_cast<uint8_t>(groups + 1);
    if (int32_t code = out.put(b, 1)) return code;
    const uint32_t setSize = tableSetSize(f);
    const Strike* s = f->bitmaps ? f->bitmaps->strikes : nullptr;
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t n = std::min(kStrikesPerItem, strikes - g * kStrikesPerItem);
        // The 5 in the item size stands for three bytes of set size, the list flags and the strike
        // count; the size and type bytes are not counted.
        const StrikeGroup group = groupOf(s, n, setSize);
        p = b = out.scratch();
        *p++ = static_cast<uint8_t>(5 + n * group.entrySize);
        *p++ = 1;
        p = PfrPutU24(setSize, p);
        *p++ = group.listFlags;
        *p++ = static_cast<uint8_t>(n);
        // The strike pointer runs on across items, so each group starts where the one before it
        // stopped.
        for (uint32_t i = 0; i < n; ++i, s = s->next) {
            const uint32_t x = s->key & 0xFFFF, y = s->key >> 16;
            if (group.listFlags & 1)
                p = PfrPutU16(x, p);
            else
                *p++ = static_cast<uint8_t>(x);
            if (group.listFlags & 2)
                p = PfrPutU16(y, p);
            else
                *p++ = static_cast<uint8_t>(y);
            *p++ = static_cast<uint8_t>(((s->flags & kStrikeTwoByteCodes) ? 1 : 0) |
                                        ((s->flags & kStrikeTwoByteSizes) ? 2 : 0) |
                                        ((s->flags & kStrikeThreeByteOffsets) ? 4 : 0));
            const uint32_t table = strikeTableSize(s);
            p = group.listFlags & 4 ? PfrPutU24(table, p) : PfrPutU16(table, p);
            p = group.listFlags & 8 ? PfrPutU24(s->tableOffset, p) : PfrPutU16(s->tableOffset, p);
            if (group.listFlags & 16)
                p = PfrPutU16(s->count, p);
            else
                *p++ = static_cast<uint8_t>(s->count);
        }
        if (int32_t code = out.put(b, static_cast<uint32_t>(p - b))) return code;
    }
    p = b = out.scratch();
    *p++ = static_cast<uint8_t>(f->identifierLength);
    *p++ = 2;
    std::memcpy(p, f->identifier, f->identifierLength);
    p += f->identifierLength;
    if (int32_t code = out.put(b, static_cast<uint32_t>(p - b))) return code;

    b = out.scratch();
    // The length is written even when it is zero; data follows only when there is some.
    PfrPutU24(f->auxSize, b);
    if (int32_t code = out.put(b, 3)) return code;
    if (f->auxSize) {
        const int32_t code =
            (f->state & kPhysAuxSpilled)
                ? out.copy(kSectionAux, f->auxSize, static_cast<uint32_t>(f->auxOffset))
                : out.putLarge(f->aux, f->auxSize);
        if (code) return code;
    }

    p = b = out.scratch();
    *p++ = static_cast<uint8_t>(f->blueCount);
    for (int16_t i = 0; i < f->blueCount && i < 8; ++i)
        p = PfrPutU16(static_cast<uint16_t>(f->blues[i]), p);
    *p++ = f->blueFuzz;
    *p++ = f->blueScale;
    p = PfrPutU16(f->stdVStem, p);
    p = PfrPutU16(f->stdHStem, p);
    p = PfrPutU16(f->charCount, p);
    if (int32_t code = out.put(b, static_cast<uint32_t>(p - b))) return code;

    const bool asciiByte = (f->state & kPhysAsciiPresent) && (f->state & kPhysAsciiDiffers);
    // Follows only the higher links, which is complete once RecCharsToList has run; on a tree it
    // would miss the lower branches.
    for (const RecorderCharacter* c = f->chars; c; c = c->higher) {
        p = b = out.scratch();
        if (f->state & kPhysTwoByteCodes)
            p = PfrPutU16(c->code, p);
        else
            *p++ = static_cast<uint8_t>(c->code);
        if (f->state & kPhysProportional) p = PfrPutU16(static_cast<uint16_t>(c->setWidth), p);
        if (asciiByte) *p++ = c->ascii;
        if (f->state & kPhysTwoByteSizes)
            p = PfrPutU16(c->stringSize, p);
        else
            *p++ = static_cast<uint8_t>(c->stringSize);
        p = (f->state & kPhysThreeByteOffsets) ? PfrPutU24(c->stringOffset, p)
                                               : PfrPutU16(c->stringOffset, p);
        if (int32_t code = out.put(b, static_cast<uint32_t>(p - b))) return code;
    }

    // Tables follow the record in strike order, the same order in which their offsets were added
    // up. They are not part of recordSize.
    for (s = f->bitmaps ? f->bitmaps->strikes : nullptr; s; s = s->next) {
        for (const BitmapCharacter* c = s->chars; c; c = c->higher) {
            p = b = out.scratch();
            if (s->flags & kStrikeTwoByteCodes)
                p = PfrPutU16(c->code, p);
            else
                *p++ = static_cast<uint8_t>(c->code);
            if (s->flags & kStrikeTwoByteSizes)
                p = PfrPutU16(c->stringSize, p);
            else
                *p++ = static_cast<uint8_t>(c->stringSize);
            p = (s->flags & kStrikeThreeByteOffsets) ? PfrPutU24(c->stringOffset, p)
                                                     : PfrPutU16(c->stringOffset, p);
            if (int32_t code = out.put(b, static_cast<uint32_t>(p - b))) return code;
        }
    }
    return kRecOk;
}

}  // namespace

// Stores the high byte first and drops whatever lies above 16 bits, so a wider value needs its
// upper part written separately. The returned cursor lets calls be chained.
uint8_t* PfrPutU16(uint32_t value, uint8_t* cursor) {
    cursor[0] = static_cast<uint8_t>(value >> 8);
    cursor[1] = static_cast<uint8_t>(value);
    return cursor + 2;
}

uint8_t* PfrPutU24(uint32_t value, uint8_t* cursor) {
    cursor[0] = static_cast<uint8_t>(value >> 16);
    cursor[1] = static_cast<uint8_t>(value >> 8);
    cursor[2] = static_cast<uint8_t>(value);
    return cursor + 3;
}

// All styles share 19 bytes: 12 of matrix, 1 of flags and 6 for the physical font's size and
// offset. Styles 1 and 2 add one or two bytes of thickness, and style 1 with lineJoin 0 adds three
// for the miter limit.
uint32_t PfrLogicalRecordSize(const LogicalFont* l) {
    const bool wide = l->thickness < 0 || l->thickness > 255;
    if (l->style == 1) return (wide ? 21u : 20u) + (l->lineJoin == 0 ? 3u : 0u);
    if (l->style == 2) return wide ? 21u : 20u;
    return 19;
}

uint32_t PfrPhysicalRecordSize(const PhysicalFont* f) {
    // The fixed part: 15 bytes up to the flags, 3 of aux length and 9 from the blue count through
    // the character count, plus 2 for the shared width when there is one.
    uint32_t size = (f->state & kPhysProportional) ? 27 : 29;
    size += f->auxSize + 2u * static_cast<uint32_t>(f->blueCount);
    // One byte for the item count, then the size and type bytes that head the identifier item.
    uint32_t extra = 1 + 2 + f->identifierLength;
    const uint32_t strikes = strikeCount(f);
    const uint32_t setSize = tableSetSize(f);
    const Strike* s = f->bitmaps ? f->bitmaps->strikes : nullptr;
    for (uint32_t g = 0; g * kStrikesPerItem < strikes; ++g) {
        const uint32_t n = std::min(kStrikesPerItem, strikes - g * kStrikesPerItem);
        extra += 2 + 5 + n * groupOf(s, n, setSize).entrySize;
        s = advance(s, n);
    }
    return size + extra + f->charCount * charRecordSize(f);
}

// Fills the array with offsets first: 1 the logical directory, 2 the logical records, 3 the
// physical fonts, 4 the glyph strings, 5 the trailer, 6 the end of the block. Maxima follow: 7
// logical record, 8 physical record, 9 one strike table, 10 one font's tables, 11 record plus
// tables. It also changes the fonts, storing offsets and sizes in them and converting their trees.
int32_t PfrLayoutSections(RecorderContext* rc, uint32_t layout[12]) {
    std::fill(layout, layout + 12, 0u);
    uint32_t logicalCount = 0;
    for (const LogicalFont* l = rc->logical; l; l = l->next) ++logicalCount;
    layout[1] = kHeaderSize;
    // The directory has a two-byte count and five bytes per font, so three logical fonts put the
    // first record at 54 + 2 + 15 = 71.
    uint32_t position = kHeaderSize + 2 + 5 * logicalCount;
    layout[2] = position;
    for (const LogicalFont* l = rc->logical; l; l = l->next) {
        const uint32_t size = PfrLogicalRecordSize(l);
        layout[7] = std::max(layout[7], size);
        position += size;
    }
    layout[3] = position;
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        if (int32_t code = RecorderSelectPhysicalFont(rc, f)) return code;
        f->chars = RecCharsToList(f->chars);
        f->state |= kPhysChanged;
        f->recordOffset = position;
        f->recordSize = PfrPhysicalRecordSize(f);
        layout[8] = std::max(layout[8], f->recordSize);
        uint32_t tableOffset = 0;
        for (Strike* s = f->bitmaps ? f->bitmaps->strikes : nullptr; s; s = s->next) {
            s->chars = RecBitmapCharsToList(s->chars);
            // Counted from the font's own first table: tables of 400 and 600 bytes get offsets 0
            // and 400, and the set ends at 1000.
            s->tableOffset = tableOffset;
            const uint32_t table = strikeTableSize(s);
            layout[9] = std::max(layout[9], table);
            tableOffset += table;
        }
        layout[10] = std::max(layout[10], tableOffset);
        layout[11] = std::max(layout[11], f->recordSize + tableOffset);
        position += f->recordSize + tableOffset;
    }
    layout[4] = position;
    layout[5] = position + static_cast<uint32_t>(rc->glyphSectionSize);
    layout[6] = layout[5] + kTrailerSize;
    return kRecOk;
}

int32_t PfrWriteFontData(RecorderContext* rc) {
    // Has to precede the layout, which counts and sizes the entries of rc->logical.
    RecorderGatherLogicalFonts(rc);
    uint32_t layout[12];
    if (int32_t code = PfrLayoutSections(rc, layout)) return code;
    Output out{rc};
    if (int32_t code = writeHeader(out, rc, layout)) return code;

    uint32_t logicalCount = 0;
    for (const LogicalFont* l = rc->logical; l; l = l->next) ++logicalCount;
    uint8_t* b = out.scratch();
    PfrPutU16(logicalCount, b);
    if (int32_t code = out.put(b, 2)) return code;
    uint32_t offset = layout[2];
    for (const LogicalFont* l = rc->logical; l; l = l->next) {
        b = out.scratch();
        const uint32_t size = PfrLogicalRecordSize(l);
        // The inner call stores the size and returns the cursor at which the outer one stores the
        // offset, giving the five bytes the layout reserved.
        PfrPutU24(offset, PfrPutU16(size, b));
        if (int32_t code = out.put(b, 5)) return code;
        offset += size;
    }
    for (const LogicalFont* l = rc->logical; l; l = l->next)
        if (int32_t code = writeLogicalFont(out, rc, l)) return code;
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        // Selected again, because the layout pass ended with the last font of the list as its
        // selection.
        if (int32_t code = RecorderSelectPhysicalFont(rc, f)) return code;
        if (int32_t code = writePhysicalFont(out, f)) return code;
    }
    // In memory the section is one contiguous run; in a spill mode it is copied from the store,
    // starting at its offset 0.
    if (rc->glyphSectionSize > 0) {
        const uint32_t size = static_cast<uint32_t>(rc->glyphSectionSize);
        const int32_t code = (rc->memoryMode & kRecSpillModeMask) == 0
                                 ? out.putLarge(rc->glyphSection, size)
                                 : out.copy(kSectionGlyphs, size, 0);
        if (code) return code;
    }
    b = out.scratch();
    // Three bytes of total block size, trailer included, and five of closing mark make up
    // kTrailerSize.
    PfrPutU24(layout[6], b);
    std::memcpy(b + 3, "$PFR$", 5);
    return out.put(b, kTrailerSize);
}

}  // namespace dsq
