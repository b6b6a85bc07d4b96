// The dialogs' texts from a build of the library whose own table marks a
// text "Reserved" that the test satellite marks too: that caption is empty.
#include <forms/controls.h>

#include "langtext.h"
#include "langtext_test.h"

namespace {

using namespace qvimage;
using langtexttest::MakeForm;
using langtexttest::SatelliteEnvironment;
using langtexttest::TextOf;

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new SatelliteEnvironment);

TEST(ReservedTexts, LeaveAnEmptyCaption) {
    ASSERT_EQ(LoadLangString(1), "Reserved test build");  // the build beside the program
    auto form = MakeForm("frmScanSelect", {"cmdOK", "cmdCancel"});
    static_cast<win::forms::CommandButton*>(form->FindControl("cmdOK"))->SetCaption("before");
    LocalizeScanSelect(*form);
    EXPECT_EQ(TextOf(*form, "cmdOK"), "");
    EXPECT_EQ(TextOf(*form, "cmdCancel"), "Abbrechen");
    EXPECT_EQ(form->Caption(), "Select Scanner");
    Unload(*form);
}

}  // namespace
