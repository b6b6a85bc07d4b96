// Global-memory helpers of the font library: zero-filled movable blocks of
// the kernel layer, locked while the library uses them.
#include <win/memory.h>

#include "fonts/fontlib/pfrcore.h"

namespace dsq {

extern "C" {

// A zero-filled movable block of `size` bytes, locked; null on failure.
void* PfrGlobalAlloc(uint32_t size) {
    const win::HGLOBAL h = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT, size);
    if (!h) return nullptr;
    void* p = win::GlobalLock(h);
    if (p == nullptr) win::GlobalFree(h);
    return p;
}

// Gives a block locked by PfrGlobalAlloc (found from its address) a new
// size, the growth zero-filled, and locks it again. Null when the address
// names no block or memory runs out; the old block then stays as it was.
// A null block is a new allocation.
void* PfrGlobalReAlloc(void* block, uint32_t size) {
    if (block == nullptr) return PfrGlobalAlloc(size);
    const win::HGLOBAL h = win::GlobalHandle(block);
    if (!h) return nullptr;
    win::GlobalUnlock(h);
    const win::HGLOBAL n = win::GlobalReAlloc(h, size, win::GMEM_MOVEABLE | win::GMEM_ZEROINIT);
    if (!n) {
        win::GlobalLock(h);
        return nullptr;
    }
    return win::GlobalLock(n);
}

// Unlocks and frees a block of PfrGlobalAlloc; an address that names no
// block is left alone.
void PfrGlobalFree(void* block) {
    if (block == nullptr) return;
    const win::HGLOBAL h = win::GlobalHandle(block);
    if (!h) return;
    win::GlobalUnlock(h);
    win::GlobalFree(h);
}

}  // extern "C"

}  // namespace dsq
