// The movable-data cache: trimming from the least recently used end, the
// spill threshold, the raw path for LZSS-coded chunks and its raw save,
// locks, dropped copies, references, what happens without swap files, a
// random run against a model, and the growth of memory and swap files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "core/chunkcontainer.h"
#include "core/datacache.h"
#include "core/lzssstream.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "core/swapstore.h"
#include "core/testsupport/cachefolder.h"
#include "core/testsupport/containerwriter.h"
#include "core/testsupport/memoryfile.h"
#include "render/raster/encodingstream.h"
#include "render/testsupport/lzssmemory.h"
#include "render/testsupport/samples.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;

// 1228800 is 1200 * 1024 bytes, and the threshold is half of it. The limit bounds what stays
// resident; the threshold decides, when an entry is made from a stream, whether its data goes to
// the swap store at once.
constexpr int32_t kImageLimit = 1228800;
constexpr int32_t kImageThreshold = 614400;

// Kept outside the item because the cache deletes items: the counts can still be read afterwards.
// A log has to outlive the items that point to it.
struct ItemLog {
    int loads = 0;
    int saves = 0;
    int discards = 0;
    int deleted = 0;
};

// An item of fixed size whose stored form is its bytes.
class TestItem : public CacheableI {
  public:
    // An item without data, to be filled by LoadData. Its size must be right from the start, since
    // LoadData reads exactly that many bytes.
    TestItem(int32_t size, ItemLog* log) : size(size), log(log) {}
    TestItem(Bytes bytes, ItemLog* log)
        : size(static_cast<int32_t>(bytes.size())),
          data(std::move(bytes)),
          hasData(true),
          log(log) {}
    ~TestItem() override { ++log->deleted; }
    // Answers the full size while the data is discarded too, so an item's need is known before it
    // is loaded.
    int32_t GetDataSize() override { return size; }
    void DiscardData() override {
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity.
        Bytes().swap(data);
        hasData = false;
        ++log->discards;
    }
    void LoadData(InputStreamI& stream) override {
        data.assign(static_cast<size_t>(size), 0);
        ReadBytes(stream, data.data(), static_cast<uint32_t>(size));
        hasData = true;
        ++log->loads;
    }
    void SaveData(OutputStreamI& stream) override {
        // Writes what data holds, which is nothing after DiscardData, so a save has to come before
        // the discard.
        WriteBytes(stream, data.data(), static_cast<uint32_t>(data.size()));
        ++log->saves;
    }

    // Must stay declared before data. Members are initialised in this order, and size is taken
    // from bytes before the next initialiser moves them away; the other way round it would be 0.
    int32_t size;
    Bytes data;
    bool hasData = false;
    ItemLog* log;
};

// The unchecked cast holds as long as the tests put nothing but TestItem into a cache.
TestItem* itemOf(CacheableI* item) {
    return static_cast<TestItem*>(item);
}

Bytes decode(const MemoryOutputStreamC& out) {
    return testsupport::LzssDecode(out.Data(), out.Size());
}

// Every test has its own cache folder, and leaves neither pool nor swap
// file behind.
class DataCacheTest : public ::testing::Test {
  protected:
    // Runs after the test's local cache has been destroyed, so a pool or file found here points to
    // a run or reference that was not given back.
    void TearDown() override {
        EXPECT_EQ(SwapPoolC::Current(), nullptr);
        EXPECT_TRUE(folder_.TempFiles().empty());
    }
    // The cache takes over the item and deletes it with its entry. The same size and seed give the
    // same bytes again, which is how the tests compute what they expect.
    TestItem* item(size_t size, uint32_t seed = 1) {
        return new TestItem(testsupport::RandomBytes(size, seed), &log_);
    }
    // Sums the sizes of the resident entries.
    static int64_t residentSum(const DataCacheC& cache) {
        int64_t sum = 0;
        for (CacheEntryC* e = cache.head; e != nullptr; e = e->next)
            if (e->resident) sum += e->item->GetDataSize();
        return sum;
    }
    testsupport::ScopedCacheFolder folder_;
    ItemLog log_;
};

