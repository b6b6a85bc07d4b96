// Image payloads of the layered page container: packed rows, a one-image
// TIFF stream or a JPEG stream, written to the end of the stream and read
// through a window of it by the same code as the TIFF and JPEG formats.
#include <algorithm>
#include <cstring>
#include <vector>

#include "jpegcodec.h"
#include "pixels.h"
#include "tiffcodec.h"
#include "zwf.h"

namespace zf::zwf {

namespace {

// Caps the heap buffer RawReader::finish uses for rows the caller skipped. 150000 remaining bytes
// go as 65536, 65536 and 18928.
constexpr size_t kCopyBytes = 64 * 1024;

// Re-reads the stored bytes of the extent. A failed read returns its own code, so ZF_E_CORRUPT
// from here means the bytes were readable but differ from the record.
int32_t checkCrc(Stream& stream, const StoredImage& im) {
    uint32_t crc = 0;
    if (int32_t r = crcOfExtent(stream, im.dataOffset, im.dataLength, crc)) return r;
    return crc == im.dataCrc ? ZF_OK : ZF_E_CORRUPT;
}

// Packed rows, the pad bits cleared, checksummed as they go.
class RawWriter : public RowWriter {
  public:
    // The payload starts where the stream ends at construction, so nothing else may append until
    // finish. pos_ is initialised from base_ and must stay declared after it. `im` is held by
    // reference because finish fills it in, so it must outlive the writer.
    RawWriter(Stream& stream, StoredImage& im)
        : stream_(stream),
          im_(im),
          base_(stream.length()),
          pos_(base_),
          packed_(static_cast<size_t>(packedRowBytes(im.rec.type, im.rec.width))),
          mask_(lastByteMask(im.rec.type, im.rec.width)) {}

    // rowBytes is the caller's stride; only the first packed_ bytes of each row are stored, and
    // any padding after them is skipped.
    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override {
        for (int32_t i = 0; i < rows; ++i, src += rowBytes) {
            uint8_t* out = nullptr;
            // A span cannot exceed the stream's buffer, so a wider row is built in line_ and
            // written with writeAt. Both branches store the same bytes.
            if (packed_ <= Stream::kBufferBytes) {
                if (int32_t r = stream_.writeSpan(pos_, packed_, &out)) return r;
                std::memcpy(out, src, packed_);
                out[packed_ - 1] &= mask_;
                // The CRC is taken after masking, over the bytes as stored. Taken over src it
                // would include pad bits that never reach the stream, and reading back would fail.
                crc_ = crc32Of(out, packed_, crc_);
            } else {
                line_.assign(src, src + packed_);
                line_[packed_ - 1] &= mask_;
                crc_ = crc32Of(line_.data(), packed_, crc_);
                if (int32_t r = stream_.writeAt(pos_, line_.data(), packed_)) return r;
            }
            pos_ += static_cast<int64_t>(packed_);
        }
        return ZF_OK;
    }

    // Until this runs the record has no extent for the new payload. The running CRC already covers
    // the rows written, so nothing is read back.
    int32_t finish() override {
        im_.dataOffset = static_cast<uint64_t>(base_);
        im_.dataLength = static_cast<uint64_t>(pos_ - base_);
        im_.dataCrc = crc_;
        return ZF_OK;
    }

  private:
    Stream& stream_;
    StoredImage& im_;
    int64_t base_;
    int64_t pos_;
    size_t packed_;
    uint8_t mask_;
    uint32_t crc_ = 0;
    std::vector<uint8_t> line_;
};

// A one-image TIFF stream; libtiff patches its header, so the CRC is taken
// over the finished extent.
class TiffPayloadWriter : public RowWriter {
  public:
    TiffPayloadWriter(Stream& stream, StoredImage& im, int64_t base)
        : stream_(stream), im_(im), base_(base) {}

