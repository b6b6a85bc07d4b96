// The player core over the instance's resources: locking the resource data
// for a call, granting the core its block, building the core and reading
// the font information of its current font.
#include <cstring>
#include <initializer_list>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/fontplayer.h"

namespace dsq {

using namespace win;

namespace {

constexpr uint32_t kCoreSizing = 200;

HGLOBAL* LockTable(FontPlayerInstance* inst) {
    return static_cast<HGLOBAL*>(GlobalLock(inst->resourceTable));
}

// Runs f on every resource record (locked for the call).
template <class F>
void ForEachResource(FontPlayerInstance* inst, F f) {
    // If the table can't be locked, f never runs and the caller gets no sign of it.
    HGLOBAL* table = LockTable(inst);
    if (!table) return;
    for (int32_t i = 0; i < inst->resourceCount; ++i) {
        auto* res = static_cast<FontPlayerResource*>(GlobalLock(table[i]));
        // A record that fails to lock is skipped, so f may run fewer times than resourceCount.
        if (!res) continue;
        f(table[i], res);
        GlobalUnlock(table[i]);
    }
    GlobalUnlock(inst->resourceTable);
}

}  // namespace

// Raises the lock count of each resource's data and of the cache block, discarding the addresses,
// so that pointers taken later in the call stay valid. Pair each call with FontPlayerUnlockData.
void FontPlayerLockData(FontPlayerInstance* inst) {
    ForEachResource(inst, [](HGLOBAL, FontPlayerResource* res) {
        if (res->data) GlobalLock(res->data);
    });
    GlobalLock(inst->cacheBlock);
}

void FontPlayerUnlockData(FontPlayerInstance* inst) {
    ForEachResource(inst, [](HGLOBAL, FontPlayerResource* res) {
        if (res->data) GlobalUnlock(res->data);
    });
    GlobalUnlock(inst->cacheBlock);
}

// Passed to FontCoreOpen as its memory callback. The block stays locked and belongs to the
// instance through coreBlock. If no size can be had, it returns null with *granted at 0 and leaves
// an earlier coreBlock in place.
extern "C" void* FontPlayerGrantCoreMemory(uint32_t minimum, uint32_t medium, uint32_t maximum,
                                           uint32_t* granted, void* user) {
    // user carries the instance's handle value, not an address, matching the cast in
    // FontPlayerBuildCore.
    const HGLOBAL handle{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user))};
    auto* inst = static_cast<FontPlayerInstance*>(GlobalLock(handle));
    *granted = 0;
    if (!inst) return nullptr;
    void* block = nullptr;
    // Largest first: with sizes 100, 60 and 30, if 100 fails and 60 succeeds, *granted is 60 and
    // 30 is never tried.
    for (uint32_t size : {maximum, medium, minimum}) {
        if (size == 0) continue;
        HGLOBAL h = GlobalAlloc(GMEM_FIXED, size);
        if (!h) continue;
        // The old block is released only once its replacement exists, so pointers into it die
        // here.
        if (inst->coreBlock) {
            GlobalUnlock(inst->coreBlock);
            GlobalFree(inst->coreBlock);
        }
        inst->coreBlock = h;
        block = GlobalLock(h);
        *granted = size;
        break;
    }
    GlobalUnlock(handle);
    return block;
}

