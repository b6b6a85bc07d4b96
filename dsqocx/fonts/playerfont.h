// A font a document carries, loaded into the font player: the descriptor
// and used-character set it was loaded for, the player's handles, and a copy
// of the PFR bytes the player read, kept in the text engine's movable-data
// cache.
#ifndef DSQ_FONTS_PLAYERFONT_H
#define DSQ_FONTS_PLAYERFONT_H

#include <win/memory.h>

#include <cstdint>

#include "core/bitset.h"
#include "core/datacache.h"
#include "fonts/fontdescriptor.h"

namespace dsq {

// A growable byte buffer whose data the cache can swap out.
class ByteBufferC : public CacheableI {
  public:
    ByteBufferC() = default;
    ~ByteBufferC() override;
    ByteBufferC(const ByteBufferC&) = delete;
    ByteBufferC& operator=(const ByteBufferC&) = delete;

    int32_t GetDataSize() override;
    void DiscardData() override;
    void LoadData(InputStreamI& stream) override;
    void SaveData(OutputStreamI& stream) override;

    uint32_t used = 0;
    uint32_t capacity = 0;
    uint8_t* data = nullptr;  // an AllocZeroedBlock block, null while swapped out
};

class PlayerFontC {
  public:
    PlayerFontC(const FontDescriptorC& descriptor, const BitSetC& used);
    // Deletes the byte buffer when it never went to the cache.
    ~PlayerFontC();
    PlayerFontC(const PlayerFontC&) = delete;
    PlayerFontC& operator=(const PlayerFontC&) = delete;

    // Appends n bytes (the capacity grows to n + 2 x used when short); 1.
    int32_t AppendBytes(const void* bytes, uint32_t n);
    // Hands the bytes, when there are any, to the cache.
    void PutInCache(DataCacheC& cache);
    // Gives the cache entry back; forgets entry and bytes when it was the
    // last reference.
    void ReleaseFromCache(DataCacheC& cache);
    // Writes the bytes through the cache (nothing without an entry); 1.
    int32_t WriteBytes(OutputStreamI& stream, DataCacheC& cache);

    uint32_t reserved1 = 0;
    FontDescriptorC descriptor;
    uint32_t reserved2 = 0;
    win::HGLOBAL resource{};
    win::HGLOBAL realizedFont{};
    BitSetC usedCharacters;
    CacheEntryC* cacheEntry = nullptr;
    ByteBufferC* bytes = nullptr;
};

}  // namespace dsq

#endif
