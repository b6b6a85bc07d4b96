// The print and print-setup dialogs over a fake printer list: choices and
// what comes back (blocks, page range, copies, a DC that prints), the
// default printer without a dialog and when it changed, the Setup button,
// hostile blocks and bad records.
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <win/commdlg.h>
#include <win/dc.h>
#include <win/dialog.h>
#include <win/memory.h>
#include <win/msgbox.h>
#include <win/printqueue.h>

#include <QApplication>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>

#include "commdlg_test.h"
#include "devblocks.h"

using namespace win;

namespace {

// Runs PrintDlgA against two made-up queues and checks the record, the blocks and the error code
// it leaves behind. The fixture registers the queues before each test and frees the handles still
// in its record afterwards. Answers are queued on ui before the call, each shown dialog takes the
// next one, and a dialog without an answer counts as cancelled. What a dialog displayed is read
// back from ui.printDialogs(), which keeps growing over the calls of one test. The last test
// leaves the script out and works the real widgets.
const PrinterQueue kLaser{"Laser", "Test Laser", "laser.ppd", nullptr, FALSE,
                          50,      50,           2159,        2794,    TRUE};
const PrinterQueue kColour{"Colour", "Test Inkjet", "inkjet.ppd", nullptr, TRUE, 40,
                           40,       2100,          2970,         FALSE};

std::string scratch() {
    return commdlgtest::PrintSandbox::folder();
}
// Initialising this variable is what registers the sandbox, before the first test runs. GoogleTest
// owns the object from then on, so it must not be deleted here.
const auto* environment = ::testing::AddGlobalTestEnvironment(new commdlgtest::PrintSandbox);

// The hooks are plain function pointers without a context, so the last message each one saw is
// kept in globals. A test that reads them has to reset them first.
UINT printHookMessage = 0, setupHookMessage = 0;
UINT_PTR printHook(HWND, UINT message, WPARAM, LPARAM) {
    printHookMessage = message;
    return 0;
}
UINT_PTR setupHook(HWND, UINT message, WPARAM, LPARAM) {
    setupHookMessage = message;
    return 0;
}

struct PrintDlg : ::testing::Test {
    qvtest::ScriptedUi ui;
    PRINTDLGA pd{};
    void SetUp() override {
        const PrinterQueue queues[] = {kLaser, kColour};
        ASSERT_TRUE(SetPrinterQueues(queues, 2));
        pd.lStructSize = sizeof pd;
    }
    // Frees whatever the record holds at the end, so a test that frees a handle itself must also
    // null the field, or it would be freed twice.
    void TearDown() override {
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
        if (pd.hDC) DeleteDC(pd.hDC);
    }
    static PrintDialogAnswer ok() { return PrintDialogAnswer{}; }
    // The numbers go through unchecked, which lets a test offer a range the dialog has to turn
    // down.
    static PrintDialogAnswer pages(WORD from, WORD to, std::string printer = {}) {
        PrintDialogAnswer a;
        a.range = PD_PAGENUMS;
        a.fromPage = from;
        a.toPage = to;
        a.printer = std::move(printer);
        return a;
    }
    // Uses EXPECT because ASSERT returns without a value and would not compile in a function with
    // a result. After a failure the test goes on with whatever n holds.
    cdlg::DevNamesText names() const {
        cdlg::DevNamesText n;
        EXPECT_TRUE(cdlg::readDevNamesHandle(pd.hDevNames, &n));
        return n;
    }
    DEVMODEA mode() const {
        DEVMODEA m{};
        std::vector<BYTE> extra;
        EXPECT_TRUE(cdlg::readDevModeHandle(pd.hDevMode, &m, &extra));
        return m;
    }
};

// The wrapper's print call: a DC, no selection, print-to-file hidden.
TEST_F(PrintDlg, ChosenQueueAndPagesComeBackWithAPrintingDc) {
    SetPrinterQueues(nullptr, 0);
    // Colour becomes the default here while the script picks Laser, so the blocks checked below
    // can only match if the choice, not the default, was written back.
    PrinterQueue colourDefault = kColour;
    colourDefault.isDefault = TRUE;
    PrinterQueue laser = kLaser;
    laser.isDefault = FALSE;
    const PrinterQueue queues[] = {laser, colourDefault};
    ASSERT_TRUE(SetPrinterQueues(queues, 2));
    pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_HIDEPRINTTOFILE;
    pd.nMinPage = pd.nFromPage = 1;
    pd.nMaxPage = pd.nToPage = 5;
    pd.nCopies = 1;
    ui.answerPrintDialog(pages(2, 3, "Laser"));
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    ASSERT_EQ(ui.printDialogs().size(), 1u);
    const PrintDialogRequest& shown = ui.printDialogs()[0];
    EXPECT_FALSE(shown.setup);
    EXPECT_EQ(shown.printer, "Colour");  // the default
    // The list holds one entry more than was registered: "PDF" is expected after the two queues.
    EXPECT_EQ(shown.printers, (std::vector<std::string>{"Laser", "Colour", "PDF"}));
    EXPECT_FALSE(shown.printToFileShown);
    EXPECT_FALSE(shown.selectionShown);
    EXPECT_TRUE(shown.pageRangeShown);
    EXPECT_EQ(shown.fromPage, 1);
    EXPECT_EQ(shown.toPage, 5);

    // PD_PAGENUMS was not among the flags passed in. It has to be set by the call, as the sign
    // that nFromPage and nToPage hold a chosen range.
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 2);
    EXPECT_EQ(pd.nToPage, 3);
    EXPECT_EQ(pd.nCopies, 1);
    cdlg::DevNamesText n = names();
    EXPECT_EQ(n.device, "Laser");
    EXPECT_EQ(n.driver, "laser");
    EXPECT_EQ(n.port, "PDF:");
    EXPECT_FALSE(n.isDefault);
    DEVMODEA m = mode();
    EXPECT_STREQ(reinterpret_cast<const char*>(m.dmDeviceName), "Laser");
    // The block must end exactly where the record and its driver extra end, with no slack.
    EXPECT_EQ(GlobalSize(pd.hDevMode), SIZE_T(m.dmSize) + m.dmDriverExtra);

