// ImgAdmin through its class factory and dispatch numbers: page counts of
// every multi-page type, pages in and out of TIFF, DCX and ZWF files (the
// pages not named unchanged, ZWF annotations and reference page kept), the
// file left byte for byte on every failure, temporary names, and the print
// dialog over a fake printer list.
#include <qvtest/scripted_ui.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/printqueue.h>
#include <win/typelib.h>
#include <zpage/zpage.h>

#include <filesystem>
#include <set>

#include "commdlg_test.h"
#include "imgctl_test.h"

using namespace win;
using namespace imgctl;
using namespace imgtest;

namespace {

// The initialiser runs before main, so the environment is registered by the time the tests start.
// GoogleTest takes ownership of the object; the variable only gives the call a place at namespace
// scope.
const auto* environment = ::testing::AddGlobalTestEnvironment(new commdlgtest::PrintSandbox);

constexpr int kWidth = 160, kHeight = 208;

// Holds one ImgAdmin for each test. It is created after the base SetUp, which registers its class,
// and released before the base TearDown, which unloads the module.
class AdminControl : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        admin_ = create(kImgAdminClsid);
        ASSERT_NE(admin_, nullptr);
    }
    void TearDown() override {
        if (admin_) admin_->Release();
        ControlTest::TearDown();
    }
    // The file is opened by the put itself, so the returned Answer already carries the exception
    // for a file that cannot be used.
    Answer setImage(const std::string& p) { return put(admin_, kAdminImage, text(p)); }
    LONG pageCount() { return get(admin_, kAdminPageCount).asLong(); }
    IDispatch* admin_ = nullptr;
};