TEST_F(DataCacheTest, OneEntryStaysResidentAndTheSecondTrimsFromTheOldEnd) {
    DataCacheC cache;
    cache.SetLimits(6000, 6000);
    CacheEntryC* big = cache.NewEntry(item(50000));
    // 50000 bytes are over the limit of 6000, yet the only entry is not swapped out, so an item
    // larger than the limit can still be used.
    EXPECT_TRUE(big->resident);
    EXPECT_EQ(big->swapRun, nullptr);
    EXPECT_EQ(cache.residentBytes, 50000);
    CacheEntryC* second = cache.NewEntry(item(3000, 2));
    // With 53000 bytes resident, trimming starts at the tail, the least recently used end. big
    // goes, and the 3000 bytes left fit the limit.
    EXPECT_FALSE(big->resident);
    EXPECT_NE(big->swapRun, nullptr);
    EXPECT_TRUE(second->resident);
    EXPECT_EQ(cache.residentBytes, 3000);
    EXPECT_EQ(cache.head, second);
    EXPECT_EQ(cache.tail, big);
    EXPECT_EQ(itemOf(cache.Lock(big))->data, testsupport::RandomBytes(50000, 1));
    cache.Unlock(big, false);
    EXPECT_TRUE(cache.Release(big));
    EXPECT_TRUE(cache.Release(second));
    EXPECT_EQ(log_.deleted, 2);
}

// A document whose table chunks are LZSS-coded with recorded lengths.
struct CodedChunks {
    explicit CodedChunks(const std::vector<Bytes>& chunks) {
        testsupport::ContainerLayout layout;
        layout.coding = 2;
        // Entries of 8 bytes record each chunk's coded length, the number that NewEntryFromStream
        // needs to copy the coded bytes.
        layout.entrySize = 8;
        for (const Bytes& c : chunks) layout.chunks.push_back(testsupport::DataChunk(c));
        file = std::make_unique<testsupport::MemoryFileC>(testsupport::ContainerBytes(layout));
        const uint32_t signature = kDocumentSignature;
        container.Open(file.get(), &signature, 1);
    }
    // The container reads through this file, so the file is declared first and destroyed last.
    std::unique_ptr<testsupport::MemoryFileC> file;
    ChunkContainerC container{512};
};

