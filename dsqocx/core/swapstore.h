// The swap store: where the movable-data cache puts data it takes out of
// memory. One process-wide pool owns swap files; each file is cut into
// blocks, keeps its free block ranges, and hands out runs: growable byte
// sequences kept in one or more block ranges of the file, read and written
// through two stream classes. Offsets and run lengths are 64-bit.
#ifndef DSQ_CORE_SWAPSTORE_H
#define DSQ_CORE_SWAPSTORE_H

#include <cstdint>
#include <vector>

#include "core/filepath.h"
#include "core/files.h"
#include "core/model/objectroot.h"
#include "core/streams.h"

namespace dsq {

class SwapPoolC;
class SwapRunI;
class SwapStoreC;

// A source of runs.
class SwapSpaceI : public ObjectC {
  public:
    // A new empty run that may take byteCount bytes (owned by the caller),
    // or null when that much space cannot be promised.
    virtual SwapRunI* Allocate(uint64_t byteCount) = 0;
};

// Block ranges {first, count} in a doubly linked list that owns its nodes.
class FreeRangeListC : public ObjectC {
  public:
    struct Node {
        int32_t first;
        int32_t count;
        Node* next;
        Node* previous;
    };

    FreeRangeListC() = default;
    ~FreeRangeListC() override;
    FreeRangeListC(const FreeRangeListC&) = delete;
    FreeRangeListC& operator=(const FreeRangeListC&) = delete;

    Node* Head() const { return head_; }
    static Node* Next(const Node* node) { return node != nullptr ? node->next : nullptr; }
    static int32_t Start(const Node* node) { return node->first; }
    static int32_t Count(const Node* node) { return node->count; }
    bool IsEmpty() const { return head_ == nullptr; }

    // Takes the range out of the node that holds its first block (the
    // node shrinks or splits); a range in no node changes nothing.
    void Remove(int32_t first, int32_t count);
    // Puts the range in block order, merging it with the ranges it touches.
    void Insert(int32_t first, int32_t count);
    // Puts the range at the tail, extending the tail when it follows it.
    void Append(int32_t first, int32_t count);

  private:
    // A new node before at (at the tail when at is null).
    void InsertBefore(Node* at, int32_t first, int32_t count);
    void Unlink(Node* node);

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
};

// A run: bytes that can be rewound, read and written.
class SwapRunI : public ObjectC {
  public:
    // Position 0.
    virtual void Rewind() = 0;
    // Copies up to count bytes from the position; the count copied, at most
    // length - position.
    virtual uint32_t Read(void* buffer, uint32_t count) = 0;
    // Writes count bytes at the position, taking blocks as needed; the
    // length becomes the position after them. Swap-file failures raise
    // CFileException.
    virtual bool Write(const void* buffer, uint32_t count) = 0;
    virtual uint64_t GetLength() const = 0;
    using ObjectC::Read;
    using ObjectC::Write;
};

class SwapRunC : public SwapRunI {
  public:
    explicit SwapRunC(SwapStoreC& store);
    // Gives the run's blocks back to its store; the store's last run
    // deletes the store with its file.
    ~SwapRunC() override;
    SwapRunC(const SwapRunC&) = delete;
    SwapRunC& operator=(const SwapRunC&) = delete;

    void Rewind() override { position = 0; }
    uint32_t Read(void* buffer, uint32_t count) override;
    bool Write(const void* buffer, uint32_t count) override;
    uint64_t GetLength() const override { return length; }
    using SwapRunI::Read;
    using SwapRunI::Write;

    uint64_t position = 0;
    uint64_t length = 0;
    // The block ranges that hold the run, in the order they were taken.
    FreeRangeListC extents;
    SwapStoreC* store;

  private:
    // The bytes from the position on that lie in one extent without a gap
    // (0 past the extents), and the file offset of the position.
    uint64_t Locate(uint64_t& offset) const;
};

// One swap file.
class SwapStoreC : public SwapSpaceI {
  public:
    static constexpr int64_t kMinFreeToGrow = 2048000;

