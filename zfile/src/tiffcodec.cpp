// TIFF images through libtiff over stream windows.
#include "tiffcodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "density.h"

namespace zf {

namespace {

// libtiff's largest single block: 256 MiB, less when the image limit is lowered.
constexpr int64_t kMaxSingleAlloc = int64_t{256} << 20;
// Lower end of the clamp in TiffHandle::open(): an image limit of 1 MiB doubles to 2 MiB and is
// raised to 16 MiB.
constexpr int64_t kMinSingleAlloc = int64_t{16} << 20;
// Rows decoded at once (a tile row, a strip of every plane, an RGBA band).
constexpr int64_t kMaxBand = int64_t{64} << 20;
// Strips of the writer other than fax: about this many bytes.
constexpr int64_t kStripBytes = 64 * 1024;

// The client handle is the window's address given to TIFFClientOpenExt, so the window must not
// move while the TIFF is open.
StreamWindow& windowOf(thandle_t h) {
    return *static_cast<StreamWindow*>(h);
}

tmsize_t readProc(thandle_t h, void* buffer, tmsize_t n) {
    return static_cast<tmsize_t>(windowOf(h).read(buffer, n));
}

tmsize_t writeProc(thandle_t h, void* buffer, tmsize_t n) {
    return static_cast<tmsize_t>(windowOf(h).write(buffer, n));
}

toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    StreamWindow& w = windowOf(h);
    int64_t from = 0;
    switch (whence) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            from = w.position();
            break;
        case SEEK_END:
            from = w.size();
            break;
        default:
            return static_cast<toff_t>(-1);
    }
    // Offsets from the current position or the end may be negative.
    const int64_t delta = static_cast<int64_t>(offset);
    // The first test keeps the sum from overflowing, and a negative sum is refused before the
    // window sees it. With from = 100, an offset of -30 arrives as a huge unsigned number, becomes
    // -30 again in delta and gives 70.
    if ((delta > 0 && delta > INT64_MAX - from) || from + delta < 0 || !w.seek(from + delta)) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(from + delta);
}

int closeProc(thandle_t) {
    return 0;  // the stream is the caller's
}

toff_t sizeProc(thandle_t h) {
    return static_cast<toff_t>(windowOf(h).size());
}

// Zero tells libtiff that the file cannot be mapped, so it reads through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

}  // namespace

// Runs inside libtiff calls, with the TiffHandle given at open() as `self`. It only counts; the
// code that made the call turns the count or the failed result into an error code.
int TiffHandle::onError(TIFF*, void* self, const char*, const char*, va_list) {
    if (self) ++static_cast<TiffHandle*>(self)->errors_;
    return 1;  // handled: nothing reaches libtiff's global handlers
}

int TiffHandle::onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

int32_t TiffHandle::open(Stream& stream, int64_t base, int64_t limit, const char* mode,
                         const Limits& limits, bool holdSignature,
                         std::unique_ptr<TiffHandle>& out) {
    std::unique_ptr<TiffHandle> h(new TiffHandle(stream, base, limit));
    // Set before the open because libtiff writes a new file's header, which begins with the four
    // signature bytes, while opening.
    if (holdSignature) h->window_.hold(4);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return ZF_E_NOMEM;
    // Caps each single allocation inside libtiff, so a damaged count fails there instead of
    // reserving huge memory. The default image limit of 1 GiB doubles to 2 GiB and is cut to 256
    // MiB.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(
                     std::clamp(2 * limits.maxImageBytes, kMinSingleAlloc, kMaxSingleAlloc)));
    // This raw pointer stays valid after the move into `out`: the unique_ptr moves, the TiffHandle
    // does not.
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, h.get());
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, nullptr);
    h->tif_ = TIFFClientOpenExt("zfile", mode, &h->window_, readProc, writeProc, seekProc,
                                closeProc, sizeProc, mapProc, unmapProc, options);
    // libtiff has copied what it needs by now, so the options go whether the open worked or not.
    TIFFOpenOptionsFree(options);
    if (!h->tif_) return h->fault(ZF_E_CORRUPT);
    out = std::move(h);
    return ZF_OK;
}

// Drops a handle that close() has not ended. TIFFClose may still write rows or a half-built
// directory, so the window is detached first to keep them out of the stream.
TiffHandle::~TiffHandle() {
    if (!tif_) return;
    window_.detach();
    TIFFClose(tif_);
}

