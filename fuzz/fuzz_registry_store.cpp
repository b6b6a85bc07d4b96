// Registry store files from outside: the reader refuses what is not whole
// (saying why) and never reads out of bounds; every file it takes writes
// back to a file that reads to the same tree and writes the same again, and
// so does any key of it exported alone. Inputs of odd length are read under
// code page 932, the others under 1252.
#include <win/codepage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keytree.h"
#include "storefile.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace win::detail;
    static const bool has932 = [] {
        win::UINT old = win::SetACP(932);
        bool ok = old != 0 && win::GetACP() == 932;
        win::SetACP(1252);
        return ok;
    }();
    win::SetACP(size % 2 == 1 && has932 ? 932 : 1252);

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RegKey root;
    StoreFileError error;
    if (!readStoreText(text, &root, &error)) {
        check(!error.reason.empty());
        return 0;
    }
    const std::string written = writeStoreText(root);
    RegKey back;
    check(readStoreText(written, &back, &error));
    check(sameTree(root, back));
    check(writeStoreText(back) == written);

    if (!root.subkeys.empty()) {
        const RegKey& first = *root.subkeys.front();
        const std::string part = writeStoreText(root, KeyPath{first.name});
        RegKey alone;
        check(readStoreText(part, &alone, &error));
        check(alone.values.empty() && alone.subkeys.size() == 1);
        check(sameTree(*alone.subkeys.front(), first));
    }
    return 0;
}
