// Character classes and case of the ANSI code page.
#include <win/codepage.h>

#include "codepages.h"

namespace win {

namespace {

// Replaces every single-byte character of the string by its partner in the
// given case; two-byte characters move whole.
LPSTR changeCase(LPSTR text, bool upper) noexcept {
    if (text == nullptr) return nullptr;
    const detail::CodePage& cp = detail::ansiCodePage();
    auto value = reinterpret_cast<uintptr_t>(text);
    if (value < 0x10000) {
        const detail::ByteClass& c = cp.bytes[value & 0xFF];
        return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(upper ? c.upper : c.lower));
    }
    auto s = reinterpret_cast<unsigned char*>(text);
    for (size_t i = 0; s[i] != 0; ++i) {
        if (cp.lead[s[i]]) {
            if (s[i + 1] == 0) break;
            ++i;
            continue;
        }
        const detail::ByteClass& c = cp.bytes[s[i]];
        s[i] = upper ? c.upper : c.lower;
    }
    return text;
}

}  // namespace

BOOL IsDBCSLeadByte(BYTE byte) noexcept {
    return detail::ansiCodePage().lead[byte] ? TRUE : FALSE;
}

LPSTR CharUpperA(LPSTR text) noexcept {
    return changeCase(text, true);
}

LPSTR CharLowerA(LPSTR text) noexcept {
    return changeCase(text, false);
}

BOOL IsCharAlphaA(CHAR ch) noexcept {
    const detail::CodePage& cp = detail::ansiCodePage();
    auto b = static_cast<unsigned char>(ch);
    return !cp.lead[b] && cp.bytes[b].letter ? TRUE : FALSE;
}

BOOL IsCharAlphaNumericA(CHAR ch) noexcept {
    return IsCharAlphaA(ch) || (ch >= '0' && ch <= '9') ? TRUE : FALSE;
}

}  // namespace win
