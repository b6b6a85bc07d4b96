// Writes the seed corpus of the profile fuzz target into the folder named
// on the command line: the test profiles, and sRGB cut after its tag table.
#include <cstdio>
#include <string>
#include <vector>

#include "icm_testprofiles.h"

namespace {

bool writeSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using icmtest::Profile;
    const std::string folder = argv[1];
    std::vector<uint8_t> srgb = icmtest::profileBytes(Profile::Srgb);
    std::vector<uint8_t> cut(srgb.begin(), srgb.begin() + 132 + 12 * 3);
    cut[0] = cut[1] = cut[2] = 0;
    cut[3] = static_cast<uint8_t>(cut.size());
    const bool ok = writeSeed(folder + "/srgb.icc", srgb) &&
                    writeSeed(folder + "/linear.icc", icmtest::profileBytes(Profile::LinearRgb)) &&
                    writeSeed(folder + "/grey.icc", icmtest::profileBytes(Profile::Grey)) &&
                    writeSeed(folder + "/srgb-cut.icc", cut);
    if (!ok) std::fprintf(stderr, "cannot write the seeds into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
