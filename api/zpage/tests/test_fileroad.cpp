// The file road through the exports: every file type written and read back,
// write settings, page counts and supports, ZWF insertion and deletion with
// their roll-back.
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <win/files.h>
#include <zfile/zfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "scratch.h"
#include "zpfixture.h"
#include "zpmanager.h"
#include "zpmaps.h"

using namespace zptest;

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A smooth image (a lossy codec keeps it well), or the noisy pattern.
ZI_Handle smoothImage(ZI_Handle zi, int32_t type, uint32_t width, uint32_t height) {
    ZI_Handle image = 0;
    EXPECT_EQ(ZI_CreateImage(zi, width, height, 200, 200, type, &image), 0);
    const uint32_t spacing = paddedBytes(type, width);
    std::vector<uint8_t> lines(size_t(spacing) * height);
    const uint32_t channels = type == ZI_TYPE_RGB24 ? 3 : 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                lines[size_t(y) * spacing + x * channels + c] =
                    uint8_t(40 + (x * (2 + c) + y * (3 - c)) / 2);
    ZI_Handle stream = 0;
    EXPECT_EQ(ZI_PutStart(zi, image, 0, spacing, 0, 0, &stream), 0);
    EXPECT_EQ(ZI_Put(stream, lines.data(), 1, height), 0);
    ZI_PutFinish(stream);
    return image;
}

// Files in the private temporary folder.
size_t temporaryFiles() {
    char folder[kZpTempNameChars];
    if (win::GetTempPathA(sizeof folder, folder) == 0) return 0;
    size_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
    }
    return n;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += double(int(a[i]) - int(b[i])) * (a[i] - b[i]);
    if (sum == 0) return 1000;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

class FileRoadTest : public PageTest {
  protected:
    // A page of one segment wrapping the image.
    int32_t pageWith(ZI_Handle image, int32_t x = 0, int32_t y = 0) {
        auto page = std::make_unique<CPage>(*m, 0, 0, 200, 200);
        CPage& p = *page;
        const int32_t handle = m->AddPage(std::move(page));
        addSegment(p, image, x, y);
        return handle;
    }
    void addSegment(CPage& page, ZI_Handle image, int32_t x, int32_t y) {
        ZI_PlacedImage entry{uint32_t(x), uint32_t(y), image};
        page.AddSegment(new CSegment(*m, entry));
    }
    std::vector<uint8_t> pixels(int32_t page, int32_t index = 0) {
        return pixelsOf(zi, m->PageFromHandle(page).Segment(index).Image().Handle());
    }
    // Writes the pages as a new file of the type, through the exports.
    void save(const std::string& path, int32_t fileType, const std::vector<int32_t>& pages,
              int32_t quality = 100) {
        int32_t file = 0;
        ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 0, fileType, quality), 0);
        for (const int32_t p : pages) ASSERT_EQ(ZP_FileAppendPage(file, p), 0);
        ASSERT_EQ(ZP_CloseFile(file), 0);
    }
    // Reads every page of the file.
    std::vector<int32_t> load(const std::string& path) {
        int32_t file = 0;
        EXPECT_EQ(ZP_OpenFile(path.c_str(), &file, 1, 0, 0), 0);
        ZP_FILEINFO_S info{};
        info.size = int32_t(sizeof info);
        EXPECT_EQ(ZP_GetFileInfo(file, &info), 0);
        std::vector<int32_t> storage(size_t(info.pageCount) + 1);
        auto* list = reinterpret_cast<ZP_HANDLELIST_S*>(storage.data());
        EXPECT_EQ(ZP_FileReadAllPages(file, list), 0);
        EXPECT_EQ(list->count, info.pageCount);
        EXPECT_EQ(ZP_CloseFile(file), 0);
        return std::vector<int32_t>(list->handles, list->handles + list->count);
    }
    // The seed of each page of a ZWF file of seeded bilevel pages.
    std::vector<uint32_t> seedsOf(const std::string& path) {
        std::vector<uint32_t> seeds;
        for (const int32_t p : load(path)) {
            const std::vector<uint8_t> got = pixels(p);
            uint32_t found = 0;
            for (uint32_t s = 1; s <= 9; ++s) {
                const ZI_Handle probe = patternImage(zi, ZI_TYPE_BILEVEL, 40, 30, 200, 200, s);
                if (pixelsOf(zi, probe) == got) found = s;
                ZI_DestroyImage(zi, probe);
            }
            seeds.push_back(found);
        }
        return seeds;
    }
    // A ZWF file of bilevel pages of the seeds.
    void zwfOf(const std::string& path, const std::vector<uint32_t>& seeds) {
        std::vector<int32_t> pages;
        for (const uint32_t s : seeds)
            pages.push_back(pageWith(patternImage(zi, ZI_TYPE_BILEVEL, 40, 30, 200, 200, s)));
        save(path, 0, pages);
    }
    int32_t seededPage(uint32_t seed) {
        return pageWith(patternImage(zi, ZI_TYPE_BILEVEL, 40, 30, 200, 200, seed));
    }
};

