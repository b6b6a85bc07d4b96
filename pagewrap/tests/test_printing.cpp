// The printing exports over the real page API and the printing layer's
// "PDF" queue (no print server; its jobs become PDF files in the documents
// folder of the scratch home), read back with pdfinfo: a range of a file's
// pages through the print dialog, with the page number in the progress
// window, and the kept printer sheet by sheet.
#include <gtest/gtest.h>
#include <pagewrap/korvanta.h>
#include <qvtest/scripted_ui.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <win/profile.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "print_dialog.h"
#include "progress_window.h"
#include "scratch.h"

// Drives the wrapper's print calls with scripted dialog answers and checks three results: the
// return code, the page count of the PDF and the texts left in the progress window. The fixture
// starts the library instance and registers the window before a test body, then undoes both
// afterwards. Test bodies queue a dialog answer first, then print, and only then look at the
// documents folder. The last test needs no dialog: it opens a printer that the wrapper keeps,
// prints to it by row and column, and closes it before counting pages.
extern char** environ;

namespace {

using kerneltest::inScratch;
using korvantatest::pagesOnPdf;
using Texts = std::vector<std::string>;

// The user's settings and the print server in the scratch folder too.
class PrintEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", inScratch("config").c_str(), 1);
        setenv("CUPS_SERVER", inScratch("no-server.sock").c_str(), 1);
        unsetenv("PRINTER");
        unsetenv("LPDEST");
    }
};
// Registered during static initialisation, so SetUp runs before the first test. GoogleTest takes
// ownership of the object and deletes it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new PrintEnvironment);

std::string documents() {
    return std::string(std::getenv("HOME")) + "/Documents";
}

// The page count pdfinfo reads from the file, -1 when it cannot.
int pdfPages(const std::string& pdf) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and its copy of the read end
    // is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // argv needs writable char pointers, hence the copy of the const path.
    std::string file = pdf;
    char program[] = "pdfinfo";
    char* argv[] = {program, file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pdfinfo", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end before reading. Otherwise read would never see end of
    // file and the loop would hang.
    close(pipeFds[1]);
    std::string out;
    char chunk[512];
    ssize_t n;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    // Output is drained before this wait, so the child cannot block on a full pipe. A failed spawn
    // skips waitpid, since pid then names no child; a non-zero exit or a signal also gives -1.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || status != 0) return -1;
    const size_t at = out.find("Pages:");
    // 6 is the length of "Pages:", and atoi skips the blanks after it, so "Pages:   2" gives 2.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

// A file of five 200 x 100 pages at 100 dpi, written and opened for reading
// through the wrapper.
int32_t openFivePages(const std::string& path) {
    int32_t file = 0;
    EXPECT_EQ(OpenZPFile(path.c_str(), &file, 0, 6, 0), 0);
    for (int i = 0; i < 5; ++i) {
        int32_t page = 0;
        EXPECT_EQ(CreateEmptyPage(&page, 200, 100, 100, 100), 0);
        EXPECT_EQ(FileAppendPage(file, page), 0);
        EXPECT_EQ(DeletePage(&page), 0);
    }
    EXPECT_EQ(CloseZPFile(file), 0);
    // The handle from the writing pass is closed by now; the same variable takes the reading one,
    // which the caller must close.
    EXPECT_EQ(OpenZPFile(path.c_str(), &file, 1, -1, 0), 0);
    return file;
}

// Consecutive repeats made one.
Texts runs(const Texts& texts) {
    Texts out;
    for (const std::string& t : texts)
        if (out.empty() || out.back() != t) out.push_back(t);
    return out;
}

class WrapperPrintingEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // A PDF left by an earlier test could satisfy a page count, and the cancel test needs the
        // folder to be absent.
        std::filesystem::remove_all(documents());
        ASSERT_EQ(InitInstance(), 0);
        VBSetProgressForm(-1);
        VBSetProgressCancel(0);
        window.registerWith(0);
    }
    void TearDown() override {
        window.drop();
        EXPECT_EQ(EndInstance(), 0);
    }
    korvantatest::ProgressWindow window;
    qvtest::ScriptedUi user;
};

TEST_F(WrapperPrintingEndToEnd, TheDialogsRangeOfAFilePrintsThosePagesAndShowsTheirNumbers) {
    const int32_t file = openFivePages(inScratch("five.dcx"));
    // Drops texts recorded while the file was being built, so the check below sees only the print
    // job.
    window.clear();
    user.answerPrintDialog(pagesOnPdf(2, 3));
    EXPECT_EQ(ShowPrintDlg(file, 0, "Five"), 0);

    korvantatest::expectOffered(user.printDialogs(), 5);
    EXPECT_EQ(pdfPages(documents() + "/Five.pdf"), 2);
    EXPECT_EQ(runs(window.pageTexts()), (Texts{"2", "3"}));

    // Reading a page outside a job must show "0", not the 3 the job ended on.
    int32_t page = 0;
    window.clear();
    ASSERT_EQ(FileReadPage(file, 1, &page), 0);
    EXPECT_EQ(runs(window.pageTexts()), Texts{"0"}) << "after the job";
    EXPECT_EQ(DeletePage(&page), 0);
    EXPECT_EQ(CloseZPFile(file), 0);
}

