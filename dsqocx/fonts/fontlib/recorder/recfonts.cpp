// Recorder fonts: physical fonts found or made by identifier, their blue
// zones and standard stems (given, or measured from reference characters),
// logical fonts by transform and style, and the strikes they use.
#include <cstdlib>
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

bool isOpen(const RecorderContext* rc) {
    return rc && (rc->state & kRecSignatureMask) == kRecSignature;
}

// The cap of 254 leaves room for the terminator in 255 bytes. A name of 300 characters counts as
// 254, so two names that differ only after that point share one physical font.
uint32_t identifierLength(const char* id) {
    uint32_t n = 0;
    while (n < 254 && id[n]) ++n;
    return n;
}

int32_t checkDescription(const PhysicalFontDescription& d) {
    // Resolutions of 0 would make every reader divide by zero.
    if (d.outlineResolution <= 0 || d.outlineResolution > 2048) return kRecBadOutlineRes;
    if (d.metricsResolution <= 0 || d.metricsResolution > 2048) return kRecBadMetricsRes;
    if (d.auxSize < 0 || (d.auxSize >= 1 && !d.aux)) return kRecAuxWithoutData;
    // Blue values come in bottom and top pairs, so the count must be even, and 8 values make 4
    // zones. A count of 0 is valid and has the zones measured instead.
    if (d.blueCount < 0 || d.blueCount > 8 || (d.blueCount & 1) || (d.blueCount && !d.blues))
        return kRecBadBlueCount;
    // The keys matter only when both bitmap procedures are given; otherwise they are ignored, even
    // if they are out of range.
    if (d.strikeWanted && d.bitmapGlyph && d.keyCount != 0) {
        if (d.keyCount < 0 || d.keyCount > 8 || !d.keys) return kRecBadStrikes;
    }
    if (d.accuracy < 50 || d.accuracy > 500) return kRecBadAccuracy;
    return kRecOk;
}

// Room for `count` sizes, spilling until they fit.
int32_t ensureRoom(RecorderContext* rc, const uint32_t* sizes, uint32_t count) {
    // Ends because RecorderMakeRoom fails once its steps are used up. If it spilled, pointers into
    // the area taken before the call are stale.
    while (!RecRoomCheck(rc, sizes, count)) {
        if (int32_t code = RecorderMakeRoom(rc)) return code;
    }
    return kRecOk;
}

// Returns null only with *code set. On success *code is left as it was, so the caller tests the
// pointer and not the code.
void* fontData(RecorderContext* rc, uint32_t n, int32_t* code) {
    for (;;) {
        if (void* p = RecFontDataAlloc(rc, n)) return p;
        if ((*code = RecorderMakeRoom(rc)) != 0) return nullptr;
    }
}

// Results in outline units. Fields stay 0 when a reference character is absent or has too few
// hints, and the base zone starts as 0 to 0, so it always contains the baseline.
struct Measured {
    int32_t baseBottom = 0, baseTop = 0;
    int32_t capBottom = 0, capTop = 0;
    int32_t xBottom = 0, xTop = 0;
    int32_t figBottom = 0, figTop = 0;
    int32_t vStemN = 0, vStemH = 0, hStemO = 0, hStemLowerO = 0;
};