    // Opens the named file (made by FilePathC::MakeTempName) for reading
    // and writing; a store whose file does not open yields no runs.
    SwapStoreC(const FilePathI& name, SwapPoolC& pool, int32_t blockSize);
    // Leaves the pool, closes the file and deletes it from disk.
    ~SwapStoreC() override;
    SwapStoreC(const SwapStoreC&) = delete;
    SwapStoreC& operator=(const SwapStoreC&) = delete;

    // A new run of this store, or null when the file is not open, or when
    // its free blocks do not cover byteCount and the file may not grow
    // enough (under 2,048,000 bytes free on its drive, or not the rest).
    // No blocks are taken here.
    SwapRunI* Allocate(uint64_t byteCount) override;
    // Takes blocks for byteCount bytes (at least 1): a free range that is
    // used up whole when one is no longer than needed, else the front of
    // the longest, else new blocks at the file's end. May yield fewer
    // blocks than needed.
    void AllocateBlocks(uint64_t byteCount, int32_t& first, int32_t& count);

    FilePathC path;
    DiskFileC file;
    int32_t blockSize;
    // Blocks in the free list, and blocks ever handed out (the block just
    // past the end of the file).
    int32_t freeBlocks = 0;
    int32_t blocksInUse = 0;
    FreeRangeListC freeList;
    SwapPoolC* pool;
    // Living runs of this store.
    int32_t runCount = 0;

    // Reads or writes the file at an offset, seeking only when the file
    // does not stand there already.
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count);
    void WriteAt(uint64_t offset, const void* buffer, uint32_t count);

  protected:
    // The free bytes of the file's drive.
    virtual int32_t DriveFreeSpace() const;

  private:
    static constexpr uint64_t kUnknown = ~uint64_t{0};
    friend class SwapRunC;
    void RunGone(SwapRunC& run);
    void PlaceAt(uint64_t offset);

    // Where the file stands, kUnknown after a failure.
    uint64_t filePosition_ = 0;
};

// The process's swap files. Counted: AddRef(-1) to 0 deletes it.
class SwapPoolC : public SwapSpaceI {
  public:
    static constexpr int32_t kBlockSize = 1024;
    static constexpr int64_t kMinFreeForNewFile = 4096000;

    // Becomes the process-wide pool, with no references yet.
    SwapPoolC();
    // Deletes every store (and its file); no pool is then process-wide.
    ~SwapPoolC() override;
    SwapPoolC(const SwapPoolC&) = delete;
    SwapPoolC& operator=(const SwapPoolC&) = delete;

    // The process-wide pool, or null.
    static SwapPoolC* Current();

    // Adds delta (1 or -1) to the reference count; at 0 the pool deletes
    // itself.
    void AddRef(int32_t delta);
    // A run from the first store that promises byteCount bytes, else from
    // a new swap file where at least max(byteCount, 4,096,000) bytes are
    // free; null when the new file does not open or promise it (the file is
    // then removed again). No temporary name: CNotSupportedException.
    SwapRunI* Allocate(uint64_t byteCount) override;

    // In order of creation.
    std::vector<SwapStoreC*> stores;
    int32_t refCount = 0;
};

// An input stream that reads a run (not owned).
class RunInputStreamC : public InputStreamI {
  public:
    RunInputStreamC(SwapRunI* run, uint32_t bufferSize) : InputStreamI(bufferSize, 0), run(run) {}
    uint32_t Fill(void* destination, uint32_t n) override { return run->Read(destination, n); }

    SwapRunI* run;
};

// An output stream that writes a run (not owned).
class RunOutputStreamC : public OutputStreamI {
  public:
    RunOutputStreamC(SwapRunI* run, uint32_t bufferSize) : OutputStreamI(bufferSize, 0), run(run) {}
    void Emit(const void* source, uint32_t n) override {
        run->Write(source, n);
        emitted += n;
    }

    SwapRunI* run;
};

}  // namespace dsq

#endif
