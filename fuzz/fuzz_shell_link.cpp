// Bytes of a shortcut file from anywhere: the Windows shortcut reader and the
// desktop link reader on the same input.
#include <win/shelllinkread.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A found target is a normal absolute path without NUL; a refusal leaves it
// empty.
void checkTarget(bool found, const std::string& target) {
    if (!found) {
        check(target.empty());
        return;
    }
    check(!target.empty() && target[0] == '/');
    check(target.find('\0') == std::string::npos);
    check(win::normalPath(target) == target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string target = "?";
    checkTarget(win::shortcutTarget(data, size, "/links/in", target), target);
    target = "?";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkTarget(win::desktopLinkTarget(text, target), target);
    return 0;
}