// Every file type with every image type it holds: exact for the lossless
// ones, PSNR 40 dB at quality 95 for JPEG files and grey or colour ZWF.
TEST_F(FileRoadTest, EveryFileTypeRoundTripsItsImageTypes) {
    for (int32_t fileType = 0; fileType <= 9; ++fileType) {
        ZF_SUPPORTINFO_S support{};
        support.size = int32_t(sizeof support);
        ASSERT_EQ(ZF_GetSupportInfo(MapFileTypeToFormat(fileType), &support), 0);
        for (int32_t type = 0; type <= 5; ++type) {
            const bool lossy = fileType == 8 || (fileType == 0 && (type == 2 || type == 5));
            if (!lossy && (support.nativeTypes & ZF_TYPE_BIT(type + 1)) == 0) continue;
            if (fileType == 8 && type != 2 && type != 5) continue;
            SCOPED_TRACE("file type " + std::to_string(fileType) + ", image type " +
                         std::to_string(type));
            const ZI_Handle image =
                lossy ? smoothImage(zi, type, 61, 37) : patternImage(zi, type, 61, 37, 200, 200, 3);
            const int32_t page = pageWith(image);
            const std::string path = kerneltest::inScratch("trip" + std::to_string(fileType));
            save(path, fileType, {page}, 95);
            const std::vector<int32_t> back = load(path);
            ASSERT_EQ(back.size(), 1u);
            const CSegment& s = m->PageFromHandle(back[0]).Segment(0);
            EXPECT_EQ(const_cast<CSegment&>(s).Width(), 61);
            EXPECT_EQ(const_cast<CSegment&>(s).Height(), 37);
            if (lossy) {
                EXPECT_GE(psnr(pixels(page), pixels(back[0])), 40.0);
            } else {
                EXPECT_EQ(const_cast<CSegment&>(s).Type(), type);
                EXPECT_TRUE(pixels(page) == pixels(back[0]));
            }
        }
    }
}

TEST_F(FileRoadTest, PagesOfSeveralSegmentsAndPageInformation) {
    const int32_t page = pageWith(patternImage(zi, ZI_TYPE_BILEVEL, 80, 60, 200, 200, 1));
    CPage& p = m->PageFromHandle(page);
    addSegment(p, patternImage(zi, ZI_TYPE_GREY8, 20, 10, 100, 100, 2), 8, 12);
    addSegment(p, patternImage(zi, ZI_TYPE_BILEVEL, 16, 16, 200, 200, 3), 40, 30);
    const std::string path = kerneltest::inScratch("three.zwf");
    save(path, 0, {page});
    int32_t file = 0;
    ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 1, 0, 0), 0);
    ZP_PAGEINFO_S info{};
    info.size = 36;
    ASSERT_EQ(ZP_FileGetPageInfo(file, 1, &info), 0);
    EXPECT_EQ(info.segmentCount, 3);
    EXPECT_EQ(info.width, 80);
    EXPECT_EQ(info.xDpi, 200);
    EXPECT_EQ(info.memoryState, 1);
    int32_t back = 0;
    ASSERT_EQ(ZP_FileReadPage(file, 1, &back), 0);
    ASSERT_EQ(ZP_CloseFile(file), 0);
    CPage& b = m->PageFromHandle(back);
    ASSERT_EQ(b.SegmentCount(), 3);
    EXPECT_EQ(b.Segment(1).X(), 8);
    EXPECT_EQ(b.Segment(1).Y(), 12);
    EXPECT_EQ(b.Segment(2).X(), 40);
    EXPECT_TRUE(pixels(back, 2) == pixels(page, 2));

    // One image a page, one page a file.
    const std::string bmp = kerneltest::inScratch("two.bmp");
    ASSERT_EQ(ZP_OpenFile(bmp.c_str(), &file, 0, 7, 100), 0);
    EXPECT_EQ(ZP_FileAppendPage(file, page), 6);
    ZP_HANDLELIST_S* list = nullptr;
    int32_t storage[3] = {2, page, page};
    list = reinterpret_cast<ZP_HANDLELIST_S*>(storage);
    EXPECT_EQ(ZP_FileSaveAllPages(file, list), 4);
    // The clean-up after a failed call keeps that call's last error.
    EXPECT_EQ(ZP_CloseFile(file), 0);
    int32_t module = -9;
    EXPECT_EQ(ZP_GetLastError(&module), 4);
    EXPECT_EQ(module, 0);
    // A close that fails records its own.
    EXPECT_EQ(ZP_CloseFile(file), 9);
    EXPECT_EQ(ZP_GetLastError(&module), 9);
}

