// Escapes of printer DCs: what QUERYESCSUPPORT answers, the technology and
// page queries, line ends and joins of wide pens, the orientation of the
// next page, bands, the old road of print jobs, printers' own escapes, and
// the abort procedure.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>
#include <win/print.h>

#include <cstring>
#include <filesystem>

#include "gditest.h"
#include "printtest.h"

namespace {

using namespace win;
using namespace printtest;
using gditest::OwnedDc;

// Sends escapes to printer DCs and checks the replies, in which 0 marks an escape or value that is
// not taken and a negative number a failed call. The helper below asks whether a DC supports an
// escape, passing its number as four bytes of input. Line styles are judged by pixels read from an
// open page, print jobs by the pages of the delivered PDF. The two callbacks count their calls in
// globals, which the tests read to learn when they ran.
int query(HDC dc, int escape) {
    const int32_t asked = escape;
    return Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr);
}

TEST(Escapes, APrinterAnswersItsQueries) {
    OwnedDc dc(CreateDCA(nullptr, "PDF", nullptr, nullptr));
    ASSERT_TRUE(dc.h);
    for (int e :
         {GETTECHNOLOGY, SETLINECAP, SETLINEJOIN, SETMITERLIMIT, NEXTBAND, GETPHYSPAGESIZE,
          GETPRINTINGOFFSET, GETSETPAPERORIENT, QUERYESCSUPPORT, STARTDOC, NEWFRAME, ENDDOC})
        EXPECT_EQ(query(dc, e), 1) << e;
    EXPECT_EQ(query(dc, EPSPRINTING), 0);
    EXPECT_EQ(query(dc, 8423), 0);
    char technology[256];
    // The filler shows how much is written: the reply is PDF and its terminator, four bytes, and
    // the three bytes checked after them keep their x.
    std::memset(technology, 'x', sizeof technology);
    ASSERT_GT(ExtEscape(dc, GETTECHNOLOGY, 0, nullptr, sizeof technology, technology), 0);
    EXPECT_EQ(std::memcmp(technology, "PDF\0xxx", 7), 0);
    // Three bytes hold the letters but not the terminator, so the call fails instead of cutting
    // the text.
    char small[3];
    EXPECT_LT(ExtEscape(dc, GETTECHNOLOGY, 0, nullptr, sizeof small, small), 0);
    // The offset starts at -1 so that the expected 0 must have been written. An offset of 0 and a
    // physical size equal to the printable one mean a page without margins.
    POINT offset{-1, -1}, size{};
    ASSERT_GT(Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &offset), 0);
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);
    ASSERT_GT(Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &size), 0);
    EXPECT_EQ(size.x, GetDeviceCaps(dc, HORZRES));
    EXPECT_EQ(size.y, GetDeviceCaps(dc, VERTRES));
    // An information context answers the same queries.
    OwnedDc ic(CreateICA(nullptr, "PDF", nullptr, nullptr));
    EXPECT_EQ(query(ic, GETTECHNOLOGY), 1);
    EXPECT_GT(ExtEscape(ic, GETTECHNOLOGY, 0, nullptr, sizeof technology, technology), 0);
    // The screen answers none of them.
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    EXPECT_EQ(query(screen, GETTECHNOLOGY), 0);
    EXPECT_EQ(query(screen, QUERYESCSUPPORT), 1);
    EXPECT_EQ(ExtEscape(screen, GETTECHNOLOGY, 0, nullptr, sizeof technology, technology), 0);
    EXPECT_LT(Escape(dc, QUERYESCSUPPORT, 0, nullptr, nullptr), 0);
}