TEST_F(WrapperPrintingEndToEnd, ACancelledDialogPrintsNothing) {
    const int32_t file = openFivePages(inScratch("cancel.dcx"));
    win::PrintDialogAnswer cancel;
    cancel.kind = win::PrintDialogAnswer::Cancel;
    user.answerPrintDialog(cancel);
    EXPECT_EQ(ShowPrintDlg(file, 0, "Five"), -1);
    EXPECT_FALSE(std::filesystem::exists(documents()));
    EXPECT_EQ(CloseZPFile(file), 0);
}

TEST_F(WrapperPrintingEndToEnd, APageWithoutANameIsOneSheetOfUntitled) {
    int32_t page = 0;
    ASSERT_EQ(CreateEmptyPage(&page, 850, 1100, 100, 100), 0);
    user.answerPrintDialog(pagesOnPdf(1, 1));
    EXPECT_EQ(ShowPrintDlg(0, page, ""), 0);
    korvantatest::expectOffered(user.printDialogs(), 1);
    EXPECT_EQ(pdfPages(documents() + "/Untitled.pdf"), 1);
    EXPECT_EQ(DeletePage(&page), 0);
}

TEST_F(WrapperPrintingEndToEnd, TheKeptPrinterPrintsEverySheetOfAPage) {
    // The "PDF" queue as the printing layer lists it: NAME=DRIVER,PORT.
    char entry[256] = {};
    ASSERT_GT(win::GetProfileStringA("devices", "PDF", "", entry, sizeof entry), 0u);
    const std::string line = entry;
    const size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    // Splits at the first comma; anything after it, further commas included, goes to the port.
    const std::string driver = line.substr(0, comma), port = line.substr(comma + 1);

    win::HDC dc;
    ASSERT_EQ(OpenZPrinter(driver.c_str(), "PDF", port.c_str(), "Report", &dc), 0);
    ASSERT_TRUE(dc);
    int32_t page = 0;
    // 8.5 by 11 inches at 300 dpi; at 150 percent that is 12.75 by 16.5 inches, which has to be
    // split over several sheets.
    ASSERT_EQ(CreateEmptyPage(&page, 2550, 3300, 300, 300), 0);
    TyPrintInfo info;
    // The filler makes a field that PrintInfo leaves unwritten differ from the zeroed struct in
    // the comparison below. The size field is not preset here either, so the wrapper has to fill
    // it.
    std::memset(&info, 0xA7, sizeof info);
    ASSERT_EQ(PrintInfo(page, 0, 150, nullptr, &info), 0);
    ZP_PRINTINFO_S direct{};
    direct.size = int32_t(sizeof direct);
    ASSERT_EQ(ZP_PrintInfo(dc, page, 0, 150, nullptr, &direct), 0);
    EXPECT_EQ(std::memcmp(&info, &direct, sizeof info), 0) << "all six fields";
    EXPECT_EQ(info.size, 24);
    ASSERT_GE(info.sheetRows, 1);
    ASSERT_GE(info.sheetColumns, 1);
    EXPECT_GT(info.sheetRows * info.sheetColumns, 1) << "at 150 percent";
    // Rows and columns count from 1, and a grid of 2 by 2 would give a PDF of 4 pages.
    for (int32_t row = 1; row <= info.sheetRows; ++row)
        for (int32_t column = 1; column <= info.sheetColumns; ++column)
            EXPECT_EQ(PrintPage(page, 150, nullptr, row, column, 0, 0), 0);
    EXPECT_EQ(CloseZPrinter(), 0);
    EXPECT_EQ(pdfPages(documents() + "/Report.pdf"), info.sheetRows * info.sheetColumns);
    EXPECT_EQ(CloseZPrinter(), -1);

    // The page handle is still valid here, so -999 comes from the printer having been closed.
    EXPECT_EQ(PrintInfo(page, 0, 150, nullptr, &info), -999);
    EXPECT_EQ(PrintPage(page, 150, nullptr, 1, 1, 0, 0), -999);
    EXPECT_EQ(PrintSegment(page, 150, 1, 1, 1, 0), -999);
    // A marker value shows that a failed open leaves the caller's handle unchanged.
    win::HDC untouched{0x5151};
    EXPECT_EQ(OpenZPrinter(driver.c_str(), "No Such Printer", port.c_str(), "Report", &untouched),
              -1);
    EXPECT_EQ(untouched.value, 0x5151u);
    EXPECT_EQ(DeletePage(&page), 0);
}

}  // namespace