TEST_F(FileRoadTest, OpenModesAndTheirErrors) {
    int32_t file = 7;
    const std::string missing = kerneltest::inScratch("none/missing.tif");
    EXPECT_EQ(ZP_OpenFile(missing.c_str(), &file, 1, 0, 0), 11);
    EXPECT_EQ(file, 0);
    EXPECT_EQ(ZP_OpenFile(missing.c_str(), &file, 4, 0, 0), 5);
    EXPECT_EQ(ZP_OpenFile(kerneltest::inScratch("x").c_str(), &file, 0, 10, 0), 4);
    EXPECT_EQ(ZP_CloseFile(99), 9);
    EXPECT_EQ(ZP_OpenFile(kerneltest::inScratch("x").c_str(), nullptr, 0, 0, 0), 4);
    EXPECT_EQ(m->FileCount(), 0);

    // Modify of a missing file creates it; of an existing one keeps its pages.
    const std::string path = kerneltest::inScratch("modify.tif");
    unlink(path.c_str());
    const int32_t page = pageWith(patternImage(zi, ZI_TYPE_BILEVEL, 33, 21, 200, 200, 4));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 3, 1, 100), 0);
        ASSERT_EQ(ZP_FileAppendPage(file, page), 0);
        ASSERT_EQ(ZP_CloseFile(file), 0);
    }
    EXPECT_EQ(load(path).size(), 2u);
    // Write empties the file.
    ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 2, 1, 100), 0);
    ASSERT_EQ(ZP_FileAppendPage(file, page), 0);
    ASSERT_EQ(ZP_CloseFile(file), 0);
    EXPECT_EQ(load(path).size(), 1u);
}

// A user's open for writing sets later writes; reads, swap files and ZWF
// edits leave them.
TEST_F(FileRoadTest, OnlyTheUsersWriteOpensChangeTheWriteSettings) {
    const std::string jpeg = kerneltest::inScratch("settings.jpg");
    int32_t file = 0;
    ASSERT_EQ(ZP_OpenFile(jpeg.c_str(), &file, 0, 8, 75), 0);
    ASSERT_EQ(ZP_CloseFile(file), 0);
    EXPECT_EQ(m->WriteCompression(), MapFileTypeToCompression(8));
    EXPECT_EQ(m->WriteQuality(), 75);

    const std::string zwf = kerneltest::inScratch("settings.zwf");
    unlink(zwf.c_str());
    const int32_t page = seededPage(1);
    ASSERT_EQ(ZP_FileZWFInsertPage(zwf.c_str(), page, 0), 0);
    ASSERT_EQ(ZP_FileZWFInsertPage(zwf.c_str(), page, 1), 0);
    ASSERT_EQ(ZP_OpenFile(zwf.c_str(), &file, 1, 0, 0), 0);
    ASSERT_EQ(ZP_CloseFile(file), 0);
    ASSERT_EQ(ZP_FlushPage(page, 0), 0);
    ASSERT_EQ(ZP_CachePage(page), 0);
    EXPECT_EQ(m->WriteCompression(), MapFileTypeToCompression(8));
    EXPECT_EQ(m->WriteQuality(), 75);
}

