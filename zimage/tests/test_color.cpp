// Colour matching through the colour-management module: chains of
// profiles (made by the tests), colour worlds, stops, a missing module and
// several instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <win/module.h>

#include "icm_testprofiles.h"
#include "zicolor.h"
#include "ziinstance.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

using icmtest::Profile;

// A chain of profile files, every entry with the same quality.
struct Chain {
    // The members point into one another: files into the strings of paths, entries into files, and
    // chain into entries. Resizing one of these vectors later, or copying a Chain, would leave
    // pointers to the old storage.
    std::vector<std::string> paths;
    std::vector<ZI_ProfileFile> files;
    std::vector<ZI_ProfileEntry> entries;
    ZI_ColorChain chain{};

    Chain(std::vector<std::string> p, uint32_t quality = 0, uint32_t intent = 0)
        : paths(std::move(p)) {
        // The files are completed before the second loop takes their addresses, because a
        // push_back that reallocates would move the elements the entries already point to.
        for (const std::string& path : paths) files.push_back({path.c_str(), quality});
        for (const ZI_ProfileFile& f : files)
            entries.push_back({sizeof(ZI_ProfileEntry), ZI_PROFILE_KIND_FILE, &f, sizeof f});
        // The size fields are part of the contract: the module's callers must fill them in, and
        // the tests below set them wrong to see the chain refused.
        chain = {sizeof(ZI_ColorChain), intent, 0, static_cast<uint16_t>(entries.size()),
                 entries.data()};
    }
};

// Interleaved 24-bit lines, padded to words, every byte different from
// its neighbours.
struct Lines {
    uint32_t width, height, bytesPerLine;
    std::vector<uint8_t> bytes;
    Lines(uint32_t w, uint32_t h) : width(w), height(h), bytesPerLine((w * 3 + 3) / 4 * 4) {
        bytes.resize(size_t{bytesPerLine} * h);
        // The step from one byte to the next is 53, or 54 where i / 7 goes up, and so never 0
        // modulo 256: byte 6 is 62 and byte 7 is 116.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 53 + i / 7);
    }
    // Exchanges the first and third byte of each pixel and leaves the padding alone; calling it
    // twice restores the lines.
    void swapRedAndBlue() {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                std::swap(bytes[y * bytesPerLine + 3 * x], bytes[y * bytesPerLine + 3 * x + 2]);
    }
};

class ColorMatching : public zitest::InstanceTest {
  protected:
    // Looks the instance up on each call, because some tests end the fixture's instance and start
    // another under the same member; handle 0 means the current one.
    ZiInstance* instance(ZI_Handle h = 0) { return ZiFind<ZiInstance>(h ? h : inst); }
    // Worlds made here are noted in made and destroyed by TearDown. A test that destroys one
    // itself has to clear made as well, or it would be destroyed twice.
    ZiColorWorld* world(int32_t kind, ZI_Handle owner = 0) {
        ZiColorWorld* w = ZiMake<ZiColorWorld>(instance(owner), kind);
        made.push_back(w);
        return w;
    }
    void TearDown() override {
        // The worlds were made on an instance, so they go before the base class tears down.
        for (ZiColorWorld* w : made) ZiOwnedObject::Destroy(w);
        made.clear();
        InstanceTest::TearDown();
    }
    // Matches in place: the lines passed in are overwritten, so tests copy the bytes first when
    // they need the originals.
    bool match(ZiColorWorld* w, Lines& l) {
        return w->Match(l.bytes.data(), l.width, l.height, l.bytesPerLine);
    }
    std::string path(Profile p) const { return folder.path(p); }

    icmtest::ProfileFolder folder;
    std::vector<ZiColorWorld*> made;
};

TEST_F(ColorMatching, TheModuleIsLoadedByTheInstance) {
    EXPECT_TRUE(ZiColorLibrary::IsLoaded());
}

