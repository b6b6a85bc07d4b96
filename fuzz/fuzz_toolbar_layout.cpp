// Fuzz target: the stored tool-bar layout (a registry value) read against the
// 34-place row of the main window, and the flow of the row it gives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "forms/comctl_layout.h"

namespace {

constexpr int kPlaces = 34;

std::vector<bool> designSeparators() {
    std::vector<bool> separators(kPlaces, false);
    for (int k : {3, 7, 12, 15, 17, 19, 25, 30}) separators[k] = true;
    return separators;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<bool> separators = designSeparators();
    bool sep[kPlaces];
    for (int k = 0; k < kPlaces; ++k) sep[k] = separators[k];
    const auto shown = win::forms::readToolbarLayout({data, size}, {sep, kPlaces});
    if (!shown) return 0;
    std::vector<bool> seen(kPlaces, false);
    std::vector<win::forms::ToolItem> items;
    for (int place : *shown) {
        if (place < 0 || place >= kPlaces || seen[place]) __builtin_trap();
        seen[place] = true;
        items.push_back({separators[place], place == 12 ? 96 : 0, true});
    }
    // The width comes from the value's last byte, so wrapping is exercised too.
    const int width = size > 136 ? data[size - 1] * 4 : 24 * kPlaces;
    const auto flow = win::forms::flowToolbar(items, width, true);
    if (flow.places.size() != items.size() || flow.rows < 1) __builtin_trap();
    return 0;
}
