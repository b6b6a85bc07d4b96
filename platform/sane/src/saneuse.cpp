/*
 * Counts the process's uses of SANE under one mutex, held across sane_init and sane_exit too, so
 * that a start and an end cannot overlap.
 */
#include <qvsane/saneuse.h>

#include <sane/sane.h>

#include <mutex>

namespace {

std::mutex gMutex;
int gUses = 0;

}  // namespace

bool qvSaneAcquire() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gUses == 0) {
        SANE_Int version = 0;
        // A failed start leaves the count at 0, so the next call tries again.
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return false;
    }
    ++gUses;
    return true;
}

void qvSaneRelease() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gUses == 0) return;
    if (--gUses == 0) sane_exit();
}

int qvSaneUses() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gUses;
}
