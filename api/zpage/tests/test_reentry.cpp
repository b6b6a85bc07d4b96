// Calls made from the client's progress function while a long operation
// runs: deleting the operation's pages, closing its file and ending the
// instance are refused (12), the files the road opens for itself are out of
// reach, nested operations are refused or work without disturbing the
// progress tasks, and the operation ends as it would have without them.
#include <gtest/gtest.h>
#include <zfile/zfile.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "scratch.h"
#include "zpfixture.h"

using namespace zptest;

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the hostile client tries on every call: delete each page, close the
// file, end the instance, and close every other file handle it can guess.
struct Hostile {
    bool armed = false;
    std::vector<int32_t> pages;
    int32_t file = 0;
    std::vector<int32_t> answers;  // to the deletes, the close and the end
    int32_t reached = 0;           // guessed handles that closed
    int32_t calls = 0;
};
Hostile g_hostile;

constexpr int32_t kGuesses = 24;

int hostile(int32_t, int32_t) {
    Hostile& h = g_hostile;
    if (!h.armed) return 1;
    ++h.calls;
    for (const int32_t page : h.pages) h.answers.push_back(ZP_DeletePage(page));
    if (h.file != 0) h.answers.push_back(ZP_CloseFile(h.file));
    h.answers.push_back(ZP_EndInstance());
    for (int32_t guess = 1; guess <= kGuesses; ++guess)
        if (guess != h.file && ZP_CloseFile(guess) == 0) ++h.reached;
    return 1;
}

// The pages the operations work on.
enum class Kind { Bilevel, Grey, Two };

// What an operation of the table is given.
struct Scene {
    int32_t page = 0;
    int32_t preview = 0;
    int32_t file = 0;
    std::string path;
};

// How a row sets up its file: none, a ZWF file of two annotated pages open
// for reading or modifying, a new ZWF file, or the ZWF file by its path.
enum class FileUse { None, Read, Modify, Create, Path };

struct Row {
    const char* name;
    Kind kind;
    FileUse file;
    std::function<int32_t(Scene&)> run;
    bool usesPage = true;  // the scene's page is the operation's
};

ZP_ENHANCE_S enhancing(int32_t flags) {
    return ZP_ENHANCE_S{28, 300, 300, 150, 150, 0, flags};
}

