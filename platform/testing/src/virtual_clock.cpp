/*
 * Hands each call to the window layer's timer clock; the object keeps no time of its own.
 */
#include <qvtest/virtual_clock.h>
#include <win/timer.h>

namespace qvtest {

VirtualClock::VirtualClock(uint64_t start) {
    win::UseVirtualTimerClock(start);
}

VirtualClock::~VirtualClock() {
    win::UseSystemTimerClock();
}

void VirtualClock::advance(uint64_t milliseconds) {
    win::AdvanceVirtualTimerClock(milliseconds);
}

uint64_t VirtualClock::now() const {
    return win::TimerClockNow();
}

}  // namespace qvtest
