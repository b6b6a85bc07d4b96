// The movable-data cache and its entries.
#include "core/datacache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/exceptions.h"
#include "core/lzssstream.h"
#include "core/streams.h"
#include "core/swapstore.h"

namespace dsq {

namespace {

// Moves item data between memory and the swap pool so that resident bytes can be held near a
// limit. Entries sit in a doubly linked list with the most recently used at the head; locking
// moves an entry there, and trimming walks from the tail, spilling what is unlocked. An entry's
// data comes back through its item's LoadData when a lock finds it swapped out. The byte total is
// kept by the cache, not by the entries, so each change of residency must be paired with an
// adjustment of that total.
constexpr uint32_t kSpillBuffer = 512;
constexpr uint32_t kReloadBuffer = 512;
constexpr uint32_t kRawDecodeBuffer = 2048;
constexpr uint32_t kRawPiece = 4096;

}  // namespace

// Entries.

CacheEntryC::CacheEntryC(CacheableI* item) : item(item), resident(item != nullptr) {}

CacheEntryC::~CacheEntryC() {
    delete swapRun;
    // Null when a raw copy failed before the item was attached, so the caller's item survives the
    // deletion of such an entry.
    delete item;
}

// Leaves the raw flag as it was; Spill clears it before filling a new run.
void CacheEntryC::DropCopy() {
    delete swapRun;
    swapRun = nullptr;
    swapSpace = nullptr;
}

void CacheEntryC::Discard() {
    if (!resident || lockCount > 0) return;
    item->DiscardData();
    resident = false;
}

bool CacheEntryC::Spill(SwapPoolC& pool) {
    // An existing run still matches the data, because a change is announced through Unlock's
    // dropCopy, which deletes it.
    if (swapRun != nullptr) return true;
    // SaveData writes the item's own form, so Load must not put the LZSS decoder in front of this
    // run.
    raw = false;
    try {
        // Reserves a fifth more than the resident size: 1000 bytes ask for 1200. The 64-bit
        // product cannot overflow, and a negative size asks for 0.
        const int64_t reserve = std::max<int64_t>(int64_t{item->GetDataSize()} * 6 / 5, 0);
        swapRun = pool.Allocate(static_cast<uint64_t>(reserve));
        if (swapRun == nullptr) return false;
        swapSpace = &pool;
        swapRun->Rewind();
        RunOutputStreamC out(swapRun, kSpillBuffer);
        item->SaveData(out);
        out.Flush();
        return true;
    } catch (const CNotSupportedException&) {
    } catch (const CFileException&) {
    } catch (const std::bad_alloc&) {
    }
    DropCopy();
    return false;
}

void CacheEntryC::Load() {
    if (resident) return;
    try {
        swapRun->Rewind();
        if (raw) {
            // The coded run is read unbuffered because the decoder above it is given a buffer of
            // its own.
            RunInputStreamC coded(swapRun, 0);
            LzssDecodingStreamC stream(&coded, kRawDecodeBuffer);
            stream.SetShortReadInvalid(true);
            item->LoadData(stream);
        } else {
            RunInputStreamC stream(swapRun, kReloadBuffer);
            stream.SetShortReadInvalid(true);
            item->LoadData(stream);
        }
    } catch (...) {
        // Drops whatever was rebuilt before the failure. The run is kept and resident stays false,
        // so a later lock can try again.
        item->DiscardData();
        throw;
    }
    resident = true;
}

bool CacheEntryC::CopyRawFrom(SwapPoolC& pool, InputStreamI& stream, uint32_t size) {
    std::vector<uint8_t> scratch(std::min(size, kRawPiece));
    swapRun = pool.Allocate(size);
    if (swapRun == nullptr) return false;
    swapSpace = &pool;
    raw = true;
    swapRun->Rewind();
    RunOutputStreamC out(swapRun, 0);
    // Copies in pieces: 10000 bytes go as 4096, 4096 and 1808. A piece wholly inside the stream's
    // buffer is written straight from there; otherwise Read fills the scratch buffer and may
    // deliver less than asked.
    for (uint32_t left = size; left != 0;) {
        const uint32_t k = std::min(left, kRawPiece);
        uint32_t got = k;
        if (stream.available >= k) {
            out.Write(stream.cursor, k);
            stream.cursor += k;
            stream.available -= k;
        } else {
            got = stream.Read(scratch.data(), k);
            if (got == 0) break;
            out.Write(scratch.data(), got);
        }
        left -= got;
    }
    out.Flush();
    return true;
}

void CacheEntryC::CopyRawTo(OutputStreamI& stream) {
    swapRun->Rewind();
    RunInputStreamC in(swapRun, 0);
    uint64_t left = swapRun->GetLength();
    // Pushes out what the encoder still holds before its sink is written directly; otherwise the
    // raw bytes would land ahead of earlier data.
    stream.Flush();
    OutputStreamI& sink = *stream.GetSink();
    std::vector<uint8_t> scratch(static_cast<size_t>(std::min<uint64_t>(left, kRawPiece)));
    while (left != 0) {
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(left, kRawPiece));
        const uint32_t got = in.Read(scratch.data(), k);
        // The run holds fewer bytes than it says: its file was cut.
        if (got != k) throw CFileException(CFileException::endOfFile, -1);
        if (sink.space >= got) {
            std::memcpy(sink.cursor, scratch.data(), got);
            sink.cursor += got;
            sink.space -= got;
        } else {
            sink.Write(scratch.data(), got);
        }
        left -= got;
    }
    sink.Flush();
}