TEST_F(FileRoadTest, ZwfInsertionAndDeletionRenumberThePages) {
    const std::string path = kerneltest::inScratch("edit.zwf");
    struct Case {
        const char* what;
        std::vector<uint32_t> before;
        bool insert;
        uint32_t seed;
        int32_t position;
        std::vector<uint32_t> after;
    } cases[] = {
        {"delete the middle", {1, 2, 3}, false, 0, 2, {1, 3}},
        {"delete the first", {1, 2, 3}, false, 0, 1, {2, 3}},
        {"delete the last", {1, 2, 3}, false, 0, 3, {1, 2}},
        {"insert first", {1, 2}, true, 5, 1, {5, 1, 2}},
        {"insert second", {1, 2}, true, 5, 2, {1, 5, 2}},
        {"insert at 0 appends", {1, 2}, true, 5, 0, {1, 2, 5}},
        {"insert at count + 1 appends", {1, 2}, true, 5, 3, {1, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zwfOf(path, c.before);
        const int32_t result =
            c.insert ? ZP_FileZWFInsertPage(path.c_str(), seededPage(c.seed), c.position)
                     : ZP_FileZWFDeletePage(path.c_str(), c.position);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(seedsOf(path), c.after);
    }
    // An insert into a missing file makes it.
    unlink(path.c_str());
    ASSERT_EQ(ZP_FileZWFInsertPage(path.c_str(), seededPage(4), 1), 0);
    EXPECT_EQ(seedsOf(path), std::vector<uint32_t>{4});
}

// With the temporary folder on another file system the edited file comes
// through a copy beside it; it keeps its permission bits, and nothing else
// stays beside it.
TEST_F(FileRoadTest, ZwfEditsAcrossFileSystems) {
    struct stat shm {};
    if (stat("/dev/shm", &shm) != 0 || !S_ISDIR(shm.st_mode)) GTEST_SKIP() << "no /dev/shm";
    const std::string folder = kerneltest::inScratch("across");
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/edit.zwf";
    zwfOf(path, {1, 2, 3});
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    {
        kerneltest::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
        kerneltest::ScopedEnv tmpdir("TMPDIR", "/dev/shm");
        ASSERT_EQ(ZP_FileZWFDeletePage(path.c_str(), 2), 0);
    }
    EXPECT_EQ(seedsOf(path), (std::vector<uint32_t>{1, 3}));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    size_t entries = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++entries;
        closedir(dir);
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(FileRoadTest, RefusedZwfEditsLeaveTheFileAsItWas) {
    const std::string path = kerneltest::inScratch("refused.zwf");
    zwfOf(path, {1, 2});
    const std::string before = readBytes(path);
    const int32_t page = seededPage(5);
    EXPECT_EQ(ZP_FileZWFDeletePage(path.c_str(), 0), 4);
    EXPECT_EQ(ZP_FileZWFDeletePage(path.c_str(), 3), 4);
    EXPECT_EQ(ZP_FileZWFInsertPage(path.c_str(), page, 4), 4);
    EXPECT_EQ(ZP_FileZWFInsertPage(path.c_str(), 99, 1), 5);
    EXPECT_EQ(readBytes(path), before);

    // A page that cannot be written fails the edit half-way: the temporary
    // file goes, the file stays.
    auto broken = std::make_unique<CPage>(*m, 0, 0, 200, 200);
    broken->AddSegment(new CSegment(*m));
    const int32_t unwritable = m->AddPage(std::move(broken));
    const size_t temporaries = temporaryFiles();
    EXPECT_NE(ZP_FileZWFInsertPage(path.c_str(), unwritable, 2), 0);
    EXPECT_EQ(temporaryFiles(), temporaries);
    EXPECT_EQ(readBytes(path), before);

    const std::string missing = kerneltest::inScratch("never.zwf");
    unlink(missing.c_str());
    EXPECT_EQ(ZP_FileZWFDeletePage(missing.c_str(), 1), 11);
    EXPECT_FALSE(fileExists(missing.c_str()));

    // No usable temporary folder: the edit fails with 5 and rolls back.
    const std::string blocker = kerneltest::inScratch("not-a-folder");
    kerneltest::writeFile(blocker, "x");
    const std::string tmp = blocker + "/tmp";
    {
        kerneltest::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
        kerneltest::ScopedEnv tmpdir("TMPDIR", tmp.c_str());
        EXPECT_EQ(ZP_FileZWFInsertPage(path.c_str(), page, 1), 5);
        EXPECT_EQ(ZP_FileZWFDeletePage(path.c_str(), 1), 5);
    }
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(seedsOf(path), (std::vector<uint32_t>{1, 2}));
}

TEST_F(FileRoadTest, ZwfAnnotationsAuthorAndReferencePage) {
    const std::string path = kerneltest::inScratch("annot.zwf");
    zwfOf(path, {1, 2});
    int32_t file = 0;
    ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 3, 0, 100), 0);
    ZP_ANNOTINFO_S annot{};
    annot.size = 28;
    // A page without annotations: the information is refused, the data not.
    EXPECT_EQ(ZP_FileZWFReadAnnotInfo(file, 1, 1, &annot), 1);
    annot.left = 1;
    annot.top = 2;
    annot.right = 11;
    annot.bottom = 12;
    const char data[8] = "note";
    ASSERT_EQ(ZP_FileZWFSaveAnnot(file, 1, &annot, data, 8), 0);
    ZP_ANNOTINFO_S got{};
    got.size = 28;
    ASSERT_EQ(ZP_FileZWFReadAnnotInfo(file, 1, 1, &got), 0);
    EXPECT_EQ(got.right, 11);
    // An inverted rectangle is stored where it lies.
    ZP_ANNOTINFO_S inverted{28, 0, 110, 70, 10, 20, 0};
    ASSERT_EQ(ZP_FileZWFSaveAnnot(file, 1, &inverted, data, 8), 0);
    ASSERT_EQ(ZP_FileZWFReadAnnotInfo(file, 1, 2, &got), 0);
    EXPECT_EQ(got.left, 10);
    EXPECT_EQ(got.top, 20);
    EXPECT_EQ(got.right, 110);
    EXPECT_EQ(got.bottom, 70);
    ASSERT_EQ(ZP_FileZWFDeleteAnnot(file, 1, 2), 0);
    char buffer[64] = {};
    ASSERT_EQ(ZP_FileZWFReadAnnot(file, 1, 1, buffer), 0);
    EXPECT_STREQ(buffer, "note");
    EXPECT_EQ(ZP_FileZWFSetAuthor(file, "Ada"), 0);
    EXPECT_EQ(ZP_FileZWFSetReferencePage(file, 2), 0);
    ASSERT_EQ(ZP_FileZWFDeleteAnnot(file, 1, 1), 0);
    ASSERT_EQ(ZP_CloseFile(file), 0);
    ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 1, 0, 0), 0);
    ZP_FILEINFO_S info{};
    info.size = int32_t(sizeof info);
    ASSERT_EQ(ZP_GetFileInfo(file, &info), 0);
    EXPECT_EQ(info.pageCount, 2);
    EXPECT_EQ(info.fileType, 0);
    ASSERT_NE(info.text, nullptr);
    EXPECT_EQ(std::string(info.text, info.textWord), "Ada");
    ASSERT_EQ(ZP_CloseFile(file), 0);
}

