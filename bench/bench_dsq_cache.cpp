// The movable-data cache: 8 MB of items spilled into the swap store and
// locked back, beside a memcpy of the same bytes (ratio_to_memcpy, see
// ratio.h); and the raw path of an LZSS-coded chunk (its coded bytes copied
// into the swap store, decoded at the first lock) beside decoding the same
// chunk through its chunk stream alone (.../vs-chunk-decode), the document
// a file on disk. Swap files go to a private cache folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/chunkcontainer.h"
#include "core/datacache.h"
#include "core/filepath.h"
#include "core/files.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "core/testsupport/cachefolder.h"
#include "core/testsupport/containerwriter.h"
#include "ratio.h"
#include "render/testsupport/samples.h"

namespace {

using namespace dsq;
using Bytes = std::vector<uint8_t>;

constexpr size_t kItemBytes = 256 * 1024;
constexpr size_t kItems = 32;
constexpr size_t kSpillBytes = kItemBytes * kItems;

// An item whose stored form is its bytes.
class BlockItem : public CacheableI {
  public:
    explicit BlockItem(size_t size) : size_(static_cast<int32_t>(size)) {}
    int32_t GetDataSize() override { return size_; }
    void DiscardData() override { data.reset(); }
    void LoadData(InputStreamI& stream) override {
        data.reset(new uint8_t[static_cast<size_t>(size_)]);
        ReadBytes(stream, data.get(), static_cast<uint32_t>(size_));
    }
    void SaveData(OutputStreamI& stream) override {
        WriteBytes(stream, data.get(), static_cast<uint32_t>(size_));
    }
    std::unique_ptr<uint8_t[]> data;

  private:
    int32_t size_;
};

testsupport::ScopedCacheFolder& cacheFolder() {
    static testsupport::ScopedCacheFolder folder;
    return folder;
}

// Per run: 32 items of 256 KB into a cache that keeps one resident, so
// that each new item spills the one before it, then each locked back in
// turn (read from the swap file; the item it pushes out is discarded, its
// copy kept).
void spillAndLock(benchmark::State& state) {
    (void)cacheFolder();
    const Bytes pattern = testsupport::RandomBytes(kItemBytes, 5);
    DataCacheC cache;
    cache.SetLimits(static_cast<int32_t>(kItemBytes), static_cast<int32_t>(kItemBytes));
    bool ok = true;
    using Items = std::vector<BlockItem*>;
    using Entries = std::vector<CacheEntryC*>;
    bench::timedRatio(
        state, kSpillBytes,
        [&] {
            auto run = std::make_unique<std::pair<Items, Entries>>();
            for (size_t i = 0; i < kItems; ++i) {
                auto* item = new BlockItem(kItemBytes);
                item->data.reset(new uint8_t[kItemBytes]);
                std::memcpy(item->data.get(), pattern.data(), kItemBytes);
                run->first.push_back(item);
            }
            return run;
        },
        [&](std::unique_ptr<std::pair<Items, Entries>>& run) {
            for (BlockItem* item : run->first) run->second.push_back(cache.NewEntry(item));
            for (CacheEntryC* e : run->second) {
                auto* item = static_cast<BlockItem*>(cache.Lock(e));
                ok = ok && std::memcmp(item->data.get() + kItemBytes - 64,
                                       pattern.data() + kItemBytes - 64, 64) == 0;
                cache.Unlock(e, false);
            }
        },
        [&](std::unique_ptr<std::pair<Items, Entries>>& run) {
            for (CacheEntryC* e : run->second) cache.Release(e);
        });
    if (!ok) state.SkipWithError("data differ");
}

// The standard grey page as the one LZSS-coded chunk of a document file,
// read as the viewer reads a document.
struct CodedPage {
    CodedPage() {
        testsupport::ContainerLayout layout;
        layout.coding = 2;
        layout.entrySize = 8;
        layout.chunks.push_back(testsupport::DataChunk(testsupport::GreyPageBytes()));
        const Bytes bytes = testsupport::ContainerBytes(layout);
        name = (std::filesystem::temp_directory_path() / "dsqbenchXXXXXX").string();
        const int fd = mkstemp(name.data());
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (fd >= 0) close(fd);
        file.Open(FilePathC(name), 0, nullptr);
        const uint32_t signature = kDocumentSignature;
        container.Open(&file, &signature, 1);
        rawSize = static_cast<int32_t>(container.GetChunkLength(0));
    }
    ~CodedPage() {
        container.Detach();
        file.Close();
        std::remove(name.c_str());
    }
    std::string name;
    InputFileC file;
    ChunkContainerC container{512};
    int32_t rawSize = 0;
};

CodedPage& codedPage() {
    static CodedPage page;
    return page;
}

// Ours: the item registered from the chunk stream on the raw path (the
// cache's threshold is 0), locked (decoded from the swap copy) and
// released. Theirs: the item reads the chunk through the chunk stream.
void rawPath(benchmark::State& state) {
    (void)cacheFolder();
    CodedPage& page = codedPage();
    const size_t size = testsupport::GreyPageBytes().size();
    DataCacheC cache;
    cache.SetLimits(0x7FFFFFFF, 0);
    bool ok = true;
    bench::timedVersus(
        state, "chunk-decode", size,
        [&] {
            auto* item = new BlockItem(size);
            CacheEntryC* e =
                cache.NewEntryFromStream(item, *page.container.OpenChunkStream(0), page.rawSize);
            ok = ok && e->raw;
            cache.Lock(e);
            ok = ok && item->data[size - 1] == testsupport::GreyPageBytes()[size - 1];
            cache.Unlock(e, false);
            cache.Release(e);
        },
        [&] {
            BlockItem item(size);
            item.LoadData(*page.container.OpenChunkStream(0));
            ok = ok && item.data[size - 1] == testsupport::GreyPageBytes()[size - 1];
        });
    state.counters["coded_bytes"] = page.rawSize;
    if (!ok) state.SkipWithError("data differ");
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/dsq-cache-items", bench::memcpyRatio, kSpillBytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/cache/spill-and-lock-8mb", spillAndLock)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/cache/raw-path/vs-chunk-decode", rawPath)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