// Draws only the reference characters that the wanted values need. A character the font lacks
// comes back with no hints, so the counts tested below fail and its values stay as they are.
// Drawing may spill, so the caller has to fetch the current font again.
int32_t measureBlues(RecorderContext* rc, bool blues, bool vStem, bool hStem, int32_t maxHeight,
                     Measured* m) {
    HintRecord h;
    auto measure = [&](uint32_t code) { return RecorderMeasureCharacter(rc, code, &h); };
    auto last = [](const HintAxis& a, int32_t n) { return a.entries[n - 1]; };
    // Keeps the lowest bottom found but skips one deeper than the zone may be tall. With maxHeight
    // 23, bottoms of -12, -15 and -40 leave -15.
    auto bottomCandidate = [&](int32_t b) {
        if (b < m->baseBottom && -b <= maxHeight) m->baseBottom = b;
    };
    // Raises the top of the base zone for flat bottoms slightly above the baseline, as long as
    // they stay under the overshoot limit set when the font was selected.
    auto topCandidate = [&](int32_t t) {
        if (t > m->baseTop && t < rc->overshootLimit) m->baseTop = t;
    };
    if (blues || hStem) {
        if (int32_t code = measure('O')) return code;
        const int32_t n = h.y.primary;
        if (n >= 2) {
            bottomCandidate(h.y.entries[0].coordinate - h.y.entries[0].lower);
            m->capTop = last(h.y, n).coordinate + last(h.y, n).upper;
        }
        // With at least four entries, the distance between the last two gives the thickness of the
        // top horizontal stroke. The vertical stems below use the first two x entries in the same
        // way.
        if (n >= 4) m->hStemO = h.y.entries[n - 1].coordinate - h.y.entries[n - 2].coordinate;
    }
    if (blues || vStem) {
        if (int32_t code = measure('H')) return code;
        const int32_t n = h.y.primary;
        if (n >= 2) {
            topCandidate(h.y.entries[0].coordinate + h.y.entries[0].upper);
            m->capBottom = last(h.y, n).coordinate - last(h.y, n).lower;
        }
        if (h.x.primary >= 4) m->vStemH = h.x.entries[1].coordinate - h.x.entries[0].coordinate;
    }
    if (blues) {
        if (int32_t code = measure('x')) return code;
        if (h.y.primary >= 2)
            m->xBottom = last(h.y, h.y.primary).coordinate - last(h.y, h.y.primary).lower;
        if (int32_t code = measure('v')) return code;
        if (h.y.primary >= 2) {
            const int32_t v = last(h.y, h.y.primary).coordinate - last(h.y, h.y.primary).lower;
            // The zone has to reach down to the lower of the two letters, so the second one can
            // only extend it.
            if (v < m->xBottom) m->xBottom = v;
        }
    }
    if (blues || hStem) {
        if (int32_t code = measure('o')) return code;
        const int32_t n = h.y.primary;
        if (n >= 2) {
            if (blues) bottomCandidate(h.y.entries[0].coordinate - h.y.entries[0].lower);
            if (blues) m->xTop = last(h.y, n).coordinate + last(h.y, n).upper;
        }
        if (n >= 4) m->hStemLowerO = h.y.entries[n - 1].coordinate - h.y.entries[n - 2].coordinate;
    }
    if (blues) {
        if (int32_t code = measure('7')) return code;
        if (h.y.primary >= 1)
            m->figBottom = last(h.y, h.y.primary).coordinate - last(h.y, h.y.primary).lower;
        if (int32_t code = measure('0')) return code;
        if (h.y.primary >= 2) {
            bottomCandidate(h.y.entries[0].coordinate - h.y.entries[0].lower);
            m->figTop = last(h.y, h.y.primary).coordinate + last(h.y, h.y.primary).upper;
        }
    }
    if (blues || vStem) {
        if (int32_t code = measure('n')) return code;
        if (blues && h.y.primary >= 2)
            topCandidate(h.y.entries[0].coordinate + h.y.entries[0].upper);
        if (h.x.primary >= 4) m->vStemN = h.x.entries[1].coordinate - h.x.entries[0].coordinate;
    }
    return kRecOk;
}