TEST_F(AdminControl, ResolvesAsTheFormsNameThroughItsTypeLibrary) {
    IDispatch* d = nullptr;
    CLSID clsid;
    ASSERT_EQ(clsidFromProgIdA(kImgAdminProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, kImgAdminClsid);
    ITypeLib* lib = nullptr;
    // The library is found by name only because SetUp ran DllRegisterServer on this test's own
    // registry root. The module registers two libraries, and both are looked up.
    ASSERT_EQ(loadRegTypeLibByName("AdminLib", &lib), S_OK);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(lib->GetTypeInfoOfGuid(kImgAdminClsid, &info), S_OK);
    if (info) info->Release();
    lib->Release();
    ASSERT_EQ(loadRegTypeLibByName("ThumbnailLib", &lib), S_OK);
    lib->Release();
    (void)d;
}

TEST_F(AdminControl, CountsThePagesOfEveryMultiPageType) {
    struct Case {
        const char* name;
        int32_t type;
        int pages;
    } cases[] = {
        {"five.tif", ZP_FILE_TIFF_LOSSLESS, 5},
        {"three.dcx", ZP_FILE_DCX, 3},
        {"three.zwf", ZP_FILE_ZWF, 3},
        {"one.bmp", ZP_FILE_BMP, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path(c.name);
        ASSERT_EQ(writeTaggedFile(p, c.type, c.pages, 1700, 2200, 200, 0), 0);
        ASSERT_EQ(setImage(p).hr, S_OK);
        EXPECT_EQ(get(admin_, kAdminImage).asText(), p);
        EXPECT_EQ(pageCount(), c.pages);
    }
    // An empty name lets go of the file: the put succeeds and the page count drops to 0 instead of
    // keeping that of the last case.
    ASSERT_EQ(setImage("").hr, S_OK);
    EXPECT_EQ(pageCount(), 0);
}

TEST_F(AdminControl, HostileFilesRaiseAnErrorWithItsReason) {
    const std::string tif = path("cut.tif");
    ASSERT_EQ(writeTaggedFile(tif, ZP_FILE_TIFF_LOSSLESS, 2, 400, 500, 100, 0), 0);
    std::vector<uint8_t> bytes = fileBytes(tif);
    // The first third remains, so the start of the file still looks like a TIFF while the rest of
    // it is gone.
    bytes.resize(bytes.size() / 3);
    writeBytes(tif, bytes);
    std::vector<uint8_t> noise(4000);
    // The product is taken before the shift, so the noise is the same on each run: it starts 0,
    // 187, 119.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
    writeBytes(path("noise.tif"), noise);
    std::vector<uint8_t> awd = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    awd.resize(1536, 0);
    writeBytes(path("fax.awd"), awd);
    struct Case {
        std::string file;
        const char* reason;
    } cases[] = {
        {tif, ""},
        {path("noise.tif"), "not a known image format"},
        {path("fax.awd"), "not supported"},
        {path("missing.tif"), ""},
    };
    // An empty reason is found in whatever text comes back, so those two cases check only that the
    // message names the file. The other two also fix the wording, which tells an unknown format
    // from a known one that is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Answer a = setImage(c.file);
        ASSERT_EQ(a.hr, DISP_E_EXCEPTION);
        // The upper half is the HRESULT prefix of control errors (failure, facility 10); the lower
        // half, which carries the error number, is left open here.
        EXPECT_EQ(uint32_t(a.scode) & 0xFFFF0000u, 0x800A0000u);
        EXPECT_NE(a.description.find(c.file), std::string::npos) << a.description;
        EXPECT_NE(a.description.find(c.reason), std::string::npos) << a.description;
        // A refused file does not stay behind as the image: the property reads as an empty string.
        EXPECT_EQ(get(admin_, kAdminImage).asText(), "");
    }
}

// ---- Pages in and out ----------------------------------------------------------

struct TypeCase {
    const char* ext;
    int32_t type;
};
const TypeCase kTypes[] = {
    {"tif", ZP_FILE_TIFF_LOSSLESS}, {"dcx", ZP_FILE_DCX}, {"zwf", ZP_FILE_ZWF}};

// Takes page numbers from 1, as the control does: slice(pages, 5, 6) is pages 5 to 10. The range
// is not checked, so the pages must exist.
std::vector<PagePixels> slice(const std::vector<PagePixels>& pages, int first, int count) {
    return std::vector<PagePixels>(pages.begin() + (first - 1),
                                   pages.begin() + (first - 1 + count));
}

TEST_F(AdminControl, InsertsAndDeletesPagesLeavingTheOthersAsTheyWere) {
    for (const TypeCase& t : kTypes) {
        SCOPED_TRACE(t.ext);
        const std::string target = path(std::string("doc.") + t.ext);
        const std::string source = path(std::string("src.") + t.ext);
        ASSERT_EQ(writeTaggedFile(target, t.type, 10, kWidth, kHeight, 200, 100), 0);
        // The source differs in width, resolution and tags (201 to 210 against 101 to 110), so a
        // page taken from the wrong file or changed to the target's format shows up in the
        // comparison.
        ASSERT_EQ(writeTaggedFile(source, t.type, 10, kWidth + 8, kHeight, 300, 200), 0);
        const std::vector<PagePixels> before = readAllPages(target);
        const std::vector<PagePixels> from = readAllPages(source);
        ASSERT_EQ(before.size(), 10u);

        ASSERT_EQ(setImage(target).hr, S_OK);
        // The numbers are the first source page, the position in the target and the count. Source
        // pages 3 to 5 go in before page 5, which gives old 1 to 4, source 3 to 5, old 5 to 10: 13
        // pages.
        Answer a = call(admin_, kAdminInsertPages, {text(source), i4(3), i4(5), i4(3)});
        ASSERT_EQ(a.hr, S_OK) << a.description;
        EXPECT_EQ(pageCount(), 13);
        std::vector<PagePixels> expected = slice(before, 1, 4);
        for (const PagePixels& p : slice(from, 3, 3)) expected.push_back(p);
        for (const PagePixels& p : slice(before, 5, 6)) expected.push_back(p);
        EXPECT_TRUE(readAllPages(target) == expected);

        // Position 14 of 13 appends.
        ASSERT_EQ(call(admin_, kAdminInsertPages, {text(source), i4(10), i4(14), i4(1)}).hr, S_OK);
        expected.push_back(from[9]);
        EXPECT_TRUE(readAllPages(target) == expected);

        // First page, then count: page 2, at index 1, goes, and the 14 pages become 13 again.
        ASSERT_EQ(call(admin_, kAdminDeletePages, {i4(2), i4(1)}).hr, S_OK);
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(pageCount(), 13);
        EXPECT_TRUE(readAllPages(target) == expected);
    }
}

TEST_F(AdminControl, ZwfPagesKeepTheirAnnotationsAndTheReferencePage) {
    const std::string target = path("notes.zwf");
    const std::string source = path("more.zwf");
    ASSERT_EQ(writeTaggedFile(target, ZP_FILE_ZWF, 4, kWidth, kHeight, 200, 10), 0);
    ASSERT_EQ(writeTaggedFile(source, ZP_FILE_ZWF, 2, kWidth, kHeight, 200, 20), 0);
    int32_t file = 0;
    ASSERT_EQ(ZP_OpenFile(target.c_str(), &file, 3, 0, 0), 0);
    const char note[] = "a note on page three";
    ZP_ANNOTINFO_S info{sizeof info, 7, 10, 20, 110, 70, 0};
    ASSERT_EQ(ZP_FileZWFSaveAnnot(file, 3, &info, note, sizeof note), 0);
    ASSERT_EQ(ZP_FileZWFSetReferencePage(file, 4), 0);
    ASSERT_EQ(ZP_FileZWFSetAuthor(file, "Tester"), 0);
    // The file must be closed before the control works on it, so that the note, the reference page
    // and the author are on disk.
    ASSERT_EQ(ZP_CloseFile(file), 0);

    ASSERT_EQ(setImage(target).hr, S_OK);
    // Two source pages go in before page 2, then page 1 is deleted. The note moves from page 3 to
    // 5 and back to 4, the reference page from 4 to 6 and back to 5.
    ASSERT_EQ(call(admin_, kAdminInsertPages, {text(source), i4(1), i4(2), i4(2)}).hr, S_OK);
    ASSERT_EQ(call(admin_, kAdminDeletePages, {i4(1), i4(1)}).hr, S_OK);
    // Old pages 2, 3, 4 are now 3, 4, 5.
    ASSERT_EQ(ZP_OpenFile(target.c_str(), &file, 1, 0, 0), 0);
    ZP_FILEINFO_S fi{};
    fi.size = sizeof fi;
    ASSERT_EQ(ZP_GetFileInfo(file, &fi), 0);
    EXPECT_EQ(fi.pageCount, 5);
    EXPECT_EQ(fi.word, 5);  // the reference page moved with its page
    ASSERT_NE(fi.text, nullptr);
    EXPECT_STREQ(fi.text, "Tester");
    ZP_ANNOTINFO_S read{};
    read.size = sizeof read;
    ASSERT_EQ(ZP_FileZWFReadAnnotInfo(file, 4, 1, &read), 0);
    EXPECT_EQ(read.wordA, 7);
    EXPECT_EQ(read.left, 10);
    EXPECT_EQ(read.bottom, 70);
    // wordB gives the length of the stored note, so the buffer is sized from it before the note is
    // read. The note was saved with its closing NUL, which the string comparison needs.
    std::vector<char> data(static_cast<size_t>(read.wordB));
    ASSERT_EQ(ZP_FileZWFReadAnnot(file, 4, 1, data.data()), 0);
    EXPECT_STREQ(data.data(), note);
    ZP_CloseFile(file);
}

TEST_F(AdminControl, FailuresLeaveTheFileByteForByte) {
    for (const TypeCase& t : kTypes) {
        SCOPED_TRACE(t.ext);
        const std::string target = path(std::string("keep.") + t.ext);
        const std::string source = path(std::string("good.") + t.ext);
        ASSERT_EQ(writeTaggedFile(target, t.type, 4, kWidth, kHeight, 200, 40), 0);
        ASSERT_EQ(writeTaggedFile(source, t.type, 3, kWidth, kHeight, 200, 50), 0);
        // A source whose last page is cut off: it opens, its page 3 cannot
        // be read.
        const std::string cut = path(std::string("cut.") + t.ext);
        std::vector<uint8_t> bytes = fileBytes(source);
        bytes.resize(bytes.size() - 40);
        writeBytes(cut, bytes);
        writeBytes(path("noise.bin"), std::vector<uint8_t>(300, 0x5A));
        const std::vector<uint8_t> original = fileBytes(target);
        ASSERT_EQ(setImage(target).hr, S_OK);
        struct Failing {
            const char* what;
            std::vector<VARIANT> args;
            DISPID id;
        };
        // Each argument list is built once and moved into its call, because the call helper clears
        // the variants. A list cannot be used a second time.
        std::vector<Failing> failing;
        failing.push_back({"unreadable source",
                           {text(path("noise.bin")), i4(1), i4(1), i4(1)},
                           kAdminInsertPages});
        // Pages 1 and 2 of the cut source can be read and page 3 cannot, so this failure comes
        // after part of the work is done.
        failing.push_back({"unreadable page", {text(cut), i4(1), i4(2), i4(3)}, kAdminInsertPages});
        failing.push_back(
            {"pages beyond the source", {text(source), i4(2), i4(1), i4(5)}, kAdminInsertPages});
        failing.push_back(
            {"position beyond the end", {text(source), i4(1), i4(6), i4(1)}, kAdminInsertPages});
        // Deleting pages 1 to 4 of 4 would leave a file without pages, which is refused.
        failing.push_back({"every page", {i4(1), i4(4)}, kAdminDeletePages});
        // Page 4 exists, but a count of 2 would also take page 5.
        failing.push_back({"pages beyond the end", {i4(4), i4(2)}, kAdminDeletePages});
        for (Failing& f : failing) {
            SCOPED_TRACE(f.what);
            const Answer a = call(admin_, f.id, std::move(f.args));
            EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
            EXPECT_FALSE(a.description.empty());
            EXPECT_EQ(fileBytes(target), original);
        }
        // No temporary file is left behind.
        int files = 0;
        // Names that start with a tilde are the control's temporary ones. The scan follows all six
        // failures, so a leftover from one of them is counted.
        for (const auto& e : std::filesystem::directory_iterator(folder_)) {
            files += e.path().filename().string()[0] == '~';
        }
        EXPECT_EQ(files, 0);
    }
}

TEST_F(AdminControl, AReadOnlyFolderLeavesTheFileAndRaises) {
    const std::string dir = path("locked");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    const std::string target = dir + "/doc.tif";
    ASSERT_EQ(writeTaggedFile(target, ZP_FILE_TIFF_LOSSLESS, 3, kWidth, kHeight, 200, 0), 0);
    const std::vector<uint8_t> original = fileBytes(target);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    // Mode bits do not bind a privileged user, so a trial write decides whether the test means
    // anything. The mode is put back before skipping, because TearDown widens only the top folder.
    const std::string probe = dir + "/probe";
    if (FILE* f = std::fopen(probe.c_str(), "w")) {
        std::fclose(f);
        std::remove(probe.c_str());
        chmod(dir.c_str(), 0755);
        GTEST_SKIP() << "the folder's mode does not bind this user";
    }
    ASSERT_EQ(setImage(target).hr, S_OK);
    // The document itself may still be written; only new entries in its folder are barred. The
    // refusal with ZP_ERR_CANNOT_OPEN therefore shows that the change is not written straight into
    // the document.
    const Answer a = call(admin_, kAdminDeletePages, {i4(1), i4(1)});
    EXPECT_EQ(a.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(uint32_t(a.scode), uint32_t(errorScode(ZP_ERR_CANNOT_OPEN)));
    EXPECT_EQ(fileBytes(target), original);
    chmod(dir.c_str(), 0755);
}

TEST_F(AdminControl, AWriteThatFailsAfterAnyNumberOfBytesLeavesTheFile) {
    for (const TypeCase& t : kTypes) {
        SCOPED_TRACE(t.ext);
        const std::string target = path(std::string("small.") + t.ext);
        const std::string source = path(std::string("one.") + t.ext);
        ASSERT_EQ(writeTaggedFile(target, t.type, 2, 64, 48, 100, 60), 0);
        ASSERT_EQ(writeTaggedFile(source, t.type, 1, 64, 48, 100, 70), 0);
        const std::vector<uint8_t> original = fileBytes(target);
        ASSERT_EQ(setImage(target).hr, S_OK);
        // The new file is about as large as the old one and a page more.
        const size_t limit = original.size() + fileBytes(source).size() + 64;
        size_t failures = 0;
        // The limit grows by one byte a round, so the write is broken off at each length in turn
        // until the insertion first succeeds.
        for (size_t k = 0; k < limit; ++k) {
            const std::vector<uint8_t> now = fileBytes(target);
            Answer a;
            {
                // The limit holds for the whole process, so it is kept to the one call and lifted
                // before the checks that follow.
                FileSizeLimit disk(k);
                a = call(admin_, kAdminInsertPages, {text(source), i4(1), i4(2), i4(1)});
            }
            // The first success ends the search: two old pages and the new one make 3.
            if (a.hr == S_OK) {
                EXPECT_EQ(pageCount(), 3) << "k = " << k;
                break;
            }
            ++failures;
            ASSERT_EQ(fileBytes(target), now) << "k = " << k;
            ASSERT_EQ(now, original) << "k = " << k;
        }
        // Guards against an empty proof: the limits 0 to 10 at least must have made the insertion
        // fail.
        EXPECT_GT(failures, 10u);
    }
}

// ---- Temporary names -------------------------------------------------------------

TEST_F(AdminControl, TemporaryNamesAreNewTildeNamesWithTheExtension) {
    // The caller's buffer: the folder and NULs up to 128 characters.
    std::string buffer = folder_ + "/";
    buffer.resize(128, '\0');
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Answer a = call(admin_, kAdminTempName, {text(buffer), text("~"), text("TIF")});
        ASSERT_EQ(a.hr, S_OK) << a.description;
        const std::string name = a.asText();
        // The tilde, eight characters and ".TIF" make 13.
        ASSERT_EQ(name.size(), 1u + 8u + 4u) << name;
        EXPECT_EQ(name[0], '~');
        EXPECT_EQ(name.substr(name.size() - 4), ".TIF");
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(path(name)));
        seen.insert(name);
        // Rounds 0, 100 and so on up to 900 create their file, so ten names are really taken while
        // the later ones are asked for.
        if (i % 100 == 0) writeBytes(path(name), {1});  // taken names are not answered again
    }
    // A repeated name would leave the set smaller than the number of calls.
    EXPECT_EQ(seen.size(), 1000u);
    // A template or extension that would leave the folder is refused.
    const Answer bad = call(admin_, kAdminTempName, {text(folder_), text("../~"), text("TIF")});
    EXPECT_EQ(bad.hr, DISP_E_EXCEPTION);
}

