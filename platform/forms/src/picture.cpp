// Pictures: pixels shared by copies, a GDI bitmap of them on demand, and
// LoadPicture.
#include <forms/error.h>
#include <forms/picture.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>

#include <QFile>
#include <QImage>
#include <QImageReader>

namespace win::forms {

// Holds the pixels that copies of a Picture share, along with a GDI bitmap made from them at the
// first Handle() call. The bitmap is deleted with the last copy; a cursor given to FromCursor is
// only remembered, not destroyed. A default Picture has no data at all, so the accessors check for
// that before reading.
struct Picture::Data {
    QImage image;
    HBITMAP bitmap{};
    HCURSOR cursor{};
    ~Data() {
        if (bitmap) DeleteObject(bitmap);
    }
};

Picture::Picture(const QImage& image) : d_(std::make_shared<Data>()) {
    // Handle() reads the rows as 32-bit QRgb values, so every image is brought to that layout
    // here.
    d_->image = image.convertToFormat(QImage::Format_RGB32);
}

Picture Picture::FromCursor(HCURSOR cursor, const QImage& image) {
    Picture p(image);
    p.d_->cursor = cursor;
    return p;
}

bool Picture::IsEmpty() const noexcept {
    return !d_ || d_->image.isNull();
}
int Picture::PixelWidth() const noexcept {
    return IsEmpty() ? 0 : d_->image.width();
}
int Picture::PixelHeight() const noexcept {
    return IsEmpty() ? 0 : d_->image.height();
}
// HIMETRIC (hundredths of a millimetre) at 96 pixels to the inch.
long Picture::Width() const noexcept {
    // Adding 48, half the divisor, rounds to the nearest: 32 pixels give 81328 / 96 = 847.
    return (static_cast<long>(PixelWidth()) * 2540 + 48) / 96;
}
long Picture::Height() const noexcept {
    return (static_cast<long>(PixelHeight()) * 2540 + 48) / 96;
}

const QImage& Picture::Image() const {
    // Static, so the returned reference stays valid for an empty picture.
    static const QImage empty;
    return IsEmpty() ? empty : d_->image;
}

HCURSOR Picture::Cursor() const noexcept {
    return d_ ? d_->cursor : HCURSOR{};
}

HBITMAP Picture::Handle() const {
    if (IsEmpty()) return HBITMAP{};
    if (d_->bitmap) return d_->bitmap;
    const QImage& img = d_->image;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = img.width();
    // A negative height puts the top row first, the order QImage uses.
    bi.bmiHeader.biHeight = -img.height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(HDC{});
    HBITMAP bmp = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, HANDLE{}, 0) : HBITMAP{};
    // The bitmap does not depend on this context, so it can go before the pixels are written.
    if (dc) DeleteDC(dc);
    if (!bmp || bits == nullptr) return HBITMAP{};
    // 24-bit rows, blue first, padded to 32 bits.
    const size_t row = DibRowBytes(img.width(), 24);
    for (int y = 0; y < img.height(); ++y) {
        auto* out = static_cast<uint8_t*>(bits) + row * static_cast<size_t>(y);
        const auto* in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            out[3 * x] = static_cast<uint8_t>(qBlue(in[x]));
            out[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
            out[3 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
        }
    }
    // Kept for later calls and owned by the shared data, so callers must not delete it.
    d_->bitmap = bmp;
    return bmp;
}

Picture LoadPicture(const std::string& path) {
    // An empty path gives an empty picture, not an error.
    if (path.empty()) return Picture();
    QString name = QString::fromLocal8Bit(path.c_str());
    if (!QFile::exists(name)) RaiseError(vbErrFileNotFound);
    QImageReader reader(name);
    // The file's content picks the format, whatever its extension says.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) RaiseError(481, "Invalid picture");
    return Picture(image);
}

}  // namespace win::forms