TEST_F(DataCacheTest, LzssChunkDataAboveTheThresholdIsKeptCodedUntilLocked) {
    const Bytes text = testsupport::SampleText(300000, 8);
    CodedChunks doc({text, text});
    DataCacheC cache;
    cache.SetLimits(kImageLimit, kImageThreshold);
    // 500000 + 200000 bytes already pass the threshold of 614400, so the streamed item below is to
    // spill. The limit plays no part: with 300000 more the total is still under 1228800.
    CacheEntryC* a = cache.NewEntry(item(500000));
    CacheEntryC* b = cache.NewEntry(item(200000, 2));
    const uint32_t rawSize = doc.container.GetChunkLength(0);
    ASSERT_GT(rawSize, 0u);
    ItemLog rawLog;
    auto* raw = new TestItem(static_cast<int32_t>(text.size()), &rawLog);
    // Given the coded length and a stream at the chunk's start, the cache copies the coded bytes
    // into a run and does not ask the item to load. The run therefore has the coded length, not
    // 300000.
    CacheEntryC* e = cache.NewEntryFromStream(raw, *doc.container.OpenChunkStream(0),
                                              static_cast<int32_t>(rawSize));
    EXPECT_EQ(rawLog.loads, 0);
    EXPECT_FALSE(e->resident);
    EXPECT_TRUE(e->raw);
    EXPECT_EQ(e->item, raw);
    EXPECT_EQ(e->swapRun->GetLength(), rawSize);
    EXPECT_EQ(cache.residentBytes, 700000);
    EXPECT_EQ(cache.head, e);

    // Saved into an LZSS-coded stream while swapped out: the coded bytes,
    // unchanged.
    MemoryOutputStreamC sink;
    {
        EncodingOutputStreamC out(&sink, 512);
        cache.SaveEntry(e, out);
        // Sends the encoder's buffered bytes on to the sink, which would otherwise lack its last
        // part in the comparison.
        out.Flush();
    }
    const Bytes& stored = doc.file->Bytes();
    // Directory offsets count from the file's start, so the coded chunk can be cut straight out of
    // the document's bytes.
    const uint32_t at = doc.container.chunkOffsets[0];
    EXPECT_EQ(Bytes(sink.Data(), sink.Data() + sink.Size()),
              Bytes(stored.begin() + at, stored.begin() + at + rawSize));
    EXPECT_EQ(rawLog.loads, 0);

    // Locking decodes the run into the item. 700000 + 300000 bytes are then resident, which is
    // below the limit, so a and b stay in memory.
    EXPECT_EQ(itemOf(cache.Lock(e))->data, text);
    EXPECT_EQ(rawLog.loads, 1);
    EXPECT_EQ(cache.residentBytes, 1000000);
    cache.Unlock(e, false);

    // A stream that has delivered a byte (and had it given back) no longer
    // stands at the coded data's start: the item reads itself.
    InputStreamI* stream = doc.container.OpenChunkStream(1);
    stream->PutBack(ReadU8(*stream));
    ItemLog readLog;
    // Both chunks hold the same text, so the length of chunk 0 is passed for chunk 1.
    CacheEntryC* read =
        cache.NewEntryFromStream(new TestItem(static_cast<int32_t>(text.size()), &readLog), *stream,
                                 static_cast<int32_t>(rawSize));
    EXPECT_EQ(readLog.loads, 1);
    EXPECT_FALSE(read->raw);
    EXPECT_EQ(itemOf(cache.Lock(read))->data, text);
    cache.Unlock(read, false);
    for (CacheEntryC* x : {a, b, e, read}) EXPECT_TRUE(cache.Release(x));
}

TEST_F(DataCacheTest, ReadDataAboveTheThresholdGoesStraightToTheSwapStore) {
    DataCacheC cache;
    cache.SetLimits(kImageLimit, kImageThreshold);
    // 400000 + 300000 = 700000 passes the threshold of 614400 but not the limit of 1228800, so the
    // streamed item goes out while this older one stays.
    CacheEntryC* older = cache.NewEntry(item(400000));
    std::vector<CacheEntryC*> read;
    for (uint32_t seed : {2u, 3u}) {
        const Bytes bytes = testsupport::RandomBytes(300000, seed);
        MemoryInputStreamC stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // A raw length of -1 offers no coded bytes to copy. The stream and its bytes end with this
        // pass of the loop, so the data must be in the swap store when the call returns.
        read.push_back(cache.NewEntryFromStream(new TestItem(300000, &log_), stream, -1));
        EXPECT_FALSE(read.back()->resident);
        EXPECT_NE(read.back()->swapRun, nullptr);
        EXPECT_TRUE(older->resident);
        EXPECT_EQ(cache.residentBytes, 400000);
    }
    // Past the limit the oldest resident entry goes.
    CacheEntryC* large = cache.NewEntry(item(900000, 4));
    EXPECT_FALSE(older->resident);
    EXPECT_TRUE(large->resident);
    EXPECT_EQ(cache.residentBytes, 900000);
    EXPECT_EQ(itemOf(cache.Lock(read[1]))->data, testsupport::RandomBytes(300000, 3));
    cache.Unlock(read[1], false);
    for (CacheEntryC* e : {older, read[0], read[1], large}) cache.Release(e);
}

