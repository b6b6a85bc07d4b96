// The player instance and its PFR resources: opening and closing, adding a
// resource (held in memory or copied into a spill file), reading sources
// and spill files, and removing a resource.
#include <win/error.h>
#include <win/files.h>

#include <cstring>
#include <initializer_list>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/fontplayer.h"

namespace dsq {

using namespace win;

namespace {

// An instance is one movable block that owns handle tables, a glyph cache block and, once built, a
// core. Adding a resource reads its header, works out the total size from it, and keeps the data
// either in a memory block or in a spill file that stays open. The table position of a resource is
// also stored in the resource itself, and both must agree. Adding to a non-empty table or removing
// discards a built core, because it was made from the earlier list of resources. Functions lock
// the handles they are given and unlock them on the way out.
constexpr uint32_t kTableStep = 16;
constexpr uint32_t kCacheBytes = 65536;
constexpr uint32_t kNameBytes = kPlayerNameBytes;

template <class T>
T* Lock(HGLOBAL h) {
    // A null handle gives a null pointer, so callers test one result for both a missing block and
    // a failed lock.
    return h ? static_cast<T*>(GlobalLock(h)) : nullptr;
}

// Grows a handle table by one step when it is full; false when no memory.
bool GrowTable(HGLOBAL table, int32_t* capacity, int32_t count) {
    // Callers store at index count, so there must be one free entry beyond those in use.
    if (count < *capacity) return true;
    const uint32_t bytes = (static_cast<uint32_t>(*capacity) + kTableStep) * sizeof(HGLOBAL);
    // The table must not be locked here, since a movable block may change its address. The handle
    // stays the same, and the new entries are zero.
    if (!GlobalReAlloc(table, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT)) return false;
    *capacity += kTableStep;
    return true;
}

// Three bytes, highest first: 01 02 03 gives 0x010203.
uint32_t Get24(const uint8_t* p) {
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// Reads the rest of the data after the header into a spill file: the first
// piece is 4053 bytes long so that later ones start on 4096-byte boundaries.
bool CopyToSpill(HFILE file, uint16_t kind, uintptr_t a, uint32_t b, uint32_t total,
                 uint8_t* buffer) {
    uint32_t done = kPlayerHeaderBytes;
    uint32_t piece = kPlayerSpillPiece - kPlayerHeaderBytes;
    while (done < total) {
        const uint32_t n = total - done < piece ? total - done : piece;
        // Pieces are asked for in rising order without gaps. A callback source needs this, because
        // it is not told the offset.
        if (FontPlayerReadSource(kind, a, b, done, n, buffer) != 0) return false;
        if (_lwrite(file, reinterpret_cast<LPCSTR>(buffer), n) != n) return false;
        done += n;
        piece = kPlayerSpillPiece;
    }
    return true;
}

// Makes and fills the spill file of a resource; false leaves no file.
bool SpillResource(FontPlayerResource* res, const uint8_t* header, uint16_t kind, uintptr_t a,
                   uint32_t b, uint32_t total) {
    // Both blocks are taken before a file is made, so lack of memory leaves nothing on disk to
    // remove.
    HGLOBAL bufferBlock = GlobalAlloc(GMEM_FIXED, kPlayerSpillPiece);
    HGLOBAL nameBlock = GlobalAlloc(GHND, kNameBytes);
    bool ok = false;
    if (bufferBlock && nameBlock) {
        auto* buffer = Lock<uint8_t>(bufferBlock);
        auto* name = Lock<char>(nameBlock);
        char folder[MAX_PATH];
        char path[MAX_PATH];
        const DWORD len = GetTempPathA(sizeof folder, folder);
        if (len > 0 && len < sizeof folder && GetTempFileNameA(folder, "PFR", 0, path) != 0) {
            if (std::strlen(path) < kNameBytes) {
                std::strcpy(name, path);
                const HFILE file = _lcreat(path, 0);
                if (file != HFILE_ERROR) {
                    ok = _lwrite(file, reinterpret_cast<LPCSTR>(header), kPlayerHeaderBytes) ==
                             kPlayerHeaderBytes &&
                         CopyToSpill(file, kind, a, b, total, buffer);
                    if (ok) {
                        // The file stays open and now belongs to the resource;
                        // FontPlayerReadSpillFile reads through this handle.
                        res->spillFile = file;
                    } else {
                        _lclose(file);
                    }
                }
            }
            // GetTempFileNameA has already created the file, so it is deleted on each failure
            // after that point, even when the name is too long or _lcreat fails.
            if (!ok) DeleteFileA(path);
        }
        GlobalUnlock(nameBlock);
        GlobalUnlock(bufferBlock);
    }
    if (bufferBlock) GlobalFree(bufferBlock);
    if (ok) {
        // The name block passes to the resource, which needs it to delete the file later. A
        // non-null spillName also marks the resource as spilled.
        res->spillName = nameBlock;
    } else if (nameBlock) {
        GlobalFree(nameBlock);
    }
    return ok;
}

}  // namespace

// The core block is kept locked while the core exists, so it is unlocked before it is freed.
// Calling this without a core just clears the fields again.
void FontPlayerDiscardCore(FontPlayerInstance* inst) {
    if (inst->coreBlock) {
        GlobalUnlock(inst->coreBlock);
        GlobalFree(inst->coreBlock);
    }
    inst->coreBlock = nullptr;
    inst->core = nullptr;
    inst->coreBuilt = 0;
}

extern "C" {

// The zero-filled block means fields not set here start as null or 0. On failure the partial
// instance is freed and null is returned; otherwise the caller owns the handle and ends it with
// FontPlayerClose.
HGLOBAL FontPlayerOpen(HWND window) {
    HGLOBAL h = GlobalAlloc(GHND, sizeof(FontPlayerInstance));
    if (!h) return nullptr;
    auto* inst = Lock<FontPlayerInstance>(h);
    inst->window = window;
    inst->resourceTable = GlobalAlloc(GHND, kTableStep * sizeof(HGLOBAL));
    inst->fontTable = GlobalAlloc(GHND, kTableStep * sizeof(HGLOBAL));
    inst->cacheBlock = GlobalAlloc(GPTR, kCacheBytes);
    bool ok = inst->resourceTable && inst->fontTable && inst->cacheBlock;
    if (ok) {
        inst->resourceCapacity = kTableStep;
        inst->fontCapacity = kTableStep;
        inst->bitDepth = 1;
        void* cache = GlobalLock(inst->cacheBlock);
        ok = FontCoreInitGlyphCache(&inst->cache, cache, kCacheBytes) == 0;
        GlobalUnlock(inst->cacheBlock);
    }
    if (!ok) {
        // Some of the three blocks may exist when another could not be allocated, so each is
        // tested before it is freed.
        for (HGLOBAL b : {inst->resourceTable, inst->fontTable, inst->cacheBlock})
            if (b) GlobalFree(b);
        GlobalUnlock(h);
        GlobalFree(h);
        return nullptr;
    }
    GlobalUnlock(h);
    return h;
}

uint32_t FontPlayerGetLastError(HGLOBAL instance) {
    auto* inst = Lock<FontPlayerInstance>(instance);
    if (!inst) return kPlayerBadInstance;
    // Reading the error does not clear it, so it may come from an earlier call than the last one.
    const uint32_t e = inst->lastError;
    GlobalUnlock(instance);
    return e;
}

// Returns 0 when exactly count bytes were read and 1 otherwise. The meaning of a and b depends on
// kind: procedure and its context, memory handle, or file handle and start position.
uint32_t FontPlayerReadSource(uint16_t kind, uintptr_t a, uint32_t b, uint32_t offset,
                              uint32_t count, void* buffer) {
    switch (kind) {
        case kPlayerSourceRead: {
            auto read = reinterpret_cast<FontPlayerReadProc>(a);
            // The offset is not passed on, so this kind works as a stream and must be read front
            // to back.
            return read && read(b, buffer, count) == count ? 0 : 1;
        }
        case kPlayerSourceMemory: {
            const HGLOBAL h{static_cast<uint32_t>(a)};
            const SIZE_T size = GlobalSize(h);
            // Comparing by subtraction cannot overflow, as the first test rules out offset > size.
            // With size 100 and offset 90, a count of 20 fails because only 10 bytes remain.
            if (size < offset || size - offset < count) return 1;
            auto* p = Lock<uint8_t>(h);
            if (!p) return 1;
            std::memcpy(buffer, p + offset, count);
            GlobalUnlock(h);
            return 0;
        }
        case kPlayerSourceFile: {
            const HFILE file = static_cast<HFILE>(a);
            // The sum is made in 64 bits because two 32-bit values could wrap to a small position
            // that looks valid.
            const uint64_t at = uint64_t{b} + offset;
            if (at > 0x7FFFFFFF || _llseek(file, static_cast<LONG>(at), 0) != static_cast<LONG>(at))
                return 1;
            return _lread(file, buffer, count) == count ? 0 : 1;
        }
        default:
            return 1;
    }
}

// The context is the handle of the resource, not a pointer. Each read seeks first, so reads may
// come in any order.
int32_t FontPlayerReadSpillFile(void* buffer, uint32_t count, uint32_t offset, uint32_t context,
                                void*) {
    const HGLOBAL h{context};
    auto* res = Lock<FontPlayerResource>(h);
    if (!res) return 1;
    const uint64_t at = uint64_t{res->baseOffset} + offset;
    int32_t rc = 1;
    if (at <= 0x7FFFFFFF &&
        _llseek(res->spillFile, static_cast<LONG>(at), 0) == static_cast<LONG>(at))
        rc = _lread(res->spillFile, buffer, count) == count ? 0 : 1;
    GlobalUnlock(h);
    return rc;
}

HGLOBAL FontPlayerAddFontResource(HGLOBAL instance, uint16_t kind, uintptr_t a, uint32_t b,
                                  FontPlayerCharMapProc map, const uint32_t* mapRecord) {
    auto* inst = Lock<FontPlayerInstance>(instance);
    if (!inst) return nullptr;
    HGLOBAL result = nullptr;
    // The core is dropped before anything is read, so it is gone even if adding the resource then
    // fails.
    if (inst->resourceCount > 0 && inst->coreBuilt) FontPlayerDiscardCore(inst);
    HGLOBAL h = GlobalAlloc(GHND, sizeof(FontPlayerResource));
    if (!h) {
        inst->lastError = kPlayerNoDataMemory;
        GlobalUnlock(instance);
        return nullptr;
    }
    auto* res = Lock<FontPlayerResource>(h);
    // The zero fill would leave 0 here, which is not the value that means no file.
    res->spillFile = HFILE_ERROR;
    uint8_t header[kPlayerHeaderBytes];
    uint32_t error = 0;
    if (FontPlayerReadSource(kind, a, b, 0, kPlayerHeaderBytes, header) != 0) {
        error = kPlayerShortData;
    } else {
        // Two 24-bit fields and 8 give at most 33554438, so the sum cannot overflow 32 bits.
        const uint32_t total = Get24(header + 35) + Get24(header + 32) + 8;
        // A total below the header size would make total - kPlayerHeaderBytes below wrap to a huge
        // count.
        if (total < kPlayerHeaderBytes) {
            error = kPlayerShortData;
        } else if (total > kPlayerMemoryLimit) {
            if (!SpillResource(res, header, kind, a, b, total)) error = kPlayerShortData;
        } else {
            res->data = GlobalAlloc(GMEM_FIXED, total);
            if (!res->data) {
                error = kPlayerNoDataMemory;
            } else {
                auto* p = Lock<uint8_t>(res->data);
                std::memcpy(p, header, kPlayerHeaderBytes);
                const bool complete =
                    total == kPlayerHeaderBytes ||
                    FontPlayerReadSource(kind, a, b, kPlayerHeaderBytes, total - kPlayerHeaderBytes,
                                         p + kPlayerHeaderBytes) == 0;
                GlobalUnlock(res->data);
                if (!complete) {
                    GlobalFree(res->data);
                    res->data = nullptr;
                    error = kPlayerShortData;
                }
            }
        }
    }
    // The table grows after the data is held, so a failure here has to release whichever form the
    // data took.
    if (error == 0 &&
        !GrowTable(inst->resourceTable, &inst->resourceCapacity, inst->resourceCount)) {
        error = kPlayerNoDataMemory;
        if (res->data) {
            GlobalFree(res->data);
        } else {
            auto* name = Lock<char>(res->spillName);
            _lclose(res->spillFile);
            DeleteFileA(name);
            GlobalUnlock(res->spillName);
            GlobalFree(res->spillName);
        }
    }
    if (error != 0) {
        GlobalUnlock(h);
        GlobalFree(h);
        inst->lastError = error;
    } else {
        res->index = static_cast<uint16_t>(inst->resourceCount);
        res->mapProc = map ? map : FontPlayerDefaultCharMap;
        // The user value is the second word of the record, and it counts only together with the
        // caller's own procedure; the default procedure starts with 0.
        res->mapUser = map && mapRecord ? mapRecord[1] : 0;
        GlobalUnlock(h);
        auto* table = Lock<HGLOBAL>(inst->resourceTable);
        table[inst->resourceCount++] = h;
        GlobalUnlock(inst->resourceTable);
        result = h;
    }
    GlobalUnlock(instance);
    return result;
}

uint32_t FontPlayerRemoveFontResource(HGLOBAL instance, HGLOBAL resource) {
    auto* inst = Lock<FontPlayerInstance>(instance);
    if (!inst) return kPlayerBadInstance;
    auto* res = Lock<FontPlayerResource>(resource);
    auto* table = Lock<HGLOBAL>(inst->resourceTable);
    const int32_t index = res ? res->index : -1;
    // The stored index is checked against the table, which rejects a handle of another instance. A
    // null resource stops at the first test, before the index -1 is used.
    if (!res || index >= inst->resourceCount || table[index] != resource) {
        if (res) GlobalUnlock(resource);
        GlobalUnlock(inst->resourceTable);
        inst->lastError = kPlayerBadResource;
        GlobalUnlock(instance);
        return kPlayerBadResource;
    }
    // With the count lowered first, the loop can read entry i + 1 up to the old last one. Removing
    // index 1 of 4 moves entries 2 and 3 down and clears entry 3.
    inst->resourceCount--;
    for (int32_t i = index; i < inst->resourceCount; ++i) {
        table[i] = table[i + 1];
        if (auto* r = Lock<FontPlayerResource>(table[i])) {
            // The index follows the move; without it a later removal of this resource would fail
            // the check above.
            r->index = static_cast<uint16_t>(i);
            GlobalUnlock(table[i]);
        }
    }
    table[inst->resourceCount] = nullptr;
    GlobalUnlock(inst->resourceTable);
    if (inst->coreBuilt) FontPlayerDiscardCore(inst);
    if (res->spillName) {
        // The file is closed before it is deleted, because an open file may refuse deletion.
        _lclose(res->spillFile);
        auto* name = Lock<char>(res->spillName);
        DeleteFileA(name);
        GlobalUnlock(res->spillName);
        GlobalFree(res->spillName);
    } else if (res->data) {
        GlobalFree(res->data);
    }
    GlobalUnlock(resource);
    GlobalFree(resource);
    GlobalUnlock(instance);
    return 0;
}

uint32_t FontPlayerClose(HGLOBAL instance) {
    auto* inst = Lock<FontPlayerInstance>(instance);
    if (!inst) return kPlayerBadInstance;
    GlobalFree(inst->resourceTable);
    GlobalFree(inst->fontTable);
    // The core goes before the cache block and the drawing objects, and the instance block goes
    // last because the other handles are read from it.
    FontPlayerDiscardCore(inst);
    GlobalFree(inst->cacheBlock);
    FontPlayerFreeDrawing(inst);
    GlobalUnlock(instance);
    GlobalFree(instance);
    return 0;
}

}  // extern "C"

}  // namespace dsq
