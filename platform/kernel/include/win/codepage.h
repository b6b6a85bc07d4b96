// Code pages: the ANSI code page, conversions between it (or UTF-8) and
// 16-bit characters, its character classes, case and comparisons, the
// bounded formatter, and the two bridges towards Qt's UTF-8.
//
// Strings stay bytes in the ANSI code page everywhere. That code page is
// 1252, or 932 when the user's language is Japanese; the environment
// variable QV_ACP ("1252" or "932") overrides both. It is read once, at the
// first call that needs it (SetACP reads it again).
//
// Code page 1252 comes from our own tables: the bytes 0x81, 0x8D, 0x8F, 0x90
// and 0x9D, which have no character, stand for U+0081, U+008D, U+008F,
// U+0090 and U+009D, so that every byte round-trips. Code page 932 comes
// from the C library's converter (iconv), read into tables at first use.
// There is no best-fit mapping: a character without a form in the code page
// becomes the default character.
#ifndef WIN_CODEPAGE_H
#define WIN_CODEPAGE_H

#include <win/types.h>

#include <climits>
#include <cstdarg>
#include <string>
#include <string_view>

namespace win {

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBOOL = BOOL*;

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_PRECOMPOSED = 0x0001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x0008;

inline constexpr DWORD WC_DISCARDNS = 0x0010;
inline constexpr DWORD WC_SEPCHARS = 0x0020;
inline constexpr DWORD WC_DEFAULTCHAR = 0x0040;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x0080;
inline constexpr DWORD WC_COMPOSITECHECK = 0x0200;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x0400;

// The ANSI code page: 1252 or 932.
UINT GetACP() noexcept;
// Replaces the ANSI code page (for tests): 1252 or 932, or 0 to read the
// environment again. Answers the code page in force before; another value
// changes nothing and answers 0.
UINT SetACP(UINT codePage) noexcept;

// Converts multibyte text of the code page (CP_ACP, 1252, 932 or CP_UTF8)
// to 16-bit characters. srcBytes -1 converts through the terminator, which
// is counted. dstChars 0 answers the characters needed without writing.
// Flags: MB_PRECOMPOSED (characters are always precomposed; CP_UTF8 takes
// no flag but the next) and MB_ERR_INVALID_CHARS (a byte sequence without a
// character fails the call with ERROR_NO_UNICODE_TRANSLATION; without the
// flag it gives U+FFFD, or U+30FB in code page 932).
// Answers the characters written (or needed); 0 on failure with
// ERROR_INVALID_PARAMETER (unknown code page, no source, srcBytes 0, a
// negative size), ERROR_INVALID_FLAGS or ERROR_INSUFFICIENT_BUFFER (the
// destination then holds what fitted).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst,
                        int dstChars) noexcept;

// Converts 16-bit characters to multibyte text of the code page; srcChars
// and dstBytes as above. A character without a form becomes the default
// character (defaultChar, one character of the code page, or "?" when null)
// and sets *usedDefaultChar; both must be null for CP_UTF8, where an unpaired
// surrogate gives U+FFFD (or fails with WC_ERR_INVALID_CHARS,
// ERROR_NO_UNICODE_TRANSLATION). WC_COMPOSITECHECK joins a letter and a
// following combining accent into the code page's accented letter where it
// has one; an accent that joins nothing is dropped (WC_DISCARDNS), turns the
// pair into the default character (WC_DEFAULTCHAR) or converts on its own
// (WC_SEPCHARS, the default). Failures as above.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst,
                        int dstBytes, LPCSTR defaultChar, LPBOOL usedDefaultChar) noexcept;

// True when the byte starts a two-byte character of the ANSI code page
// (code page 932: 0x81-0x9F and 0xE0-0xFC; none in 1252).
BOOL IsDBCSLeadByte(BYTE byte) noexcept;

// Upper- or lower-cases, by the ANSI code page, a zero-terminated string in
// place (answering it) or, when the argument's value is below 0x10000, the
// one character in its low byte (answering the result in the same form).
// Two-byte characters are left as they are, their trail bytes included.
LPSTR CharUpperA(LPSTR text) noexcept;
LPSTR CharLowerA(LPSTR text) noexcept;

// Letter, and letter or digit, classes of a single-byte character of the
// ANSI code page (a lead byte alone is neither).
BOOL IsCharAlphaA(CHAR ch) noexcept;
BOOL IsCharAlphaNumericA(CHAR ch) noexcept;

// Comparisons of zero-terminated multibyte strings of the ANSI code page; a
// lead byte and its trail byte are one character, and a lead byte before the
// terminator ends the string. All answer -1, 0 or 1. _mbscmp compares
// character codes (a two-byte character above every single byte); _mbsicmp
// the same after lower-casing single-byte characters (trail bytes are never
// folded); _mbscoll and
// lstrcmpA collate: by letter (accents and case aside), then accent, then
// case (lower before upper), then bytes, with symbols before digits before
// letters, in code page 932 then the single-byte kana, then the two-byte
// characters in code order. The _mbs calls answer _NLSCMPERROR for a null
// string; lstrcmpA reads null as "".
inline constexpr int _NLSCMPERROR = INT_MAX;
int lstrcmpA(LPCSTR a, LPCSTR b) noexcept;
int _mbscmp(const unsigned char* a, const unsigned char* b) noexcept;
int _mbsicmp(const unsigned char* a, const unsigned char* b) noexcept;
int _mbscoll(const unsigned char* a, const unsigned char* b) noexcept;
inline int _mbscmp(const char* a, const char* b) noexcept {
    return _mbscmp(reinterpret_cast<const unsigned char*>(a),
                   reinterpret_cast<const unsigned char*>(b));
}
inline int _mbsicmp(const char* a, const char* b) noexcept {
    return _mbsicmp(reinterpret_cast<const unsigned char*>(a),
                    reinterpret_cast<const unsigned char*>(b));
}
inline int _mbscoll(const char* a, const char* b) noexcept {
    return _mbscoll(reinterpret_cast<const unsigned char*>(a),
                    reinterpret_cast<const unsigned char*>(b));
}

// Formats into the buffer and answers the characters stored (terminator not
// counted). Conversions: %c %d %i %u %x %X %s %% with the flags "-", "0" and
// "#", a width and a precision; "l" and "h" are accepted before them (l
// reads 32 bits, as LONG and DWORD are; h before s or c changes nothing).
// A null %s argument prints "(null)"; any other character after "%" prints
// itself. wsprintfA and wvsprintfA write at most 1024 bytes, the terminator
// included (longer results are cut to 1023 characters); wvnsprintfA at most
// size bytes. A null buffer, or a size below 1, writes nothing and answers -1.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) noexcept;
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list args) noexcept;
int wvnsprintfA(LPSTR buffer, int size, LPCSTR format, va_list args) noexcept;

// Text towards Qt: bytes that are valid UTF-8 and hold a byte of 0x80 or
// more are taken as UTF-8 (file names of this machine), anything else as the
// ANSI code page; the result is UTF-8. Only std::bad_alloc is thrown.
std::string AnsiToUtf8(std::string_view text);
// Text from Qt (UTF-8): the ANSI code page's bytes when every character has
// a form there, else the UTF-8 unchanged; bytes that are not valid UTF-8 are
// taken as ANSI already and kept. Only std::bad_alloc is thrown.
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace win

#endif