// The cache.

DataCacheC::~DataCacheC() {
    if (swapPool != nullptr) swapPool->AddRef(-1);
}

SwapPoolC& DataCacheC::Pool() {
    if (swapPool == nullptr) {
        SwapPoolC* pool = SwapPoolC::Current();
        if (pool == nullptr) pool = new SwapPoolC;
        // The cache holds one reference for its whole life, given back in the destructor.
        pool->AddRef(1);
        swapPool = pool;
    }
    return *swapPool;
}

void DataCacheC::LinkAtHead(CacheEntryC* entry) {
    entry->previous = nullptr;
    entry->next = head;
    // In an empty list the new entry becomes the tail as well.
    if (head != nullptr)
        head->previous = entry;
    else
        tail = entry;
    head = entry;
}

void DataCacheC::Unlink(CacheEntryC* entry) {
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else
        head = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    else
        tail = entry->previous;
    entry->next = entry->previous = nullptr;
}

bool DataCacheC::SpillEntry(CacheEntryC& entry) {
    if (entry.swapRun != nullptr) return true;
    try {
        return entry.Spill(Pool());
    } catch (const std::bad_alloc&) {
        // Covers a failure to create the pool itself; Spill handles its own. The entry simply
        // stays resident.
        return false;
    }
}

void DataCacheC::Trim() {
    // A sole entry stays resident however large it is.
    if (residentBytes <= residentLimit || entryCount < 2) return;
    for (CacheEntryC* entry = tail; entry != nullptr; entry = entry->previous) {
        if (!entry->resident || entry->lockCount > 0) continue;
        // Data that cannot be spilled stays resident.
        if (SpillEntry(*entry)) {
            // Stops as soon as the total fits: with a limit of 100 and sizes 60, 30 and 40 from
            // head to tail, spilling the 40 leaves 90 and the walk ends.
            residentBytes -= entry->item->GetDataSize();
            entry->Discard();
        }
        if (residentBytes <= residentLimit) return;
    }
}

void DataCacheC::SetLimits(int32_t limit, int32_t threshold) {
    residentLimit = limit;
    spillThreshold = threshold;
    Trim();
}

