// Page images: fills, palettes, swapping to temporary files and back, the
// strip transfer through the file module, and per-image operations.
#include <sys/stat.h>
#include <unistd.h>
#include <zfile/zfile.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scratch.h"
#include "zpfileroad.h"
#include "zpfixture.h"
#include "zpmaps.h"

using namespace zptest;

namespace {

// The innermost task at every report to the client.
std::vector<ZpTask> g_reports;

int32_t recordProgress(int32_t, int32_t) {
    const auto& tasks = ZpManager()->Progress().Tasks();
    if (!tasks.empty()) g_reports.push_back(tasks.back());
    return 1;
}

// The largest step count reached by innermost tasks of the type and total.
int32_t stepsDone(int32_t type, int32_t total) {
    int32_t done = -1;
    for (const ZpTask& t : g_reports)
        if (t.type == type && t.total == total && t.done > done) done = t.done;
    return done;
}

class PageImageTest : public PageTest {
  protected:
    std::string path(const char* name) { return kerneltest::inScratch(name); }

    // Writes the image as the first image of a one-page file of the type.
    void writeFile(CPageImage& image, const std::string& at, int32_t fileType,
                   bool withMask = false) {
        const int32_t fi = m->EnsureFileInstance();
        const int32_t file = ZpOpenFile(*m, at.c_str(), kZpOpenCreate, fileType, 100);
        ASSERT_EQ(ZF_AddPageStart(fi, m->DocumentOf(file), 0), 0);
        image.WriteWithMask(file, 0, 0, 0, 100, ZF_ROLE_FIRST, nullptr, withMask);
        ASSERT_EQ(ZF_AddPageFinish(fi, m->DocumentOf(file)), 0);
        ZpCloseFile(*m, file);
    }

    // Reads image 1 of page 1 of the file into the page image.
    void readFile(CPageImage& image, const std::string& at) {
        const int32_t fi = m->EnsureFileInstance();
        const int32_t file = ZpOpenFile(*m, at.c_str(), kZpOpenRead, 0, 0);
        ASSERT_EQ(ZF_SetPage(fi, m->DocumentOf(file), 1) >= 0, true);
        image.ReadImage(file, 1);
        ZpCloseFile(*m, file);
    }

    void expectSame(ZI_Handle a, ZI_Handle b) {
        EXPECT_EQ(ZI_GetImageType(zi, a), ZI_GetImageType(zi, b));
        EXPECT_EQ(ZI_GetWidth(zi, a), ZI_GetWidth(zi, b));
        EXPECT_EQ(ZI_GetHeight(zi, a), ZI_GetHeight(zi, b));
        EXPECT_EQ(ZI_GetXResolution(zi, a), ZI_GetXResolution(zi, b));
        EXPECT_EQ(ZI_GetYResolution(zi, a), ZI_GetYResolution(zi, b));
        EXPECT_TRUE(pixelsOf(zi, a) == pixelsOf(zi, b));
    }
};

TEST_F(PageImageTest, FillsAreWhiteForBilevelAndGreyAndTheColourElsewhere) {
    const uint8_t red[3] = {255, 0, 0};
    for (int32_t type = 0; type <= 5; ++type) {
        SCOPED_TRACE(type);
        const ZP_SEGINFO_S info{32, 0, 0, 100, 100, 13, 5, type};
        CPageImage image(*m, info, red);
        std::vector<uint8_t> pixels = pixelsOf(zi, image.Handle());
        ASSERT_EQ(pixels.size(), size_t(packedBytes(type, 13)) * 5);
        const uint32_t packed = packedBytes(type, 13);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const bool last = i % packed == packed - 1;
            if (type <= 2) {
                // White, apart from the padding bits of the last byte.
                const uint8_t want = last && type == 0 ? 0xF8 : last && type == 1 ? 0xF0 : 0xFF;
                ASSERT_EQ(pixels[i], want) << i;
            } else if (type == 5) {
                ASSERT_EQ(pixels[i], red[i % 3]) << i;
            } else {
                ASSERT_EQ(pixels[i], 0) << i;
            }
        }
        if (type == 3 || type == 4) {
            uint8_t palette[768];
            EXPECT_EQ(image.Palette(palette), type == 3 ? 16 : 256);
            EXPECT_EQ(memcmp(palette, red, 3), 0);
            const int32_t entries = type == 3 ? 16 : 256;
            for (int32_t e = 1; e < entries; ++e)
                ASSERT_EQ(palette[3 * e] & palette[3 * e + 1] & palette[3 * e + 2], 255) << e;
        }
    }
}