TEST_F(DataCacheTest, LocksKeepDataResidentUntilTheLastUnlock) {
    DataCacheC cache;
    // With the threshold at the largest 32-bit value only the limit matters, and 1000 bytes leave
    // room for one of the two items of 800.
    cache.SetLimits(1000, 0x7FFFFFFF);
    CacheEntryC* a = cache.NewEntry(item(800));
    CacheEntryC* b = cache.NewEntry(item(800, 2));
    ASSERT_FALSE(a->resident);
    // Locks are counted. The first one loads the data, and 1600 bytes then stay resident over the
    // limit, because trimming waits for the last unlock.
    cache.Lock(a);
    cache.Lock(a);
    EXPECT_EQ(cache.residentBytes, 1600);
    EXPECT_FALSE(cache.Unlock(a, false));
    EXPECT_EQ(cache.residentBytes, 1600);
    // The last unlock answers true and trims. a was used more recently, so b is the one to go.
    EXPECT_TRUE(cache.Unlock(a, false));
    EXPECT_EQ(cache.residentBytes, 800);
    EXPECT_TRUE(a->resident);
    EXPECT_FALSE(b->resident);
    // A's copy was kept: discarding it again writes nothing.
    const int saves = log_.saves;
    // b was saved when the unlock above pushed it out, before saves was taken, so this round needs
    // no write for either item.
    cache.Lock(b);
    cache.Unlock(b, false);
    EXPECT_FALSE(a->resident);
    EXPECT_EQ(log_.saves, saves);
    cache.Release(a);
    cache.Release(b);
}

TEST_F(DataCacheTest, DroppingTheCopy) {
    DataCacheC cache;
    CacheEntryC* alone = cache.NewEntry(item(100));
    cache.Lock(alone);
    // The true asks for the swap copy to be dropped. There is none yet, so the data stays
    // resident, and no pool comes into being for it.
    EXPECT_TRUE(cache.Unlock(alone, true));
    EXPECT_EQ(alone->lockCount, 0);
    EXPECT_TRUE(alone->resident);
    EXPECT_EQ(alone->swapRun, nullptr);
    EXPECT_EQ(cache.residentBytes, 100);
    EXPECT_EQ(SwapPoolC::Current(), nullptr);

    cache.SetLimits(150, 0x7FFFFFFF);
    // 200 bytes against a limit of 150 push alone out, which gives it a run.
    CacheEntryC* other = cache.NewEntry(item(100, 2));
    ASSERT_NE(alone->swapRun, nullptr);
    TestItem* changed = itemOf(cache.Lock(alone));
    // A changed item has to be unlocked with true. If the old copy were kept, the next trim would
    // discard the data without saving it, and the change would be lost on the next load.
    changed->data[0] ^= 0xFF;
    cache.Unlock(alone, true);
    // alone was used last, so the trim at this unlock takes other instead; alone stays resident
    // without a copy.
    EXPECT_EQ(alone->swapRun, nullptr);
    // Spilled again, the changed data is written anew.
    const int saves = log_.saves;
    cache.Lock(other);
    cache.Unlock(other, false);
    EXPECT_FALSE(alone->resident);
    EXPECT_NE(alone->swapRun, nullptr);
    EXPECT_EQ(log_.saves, saves + 1);
    // Seed 1 is the default of item(), with which alone was made.
    Bytes want = testsupport::RandomBytes(100, 1);
    want[0] ^= 0xFF;
    EXPECT_EQ(itemOf(cache.Lock(alone))->data, want);
    cache.Unlock(alone, false);
    cache.Release(alone);
    cache.Release(other);
}

TEST_F(DataCacheTest, ReferencesAndLimits) {
    DataCacheC cache;
    CacheEntryC* a = cache.NewEntry(item(1000));
    CacheEntryC* b = cache.NewEntry(item(1000, 2));
    // An entry starts with one reference, so it now takes two releases to delete it; the first
    // only lowers the count.
    cache.AddRef(a);
    EXPECT_EQ(cache.GetRefCount(a), 2);
    EXPECT_FALSE(cache.Release(a));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(cache.entryCount, 2);
    EXPECT_EQ(log_.deleted, 0);
    // A lowered limit trims at once, without waiting for a lock or a new entry: 2000 bytes are
    // over 1500, and a is the older one.
    cache.SetLimits(1500, 1500);
    EXPECT_FALSE(a->resident);
    EXPECT_EQ(cache.residentBytes, 1000);
    // a is swapped out, and its 1000 bytes were taken off residentBytes then. Releasing it must
    // not take them off again, or the total would not end at 0 after b.
    EXPECT_TRUE(cache.ReleaseEntry(a));
    EXPECT_EQ(cache.entryCount, 1);
    EXPECT_EQ(log_.deleted, 1);
    EXPECT_TRUE(cache.Release(b));
    EXPECT_EQ(cache.residentBytes, 0);
    EXPECT_EQ(cache.head, nullptr);
}

