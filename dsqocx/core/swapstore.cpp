// The swap pool, its stores and runs, the free-range lists, and the run
// streams.
#include "core/swapstore.h"

#include <algorithm>
#include <limits>

#include "core/exceptions.h"

namespace dsq {

namespace {

// Block numbers and counts are int32_t, which bounds the size of a store.
constexpr int32_t kMaxBlocks = std::numeric_limits<int32_t>::max();
constexpr uint32_t kStoreOpenFlags =
    DiskFileC::typeBinary | DiskFileC::modeCreate | DiskFileC::modeReadWrite;

// The pool constructed last, or null once that one is destroyed.
SwapPoolC* gPool = nullptr;

}  // namespace

// Free-range lists.

FreeRangeListC::~FreeRangeListC() {
    for (Node* node = head_; node != nullptr;) {
        Node* next = node->next;
        delete node;
        node = next;
    }
}

// A null position appends at the tail. Neighbours are not merged here; that is up to the callers.
void FreeRangeListC::InsertBefore(Node* at, int32_t first, int32_t count) {
    Node* node = new Node{first, count, at, at != nullptr ? at->previous : tail_};
    if (node->previous != nullptr)
        node->previous->next = node;
    else
        head_ = node;
    if (at != nullptr)
        at->previous = node;
    else
        tail_ = node;
}

void FreeRangeListC::Unlink(Node* node) {
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        head_ = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        tail_ = node->previous;
    delete node;
}

// Changes at most one node, the one that holds first. The 64-bit ends keep first + count from
// overflowing.
void FreeRangeListC::Remove(int32_t first, int32_t count) {
    for (Node* node = head_; node != nullptr; node = node->next) {
        if (node->first == first) {
            if (count >= node->count) {
                Unlink(node);
            } else {
                node->first += count;
                node->count -= count;
            }
            return;
        }
        const int64_t nodeLast = int64_t{node->first} + node->count - 1;
        if (node->first < first && first <= nodeLast) {
            const int64_t last = int64_t{first} + count - 1;
            // Cutting from the middle splits the node: taking 13 to 16 out of 10 to 19 leaves {10,
            // 3} and a new {17, 3}.
            node->count = first - node->first;
            if (nodeLast > last) {
                InsertBefore(node->next, static_cast<int32_t>(last + 1),
                             static_cast<int32_t>(nodeLast - last));
            }
            return;
        }
    }
}

// Keeps the list in ascending order and expects a range that overlaps no node.
void FreeRangeListC::Insert(int32_t first, int32_t count) {
    const int64_t last = int64_t{first} + count - 1;
    for (Node* node = head_; node != nullptr; node = node->next) {
        // Merging downwards needs no look at the previous node: had that one ended at first, the
        // test below would have taken it one step earlier.
        if (node->first - last == 1) {
            node->first = first;
            node->count += count;
            return;
        }
        if (int64_t{node->first} + node->count == first) {
            node->count += count;
            Node* next = node->next;
            // The range may close the gap between two nodes: {0, 4} and {8, 2} with 4 to 7
            // inserted become {0, 10}.
            if (next != nullptr && int64_t{node->first} + node->count == next->first) {
                node->count += next->count;
                Unlink(next);
            }
            return;
        }
        if (last < node->first) {
            InsertBefore(node, first, count);
            return;
        }
    }
    InsertBefore(nullptr, first, count);
}

// Does not sort: a run's extents stay in the order of its data, which need not be the order of the
// blocks in the file.
void FreeRangeListC::Append(int32_t first, int32_t count) {
    if (tail_ != nullptr && int64_t{tail_->first} + tail_->count == first) {
        tail_->count += count;
        return;
    }
    InsertBefore(nullptr, first, count);
}

// Runs.

SwapRunC::SwapRunC(SwapStoreC& store) : store(&store) {
    ++store.runCount;
}

SwapRunC::~SwapRunC() {
    // This may delete the store, so nothing may use it afterwards. The extents are still intact,
    // as members are destroyed after this body.
    store->RunGone(*this);
}

// Maps position to a file offset and answers how many bytes follow there without a break. With
// 100-byte blocks, extents {7, 2} and {3, 4} and position 350, the block index 3 becomes 1 in the
// second extent: offset 450, with 250 bytes there. 0 means that the position lies behind the last
// extent, and offset is then not set.
uint64_t SwapRunC::Locate(uint64_t& offset) const {
    const auto blockSize = static_cast<uint64_t>(store->blockSize);
    uint64_t index = position / blockSize;
    const uint64_t within = position % blockSize;
    const FreeRangeListC::Node* node = extents.Head();
    while (node != nullptr && static_cast<uint64_t>(node->count) <= index) {
        index -= static_cast<uint64_t>(node->count);
        node = node->next;
    }
    if (node == nullptr) return 0;
    offset = (static_cast<uint64_t>(node->first) + index) * blockSize + within;
    return (static_cast<uint64_t>(node->count) - index) * blockSize - within;
}

uint32_t SwapRunC::Read(void* buffer, uint32_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    // Bounded by the length, not by the extents, whose last block may be only partly written.
    const uint32_t wanted =
        static_cast<uint32_t>(std::min<uint64_t>(count, length > position ? length - position : 0));
    uint32_t copied = 0;
    while (copied < wanted) {
        uint64_t offset = 0;
        const uint64_t there = Locate(offset);
        if (there == 0) break;
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(there, wanted - copied));
        const uint32_t got = store->ReadAt(offset, out + copied, k);
        copied += got;
        position += got;
        if (got < k) break;
    }
    return copied;
}