// Writes that fail once a budget of bytes is spent, as on a full disk; the
// bytes written are counted.
int64_t g_budget = -1;
int64_t g_written = 0;

int32_t budgeted(void*, int32_t count) {
    const int64_t left = g_budget < 0 ? count : g_budget - g_written;
    const int32_t allowed = int32_t(std::clamp<int64_t>(left, 0, count));
    g_written += allowed;
    return allowed;
}

// A disk that takes `budget` more bytes (-1: any number) for the scope.
class DiskSpace {
  public:
    explicit DiskSpace(int64_t budget) {
        g_budget = budget;
        g_written = 0;
        g_zpBeforeWrite = budgeted;
    }
    ~DiskSpace() {
        g_zpBeforeWrite = nullptr;
        g_budget = -1;
    }
    DiskSpace(const DiskSpace&) = delete;
    DiskSpace& operator=(const DiskSpace&) = delete;
    static int64_t Written() { return g_written; }
};

// Entries of a folder other than the given names.
std::vector<std::string> othersIn(const std::string& folder,
                                  const std::vector<std::string>& known) {
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." ||
                std::find(known.begin(), known.end(), name) != known.end())
                continue;
            found.push_back(name);
        }
        closedir(dir);
    }
    return found;
}

// Opening an existing ZWF or TIFF file to write it anew (modes 0 and 2)
// leaves it byte for byte until the new one is closed whole: a write that
// fails at any byte, at the open, a page or the close, leaves the old file
// and nothing beside it.
TEST_F(FileRoadTest, AnOverwriteThatRunsOutOfSpaceLeavesTheOldFile) {
    const std::string folder = kerneltest::freshFolder("overwrite");
    // Modes 0 and 2 take the same road; each is failed at every byte with
    // one of the two formats.
    for (const auto& [typeOfFile, openMode] :
         {std::pair{0, 0}, std::pair{2, 2}, std::pair{0, 2}, std::pair{2, 0}}) {
        {
            // Named copies: the lambda below cannot capture the bindings.
            const int32_t fileType = typeOfFile;
            const int32_t mode = openMode;
            SCOPED_TRACE(fileType);
            SCOPED_TRACE(mode);
            const std::string path = folder + "/doc";
            unlink(path.c_str());
            zwfOf(path, {1, 2});
            if (fileType != 0) {
                // The same pages as a TIFF file.
                const std::vector<int32_t> pages = load(path);
                save(path, fileType, pages);
            }
            const std::string old = readBytes(path);
            const int32_t a = seededPage(3);
            const int32_t b = seededPage(4);
            auto overwrite = [&] {
                int32_t file = 0;
                int32_t r = ZP_OpenFile(path.c_str(), &file, mode, fileType, 100);
                if (r != 0) return r;
                int32_t storage[1 + 2] = {2, a, b};
                r = ZP_FileSaveAllPages(file, reinterpret_cast<ZP_HANDLELIST_S*>(storage));
                const int32_t closed = ZP_CloseFile(file);
                return r != 0 ? r : closed;
            };
            int64_t total = 0;
            {
                DiskSpace unlimited(-1);
                ASSERT_EQ(overwrite(), 0);
                total = DiskSpace::Written();
            }
            EXPECT_EQ(seedsOf(path), (std::vector<uint32_t>{3, 4}));
            ASSERT_GT(total, 0);
            const bool everyByte = fileType == mode;
            for (int64_t budget = 0; budget < total; budget += everyByte ? 1 : total / 7) {
                kerneltest::writeFile(path, old);
                DiskSpace space(budget);
                EXPECT_EQ(overwrite(), 1) << budget;
                ASSERT_TRUE(readBytes(path) == old) << budget;
                ASSERT_EQ(othersIn(folder, {"doc"}), std::vector<std::string>{}) << budget;
            }
            // A save cancelled between its two pages replaces nothing either.
            kerneltest::writeFile(path, old);
            static CPageManager* manager;
            manager = m;
            ASSERT_EQ(ZP_SetProgressFunc([](int32_t, int32_t percent) -> int {
                          return percent == 50 && manager->Progress().Tasks().size() == 1 ? 0 : 1;
                      }),
                      0);
            EXPECT_EQ(overwrite(), 3);
            ZP_SetProgressFunc(nullptr);
            EXPECT_TRUE(readBytes(path) == old);
            EXPECT_EQ(othersIn(folder, {"doc"}), std::vector<std::string>{});
        }
    }
}

