// The About window's release text from the program file's date and the
// build's version, its size from its picture, and the splash window's
// place and size.
#include <forms/form.h>
#include <forms/loop.h>
#include <forms/runtime.h>
#include <forms/twips.h>
#include <utime.h>
#include <win/window.h>

#include <QTemporaryDir>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "frmAbout.h"
#include "frmSplash.h"
#include "qvimage_test.h"

namespace {

using namespace qvimage;
using namespace win::forms;

// The program file and version table belong to the global App, so the destructor clears them for
// the next test. The constructor makes only the folder: program_ names no existing file until
// datedProgram() writes one.
class AboutTest : public qvimagetest::QvimageTest {
  protected:
    AboutTest() {
        program_ = dir_.path().toStdString() + "/Imaging Bin/qvimage";
        std::filesystem::create_directories(dir_.path().toStdString() + "/Imaging Bin");
        App.SetVersionTable({5, 1, 29});
    }
    ~AboutTest() override {
        App.SetProgramFile({});
        App.SetVersionTable({});
    }
    // Makes the program file dated 14 August 1997 at noon, local time.
    void datedProgram() {
        std::ofstream(program_) << "x";
        std::tm tm{};
        // The year counts from 1900 and the month from 0, so 97 and 7 are August 1997.
        tm.tm_year = 97;
        tm.tm_mon = 7;
        tm.tm_mday = 14;
        tm.tm_hour = 12;
        // A negative value lets mktime work out whether daylight saving applies. Noon leaves room
        // on both sides, so that an hour's shift could not change the date.
        tm.tm_isdst = -1;
        const utimbuf times{std::mktime(&tm), std::mktime(&tm)};
        ASSERT_EQ(::utime(program_.c_str(), &times), 0);
        App.SetProgramFile(program_);
    }
    QTemporaryDir dir_;
    std::string program_;
};

// The version table {5, 1, 29} appears as "5.1  (Build 29)", and the file's date as month, day and
// two-digit year.
TEST_F(AboutTest, TheReleaseLabelHoldsDateVersionAndLocation) {
    datedProgram();
    Load(frmAbout);
    EXPECT_EQ(
        frmAbout.lblProgramRelease->Caption(),
        "Release Date: 08/14/97  - Version: 5.1  (Build 29)\r\nProgram Location: " + program_);
    EXPECT_EQ(frmAbout.Caption(), "About Quorvane Imaging");
    Unload(frmAbout);
}

// The date and its heading are left out, but the separator before the version stays, so the text
// begins with two blanks.
TEST_F(AboutTest, AnUnreadableDateLeavesOnlyTheVersionLine) {
    App.SetProgramFile(program_);  // no such file
    Load(frmAbout);
    EXPECT_EQ(frmAbout.lblProgramRelease->Caption(),
              "  - Version: 5.1  (Build 29)\r\nProgram Location: " + program_);
    Unload(frmAbout);
}

// The window is measured before and after its picture is changed, so the test needs no knowledge
// of borders or margins, only of the growth. From 400 by 240 to 600 by 360 pixels that is 200 and
// 120 pixels, or 3000 and 1800 twips at 15 per pixel.
TEST_F(AboutTest, ALargerPictureGivesALargerWindow) {
    Load(frmAbout);
    const float width = frmAbout.Width(), height = frmAbout.Height();
    const float label = frmAbout.lblProgramRelease->Width();
    EXPECT_EQ(label, frmAbout.picSplash->Width());
    EXPECT_GT(frmAbout.cmdOK->Top(), frmAbout.lblProgramRelease->Top());
    EXPECT_EQ(frmAbout.cmdOK->Left() + frmAbout.cmdOK->Width(),
              frmAbout.picSplash->Left() + frmAbout.picSplash->Width());
    frmAbout.picSplash->SetPicture(SplashPicture(600, 360));
    // The form is already loaded, so its load handler is called directly to lay it out again
    // around the new picture.
    frmAbout_Load();
    EXPECT_EQ(frmAbout.Width() - width, 200 * TwipsPerPixelX());
    EXPECT_EQ(frmAbout.Height() - height, 120 * TwipsPerPixelY());
    EXPECT_EQ(frmAbout.lblProgramRelease->Width() - label, 200 * TwipsPerPixelX());
    Unload(frmAbout);
}

// A modal Show returns only after the window has closed, so OK has to be pressed from inside it,
// here in Activate. Setting a command button's value to true acts as a click.
TEST_F(AboutTest, MenuAboutShowsTheWindowModallyAndOkEndsIt) {
    bool shown = false;
    const auto activate = frmAbout.Activate.handler();
    frmAbout.Activate = [&] {
        shown = true;
        frmAbout.cmdOK->SetValue(true);
    };
    frmAbout.Show(vbModal);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(frmAbout.IsLoaded());
    // The form is global and the test's handler refers to a local variable, so the saved handler
    // must be back before the test returns.
    frmAbout.Activate = activate;
}

TEST_F(AboutTest, TheSplashFitsItsPictureAboveTheCentreAndIsTopmost) {
    frmSplash.Show();
    DoEvents();
    EXPECT_EQ(frmSplash.Width(), 400 * TwipsPerPixelX());
    EXPECT_EQ(frmSplash.Height(), 240 * TwipsPerPixelY());
    const float screenH = Screen.Height();
    // The splash stands a sixth of the screen's height above the centre. On a screen 12000 twips
    // high, a window of 3600 has its top at 4200 - 2000 = 2200.
    EXPECT_FLOAT_EQ(frmSplash.Top(), (screenH - frmSplash.Height()) / 2 - screenH / 6);
    EXPECT_FLOAT_EQ(frmSplash.Left(), (Screen.Width() - frmSplash.Width()) / 2);
    EXPECT_NE(win::GetWindowLongA(frmSplash.hWnd(), win::GWL_EXSTYLE) & win::WS_EX_TOPMOST, 0);
    UnloadSplash();
    EXPECT_FALSE(frmSplash.IsLoaded());
}

}  // namespace