// Every long operation that calls the client (the copy of a page, the crop
// to a segment, the annotation calls, the author and the reference page
// report nothing).
const std::vector<Row>& rows() {
    static const win::RECT region{4, 4, 40, 30};
    static const uint8_t gamma[256] = {};
    static const std::vector<Row> table = {
        {"AutoEnhancePage", Kind::Two, FileUse::None,
         [](Scene& s) {
             const ZP_ENHANCE_S e = enhancing(2 | 4 | 8 | 32 | 64);
             return ZP_AutoEnhancePage(&e, s.page, s.preview, nullptr);
         }},
        {"AutoEnhanceSegment", Kind::Bilevel, FileUse::None,
         [](Scene& s) {
             const ZP_ENHANCE_S e = enhancing(2 | 4 | 8 | 128 | 256 | 512);
             return ZP_AutoEnhanceSegment(&e, s.page, 1, nullptr);
         }},
        {"AutoCrop", Kind::Two, FileUse::None, [](Scene& s) { return ZP_AutoCrop(s.page, nullptr); }},
        {"AutoDeskew", Kind::Bilevel, FileUse::None,
         [](Scene& s) { return ZP_AutoDeskew(s.page, nullptr); }},
        {"AutoOrient", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_AutoOrient(s.page, nullptr); }},
        {"AutoSegment", Kind::Bilevel, FileUse::None,
         [](Scene& s) { return ZP_AutoSegment(s.page, 300, 300, 150, 150, nullptr); }},
        {"Blur", Kind::Grey, FileUse::None, [](Scene& s) { return ZP_Blur(s.page, 0, nullptr); }},
        {"ColorCorrect", Kind::Grey, FileUse::None,
         [](Scene& s) {
             ZP_PROFILE_S profile{int32_t(sizeof(ZP_PROFILE_S)), ZP_PROFILE_FILE, nullptr, 0};
             return ZP_ColorCorrect(s.page, 0, &profile, nullptr);
         }},
        {"ConvertType", Kind::Grey, FileUse::None,
         [](Scene& s) { return ZP_ConvertType(s.page, 0, 0, 0, nullptr); }},
        {"CorrectMoire", Kind::Grey, FileUse::None,
         [](Scene& s) { return ZP_CorrectMoire(s.page, 0, nullptr); }},
        {"EnhancePictures", Kind::Grey, FileUse::None,
         [](Scene& s) { return ZP_EnhancePictures(s.page, 0, nullptr); }},
        {"Invert", Kind::Two, FileUse::None, [](Scene& s) { return ZP_Invert(s.page, nullptr); }},
        {"RemoveLines", Kind::Bilevel, FileUse::None,
         [](Scene& s) { return ZP_RemoveLines(s.page, nullptr); }},
        {"RemoveShading", Kind::Bilevel, FileUse::None,
         [](Scene& s) { return ZP_RemoveShading(s.page, nullptr); }},
        {"RemovePepper", Kind::Bilevel, FileUse::None,
         [](Scene& s) { return ZP_RemovePepper(s.page, nullptr); }},
        {"Resize", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_Resize(s.page, 32, 24, 0, nullptr); }},
        {"Sharpen", Kind::Grey, FileUse::None,
         [](Scene& s) { return ZP_Sharpen(s.page, 0, nullptr); }},
        {"CropPageToRegion", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_CropPageToRegion(s.page, &region, nullptr); }},
        {"ClearPageRegion", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_ClearPageRegion(s.page, &region, nullptr); }},
        {"Rotate", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_Rotate(s.page, 900, nullptr); }},
        {"FindSegments", Kind::Bilevel, FileUse::None,
         [](Scene& s) {
             ZP_RECTLIST_S* list = nullptr;
             return ZP_FindSegments(s.page, &list);
         }},
        {"Segment", Kind::Bilevel, FileUse::None,
         [](Scene& s) {
             std::vector<int32_t> storage(1 + 4);
             auto* list = reinterpret_cast<ZP_RECTLIST_S*>(storage.data());
             list->count = 1;
             list->rects[0] = region;
             return ZP_Segment(s.page, list, 300, 300, 150, 150, nullptr);
         }},
        {"MergeSegments", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_MergeSegments(s.page, 2, 200, 200, 0, nullptr, nullptr); }},
        {"AdjustBrightnessContrast", Kind::Grey, FileUse::None,
         [](Scene& s) { return ZP_AdjustBrightnessContrast(s.page, 0, 10, 10, nullptr); }},
        {"ApplyGamma", Kind::Grey, FileUse::None,
         [](Scene& s) { return ZP_ApplyGamma(s.page, 0, gamma, nullptr); }},
        {"ChangeResolution", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_ChangeResolution(s.page, 0, 100, 100, nullptr); }},
        {"FlushPage", Kind::Two, FileUse::None,
         [](Scene& s) { return ZP_FlushPage(s.page, 0); }},
        {"CachePage", Kind::Two, FileUse::None,
         [](Scene& s) {
             const bool armed = g_hostile.armed;
             g_hostile.armed = false;
             const int32_t flushed = ZP_FlushPage(s.page, 0);
             g_hostile.armed = armed;
             return flushed != 0 ? flushed : ZP_CachePage(s.page);
         }},
        {"FileReadPage", Kind::Bilevel, FileUse::Read,
         [](Scene& s) {
             int32_t page = 0;
             return ZP_FileReadPage(s.file, 2, &page);
         },
         false},
        {"FileReadAllPages", Kind::Bilevel, FileUse::Read,
         [](Scene& s) {
             int32_t storage[1 + 2] = {};
             return ZP_FileReadAllPages(s.file, reinterpret_cast<ZP_HANDLELIST_S*>(storage));
         },
         false},
        {"FileSaveAllPages", Kind::Two, FileUse::Create,
         [](Scene& s) {
             int32_t storage[1 + 2] = {2, s.page, s.page};
             return ZP_FileSaveAllPages(s.file, reinterpret_cast<ZP_HANDLELIST_S*>(storage));
         }},
        {"FileAppendPage", Kind::Two, FileUse::Modify,
         [](Scene& s) { return ZP_FileAppendPage(s.file, s.page); }},
        {"FileZWFInsertPage in the middle", Kind::Two, FileUse::Path,
         [](Scene& s) { return ZP_FileZWFInsertPage(s.path.c_str(), s.page, 2); }},
        {"FileZWFInsertPage at the end", Kind::Two, FileUse::Path,
         [](Scene& s) { return ZP_FileZWFInsertPage(s.path.c_str(), s.page, 0); }},
        {"FileZWFDeletePage", Kind::Two, FileUse::Path,
         [](Scene& s) { return ZP_FileZWFDeletePage(s.path.c_str(), 1); }, false},
    };
    return table;
}

class ReentryTest : public PageTest {
  protected:
    void TearDown() override {
        g_hostile = Hostile{};
        ZP_SetProgressFunc(nullptr);
        PageTest::TearDown();
    }