TEST_F(ColorMatching, ChainsThatCannotBeMadeKeepTheirReason) {
    namespace fs = std::filesystem;
    // A profile whose path is longer than the module's location record holds.
    const std::string deep = folder.folder() + "/" + std::string(200, 'd');
    fs::create_directory(deep);
    const std::string longPath = deep + "/" + std::string(60, 'p') + ".icc";
    // A copy of a good profile, so that its length is the one thing wrong with it.
    fs::copy_file(path(Profile::Srgb), longPath);
    const std::string text = folder.write("text.icc", std::vector<uint8_t>(300, 'x'));
    const std::string srgb = path(Profile::Srgb);

    const struct {
        const char* what;
        std::vector<std::string> profiles;
        // Spoils a chain that was built correctly; it runs after construction, when the pointers
        // between the parts are already set. Cases whose profiles are themselves the fault have
        // none.
        std::function<void(Chain&)> change;
        ZI_Result expected;
    } cases[] = {
        {"one profile", {srgb}, nullptr, ZI_ERR_BAD_ARGUMENT},
        {"chain size", {srgb, srgb}, [](Chain& c) { c.chain.size = 16; }, ZI_ERR_BAD_ARGUMENT},
        {"no entries", {srgb, srgb}, [](Chain& c) { c.chain.entries = nullptr; },
         ZI_ERR_BAD_ARGUMENT},
        {"entry size", {srgb, srgb}, [](Chain& c) { c.entries[1].size = 16; },
         ZI_ERR_BAD_ARGUMENT},
        {"no data", {srgb, srgb}, [](Chain& c) { c.entries[1].data = nullptr; },
         ZI_ERR_BAD_ARGUMENT},
        {"data size 0", {srgb, srgb}, [](Chain& c) { c.entries[0].dataSize = 0; },
         ZI_ERR_BAD_ARGUMENT},
        {"kind 2", {srgb, srgb}, [](Chain& c) { c.entries[1].kind = 2; }, ZI_ERR_NOT_SUPPORTED},
        {"no path", {srgb, srgb}, [](Chain& c) { c.files[1].path = nullptr; },
         ZI_ERR_BAD_ARGUMENT},
        {"quality 3", {srgb, srgb}, [](Chain& c) { c.files[1].quality = 3; },
         ZI_ERR_BAD_ARGUMENT},
        {"no such file", {srgb, folder.folder() + "/none.icc"}, nullptr, ZI_ERR_COLOR},
        {"not a profile", {text, srgb}, nullptr, ZI_ERR_COLOR},
        {"path too long", {srgb, longPath}, nullptr, ZI_ERR_BAD_ARGUMENT},
        {"grey lines out", {srgb, path(Profile::Grey)}, nullptr, ZI_ERR_PROCESSING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chain chain(c.profiles);
        // Calling an empty std::function throws, so cases without a change skip it.
        if (c.change) c.change(chain);
        ZiColorWorld* w = world(0);
        // Cleared before each call so that the code checked afterwards comes from that call and
        // not from the previous case.
        instance()->ClearResult();
        EXPECT_FALSE(w->Create(&chain.chain));
        EXPECT_EQ(instance()->Result(), c.expected);
        EXPECT_FALSE(w->Made());
        Lines l(4, 2);
        // Create has left its reason in the instance; it is cleared again to show that matching
        // with a world that was not made reports a code of its own.
        instance()->ClearResult();
        EXPECT_FALSE(match(w, l));
        EXPECT_EQ(instance()->Result(), ZI_ERR_PROCESSING);
    }
    instance()->ClearResult();
    EXPECT_FALSE(world(0)->Create(nullptr));
    EXPECT_EQ(instance()->Result(), ZI_ERR_BAD_ARGUMENT);
    // The check can also be called without a world, and it takes a null chain as a failure.
    EXPECT_FALSE(ZiColorWorld::CheckChain(nullptr));
}

TEST_F(ColorMatching, SrgbToSrgbChangesNoChannelByMoreThanOne) {
    // Every quality is combined with every intent and both channel orders, 30 worlds in all.
    for (uint32_t quality : {0u, 1u, 2u, 4u, 8u}) {
        for (uint32_t intent : {0u, 3u, 9u}) {
            for (int32_t kind : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << "quality " << quality << " intent " << intent << " kind " << kind);
                Chain chain({path(Profile::Srgb), path(Profile::Srgb)}, quality, intent);
                ZiColorWorld* w = world(kind);
                instance()->ClearResult();
                ASSERT_TRUE(w->Create(&chain.chain));
                // 301 pixels are 903 bytes, so each line has one byte of padding, and 21 lines are
                // more than the 16 that are matched in one step.
                Lines l(301, 21);
                const std::vector<uint8_t> before = l.bytes;
                ASSERT_TRUE(match(w, l));
                EXPECT_EQ(instance()->Result(), ZI_OK);
                // The comparison runs over the padding bytes too.
                for (size_t i = 0; i < before.size(); ++i)
                    ASSERT_LE(std::abs(l.bytes[i] - before[i]), 1) << "byte " << i;
            }
        }
    }
}

