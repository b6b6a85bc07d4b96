// Our own settings of the source manager: the default source, in a small
// profile file of the user's settings folder.
#include <win/profile.h>

#include <cstdlib>
#include <vector>

#include "manager.h"

namespace twain::detail {

namespace {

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
    return folder + "/quorvane/twain.ini";
}

}  // namespace

std::string configuredDefaultSource() {
    std::string file = settingsFile();
    if (file.empty()) return {};
    std::vector<char> value(kMaxDeviceText + 2);
    win::DWORD n =
        win::GetPrivateProfileStringA("Sources", "Default", "", value.data(),
                                      static_cast<win::DWORD>(value.size()), file.c_str());
    return std::string(value.data(), n);
}

}  // namespace twain::detail
