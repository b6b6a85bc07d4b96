// Another program's clipboard data as GetClipboardData reads it: the first
// byte chooses the form (a BMP file, PNG bytes, both, a registered format's
// block, text), the rest are its bytes. Whatever comes in, a DIB taken in
// passes the DIB checks whole and a registered block keeps its bytes.
#include <win/clipboard.h>
#include <win/dib.h>
#include <win/memory.h>

#include <QMimeData>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clipboard_internal.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

const char kName[] = "Calvisto Markpen Toolkit";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace win;
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QMimeData mime;
    UINT format = CF_DIB;
    std::string name;
    switch (data[0] % 5) {
        case 0:
            mime.setData("image/bmp", bytes);
            break;
        case 1:
            mime.setData("image/png", bytes);
            break;
        case 2:
            mime.setData("image/bmp", bytes);
            mime.setData("image/png", bytes);
            break;
        case 3:
            mime.setData(user::registeredMimeType(kName).toLower(), bytes);
            format = 0xC000;
            name = kName;
            break;
        default:
            mime.setData("text/plain", bytes);
            format = CF_TEXT;
            break;
    }
    HGLOBAL mem = user::intakeClipboardData(mime, format, name);
    if (!mem) return 0;
    if (format == CF_DIB) {
        PackedDib dib;
        check(LockPackedDib(mem, DIB_RGB_COLORS, &dib));
        GlobalUnlock(mem);
        const auto* p = static_cast<const char*>(GlobalLock(mem));
        check(!user::dibImage(p, GlobalSize(mem)).isNull());
        GlobalUnlock(mem);
    } else if (!name.empty()) {
        check(GlobalSize(mem) == size_t(bytes.size()));
        const void* p = GlobalLock(mem);
        check(bytes.isEmpty() || std::memcmp(p, bytes.constData(), size_t(bytes.size())) == 0);
        GlobalUnlock(mem);
    } else {
        const auto* p = static_cast<const char*>(GlobalLock(mem));
        check(GlobalSize(mem) >= 1 && p[GlobalSize(mem) - 1] == '\0');
        GlobalUnlock(mem);
    }
    GlobalFree(mem);
    return 0;
}
