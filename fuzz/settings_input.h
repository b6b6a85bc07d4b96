// The input of the settings fuzz target: for each value of the settings key
// in order, then for the window position text, one length byte and that
// many bytes (the input may end early: the values after it are missing).
// After them come pairs of such texts, name and data, for the values of the
// "File Associations" key.
#ifndef FUZZ_SETTINGS_INPUT_H
#define FUZZ_SETTINGS_INPUT_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace settingsfuzz {

inline constexpr std::array<const char*, 24> kValueNames = {"WindowPosition", "OpenFileDirectory",
                                                            "ShowToolBar",    "ShowStatusBar",
                                                            "MultiRowTabs",   "ThumbLocation",
                                                            "ThumbHeight",    "ThumbWidth",
                                                            "ThumbRows",      "ScanMode",
                                                            "AutoAssociate",  "FaxPrinter",
                                                            "FitTo",          "DisplayFormat",
                                                            "FitToCustom",    "Zoom1",
                                                            "Zoom2",          "Zoom3",
                                                            "Zoom4",          "Zoom5",
                                                            "Zoom6",          "Zoom7",
                                                            "Zoom8",          "Zoom9"};

// The texts of an input: one per value name present, then the position
// (and, with `all`, every text after them).
inline std::vector<std::string> split(const uint8_t* data, size_t size, bool all = false) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < size && (all || out.size() <= kValueNames.size())) {
        const size_t n = data[at++];
        const size_t take = n < size - at ? n : size - at;
        out.emplace_back(reinterpret_cast<const char*>(data + at), take);
        at += take;
    }
    return out;
}

inline std::string join(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        out.push_back(static_cast<char>(t.size()));
        out += t;
    }
    return out;
}

}  // namespace settingsfuzz

#endif
