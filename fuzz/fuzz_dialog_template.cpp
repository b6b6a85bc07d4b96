// Dialog templates from outside (RT_DIALOG resources of data-file modules):
// the reader answers true or false without reading past the bytes, and
// what it answers stays inside them and inside its limits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dlgtemplate_read.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that ASan sees any read past it.
    std::vector<uint8_t> bytes(data, data + size);
    win::user::DialogSpec spec;
    if (!win::user::readDialogTemplate(bytes.data(), bytes.size(), &spec)) return 0;
    check(spec.cx >= 0 && spec.cx <= 32767 && spec.cy >= 0 && spec.cy <= 32767);
    const uint8_t* end = bytes.data() + bytes.size();
    for (const win::user::DialogItemSpec& item : spec.items) {
        check(item.cx >= 0 && item.cx <= 32767 && item.cy >= 0 && item.cy <= 32767);
        check(!item.className.empty());
        if (item.dataSize != 0) {
            check(item.data >= bytes.data() && item.data <= end);
            check(item.dataSize <= size_t(end - item.data));
        }
    }
    return 0;
}
