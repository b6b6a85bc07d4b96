// Code pages against hand-written vectors: 1252 and 932 conversions, case,
// classes, lead bytes, comparisons and collation, the choice of the ANSI code
// page, and the bridges towards UTF-8.
#include <gtest/gtest.h>
#include <win/codepage.h>
#include <win/error.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::ScopedEnv;

// Runs a test with the ANSI code page set, restoring the one before.
class AnsiPage {
  public:
    // SetACP returns the page it replaces, which is what the destructor puts back. It returns 0
    // for a page it refuses, so pass only a supported one. Guards in nested scopes unwind in
    // reverse order.
    explicit AnsiPage(UINT page) : before_(SetACP(page)) {}
    ~AnsiPage() { SetACP(before_); }
    AnsiPage(const AnsiPage&) = delete;
    AnsiPage& operator=(const AnsiPage&) = delete;

  private:
    UINT before_;
};

// CharUpperA takes a value with a zero high part as a single character instead of a pointer, and
// returns the result the same way. The parameter must be unsigned: a sign-extended 0xE9 would have
// its high bits set and be read as an address.
unsigned char upperOf(unsigned char c) {
    return static_cast<unsigned char>(
        reinterpret_cast<uintptr_t>(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t{c}))));
}
unsigned char lowerOf(unsigned char c) {
    return static_cast<unsigned char>(
        reinterpret_cast<uintptr_t>(CharLowerA(reinterpret_cast<LPSTR>(uintptr_t{c}))));
}

// Calls twice, first with no buffer to learn the length and then to fill exactly that many units.
// The length is passed explicitly, so no terminator is counted and bytes may hold zeros. An empty
// input is a length of 0, which the call refuses; the result is then an empty string too.
std::u16string toWide(UINT page, const std::string& bytes, DWORD flags = 0) {
    int n =
        MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    EXPECT_EQ(MultiByteToWideChar(page, flags, bytes.data(), static_cast<int>(bytes.size()),
                                  out.data(), n),
              n);
    return out;
}

// Measures and then fills, like toWide. Both calls write used, so the caller sees the answer of
// the second. For UTF-8 leave used and defaultChar null, since that page accepts no default
// character.
std::string toBytes(UINT page, const std::u16string& text, DWORD flags = 0, BOOL* used = nullptr,
                    LPCSTR defaultChar = nullptr) {
    int n = WideCharToMultiByte(page, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                defaultChar, used);
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(WideCharToMultiByte(page, flags, text.data(), static_cast<int>(text.size()),
                                  out.data(), n, defaultChar, used),
              n);
    return out;
}

