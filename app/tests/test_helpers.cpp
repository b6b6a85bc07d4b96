// The small helpers: NUL-terminated texts, the error box, centring forms
// and temporary names from the administration control (a double here).
#include <forms/runtime.h>
#include <win/files.h>
#include <win/msgbox.h>

#include <filesystem>
#include <string>

#include "frmImaging.h"
#include "helpers.h"
#include "qvimage_test.h"

namespace {

using namespace qvimage;
using qvimagetest::ControlCall;
using win::forms::Variant;

// Runs the helper functions against the fixture's doubles and reads back what they left there: the
// recorded message boxes in ui_, the position of frmImaging, and the control calls in calls_. For
// temporary names a test must first install a handler with answer, since the name itself comes
// from the control's reply.
class HelpersTest : public qvimagetest::QvimageTest {};

TEST_F(HelpersTest, TrimAtNulCutsAtTheFirstNul) {
    EXPECT_EQ(TrimAtNul("plain"), "plain");
    // The explicit length keeps the bytes after the NUL; built from the bare literal, the string
    // would already be empty.
    EXPECT_EQ(TrimAtNul(std::string("\0rest", 5)), "");
    EXPECT_EQ(TrimAtNul(std::string("ab\0cd\0", 6)), "ab");
    EXPECT_EQ(TrimAtNul(""), "");
}

TEST_F(HelpersTest, TheErrorBoxShowsNumberTextAndTitle) {
    // The third argument selects the caption: 921 gives "File Transfer", 917 "Initialize". An
    // empty text still leaves the dash and its trailing blank.
    ShowErrorBox(53, "", 921);
    ShowErrorBox(-5, "Disk full", 917);
    ASSERT_EQ(ui_.boxes().size(), 2u);
    EXPECT_EQ(ui_.boxes()[0].request.text, "(53) - ");
    EXPECT_EQ(ui_.boxes()[0].request.caption, "File Transfer");
    EXPECT_EQ(ui_.boxes()[0].request.style, 16u);
    EXPECT_EQ(ui_.boxes()[1].request.text, "(-5) - Disk full");
    EXPECT_EQ(ui_.boxes()[1].request.caption, "Initialize");
}

TEST_F(HelpersTest, FormsAreCentredWithoutRounding) {
    // Odd sizes make the halves visible: (12000 - 4801) / 2 is 3599.5, which whole-number division
    // would cut to 3599.
    frmImaging.Move(0, 0, 4801, 3601);
    CenterForm(frmImaging);
    EXPECT_EQ(frmImaging.Left(), 3599.5f);
    EXPECT_EQ(frmImaging.Top(), 4199.5f);
    CenterFormHigh(frmImaging);
    EXPECT_EQ(frmImaging.Left(), 3599.5f);
    EXPECT_EQ(frmImaging.Top(), 4199.5f - 2000);
    // Centring gives a top of 0 here, and the 2000 is still taken off, with no stop at the
    // screen's edge.
    frmImaging.Move(0, 0, 6000, win::forms::Screen.Height());
    CenterFormHigh(frmImaging);
    EXPECT_EQ(frmImaging.Top(), -2000) << "a form as high as the screen stands above it";
}

TEST_F(HelpersTest, TemporaryNamesComeFromTheAdministrationControl) {
    char buffer[512] = "";
    const win::DWORD n = win::GetTempPathA(sizeof buffer, buffer);
    ASSERT_GT(n, 0u);
    const std::string folder(buffer, n);
    int counter = 0;
    // Stands in for the control: call 101 yields "~1AB.TIF", then "~2AB.TIF", and other calls an
    // empty Variant. The counter is captured by reference, so it has to outlive the calls.
    answer([&](const ControlCall& c) {
        if (c.control != "ImgAdmin(-1)" || c.id != 101) return Variant();
        return Variant("~" + std::to_string(++counter) + "AB." + c.args.at(2));
    });
    const std::string a = MakeTempFileName("TIF");
    const std::string b = MakeTempFileName("TIF");
    // One call for each name, with no second try.
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].args, (std::vector<std::string>{folder, "~", "TIF"}));
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        ASSERT_EQ(name.substr(0, folder.size()), folder);
        const std::string file = name.substr(folder.size());
        EXPECT_EQ(file.front(), '~');
        EXPECT_EQ(file.substr(file.size() - 4), ".TIF");
        // Only a name is handed out; the file is not created.
        EXPECT_FALSE(std::filesystem::exists(name));
    }
    // The mask drops bits beyond the nine access bits; of those, the owner's three must be set and
    // the rest clear.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

}  // namespace
