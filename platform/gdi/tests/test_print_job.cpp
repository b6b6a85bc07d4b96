// Print jobs: pages drawn with raster operations as on any DC, delivered as
// PDF pages of the right sizes; aborted and failing jobs leave nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/gdi.h>
#include <win/print.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "gditest.h"
#include "printjob.h"
#include "printtest.h"

namespace {

using namespace win;
using namespace printtest;
using gditest::OwnedDc;

// A page as the print engine draws one: a grey picture copied in with
// HALFTONE, then a bilevel image at half the device's resolution ANDed over
// the page in bands from the bottom up (BLACKONWHITE).
void drawPage(HDC dc, int width, int height, int seed) {
    // A grey ramp as palette makes an index its own grey level, and the mask below keeps the sums
    // within its 256 entries. The seed shifts the pattern, so the pages of one job differ and
    // swapped pages would show.
    std::vector<COLORREF> greys;
    for (int i = 0; i < 256; ++i) greys.push_back(RGB(i, i, i));
    const gditest::Dib picture = gditest::makeDib(
        dibSpec(width / 3, height / 4, 8, greys),
        [&](int x, int y) { return uint32_t((x * 7 + y * 3 + seed * 40) & 0xFF); });
    SetStretchBltMode(dc, HALFTONE);
    EXPECT_GT(StretchDIBits(dc, width / 8, height / 8, picture.width * 2, picture.height * 2, 0, 0,
                            picture.width, picture.height, picture.bits(), picture.info(),
                            DIB_RGB_COLORS, SRCCOPY),
              0);
    // Half size, doubled again when drawn. Odd sizes round down: a width of 425 gives 212, so the
    // doubled image covers 424 columns and leaves the last one as it was.
    const int w = width / 2, h = height / 2;
    const gditest::Dib text =
        gditest::makeDib(dibSpec(w, h, 1, {RGB(0, 0, 0), RGB(255, 255, 255)}), [&](int x, int y) {
            // Index 0 is black and 1 is white. ANDed over the page, black marks it and white lets
            // the picture underneath through.
            return (x / 3 + y / 5 + seed) % 4 == 0 || (y / 9) % 3 == 2 ? 0u : 1u;
        });
    SetStretchBltMode(dc, BLACKONWHITE);
    const int band = 37;
    // The target is measured from the top, the source from the image's bottom row. With h = 275
    // the first band has bottom 275, top 238 and source row 0; the eighth has bottom 16, where top
    // stops at 0 and the band is 16 rows high instead of 37.
    for (int bottom = h; bottom > 0; bottom -= band) {
        const int top = std::max(0, bottom - band);
        EXPECT_GT(StretchDIBits(dc, 0, top * 2, w * 2, (bottom - top) * 2, 0, h - bottom, w,
                                bottom - top, text.bits(), text.info(), DIB_RGB_COLORS, SRCAND),
                  0);
    }
}

// The same drawing on a memory DC of the printer's device, white at first.
std::vector<COLORREF> drawnOnMemory(HDC printer, int width, int height, int seed) {
    OwnedDc memory(CreateCompatibleDC(printer));
    gditest::Owned<HBITMAP> bitmap(CreateCompatibleBitmap(printer, width, height));
    SelectObject(memory, bitmap.h);
    // SRCAND can only darken, so the bitmap must start as white as a fresh page for the two
    // drawings to match.
    gditest::fill(memory, 0, 0, width, height, RGB(255, 255, 255));
    drawPage(memory, width, height, seed);
    return gditest::readDc(memory, width, height);
}

// Builds the record for StartDocA, which holds pointers and not text. Static strings keep the text
// alive after the return, but the next call overwrites them, so use one record up before building
// another. An empty output becomes null, and the queue then chooses the file itself.
DOCINFOA docInfo(const std::string& name, const std::string& output) {
    static std::string keptName, keptOutput;
    keptName = name;
    keptOutput = output;
    return {DOCINFOA_SHORT_SIZE, keptName.c_str(),
            keptOutput.empty() ? nullptr : keptOutput.c_str(), nullptr, 0};
}

// Two blank pages would compare equal, so this backs up the comparison by asking for both black
// and white pixels.
bool someOfEach(const std::vector<COLORREF>& pixels) {
    bool black = false, white = false;
    for (COLORREF c : pixels) {
        black = black || c == RGB(0, 0, 0);
        white = white || c == RGB(255, 255, 255);
    }
    return black && white;
}

// Turns the sheet between the pages of one job and compares each page twice: with the same drawing
// on a memory DC, and with the finished PDF rendered back to pixels.
TEST(PrintJob, PagesOfTurningOrientationsReachThePdfAsDrawn) {
    const std::string pdf = freshFolder("job") + "/three.pdf";
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    ASSERT_TRUE(dc.h);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
    const DOCINFOA doc = docInfo("Three pages", pdf);
    ASSERT_GT(StartDocA(dc, &doc), 0);
    const SHORT orientations[] = {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE, DMORIENT_LANDSCAPE};
    std::vector<std::vector<COLORREF>> pages;
    for (int i = 0; i < 3; ++i) {
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        dm.dmFields = DM_ORIENTATION;
        dm.dmOrientation = orientations[i];
        // Comes before StartPage, since a reset is refused while a page is open, and before the
        // size is read, since it changes it.
        ASSERT_EQ(ResetDCA(dc, &dm), dc.h);
        const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
        EXPECT_EQ(w, i == 0 ? 425 : 550);
        ASSERT_GT(StartPage(dc), 0);
        drawPage(dc, w, h, i);
        pages.push_back(gditest::readDc(dc, w, h));
        EXPECT_TRUE(someOfEach(pages.back()));
        EXPECT_EQ(pages.back(), drawnOnMemory(dc, w, h, i)) << "page " << i + 1;
        ASSERT_GT(EndPage(dc), 0);
        EXPECT_FALSE(exists(pdf)) << "nothing is delivered before the job ends";
    }
    ASSERT_GT(EndDoc(dc), 0);
    EXPECT_EQ(folderEntries(scratch() + "/job"), std::vector<std::string>{"three.pdf"});

    const auto sizes = pdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 3u);
    // In points, 72 to the inch: 425 pixels at 50 dpi are 8.5 inches or 612 points, and 550 pixels
    // are 11 inches or 792.
    const std::pair<double, double> expected[] = {{612, 792}, {792, 612}, {792, 612}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        EXPECT_EQ(sizes[i], expected[i]);
        // Rendering at the queue's own 50 dpi gives one pixel for each device pixel, so the
        // comparison can be exact.
        const Raster r = renderPage(pdf, i + 1, 50, false);
        EXPECT_EQ(r.width, i == 0 ? 425 : 550);
        EXPECT_TRUE(r.pixels == pages[i]) << "the PDF's page differs from the raster drawn";
    }
}

