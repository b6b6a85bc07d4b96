// The library's state: SANE's devices, the loaded drivers, their runs and
// the file searches, all behind one lock.
#ifndef PIXTRAN_SRC_PIXTRAN_INTERNAL_H
#define PIXTRAN_SRC_PIXTRAN_INTERNAL_H

#include <pixtran/pixtran.h>
#include <sane/sane.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace pixtran::detail {

// A SANE device as the library keeps it: copies of the peer's texts.
struct Device {
    std::string name;
    std::string vendor;
    std::string model;
};

// Copies of the peer's device records; entries without a name, or with a
// text longer than kMaxDeviceText, are left out.
std::vector<Device> copyDevices(const SANE_Device* const* list);
inline constexpr size_t kMaxDeviceText = 4096;

struct Driver {
    uint16_t generation = 0;
    bool used = false;
    Device device;
    uint32_t flags = 0;
    SANE_Handle handle = nullptr;  // set by PixDrvInitialize
    int32_t defaultContrast = 0;   // the device's values when it was opened
    int32_t defaultBrightness = 0;
    uint32_t run = 0;  // handle of its run, 0 for none
};

struct Run {
    uint16_t generation = 0;
    bool used = false;
    uint32_t driver = 0;
    size_t rowBytes = 0;   // as the caller packs rows
    size_t lineBytes = 0;  // as SANE delivers them
    std::vector<uint8_t> line;
    bool ended = false;
    PIXSTATUS pending = 0;  // a failure after rows were delivered, for the next step
};

struct Search {
    uint32_t id = 0;
    std::vector<std::string> names;
    size_t next = 0;
};

struct State {
    std::mutex mutex;
    int inits = 0;
    bool saneStarted = false;
    std::vector<Device> devices;
    std::vector<Driver> drivers;
    std::vector<Run> runs;
    std::vector<Search> searches;
    uint32_t lastSearch = 0;
    std::vector<void*> blocks;
};

State& state();

// Starts SANE when needed; false when it cannot be.
bool startSane(State& s);
// SANE's devices now (also kept in s.devices).
const std::vector<Device>& listDevices(State& s);
// Ends every run and driver, SANE and the memory blocks.
void endAll(State& s);

// Handles: slot index + 1 in the low 16 bits, the slot's generation above.
inline uint32_t makeHandle(size_t index, uint16_t generation) {
    return static_cast<uint32_t>(index + 1) | (static_cast<uint32_t>(generation) << 16);
}
Driver* findDriver(State& s, uint32_t handle);
Run* findRun(State& s, uint32_t handle);
void endRun(State& s, uint32_t handle);

// The configured default driver ("" when none).
std::string configuredDefaultDriver();

// The entry of every driver.
PIXSTATUS driverEntry(uint32_t driver, uint32_t message, uint32_t parameter, intptr_t value);

// Copies text into a buffer of size bytes, cut and terminated.
void copyText(const std::string& text, char* out, size_t size);
// A format text with its first "%d" replaced by the number.
std::string formatNumber(const std::string& format, int32_t number);

}  // namespace pixtran::detail

#endif
