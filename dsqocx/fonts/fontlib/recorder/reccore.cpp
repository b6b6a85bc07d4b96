// The recorder core: the work area and its two cursors, opening and closing,
// the state checks of the entry points, selecting a physical font and the
// spill modes that move data out to the spill store when the area fills.
#include <cstring>

#include "fonts/fontlib/recorder/recorder.h"

namespace dsq {

namespace {

// Records hold native pointers: allocations of records keep them aligned.
constexpr uintptr_t kAlign = alignof(void*);

// The alignment must be a power of two. For an address ending in 0x0D and alignment 8, v & 7 is 5
// and 8 - 5 = 3 bytes are added, giving 0x10. The outer mask turns a step of 8 into 0 for an
// address that is already aligned.
uint8_t* alignUp(uint8_t* p, uintptr_t a) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return p + ((a - (v & (a - 1))) & (a - 1));
}
uint8_t* alignDown(uint8_t* p, uintptr_t a) {
    return p - (reinterpret_cast<uintptr_t>(p) & (a - 1));
}

bool isOpen(const RecorderContext* rc) {
    return rc && (rc->state & kRecSignatureMask) == kRecSignature;
}
// True only outside the glyph callbacks. While one runs, cursors, marks and contours are in the
// middle of a change.
bool idle(const RecorderContext* rc) {
    return isOpen(rc) && !(rc->state & (kRecOutlineGlyph | kRecBitmapGlyph));
}

// Multiplies by a 16.16 fraction and rounds to nearest. For r = 1000, k = 655 gives (655000 +
// 32768) >> 16 = 10.
int32_t roundRes(int32_t r, int32_t k) {
    return (r * k + 32768) >> 16;
}

}  // namespace

// The scratch page sits right below the context and does not move. The top region of a font is
// thus the span from the high cursor up to this address, and giving the region back means setting
// the high cursor here.
uint8_t* RecTopRegionStart(const RecorderContext* rc) {
    return rc->scratch;
}

void* RecLowAlloc(RecorderContext* rc, uint32_t n) {
    uint8_t* p = alignUp(rc->low, kAlign);
    // Aligning can carry p past the high cursor. That is tested first, because the negative
    // difference would turn into a huge unsigned number and let any size through. On failure the
    // cursor has not moved.
    if (p > rc->high || n > static_cast<uintptr_t>(rc->high - p)) return nullptr;
    rc->low = p + n;
    return p;
}

// Takes exactly n bytes without padding, for byte data that has to follow directly on what is
// already there.
void* RecLowAllocBytes(RecorderContext* rc, uint32_t n) {
    uint8_t* p = rc->low;
    if (n > static_cast<uintptr_t>(rc->high - p)) return nullptr;
    rc->low = p + n;
    return p;
}

void* RecLowCursor(RecorderContext* rc) {
    return RecLowAllocBytes(rc, 0);
}

void* RecHighAlloc(RecorderContext* rc, uint32_t n) {
    // The size is tested before the subtraction so that the pointer cannot run below the low
    // cursor. Aligning down may still cross it, hence the second test. Any padding ends up above
    // the block.
    if (n > static_cast<uintptr_t>(rc->high - rc->low)) return nullptr;
    uint8_t* p = alignDown(rc->high - n, kAlign);
    if (p < rc->low) return nullptr;
    rc->high = p;
    return p;
}

// Claims without padding. loadRegion depends on this: a region of n bytes has to come back at
// exactly the scratch start minus n, where it was saved from.
void* RecHighAllocBytes(RecorderContext* rc, uint32_t n) {
    if (n > static_cast<uintptr_t>(rc->high - rc->low)) return nullptr;
    rc->high -= n;
    return rc->high;
}

// Counts one extra byte for each size, so sizes of 40 and 100 ask for 142 bytes. The sum is 64
// bits wide and cannot wrap for large sizes. Nothing is claimed by the check.
bool RecRoomCheck(const RecorderContext* rc, const uint32_t* sizes, uint32_t count) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += uint64_t{sizes[i]} + 1;
    return sum <= static_cast<uintptr_t>(rc->high - rc->low);
}