TEST(PrintJob, ColourPagesKeepTheirColours) {
    const std::string pdf = freshFolder("colour") + "/colour.pdf";
    OwnedDc dc(CreateDCA(nullptr, kColour, nullptr, nullptr));
    const DOCINFOA doc = docInfo("Colour", pdf);
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    const gditest::Dib photo = gditest::makeDib(
        dibSpec(w, h, 24), [](int x, int y) { return RGB(x * 3, y * 2, (x ^ y) & 0xFF); });
    StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, photo.bits(), photo.info(), DIB_RGB_COLORS, SRCCOPY);
    gditest::Owned<HBRUSH> brush(CreateSolidBrush(RGB(0x80, 0xFF, 0x0F)));
    SelectObject(dc, brush.h);
    // XORs the brush into the page, which depends on the photo already there: a pixel of RGB(60,
    // 60, 10) becomes RGB(188, 195, 5).
    BitBlt(dc, 20, 30, 100, 50, nullptr, 0, 0, PATINVERT);
    const std::vector<COLORREF> drawn = gditest::readDc(dc, w, h);
    ASSERT_GT(EndDoc(dc), 0);
    const Raster r = renderPage(pdf, 1, 40, true);
    EXPECT_EQ(r.width, 340);
    EXPECT_TRUE(r.pixels == drawn) << "the PDF's colours differ from the raster drawn";
}

