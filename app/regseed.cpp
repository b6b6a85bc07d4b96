// The registry of a first run: the settings key with its defaults.
#include "regseed.h"

#include <forms/runtime.h>
#include <win/registry.h>

namespace qvimage {

bool SeedRegistry(const std::string& seedFile) {
    win::DWORD subKeys = 0, values = 0;
    if (win::RegQueryInfoKeyA(win::HKEY_CURRENT_USER, nullptr, nullptr, nullptr, &subKeys, nullptr,
                              nullptr, &values, nullptr, nullptr, nullptr,
                              nullptr) != win::ERROR_SUCCESS)
        return false;
    if (subKeys != 0 || values != 0) return false;
    return win::regImportFile(win::HKEY_CURRENT_USER, seedFile.c_str()) == win::ERROR_SUCCESS;
}

std::string SeedFilePath() {
    return win::forms::App.Path() + "/qvimage.reg";
}

}  // namespace qvimage