CacheEntryC* DataCacheC::NewEntry(CacheableI* item) {
    auto* entry = new CacheEntryC(item);
    LinkAtHead(entry);
    ++entryCount;
    residentBytes += item->GetDataSize();
    // The new entry is already linked, so it can be spilled here too if the older ones did not
    // free enough.
    Trim();
    return entry;
}

CacheEntryC* DataCacheC::NewEntryFromStream(CacheableI* item, InputStreamI& stream,
                                            int32_t rawSize) {
    // With 900 bytes resident and a threshold of 1000, a coded size of 200 takes this path. The
    // test uses the coded size, as the decoded one is not known yet.
    if (rawSize >= 1 && residentBytes + rawSize > spillThreshold && stream.codingKind == 2) {
        auto* coded = dynamic_cast<LzssDecodingStreamC*>(&stream);
        if (coded != nullptr && coded->IsFresh() && coded->GetSource() != nullptr) {
            // Made without an item, it starts as not resident, so the byte total stays untouched
            // until the first lock.
            auto* entry = new CacheEntryC(nullptr);
            LinkAtHead(entry);
            ++entryCount;
            bool copied = false;
            try {
                copied =
                    entry->CopyRawFrom(Pool(), *coded->GetSource(), static_cast<uint32_t>(rawSize));
            } catch (const CNotSupportedException&) {
                // No swap file: nothing was taken from the stream.
            } catch (...) {
                Unlink(entry);
                --entryCount;
                delete entry;
                throw;
            }
            if (copied) {
                // Ownership passes only now, after the copy succeeded; on failure the item remains
                // the caller's.
                entry->item = item;
                return entry;
            }
            // Read the data through the item instead.
            Unlink(entry);
            --entryCount;
            delete entry;
        }
    }
    item->LoadData(stream);
    auto* entry = new CacheEntryC(item);
    LinkAtHead(entry);
    ++entryCount;
    residentBytes += item->GetDataSize();
    Trim();
    // Trim may have spilled this entry already; testing resident keeps its size from being
    // subtracted twice.
    if (residentBytes > spillThreshold && entry->resident && entry->lockCount == 0 &&
        SpillEntry(*entry)) {
        residentBytes -= item->GetDataSize();
        entry->Discard();
    }
    return entry;
}

bool DataCacheC::Release(CacheEntryC* entry) {
    if (--entry->refCount > 0) return false;
    --entryCount;
    if (entry->resident) {
        // Must come before the deletion, since the size is asked of the item.
        residentBytes -= entry->item->GetDataSize();
        entry->Discard();
    }
    Unlink(entry);
    delete entry;
    return true;
}

CacheableI* DataCacheC::Lock(CacheEntryC* entry) {
    if (entry != head) {
        Unlink(entry);
        LinkAtHead(entry);
    }
    ++entry->lockCount;
    if (!entry->resident) {
        try {
            entry->Load();
        } catch (...) {
            // Takes back the lock so the entry can still be trimmed or released; it keeps its new
            // place at the head.
            --entry->lockCount;
            throw;
        }
        residentBytes += entry->item->GetDataSize();
    }
    return entry->item;
}

bool DataCacheC::Unlock(CacheEntryC* entry, bool dropCopy) {
    --entry->lockCount;
    // Done before Trim, which would otherwise take the outdated run for a current copy and discard
    // the changed data.
    if (dropCopy && entry->swapRun != nullptr) entry->DropCopy();
    if (entry->lockCount != 0) return false;
    Trim();
    return true;
}

void DataCacheC::SaveEntry(CacheEntryC* entry, OutputStreamI& stream) {
    // A raw run can go out without being decoded and coded again; resident or plainly spilled data
    // goes through the item.
    if (!entry->resident && residentBytes > spillThreshold && stream.codingKind == 2 &&
        entry->raw) {
        entry->CopyRawTo(stream);
        return;
    }
    Lock(entry);
    try {
        entry->item->SaveData(stream);
    } catch (...) {
        --entry->lockCount;
        throw;
    }
    if (--entry->lockCount == 0) Trim();
}

}  // namespace dsq
