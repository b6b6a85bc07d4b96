// Metafiles on the clipboard through the GDI layer's converters: an
// enhanced metafile offered as SVG (its frame as the size in millimetres)
// and as a PNG at the screen's resolution, a metafile picture as the
// metafile's bytes and a PNG; both let go when the clipboard is emptied.
#include <win/bitblt.h>
#include <win/clipboard.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/memory.h>
#include <win/metafile.h>
#include <win/region.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>
#include <vector>

#include "user_test.h"

using namespace win;

namespace {

// A drawing clipped to 96 x 48 pixels, with parts outside.
void draw(HDC dc) {
    // The ellipse reaches x 160 and y 90 and the rectangle starts at -10, so the clip alone holds
    // the picture to 96 x 48.
    IntersectClipRect(dc, 0, 0, 96, 48);
    HBRUSH brush = CreateSolidBrush(RGB(200, 40, 40));
    const HGDIOBJ old = SelectObject(dc, brush);
    Ellipse(dc, 40, 10, 160, 90);
    Rectangle(dc, -10, -10, 30, 30);
    // The brush has to leave the DC before it is deleted, as a selected brush is still in use.
    SelectObject(dc, old);
    DeleteObject(brush);
}

// The reference picture: the same drawing on a 24-bit bitmap, returned row by row from the top,
// the order in which the test reads the PNG.
std::vector<QRgb> drawnOnMemoryDc() {
    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP bm = CreateBitmap(96, 48, 1, 24, nullptr);
    const HGDIOBJ old = SelectObject(dc, bm);
    // A bitmap made without bits has no defined content, so the background is set to white first.
    PatBlt(dc, 0, 0, 96, 48, WHITENESS);
    draw(dc);
    // GetDIBits needs a bitmap that is not selected into a DC.
    SelectObject(dc, old);
    BITMAPINFO info{};
    // The negative height asks for the top row first, so row y starts at y times the row size.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 96, -48, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> rows(size_t(DibRowBytes(96, 24)) * 48);
    GetDIBits(HDC(), bm, 0, 48, rows.data(), &info, DIB_RGB_COLORS);
    std::vector<QRgb> out;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) {
            const uint8_t* p = rows.data() + size_t(y) * DibRowBytes(96, 24) + 3 * size_t(x);
            // The bytes lie in the order blue, green, red; qRgb adds an opaque alpha.
            out.push_back(qRgb(p[2], p[1], p[0]));
        }
    DeleteObject(bm);
    DeleteDC(dc);
    return out;
}

class MetafileClipboard : public usertest::UserTest {
  protected:
    // A failed ASSERT leaves a test early, perhaps with the clipboard open, which would spoil the
    // next test.
    void TearDown() override {
        CloseClipboard();
        UserTest::TearDown();
    }
};

TEST_F(MetafileClipboard, AnEnhancedMetafileIsOfferedAsSvgAndPng) {
    // The frame is in hundredths of a millimetre: 2540 is 25.4 mm, one inch, and 1270 half of
    // that, hence 96 x 48 pixels at 96 dpi.
    const RECT frame{0, 0, 2540, 1270};
    HDC dc = CreateEnhMetaFileA(HDC(), nullptr, &frame, nullptr);
    draw(dc);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_TRUE(emf);
    ASSERT_TRUE(OpenClipboard(HWND()));
    ASSERT_TRUE(EmptyClipboard());
    // On success the clipboard owns the metafile, so the test never deletes it.
    EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, HANDLE(emf.value)), HANDLE(emf.value));
    ASSERT_TRUE(CloseClipboard());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QByteArray svg = data->data("image/svg+xml");
    EXPECT_TRUE(svg.contains("width=\"25.4mm\" height=\"12.7mm\"")) << svg.left(300).toStdString();
    const QImage png = QImage::fromData(data->data("image/png"), "PNG");
    ASSERT_EQ(png.size(), QSize(96, 48));
    std::vector<QRgb> pixels;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x) pixels.push_back(png.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(pixels, drawnOnMemoryDc());
    // Emptying the clipboard deletes the metafile it owned.
    ASSERT_TRUE(OpenClipboard(HWND()));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), 0u);
}

TEST_F(MetafileClipboard, AMetafilePictureIsOfferedAsWmfAndPng) {
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowExtEx(dc, 96, 48, nullptr);
    draw(dc);
    HMETAFILE mf = CloseMetaFile(dc);
    // The first call only asks for the size. The bytes are copied now, while the metafile still
    // belongs to the test.
    std::vector<char> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(bits.size()), bits.data());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
    // With MM_TEXT the extents are pixels, so the PNG must measure 96 x 48.
    const METAFILEPICT pict{MM_TEXT, 96, 48, mf};
    std::memcpy(GlobalLock(block), &pict, sizeof pict);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(HWND()));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_METAFILEPICT, block), HANDLE(block.value));
    ASSERT_TRUE(CloseClipboard());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data("image/x-wmf"), QByteArray(bits.data(), qsizetype(bits.size())));
    EXPECT_EQ(QImage::fromData(data->data("image/png"), "PNG").size(), QSize(96, 48));
    ASSERT_TRUE(OpenClipboard(HWND()));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    // The metafile inside the block has to go as well as the block itself.
    EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), 0u);
    EXPECT_EQ(GlobalSize(block), 0u);
}

}  // namespace