TEST(Cp1252, CaseFollowsTheCodePagesPairs) {
    AnsiPage page(1252);
    // Each row gives a byte with its expected upper and lower form. The pairs are not a fixed
    // distance apart: 0xE9 and 0xC9 differ by 0x20, 0x9A and 0x8A by 0x10, and 0xFF goes to 0x9F,
    // so arithmetic on the byte cannot replace a table.
    const struct {
        unsigned char byte, upper, lower;
    } cases[] = {
        {0xFF, 0x9F, 0xFF},  // ÿ Ÿ
        {0x9A, 0x8A, 0x9A},  // š Š
        {0x9C, 0x8C, 0x9C},  // œ Œ
        {0x9E, 0x8E, 0x9E},  // ž Ž
        {0x8A, 0x8A, 0x9A},  // Š
        {0x9F, 0x9F, 0xFF},  // Ÿ
        {0xE9, 0xC9, 0xE9},  // é É
        {0xC0, 0xC0, 0xE0},  // À à
        {0xDE, 0xDE, 0xFE},  // Þ þ
        {0xDF, 0xDF, 0xDF},  // ß has no capital here
        {0xD7, 0xD7, 0xD7},  // ×
        {0xF7, 0xF7, 0xF7},  // ÷
        {0xB5, 0xB5, 0xB5},  // µ
        {0x83, 0x83, 0x83},  // ƒ
        {'a', 'A', 'a'},    {'Z', 'Z', 'z'}, {'1', '1', '1'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(upperOf(c.byte), c.upper);
        EXPECT_EQ(lowerOf(c.byte), c.lower);
    }
    // The literal is split after \xDF because the following e is a hex digit and would be read as
    // part of the escape. It must be a writable array, as the case functions change the text in
    // place.
    char text[] =
        "stra\xDF"
        "e \xFF\xE9 \xD7";
    // For a real pointer the return value is the same pointer.
    EXPECT_EQ(CharUpperA(text), text);
    EXPECT_STREQ(text,
                 "STRA\xDF"
                 "E \x9F\xC9 \xD7");
    EXPECT_STREQ(CharLowerA(text),
                 "stra\xDF"
                 "e \xFF\xE9 \xD7");
    // Null has a zero high part too, so it counts as character 0 and comes back as null.
    EXPECT_EQ(CharUpperA(nullptr), nullptr);
}

TEST(Cp1252, LetterAndDigitClasses) {
    AnsiPage page(1252);
    const struct {
        char c;
        bool alpha, alnum;
    } cases[] = {
        {'\xE9', true, true},    // é
        {'\xD7', false, false},  // ×
        {'\xF7', false, false},  // ÷
        {'0', false, true},     {'9', false, true},
        {'a', true, true},      {'\xDF', true, true},  // ß
        {'\x8A', true, true},                          // Š
        {'-', false, false},    {'\xA0', false, false},
    };
    for (const auto& c : cases) {
        // Going through unsigned char shows 0xE9 as 233 in the trace, where a signed char would
        // show -23.
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(IsCharAlphaA(c.c), c.alpha ? TRUE : FALSE);
        EXPECT_EQ(IsCharAlphaNumericA(c.c), c.alnum ? TRUE : FALSE);
    }
    // A single-byte page has no lead bytes, so code that steps through text by character moves one
    // byte at a time here.
    for (unsigned b = 0; b < 256; ++b) EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(b)));
}

