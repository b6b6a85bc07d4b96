// The PixTran driver list, the default driver and a driver's configuration.
#include <win/folders.h>
#include <win/module.h>
#include <win/system.h>
#include <win/window.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "pxwdriver.h"
#include "pxwload.h"
#include "zslog.h"

namespace {

// The list in progress: one per process, its state a mark in the caller's
// ZS_ENUMSTATE (never a pointer the caller could forge).
struct DriverList {
    // While this is set the list also holds one counted library load; endList gives back both
    // together.
    std::unique_ptr<PIXFIND> record;
    std::string pattern;  // the folder and the file pattern
    std::string extension;
};

DriverList g_list;

// Built on the first call and kept for the life of the process. With a Windows folder of
// C:\WINDOWS and the top bit of the version clear, the pattern is C:\WINDOWS\PIXTRAN\*.PXN.
const DriverList& listSetUp() {
    static const DriverList fixed = [] {
        DriverList l;
        const bool nt = (win::GetVersion() & 0x80000000u) == 0;
        l.extension = nt ? ".PXN" : ".PXW";
        char folder[win::MAX_PATH];
        const win::UINT n = win::GetWindowsDirectoryA(folder, sizeof folder);
        // A result as large as the buffer means the folder did not fit and its text cannot be
        // used; the path is then left empty.
        std::string path = n > 0 && n < sizeof folder ? std::string(folder, n) : std::string();
        l.pattern = path + "\\PIXTRAN\\*" + l.extension;
        return l;
    }();
    return fixed;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        // The casts matter: toupper is undefined for a negative char, which a byte above 127 can
        // be.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The base name of a listed file: the extension goes only when the name ends in it.
std::string baseName(const char* file, const std::string& extension) {
    // The length is bounded by the field, so a name that fills it without a terminator is not read
    // past its end.
    std::string name(file, strnlen(file, PIX_NAME_SIZE));
    if (name.size() >= extension.size() &&
        equalsIgnoringCase(name.substr(name.size() - extension.size()), extension.c_str())) {
        name.resize(name.size() - extension.size());
    }
    return name;
}

// Size must be at least 1, since size - 1 would wrap at 0. With size 4, "PIXEL" becomes "PIX" and
// the terminator.
void copyCut(const std::string& text, char* out, uint32_t size) {
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void endList() {
    g_list.record.reset();
    PxwUnloadLibrary();
}

}  // namespace

// Each call hands out one usable driver and stops; the find record in g_list carries the position
// to the next call. Files that are skipped are passed over within the same call.
int CPxwDriver::GetEachDriver(char* display, char* driver, uint32_t size, ZS_ENUMSTATE* state) {
    if (display == nullptr || driver == nullptr || state == nullptr || size == 0)
        return ZS_BADPARAMETER;
    const DriverList& fixed = listSetUp();
    PIXSTATUS st = 0;
    // A mark without a record starts a new list too, so a stale state cannot reach FileFindNext
    // with null.
    if (*state == 0 || !g_list.record) {
        // Starting over ends the unfinished list first; otherwise its library load would stay
        // counted.
        if (g_list.record) endList();
        if (PxwLoadLibrary() != 0) return ZS_ERR_NODRIVERS;
        g_list.record.reset(new (std::nothrow) PIXFIND{});
        if (!g_list.record) {
            PxwUnloadLibrary();
            return ZS_ERR_NOMEMORY;
        }
        *state = 1;
        st = pxw::FileFindFirst(fixed.pattern.c_str(), g_list.record.get());
    } else {
        st = pxw::FileFindNext(g_list.record.get());
    }
    for (;;) {
        // The end and a failure both drop the record and the library load and clear the caller's
        // mark, so the next call starts from the first file.
        if (st < 0) {
            const bool end = PixStatusCode(st) == PIX_ERR_NOMOREFILES;
            endList();
            *state = 0;
            return end ? ZS_ENDOFDATA : ZS_ERR_DRIVER;
        }
        const std::string name = baseName(g_list.record->fileName, fixed.extension);
        // Passes over PIXDFLTN and names that begin with F_ in either case: "f_one" is skipped,
        // "FAX" is not.
        if (!equalsIgnoringCase(name, "PIXDFLTN") &&
            !(name.size() >= 2 && std::toupper(static_cast<unsigned char>(name[0])) == 'F' &&
              name[1] == '_')) {
            // Keeps the system from showing a file error box while drivers are tried; the former
            // mode is put back below.
            const win::UINT mode = win::SetErrorMode(win::SEM_NOOPENFILEERRORBOX);
            PIXDRIVER block{};
            // The digit marks "no answer": if the driver does not load or leaves the text alone,
            // the isalpha test below rejects it.
            char model[PIX_MODEL_SIZE] = "1";
            if (pxw::DrvLoad(name.c_str(), &block, 0) >= 0 && block.entry != nullptr) {
                block.entry(block.handle, PIX_MSG_MODEL, PIX_MODEL_PARAM,
                            reinterpret_cast<intptr_t>(model));
                model[sizeof model - 1] = '\0';
                pxw::DrvUnload(&block);
            }
            win::SetErrorMode(mode);
            if (std::isalpha(static_cast<unsigned char>(model[0]))) {
                copyCut(name, driver, size);
                copyCut(model, display, size);
                return ZS_OK;
            }
        }
        st = pxw::FileFindNext(g_list.record.get());
    }
}

int CPxwDriver::SetDefaultDriver(win::HWND window) {
    if (!win::IsWindow(window)) return ZS_ERR_DRIVER;
    if (PxwLoadLibrary() != 0) return ZS_ERR_NODRIVERS;
    // The load is held just for the dialog; the status is saved before the library is let go.
    const PIXSTATUS st = pxw::DrvSetScanName(window.value);
    PxwUnloadLibrary();
    if (st >= 0) return ZS_OK;
    return PixStatusCode(st) == PIX_ERR_CANCELLED ? ZS_ERR_CANCELLED : ZS_ERR_DRIVER;
}

int CPxwDriver::GetDefaultDriver(char* text) {
    if (text == nullptr) return ZS_BADPARAMETER;
    if (PxwLoadLibrary() != 0) return ZS_ERR_NODRIVERS;
    char name[PIX_NAME_SIZE] = {};
    if (pxw::DrvGetScanName(name) < 0) name[0] = '\0';
    name[sizeof name - 1] = '\0';
    // The caller's buffer must hold ZS_TEXT_MAX bytes. When no default can be read the text is
    // empty and the call still succeeds.
    copyCut(name, text, ZS_TEXT_MAX);
    PxwUnloadLibrary();
    return ZS_OK;
}

// Needs the library loaded by an open PixTran source; the driver loaded for
// the dialog is unloaded afterwards.
int CPxwDriver::Configure(const char* name, win::HWND window) {
    if (name == nullptr) return ZS_BADPARAMETER;
    PIXDRIVER block{};
    if (pxw::DrvLoad(name, &block, 8) < 0 || block.entry == nullptr) return ZS_ERR_OPENFAILED;
    // The status is taken before the unload, so the driver is unloaded whether or not the
    // configuration succeeded.
    const PIXSTATUS st = block.entry(block.handle, PIX_MSG_CONFIGURE, 0, window.value);
    pxw::DrvUnload(&block);
    return st < 0 ? ZS_ERR_CONFIGURE : ZS_OK;
}
