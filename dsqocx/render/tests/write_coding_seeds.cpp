// Writes the seed corpora of the coding fuzz targets into two folders: the
// LZW and LZSS vectors of the tests and codings of sample text, each behind
// the targets' option bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "render/testsupport/lzssmemory.h"
#include "render/testsupport/lzwcodes.h"
#include "render/testsupport/samples.h"

using namespace dsq;
using Bytes = std::vector<uint8_t>;

namespace {

// Builds small coded inputs and writes each to a file of its own, LZW seeds into the first folder
// given and LZSS seeds into the second. save puts the option bytes in front of the coded data and
// writes both in one go, replacing a file of the same name. Both folders must exist, as opening a
// file does not create them. main chains the calls with &&, so the first failure stops all later
// writes.
bool save(const std::string& folder, const std::string& name, const Bytes& head,
          const Bytes& body) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    Bytes bytes = head;
    bytes.insert(bytes.end(), body.begin(), body.end());
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and its result
    // counts because buffered data may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 if a file cannot be written and 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <lzw folder> <lzss folder>\n", argv[0]);
        return 2;
    }
    const std::string lzw = argv[1];
    const std::string lzss = argv[2];
    const Bytes text = testsupport::SampleText(3000);
    const Bytes longText = testsupport::SampleText(20000, 2);
    const Bytes mediumText = testsupport::SampleText(9000, 2);
    // Options: buffer size 512 (index 4), least significant bit first.
    const Bytes plain{4 << 2, 7};
    bool ok = save(lzw, "entry", plain, {0x00, 0x83, 0x08, 0x11, 0x18, 0x10}) &&
              save(lzw, "defining", plain, {0x00, 0x83, 0x08, 0x0C, 0x08}) &&
              save(lzw, "undefined", plain, {0x00, 0x05, 0x06, 0x04}) &&
              save(lzw, "beyond-next", plain, {0x00, 0x83, 0xB0, 0x0C, 0x08}) &&
              save(lzw, "end", plain, {0x01, 0x01}) &&
              save(lzw, "text", plain, testsupport::LzwEncode(text)) &&
              save(lzw, "text-with-clears", Bytes{1 << 2, 3}, testsupport::LzwEncode(longText)) &&
              save(lzw, "text-early-change", Bytes{(6 << 2) | 1, 9},
                   testsupport::LzwEncode(text, true)) &&
              save(lzw, "msb", Bytes{(4 << 2) | 2, 1}, {0x80, 0x10, 0x48, 0x50, 0x28, 0x08});
    const Bytes seed{5};
    // The "cut-match" seed is "own-output" without its last byte, so its input ends early.
    ok = ok && save(lzss, "literal", seed, {0x01, 0x41}) &&
         save(lzss, "own-output", seed, {0x01, 0x41, 0xEE, 0xF0}) &&
         save(lzss, "spaces", seed, {0x00, 0x00, 0x00}) &&
         save(lzss, "cut-match", seed, {0x01, 0x41, 0xEE}) &&
         save(lzss, "run", seed, {0x05, 0x41, 0xEE, 0xFF, 0x41}) &&
         save(lzss, "two-groups", seed,
              {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x00, 0xEE, 0xF5}) &&
         save(lzss, "text", Bytes{77}, testsupport::LzssEncode(text)) &&
         save(lzss, "text-decoded", Bytes{0x80 | 77}, testsupport::LzssEncode(text)) &&
         save(lzss, "window-round", Bytes{0x80 | 100}, testsupport::LzssEncode(mediumText));
    if (!ok) {
        std::fprintf(stderr, "cannot write the seeds\n");
        return 1;
    }
    return 0;
}
