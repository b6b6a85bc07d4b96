// The frame of every export: nothing thrown leaves the module.
#ifndef ZSCAN_SRC_ZSCALL_H
#define ZSCAN_SRC_ZSCALL_H

#include <zscan/zscan.h>

#include <new>

// Runs an export's body; running out of memory answers ZS_ERR_NOMEMORY, any
// other exception ZS_ERR_DRIVER.
template <class Body>
int ZsGuard(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ZS_ERR_NOMEMORY;
    } catch (...) {
        return ZS_ERR_DRIVER;
    }
}

// The same for an export that answers a truth value: 0 on any exception.
template <class Body>
int ZsGuardTruth(Body&& body) noexcept {
    try {
        return body() != 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

#endif