TEST(Cp1252, HighBytesAndHolesConvertAndRoundTrip) {
    // The five bytes to which 1252 gives no character, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, become the
    // control codes of the same number. That keeps the conversion reversible; 0x80, by contrast,
    // is the euro sign U+20AC.
    const struct {
        unsigned char byte;
        char16_t wide;
    } cases[] = {
        {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8D, u'\u008D'}, {0x8F, u'\u008F'},
        {0x90, u'\u0090'}, {0x9D, u'\u009D'}, {0x8A, u'\u0160'}, {0x9F, u'\u0178'},
        {0x85, u'\u2026'}, {0x99, u'\u2122'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(toWide(1252, byte), std::u16string(1, c.wide));
        // Starts as TRUE so that the check below passes only if the call itself clears it.
        BOOL used = TRUE;
        EXPECT_EQ(toBytes(1252, std::u16string(1, c.wide), 0, &used), byte);
        EXPECT_FALSE(used);
    }
    // Every byte comes back as itself.
    std::string all;
    // Zero is left out; the loop covers 1 to 255.
    for (unsigned b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    BOOL used = TRUE;
    EXPECT_EQ(toBytes(1252, toWide(1252, all), 0, &used), all);
    EXPECT_FALSE(used);
}

TEST(Cp1252, CharactersWithoutAFormBecomeTheDefaultCharacter) {
    BOOL used = FALSE;
    // U+0100 has no byte in 1252 and is not replaced by a plain A. U+0080 fails as well, because
    // byte 0x80 belongs to U+20AC and is not one of the holes that keep their number.
    EXPECT_EQ(toBytes(1252, u"a\u0100b\u0080", 0, &used), "a?b?");
    EXPECT_TRUE(used);
    EXPECT_EQ(toBytes(1252, u"\u65E5", 0, nullptr, "*"), "*");
    // One default character for a character beyond 16 bits.
    EXPECT_EQ(toBytes(1252, u"x\U0001F600y"), "x?y");
}

TEST(Cp1252, CompositeCheckJoinsLetterAndAccent) {
    // WC_COMPOSITECHECK joins a letter and the accent after it when the page has the joined
    // character: e and U+0301 give 0xE9. For q and U+0301 no such character exists and the other
    // flag decides: WC_SEPCHARS, also the behaviour without a further flag, converts both and
    // gives "q?"; WC_DISCARDNS drops the accent and reports no default character; WC_DEFAULTCHAR
    // replaces the pair by one "?".
    const struct {
        const char16_t* text;
        DWORD flags;
        const char* bytes;
        bool used;
    } cases[] = {
        {u"e\u0301", WC_COMPOSITECHECK, "\xE9", false},
        {u"A\u030A", WC_COMPOSITECHECK, "\xC5", false},
        {u"Z\u030C", WC_COMPOSITECHECK, "\x8E", false},
        {u"c\u0327a", WC_COMPOSITECHECK,
         "\xE7"
         "a",
         false},
        {u"e\u0301", 0, "e?", true},
        {u"q\u0301", WC_COMPOSITECHECK, "q?", true},
        {u"q\u0301", WC_COMPOSITECHECK | WC_SEPCHARS, "q?", true},
        {u"q\u0301", WC_COMPOSITECHECK | WC_DISCARDNS, "q", false},
        {u"q\u0301", WC_COMPOSITECHECK | WC_DEFAULTCHAR, "?", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        BOOL used = FALSE;
        EXPECT_EQ(toBytes(1252, c.text, c.flags, &used), c.bytes);
        EXPECT_EQ(used, c.used ? TRUE : FALSE);
    }
}

TEST(Conversions, SizesTerminatorsAndErrors) {
    // An empty string converts to one character, its terminator.
    WCHAR wide[4] = {u'x', u'x', u'x', u'x'};
    // A length of -1 means the text ends at its terminator, and the terminator is converted and
    // counted.
    EXPECT_EQ(MultiByteToWideChar(1252, MB_PRECOMPOSED, "", -1, nullptr, 0), 1);
    EXPECT_EQ(MultiByteToWideChar(1252, MB_PRECOMPOSED, "", -1, wide, 4), 1);
    EXPECT_EQ(wide[0], u'\0');
    // Four units were offered but one was needed; the rest of the buffer stays untouched.
    EXPECT_EQ(wide[1], u'x');
    char bytes[8] = "#######";
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"", -1, nullptr, 0, nullptr, nullptr), 1);
    // Three characters and the terminator make 4.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u00E9t\u00E9", -1, bytes, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(bytes, "\xE9t\xE9");

    // Too small a destination: nothing past it is written.
    WCHAR two[3] = {u'x', u'x', u'x'};
    // Cleared first so that an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, two, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The third unit lies outside the stated size of 2 and serves as a guard. The contents of the
    // first two after a failure are not checked.
    EXPECT_EQ(two[2], u'x');
    char one[2] = {'#', '#'};
    EXPECT_EQ(WideCharToMultiByte(1252, 0, u"ab", 2, one, 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(one[1], '#');

    // Each failing call and the error it leaves.
    using Call = int (*)();
    // The lambdas capture nothing, so they convert to plain function pointers and fit in a table.
    // The rows pin down the argument rules: a length of 0 or -2, a null source, page 437, and a
    // null destination with a non-zero size are bad parameters. MB_PRECOMPOSED is a bad flag for
    // UTF-8, and WC_ERR_INVALID_CHARS is one for 1252.
    const struct {
        DWORD error;
        Call call;
    } calls[] = {
        {ERROR_INVALID_PARAMETER, [] { return MultiByteToWideChar(1252, 0, "a", 0, nullptr, 0); }},
        {ERROR_INVALID_PARAMETER,
         [] { return MultiByteToWideChar(1252, 0, nullptr, 1, nullptr, 0); }},
        {ERROR_INVALID_PARAMETER, [] { return MultiByteToWideChar(437, 0, "a", 1, nullptr, 0); }},
        {ERROR_INVALID_PARAMETER, [] { return MultiByteToWideChar(1252, 0, "a", 1, nullptr, 4); }},
        {ERROR_INVALID_PARAMETER, [] { return MultiByteToWideChar(1252, 0, "a", -2, nullptr, 0); }},
        {ERROR_INVALID_FLAGS, [] { return MultiByteToWideChar(1252, 0x0002, "a", 1, nullptr, 0); }},
        {ERROR_INVALID_FLAGS,
         [] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, nullptr, 0); }},
        {ERROR_INVALID_FLAGS,
         [] {
             return WideCharToMultiByte(1252, WC_ERR_INVALID_CHARS, u"a", 1, nullptr, 0, nullptr,
                                        nullptr);
         }},
        {ERROR_INVALID_PARAMETER,
         [] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr); }},
        {ERROR_INVALID_PARAMETER,
         [] { return WideCharToMultiByte(1252, 0, u"a", 0, nullptr, 0, nullptr, nullptr); }},
    };
    for (const auto& c : calls) {
        SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(Conversions, Utf8BothWays) {
    // The three bytes carry the bits 0x2, 0x02 and 0x2C, which join to 0x20AC.
    EXPECT_EQ(toWide(CP_UTF8, "\xE2\x82\xAC"), u"\u20AC");
    // A character beyond 16 bits takes two units, here 0xD83D and 0xDE00.
    EXPECT_EQ(toWide(CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");
    EXPECT_EQ(toBytes(CP_UTF8, u"\U0001F600\u00E9"), "\xF0\x9F\x98\x80\xC3\xA9");
    // Overlong forms, surrogates and stray continuation bytes are invalid.
    EXPECT_EQ(toWide(CP_UTF8,
                     "a\xC0\x80"
                     "b"),
              u"a\uFFFD\uFFFDb");
    // The bytes would spell the surrogate U+D800. Each of the three is replaced separately, so the
    // result has three U+FFFD and not one.
    EXPECT_EQ(toWide(CP_UTF8, "\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    WCHAR w[8];
    SetLastError(0);
    // With MB_ERR_INVALID_CHARS the stray byte fails the whole call instead of becoming U+FFFD.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80", 2, w, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // An unpaired surrogate.
    EXPECT_EQ(toBytes(CP_UTF8,
                      u"a\xD800"
                      "b"),
              "a\xEF\xBF\xBD"
              "b");
    char b[8];
    EXPECT_EQ(
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xDC00", 1, b, 8, nullptr, nullptr),
        0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(Cp932, DoubleByteCharactersConvertAndRoundTrip) {
    const std::string nihon = "\x93\xFA\x96\x7B";
    // The lead byte 0x93 takes 0xFA with it, and 0x96 takes 0x7B. That second trail byte is the
    // code of "{", so a search for ASCII bytes must step over whole characters.
    EXPECT_EQ(toWide(932, nihon), u"\u65E5\u672C");
    BOOL used = TRUE;
    EXPECT_EQ(toBytes(932, u"\u65E5\u672C", 0, &used), nihon);
    EXPECT_FALSE(used);
    // Half-width katakana and ASCII are single bytes; "\" stays itself.
    EXPECT_EQ(toWide(932,
                     "\xB1"
                     "a\\"),
              u"\uFF71a\\");
    EXPECT_EQ(toBytes(932, u"\uFF71a"),
              "\xB1"
              "a");
    // Kana and kanji of the two-byte rows.
    EXPECT_EQ(toWide(932, "\x82\xA0\x88\x9F"), u"\u3042\u4E9C");
    // No form: the default character.
    EXPECT_EQ(toBytes(932, u"\u00E9x", 0, &used), "?x");
    EXPECT_TRUE(used);
    // A two-byte character does not fit one byte.
    char one[2] = {'#', '#'};
    SetLastError(0);
    // The character needs two bytes and one is offered; the call fails instead of writing half of
    // it, and the guard byte stays.
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65E5", 1, one, 1, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(one[1], '#');
}

TEST(Cp932, BytesThatStartNoCharacter) {
    // A lone lead byte at the end, a lead byte before a byte that cannot
    // trail it, and bytes without a character.
    EXPECT_EQ(toWide(932, "a\x93"), u"a\u30FB");
    // A space cannot be a trail byte, so only 0x93 is replaced, by U+30FB, and the space is
    // converted as usual. Swallowing it would lose a valid character.
    EXPECT_EQ(toWide(932, "\x93 b"), u"\u30FB b");
    // Neither byte starts or forms a character in this conversion, so each gives its own U+30FB.
    EXPECT_EQ(toWide(932, "\x80\xA0"), u"\u30FB\u30FB");
    WCHAR w[8];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "a\x93", 2, w, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(Cp932, LeadBytesCaseAndClasses) {
    AnsiPage page(932);
    // Everything below depends on the page, so the test stops here if it was not set.
    ASSERT_EQ(GetACP(), 932u);
    // The rows probe both edges of the two lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC. The bytes
    // 0xB1 and 0xDF between them are single-byte kana.
    const struct {
        BYTE byte;
        bool lead;
    } leads[] = {{0x81, true},  {0x9F, true},  {0xE0, true},  {0xFC, true},  {0xB1, false},
                 {0x41, false}, {0x80, false}, {0xA0, false}, {0xFD, false}, {0xDF, false}};
    for (const auto& l : leads) {
        SCOPED_TRACE(static_cast<int>(l.byte));
        EXPECT_EQ(IsDBCSLeadByte(l.byte), l.lead ? TRUE : FALSE);
    }
    // Trail bytes that look like ASCII letters are never folded.
    char text[] =
        "\x83\x61"
        "a\x83\x41"
        "B";
    // Only the free-standing a changes. The 0x61 after 0x83 is the second half of a character, and
    // turning it into 0x41 would make a different one.
    CharUpperA(text);
    EXPECT_STREQ(text,
                 "\x83\x61"
                 "A\x83\x41"
                 "B");
    CharLowerA(text);
    EXPECT_STREQ(text,
                 "\x83\x61"
                 "a\x83\x41"
                 "b");
    // Bytes above 0x7F have no case here.
    EXPECT_EQ(upperOf(0xE9), 0xE9);
    // 0x93 is only half of a character, so by itself it is no letter.
    EXPECT_FALSE(IsCharAlphaA('\x93'));
    EXPECT_TRUE(IsCharAlphaA('z'));
}

TEST(Comparisons, TrailBytesAreNeverFolded) {
    {
        AnsiPage page(932);
        // The same bytes are compared again under 1252 further down, where they are equal; the
        // result depends on the page in force.
        EXPECT_NE(_mbsicmp("\x83\x41", "\x83\x61"), 0);
        EXPECT_EQ(_mbsicmp("abc", "ABC"), 0);
        EXPECT_EQ(_mbsicmp("\x93\xFA"
                           "abc",
                           "\x93\xFA"
                           "ABC"),
                  0);
        // A two-byte character compares as one, above every single byte.
        EXPECT_LT(_mbscmp("\xB1", "\x82\xA0"), 0);
        // Byte by byte 0x82 would sort below 0xB1. Taken as one value, 0x82A0 is above 0xB1.
        EXPECT_GT(_mbscmp("\x82\xA0", "\xB1"), 0);
    }
    AnsiPage page(1252);
    // In 1252 0x83 is a letter of its own and the A after it folds.
    EXPECT_EQ(_mbsicmp("\x83\x41", "\x83\x61"), 0);
    EXPECT_EQ(_mbsicmp("\xC9t\xC9", "\xE9T\xE9"), 0);
    // _mbscmp orders by code and not by dictionary: B is 0x42 and a is 0x61. The collating
    // functions put a before B.
    EXPECT_LT(_mbscmp("B", "a"), 0);
    EXPECT_GT(_mbscmp("\xE9", "z"), 0);
    EXPECT_EQ(_mbscmp("same", "same"), 0);
    // A null argument yields the error value instead of an order, so a caller that tests only the
    // sign must rule out null first.
    EXPECT_EQ(_mbscmp(static_cast<const char*>(nullptr), "a"), _NLSCMPERROR);
}

std::vector<std::string> collated(std::vector<std::string> words) {
    // Only a negative result means "before", which gives std::sort the strict order it needs;
    // equal words compare false both ways.
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return _mbscoll(a.c_str(), b.c_str()) < 0;
    });
    return words;
}

TEST(Comparisons, CollationOrderOf1252) {
    AnsiPage page(1252);
    // Punctuation comes first, then digits compared one by one, so "10" precedes "9". Letters are
    // compared first without accent or case, then by accent, then with the small letter ahead:
    // ete, Ete, \xE9t\xE9, \xC9t\xE9. So \x9E counts as z at first, and \x9E followed by a falls
    // between "z" and "zebra".
    const std::vector<std::string> order = {"-x",
                                            "10",
                                            "9",
                                            "apple",
                                            "Apple",
                                            "b",
                                            "ete",
                                            "Ete",
                                            "\xE9t\xE9",
                                            "\xC9t\xE9",
                                            "eu",
                                            "z",
                                            "\x9E"
                                            "a",
                                            "zebra"};
    std::vector<std::string> shuffled(order.rbegin(), order.rend());
    // Exchanging two words keeps the input from being just the exact reverse.
    std::swap(shuffled[2], shuffled[9]);
    EXPECT_EQ(collated(shuffled), order);
    EXPECT_EQ(lstrcmpA("Courier", "Courier"), 0);
    EXPECT_LT(lstrcmpA("a", "B"), 0);
    EXPECT_LT(lstrcmpA(nullptr, "a"), 0);
    // A null string collates like an empty one, unlike in _mbscmp.
    EXPECT_EQ(lstrcmpA(nullptr, ""), 0);
}

TEST(Comparisons, CollationOrderOf932) {
    AnsiPage page(932);
    // Latin letters, then the single-byte kana, then the two-byte characters
    // in code order (hiragana a, i, then the first kanji row).
    const std::vector<std::string> order = {"1",    "a",        "B",        "\xB1",
                                            "\xB2", "\x82\xA0", "\x82\xA2", "\x88\x9F"};
    // Reversed input, so each pair of neighbours has to be put right by the comparison.
    std::vector<std::string> shuffled(order.rbegin(), order.rend());
    EXPECT_EQ(collated(shuffled), order);
}

TEST(AnsiCodePage, ChosenByQvAcpThenByTheUsersLanguage) {
    UINT before = GetACP();
    // Both variables take precedence over LANG by the usual locale rules. They are removed so that
    // the settings of the machine running the test cannot decide the result.
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    // QV_ACP wins over the language when it names a supported page: 932 holds even with en_US. The
    // value 437 is not supported and is passed over, so the language C gives 1252.
    const struct {
        const char* acp;
        const char* lang;
        UINT page;
    } cases[] = {
        {nullptr, "de_DE.UTF-8", 1252},
        {nullptr, "ja_JP.UTF-8", 932},
        {"1252", "ja_JP", 1252},
        {"932", "en_US", 932},
        {"437", "C", 1252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        ScopedEnv acp("QV_ACP", c.acp), lang("LANG", c.lang);
        // Page 0 makes the choice afresh from the environment. It must come after the two
        // variables are set, since a page already chosen does not follow later changes.
        SetACP(0);
        EXPECT_EQ(GetACP(), c.page);
    }
    SetACP(before);
    // A page that is not supported is refused with 0 and the current one stays in force.
    EXPECT_EQ(SetACP(850), 0u);
    EXPECT_EQ(GetACP(), before);
}

TEST(Bridges, AnsiAndUtf8) {
    AnsiPage page(1252);
    const struct {
        // Input that already is valid UTF-8 passes unchanged, so \xC3\xA9 is not encoded a second
        // time. A lone \xE9 is not valid UTF-8 and is read as 1252. Even the hole 0x81 gets a
        // form, the two bytes of U+0081.
        std::string ansi, utf8;
    } toUtf8[] = {
        {"plain", "plain"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 \x81", "\xE2\x82\xAC \xC2\x81"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},  // a file name of this machine, already UTF-8
    };
    for (const auto& c : toUtf8) EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    // A character without an ANSI form keeps its UTF-8 bytes instead of turning into "?". Nothing
    // is lost that way, and AnsiToUtf8 can still recognise the name.
    const struct {
        std::string utf8, ansi;
    } toAnsi[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xE9"},
        {"\xE2\x82\xAC\xC2\x81", "\x80\x81"},
        {"\xE6\x97\xA5", "\xE6\x97\xA5"},          // 日 has no 1252 form: stays UTF-8
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // beyond 16 bits
        {"caf\xE9", "caf\xE9"},                    // not UTF-8: ANSI already
    };
    for (const auto& c : toAnsi) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
}

TEST(Bridges, Japanese) {
    AnsiPage page(932);
    // Six UTF-8 bytes become two double-byte characters, and the next line takes the way back.
    EXPECT_EQ(Utf8ToAnsi("\xE6\x97\xA5\xE6\x9C\xAC"), "\x93\xFA\x96\x7B");
    EXPECT_EQ(AnsiToUtf8("\x93\xFA\x96\x7B"), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9"), "caf\xC3\xA9");  // é has no 932 form
}

}  // namespace
