// Streams over global memory blocks.
#include <win/comobject.h>
#include <win/memory.h>
#include <win/objidl.h>

#include <cstring>
#include <new>

namespace win {

namespace {

// An IStream whose bytes live in a global memory block, which is locked only while bytes are
// moved. Reads, writes and copies start at position_ and advance it; size_ is the stream's logical
// end and capacity_ the part of the block it may grow into without reallocation. Growth from Write
// and SetSize goes through resize, which keeps size_ within capacity_. CreateStreamOnHGlobal
// builds the stream over a given or new block, and GetHGlobalFromStream hands the block back out.
class MemoryStream final : public RefCounted<MemoryStream, IStream> {
  public:
    MemoryStream(HGLOBAL block, bool owns, uint64_t size)
        : block_(block), owns_(owns), size_(size), capacity_(size) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        const bool known =
            iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream;
        return answerInterface(known ? this : nullptr, object);
    }

    HRESULT Read(void* data, ULONG bytes, ULONG* done) override {
        if (data == nullptr && bytes != 0) return STG_E_INVALIDPOINTER;
        // A seek may have put the position past the end; without the test the subtraction would
        // wrap to a huge count.
        const uint64_t left = position_ < size_ ? size_ - position_ : 0;
        const ULONG n = static_cast<ULONG>(bytes < left ? bytes : left);
        // At the end nothing is locked: the read succeeds with 0 bytes, and an empty block, which
        // may have no address to lock, isn't touched.
        if (n != 0) {
            auto* base = static_cast<const BYTE*>(GlobalLock(block_));
            if (base == nullptr) return STG_E_READFAULT;
            std::memcpy(data, base + position_, n);
            GlobalUnlock(block_);
            position_ += n;
        }
        if (done != nullptr) *done = n;
        return S_OK;
    }

    HRESULT Write(const void* data, ULONG bytes, ULONG* done) override {
        // Cleared first, so each failing return reports 0 bytes written.
        if (done != nullptr) *done = 0;
        if (data == nullptr && bytes != 0) return STG_E_INVALIDPOINTER;
        if (bytes == 0) return S_OK;
        // The sum is 64 bits wide, so a position near 4 GB doesn't wrap; resize rejects ends that
        // are too large.
        const uint64_t end = position_ + bytes;
        // A write starting past the end also grows the stream, and resize zeroes the gap: with
        // size 10, position 15 and 5 bytes, bytes 10 to 14 read as zero.
        if (end > size_) {
            if (HRESULT grown = resize(end); FAILED(grown)) return grown;
        }
        auto* base = static_cast<BYTE*>(GlobalLock(block_));
        if (base == nullptr) return STG_E_WRITEFAULT;
        std::memcpy(base + position_, data, bytes);
        GlobalUnlock(block_);
        position_ = end;
        if (done != nullptr) *done = bytes;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        int64_t base;
        switch (origin) {
            case STREAM_SEEK_SET:
                base = 0;
                break;
            case STREAM_SEEK_CUR:
                base = static_cast<int64_t>(position_);
                break;
            case STREAM_SEEK_END:
                base = static_cast<int64_t>(size_);
                break;
            default:
                return STG_E_INVALIDFUNCTION;
        }
        int64_t target;
        // Both an overflowing sum and a target before the start are refused, with the position
        // unchanged. With size 10, STREAM_SEEK_END and -3 give 7. A target past the end is allowed
        // and doesn't change the size.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) {
            return STG_E_INVALIDFUNCTION;
        }
        position_ = static_cast<uint64_t>(target);
        if (position != nullptr) position->QuadPart = position_;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (size.QuadPart > size_) return resize(size.QuadPart);
        // Shrinking only moves the logical end; the block and capacity_ stay as they are. Bytes
        // cut off here are zeroed by resize if the stream grows over them again. The position
        // isn't moved either.
        size_ = size.QuadPart;
        return S_OK;
    }

    HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read,
                   ULARGE_INTEGER* written) override {
        if (target == nullptr) return STG_E_INVALIDPOINTER;
        const uint64_t left = position_ < size_ ? size_ - position_ : 0;
        uint64_t n = bytes.QuadPart < left ? bytes.QuadPart : left;
        // One Write call takes a 32-bit count, so a single copy is limited to that.
        if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
        ULONG out = 0;
        HRESULT result = S_OK;
        if (n != 0) {
            auto* base = static_cast<const BYTE*>(GlobalLock(block_));
            if (base == nullptr) return STG_E_READFAULT;
            // The target reads straight from the block, with no buffer between, so the lock is
            // held until its Write returns.
            result = target->Write(base + position_, static_cast<ULONG>(n), &out);
            GlobalUnlock(block_);
            position_ += n;
        }
        // The two counts may differ: `read` is what this stream offered, `written` what the target
        // reported.
        if (read != nullptr) read->QuadPart = n;
        if (written != nullptr) written->QuadPart = out;
        return result;
    }

    // Writes go directly to the block, so there is nothing to commit.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }

    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return STG_E_INVALIDPOINTER;
        // The fields not set below, the name among them, stay zero whatever the flags ask for.
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = size_;
        stat->grfMode = STGM_READWRITE;
        return S_OK;
    }

    HRESULT Clone(IStream** copy) override {
        if (copy == nullptr) return STG_E_INVALIDPOINTER;
        *copy = nullptr;
        return E_NOTIMPL;
    }

    HGLOBAL block() const { return block_; }

  private:
    friend RefCounted;
    // Private, so the stream can't be deleted directly or put on the stack; RefCounted, as a
    // friend, destroys it.
    ~MemoryStream() {
        if (owns_) GlobalFree(block_);
    }

    HRESULT resize(uint64_t size) {
        // With this limit sizes fit a signed 32-bit integer, and the doubling below can't
        // overflow.
        if (size > 0x7FFFFFFFu) return STG_E_MEDIUMFULL;
        if (size > capacity_) {
            // Doubling keeps many small writes from reallocating each time. Capacity 0 grows to
            // 256 and 256 to 512; a request for 1000 at capacity 256 gets exactly 1000. If
            // doubling would pass the limit, only the needed size is taken.
            uint64_t grown = capacity_ < 256 ? 256 : capacity_ * 2;
            if (grown < size) grown = size;
            if (grown > 0x7FFFFFFFu) grown = size;
            if (!GlobalReAlloc(block_, static_cast<SIZE_T>(grown), GMEM_MOVEABLE)) {
                return E_OUTOFMEMORY;
            }
            capacity_ = grown;
        }
        if (size > size_) {
            auto* base = static_cast<BYTE*>(GlobalLock(block_));
            if (base == nullptr) return STG_E_WRITEFAULT;
            // The new part may hold leftovers from reallocation or an earlier shrink, so it is
            // cleared before it becomes readable.
            std::memset(base + size_, 0, static_cast<size_t>(size - size_));
            GlobalUnlock(block_);
        }
        size_ = size;
        return S_OK;
    }

    HGLOBAL block_;
    bool owns_;
    uint64_t size_;
    uint64_t capacity_;
    uint64_t position_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, IStream** stream) noexcept {
    if (stream == nullptr) return E_INVALIDARG;
    *stream = nullptr;
    uint64_t size = 0;
    if (memory) {
        // Locking serves only to test the handle before its size is taken.
        if (GlobalLock(memory) == nullptr) return E_INVALIDARG;
        GlobalUnlock(memory);
        // The whole block counts as content. GlobalSize may be larger than the size once asked
        // for, so callers needing an exact end set it with SetSize.
        size = GlobalSize(memory);
    } else {
        memory = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!memory) return E_OUTOFMEMORY;
    }
    auto* s = new (std::nothrow) MemoryStream(memory, deleteOnRelease != FALSE, size);
    if (s == nullptr) {
        if (deleteOnRelease) GlobalFree(memory);
        return E_OUTOFMEMORY;
    }
    *stream = s;
    return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory) noexcept {
    if (stream == nullptr || memory == nullptr) return E_INVALIDARG;
    // Only our own streams: their vtable says so.
    auto* s = dynamic_cast<MemoryStream*>(stream);
    // A stream of another class has no block to give. The handle returned stays under the stream's
    // ownership rule, so the caller must not free it if the stream was created to delete it.
    if (s == nullptr) return E_INVALIDARG;
    *memory = s->block();
    return S_OK;
}

}  // namespace win