    int32_t start(const Limits& limits) {
        if (int32_t r = TiffHandle::open(stream_, base_, -1, "wl", limits, false, handle_))
            return r;
        // The palette stays in the record, so no colour map is written and palette images go out
        // as plain grey indexes. maskBits keeps masks apart from other bilevel images; tiffMatches
        // expects exactly these choices when reading.
        TiffImagePlan plan;
        plan.compression = im_.tiffCompression;
        plan.page = false;
        plan.colorMap = false;
        plan.maskBits = im_.rec.role == ZF_ROLE_MASK;
        return beginTiffImage(*handle_, im_.rec, plan, inner_);
    }

    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override {
        return inner_->write(src, rows, rowBytes);
    }

    // The order matters: the row writer finishes and is dropped while its handle still lives, then
    // the directory is written and the handle closed. Only after that is the stream length final.
    // With base_ 1000 and a final length of 1450, the extent is offset 1000, length 450.
    int32_t finish() override {
        if (int32_t r = inner_->finish()) return r;
        inner_.reset();
        if (!TIFFWriteDirectory(handle_->tif())) return handle_->fault();
        if (int32_t r = handle_->close()) return r;
        handle_.reset();
        im_.dataOffset = static_cast<uint64_t>(base_);
        im_.dataLength = static_cast<uint64_t>(stream_.length() - base_);
        return crcOfExtent(stream_, im_.dataOffset, im_.dataLength, im_.dataCrc);
    }

  private:
    Stream& stream_;
    StoredImage& im_;
    int64_t base_;
    // Declared before inner_ so that it is destroyed after it, also when a writer is dropped
    // without finish.
    std::unique_ptr<TiffHandle> handle_;
    std::unique_ptr<RowWriter> inner_;
};

class JpegPayloadWriter : public RowWriter {
  public:
    // inner_ writes through window_, so window_ must stay declared first.
    JpegPayloadWriter(Stream& stream, StoredImage& im, int64_t base)
        : stream_(stream), im_(im), base_(base), window_(stream, base), inner_(window_) {}

    int32_t start(int32_t quality) { return inner_.start(im_.rec, quality); }
    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override {
        return inner_.write(src, rows, rowBytes);
    }
    int32_t finish() override {
        if (int32_t r = inner_.finish()) return r;
        // Stream errors met by the window are asked for separately, before an extent is recorded
        // for a payload that was not fully stored.
        if (int32_t r = window_.failure()) return r;
        im_.dataOffset = static_cast<uint64_t>(base_);
        im_.dataLength = static_cast<uint64_t>(stream_.length() - base_);
        return crcOfExtent(stream_, im_.dataOffset, im_.dataLength, im_.dataCrc);
    }

  private:
    Stream& stream_;
    StoredImage& im_;
    int64_t base_;
    StreamWindow window_;
    JpegWriter inner_;
};

class RawReader : public RowReader {
  public:
    // Copies the record, unlike the writers, so the caller's one may go away; the stream must
    // still outlive the reader.
    RawReader(Stream& stream, const StoredImage& im)
        : stream_(stream),
          im_(im),
          pos_(static_cast<int64_t>(im.dataOffset)),
          packed_(static_cast<size_t>(packedRowBytes(im.rec.type, im.rec.width))) {}

    int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) override {
        const size_t n = packed_ * static_cast<size_t>(rows);
        // Rows without gaps are read and checksummed in one go. With another stride, say 3 packed
        // bytes in rows of 4, they land at 0, 4 and 8, and the spare byte stays untouched and out
        // of the CRC.
        if (rowBytes == packed_) {
            if (int32_t r = stream_.readAt(pos_, dst, n)) return r;
            crc_ = crc32Of(dst, n, crc_);
        } else {
            for (int32_t i = 0; i < rows; ++i, dst += rowBytes) {
                if (int32_t r =
                        stream_.readAt(pos_ + static_cast<int64_t>(packed_) * i, dst, packed_)) {
                    return r;
                }
                crc_ = crc32Of(dst, packed_, crc_);
            }
        }
        pos_ += static_cast<int64_t>(n);
        return ZF_OK;
    }

