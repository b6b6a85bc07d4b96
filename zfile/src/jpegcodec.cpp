// JPEG streams over stream windows.
#include "jpegcodec.h"

#include <algorithm>
#include <cstring>

#include "density.h"
#include "pixels.h"

namespace zf {

namespace {

// Decodes JPEG streams to rows of 8-bit grey or RGB and encodes rows back, with the qvj functions
// doing the libjpeg work. For reading, open() runs readHeader(), which creates the decoder and
// settles type, width and the CMYK flags that read() then relies on. For writing, start() fixes
// the component count and whether rows need converting, write() follows that, and finish() must
// come last. Bytes travel through the callbacks in io_ to a StreamWindow.
constexpr int32_t kMaxScans = 1000;
// Optimised tables take a second pass, for which libjpeg holds the coefficients of the whole image
// in memory; hence the cap. 4000 x 4000 is exactly 16,000,000 and still gets them.
constexpr int64_t kMaxOptimisedPixels = 16'000'000;

// Zero means the end of the data, not a failure; the decoder then supplies an end marker itself.
// Failures must stay negative, as the caller tells them from byte counts by sign.
int32_t readBytes(void* user, unsigned char* buffer, int32_t n) {
    auto& w = *static_cast<StreamWindow*>(user);
    const int64_t got = w.read(buffer, n);
    return got < 0 ? w.failureOr(ZF_E_IO) : static_cast<int32_t>(got);
}

int32_t writeBytes(void* user, const unsigned char* buffer, int32_t n) {
    auto& w = *static_cast<StreamWindow*>(user);
    return w.write(buffer, n) == n ? ZF_OK : w.failureOr(ZF_E_IO);
}

DensityUnit unitOf(int32_t unit) {
    switch (unit) {
        case 1:
            return DensityUnit::Inch;
        case 2:
            return DensityUnit::Centimetre;
        default:
            return DensityUnit::None;
    }
}

}  // namespace

JpegReader::JpegReader(Stream& stream, int64_t base, int64_t limit, const Limits& limits,
                       const Progress* progress)
    : window_(stream, base, limit), limits_(limits), progress_(progress) {}

JpegReader::~JpegReader() {
    qvjDecoderFree(decoder_);
}

int32_t JpegReader::readHeader(ImageRecord& rec) {
    // The user pointer is the reader, not the window, because the progress callback needs
    // progress_ too. The decoder keeps it for later calls, so the reader must not move while the
    // decoder lives.
    io_.user = this;
    io_.read = [](void* self, unsigned char* buffer, int32_t n) {
        return readBytes(&static_cast<JpegReader*>(self)->window_, buffer, n);
    };
    io_.progress = [](void* self, int32_t percent) -> int32_t {
        const Progress* p = static_cast<JpegReader*>(self)->progress_;
        return p ? p->report(percent) : ZF_OK;
    };
    decoder_ = qvjDecoderNew(&io_, limits_.maxImageBytes, kMaxScans);
    if (!decoder_) return ZF_E_NOMEM;
    QvjHeader h{};
    if (int32_t r = qvjReadHeader(decoder_, &h)) return r;
    if (h.precision != 8 || h.arithmetic) return ZF_E_UNSUPPORTED;
    int32_t type = ZF_TYPE_RGB;
    switch (h.components) {
        case 1:
            type = ZF_TYPE_GREY8;
            break;
        case 3:
            break;
        case 4:
            // libjpeg turns YCCK into CMYK but neither into RGB, so both go the CMYK way and
            // read() finishes the conversion. With an Adobe marker the bytes count as inverted,
            // 255 being no ink.
            if (h.colorSpace != QVJ_CMYK && h.colorSpace != QVJ_YCCK) return ZF_E_UNSUPPORTED;
            cmyk_ = true;
            inverted_ = h.adobe != 0;
            break;
        default:
            return ZF_E_UNSUPPORTED;
    }
    if (int32_t r = checkImageSize(limits_, h.width, h.height, type)) return r;
    rec = ImageRecord{};
    rec.width = h.width;
    rec.height = h.height;
    rec.xDpi = dpiOf(h.xDensity, unitOf(h.densityUnit));
    rec.yDpi = dpiOf(h.yDensity, unitOf(h.densityUnit));
    rec.type = type;
    rec.option = ZF_OPTION_JPEG;
    width_ = h.width;
    return ZF_OK;
}

int32_t JpegReader::open(ImageRecord& rec) {
    if (int32_t r = readHeader(rec)) return r;
    const int32_t space = cmyk_ ? QVJ_CMYK : rec.type == ZF_TYPE_GREY8 ? QVJ_GREY : QVJ_RGB;
    if (cmyk_) line_.resize(size_t{4} * static_cast<size_t>(width_));
    return qvjStartDecoder(decoder_, space);
}

// Grey and RGB rows are decoded straight into dst, rowBytes apart; CMYK rows pass one at a time
// through line_, as they need 4 bytes per pixel against 3 in dst. open() must have succeeded
// first.
int32_t JpegReader::read(uint8_t* dst, int32_t rows, size_t rowBytes) {
    if (!cmyk_) {
        rows_.resize(static_cast<size_t>(rows));
        for (int32_t i = 0; i < rows; ++i) rows_[static_cast<size_t>(i)] = dst + rowBytes * i;
        return qvjReadRows(decoder_, rows_.data(), rows);
    }
    for (int32_t i = 0; i < rows; ++i, dst += rowBytes) {
        uint8_t* line = line_.data();
        if (int32_t r = qvjReadRows(decoder_, &line, 1)) return r;
        // (255 - c)(255 - k) / 255, the inks first turned back when inverted.
        for (int32_t x = 0; x < width_; ++x) {
            const uint8_t* p = line + 4 * x;
            const int k = inverted_ ? p[3] : 255 - p[3];
            for (int c = 0; c < 3; ++c) {
                const int v = inverted_ ? p[c] : 255 - p[c];
                // Inverted data with c = 200 and k = 128 gives (25600 + 127) / 255 = 100; plain
                // data with 55 and 127 gives the same. Adding 127 rounds to nearest, and the
                // greatest product, 255 * 255, still comes out as 255.
                dst[3 * x + c] = static_cast<uint8_t>((v * k + 127) / 255);
            }
        }
    }
    return ZF_OK;
}

int32_t readJpegHeader(Stream& stream, int64_t base, int64_t limit, const Limits& limits,
                       ImageRecord& rec) {
    JpegReader reader(stream, base, limit, limits, nullptr);
    return reader.readHeader(rec);
}

JpegWriter::~JpegWriter() {
    qvjEncoderFree(encoder_);
}

int32_t JpegWriter::start(const ImageRecord& rec, int32_t quality) {
    rec_ = rec;
    const int64_t w = rec.width;
    bool grey =
        rec.type == ZF_TYPE_BILEVEL || rec.type == ZF_TYPE_GREY4 || rec.type == ZF_TYPE_GREY8;
    if (rec.type == ZF_TYPE_PALETTE4 || rec.type == ZF_TYPE_PALETTE8) {
        const int entries = rec.type == ZF_TYPE_PALETTE4 ? 16 : 256;
        grey = true;
        // The whole table is tested, whether or not the pixels use it: one entry of (10, 10, 11)
        // makes the image RGB.
        for (int i = 0; i < entries && grey; ++i) {
            const uint8_t* e = rec.palette + 3 * i;
            grey = e[0] == e[1] && e[1] == e[2];
        }
    }
    components_ = grey ? 1 : 3;
    direct_ = rec.type == ZF_TYPE_GREY8 || rec.type == ZF_TYPE_RGB;
    io_.user = &window_;
    io_.write = writeBytes;
    encoder_ = qvjEncoderNew(&io_);
    if (!encoder_) return ZF_E_NOMEM;
    QvjParams p{};
    p.width = rec.width;
    p.height = rec.height;
    p.components = components_;
    p.quality = quality;
    p.subsample = quality < 90;
    // w is 64-bit, so the product cannot overflow: 50000 x 50000 is 2,500,000,000, beyond int32_t.
    p.optimize = w * rec.height <= kMaxOptimisedPixels;
    p.xDpi = rec.xDpi;
    p.yDpi = rec.yDpi;
    return qvjStartEncoder(encoder_, &p);
}

int32_t JpegWriter::write(const uint8_t* src, int32_t rows, size_t rowBytes) {
    const size_t n = static_cast<size_t>(rows);
    rows_.resize(n);
    if (direct_) {
        // libjpeg only reads the rows it is given.
        for (size_t i = 0; i < n; ++i) rows_[i] = const_cast<uint8_t*>(src + rowBytes * i);
        return qvjWriteRows(encoder_, rows_.data(), rows);
    }
    const size_t w = static_cast<size_t>(rec_.width);
    const size_t line = w * static_cast<size_t>(components_);
    lines_.resize(line * n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* in = src + rowBytes * i;
        uint8_t* out = lines_.data() + line * i;
        rows_[i] = out;
        for (size_t x = 0; x < w; ++x) {
            switch (rec_.type) {
                case ZF_TYPE_BILEVEL:
                    out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                    break;
                case ZF_TYPE_GREY4:
                    // Even pixels sit in the high half of the byte, and 17 spreads 0..15 over
                    // 0..255: 5 becomes 85, 15 becomes 255.
                    out[x] = static_cast<uint8_t>(17 * ((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15));
                    break;
                default: {
                    const unsigned index = rec_.type == ZF_TYPE_PALETTE4
                                               ? (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                               : in[x];
                    const uint8_t* e = rec_.palette + 3 * index;
                    if (components_ == 1) {
                        // start() found the three bytes of each entry equal, so the first is the
                        // grey.
                        out[x] = e[0];
                    } else {
                        std::memcpy(out + 3 * x, e, 3);
                    }
                }
            }
        }
    }
    return qvjWriteRows(encoder_, rows_.data(), rows);
}

int32_t JpegWriter::finish() {
    return qvjFinishEncoder(encoder_);
}

}  // namespace zf