int32_t setZonesAndStems(RecorderContext* rc, PhysicalFont* f, const PhysicalFontDescription& d) {
    const int32_t r = f->outlineResolution;
    // Without a given scale 44 is used, and the value is capped at 255 to fit its byte. The fuzz
    // below is held to 1 to 255 likewise; at 1000 units its default is (132000 + 32768) >> 16 = 2.
    int32_t s = d.blueScale > 0 ? d.blueScale : 44;
    if (s > 255) s = 255;
    f->blueScale = static_cast<uint8_t>(s);
    int32_t z = d.blueFuzz >= 1 ? d.blueFuzz : (r * 132 + 32768) >> 16;
    if (z < 1) z = 1;
    if (z > 255) z = 255;
    f->blueFuzz = static_cast<uint8_t>(z);
    // The tallest zone allowed is the resolution divided by the scale, rounded: for 1000 and 44
    // this is (22 + 1000) / 44 = 23.
    const int32_t maxHeight = (s / 2 + r) / s;
    f->blueCount = 0;
    const bool measureBluesToo = d.blueCount == 0;
    if (!measureBluesToo) {
        for (int32_t i = 0; i < d.blueCount; i += 2)
            if (int32_t code =
                    RecorderAddBlueZone(rc, d.blues[i], d.blues[i + 1], maxHeight, 2 * z))
                return code;
    }
    const bool vStem = d.stdVStem < 1, hStem = d.stdHStem < 1;
    Measured m;
    if (measureBluesToo || vStem || hStem) {
        if (int32_t code = measureBlues(rc, measureBluesToo, vStem, hStem, maxHeight, &m))
            return code;
        // Measuring may have spilled and moved the font record.
        f = rc->current;
    }
    // The base zone goes first, and if it is refused the others are not tried. Their own results
    // are ignored on purpose: a zone left at 0 to 0 by missing characters overlaps the base zone
    // and is simply not added.
    if (measureBluesToo &&
        RecorderAddBlueZone(rc, m.baseBottom, m.baseTop, maxHeight, 2 * z) == kRecOk) {
        RecorderAddBlueZone(rc, m.capBottom, m.capTop, maxHeight, 2 * z);
        RecorderAddBlueZone(rc, m.xBottom, m.xTop, maxHeight, 2 * z);
        RecorderAddBlueZone(rc, m.figBottom, m.figTop, maxHeight, 2 * z);
    }
    // A given width wins. Otherwise the lower-case measurement is preferred and the capital one is
    // used when that is 0; with neither, the stem stays 0.
    f->stdVStem = static_cast<uint16_t>(!vStem ? d.stdVStem : m.vStemN ? m.vStemN : m.vStemH);
    f->stdHStem = static_cast<uint16_t>(!hStem          ? d.stdHStem
                                        : m.hStemLowerO ? m.hStemLowerO
                                                        : m.hStemO);
    return kRecOk;
}

// Multiplies two 16.16 values by magnitude and rounds to a whole size, so mirrored fonts get the
// same strikes. Scale 786432 with key 65536 gives 786432 after the first shift and 12 after the
// second. The product needs 64 bits.
int32_t strikeAxis(int32_t scale, uint32_t key) {
    const int64_t product = (std::llabs(int64_t{scale}) * key + 0x8000) >> 16;
    return static_cast<int32_t>((product + 0x8000) >> 16);
}

// Numbers survive a spill while record addresses do not, so this finds a logical font again
// afterwards.
LogicalFont* logicalByNumber(RecorderContext* rc, uint16_t number) {
    for (LogicalFont* l = rc->current ? rc->current->logical : nullptr; l; l = l->next)
        if (l->number == number) return l;
    return nullptr;
}

}  // namespace

