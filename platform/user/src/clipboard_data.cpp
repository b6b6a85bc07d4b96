// The clipboard's data forms: packed DIBs as images and BMP files, and the
// intake of other programs' text, images and registered formats, checked
// before anything is read from them.
#include <win/codepage.h>
#include <win/dib.h>
#include <win/memory.h>

#include <QBuffer>
#include <QImageReader>
#include <QMimeData>
#include <QStringList>
#include <cstring>

#include "clipboard_internal.h"

namespace win::user {
namespace {

// Converts between packed DIBs and the image forms other programs exchange, and copies incoming
// data into global memory blocks. intakeClipboardData picks the route: registered formats and text
// end in blockOf, while CF_DIB tries a BMP, then a PNG, then a ready image, the last two meeting
// in dibOfImage. In the other direction, dibImage builds a QImage and bmpFile puts a file header
// before the bytes. GetDibLayout examines the raw headers and supplies the offsets that the copies
// rely on. A conversion that fails gives a null handle, a null image or an empty array.
constexpr size_t kFileHeaderBytes = 14;

// Assembles the value byte by byte, low byte first, so neither the host's byte order nor the
// alignment of p matters: 36 00 00 00 in hex reads as 54.
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void write32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Empty input still asks for a block, so a format that is present but empty is not reported as
// null; only the lock and copy are skipped.
HGLOBAL blockOf(const void* bytes, size_t size) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!mem) return HGLOBAL();
    if (size != 0) std::memcpy(GlobalLock(mem), bytes, size);
    if (size != 0) GlobalUnlock(mem);
    return mem;
}

// A 24-bit bottom-up packed DIB of an image; null when it is too large.
HGLOBAL dibOfImage(const QImage& image) {
    if (image.isNull()) return HGLOBAL();
    // BGR888 has the byte order of 24-bit DIB pixels, so whole rows can be copied without touching
    // single pixels.
    const QImage rgb = image.convertToFormat(QImage::Format_BGR888);
    if (rgb.isNull()) return HGLOBAL();
    PackedDibFormat format;
    format.width = rgb.width();
    format.height = rgb.height();
    format.bitCount = 24;
    HGLOBAL mem = CreatePackedDib(format);
    PackedDib dib;
    if (!mem || !LockPackedDib(mem, DIB_RGB_COLORS, &dib)) {
        if (mem) GlobalFree(mem);
        return HGLOBAL();
    }
    auto* bits = static_cast<uint8_t*>(dib.bits);
    const size_t rowBytes = size_t(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y) {
        // The DIB stores its bottom row first: in an image 3 rows high, row 0 goes to stored row
        // 2. The step is the DIB's padded row size, but only the pixel bytes are copied.
        std::memcpy(bits + size_t(dib.layout.height - 1 - y) * dib.layout.rowBytes,
                    rgb.constScanLine(y), rowBytes);
    }
    GlobalUnlock(mem);
    return mem;
}

// The packed DIB of a BMP file, checked; null when it does not pass.
HGLOBAL dibOfBmp(const QByteArray& file) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.constData());
    const size_t size = size_t(file.size());
    // The 4 extra bytes cover the start of the info header, and the minimum also makes the read at
    // offset 10 below stay inside the file.
    if (size < kFileHeaderBytes + 4 || p[0] != 'B' || p[1] != 'M') return HGLOBAL();
    const uint8_t* header = p + kFileHeaderBytes;
    DibLayout layout;
    if (!GetDibLayout(header, size - kFileHeaderBytes, DIB_RGB_COLORS, &layout)) return HGLOBAL();
    const size_t tableEnd = kFileHeaderBytes + layout.bitsOffset;
    const uint32_t offBits = read32(p + 10);
    // An offset of 0 is taken to mean that the pixels follow the colour table directly.
    const size_t bitsAt = offBits == 0 ? tableEnd : offBits;
    // The order matters: once bitsAt is known not to exceed size, the unsigned subtraction cannot
    // wrap round.
    if (bitsAt < tableEnd || bitsAt > size || size - bitsAt < layout.imageBytes) return HGLOBAL();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, layout.bitsOffset + layout.imageBytes);
    if (!mem) return HGLOBAL();
    auto* out = static_cast<uint8_t*>(GlobalLock(mem));
    std::memcpy(out, header, layout.bitsOffset);
    // A packed DIB has no gap before its pixels, so any gap in the file is dropped. With
    // bitsOffset 40 the table ends at 54; pixels stored at 70 still land at 40 in the block.
    std::memcpy(out + layout.bitsOffset, p + bitsAt, layout.imageBytes);
    GlobalUnlock(mem);
    return mem;
}

HGLOBAL dibOfPng(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage image;
    if (!reader.read(&image)) return HGLOBAL();
    return dibOfImage(image);
}

// The data's format whose name equals the type ignoring case; empty when none.
QString formatNamed(const QMimeData& data, const QString& type) {
    for (const QString& f : data.formats()) {
        if (f.compare(type, Qt::CaseInsensitive) == 0) return f;
    }
    return QString();
}

}  // namespace

