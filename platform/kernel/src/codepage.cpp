// The ANSI code page, conversions to and from 16-bit characters, and the
// bridges towards UTF-8.
#include <win/codepage.h>
#include <win/error.h>
#include <win/language.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "codepages.h"

namespace win {

namespace detail {

namespace {

// 0 means not chosen yet; GetACP fills it on first use, and SetACP replaces it.
std::atomic<UINT> ansiPage{0};

// The code page the environment names: QV_ACP, else 932 for a Japanese user,
// else 1252. One we cannot convert gives 1252.
UINT environmentPage() noexcept {
    UINT page = PRIMARYLANGID(GetUserDefaultLangID()) == LANG_JAPANESE ? 932 : 1252;
    // Other values of QV_ACP are ignored and leave the choice made from the user's language.
    if (const char* forced = std::getenv("QV_ACP")) {
        if (std::strcmp(forced, "1252") == 0) page = 1252;
        if (std::strcmp(forced, "932") == 0) page = 932;
    }
    // Falls back when there is no table for 932, so that ansiCodePage never gets a page number
    // without a table.
    return page == 932 && cp932() == nullptr ? 1252 : page;
}

// The character a combining accent adds, as our accent classes name it.
Accent combiningAccent(uint16_t c) {
    switch (c) {
        case 0x0300:
            return kGrave;
        case 0x0301:
            return kAcute;
        case 0x0302:
            return kCircumflex;
        case 0x0303:
            return kTilde;
        case 0x0308:
            return kDiaeresis;
        case 0x030A:
            return kRing;
        case 0x030C:
            return kCaron;
        case 0x0327:
            return kCedilla;
        default:
            return kNoAccent;
    }
}

// Covers the whole block of combining marks, more than combiningAccent can name; for the rest
// compose answers kNoChar and the caller's flags decide.
bool isCombining(uint16_t c) {
    return c >= 0x0300 && c <= 0x036F;
}

// The code page's character for a Latin letter and a combining accent, or
// kNoChar.
uint16_t compose(const CodePage& cp, uint16_t letter, uint16_t mark) {
    Accent accent = combiningAccent(mark);
    bool capital = letter >= 'A' && letter <= 'Z';
    if (accent == kNoAccent || !(capital || (letter >= 'a' && letter <= 'z'))) return kNoChar;
    // The table describes a letter by its small base letter plus a capital flag, so 'E' (0x45)
    // with 0x0301 looks for base 0x65, kAcute and capital set.
    auto base = static_cast<uint8_t>(capital ? letter + 0x20 : letter);
    // Only the upper half is searched, as the bytes below 0x80 are plain ASCII without accents.
    for (unsigned b = 0x80; b < 256; ++b) {
        const ByteClass& c = cp.bytes[b];
        if (c.letter && c.base == base && c.accent == accent && c.capital == capital) {
            return cp.single[b];
        }
    }
    return kNoChar;
}

// Where a conversion writes: counts only when there is no buffer, and
// notes running out of room.
template <class T>
struct Output {
    // Null asks for the size only: put then counts without a limit and never sets full.
    T* dst;
    size_t capacity;
    size_t count = 0;
    bool full = false;

