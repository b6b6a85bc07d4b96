// The seconds-and-milliseconds clock, replaceable for tests.
#include <win/system.h>

#include <atomic>
#include <ctime>

namespace win {

namespace {
std::atomic<ClockFn> replaced{nullptr};
}

void _ftime(_timeb* now) noexcept {
    if (now == nullptr) return;
    now->timezone = 0;
    now->dstflag = 0;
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

}  // namespace win
