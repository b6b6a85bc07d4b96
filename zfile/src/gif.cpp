// GIF: the first image of a file, drawn on its logical screen, read through
// giflib's record walk (never the whole file); one image of 2, 16 or 256
// colours written as GIF87a. The signature goes in once the page is
// finished, so an unfinished file carries none.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "librarypage.h"
#include "pixels.h"

namespace zf {

namespace {

// A GIF stores each side in 16 bits, so this is the largest width or height a written image can
// have.
constexpr int32_t kMaxSide = 65535;

// Hands giflib bytes from the window that was given to it as UserData. A negative count from the
// window becomes 0, because giflib only compares the count with n. The cause of the failure is
// fetched later by resultOf, from the window itself.
int readGif(GifFileType* gif, GifByteType* buffer, int n) {
    const int64_t got = static_cast<StreamWindow*>(gif->UserData)->read(buffer, n);
    return got < 0 ? 0 : static_cast<int>(got);  // short: giflib's read failure
}

// All or nothing: a partly written buffer is reported as 0 bytes, so a partial count never reaches
// giflib.
int writeGif(GifFileType* gif, const GifByteType* buffer, int n) {
    return static_cast<StreamWindow*>(gif->UserData)->write(buffer, n) == n ? n : 0;
}

// Turns a giflib error into a ZF code. The window must be the one the handle worked on: giflib
// reports the same read error for a broken stream and for a file that is cut short, and failureOr
// tells them apart, giving ZF_E_CORRUPT only when the window has no failure of its own. Codes not
// listed, 0 among them, become ZF_E_CODEC.
int32_t resultOf(int error, const StreamWindow& w) {
    switch (error) {
        case D_GIF_ERR_READ_FAILED:
            return w.failureOr(ZF_E_CORRUPT);
        case D_GIF_ERR_NOT_GIF_FILE:
            return ZF_E_FORMAT;
        case D_GIF_ERR_NO_SCRN_DSCR:
        case D_GIF_ERR_NO_IMAG_DSCR:
        case D_GIF_ERR_NO_COLOR_MAP:
        case D_GIF_ERR_WRONG_RECORD:
        case D_GIF_ERR_DATA_TOO_BIG:
        case D_GIF_ERR_EOF_TOO_SOON:
            return ZF_E_CORRUPT;
        case E_GIF_ERR_WRITE_FAILED:
        case E_GIF_ERR_DISK_IS_FULL:
            return w.failureOr(ZF_E_IO);
        case D_GIF_ERR_NOT_ENOUGH_MEM:
        case E_GIF_ERR_NOT_ENOUGH_MEM:
            return ZF_E_NOMEM;
        default:
            return ZF_E_CODEC;
    }
}

// A decoding handle over a window, closed without stream I/O.
class GifIn {
  public:
    explicit GifIn(Stream& s) : window_(s) {}
    // The handle is null when firstImage was not called or DGifOpen failed, and then there is
    // nothing to close.
    ~GifIn() {
        int error = 0;
        if (gif_) DGifCloseFile(gif_, &error);
    }
    // A copy would close the same handle twice. The handle also keeps the address of window_, so
    // the object must stay where it is.
    GifIn(const GifIn&) = delete;
    GifIn& operator=(const GifIn&) = delete;

    GifFileType* gif() const { return gif_; }
    // Call it right after a giflib call fails, while the handle still holds that call's error.
    int32_t fault() const { return resultOf(gif_ ? gif_->Error : 0, window_); }

    // Opens the file and walks its records to the first image descriptor,
    // skipping extensions: ZF_E_CORRUPT when the file ends without one.
    int32_t firstImage() {
        int error = 0;
        // The window's address becomes the handle's UserData, which readGif casts back to
        // StreamWindow.
        gif_ = DGifOpen(&window_, readGif, &error);
        if (!gif_) return resultOf(error, window_);
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_, &record) != GIF_OK) return fault();
            switch (record) {
                case IMAGE_DESC_RECORD_TYPE:
                    // This fills gif->Image and any local colour map, which parseLayout reads, and
                    // leaves the handle at the pixel data, ready for the DGifGetLine calls in
                    // decode.
                    return DGifGetImageDesc(gif_) == GIF_OK ? ZF_OK : fault();
                case EXTENSION_RECORD_TYPE: {
                    int code = 0;
                    GifByteType* block = nullptr;
                    if (DGifGetExtension(gif_, &code, &block) != GIF_OK) return fault();
                    // Extension data comes in a chain of blocks that ends with a null pointer. It
                    // has to be drained to the end, or the next record type would be read from the
                    // middle of the extension.
                    while (block) {
                        if (DGifGetExtensionNext(gif_, &block) != GIF_OK) return fault();
                    }
                    break;
                }
                case TERMINATE_RECORD_TYPE:
                    return ZF_E_CORRUPT;
                default:
                    return ZF_E_CORRUPT;
            }
        }
    }

  private:
    StreamWindow window_;
    GifFileType* gif_ = nullptr;
};

