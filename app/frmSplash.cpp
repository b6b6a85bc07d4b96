// The splash window and the program's picture.
#include "frmSplash.h"

#include <win/cursor.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "helpers.h"

namespace qvimage {

// Draws the program's picture in code and shows it in a borderless, topmost window. Design places
// the picture in Picture1, and the Load handler then fits the form around it, so it depends on
// Design having run.
FrmSplash frmSplash;

FrmSplash::FrmSplash() : Form("frmSplash") {
    Load = [] { frmSplash_Load(); };
}

win::forms::Picture SplashPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0x10, 0x30, 0x70));
    sky.setColorAt(1, QColor(0x40, 0x80, 0xC0));
    p.fillRect(image.rect(), sky);
    // A stack of three pages, the top one with lines of text.
    const int pw = width / 4, ph = height * 3 / 5, x0 = width / 8, y0 = height / 5;
    // Drawn from back to front, each page shifted right and up by 16, 8 and 0 pixels, so the white
    // page ends on top.
    for (int i = 2; i >= 0; --i) {
        const QRect page(x0 + i * 8, y0 - i * 8, pw, ph);
        p.fillRect(page, i ? QColor(0xD8, 0xD8, 0xD8) : Qt::white);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.drawRect(page);
    }
    p.setPen(QColor(0x60, 0x60, 0x60));
    // At 400 by 240 the lines run from y = 60 to 180; the remainder of y by 3 varies their right
    // ends between 142, 136 and 130.
    for (int y = y0 + 12; y < y0 + ph - 8; y += 10)
        p.drawLine(x0 + 8, y, x0 + pw - 8 - (y % 3) * 6, y);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(std::max(10, height / 9));
    f.setBold(true);
    p.setFont(f);
    // The text starts 24 pixels right of the front page and stops 8 short of the picture's edge.
    p.drawText(QRect(x0 + pw + 24, 0, width - x0 - pw - 32, height),
               Qt::AlignVCenter | Qt::AlignLeft, "Quorvane\nImaging");
    // Painting has to end before the image is handed on.
    p.end();
    return win::forms::Picture(image);
}

void FrmSplash::Design() {
    SetBorderStyle(win::forms::vbBSNone);
    SetControlBox(false);
    SetShowInTaskbar(false);
    SetIcon(win::LoadIconA({}, win::IDI_APPLICATION));
    Picture1 = &Add<win::forms::PictureBox>("Picture1");
    Picture1->SetBorderStyle(0);
    Picture1->Move(0, 0);
    Picture1->SetPicture(SplashPicture());
}

void frmSplash_Load() {
    FrmSplash& f = frmSplash;
    // Comes first, because the sizes read below have to be those of the picture.
    f.Picture1->SetAutoSize(true);
    const float frameW = f.Width() - f.ScaleWidth();
    const float frameH = f.Height() - f.ScaleHeight();
    f.Move(f.Left(), f.Top(), f.Picture1->Width() + frameW, f.Picture1->Height() + frameH);
    // Centring uses the form's size, so it follows the resize.
    CenterFormHigh(f);
    SetTopmost(f.hWnd(), -1);
}

void UnloadSplash() {
    if (frmSplash.IsLoaded()) win::forms::Unload(frmSplash);
}

}  // namespace qvimage
