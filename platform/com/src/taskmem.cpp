// Task memory: blocks that pass from callee to caller.
#include <win/combase.h>

#include <cstdlib>

namespace win {

LPVOID CoTaskMemAlloc(SIZE_T bytes) noexcept {
    return std::malloc(bytes == 0 ? 1 : bytes);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T bytes) noexcept {
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(LPVOID block) noexcept {
    std::free(block);
}

}  // namespace win