// The orderly end, for output that must reach the stream. TIFFClose returns nothing, so its
// failure shows only in the errors counted while it runs, and the count is cleared first to leave
// out older ones. With tif_ null the destructor does not close again, and a second call gives
// ZF_OK.
int32_t TiffHandle::close() {
    if (!tif_) return ZF_OK;
    errors_ = 0;
    TIFFClose(tif_);
    tif_ = nullptr;
    return fault(errors_ ? ZF_E_CODEC : ZF_OK);
}

// ---------------------------------------------------------------------------
// Reading

namespace {

bool deepSamples(int bits) {
    return bits == 8 || bits == 16;
}

// Reads the ColorMap of a palette directory into a classified index map.
int32_t readPalette(TIFF* tif, int bits, IndexMap& map) {
    uint16_t* r = nullptr;
    uint16_t* g = nullptr;
    uint16_t* b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return ZF_E_CORRUPT;
    // Callers pass at most 8 bits, so n is at most 256 and rgb has room for every entry.
    const int n = 1 << bits;
    // Old writers stored 8-bit maps: every entry below 256.
    bool eightBit = true;
    for (int i = 0; i < n; ++i) eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
    // Map entries are 16 bits wide, so normally the high byte is the colour: 0x8000 gives 128. In
    // an 8-bit map the entry is the colour itself.
    const int shift = eightBit ? 0 : 8;
    uint8_t rgb[768];
    for (int i = 0; i < n; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(r[i] >> shift);
        rgb[3 * i + 1] = static_cast<uint8_t>(g[i] >> shift);
        rgb[3 * i + 2] = static_cast<uint8_t>(b[i] >> shift);
    }
    classifyPalette(rgb, n, bits, map);
    return ZF_OK;
}

DensityUnit unitOf(uint16_t unit) {
    switch (unit) {
        case RESUNIT_CENTIMETER:
            return DensityUnit::Centimetre;
        case RESUNIT_NONE:
            return DensityUnit::None;
        default:
            return DensityUnit::Inch;
    }
}

// Rows decoded at once and what they take; ZF_E_LIMIT beyond kMaxBand.
int32_t planBand(TIFF* tif, TiffLayout& L) {
    // Separate planes are decoded side by side, so a band holds its rows once per sample.
    const int64_t planes = L.separate ? L.samples : 1;
    if (L.kind == TiffLayout::Kind::Rgba) {
        // A strip or a tile row per band, so libtiff decodes each once.
        uint32_t rows = 0;
        if (L.tiled) {
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
        } else {
            TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        }
        // A missing tile length leaves 0, which is raised to 1; the default strip of 2^32 - 1 rows
        // is cut to the height.
        L.bandRows = std::clamp<uint32_t>(rows, 1, L.height);
        return int64_t{4} * L.width * L.bandRows > kMaxBand ? ZF_E_LIMIT : ZF_OK;
    }
    if (L.tiled) {
        uint32_t tw = 0, tl = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw) ||
            !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl) || tw == 0 || tl == 0) {
            return ZF_E_CORRUPT;
        }
        // Tile rows must end on a byte so that they join into image rows.
        if ((int64_t{tw} * (L.separate ? 1 : L.samples) * L.bits) % 8 != 0) return ZF_E_UNSUPPORTED;
        const int64_t across = (int64_t{L.width} + tw - 1) / tw;
        const int64_t tileRow = TIFFTileRowSize64(tif);
        L.bandRows = tl;
        if (tileRow <= 0) return ZF_E_CORRUPT;
        if (TIFFTileSize64(tif) > static_cast<uint64_t>(kMaxBand)) return ZF_E_LIMIT;
        // An RGB image 1000 pixels wide in contiguous 8-bit tiles of 256 by 256 needs 1 * 256 * 4
        // * 768 = 786432 bytes.
        return planes * tl * across * tileRow > kMaxBand ? ZF_E_LIMIT : ZF_OK;
    }
    if (!L.separate) {
        L.bandRows = 1;  // scanline by scanline
        return ZF_OK;
    }
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    L.bandRows = std::clamp<uint32_t>(rows, 1, L.height);
    // For separate planes this is the row of a single plane, hence the factor `planes` below.
    const int64_t line = TIFFScanlineSize64(tif);
    if (line <= 0) return ZF_E_CORRUPT;
    return planes * L.bandRows * line > kMaxBand ? ZF_E_LIMIT : ZF_OK;
}

}  // namespace