    // The stored CRC covers the whole extent, so the sum continues over what was not read. For
    // 1000 bytes of which 400 were read, `done` is 400 and the other 600 are read here. A local
    // copy of crc_ is extended, so the reader's own state stays as it was.
    int32_t finish() override {
        const uint64_t done = static_cast<uint64_t>(pos_) - im_.dataOffset;
        uint32_t crc = crc_;
        if (done < im_.dataLength) {
            // The rows not asked for still count.
            std::vector<uint8_t> buf(kCopyBytes);
            for (uint64_t at = done; at < im_.dataLength;) {
                const size_t k =
                    static_cast<size_t>(std::min<uint64_t>(kCopyBytes, im_.dataLength - at));
                if (int32_t r =
                        stream_.readAt(static_cast<int64_t>(im_.dataOffset + at), buf.data(), k)) {
                    return r;
                }
                crc = crc32Of(buf.data(), k, crc);
                at += k;
            }
        }
        return crc == im_.dataCrc ? ZF_OK : ZF_E_CORRUPT;
    }

  private:
    Stream& stream_;
    const StoredImage im_;
    int64_t pos_;
    size_t packed_;
    uint32_t crc_ = 0;
};

// Decoded rows of an inner stream, its extent checked at the end.
class CheckedReader : public RowReader {
  public:
    // openPayloadReader fills handle and inner_ before the reader is handed out; read and finish
    // need inner_ set.
    CheckedReader(Stream& stream, const StoredImage& im) : stream_(stream), im_(im) {}
    int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) override {
        return inner_->read(dst, rows, rowBytes);
    }
    int32_t finish() override {
        // The CRC is over the encoded bytes, not the decoded rows, so it holds however many rows
        // were asked for.
        if (int32_t r = inner_->finish()) return r;
        return checkCrc(stream_, im_);
    }

    std::unique_ptr<TiffHandle> handle;  // before inner_: the reader uses it
    std::unique_ptr<RowReader> inner_;

  private:
    Stream& stream_;
    const StoredImage im_;
};

// The inner TIFF must hold exactly what the record says, as we write it.
bool tiffMatches(const TiffLayout& L, const StoredImage& im) {
    const ImageRecord& r = im.rec;
    if (L.width != static_cast<uint32_t>(r.width) || L.height != static_cast<uint32_t>(r.height)) {
        return false;
    }
    if (L.tiled || L.separate || L.alpha >= 0) return false;
    switch (r.type) {
        case ZF_TYPE_BILEVEL:
            return L.kind == TiffLayout::Kind::Grey && L.bits == 1 && L.samples == 1 &&
                   L.invert == (r.role != ZF_ROLE_MASK);
        case ZF_TYPE_GREY4:
        case ZF_TYPE_PALETTE4:
            // Palette types must look like grey here, since their indexes are written without a
            // colour map.
            return L.kind == TiffLayout::Kind::Grey && L.bits == 4 && L.samples == 1 && !L.invert;
        case ZF_TYPE_GREY8:
        case ZF_TYPE_PALETTE8:
            return L.kind == TiffLayout::Kind::Grey && L.bits == 8 && L.samples == 1 && !L.invert;
        case ZF_TYPE_RGB:
            return L.kind == TiffLayout::Kind::Rgb && L.bits == 8 && L.samples == 3;
        default:
            return false;
    }
}

}  // namespace

// Uses rec.type, which must be set before the call. An option that does not suit the type falls
// back: JPEG on a bilevel image gives G4, and on a palette image Deflate.
void planPayload(int32_t option, StoredImage& im) {
    const int32_t type = im.rec.type;
    im.tiffCompression = 0;
    if (type == ZF_TYPE_BILEVEL) {
        if (option == ZF_OPTION_NONE) {
            im.codec = kRaw;
        } else {
            im.codec = kTiff;
            im.tiffCompression = COMPRESSION_CCITTFAX4;
        }
    } else if (option == ZF_OPTION_DEFAULT || option == ZF_OPTION_NONE) {
        im.codec = kRaw;
    } else if (option == ZF_OPTION_JPEG && (type == ZF_TYPE_GREY8 || type == ZF_TYPE_RGB)) {
        im.codec = kJpeg;
    } else {
        im.codec = kTiff;
        im.tiffCompression = COMPRESSION_ADOBE_DEFLATE;
    }
    // The record keeps the option in effect, not the one requested: the default option on an RGB
    // image is written back as ZF_OPTION_NONE.
    switch (im.codec) {
        case kRaw:
            im.rec.option = ZF_OPTION_NONE;
            break;
        case kJpeg:
            im.rec.option = ZF_OPTION_JPEG;
            break;
        default:
            im.rec.option = optionOfTiffCompression(im.tiffCompression);
            break;
    }
}