// The first image on its screen.
struct GifLayout {
    ImageRecord rec;
    // The type and palette chosen for the colours, with the table that packIndices uses to
    // translate file indices.
    IndexMap map;
    // The frame's rectangle in screen coordinates. It may reach past the screen, so decode clips
    // it.
    int32_t left = 0, top = 0, frameWidth = 0, frameHeight = 0;
    bool interlaced = false;
    // An index as the file counts them, before translation through map.lut.
    uint8_t background = 0;
};

// Fills L from a handle on which firstImage has succeeded. The size recorded for callers is the
// screen's, not the frame's. No pixels are read, so load can use it cheaply, and decode relies on
// the result later.
int32_t parseLayout(GifFileType* gif, const Limits& limits, GifLayout& L) {
    const GifImageDesc& d = gif->Image;
    L = GifLayout{};
    L.frameWidth = d.Width;
    L.frameHeight = d.Height;
    if (L.frameWidth < 1 || L.frameHeight < 1) return ZF_E_CORRUPT;
    // The frame is checked as 8-bit because giflib delivers one byte per pixel, whatever the final
    // type.
    if (int32_t r = checkImageSize(limits, L.frameWidth, L.frameHeight, ZF_TYPE_GREY8)) return r;
    int32_t width = gif->SWidth, height = gif->SHeight;
    if (width > 0 && height > 0) {
        L.left = d.Left;
        L.top = d.Top;
    } else {
        // A screen with a zero side is replaced by the frame itself, with left and top still 0.
        width = L.frameWidth, height = L.frameHeight;
    }
    L.interlaced = d.Interlace;
    // A local colour map takes precedence over the screen's. With neither, the grey ramp below
    // stands in.
    const ColorMapObject* colours = d.ColorMap ? d.ColorMap : gif->SColorMap;
    uint8_t rgb[768];
    int count = 256;
    if (colours && colours->ColorCount > 0 && colours->Colors) {
        // The cap keeps the loop inside the 768 bytes of rgb, at three bytes per colour.
        count = std::min(colours->ColorCount, 256);
        for (int i = 0; i < count; ++i) {
            rgb[3 * i] = colours->Colors[i].Red;
            rgb[3 * i + 1] = colours->Colors[i].Green;
            rgb[3 * i + 2] = colours->Colors[i].Blue;
        }
    } else {
        for (int i = 0; i < 256; ++i) std::memset(rgb + 3 * i, i, 3);  // no map: grey
    }
    // The smallest of 1, 2, 4 or 8 bits that can index the map: 4 colours give 2 bits, 16 give 4,
    // and 32 already give 8.
    const int bits = count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
    classifyPalette(rgb, count, bits, L.map);
    // The screen can be larger than the frame, so it needs its own check. That has to wait for
    // classifyPalette, which supplies the type.
    if (int32_t r = checkImageSize(limits, width, height, L.map.type)) return r;
    L.background = static_cast<uint8_t>(std::clamp(gif->SBackGroundColor, 0, 255));
    L.rec.width = width;
    L.rec.height = height;
    L.rec.type = L.map.type;
    std::memcpy(L.rec.palette, L.map.palette, sizeof L.rec.palette);
    return ZF_OK;
}

// Rows of the screen, decoded whole when the reader opens.
class GifReader : public RowReader {
  public:
    GifReader(const GifLayout& L)
        : L_(L),
          rowBytes_(static_cast<size_t>(packedRowBytes(L.rec.type, L.rec.width))),
          bits_(bitsOfType(L.rec.type)) {}