void* RecFontDataAlloc(RecorderContext* rc, uint32_t n) {
    // From spill mode 2 on, the top region is exchanged whenever another font is selected, so data
    // that must stay in memory for all fonts goes to the low end instead.
    if ((rc->memoryMode & kRecSpillModeMask) < 2) return RecHighAlloc(rc, n);
    uint8_t* save = rc->low;
    uint8_t* p = static_cast<uint8_t*>(RecLowAlloc(rc, n));
    if (!p) return nullptr;
    // Space above the low-water mark of the high cursor can be covered by a region loaded later,
    // so data reaching into it is refused and the low cursor is put back.
    if (rc->low > rc->highLowWater) {
        rc->low = save;
        return nullptr;
    }
    // Moving both bases past the block makes it permanent: resetting the low cursor to either of
    // them no longer frees it. Glyph strings are built behind it from now on.
    rc->glyphSection = rc->low;
    rc->lowBase = rc->low;
    return p;
}

// There is one mark for each cursor and no nesting. A second mark replaces the first, so a mark
// has to be released before other code sets it again.
void RecLowMark(RecorderContext* rc) {
    rc->lowMark = rc->low;
}
void RecLowRelease(RecorderContext* rc) {
    rc->low = rc->lowMark;
}
void RecHighMark(RecorderContext* rc) {
    rc->highMark = rc->high;
}
void RecHighRelease(RecorderContext* rc) {
    rc->high = rc->highMark;
}

int32_t RecKeepGlyphString(RecorderContext* rc, uint16_t size) {
    if (size > rc->largestString) rc->largestString = size;
    // In mode 0 the kept strings pile up in memory and the low cursor moves behind the new one. In
    // later modes the string goes to the spill store and its space is used again for the next
    // string.
    if ((rc->memoryMode & kRecSpillModeMask) == 0) {
        rc->glyphSectionSize += size;
        rc->low = rc->glyphSection + rc->glyphSectionSize;
        return kRecOk;
    }
    const int32_t code = SpillWriteSection(rc, kSectionGlyphs, rc->glyphSection, size,
                                           static_cast<uint32_t>(rc->glyphSectionSize));
    rc->low = rc->glyphSection;
    if (code) return code;
    // The running size is also the store offset of the next string: strings of 30 and 50 bytes lie
    // at 0 and 30 and leave 80. It grows only after a good write, so a failed string leaves no
    // gap.
    rc->glyphSectionSize += size;
    return kRecOk;
}

// Takes the low cursor back to where the next string begins, which discards a string that was
// built but not kept.
void RecDropGlyphString(RecorderContext* rc) {
    rc->low = (rc->memoryMode & kRecSpillModeMask) == 0 ? rc->glyphSection + rc->glyphSectionSize
                                                        : rc->glyphSection;
}

namespace {

// In-order: the lower subtree's list, the node, then the higher subtree's.
template <typename Node>
Node* treeToList(Node* tree, Node* rest) {
    if (!tree) return rest;
    // The lower link is saved before it is cleared. For 5 with children 3 and 8, the higher side
    // first becomes 8, then 5 is put before it and 3 before that, giving 3, 5, 8. A tree that is
    // already a list comes out the same.
    Node* lower = tree->lower;
    tree->lower = nullptr;
    tree->higher = treeToList(tree->higher, rest);
    return treeToList(lower, tree);
}

}  // namespace

// Flattens in place and allocates nothing. The result runs through `higher` in ascending code
// order, and the old root is in general not the head, so the caller has to store the returned
// pointer.
RecorderCharacter* RecCharsToList(RecorderCharacter* tree) {
    return treeToList(tree, static_cast<RecorderCharacter*>(nullptr));
}
BitmapCharacter* RecBitmapCharsToList(BitmapCharacter* tree) {
    return treeToList(tree, static_cast<BitmapCharacter*>(nullptr));
}

