// The About window.
#include "frmAbout.h"

#include <forms/runtime.h>
#include <forms/twips.h>
#include <sys/stat.h>

#include <ctime>

#include "frmSplash.h"
#include "helpers.h"
#include "langtext.h"
#include "settings.h"

namespace qvimage {

// The only instance the handlers work with: they name this global and do not capture a form.
FrmAbout frmAbout;

namespace {

// Swallows form errors only, and other exceptions pass through. Each layout step gets its own
// guard, so one that fails does not keep the following ones from running.
template <class F>
void guarded(F&& step) {
    try {
        step();
    } catch (const win::forms::Error&) {
    }
}

// The file's date "mm/dd/yy"; empty when it cannot be read.
std::string fileDate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm tm{};
    if (!localtime_r(&st.st_mtime, &tm)) return {};
    char text[16];
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified;
    // eight characters and the terminator fit well into 16.
    return std::strftime(text, sizeof text, "%m/%d/%y", &tm) ? text : std::string();
}

}  // namespace

FrmAbout::FrmAbout() : Form("frmAbout") {
    Load = [] { frmAbout_Load(); };
    Activate = [] { guarded([] { frmAbout.cmdOK->SetFocus(); }); };
}

// Creates the controls with provisional positions. Those that depend on the picture's size are
// placed by frmAbout_Load, once the auto-sized picture box has its picture.
void FrmAbout::Design() {
    SetBorderStyle(win::forms::vbFixedDialog);
    SetShowInTaskbar(false);
    picSplash = &Add<win::forms::PictureBox>("picSplash");
    picSplash->SetBorderStyle(0);
    picSplash->Move(120, 120);
    picSplash->SetAutoSize(true);
    picSplash->SetPicture(SplashPicture());
    lblProgramRelease = &Add<win::forms::Label>("lblProgramRelease");
    lblProgramRelease->SetHeight(450);
    Line1 = &Add<win::forms::Frame>("Line1");
    Line1->Move(120, 0, 0, 30);
    lblTessary = &Add<win::forms::Label>("lblTessary");
    lblTessary->SetAlignment(win::forms::vbCenter);
    cmdOK = &Add<win::forms::CommandButton>("cmdOK");
    cmdOK->Move(0, 0, 1215, 375);
    cmdOK->SetDefault(true);
    cmdOK->Click = [](int) { win::forms::Unload(frmAbout); };
}

void FrmAbout::SetProgramName() {
    const std::string path = win::forms::App.Path() + "/" + win::forms::App.EXEName();
    guarded([&] {
        // The caption is emptied first because the second step appends to it; a repeated call
        // would otherwise pile up text. When the date cannot be read, the caption begins with the
        // version part.
        lblProgramRelease->SetCaption("");
        const std::string date = fileDate(path);
        if (!date.empty()) lblProgramRelease->SetCaption("Release Date: " + date);
    });
    guarded([&] {
        using win::forms::App;
        lblProgramRelease->SetCaption(
            lblProgramRelease->Caption() + "  - Version: " + std::to_string(App.Major()) + "." +
            std::to_string(App.Minor()) + "  (Build " + std::to_string(App.Revision()) + ")" +
            "\r\n" + "Program Location: " + path);
    });
}

// The steps run from top to bottom and each reads positions set before it: release text below the
// picture, line below the text, button below the line, then the window's size. At 15 twips per
// pixel the gap of 5 * py is 75 twips.
void frmAbout_Load() {
    FrmAbout& f = frmAbout;
    const float py = win::forms::TwipsPerPixelY();
    guarded([&] {
        f.lblProgramRelease->Move(f.picSplash->Left(),
                                  f.picSplash->Top() + f.picSplash->Height() + 5 * py,
                                  f.picSplash->Width());
    });
    guarded([&] {
        const float right = f.picSplash->Left() + f.picSplash->Width();
        f.Line1->Move(f.Line1->Left(),
                      f.lblProgramRelease->Top() + f.lblProgramRelease->Height() + 2 * py,
                      right - f.Line1->Left());
    });
    guarded([&] {
        // The button is right-aligned with the picture and the label takes the space to its left.
        // For a picture 6000 wide at 120, the button starts at 120 + 6000 - 1215 = 4905 and the
        // label is 4785 wide.
        f.cmdOK->Move(f.picSplash->Left() + f.picSplash->Width() - f.cmdOK->Width(),
                      f.Line1->Top() + 5 * py);
        f.lblTessary->Move(f.picSplash->Left(), f.cmdOK->Top(),
                           f.cmdOK->Left() - f.picSplash->Left(), f.cmdOK->Height());
    });
    guarded([&] {
        // The outer size less the inner size is the border and title bar, which must be added
        // because Move sets the outer size. The picture's left margin is repeated on the right.
        const float frameW = f.Width() - f.ScaleWidth(), frameH = f.Height() - f.ScaleHeight();
        f.Move(f.Left(), f.Top(), frameW + 2 * f.picSplash->Left() + f.picSplash->Width(),
               frameH + f.cmdOK->Top() + f.cmdOK->Height() + 5 * py);
    });
    // Centring needs the final size, so it follows the resize.
    guarded([&] { CenterForm(f); });
    guarded([&] { f.SetProgramName(); });
    guarded([&] { LocalizeAbout(f, Settings.ProgramTitle); });
}

void mnuAbout_Click() {
    frmAbout.Show(win::forms::vbModal);
}

}  // namespace qvimage
