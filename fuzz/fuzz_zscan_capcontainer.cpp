// Capability containers from a source: whatever the bytes, a container is
// read only from the bytes given, its enumeration items all lie in them,
// its current and default values are among its items, and every value can
// be checked against it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "twcap.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

// The first two bytes name the container type; the rest is the container.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    twain::TW_UINT16 conType;
    std::memcpy(&conType, data, 2);
    const uint8_t* bytes = data + 2;
    const size_t n = size - 2;
    // A copy of exactly the container's size, so that any read past it is seen.
    auto* copy = new uint8_t[n > 0 ? n : 1];
    std::memcpy(copy, bytes, n);
    ZsCapValues v;
    const bool read = ZsReadCapContainer(conType, copy, n, "fuzz", &v);
    if (read && v.conType == twain::TWON_ENUMERATION) {
        const unsigned item = twain::itemSize(v.itemType);
        check(v.raw.size() * (item ? item : 1) + 14 <= n || v.raw.empty());
        check(v.isFloat ? v.floats.size() == v.raw.size() : v.ints.size() == v.raw.size());
        if (!v.raw.empty() && !v.isFloat) {
            check(v.iMin <= v.iCurrent && v.iCurrent <= v.iMax);
            check(ZsCapAccepts(v, v.iCurrent) && ZsCapAccepts(v, v.iDefault));
        }
    }
    if (read && v.conType == twain::TWON_RANGE && !v.isFloat && v.iMin <= v.iMax)
        check(ZsCapAccepts(v, v.iMin));
    for (int32_t value : {0, 1, -1, 300, INT32_MAX, INT32_MIN}) {
        ZsCapAccepts(v, value);
        ZsCapAccepts(v, static_cast<double>(value) + 0.5);
    }
    delete[] copy;
    return 0;
}
