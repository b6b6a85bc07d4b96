// Font descriptors and the face-name parser: family keys, weights, width
// classes and slant bits of face names, the parse cache, the stored form
// and the LOGFONTA mappings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/model/object.h"
#include "core/streams.h"
#include "fonts/fontdescriptor.h"

namespace {

using namespace dsq;

// Checks how face names become family keys, weights, width classes and style bits, and how
// descriptors are stored, compared and mapped to and from LOGFONTA. The parser tests go through
// this helper, which passes a neutral weight of 400 and no styles, so that a different value in
// the result comes from the name. The storage tests use a filled sample for the round trip and
// hand-built bytes for cases the writer would not produce. The parse cache is shared by the tests,
// so the cache test needs a name that nothing parsed before it.
FontDescriptorC parsed(const char* face, uint32_t charSet = kCharSetAnsi) {
    return FontDescriptorC(face, 400, false, false, false, charSet, 0, 0, 0, 0);
}

TEST(FaceNameParser, GivesFamilyKeyWeightWidthAndSlant) {
    struct Case {
        const char* face;
        const char* key;
        int16_t weight;
        uint32_t width;
        uint16_t style;
    };
    // The rows pin down how words combine. Extra and Ultra change the word after them: Light alone
    // is 300, Extra Light 200 and Ultra Light 150. Extra with no such word after it counts as
    // width 5, just as Ext does. A number of three or four digits is joined with a dot, one of
    // five digits without.
    const Case cases[] = {
        {"Times New Roman", "TimesNew", 400, 0, 0},
        {"Swiss 721 Bold Condensed BT", "Swiss.721", 700, 3, 0},
        {"Arial Black", "Arial", 700, 0, 0},
        {"Helvetica-Narrow", "Helvetica", 400, 3, 0},
        {"Futura Extra Bold", "Futura", 800, 0, 0},
        {"Futura Ultra Light", "Futura", 150, 0, 0},
        {"Futura Extra Light", "Futura", 200, 0, 0},
        {"Futura Ultra Bold", "Futura", 900, 0, 0},
        {"Futura Extra Condensed", "Futura", 400, 2, 0},
        {"Futura Ultra Condensed", "Futura", 400, 1, 0},
        {"Futura Ultra Expanded", "Futura", 400, 7, 0},
        {"Futura Extra Expanded", "Futura", 400, 6, 0},
        {"Futura Ext Italic", "Futura", 400, 5, kStyleItalic},
        {"Futura Ext", "Futura", 400, 5, 0},
        {"Garamond Bold Italic", "Garamond", 700, 0, kStyleItalic},
        {"Garamond SC", "Garamond", 400, 0, kStyleSmallCaps},
        {"Code 12345", "Code12345", 400, 0, 0},
        {"Code 1234", "Code.1234", 400, 0, 0},
        {"DejaVu Sans", "DejaVuSans", 400, 0, 0},
        {"DejaVu Sans Condensed", "DejaVuSans", 400, 3, 0},
        {"URW Bookman Light", "Bookman", 300, 0, 0},
        {"Nimbus Mono PS", "NimbusMono", 400, 0, 0},
        {"ITC Garamond", "Garamond", 400, 0, 0},
        // Unknown words after a style word are dropped.
        {"Gill Sans Bold Extra Something", "GillSans", 700, 5, 0},
        // Initials of the later words are dropped.
        {"CS New Century Schoolbook", "NewCenturySchoolbook", 400, 0, 0},
        {"NCS New Century Schoolbook", "NCSNewCenturySchoolbook", 400, 0, 0},
        // Two initials but only two tokens: kept.
        {"AB Alpha", "ABAlpha", 400, 0, 0},
        // A two-letter prefix and a separator are skipped.
        {"Mr Moon", "Moon", 400, 0, 0},
        {"---", "---", 400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const FontDescriptorC d = parsed(c.face);
        EXPECT_EQ(d.familyKey, c.key);
        EXPECT_EQ(d.nominalWeight, c.weight);
        // The weight found in the name replaces the nominal weight only; the requested weight
        // stays at the 400 that was passed in.
        EXPECT_EQ(d.requestedWeight, 400);
        EXPECT_EQ(d.widthClass, c.width);
        EXPECT_EQ(d.styleFlags, c.style);
    }
}

// For double-byte character sets the name is not split into words: Bold stays in the key and the
// weight stays 400. The leading @ is cut from the key and becomes the vertical bit.
TEST(FaceNameParser, DoubleByteFacesKeepTheirNameAndMarkVertical) {
    FontDescriptorC v = parsed("@MS Mincho Bold", kCharSetShiftJis);
    EXPECT_EQ(v.familyKey, "MS Mincho Bold");
    EXPECT_EQ(v.styleFlags, kStyleVertical);
    EXPECT_EQ(v.nominalWeight, 400);
    FontDescriptorC h = parsed("MS Gothic", kCharSetGb2312);
    EXPECT_EQ(h.familyKey, "MS Gothic");
    EXPECT_EQ(h.styleFlags, 0);
}

TEST(FaceNameParser, ASecondParseComesFromTheCache) {
    // The counter goes up for a real parse and stays put for a cache hit, so differences from this
    // starting value show which of the two happened.
    const int32_t before = FaceNameParseCount();
    const FontDescriptorC a = parsed("Bodoni Bold Italic Cached");
    EXPECT_EQ(FaceNameParseCount(), before + 1);
    // Parsed again into a plain descriptor: weight and slant from the cache.
    FontDescriptorC b;
    b.faceName = "Bodoni Bold Italic Cached";
    ParseFaceName(b);
    EXPECT_EQ(FaceNameParseCount(), before + 1);
    EXPECT_EQ(b.familyKey, a.familyKey);
    EXPECT_EQ(b.nominalWeight, 700);
    EXPECT_EQ(b.styleFlags, kStyleItalic);
    // The width is 0 because the name holds no width word, and the unknown word Cached after the
    // style words is dropped from the key.
    EXPECT_EQ(b.widthClass, 0u);
    // A cached parse without a weight leaves the descriptor's own.
    parsed("Plain Face");
    FontDescriptorC c;
    c.faceName = "Plain Face";
    // An odd weight that no name in these tests yields, so finding it again proves that the cached
    // result did not write a weight.
    c.nominalWeight = 555;
    ParseFaceName(c);
    EXPECT_EQ(c.nominalWeight, 555);
    EXPECT_EQ(c.familyKey, "PlainFace");
}

TEST(FaceNameParser, Tokenizes) {
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
    };
    // Besides separators, a change between letters and digits splits a name, and so does the start
    // of a capitalised word: in ABCDef the last capital before the small letters belongs to the
    // second token.
    const Case cases[] = {
        {"ITCGaramond", {"ITC", "Garamond"}},
        {"Swiss721BT", {"Swiss", "721", "BT"}},
        {"a-b.c/d%e&f#g", {"a", "b", "c", "d", "e", "f", "g"}},
        {"X1(WN)", {"X", "1", "WN"}},
        {"ABCDef", {"ABC", "Def"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content shows that Tokenize replaces the vector's elements instead of appending
        // to them; the empty name must leave it empty.
        std::vector<std::string> tokens{"stale"};
        Tokenize(c.name, tokens);
        EXPECT_EQ(tokens, c.tokens);
    }
}

// The fields hold values that are mostly distinct and not zero, so that a field skipped or swapped
// in writing or reading shows up in the comparison. The measures are 16.16 fixed-point numbers:
// 0xD0000 is 13.0 and 0x60000 is 6.0.
FontDescriptorC sample() {
    FontDescriptorC d("Swiss 721 Bold Condensed BT", 700, true, true, false, kCharSetAnsi, 2, 1, 3,
                      0x12345);
    d.height = 0xD0000;
    d.ascent = 0xA0000;
    d.averageWidth = 0x60000;
    d.maximumWidth = 0x140000;
    for (int i = 0; i < 8; ++i) d.referenceWidths[i] = 0x10000 * (i + 1);
    for (int i = 0; i < 10; ++i) d.classification[i] = static_cast<uint8_t>(i + 1);
    return d;
}

// Works on its own copy, so that tests can pass a const descriptor.
std::vector<uint8_t> stored(FontDescriptorC d) {
    MemoryOutputStreamC out;
    d.Write(out);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

TEST(FontDescriptor, WrittenAndReadBackIsEqual) {
    const FontDescriptorC d = sample();
    const std::vector<uint8_t> bytes = stored(d);
    // Face (2 + 27), key (2 + 9), reserved, five words, five values, ten
    // bytes, eight values, extension.
    EXPECT_EQ(bytes.size(), 29u + 11u + 2 + 10 + 20 + 10 + 32 + 2);
    MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    FontDescriptorC back;
    back.Read(in);
    EXPECT_TRUE(back.IsEqual(d));
    // The key and the requested weight need checks of their own, because IsEqual ignores both and
    // would pass with either one lost.
    EXPECT_EQ(back.familyKey, "Swiss.721");
    EXPECT_EQ(back.requestedWeight, 700);
    EXPECT_EQ(back.pitch, 1u);
    EXPECT_EQ(back.widthClass, 3u);
    EXPECT_EQ(back.styleFlags, kStyleItalic | kStyleUnderline);
}

// A stored descriptor: face, key, style word and an extension of n bytes.
std::vector<uint8_t> storedWith(const std::string& face, const std::string& key, uint16_t style,
                                uint16_t extension) {
    // Built byte by byte, low byte first, because these tests need style words and lengths that a
    // normal write would not give. The numeric fields after the words are all zero.
    std::vector<uint8_t> b;
    auto u16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    u16(static_cast<uint32_t>(face.size()));
    b.insert(b.end(), face.begin(), face.end());
    u16(static_cast<uint32_t>(key.size()));
    b.insert(b.end(), key.begin(), key.end());
    u16(0);
    u16(1);
    u16(400);
    u16(style);
    u16(2);
    u16(0);
    b.insert(b.end(), 20 + 10 + 32, 0);
    u16(extension);
    b.insert(b.end(), extension, 0xEE);
    b.push_back(0x77);  // what follows the descriptor
    return b;
}

TEST(FontDescriptor, StyleWordWithoutParsedMarkDerivesTheKey) {
    struct Case {
        uint16_t style;
        const char* key;
        int16_t weight;
        uint16_t flags;
    };
    // Bit 0x4000 marks a key that was already parsed. Without it the key and weight are derived
    // from Arial Black, giving Arial and 700 in place of the stored 400. With it the stored values
    // stand. The two high bits of 0xC001 do not reach styleFlags, which leaves italic.
    const Case cases[] = {
        {0x0000, "Arial", 700, 0},
        {0x4000, "Stored Key", 400, 0},
        {0xC001, "Stored Key", 400, kStyleItalic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const auto bytes = storedWith("Arial Black", "Stored Key", c.style, 5);
        MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
        FontDescriptorC d;
        d.Read(in);
        EXPECT_EQ(d.familyKey, c.key);
        EXPECT_EQ(d.nominalWeight, c.weight);
        EXPECT_EQ(d.styleFlags, c.flags);
        // Reading the marker byte next proves that exactly the five extension bytes were skipped,
        // so a following record would start at the right place.
        EXPECT_EQ(ReadU8(in), 0x77);  // the extension was passed over
    }
}

TEST(FontDescriptor, NegativeStringLengthIsAnInvalidFile) {
    auto bytes = storedWith("Arial", "Arial", 0x4000, 0);
    // The first two bytes are the face name's length. 0xFFFF is taken as the signed value -1 and
    // must be refused before any text is read.
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    MemoryInputStreamC in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    FontDescriptorC d;
    EXPECT_THROW(d.Read(in), CFileException);
}

TEST(FontDescriptor, IsEqualIgnoresFamilyKeyRequestedWeightAndFlags) {
    const FontDescriptorC d = sample();
    FontDescriptorC e = d;
    e.familyKey = "Other";
    e.flags = kFontTrueType | kFontPlayed;
    e.requestedWeight = 100;
    EXPECT_TRUE(e.IsEqual(d));
    using Change = void (*)(FontDescriptorC&);
    // Each function alters one compared field of the sample. The first turns the S of the face
    // name into a small letter, so names are compared with regard to case; the last ones touch the
    // final element of each array, so a comparison that stops early fails.
    const Change changes[] = {
        [](FontDescriptorC& x) { x.faceName[0] = 's'; },
        [](FontDescriptorC& x) { x.nominalWeight = 400; },
        [](FontDescriptorC& x) { x.styleFlags ^= kStyleStrikeOut; },
        [](FontDescriptorC& x) { x.charSetCode = kCharSetSymbol; },
        [](FontDescriptorC& x) { x.familyClass = 1; },
        [](FontDescriptorC& x) { x.pitch = 2; },
        [](FontDescriptorC& x) { x.widthClass = 5; },
        [](FontDescriptorC& x) { x.height += 1; },
        [](FontDescriptorC& x) { x.maximumWidth += 1; },
        [](FontDescriptorC& x) { x.sampleWidth += 1; },
        [](FontDescriptorC& x) { x.classification[9] = 0; },
        [](FontDescriptorC& x) { x.referenceWidths[7] += 1; },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each change, so that an earlier difference cannot hide a field that
        // IsEqual misses.
        FontDescriptorC f = d;
        changes[i](f);
        EXPECT_FALSE(f.IsEqual(d));
    }
}

TEST(FontDescriptor, ToLogFont) {
    FontDescriptorC d = sample();
    // Forty letters do not fit the name field of 32 bytes, so 31 are kept and the terminator takes
    // the last place.
    d.faceName = std::string(40, 'F');
    win::LOGFONTA lf;
    d.ToLogFont(lf);
    EXPECT_EQ(std::strlen(lf.lfFaceName), 31u);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfUnderline, 1);
    EXPECT_EQ(lf.lfStrikeOut, 0);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    // The sample's height is 13.0, yet the mapping leaves lfHeight at 0: size is not taken from
    // the descriptor's metrics.
    EXPECT_EQ(lf.lfHeight, 0);
    struct Family {
        uint32_t familyClass, pitch;
        uint8_t bits;
    };
    // The family class goes to the high four bits and the pitch to the low ones, where the
    // numbering is crossed: pitch 1 gives 2 and pitch 2 gives 1. So class 1 with pitch 2 is 0x11.
    // Classes 4 and 9 give no family bits.
    for (const Family f : {Family{0, 0, 0x00}, Family{1, 2, 0x11}, Family{3, 0, 0x30},
                           Family{4, 1, 0x02}, Family{5, 0, 0x50}, Family{9, 0, 0x00}}) {
        d.familyClass = f.familyClass;
        d.pitch = f.pitch;
        d.ToLogFont(lf);
        EXPECT_EQ(lf.lfPitchAndFamily, f.bits) << f.familyClass;
    }
}

TEST(FontDescriptor, CharacterSetsBothWays) {
    const std::pair<uint32_t, uint8_t> sets[] = {
        {kCharSetAnsi, 0},      {kCharSetOem, 255},  {kCharSetSymbol, 2},   {kCharSetShiftJis, 128},
        {kCharSetHangeul, 129}, {kCharSetBig5, 136}, {kCharSetGb2312, 134},
    };
    for (const auto& [code, lf] : sets) {
        EXPECT_EQ(CharSetToLogFont(code), lf);
        EXPECT_EQ(CharSetFromLogFont(lf), code);
    }
    // Code 0 stands for no particular set and pairs with the default character set, 1. A LOGFONTA
    // value missing from the table, such as 77, also comes back as 0.
    EXPECT_EQ(CharSetToLogFont(0), 1);
    EXPECT_EQ(CharSetFromLogFont(1), 0u);
    EXPECT_EQ(CharSetFromLogFont(77), 0u);
}

TEST(FontDescriptor, FromLogFont) {
    win::LOGFONTA lf{};
    std::strcpy(lf.lfFaceName, "Gill Sans Bold");
    lf.lfWeight = 700;
    lf.lfItalic = 1;
    lf.lfCharSet = 136;
    lf.lfPitchAndFamily = 0x21;
    const FontDescriptorC d = FontDescriptorC::FromLogFont(lf);
    EXPECT_EQ(d.faceName, "Gill Sans Bold");
    EXPECT_EQ(d.familyKey, "Gill Sans Bold");  // a double-byte set: the name
    EXPECT_EQ(d.charSetCode, kCharSetBig5);
    EXPECT_EQ(d.familyClass, 2u);
    EXPECT_EQ(d.pitch, 2u);
    EXPECT_EQ(d.styleFlags, kStyleItalic);
    // The same name under the ANSI set is parsed, so Bold leaves the key. Family bits 0x40 give
    // class 0, matching the forward mapping, which writes no bits for class 4.
    lf.lfCharSet = 0;
    lf.lfPitchAndFamily = 0x42;
    const FontDescriptorC e = FontDescriptorC::FromLogFont(lf);
    EXPECT_EQ(e.familyKey, "GillSans");
    EXPECT_EQ(e.familyClass, 0u);
    EXPECT_EQ(e.pitch, 1u);
}

TEST(FontDescriptor, DefaultIsSystem) {
    const FontDescriptorC d;
    EXPECT_EQ(d.faceName, "System");
    EXPECT_EQ(d.familyKey, "System");
    // Weight 0, unlike the 400 the parser tests start from, belongs to a descriptor that was never
    // given one.
    EXPECT_EQ(d.nominalWeight, 0);
    EXPECT_EQ(d.sampleWidth, 0);
}

}  // namespace
