// The code pages as tables, for the kernel's own sources.
#ifndef WIN_SRC_CODEPAGES_H
#define WIN_SRC_CODEPAGES_H

#include <win/types.h>

#include <cstddef>
#include <cstdint>

namespace win::detail {

// No character (in toWide), no form (in fromWide).
inline constexpr uint16_t kNoChar = 0xFFFF;

// What a character of a single-byte code page is, for case and collation.
struct ByteClass {
    uint8_t upper;     // its upper-case byte (itself when it has none)
    uint8_t lower;     // its lower-case byte (itself when it has none)
    uint8_t letter;    // 1 for a letter
    uint8_t capital;   // 1 for an upper-case letter
    uint8_t base;      // the letter it is an accented form of, lower case ('a'-'z'), else 0
    uint8_t accent;    // Accent below
    uint16_t primary;  // collation weight: symbols < digits < letters
};

// Accents, in collation order (no accent first); the ones that a combining
// character (U+0300-U+0327) stands for come first.
enum Accent : uint8_t {
    kNoAccent,
    kAcute,
    kGrave,
    kCircumflex,
    kDiaeresis,
    kTilde,
    kRing,
    kCedilla,
    kCaron,
    kStroke,
    kLigature,
    kSharp,
    kHook,
    kOrdinal,
};

// Collation weight bands: controls and holes, symbols, digits, letters,
// single-byte kana (each band adds the byte, digit or letter index).
inline constexpr uint16_t kControlWeight = 0x100;
inline constexpr uint16_t kSymbolWeight = 0x200;
inline constexpr uint16_t kDigitWeight = 0x300;
inline constexpr uint16_t kLetterWeight = 0x400;
inline constexpr uint16_t kKanaWeight = 0x500;

// The class of a byte that is no letter: itself in both cases, a control
// (below 0x20, 0x7F), a digit or a symbol.
ByteClass symbolClass(uint8_t byte) noexcept;
// Bytes 0x00-0x7F as ASCII has them.
void setAsciiClasses(ByteClass* bytes) noexcept;

struct CodePage {
    UINT number;
    bool lead[256];            // lead bytes (two-byte code pages)
    uint16_t single[256];      // byte -> character, kNoChar for lead bytes and holes
    const uint16_t* pairs;     // (lead << 8 | trail) - 0x8000 -> character, null when single-byte
    const uint16_t* fromWide;  // character -> byte, or lead << 8 | trail; kNoChar when none
    ByteClass bytes[256];      // single bytes; lead bytes and holes are plain symbols
};

// The tables of code page 1252 (never null) and 932 (null when the C library
// cannot convert it); built at first use and kept for the process.
const CodePage* cp1252() noexcept;
const CodePage* cp932() noexcept;
// The tables of a code page number (CP_ACP is the ANSI code page), or null
// for CP_UTF8 and pages we do not have.
const CodePage* codePage(UINT number) noexcept;
// The ANSI code page's tables.
const CodePage& ansiCodePage() noexcept;

// The character of a two-byte sequence, kNoChar when none.
inline uint16_t pairChar(const CodePage& cp, uint8_t lead, uint8_t trail) {
    return cp.pairs != nullptr && lead >= 0x80 ? cp.pairs[(lead << 8 | trail) - 0x8000] : kNoChar;
}

// UTF-8: decodes one code point at s (n bytes left, n > 0) into *cp and
// answers its length, or 0 for an invalid sequence (overlong forms,
// surrogates and values above U+10FFFF are invalid).
size_t decodeUtf8(const unsigned char* s, size_t n, uint32_t* cp) noexcept;
// Writes a code point as UTF-8 (1 to 4 bytes) and answers its length.
size_t encodeUtf8(uint32_t cp, char* out) noexcept;

}  // namespace win::detail

#endif
