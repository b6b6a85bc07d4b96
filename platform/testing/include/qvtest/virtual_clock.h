// The timer clock of the window layer made virtual for a test: timers,
// message times, double clicks and GetTickCount move only when the test says
// so. One at a time; the system clock is back when it goes.
#ifndef QVTEST_VIRTUAL_CLOCK_H
#define QVTEST_VIRTUAL_CLOCK_H

#include <cstdint>

namespace qvtest {

class VirtualClock {
  public:
    explicit VirtualClock(uint64_t start = 1'000'000);
    ~VirtualClock();
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    // Moves the clock forward and wakes every waiting message queue.
    void advance(uint64_t milliseconds);
    uint64_t now() const;
};

}  // namespace qvtest

#endif