TEST_F(DataCacheTest, WithoutSwapFilesEverythingStaysResident) {
    // No swap file can be made from here on, so trimming has nowhere to put data: both small items
    // stay, 1600 bytes against a limit of 1000.
    folder_.Break();
    const Bytes text = testsupport::SampleText(50000, 3);
    CodedChunks doc({text});
    DataCacheC cache;
    cache.SetLimits(1000, 1000);
    CacheEntryC* a = cache.NewEntry(item(800));
    CacheEntryC* b = cache.NewEntry(item(800, 2));
    EXPECT_TRUE(a->resident);
    EXPECT_EQ(a->swapRun, nullptr);
    EXPECT_EQ(cache.residentBytes, 1600);
    // The raw copy fails: the item reads itself from the chunk stream.
    auto* raw = new TestItem(static_cast<int32_t>(text.size()), &log_);
    // The text of 50000 bytes is over the threshold, so the raw copy is tried first. That the item
    // still gets the full text shows that the failed try left the stream fit to be read from the
    // chunk's start.
    CacheEntryC* c =
        cache.NewEntryFromStream(raw, *doc.container.OpenChunkStream(0),
                                 static_cast<int32_t>(doc.container.GetChunkLength(0)));
    EXPECT_TRUE(c->resident);
    EXPECT_EQ(c->item, raw);
    EXPECT_EQ(c->swapRun, nullptr);
    EXPECT_EQ(raw->data, text);
    EXPECT_EQ(cache.entryCount, 3);
    EXPECT_EQ(cache.residentBytes, 1600 + 50000);
    EXPECT_EQ(itemOf(cache.Lock(a))->data, testsupport::RandomBytes(800, 1));
    EXPECT_TRUE(cache.Unlock(a, false));
    for (CacheEntryC* e : {a, b, c}) EXPECT_TRUE(cache.Release(e));
    EXPECT_EQ(log_.deleted, 3);
}

// Whether swap files exist exactly while runs do, all in the cache folder.
void expectSwapFilesFollowRuns(const DataCacheC& cache,
                               const testsupport::ScopedCacheFolder& folder) {
    int runs = 0;
    for (CacheEntryC* e = cache.head; e != nullptr; e = e->next) runs += e->swapRun != nullptr;
    const auto files = folder.TempFiles();
    // Files and runs have to come and go together, since a store is deleted with its last run.
    EXPECT_EQ(runs == 0, files.empty());
    if (SwapPoolC* pool = SwapPoolC::Current()) {
        // Each store owns one file, so a surplus file would be one whose store is gone. The search
        // below needs TempFiles in ascending order.
        EXPECT_EQ(files.size(), pool->stores.size());
        for (SwapStoreC* store : pool->stores)
            EXPECT_TRUE(std::binary_search(files.begin(), files.end(), store->path.GetText()));
    }
}