// Reads the tags of the current directory and settles how its rows will be decoded: directly where
// the samples can be converted here, else through libtiff's RGBA reader. The type is chosen before
// the size check, because the packed row size depends on it, and the band is planned after that
// check, on bounded dimensions. L is complete only when ZF_OK is returned.
int32_t readTiffLayout(TiffHandle& handle, const Limits& limits, TiffLayout& L) {
    TIFF* tif = handle.tif();
    L = TiffLayout{};
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
        return ZF_E_CORRUPT;
    }
    uint16_t bits = 1, spp = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE, photometric = 0, extraCount = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return ZF_E_CORRUPT;
    // extraCount must stay below spp, so that at least one colour sample remains in the
    // subtraction below.
    if (width == 0 || height == 0 || spp == 0 || extraCount >= spp) return ZF_E_CORRUPT;
    if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID) return ZF_E_UNSUPPORTED;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return ZF_E_UNSUPPORTED;
    // A build of libtiff may lack a codec; asking now gives ZF_E_UNSUPPORTED instead of a failure
    // at the first row.
    if (!TIFFIsCODECConfigured(compression)) return ZF_E_UNSUPPORTED;

    L.width = width;
    L.height = height;
    L.bits = bits;
    L.samples = spp;
    L.tiled = TIFFIsTiled(tif) != 0;
    // With a single sample both layouts hold the same bytes, so it counts as contiguous.
    L.separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    const int colour = spp - extraCount;
    // Takes the first extra sample marked as alpha. With 5 samples, 2 of them extra, colour is 3,
    // and an alpha in the second extra has index 3 + 1 = 4.
    for (int i = 0; i < extraCount && extraTypes; ++i) {
        if (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA || extraTypes[i] == EXTRASAMPLE_UNASSALPHA) {
            L.alpha = colour + i;
            L.premultiplied = extraTypes[i] == EXTRASAMPLE_ASSOCALPHA;
            break;
        }
    }

    using Kind = TiffLayout::Kind;
    int32_t type = 0;
    // Old-style JPEG is read only through libtiff's RGBA road.
    const bool own = compression != COMPRESSION_OJPEG;
    // 0xFFFF matches no case, so old-style JPEG leaves type at 0 and reaches the RGBA branch
    // below.
    switch (own ? photometric : 0xFFFF) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            // Samples below 8 bits are taken only when alone in the pixel, because convert()
            // treats such rows as packed single samples.
            if (colour == 1 && (deepSamples(bits) || spp == 1)) {
                L.kind = Kind::Grey;
                L.invert = photometric == PHOTOMETRIC_MINISWHITE;
                type = bits == 1 ? ZF_TYPE_BILEVEL : bits <= 4 ? ZF_TYPE_GREY4 : ZF_TYPE_GREY8;
            }
            break;
        case PHOTOMETRIC_PALETTE:
            if (spp == 1 && bits <= 8) {
                if (int32_t r = readPalette(tif, bits, L.map)) return r;
                L.kind = Kind::Palette;
                type = L.map.type;
            }
            break;
        case PHOTOMETRIC_RGB:
            if (colour >= 3 && deepSamples(bits)) {
                L.kind = Kind::Rgb;
                type = ZF_TYPE_RGB;
            }
            break;
        case PHOTOMETRIC_SEPARATED: {
            uint16_t inks = INKSET_CMYK;
            TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
            if (inks == INKSET_CMYK && colour >= 4 && deepSamples(bits)) {
                L.kind = Kind::Cmyk;
                type = ZF_TYPE_RGB;
            }
            break;
        }
        case PHOTOMETRIC_YCBCR:
            // libjpeg turns the samples into RGB.
            if (compression == COMPRESSION_JPEG && spp == 3 && bits == 8 && !L.separate &&
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) {
                // The colour mode is set before planBand() asks for row sizes, since it makes
                // libtiff count full RGB rows instead of subsampled YCbCr.
                L.kind = Kind::Rgb;
                // The three samples become red, green and blue, so none is left to serve as alpha.
                L.alpha = -1;
                type = ZF_TYPE_RGB;
            }
            break;
        default:
            break;
    }
    // No case took the directory, so libtiff is asked whether its own RGBA conversion can.
    if (type == 0) {
        char message[1024];
        if (!TIFFRGBAImageOK(tif, message)) return ZF_E_UNSUPPORTED;
        L.kind = Kind::Rgba;
        type = ZF_TYPE_RGB;
    }
    if (int32_t r = checkImageSize(limits, width, height, type)) return r;
    if (int32_t r = planBand(tif, L)) return r;

    float xRes = 0, yRes = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    L.rec.width = static_cast<int32_t>(width);
    L.rec.height = static_cast<int32_t>(height);
    L.rec.xDpi = dpiOf(xRes, unitOf(unit));
    L.rec.yDpi = dpiOf(yRes, unitOf(unit));
    L.rec.type = type;
    L.rec.option = optionOfTiffCompression(compression);
    if (L.kind == Kind::Palette) std::memcpy(L.rec.palette, L.map.palette, sizeof L.rec.palette);
    return ZF_OK;
}

