// Code page 1252 from our own tables, and the single-byte classes that code
// page 932 shares with it (ASCII).
#include <cstring>

#include "codepages.h"

namespace win::detail {

namespace {

// 0x80-0x9F. The five holes stand for the control characters of their
// value, so that every byte round-trips.
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr uint8_t kHoles[] = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

// The letters above 0x7F: the byte, its case partner (0 when none), whether
// it is the capital, the letter it is a form of ('a'-'z', or 0 for a letter
// of its own) and the accent.
struct Letter {
    uint8_t byte;
    uint8_t partner;
    bool capital;
    char base;
    Accent accent;
};

constexpr Letter kLetters[] = {
    {0x83, 0, false, 'f', kHook},           // ƒ
    {0x8A, 0x9A, true, 's', kCaron},        // Š
    {0x8C, 0x9C, true, 'o', kLigature},     // Œ
    {0x8E, 0x9E, true, 'z', kCaron},        // Ž
    {0x9A, 0x8A, false, 's', kCaron},       // š
    {0x9C, 0x8C, false, 'o', kLigature},    // œ
    {0x9E, 0x8E, false, 'z', kCaron},       // ž
    {0x9F, 0xFF, true, 'y', kDiaeresis},    // Ÿ
    {0xAA, 0, false, 'a', kOrdinal},        // ª
    {0xB5, 0, false, 0, kNoAccent},         // µ
    {0xBA, 0, false, 'o', kOrdinal},        // º
    {0xC0, 0xE0, true, 'a', kGrave},        // À
    {0xC1, 0xE1, true, 'a', kAcute},        // Á
    {0xC2, 0xE2, true, 'a', kCircumflex},   // Â
    {0xC3, 0xE3, true, 'a', kTilde},        // Ã
    {0xC4, 0xE4, true, 'a', kDiaeresis},    // Ä
    {0xC5, 0xE5, true, 'a', kRing},         // Å
    {0xC6, 0xE6, true, 'a', kLigature},     // Æ
    {0xC7, 0xE7, true, 'c', kCedilla},      // Ç
    {0xC8, 0xE8, true, 'e', kGrave},        // È
    {0xC9, 0xE9, true, 'e', kAcute},        // É
    {0xCA, 0xEA, true, 'e', kCircumflex},   // Ê
    {0xCB, 0xEB, true, 'e', kDiaeresis},    // Ë
    {0xCC, 0xEC, true, 'i', kGrave},        // Ì
    {0xCD, 0xED, true, 'i', kAcute},        // Í
    {0xCE, 0xEE, true, 'i', kCircumflex},   // Î
    {0xCF, 0xEF, true, 'i', kDiaeresis},    // Ï
    {0xD0, 0xF0, true, 'd', kStroke},       // Ð
    {0xD1, 0xF1, true, 'n', kTilde},        // Ñ
    {0xD2, 0xF2, true, 'o', kGrave},        // Ò
    {0xD3, 0xF3, true, 'o', kAcute},        // Ó
    {0xD4, 0xF4, true, 'o', kCircumflex},   // Ô
    {0xD5, 0xF5, true, 'o', kTilde},        // Õ
    {0xD6, 0xF6, true, 'o', kDiaeresis},    // Ö
    {0xD8, 0xF8, true, 'o', kStroke},       // Ø
    {0xD9, 0xF9, true, 'u', kGrave},        // Ù
    {0xDA, 0xFA, true, 'u', kAcute},        // Ú
    {0xDB, 0xFB, true, 'u', kCircumflex},   // Û
    {0xDC, 0xFC, true, 'u', kDiaeresis},    // Ü
    {0xDD, 0xFD, true, 'y', kAcute},        // Ý
    {0xDE, 0xFE, true, 0, kNoAccent},       // Þ
    {0xDF, 0, false, 's', kSharp},          // ß
    {0xE0, 0xC0, false, 'a', kGrave},       // à
    {0xE1, 0xC1, false, 'a', kAcute},       // á
    {0xE2, 0xC2, false, 'a', kCircumflex},  // â
    {0xE3, 0xC3, false, 'a', kTilde},       // ã
    {0xE4, 0xC4, false, 'a', kDiaeresis},   // ä
    {0xE5, 0xC5, false, 'a', kRing},        // å
    {0xE6, 0xC6, false, 'a', kLigature},    // æ
    {0xE7, 0xC7, false, 'c', kCedilla},     // ç
    {0xE8, 0xC8, false, 'e', kGrave},       // è
    {0xE9, 0xC9, false, 'e', kAcute},       // é
    {0xEA, 0xCA, false, 'e', kCircumflex},  // ê
    {0xEB, 0xCB, false, 'e', kDiaeresis},   // ë
    {0xEC, 0xCC, false, 'i', kGrave},       // ì
    {0xED, 0xCD, false, 'i', kAcute},       // í
    {0xEE, 0xCE, false, 'i', kCircumflex},  // î
    {0xEF, 0xCF, false, 'i', kDiaeresis},   // ï
    {0xF0, 0xD0, false, 'd', kStroke},      // ð
    {0xF1, 0xD1, false, 'n', kTilde},       // ñ
    {0xF2, 0xD2, false, 'o', kGrave},       // ò
    {0xF3, 0xD3, false, 'o', kAcute},       // ó
    {0xF4, 0xD4, false, 'o', kCircumflex},  // ô
    {0xF5, 0xD5, false, 'o', kTilde},       // õ
    {0xF6, 0xD6, false, 'o', kDiaeresis},   // ö
    {0xF8, 0xD8, false, 'o', kStroke},      // ø
    {0xF9, 0xD9, false, 'u', kGrave},       // ù
    {0xFA, 0xDA, false, 'u', kAcute},       // ú
    {0xFB, 0xDB, false, 'u', kCircumflex},  // û
    {0xFC, 0xDC, false, 'u', kDiaeresis},   // ü
    {0xFD, 0xDD, false, 'y', kAcute},       // ý
    {0xFE, 0xDE, false, 0, kNoAccent},      // þ
    {0xFF, 0x9F, false, 'y', kDiaeresis},   // ÿ
};

// Collation weights of the two letters that are no form of a Latin letter.
constexpr uint16_t kThorn = kLetterWeight + 26;
constexpr uint16_t kMicro = kLetterWeight + 27;

struct Cp1252 {
    CodePage page{};
    uint16_t fromWide[65536];