QString registeredMimeType(const std::string& name) {
    return QStringLiteral("application/x-quorvane-") + QString::fromStdString(AnsiToUtf8(name));
}

QImage dibImage(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    DibLayout l;
    if (!GetDibLayout(p, size, DIB_RGB_COLORS, &l) || size - l.bitsOffset < l.imageBytes) {
        return QImage();
    }
    const uint8_t* bits = p + l.bitsOffset;
    QImage::Format format = l.bitCount == 24  ? QImage::Format_BGR888
                            : l.bitCount == 1 ? QImage::Format_Mono
                                              : QImage::Format_Indexed8;
    QImage image(l.width, l.height, format);
    if (image.isNull()) return QImage();
    // Formats of up to 8 bits need a colour table, sized for every possible index: 2 entries for 1
    // bit, 16 for 4 bits. Extra entries in the DIB are ignored.
    if (l.bitCount <= 8) {
        // Pixels beyond the table are black.
        QList<QRgb> table(1 << l.bitCount, qRgb(0, 0, 0));
        const uint8_t* entry = p + l.headerSize;
        for (uint32_t i = 0; i < l.colorEntries && i < uint32_t(table.size()); ++i) {
            const uint8_t* e = entry + size_t(i) * l.entryBytes;
            // DIB colour entries are stored blue, green, red.
            table[i] = qRgb(e[2], e[1], e[0]);
        }
        image.setColorTable(table);
    }
    // Pixel bytes of a row without its padding, rounded up to a whole byte: 10 pixels of 1 bit
    // take (10 + 7) / 8 = 2 bytes.
    const size_t copy = (size_t(l.width) * l.bitCount + 7) / 8;
    for (int y = 0; y < l.height; ++y) {
        const uint8_t* row = bits + size_t(l.topDown ? y : l.height - 1 - y) * l.rowBytes;
        uchar* line = image.scanLine(y);
        if (l.bitCount != 4) {
            std::memcpy(line, row, copy);
            continue;
        }
        // Four-bit pixels are widened to one byte each, high half first: the byte 0x5A gives 5 and
        // then 10.
        for (int x = 0; x < l.width; ++x) line[x] = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    }
    return image;
}

QByteArray bmpFile(const void* bytes, size_t size) {
    DibLayout l;
    if (!GetDibLayout(bytes, size, DIB_RGB_COLORS, &l)) return QByteArray();
    // The zero fill also sets the reserved header fields at offsets 6 to 9, which are not written
    // below.
    QByteArray file(qsizetype(kFileHeaderBytes + size), '\0');
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    p[0] = 'B';
    p[1] = 'M';
    write32(p + 2, uint32_t(kFileHeaderBytes + size));
    write32(p + 10, uint32_t(kFileHeaderBytes + l.bitsOffset));
    std::memcpy(p + kFileHeaderBytes, bytes, size);
    return file;
}

// For images this looks at the types on offer and decodes nothing, so intakeClipboardData can
// still return null after a true answer here.
bool offersFormat(const QMimeData& data, UINT format, const std::string& registeredName) {
    if (!registeredName.empty())
        return !formatNamed(data, registeredMimeType(registeredName)).isEmpty();
    switch (format) {
        case CF_TEXT:
            return data.hasText();
        case CF_DIB:
            return data.hasFormat(QStringLiteral("image/bmp")) ||
                   data.hasFormat(QStringLiteral("image/png")) || data.hasImage();
        default:
            return false;
    }
}

HGLOBAL intakeClipboardData(const QMimeData& data, UINT format,
                            const std::string& registeredName) noexcept {
    try {
        // A registered name takes precedence over the format number; its bytes are copied
        // unchanged.
        if (!registeredName.empty()) {
            QString type = formatNamed(data, registeredMimeType(registeredName));
            if (type.isEmpty()) return HGLOBAL();
            const QByteArray bytes = data.data(type);
            return blockOf(bytes.constData(), size_t(bytes.size()));
        }
        if (format == CF_TEXT) {
            if (!data.hasText()) return HGLOBAL();
            const std::string text = Utf8ToAnsi(data.text().toStdString());
            // The extra byte is the terminating null, so "abc" makes a block of 4 bytes.
            return blockOf(text.c_str(), text.size() + 1);
        }
        if (format != CF_DIB) return HGLOBAL();
        // A BMP as it is, when it passes; else the other images.
        if (data.hasFormat(QStringLiteral("image/bmp"))) {
            // A BMP that fails the checks does not end the attempt; control falls through to the
            // PNG and then to the ready image.
            if (HGLOBAL mem = dibOfBmp(data.data(QStringLiteral("image/bmp")))) return mem;
        }
        if (data.hasFormat(QStringLiteral("image/png"))) {
            if (HGLOBAL mem = dibOfPng(data.data(QStringLiteral("image/png")))) return mem;
        }
        if (data.hasImage()) return dibOfImage(qvariant_cast<QImage>(data.imageData()));
    } catch (...) {
    }
    return HGLOBAL();
}

}  // namespace win::user