namespace {

// Values of 8 bits from samples of 8 or 16 (host order, high byte kept).
inline uint8_t sampleAt(const uint8_t* row, int bits, size_t index) {
    if (bits == 8) return row[index];
    // libtiff delivers 16-bit samples in host order, so shifting the value works on either byte
    // order: 0xABCD gives 0xAB. The copy avoids an unaligned access.
    uint16_t v;
    std::memcpy(&v, row + 2 * index, 2);
    return static_cast<uint8_t>(v >> 8);
}

// A colour value over white under its alpha.
inline uint8_t overWhite(int v, int a, bool premultiplied) {
    // A premultiplied value already carries its alpha, so only the white share is added: 64 at
    // alpha 128 gives 64 + 127 = 191. The cap catches damaged values larger than their alpha.
    if (premultiplied) return static_cast<uint8_t>(std::min(255, v + 255 - a));
    // Weighs value and white, with 127 added for rounding: 100 at alpha 128 gives (12800 + 32385 +
    // 127) / 255 = 177.
    return static_cast<uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
}

// Delivers the rows of one image from top to bottom in the packed output type. start() sizes the
// buffers by how the samples are stored; read() then takes each row through sourceRow(), which
// yields its samples as one contiguous row, and convert(). Rows come as single scanlines, from
// bands of strips or tiles, or from RGBA bands. The handle must outlive the reader and stay on the
// same directory while rows are read.
class TiffRowReader : public RowReader {
  public:
    TiffRowReader(TiffHandle& h, const TiffLayout& L) : h_(h), L_(L) {}

    ~TiffRowReader() override {
        if (rgbaStarted_) TIFFRGBAImageEnd(&rgba_);
    }

    int32_t start() {
        TIFF* tif = h_.tif();
        using Kind = TiffLayout::Kind;
        if (L_.kind == Kind::Rgba) {
            char message[1024];
            // The argument 1 makes libtiff stop at the first decoding error.
            if (!TIFFRGBAImageBegin(&rgba_, tif, 1, message)) return h_.fault(ZF_E_UNSUPPORTED);
            rgbaStarted_ = true;
            // Orientation is ignored: rows as stored, top row first.
            rgba_.req_orientation = ORIENTATION_TOPLEFT;
            rgba_.orientation = ORIENTATION_TOPLEFT;
            band_.resize(size_t{4} * L_.width * L_.bandRows);
        } else if (!L_.tiled && !L_.separate) {
            const tmsize_t line = TIFFScanlineSize(tif);
            if (line <= 0) return h_.fault(ZF_E_CORRUPT);
            line_.resize(static_cast<size_t>(line));
        } else {
            planes_ = L_.separate ? L_.samples : 1;
            if (L_.tiled) {
                uint32_t tw = 0;
                TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
                tileWidth_ = tw;
                tileRow_ = static_cast<size_t>(TIFFTileRowSize64(tif));
                // Band rows are whole tiles wide and may run past the right edge: a width of 600
                // with tiles of 256 gives (600 + 255) / 256 = 3 tiles, or 768 pixels.
                planeRow_ = tileRow_ * ((L_.width + tw - 1) / tw);
                tile_.resize(static_cast<size_t>(TIFFTileSize64(tif)));
            } else {
                planeRow_ = static_cast<size_t>(TIFFScanlineSize64(tif));
            }
            band_.resize(planes_ * planeRow_ * L_.bandRows);
            // Only 8 and 16 bits occur with several planes, since the smaller depths need a single
            // sample, so bits / 8 is 1 or 2.
            if (planes_ > 1) line_.resize(size_t{L_.width} * L_.samples * (L_.bits / 8));
        }
        if (L_.kind == Kind::Palette || L_.bits == 2) scratch_.resize(L_.width);
        return ZF_OK;
    }

