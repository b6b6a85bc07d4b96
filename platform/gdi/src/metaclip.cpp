// The clipboard's converters of metafiles: CF_METAFILEPICT offered as the
// metafile's bytes (image/x-wmf) and as a PNG of its picture, CF_ENHMETAFILE
// as SVG (the frame its size in millimetres) and as a PNG at the reference
// device's resolution. Registered when the library loads.
#include <win/bitblt.h>
#include <win/clipconvert.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/memory.h>

#include <QBuffer>
#include <cstring>
#include <functional>

#include "metafiles.h"
#include "wmf.h"

namespace win::gdi {

// The SVG of a recording (metasvg.cpp).
QByteArray svgOf(const EnhRecording& recording);

QImage drawnImage(int width, int height, const std::function<bool(HDC)>& draw) {
    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP bitmap = CreateBitmap(width, height, 1, 24, nullptr);
    QImage image;
    if (dc && bitmap) {
        const HGDIOBJ old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, width, height, WHITENESS);
        if (draw(dc)) {
            image = locked(QImage(), [&] {
                const Bitmap* bm = bitmaps().find(bitmap);
                return bm != nullptr ? bm->surface.image().copy() : QImage();
            });
        }
        SelectObject(dc, old);
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
    return image;
}

namespace {

constexpr UINT kMetafilePict = 3;  // CF_METAFILEPICT
constexpr UINT kEnhMetafile = 14;  // CF_ENHMETAFILE
// Pictures larger than this many pixels are offered without a PNG.
constexpr int64_t kLargestPicture = int64_t(1) << 25;

bool offeredAsPng(int width, int height) {
    return width >= 1 && height >= 1 && int64_t(width) * height <= kLargestPicture;
}

QByteArray pngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return png;
}

void offer(ClipboardEmit out, void* context, const char* type, const QByteArray& bytes) {
    if (!bytes.isEmpty()) out(context, type, bytes.constData(), SIZE_T(bytes.size()));
}

// The METAFILEPICT of a block, when it holds one naming a live metafile.
bool pictureOf(HANDLE data, METAFILEPICT* picture) {
    if (HandleTableCore::kindOf(data.value) != HandleKind::GlobalMemory) return false;
    const HGLOBAL mem(data.value);
    if (GlobalSize(mem) < sizeof(METAFILEPICT)) return false;
    const void* p = GlobalLock(mem);
    if (p == nullptr) return false;
    std::memcpy(picture, p, sizeof *picture);
    GlobalUnlock(mem);
    return metafileBytes(picture->hMF) != nullptr;
}

// Pixels of a picture's extent in its mapping mode; false when the
// picture gives no size to draw at.
bool pictureSize(const METAFILEPICT& p, int* width, int* height) {
    if (p.xExt <= 0 || p.yExt <= 0) return false;
    if (p.mm == MM_TEXT) {
        *width = p.xExt;
        *height = p.yExt;
        return true;
    }
    if (p.mm != MM_ISOTROPIC && p.mm != MM_ANISOTROPIC) return false;
    // Hundredths of a millimetre at the display's 96 dots per inch.
    *width = int((int64_t(p.xExt) * 96 * 2 + 2540) / 5080);
    *height = int((int64_t(p.yExt) * 96 * 2 + 2540) / 5080);
    return true;
}

BOOL acceptPicture(UINT, HANDLE data) noexcept {
    METAFILEPICT p;
    return pictureOf(data, &p) ? TRUE : FALSE;
}

void renderPicture(UINT, HANDLE data, ClipboardEmit out, void* context) noexcept try {
    METAFILEPICT p;
    if (!pictureOf(data, &p)) return;
    const auto bytes = metafileBytes(p.hMF);
    if (!bytes) return;
    out(context, "image/x-wmf", bytes->data(), SIZE_T(bytes->size()));
    int w, h;
    if (pictureSize(p, &w, &h))
        offer(out, context, "image/png", pngOf(renderMetafile(*bytes, p.mm, w, h)));
} catch (...) {
}

void releasePicture(UINT, HANDLE data) noexcept {
    METAFILEPICT p;
    if (pictureOf(data, &p)) DeleteMetaFile(p.hMF);
    GlobalFree(HGLOBAL(data.value));
}

BOOL acceptEnh(UINT, HANDLE data) noexcept {
    return enhRecording(HENHMETAFILE(data.value)) != nullptr ? TRUE : FALSE;
}

void renderEnhForms(UINT, HANDLE data, ClipboardEmit out, void* context) noexcept try {
    const auto r = enhRecording(HENHMETAFILE(data.value));
    if (!r) return;
    offer(out, context, "image/svg+xml", svgOf(*r));
    const RECT px = framePixels(*r);
    offer(out, context, "image/png", pngOf(renderEnh(*r, px.right - px.left, px.bottom - px.top)));
} catch (...) {
}

void releaseEnh(UINT, HANDLE data) noexcept {
    DeleteEnhMetaFile(HENHMETAFILE(data.value));
}

const ClipboardConverter kPictureConverter{acceptPicture, renderPicture, releasePicture};
const ClipboardConverter kEnhConverter{acceptEnh, renderEnhForms, releaseEnh};

[[maybe_unused]] const bool kRegistered =
    SetClipboardConverter(kMetafilePict, &kPictureConverter) &&
    SetClipboardConverter(kEnhMetafile, &kEnhConverter);

}  // namespace

QImage renderMetafile(const std::vector<uint8_t>& bytes, int mode, int width, int height) {
    if (!offeredAsPng(width, height)) return {};
    return drawnImage(width, height, [&](HDC dc) {
        if (mode != MM_TEXT) {
            SetMapMode(dc, mode);
            SetViewportExtEx(dc, width, height, nullptr);
        }
        return playWmf(dc, bytes);
    });
}

QImage renderEnh(const EnhRecording& recording, int width, int height) {
    if (!offeredAsPng(width, height)) return {};
    return drawnImage(width, height, [&](HDC dc) {
        return playEnh(dc, recording, RECT{0, 0, width, height});
    });
}

}  // namespace win::gdi