    int32_t pageOf(Kind kind, uint32_t seed = 1) {
        auto page = std::make_unique<CPage>(*m, 0, 0, 200, 200);
        CPage& p = *page;
        const int32_t handle = m->AddPage(std::move(page));
        const int32_t first = kind == Kind::Grey ? ZI_TYPE_GREY8 : ZI_TYPE_BILEVEL;
        p.AddSegment(new CSegment(
            *m, ZI_PlacedImage{0, 0, patternImage(zi, first, 64, 48, 200, 200, seed)}));
        if (kind == Kind::Two)
            p.AddSegment(new CSegment(
                *m, ZI_PlacedImage{8, 8, patternImage(zi, ZI_TYPE_GREY8, 16, 12, 200, 200, seed)}));
        return handle;
    }

    // A ZWF file of two pages, the first annotated.
    void writeZwf(const std::string& path) {
        unlink(path.c_str());
        int32_t file = 0;
        ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 0, 0, 100), 0);
        const int32_t a = pageOf(Kind::Two, 3);
        const int32_t b = pageOf(Kind::Bilevel, 4);
        ASSERT_EQ(ZP_FileAppendPage(file, a), 0);
        ASSERT_EQ(ZP_FileAppendPage(file, b), 0);
        ZP_ANNOTINFO_S note{28, 1, 10, 20, 30, 40, 5};
        ASSERT_EQ(ZP_FileZWFSaveAnnot(file, 1, &note, "note", 5), 0);
        ASSERT_EQ(ZP_CloseFile(file), 0);
        ZP_DeletePage(a);
        ZP_DeletePage(b);
    }

    Scene sceneFor(const Row& row) {
        Scene s;
        s.page = pageOf(row.kind);
        if (std::string(row.name) == "AutoEnhancePage") s.preview = pageOf(Kind::Grey, 2);
        s.path = kerneltest::inScratch("reentry.zwf");
        if (row.file != FileUse::None && row.file != FileUse::Create) writeZwf(s.path);
        if (row.file == FileUse::Create) unlink(s.path.c_str());
        const int32_t mode = row.file == FileUse::Read     ? 1
                             : row.file == FileUse::Modify ? 3
                                                           : 0;
        if (row.file == FileUse::Read || row.file == FileUse::Modify ||
            row.file == FileUse::Create) {
            EXPECT_EQ(ZP_OpenFile(s.path.c_str(), &s.file, mode, 0, 100), 0);
        }
        return s;
    }

    // Everything the scene holds, released through the exports.
    void release(const Scene& s) {
        if (s.file != 0) {
            EXPECT_EQ(ZP_CloseFile(s.file), 0);
        }
        EXPECT_EQ(ZP_DeletePage(s.page), 0);
        if (s.preview != 0) {
            EXPECT_EQ(ZP_DeletePage(s.preview), 0);
        }
    }
};

TEST_F(ReentryTest, DeletingClosingAndEndingFromTheCallbackAreRefused) {
    ASSERT_EQ(ZP_SetProgressFunc(hostile), 0);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // The outcome without the hostile calls, then with them.
        Scene calm = sceneFor(row);
        const int32_t expected = row.run(calm);
        const std::string calmFile = row.file == FileUse::Path ? readBytes(calm.path) : "";
        release(calm);

        Scene s = sceneFor(row);
        g_hostile = Hostile{};
        if (row.usesPage) g_hostile.pages = {s.page};
        if (s.preview != 0) g_hostile.pages.push_back(s.preview);
        g_hostile.file = s.file;
        g_hostile.armed = true;
        const int32_t got = row.run(s);
        g_hostile.armed = false;
        EXPECT_EQ(got, expected);
        EXPECT_GT(g_hostile.calls, 0);
        for (const int32_t answer : g_hostile.answers) EXPECT_EQ(answer, 12);
        EXPECT_EQ(g_hostile.reached, 0) << "a file handle of the road was reached";
        ASSERT_EQ(ZpManager(), m);
        if (row.file == FileUse::Path) {
            EXPECT_TRUE(readBytes(s.path) == calmFile);
        }
        if (got == 0) {
            EXPECT_EQ(ZP_GetLastError(nullptr), 0) << "a success keeps no error of the refusals";
        }
        release(s);
    }
}

