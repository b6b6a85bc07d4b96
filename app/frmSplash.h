// The splash window shown while the main window loads, and the program's
// pictures of it and of the About window, drawn by code.
#ifndef APP_FRMSPLASH_H
#define APP_FRMSPLASH_H

#include <forms/form.h>
#include <forms/picture.h>
#include <forms/picturebox.h>

namespace qvimage {

class FrmSplash final : public win::forms::Form {
  public:
    FrmSplash();
    win::forms::PictureBox* Picture1 = nullptr;

  protected:
    void Design() override;
};
extern FrmSplash frmSplash;

// The program's picture at its width and height in pixels.
win::forms::Picture SplashPicture(int width = 400, int height = 240);

// The Load handler: the window fits its picture, stands one sixth of the
// screen height above the centre and is topmost.
void frmSplash_Load();
// Unloads the splash window (nothing when it is not loaded).
void UnloadSplash();

}  // namespace qvimage

#endif