// Lays out the caller's memory from the top down as the context, the scratch page and then the
// free space between the two cursors. Nothing else is allocated here, so the area must outlive the
// context. On failure *out stays null once out itself is known to be valid.
extern "C" int32_t RecorderOpen(RecorderContext** out, void* area, uint32_t size,
                                SpillWriteProc spillWrite, SpillReadProc spillRead,
                                PfrWriteProc write, uint32_t user) {
    if (!out) return kRecBadState;
    *out = nullptr;
    if (!area) return kRecNoRoom;
    uint8_t* start = alignUp(static_cast<uint8_t*>(area), 2);
    uint8_t* end = alignDown(static_cast<uint8_t*>(area) + size, 2);
    if (end <= start) return kRecNoRoom;
    // The context size is subtracted only if the area can hold it, so no pointer before the area
    // is formed. The test that follows turns the small areas away.
    uint8_t* top = alignDown(end - (end - start >= static_cast<ptrdiff_t>(sizeof(RecorderContext))
                                        ? sizeof(RecorderContext)
                                        : 0),
                             alignof(RecorderContext));
    if (end - start < static_cast<ptrdiff_t>(sizeof(RecorderContext)) || top < start)
        return kRecNoRoom;
    RecorderContext* rc = reinterpret_cast<RecorderContext*>(top);
    std::memset(rc, 0, sizeof *rc);
    rc->start = start;
    rc->lowBase = start;
    rc->end = end;
    rc->low = start;
    rc->high = top;
    // The large-area flag grants one more step in RecorderMakeRoom, the compaction after mode 2.
    // The spill mode bits start at 0, with everything kept in memory.
    rc->memoryMode = size >= kRecLargeAreaSize ? kRecLargeArea : 0;
    rc->scratch = static_cast<uint8_t*>(RecHighAlloc(rc, kSpillPage));
    if (!rc->scratch) return kRecNoRoom;
    rc->highLowWater = rc->high;
    rc->lowMark = rc->low;
    rc->highMark = rc->high;
    // Size, shift and mask describe the same page and have to be changed together.
    rc->pageSize = kSpillPage;
    rc->pageShift = 10;
    rc->pageMask = kSpillPage - 1;
    rc->indexPage = -1;
    rc->glyphSection = rc->low;
    rc->spillWrite = spillWrite;
    rc->spillRead = spillRead;
    rc->write = write;
    rc->user = user;
    rc->runStart = -1;
    // Set last, so a context carries the signature only once all its fields are in place.
    rc->state = kRecSignature;
    *out = rc;
    return kRecOk;
}

extern "C" int32_t RecorderSetHintOptions(RecorderContext* rc, const uint16_t* options) {
    // Options belong to the outline glyph being drawn and are reset to 0 before each one, so the
    // call is accepted only from inside the glyph procedure. For a glyph that is no longer sound
    // they are ignored, as it will be drawn again.
    if (!isOpen(rc) || !(rc->state & kRecOutlineGlyph)) return kRecBadState;
    if (rc->state & kRecGlyphSound) rc->hintOptions = options ? *options : 0;
    return kRecOk;
}

extern "C" int32_t RecorderEndFontData(RecorderContext* rc) {
    if (!idle(rc)) return kRecBadState;
    return PfrWriteFontData(rc);
}

// Clearing the state removes the signature, so a second close and other checked calls answer
// kRecBadState. The work area is not freed, since it belongs to the caller.
extern "C" int32_t RecorderClose(RecorderContext* rc) {
    if (!idle(rc)) return kRecBadState;
    rc->state = 0;
    return kRecOk;
}

