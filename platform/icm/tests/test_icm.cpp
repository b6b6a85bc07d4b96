// The colour-management module's entry points, on profiles made by the
// colour library.
#include <gtest/gtest.h>
#include <icm/icm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "icm_testprofiles.h"

namespace {

using icmtest::Profile;

// The record starts zeroed and at most one byte less than its path field is copied, so the path
// stays terminated even when a longer string is cut to fit.
IcmProfileLocation location(const std::string& path) {
    IcmProfileLocation l{};
    l.kind = ICM_FILE_LOCATION;
    std::strncpy(l.path, path.c_str(), sizeof l.path - 1);
    return l;
}

// 24-bit lines of width w: every pixel a different colour, padded rows
// whose padding bytes are 0xA5.
struct Lines {
    int32_t width, height, rowBytes;
    std::vector<uint8_t> bytes;
    // The stride is three bytes a pixel plus the padding: a width of 300 with the default pad
    // gives lines of 904 bytes, and a width of 10 with pad 0 gives 30.
    Lines(int32_t w, int32_t h, int32_t pad = 4) : width(w), height(h), rowBytes(w * 3 + pad) {
        bytes.assign(static_cast<size_t>(rowBytes) * h, 0xA5);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w * 3; ++x)
                at(y)[x] = static_cast<uint8_t>((x * 37 + y * 101 + (x % 3) * 59) & 0xFF);
    }
    uint8_t* at(int32_t y) { return bytes.data() + static_cast<size_t>(y) * rowBytes; }
    // The record borrows the pixel memory and matching overwrites it in place, so the Lines object
    // must outlive the record, and a test that needs the old pixels copies bytes first.
    IcmBitmap bitmap(uint32_t space = ICM_RGB24_SPACE) {
        return IcmBitmap{bytes.data(), width, height, rowBytes, 24, space, 0, 0};
    }
};

// Each test gets its own profile folder and a list of the profiles it has open. TearDown closes
// what is left on the list before the members are destroyed, so no listed profile is still open
// when the folder is removed.
class Icm : public ::testing::Test {
  protected:
    IcmProfileRef open(Profile p) {
        IcmProfileLocation l = location(folder.path(p));
        IcmProfileRef ref = nullptr;
        EXPECT_EQ(CMOpenProfile(&ref, &l), ICM_OK);
        opened.push_back(ref);
        return ref;
    }
    // A world of the chain, its profiles closed again.
    IcmStatus concat(std::vector<Profile> chain, IcmWorldRef* world,
                     uint32_t intentFlags = 0, uint32_t quality = 0) {
        // A profile named twice in the chain is opened twice, giving the set two separate
        // references.
        std::vector<IcmProfileRef> refs;
        for (Profile p : chain) refs.push_back(open(p));
        // Intent and quality reach the world through the first profile's header. It is read,
        // changed and written back so that its other fields survive; the flags are added to those
        // present, while the quality is replaced.
        IcmProfileHeader h{};
        EXPECT_EQ(CMGetProfileHeader(refs[0], &h), ICM_OK);
        h.flags |= intentFlags;
        h.quality = quality;
        EXPECT_EQ(CMSetProfileHeader(refs[0], &h), ICM_OK);
        icmtest::ProfileSet set(refs);
        // The status is kept while the profiles are closed, so whatever a test does with the world
        // happens without them. This closes everything on the list: a reference a test got from
        // open() earlier is dead after a call of concat().
        const IcmStatus s = CWConcatColorWorld(world, set.get());
        closeAll();
        return s;
    }
    void closeAll() {
        for (IcmProfileRef r : opened) EXPECT_EQ(CMCloseProfile(r), ICM_OK);
        // Emptying the list keeps TearDown from closing the same references a second time.
        opened.clear();
    }
    void TearDown() override { closeAll(); }

    icmtest::ProfileFolder folder;
    std::vector<IcmProfileRef> opened;
};