    ASSERT_TRUE(pd.hDC);
    DOCINFOA doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = "Two pages";
    // Every page is opened and closed in turn and EndDoc comes last. Only then is the file looked
    // for, under the document name given above.
    ASSERT_GT(StartDocA(pd.hDC, &doc), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(pd.hDC), 0);
        ASSERT_GT(EndPage(pd.hDC), 0);
    }
    ASSERT_GT(EndDoc(pd.hDC), 0);
    EXPECT_TRUE(std::filesystem::exists(scratch() + "/home/Documents/Two pages.pdf"));
}

// The first call starts from null handles and fills them. The second call passes the same record
// again, and the handles still set in it are the reason for the refusal.
TEST_F(PrintDlg, ReturnDefaultAnswersWithoutDialog) {
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_TRUE(ui.printDialogs().empty());
    cdlg::DevNamesText n = names();
    EXPECT_EQ(n.device, "Laser");
    EXPECT_TRUE(n.isDefault);
    EXPECT_EQ(mode().dmCopies, 1);

    // Blocks handed in with PD_RETURNDEFAULT are refused.
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
}

// The names block remembers that its printer was the default when it was made. Once the queue list
// changes, that claim no longer fits, and the call fails before a dialog is shown.
TEST_F(PrintDlg, ChangedDefaultIsReportedThenRetrySucceeds) {
    pd.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_TRUE(names().isDefault);
    PrinterQueue laser = kLaser;
    laser.isDefault = FALSE;
    PrinterQueue colour = kColour;
    colour.isDefault = TRUE;
    const PrinterQueue queues[] = {laser, colour};
    ASSERT_TRUE(SetPrinterQueues(queues, 2));

    pd.Flags = 0;
    // The refused call does not use up this answer. It waits in the script and serves the retry
    // further down.
    ui.answerPrintDialog(ok());
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), PDERR_DEFAULTDIFFERENT);
    EXPECT_TRUE(ui.printDialogs().empty());

    // The caller's retry: the names no longer claim the default, the dialog
    // stays on the printer they name.
    auto* head = static_cast<DEVNAMES*>(GlobalLock(pd.hDevNames));
    // Only the default bit is cleared. The complement is computed as an int, hence the cast back
    // to WORD.
    head->wDefault &= WORD(~DN_DEFAULTPRN);
    GlobalUnlock(pd.hDevNames);
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(ui.printDialogs().at(0).printer, "Laser");
    EXPECT_EQ(names().device, "Laser");
    EXPECT_FALSE(names().isDefault);

    // Without any blocks it starts on the new default.
    GlobalFree(pd.hDevNames);
    GlobalFree(pd.hDevMode);
    // Nulling both fields makes the next call start without blocks and keeps TearDown from freeing
    // them again.
    pd.hDevNames = pd.hDevMode = HGLOBAL{};
    ui.answerPrintDialog(ok());
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(ui.printDialogs().at(1).printer, "Colour");
    EXPECT_TRUE(names().isDefault);
}