    // The value that does not fit is dropped and full stays set, which stops the conversion loops
    // and makes finish answer 0.
    void put(T v) {
        if (dst != nullptr) {
            if (count >= capacity) {
                full = true;
                return;
            }
            dst[count] = v;
        }
        ++count;
    }
};

// The result of a finished conversion, as the calls answer it.
template <class T>
int finish(const Output<T>& out) {
    if (out.full) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The calls answer an int, and a conversion can yield more units than it reads, so the count
    // is checked before the cast.
    if (out.count > static_cast<size_t>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(out.count);
}

}  // namespace

// Null for a page without a table; callers that take a page number from outside must check for it.
const CodePage* codePage(UINT number) noexcept {
    if (number == CP_ACP) number = GetACP();
    if (number == 1252) return cp1252();
    if (number == 932) return cp932();
    return nullptr;
}

// Dereferences without a check, relying on GetACP to answer only pages that have a table.
const CodePage& ansiCodePage() noexcept {
    return *codePage(GetACP());
}

// Decodes one character from the n bytes left, which must be at least 1, and answers its length,
// or 0 for malformed or cut-off input, leaving *cp unset. Example: E2 82 AC starts with v = 2,
// becomes 0x82 and then 0x20AC, with length 3.
size_t decodeUtf8(const unsigned char* s, size_t n, uint32_t* cp) noexcept {
    unsigned char b = s[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    size_t len;
    uint32_t v, min;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, v = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, v = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, v = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        v = v << 6 | (s[i] & 0x3F);
    }
    // Rejects what has the right shape but no valid meaning: overlong forms (E0 80 80 gives 0,
    // below min 0x800), surrogates, and values past the last code point.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return len;
}

// Writes one to four bytes without a terminator, so out needs room for 4. The value is not
// checked; callers replace lone surrogates beforehand.
size_t encodeUtf8(uint32_t cp, char* out) noexcept {
    auto put = [&](size_t i, uint32_t v) { out[i] = static_cast<char>(v); };
    if (cp < 0x80) {
        put(0, cp);
        return 1;
    }
    if (cp < 0x800) {
        put(0, 0xC0 | cp >> 6), put(1, 0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        put(0, 0xE0 | cp >> 12), put(1, 0x80 | (cp >> 6 & 0x3F)), put(2, 0x80 | (cp & 0x3F));
        return 3;
    }
    put(0, 0xF0 | cp >> 18), put(1, 0x80 | (cp >> 12 & 0x3F));
    put(2, 0x80 | (cp >> 6 & 0x3F)), put(3, 0x80 | (cp & 0x3F));
    return 4;
}

// One character of multibyte text (n > 0 bytes left): its 16-bit value and
// length, or kNoChar and length 1 for a byte that starts no character.
uint16_t decodeAnsi(const CodePage& cp, const unsigned char* s, size_t n, size_t* len) noexcept {
    *len = 1;
    if (!cp.lead[s[0]]) return cp.single[s[0]];
    // A lead byte at the very end has no second byte to read.
    if (n < 2) return kNoChar;
    uint16_t c = pairChar(cp, s[0], s[1]);
    // The length stays 1 for an invalid pair, so the second byte is looked at again as the start
    // of a character and is not swallowed.
    if (c != kNoChar) *len = 2;
    return c;
}

}  // namespace detail

using namespace detail;

// Chooses the page on first use and keeps it, so later changes of the environment have no effect
// until SetACP(0). Threads racing here at worst both work out the choice and store it, which is
// why relaxed order is enough.
UINT GetACP() noexcept {
    UINT page = ansiPage.load(std::memory_order_relaxed);
    if (page == 0) {
        page = environmentPage();
        ansiPage.store(page, std::memory_order_relaxed);
    }
    return page;
}

// 0 goes back to the environment's choice. Answers the page in force before, or 0 for a page that
// cannot be used, which leaves the current one in place.
UINT SetACP(UINT codePage) noexcept {
    if (codePage == 0) codePage = environmentPage();
    if (codePage != 1252 && !(codePage == 932 && cp932() != nullptr)) return 0;
    UINT before = GetACP();
    ansiPage.store(codePage, std::memory_order_relaxed);
    return before;
}

// Converts character by character into an Output, which makes the sizing call (null dst, dstChars
// 0) and the real one share the same loops. Invalid input is replaced, or ends the call with
// ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst,
                        int dstChars) noexcept {
    if (src == nullptr || srcBytes == 0 || srcBytes < -1 || dstChars < 0 ||
        (dst == nullptr && dstChars != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    auto s = reinterpret_cast<const unsigned char*>(src);
    // With -1 the terminator is converted and counted as well; with an explicit length none is
    // added, so the result ends in 0 only if the source did.
    const size_t n = srcBytes == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcBytes);
    Output<WCHAR> out{dst, static_cast<size_t>(dstChars)};

    if (codePage == CP_UTF8) {
        if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        for (size_t i = 0; i < n && !out.full;) {
            uint32_t c;
            size_t len = decodeUtf8(s + i, n - i, &c);
            if (len == 0) {
                if (strict) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                // Skips just one byte, so decoding picks up again at the next valid character.
                c = 0xFFFD, len = 1;
            }
            // A character beyond 16 bits becomes a surrogate pair: 0x1F600 leaves 0xF600 after the
            // subtraction, giving 0xD83D and 0xDE00. It counts as two in the result.
            if (c >= 0x10000) {
                out.put(static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10)));
                out.put(static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                out.put(static_cast<WCHAR>(c));
            }
            i += len;
        }
        return finish(out);
    }

    // Qualified because the parameter codePage hides the function of the same name.
    const CodePage* cp = detail::codePage(codePage);
    if (cp == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const WCHAR replacement = cp->number == 932 ? 0x30FB : 0xFFFD;
    for (size_t i = 0; i < n && !out.full;) {
        size_t len;
        uint16_t c = decodeAnsi(*cp, s + i, n - i, &len);
        if (c == kNoChar) {
            if (strict) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            c = replacement;
        }
        out.put(c);
        i += len;
    }
    return finish(out);
}

// The reverse conversion, with the same sizing call and the same meaning of -1. For a code page, a
// character without a counterpart becomes the default character and is reported through
// usedDefaultChar; for UTF-8 only lone surrogates need replacing.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst,
                        int dstBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar) noexcept {
    if (src == nullptr || srcChars == 0 || srcChars < -1 || dstBytes < 0 ||
        (dst == nullptr && dstBytes != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = static_cast<size_t>(srcChars);
    if (srcChars == -1) {
        for (n = 0; src[n] != 0;) ++n;
        ++n;
    }
    Output<char> out{dst, static_cast<size_t>(dstBytes)};

    if (codePage == CP_UTF8) {
        // UTF-8 can express every code point, so a default character has no meaning there and
        // asking for one is an error.
        if (defaultChar != nullptr || usedDefaultChar != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        for (size_t i = 0; i < n && !out.full; ++i) {
            uint32_t c = src[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 &&
                src[i + 1] <= 0xDFFF) {
                // Joins the pair and steps over its second half: 0xD83D and 0xDE00 give 0x10000 +
                // 0xF400 + 0x200 = 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (src[++i] - 0xDC00);
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                if ((flags & WC_ERR_INVALID_CHARS) != 0) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
                c = 0xFFFD;
            }
            char bytes[4];
            size_t len = encodeUtf8(c, bytes);
            for (size_t k = 0; k < len; ++k) out.put(bytes[k]);
        }
        return finish(out);
    }

    const CodePage* cp = detail::codePage(codePage);
    if (cp == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                   WC_NO_BEST_FIT_CHARS)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    uint16_t fallback = '?';
    if (defaultChar != nullptr) {
        auto d = reinterpret_cast<const unsigned char*>(defaultChar);
        fallback = d[0];
        // The second byte is read only after a lead byte; if the two form no valid pair, the first
        // byte alone serves as the default.
        if (cp->lead[d[0]] && pairChar(*cp, d[0], d[1]) != kNoChar) {
            fallback = static_cast<uint16_t>(d[0] << 8 | d[1]);
        }
    }
    bool used = false;
    // Takes the page's code for a character, where a value above 0xFF stands for two bytes,
    // written high byte first. kNoChar must be tested before that, or it would be written as if it
    // were a code.
    auto emit = [&](uint16_t bytes) {
        if (bytes == kNoChar) {
            bytes = fallback;
            used = true;
        }
        if (bytes > 0xFF) out.put(static_cast<char>(bytes >> 8));
        out.put(static_cast<char>(bytes & 0xFF));
    };
    const bool composite = (flags & WC_COMPOSITECHECK) != 0;
    for (size_t i = 0; i < n && !out.full; ++i) {
        WCHAR c = src[i];
        // Tries to join a letter with the mark after it. If the page has no joined character,
        // WC_DEFAULTCHAR replaces both by one default, otherwise WC_DISCARDNS drops the mark; with
        // neither flag the two are converted one by one. Each branch that uses up the mark steps i
        // past it.
        if (composite && i + 1 < n && isCombining(src[i + 1])) {
            uint16_t joined = compose(*cp, c, src[i + 1]);
            if (joined != kNoChar && cp->fromWide[joined] != kNoChar) {
                emit(cp->fromWide[joined]);
                ++i;
                continue;
            }
            if ((flags & WC_DEFAULTCHAR) != 0) {
                emit(kNoChar);
                ++i;
                continue;
            }
            if ((flags & WC_DISCARDNS) != 0) {
                emit(cp->fromWide[c]);
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 &&
            src[i + 1] <= 0xDFFF) {
            ++i;  // one character beyond 16 bits, which no code page here has
            emit(kNoChar);
            continue;
        }
        emit(cp->fromWide[c]);
    }
    // Written even when the buffer turned out too small, but not when the call ends early on bad
    // arguments or flags.
    if (usedDefaultChar != nullptr) *usedDefaultChar = used ? TRUE : FALSE;
    return finish(out);
}

// Text that is already valid UTF-8, plain ASCII included, comes back unchanged; one malformed
// sequence makes the whole text count as ANSI. On page 1252 a lone E9 becomes C3 A9, while C3 A9
// stays as it is, although it could also be read as two ANSI characters.
std::string AnsiToUtf8(std::string_view text) {
    auto s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    bool high = false, utf8 = true;
    for (size_t i = 0; i < n && utf8;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        high = true;
        uint32_t c;
        size_t len = decodeUtf8(s + i, n - i, &c);
        // A length of 0 leaves i in place, but it also clears utf8, which ends the loop.
        utf8 = len != 0;
        i += len;
    }
    if (!high || utf8) return std::string(text);

    const CodePage& cp = ansiCodePage();
    const uint32_t replacement = cp.number == 932 ? 0x30FB : 0xFFFD;
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n;) {
        size_t len;
        uint16_t c = decodeAnsi(cp, s + i, n - i, &len);
        char bytes[4];
        // The arguments are evaluated before append runs, so bytes is filled by the time it is
        // copied.
        out.append(bytes, encodeUtf8(c == kNoChar ? replacement : c, bytes));
        i += len;
    }
    return out;
}

// Converts all or nothing: if one character has no place in the ANSI page, the whole text comes
// back unchanged, never a mix of both encodings. Callers therefore cannot take the result to be
// ANSI.
std::string Utf8ToAnsi(std::string_view utf8) {
    auto s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    const CodePage& cp = ansiCodePage();
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        uint32_t c;
        size_t len = decodeUtf8(s + i, n - i, &c);
        if (len == 0) return std::string(utf8);  // not UTF-8: ANSI already
        // The table covers 16-bit values only, so anything larger must not be used as an index.
        uint16_t bytes = c < 0x10000 ? cp.fromWide[c] : kNoChar;
        if (bytes == kNoChar) return std::string(utf8);
        if (bytes > 0xFF) out.push_back(static_cast<char>(bytes >> 8));
        out.push_back(static_cast<char>(bytes & 0xFF));
        i += len;
    }
    return out;
}

}  // namespace win
