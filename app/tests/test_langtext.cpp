// The dialogs' texts from the library's own English table: LoadLangString,
// every dialog's procedure on a form with the dialog's controls, and a form
// that lacks what its table names.
#include <forms/comctl.h>
#include <forms/controls.h>
#include <forms/error.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "langtext.h"
#include "langtext_test.h"

namespace {

using namespace win::forms;
using namespace qvimage;
using langtexttest::AddControl;
using langtexttest::MakeForm;
using langtexttest::TextOf;

// Checks the path of a dialog text from its number in the library's table to the caption of a
// control. LoadLangString is tested alone first, then each dialog's procedure runs on a form built
// from the same table of entries that afterwards supplies the expected texts. The fault tests
// build forms that differ from what a procedure needs and check where it stops. Each test that
// makes a form also unloads it, and the steps keep one order: create the controls, localize, read
// the captions, unload.
TEST(LoadLangString, GivesTheTextOfTheNumber) {
    struct Case {
        int32_t number;
        std::string text;
    };
    // The last four rows fix the rule for a number without a text, be it a gap, too large or
    // negative: the result is an empty string, not an error.
    const Case cases[] = {
        {0, "English"},
        {200, "&OK"},
        {65, "&About "},                            // its trailing blank kept
        {1010, " is not a supported image file."},  // its leading blank kept
        {413, ""},                                  // a gap in the ranges
        {2131, ""},
        {99999, ""},
        {-1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadLangString(c.number), c.text) << "text " << c.number;
}

TEST(LoadLangString, KeepsTheWholeOfTheLongTexts) {
    // The 269 characters include the closing line break, and match the length of the lblFaxInfo
    // text expected for frmGenPrefs below. A text cut short or trimmed at its end would fail here.
    const std::string faxInfo = LoadLangString(535);
    EXPECT_EQ(faxInfo.size(), 269u);
    EXPECT_EQ(faxInfo.back(), '\n');
    EXPECT_EQ(LoadLangString(2150).size(), 325u);
}

// LocalizeAbout needs a second argument, which the function pointer in Dialog has no room for.
// This wrapper supplies a fixed name, and that name returns in the form caption expected for
// frmAbout.
void localizeAbout(Form& form) {
    LocalizeAbout(form, "Quorvane Imaging");
}

// One dialog's test data. An entry is written in one of four ways: a plain control name, "name(1)"
// for an element of a control array, "name#1" for a tab of a tab strip, and an empty string for
// the form's own caption.
struct Dialog {
    const char* form;
    void (*localize)(Form&);
    std::vector<std::pair<std::string, std::string>> texts;  // entry, text
};

// Each row must list every control its procedure touches, because the test creates just these and
// a missing one raises an error. Gaps count too: opgZoomOpen has elements 0, 1, 2 and 4, so a
// procedure that reached for 3 would fail. An empty expected text, as for lblTessary, still proves
// that something was written, since a new control's caption is its name. Where no entry is empty,
// as for frmProgress, the form's caption goes unchecked.
const Dialog kDialogs[] = {
    {"frmScanSelect",
     LocalizeScanSelect,
     {
         {"cmdOK", "&OK"},
         {"cmdCancel", "&Cancel"},
         {"", "Select Scanner"},
     }},
    {"frmGammaScheme",
     LocalizeGammaScheme,
     {
         {"cmdOK", "&OK"},
         {"cmdCancel", "&Cancel"},
         {"lblName", "Name"},
         {"", "Save Gamma Curve"},
     }},
    {"frmAbout",
     localizeAbout,
     {
         {"cmdOK", "&OK"},
         {"", "About Quorvane Imaging"},
         {"lblTessary", ""},
     }},
    {"frmProgress",
     LocalizeProgress,
     {
         {"cmdCancel", "&Cancel"},
         {"cmdMorePages", "&More Pages"},
         {"cmdRescan", "&Rescan"},
         {"cmdSave", "&Close"},
         {"cmdDiscard", "&Discard"},
         {"tabScanner#1", "Scanner"},
     }},
    {"frmImageInfo",
     LocalizeImageInfo,
     {
         {"cmdOk", "&OK"},
         {"lblInfoTitle(0)", "Segmented page:"},
         {"lblInfoTitle(1)", "Width and height (dpi):"},
         {"lblInfoTitle(2)", "Resolution (dpi):"},
         {"lblInfoTitle(3)", "Type:"},
         {"lblInfoTitle(4)", "Memory required:"},
         {"lblApply", "Applies to:"},
         {"", "Image Information"},
         {"frameSegment", "Segment"},
     }},
    {"frmInsert",
     LocalizeInsert,
     {
         {"cmdCancel", "&Cancel"},
         {"cmdOK", "&OK"},
         {"optInsert(1)", "Before current page"},
         {"optInsert(2)", "After current page"},
         {"optRange(1)", "All"},
         {"optRange(2)", "Pages"},
         {"lblSourcefile", "Source file:"},
         {"lblPageRange",
          "Enter page numbers and/or page ranges separated by commas.  For example: 1,3,5-7,10."},
         {"", "Insert Page"},
         {"fraLocation", "Location"},
         {"fraRange", "Range"},
     }},
    {"frmModifyImage",
     LocalizeModifyImage,
     {
         {"cmdOK", "&OK"},
         {"cmdCancel", "&Cancel"},
         {"cmdSaveAs", "Save &As..."},
         {"cmdDelete", "&Delete"},
         {"lblOut", "Output image"},
         {"lblIn", "Input image"},
         {"lblApply", "Apply changes to:"},
         {"lblLighter", "Lighter"},
         {"lblDarker", "Darker"},
         {"lblLower", "Lower"},
         {"lblHigher", "Higher"},
         {"frameBright", "Brightness"},
         {"frameContrast", "Contrast"},
         {"frameSegment", "Segment"},
         {"frameScheme", "Scheme"},
     }},
    {"frmImgScan",
     LocalizeImgScan,
     {
         {"cmdCancel", "&Cancel"},
         {"cmdScan", "&Scan"},
         {"cmdAdvanced", "&Advanced..."},
         {"cmdSelectScanner", "Select &New Scanner..."},
         {"optAppend", "Append page(s)"},
         {"optInsert", "Insert before current page"},
         {"optOverwrite", "Overwrite from current page"},
         {"optPageType(0)", "Color Photo"},
         {"optPageType(1)", "Black and White Photo"},
         {"optPageType(2)", "Text and Pictures"},
         {"optPageType(3)", "Text Only"},
         {"chkADF", "Automatic document feeder"},
         {"chkShowSetup", "Show setup before scan"},
         {"chkAuto", "Auto"},
         {"lblDocType", "File name"},
         {"lblCurrentPage", "Current page"},
         {"lblPageSize", "Page size"},
         {"lblBrightness", "Brightness"},
         {"lblDarker", "Darker"},
         {"lblLighter", "Lighter"},
         {"", "Scan Page"},
         {"framePageOptions", "Page options"},
         {"framePageType", "Page Type"},
         {"frameScannerOptions", "Scanner options"},
     }},
    {"frmZWFOptions",
     LocalizeZWFOptions,
     {
         {"cmdOK", "&OK"},
         {"cmdCancel", "&Cancel"},
         {"cmdDefault", "&Default"},
         {"chkPage(0)", "Auto Orientation"},
         {"chkPage(1)", "Auto Staighten"},
         {"chkPage(2)", "Auto Crop"},
         {"chkText(0)", "Remove Dots"},
         {"chkText(1)", "Remove Lines"},
         {"chkText(2)", "Remove Shading"},
         {"chkPicture(0)", "Auto Image Enhancement"},
         {"chkPicture(1)", "Automatically Correct Moire"},
         {"optBlackWhite", "Black and white"},
         {"optGray4", "Gray-scale (4-bit)"},
         {"optGray8", "Gray-scale (8-bit)"},
         {"optColor4", "Color (4-bit)"},
         {"optColor8", "Color (8-bit)"},
         {"optColor24", "Color (24-bit)"},
         {"lblTextRes", "Resolution"},
         {"lblPictureRes", "Resolution"},
         {"lblApply", "Applies to:"},
         {"FramePage", "Page"},
         {"FrameText", "Text"},
         {"FramePicture", "Pictures"},
         {"frameJPEGQuality", "JPEG Quality"},
         {"frameConvert", "Convert Image To"},
         {"frameSegment", "Segment"},
     }},
    {"frmGenPrefs",
     LocalizeGenPrefs,
     {
         {"cmdOK", "&OK"},
         {"cmdCancel", "&Cancel"},
         {"cmdUIThumbSize", "Set &Thumbnail Size..."},
         {"cmdDefaults", "&Restore Settings"},
         {"cmdFont", "&Font..."},
         {"cmdRubberStamp", "&Properties..."},
         {"cmdSelectScan", "Select Scanner..."},
         {"opgZoomOpen(0)", "Fit to window"},
         {"opgZoomOpen(1)", "Fit to width"},
         {"opgZoomOpen(2)", "Fit to height"},
         {"opgZoomOpen(4)", "Custom"},
         {"opgThumbs(1)", "Image only"},
         {"opgThumbs(2)", "Thumbnails only"},
         {"opgThumbs(3)", "Show both"},
         {"opgLocation(4)", "In columns"},
         {"opgLocation(5)", "In rows"},
         {"optAnnTool(1)", "Attach-a-note"},
         {"optAnnTool(2)", "Filled rectangle"},
         {"optAnnTool(3)", "Freehand line"},
         {"optAnnTool(4)", "Highlighter"},
         {"optAnnTool(5)", "Hollow rectangle"},
         {"optAnnTool(6)", "Rubber stamp"},
         {"optAnnTool(7)", "Straight line"},
         {"optAnnTool(8)", "Text"},
         {"optAnnTool(9)", "Text from file"},
         {"optAuto(1)", "Enhanced"},
         {"optAuto(2)", "Standard"},
         {"chkToolbar", "Show toolbar"},
         {"chkStatusBar", "Show status bar"},
         {"chkMultiTabs", "Multi-line tabs"},
         {"chkLineStyle", "Transparent"},
         {"chkAssociate", "Always associate these file types"},
         {"Label1", "Width (Pixels)"},
         {"lblFaxTitle", "Fax Printer"},
         {"lblFaxInfo",
          "If your computer has a fax modem and electronic fax software, or is configured to fax "
          "through the network, you can send an image directly to the fax system from the Image "
          "window.  To do this, select the Fax printer driver you want to use from the drop-down "
          "list above.\n"},
         {"", "Options"},
         {"tbsOptions#1", "General"},
         {"tbsOptions#2", "Annotations"},
         {"tbsOptions#3", "File Types"},
         {"tbsOptions#4", "Scanner"},
         {"tbsOptions#5", "Fax"},
         {"Frame5", "Annotation tool"},
         {"Frame6", "Properties"},
         {"Frame1", "Zoom on open"},
         {"Frame2", "Zoom levels"},
         {"Frame4", "Display on open"},
         {"Frame3", "Display thumbnails"},
         {"fraScanMode", "Scan mode"},
         {"fraScanner", "Default scanner"},
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Dialog's namespace.
// Without it, a parameter would be printed as raw bytes in the test output.
void PrintTo(const Dialog& dialog, std::ostream* out) {
    *out << dialog.form;
}

// Carries one Dialog as the parameter and needs no set-up of its own, because the test body makes
// and unloads its form.
class DialogTexts : public ::testing::TestWithParam<Dialog> {};

TEST_P(DialogTexts, AreSetOnTheNamedControls) {
    const Dialog& d = GetParam();
    auto form = MakeForm(d.form, {});
    // All controls must exist before the procedure runs. They start with their names as captions,
    // so a text that was never set shows up as a mismatch below.
    for (const auto& [entry, text] : d.texts) AddControl(*form, entry);
    // An error thrown here leaves the test body, and GoogleTest reports it as a failure of this
    // dialog.
    d.localize(*form);
    for (const auto& [entry, text] : d.texts) EXPECT_EQ(TextOf(*form, entry), text) << entry;
    Unload(*form);
}

// Uses the form's name as the last part of the test name, as in
// Dialogs/DialogTexts.AreSetOnTheNamedControls/frmInsert. The names must therefore be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTexts, ::testing::ValuesIn(kDialogs),
                         [](const auto& info) { return std::string(info.param.form); });

// A form that lacks a control of its table, an element of an array, a tab,
// or has the control in another kind: the procedure stops there with the
// run time's error, the texts before it set and the later ones (a new
// control's caption is its name) not.
TEST(DialogTextFaults, StopTheProcedureWhereTheFormDiffers) {
    // The entries are the controls to create; extra, if not null, adds a control of a kind that
    // differs from what the procedure expects. A null notSet means that no later control is
    // checked. The initializer list does not own its strings: they live as long as the cases
    // array, so a Case must not be copied out to outlive it.
    struct Case {
        const char* what;
        void (*localize)(Form&);
        std::initializer_list<std::string> entries;
        void (*extra)(Form&);
        long error;
        const char* lastSet;
        const char* lastText;
        const char* notSet;
    };
    // Each row has to provide every control that comes before the intended fault, or the procedure
    // would stop too early with another result. In the first, lblPageRange is left out:
    // lblSourcefile is set, the lookup of lblPageRange raises 730, and fraLocation, present but
    // not reached, keeps its name as caption. In the second, lblInfoTitle has elements 0 to 3 and
    // the fault comes at 4.
    const Case cases[] = {
        {"a missing control",
         LocalizeInsert,
         {"cmdCancel", "cmdOK", "optInsert(1)", "optInsert(2)", "optRange(1)", "optRange(2)",
          "lblSourcefile", "fraLocation", "fraRange"},
         nullptr,
         730,
         "lblSourcefile",
         "Source file:",
         "fraLocation"},
        {"a missing element",
         LocalizeImageInfo,
         {"cmdOk", "lblInfoTitle(0)", "lblInfoTitle(1)", "lblInfoTitle(2)", "lblInfoTitle(3)",
          "lblApply", "frameSegment"},
         nullptr,
         vbErrNoSuchElement,
         "lblInfoTitle(3)",
         "Type:",
         "lblApply"},
        {"a single control for an array",
         LocalizeImgScan,
         {"cmdCancel", "cmdScan", "cmdAdvanced", "cmdSelectScanner", "optAppend", "optInsert",
          "optOverwrite", "chkADF"},
         [](Form& f) { f.Add<OptionButton>("optPageType"); },
         vbErrNotAnArray,
         "optOverwrite",
         "Overwrite from current page",
         "chkADF"},
        {"a label for a tab strip",
         LocalizeProgress,
         {"cmdCancel", "cmdMorePages", "cmdRescan", "cmdSave", "cmdDiscard"},
         [](Form& f) { f.Add<Label>("tabScanner"); },
         438,
         "cmdDiscard",
         "&Discard",
         nullptr},
        {"a tab strip without tabs",
         LocalizeProgress,
         {"cmdCancel", "cmdMorePages", "cmdRescan", "cmdSave", "cmdDiscard"},
         [](Form& f) { f.Add<TabStrip>("tabScanner"); },
         ccErrIndexOutOfBounds,
         "cmdDiscard",
         "&Discard",
         nullptr},
    };
    for (const Case& c : cases) {
        // Adds the case's description to any failure in this round of the loop, since the checks
        // below do not name it themselves.
        SCOPED_TRACE(c.what);
        auto form = MakeForm("frmTest", c.entries);
        // Runs after the listed entries are in place and before the procedure, so that the wrong
        // kind of control is there to be found.
        if (c.extra) c.extra(*form);
        // Zero stands for no error. A procedure that runs to its end leaves it so and fails the
        // comparison below, as no case expects 0.
        long error = 0;
        try {
            c.localize(*form);
        } catch (const Error& e) {
            error = e.Number;
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(TextOf(*form, c.lastSet), c.lastText);
        if (c.notSet) {
            EXPECT_EQ(TextOf(*form, c.notSet), c.notSet);  // a new control's caption
        }
        // A form's caption also starts as its name. In the tables of frmInsert, frmImageInfo and
        // frmImgScan the title comes after the fault, so it must still be unset here.
        EXPECT_EQ(form->Caption(), "frmTest");
        Unload(*form);
    }
}

TEST(DialogTextFaults, NameTheMissingControl) {
    // With cmdOK alone on the form, the first text succeeds and the second lookup, for cmdCancel,
    // fails.
    auto form = MakeForm("frmScanSelect", {"cmdOK"});
    try {
        LocalizeScanSelect(*form);
        // Reached only if nothing was thrown; without this line such a run would skip the checks
        // in the handler unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, 730);
        EXPECT_EQ(e.Description, "Control 'cmdCancel' not found");
        // The run time's global Err must hold the same number as the thrown object, for code that
        // reads it instead of catching.
        EXPECT_EQ(Err.Number, 730);
    }
    // Nothing is rolled back: a text set before the error stays on its control.
    EXPECT_EQ(TextOf(*form, "cmdOK"), "&OK");
    Unload(*form);
}

// A plain test beside the parameterised ones. Those run under the prefix Dialogs/, which keeps the
// two suites apart although they share a name.
TEST(DialogTexts, FitALabelThatSizesItself) {
    auto form = MakeForm("frmGammaScheme", {"cmdOK", "cmdCancel"});
    Label& name = form->Add<Label>("lblName");
    // Has to be switched on before the width is read, so that the starting width already follows
    // the caption.
    name.SetAutoSize(true);
    const float before = name.Width();  // fitted to "lblName"
    LocalizeGammaScheme(*form);
    EXPECT_EQ(name.Caption(), "Name");
    // The four letters of "Name" need less room than the seven of "lblName", so the label must
    // have shrunk when its caption was set. The test compares the two widths and fixes no number,
    // which would depend on the font.
    EXPECT_LT(name.Width(), before);
    Unload(*form);
}

}  // namespace
