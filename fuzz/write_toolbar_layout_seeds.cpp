// Writes the seed corpus of the tool-bar layout target: the layouts the main
// program stores for each combination of its three flags, a reordered row,
// and refused values (short, unknown entry, repeated button, separator at a
// button's place).
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Layouts are 34 numbers, built here, altered by main for the odd cases and written by writeSeed
// as four bytes each, lowest first. Slot k holds 100 + k, except for five fixed separators of -1
// and three slots that hold -1 or 0 by flag. The flags run backwards through the row: first sets
// slot 30, second 17, third 12.
std::vector<std::int32_t> storedLayout(bool first, bool second, bool third) {
    std::vector<std::int32_t> e(34);
    for (int k = 0; k < 34; ++k) e[k] = 100 + k;
    for (int k : {3, 7, 15, 19, 25}) e[k] = -1;
    e[12] = third ? -1 : 0;
    e[17] = second ? -1 : 0;
    e[30] = first ? -1 : 0;
    return e;
}

// Drops cut bytes from the end, which must not exceed the data. A full layout is 136 bytes, and -1
// becomes four FF bytes.
bool writeSeed(const std::string& folder, const std::string& name,
               const std::vector<std::int32_t>& entries, std::size_t cut = 0) {
    std::string bytes;
    for (std::int32_t v : entries) {
        const auto u = static_cast<std::uint32_t>(v);
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<char>((u >> (8 * b)) & 0xFF));
    }
    if (cut) bytes.resize(bytes.size() - cut);
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors in flushing.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    // Each bit is one flag: 5 sets first and third, so slots 30 and 12 hold -1 and slot 17 holds
    // 0. With &=, later seeds are written even after a failure.
    for (int flags = 0; flags < 8; ++flags)
        ok &= writeSeed(folder, "stored_" + std::to_string(flags),
                        storedLayout(flags & 1, flags & 2, flags & 4));
    auto swapped = storedLayout(true, true, true);
    std::swap(swapped[0], swapped[1]);
    ok &= writeSeed(folder, "reordered", swapped);
    ok &= writeSeed(folder, "short", storedLayout(true, true, true), 1);
    auto unknown = storedLayout(false, false, false);
    // One below the lowest button number, 100; the 134 used next is one above the highest, 133.
    unknown[5] = 99;
    ok &= writeSeed(folder, "unknown_entry", unknown);
    auto missing = storedLayout(false, false, false);
    missing[5] = 134;
    ok &= writeSeed(folder, "no_such_button", missing);
    auto repeated = storedLayout(false, false, false);
    // Slot 5 already holds 105.
    repeated[6] = 105;
    ok &= writeSeed(folder, "repeated", repeated);
    auto misplaced = storedLayout(false, false, false);
    misplaced[4] = -1;
    ok &= writeSeed(folder, "separator_at_button", misplaced);
    auto longer = storedLayout(true, false, true);
    // A 35th entry makes the file 140 bytes.
    longer.push_back(40);
    ok &= writeSeed(folder, "longer_narrow", longer);
    return ok ? 0 : 1;
}