TEST_F(Icm, OpeningRefusesWhatIsNoProfileWithItsReason) {
    std::vector<uint8_t> srgb = icmtest::profileBytes(Profile::Srgb);
    const std::string text = folder.write("text.icc", {'n', 'o', 't', ' ', 'a', ' ', 'p'});
    // The 128-byte header survives along with 72 bytes after it, but its size field still states
    // the full length.
    const std::string cut =
        folder.write("cut.icc", std::vector<uint8_t>(srgb.begin(), srgb.begin() + 200));
    std::vector<uint8_t> garbled = srgb;
    std::memset(garbled.data() + 128, 0xFF, 12);  // the tag count and first tag
    const std::string bad = folder.write("garbled.icc", garbled);

    // The path is that of a good profile, so only the kind can be the reason for the refusal.
    IcmProfileLocation other = location(folder.path(Profile::Srgb));
    other.kind = 2;
    IcmProfileLocation empty = location("");
    IcmProfileLocation unterminated{};
    unterminated.kind = ICM_FILE_LOCATION;
    std::memset(unterminated.path, 'a', sizeof unterminated.path);
    const struct {
        const char* what;
        IcmProfileLocation where;
        IcmStatus expected;
    } cases[] = {
        {"not a file location", other, ICM_ERR_BAD_LOCATION},
        {"empty path", empty, ICM_ERR_BAD_LOCATION},
        {"path filling the record", unterminated, ICM_ERR_BAD_LOCATION},
        {"no such file", location(folder.folder() + "/none.icc"), ICM_ERR_NOT_FOUND},
        {"a folder", location(folder.folder()), ICM_ERR_CANNOT_OPEN},
        {"text", location(text), ICM_ERR_CANNOT_OPEN},
        {"cut short", location(cut), ICM_ERR_CANNOT_OPEN},
        {"garbled tags", location(bad), ICM_ERR_CANNOT_OPEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reference starts as a non-null value that is no profile and is never followed.
        // Finding null afterwards proves that the failing call itself cleared it.
        IcmProfileRef ref = reinterpret_cast<IcmProfileRef>(&other);
        EXPECT_EQ(CMOpenProfile(&ref, &c.where), c.expected);
        EXPECT_EQ(ref, nullptr);
    }
    IcmProfileRef ref = nullptr;
    EXPECT_EQ(CMOpenProfile(&ref, nullptr), ICM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CMOpenProfile(nullptr, &empty), ICM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CMCloseProfile(nullptr), ICM_ERR_BAD_ARGUMENT);
}

TEST_F(Icm, TheHeaderIsTheFilesAndKeepsWhatIsSet) {
    const std::vector<uint8_t> bytes = icmtest::profileBytes(Profile::Srgb);
    IcmProfileRef p = open(Profile::Srgb);
    IcmProfileHeader h{};
    ASSERT_EQ(CMGetProfileHeader(p, &h), ICM_OK);
    EXPECT_EQ(h.size, bytes.size());
    EXPECT_EQ(h.signature, 0x61637370u);    // 'acsp'
    EXPECT_EQ(h.deviceClass, 0x6D6E7472u);  // 'mntr'
    EXPECT_EQ(h.colorSpace, 0x52474220u);   // 'RGB '
    EXPECT_EQ(h.connectionSpace, 0x58595A20u);  // 'XYZ '
    // 0xF6D6 is 63190, and 63190 / 65536 is about 0.9642.
    EXPECT_EQ(h.illuminant[0], 0x0000F6D6);     // D50 X in s15.16

    h.flags |= 2u << ICM_INTENT_SHIFT;
    h.quality = ICM_QUALITY_BEST;
    h.model = 0x12345678;
    ASSERT_EQ(CMSetProfileHeader(p, &h), ICM_OK);
    IcmProfileHeader back{};
    ASSERT_EQ(CMGetProfileHeader(p, &back), ICM_OK);
    // The whole record is compared, so fields the test left alone must come back unchanged too.
    EXPECT_EQ(std::memcmp(&back, &h, sizeof h), 0);
    EXPECT_EQ(CMGetProfileHeader(p, nullptr), ICM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CMSetProfileHeader(nullptr, &h), ICM_ERR_BAD_ARGUMENT);
}

TEST_F(Icm, SrgbToSrgbChangesNoChannelByMoreThanOneInEitherOrderOrQuality) {
    for (uint32_t space : {uint32_t{ICM_RGB24_SPACE}, uint32_t{ICM_BGR24_SPACE}}) {
        // The quality goes in when a world is made, so each pass makes its own world and disposes
        // of it.
        for (uint32_t quality = 0; quality <= 3; ++quality) {
            SCOPED_TRACE(testing::Message() << "space " << space << " quality " << quality);
            IcmWorldRef w = nullptr;
            ASSERT_EQ(concat({Profile::Srgb, Profile::Srgb}, &w, 1u << ICM_INTENT_SHIFT, quality),
                      ICM_OK);
            Lines lines(300, 37);
            const std::vector<uint8_t> before = lines.bytes;
            IcmBitmap b = lines.bitmap(space);
            ASSERT_EQ(CWMatchBitmap(w, &b, nullptr, nullptr, nullptr), ICM_OK);
            for (size_t i = 0; i < before.size(); ++i) {
                // With 904-byte lines, offsets 900 to 903 of each line are padding and must keep
                // their fill; the rest may be off by one through rounding.
                if (static_cast<int32_t>(i % lines.rowBytes) >= lines.width * 3) {
                    ASSERT_EQ(lines.bytes[i], 0xA5) << "padding byte " << i;
                } else {
                    ASSERT_LE(std::abs(lines.bytes[i] - before[i]), 1) << "byte " << i;
                }
            }
            CWDisposeColorWorld(w);
        }
    }
}

TEST_F(Icm, TheSpaceSaysWhichByteIsRed) {
    // Linear light darkens every mid tone by a different amount per value,
    // so red, green, blue read the wrong way round give other bytes.
    IcmWorldRef w = nullptr;
    ASSERT_EQ(concat({Profile::Srgb, Profile::LinearRgb}, &w), ICM_OK);
    Lines rgb(64, 3), bgr(64, 3);
    // Swapping the first and third byte of each pixel stores the same colours in the other order.
    // The same swap after matching undoes it, so the two buffers can be compared whole, padding
    // included.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 64; ++x) std::swap(bgr.at(y)[3 * x], bgr.at(y)[3 * x + 2]);
    IcmBitmap a = rgb.bitmap(ICM_RGB24_SPACE), b = bgr.bitmap(ICM_BGR24_SPACE);
    ASSERT_EQ(CWMatchBitmap(w, &a, nullptr, nullptr, nullptr), ICM_OK);
    ASSERT_EQ(CWMatchBitmap(w, &b, nullptr, nullptr, nullptr), ICM_OK);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 64; ++x) std::swap(bgr.at(y)[3 * x], bgr.at(y)[3 * x + 2]);
    EXPECT_EQ(rgb.bytes, bgr.bytes);
    // Mid grey in sRGB is about a fifth of the light.
    Lines grey(1, 1);
    std::memset(grey.at(0), 128, 3);
    IcmBitmap g = grey.bitmap();
    ASSERT_EQ(CWMatchBitmap(w, &g, nullptr, nullptr, nullptr), ICM_OK);
    // 128 / 255 is 0.502, which the sRGB curve turns into about 0.216 of full light, or 55 of 255.
    EXPECT_NEAR(grey.at(0)[0], 55, 2);
    CWDisposeColorWorld(w);
}

