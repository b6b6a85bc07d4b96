// Engine memory: movable global blocks found again by their address.
#include "engine/memory.h"

#include <win/memory.h>
#include <win/msgbox.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mkp {

namespace {

uint32_t favorSpeed = 0;

// The user's answer to a failed allocation of `size` bytes.
int askAboutMemory(size_t size) {
    win::MessageBeep(win::MB_ICONHAND);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Couldn't allocate %ld bytes, memory has been exhausted.\nTry exiting other "
                  "applications",
                  static_cast<long>(size));
    return win::MessageBoxA(win::HWND(), text, nullptr,
                            win::MB_ABORTRETRYIGNORE | win::MB_ICONHAND | win::MB_TASKMODAL);
}

}  // namespace

void* MKP_mem_alloc(size_t size) noexcept {
    for (;;) {
        win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_DDESHARE, size);
        if (block) return win::GlobalLock(block);
        int answer = askAboutMemory(size);
        if (answer == win::IDABORT) std::abort();
        // Ignore, and a box that could not be shown, give up.
        if (answer != win::IDRETRY) return nullptr;
    }
}

void MKP_mem_free(void* p) noexcept {
    if (p == nullptr) return;
    win::HGLOBAL block = win::GlobalHandle(p);
    win::GlobalUnlock(block);
    win::GlobalFree(block);
}

void* MKP_mem_alloc_zero(size_t size) noexcept {
    void* p = MKP_mem_alloc(size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

char* MKP_mem_strdup(const char* text) noexcept {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MKP_mem_alloc(n));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

uint32_t MKP_favor_speed_set(uint32_t value) noexcept {
    uint32_t before = favorSpeed;
    favorSpeed = value;
    return before;
}

}  // namespace mkp
