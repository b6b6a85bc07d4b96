// Printer DCs and information contexts: what their devices report, their
// device properties, the clip box, and where drawing is refused.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>
#include <win/print.h>

#include <cstring>

#include "gditest.h"
#include "printtest.h"

namespace {

using namespace win;
using namespace printtest;
using gditest::OwnedDc;

// Checks what printer DCs and information contexts report, accept and refuse. The helper below
// builds the device records that the tests pass when they create or reset a DC, with a mask that
// names the fields in use. The reset and drawing tests take one printer DC through the stages of a
// job, so the order of their calls is itself under test. Error codes are cleared before a call
// that should fail, so that an old code cannot pass for a new one.
DEVMODEA devMode(DWORD fields, SHORT orientation = DMORIENT_PORTRAIT, SHORT copies = 1,
                 SHORT scale = 100) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = fields;
    dm.dmOrientation = orientation;
    dm.dmCopies = copies;
    dm.dmScale = scale;
    return dm;
}

// Opens each queue as a DC or an information context and compares its capabilities with the table.
// Both kinds must report alike: the first two cases differ only in the flag.
TEST(PrinterDc, ReportsItsQueuesDevice) {
    struct Case {
        const char* printer;
        bool information;
        const DEVMODEA* init;
        // Sizes are in pixels, so the sheet follows from the resolution: 425 / 50 and 340 / 40
        // both give 8.5 inches. A width of 0 skips the size checks, and -1 colours is the answer
        // for more than 8 bits per pixel.
        int dpi, width, height, bitsPixel, colours;
    };
    const DEVMODEA landscape = devMode(DM_ORIENTATION, DMORIENT_LANDSCAPE);
    const Case cases[] = {
        {kMono, false, nullptr, 50, 425, 550, 1, 2},
        {kMono, true, nullptr, 50, 425, 550, 1, 2},
        {kMono, false, &landscape, 50, 550, 425, 1, 2},
        {kColour, false, nullptr, 40, 340, 440, 24, -1},
        {kColour, true, &landscape, 40, 440, 340, 24, -1},
        {"PDF", true, nullptr, 300, 0, 0, 24, -1},  // the sheet depends on the country
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + (c.information ? " information" : ""));
        OwnedDc dc(c.information ? CreateICA("WINSPOOL", c.printer, nullptr, c.init)
                                 : CreateDCA(nullptr, c.printer, "CUPS:", c.init));
        ASSERT_TRUE(dc.h);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
        if (c.width != 0) {
            EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width);
            EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height);
        }
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bitsPixel);
        EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.colours);
    }
    SetLastError(0);
    EXPECT_FALSE(CreateDCA(nullptr, "No Such Printer", nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_FALSE(CreateICA(nullptr, nullptr, nullptr, nullptr));
}

// A reset works in place: it returns the same handle and changes the size the DC reports. A
// refused one returns null and leaves the DC as it was.
TEST(PrinterDc, TakesOrientationAndCopiesAndRefusesWhatItCannotDo) {
    OwnedDc dc(CreateDCA(nullptr, kMono, nullptr, nullptr));
    const DEVMODEA landscape = devMode(DM_ORIENTATION | DM_COPIES, DMORIENT_LANDSCAPE, 0);
    EXPECT_EQ(ResetDCA(dc, &landscape), dc.h);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 550);
    const DEVMODEA portrait = devMode(DM_ORIENTATION);
    EXPECT_EQ(ResetDCA(dc, &portrait), dc.h);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 425);

    DEVMODEA shortRecord = landscape;
    // One byte below the smallest record size, with the other fields as accepted above, so that
    // the size alone causes the refusal.
    shortRecord.dmSize = kDevModeMinSize - 1;
    struct Case {
        DEVMODEA dm;
        DWORD error;
    };
    // The second case pairs a valid orientation with a scale of 50. The width must stay 425 and
    // not become 550, so no part of a record may take effect when another part is refused.
    const Case refused[] = {
        {devMode(DM_ORIENTATION, 3), ERROR_INVALID_PARAMETER},
        {devMode(DM_ORIENTATION | DM_SCALE, DMORIENT_LANDSCAPE, 1, 50), ERROR_NOT_SUPPORTED},
        {shortRecord, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : refused) {
        SetLastError(0);
        EXPECT_FALSE(ResetDCA(dc, &c.dm));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 425) << "nothing changed";
        EXPECT_FALSE(CreateDCA(nullptr, kMono, nullptr, &c.dm));
    }
    // Naming the scale field is no reason to refuse: its value of 100 asks for no scaling and
    // passes, where 50 failed.
    const DEVMODEA scale100 = devMode(DM_SCALE);
    EXPECT_EQ(ResetDCA(dc, &scale100), dc.h);
    EXPECT_FALSE(ResetDCA(dc, nullptr));

    // Not during a page, and not for other DCs.
    const std::string output = scratch() + "/reset.pdf";
    DOCINFOA doc{DOCINFOA_SHORT_SIZE, "page", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_FALSE(ResetDCA(dc, &landscape));
    EXPECT_GT(AbortDoc(dc), 0);
    EXPECT_EQ(ResetDCA(dc, &landscape), dc.h);
    OwnedDc memory(CreateCompatibleDC(dc));
    EXPECT_FALSE(ResetDCA(memory, &portrait));
}