// A wide line on a page of the mono queue, ending at x = 30.
std::vector<COLORREF> wideLine(HDC dc) {
    const DOCINFOA doc{DOCINFOA_SHORT_SIZE, "lines", "/dev/null", nullptr, 0};
    EXPECT_GT(StartDocA(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    gditest::Owned<HPEN> pen(CreatePen(PS_SOLID, 6, 0));
    gditest::Selected s(dc, pen.h);
    MoveToEx(dc, 10, 20, nullptr);
    LineTo(dc, 30, 20);
    // Read while the page is open, since the abort discards it. The abort also leaves the DC free
    // for the job of the next call.
    std::vector<COLORREF> px = gditest::readDc(dc, 40, 30);
    AbortDoc(dc);
    return px;
}

TEST(Escapes, LineEndsAndJoinsOfWidePens) {
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    // Round ends at first: the line reaches beyond its end point.
    EXPECT_EQ(wideLine(dc)[20 * 40 + 32], RGB(0, 0, 0));
    const int32_t flat = 0;
    int32_t old = -1;
    ASSERT_GT(ExtEscape(dc, SETLINECAP, 4, reinterpret_cast<LPCSTR>(&flat), 4,
                        reinterpret_cast<LPSTR>(&old)),
              0);
    EXPECT_EQ(old, 1);
    // Pixels lie row by row, 40 to a row, so 20 * 40 + 32 is x = 32 on the line's own row. A pen 6
    // wide with round ends reaches about 3 past x = 30 and blackens it; flat ends leave it white,
    // while x = 29 stays black.
    const std::vector<COLORREF> px = wideLine(dc);
    EXPECT_EQ(px[20 * 40 + 32], RGB(255, 255, 255));
    EXPECT_EQ(px[20 * 40 + 29], RGB(0, 0, 0));
    const int32_t bad = -1;
    EXPECT_EQ(Escape(dc, SETLINEJOIN, 4, reinterpret_cast<LPCSTR>(&bad), nullptr), 0);
    EXPECT_EQ(Escape(dc, SETMITERLIMIT, 4, reinterpret_cast<LPCSTR>(&bad), nullptr), 0);
    const int32_t bevel = 2;
    EXPECT_GT(Escape(dc, SETLINEJOIN, 4, reinterpret_cast<LPCSTR>(&bevel), nullptr), 0);
    // Saved with the DC's state.
    SaveDC(dc);
    // Set after the save, so the restore must undo it: the last call then gets back 0 for flat and
    // not 2.
    const int32_t square = 2;
    Escape(dc, SETLINECAP, 4, reinterpret_cast<LPCSTR>(&square), nullptr);
    RestoreDC(dc, -1);
    ExtEscape(dc, SETLINECAP, 4, reinterpret_cast<LPCSTR>(&flat), 4, reinterpret_cast<LPSTR>(&old));
    EXPECT_EQ(old, 0);
}

// Each accepted call returns the orientation set before it. With no page open a change shows at
// once; during a page it waits for EndPage, so the raster being drawn keeps its width of 550.
TEST(Escapes, TheOrientationOfTheNextPage) {
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    ORIENT orient{DMORIENT_LANDSCAPE, {}};
    EXPECT_EQ(
        Escape(dc, GETSETPAPERORIENT, sizeof orient, reinterpret_cast<LPCSTR>(&orient), nullptr),
        DMORIENT_PORTRAIT);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 550);
    const DOCINFOA doc{DOCINFOA_SHORT_SIZE, "turns", "/dev/null", nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    orient.Orientation = DMORIENT_PORTRAIT;
    EXPECT_EQ(
        Escape(dc, GETSETPAPERORIENT, sizeof orient, reinterpret_cast<LPCSTR>(&orient), nullptr),
        DMORIENT_LANDSCAPE);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 550);  // this page stays
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 425);  // the next one turns
    orient.Orientation = 0;                      // only asks
    EXPECT_EQ(
        Escape(dc, GETSETPAPERORIENT, sizeof orient, reinterpret_cast<LPCSTR>(&orient), nullptr),
        DMORIENT_PORTRAIT);
    orient.Orientation = 7;
    EXPECT_LT(
        Escape(dc, GETSETPAPERORIENT, sizeof orient, reinterpret_cast<LPCSTR>(&orient), nullptr),
        0);
    AbortDoc(dc);
}