TEST_F(DataCacheTest, RandomUseKeepsEveryItemsBytes) {
    // The fixed seed makes each run of the test take the same steps, so a failing step can be
    // reached again.
    std::mt19937 rng(93);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    constexpr int kItems = 50;
    std::vector<Bytes> want(kItems);
    for (int i = 0; i < kItems; ++i) {
        // Sizes run from 1 to 307200. 0 must not occur, because the change step picks a position
        // by a remainder modulo the data's size.
        const size_t size = 1 + below(300 * 1024);
        want[i] = i % 3 == 0 ? testsupport::RandomBytes(size, i) : testsupport::SampleText(size, i);
    }
    std::vector<Bytes> chunks;
    // The odd items go into the document in order, so item i is chunk i / 2: item 1 is chunk 0 and
    // item 49 is chunk 24.
    for (int i = 1; i < kItems; i += 2) chunks.push_back(want[i]);
    CodedChunks doc(chunks);

    auto cache = std::make_unique<DataCacheC>();
    // The threshold is far below the limit, so most of the 25 streamed items should arrive above
    // it and be kept raw; the check after the loop wants at least 20.
    cache->SetLimits(700000, 100000);
    std::vector<CacheEntryC*> entries(kItems);
    // The test's own record of the locks it holds and the references it owns, starting with the
    // one that a new entry has.
    std::vector<int> locks(kItems, 0), refs(kItems, 1);
    int rawCount = 0;
    for (int i = 0; i < kItems; ++i) {
        if (i % 2 == 0) {
            entries[i] = cache->NewEntry(new TestItem(want[i], &log_));
        } else {
            const int32_t chunk = i / 2;
            entries[i] = cache->NewEntryFromStream(
                new TestItem(static_cast<int32_t>(want[i].size()), &log_),
                *doc.container.OpenChunkStream(chunk),
                static_cast<int32_t>(doc.container.GetChunkLength(chunk)));
            rawCount += entries[i]->raw;
        }
        // The bound leaves room for one item of the greatest size on top of the limit, 1007200
        // bytes.
        EXPECT_LE(cache->residentBytes, 700000 + 300 * 1024);
    }
    EXPECT_GE(rawCount, 20);

    // Released entries are null in entries and drop out here, so no step touches one that the
    // cache has deleted.
    auto live = [&] {
        std::vector<int> out;
        for (int i = 0; i < kItems; ++i)
            if (entries[i] != nullptr) out.push_back(i);
        return out;
    };
    for (int step = 0; step < 600 && !live().empty(); ++step) {
        const std::vector<int> alive = live();
        const int i = alive[below(static_cast<uint32_t>(alive.size()))];
        CacheEntryC* e = entries[i];
        switch (below(10)) {
            case 0:
            case 1:
            case 2:
            case 7:  // lock, and sometimes keep it locked a while
                EXPECT_EQ(itemOf(cache->Lock(e))->data, want[i]) << "step " << step;
                // A lock may be held over later steps, up to two for an item, so trimming has to
                // work around locked entries.
                if (locks[i] < 2 && below(3) == 0)
                    ++locks[i];
                else
                    cache->Unlock(e, false);
                break;
            case 3:
            case 4: {  // change
                TestItem* it = itemOf(cache->Lock(e));
                for (int k = 0; k < 5; ++k) {
                    const size_t at = below(static_cast<uint32_t>(it->data.size()));
                    // want follows the change, and the unlock with true makes the swap copy go,
                    // also when the test still holds another lock on the entry.
                    it->data[at] = want[i][at] = static_cast<uint8_t>(rng());
                }
                cache->Unlock(e, true);
                break;
            }
            case 5:
                if (locks[i] > 0) {
                    --locks[i];
                    cache->Unlock(e, false);
                }
                break;
            case 6: {  // save
                MemoryOutputStreamC sink;
                EncodingOutputStreamC out(&sink, 512);
                // The entry can be resident, swapped out or still raw at this point; the saved
                // bytes must decode to the same data in each state.
                cache->SaveEntry(e, out);
                out.Flush();
                EXPECT_EQ(decode(sink), want[i]) << "step " << step;
                break;
            }
            case 8:
                cache->AddRef(e);
                ++refs[i];
                break;
            case 9:
                // Released only while the test holds no lock on it, since the last release deletes
                // the entry and a later unlock would use it.
                if (locks[i] == 0) {
                    const bool gone = cache->Release(e);
                    EXPECT_EQ(gone, --refs[i] == 0);
                    if (gone) entries[i] = nullptr;
                }
                break;
        }
        EXPECT_EQ(cache->residentBytes, residentSum(*cache));
        expectSwapFilesFollowRuns(*cache, folder_);
    }
    // Locks go before references, because the last release deletes the entry. live() is called
    // once, before the loop, so the pointers left in entries are not looked at again.
    for (int i : live()) {
        while (locks[i]-- > 0) cache->Unlock(entries[i], false);
        while (refs[i]-- > 0) cache->Release(entries[i]);
    }
    EXPECT_EQ(cache->entryCount, 0);
    EXPECT_EQ(log_.deleted, kItems);
    cache.reset();
}

