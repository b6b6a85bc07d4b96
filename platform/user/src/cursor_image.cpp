// RT_CURSOR and RT_ICON resources read into images through the DIB calls of
// the GDI layer.
#include "cursor_image.h"

#include <win/dc.h>
#include <win/dib.h>
#include <win/surfacedc.h>

#include <cstring>

namespace win::user {
namespace {

// Draws a packed DIB into an image of its size.
bool render(const std::vector<unsigned char>& dib, DWORD bitsOffset, QImage* image) {
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    const int w = info->bmiHeader.biWidth;
    // A negative height marks a top-down DIB; the image needs its size without the sign.
    const int h =
        info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    QImage out(w, h, QImage::Format_RGB32);
    if (out.isNull()) return false;
    out.fill(0xFF000000u);
    // The DC draws straight into the image's own memory, so out must stay in place until the DC is
    // deleted.
    SurfaceTarget t{out.bits(), w, h, size_t(out.bytesPerLine()), {0, 0}, {0, 0, w, h}};
    HDC dc = CreateSurfaceDC(t, w, h);
    if (!dc) return false;
    int lines = SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h),
                                  dib.data() + bitsOffset, info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // Fewer lines than asked for means an incomplete picture, which counts as failure.
    if (lines != h) return false;
    *image = std::move(out);
    return true;
}

}  // namespace

bool decodeIconResource(const void* bytes, size_t size, bool hotSpot, IconImage* out) {
    if (bytes == nullptr || out == nullptr) return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Everything is built in a local image and moved out at the end, so a failure leaves *out
    // untouched.
    IconImage image;
    if (hotSpot) {
        if (size < 4) return false;
        // Little-endian words: the bytes 0x10 0x00 give 16.
        image.hotSpot = QPoint(p[0] | (p[1] << 8), p[2] | (p[3] << 8));
        p += 4;
        size -= 4;
    }
    DibLayout l;
    // Shorter, older headers are refused because a full BITMAPINFOHEADER is copied out and changed
    // below.
    if (!GetDibLayout(p, size, DIB_RGB_COLORS, &l) || l.headerSize < sizeof(BITMAPINFOHEADER)) {
        return false;
    }
    // The height counts both parts, so it must be even: 32 x 64 describes a 32 x 32 picture.
    if (l.height % 2 != 0 || l.width > kMaxIconSide || l.height / 2 > kMaxIconSide) return false;
    const LONG w = l.width, h = l.height / 2;
    const uint64_t colourBytes = uint64_t(l.rowBytes) * uint64_t(h);
    const uint64_t maskRow = DibRowBytes(w, 1);
    const uint64_t maskBytes = maskRow * uint64_t(h);
    // The offset is tested first so that the subtraction cannot wrap. The sums are in 64 bits; a
    // 32 x 32 picture at 24 bits needs 3072 + 128 bytes after the offset.
    if (l.bitsOffset > size || colourBytes + maskBytes > size - l.bitsOffset) return false;
    // A hot spot outside the picture is moved to the top left corner instead of failing the load.
    if (image.hotSpot.x() >= w || image.hotSpot.y() >= h) image.hotSpot = QPoint(0, 0);

    // The colour part: the header (its height one part's), its table, its rows.
    image.colourDib.assign(p, p + l.bitsOffset + colourBytes);
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.colourDib.data(), sizeof header);
    // Halved so that render does not take the mask rows for colour rows; the sign keeps the row
    // order.
    header.biHeight = l.topDown ? -h : h;
    // The old size may have counted the mask as well.
    header.biSizeImage = 0;
    std::memcpy(image.colourDib.data(), &header, sizeof header);

    // The mask: a 1-bit DIB, black for 0 and white for 1.
    BITMAPINFOHEADER maskHeader{
        sizeof(BITMAPINFOHEADER), w, l.topDown ? -h : h, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    const RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // For 32 x 32 this is 40 + 8 + 128 = 176 bytes.
    image.maskDib.resize(sizeof maskHeader + sizeof table + maskBytes);
    std::memcpy(image.maskDib.data(), &maskHeader, sizeof maskHeader);
    std::memcpy(image.maskDib.data() + sizeof maskHeader, table, sizeof table);
    std::memcpy(image.maskDib.data() + sizeof maskHeader + sizeof table,
                p + l.bitsOffset + colourBytes, maskBytes);

    if (!render(image.colourDib, DWORD(l.bitsOffset), &image.colour) ||
        !render(image.maskDib, DWORD(sizeof maskHeader + sizeof table), &image.mask)) {
        return false;
    }
    *out = std::move(image);
    return true;
}

QImage cursorPixels(const IconImage& image) {
    QImage out(image.colour.size(), QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        const auto* colour = reinterpret_cast<const QRgb*>(image.colour.constScanLine(y));
        const auto* mask = reinterpret_cast<const QRgb*>(image.mask.constScanLine(y));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The top byte of Format_RGB32 is no colour, so it is dropped before comparing with
            // black.
            const QRgb c = colour[x] & 0xFFFFFFu;
            if ((mask[x] & 0xFFFFFFu) == 0) {
                to[x] = 0xFF000000u | c;
            } else {
                // A set mask bit with a colour inverts the screen when drawn by AND and XOR; an
                // ARGB image cannot invert, so such pixels become solid black.
                to[x] = c == 0 ? 0u : 0xFF000000u;
            }
        }
    }
    return out;
}

}  // namespace win::user