bool SwapRunC::Write(const void* buffer, uint32_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t left = count;
    while (left != 0) {
        uint64_t offset = 0;
        uint64_t there = Locate(offset);
        // Blocks the run already has are overwritten; new ones are taken only behind them. The
        // store may hand out fewer than asked for, and the loop then comes back for more.
        if (there == 0) {
            int32_t first = 0, blocks = 0;
            store->AllocateBlocks(left, first, blocks);
            extents.Append(first, blocks);
            there = Locate(offset);
        }
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(there, left));
        store->WriteAt(offset, in, k);
        in += k;
        left -= k;
        position += k;
    }
    // The run ends where the last write ended, so rewriting an earlier part cuts off what followed
    // it.
    length = position;
    return true;
}

// Stores.

SwapStoreC::SwapStoreC(const FilePathI& name, SwapPoolC& pool, int32_t blockSize)
    : path(name.GetText()), blockSize(blockSize), pool(&pool) {
    file.OpenByName(path, kStoreOpenFlags, nullptr);
}

SwapStoreC::~SwapStoreC() {
    auto& stores = pool->stores;
    auto at = std::find(stores.begin(), stores.end(), this);
    // The store may be missing from the list when adding it there failed.
    if (at != stores.end()) stores.erase(at);
    try {
        // Closed before the removal because Windows does not normally delete an open file; a
        // failure must not leave the destructor.
        file.Close();
    } catch (const CFileException&) {
    }
    path.Remove(nullptr);
}

void SwapStoreC::PlaceAt(uint64_t offset) {
    if (filePosition_ == offset) return;
    // Marked unknown first: if the seek throws, the next access seeks again instead of relying on
    // a stale position. ReadAt and WriteAt do the same around their transfers.
    filePosition_ = kUnknown;
    file.Seek(static_cast<int64_t>(offset), win::File::begin);
    filePosition_ = offset;
}

uint32_t SwapStoreC::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
    PlaceAt(offset);
    filePosition_ = kUnknown;
    const uint32_t got = file.Read(buffer, count);
    filePosition_ = offset + got;
    return got;
}

void SwapStoreC::WriteAt(uint64_t offset, const void* buffer, uint32_t count) {
    PlaceAt(offset);
    filePosition_ = kUnknown;
    file.Write(buffer, count);
    filePosition_ = offset + count;
}

int32_t SwapStoreC::DriveFreeSpace() const {
    return path.GetFreeSpace();
}

// Only estimates whether the bytes would fit and reserves nothing; blocks are taken as the run is
// written.
SwapRunI* SwapStoreC::Allocate(uint64_t byteCount) {
    if (!file.IsOpen()) return nullptr;
    const auto size = static_cast<uint64_t>(blockSize);
    const uint64_t capacity = static_cast<uint64_t>(freeBlocks) * size;
    if (capacity < byteCount) {
        const int64_t free = DriveFreeSpace();
        if (free < kMinFreeToGrow) return nullptr;
        // Drive space counts in whole blocks: with 100-byte blocks, 250 free bytes add 200.
        if (capacity + static_cast<uint64_t>(free) / size * size < byteCount) return nullptr;
    }
    return new SwapRunC(*this);
}

