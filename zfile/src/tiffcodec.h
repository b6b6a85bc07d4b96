// TIFF images through libtiff over a stream window: the handle, the layouts
// read and their conversion to the module's types, and the image writer.
// The TIFF format uses these on the whole stream; a one-image TIFF stream
// inside another container uses them on a window of it.
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <memory>

#include "backend.h"
#include "pixels.h"
#include "window.h"

namespace zf {

// A libtiff handle over a window of a stream. libtiff's errors and warnings
// stay with the handle; its largest single allocation is bounded.
class TiffHandle {
  public:
    // mode: "rO" to read (strip offsets loaded on demand), "wl" to write a
    // new little-endian file, "a" to append to the window's file. With
    // holdSignature the first bytes of a new file reach the stream only at
    // window().release(). ZF_E_CORRUPT when libtiff refuses the file.
    static int32_t open(Stream& stream, int64_t base, int64_t limit, const char* mode,
                        const Limits& limits, bool holdSignature, std::unique_ptr<TiffHandle>& out);

    // Frees the handle without stream I/O; what libtiff still writes is dropped.
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* tif() const { return tif_; }
    StreamWindow& window() { return window_; }

    // Closes with I/O (a write handle flushes what libtiff holds): 0, or the
    // failure. The handle is closed either way.
    int32_t close();

    // The result of a failed libtiff call: the stream's failure if it
    // failed, else `otherwise`.
    int32_t fault(int32_t otherwise = ZF_E_CODEC) const { return window_.failureOr(otherwise); }
    // libtiff reported an error since the last clearErrors().
    bool reportedError() const { return errors_ > 0; }
    void clearErrors() { errors_ = 0; }

  private:
    TiffHandle(Stream& stream, int64_t base, int64_t limit) : window_(stream, base, limit) {}
    static int onError(TIFF*, void* self, const char*, const char*, va_list);
    static int onWarning(TIFF*, void*, const char*, const char*, va_list);

    StreamWindow window_;
    TIFF* tif_ = nullptr;
    int errors_ = 0;
};

// How the samples of a TIFF directory become the module's rows.
struct TiffLayout {
    enum class Kind {
        Grey,     // 1, 2, 4, 8 or 16 bits, perhaps inverted, perhaps with alpha
        Palette,  // indices of 1, 2, 4 or 8 bits through `map`
        Rgb,      // 8 or 16 bits, perhaps with alpha
        Cmyk,     // 8 or 16 bits, perhaps with alpha
        Rgba      // anything TIFFRGBAImageOK accepts, decoded by libtiff
    };
    ImageRecord rec;
    Kind kind = Kind::Grey;
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 0;     // bits per sample
    int samples = 0;  // samples per pixel as stored
    int alpha = -1;   // sample index of the alpha, -1 none
    bool premultiplied = false;
    bool invert = false;  // WhiteIsZero grey
    bool tiled = false;
    bool separate = false;  // one plane per sample (strips or tiles)
    uint32_t bandRows = 0;  // rows decoded at once (strip or tile rows, RGBA bands)
    IndexMap map;
};

// Reads the layout of the handle's current directory. ZF_E_UNSUPPORTED for
// float, 12- and 32-bit samples and layouts no path reads, ZF_E_LIMIT for
// sizes beyond the limits (checked before anything is decoded),
// ZF_E_CORRUPT for missing or inconsistent fields.
int32_t readTiffLayout(TiffHandle& handle, const Limits& limits, TiffLayout& layout);

// Rows of the current directory top row first, as the layout says. The
// handle must stay on that directory while the reader lives.
int32_t makeTiffReader(TiffHandle& handle, const TiffLayout& layout,
                       std::unique_ptr<RowReader>& reader);

// How an image is stored.
struct TiffImagePlan {
    uint16_t compression = COMPRESSION_NONE;
    int32_t quality = 90;   // JPEG
    bool page = true;       // NewSubfileType 2 (one page of many)
    bool colorMap = true;   // palette types as Palette + ColorMap, else indices as BlackIsZero
    bool maskBits = false;  // bilevel bits verbatim as BlackIsZero (masks); else WhiteIsZero
};

// The compression of the TIFF format's option table for an image type.
uint16_t tiffCompressionFor(int32_t option, int32_t type);
// The option that names a TIFF compression (written back and reported on
// read): none 1, G4 2, G3 and PackBits 4, LZW 8, Deflate 32, JPEG 64.
int32_t optionOfTiffCompression(uint16_t compression);

// Sets the tags of rec's image in the handle's current directory and makes
// the writer of its rows, top row first. The directory is written by the
// caller (TIFFWriteDirectory) after the writer's finish.
int32_t beginTiffImage(TiffHandle& handle, const ImageRecord& rec, const TiffImagePlan& plan,
                       std::unique_ptr<RowWriter>& writer);

}  // namespace zf
