// Code page 932, read once from the C library's converter into tables.
#include <iconv.h>

#include <cstring>
#include <new>

#include "codepages.h"

namespace win::detail {

namespace {

// Builds the code page 932 tables by running every candidate byte and lead/trail pair through
// iconv, then shares one copy of them. The range tests choose the sequences to try; build()
// decodes each to a UTF-16 unit and asks the opposite converter which bytes it prefers for that
// character. Only cp932() creates the tables, and it publishes them after build() has succeeded.
bool isLead932(unsigned b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrail932(unsigned b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// One character through a converter into out (*outBytes bytes); false when
// the input is not a whole character of the other side.
bool convertOne(iconv_t cd, const char* in, size_t inBytes, char* out, size_t outMax,
                size_t* outBytes) {
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t left = outMax;
    // Null buffers put the converter back in its initial state, so a sequence that failed earlier
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &inBytes, &dst, &left) == static_cast<size_t>(-1) || inBytes != 0) {
        return false;
    }
    *outBytes = outMax - left;
    return true;
}

// page.pairs and page.fromWide point into this same object, so it must stay where it was built; a
// copy would still refer to the first one's arrays.
struct Cp932 {
    CodePage page{};
    uint16_t pairs[0x8000];
    uint16_t fromWide[65536];

    // False when the C library has no converter for the code page.
    bool build() {
        iconv_t toWide = iconv_open("UTF-16LE", "CP932");
        if (toWide == reinterpret_cast<iconv_t>(-1)) return false;
        iconv_t toBytes = iconv_open("CP932", "UTF-16LE");
        if (toBytes == reinterpret_cast<iconv_t>(-1)) {
            iconv_close(toWide);
            return false;
        }
        page.number = 932;
        // Bytes of 0xFF make each 16-bit entry kNoChar, which learn() relies on to recognise a
        // character it has not handled yet.
        std::memset(pairs, 0xFF, sizeof pairs);
        std::memset(fromWide, 0xFF, sizeof fromWide);
        page.pairs = pairs;
        page.fromWide = fromWide;

        auto decode = [&](const char* in, size_t n) -> uint16_t {
            unsigned char out[8];
            size_t got = 0;
            // A result of any size but one UTF-16 unit counts as no character, because a table
            // entry holds just 16 bits.
            if (!convertOne(toWide, in, n, reinterpret_cast<char*>(out), sizeof out, &got) ||
                got != 2) {
                return kNoChar;
            }
            return static_cast<uint16_t>(out[0] | out[1] << 8);
        };
        // The converter's own choice among byte forms of one character.
        auto learn = [&](uint16_t c) {
            if (c == kNoChar || fromWide[c] != kNoChar) return;
            char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
            unsigned char out[8];
            size_t got = 0;
            if (!convertOne(toBytes, in, 2, reinterpret_cast<char*>(out), sizeof out, &got)) {
                return;
            }
            if (got == 1) fromWide[c] = out[0];
            if (got == 2) fromWide[c] = static_cast<uint16_t>(out[0] << 8 | out[1]);
        };

        for (unsigned b = 0; b < 256; ++b) {
            page.lead[b] = isLead932(b);
            char in = static_cast<char>(b);
            page.single[b] = page.lead[b] ? kNoChar : decode(&in, 1);
            learn(page.single[b]);
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead932(lead)) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isTrail932(trail)) continue;
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                uint16_t c = decode(in, 2);
                // The smallest pair, 0x81 0x40, lands at 0x8140 - 0x8000 = 0x140, the same index
                // that pairChar() computes.
                pairs[(lead << 8 | trail) - 0x8000] = c;
                learn(c);
            }
        }
        iconv_close(toWide);
        iconv_close(toBytes);

        setAsciiClasses(page.bytes);
        for (unsigned b = 0x80; b < 256; ++b) {
            ByteClass& c = page.bytes[b];
            c = symbolClass(static_cast<uint8_t>(b));
            // Holes sort with the controls, while lead bytes keep the symbol weight. Katakana byte
            // 0xB1 gets 0x500 + 0xB1 = 0x5B1, after the Latin letters.
            if (page.single[b] == kNoChar && !page.lead[b]) {
                c.primary = static_cast<uint16_t>(kControlWeight + b);
            } else if (b >= 0xA6 && b <= 0xDF) {  // half-width katakana
                c.letter = 1;
                c.primary = static_cast<uint16_t>(kKanaWeight + b);
            }
        }
        return true;
    }
};

}  // namespace

const CodePage* cp932() noexcept {
    // The static keeps a null result too, so a failed build is not tried again.
    static const Cp932* tables = [] {
        auto* t = new (std::nothrow) Cp932;
        if (t != nullptr && !t->build()) {
            delete t;
            t = nullptr;
        }
        return t;
    }();
    return tables != nullptr ? &tables->page : nullptr;
}

}  // namespace win::detail
