// The clipboard's data forms: our blocks as other programs read them, and
// other programs' data read into blocks.
#ifndef USER_CLIPBOARD_INTERNAL_H
#define USER_CLIPBOARD_INTERNAL_H

#include <win/clipboard.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>

class QMimeData;

namespace win::user {

// The MIME type of a registered format's name.
QString registeredMimeType(const std::string& name);

// The packed DIB in bytes as an image; a null image when the bytes hold no
// DIB that GetDibLayout accepts with all its pixels.
QImage dibImage(const void* bytes, size_t size);
// The packed DIB as a BMP file: the 14-byte file header and the bytes.
QByteArray bmpFile(const void* bytes, size_t size);

// Reads another program's data of a format into a new block of global
// memory (the caller's); null when the data is not there or does not pass
// the checks. registeredName: the name of a registered format (else empty).
HGLOBAL intakeClipboardData(const QMimeData& data, UINT format,
                            const std::string& registeredName) noexcept;
// Whether the data holds the format, as intakeClipboardData reads it.
bool offersFormat(const QMimeData& data, UINT format, const std::string& registeredName);

}  // namespace win::user

#endif
