// Printers opened by name, their driver information and device properties.
#include <strings.h>
#include <win/error.h>
#include <win/handles.h>
#include <win/winspool.h>

#include <algorithm>
#include <cstring>

#include "printer.h"

namespace win::gdi {

namespace {

// An open printer: the queue as it was when opened.
struct OpenPrinterEntry {
    Queue queue;
};

// Made on first use and not destroyed, so handles still work while static objects are torn down at
// exit.
HandleTable<OpenPrinterEntry, HANDLE>& printers() {
    static auto* t = new HandleTable<OpenPrinterEntry, HANDLE>(HandleKind::Printer);
    return *t;
}

// The queue an open printer names; false (ERROR_INVALID_HANDLE) for none.
bool queueOf(HANDLE printer, Queue* queue) {
    // The queue is copied out, so the caller holds no reference into the table and closing the
    // printer later does not touch its copy.
    if (printers().visit(printer, [&](const OpenPrinterEntry& e) { *queue = e.queue; }))
        return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

// Where the data files are said to lie, written as the callers split paths.
constexpr char kDataFolder[] = "\\etc\\cups\\ppd\\";

}  // namespace
}  // namespace win::gdi

namespace win {

using namespace gdi;

// Stores a copy of the named queue under a new handle. Once the arguments pass, *printer is
// cleared first, so a failed lookup or insertion leaves the caller with a null handle.
BOOL OpenPrinterA(LPCSTR name, HANDLE* printer, const PRINTER_DEFAULTSA* /*defaults*/) noexcept {
    if (name == nullptr || printer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    // An exception leaving a noexcept function would end the process, so whatever is thrown
    // becomes an error code.
    try {
        auto entry = std::make_unique<OpenPrinterEntry>();
        if (!findQueue(name, &entry->queue)) {
            SetLastError(ERROR_INVALID_PRINTER_NAME);
            return FALSE;
        }
        *printer = printers().insert(std::move(entry));
        if (!*printer) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return *printer ? TRUE : FALSE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

BOOL ClosePrinter(HANDLE printer) noexcept {
    if (printers().remove(printer) != nullptr) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// Meant to be called twice: with no buffer or too small a one it fails but stores the bytes
// needed, and the second call fills them. The record comes first and its strings follow; its
// pointers lead into the same buffer, so the caller cannot move the record by copying its bytes
// elsewhere.
BOOL GetPrinterDriverA(HANDLE printer, LPCSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                       LPDWORD needed) noexcept {
    try {
        Queue queue;
        if (!queueOf(printer, &queue)) return FALSE;
        if (needed == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (level != 2) {
            SetLastError(ERROR_INVALID_LEVEL);
            return FALSE;
        }
        // A null environment is accepted as this one, and case does not matter.
        if (environment != nullptr && strcasecmp(environment, kPrinterEnvironment) != 0) {
            SetLastError(ERROR_INVALID_ENVIRONMENT);
            return FALSE;
        }
        // In the record's order: name, environment, driver, data file,
        // configuration file.
        const std::string texts[5] = {queue.driver, kPrinterEnvironment, "",
                                      kDataFolder + queue.dataFile, ""};
        // Each string is counted with its terminator, so the empty ones still take one byte.
        size_t total = sizeof(DRIVER_INFO_2A);
        for (const std::string& t : texts) total += t.size() + 1;
        *needed = DWORD(total);
        if (buffer == nullptr || size < total) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        char* strings = reinterpret_cast<char*>(buffer) + sizeof(DRIVER_INFO_2A);
        LPSTR pointers[5];
        for (int i = 0; i < 5; ++i) {
            std::memcpy(strings, texts[i].c_str(), texts[i].size() + 1);
            pointers[i] = strings;
            strings += texts[i].size() + 1;
        }
        const DRIVER_INFO_2A info{3,           pointers[0], pointers[1],
                                  pointers[2], pointers[3], pointers[4]};
        // The record is built apart and copied as bytes, since a byte buffer need not be aligned
        // for it.
        std::memcpy(buffer, &info, sizeof info);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// A mode of 0 only asks for the structure's size. Otherwise the settings start at their defaults,
// take over the caller's values under DM_IN_BUFFER and are written out under DM_OUT_BUFFER;
// success gives 1 (IDOK), failure -1.
LONG DocumentPropertiesA(HWND /*window*/, HANDLE printer, LPCSTR /*device*/, DEVMODEA* out,
                         const DEVMODEA* in, DWORD mode) noexcept {
    try {
        Queue queue;
        if (!queueOf(printer, &queue)) return -1;
        if (mode == 0) return LONG(sizeof(DEVMODEA));
        if (mode & DM_IN_PROMPT) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return -1;
        }
        PrinterSettings settings;
        if (mode & DM_IN_BUFFER) {
            // The input is read completely before the output is written, so in and out may be the
            // same structure.
            DEVMODEA given;
            if (!readDevMode(in, &given) || !applyDevMode(given, &settings)) return -1;
        }
        if (mode & DM_OUT_BUFFER) {
            if (out == nullptr) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return -1;
            }
            DEVMODEA dm{};
            // The structure is zeroed and one byte of the field is left alone, so a long name is
            // cut but stays terminated: 31 characters fit the 32 bytes.
            std::memcpy(dm.dmDeviceName, queue.name.data(),
                        std::min(queue.name.size(), sizeof dm.dmDeviceName - 1));
            dm.dmSpecVersion = 0x0401;
            dm.dmSize = sizeof dm;
            // Tells the caller which members count; only the orientation and the copies are filled
            // from the settings.
            dm.dmFields = DM_ORIENTATION | DM_COPIES;
            dm.dmOrientation = settings.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            dm.dmCopies = SHORT(settings.copies);
            std::memcpy(out, &dm, sizeof dm);
        }
        return 1;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

}  // namespace win