    // Must succeed before read is called. It opens its own handle and walks to the image again,
    // since the one used by load is closed by then. Interlaced rows arrive out of order, so the
    // whole screen is kept in memory and read only copies from it.
    int32_t decode(Stream& s, const Progress& progress) {
        GifIn in(s);
        if (int32_t r = in.firstImage()) return r;
        const int32_t w = L_.rec.width, h = L_.rec.height;
        pixels_.resize(rowBytes_ * static_cast<size_t>(h));
        std::vector<uint8_t> indices(static_cast<size_t>(w), L_.background);
        // Row 0 is packed with the background and then copied to every other row, so whatever the
        // frame does not cover shows the background colour.
        packIndices(indices.data(), w, bits_, L_.map.lut, pixels_.data());
        for (int32_t y = 1; y < h; ++y) {
            std::memcpy(pixels_.data() + rowBytes_ * y, pixels_.data(), rowBytes_);
        }
        std::vector<GifPixelType> line(static_cast<size_t>(L_.frameWidth));
        // The clipped columns of a frame row.
        const int32_t from = std::clamp(L_.left, 0, w),
                      to = std::clamp(L_.left + L_.frameWidth, 0, w);
        // First row and step of the four interlace passes. A frame of 10 rows arrives as 0, 8,
        // then 4, then 2, 6, then 1, 3, 5, 7, 9.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        int pass = 0;
        int32_t y = 0, shown = -1;
        for (int32_t k = 0; k < L_.frameHeight; ++k) {
            // Rows outside the screen are decoded too, because giflib delivers the lines strictly
            // in sequence.
            if (DGifGetLine(in.gif(), line.data(), L_.frameWidth) != GIF_OK) return in.fault();
            const int32_t screenRow = L_.top + y;
            if (screenRow < h && from < to) {
                std::fill(indices.begin(), indices.end(), L_.background);
                // With left 10, frameWidth 100 and a screen 64 wide, from is 10 and to is 64, so
                // 54 pixels are copied from the start of the line. A frame wholly to the right of
                // the screen gives from equal to to, and the row is skipped.
                std::memcpy(indices.data() + from, line.data() + (from - L_.left),
                            static_cast<size_t>(to - from));
                packIndices(indices.data(), w, bits_, L_.map.lut,
                            pixels_.data() + rowBytes_ * screenRow);
            }
            // The next frame row, in the order of the passes when interlaced.
            if (!L_.interlaced) {
                ++y;
            } else {
                // Past the last row, y moves to the start of the next pass. The loop also skips
                // passes that are empty in a low frame: with 3 rows, y goes from 0 to 8, then 4,
                // then 2, which is the first that fits.
                y += kStep[pass];
                while (pass < 3 && y >= L_.frameHeight) y = kStart[++pass];
            }
            const int32_t percent = static_cast<int32_t>(int64_t{100} * (k + 1) / L_.frameHeight);
            // Reports only when the whole percentage changes, so a frame of 1000 rows makes 101
            // reports, from 0 to 100. A nonzero answer ends the decoding and is returned as the
            // result.
            if (percent != shown) {
                if (int32_t r = progress.report(percent)) return r;
                shown = percent;
            }
        }
        return ZF_OK;
    }

    // Continues at next_, the row after the last one delivered. The caller's rowBytes may be
    // larger than a packed row, and the padding is left untouched. The rows requested over all
    // calls must stay within the image height.
    int32_t read(uint8_t* dst, int32_t rows, size_t rowBytes) override {
        for (int32_t i = 0; i < rows; ++i, dst += rowBytes, ++next_) {
            std::memcpy(dst, pixels_.data() + rowBytes_ * next_, rowBytes_);
        }
        return ZF_OK;
    }

  private:
    // A copy, so the reader does not depend on the document's layout_.
    const GifLayout L_;
    size_t rowBytes_;
    int bits_;
    std::vector<uint8_t> pixels_;
    size_t next_ = 0;
};