TEST_F(Icm, AGreyProfileInTheChainTakesTheColourAway) {
    IcmWorldRef w = nullptr;
    // Both ends are RGB, so the chain is accepted although its middle is grey.
    ASSERT_EQ(concat({Profile::Srgb, Profile::Grey, Profile::Grey, Profile::Srgb}, &w), ICM_OK);
    Lines lines(50, 20);
    IcmBitmap b = lines.bitmap();
    ASSERT_EQ(CWMatchBitmap(w, &b, nullptr, nullptr, nullptr), ICM_OK);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 50; ++x) {
            const uint8_t* p = lines.at(y) + 3 * x;
            ASSERT_LE(std::abs(p[0] - p[1]), 1);
            ASSERT_LE(std::abs(p[1] - p[2]), 1);
        }
    }
    CWDisposeColorWorld(w);
}

TEST_F(Icm, WorldsAreMadeOnlyOfChainsFromRgbToRgb) {
    // A non-null start value shows that a refused chain sets the world to null.
    IcmWorldRef w = reinterpret_cast<IcmWorldRef>(this);
    EXPECT_EQ(concat({Profile::Srgb, Profile::Grey}, &w), ICM_ERR_CANNOT_CONCAT);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(concat({Profile::Grey, Profile::Srgb}, &w), ICM_ERR_CANNOT_CONCAT);

    // This is opened only after the concat() calls, which would have closed it.
    IcmProfileRef p = open(Profile::Srgb);
    icmtest::ProfileSet set({p, p});
    set.get()->last = 0;  // not count - 1
    EXPECT_EQ(CWConcatColorWorld(&w, set.get()), ICM_ERR_BAD_ARGUMENT);
    // The index is put right again so that the missing profile is the only thing wrong.
    set.get()->last = 1;
    set.get()->profiles[1] = nullptr;
    EXPECT_EQ(CWConcatColorWorld(&w, set.get()), ICM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CWConcatColorWorld(nullptr, set.get()), ICM_ERR_BAD_ARGUMENT);
    CWDisposeColorWorld(nullptr);
}

