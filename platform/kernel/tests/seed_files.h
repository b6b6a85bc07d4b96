// Writing a fuzz target's seed corpus: named byte strings into a folder.
#ifndef KERNEL_TESTS_SEED_FILES_H
#define KERNEL_TESTS_SEED_FILES_H

#include <cstdio>
#include <string>

namespace kerneltest {

struct SeedFile {
    std::string name;
    std::string bytes;
};

// Writes each seed as folder/name; false (with a message) at the first that
// cannot be written.
template <class Seeds>
bool writeSeedFiles(const std::string& folder, const Seeds& seeds) {
    for (const SeedFile& s : seeds) {
        std::string path = folder + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok =
            f != nullptr && std::fwrite(s.bytes.data(), 1, s.bytes.size(), f) == s.bytes.size();
        if (f != nullptr && std::fclose(f) != 0) ok = false;
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace kerneltest

#endif
