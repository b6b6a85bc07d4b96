// The framework's common dialogs over scripted answers: the file dialog's
// "|" filter and path, the print dialog's defaults, setup-only run and
// confirmed answers, the colour and font dialogs.
#include <afx/commdlg.h>
#include <gtest/gtest.h>
#include <qvtest/private_font_config.h>
#include <qvtest/scripted_ui.h>
#include <win/memory.h>
#include <win/printqueue.h>

#include <cstring>

#include "commdlg_test.h"

using namespace win;

namespace {

// Runs the framework's dialogs without a user: each test queues an answer on `ui`, runs the
// dialog, and compares the getters with that answer. `ui` also records what each dialog was opened
// with, so a test can check the request as well as the result. The printing tests rely on the
// sandbox, registered here before the tests run, and on the two queues the fixture sets. An answer
// has to be queued before `DoModal`, because a dialog that finds none is cancelled.
const auto* environment = ::testing::AddGlobalTestEnvironment(new commdlgtest::PrintSandbox);

// Two queues let the tests tell the default from a choice: Laser is expected when nobody picks a
// printer, Colour only when the scripted answer names it.
const PrinterQueue kQueues[] = {
    {"Laser", "Test Laser", "laser.ppd", nullptr, FALSE, 50, 50, 2159, 2794, TRUE},
    {"Colour", "Test Inkjet", "inkjet.ppd", nullptr, TRUE, 40, 40, 2100, 2970, FALSE},
};

struct AfxCommonDialogs : ::testing::Test {
    qvtest::ScriptedUi ui;
    // Set again before each test, so no test depends on the printers another one left.
    void SetUp() override { ASSERT_TRUE(SetPrinterQueues(kQueues, 2)); }
    // Frees the blocks a dialog handed out: the caller owns them.
    static void release(afx::PrintDialog& d) {
        if (d.m_pd.hDevMode) GlobalFree(d.m_pd.hDevMode);
        if (d.m_pd.hDevNames) GlobalFree(d.m_pd.hDevNames);
        // Nulling both handles keeps a second `release` from freeing the same blocks twice.
        d.m_pd.hDevMode = d.m_pd.hDevNames = HGLOBAL{};
    }
};

TEST_F(AfxCommonDialogs, FileDialogTakesBarFilterAndAnswersPath) {
    commdlgtest::TempFolder temp;
    std::string doc = temp.file("scan one.dsq");
    // The filter holds label and pattern pairs split by bars and closed by a double bar. Its four
    // pieces make the two filters checked below.
    afx::FileDialog dialog(TRUE, "dsq", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "Dossane Files (*.dsq) |*.dsq|All Files (*.*) |*.*||");
    dialog.m_ofn.lpstrInitialDir = temp.path().c_str();
    FileDialogAnswer answer;
    // The answer gives a bare name; the dialog has to join it to the initial folder to produce the
    // full path in `doc`.
    answer.names = {"scan one.dsq"};
    ui.answerFileDialog(answer);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), doc);
    EXPECT_EQ(dialog.GetFileName(), "scan one.dsq");
    EXPECT_EQ(dialog.GetFileExt(), "dsq");
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    EXPECT_EQ(ui.fileDialogs()[0].filters.size(), 2u);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // no answer left
}

TEST_F(AfxCommonDialogs, PrintDialogDefaultsWithoutDialog) {
    afx::PrintDialog dialog(FALSE);
    ASSERT_TRUE(dialog.GetDefaults());
    // Defaults are fetched silently: the scripted interface must not have seen a dialog.
    EXPECT_TRUE(ui.printDialogs().empty());
    EXPECT_EQ(dialog.GetDeviceName(), "Laser");
    EXPECT_EQ(dialog.GetDriverName(), "laser");
    EXPECT_EQ(dialog.GetPortName(), "PDF:");
    // The flag that asks for defaults must not stay set, or a later run of the same object would
    // return defaults again instead of showing the dialog.
    EXPECT_FALSE(dialog.m_pd.Flags & PD_RETURNDEFAULT);
    release(dialog);
}