namespace {

// Saves the current font's top region to its section (when changed) and
// gives the region back.
int32_t saveCurrentRegion(RecorderContext* rc) {
    PhysicalFont* f = rc->current;
    uint8_t* top = RecTopRegionStart(rc);
    if (f) {
        // An unchanged region still matches its block in the spill store, so the write can be
        // skipped.
        if (f->state & kPhysChanged) {
            const uint32_t n = static_cast<uint32_t>(top - rc->high);
            if (int32_t code = SpillWriteSection(rc, kSectionFonts + f->reference, rc->high, n, 0))
                return code;
            f->savedTopSize = static_cast<int32_t>(n);
            f->state &= ~kPhysChanged;
        }
        // The head of the sharing tree points into the region. It is kept with the font and
        // becomes valid again when the region is loaded back at the same address.
        f->savedShared = rc->shared;
    }
    // Remembers how far down regions have reached, which is the limit RecFontDataAlloc holds
    // permanent data to.
    if (rc->high < rc->highLowWater) rc->highLowWater = rc->high;
    rc->high = top;
    rc->shared = nullptr;
    return kRecOk;
}

// The high cursor must stand at the top region start on entry. The bytes then land where they were
// saved from, so the native pointers inside the region and those pointing into it hold again
// without any relocation.
int32_t loadRegion(RecorderContext* rc, PhysicalFont* f) {
    if (f->savedTopSize > 0) {
        uint8_t* p = static_cast<uint8_t*>(RecHighAllocBytes(rc, f->savedTopSize));
        if (!p) return kRecNoRoom;
        // A recorded size means a block was written, so a store that knows nothing of the section
        // is reported as a read error.
        if (int32_t code = SpillReadSection(rc, kSectionFonts + f->reference, p,
                                            static_cast<uint32_t>(f->savedTopSize), 0))
            return code == kRecNotWritten ? kRecSpillRead : code;
    }
    rc->shared = f->savedShared;
    f->state &= ~kPhysChanged;
    return kRecOk;
}

}  // namespace

extern "C" int32_t RecorderSelectPhysicalFont(RecorderContext* rc, PhysicalFont* f) {
    // Below mode 2 the data of all fonts stays in memory and selecting just changes the pointer.
    // From mode 2 on, a font's characters and bitmaps can be followed only while it is the current
    // font, although its own record stays resident.
    if (f != rc->current && (rc->memoryMode & kRecSpillModeMask) >= 2) {
        if (int32_t code = saveCurrentRegion(rc)) return code;
        // Cleared before loading, so that a failed load does not leave a current font whose region
        // is missing.
        rc->current = nullptr;
        if (int32_t code = loadRegion(rc, f)) return code;
    }
    rc->current = f;
    const int32_t r = f->outlineResolution;
    // The limits follow the outline resolution. At 1000 units the least stem is 10, the serif
    // range 2 to 10 and the overshoot limit (350000 + 32768) >> 16 = 5.
    rc->minStem = static_cast<int16_t>(roundRes(r, 655));
    rc->maxSerif = static_cast<uint16_t>(roundRes(r, 655));
    rc->minSerif = static_cast<uint16_t>(roundRes(r, 131));
    const int32_t overshoot = roundRes(r, 350);
    rc->overshootLimit = static_cast<int16_t>(overshoot < 0 ? 0 : overshoot);
    rc->resolutionAccuracy = r * f->accuracy;
    return kRecOk;
}

// Merges the logical fonts of all physical fonts into one list in ascending number order by
// relinking the records. The lists of the physical fonts are empty afterwards, so
// RecorderFindLogicalFont can no longer find these entries; each keeps the reference of its
// physical font.
extern "C" void RecorderGatherLogicalFonts(RecorderContext* rc) {
    LogicalFont* list = nullptr;
    for (PhysicalFont* p = rc->physical; p; p = p->next) {
        LogicalFont* l = p->logical;
        p->logical = nullptr;
        while (l) {
            LogicalFont* next = l->next;
            LogicalFont** at = &list;
            while (*at && (*at)->number < l->number) at = &(*at)->next;
            l->next = *at;
            *at = l;
            l = next;
        }
    }
    rc->logical = list;
}

