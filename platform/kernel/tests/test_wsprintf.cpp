// The bounded formatter: conversions, flags, widths and precisions, and the
// limits of what it writes.
#include <gtest/gtest.h>
#include <win/codepage.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace win;

// Checks the formatter through two variadic wrappers, one for the form with a fixed limit and one
// for the form given a size. This wrapper's buffer is larger than the 1024 bytes the formatter may
// fill, and it checks that the returned count equals the length of the text. The limit tests call
// the formatter on exact-size heap blocks or on buffers with marker bytes behind the limit, so a
// write too far shows up.
std::string format(const char* f, ...) {
    char buffer[1100];
    va_list args;
    va_start(args, f);
    int n = wvsprintfA(buffer, f, args);
    va_end(args);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

// Passes the count back unchecked, because a size of 0 answers -1 and leaves no text to measure.
int bounded(char* buffer, int size, const char* f, ...) {
    va_list args;
    va_start(args, f);
    int n = wvnsprintfA(buffer, size, f, args);
    va_end(args);
    return n;
}

TEST(Wsprintf, ConversionsFlagsWidthsAndPrecisions) {
    // A precision switches off zero padding, so %05.3d of 7 gives two spaces and 007. The # prefix
    // is left out for zero, and an unknown conversion loses only its percent sign.
    const struct {
        std::string got;
        const char* want;
    } cases[] = {
        {format("%d|%i", 42, -7), "42|-7"},
        {format("%u", -1), "4294967295"},
        {format("%x %X", 255, 0xABCDu), "ff ABCD"},
        {format("%#x %#X %#x", 255, 255, 0), "0xff 0XFF 0"},
        {format("[%5d][%-5d][%05d][%05d]", 42, 42, 42, -42), "[   42][42   ][00042][-0042]"},
        {format("[%.3d][%5.3d][%05.3d]", 7, 7, 7), "[007][  007][  007]"},
        {format("[%#06x]", 0x1F), "[0x001f]"},
        {format("[%s][%.3s][%5s][%-5s]", "abc", "abcdef", "abc", "abc"),
         "[abc][abc][  abc][abc  ]"},
        {format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {format("%c%c%3c", 'x', 'y', 'z'), "xy  z"},
        {format("100%%"), "100%"},
        {format("%ld %lu %lx %li", INT_MIN, 4000000000u, 0xBEEFu, -1),
         "-2147483648 4000000000 beef -1"},
        {format("%hs %hc", "narrow", 'c'), "narrow c"},
        {format("%y|%"), "y|"},
        {format("caf\xE9 %s", "\x93\xFA"), "caf\xE9 \x93\xFA"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Wsprintf, NeverWritesMoreThan1024Bytes) {
    // As the viewer's formatted strings use it: a long argument of %s.
    std::string medium(325, 'm');
    std::string longer(2000, 'l');
    auto buffer = std::make_unique<char[]>(1024);  // ASan sees any byte past it
    EXPECT_EQ(wsprintfA(buffer.get(), "%s", medium.c_str()), 325);
    EXPECT_EQ(std::string(buffer.get()), medium);
    // 1023 characters and the terminator fill the 1024 bytes exactly.
    EXPECT_EQ(wsprintfA(buffer.get(), "%s", longer.c_str()), 1023);
    EXPECT_EQ(buffer[1023], '\0');
    EXPECT_EQ(std::string(buffer.get()), longer.substr(0, 1023));

    char guarded[1100];
    std::memset(guarded, '#', sizeof guarded);
    // The first argument alone passes the limit, so the second must add nothing.
    EXPECT_EQ(wsprintfA(guarded, "%s%s", longer.c_str(), longer.c_str()), 1023);
    EXPECT_EQ(guarded[1023], '\0');
    EXPECT_EQ(guarded[1024], '#');
    // Padding is cut the same way.
    EXPECT_EQ(wsprintfA(guarded, "%99999d", 5), 1023);
    EXPECT_EQ(guarded[1024], '#');
}

TEST(Wsprintf, SizeBoundedForm) {
    std::string longer(2000, 'l');
    auto buffer = std::make_unique<char[]>(256);
    EXPECT_EQ(bounded(buffer.get(), 256, "Cannot find '%s'.", longer.c_str()), 255);
    EXPECT_EQ(buffer[255], '\0');
    // The 13 characters up to the quote leave 242 of the 255 for the name; the closing quote and
    // full stop are cut.
    EXPECT_EQ(std::string(buffer.get()), "Cannot find '" + longer.substr(0, 242));
    EXPECT_EQ(bounded(buffer.get(), 256, "Page %d does not exist.", 12), 23);
    EXPECT_STREQ(buffer.get(), "Page 12 does not exist.");
    char one[2] = {'#', '#'};
    // A size of 1 has room for the terminator only, so the count is 0.
    EXPECT_EQ(bounded(one, 1, "%d", 5), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], '#');
    EXPECT_EQ(bounded(one, 0, "%d", 5), -1);
    EXPECT_EQ(one[1], '#');
}

}  // namespace
