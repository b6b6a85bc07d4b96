// Test support of the image module: a fixture with a fresh instance,
// allocator callbacks that count blocks and fail on demand, a clock that
// tests set, and a progress callback that records what it is told.
#pragma once

#include <gtest/gtest.h>
#include <zimage/zimage.h>

#include <cstdint>
#include <vector>

namespace zitest {

// Allocator callbacks over the C heap that count live blocks; the n-th
// allocation from now (0 = the next) fails when failAt(n) is set.
struct CountingHeap {
    static ZI_InstanceSettings settings(uint32_t userData = 7);
    static void reset();         // no failure planned, counters 0
    static void failAt(long n);  // -1: never
    static long live();          // blocks handed out and not freed
    static long allocations();   // successful allocations since reset
    static uint32_t lastUserData();
};

// Replaces the clock while it lives; every read answers the set time and
// then moves it on by stepMillis.
class FakeClock {
  public:
    FakeClock(int64_t seconds, uint16_t millis, int32_t stepMillis = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    void set(int64_t seconds, uint16_t millis);
    void step(int32_t stepMillis);
};

// Progress callback that records every call and answers stop from the
// stopAt-th call on (0-based; -1 never), or only to the codes in stopCodes.
struct ProgressLog {
    struct Call {
        ZI_Handle instance;
        ZI_Operation code;
    };
    static void reset(long stopAt = -1);
    static void stopOnCode(ZI_Operation code);
    static const std::vector<Call>& calls();
    static std::vector<ZI_Operation> codes();
    static int32_t callback(ZI_Handle instance, ZI_Operation code);
};

// A fresh instance for every test, ended afterwards unless the test ended it.
class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    ZI_Handle makeImage(ZI_ImageType type, uint32_t width, uint32_t height, uint32_t dpi = 300);

    ZI_Handle inst = 0;
};

}  // namespace zitest
