// The library's uses, SANE's devices, status texts, numbers, memory and the
// default driver.
#include <qvsane/saneuse.h>
#include <win/profile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pixtran_internal.h"

namespace pixtran::detail {

namespace {

// A row of the text table, looked up by code. The table holds both error texts and display texts,
// some of them with a "%d" for a number.
struct TextEntry {
    int32_t code;
    const char* text;
};

const TextEntry kTexts[] = {
    {0, "No error"},
    {PIX_ERR_BADSTRIP, "Bad strip size"},
    {PIX_ERR_NOTSUPPORTED, "Not supported by the driver"},
    {PIX_ERR_BADVALUE, "Bad value"},
    {PIX_ERR_NOLIBRARY, "The PixTran library is missing"},
    {PIX_ERR_DEVICE, "The scanner failed"},
    {PIX_ERR_BADHANDLE, "No such driver or run"},
    {PIX_ERR_NOMEMORY, "Out of memory"},
    {PIX_ERR_SEQUENCE, "Out of sequence"},
    {PIX_ERR_NOPAPER, "No paper in the feeder"},
    {PIX_ERR_NOMOREFILES, "No more files"},
    {PIX_ERR_ENDOFZONE, "End of the scan zone"},
    {PIX_ERR_CANCELLED, "Cancelled"},
    {PIX_ERR_NODRIVER, "No driver"},
    {PIX_ERR_NOENTRY, "Entry point missing"},
    {PIX_TEXT_COLORMODE, "%d-bit Color"},
    {PIX_TEXT_BILEVEL, "Black & White"},
    {PIX_TEXT_GREYMODE, "%d Shades of Gray"},
    {PIX_TEXT_SCANNER, "Scanner"},
};

// Searches the table from the top and makes up a text for an unknown code, such as "Error 7" for a
// 7 that isn't listed, so callers get a non-empty text.
std::string textOf(int32_t code) {
    for (const TextEntry& t : kTexts) {
        if (t.code == code) return t.text;
    }
    return "Error " + std::to_string(code);
}

// Relative paths in either variable are ignored, so the file doesn't depend on the working
// directory. Without an absolute path in either, the result is empty, which
// configuredDefaultDriver takes as no setting.
std::string settingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') return {};
        folder = std::string(home) + "/.config";
    }
    return folder + "/quorvane/pixtran.ini";
}

// The default driver's name; "" without devices.
std::string defaultName(State& s) {
    // The devices are listed afresh, so a configured name counts only while its device is present;
    // otherwise the first device SANE lists stands in.
    const std::vector<Device>& devices = listDevices(s);
    if (devices.empty()) return {};
    const std::string configured = configuredDefaultDriver();
    for (const Device& d : devices) {
        if (d.name == configured) return d.name;
    }
    return devices.front().name;
}

}  // namespace

// The state is built on the first call, which C++ makes thread-safe. Its fields still need the
// mutex, which the entry points lock before they touch them.
State& state() {
    static State s;
    return s;
}