extern "C" int32_t RecorderFindPhysicalFont(RecorderContext* rc, const char* identifier) {
    const uint32_t n = identifierLength(identifier);
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        // The stored length includes the terminator, hence n + 1. Comparing lengths first keeps a
        // name from matching a longer one that begins with it.
        if (f->identifierLength == n + 1 && std::memcmp(f->identifier, identifier, n) == 0)
            return RecorderSelectPhysicalFont(rc, f);
    }
    // These defaults stand when there is no describing procedure or it leaves a field alone. The
    // result is checked either way.
    PhysicalFontDescription d{};
    d.outlineResolution = 1000;
    d.metricsResolution = 1000;
    d.accuracy = 262;
    if (rc->describeFont) {
        // The procedure sees the identifier as stored: cut at 254 characters.
        char id[255];
        std::memcpy(id, identifier, n);
        id[n] = 0;
        rc->describeFont(id, &d, rc->user);
    }
    if (int32_t code = checkDescription(d)) return code;
    const bool strikes = d.strikeWanted && d.bitmapGlyph && d.keyCount > 0;
    // Auxiliary data below 256 bytes stays in memory. Longer data counts as 0 here and goes
    // straight to the spill store further down.
    const uint32_t auxHere =
        d.auxSize > 0 && d.auxSize < 256 ? static_cast<uint32_t>(d.auxSize) : 0;
    const uint32_t sizes[] = {sizeof(PhysicalFont), n + 1, auxHere,
                              strikes ? static_cast<uint32_t>(sizeof(BitmapInfo)) : 0};
    // Room for all the pieces is made before the first is claimed. A spill in between would lose
    // the new record, which is not yet linked into rc->physical and so would not be written out
    // and read back.
    if (int32_t code = ensureRoom(rc, sizes, 4)) return code;
    int32_t code = kRecOk;
    auto* f = static_cast<PhysicalFont*>(fontData(rc, sizeof(PhysicalFont), &code));
    if (!f) return code;
    std::memset(f, 0, sizeof *f);
    auto* id = static_cast<char*>(fontData(rc, n + 1, &code));
    if (!id) return code;
    std::memcpy(id, identifier, n);
    id[n] = 0;
    uint8_t* aux = nullptr;
    if (auxHere) {
        aux = static_cast<uint8_t*>(fontData(rc, auxHere, &code));
        if (!aux) return code;
        std::memcpy(aux, d.aux, auxHere);
    }
    // The reference also selects the font's section in the spill store, so it must be unique and
    // must not change.
    f->reference = static_cast<uint16_t>(rc->physicalCount++);
    f->identifier = id;
    f->identifierLength = static_cast<uint16_t>(n + 1);
    f->outlineResolution = static_cast<uint16_t>(d.outlineResolution);
    f->metricsResolution = static_cast<uint16_t>(d.metricsResolution);
    f->accuracy = static_cast<uint16_t>(d.accuracy);
    f->auxSize = static_cast<uint32_t>(d.auxSize);
    f->bitmaps = nullptr;
    if (auxHere) {
        f->aux = aux;
    } else if (d.auxSize > 0) {
        if ((code = SpillWriteSection(rc, kSectionAux, d.aux, f->auxSize, rc->auxSpillOffset)))
            return code;
        f->auxOffset = rc->auxSpillOffset;
        rc->auxSpillOffset += f->auxSize;
        f->state |= kPhysAuxSpilled;
    }
    f->state |= kPhysChanged;
    PhysicalFont** at = &rc->physical;
    while (*at) at = &(*at)->next;
    *at = f;
    // The font must be selected before its bitmap record is claimed, because from spill mode 2 on
    // the high end of the area holds the region of the current font, and the record has to become
    // part of this one's.
    if ((code = RecorderSelectPhysicalFont(rc, f))) return code;
    if (strikes) {
        auto* info = static_cast<BitmapInfo*>(RecHighAlloc(rc, sizeof(BitmapInfo)));
        if (!info) return kRecNoRoom;
        std::memset(info, 0, sizeof *info);
        info->strikeWanted = d.strikeWanted;
        info->bitmapGlyph = d.bitmapGlyph;
        info->keyCount = static_cast<uint16_t>(d.keyCount);
        for (int32_t i = 0; i < d.keyCount; ++i) info->keys[i] = d.keys[i];
        rc->current->bitmaps = info;
    }
    if ((code = setZonesAndStems(rc, rc->current, d))) return code;
    f = rc->current;
    if (f->blueCount > rc->maxBlues) rc->maxBlues = f->blueCount;
    // The box starts empty once measuring is done, so the reference characters have no part in it
    // and the first recorded character sets it.
    std::memset(f->bbox, 0, sizeof f->bbox);
    f->state &= static_cast<uint16_t>(~kPhysBoxValid);
    f->state |= kPhysChanged;
    return kRecOk;
}

// Keeps the zones in ascending order with more than `fuzz` units between neighbours. With -15 to 0
// and 700 to 712 stored and a fuzz of 4, the zone 500 to 510 passes the first, stops at the second
// since 700 > 514, and goes in at index 2.
extern "C" int32_t RecorderAddBlueZone(RecorderContext* rc, int32_t bottom, int32_t top,
                                       int32_t maxHeight, int32_t fuzz) {
    PhysicalFont* f = rc->current;
    if (f->blueCount >= 8) return kRecBluesFull;
    if (top < bottom) return kRecZoneInverted;
    if (top - bottom > maxHeight) return kRecZoneTooTall;
    int32_t at = f->blueCount;
    for (int32_t i = 0; i < f->blueCount; i += 2) {
        if (f->blues[i] > top + fuzz) {
            at = i;
            break;
        }
        // This zone is not clear above the new one, so it must end below it by more than the fuzz;
        // otherwise the two would touch or overlap.
        if (f->blues[i + 1] >= bottom - fuzz) return kRecZoneOverlaps;
    }
    // Moves entries from the top down so that none is overwritten before it has been copied. The
    // full test at the start leaves space for two more values.
    for (int32_t i = f->blueCount - 1; i >= at; --i) f->blues[i + 2] = f->blues[i];
    f->blues[at] = static_cast<int16_t>(bottom);
    f->blues[at + 1] = static_cast<int16_t>(top);
    f->blueCount = static_cast<int16_t>(f->blueCount + 2);
    f->state |= kPhysChanged;
    return kRecOk;
}

