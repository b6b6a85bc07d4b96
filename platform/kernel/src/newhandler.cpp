// The out-of-memory handler of operator new, in the shape callers install it.
#include <win/memory.h>

#include <atomic>
#include <new>

namespace win {

namespace {

std::atomic<_PNH> installed{nullptr};

// What operator new calls when it finds no memory.
void callInstalled() {
    _PNH handler = installed.load();
    if (handler == nullptr || handler(0) == 0) throw std::bad_alloc();
}

}  // namespace

_PNH _set_new_handler(_PNH handler) noexcept {
    _PNH previous = installed.exchange(handler);
    std::set_new_handler(handler != nullptr ? callInstalled : nullptr);
    return previous;
}

}  // namespace win
