// Global memory blocks behind 32-bit handles, found again by their address.
#include <win/error.h>
#include <win/handles.h>
#include <win/memory.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace win {

namespace {

// Keeps malloc'ed blocks behind handles and finds a handle again from a block's address. The
// handle table owns the blocks, and a second map leads from each block's address to its handle
// value. Allocating, freeing and resizing update both under the address mutex, which is taken
// before the table is entered; locking, unlocking and asking for the size need only the table.
// Lock counts decide whether a resize may move a block, and the held flag decides whether it may
// be freed.
struct GlobalBlock {
    void* data = nullptr;
    // The size the caller asked for, which may be 0; it can be less than capacity.
    size_t size = 0;
    size_t capacity = 0;  // bytes allocated at data (at least 1)
    uint32_t locks = 0;
    bool held = false;  // given to the clipboard: not freed by GlobalFree

    // Dropping the block frees its memory, so error paths that still own a block need no free of
    // their own.
    ~GlobalBlock() { std::free(data); }
};

// Never destroyed: other libraries may free blocks from their own static
// destructors.
HandleTable<GlobalBlock, HGLOBAL>& blocks() {
    static auto* table = new HandleTable<GlobalBlock, HGLOBAL>(HandleKind::GlobalMemory);
    return *table;
}

// Block addresses and their handles. Whatever changes an address (allocation,
// reallocation, free) holds the mutex while it updates both, before the
// table's own mutex.
struct Addresses {
    std::mutex mutex;
    std::unordered_map<const void*, uint32_t> handles;
};

Addresses& addresses() {
    static auto* a = new Addresses;
    return *a;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept {
    // One byte at least, so that a live block always has an address.
    size_t n = bytes == 0 ? 1 : bytes;
    void* data = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(1, n) : std::malloc(n);
    std::unique_ptr<GlobalBlock> block;
    try {
        // An installed new-handler may throw something other than bad_alloc.
        if (data != nullptr) block.reset(new GlobalBlock);
    } catch (...) {
    }
    if (!block) {
        // No block owns the data yet, so it is freed by hand.
        std::free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->data = data;
    block->size = bytes;
    block->capacity = n;
    Addresses& a = addresses();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto entry = a.handles.end();
    try {
        // The map entry is made first, with 0 as a placeholder, so that the step after insert
        // cannot fail for want of memory. The mutex hides the placeholder from GlobalHandle.
        entry = a.handles.emplace(data, 0).first;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL h = blocks().insert(std::move(block));
    if (!h) {
        a.handles.erase(entry);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    entry->second = h.value;
    return h;
}

LPVOID GlobalLock(HGLOBAL mem) noexcept {
    void* data = nullptr;
    bool found = blocks().visit(mem, [&](GlobalBlock& b) {
        // The count stops at its maximum instead of wrapping to 0, which would make a locked block
        // look movable.
        if (b.locks != UINT32_MAX) ++b.locks;
        data = b.data;
    });
    if (!found) SetLastError(ERROR_INVALID_HANDLE);
    return data;
}

// FALSE can mean success: for a block locked twice, the first call gives TRUE, the second FALSE
// with NO_ERROR, and a third FALSE with ERROR_NOT_LOCKED. The last error is therefore set on every
// path.
BOOL GlobalUnlock(HGLOBAL mem) noexcept {
    BOOL stillLocked = FALSE;
    DWORD error = NO_ERROR;
    bool found = blocks().visit(mem, [&](GlobalBlock& b) {
        if (b.locks == 0) {
            error = ERROR_NOT_LOCKED;
            return;
        }
        --b.locks;
        stillLocked = b.locks != 0 ? TRUE : FALSE;
    });
    SetLastError(found ? error : ERROR_INVALID_HANDLE);
    return stillLocked;
}

// Answers a null handle on success and the handle itself on failure. The lock count is not looked
// at.
HGLOBAL GlobalFree(HGLOBAL mem) noexcept {
    std::unique_ptr<GlobalBlock> block;
    bool held = false;
    {
        Addresses& a = addresses();
        std::lock_guard<std::mutex> lock(a.mutex);
        // SetGlobalBlockHeld takes the same mutex, so the flag cannot change between this check
        // and the removal.
        blocks().visit(mem, [&](GlobalBlock& b) { held = b.held; });
        if (!held) block = blocks().remove(mem);
        // The entry goes before the memory does: block is freed only on return, so malloc cannot
        // hand out the address again while the map still holds it.
        if (block) a.handles.erase(block->data);
    }
    if (!block) {
        SetLastError(held ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
        return mem;
    }
    return nullptr;
}

BOOL SetGlobalBlockHeld(HGLOBAL mem, BOOL held) noexcept {
    Addresses& a = addresses();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (blocks().visit(mem, [&](GlobalBlock& b) { b.held = held != FALSE; })) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) noexcept {
    // 0 is also the size of an empty block; only a bad handle sets the last error.
    size_t size = 0;
    if (!blocks().visit(mem, [&](GlobalBlock& b) { size = b.size; })) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return size;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) noexcept {
    size_t n = bytes == 0 ? 1 : bytes;
    bool done = false;
    Addresses& a = addresses();
    std::lock_guard<std::mutex> lock(a.mutex);
    bool found = blocks().visit(mem, [&](GlobalBlock& b) {
        // A locked block stays in place unless the caller passes GMEM_MOVEABLE. If 100 bytes are
        // locked, shrinking to 40 changes only size, growing to 80 then still fits the capacity of
        // 100, and 120 fails.
        bool mayMove = b.locks == 0 || (flags & GMEM_MOVEABLE) != 0;
        if (mayMove && n != b.capacity) {
            void* moved = std::realloc(b.data, n);
            // On failure realloc leaves the old data valid, so the block and its map entry stay as
            // they were.
            if (moved == nullptr) return;
            if (moved != b.data) {
                // The entry's node moves to the new key: nothing to allocate.
                auto node = a.handles.extract(b.data);
                node.key() = moved;
                a.handles.insert(std::move(node));
                b.data = moved;
            }
            b.capacity = n;
        } else if (n > b.capacity) {
            return;
        }
        if ((flags & GMEM_ZEROINIT) != 0 && bytes > b.size) {
            // Clearing starts at the old size, not the old capacity: going from 40 to 80 bytes
            // inside a capacity of 100 clears bytes 40 to 79, which may hold old contents.
            std::memset(static_cast<char*>(b.data) + b.size, 0, bytes - b.size);
        }
        b.size = bytes;
        done = true;
    });
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!done) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return mem;
}

HGLOBAL GlobalHandle(LPCVOID address) noexcept {
    uint32_t value = 0;
    if (address != nullptr) {
        Addresses& a = addresses();
        std::lock_guard<std::mutex> lock(a.mutex);
        // Only the start address of a block is found, not an address inside it.
        auto it = a.handles.find(address);
        if (it != a.handles.end()) value = it->second;
    }
    if (value == 0) SetLastError(ERROR_INVALID_HANDLE);
    return HGLOBAL(value);
}

}  // namespace win
