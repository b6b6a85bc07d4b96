// The common-dialog control: its Filter text, the FileName of one or several
// chosen files, MaxFileSize, CancelError, the flags of the open, save,
// colour and font dialogs, answered by the scripted user.
#include <forms/commondialog.h>
#include <forms/form.h>
#include <gtest/gtest.h>
#include <qvtest/private_font_config.h>
#include <qvtest/scripted_ui.h>
#include <win/commdlg.h>
#include <win/msgbox.h>
#include <win/printqueue.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace win;
using namespace win::forms;

namespace {

// The open filter of the main window, with the trailing "|".
const std::string kOpenFilter =
    "All image files|*.tif;*.tiff;*.awd;*.bmp;*.jpg;*.jpe;*.jpeg;*.pcx;*.dcx;*.dsq;*.zwf;*.gif|"
    "Korvanta document (*.zwf)|*.zwf|Tiff document (*.tif)|*.tif;*.tiff|"
    "Fax document (*.awd)|*.awd|Windows Bitmap (*.bmp)|*.bmp|"
    "JPEG image (*.jpg)|*.jpg;*.jpe;*.jpeg|DCX image (*.dcx)|*.dcx|PCX image (*.pcx)|*.pcx|"
    "GIF image (*.gif)|*.gif|Dossane document (*.dsq)|*.dsq|";
// The save filter, ending without "|".
const std::string kSaveFilter =
    "Korvanta document (*.zwf)|*.zwf|Tiff document (*.tif)|*.tif|Windows Bitmap (*.bmp)|*.bmp|"
    "JPEG image (*.jpg)|*.jpg|PCX image (*.pcx)|*.pcx|DCX image (*.dcx)|*.dcx";

// Checks the common-dialog control from its text helpers up to complete dialogs. The first tests
// call the filter, selection and error-number functions directly. The later ones use a fixture
// that makes a temporary folder with four files and loads a form holding the control; they queue
// an answer with the scripted user, call a Show method, and then compare both the recorded request
// and the properties written back. An answer must be queued before its Show call, because the
// dialog is answered while that call runs.
TEST(DialogFilter, PairsInOrderWithOrWithoutTrailingBar) {
    struct Case {
        std::string filter;
        std::vector<std::string> descriptions;
        // The patterns of the second pair, compared only when a filter yields at least two pairs.
        std::string secondPatterns;
    };
    // The cases cover a filter with and without the closing bar, which must give the same pairs, a
    // description without patterns, which is dropped, and an empty filter, which gives no pairs.
    const Case cases[] = {
        {kOpenFilter,
         {"All image files", "Korvanta document (*.zwf)", "Tiff document (*.tif)",
          "Fax document (*.awd)", "Windows Bitmap (*.bmp)", "JPEG image (*.jpg)",
          "DCX image (*.dcx)", "PCX image (*.pcx)", "GIF image (*.gif)",
          "Dossane document (*.dsq)"},
         "*.zwf"},
        {kSaveFilter,
         {"Korvanta document (*.zwf)", "Tiff document (*.tif)", "Windows Bitmap (*.bmp)",
          "JPEG image (*.jpg)", "PCX image (*.pcx)", "DCX image (*.dcx)"},
         "*.tif"},
        {kSaveFilter + "|",
         {"Korvanta document (*.zwf)", "Tiff document (*.tif)", "Windows Bitmap (*.bmp)",
          "JPEG image (*.jpg)", "PCX image (*.pcx)", "DCX image (*.dcx)"},
         "*.tif"},
        {"Text|*.txt|Orphan", {"Text"}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const auto filters = ParseDialogFilter(c.filter);
        // A fatal check, since the loop below indexes both lists by the same position.
        ASSERT_EQ(filters.size(), c.descriptions.size());
        for (size_t i = 0; i < filters.size(); ++i) {
            EXPECT_EQ(filters[i].description, c.descriptions[i]);
        }
        if (filters.size() > 1) {
            EXPECT_EQ(filters[1].patterns, c.secondPatterns);
        }
    }
    EXPECT_EQ(ParseDialogFilter(kOpenFilter)[0].patterns,
              "*.tif;*.tiff;*.awd;*.bmp;*.jpg;*.jpe;*.jpeg;*.pcx;*.dcx;*.dsq;*.zwf;*.gif");
    // The expected block is 2 + 4 + 2 + 8 bytes for the four strings with their NULs, plus one
    // closing NUL, 17 in all. The length is passed explicitly because a plain literal would end at
    // the first NUL.
    EXPECT_EQ(DialogFilterBlock("A|*.a|B|*.b;*.c|"), std::string("A\0*.a\0B\0*.b;*.c\0\0", 17));
}

TEST(DialogFilter, SelectionAndErrorNumbers) {
    const char one[] = "/data/scans/a.tif\0\0";
    EXPECT_EQ(SelectionFromBuffer(one, sizeof one), "/data/scans/a.tif");
    // A double NUL ends the selection, so "junk" is ignored. The result keeps the single NULs
    // between folder and names: 11 + 1 + 5 + 1 + 5 is 23 characters.
    const char two[] = "/data/scans\0a.tif\0b.tif\0\0junk";
    EXPECT_EQ(SelectionFromBuffer(two, sizeof two), std::string("/data/scans\0a.tif\0b.tif", 23));
    // A buffer without its final NULs ends at its size.
    const char cut[5] = {'a', '\0', 'b', 'c', 'd'};
    // Five bytes give four characters: the last byte counts as the terminator's place, so the "d"
    // is lost.
    EXPECT_EQ(SelectionFromBuffer(cut, sizeof cut), std::string("a\0bcd", 4));
    EXPECT_EQ(DialogErrorNumber(FNERR_BUFFERTOOSMALL), cdlBufferTooSmall);
    EXPECT_EQ(DialogErrorNumber(CFERR_NOFONTS), cdlNoFonts);
}

// A form with just the dialog control on it. The dialog pointer stays null until Design has run,
// so the fixture reads it after Load.
class DialogForm : public Form {
  public:
    DialogForm() : Form("frmDialogTest") {}
    CommonDialog* dialog = nullptr;

  protected:
    void Design() override { dialog = &Add<CommonDialog>("CommonDialog1"); }
};

class CommonDialogControl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The canonical path has symbolic links resolved, so that it can be compared as text with
        // the folder the dialog reports.
        folder = QDir(dir.path()).canonicalPath().toStdString();
        // "b.TIF" tests matching without regard to case, and "d.txt" is a file that the image
        // filter must leave out.
        for (const char* name : {"a.tif", "b.TIF", "c.bmp", "d.txt"}) {
            QFile f(QString::fromStdString(folder + "/" + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        Load(form);
        dlg = form.dialog;
        dlg->InitDir = folder;
    }
    void TearDown() override { Unload(form); }
    // Runs a Show method; the error number it raised, 0 for none.
    template <class F>
    long errorOf(F&& show) {
        try {
            show();
        } catch (const Error& e) {
            return e.Number;
        }
        return 0;
    }
    // Builds an answer that picks these names. They are given without a folder; the tests expect
    // the control to add it.
    FileDialogAnswer choose(std::vector<std::string> names) {
        FileDialogAnswer a;
        a.names = std::move(names);
        return a;
    }

    // Members are destroyed in reverse order, so the form goes before the scripted user and the
    // folder.
    QTemporaryDir dir;
    std::string folder;
    qvtest::ScriptedUi ui;
    DialogForm form;
    CommonDialog* dlg = nullptr;
};

TEST_F(CommonDialogControl, OpenListsTenFiltersAndAnswersMultipleSelection) {
    dlg->Filter = kOpenFilter;
    dlg->FilterIndex = 0;
    dlg->FileName = "";
    dlg->MaxFileSize = 1024;
    // The same flags are used by the buffer and cancel tests; here they come with an answer of two
    // files.
    dlg->Flags = 0x80204;
    dlg->CancelError = true;
    dlg->DialogTitle = "Open File";
    ui.answerFileDialog(choose({"a.tif", "b.TIF"}));
    dlg->ShowOpen();
    ASSERT_EQ(ui.fileDialogs().size(), 1u);
    const FileDialogRequest& r = ui.fileDialogs()[0];
    ASSERT_EQ(r.filters.size(), 10u);
    // The filter's closing bar must not add an eleventh entry, so index 9 is the last.
    EXPECT_EQ(r.filters[9].first, "Dossane document (*.dsq)");
    EXPECT_EQ(r.filterIndex, 0);
    EXPECT_EQ(r.title, "Open File");
    // The request's folder comes from InitDir, which SetUp filled in.
    EXPECT_EQ(r.folder, folder);
    EXPECT_EQ(r.flags & 0x80204u, 0x80204u);
    // The patterns match without regard to letter case.
    EXPECT_EQ(r.listed, (std::vector<std::string>{"a.tif", "b.TIF", "c.bmp"}));
    // Several files come back as the folder and then the bare names, separated by NULs. The NUL is
    // added as a character, because appending the literal "\0" would add nothing.
    EXPECT_EQ(dlg->FileName, folder + std::string(1, '\0') + "a.tif" + '\0' + "b.TIF");

    ui.answerFileDialog(choose({"c.bmp"}));
    dlg->ShowOpen();
    // A single file comes back as one full path instead, and FileTitle holds the name alone.
    EXPECT_EQ(dlg->FileName, folder + "/c.bmp");
    EXPECT_EQ(dlg->FileTitle, "c.bmp");
}

TEST_F(CommonDialogControl, SelectionLongerThanMaxFileSizeRaisesBufferError) {
    std::vector<std::string> names;
    // Each name has 27 or 28 characters. With a separator after each, the 60 names need 10 * 28 +
    // 50 * 29 = 1730 characters, well over the 1024 allowed below even before the folder is
    // counted.
    for (int i = 0; i < 60; ++i) {
        const std::string name = "page-with-a-long-name-" + std::to_string(i) + ".tif";
        QFile f(QString::fromStdString(folder + "/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        names.push_back(name);
    }
    dlg->Filter = kOpenFilter;
    dlg->Flags = 0x80204;
    dlg->MaxFileSize = 1024;
    // A marker that shows whether the failed call touched FileName.
    dlg->FileName = "before";
    ui.answerFileDialog(choose(names));
    EXPECT_EQ(errorOf([&] { dlg->ShowOpen(); }), cdlBufferTooSmall);
    // The number must also be left in Err, not just in the exception thrown.
    EXPECT_EQ(Err.Number, cdlBufferTooSmall);
    EXPECT_EQ(dlg->FileName, "before");
}

TEST_F(CommonDialogControl, CancelWithCancelErrorRaises32755AndChangesNothing) {
    dlg->Filter = kOpenFilter;
    dlg->FilterIndex = 3;
    dlg->FileName = "keep.tif";
    dlg->Flags = 0x80204;
    // CancelError decides only whether cancelling raises an error. The properties must keep their
    // values in both rounds.
    for (bool cancelError : {true, false}) {
        dlg->CancelError = cancelError;
        FileDialogAnswer cancel;
        cancel.cancel = true;
        ui.answerFileDialog(cancel);
        EXPECT_EQ(errorOf([&] { dlg->ShowOpen(); }), cancelError ? cdlCancel : 0);
        EXPECT_EQ(dlg->FileName, "keep.tif");
        EXPECT_EQ(dlg->FilterIndex, 3);
        EXPECT_EQ(dlg->Flags, 0x80204);
    }
}

TEST_F(CommonDialogControl, OverwritePromptAppliesToSavingOnly) {
    dlg->Filter = kSaveFilter;
    dlg->FilterIndex = 1;
    dlg->Flags = 0x80006;
    dlg->CancelError = true;
    // Save over an existing file: asked, Yes.
    ui.pressButton(IDYES);
    ui.answerFileDialog(choose({"a.tif"}));
    dlg->ShowSave();
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(dlg->FileName, folder + "/a.tif");
    // Open with the same flags: a name that does not exist yet is taken,
    // nothing is asked.
    ui.answerFileDialog(choose({"new-scan.tif"}));
    dlg->ShowOpen();
    // The recorded boxes add up over the test, so a count still at 1 means that opening asked
    // nothing.
    EXPECT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(dlg->FileName, folder + "/new-scan.tif");
    // Index 1 is the open dialog, the second one recorded; it was offered the six pairs of the
    // save filter.
    EXPECT_EQ(ui.fileDialogs()[1].filters.size(), 6u);
}

TEST_F(CommonDialogControl, ColorStartsOnColorWithFlagOne) {
    dlg->Flags = 1;
    // The initial colour and the answer differ, so the checks can tell what went into the dialog
    // from what came out.
    dlg->Color = 0x00FF00;
    ColorDialogAnswer answer;
    answer.color = 0x123456;
    ui.answerColorDialog(answer);
    dlg->ShowColor();
    ASSERT_EQ(ui.colorDialogs().size(), 1u);
    EXPECT_EQ(ui.colorDialogs()[0].initial, 0x00FF00u);
    EXPECT_TRUE(ui.colorDialogs()[0].flags & CC_RGBINIT);
    EXPECT_EQ(dlg->Color, 0x123456);
}

TEST_F(CommonDialogControl, FontFlags259OfferBothFontsWithEffects) {
    // Supplies the two font families by name, so that the test does not depend on the fonts
    // installed on the machine.
    qvtest::PrivateFontConfig fonts{qvtest::PrivateFontConfig::Liberation |
                                    qvtest::PrivateFontConfig::DejaVu};
    ASSERT_TRUE(fonts.ok());
    // 259 is 0x103, which contains both bits of CF_BOTH.
    dlg->Flags = 259;
    dlg->FontName = "Liberation Sans";
    dlg->FontSize = 10;
    dlg->FontBold = true;
    dlg->Color = 0x0000FF;
    FontDialogAnswer answer;
    answer.face = "DejaVu Sans";
    // Sizes travel in tenths of a point: the FontSize of 10 goes in as 100, and this 120 comes
    // back as 12.
    answer.pointTenths = 120;
    answer.italic = true;
    answer.underline = true;
    answer.strikeOut = true;
    answer.color = 0xFF0000;
    ui.answerFontDialog(answer);
    dlg->ShowFont();
    ASSERT_EQ(ui.fontDialogs().size(), 1u);
    const FontDialogRequest& r = ui.fontDialogs()[0];
    EXPECT_EQ(r.flags & CF_BOTH, CF_BOTH);
    EXPECT_TRUE(r.effects);
    EXPECT_EQ(r.face, "Liberation Sans");
    EXPECT_TRUE(r.bold);
    EXPECT_EQ(r.pointTenths, 100);
    EXPECT_EQ(r.color, 0x0000FFu);
    EXPECT_EQ(dlg->FontName, "DejaVu Sans");
    EXPECT_FLOAT_EQ(dlg->FontSize, 12.0f);
    // Bold was on before the call and the answer leaves it unset, so the result must replace the
    // old style rather than add to it.
    EXPECT_FALSE(dlg->FontBold);
    EXPECT_TRUE(dlg->FontItalic);
    EXPECT_TRUE(dlg->FontUnderline);
    EXPECT_TRUE(dlg->FontStrikethru);
    EXPECT_EQ(dlg->Color, 0xFF0000);
    // Without screen or printer fonts no font fits.
    dlg->Flags = 0x100;
    EXPECT_EQ(errorOf([&] { dlg->ShowFont(); }), cdlNoFonts);
}

TEST_F(CommonDialogControl, PrinterAnswersCopiesAndPageRangeAndKeepsThePrinter) {
    // Two queues are needed so that the answer can pick one other than "Laser" and the second
    // dialog can show that the choice was kept.
    const PrinterQueue queues[] = {
        {"Laser", "Test Laser", "laser.ppd", nullptr, FALSE, 300, 300, 2159, 2794, TRUE},
        {"Colour", "Test Inkjet", "inkjet.ppd", nullptr, TRUE, 300, 300, 2100, 2970, FALSE}};
    ASSERT_TRUE(SetPrinterQueues(queues, 2));
    dlg->Flags = PD_PAGENUMS | PD_NOSELECTION;
    dlg->Min = 1;
    dlg->Max = 9;
    // The range starts as the full 1 to 9, so the 2 and 3 read back below can only come from the
    // answer.
    dlg->FromPage = 1;
    dlg->ToPage = 9;
    PrintDialogAnswer answer;
    answer.printer = "Colour";
    answer.range = PD_PAGENUMS;
    answer.fromPage = 2;
    answer.toPage = 3;
    answer.copies = 2;
    ui.answerPrintDialog(answer);
    dlg->ShowPrinter();
    EXPECT_EQ(dlg->FromPage, 2);
    EXPECT_EQ(dlg->ToPage, 3);
    EXPECT_EQ(dlg->Copies, 2);
    EXPECT_TRUE(dlg->Flags & PD_PAGENUMS);
    // The next time the printer chosen is selected first; Cancel raises.
    dlg->CancelError = true;
    PrintDialogAnswer cancel;
    cancel.kind = PrintDialogAnswer::Cancel;
    ui.answerPrintDialog(cancel);
    EXPECT_EQ(errorOf([&] { dlg->ShowPrinter(); }), cdlCancel);
    ASSERT_EQ(ui.printDialogs().size(), 2u);
    // The choice of printer outlives the first call, while the cancelled second call leaves Copies
    // at 2.
    EXPECT_EQ(ui.printDialogs()[1].printer, "Colour");
    EXPECT_EQ(dlg->Copies, 2);
    // Takes the test's queues away again, so that they are not left for later tests.
    SetPrinterQueues(nullptr, 0);
}

}  // namespace