// Compares only the fields the style uses: style 1 looks at thickness and join, and at the miter
// limit just for join 0, while style 2 looks at thickness alone. Differences in unused fields do
// not make a new logical font.
extern "C" int32_t RecorderLogicalFontEquals(const LogicalFont* l,
                                             const LogicalFontDescription* d) {
    for (int32_t i = 0; i < 4; ++i)
        if (l->matrix[i] != d->matrix[i]) return 0;
    if (l->style != d->style) return 0;
    if (l->style == 1)
        return l->thickness == d->thickness && l->lineJoin == d->lineJoin &&
               (l->lineJoin != 0 || l->miterLimit == d->miterLimit);
    if (l->style == 2) return l->thickness == d->thickness;
    return 1;
}

extern "C" int32_t RecorderUseStrikes(RecorderContext* rc, LogicalFont* l) {
    if (!rc->current || !rc->current->bitmaps) return kRecOk;
    // Making room can move the logical font, so it is looked up again by number afterwards. Room
    // for one strike per key is secured first, so that no spill is needed while the strike list is
    // being walked.
    const uint16_t number = l->number;
    {
        const uint32_t sizes[] = {
            static_cast<uint32_t>(rc->current->bitmaps->keyCount * sizeof(Strike))};
        if (int32_t code = ensureRoom(rc, sizes, 1)) return code;
        l = logicalByNumber(rc, number);
        if (!l) return kRecOk;
    }
    BitmapInfo* info = rc->current->bitmaps;
    // The flags describe the logical font now in use, so those of the one before are cleared
    // first, even if this one has no bitmaps.
    for (Strike* s = info->strikes; s; s = s->next) s->inUse = 0;
    if (!l->bitmaps) return kRecOk;
    // In a quarter turn the scales sit in the off-diagonal entries, so x and y are taken from
    // there.
    const bool swapped = l->matrix[0] == 0 && l->matrix[3] == 0;
    for (uint32_t i = 0; i < info->keyCount; ++i) {
        const uint32_t k = info->keys[i];
        const int32_t x = strikeAxis(swapped ? l->matrix[1] : l->matrix[0], k);
        const int32_t y = strikeAxis(swapped ? l->matrix[2] : l->matrix[3], k);
        // Puts y in the high half and x in the low half, so 12 by 12 becomes 786444. The list is
        // sorted by this value, that is by y and then x.
        const uint32_t key =
            static_cast<uint32_t>(y & 0xFFFF) << 16 | static_cast<uint32_t>(x & 0xFFFF);
        Strike** at = &info->strikes;
        while (*at && (*at)->key < key) at = &(*at)->next;
        // Two keys can round to the same size. They then share one strike, and a strike from an
        // earlier logical font is taken up again with its characters.
        if (*at && (*at)->key == key) {
            (*at)->inUse = 1;
            continue;
        }
        auto* s = static_cast<Strike*>(RecHighAlloc(rc, sizeof(Strike)));
        if (!s) return kRecNoRoom;
        std::memset(s, 0, sizeof *s);
        s->key = key;
        s->inUse = 1;
        s->next = *at;
        *at = s;
        ++info->strikeCount;
        rc->current->state |= kPhysChanged;
    }
    return kRecOk;
}

// Searches the current physical font only, so that font must have been selected before. A match
// reuses the existing number; the style and join are checked just for a new entry.
extern "C" int32_t RecorderFindLogicalFont(RecorderContext* rc, const char* identifier,
                                           const LogicalFontDescription* d, uint16_t* number) {
    for (LogicalFont* l = rc->current->logical; l; l = l->next) {
        if (RecorderLogicalFontEquals(l, d)) {
            if (number) *number = l->number;
            return RecorderUseStrikes(rc, l);
        }
    }
    if (d->style > 2) return kRecBadStyle;
    if (d->style == 1 && (d->lineJoin < 0 || d->lineJoin > 2)) return kRecBadLineJoin;
    int32_t code = kRecOk;
    auto* l = static_cast<LogicalFont*>(fontData(rc, sizeof(LogicalFont), &code));
    if (!l) return code;
    std::memset(l, 0, sizeof *l);
    // Read after the allocation, since claiming the record may have spilled and moved the physical
    // font.
    PhysicalFont* f = rc->current;
    LogicalFont** at = &f->logical;
    while (*at) at = &(*at)->next;
    *at = l;
    l->number = static_cast<uint16_t>(rc->logicalCount++);
    // The spill code uses this reference to hang the logical font back under its physical font.
    l->physical = f->reference;
    std::memcpy(l->matrix, d->matrix, sizeof l->matrix);
    l->style = d->style;
    if (d->style == 1) {
        l->thickness = d->thickness;
        l->lineJoin = d->lineJoin;
        l->miterLimit = d->miterLimit;
    } else if (d->style == 2) {
        l->thickness = d->thickness;
    }
    // True when the matrix only scales, mirrors or turns by a quarter. With other matrices the two
    // axis scales alone do not describe the glyph, so no strikes are used.
    const bool aligned =
        (d->matrix[1] == 0 && d->matrix[2] == 0) || (d->matrix[0] == 0 && d->matrix[3] == 0);
    l->bitmaps = f->bitmaps && aligned && d->style == 0 && f->bitmaps->strikeWanted &&
                         f->bitmaps->strikeWanted(identifier, d, rc->user) != 0
                     ? 1
                     : 0;
    f->state |= kPhysChanged;
    if (number) *number = l->number;
    return RecorderUseStrikes(rc, l);
}

