// Loading the PixTran interface library by its full path in the system
// folder and calling through its entry points.
#include "pxwload.h"

#include <unistd.h>
#include <win/folders.h>
#include <win/module.h>

#include <cstring>
#include <string>

#include "zslog.h"

namespace {

#define PXW_ENTRIES(X)                                                                   \
    X(PixdfltInit)                                                                       \
    X(PixdfltDone)                                                                       \
    X(PixDrvGetError)                                                                    \
    X(PixDrvInitialize) X(PixDrvUnload) X(PixDrvRunStart) X(PixDrvRunDone) X(PixDrvLoad) \
        X(PixDrvGetScanName) X(PixDrvSetScanName) X(PixFileFindNext) X(PixFileFindFirst) \
            X(PixDrvRunStep) X(PixPrintDecimal) X(PixLoadString) X(PixMemAlloc)

struct Library {
    win::HMODULE module;
    int loads = 0;
// The pointer type comes from the header's own prototype, so a call with wrong arguments fails to
// compile.
#define DECLARE(name) decltype(&::name) name = nullptr;
    PXW_ENTRIES(DECLARE)
#undef DECLARE
};

Library g_library;

// Gives a call without an entry point a negative status, so callers handle it like a driver's own
// failure.
PIXSTATUS missing(const char* name) {
    const std::string line = std::string("pixtrnld: ") + name + " proc not found";
    ZsLog(kLogError, line.c_str());
    return PIX_ERR_NOENTRY;
}

}  // namespace

// The pointer is tested at each call, not once at load time: a library lacking one entry point
// still serves the others.
#define PXW_CALL(name, ...) \
    (g_library.name != nullptr ? g_library.name(__VA_ARGS__) : missing(#name))

// Every successful call needs its own PxwUnloadLibrary; a failed one leaves the count at 0 and
// must not be paired.
int32_t PxwLoadLibrary() {
    if (g_library.loads > 0) {
        ++g_library.loads;
        return 0;
    }
    char folder[win::MAX_PATH];
    const win::UINT n = win::GetSystemDirectoryA(folder, sizeof folder);
    // A result as large as the buffer means the path did not fit, so it counts as a failure.
    if (n == 0 || n >= sizeof folder) return PIX_ERR_NOLIBRARY;
    const std::string path = std::string(folder, n) + "\\pixdfltn.dll";
    if (access(win::ToNativePath(path.c_str()).c_str(), F_OK) != 0) return PIX_ERR_NOLIBRARY;
    win::HMODULE module = win::LoadLibraryA(path.c_str());
    if (!module) return PIX_ERR_NOLIBRARY;
    g_library.module = module;
#define RESOLVE(name) \
    g_library.name = reinterpret_cast<decltype(&::name)>(win::GetProcAddress(module, #name));
    // Entry points that are not found stay null here without failing the load.
    PXW_ENTRIES(RESOLVE)
#undef RESOLVE
    g_library.loads = 1;
    PXW_CALL(PixdfltInit);
    return 0;
}

void PxwUnloadLibrary() {
    if (g_library.loads == 0) return;
    // Only the last user goes on. After three loads, the first two unloads just bring the count to
    // 2 and 1.
    if (--g_library.loads > 0) return;
    // Must come before FreeLibrary, while the library's code is still mapped.
    PXW_CALL(PixdfltDone);
    win::FreeLibrary(g_library.module);
    // Clears the pointers with the count, so a late call ends in missing() and not in unmapped
    // code.
    g_library = Library{};
}

bool PxwLibraryLoaded() {
    return g_library.loads > 0;
}

namespace pxw {

PIXSTATUS DrvGetError(const PIXDRIVER* driver, PIXSTATUS status, char* text, uint32_t size) {
    return PXW_CALL(PixDrvGetError, 0, driver, status, text, size);
}
PIXSTATUS DrvInitialize(PIXDRIVER* driver, const char* name) {
    return PXW_CALL(PixDrvInitialize, driver, name, 0);
}
PIXSTATUS DrvUnload(PIXDRIVER* driver) {
    return PXW_CALL(PixDrvUnload, driver);
}
PIXSTATUS DrvRunStart(PIXDRIVER* driver, PIXRUN* run) {
    return PXW_CALL(PixDrvRunStart, driver, run);
}
PIXSTATUS DrvRunDone(uint32_t run) {
    return PXW_CALL(PixDrvRunDone, run);
}
PIXSTATUS DrvLoad(const char* name, PIXDRIVER* driver, uint32_t flags) {
    return PXW_CALL(PixDrvLoad, 0, name, driver, flags);
}
PIXSTATUS DrvGetScanName(char* text) {
    return PXW_CALL(PixDrvGetScanName, 0, text);
}
PIXSTATUS DrvSetScanName(uint32_t window) {
    return PXW_CALL(PixDrvSetScanName, window);
}
PIXSTATUS FileFindNext(PIXFIND* record) {
    return PXW_CALL(PixFileFindNext, record);
}
PIXSTATUS FileFindFirst(const char* pattern, PIXFIND* record) {
    return PXW_CALL(PixFileFindFirst, pattern, 0, record);
}
PIXSTATUS DrvRunStep(uint32_t run, uint8_t* buffer, uint32_t bytes) {
    return PXW_CALL(PixDrvRunStep, run, buffer, bytes, 0);
}
void PrintDecimal(char* text, int32_t number) {
    // Tests the pointer itself, without PXW_CALL, so a missing entry point is not logged; a failed
    // conversion also gives an empty text.
    if (g_library.PixPrintDecimal == nullptr || g_library.PixPrintDecimal(text, number, 0) < 0)
        text[0] = '\0';
}
void* MemAlloc(uint32_t bytes) {
    // No PXW_CALL here, as its fallback is a status and not a pointer.
    return g_library.PixMemAlloc != nullptr ? g_library.PixMemAlloc(bytes, 0) : nullptr;
}

}  // namespace pxw
