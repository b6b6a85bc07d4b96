// The swap store: free-range lists, block allocation, runs over their
// extents, the promise of a store, the life of swap files, and the pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/exceptions.h"
#include "core/swapstore.h"
#include "core/testsupport/cachefolder.h"
#include "render/testsupport/samples.h"

namespace dsq {
namespace {

using Bytes = std::vector<uint8_t>;
using Ranges = std::vector<std::pair<int32_t, int32_t>>;

// Keeps the order of the nodes, so a comparison with the result checks the sorting of the list as
// well as its contents.
Ranges rangesOf(const FreeRangeListC& list) {
    Ranges out;
    for (auto* node = list.Head(); node != nullptr; node = FreeRangeListC::Next(node))
        out.emplace_back(FreeRangeListC::Start(node), FreeRangeListC::Count(node));
    return out;
}

struct RangeOp {
    char kind;  // 'i' Insert, 'r' Remove, 'a' Append
    int32_t first, count;
};

// Each case starts with an empty list and compares the ranges left at the end. A pair is first
// block and count: [10, 4] ends before 14 and [14, 6] ends before 20, so together with [20, 5]
// they become [10, 15]. Removing 13 to 16 from 10 to 19 leaves 10 to 12 and 17 to 19.
TEST(FreeRangeList, Operations) {
    struct Case {
        const char* name;
        std::vector<RangeOp> ops;
        Ranges want;
    };
    const std::vector<Case> cases = {
        {"[10, 4], [20, 5], then [14, 6] merge into one range",
         {{'i', 10, 4}, {'i', 20, 5}, {'i', 14, 6}},
         {{10, 15}}},
        {"a range right before a node extends it", {{'i', 10, 5}, {'i', 7, 3}}, {{7, 8}}},
        {"ranges keep block order",
         {{'i', 20, 2}, {'i', 5, 1}, {'i', 10, 1}},
         {{5, 1}, {10, 1}, {20, 2}}},
        {"the front of a range", {{'i', 10, 8}, {'r', 10, 3}}, {{13, 5}}},
        {"a whole range", {{'i', 10, 3}, {'i', 20, 3}, {'r', 10, 3}}, {{20, 3}}},
        {"the middle of a range splits it", {{'i', 10, 10}, {'r', 13, 4}}, {{10, 3}, {17, 3}}},
        {"the end of a range", {{'i', 10, 10}, {'r', 15, 5}}, {{10, 5}}},
        {"a range in no node changes nothing", {{'i', 10, 2}, {'r', 30, 1}}, {{10, 2}}},
        {"appending extends the tail it follows",
         {{'a', 0, 3}, {'a', 3, 2}, {'a', 9, 1}},
         {{0, 5}, {9, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeRangeListC list;
        for (const RangeOp& op : c.ops) {
            if (op.kind == 'i') list.Insert(op.first, op.count);
            if (op.kind == 'r') list.Remove(op.first, op.count);
            if (op.kind == 'a') list.Append(op.first, op.count);
        }
        EXPECT_EQ(rangesOf(list), c.want);
    }
}

// A store whose drive reports the free space the test sets, counting the
// questions.
class CountingStore : public SwapStoreC {
  public:
    using SwapStoreC::SwapStoreC;
    // The override is const, which is why the counter has to be mutable.
    int32_t DriveFreeSpace() const override {
        ++asked;
        return free;
    }
    // The largest int32_t, so that the drive refuses nothing until a test lowers it.
    int32_t free = 0x7FFFFFFF;
    mutable int asked = 0;
};

class SwapStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { pool_ = new SwapPoolC; }
    // The pool goes first, because stores that still have no run take their files with them. Only
    // then can the folder be expected to be empty. Runs held by a test body are already gone at
    // this point.
    void TearDown() override {
        delete pool_;
        EXPECT_TRUE(folder_.TempFiles().empty());
    }
    // Makes a store with blocks of 1024 bytes and enters it in the pool's list. The pointer is
    // borrowed: the store disappears with its last run or with the pool. The name is checked with
    // EXPECT because ASSERT needs a function that returns void.
    CountingStore* newStore() {
        FilePathC name;
        EXPECT_TRUE(name.MakeTempName(0));
        auto* store = new CountingStore(name, *pool_, 1024);
        pool_->stores.push_back(store);
        return store;
    }
    testsupport::ScopedCacheFolder folder_;
    SwapPoolC* pool_ = nullptr;
};

// Sizes are rounded up to whole blocks, so 5 * 1024 - 7 and 4 * 1024 + 1 both need 5. The range
// handed out may be shorter than the need, as with the 3 blocks of the first case, so a caller has
// to ask again for the rest.
TEST_F(SwapStoreTest, AllocateBlocksTakesSmallRangesWholeAndCarvesTheLongest) {
    struct Case {
        const char* name;
        Ranges free;
        uint64_t bytes;
        std::pair<int32_t, int32_t> taken;
        Ranges left;
    };
    const std::vector<Case> cases = {
        {"3, 8 and 8 blocks, 5 needed: the 3",
         {{0, 3}, {10, 8}, {30, 8}},
         5 * 1024,
         {0, 3},
         {{10, 8}, {30, 8}}},
        {"8 and 6 blocks, 5 needed: the front of the 8",
         {{0, 8}, {20, 6}},
         5 * 1024 - 7,
         {0, 5},
         {{5, 3}, {20, 6}}},
        {"6 and 8 blocks, 5 needed: the front of the 8",
         {{0, 6}, {20, 8}},
         4 * 1024 + 1,
         {20, 5},
         {{0, 6}, {25, 3}}},
        {"no free range: the file grows", {}, 1, {40, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingStore* store = newStore();
        // Pretends that the file is 40 blocks long; the free ranges of the cases lie inside it,
        // and a store that has to grow hands out block 40.
        store->blocksInUse = 40;
        for (auto [first, count] : c.free) {
            store->freeList.Insert(first, count);
            // Insert works on the list alone, so the store's count of free blocks must be kept in
            // step by hand.
            store->freeBlocks += count;
        }
        int32_t first = -1, count = -1;
        store->AllocateBlocks(c.bytes, first, count);
        EXPECT_EQ(std::make_pair(first, count), c.taken);
        EXPECT_EQ(rangesOf(store->freeList), c.left);
        // blocksInUse is the length of the file in blocks, free ones included. Reusing a free
        // range leaves it at 40; growing by one block makes it 41.
        EXPECT_EQ(store->blocksInUse, c.free.empty() ? 41 : 40);
        delete store;
    }
}

TEST_F(SwapStoreTest, RunsReuseTheirBlocksAndReadUpToTheirLength) {
    CountingStore* store = newStore();
    std::unique_ptr<SwapRunI> run(store->Allocate(2500));
    ASSERT_NE(run, nullptr);
    const Bytes data = testsupport::RandomBytes(2500, 7);
    EXPECT_TRUE(run->Write(data.data(), 2500));
    auto& runC = static_cast<SwapRunC&>(*run);
    // 2500 bytes take three blocks of 1024, of which the last is partly used.
    EXPECT_EQ(rangesOf(runC.extents), (Ranges{{0, 3}}));
    EXPECT_EQ(run->GetLength(), 2500u);
    run->Rewind();
    // Writing after Rewind starts the run anew: the length falls to 1000 instead of staying at
    // 2500, while all three blocks remain with the run.
    EXPECT_TRUE(run->Write(data.data() + 100, 1000));
    EXPECT_EQ(run->GetLength(), 1000u);
    EXPECT_EQ(rangesOf(runC.extents), (Ranges{{0, 3}}));
    EXPECT_EQ(store->blocksInUse, 3);
    run->Rewind();
    Bytes back(5000);
    // The read ends at the length of the run, not at the end of its blocks, so none of the older
    // bytes behind it come back.
    EXPECT_EQ(run->Read(back.data(), 5000), 1000u);
    back.resize(1000);
    EXPECT_EQ(back, Bytes(data.begin() + 100, data.begin() + 1100));
    EXPECT_EQ(run->Read(back.data(), 10), 0u);
}

TEST_F(SwapStoreTest, InterleavedRunsReadBackThroughTheirExtents) {
    CountingStore* store = newStore();
    std::unique_ptr<SwapRunI> a(store->Allocate(0)), b(store->Allocate(0));
    const Bytes x = testsupport::RandomBytes(6000, 1), y = testsupport::RandomBytes(3000, 2);
    RunOutputStreamC outA(a.get(), 512), outB(b.get(), 0);
    outA.Write(x.data(), 1500);
    // Without this flush 476 of the 1500 bytes would still sit in the 512-byte buffer when b takes
    // its blocks, and the extents would differ. With it, a holds blocks 0 and 1, and b gets 2 to
    // 4.
    outA.Flush();
    outB.Write(y.data(), 3000);
    // Block 1 still has room for 548 bytes. The other 3952 need four blocks, which follow those of
    // b as 5 to 8.
    outA.Write(x.data() + 1500, 4500);
    outA.Flush();
    EXPECT_EQ(rangesOf(static_cast<SwapRunC&>(*a).extents), (Ranges{{0, 2}, {5, 4}}));
    for (auto [run, want] : {std::pair{a.get(), &x}, std::pair{b.get(), &y}}) {
        run->Rewind();
        RunInputStreamC in(run, 512);
        // Ten bytes more than were written, so that the read has to stop by itself at the end of
        // the run.
        Bytes back(want->size() + 10);
        back.resize(in.Read(back.data(), static_cast<uint32_t>(back.size())));
        EXPECT_EQ(back, *want);
    }
    // Freed blocks merge and are used again before the file grows.
    a.reset();
    EXPECT_EQ(rangesOf(store->freeList), (Ranges{{0, 2}, {5, 4}}));
    EXPECT_EQ(store->freeBlocks, 6);
    std::unique_ptr<SwapRunI> c(store->Allocate(6 * 1024));
    // 6000 bytes need six blocks, exactly the two and the four that a gave back, so the file stays
    // at nine.
    c->Write(x.data(), 6000);
    EXPECT_EQ(store->blocksInUse, 9);
    EXPECT_EQ(store->freeBlocks, 0);
}

TEST_F(SwapStoreTest, TheStoresPromise) {
    CountingStore* store = newStore();
    // Keeps the store alive. Without this run, resetting the other one would remove the last run
    // and the store with it.
    std::unique_ptr<SwapRunI> keep(store->Allocate(0));
    std::unique_ptr<SwapRunI> gone(store->Allocate(5000));
    ASSERT_EQ(store->asked, 1);
    // Only 4096 of the 5000 promised bytes are written, so four blocks come free afterwards, not
    // five.
    gone->Write(testsupport::RandomBytes(4096, 3).data(), 4096);
    gone.reset();
    ASSERT_EQ(store->freeBlocks, 4);
    store->asked = 0;
    store->free = 0;
    // Covered by the free blocks: the drive is not asked.
    std::unique_ptr<SwapRunI> covered(store->Allocate(4096));
    EXPECT_NE(covered, nullptr);
    EXPECT_EQ(store->asked, 0);
    // The file would grow: too little free on the drive, or not enough.
    EXPECT_EQ(store->Allocate(4097), nullptr);
    EXPECT_EQ(store->asked, 1);
    // The four free blocks count on top of the drive's space although the covered run, still
    // unwritten, was promised the same four. A promise is checked when it is made but sets nothing
    // aside.
    store->free = 3000000;
    // 3,000,000 bytes are 2,929 whole blocks.
    EXPECT_NE(std::unique_ptr<SwapRunI>(store->Allocate(4096 + 2929 * 1024)), nullptr);
    EXPECT_EQ(store->Allocate(4096 + 2929 * 1024 + 1), nullptr);
}

TEST_F(SwapStoreTest, TheLastRunOfAStoreDeletesItsFile) {
    CountingStore* store = newStore();
    // A copy of the name, since the store and its path no longer exist when the file is looked for
    // at the end.
    const std::string name = store->path.GetText();
    ASSERT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(std::filesystem::path(name).parent_path(), folder_.TempFolder());
    // Raw pointers, because the order in which the two runs are deleted is what matters here.
    SwapRunI* first = store->Allocate(100);
    SwapRunI* second = store->Allocate(100);
    second->Write("x", 1);
    delete second;
    EXPECT_TRUE(std::filesystem::exists(name));
    delete first;  // holds no block, and is the last run
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_TRUE(pool_->stores.empty());
}

TEST_F(SwapStoreTest, ThePoolMakesSwapFilesInTheCacheFolderOnly) {
    EXPECT_EQ(SwapPoolC::Current(), pool_);
    std::unique_ptr<SwapRunI> a(pool_->Allocate(100000));
    ASSERT_NE(a, nullptr);
    // The second run goes into the store made for the first, so there is still one swap file. It
    // stays until both runs are gone.
    std::unique_ptr<SwapRunI> b(pool_->Allocate(100000));
    EXPECT_EQ(pool_->stores.size(), 1u);
    const auto files = folder_.TempFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], pool_->stores[0]->path.GetText());
    a->Write("abc", 3);
    a.reset();
    EXPECT_EQ(folder_.TempFiles().size(), 1u);
    b.reset();
    EXPECT_TRUE(folder_.TempFiles().empty());
    // A store without runs goes with the pool (TearDown).
    newStore();
}

// Stands outside the fixture because the pool's life is driven by its reference count here: giving
// back the one reference deletes it and clears Current. A failed Allocate must leave no half-made
// store in the list.
TEST(SwapPool, NoTemporaryNameIsNotSupported) {
    testsupport::ScopedCacheFolder folder;
    folder.Break();
    auto* pool = new SwapPoolC;
    pool->AddRef(1);
    EXPECT_THROW(pool->Allocate(10), CNotSupportedException);
    EXPECT_TRUE(pool->stores.empty());
    pool->AddRef(-1);
    EXPECT_EQ(SwapPoolC::Current(), nullptr);
}

}  // namespace
}  // namespace dsq
