// The GIF reader on its own: the record walk, extensions, colour maps and
// the first frame drawn on its screen.
#include "fuzz_zfile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzzf::readAll(data, size, zf::openGif, 1);
    return 0;
}