    Cp1252() {
        page.number = 1252;
        std::memset(fromWide, 0xFF, sizeof fromWide);
        for (unsigned b = 0; b < 256; ++b) {
            uint16_t c = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<uint16_t>(b);
            page.single[b] = c;
            fromWide[c] = static_cast<uint16_t>(b);
        }
        page.fromWide = fromWide;
        setAsciiClasses(page.bytes);
        for (unsigned b = 0x80; b < 256; ++b) page.bytes[b] = symbolClass(static_cast<uint8_t>(b));
        for (uint8_t b : kHoles) page.bytes[b].primary = static_cast<uint16_t>(kControlWeight + b);
        for (const Letter& l : kLetters) {
            ByteClass& c = page.bytes[l.byte];
            c.letter = 1;
            c.capital = l.capital ? 1 : 0;
            if (l.partner != 0) (l.capital ? c.lower : c.upper) = l.partner;
            c.base = static_cast<uint8_t>(l.base);
            c.accent = l.accent;
            c.primary = l.base != 0      ? static_cast<uint16_t>(kLetterWeight + (l.base - 'a'))
                        : l.byte == 0xB5 ? kMicro
                                         : kThorn;
        }
    }
};

}  // namespace

ByteClass symbolClass(uint8_t byte) noexcept {
    ByteClass c{};
    c.upper = c.lower = byte;
    if (byte < 0x20 || byte == 0x7F) {
        c.primary = static_cast<uint16_t>(kControlWeight + byte);
    } else if (byte >= '0' && byte <= '9') {
        c.primary = static_cast<uint16_t>(kDigitWeight + (byte - '0'));
    } else {
        c.primary = static_cast<uint16_t>(kSymbolWeight + byte);
    }
    return c;
}

void setAsciiClasses(ByteClass* bytes) noexcept {
    for (unsigned b = 0; b < 0x80; ++b) {
        ByteClass& c = bytes[b];
        c = symbolClass(static_cast<uint8_t>(b));
        bool capital = b >= 'A' && b <= 'Z';
        bool small = b >= 'a' && b <= 'z';
        if (!capital && !small) continue;
        c.letter = 1;
        c.capital = capital ? 1 : 0;
        c.upper = static_cast<uint8_t>(capital ? b : b - 0x20);
        c.lower = static_cast<uint8_t>(small ? b : b + 0x20);
        c.base = c.lower;
        c.primary = static_cast<uint16_t>(kLetterWeight + (c.lower - 'a'));
    }
}

const CodePage* cp1252() noexcept {
    static const Cp1252 tables;  // built at first use
    return &tables.page;
}

}  // namespace win::detail
