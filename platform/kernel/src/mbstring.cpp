// Comparisons of multibyte strings of the ANSI code page.
#include <win/codepage.h>

#include "codepages.h"

namespace win {

namespace {

// The character at s: a lead byte and its trail byte make one (a lead byte
// before the terminator ends the string); *len gets its length (0 at the end).
unsigned charAt(const detail::CodePage& cp, const unsigned char* s, size_t* len) {
    if (cp.lead[s[0]]) {
        *len = s[1] != 0 ? 2 : 0;
        // The lead byte goes in the high half: lead 0x82 with trail 0xA0 gives 0x82A0. Two-byte
        // characters thus lie above 0xFF and single bytes do not, which is how the key functions
        // tell them apart.
        return *len != 0 ? static_cast<unsigned>(s[0] << 8 | s[1]) : 0;
    }
    *len = s[0] != 0 ? 1 : 0;
    return s[0];
}

// Reduces a 64-bit difference to -1, 0 or 1, as a plain conversion to int could lose its high bits
// and with them the sign.
int sign(long long d) {
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Compares character by character the keys that key(character) gives.
template <class Key>
int compareBy(const detail::CodePage& cp, const unsigned char* a, const unsigned char* b, Key key) {
    for (;;) {
        size_t la, lb;
        unsigned ca = charAt(cp, a, &la), cb = charAt(cp, b, &lb);
        // Has to come before the keys are compared, since a length of 0 would stop the pointers
        // from advancing. A string that is the start of the other sorts first: for "ab" and "abc"
        // the third round has la 0 and lb 1 and returns -1.
        if (la == 0 || lb == 0) return la == lb ? 0 : la == 0 ? -1 : 1;
        long long ka = key(ca), kb = key(cb);
        if (ka != kb) return sign(ka - kb);
        // Each string advances by its own character length, because equal keys can come from a
        // single-byte character on one side and a two-byte one on the other.
        a += la, b += lb;
    }
}

// The passes of collate, from the strongest difference to the weakest.
enum class Level { Letter, Accent, Case };

// Gives the weight of one character at one level. A two-byte character has a letter weight only,
// its code plus 0x10000, so 0x82A0 becomes 0x182A0; at the other levels it gives 0 and two of them
// tie. The test for c above 0xFF must stay ahead of the lookup, which indexes the table by a
// single byte.
long long collationKey(const detail::CodePage& cp, unsigned c, Level level) {
    if (c > 0xFF) return level == Level::Letter ? 0x10000 + c : 0;
    const detail::ByteClass& k = cp.bytes[c];
    switch (level) {
        case Level::Letter:
            return k.primary;
        case Level::Accent:
            return k.accent;
        case Level::Case:
            return k.capital;
    }
    return 0;
}

// Each pass runs over the whole strings before the next begins, so a different letter at the end
// outweighs a different accent at the start. A difference in length is settled in the letter pass,
// so later passes see equal numbers of characters.
int collate(const unsigned char* a, const unsigned char* b) {
    const detail::CodePage& cp = detail::ansiCodePage();
    for (Level level : {Level::Letter, Level::Accent, Level::Case}) {
        int r = compareBy(cp, a, b, [&](unsigned c) { return collationKey(cp, c, level); });
        if (r != 0) return r;
    }
    // The last tie-break is the character code, so characters that share all three weights still
    // get a fixed order, and 0 means that the characters are the same.
    return compareBy(cp, a, b, [](unsigned c) { return static_cast<long long>(c); });
}

}  // namespace

int _mbscmp(const unsigned char* a, const unsigned char* b) noexcept {
    // Null is an error here, not an empty string, even when both are null. Callers have to tell
    // _NLSCMPERROR from an ordering result.
    if (a == nullptr || b == nullptr) return _NLSCMPERROR;
    return compareBy(detail::ansiCodePage(), a, b,
                     [](unsigned c) { return static_cast<long long>(c); });
}

int _mbsicmp(const unsigned char* a, const unsigned char* b) noexcept {
    if (a == nullptr || b == nullptr) return _NLSCMPERROR;
    const detail::CodePage& cp = detail::ansiCodePage();
    return compareBy(cp, a, b, [&](unsigned c) {
        // Only single-byte characters are folded to lower case. Two-byte characters compare by
        // their codes, so case forms with different codes stay different.
        return static_cast<long long>(c > 0xFF ? c : cp.bytes[c].lower);
    });
}

// Orders as lstrcmpA does, and differs from it only in reporting a null string as an error.
int _mbscoll(const unsigned char* a, const unsigned char* b) noexcept {
    if (a == nullptr || b == nullptr) return _NLSCMPERROR;
    return collate(a, b);
}

// A null string counts as empty: null and "" compare as 0, and null sorts before any string that
// has characters.
int lstrcmpA(LPCSTR a, LPCSTR b) noexcept {
    // The bytes must be read as unsigned, because they index the code page tables and a plain char
    // of 0x80 or more can be negative.
    auto text = [](LPCSTR s) { return reinterpret_cast<const unsigned char*>(s ? s : ""); };
    return collate(text(a), text(b));
}

}  // namespace win