// ---- The print dialog --------------------------------------------------------------

const PrinterQueue kLaser{"Office Laser", "Test Laser", "laser.ppd", nullptr, FALSE, 60, 60,
                          2159,           2794,         TRUE};
const PrinterQueue kInk{"Colour Ink", "Test Inkjet", "inkjet.ppd", nullptr, TRUE, 60,
                        60,           2100,          2970,         FALSE};

TEST_F(AdminControl, ThePrintDialogKeepsTheRangeAndCancelChangesNothing) {
    const PrinterQueue queues[] = {kLaser, kInk};
    ASSERT_TRUE(SetPrinterQueues(queues, 2));
    const std::string doc = path("five.tif");
    ASSERT_EQ(writeTaggedFile(doc, ZP_FILE_TIFF_LOSSLESS, 5, kWidth, kHeight, 200, 0), 0);
    ASSERT_EQ(setImage(doc).hr, S_OK);
    ASSERT_EQ(put(admin_, kAdminPrintFlags, i4(0x140000)).hr, S_OK);
    ASSERT_EQ(put(admin_, kAdminPrintRange, i4(2)).hr, S_OK);
    ASSERT_EQ(put(admin_, kAdminPrintStartPage, i4(1)).hr, S_OK);
    ASSERT_EQ(put(admin_, kAdminPrintEndPage, i4(5)).hr, S_OK);
    ASSERT_EQ(put(admin_, kAdminPrintCopies, i4(1)).hr, S_OK);
    {
        qvtest::ScriptedUi ui;
        PrintDialogAnswer answer;
        answer.printer = "Colour Ink";
        answer.range = PD_PAGENUMS;
        answer.fromPage = 2;
        answer.toPage = 3;
        // The answer is queued before the call, because the call returns only once the dialog has
        // been answered.
        ui.answerPrintDialog(answer);
        ASSERT_EQ(call(admin_, kAdminShowPrintDialog, {i4(0)}).hr, S_OK);
        ASSERT_EQ(ui.printDialogs().size(), 1u);
        const PrintDialogRequest& shown = ui.printDialogs()[0];
        // The list shows the two queues in the order given and then "PDF", which was not among
        // them.
        EXPECT_EQ(shown.printers, (std::vector<std::string>{"Office Laser", "Colour Ink", "PDF"}));
        EXPECT_EQ(shown.maxPage, 5);
        EXPECT_FALSE(shown.printToFileShown);
    }
    EXPECT_EQ(get(admin_, kAdminStatus).asLong(), 0);
    // The answer's PD_PAGENUMS reads back as 2. The pages change from 1 to 5 into 2 to 3, and the
    // copies, which the answer does not set, stay at 1.
    EXPECT_EQ(get(admin_, kAdminPrintRange).asLong(), 2);
    EXPECT_EQ(get(admin_, kAdminPrintStartPage).asLong(), 2);
    EXPECT_EQ(get(admin_, kAdminPrintEndPage).asLong(), 3);
    EXPECT_EQ(get(admin_, kAdminPrintCopies).asLong(), 1);
    {
        qvtest::ScriptedUi ui;
        PrintDialogAnswer cancel;
        cancel.kind = PrintDialogAnswer::Cancel;
        ui.answerPrintDialog(cancel);
        // Cancelling is no failure of the call: it answers S_OK, and only the status tells. The
        // range stays 2 to 3, as the first dialog left it.
        ASSERT_EQ(call(admin_, kAdminShowPrintDialog, {i4(0)}).hr, S_OK);
    }
    EXPECT_EQ(get(admin_, kAdminStatus).asLong(), kAdminCancelled);
    EXPECT_EQ(get(admin_, kAdminPrintRange).asLong(), 2);
    EXPECT_EQ(get(admin_, kAdminPrintStartPage).asLong(), 2);
    EXPECT_EQ(get(admin_, kAdminPrintEndPage).asLong(), 3);
    // The queues are shared by the process, so they are taken away again for the tests that
    // follow.
    SetPrinterQueues(nullptr, 0);
}

}  // namespace