// Without PD_USEDEVMODECOPIES the count comes back in nCopies and dmCopies stays 1, so 4 copies
// give 4 and 1. With the flag the two swap roles, and 3 copies give nCopies 1 and dmCopies 3.
TEST_F(PrintDlg, CopiesAndCollation) {
    struct Case {
        DWORD flags;
        WORD copies;
        bool collate;
        WORD nCopies;
        SHORT dmCopies;
    };
    const Case cases[] = {
        {0, 1, true, 1, 1},
        {0, 4, false, 4, 1},
        {PD_USEDEVMODECOPIES, 3, true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copies);
        pd.Flags = c.flags;
        PrintDialogAnswer a;
        a.copies = c.copies;
        a.collate = c.collate;
        ui.answerPrintDialog(a);
        // The record is not reset between rounds, so each call after the first gets the blocks the
        // previous one returned.
        ASSERT_TRUE(PrintDlgA(&pd));
        EXPECT_EQ((pd.Flags & PD_COLLATE) != 0, c.collate);
        EXPECT_EQ(pd.nCopies, c.nCopies);
        DEVMODEA m = mode();
        EXPECT_EQ(m.dmCopies, c.dmCopies);
        if (c.flags & PD_USEDEVMODECOPIES) {
            EXPECT_EQ(m.dmCollate, c.collate ? 1 : 0);
        }
    }
    // The copies handed back in the DEVMODEA are where the next dialog starts.
    pd.Flags = PD_USEDEVMODECOPIES;
    ui.answerPrintDialog(ok());
    ASSERT_TRUE(PrintDlgA(&pd));
    // The 3 comes from the last row of the table. A row added after it would change this number.
    EXPECT_EQ(ui.printDialogs().back().copies, 3);
}