// Brings a job to four different ends and expects an empty folder after each. EndDoc without a
// page succeeds as a call, yet it delivers no file.
TEST(PrintJob, AJobThatDoesNotEndWellLeavesNoFile) {
    enum class End { AbortAfterPages, AbortBeforePages, DeleteDuringPage, EndWithoutPages };
    for (End end : {End::AbortAfterPages, End::AbortBeforePages, End::DeleteDuringPage,
                    End::EndWithoutPages}) {
        SCOPED_TRACE(int(end));
        const std::string folder = freshFolder("abort");
        const std::string pdf = folder + "/aborted.pdf";
        OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
        const DOCINFOA doc = docInfo("Aborted", pdf);
        ASSERT_GT(StartDocA(dc, &doc), 0);
        if (end == End::AbortAfterPages || end == End::DeleteDuringPage) {
            for (int i = 0; i < 2; ++i) {
                ASSERT_GT(StartPage(dc), 0);
                drawPage(dc, 425, 550, i);
                // Leaves the second page open and drawn on, with the first already ended, so the
                // DC is deleted with both kinds of page in the job.
                if (end == End::DeleteDuringPage && i == 1) break;
                ASSERT_GT(EndPage(dc), 0);
            }
        }
        if (end == End::DeleteDuringPage) {
            ASSERT_TRUE(DeleteDC(dc.h));
            // The DC is already deleted, so its owner must not keep the old handle.
            dc.h = nullptr;
        } else if (end == End::EndWithoutPages) {
            EXPECT_GT(EndDoc(dc), 0);
        } else {
            EXPECT_GT(AbortDoc(dc), 0);
            EXPECT_EQ(AbortDoc(dc), SP_ERROR) << "the job is gone";
        }
        EXPECT_TRUE(folderEntries(folder).empty()) << "a file or a temporary file is left";
    }
}

TEST(PrintJob, AFailingOutputIsReported) {
    // Every write to this device fails as a full disk does.
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    const DOCINFOA full = docInfo("Full", "/dev/full");
    ASSERT_GT(StartDocA(dc, &full), 0);
    ASSERT_GT(StartPage(dc), 0);
    drawPage(dc, 425, 550, 0);
    SetLastError(0);
    // The full disk shows when the page ends, not while it is drawn. StartPage then reports the
    // same error again although it was cleared in between, so the job itself remembers its
    // failure.
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    SetLastError(0);
    EXPECT_EQ(StartPage(dc), SP_ERROR) << "a failed job takes no more pages";
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);

    // An output in a folder that does not exist fails at once.
    const DOCINFOA missing = docInfo("Missing", scratch() + "/no/such/folder/x.pdf");
    SetLastError(0);
    EXPECT_EQ(StartDocA(dc, &missing), SP_ERROR);
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_FALSE(exists(scratch() + "/no"));
}

TEST(PrintJob, CallsOutOfOrderAreRefused) {
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    OwnedDc memory(CreateCompatibleDC(dc));
    const DOCINFOA doc = docInfo("Order", scratch() + "/order.pdf");
    DOCINFOA tooShort = doc;
    tooShort.cbSize = DOCINFOA_SHORT_SIZE - 1;
    EXPECT_EQ(StartPage(dc), SP_ERROR) << "no job";
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(AbortDoc(dc), SP_ERROR);
    // These calls come before a job is started, so each refusal is due to the record or the DC and
    // not to a job already running.
    EXPECT_EQ(StartDocA(dc, &tooShort), SP_ERROR);
    EXPECT_EQ(StartDocA(dc, nullptr), SP_ERROR);
    EXPECT_EQ(StartDocA(memory, &doc), SP_ERROR);
    EXPECT_EQ(StartDocA(HDC(), &doc), SP_ERROR);
    ASSERT_GT(StartDocA(dc, &doc), 0);
    // The refused calls from here on leave the running job intact: it still takes a page, and its
    // file ends up with just that one.
    EXPECT_EQ(StartDocA(dc, &doc), SP_ERROR) << "a job already runs";
    EXPECT_EQ(EndPage(dc), SP_ERROR) << "no page";
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(StartPage(dc), SP_ERROR) << "a page already open";
    // EndDoc ends the open page.
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_EQ(pdfPageSizes(scratch() + "/order.pdf").size(), 1u);
}

