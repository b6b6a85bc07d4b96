// Automation strings: a 32-bit byte length, the characters, a zero character.
#include <win/oleauto.h>

#include <cstdlib>
#include <cstring>

namespace win {

namespace {

// A string of `bytes` bytes, its length and terminator written; the bytes
// copied from `from` when given.
BSTR allocBytes(const void* from, size_t bytes) {
    // The cap leaves room for the 4-byte prefix and the 2-byte terminator, so the sum passed to
    // malloc can't wrap on a 32-bit size_t and the length fits the DWORD.
    if (bytes > 0x7FFFFFF0u) return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const DWORD length = static_cast<DWORD>(bytes);
    std::memcpy(block, &length, sizeof length);
    BYTE* chars = block + sizeof(DWORD);
    if (from != nullptr && bytes != 0) std::memcpy(chars, from, bytes);
    // Two byte stores, because `bytes` may be odd and the terminator then isn't aligned for an
    // OLECHAR.
    chars[bytes] = 0;
    chars[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(chars);
}

size_t wideLength(LPCOLESTR text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

BSTR SysAllocString(LPCOLESTR text) noexcept {
    if (text == nullptr) return nullptr;
    return allocBytes(text, wideLength(text) * sizeof(OLECHAR));
}

// Null text still gives a string of the asked length, its characters unset for the caller to fill.
BSTR SysAllocStringLen(LPCOLESTR text, UINT length) noexcept {
    return allocBytes(text, size_t{length} * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(LPCSTR text, UINT bytes) noexcept {
    return allocBytes(text, bytes);
}

BOOL SysReAllocStringLen(BSTR* string, LPCOLESTR text, UINT length) noexcept {
    if (string == nullptr) return FALSE;
    // The new string is made before the old one goes, so `text` may point into `*string`, and a
    // failed allocation leaves the old string in place.
    BSTR fresh = allocBytes(text, size_t{length} * sizeof(OLECHAR));
    if (fresh == nullptr) return FALSE;
    SysFreeString(*string);
    *string = fresh;
    return TRUE;
}

BOOL SysReAllocString(BSTR* string, LPCOLESTR text) noexcept {
    const OLECHAR empty = 0;
    if (text == nullptr) text = &empty;
    return SysReAllocStringLen(string, text, static_cast<UINT>(wideLength(text)));
}

void SysFreeString(BSTR string) noexcept {
    // Callers hold an address 4 bytes into the block; free needs the one malloc returned.
    if (string != nullptr) std::free(reinterpret_cast<BYTE*>(string) - sizeof(DWORD));
}

UINT SysStringByteLen(BSTR string) noexcept {
    if (string == nullptr) return 0;
    DWORD length;
    std::memcpy(&length, reinterpret_cast<const BYTE*>(string) - sizeof(DWORD), sizeof length);
    return length;
}

UINT SysStringLen(BSTR string) noexcept {
    // The division drops an odd last byte: 5 bytes count as 2 characters.
    return SysStringByteLen(string) / sizeof(OLECHAR);
}

}  // namespace win