TEST(Escapes, TheOldRoadDeliversItsPages) {
    const std::string documents = scratch() + "/home/Documents";
    // A file left from an earlier run would make the new one take a number, and the path checked
    // below would be the old file.
    std::filesystem::remove_all(documents);
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    const char name[] = "Old road";
    // The input is the document's name, its length counted without the terminator. No output path
    // is given, so the job lands in the documents folder under that name.
    ASSERT_GT(Escape(dc, STARTDOC, int(sizeof name - 1), name, nullptr), 0);
    // There is no StartPage on this road: drawing after STARTDOC opens the page, and NEWFRAME ends
    // it.
    EXPECT_TRUE(PatBlt(dc, 0, 0, 100, 100, BLACKNESS));
    ASSERT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    const std::string pdf = documents + "/Old road.pdf";
    ASSERT_TRUE(exists(pdf));
    EXPECT_EQ(pdfPageSizes(pdf).size(), 1u);
    const Raster page = renderArea(pdf, 1, 50, {0, 0, 4, 4}, false);
    EXPECT_EQ(page.pixels[0], RGB(0, 0, 0));
    // Bands: the page as one band, then an empty one that ends the page.
    ASSERT_GT(Escape(dc, STARTDOC, 6, "Banded", nullptr), 0);
    ASSERT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);  // an empty first page
    // The first NEXTBAND hands out the whole page, the second an empty band that closes it, and
    // the third begins another page. Nothing is drawn on that one, so the file holds the empty
    // first page and the banded one, 2 in all.
    RECT band{};
    ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);
    EXPECT_EQ(band.right, 425);
    EXPECT_EQ(band.bottom, 550);
    EXPECT_TRUE(PatBlt(dc, 0, 0, 10, 10, BLACKNESS));
    ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);
    EXPECT_EQ(band.right - band.left, 0);
    ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);  // the next page's band
    EXPECT_EQ(band.right, 425);
    ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);  // nothing drawn on page 3
    EXPECT_EQ(pdfPageSizes(documents + "/Banded.pdf").size(), 2u);
}

int driverCalls = 0;
// Copies the input and puts R in front, so ABCD comes back as RBCD. The context is the counter's
// address, which shows that the registered pointer arrives unchanged. An output buffer smaller
// than the input gives a negative result and is not written to.
int driver(void* context, HDC, int escape, int inSize, const void* in, int outSize, void* out) {
    ++driverCalls;
    EXPECT_EQ(context, &driverCalls);
    EXPECT_EQ(escape, 8423);
    if (outSize < inSize) return -1;
    std::memcpy(out, in, size_t(inSize));
    static_cast<char*>(out)[0] = 'R';
    return 1;
}

TEST(Escapes, PrintersMayAnswerEscapesOfTheirOwn) {
    OwnedDc mono(CreateDCA(nullptr, kMono, nullptr, nullptr));
    OwnedDc colour(CreateDCA(nullptr, kColour, nullptr, nullptr));
    ASSERT_TRUE(SetPrinterEscapeHandler("mono test", 8423, driver, &driverCalls));
    EXPECT_EQ(query(mono, 8423), 1);
    EXPECT_EQ(query(colour, 8423), 0);
    char reply[4] = {};
    EXPECT_EQ(ExtEscape(mono, 8423, 4, "ABCD", 4, reply), 1);
    EXPECT_EQ(std::string(reply, 4), "RBCD");
    EXPECT_EQ(ExtEscape(colour, 8423, 4, "ABCD", 4, reply), 0);
    // Support queries are answered without calling the handler, and the colour DC's escape does
    // not reach it, which leaves one call.
    EXPECT_EQ(driverCalls, 1);
    EXPECT_TRUE(SetPrinterEscapeHandler(kMono, 8423, nullptr, nullptr));
    EXPECT_EQ(query(mono, 8423), 0);
    // Predefined escapes cannot be taken over, not even EPSPRINTING, which the PDF queue reports
    // as unsupported.
    EXPECT_FALSE(SetPrinterEscapeHandler(kMono, GETTECHNOLOGY, driver, nullptr));
    EXPECT_FALSE(SetPrinterEscapeHandler(kMono, EPSPRINTING, driver, nullptr));
}

int abortCalls = 0;
// Returns true for calls 1 to 3 and false for the fourth, which falls in the second StartPage.
BOOL stopAtSecondPage(HDC, int error) {
    EXPECT_EQ(error, 0);
    // StartPage 1, EndPage 1 (before and after), then StartPage 2.
    return ++abortCalls < 4;
}

TEST(AbortProc, FalseAbortsTheJobAndLeavesNoFile) {
    const std::string folder = freshFolder("abort");
    const std::string output = folder + "/job.pdf";
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    EXPECT_GT(SetAbortProc(dc, stopAtSecondPage), 0);
    const DOCINFOA doc{DOCINFOA_SHORT_SIZE, "stopped", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_EQ(StartPage(dc), SP_APPABORT);
    EXPECT_EQ(abortCalls, 4);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);  // no job any more
    EXPECT_FALSE(exists(output));
    EXPECT_TRUE(folderEntries(folder).empty());
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    EXPECT_EQ(SetAbortProc(screen, stopAtSecondPage), SP_ERROR);
}

}  // namespace