// An append in place (mode 3), an annotation saved or the author set, that
// fails at any byte answers 1 and leaves the file byte for byte as it was;
// the file stays open and takes the next change whole.
TEST_F(FileRoadTest, AChangeInPlaceThatRunsOutOfSpaceIsUndone) {
    const std::string path = kerneltest::inScratch("inplace");
    const ZP_ANNOTINFO_S note{28, 1, 10, 20, 30, 40, 5};
    struct Change {
        const char* name;
        int32_t fileType;
        size_t pagesAfter;
        std::function<int32_t(int32_t file, int32_t page)> make;
    };
    const auto append = [](int32_t file, int32_t page) { return ZP_FileAppendPage(file, page); };
    const Change changes[] = {
        {"ZWF append", 0, 3, append},
        {"TIFF append", 2, 3, append},
        {"annotation", 0, 2,
         [&](int32_t file, int32_t) { return ZP_FileZWFSaveAnnot(file, 1, &note, "note", 5); }},
        {"author", 0, 2, [](int32_t file, int32_t) { return ZP_FileZWFSetAuthor(file, "Ada"); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        unlink(path.c_str());
        zwfOf(path, {1, 2});
        if (c.fileType != 0) {
            const std::vector<int32_t> pages = load(path);
            save(path, c.fileType, pages);
        }
        const std::string old = readBytes(path);
        const int32_t page = seededPage(5);
        int64_t total = 0;
        {
            int32_t file = 0;
            ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 3, c.fileType, 100), 0);
            DiskSpace unlimited(-1);
            ASSERT_EQ(c.make(file, page), 0);
            total = DiskSpace::Written();
            ASSERT_EQ(ZP_CloseFile(file), 0);
        }
        ASSERT_GT(total, 0);
        for (int64_t budget = 0; budget < total; ++budget) {
            kerneltest::writeFile(path, old);
            int32_t file = 0;
            ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 3, c.fileType, 100), 0);
            {
                DiskSpace space(budget);
                EXPECT_EQ(c.make(file, page), 1) << budget;
            }
            ASSERT_TRUE(readBytes(path) == old) << budget;
            if (budget == total / 2) {
                // The document takes the change whole afterwards.
                ASSERT_EQ(c.make(file, page), 0) << ZP_GetLastError(nullptr) << " " << budget;
                ASSERT_EQ(ZP_CloseFile(file), 0);
                EXPECT_EQ(seedsOf(path).size(), c.pagesAfter);
                continue;
            }
            ASSERT_EQ(ZP_CloseFile(file), 0);
            ASSERT_TRUE(readBytes(path) == old) << budget;
        }
    }
}

