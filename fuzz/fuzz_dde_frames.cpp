// Bytes from another program on an execute connection: the server's frame
// reader, fed in pieces whose sizes the input's first byte chooses.
#include <win/dde.h>

#include <cstddef>
#include <cstdint>

#include "ddeframe.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace win::dde;
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 17) + 1;
    ++data;
    --size;
    FrameReader reader;
    size_t at = 0;
    while (at < size) {
        const size_t n = size - at < piece ? size - at : piece;
        const size_t used = reader.feed(data + at, n);
        check(used <= n);
        at += used;
        if (reader.state() == FrameState::bad) break;
        if (reader.state() == FrameState::frame) {
            check(!reader.frame().empty() && reader.frame().size() <= win::DDE_MAX_EXECUTE);
            reader.next();
        } else {
            check(used == n);
        }
    }
    return 0;
}
