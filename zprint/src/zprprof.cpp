// Printer identification and the print profile's switches and band limits.
#include "zprprof.h"

#include <win/profile.h>
#include <win/winspool.h>

#include <cstring>
#include <vector>

namespace zpr {

using namespace win;

namespace {

// Finds out which driver serves a printer and reads that driver's settings from an INI file.
// identifyPrinter picks one of two lookups by platform; each answers a driver name and a section
// name, or two empty strings when it fails. ZprProfile reads its switches from that section, while
// ZprBandLimit::lookup takes the driver name as a key. Without a path both classes keep their
// defaults.
constexpr DWORD kDriverInfoBytes = 512;
constexpr DWORD kNoEntry = 0x7FFF;

// NT, or a platform of version 4.0.
bool newPlatform(DWORD version) {
    const bool nt = (version & 0x80000000u) == 0;
    // The major version is in the low byte and the minor in the next: 0x80000004 is 4.0 and
    // passes, 0x80000A04 is 4.10 and does not.
    return nt || ((version & 0xFF) == 4 && ((version >> 8) & 0xFF) == 0);
}

PrinterId byDriver(const char* device) {
    PrinterId id;
    HANDLE printer;
    if (!OpenPrinterA(device, &printer, nullptr)) return id;
    // The strings of DRIVER_INFO_2A lie in this same buffer and info only points at them, so it
    // must live until they are copied into id.
    std::vector<BYTE> buffer(kDriverInfoBytes);
    DWORD needed = 0;
    BOOL ok = GetPrinterDriverA(printer, nullptr, 2, buffer.data(), DWORD(buffer.size()), &needed);
    if (!ok && needed > buffer.size()) {
        buffer.resize(size_t(needed) + 20);
        ok = GetPrinterDriverA(printer, nullptr, 2, buffer.data(), DWORD(buffer.size()), &needed);
    }
    ClosePrinter(printer);
    if (!ok) return id;
    DRIVER_INFO_2A info;
    std::memcpy(&info, buffer.data(), sizeof info);
    const std::string section = sectionOfDataFile(info.pDataFile ? info.pDataFile : "");
    if (section.empty()) return id;
    id.driverName = info.pName ? info.pName : "";
    id.section = section;
    return id;
}

PrinterId byPrinterPorts(const char* device) {
    PrinterId id;
    char entry[128] = {};
    GetProfileStringA("PrinterPorts", device, "", entry, sizeof entry);
    const char* comma = std::strchr(entry, ',');
    if (comma == nullptr || comma == entry) return id;
    id.driverName = device;
    id.section.assign(entry, size_t(comma - entry));
    return id;
}

}  // namespace

std::string sectionOfDataFile(const std::string& path) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) return {};
    const std::string base = path.substr(slash + 1);
    return base.substr(0, base.find('.'));
}

PrinterId identifyPrinter(const char* device, DWORD version) {
    // A null name would ask OpenPrinterA for the print server and GetProfileStringA for a list of
    // keys.
    if (device == nullptr || *device == 0) return {};
    return newPlatform(version) ? byDriver(device) : byPrinterPorts(device);
}

ZprProfile::ZprProfile(const char* device, const char* path, DWORD version)
    : id_(identifyPrinter(device, version)) {
    if (!valid() || path == nullptr) return;
    struct Key {
        int string;
        uint32_t flag;
    };
    static const Key kKeys[] = {{kStrOpaqueColorBlts, kOpaqueColorBlts},
                                {kStrOpaqueBinaryBlts, kOpaqueBinaryBlts},
                                {kStrOpaquePatBlts, kOpaquePatBlts},
                                {kStrErrorDiffusion, kErrorDiffusion},
                                {kStrTopToBottom, kTopToBottom}};
    // Drops the default, so that an explicit 0 can switch error diffusion off; the fallback of 1
    // brings it back when the key is absent.
    flags_ = 0;
    for (const Key& k : kKeys) {
        const INT fallback = k.flag == kErrorDiffusion ? 1 : 0;
        if (GetPrivateProfileIntA(id_.section.c_str(), zprString(k.string), fallback, path) != 0)
            flags_ |= k.flag;
    }
}

ZprBandLimit::ZprBandLimit(const char* path) : hasPath_(path != nullptr) {
    if (!hasPath_) return;
    path_ = path;
    bandSize_ = INT(GetPrivateProfileIntA(zprString(kStrLimitBandSize), zprString(kStrBandSize),
                                          100, path_.c_str()));
    if (bandSize_ < 0) bandSize_ = 0;
}

int32_t ZprBandLimit::lookup(const std::string& driverName) const {
    if (!hasPath_ || driverName.empty()) return 0;
    const INT rows = INT(GetPrivateProfileIntA(zprString(kStrLimitBandSize), driverName.c_str(),
                                               INT(kNoEntry), path_.c_str()));
    // An absent key comes back as kNoEntry, so an entry of 32767 rows also counts as no limit.
    if (rows == INT(kNoEntry) || rows < 0) return 0;
    return rows == 0 ? bandSize_ : rows;
}

}  // namespace zpr