TEST_F(AfxCommonDialogs, PrintSetupDialogRunsAlone) {
    // TRUE selects the setup dialog, FALSE the print dialog of the other tests.
    afx::PrintDialog dialog(TRUE);
    PrintDialogAnswer answer;
    answer.orientation = DMORIENT_LANDSCAPE;
    ui.answerPrintDialog(answer);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(ui.printDialogs().size(), 1u);
    EXPECT_TRUE(ui.printDialogs()[0].setup);
    ASSERT_NE(dialog.GetDevMode(), nullptr);
    EXPECT_EQ(dialog.GetDevMode()->dmOrientation, DMORIENT_LANDSCAPE);
    release(dialog);
}

TEST_F(AfxCommonDialogs, ConfirmedPrintDialogAnswers) {
    afx::PrintDialog dialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE);
    dialog.m_pd.nMinPage = 1;
    // The page limits 1 to 9 enclose the answered range 2 to 4.
    dialog.m_pd.nMaxPage = 9;
    PrintDialogAnswer answer;
    answer.printer = "Colour";
    answer.range = PD_PAGENUMS;
    answer.fromPage = 2;
    answer.toPage = 4;
    answer.copies = 2;
    answer.collate = true;
    ui.answerPrintDialog(answer);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetDeviceName(), "Colour");
    // The three range queries exclude each other, so a page range must make the other two false.
    EXPECT_TRUE(dialog.PrintRange());
    EXPECT_FALSE(dialog.PrintSelection());
    EXPECT_FALSE(dialog.PrintAll());
    EXPECT_EQ(dialog.GetFromPage(), 2);
    EXPECT_EQ(dialog.GetToPage(), 4);
    EXPECT_EQ(dialog.GetCopies(), 2);
    EXPECT_TRUE(dialog.PrintCollate());
    DEVMODEA* mode = dialog.GetDevMode();
    ASSERT_NE(mode, nullptr);
    // The `DEVMODE` block has to be exactly its public part plus the driver's private bytes, since
    // code that copies it relies on those two sizes.
    EXPECT_EQ(GlobalSize(dialog.m_pd.hDevMode), SIZE_T(mode->dmSize) + mode->dmDriverExtra);
    release(dialog);
}

TEST_F(AfxCommonDialogs, ColourAndFontDialogs) {
    // A colour value holds blue, green and red from the high byte down: 0x00FFFF is yellow, and
    // the answer 0x808000 is teal.
    afx::ColorDialog colour(0x00FFFF);
    ColorDialogAnswer c;
    c.color = 0x808000;
    ui.answerColorDialog(c);
    ASSERT_EQ(colour.DoModal(), IDOK);
    EXPECT_EQ(ui.colorDialogs().at(0).initial, 0x00FFFFu);
    EXPECT_EQ(colour.GetColor(), 0x808000u);

    // Fixes the installed fonts, so that the name Arial resolves to Liberation Sans on whatever
    // machine the test runs.
    qvtest::PrivateFontConfig fonts;
    ASSERT_TRUE(fonts.ok());
    LOGFONTA initial{};
    initial.lfHeight = -16;
    std::strcpy(initial.lfFaceName, "Arial");
    afx::FontDialog font(&initial, CF_SCREENFONTS | CF_EFFECTS | CF_TTONLY);
    FontDialogAnswer f;
    f.face = "Liberation Mono";
    f.italic = true;
    // Sizes are in tenths of a point: 90 is 9 points, and `GetSize` answers in the same unit.
    f.pointTenths = 90;
    f.color = 0x0000FF;
    ui.answerFontDialog(f);
    ASSERT_EQ(font.DoModal(), IDOK);
    // The dialog opens with the face that Arial resolves to, not with the name in the `LOGFONT`.
    EXPECT_EQ(ui.fontDialogs().at(0).face, "Liberation Sans");
    EXPECT_EQ(font.GetFaceName(), "Liberation Mono");
    EXPECT_EQ(font.GetSize(), 90);
    EXPECT_TRUE(font.IsItalic());
    EXPECT_FALSE(font.IsBold());
    EXPECT_EQ(font.GetColor(), 0x0000FFu);
}

}  // namespace