void SwapStoreC::AllocateBlocks(uint64_t byteCount, int32_t& first, int32_t& count) {
    const auto size = static_cast<uint64_t>(blockSize);
    // Rounds up to whole blocks. byteCount must not be 0, as the subtraction would wrap.
    const auto need =
        static_cast<int32_t>(std::min<uint64_t>((byteCount - 1) / size + 1, kMaxBlocks));
    FreeRangeListC::Node* chosen = nullptr;
    FreeRangeListC::Node* longest = nullptr;
    for (FreeRangeListC::Node* node = freeList.Head(); node != nullptr; node = node->next) {
        // The first range no longer than the need is used up whole, which leaves no remnant;
        // otherwise the longest one is cut. For 5 blocks, ranges of 9 and 3 give the 3, while 9
        // and 12 give 5 from the 12.
        if (node->count <= need) {
            chosen = node;
            break;
        }
        if (longest == nullptr || node->count > longest->count) longest = node;
    }
    if (chosen == nullptr) chosen = longest;
    if (chosen != nullptr) {
        first = chosen->first;
        count = std::min(chosen->count, need);
        freeList.Remove(first, count);
        freeBlocks -= count;
        return;
    }
    // Compared by subtraction so that the sum below cannot overflow.
    if (blocksInUse > kMaxBlocks - need) throw CFileException(CFileException::diskFull, -1);
    // With nothing free the new blocks start at the end of those handed out so far.
    first = blocksInUse;
    count = need;
    blocksInUse += need;
}

void SwapStoreC::RunGone(SwapRunC& run) {
    try {
        for (const auto* node = run.extents.Head(); node != nullptr; node = node->next) {
            freeList.Insert(node->first, node->count);
            // Added after the insertion, so a range that could not be listed is not counted as
            // free.
            freeBlocks += node->count;
        }
    } catch (const std::bad_alloc&) {
        // The blocks stay taken; the file grows instead of reusing them.
    }
    // The last run takes the store and its file with it; the caller must not touch the store after
    // this call.
    if (--runCount == 0) delete this;
}

// The pool.

SwapPoolC::SwapPoolC() {
    gPool = this;
}

// Each store removes itself from the list in its destructor, which is what ends the loop.
SwapPoolC::~SwapPoolC() {
    while (!stores.empty()) delete stores.back();
    if (gPool == this) gPool = nullptr;
}

SwapPoolC* SwapPoolC::Current() {
    return gPool;
}

void SwapPoolC::AddRef(int32_t delta) {
    refCount += delta;
    // A negative delta releases. The pool deletes itself at 0, so it must have been created with
    // new.
    if (refCount == 0) delete this;
}

SwapRunI* SwapPoolC::Allocate(uint64_t byteCount) {
    // Existing stores come first, in order of creation; a new file is made only when all of them
    // decline.
    for (SwapStoreC* store : stores) {
        if (SwapRunI* run = store->Allocate(byteCount)) return run;
    }
    const int64_t wanted = std::min<uint64_t>(std::max<uint64_t>(byteCount, kMinFreeForNewFile),
                                              std::numeric_limits<int32_t>::max());
    FilePathC name;
    if (!name.MakeTempName(static_cast<int32_t>(wanted))) throw CNotSupportedException();
    SwapStoreC* store = nullptr;
    try {
        store = new SwapStoreC(name, *this, kBlockSize);
        stores.push_back(store);
    } catch (...) {
        // If the constructor threw, no destructor runs and the temporary file must be removed
        // here; otherwise deleting the store removes it.
        if (store != nullptr)
            delete store;
        else
            name.Remove(nullptr);
        throw;
    }
    SwapRunI* run = store->Allocate(byteCount);
    // A store without a run would not be deleted by RunGone, so it is dropped here and the caller
    // gets null.
    if (run == nullptr) delete store;
    return run;
}

}  // namespace dsq
