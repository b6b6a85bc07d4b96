// The printer list of the print dialogs, from the spooler's profile lists.
#include "printers.h"

#include <strings.h>
#include <win/profile.h>
#include <win/winspool.h>

namespace win::cdlg {
namespace {

// A profile value or key list, grown until it fits.
std::string profileText(const char* section, const char* key) {
    std::string buffer(4096, '\0');
    for (;;) {
        DWORD n = GetProfileStringA(section, key, "", buffer.data(), DWORD(buffer.size()));
        // A cut value returns the size less 1 and a cut key list the size less 2, so with 4096
        // bytes only 4093 or fewer count as whole. The buffer then grows fourfold; at 16 MB the
        // text is taken as it is, which ends the loop.
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 24)) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace

std::vector<Printer> listPrinters(std::string* defaultName) {
    std::vector<Printer> printers;
    // A null key asks for the section's key names, NUL between them, instead of one value.
    std::string keys = profileText("devices", nullptr);
    for (size_t at = 0; at < keys.size();) {
        size_t end = keys.find('\0', at);
        if (end == std::string::npos) end = keys.size();
        std::string name = keys.substr(at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        std::string value = profileText("devices", name.c_str());
        // Splits at the first comma: "winspool,LPT1:" gives driver "winspool" and port "LPT1:".
        // Without a comma the whole value is the driver.
        size_t comma = value.find(',');
        Printer p{name, value.substr(0, comma),
                  comma == std::string::npos ? std::string() : value.substr(comma + 1)};
        printers.push_back(std::move(p));
    }
    // The name ends at the first comma. defaultName is written unconditionally, so it must not be
    // null.
    std::string device = profileText("windows", "device");
    *defaultName = device.substr(0, device.find(','));
    return printers;
}

int findPrinter(const std::vector<Printer>& printers, const std::string& name) {
    for (size_t i = 0; i < printers.size(); ++i)
        if (strcasecmp(printers[i].name.c_str(), name.c_str()) == 0) return int(i);
    return -1;
}

bool printerDefaults(const std::string& name, DEVMODEA* mode) {
    HANDLE printer{};
    // A printer that cannot be opened leaves mode untouched.
    if (!OpenPrinterA(name.c_str(), &printer, nullptr)) return false;
    *mode = DEVMODEA{};
    // DM_OUT_BUFFER alone fills mode without showing a dialog; success is IDOK, which is 1.
    LONG answer = DocumentPropertiesA(HWND{}, printer, name.c_str(), mode, nullptr, DM_OUT_BUFFER);
    ClosePrinter(printer);
    return answer == 1;
}

}  // namespace win::cdlg
