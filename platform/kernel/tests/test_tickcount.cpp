// The tick count: the monotonic clock's milliseconds, or a replaced source.
#include <gtest/gtest.h>
#include <win/system.h>

#include <cstdint>
#include <ctime>

namespace {

using namespace win;

uint64_t monotonicMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

uint64_t source() {
    return (uint64_t(1) << 32) + 5;
}

TEST(TickCount, CountsTheMonotonicClocksMillisecondsOrItsSource) {
    uint64_t before = monotonicMilliseconds();
    DWORD tick = GetTickCount();
    uint64_t after = monotonicMilliseconds();
    // In 32-bit arithmetic, as the count wraps.
    EXPECT_LE(DWORD(tick - DWORD(before)), DWORD(after - before));

    EXPECT_EQ(SetTickSource(source), nullptr);
    EXPECT_EQ(GetTickCount(), 5u) << "the low 32 bits";
    EXPECT_EQ(SetTickSource(nullptr), source);
    EXPECT_LE(DWORD(GetTickCount() - DWORD(after)), DWORD(monotonicMilliseconds() - after));
}

}  // namespace
