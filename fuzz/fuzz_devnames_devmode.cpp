// The DEVNAMES and DEVMODEA blocks the print dialog reads back from its
// callers. Input: a two-byte little-endian length n, then n bytes of a
// DEVNAMES block, then the rest as a DEVMODEA block; each is read from a
// heap copy of exactly its size, and what reads back is written again as
// new blocks that must read back the same.
#include <win/memory.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "devblocks.h"

using namespace win;
using namespace win::cdlg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t n = size_t(data[0]) | size_t(data[1]) << 8;
    data += 2;
    size -= 2;
    if (n > size) n = size;
    std::vector<BYTE> names(data, data + n), mode(data + n, data + size);

    DevNamesText text;
    if (readDevNames(names.data(), names.size(), &text)) {
        HGLOBAL block = makeDevNames(text);
        DevNamesText again;
        if (block) {
            if (!readDevNamesHandle(block, &again) || again.driver != text.driver ||
                again.device != text.device || again.port != text.port ||
                again.isDefault != text.isDefault)
                abort();
            GlobalFree(block);
        }
    }
    DEVMODEA dm;
    std::vector<BYTE> extra;
    if (readDevMode(mode.data(), mode.size(), &dm, &extra)) {
        if (dm.dmSize < kDevModeMinSize) abort();
        HGLOBAL block = makeDevMode(dm, extra);
        DEVMODEA again;
        std::vector<BYTE> extraAgain;
        if (block) {
            if (!readDevModeHandle(block, &again, &extraAgain) || extraAgain != extra ||
                std::memcmp(again.dmDeviceName, dm.dmDeviceName, sizeof dm.dmDeviceName) != 0 ||
                again.dmCopies != dm.dmCopies || again.dmOrientation != dm.dmOrientation)
                abort();
            GlobalFree(block);
        }
    }
    return 0;
}