namespace {

// Writes a physical font's characters (as a list) and bitmap information
// behind each other: characters to its font section, the bitmap record and
// each strike with its characters to section 6 at `bitmapOffset`.
int32_t writeChars(RecorderContext* rc, PhysicalFont* f) {
    // The characters go to the start of the font's section, the same place that holds its region
    // block. A region must therefore be in memory before this runs, and the characters must be
    // read back before saveRegion writes there again.
    f->chars = RecCharsToList(f->chars);
    uint32_t off = 0;
    for (RecorderCharacter* c = f->chars; c; c = c->higher) {
        if (int32_t code = SpillWriteSection(rc, kSectionFonts + f->reference, c, sizeof *c, off))
            return code;
        off += sizeof *c;
    }
    return kRecOk;
}

int32_t writeBitmaps(RecorderContext* rc, PhysicalFont* f, uint32_t* offset) {
    if (!f->bitmaps) {
        // Offset 0 is a real position, so -1 says that the font has no bitmaps.
        f->bitmapOffset = -1;
        return kRecOk;
    }
    BitmapInfo* info = f->bitmaps;
    const uint32_t at = *offset;
    if (int32_t code = SpillWriteSection(rc, kSectionBitmaps, info, sizeof *info, *offset))
        return code;
    *offset += sizeof *info;
    for (Strike* s = info->strikes; s; s = s->next) {
        // Flattening lets the reader rebuild the characters from a count alone. The strike is
        // written with its old `next` pointer, which readBitmaps uses merely as a sign that
        // another strike follows.
        s->chars = RecBitmapCharsToList(s->chars);
        if (int32_t code = SpillWriteSection(rc, kSectionBitmaps, s, sizeof *s, *offset))
            return code;
        *offset += sizeof *s;
        for (BitmapCharacter* c = s->chars; c; c = c->higher) {
            if (int32_t code = SpillWriteSection(rc, kSectionBitmaps, c, sizeof *c, *offset))
                return code;
            *offset += sizeof *c;
        }
    }
    f->bitmapOffset = static_cast<intptr_t>(at);
    return kRecOk;
}

int32_t readSection(RecorderContext* rc, uint32_t section, void* p, uint32_t n, uint32_t off) {
    const int32_t code = SpillReadSection(rc, section, p, n, off);
    return code == kRecNotWritten ? kRecSpillRead : code;
}

// Reads a font's characters (count known) into the top region as a list.
int32_t readChars(RecorderContext* rc, PhysicalFont* f) {
    // Rebuilds the characters in the order writeChars stored them. The links read from the store
    // are old addresses, so they are cleared and made anew; ascending order keeps the list usable
    // as a search tree.
    RecorderCharacter* head = nullptr;
    RecorderCharacter** link = &head;
    uint32_t off = 0;
    for (uint32_t i = 0; i < f->charCount; ++i) {
        auto* c = static_cast<RecorderCharacter*>(RecHighAlloc(rc, sizeof(RecorderCharacter)));
        if (!c) return kRecNoRoom;
        if (int32_t code = readSection(rc, kSectionFonts + f->reference, c, sizeof *c, off))
            return code;
        off += sizeof *c;
        c->lower = nullptr;
        c->higher = nullptr;
        *link = c;
        link = &c->higher;
    }
    f->chars = head;
    return kRecOk;
}

int32_t readBitmaps(RecorderContext* rc, PhysicalFont* f) {
    if (f->bitmapOffset < 0) {
        f->bitmaps = nullptr;
        return kRecOk;
    }
    uint32_t off = static_cast<uint32_t>(f->bitmapOffset);
    auto* info = static_cast<BitmapInfo*>(RecHighAlloc(rc, sizeof(BitmapInfo)));
    if (!info) return kRecNoRoom;
    if (int32_t code = readSection(rc, kSectionBitmaps, info, sizeof *info, off)) return code;
    off += sizeof *info;
    Strike** slink = &info->strikes;
    // The stored pointer has no meaning as an address any more. Whether it was null tells if a
    // strike follows, and it has to be tested before being cleared.
    const bool more = info->strikes != nullptr;
    *slink = nullptr;
    for (bool go = more; go;) {
        auto* s = static_cast<Strike*>(RecHighAlloc(rc, sizeof(Strike)));
        if (!s) return kRecNoRoom;
        if (int32_t code = readSection(rc, kSectionBitmaps, s, sizeof *s, off)) return code;
        off += sizeof *s;
        go = s->next != nullptr;
        s->next = nullptr;
        BitmapCharacter** clink = &s->chars;
        s->chars = nullptr;
        // The strike's own count says how many character records come before the next strike, so
        // it must match what was written.
        for (uint32_t i = 0; i < s->count; ++i) {
            auto* c = static_cast<BitmapCharacter*>(RecHighAlloc(rc, sizeof(BitmapCharacter)));
            if (!c) return kRecNoRoom;
            if (int32_t code = readSection(rc, kSectionBitmaps, c, sizeof *c, off)) return code;
            off += sizeof *c;
            c->lower = nullptr;
            c->higher = nullptr;
            *clink = c;
            clink = &c->higher;
        }
        *slink = s;
        slink = &s->next;
    }
    f->bitmaps = info;
    return kRecOk;
}

// Saves the region from the high cursor to the top region start as the
// font's block and gives it back.
int32_t saveRegion(RecorderContext* rc, PhysicalFont* f) {
    uint8_t* top = RecTopRegionStart(rc);
    const uint32_t n = static_cast<uint32_t>(top - rc->high);
    if (int32_t code = SpillWriteSection(rc, kSectionFonts + f->reference, rc->high, n, 0))
        return code;
    f->savedTopSize = static_cast<int32_t>(n);
    f->state &= ~kPhysChanged;
    rc->high = top;
    return kRecOk;
}

// The step from mode 0 to 1. All strings so far move to the store at offset 0, which keeps their
// offsets valid, and glyphSectionSize stays as the offset for the next one. The space then serves
// as a buffer for one string at a time.
int32_t spillGlyphStrings(RecorderContext* rc) {
    if (rc->glyphSectionSize > 0) {
        if (int32_t code = SpillWriteSection(rc, kSectionGlyphs, rc->glyphSection,
                                             static_cast<uint32_t>(rc->glyphSectionSize), 0))
            return code;
    }
    rc->low = rc->lowBase;
    rc->glyphSection = rc->low;
    return kRecOk;
}

// A chain member of the sharing list in the spill store: its `lower` field.
PfrGlyphRecord* const kChainMember = reinterpret_cast<PfrGlyphRecord*>(uintptr_t{1});

// Writes the sharing tree as one list in ascending signature order, each
// node followed by the records of its chain; the number of records.
int32_t writeShared(RecorderContext* rc, uint32_t* count) {
    *count = 0;
    // Flattening changes the tree in memory, so the head is stored back at once.
    PfrGlyphRecord* list =
        treeToList(static_cast<PfrGlyphRecord*>(rc->shared), static_cast<PfrGlyphRecord*>(nullptr));
    rc->shared = list;
    for (PfrGlyphRecord* node = list; node; node = node->higher) {
        for (PfrGlyphRecord* r = node; r; r = r->same) {
            // The mark goes into a copy, so the records in memory keep their cleared lower links.
            // A node A with B in its chain, followed by a node C, is stored as A, B marked, C,
            // with a count of 3.
            PfrGlyphRecord copy = *r;
            copy.lower = r == node ? nullptr : kChainMember;
            if (int32_t code =
                    SpillWriteSection(rc, kSectionShared, &copy, sizeof copy, *count * sizeof copy))
                return code;
            ++*count;
        }
    }
    return kRecOk;
}

// Reads the sharing list back into the top region, as far as there is room.
int32_t readShared(RecorderContext* rc, uint32_t count, void** out) {
    PfrGlyphRecord* head = nullptr;
    PfrGlyphRecord** tail = &head;
    PfrGlyphRecord* chain = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        auto* r = static_cast<PfrGlyphRecord*>(RecHighAlloc(rc, sizeof(PfrGlyphRecord)));
        // Running out of room here is no error: the list read so far is complete in itself and is
        // returned as it is.
        if (!r) break;
        if (int32_t code = readSection(rc, kSectionShared, r, sizeof *r, i * sizeof *r))
            return code;
        // The mark must be read before the links are cleared. A marked record joins the chain of
        // the one before it, while an unmarked one becomes the next node along `higher`.
        const bool member = r->lower == kChainMember;
        r->lower = r->higher = r->same = nullptr;
        if (member && chain) {
            chain->same = r;
        } else {
            *tail = r;
            tail = &r->higher;
        }
        chain = r;
    }
    *out = head;
    return kRecOk;
}