// Three answers make one call: the first presses Setup, the second answers the setup dialog, and
// the third accepts the print dialog that comes back.
TEST_F(PrintDlg, SetupButtonOpensSetupOverSameRecord) {
    pd.Flags = PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
    pd.lpfnPrintHook = printHook;
    pd.lpfnSetupHook = setupHook;
    printHookMessage = setupHookMessage = 0;
    PrintDialogAnswer setup;
    setup.kind = PrintDialogAnswer::Setup;
    PrintDialogAnswer landscape;
    landscape.orientation = DMORIENT_LANDSCAPE;
    ui.answerPrintDialog(setup);
    ui.answerPrintDialog(landscape);
    ui.answerPrintDialog(ok());
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_EQ(ui.printDialogs().size(), 3u);
    EXPECT_FALSE(ui.printDialogs()[0].setup);
    EXPECT_TRUE(ui.printDialogs()[1].setup);
    // The reopened print dialog must already show what setup chose, before the call has returned.
    EXPECT_EQ(ui.printDialogs()[2].orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(printHookMessage, WM_INITDIALOG);
    EXPECT_EQ(setupHookMessage, WM_INITDIALOG);
    EXPECT_EQ(mode().dmOrientation, DMORIENT_LANDSCAPE);
}

TEST_F(PrintDlg, PrintSetupFlagRunsSetupAlone) {
    pd.Flags = PD_PRINTSETUP;
    // Setup has no page range, so this 7 is a marker that must survive the call untouched.
    pd.nFromPage = 7;
    PrintDialogAnswer a;
    a.printer = "Colour";
    a.orientation = DMORIENT_LANDSCAPE;
    ui.answerPrintDialog(a);
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_EQ(ui.printDialogs().size(), 1u);
    EXPECT_TRUE(ui.printDialogs()[0].setup);
    EXPECT_EQ(names().device, "Colour");
    DEVMODEA m = mode();
    EXPECT_EQ(m.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(pd.nFromPage, 7);
    EXPECT_EQ(pd.Flags, PD_PRINTSETUP);

    // Cancel of the setup: FALSE, no error, the blocks kept.
    HGLOBAL before = pd.hDevMode;
    // The script is used up, so this dialog is cancelled. The zero error code is what tells a
    // cancel from a failure.
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(pd.hDevMode, before);
}

// With limits 1 to 4, the range 0-2 starts too low, 3-9 ends too high and 3-2 runs backwards. Each
// brings up a message box and the dialog asks again, until 4-4 is taken: four dialogs, three
// boxes.
TEST_F(PrintDlg, PageRangeOutsideLimitsKeepsDialogOpen) {
    pd.nMinPage = 1;
    pd.nMaxPage = 4;
    ui.answerPrintDialog(pages(0, 2));
    ui.answerPrintDialog(pages(3, 9));
    ui.answerPrintDialog(pages(3, 2));
    ui.answerPrintDialog(pages(4, 4));
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(ui.printDialogs().size(), 4u);
    EXPECT_EQ(ui.boxes().size(), 3u);
    EXPECT_EQ(pd.nFromPage, 4);
    // Selection under PD_NOSELECTION is not taken either.
    pd.Flags = PD_NOSELECTION;
    PrintDialogAnswer selection;
    selection.range = PD_SELECTION;
    ui.answerPrintDialog(selection);
    // The turned-down selection uses up one answer, so a second one is needed to close the dialog.
    ui.answerPrintDialog(ok());
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_FALSE(pd.Flags & PD_SELECTION);
}

// Writes the offsets as given, without checking them against the text, so a case can describe a
// block that lies about itself. n is the number of text bytes copied; one less than the full text
// drops the last NUL.
std::vector<BYTE> devNamesBlock(WORD driver, WORD device, WORD port, const char* text, size_t n) {
    std::vector<BYTE> block(sizeof(DEVNAMES) + n);
    DEVNAMES head{driver, device, port, 0};
    std::memcpy(block.data(), &head, sizeof head);
    std::memcpy(block.data() + sizeof head, text, n);
    return block;
}

// A movable block has to be locked to get at its bytes. The caller owns the handle and frees it.
HGLOBAL toHandle(const std::vector<BYTE>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// dmSize and the real length of the block are set apart from each other. The copy stops at the
// shorter of record and block, so a 100-byte block holds a cut record, and bytes past the record
// stay zero.
std::vector<BYTE> devModeBlock(WORD size, WORD extra, DWORD fields, size_t blockSize) {
    DEVMODEA m{};
    std::strcpy(reinterpret_cast<char*>(m.dmDeviceName), "Laser");
    m.dmSize = size;
    m.dmDriverExtra = extra;
    m.dmFields = fields;
    m.dmOrientation = 1;
    m.dmCopies = 1;
    std::vector<BYTE> block(blockSize);
    std::memcpy(block.data(), &m, std::min(blockSize, sizeof m));
    return block;
}

TEST_F(PrintDlg, HostileBlocksAreRefused) {
    struct Case {
        const char* what;
        std::vector<BYTE> names, mode;
    };
    const char text[] = "laser\0Laser\0PDF:";  // 17 bytes, the last NUL included
    // Offsets count from the start of the block, header included. The three strings therefore
    // begin at h, h + 6 and h + 12, and the text ends at h + 17.
    const WORD h = sizeof(DEVNAMES);
    // Each row breaks one rule and fills one block; the other stays empty and is passed as a null
    // handle.
    const Case cases[] = {
        {"names: device offset past the block", devNamesBlock(h, 400, h + 12, text, 17), {}},
        {"names: offset inside the header", devNamesBlock(2, h + 6, h + 12, text, 17), {}},
        {"names: port without NUL", devNamesBlock(h, h + 6, h + 12, text, 16), {}},
        {"names: shorter than the header", std::vector<BYTE>(5, 0), {}},
        {"mode: dmSize below the least", {}, devModeBlock(20, 0, 0, sizeof(DEVMODEA))},
        {"mode: dmSize past the block", {}, devModeBlock(sizeof(DEVMODEA), 0, 0, 100)},
        {"mode: extra past the block", {}, devModeBlock(sizeof(DEVMODEA), 8, 0, sizeof(DEVMODEA))},
        {"mode: collate field past dmSize", {}, devModeBlock(kDevModeMinSize, 0, 0x8000, 148)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A record of its own keeps the bad handles out of pd, which has to be empty for the
        // well-formed blocks at the end.
        PRINTDLGA bad{};
        bad.lStructSize = sizeof bad;
        if (!c.names.empty()) bad.hDevNames = toHandle(c.names);
        if (!c.mode.empty()) bad.hDevMode = toHandle(c.mode);
        ui.answerPrintDialog(ok());
        EXPECT_FALSE(PrintDlgA(&bad));
        EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
        if (bad.hDevNames) GlobalFree(bad.hDevNames);
        if (bad.hDevMode) GlobalFree(bad.hDevMode);
    }
    EXPECT_TRUE(ui.printDialogs().empty());
    // Well-formed blocks of the least sizes are taken.
    pd.hDevNames = toHandle(devNamesBlock(h, h + 6, h + 12, text, 17));
    pd.hDevMode = toHandle(devModeBlock(kDevModeMinSize, 0, DM_ORIENTATION, kDevModeMinSize));
    // No new answer is queued here: the refused calls left theirs in the script, and this call
    // takes the first.
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(names().device, "Laser");
}

TEST_F(PrintDlg, BadRecordsAreRefused) {
    struct Case {
        const char* what;
        DWORD size;
        HWND owner;
        DWORD flags;
        DWORD error;
    };
    const Case cases[] = {
        {"32-bit size", 66, HWND{}, 0, CDERR_STRUCTSIZE},
        {"forged owner", sizeof(PRINTDLGA), HWND{0x7FFF0099u}, 0, CDERR_INITIALIZATION},
        {"print hook flag", sizeof(PRINTDLGA), HWND{}, PD_ENABLEPRINTHOOK, CDERR_NOHOOK},
        {"setup hook flag", sizeof(PRINTDLGA), HWND{}, PD_ENABLESETUPHOOK, CDERR_NOHOOK},
    };
    // The hook pointers in pd are null, so a hook flag alone is enough for CDERR_NOHOOK. The
    // fields changed here are put back after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pd.lStructSize = c.size;
        pd.hwndOwner = c.owner;
        pd.Flags = c.flags;
        EXPECT_FALSE(PrintDlgA(&pd));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = HWND{};
    pd.Flags = 0;
    EXPECT_FALSE(PrintDlgA(&pd));  // no answer: Cancel
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // A cancelled call that started without blocks must not leave any behind.
    EXPECT_FALSE(pd.hDevMode);
}

// The dialog itself: a click on Pages, page numbers typed, Enter.
TEST(RealPrintDialog, ClickedRangeAndTypedPagesComeBack) {
    const PrinterQueue queues[] = {kLaser, kColour};
    ASSERT_TRUE(SetPrinterQueues(queues, 2));
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_NOSELECTION;
    pd.nMinPage = pd.nFromPage = 1;
    pd.nMaxPage = pd.nToPage = 8;
    bool driven = false;
    // PrintDlgA blocks until the dialog closes, so the clicks are scheduled beforehand and run
    // from the dialog's own event loop. The locals captured by reference outlive it.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) return;
        auto* pages = dialog->findChild<QRadioButton*>("pages");
        auto* from = dialog->findChild<QSpinBox*>("from");
        auto* to = dialog->findChild<QSpinBox*>("to");
        if (!pages || !from || !to) return;
        // Clicks near the left edge, where the round indicator sits, because the middle of a wide
        // radio button may lie outside the area that reacts.
        QTest::mouseClick(pages, Qt::LeftButton, {}, QPoint(4, pages->height() / 2));
        for (auto [box, text] : {std::pair{from, "3"}, std::pair{to, "6"}}) {
            // Selecting the old number makes the typed digit replace it; otherwise the 3 would be
            // added to the 1 already there.
            box->selectAll();
            QTest::keyClicks(box, text);
        }
        QTest::keyClick(to, Qt::Key_Return);
        driven = true;
    });
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_TRUE(driven);
    EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
    EXPECT_EQ(pd.nFromPage, 3);
    EXPECT_EQ(pd.nToPage, 6);
    // There is no fixture here to free the blocks.
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
}

}  // namespace