TEST_F(ColorMatching, TheChainsIntentReachesTheModule) {
    // Into a profile whose media white is not D50 only an absolute
    // colorimetric match moves white; intents above 3 count as 0.
    const struct {
        uint32_t intent;
        bool whiteStays;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, true}, {0x40000003, true}};
    // The last case, 0x40000003, has a 3 in its low bits: the whole value has to be compared, as
    // masking it would turn it into the absolute intent.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "intent " << c.intent);
        Chain chain({path(Profile::Srgb), path(Profile::ScannerRgb)}, 0, c.intent);
        ZiColorWorld* w = world(0);
        ASSERT_TRUE(w->Create(&chain.chain));
        Lines white(1, 1);
        // White is 255 in all channels, so one pixel is enough to see whether the white point
        // moved.
        std::fill(white.bytes.begin(), white.bytes.end(), 255);
        ASSERT_TRUE(match(w, white));
        const uint8_t r = white.bytes[0], b = white.bytes[2];
        if (c.whiteStays) {
            // The smallest of the three channels is tested, which allows each of them a rounding
            // error of one.
            EXPECT_GE(std::min({r, white.bytes[1], b}), 254);
        } else {
            EXPECT_GT(r, b + 10) << "white matched to a bluer white loses blue";
        }
    }
}

TEST_F(ColorMatching, TheEntriesQualityReachesTheModule) {
    // Through grey the library tabulates the chain, and the table's
    // precision follows the quality: 1 is the profiles' own (normal), 2
    // draft, 4 best, 8 exact.
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t quality : {0u, 1u, 2u, 4u, 8u}) {
        // Passing through grey twice is what makes the qualities tell apart; the results of all
        // five runs are kept and compared with one another below.
        Chain chain({path(Profile::Srgb), path(Profile::Grey), path(Profile::Grey),
                     path(Profile::Srgb)},
                    quality);
        ZiColorWorld* w = world(0);
        ASSERT_TRUE(w->Create(&chain.chain));
        Lines l(256, 8);
        ASSERT_TRUE(match(w, l));
        out.push_back(l.bytes);
    }
    // Quality 0 must behave like 1. The loop after this therefore starts at index 1 and checks the
    // six pairs among 1, 2, 4 and 8.
    EXPECT_EQ(out[0], out[1]);
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i + 1; j < out.size(); ++j) EXPECT_NE(out[i], out[j]) << i << " " << j;
}

TEST_F(ColorMatching, KindOneMatchesBlueGreenRedLines) {
    Chain chain({path(Profile::Srgb), path(Profile::LinearRgb)});
    ZiColorWorld* rgb = world(0);
    ZiColorWorld* bgr = world(1);
    ASSERT_TRUE(rgb->Create(&chain.chain));
    ASSERT_TRUE(bgr->Create(&chain.chain));
    // All three start with the same bytes. a is matched as red, green, blue; b is swapped and
    // matched by the kind 1 world; c is swapped as well but matched by the kind 0 world.
    Lines a(50, 3), b(50, 3), c(50, 3);
    b.swapRedAndBlue();
    c.swapRedAndBlue();
    ASSERT_TRUE(match(rgb, a));
    ASSERT_TRUE(match(bgr, b));
    ASSERT_TRUE(match(rgb, c));
    b.swapRedAndBlue();
    c.swapRedAndBlue();
    EXPECT_EQ(a.bytes, b.bytes);
    // The control: had c come out equal to a, the chain would treat red and blue alike and the
    // comparison of a with b would prove nothing about the order.
    EXPECT_NE(a.bytes, c.bytes);
}