extern "C" int32_t RecorderBeginFont(RecorderContext* rc, const char* identifier,
                                     const void* description, RecFontDescProc describe,
                                     RecCharLookupProc lookup, RecGlyphProc glyph,
                                     uint16_t* logicalNumber) {
    if (!isOpen(rc) || (rc->state & (kRecOutlineGlyph | kRecBitmapGlyph))) return kRecBadState;
    if (!identifier || !description) return kRecBadState;
    // The callbacks are installed before the searches because a new physical font calls them at
    // once, for its description and to measure reference characters.
    rc->describeFont = describe;
    rc->lookupChar = lookup;
    rc->glyphProc = glyph;
    if (int32_t code = RecorderFindPhysicalFont(rc, identifier)) return code;
    if (int32_t code = RecorderFindLogicalFont(
            rc, identifier, static_cast<const LogicalFontDescription*>(description), logicalNumber))
        return code;
    // Set only after both fonts are in place, because RecorderAddCharacter relies on it for a
    // valid current font.
    rc->state |= kRecFontBegun;
    return kRecOk;
}

// Draws one reference character just to find its hints and records nothing. A character that
// cannot be looked up is no error: the hints stay zeroed and the caller sees counts of 0.
extern "C" int32_t RecorderMeasureCharacter(RecorderContext* rc, uint32_t code, HintRecord* hints) {
    std::memset(hints, 0, sizeof *hints);
    void* glyph = rc->lookupChar ? rc->lookupChar(code, rc->user) : nullptr;
    if (!glyph || !rc->glyphProc) return kRecOk;
    for (;;) {
        RecHighMark(rc);
        IntakeRecord intake;
        IntakeStartGlyph(rc, &intake);
        rc->state |= kRecOutlineGlyph | kRecGlyphSound;
        rc->edgeCounter = 0;
        rc->hintOptions = 0;
        // The measuring flag is on only while the glyph procedure runs and is taken off before the
        // answers are looked at, so no return path leaves it set.
        rc->memoryMode |= kRecMeasuring;
        const int32_t answer = rc->glyphProc(rc, glyph, rc->user);
        rc->memoryMode &= static_cast<uint8_t>(~kRecMeasuring);
        rc->state &= static_cast<uint16_t>(~kRecOutlineGlyph);
        const int32_t pending = IntakePendingPoints(rc);
        rc->intake = nullptr;
        if (!rc->beforeFirstContour) RecLowRelease(rc);
        if (rc->state & kRecGlyphSound) {
            rc->state &= static_cast<uint16_t>(~kRecGlyphSound);
            if (answer != 0) {
                RecHighRelease(rc);
                return kRecGlyphFailed;
            }
            if (pending != 1) {
                RecHighRelease(rc);
                return kRecNoMove;
            }
            ContourMarkOuter(rc);
            // The hints go into the caller's record before the high cursor is released, as the
            // contours they come from are given up with it.
            StemFindHints(rc, rc->contours, 0, hints);
            RecHighRelease(rc);
            rc->contours = nullptr;
            return kRecOk;
        }
        RecHighRelease(rc);
        rc->contours = nullptr;
        // The glyph was not taken in whole, so it is drawn again after a spill step. The loop ends
        // when no step is left, and any failure is reported as lack of room.
        if (RecorderMakeRoom(rc) != 0) return kRecNoRoom;
    }
}

}  // namespace dsq
