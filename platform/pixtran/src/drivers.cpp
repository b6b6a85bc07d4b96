// Loading, opening and unloading drivers: each is a SANE device the
// library lists.
#include <cmath>
#include <cstring>

#include "options.h"
#include "pixtran_internal.h"

namespace pixtran::detail {

// The low 16 bits hold the slot number plus one, the high 16 bits the slot's generation:
// 0x00030002 is slot 1 in generation 3. Handle 0 matches no slot, and a handle from before an
// unload fails on the generation.
Driver* findDriver(State& s, uint32_t handle) {
    const size_t index = (handle & 0xFFFFu);
    if (index == 0 || index > s.drivers.size()) return nullptr;
    Driver& d = s.drivers[index - 1];
    if (!d.used || d.generation != (handle >> 16)) return nullptr;
    return &d;
}

namespace {

int32_t currentOr(const Options& options, const char* name, int32_t fallback) {
    double v = 0;
    if (!options.getNumber(options.find(name), &v)) return fallback;
    return static_cast<int32_t>(std::lround(v));
}

// The run ends while the SANE handle is still open. The new generation makes handles already given
// out for this slot fail in findDriver, even once the slot is used again.
void unloadDriver(State& s, Driver& d) {
    if (d.run != 0) endRun(s, d.run);
    if (d.handle != nullptr) sane_close(d.handle);
    d.handle = nullptr;
    d.used = false;
    ++d.generation;
}

}  // namespace

}  // namespace pixtran::detail

using namespace pixtran::detail;

extern "C" PIXSTATUS PixDrvLoad(uint32_t, const char* name, PIXDRIVER* driver, uint32_t flags) {
    if (name == nullptr || driver == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.inits == 0) return PixStatusOf(PIX_ERR_SEQUENCE);
    try {
        const Device* found = nullptr;
        for (const Device& d : listDevices(s)) {
            if (d.name == name) found = &d;
        }
        if (found == nullptr) return PixStatusOf(PIX_ERR_NODRIVER);
        size_t index = 0;
        while (index < s.drivers.size() && s.drivers[index].used) ++index;
        if (index == s.drivers.size()) {
            // findDriver reads the slot number plus one from 16 bits, so index 0xFFFE is the last
            // one a handle can express.
            if (index >= 0xFFFF) return PixStatusOf(PIX_ERR_NOMEMORY);
            s.drivers.emplace_back();
        }
        Driver& d = s.drivers[index];
        d.used = true;
        d.device = *found;
        d.flags = flags;
        d.handle = nullptr;
        d.run = 0;
        driver->entry = driverEntry;
        driver->handle = makeHandle(index, d.generation);
        return 0;
    } catch (...) {
        return PixStatusOf(PIX_ERR_NOMEMORY);
    }
}

extern "C" PIXSTATUS PixDrvInitialize(PIXDRIVER* driver, const char*, uint32_t) {
    if (driver == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Driver* d = findDriver(s, driver->handle);
    if (d == nullptr) return PixStatusOf(PIX_ERR_BADHANDLE);
    // A repeated call succeeds and leaves the device and its recorded defaults as they are.
    if (d->handle != nullptr) return 0;
    if (sane_open(d->device.name.c_str(), &d->handle) != SANE_STATUS_GOOD) {
        d->handle = nullptr;
        return PixStatusOf(PIX_ERR_DEVICE);
    }
    Options options(d->handle);
    // What the device reports right after opening, before any set message, serves as the default
    // for PIX_MSG_GETDEFAULT and PIX_MSG_RESET; 0 is taken for an option that cannot be read.
    d->defaultContrast = currentOr(options, "contrast", 0);
    d->defaultBrightness = currentOr(options, "brightness", 0);
    return 0;
}

extern "C" PIXSTATUS PixDrvUnload(PIXDRIVER* driver) {
    if (driver == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Driver* d = findDriver(s, driver->handle);
    if (d == nullptr) return PixStatusOf(PIX_ERR_BADHANDLE);
    unloadDriver(s, *d);
    // findDriver refuses handle 0, so a second unload with this record answers PIX_ERR_BADHANDLE.
    driver->entry = nullptr;
    driver->handle = 0;
    return 0;
}