    int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) override {
        // row_ carries over between calls, so rows may be asked for in portions of any size, as
        // long as their sum stays within the height.
        for (int32_t i = 0; i < rows; ++i, dst += rowBytes, ++row_) {
            const uint8_t* src = nullptr;
            if (int32_t r = sourceRow(src)) return r;
            convert(src, dst);
        }
        return ZF_OK;
    }

  private:
    // The stored samples of row_ as one contiguous row (RGBA: 4-byte pixels).
    int32_t sourceRow(const uint8_t*& src) {
        TIFF* tif = h_.tif();
        if (L_.kind == TiffLayout::Kind::Rgba) {
            if (int32_t r = fillBand()) return r;
            src = band_.data() + size_t{4} * L_.width * (row_ - bandStart_);
            return ZF_OK;
        }
        if (!L_.tiled && !L_.separate) {
            // Rows are asked for in ascending order, so libtiff can go on within a compressed
            // strip instead of decoding it again from its start.
            if (TIFFReadScanline(tif, line_.data(), row_, 0) != 1) return h_.fault();
            src = line_.data();
            return ZF_OK;
        }
        if (int32_t r = fillBand()) return r;
        const size_t offset = planeRow_ * (row_ - bandStart_);
        if (planes_ == 1) {
            src = band_.data() + offset;
            return ZF_OK;
        }
        const size_t bytes = static_cast<size_t>(L_.bits / 8);
        const size_t stride = bytes * static_cast<size_t>(L_.samples);
        // Joins the planes into pixels. For 8-bit RGB the stride is 3: plane 0 fills bytes 0, 3,
        // 6, plane 1 bytes 1, 4, 7 and plane 2 bytes 2, 5, 8.
        for (size_t s = 0; s < planes_; ++s) {
            const uint8_t* plane = band_.data() + s * planeRow_ * L_.bandRows + offset;
            uint8_t* out = line_.data() + s * bytes;
            for (uint32_t x = 0; x < L_.width; ++x)
                std::memcpy(out + x * stride, plane + x * bytes, bytes);
        }
        src = line_.data();
        return ZF_OK;
    }

    // Decodes the band holding row_ when it is not the current one.
    int32_t fillBand() {
        if (bandLoaded_ && row_ >= bandStart_ && row_ < bandStart_ + L_.bandRows) return ZF_OK;
        TIFF* tif = h_.tif();
        // Cleared before decoding, so a band that fails halfway is not taken for a loaded one.
        bandLoaded_ = false;
        // Bands start at multiples of bandRows, which are strip or tile boundaries too. With 64
        // rows a band, row 150 lies in the band from 128, and an image of 160 rows leaves it 32
        // rows.
        bandStart_ = row_ - row_ % L_.bandRows;
        const uint32_t rows = std::min(L_.bandRows, L_.height - bandStart_);
        if (L_.kind == TiffLayout::Kind::Rgba) {
            rgba_.row_offset = static_cast<int>(bandStart_);
            rgba_.col_offset = 0;
            if (!TIFFRGBAImageGet(&rgba_, reinterpret_cast<uint32_t*>(band_.data()), L_.width,
                                  rows)) {
                return h_.fault();
            }
        } else if (L_.tiled) {
            for (size_t s = 0; s < planes_; ++s) {
                uint8_t* plane = band_.data() + s * planeRow_ * L_.bandRows;
                for (uint32_t x = 0, t = 0; x < L_.width; x += tileWidth_, ++t) {
                    // Decoded into tile_ first, because libtiff packs a tile's rows back to back,
                    // while the band sets the rows of neighbouring tiles side by side.
                    if (TIFFReadTile(tif, tile_.data(), x, bandStart_, 0,
                                     static_cast<uint16_t>(s)) < 0) {
                        return h_.fault();
                    }
                    // The last row of tiles may reach below the image; those rows are not copied.
                    for (uint32_t y = 0; y < rows; ++y) {
                        std::memcpy(plane + y * planeRow_ + t * tileRow_,
                                    tile_.data() + y * tileRow_, tileRow_);
                    }
                }
            }
        } else {
            for (size_t s = 0; s < planes_; ++s) {
                uint8_t* plane = band_.data() + s * planeRow_ * L_.bandRows;
                const uint32_t strip = TIFFComputeStrip(tif, bandStart_, static_cast<uint16_t>(s));
                if (TIFFReadEncodedStrip(tif, strip, plane,
                                         static_cast<tmsize_t>(planeRow_ * rows)) < 0) {
                    return h_.fault();
                }
            }
        }
        bandLoaded_ = true;
        return ZF_OK;
    }