TEST_F(ColorMatching, MatchingTakesNoZeroAndNeedsAWorld) {
    Lines l(8, 2);
    // The world has not been created yet when these run, so the first four show that the arguments
    // are checked before the world is; the last has good arguments and fails for want of a world.
    const struct {
        uint8_t* pixels;
        uint32_t perLine, lines, bytes;
        ZI_Result expected;
    } cases[] = {
        {nullptr, 8, 2, l.bytesPerLine, ZI_ERR_BAD_ARGUMENT},
        {l.bytes.data(), 0, 2, l.bytesPerLine, ZI_ERR_BAD_ARGUMENT},
        {l.bytes.data(), 8, 0, l.bytesPerLine, ZI_ERR_BAD_ARGUMENT},
        {l.bytes.data(), 8, 2, 0, ZI_ERR_BAD_ARGUMENT},
        {l.bytes.data(), 8, 2, l.bytesPerLine, ZI_ERR_PROCESSING},  // never made
    };
    ZiColorWorld* w = world(0);
    for (const auto& c : cases) {
        instance()->ClearResult();
        EXPECT_FALSE(w->Match(c.pixels, c.perLine, c.lines, c.bytes));
        EXPECT_EQ(instance()->Result(), c.expected);
    }
    // The module refuses lines closer than their pixels.
    Chain chain({path(Profile::Srgb), path(Profile::Srgb)});
    ASSERT_TRUE(w->Create(&chain.chain));
    instance()->ClearResult();
    EXPECT_FALSE(w->Match(l.bytes.data(), 8, 2, 20));
    EXPECT_EQ(instance()->Result(), ZI_ERR_PROCESSING);
    // Other kinds have no colour space.
    ZiColorWorld* odd = world(2);
    // Creating a world of an unknown kind succeeds; the kind matters first when lines are matched.
    ASSERT_TRUE(odd->Create(&chain.chain));
    instance()->ClearResult();
    EXPECT_FALSE(match(odd, l));
    EXPECT_EQ(instance()->Result(), ZI_ERR_NOT_SUPPORTED);
}

TEST_F(ColorMatching, AStopInTheMiddleOfABitmapStopsIt) {
    Chain chain({path(Profile::Srgb), path(Profile::LinearRgb)});
    ZiColorWorld* w = world(0);
    ASSERT_TRUE(w->Create(&chain.chain));
    ASSERT_EQ(ZI_SetProgressFunc(inst, zitest::ProgressLog::callback), ZI_OK);
    // 40 lines go through in steps of 16, 16 and 8, with one progress report for each step.
    Lines whole(40, 40), stopped(40, 40);
    const std::vector<uint8_t> before = stopped.bytes;
    zitest::ProgressLog::reset();
    // The undisturbed run comes first: it gives the number of reports and the matched lines that
    // the stopped run is compared with.
    ASSERT_TRUE(match(w, whole));
    EXPECT_EQ(zitest::ProgressLog::codes(),
              (std::vector<ZI_Operation>{ZI_OP_COLOR_MATCH, ZI_OP_COLOR_MATCH, ZI_OP_COLOR_MATCH}));

    zitest::ProgressLog::reset(1);  // stop at the second report: after 16 lines
    instance()->ClearResult();
    EXPECT_FALSE(match(w, stopped));
    EXPECT_EQ(instance()->Result(), ZI_ERR_CANCELLED);
    EXPECT_EQ(zitest::ProgressLog::calls().size(), 2u);
    // 40 pixels are 120 bytes, so the split lies at byte 1920. Lines before it must be fully
    // matched, and lines after it untouched.
    const auto split = static_cast<std::ptrdiff_t>(16 * stopped.bytesPerLine);
    EXPECT_TRUE(std::equal(stopped.bytes.begin(), stopped.bytes.begin() + split,
                           whole.bytes.begin()));
    // Without this the test could pass with a chain that changes nothing, since both halves would
    // then look alike.
    EXPECT_NE(stopped.bytes, before);
    EXPECT_TRUE(
        std::equal(stopped.bytes.begin() + split, stopped.bytes.end(), before.begin() + split));
    // The callback is taken off again so that teardown does not report into the log.
    ZI_SetProgressFunc(inst, nullptr);
}

