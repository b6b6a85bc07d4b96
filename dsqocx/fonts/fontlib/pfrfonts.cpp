// Font IDs and created fonts: the physical font table with its hash of font
// IDs, the chains of physical fonts under one ID, the 33 created-font slots,
// character lookup along a chain and character enumeration.
#include <algorithm>
#include <cstring>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/pfrformat.h"
#include "fonts/fontlib/pfrpool.h"

namespace dsq {

namespace {

constexpr uint32_t kNoLogical = 0xFFFFFFFF;
constexpr uint32_t kNoCode = 0xFFFFFFFF;

// The code of character record `i` of the current physical font.
uint32_t codeAt(const PfrPhysicalFont& f, uint32_t i) {
    const uint8_t* rec = f.chars + i * f.charRecordSize;
    return (f.flags & kPfrPhysTwoByteCodes) ? PfrGetU16(rec) : rec[0];
}

// The smallest code of the current physical font that is not below `code`.
uint32_t codeNotBelow(const PfrPhysicalFont& f, uint32_t code) {
    uint32_t lo = 0, hi = f.charCount;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (codeAt(f, mid) < code) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < f.charCount ? codeAt(f, lo) : kNoCode;
}

int32_t loadEntry(PfrCore* core, uint32_t index) {
    const PfrPhysicalEntry& e = core->physicalTable[index];
    return PfrLoadPhysicalFont(core, e.source, e.offset, e.size);
}

bool createdInUse(const PfrCore* core, uint32_t handle) {
    return handle >= core->logicalCount && handle != kPfrNone16 &&
           core->created[handle % kPfrCreatedSlots].handle == handle;
}

int16_t clampShort(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// v x scale (16.16), rounded half away from zero.
int64_t scaleRound(int64_t v, int64_t scale) {
    const int64_t p = v * scale;
    return p < 0 ? -((-p + 0x8000) >> 16) : (p + 0x8000) >> 16;
}

void fillInfo(const PfrCore* core, PfrFontInfo* info) {
    const PfrPhysicalFont& f = core->physical;
    info->outlineResolution = f.outlineResolution;
    info->metricsResolution = f.metricsResolution;
    info->aux = f.aux;
    info->auxSize = f.auxSize;
    info->blues = core->blues;
    info->blueCount = f.blueCount;
    info->blueFuzz = f.blueFuzz;
    info->blueScale = f.blueScale;
    info->blueDerived = f.blueDerived;
    info->standardVStem = f.standardVStem;
    info->standardHStem = f.standardHStem;
    info->fontId = f.fontId;
    std::copy(f.bbox, f.bbox + 4, info->bbox);
    info->charCount = f.charCount;
}

}  // namespace

extern "C" {

// Builds the physical font table and the font-ID hash from the logical
// fonts of every version-3 source, and empties the created-font slots.
int32_t PfrBuildFontIdTable(PfrCore* core) {
    const uint32_t q = core->physicalCount;
    core->physicalTable =
        static_cast<PfrPhysicalEntry*>(pfrPoolTake(core, uint64_t{q} * sizeof(PfrPhysicalEntry)));
    core->idHash = static_cast<uint16_t*>(pfrPoolTake(core, uint64_t{q} * 8));
    core->created = static_cast<PfrCreatedFont*>(
        pfrPoolTake(core, uint64_t{kPfrCreatedSlots} * sizeof(PfrCreatedFont)));
    if (core->physicalTable == nullptr || core->idHash == nullptr || core->created == nullptr)
        return kPfrNoMemory;
    core->idHashSize = 4 * q;
    std::fill(core->idHash, core->idHash + core->idHashSize, kPfrNone16);
    for (uint32_t i = 0; i < q; ++i) core->physicalTable[i].next = kPfrNone16;
    for (int i = 0; i < kPfrCreatedSlots; ++i) core->created[i].handle = kPfrNone16;
    core->createdCount = 0;
    core->nextHandle = static_cast<uint16_t>(core->logicalCount);
    for (uint16_t s = 0; s < core->sourceCount; ++s) {
        const PfrSourceRecord& r = core->sources[s];
        if (r.physicalCount == 0) continue;
        for (uint32_t n = r.firstLogical; n < uint32_t{r.firstLogical} + r.logicalCount; ++n) {
            if (int32_t rc = PfrLoadLogicalFont(core, s, n)) return rc;
            const PfrPhysicalFont& f = core->physical;
            if (f.reference >= r.physicalCount) return kPfrBadData;
            const uint32_t index = r.firstPhysical + f.reference;
            PfrPhysicalEntry& e = core->physicalTable[index];
            if (!f.hasFontId || e.size != 0) continue;
            e.source = s;
            e.offset = f.offset;
            e.size = f.size;
            e.next = kPfrNone16;
            std::memcpy(core->idScratch, f.fontId, sizeof core->idScratch);
            uint32_t bucket = 0;
            if (int32_t rc = PfrFontIdHash(core, core->idScratch, &bucket)) return rc;
            e.next = core->idHash[bucket];
            core->idHash[bucket] = static_cast<uint16_t>(index);
        }
    }
    return 0;
}

// The bucket of a font ID: the one whose chain has that ID, or the first
// empty one. The head of every bucket looked at is loaded. 12 when there is
// no table at all; a failed load's code.
int32_t PfrFontIdHash(PfrCore* core, const char* id, uint32_t* bucket) {
    if (core->idHashSize == 0) return kPfrUnknownId;
    uint32_t sum = 0;
    for (const char* c = id; *c; ++c) sum += static_cast<uint8_t>(*c);
    uint32_t h = sum % core->idHashSize;
    for (uint32_t tries = 0; tries < core->idHashSize; ++tries) {
        const uint16_t head = core->idHash[h];
        if (head == kPfrNone16) break;
        if (int32_t rc = loadEntry(core, head)) return rc;
        if (std::strcmp(core->physical.fontId, id) == 0) break;
        h = h == 0 ? core->idHashSize - 1 : h - 1;
    }
    *bucket = h;
    return 0;
}

// Creates a font from the chain of physical fonts under `id`, with the
// caller's transform (thickness in units of `unitsPerEm`) and answers its
// handle. 13 when 32 exist, 12 for an unknown ID, 9 a bad style, 10 a bad
// line join of a stroked style, or a failed load's code; nothing changes
// then.
int32_t PfrCreateFont(PfrCore* core, const char* id, uint16_t unitsPerEm,
                      const FontCoreTransform* transform, uint16_t* handle) {
    if (core->createdCount >= kPfrMaxCreated) return kPfrTooManyFonts;
    if (transform->style > 2) return kPfrBadStyle;
    if (transform->style == 1 && (transform->lineJoin < 0 || transform->lineJoin > 2))
        return kPfrBadJoin;
    const size_t n = strnlen(id, 255);
    std::memcpy(core->idScratch, id, n);
    core->idScratch[n] = 0;
    const PfrPhysicalFont before = core->physical;
    auto restore = [&](int32_t rc) {
        if (core->currentLogical != kNoLogical && before.valid)
            PfrLoadPhysicalFont(core, before.source, before.offset, before.size);
        return rc;
    };
    uint32_t bucket = 0;
    if (int32_t rc = PfrFontIdHash(core, core->idScratch, &bucket)) return restore(rc);
    const uint16_t chain = core->idHash[bucket];
    if (chain == kPfrNone16) return restore(kPfrUnknownId);
    if (int32_t rc = loadEntry(core, chain)) return restore(rc);

    PfrCreatedFont slot{};
    slot.chain = chain;
    std::copy(core->physical.bbox, core->physical.bbox + 4, slot.bbox);
    slot.outlineResolution = core->physical.outlineResolution;
    slot.transform = *transform;
    FontCoreTransform& t = slot.transform;
    if (t.style != 0) {
        const int64_t r =
            unitsPerEm == 0
                ? 0x10000
                : ((int64_t{slot.outlineResolution} << 16) + unitsPerEm / 2) / unitsPerEm;
        t.thickness = clampShort(scaleRound(t.thickness, r));
    }
    if (t.style == 1) t.miterLimit = std::clamp(t.miterLimit, 0x10000, 0x1000000);

    // The box of the whole chain, in the first font's units.
    uint32_t steps = 0;
    for (uint16_t e = core->physicalTable[chain].next;
         e != kPfrNone16 && steps < core->physicalCount; e = core->physicalTable[e].next, ++steps) {
        if (int32_t rc = loadEntry(core, e)) return restore(rc);
        const PfrPhysicalFont& f = core->physical;
        const int64_t scale = (int64_t{slot.outlineResolution} << 16) / f.outlineResolution;
        slot.bbox[0] = std::min(slot.bbox[0], clampShort(scaleRound(f.bbox[0], scale)));
        slot.bbox[1] = std::min(slot.bbox[1], clampShort(scaleRound(f.bbox[1], scale)));
        slot.bbox[2] = std::max(slot.bbox[2], clampShort(scaleRound(f.bbox[2], scale)));
        slot.bbox[3] = std::max(slot.bbox[3], clampShort(scaleRound(f.bbox[3], scale)));
    }
    // Distinct codes of the chain.
    uint32_t count = 0;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const uint8_t* rec = nullptr;
        const int32_t rc = PfrFindCharInChain(core, chain, &code, &rec);
        if (rc == -2) break;
        if (rc > 0) return restore(rc);
        ++count;
    }
    slot.charCount = static_cast<uint16_t>(count);

    // The next free handle; the counter restarts at the logical font count.
    uint32_t h = kPfrNone16;
    for (int tries = 0; tries < 2 * kPfrCreatedSlots + 2; ++tries) {
        uint32_t next = core->nextHandle;
        if (next >= kPfrNone16) {
            if (core->flushGlyphCache) core->flushGlyphCache(core);
            next = core->logicalCount;
        }
        core->nextHandle = static_cast<uint16_t>(next + 1);
        if (next < kPfrNone16 && core->created[next % kPfrCreatedSlots].handle == kPfrNone16) {
            h = next;
            break;
        }
    }
    if (h == kPfrNone16) return restore(kPfrTooManyFonts);
    slot.handle = static_cast<uint16_t>(h);
    core->created[h % kPfrCreatedSlots] = slot;
    ++core->createdCount;
    *handle = static_cast<uint16_t>(h);
    return restore(0);
}

// Deletes a created font. 5 for a handle that is not in use.
int32_t PfrDeleteFont(PfrCore* core, uint16_t handle) {
    if (!createdInUse(core, handle)) return kPfrBadHandle;
    const int32_t slot = handle % kPfrCreatedSlots;
    core->created[slot].handle = kPfrNone16;
    --core->createdCount;
    if (core->currentCreated == slot) core->currentCreated = -1;
    return 0;
}

// Makes a created font current with its transform. 5 for a handle that is
// not in use.
int32_t PfrSelectCreatedFont(PfrCore* core, uint16_t handle) {
    if (!createdInUse(core, handle)) return kPfrBadHandle;
    core->currentCreated = handle % kPfrCreatedSlots;
    core->currentLogical = kNoLogical;
    core->transform = core->created[core->currentCreated].transform;
    return 0;
}

// The information of the current created font: its font number (first
// logical font of the source plus the font reference number of the chain's
// first physical font), the physical font's information with the chain's
// box and character count, and its transform.
int32_t PfrGetCreatedFontInfo(PfrCore* core, uint32_t* number, PfrFontInfo* info,
                              FontCoreTransform* transform) {
    if (core->currentCreated < 0) return kPfrBadHandle;
    const PfrCreatedFont& slot = core->created[core->currentCreated];
    if (int32_t rc = loadEntry(core, slot.chain)) return rc;
    *number =
        uint32_t{core->sources[core->physical.source].firstLogical} + core->physical.reference;
    fillInfo(core, info);
    std::copy(slot.bbox, slot.bbox + 4, info->bbox);
    info->charCount = slot.charCount;
    *transform = slot.transform;
    return 0;
}

// The information of the current physical font.
int32_t PfrGetFontInfo(PfrCore* core, PfrFontInfo* info) {
    if (!core->physical.valid) return kPfrBadHandle;
    fillInfo(core, info);
    return 0;
}

// Looks `code` up along a chain (the physical fonts of one font ID, the
// later sources first): 0 with the record of the first exact match; -1 when
// the code is missing, with `code` replaced by the next code of the chain
// and its record (its font current); -2 when no code above exists; or a
// failed load's code.
int32_t PfrFindCharInChain(PfrCore* core, uint16_t chain, uint32_t* code, const uint8_t** record) {
    uint32_t best = kNoCode;
    uint16_t bestFont = kPfrNone16;
    uint32_t steps = 0;
    for (uint16_t e = chain; e != kPfrNone16 && steps < core->physicalCount;
         e = core->physicalTable[e].next, ++steps) {
        if (int32_t rc = loadEntry(core, e)) return rc;
        if (const uint8_t* rec = PfrFindChar(core, *code)) {
            *record = rec;
            return 0;
        }
        const uint32_t above = codeNotBelow(core->physical, *code);
        if (above < best) {
            best = above;
            bestFont = e;
        }
    }
    if (bestFont == kPfrNone16) return -2;
    if (int32_t rc = loadEntry(core, bestFont)) return rc;
    *code = best;
    *record = PfrFindChar(core, best);
    return -1;
}

// Calls `procedure` with every character code of the current font once, in
// ascending order. 6 when the procedure answers non-zero, 5 without a
// current font, or a failed load's code.
int32_t PfrEnumerateChars(PfrCore* core, PfrCharProc procedure) {
    if (core->currentCreated >= 0) {
        const uint16_t chain = core->created[core->currentCreated].chain;
        for (uint32_t code = 0; code <= 0xFFFF; ++code) {
            const uint8_t* rec = nullptr;
            const int32_t rc = PfrFindCharInChain(core, chain, &code, &rec);
            if (rc == -2) return 0;
            if (rc > 0) return rc;
            if (procedure(core, code, core->user) != 0) return kPfrStopped;
        }
        return 0;
    }
    if (core->currentLogical == kNoLogical) return kPfrBadHandle;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        if (int32_t rc = PfrLoadPhysicalFont(core, core->logicalSource, core->logicalPhysicalOffset,
                                             core->logicalPhysicalSize))
            return rc;
        code = codeNotBelow(core->physical, code);
        if (code == kNoCode) return 0;
        if (procedure(core, code, core->user) != 0) return kPfrStopped;
    }
    return 0;
}

}  // extern "C"

}  // namespace dsq
