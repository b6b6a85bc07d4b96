// Format detection by content; the file name is never used.
#include <algorithm>
#include <cstring>

#include "backend.h"

namespace zf {

namespace {

// Recognises a format from the first bytes of a stream, at most eight of them. The head is
// compared with a table of fixed signatures, then with a looser PCX header test, and last with the
// compound document signature, which has an error of its own. A head shorter than a signature does
// not match it.
bool starts(const uint8_t* head, size_t n, const char* sig, size_t len) {
    return n >= len && std::memcmp(head, sig, len) == 0;
}

// PCX starts with a single fixed byte, so version, encoding and bits per pixel must hold known
// values too.
bool isPcx(const uint8_t* h, size_t n) {
    if (n < 4 || h[0] != 0x0A) return false;
    const bool version = h[1] == 0 || (h[1] >= 2 && h[1] <= 5);
    const bool encoding = h[2] <= 1;
    const bool bpp = h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8;
    return version && encoding && bpp;
}

}  // namespace

int32_t sniffBytes(const uint8_t* head, size_t n, int32_t& format) {
    struct Signature {
        const char* bytes;
        size_t length;
        int32_t format;
    };
    // Lengths are stored because some signatures contain zero bytes, where strlen would stop
    // early.
    static const Signature kSignatures[] = {
        {"\x89ZWF\r\n\x1a\n", 8, ZF_FORMAT_ZWF},
        {"II*\0", 4, ZF_FORMAT_TIFF},
        {"MM\0*", 4, ZF_FORMAT_TIFF},
        {"II+\0", 4, ZF_FORMAT_TIFF},
        {"MM\0+", 4, ZF_FORMAT_TIFF},
        {"\xB1\x68\xDE\x3A", 4, ZF_FORMAT_DCX},  // 987654321
        {"BM", 2, ZF_FORMAT_BMP},
        {"\xFF\xD8\xFF", 3, ZF_FORMAT_JPEG},
        {"GIF87a", 6, ZF_FORMAT_GIF},
        {"GIF89a", 6, ZF_FORMAT_GIF},
    };
    for (const Signature& s : kSignatures) {
        if (starts(head, n, s.bytes, s.length)) {
            format = s.format;
            return ZF_OK;
        }
    }
    if (isPcx(head, n)) {
        format = ZF_FORMAT_PCX;
        return ZF_OK;
    }
    // Compound documents (fax AWD among them) are known but not read.
    if (starts(head, n, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return ZF_E_UNSUPPORTED;
    return ZF_E_FORMAT;
}

int32_t sniffFormat(Stream& stream, int32_t& format) {
    uint8_t head[8] = {};
    const size_t n = static_cast<size_t>(std::min<int64_t>(stream.length(), sizeof head));
    if (n == 0) return ZF_E_FORMAT;
    if (int32_t r = stream.readAt(0, head, n)) return r;
    return sniffBytes(head, n, format);
}

}  // namespace zf
