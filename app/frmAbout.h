// The About window of the Help menu: the program's picture, its release
// date, version, build and location.
#ifndef APP_FRMABOUT_H
#define APP_FRMABOUT_H

#include <forms/controls.h>
#include <forms/form.h>
#include <forms/picturebox.h>

namespace qvimage {

class FrmAbout final : public win::forms::Form {
  public:
    FrmAbout();
    win::forms::PictureBox* picSplash = nullptr;
    win::forms::Label* lblProgramRelease = nullptr;
    win::forms::Frame* Line1 = nullptr;
    win::forms::Label* lblTessary = nullptr;
    win::forms::CommandButton* cmdOK = nullptr;

    // Fills lblProgramRelease: "Release Date: mm/dd/yy" of the program
    // file, "  - Version: m.n  (Build b)", a line break and "Program
    // Location: " with the program's path.
    void SetProgramName();

  protected:
    void Design() override;
};
extern FrmAbout frmAbout;

// The Load handler: lays the window out around its picture, centres it and
// fills its texts.
void frmAbout_Load();
// The Click handler of mnuAbout: shows the About window modally.
void mnuAbout_Click();

}  // namespace qvimage

#endif
