// The dialogs' texts with the test satellite chosen for the program: its
// texts first, the English table behind them; the About window of a build
// that names a web address.
#include <forms/controls.h>

#include "langtext.h"
#include "langtext_test.h"

namespace {

using namespace win::forms;
using namespace qvimage;
using langtexttest::MakeForm;
using langtexttest::SatelliteEnvironment;
using langtexttest::TextOf;

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SatelliteEnvironment);

TEST(SatelliteTexts, ComeFromTheChosenSatellite) {
    EXPECT_EQ(SatelliteEnvironment::chosen, SatelliteEnvironment::program + "/QV_TEST.DLL");
    EXPECT_EQ(LoadLangString(0), "Test");
    EXPECT_EQ(LoadLangString(201), "Abbrechen");
    EXPECT_EQ(LoadLangString(200), "&OK");  // "Reserved" in the satellite
    EXPECT_EQ(LoadLangString(413), "");
}

TEST(SatelliteTexts, FillTheScannerSelection) {
    auto form = MakeForm("frmScanSelect", {"cmdOK", "cmdCancel"});
    LocalizeScanSelect(*form);
    EXPECT_EQ(TextOf(*form, "cmdOK"), "&OK");
    EXPECT_EQ(TextOf(*form, "cmdCancel"), "Abbrechen");
    EXPECT_EQ(form->Caption(), "Select Scanner");
    Unload(*form);
}

TEST(SatelliteTexts, GiveTheAboutWindowTheWebsiteLine) {
    auto form = MakeForm("frmAbout", {"cmdOK", "lblTessary"});
    LocalizeAbout(*form, "Quorvane Imaging");
    EXPECT_EQ(form->Caption(), "About Quorvane Imaging");
    // Neither table holds text 2131.
    EXPECT_EQ(TextOf(*form, "lblTessary"),
              "Visit our website at:\r\nhttps://quorvane.example/imaging");
    Unload(*form);
}

}  // namespace