// A second long operation started from the report of 100 % that ends the
// first one's task is refused; the first one's tasks and result stay.
TEST_F(ReentryTest, NestedLongOperationsAreRefused) {
    const int32_t page = pageOf(Kind::Grey);
    const int32_t other = pageOf(Kind::Grey, 5);
    static std::vector<int32_t> nested;
    static std::vector<size_t> depths;
    static CPageManager* manager;
    static int32_t otherPage;
    nested.clear();
    depths.clear();
    manager = m;
    otherPage = other;
    ASSERT_EQ(ZP_SetProgressFunc([](int32_t, int32_t percent) -> int {
                  if (percent == 100) {
                      const size_t before = manager->Progress().Tasks().size();
                      nested.push_back(ZP_Invert(otherPage, nullptr));
                      int32_t copy = 0;
                      nested.push_back(ZP_CopyPage(otherPage, &copy));
                      depths.push_back(manager->Progress().Tasks().size() - before);
                  }
                  return 1;
              }),
              0);
    // Rotation by a free angle has a task of unknown length, ended at 100 %.
    ASSERT_EQ(ZP_Rotate(page, 15, nullptr), 0);
    ASSERT_FALSE(nested.empty());
    for (const int32_t answer : nested) EXPECT_EQ(answer, 12);
    for (const size_t d : depths) EXPECT_EQ(d, 0u);
    EXPECT_TRUE(m->Progress().Tasks().empty());
    EXPECT_EQ(ZP_GetLastError(nullptr), 0) << "the successful rotation keeps no error";
}

// Short exports from the callback work, on the page being worked on too:
// its information and a DIB of it; whatever progress tasks they open are
// theirs alone.
TEST_F(ReentryTest, NestedReadsWork) {
    const int32_t page = pageOf(Kind::Two);
    static std::vector<int32_t> answers;
    static std::vector<size_t> depths;
    static CPageManager* manager;
    static int32_t named;
    answers.clear();
    depths.clear();
    manager = m;
    named = page;
    ASSERT_EQ(ZP_SetProgressFunc([](int32_t, int32_t) -> int {
                  if (answers.size() >= 12) return 1;
                  const size_t before = manager->Progress().Tasks().size();
                  int32_t count = 0;
                  answers.push_back(ZP_GetNumberOfSegments(named, &count));
                  win::HGLOBAL dib = nullptr;
                  answers.push_back(
                      ZP_GetPageDIB(named, -1, 200, 200, 32, 24, nullptr, 0, nullptr, &dib));
                  if (dib) win::GlobalFree(dib);
                  int32_t fresh = 0;
                  answers.push_back(ZP_CreateEmptyPage(&fresh, 8, 8, 100, 100));
                  answers.push_back(ZP_DeletePage(fresh));
                  depths.push_back(manager->Progress().Tasks().size() - before);
                  return 1;
              }),
              0);
    ASSERT_EQ(ZP_Resize(page, 40, 30, 0, nullptr), 0);
    ASSERT_FALSE(answers.empty());
    for (const int32_t answer : answers) EXPECT_EQ(answer, 0);
    for (const size_t d : depths) EXPECT_EQ(d, 0u);
    EXPECT_TRUE(m->Progress().Tasks().empty());
}

// The file module's own documents of a ZWF edit, closed through its
// instance from the callback's k-th call, for every k: the edit fails or
// completes, and a failed one leaves the file as it was.
TEST_F(ReentryTest, ClosingTheFileModulesDocumentsDuringAnEdit) {
    const std::string path = kerneltest::inScratch("documents.zwf");
    static int32_t closeAt;
    static int32_t calls;
    static bool armed;
    armed = false;
    ASSERT_EQ(ZP_SetProgressFunc([](int32_t, int32_t) -> int {
                  if (!armed || ++calls != closeAt) return 1;
                  const int32_t instance = ZP_GetZFileInstance();
                  for (int32_t document = 1; document <= 4 * kGuesses; ++document)
                      ZF_CloseDocument(instance, document);
                  return 1;
              }),
              0);
    for (closeAt = 1;; ++closeAt) {
        SCOPED_TRACE(closeAt);
        writeZwf(path);
        const std::string before = readBytes(path);
        const int32_t page = pageOf(Kind::Two);
        calls = 0;
        armed = true;
        const int32_t result = ZP_FileZWFInsertPage(path.c_str(), page, 2);
        armed = false;
        EXPECT_TRUE(result == 0 || result == 1) << result;
        if (result != 0) {
            EXPECT_TRUE(readBytes(path) == before);
        }
        int32_t file = 0;
        ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 1, 0, 0), 0);
        ZP_FILEINFO_S info{};
        info.size = int32_t(sizeof info);
        ASSERT_EQ(ZP_GetFileInfo(file, &info), 0);
        EXPECT_EQ(info.pageCount, result == 0 ? 3 : 2);
        EXPECT_EQ(ZP_CloseFile(file), 0);
        ZP_DeletePage(page);
        if (calls < closeAt) break;
    }
    EXPECT_GT(closeAt, 3);
}

}  // namespace