// Drops the capability that lets root write any file, for the scope: the
// permission bits then hold for this process as for any user.
class AsPlainUser {
  public:
    AsPlainUser() {
        if (syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct plain[2];
        memcpy(plain, m_saved, sizeof plain);
        plain[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        m_ok = syscall(SYS_capset, &m_header, plain) == 0;
    }
    ~AsPlainUser() {
        if (m_ok) syscall(SYS_capset, &m_header, m_saved);
    }
    AsPlainUser(const AsPlainUser&) = delete;
    AsPlainUser& operator=(const AsPlainUser&) = delete;
    bool Ok() const { return m_ok; }

  private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_ok = false;
};

// A file of mode 0444 in a folder the user may write: every road that would
// change it refuses (11) and leaves it as it was; it is still read.
TEST_F(FileRoadTest, AReadOnlyFileIsRefusedOnEveryRoad) {
    const std::string folder = kerneltest::freshFolder("readonly");
    const std::string zwf = folder + "/kept.zwf";
    const std::string tif = folder + "/kept.tif";
    zwfOf(zwf, {1, 2});
    save(tif, 2, load(zwf));
    const std::string zwfBytes = readBytes(zwf);
    const std::string tifBytes = readBytes(tif);
    ASSERT_EQ(chmod(zwf.c_str(), 0444), 0);
    ASSERT_EQ(chmod(tif.c_str(), 0444), 0);
    const int32_t page = seededPage(3);
    AsPlainUser plain;
    if (!plain.Ok()) GTEST_SKIP() << "the capability to override file permissions stays";
    for (const auto& [path, fileType] : {std::pair{zwf, 0}, std::pair{tif, 2}}) {
        for (const int32_t mode : {0, 2, 3}) {
            SCOPED_TRACE(path);
            SCOPED_TRACE(mode);
            int32_t file = -1;
            EXPECT_EQ(ZP_OpenFile(path.c_str(), &file, mode, fileType, 100), 11);
            EXPECT_EQ(file, 0);
        }
    }
    EXPECT_EQ(ZP_FileZWFInsertPage(zwf.c_str(), page, 0), 11);
    EXPECT_EQ(ZP_FileZWFInsertPage(zwf.c_str(), page, 3), 11);
    EXPECT_EQ(ZP_FileZWFInsertPage(zwf.c_str(), page, 1), 11);
    EXPECT_EQ(ZP_FileZWFInsertPage(zwf.c_str(), page, 2), 11);
    EXPECT_EQ(ZP_FileZWFDeletePage(zwf.c_str(), 1), 11);
    EXPECT_EQ(ZP_FileZWFDeletePage(zwf.c_str(), 2), 11);
    EXPECT_TRUE(readBytes(zwf) == zwfBytes);
    EXPECT_TRUE(readBytes(tif) == tifBytes);
    struct stat st {};
    ASSERT_EQ(stat(zwf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(othersIn(folder, {"kept.zwf", "kept.tif"}), std::vector<std::string>{});
    EXPECT_EQ(seedsOf(zwf), (std::vector<uint32_t>{1, 2}));
}

}  // namespace