int32_t spillEverything(RecorderContext* rc) {
    // The current font is remembered by reference, because its record will be read back to a
    // different address.
    const uint16_t currentRef = rc->current ? rc->current->reference : 0xFFFF;
    uint32_t sharedCount = 0;
    if (int32_t code = writeShared(rc, &sharedCount)) return code;
    // Logical fonts, grouped by physical font.
    uint32_t logicalOff = 0, idOff = 0, bitmapOff = 0, physOff = 0;
    int16_t physCount = 0;
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        for (LogicalFont* l = f->logical; l; l = l->next) {
            if (int32_t code = SpillWriteSection(rc, kSectionLogical, l, sizeof *l, logicalOff))
                return code;
            logicalOff += sizeof *l;
        }
    }
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        if (int32_t code = SpillWriteSection(rc, kSectionIdentifiers, f->identifier,
                                             f->identifierLength, idOff))
            return code;
        // Offsets are stored in the font record before the record itself is written at the end of
        // this loop, so they are there when it is read back.
        f->identifierOffset = idOff;
        idOff += f->identifierLength;
        // Auxiliary data is written once and stays in the store; the flag keeps a later pass from
        // writing it again.
        if (!(f->state & kPhysAuxSpilled) && f->auxSize) {
            if (int32_t code =
                    SpillWriteSection(rc, kSectionAux, f->aux, f->auxSize, rc->auxSpillOffset))
                return code;
            f->auxOffset = rc->auxSpillOffset;
            rc->auxSpillOffset += f->auxSize;
            f->state |= kPhysAuxSpilled;
        }
        if (int32_t code = writeChars(rc, f)) return code;
        if (int32_t code = writeBitmaps(rc, f, &bitmapOff)) return code;
        if (int32_t code = SpillWriteSection(rc, kSectionPhysical, f, sizeof *f, physOff))
            return code;
        physOff += sizeof *f;
        ++physCount;
    }
    // Reset both cursors and read everything back.
    rc->low = rc->lowBase;
    // From here the memory copies are given up. Pointers to fonts, characters, strikes or logical
    // fonts taken before this call are stale, which is why callers fetch rc->current again.
    rc->high = RecTopRegionStart(rc);
    rc->highLowWater = rc->high;
    rc->physical = nullptr;
    rc->current = nullptr;
    rc->shared = nullptr;
    PhysicalFont** plink = &rc->physical;
    PhysicalFont* current = nullptr;
    physOff = 0;
    for (int16_t i = 0; i < physCount; ++i) {
        auto* f = static_cast<PhysicalFont*>(RecLowAlloc(rc, sizeof(PhysicalFont)));
        if (!f) return kRecNoRoom;
        if (int32_t code = readSection(rc, kSectionPhysical, f, sizeof *f, physOff)) return code;
        physOff += sizeof *f;
        auto* id = static_cast<char*>(RecLowAlloc(rc, f->identifierLength));
        if (!id) return kRecNoRoom;
        if (int32_t code = readSection(rc, kSectionIdentifiers, id, f->identifierLength,
                                       static_cast<uint32_t>(f->identifierOffset)))
            return code;
        f->identifier = id;
        f->next = nullptr;
        f->logical = nullptr;
        *plink = f;
        plink = &f->next;
        if (f->reference == currentRef) current = f;
    }
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        if (int32_t code = readChars(rc, f)) return code;
        if (int32_t code = readBitmaps(rc, f)) return code;
        f->savedShared = nullptr;
        // The sharing tree is read back for the current font alone; the others start again with an
        // empty one. It has to be in place before saveRegion so that it becomes part of the saved
        // block.
        if (f == current) {
            if (int32_t code = readShared(rc, sharedCount, &f->savedShared)) return code;
        }
        if (int32_t code = saveRegion(rc, f)) return code;
    }
    const uint32_t logicalCount = logicalOff / sizeof(LogicalFont);
    logicalOff = 0;
    for (uint32_t i = 0; i < logicalCount; ++i) {
        auto* l = static_cast<LogicalFont*>(RecLowAlloc(rc, sizeof(LogicalFont)));
        if (!l) return kRecNoRoom;
        if (int32_t code = readSection(rc, kSectionLogical, l, sizeof *l, logicalOff)) return code;
        logicalOff += sizeof *l;
        l->next = nullptr;
        // Finds the owner by reference and appends at the tail, so the logical fonts of a physical
        // font keep their order.
        for (PhysicalFont* f = rc->physical; f; f = f->next) {
            if (f->reference != l->physical) continue;
            LogicalFont** at = &f->logical;
            while (*at) at = &(*at)->next;
            *at = l;
            break;
        }
    }
    // Font records, identifiers and logical fonts now lie below the base for good, and glyph
    // strings start behind them.
    rc->lowBase = rc->low;
    rc->glyphSection = rc->low;
    if (current) {
        if (int32_t code = loadRegion(rc, current)) return code;
        rc->current = current;
    }
    return kRecOk;
}