TEST_F(ColorMatching, WithoutTheModuleInstancesWorkAndMatchingGives989) {
    ASSERT_EQ(ZI_EndInstance(inst), ZI_OK);
    inst = 0;
    // The fixture's instance was the last one, so ending it has unloaded the module; only then
    // does a new name get its chance, when the next instance starts.
    EXPECT_FALSE(ZiColorLibrary::IsLoaded());
    ZiColorLibrary::UseModuleName("QvNoColourModule.dll");
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &inst), ZI_OK);
    // The normal name is restored at once, so the later instance in this test, and other tests,
    // look for the real module.
    ZiColorLibrary::UseModuleName(nullptr);
    EXPECT_FALSE(ZiColorLibrary::IsLoaded());
    ZI_Handle image = makeImage(ZI_TYPE_GREY8, 16, 16);
    EXPECT_NE(image, 0u);

    Chain chain({path(Profile::Srgb), path(Profile::Srgb)});
    // A converting stream with any chain, for any target, is refused.
    ZI_GetDescriptor d{};
    d.colorChain = &chain.chain;
    d.targetType = ZI_TYPE_GREY8;
    d.displayWidth = d.width = d.displayHeight = d.height = 16;
    ZI_Handle stream = 0;
    // A grey target would normally ignore its chain, so this refusal shows that the missing module
    // is noticed before the target type is considered.
    EXPECT_EQ(ZI_GetStart(inst, image, 0, 16, 0, &d, &stream), ZI_ERR_NO_COLOR_LIBRARY);
    EXPECT_EQ(stream, 0u);
    ZiColorWorld* w = world(0);
    instance()->ClearResult();
    EXPECT_FALSE(w->Create(&chain.chain));
    EXPECT_EQ(instance()->Result(), ZI_ERR_NO_COLOR_LIBRARY);
    Lines l(4, 4);
    instance()->ClearResult();
    EXPECT_FALSE(match(w, l));

    // The next instance finds the module again.
    ZI_Handle second = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &second), ZI_OK);
    // The module is shared by the process, so loading it for the second instance also serves the
    // world made on the first: the same w that failed above can now be created.
    EXPECT_TRUE(ZiColorLibrary::IsLoaded());
    instance()->ClearResult();
    EXPECT_TRUE(w->Create(&chain.chain));
    EXPECT_TRUE(match(w, l));
    // Destroyed by hand, with made emptied for TearDown, so that the world is gone before the
    // module is unloaded below.
    ZiOwnedObject::Destroy(w);
    made.clear();
    ZI_DestroyImage(inst, image);
    EXPECT_EQ(ZI_EndInstance(second), ZI_OK);
    // The first instance is still alive here, but it started without the module and so does not
    // keep it loaded.
    EXPECT_FALSE(ZiColorLibrary::IsLoaded());
}

TEST_F(ColorMatching, AModuleWithoutTheEntryPointsIsNotKept) {
    ASSERT_EQ(ZI_EndInstance(inst), ZI_OK);
    inst = 0;
    // The kernel library: it loads, but has none of the seven names.
    char kernel[win::MAX_PATH];
    // Asks for the file of the module that contains LoadLibraryA, which gives a real library's
    // path without a fixed location in the test.
    ASSERT_GT(win::GetModuleFileNameA(win::ModuleFromAddress(
                                          reinterpret_cast<const void*>(&win::LoadLibraryA)),
                                      kernel, sizeof kernel),
              0u);
    ZiColorLibrary::UseModuleName(kernel);
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &inst), ZI_OK);
    ZiColorLibrary::UseModuleName(nullptr);
    // Loading succeeded but the names were not found, so the module must count as not loaded, and
    // creating a world reports the same code as when there is no module file.
    EXPECT_FALSE(ZiColorLibrary::IsLoaded());
    Chain chain({path(Profile::Srgb), path(Profile::Srgb)});
    instance()->ClearResult();
    EXPECT_FALSE(world(0)->Create(&chain.chain));
    EXPECT_EQ(instance()->Result(), ZI_ERR_NO_COLOR_LIBRARY);
}

// The lines of a get stream on the image, with or without a descriptor.
std::vector<uint8_t> streamLines(ZI_Handle inst, ZI_Handle image, const ZI_GetDescriptor* d,
                                 ZI_StreamFlags flags, uint32_t bytesPerLine, uint32_t lines) {
    ZI_Handle stream = 0;
    std::vector<uint8_t> out(size_t{bytesPerLine} * lines);
    // Bands of 4 lines while all lines are fetched in one request, so a single ZI_Get has to run
    // over several bands.
    EXPECT_EQ(ZI_GetStart(inst, image, flags, bytesPerLine, 4, d, &stream), ZI_OK);
    EXPECT_EQ(ZI_Get(stream, out.data(), 1, lines), ZI_OK);
    EXPECT_EQ(ZI_GetFinish(stream), ZI_OK);
    return out;
}

