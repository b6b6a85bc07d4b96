// The movable-data cache: large data (image data, the PFR bytes of loaded
// fonts) lives in items that can discard, load and save it through streams.
// The cache keeps its entries in most-recently-used order, counts the bytes
// that are resident, and when they pass its limit it writes the least
// recently used unlocked data into the process's swap pool and frees it; a
// later lock reads it back. Data read from an LZSS-coded chunk can be kept
// in the swap store still coded and decoded only when first locked.
#ifndef DSQ_CORE_DATACACHE_H
#define DSQ_CORE_DATACACHE_H

#include <cstdint>

#include "core/model/objectroot.h"

namespace dsq {

class InputStreamI;
class OutputStreamI;
class SwapPoolC;
class SwapRunI;
class SwapSpaceI;

// An item whose data lives in a DataCacheC.
class CacheableI {
  public:
    // The cache entry deletes its item through it.
    virtual ~CacheableI() = default;
    // 1: the bytes the data takes when resident; the same before a discard
    // and after the reload.
    virtual int32_t GetDataSize() = 0;
    // 2: frees the in-memory data.
    virtual void DiscardData() = 0;
    // 3: rebuilds the data from the stream.
    virtual void LoadData(InputStreamI& stream) = 0;
    // 4: writes the data so that LoadData can rebuild it.
    virtual void SaveData(OutputStreamI& stream) = 0;
};

// One item in the cache: resident without a copy (new, or after its copy
// was dropped), resident with a copy (reloaded), or swapped out (only the
// copy). A swapped-out entry always has its copy.
class CacheEntryC : public ObjectC {
  public:
    // Resident exactly when it has an item; the item is now owned.
    explicit CacheEntryC(CacheableI* item);
    // Deletes the run and the item.
    ~CacheEntryC() override;
    CacheEntryC(const CacheEntryC&) = delete;
    CacheEntryC& operator=(const CacheEntryC&) = delete;

    int32_t GetRefCount() const { return refCount; }

    // Reloads the data when it is not resident: from the run, decoding it
    // when it holds coded bytes. A failing load leaves the entry swapped
    // out (the item discards what it had) and raises on.
    void Load();
    // Writes the data into a new run of the pool, unless the entry has a
    // run already; true when a run holds the data. A pool without space or
    // a swap file, or a failing swap file, leaves the entry without a run.
    bool Spill(SwapPoolC& pool);
    // Copies size coded bytes from the stream into a new run; false, having
    // taken nothing from the stream, when the pool gives no run. A swap
    // file that fails during the copy raises.
    bool CopyRawFrom(SwapPoolC& pool, InputStreamI& stream, uint32_t size);
    // Writes the run's coded bytes into the sink of an LZSS-encoding stream
    // (after flushing the stream).
    void CopyRawTo(OutputStreamI& stream);
    // Frees the data when resident and unlocked (the cache's count is its
    // caller's).
    void Discard();
    // Deletes the run.
    void DropCopy();

    CacheableI* item;
    int32_t lockCount = 0;
    int32_t refCount = 1;
    // The pool the run came from, null without a run.
    SwapSpaceI* swapSpace = nullptr;
    SwapRunI* swapRun = nullptr;
    bool resident;
    // Toward the least and the most recently used end.
    CacheEntryC* next = nullptr;
    CacheEntryC* previous = nullptr;
    // The run holds bytes copied from an LZSS-coded document stream.
    bool raw = false;
};

class DataCacheC : public ObjectC {
  public:
    // Limit and threshold at their largest, no entries, no pool yet.
    DataCacheC() = default;
    // Drops the cache's reference on the swap pool; the entries' owners
    // release them first.
    ~DataCacheC() override;
    DataCacheC(const DataCacheC&) = delete;
    DataCacheC& operator=(const DataCacheC&) = delete;

    // Sets the resident limit and the spill threshold (bytes), then trims.
    void SetLimits(int32_t limit, int32_t threshold);
    // A new entry at the head for an item (not null) that holds its data;
    // the entry owns the item. Trims. On a failed allocation the item stays
    // the caller's.
    CacheEntryC* NewEntry(CacheableI* item);
    // A new entry for an item whose data the stream holds at its position.
    // When rawSize (the coded bytes of the data, -1 unknown) is at least 1,
    // it would bring the resident bytes above the threshold, and the stream
    // is an LZSS-decoding stream that has delivered nothing since its last
    // DiscardBuffer, the coded bytes are copied into the swap store and the
    // data decoded at the first Lock. Otherwise the item loads its data
    // from the stream (its failure leaves the item the caller's), the cache
    // trims, and above the threshold the new entry is spilled at once. When
    // no swap space is to be had the data stays resident.
    CacheEntryC* NewEntryFromStream(CacheableI* item, InputStreamI& stream, int32_t rawSize);
    void AddRef(CacheEntryC* entry) { ++entry->refCount; }
    // One reference less; at 0 the entry is deleted with its run and its
    // item and the answer is true. Only unlocked entries are released.
    bool Release(CacheEntryC* entry);
    bool ReleaseEntry(CacheEntryC* entry) { return Release(entry); }
    int32_t GetRefCount(const CacheEntryC* entry) const { return entry->refCount; }
    // Moves the entry to the head, counts one lock more and reloads the data
    // when it is swapped out; the item. Never trims.
    CacheableI* Lock(CacheEntryC* entry);
    // One lock less; with dropCopy (the data changed) the run is deleted.
    // True, after trimming, when no lock is left.
    bool Unlock(CacheEntryC* entry, bool dropCopy);
    // Writes the entry's data to the stream: coded bytes straight from the
    // run into an LZSS-encoding stream's sink when the entry is swapped out
    // with a raw copy and the resident bytes are above the threshold, else
    // through the item's SaveData under a lock.
    void SaveEntry(CacheEntryC* entry, OutputStreamI& stream);

    int32_t residentLimit = 0x7FFFFFFF;
    int32_t spillThreshold = 0x7FFFFFFF;
    // The sum of GetDataSize over the resident entries.
    int64_t residentBytes = 0;
    int32_t entryCount = 0;
    // The most and the least recently used entry.
    CacheEntryC* head = nullptr;
    CacheEntryC* tail = nullptr;
    // A counted reference, taken on first need.
    SwapPoolC* swapPool = nullptr;

  private:
    SwapPoolC& Pool();
    void Trim();
    bool SpillEntry(CacheEntryC& entry);
    void LinkAtHead(CacheEntryC* entry);
    void Unlink(CacheEntryC* entry);
};

}  // namespace dsq

#endif