// Call planPayload first, as the codec and TIFF compression are taken from `im`. `im` must outlive
// the writer, and `writer` is assigned only on success.
int32_t openPayloadWriter(DocContext& ctx, StoredImage& im, int32_t quality,
                          std::unique_ptr<RowWriter>& writer) {
    // Recorded for each codec, though only the JPEG writer is given it.
    im.rec.quality = quality;
    const int64_t base = ctx.stream.length();
    switch (im.codec) {
        case kRaw:
            writer = std::make_unique<RawWriter>(ctx.stream, im);
            return ZF_OK;
        case kTiff: {
            auto w = std::make_unique<TiffPayloadWriter>(ctx.stream, im, base);
            if (int32_t r = w->start(ctx.limits)) return r;
            writer = std::move(w);
            return ZF_OK;
        }
        default: {
            auto w = std::make_unique<JpegPayloadWriter>(ctx.stream, im, base);
            if (int32_t r = w->start(quality)) return r;
            writer = std::move(w);
            return ZF_OK;
        }
    }
}

// Raw payloads open without touching the stream, while TIFF and JPEG headers are compared with the
// record here. Damage in the data shows only at finish, after rows were delivered, so callers must
// check its result too.
int32_t openPayloadReader(DocContext& ctx, const StoredImage& im,
                          std::unique_ptr<RowReader>& reader) {
    const int64_t offset = static_cast<int64_t>(im.dataOffset);
    const int64_t length = static_cast<int64_t>(im.dataLength);
    if (im.codec == kRaw) {
        reader = std::make_unique<RawReader>(ctx.stream, im);
        return ZF_OK;
    }
    auto checked = std::make_unique<CheckedReader>(ctx.stream, im);
    if (im.codec == kTiff) {
        if (int32_t r = TiffHandle::open(ctx.stream, offset, length, "rO", ctx.limits, false,
                                         checked->handle)) {
            return r;
        }
        TiffLayout layout;
        if (int32_t r = readTiffLayout(*checked->handle, ctx.limits, layout)) return r;
        uint16_t compression = 0;
        TIFFGetFieldDefaulted(checked->handle->tif(), TIFFTAG_COMPRESSION, &compression);
        if (!tiffMatches(layout, im) || compression != im.tiffCompression) return ZF_E_CORRUPT;
        if (int32_t r = makeTiffReader(*checked->handle, layout, checked->inner_)) return r;
    } else {
        auto j =
            std::make_unique<JpegReader>(ctx.stream, offset, length, ctx.limits, &ctx.progress);
        ImageRecord rec;
        if (int32_t r = j->open(rec)) return r;
        // Only size and type are compared; role, option and the rest come from the stored record.
        if (rec.width != im.rec.width || rec.height != im.rec.height || rec.type != im.rec.type) {
            return ZF_E_CORRUPT;
        }
        checked->inner_ = std::move(j);
    }
    // Handed over only once every check has passed; an earlier return frees the handle and leaves
    // `reader` alone.
    reader = std::move(checked);
    return ZF_OK;
}

// An empty extent gives 0 without a read. On failure `crc` holds a partial sum and must not be
// used.
int32_t crcOfExtent(Stream& stream, uint64_t offset, uint64_t n, uint32_t& crc) {
    crc = 0;
    for (uint64_t at = 0; at < n;) {
        // A span is limited to the stream's buffer, so long extents go in pieces, each summed
        // before the next readSpan.
        const size_t k = static_cast<size_t>(std::min<uint64_t>(Stream::kBufferBytes, n - at));
        const uint8_t* p = nullptr;
        if (int32_t r = stream.readSpan(static_cast<int64_t>(offset + at), k, &p)) return r;
        crc = crc32Of(p, k, crc);
        at += k;
    }
    return ZF_OK;
}

}  // namespace zf::zwf