    void convert(const uint8_t* src, uint8_t* dst) {
        const uint32_t w = L_.width;
        const int bits = L_.bits;
        const size_t spp = static_cast<size_t>(L_.samples);
        const int alpha = L_.alpha;
        switch (L_.kind) {
            case TiffLayout::Kind::Grey:
                // Both depths match the output packing, so the row is handled as whole bytes: 10
                // pixels of 1 bit take (10 + 7) / 8 = 2.
                if (bits == 1 || bits == 4) {
                    const size_t n = (size_t{w} * bits + 7) / 8;
                    if (!L_.invert) {
                        std::memcpy(dst, src, n);
                    } else {
                        invertBytes(src, n, dst);
                    }
                } else if (bits == 2) {
                    unpackIndices(src, 2, static_cast<int32_t>(w), scratch_.data());
                    for (uint32_t x = 0; x < w; ++x) {
                        // Inverts on the 2-bit scale, then widens to 4 bits: 15 / 3 = 5, so 0, 1,
                        // 2 and 3 become 0, 5, 10 and 15.
                        const int v = L_.invert ? 3 - scratch_[x] : scratch_[x];
                        scratch_[x] = static_cast<uint8_t>(v * 5);
                    }
                    static const uint8_t kSame[256] = {0, 1, 2,  3,  4,  5,  6,  7,
                                                       8, 9, 10, 11, 12, 13, 14, 15};
                    packIndices(scratch_.data(), static_cast<int32_t>(w), 4, kSame, dst);
                } else if (bits == 8 && spp == 1 && !L_.invert) {
                    std::memcpy(dst, src, w);
                } else {
                    // Reached by 16-bit grey, by grey with extra samples and by inverted 8-bit
                    // grey.
                    for (uint32_t x = 0; x < w; ++x) {
                        int v = sampleAt(src, bits, x * spp);
                        if (L_.invert) v = 255 - v;
                        if (alpha >= 0)
                            v = overWhite(v, sampleAt(src, bits, x * spp + alpha),
                                          L_.premultiplied);
                        dst[x] = static_cast<uint8_t>(v);
                    }
                }
                return;
            case TiffLayout::Kind::Palette:
                mapIndexRow(src, bits, static_cast<int32_t>(w), L_.map, scratch_.data(), dst);
                return;
            case TiffLayout::Kind::Rgb:
                // Three samples here mean no alpha, so the row already has the output layout.
                if (bits == 8 && spp == 3) {
                    std::memcpy(dst, src, size_t{3} * w);
                    return;
                }
                for (uint32_t x = 0; x < w; ++x) {
                    const int a = alpha >= 0 ? sampleAt(src, bits, x * spp + alpha) : 255;
                    for (size_t c = 0; c < 3; ++c) {
                        const int v = sampleAt(src, bits, x * spp + c);
                        dst[3 * x + c] = alpha >= 0 ? overWhite(v, a, L_.premultiplied)
                                                    : static_cast<uint8_t>(v);
                    }
                }
                return;
            case TiffLayout::Kind::Cmyk:
                for (uint32_t x = 0; x < w; ++x) {
                    // Each channel is the light its ink leaves times the light black leaves. Ink
                    // 55 with black 127 gives (200 * 128 + 127) / 255 = 100.
                    const int k = 255 - sampleAt(src, bits, x * spp + 3);
                    const int a = alpha >= 0 ? sampleAt(src, bits, x * spp + alpha) : 255;
                    for (size_t c = 0; c < 3; ++c) {
                        const int v = ((255 - sampleAt(src, bits, x * spp + c)) * k + 127) / 255;
                        dst[3 * x + c] = alpha >= 0 ? overWhite(v, a, L_.premultiplied)
                                                    : static_cast<uint8_t>(v);
                    }
                }
                return;
            case TiffLayout::Kind::Rgba:
                // ABGR words, colours premultiplied by alpha.
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t p;
                    std::memcpy(&p, src + 4 * x, 4);
                    const int a = static_cast<int>(TIFFGetA(p));
                    dst[3 * x] = overWhite(static_cast<int>(TIFFGetR(p)), a, true);
                    dst[3 * x + 1] = overWhite(static_cast<int>(TIFFGetG(p)), a, true);
                    dst[3 * x + 2] = overWhite(static_cast<int>(TIFFGetB(p)), a, true);
                }
                return;
        }
    }

    TiffHandle& h_;
    // A copy, so loading another layout into the caller's variable does not change this reader's.
    const TiffLayout L_;
    uint32_t row_ = 0;
    TIFFRGBAImage rgba_{};
    bool rgbaStarted_ = false;
    size_t planes_ = 1;
    uint32_t tileWidth_ = 0;
    size_t tileRow_ = 0;
    size_t planeRow_ = 0;
    bool bandLoaded_ = false;
    uint32_t bandStart_ = 0;
    std::vector<uint8_t> band_;  // planes one after the other, bandRows rows each
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> line_;
    std::vector<uint8_t> scratch_;
};

}  // namespace