TEST_F(PageImageTest, RampsForBilevelAndGreyTypes) {
    CPageImage image(*m, ZP_SEGINFO_S{32, 0, 0, 100, 100, 8, 8, ZP_TYPE_GREY4});
    uint8_t palette[768];
    struct Case {
        int32_t type;
        int32_t entries;
        int32_t lastLevel;
        int32_t level1;
    } cases[] = {{-1, 16, 255, 17}, {0, 2, 255, 255}, {1, 16, 255, 17}, {2, 256, 255, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(image.Palette(palette, c.type), c.entries);
        EXPECT_EQ(palette[0], 0);
        EXPECT_EQ(palette[3], c.level1);
        const int32_t last = 3 * (c.entries - 1);
        EXPECT_EQ(palette[last], c.lastLevel);
        EXPECT_EQ(palette[last + 1], c.lastLevel);
        EXPECT_EQ(palette[last + 2], c.lastLevel);
    }
}

// A swap-out and a reload keep size, type, resolutions, pixels and mask,
// and remove the temporary file; while swapped out the geometry is known
// without the file.
TEST_F(PageImageTest, SwapOutAndBackKeepsTheImage) {
    struct Case {
        int32_t type;
        uint32_t width;
        uint32_t height;
        bool mask;
    } cases[] = {{0, 37, 21, false}, {0, 64, 9, true},  {1, 15, 7, false}, {2, 33, 17, true},
                 {3, 9, 11, false},  {4, 30, 12, true}, {5, 19, 6, false}, {5, 11, 13, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mask " << c.mask);
        const ZI_Handle original = patternImage(zi, c.type, c.width, c.height, 150, 75, 3);
        if (c.mask) maskImage(zi, original, 11);
        ZI_Handle reference = 0;
        ASSERT_EQ(ZI_ScaleAndDepthConv(zi, original, c.width, c.height, c.type, 15, &reference), 0);
        ZI_Handle originalMask = 0;
        ZI_GetMask(zi, original, &originalMask);
        const std::vector<uint8_t> maskBefore =
            originalMask ? pixelsOf(zi, originalMask) : std::vector<uint8_t>();
        CPageImage image(*m, original);
        ASSERT_TRUE(image.Flush());
        EXPECT_EQ(image.CacheState(), kZpCached);
        EXPECT_EQ(image.Handle(), 0u);
        const std::string name = image.TempName();
        EXPECT_TRUE(fileExists(name.c_str()));
        EXPECT_EQ(name.rfind("~z"), name.find_last_of('/') + 1);
        EXPECT_FALSE(image.IsInMemory());
        EXPECT_EQ(image.Width(), int32_t(c.width));
        EXPECT_EQ(image.Height(), int32_t(c.height));
        EXPECT_EQ(image.Type(), c.type);
        EXPECT_EQ(image.XDpi(), 150);
        EXPECT_EQ(image.YDpi(), 75);
        EXPECT_TRUE(image.Flush());  // already out

        ASSERT_TRUE(image.Load());
        EXPECT_EQ(image.CacheState(), kZpInMemory);
        EXPECT_FALSE(fileExists(name.c_str()));
        EXPECT_EQ(image.TempName()[0], '\0');
        expectSame(image.Handle(), reference);
        if (c.type == 3 || c.type == 4) {
            uint8_t want[768], got[768];
            ZI_GetPalette(zi, reference, want);
            ZI_GetPalette(zi, image.Handle(), got);
            EXPECT_EQ(memcmp(want, got, c.type == 3 ? 48 : 768), 0);
        }
        const ZI_Handle mask = image.Mask();
        EXPECT_EQ(mask != 0, c.mask);
        if (c.mask && mask) {
            EXPECT_TRUE(pixelsOf(zi, mask) == maskBefore);
        }
        ZI_DestroyImage(zi, reference);
    }
}

TEST_F(PageImageTest, DeletingASwappedOutImageDeletesItsFile) {
    auto* image = new CPageImage(*m, patternImage(zi, 2, 20, 20, 100, 100, 1));
    ASSERT_TRUE(image->Flush());
    const std::string name = image->TempName();
    ASSERT_TRUE(fileExists(name.c_str()));
    CPageImage::Release(image);
    EXPECT_FALSE(fileExists(name.c_str()));
}

// A reload whose file is gone fails, stays in transition and raises 2 for
// pixel work; the geometry is still answered.
TEST_F(PageImageTest, AReloadThatFailsLeavesTheImageOut) {
    CPageImage image(*m, patternImage(zi, 0, 40, 10, 200, 200, 1));
    ASSERT_TRUE(image.Flush());
    const std::string name = image.TempName();
    ASSERT_EQ(std::remove(name.c_str()), 0);
    EXPECT_FALSE(image.Load());
    EXPECT_EQ(image.CacheState(), kZpInTransition);
    EXPECT_EQ(image.TempName(), name);
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(raised([&] { image.RequireInMemory(); }), kZpNoMemory);
    EXPECT_FALSE(image.Flush());
}

// Opening files inside the module (create, read, a swap-out) leaves the
// compression and quality of later writes: only a user's open sets them.
TEST_F(PageImageTest, OpeningFilesAndTheWriteOptions) {
    const std::string at = path("open.tif");
    m->SetWriteOptions(8, 60);
    const int32_t file = ZpOpenFile(*m, at.c_str(), kZpOpenCreate, 2, 75);
    EXPECT_EQ(m->WriteCompression(), 8);
    EXPECT_EQ(m->WriteQuality(), 60);
    EXPECT_EQ(m->FileTypeOf(file), 2);
    CPageImage image(*m, patternImage(zi, 0, 16, 16, 100, 100, 1));
    const int32_t fi = m->EnsureFileInstance();
    ASSERT_EQ(ZF_AddPageStart(fi, m->DocumentOf(file), 0), 0);
    image.WriteWithMask(file, 0, 0, m->WriteCompression(), m->WriteQuality(), 0, nullptr);
    ASSERT_EQ(ZF_AddPageFinish(fi, m->DocumentOf(file)), 0);
    ZpCloseFile(*m, file);
    EXPECT_EQ(raised([&] { m->DocumentOf(file); }), kZpBadFile);

    const int32_t read = ZpOpenFile(*m, at.c_str(), kZpOpenRead, 5, 10);
    EXPECT_EQ(m->FileTypeOf(read), 1);  // TIFF reports the first TIFF type
    EXPECT_EQ(m->WriteCompression(), 8);
    EXPECT_EQ(m->WriteQuality(), 60);
    ZpCloseFile(*m, read);

    ASSERT_TRUE(image.Flush());
    EXPECT_EQ(m->WriteCompression(), 8);
    EXPECT_EQ(m->WriteQuality(), 60);

    const std::string missing = path("missing.zwf");
    EXPECT_EQ(raised([&] { ZpOpenFile(*m, missing.c_str(), kZpOpenRead, 0, 0); }), kZpCannotOpen);
    EXPECT_EQ(raised([&] { ZpOpenFile(*m, missing.c_str(), kZpOpenCreate, 10, 0); }),
              kZpBadArgument);
    EXPECT_EQ(raised([&] { ZpOpenFile(*m, missing.c_str(), 7, 0, 0); }), kZpBadValue);
    EXPECT_FALSE(fileExists(missing.c_str()));
    EXPECT_EQ(m->FileCount(), 0);
    // Not a file of any format: the file module's answer, nothing left open.
    kerneltest::writeFile(missing, "not an image");
    int32_t module = 0;
    EXPECT_NE(raised([&] { ZpOpenFile(*m, missing.c_str(), kZpOpenRead, 0, 0); }, &module), 0);
    EXPECT_EQ(module, kZpModuleZfile);
    EXPECT_EQ(m->FileCount(), 0);
}

// The field holds the longest name the temporary folder gives: a name of
// more than 256 characters survives the swap.
TEST_F(PageImageTest, LongTemporaryNamesAreKeptWhole) {
    char probe[kZpTempNameChars];
    ASSERT_TRUE(ZpReserveTempName(probe));
    const std::string probeName = probe;
    const size_t base = probeName.size() - probeName.find_last_of('/') - 1;
    // The folder is <runtime>/quorvane/; aim at a name of 258 characters.
    const size_t want = 258 - base - std::string("/quorvane/").size();
    std::string runtime = kerneltest::scratch();
    while (want - runtime.size() > 150) {
        runtime += "/" + std::string(100, 'r');
        mkdir(runtime.c_str(), 0700);
    }
    runtime += "/" + std::string(want - runtime.size() - 1, 'r');
    mkdir(runtime.c_str(), 0700);
    ASSERT_EQ(runtime.size(), want);
    kerneltest::ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    char name[kZpTempNameChars];
    ASSERT_TRUE(ZpReserveTempName(name));
    EXPECT_GT(strlen(name), 256u);
    // The file stays, reserved for the caller.
    EXPECT_TRUE(fileExists(name));
    unlink(name);
    unlink(probe);

    CPageImage image(*m, patternImage(zi, 2, 10, 10, 100, 100, 5));
    const std::vector<uint8_t> before = pixelsOf(zi, image.Handle());
    ASSERT_TRUE(image.Flush());
    EXPECT_GT(strlen(image.TempName()), 256u);
    ASSERT_TRUE(image.Load());
    EXPECT_TRUE(pixelsOf(zi, image.Handle()) == before);
}

// Strips: the smaller of the image's bytes and 32768 over the row length;
// a 2000 x 3000 bilevel image goes as 23 strips of 131 rows (the last 118
// rows), a row over 32768 bytes one row per strip, a small image at once.
TEST_F(PageImageTest, StripsOfTheTransfer) {
    EXPECT_EQ(ZpRowsPerStrip(250LL * 3000, 250), 131);
    struct Case {
        int32_t type;
        uint32_t width;
        uint32_t height;
        int32_t strips;
    } cases[] = {{0, 2000, 3000, 23}, {5, 11000, 3, 3}, {2, 100, 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CPageImage image(*m, patternImage(zi, c.type, c.width, c.height, 300, 300, 9));
        const std::string at = path("strips.zwf");
        g_reports.clear();
        m->Progress().SetClientFunc(recordProgress);
        writeFile(image, at, 0);
        EXPECT_EQ(stepsDone(ZP_TASK_SAVE_FILE, c.strips), c.strips);
        g_reports.clear();
        CPageImage back(*m);
        readFile(back, at);
        EXPECT_EQ(stepsDone(ZP_TASK_READ_FILE, c.strips), c.strips);
        m->Progress().SetClientFunc(nullptr);
        expectSame(back.Handle(), image.Handle());
    }
}

// A bottom-up format gets the last row first and gives it back in order.
TEST_F(PageImageTest, BottomUpFormatsKeepTheRowOrder) {
    for (int32_t type : {0, 2, 4, 5}) {
        SCOPED_TRACE(type);
        CPageImage image(*m, patternImage(zi, type, 29, 17, 96, 96, 2));
        const std::string at = path("order.bmp");
        writeFile(image, at, 7);
        CPageImage back(*m);
        readFile(back, at);
        EXPECT_TRUE(pixelsOf(zi, back.Handle()) == pixelsOf(zi, image.Handle()));
    }
}

TEST_F(PageImageTest, AFirstImageIsWrittenWithoutItsMaskUnlessAsked) {
    const ZI_Handle original = patternImage(zi, 2, 24, 16, 100, 100, 4);
    maskImage(zi, original, 6);
    CPageImage image(*m, original);
    for (bool withMask : {false, true}) {
        const std::string at = path("first.zwf");
        writeFile(image, at, 0, withMask);
        CPageImage back(*m);
        readFile(back, at);
        EXPECT_EQ(back.Mask() != 0, withMask);
    }
}

TEST_F(PageImageTest, OperationsChangeInPlaceOrFillTheOutImage) {
    CPageImage image(*m, patternImage(zi, 2, 16, 8, 100, 100, 7));
    const std::vector<uint8_t> before = pixelsOf(zi, image.Handle());
    CPageImage out(*m);
    image.Invert(&out);
    EXPECT_TRUE(pixelsOf(zi, image.Handle()) == before);
    std::vector<uint8_t> inverted = pixelsOf(zi, out.Handle());
    ASSERT_EQ(inverted.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(inverted[i], uint8_t(~before[i]));
    image.Invert(nullptr);
    EXPECT_TRUE(pixelsOf(zi, image.Handle()) == inverted);

    image.Rotate(900, &out);
    EXPECT_EQ(out.Width(), 8);
    EXPECT_EQ(out.Height(), 16);
    image.SetResolutionOf(200, 50, &out);
    EXPECT_EQ(out.XDpi(), 200);
    EXPECT_EQ(image.XDpi(), 100);

    // Not offered: 12, and the image stays as it is.
    const ZI_Handle handle = image.Handle();
    EXPECT_EQ(raised([&] { image.ColorCorrect(nullptr); }), kZpNotSupported);
    EXPECT_EQ(raised([&] { image.AutoSegment(&out); }), kZpNotSupported);
    EXPECT_EQ(image.Handle(), handle);
    EXPECT_TRUE(pixelsOf(zi, image.Handle()) == inverted);

    // A failing operation raises the image module's answer with module 4.
    int32_t module = 0;
    EXPECT_NE(raised([&] { image.RemoveLines(nullptr); }, &module), 0);  // grey: refused
    EXPECT_EQ(module, kZpModuleZimage);
}

// Operations bring a swapped-out image back first.
TEST_F(PageImageTest, OperationsReloadASwappedOutImage) {
    CPageImage image(*m, patternImage(zi, 2, 16, 8, 100, 100, 7));
    const std::vector<uint8_t> before = pixelsOf(zi, image.Handle());
    ASSERT_TRUE(image.Flush());
    image.Invert(nullptr);
    EXPECT_EQ(image.CacheState(), kZpInMemory);
    EXPECT_EQ(pixelsOf(zi, image.Handle())[0], uint8_t(~before[0]));
}

}  // namespace