// Writes the rows of one image through giflib; the colour map is the
// type's (black and white, a grey ramp, or the palette).
class GifWriter : public RowWriter {
  public:
    // The window is held by reference and must outlive the writer, whose destructor may still use
    // it.
    explicit GifWriter(StreamWindow& w) : window_(w) {}
    ~GifWriter() override {
        // Null after finish, or when EGifOpen failed. Only a writer given up midway has a handle
        // left to close.
        if (!gif_) return;
        // Dropped: the trailer giflib writes goes nowhere.
        window_.detach();
        int error = 0;
        EGifCloseFile(gif_, &error);
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Writes everything that precedes the pixels: screen descriptor, colour map and image
    // descriptor. If a step fails after the handle is open, the destructor closes it.
    int32_t start(const ImageRecord& rec) {
        width_ = rec.width;
        bits_ = bitsOfType(rec.type);
        int error = 0;
        gif_ = EGifOpen(&window_, writeGif, &error);
        if (!gif_) return resultOf(error, window_);
        // False selects GIF87a. It must come before EGifPutScreenDesc, which writes the version.
        EGifSetGifVersion(gif_, false);
        // 2, 16 or 256 colours. GifMakeMapObject accepts only powers of two.
        const int count = 1 << bits_;
        uint8_t palette[768];
        if (rec.type == ZF_TYPE_PALETTE4 || rec.type == ZF_TYPE_PALETTE8) {
            std::memcpy(palette, rec.palette, sizeof palette);
        } else {
            greyRamp(rec.type, palette);
        }
        std::vector<GifColorType> colours(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            colours[static_cast<size_t>(i)] = {palette[3 * i], palette[3 * i + 1],
                                               palette[3 * i + 2]};
        }
        ColorMapObject* map = GifMakeMapObject(count, colours.data());
        if (!map) return ZF_E_NOMEM;
        const int put = EGifPutScreenDesc(gif_, rec.width, rec.height, 8, 0, map);
        // giflib takes its own copy of the map for the screen, so this one is freed whether or not
        // the call succeeded.
        GifFreeMapObject(map);
        // The image covers the whole screen at 0, 0 without interlacing, and the null map makes it
        // use the screen's colours.
        if (put != GIF_OK ||
            EGifPutImageDesc(gif_, 0, 0, rec.width, rec.height, false, nullptr) != GIF_OK) {
            return fault();
        }
        line_.resize(static_cast<size_t>(rec.width));
        return ZF_OK;
    }

    int32_t write(const uint8_t* src, int32_t rows, size_t rowBytes) override {
        for (int32_t i = 0; i < rows; ++i, src += rowBytes) {
            // giflib takes one index per byte, so each packed row is spread out into line_ first.
            unpackIndices(src, bits_, width_, line_.data());
            if (EGifPutLine(gif_, line_.data(), width_) != GIF_OK) return fault();
        }
        return ZF_OK;
    }

    // Closing writes the trailer, so a write failure can still show up here. The handle is gone
    // afterwards, which is why the error comes from the local variable and gif_ is cleared before
    // returning, so that the destructor does not close it again.
    int32_t finish() override {
        int error = 0;
        const int closed = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        return closed == GIF_OK ? ZF_OK : resultOf(error, window_);
    }

  private:
    int32_t fault() const { return resultOf(gif_->Error, window_); }

    StreamWindow& window_;
    GifFileType* gif_ = nullptr;
    int32_t width_ = 0;
    int bits_ = 0;
    std::vector<GifPixelType> line_;
};

// Ties the parts together: load fills layout_, current reports its record, and openReader gives
// each reader a copy of it. Writing takes its record from pending_ instead.
class GifDocument : public LibraryPageDocument {
  public:
    using LibraryPageDocument::LibraryPageDocument;

    int32_t load() override {
        GifIn in(ctx_.stream);
        int32_t r = in.firstImage();
        if (r == ZF_OK) r = parseLayout(in.gif(), ctx_.limits, layout_);
        // There is a page only if the layout was parsed in full.
        hasPage_ = r == ZF_OK;
        return r;
    }

    // The image number is ignored, as there is a single image. The reader is handed out only after
    // decoding has succeeded.
    int32_t openReader(int32_t, std::unique_ptr<RowReader>& reader) override {
        auto r = std::make_unique<GifReader>(layout_);
        if (int32_t e = r->decode(ctx_.stream, ctx_.progress)) return e;
        reader = std::move(r);
        return ZF_OK;
    }
    int32_t openWriter(int32_t, int32_t& option, int32_t&,
                       std::unique_ptr<RowWriter>& writer) override {
        // There is no choice of compression, so the caller's option is replaced with the default.
        // The quality is left as it was.
        option = ZF_OPTION_DEFAULT;
        auto w = std::make_unique<GifWriter>(newOutput());
        if (int32_t r = w->start(pending_)) return r;
        writer = std::move(w);
        return ZF_OK;
    }

  protected:
    int32_t acceptImage(const ImageRecord& rec) override {
        // A GIF pixel is a palette index, so RGB is refused here, in line with the mask in the
        // format table.
        if (rec.type == ZF_TYPE_RGB) return ZF_E_TYPE;
        return rec.width > kMaxSide || rec.height > kMaxSide ? ZF_E_LIMIT : ZF_OK;
    }
    const ImageRecord& current() const override { return layout_.rec; }

  private:
    GifLayout layout_;
};

}  // namespace

int32_t openGif(DocContext& ctx, bool, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument<GifDocument>(ctx, doc, &GifDocument::load);
}

// Takes no load step, since a new document has nothing to parse.
int32_t createGif(DocContext& ctx, std::unique_ptr<FormatDocument>& doc) {
    return makeDocument<GifDocument>(ctx, doc);
}

}  // namespace zf