TEST(PrintJob, AnOutputFileIsReplacedAsWhatItIs) {
    const std::string folder = freshFolder("replace");
    const std::string existing = folder + "/existing.pdf", target = folder + "/target.pdf",
                      link = folder + "/link.pdf";
    std::ofstream(existing) << "old";
    // Set by chmod because the mode a new file gets depends on the umask.
    chmod(existing.c_str(), 0640);
    std::ofstream(target) << "old";
    // A relative target is resolved from the link's own folder, so this points at the target file
    // beside it.
    ASSERT_EQ(symlink("target.pdf", link.c_str()), 0);
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    for (const std::string& output : {existing, link}) {
        const DOCINFOA doc = docInfo("Replace", output);
        ASSERT_GT(StartDocA(dc, &doc), 0);
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
    }
    struct stat st {};
    ASSERT_EQ(stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's mode is kept";
    // lstat looks at the link itself, where stat would follow it to the target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "a link stays a link";
    EXPECT_EQ(pdfPageSizes(target).size(), 1u) << "its target took the job";
    EXPECT_EQ(pdfPageSizes(existing).size(), 1u);
    EXPECT_EQ(folderEntries(folder),
              (std::vector<std::string>{"existing.pdf", "link.pdf", "target.pdf"}));
}

TEST(PrintJob, ThePdfQueueFilesJobsInTheDocumentsFolder) {
    const std::string documents = scratch() + "/home/Documents";
    std::filesystem::remove_all(documents);
    OwnedDc dc(CreateDCA(nullptr, "PDF", nullptr, nullptr));
    // Only the part after the last slash or backslash counts, and a .pdf ending is dropped in
    // upper case too. The first two names thus both become Report, and the second takes the number
    // 2. The other two have nothing usable left and become Document.
    for (const char* name : {"Quarterly/../Report.PDF", "C:\\Work\\Report", "..", "\x01\x02"}) {
        const DOCINFOA doc = docInfo(name, "");
        ASSERT_GT(StartDocA(dc, &doc), 0);
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
    }
    EXPECT_EQ(folderEntries(documents),
              (std::vector<std::string>{"Document (2).pdf", "Document.pdf", "Report (2).pdf",
                                        "Report.pdf"}));
}

TEST(DocumentFileName, IsTheDocumentsNameMadeSafe) {
    struct Case {
        const char* name;
        int candidate;
        const char* file;
    };
    // Folders, outer spaces, a leading dot and control characters are removed. An ending .pdf is
    // not doubled, while another one such as .ini stays and .pdf follows it. Candidate 1 adds no
    // number, and 3 adds (3).
    const Case cases[] = {
        {"Letter to Anna", 1, "Letter to Anna.pdf"},
        {"Letter to Anna", 3, "Letter to Anna (3).pdf"},
        {"/etc/passwd", 1, "passwd.pdf"},
        {"..\\..\\boot.ini", 1, "boot.ini.pdf"},
        {"  .hidden  ", 1, "hidden.pdf"},
        {"scan.pdf", 1, "scan.pdf"},
        {"tab\there", 1, "tabhere.pdf"},
        {"", 2, "Document (2).pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdi::documentFileName(c.name, c.candidate), c.file) << c.name;
    // The two bytes after the 199 letters are one character in UTF-8. Byte 200 is its first half,
    // so a cut there would leave a broken character; it is dropped whole instead, with the b
    // behind it.
    const std::string longName = std::string(199, 'a') + "\xC3\xA9" + "b";
    EXPECT_EQ(gdi::documentFileName(longName, 1), std::string(199, 'a') + ".pdf")
        << "cut between characters";
}

}  // namespace
