// The seconds-and-milliseconds clock and the tick count, replaceable for tests.
#include <win/system.h>

#include <atomic>
#include <ctime>

namespace win {

namespace {
// Null means the system's own clock. Being atomic, each source can be swapped while other threads
// read the time.
std::atomic<ClockFn> replaced{nullptr};
std::atomic<TickSourceFn> tickSource{nullptr};
}  // namespace

void _ftime(_timeb* now) noexcept {
    if (now == nullptr) return;
    now->timezone = 0;
    now->dstflag = 0;
    // Loaded once into a local, so a SetClock(nullptr) between the test and the call cannot leave
    // a null pointer to call.
    if (ClockFn clock = replaced.load()) {
        clock(&now->time, &now->millitm);
        return;
    }
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    now->time = ts.tv_sec;
    now->millitm = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

ClockFn SetClock(ClockFn clock) noexcept {
    return replaced.exchange(clock);
}

DWORD GetTickCount() noexcept {
    if (TickSourceFn source = tickSource.load()) return static_cast<DWORD>(source());
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits, then cut: 4294967 s and 296 ms make 4294967296, which answers 0.
    return static_cast<DWORD>(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

TickSourceFn SetTickSource(TickSourceFn source) noexcept {
    return tickSource.exchange(source);
}

}  // namespace win
