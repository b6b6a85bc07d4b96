// Pictures in image controls and picture boxes, auto-sized labels, the
// form's Resize and Paint, the screen's custom pointer.
#include <forms/controls.h>
#include <forms/picturebox.h>
#include <forms/runtime.h>
#include <win/cursor.h>
#include <win/user.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "forms_test.h"

namespace formstest {
namespace {

using namespace win::forms;

class Pictures : public FormsTest {
  protected:
    Pictures() {
        // The process number in the name keeps test programs running at the same time from sharing
        // the file.
        file_ = (std::filesystem::temp_directory_path() /
                 ("forms_pic_" + std::to_string(::getpid()) + ".bmp"))
                    .string();
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(qRgb(0, 0, 255));
        // One red pixel in the top left corner of a blue picture shows whether it is drawn the
        // right way up and from its first pixel.
        img.setPixel(0, 0, qRgb(255, 0, 0));
        img.save(QString::fromStdString(file_), "BMP");
        form_.Move(0, 0, 9000, 7500);
        form_.Show();
    }
    ~Pictures() override { std::filesystem::remove(file_); }
    std::string file_;
    Form form_{"frmAbout"};
};

TEST_F(Pictures, LoadPictureAutoSizeAndImage) {
    Picture p = LoadPicture(file_);
    ASSERT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.PixelWidth(), 40);
    EXPECT_EQ(p.PixelHeight(), 30);
    // At 96 pixels to the inch, 40 pixels are 40 * 2540 / 96 = 1058.3 HIMETRIC units, cut to 1058.
    EXPECT_EQ(p.Width(), 1058);  // HIMETRIC
    EXPECT_TRUE(p.Handle());
    EXPECT_THROW(LoadPicture(file_ + ".none"), Error);
    EXPECT_EQ(Err.Number, vbErrFileNotFound);
    std::string junk = file_ + ".txt";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // LoadPicture reads it.
    std::ofstream(junk) << "no picture";
    EXPECT_THROW(LoadPicture(junk), Error);
    // A file that exists but holds no picture has its own number, apart from the missing file
    // above.
    EXPECT_EQ(Err.Number, 481);
    std::filesystem::remove(junk);

    auto& logo = form_.Add<PictureBox>("picLogo");
    logo.SetBorderStyle(0);
    logo.SetAutoSize(true);
    logo.SetPicture(p);
    // The box takes the picture's size in twips: 40 * 15 = 600 and 30 * 15 = 450, with no border
    // to add.
    EXPECT_EQ(logo.Width(), 600.0f);
    EXPECT_EQ(logo.Height(), 450.0f);
    pump();
    QImage shown = grab(logo.hWnd());
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shown.pixel(20, 20) & 0xFFFFFF, 0x0000FFu);

    auto& img = form_.Add<Image>("imgLogo");
    img.SetPicture(p);
    // An image control takes the picture's size without AutoSize; once Stretch is on, it keeps the
    // size it is given.
    EXPECT_EQ(img.Width(), 600.0f);
    img.SetStretch(true);
    img.Move(0, 0, 1200, 900);
    EXPECT_EQ(img.Width(), 1200.0f);
}

TEST_F(Pictures, LabelAutoSizeFitsItsCaption) {
    auto& lbl = form_.Add<Label>("lblVersion");
    lbl.Move(0, 0, 300, 300);
    lbl.SetAutoSize(true);
    lbl.SetCaption("Version 2.1.7 of the viewer");
    EXPECT_GT(lbl.Width(), 300.0f);
    float wide = lbl.Width();
    lbl.SetCaption("2.1");
    // The label shrinks as well as grows, following each new caption.
    EXPECT_LT(lbl.Width(), wide);
}

TEST_F(Pictures, FormResizeAndPaint) {
    int resizes = 0, paints = 0;
    form_.Resize = [&] { ++resizes; };
    form_.Paint = [&] { ++paints; };
    // The size differs from the 9000 x 7500 of the constructor, so the move must raise Resize.
    form_.Move(0, 0, 7500, 6000);
    pump();
    EXPECT_GE(resizes, 1);
    EXPECT_EQ(form_.ScaleWidth(), 7500.0f);
    win::InvalidateRect(form_.ClientWindow(), nullptr, win::TRUE);
    pump();
    EXPECT_GE(paints, 1);
}

TEST_F(Pictures, ScreenCustomPointer) {
    win::HCURSOR cross = win::LoadCursorA(win::HINSTANCE{}, win::IDC_CROSS);
    // The icon is set before the guard because vbCustom shows whatever icon the screen holds at
    // that moment.
    Screen.SetMouseIcon(cross);
    {
        MousePointerGuard g(vbCustom);
        EXPECT_EQ(Screen.MousePointer(), vbCustom);
        EXPECT_EQ(win::GetCursor(), cross);
        // Cleared on purpose inside the scope: the guard has to bring back the icon as well as the
        // pointer number when it ends.
        Screen.SetMouseIcon(win::HCURSOR{});
    }
    EXPECT_EQ(Screen.MousePointer(), vbDefault);
    EXPECT_EQ(Screen.MouseIcon(), cross);
    EXPECT_THROW(Screen.SetMousePointer(42), Error);
    EXPECT_EQ(Screen.Width(), PixelsToTwipsX(win::GetSystemMetrics(win::SM_CXSCREEN)));
}

}  // namespace
}  // namespace formstest