int32_t compactRegions(RecorderContext* rc) {
    // Dropped before the region is saved, so no font keeps a sharing tree. The glyph records in
    // the regions are what this step gains space from: only characters and bitmap data are written
    // out and read back.
    rc->shared = nullptr;
    PhysicalFont* current = rc->current;
    if (int32_t code = saveCurrentRegion(rc)) return code;
    rc->current = nullptr;
    uint32_t bitmapOff = 0;
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        if (int32_t code = loadRegion(rc, f)) return code;
        if (int32_t code = writeChars(rc, f)) return code;
        if (int32_t code = writeBitmaps(rc, f, &bitmapOff)) return code;
        // The region can be dropped without saving, as all that is to be kept has just been
        // written. Reading it back packs the records closely from the top down.
        rc->high = RecTopRegionStart(rc);
        if (int32_t code = readChars(rc, f)) return code;
        if (int32_t code = readBitmaps(rc, f)) return code;
        f->savedShared = nullptr;
        if (int32_t code = saveRegion(rc, f)) return code;
    }
    if (current) {
        if (int32_t code = loadRegion(rc, current)) return code;
        rc->current = current;
    }
    return kRecOk;
}

}  // namespace

// Takes one step per call, from mode 0 through 1 and 2 to 3, and answers kRecNoRoom when no step
// is left. An area without the large flag stops at mode 2. Callers repeat their attempt after each
// success and must treat their pointers into the area as stale.
extern "C" int32_t RecorderMakeRoom(RecorderContext* rc) {
    const uint8_t mode = rc->memoryMode & kRecSpillModeMask;
    int32_t code = kRecOk;
    switch (mode) {
        case 0:
            code = spillGlyphStrings(rc);
            break;
        case 1:
            code = spillEverything(rc);
            break;
        case 2:
            if (!(rc->memoryMode & kRecLargeArea)) return kRecNoRoom;
            rc->memoryMode &= ~kRecLargeArea;
            code = compactRegions(rc);
            break;
        default:
            return kRecNoRoom;
    }
    // The mode rises even if the step reported an error, so the same step is not tried twice.
    rc->memoryMode = static_cast<uint8_t>((rc->memoryMode & ~kRecSpillModeMask) | (mode + 1));
    rc->highLowWater = rc->high;
    return code;
}

}  // namespace dsq