// The reader is handed out only after start() succeeds; on an error `reader` keeps its old value.
int32_t makeTiffReader(TiffHandle& handle, const TiffLayout& layout,
                       std::unique_ptr<RowReader>& reader) {
    auto r = std::make_unique<TiffRowReader>(handle, layout);
    if (int32_t e = r->start()) return e;
    reader = std::move(r);
    return ZF_OK;
}

// ---------------------------------------------------------------------------
// Writing

uint16_t tiffCompressionFor(int32_t option, int32_t type) {
    const bool bilevel = type == ZF_TYPE_BILEVEL;
    switch (option) {
        case ZF_OPTION_NONE:
            return COMPRESSION_NONE;
        case ZF_OPTION_FAX_PACKBITS:
            // Fax coding takes only bilevel rows, so this option means Group 3 for them and
            // PackBits for other types.
            return bilevel ? COMPRESSION_CCITTFAX3 : COMPRESSION_PACKBITS;
        case ZF_OPTION_LZW:
            return COMPRESSION_LZW;
        case ZF_OPTION_DEFLATE:
            return COMPRESSION_ADOBE_DEFLATE;
        case ZF_OPTION_JPEG:
            // JPEG is kept for 8-bit grey and RGB; the other types fall back to a lossless scheme.
            if (bilevel) return COMPRESSION_CCITTFAX4;
            return type == ZF_TYPE_GREY8 || type == ZF_TYPE_RGB ? COMPRESSION_JPEG
                                                                : COMPRESSION_LZW;
        default:  // default and lossless
            return bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    }
}

// Maps a scheme back to an option, several schemes to one. The document's openWriter() reports the
// real choice through it: JPEG asked for a palette image becomes LZW and comes back as
// ZF_OPTION_LZW.
int32_t optionOfTiffCompression(uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return ZF_OPTION_NONE;
        case COMPRESSION_CCITTFAX4:
            return ZF_OPTION_LOSSLESS;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_PACKBITS:
            return ZF_OPTION_FAX_PACKBITS;
        case COMPRESSION_LZW:
            return ZF_OPTION_LZW;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return ZF_OPTION_DEFLATE;
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            return ZF_OPTION_JPEG;
        default:
            return ZF_OPTION_DEFAULT;
    }
}

namespace {

// Passes rows to libtiff in order, one scanline at a time, each copied or inverted into line_ and
// its unused end bits cleared. beginTiffImage() sets the tags before the first row; the directory
// itself is written later through the handle.
class TiffRowWriter : public RowWriter {
  public:
    TiffRowWriter(TiffHandle& h, const ImageRecord& rec, bool invert)
        : h_(h),
          packed_(static_cast<size_t>(packedRowBytes(rec.type, rec.width))),
          mask_(lastByteMask(rec.type, rec.width)),
          invert_(invert),
          line_(packed_) {}

    // libtiff may change the row it is given (predictors): it gets a copy.
    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override {
        for (int32_t i = 0; i < rows; ++i, src += rowBytes) {
            uint8_t* line = line_.data();
            if (invert_) {
                invertBytes(src, packed_, line);
            } else {
                std::memcpy(line, src, packed_);
            }
            // Clears the bits past the width, which an inversion may have set: 10 bilevel pixels
            // leave 6 bits of their second byte unused.
            line[packed_ - 1] &= mask_;
            // 1 is success; an encoder whose output failed answers 0.
            if (TIFFWriteScanline(h_.tif(), line, row_++, 0) != 1 || h_.window().failure()) {
                return h_.fault();
            }
        }
        return ZF_OK;
    }

    // Catches errors that libtiff reported without failing a scanline.
    int32_t finish() override { return h_.reportedError() ? h_.fault() : ZF_OK; }

  private:
    TiffHandle& h_;
    // Declared before line_, whose size the constructor takes from it.
    size_t packed_;
    uint8_t mask_;
    bool invert_;
    uint32_t row_ = 0;
    std::vector<uint8_t> line_;
};

}  // namespace

