// The BMP reader on its own: header checks, palettes and every row.
#include "fuzz_zfile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzzf::readAll(data, size, zf::openBmp, 1);
    return 0;
}