void copyText(const std::string& text, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    // One byte is kept for the terminator: a size of 4 turns "abcdef" into "abc". The cut counts
    // bytes, not characters.
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The format is treated as plain text and not passed to printf, so other "%" signs stay as they
// are. "%d-bit Color" with 24 gives "24-bit Color"; a format without "%d" comes back unchanged.
std::string formatNumber(const std::string& format, int32_t number) {
    std::string out = format;
    const size_t at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
    return out;
}

std::vector<Device> copyDevices(const SANE_Device* const* list) {
    std::vector<Device> devices;
    auto copy = [](const char* text, std::string* out) {
        out->clear();
        if (text == nullptr) return true;
        // Looking one byte past the limit tells a text of just the allowed length from a longer
        // one without reading on to its end.
        const size_t n = strnlen(text, kMaxDeviceText + 1);
        if (n > kMaxDeviceText) return false;
        out->assign(text, n);
        return true;
    };
    for (size_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const SANE_Device& d = *list[i];
        if (d.name == nullptr || d.name[0] == '\0') continue;
        Device device;
        // A missing vendor or model becomes an empty text and the device stays; an overlong text
        // drops the whole device rather than keeping a cut name that SANE wouldn't recognise.
        if (!copy(d.name, &device.name) || !copy(d.vendor, &device.vendor) ||
            !copy(d.model, &device.model)) {
            continue;
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

// Takes one use of SANE however often it is called; saneStarted records it so that endAll gives
// back just that one. A failed start leaves the flag unset, and the next call tries again.
bool startSane(State& s) {
    if (s.saneStarted) return true;
    if (!qvSaneAcquire()) return false;
    s.saneStarted = true;
    return true;
}

// The old list is cleared first, so a failure gives an empty list, not a stale one. SANE_FALSE
// asks for network devices as well as local ones. The records are copied because SANE keeps its
// list valid only until the next sane_get_devices or sane_exit. The returned reference is to
// s.devices, which the next call refills.
const std::vector<Device>& listDevices(State& s) {
    s.devices.clear();
    if (!startSane(s)) return s.devices;
    const SANE_Device** list = nullptr;
    if (sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD) s.devices = copyDevices(list);
    return s.devices;
}

// The order matters: runs end first, because endRun cancels through the driver's open handle; then
// the handles are closed, and SANE is released last. Slots stay in their vectors with a raised
// generation, so handles from before don't match after a new start. Memory from PixMemAlloc is
// freed here, so callers must not use it afterwards.
void endAll(State& s) {
    for (size_t i = 0; i < s.runs.size(); ++i) {
        if (s.runs[i].used) endRun(s, makeHandle(i, s.runs[i].generation));
    }
    for (Driver& d : s.drivers) {
        if (d.used && d.handle != nullptr) sane_close(d.handle);
        d.used = false;
        d.handle = nullptr;
        ++d.generation;
    }
    s.searches.clear();
    if (s.saneStarted) qvSaneRelease();
    s.saneStarted = false;
    s.devices.clear();
    for (void* block : s.blocks) std::free(block);
    s.blocks.clear();
}

std::string configuredDefaultDriver() {
    const std::string file = settingsFile();
    if (file.empty()) return {};
    // The buffer has room for one character more than a device text may have, plus the terminator.
    // A longer setting is cut to 4097 characters and so can't equal a kept device name, which has
    // at most 4096.
    std::vector<char> value(kMaxDeviceText + 2);
    const win::DWORD n =
        win::GetPrivateProfileStringA("Drivers", "Default", "", value.data(),
                                      static_cast<win::DWORD>(value.size()), file.c_str());
    return std::string(value.data(), n);
}

}  // namespace pixtran::detail

using namespace pixtran::detail;

// Uses are counted: each call needs its own PixdfltDone, and SANE itself isn't started until a
// device list or the like asks for it.
extern "C" PIXSTATUS PixdfltInit(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.inits;
    return 0;
}

extern "C" PIXSTATUS PixdfltDone(void) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.inits == 0) return PixStatusOf(PIX_ERR_SEQUENCE);
    // Only the last use ends the drivers, runs and memory; earlier calls just lower the count.
    if (--s.inits == 0) endAll(s);
    return 0;
}

extern "C" PIXSTATUS PixDrvGetError(uint32_t, const PIXDRIVER*, PIXSTATUS status, char* text,
                                    uint32_t size) {
    if (text == nullptr || size == 0) return PixStatusOf(PIX_ERR_BADVALUE);
    copyText(textOf(PixStatusCode(status)), text, size);
    return 0;
}

extern "C" PIXSTATUS PixLoadString(int32_t code, char* text, uint32_t size) {
    if (text == nullptr || size == 0) return PixStatusOf(PIX_ERR_BADVALUE);
    const std::string t = textOf(code);
    copyText(t, text, size);
    // This is the length after the cut, without the terminator, not the length of the full text. A
    // "%d" in the text is left in place for the caller to fill.
    return static_cast<PIXSTATUS>(strlen(text));
}

extern "C" PIXSTATUS PixPrintDecimal(char* text, int32_t number, uint32_t) {
    if (text == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    // The longest number, "-2147483648", takes 11 characters and a terminator, so the caller's
    // buffer must hold 12 bytes. The result is the number of characters written.
    return std::snprintf(text, 12, "%d", number);
}

extern "C" void* PixMemAlloc(uint32_t bytes, uint32_t) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.inits == 0) return nullptr;
    try {
        // Room in the list is made before the block is allocated, so the push_back below can't
        // throw and leave a block that endAll wouldn't know of.
        s.blocks.reserve(s.blocks.size() + 1);
    } catch (...) {
        return nullptr;
    }
    // Blocks come zeroed, and a request for 0 bytes gets 1, so that a null result means failure
    // and not an empty block.
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block != nullptr) s.blocks.push_back(block);
    return block;
}

extern "C" PIXSTATUS PixDrvGetScanName(uint32_t, char* text) {
    if (text == nullptr) return PixStatusOf(PIX_ERR_BADVALUE);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.inits == 0) {
        text[0] = '\0';
        return PixStatusOf(PIX_ERR_SEQUENCE);
    }
    try {
        const std::string name = defaultName(s);
        // The name is copied before it is tested, so without devices the caller finds an empty
        // text beside PIX_ERR_NODRIVER. The buffer must hold PIX_NAME_SIZE bytes.
        copyText(name, text, PIX_NAME_SIZE);
        return name.empty() ? PixStatusOf(PIX_ERR_NODRIVER) : 0;
    } catch (...) {
        text[0] = '\0';
        return PixStatusOf(PIX_ERR_NOMEMORY);
    }
}

extern "C" PIXSTATUS PixDrvSetScanName(uint32_t) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.inits == 0) return PixStatusOf(PIX_ERR_SEQUENCE);
    try {
        return defaultName(s).empty() ? PixStatusOf(PIX_ERR_NODRIVER) : 0;
    } catch (...) {
        return PixStatusOf(PIX_ERR_NOMEMORY);
    }
}
