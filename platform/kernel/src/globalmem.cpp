// Global memory blocks behind 32-bit handles.
#include <win/error.h>
#include <win/handles.h>
#include <win/memory.h>

#include <cstdint>
#include <cstdlib>

namespace win {

namespace {

struct GlobalBlock {
    void* data = nullptr;
    size_t size = 0;
    uint32_t locks = 0;

    ~GlobalBlock() { std::free(data); }
};

// Never destroyed: other libraries may free blocks from their own static
// destructors.
HandleTable<GlobalBlock, HGLOBAL>& blocks() {
    static auto* table = new HandleTable<GlobalBlock, HGLOBAL>(HandleKind::GlobalMemory);
    return *table;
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
        std::free(data);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    block->data = data;
    block->size = bytes;
    HGLOBAL h = blocks().insert(std::move(block));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

LPVOID GlobalLock(HGLOBAL mem) noexcept {
    void* data = nullptr;
    bool found = blocks().visit(mem, [&](GlobalBlock& b) {
        if (b.locks != UINT32_MAX) ++b.locks;
        data = b.data;
    });
    if (!found) SetLastError(ERROR_INVALID_HANDLE);
    return data;
}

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

HGLOBAL GlobalFree(HGLOBAL mem) noexcept {
    if (!blocks().remove(mem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) noexcept {
    size_t size = 0;
    if (!blocks().visit(mem, [&](GlobalBlock& b) { size = b.size; })) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return size;
}

}  // namespace win