// Builds the core once per instance; later calls return 0 until coreBuilt is cleared. The caller
// must hold the FontPlayerLockData locks, because source pointers are kept past their local
// unlock.
uint32_t FontPlayerBuildCore(HGLOBAL handle, FontPlayerInstance* inst) {
    if (inst->coreBuilt) return 0;
    const uint16_t count = static_cast<uint16_t>(inst->resourceCount);
    // At least one entry is allocated so the size is never zero, and GPTR clears the fields that a
    // source kind leaves unset.
    HGLOBAL sourcesBlock = GlobalAlloc(GPTR, (count ? count : 1) * sizeof(PfrSource));
    if (!sourcesBlock) {
        inst->lastError = kPlayerNoDataMemory;
        return kPlayerNoDataMemory;
    }
    auto* sources = static_cast<PfrSource*>(GlobalLock(sourcesBlock));
    uint16_t n = 0;
    ForEachResource(inst, [&](HGLOBAL h, FontPlayerResource* res) {
        // n advances only for records that locked, so entries stay packed: if the second of three
        // is skipped, slots 0 and 1 are filled and n is 2.
        PfrSource& s = sources[n++];
        if (res->data) {
            s.kind = 2;
            s.data = static_cast<const uint8_t*>(GlobalLock(res->data));
            s.context = static_cast<uint32_t>(GlobalSize(res->data));
            GlobalUnlock(res->data);  // still locked by FontPlayerLockData
        } else {
            // Without data in memory, the source is read through a callback, and context holds the
            // record's handle instead of a byte size.
            s.kind = 1;
            s.readContext = FontPlayerReadSpillFile;
            s.context = h.value;
        }
    });
    PfrCore* core = nullptr;
    int32_t rc =
        FontCoreOpen(&core, inst->cache, kCoreSizing, n, sources, FontPlayerGrantCoreMemory,
                     reinterpret_cast<void*>(uintptr_t{handle.value}));
    GlobalUnlock(sourcesBlock);
    GlobalFree(sourcesBlock);
    // The grant procedure stored the block through its own lock.
    if (rc == 0) rc = FontCoreSetSubstitute(core, 0);
    // Reached when either the open or the substitute call fails. inst->core has not been assigned
    // from this attempt, and the error is stored after the discard so that it is the value left
    // behind.
    if (rc != 0) {
        FontPlayerDiscardCore(inst);
        inst->lastError = static_cast<uint32_t>(rc);
        return static_cast<uint32_t>(rc);
    }
    inst->core = core;
    inst->coreBuilt = 1;
    // A new core has no created fonts; it renders bitmaps from the start.
    inst->hasCreated = 0;
    // Glyph output setup can't fail the build: its effect on lastError is undone here.
    const uint32_t lastError = inst->lastError;
    FontPlayerSetupGlyphOutput(handle, inst);
    inst->lastError = lastError;
    return 0;
}

void FontPlayerReadFontInfo(FontPlayerInstance* inst, PlayerFontInfo* info) {
    // Clearing first means that every early return leaves defined, zeroed fields.
    std::memset(info, 0, sizeof *info);
    uint32_t number = 0;
    PfrFontInfo pfr{};
    FontCoreTransform transform{};
    if (!inst->core || FontCoreGetFontInfo(inst->core, &number, &pfr, &transform) != 0) return;
    TtfAuxItems items{};
    TtfReadAuxItems(pfr.aux, pfr.auxSize, &items);
    // Copying one byte less than the array keeps the last zero as terminator. The name is copied
    // before the hasInfo test, so a font without metrics still reports it.
    std::strncpy(info->faceName, items.faceName, sizeof info->faceName - 1);
    if (!items.hasInfo) return;
    const TtfFontItem& f = items.info;
    info->ascent = f.ascent;
    info->descent = f.descent;
    info->height = f.height;
    info->internalLeading = f.internalLeading;
    info->externalLeading = f.externalLeading;
    info->averageWidth = f.averageWidth;
    info->maximumWidth = f.maximumWidth;
    info->weight = f.weight;
    info->italic = f.italic;
    info->charset = f.charset;
    info->pitchFamily = f.pitchFamily;
    info->breakChar = f.breakChar;
    info->overhang = f.overhang;
}

// Locks the instance, then its data, builds the core if needed, and unlocks in reverse order. On
// an error info is left untouched; a return of 0 with zeroed info means that no font information
// could be read.
extern "C" uint32_t FontPlayerGetFontInfo(HGLOBAL handle, PlayerFontInfo* info) {
    auto* inst = static_cast<FontPlayerInstance*>(GlobalLock(handle));
    if (!inst) return kPlayerBadInstance;
    FontPlayerLockData(inst);
    uint32_t rc = FontPlayerBuildCore(handle, inst);
    if (rc == 0) {
        FontPlayerReadFontInfo(inst, info);
        // The instance keeps its own copy of the result, replaced on each successful call.
        inst->fontInfo = *info;
    }
    FontPlayerUnlockData(inst);
    GlobalUnlock(handle);
    return rc;
}

}  // namespace dsq
