// The JPEG reader on its own: headers, every colour space, progressive
// scans, truncation, all rows.
#include "fuzz_zfile_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzzf::readAll(data, size, zf::openJpeg, 1);
    return 0;
}