// Blocks that the runs of the entries hold.
int32_t blocksHeld(const DataCacheC& cache) {
    int32_t held = 0;
    for (CacheEntryC* e = cache.head; e != nullptr; e = e->next) {
        if (e->swapRun == nullptr) continue;
        // The cast relies on the cache's runs being SwapRunC, whose extents list the block ranges.
        // Ranges with counts 3 and 2 add 5 blocks.
        const auto& extents = static_cast<SwapRunC*>(e->swapRun)->extents;
        for (auto* n = extents.Head(); n != nullptr; n = n->next) held += n->count;
    }
    return held;
}

TEST_F(DataCacheTest, MemoryAndSwapFilesGrowOnlyAsNeeded) {
    constexpr int32_t kSize = 100 * 1024;
    // 10 items make 1024000 bytes, under the limit, so none has to be swapped out; 100 and 1000
    // items exceed it and need a swap file.
    for (int count : {10, 100, 1000}) {
        SCOPED_TRACE(count);
        auto cache = std::make_unique<DataCacheC>();
        cache->SetLimits(kImageLimit, kImageThreshold);
        std::vector<CacheEntryC*> entries;
        int32_t peak = 0;
        auto check = [&] {
            // A locked item may come on top of the limit, so up to 1228800 + 102400 = 1331200
            // bytes are allowed.
            EXPECT_LE(cache->residentBytes, kImageLimit + kSize);
            peak = std::max(peak, blocksHeld(*cache));
            if (SwapPoolC* pool = SwapPoolC::Current()) {
                ASSERT_EQ(pool->stores.size(), 1u);
                const SwapStoreC& store = *pool->stores[0];
                // blocksInUse counts the blocks ever handed out. Equal to the most blocks held at
                // one time, it shows that freed ranges are used again before the file grows.
                EXPECT_EQ(store.blocksInUse, peak);
                EXPECT_LE(std::filesystem::file_size(store.path.GetText()),
                          static_cast<uintmax_t>(peak) * 1024);
            }
        };
        for (int i = 0; i < count; ++i) {
            // An item is filled with its index cut to one byte, so item 300 holds 44; the
            // comparisons below cut i in the same way.
            entries.push_back(
                cache->NewEntry(new TestItem(Bytes(kSize, static_cast<uint8_t>(i)), &log_)));
            // The first check sees the cache while the newest item is locked, the second after the
            // unlock has trimmed.
            cache->Lock(entries.back());
            check();
            cache->Unlock(entries.back(), false);
            check();
        }
        for (int i = 0; i < count; ++i) {
            TestItem* it = itemOf(cache->Lock(entries[i]));
            EXPECT_EQ(it->data.front(), static_cast<uint8_t>(i));
            EXPECT_EQ(it->data.back(), static_cast<uint8_t>(i));
            check();
            cache->Unlock(entries[i], false);
            check();
        }
        for (CacheEntryC* e : entries) cache->Release(e);
        EXPECT_EQ(cache->residentBytes, 0);
        // The swap file has to go with its last run while the cache still lives. The pool is
        // looked at after the cache has been destroyed.
        EXPECT_TRUE(folder_.TempFiles().empty());
        cache.reset();
        EXPECT_EQ(SwapPoolC::Current(), nullptr);
    }
}

}  // namespace
}  // namespace dsq