// For a printer DC or information context the box is the page; for the memory DC it is the
// selected bitmap, 30 x 20.
TEST(PrinterDc, ClipBoxIsTheWholePageInLogicalUnits) {
    OwnedDc printer(CreateDCA(nullptr, kMono, nullptr, nullptr));
    OwnedDc info(CreateICA(nullptr, kColour, nullptr, nullptr));
    OwnedDc memory(CreateCompatibleDC(printer));
    gditest::Owned<HBITMAP> bitmap(CreateCompatibleBitmap(printer, 30, 20));
    SelectObject(memory, bitmap.h);
    struct Case {
        HDC dc;
        int mapMode;
        RECT box;
    };
    // In the metric case 550 pixels at 50 dpi are 11 inches or 279.4 mm, hence 2794 units, and 425
    // pixels give 2159. With y pointing up, the page runs from 0 down to -2794, and the box holds
    // the smaller value in top.
    const Case cases[] = {
        {printer, MM_TEXT, {0, 0, 425, 550}},
        {info, MM_TEXT, {0, 0, 340, 440}},
        {memory, MM_TEXT, {0, 0, 30, 20}},
        // 0.1 mm units, y up: the page lies below the origin.
        {printer, MM_LOMETRIC, {0, -2794, 2159, 0}},
    };
    for (const Case& c : cases) {
        SetMapMode(c.dc, c.mapMode);
        RECT r{-1, -1, -1, -1};
        EXPECT_EQ(GetClipBox(c.dc, &r), SIMPLEREGION);
        EXPECT_EQ(r.left, c.box.left);
        EXPECT_EQ(r.top, c.box.top);
        EXPECT_EQ(r.right, c.box.right);
        EXPECT_EQ(r.bottom, c.box.bottom);
        // The printer DC serves two cases, so the mode is put back after each.
        SetMapMode(c.dc, MM_TEXT);
    }
    RECT r;
    EXPECT_EQ(GetClipBox(printer, nullptr), RGN_ERROR);
    EXPECT_EQ(GetClipBox(HDC(), &r), RGN_ERROR);
}

TEST(PrinterDc, DrawsOnlyOnAnOpenPage) {
    OwnedDc printer(CreateDCA(nullptr, kColour, nullptr, nullptr));
    OwnedDc info(CreateICA(nullptr, kColour, nullptr, nullptr));
    OwnedDc screen(CreateScreenDC(8, 8, 24, 1));
    const gditest::Dib dib =
        gditest::makeDib(dibSpec(4, 4, 24), [](int, int) { return RGB(1, 2, 3); });
    // Tries four routes: a pattern fill, a copy out of the DC to the screen, and two DIB
    // transfers. They have to agree, so a DC that refuses to be drawn on must also refuse to be
    // read as a source.
    const auto draws = [&](HDC dc) {
        SetLastError(0);
        const bool blit = BitBlt(dc, 0, 0, 4, 4, nullptr, 0, 0, PATCOPY) != FALSE;
        const bool from = BitBlt(screen, 0, 0, 4, 4, dc, 0, 0, SRCCOPY) != FALSE;
        const bool stretch = StretchDIBits(dc, 0, 0, 8, 8, 0, 0, 4, 4, dib.bits(), dib.info(),
                                           DIB_RGB_COLORS, SRCCOPY) != 0;
        const bool set = SetDIBitsToDevice(dc, 0, 0, 4, 4, 0, 0, 0, 4, dib.bits(), dib.info(),
                                           DIB_RGB_COLORS) != 0;
        if (!blit) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        }
        EXPECT_EQ(blit, from);
        EXPECT_EQ(blit, stretch);
        EXPECT_EQ(blit, set);
        return blit && from && stretch && set;
    };
    EXPECT_FALSE(draws(info));
    EXPECT_FALSE(draws(printer)) << "before the job";
    const std::string output = scratch() + "/draw.pdf";
    DOCINFOA doc{sizeof(DOCINFOA), "draw", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(printer, &doc), 0);
    EXPECT_FALSE(draws(printer)) << "between the job's start and its first page";
    ASSERT_GT(StartPage(printer), 0);
    EXPECT_TRUE(draws(printer));
    ASSERT_GT(EndPage(printer), 0);
    EXPECT_FALSE(draws(printer)) << "after the page";
    EXPECT_GT(AbortDoc(printer), 0);

    // An information context starts no job; a DC compatible with it draws.
    EXPECT_EQ(StartDocA(info, &doc), SP_ERROR);
    OwnedDc memory(CreateCompatibleDC(info));
    gditest::Owned<HBITMAP> bitmap(CreateCompatibleBitmap(info, 8, 8));
    SelectObject(memory, bitmap.h);
    // A memory DC draws on its own bitmap and needs no page, though it still reports the printer's
    // technology.
    EXPECT_TRUE(draws(memory));
    EXPECT_EQ(GetDeviceCaps(memory, TECHNOLOGY), DT_RASPRINTER);
}

}  // namespace
