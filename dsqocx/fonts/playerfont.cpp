// PlayerFontC and its ByteBufferC: the PFR bytes of a loaded document font,
// kept in the text engine's movable-data cache.
#include "fonts/playerfont.h"

#include <cstring>
#include <new>

#include "core/memblock.h"
#include "core/streams.h"

namespace dsq {

// Gathers a font's bytes and hands them to a cache that can swap them out. AppendBytes fills the
// buffer and must come before PutInCache, which gives the buffer to the cache. The cache can then
// save, discard and reload the data; used outlives a discard, because LoadData takes the length to
// read from it.
ByteBufferC::~ByteBufferC() {
    FreeBlock(data);
}

int32_t ByteBufferC::GetDataSize() {
    return data ? static_cast<int32_t>(used) : 0;
}

void ByteBufferC::DiscardData() {
    FreeBlock(data);
    data = nullptr;
}

void ByteBufferC::LoadData(InputStreamI& stream) {
    FreeBlock(data);
    data = static_cast<uint8_t*>(AllocZeroedBlock(used));
    capacity = used;
    stream.ReadLarge(data, used);
}

void ByteBufferC::SaveData(OutputStreamI& stream) {
    if (data) stream.WriteLarge(data, used);
}

PlayerFontC::PlayerFontC(const FontDescriptorC& d, const BitSetC& used)
    : descriptor(d), usedCharacters(used) {}

PlayerFontC::~PlayerFontC() {
    if (!cacheEntry) delete bytes;
}

int32_t PlayerFontC::AppendBytes(const void* source, uint32_t n) {
    if (!bytes) bytes = new ByteBufferC;
    ByteBufferC& b = *bytes;
    if (static_cast<uint64_t>(b.used) + n > b.capacity) {
        // Room for the new bytes plus twice the old ones: 100 bytes into an empty buffer give
        // capacity 100, and 50 more give 50 + 200 = 250.
        const uint64_t grown = static_cast<uint64_t>(n) + 2ull * b.used;
        if (grown > 0xFFFFFFFFull) throw std::bad_alloc();
        auto* block = static_cast<uint8_t*>(AllocZeroedBlock(static_cast<uint32_t>(grown)));
        if (b.used) std::memcpy(block, b.data, b.used);
        FreeBlock(b.data);
        b.data = block;
        b.capacity = static_cast<uint32_t>(grown);
    }
    if (n) std::memcpy(b.data + b.used, source, n);
    b.used += n;
    return 1;
}

void PlayerFontC::PutInCache(DataCacheC& cache) {
    if (bytes && !cacheEntry) cacheEntry = cache.NewEntry(bytes);
}

void PlayerFontC::ReleaseFromCache(DataCacheC& cache) {
    if (!cacheEntry) return;
    // Read before the release, since the entry may not outlive it. With other references left,
    // both pointers stay.
    const int32_t count = cache.GetRefCount(cacheEntry);
    cache.ReleaseEntry(cacheEntry);
    if (count == 1) {
        cacheEntry = nullptr;
        bytes = nullptr;
    }
}

int32_t PlayerFontC::WriteBytes(OutputStreamI& stream, DataCacheC& cache) {
    if (cacheEntry) cache.SaveEntry(cacheEntry, stream);
    return 1;
}

}  // namespace dsq