TEST_F(ColorMatching, AConvertingStreamMatchesItsColourLines) {
    const uint32_t w = 37, h = 9, bpl = 112;
    const ZI_Handle image = makeImage(ZI_TYPE_RGB24, w, h);
    // The planes are set 85 apart, so the three channels of a pixel always differ and an exchange
    // of channels would be seen.
    zitest::fill(image, [](uint32_t x, uint32_t y, int p) { return (x * 7 + y * 29 + p * 85) & 255; });
    ZI_GetDescriptor d{};
    d.targetType = ZI_TYPE_RGB24;
    d.displayWidth = d.width = w;
    d.displayHeight = d.height = h;
    for (ZI_StreamFlags flags : {0u, 1u, 3u}) {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> plain = streamLines(inst, image, nullptr, flags, bpl, h);
        Chain same({path(Profile::Srgb), path(Profile::Srgb)});
        d.colorChain = &same.chain;
        const std::vector<uint8_t> matched = streamLines(inst, image, &d, flags, bpl, h);
        // Stops at 3 * w, 111 of the 112 bytes, to leave the padding out.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t i = 0; i < 3 * w; ++i)
                ASSERT_LE(std::abs(matched[y * bpl + i] - plain[y * bpl + i]), 1) << y << "," << i;

        // Another profile: the lines a world of the stream's kind makes.
        Chain other({path(Profile::Srgb), path(Profile::LinearRgb)});
        d.colorChain = &other.chain;
        Lines expected(w, h);
        // The expected lines are the plain stream's own, matched afterwards. Both buffers have 112
        // bytes a line, so the world can work on them directly.
        expected.bytes = plain;
        // The kind has to follow the stream's channel order, or red and blue would be matched as
        // each other.
        ZiColorWorld* world0 = world((flags & ZI_STREAM_BGR_ORDER) ? 1 : 0);
        ASSERT_TRUE(world0->Create(&other.chain));
        ASSERT_TRUE(match(world0, expected));
        EXPECT_EQ(streamLines(inst, image, &d, flags, bpl, h), expected.bytes);
    }
    // For another target the chain is ignored; a chain that fails the
    // check is refused.
    Chain one({path(Profile::Srgb)});
    // One profile is too few for a chain. With a grey target the start still succeeds and gives
    // the same lines as with no chain; with a colour target it is refused.
    d.colorChain = &one.chain;
    d.targetType = ZI_TYPE_GREY8;
    const std::vector<uint8_t> ignored = streamLines(inst, image, &d, 0, 40, h);
    d.colorChain = nullptr;
    EXPECT_EQ(streamLines(inst, image, &d, 0, 40, h), ignored);
    d.colorChain = &one.chain;
    d.targetType = ZI_TYPE_RGB24;
    ZI_Handle stream = 0;
    EXPECT_EQ(ZI_GetStart(inst, image, 0, bpl, 0, &d, &stream), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(stream, 0u);
}

TEST_F(ColorMatching, EndingOneInstanceLeavesTheOthersWorldsWorking) {
    Chain chain({path(Profile::Srgb), path(Profile::LinearRgb)});
    ZI_Handle second = 0, third = 0;
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &second), ZI_OK);
    ZiColorWorld* mine = world(0);
    // Made without the fixture's helper because it must outlive the fixture's instance, so it is
    // not in made and is destroyed at the end of the test.
    ZiColorWorld* theirs = ZiMake<ZiColorWorld>(instance(second), 0);
    ASSERT_TRUE(mine->Create(&chain.chain));
    ASSERT_TRUE(theirs->Create(&chain.chain));
    Lines expected(20, 20);
    // Taken before any instance ends, as the reference for the same world's output afterwards.
    ASSERT_TRUE(match(theirs, expected));

    Lines own(20, 20);
    ASSERT_TRUE(match(mine, own));
    EXPECT_EQ(own.bytes, expected.bytes);

    // The instance that loaded the module ends first.
    ZiOwnedObject::Destroy(mine);
    made.clear();
    ASSERT_EQ(ZI_EndInstance(inst), ZI_OK);
    inst = 0;
    // The second instance still holds the module, although the one that loaded it has gone.
    EXPECT_TRUE(ZiColorLibrary::IsLoaded());
    Lines l(20, 20);
    EXPECT_TRUE(match(theirs, l));
    EXPECT_EQ(l.bytes, expected.bytes);
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &third), ZI_OK);
    // An instance that comes and goes must not take the module away from the second one; creating
    // another world right after shows that the entry points still work.
    ASSERT_EQ(ZI_EndInstance(third), ZI_OK);
    ZiColorWorld* again = ZiMake<ZiColorWorld>(instance(second), 1);
    EXPECT_TRUE(again->Create(&chain.chain));
    ZiOwnedObject::Destroy(again);
    // Both worlds go before their instance ends, and destroying them does not unload the module;
    // ending the last instance does.
    ZiOwnedObject::Destroy(theirs);
    EXPECT_TRUE(ZiColorLibrary::IsLoaded());
    ASSERT_EQ(ZI_EndInstance(second), ZI_OK);
    EXPECT_FALSE(ZiColorLibrary::IsLoaded());
}

}  // namespace