// Sets the tags of a new directory and makes the writer for its rows. The tags must be in place
// before the first scanline, when libtiff sets up the codec and fixes the layout. Each step
// depends on `ok`, so the first refused tag skips the rest and no writer is handed out.
int32_t beginTiffImage(TiffHandle& handle, const ImageRecord& rec, const TiffImagePlan& plan,
                       std::unique_ptr<RowWriter>& writer) {
    TIFF* tif = handle.tif();
    handle.clearErrors();
    const uint32_t width = static_cast<uint32_t>(rec.width);
    const uint32_t height = static_cast<uint32_t>(rec.height);
    const bool jpeg = plan.compression == COMPRESSION_JPEG;
    const bool fax =
        plan.compression == COMPRESSION_CCITTFAX3 || plan.compression == COMPRESSION_CCITTFAX4;
    uint16_t bits = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK;
    bool invert = false, colorMap = false;
    switch (rec.type) {
        case ZF_TYPE_BILEVEL:
            bits = 1;
            // Inverting the rows and tagging them MINISWHITE cancel out: a set input bit is stored
            // as 0, which still means white. With maskBits the bits go out unchanged under
            // MINISBLACK.
            invert = !plan.maskBits;
            photometric = plan.maskBits ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE;
            break;
        case ZF_TYPE_GREY4:
            bits = 4;
            break;
        case ZF_TYPE_PALETTE4:
        case ZF_TYPE_PALETTE8:
            bits = rec.type == ZF_TYPE_PALETTE4 ? 4 : 8;
            colorMap = plan.colorMap;
            if (colorMap) photometric = PHOTOMETRIC_PALETTE;
            break;
        case ZF_TYPE_RGB:
            spp = 3;
            // JPEG stores the image as YCbCr, while the colour mode set below lets rows still be
            // given as RGB.
            photometric = jpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
            break;
        default:
            break;
    }
    const int64_t rowBytes = packedRowBytes(rec.type, rec.width);
    uint32_t rowsPerStrip = height;
    if (!fax) {
        // An RGB row of 1000 pixels takes 3000 bytes, so a strip gets 65536 / 3000 = 21 rows. JPEG
        // cuts this to 16, because strips must end on whole blocks, which are 16 rows high with
        // 4:2:0. Very wide rows still get 1 row, or 16 for JPEG, and the height caps both.
        int64_t rows = std::max<int64_t>(1, kStripBytes / rowBytes);
        if (jpeg) rows = std::max<int64_t>(16, rows / 16 * 16);
        rowsPerStrip = static_cast<uint32_t>(std::min<int64_t>(rows, height));
    }
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, plan.compression) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(rec.xDpi)) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(rec.yDpi)) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (ok && plan.page) ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // The codec's own tags can be set only after COMPRESSION, which installs the codec that knows
    // them.
    if (ok && plan.compression == COMPRESSION_CCITTFAX3) {
        ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);  // one-dimensional
    }
    // The predictor stores differences between neighbouring pixels, which suits smooth tones;
    // palette indices have no such order, and libtiff's horizontal predictor does not take 4-bit
    // samples.
    if (ok &&
        (plan.compression == COMPRESSION_LZW || plan.compression == COMPRESSION_ADOBE_DEFLATE) &&
        (rec.type == ZF_TYPE_GREY8 || rec.type == ZF_TYPE_RGB)) {
        ok = TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (ok && jpeg) {
        ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, plan.quality);
        if (ok && rec.type == ZF_TYPE_RGB) {
            // 4:2:0 below quality 90, 4:4:4 from there; libjpeg converts.
            const uint16_t sub = plan.quality < 90 ? 2 : 1;
            ok = TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, sub, sub) &&
                 TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    }
    if (ok && colorMap) {
        // TIFF wants all reds, then all greens, then all blues, in 16 bits. Multiplying by 257
        // repeats the byte, so 128 becomes 0x8080 and 255 becomes 65535, and the shift by 8 in
        // readPalette() restores it.
        std::vector<uint16_t> map(3 * 256);
        const int n = 1 << bits;
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c)
                map[c * 256 + i] = static_cast<uint16_t>(rec.palette[3 * i + c] * 257);
        }
        // libtiff copies the three arrays, so the local vector may go afterwards.
        ok = TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    if (!ok) return handle.fault();
    writer = std::make_unique<TiffRowWriter>(handle, rec, invert);
    return ZF_OK;
}

}  // namespace zf