TEST_F(Icm, BitmapsOtherThan24BitLinesAreRefused) {
    IcmWorldRef w = nullptr;
    ASSERT_EQ(concat({Profile::Srgb, Profile::LinearRgb}, &w), ICM_OK);
    // Without padding a line is exactly 30 bytes, so the 29 below is one byte too few for ten
    // pixels.
    Lines lines(10, 4, 0);
    const std::vector<uint8_t> before = lines.bytes;
    const IcmBitmap good = lines.bitmap();
    const struct {
        const char* what;
        void (*change)(IcmBitmap*);
    } cases[] = {
        {"no pixels", [](IcmBitmap* b) { b->image = nullptr; }},
        {"no width", [](IcmBitmap* b) { b->width = 0; }},
        {"negative height", [](IcmBitmap* b) { b->height = -4; }},
        {"lines too close", [](IcmBitmap* b) { b->rowBytes = 29; }},
        {"32 bits", [](IcmBitmap* b) { b->pixelSize = 32; }},
        {"other space", [](IcmBitmap* b) { b->space = 8194; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the good record, so just one field is wrong at a time.
        IcmBitmap b = good;
        c.change(&b);
        EXPECT_EQ(CWMatchBitmap(w, &b, nullptr, nullptr, nullptr), ICM_ERR_BAD_ARGUMENT);
    }
    IcmBitmap b = good, other = good;
    // The second record is valid in itself; giving any destination here is what is refused.
    EXPECT_EQ(CWMatchBitmap(w, &b, nullptr, nullptr, &other), ICM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(CWMatchBitmap(nullptr, &b, nullptr, nullptr, nullptr), ICM_ERR_BAD_ARGUMENT);
    // One check after all the refusals shows that none of them touched a pixel.
    EXPECT_EQ(lines.bytes, before);
    CWDisposeColorWorld(w);
}

struct Stops {
    std::vector<int32_t> linesLeft;
    size_t stopAt;
    static int32_t proc(int32_t left, void* refCon) {
        auto* s = static_cast<Stops*>(refCon);
        s->linesLeft.push_back(left);
        // The call is recorded before the count is tested, so stopAt is the number of calls that
        // let the work go on: with 1, the first answers 0 and the second answers 1.
        return s->linesLeft.size() > s->stopAt ? 1 : 0;
    }
};

TEST_F(Icm, TheProgressProcedureIsAskedEverySixteenLinesAndCanStop) {
    IcmWorldRef w = nullptr;
    ASSERT_EQ(concat({Profile::Srgb, Profile::LinearRgb}, &w), ICM_OK);
    Lines all(20, 40), stopped(20, 40);
    const std::vector<uint8_t> before = stopped.bytes;
    // A limit of 100 is never reached by the three calls that 40 lines cause.
    Stops goOn{{}, 100}, stop{{}, 1};
    IcmBitmap a = all.bitmap(), s = stopped.bitmap();
    ASSERT_EQ(CWMatchBitmap(w, &a, Stops::proc, &goOn, nullptr), ICM_OK);
    EXPECT_EQ(goOn.linesLeft, (std::vector<int32_t>{40, 24, 8}));
    EXPECT_EQ(CWMatchBitmap(w, &s, Stops::proc, &stop, nullptr), ICM_ERR_CANCELLED);
    EXPECT_EQ(stop.linesLeft, (std::vector<int32_t>{40, 24}));
    // The second call stops the work after 16 lines of 64 bytes, so the first 1024 bytes must
    // equal the full run's and the rest must be untouched.
    const size_t matched = 16 * static_cast<size_t>(stopped.rowBytes);
    EXPECT_TRUE(std::equal(stopped.bytes.begin(), stopped.bytes.begin() + matched,
                           all.bytes.begin()));
    // Without this, a match that changed nothing at all would pass both comparisons around it.
    EXPECT_NE(stopped.bytes, before);
    EXPECT_TRUE(std::equal(stopped.bytes.begin() + matched, stopped.bytes.end(),
                           before.begin() + matched));
    CWDisposeColorWorld(w);
}

}  // namespace
