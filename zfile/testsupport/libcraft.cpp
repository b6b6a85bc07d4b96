// Files built through the codec libraries' writing APIs.
#include "libcraft.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs stdio.h first.
#include <jpeglib.h>

namespace zftest {

namespace {

// Turns plain specs into complete TIFF, JPEG and GIF files held in byte vectors. Each library gets
// callbacks that work on memory: MemFile for libtiff, the buffer in JpegOut for libjpeg, and a
// vector passed as user data for giflib. The builders follow each library's call order (header
// fields, then pixel rows, then close or finish) and return the bytes after that last call, which
// writes what is still pending. A failed libtiff or giflib write ends the process through check
// and die, while readTiffTags, which reads a file back, returns defaults when the open fails.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "libcraft: %s\n", what);
    std::abort();
}

// A file in memory for libtiff.
struct MemFile {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
};

// Stops at the end of the data: with 10 bytes and pos 8, a request for 4 copies 2 and returns 2. A
// position past the end gives 0 instead of a wrapped difference.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto& f = *static_cast<MemFile*>(h);
    const uint64_t k = std::min<uint64_t>(static_cast<uint64_t>(n),
                                          f.pos < f.bytes.size() ? f.bytes.size() - f.pos : 0);
    std::memcpy(buf, f.bytes.data() + f.pos, k);
    f.pos += k;
    return static_cast<tmsize_t>(k);
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
    auto& f = *static_cast<MemFile*>(h);
    // Grows the vector only when the write passes its end, because libtiff seeks back to patch
    // directory offsets and those writes must not cut the file short.
    if (f.pos + n > f.bytes.size()) f.bytes.resize(f.pos + n);
    std::memcpy(f.bytes.data() + f.pos, buf, static_cast<size_t>(n));
    f.pos += n;
    return n;
}

toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto& f = *static_cast<MemFile*>(h);
    // The unsigned offset is read as signed, so a negative step from the current position or the
    // end works. Seeking past the end does not grow the vector; a later write does.
    const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(f.pos)
                         : whence == SEEK_END ? static_cast<int64_t>(f.bytes.size())
                                              : 0;
    f.pos = static_cast<uint64_t>(base + static_cast<int64_t>(off));
    return f.pos;
}

// The caller owns the MemFile, so the bytes outlive TIFFClose.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemFile*>(h)->bytes.size();
}
// Zero means not mapped, which makes libtiff read through memRead.
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

void check(int ok, const char* what) {
    if (!ok) die(what);
}

void writeDirectory(TIFF* tif, const TiffDir& d) {
    check(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, d.width), "width");
    check(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, d.height), "length");
    check(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, d.bits), "bits");
    check(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, d.samples), "samples");
    check(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, d.photometric), "photometric");
    check(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, d.planar), "planar");
    check(TIFFSetField(tif, TIFFTAG_COMPRESSION, d.compression), "compression");
    if (d.sampleFormat) check(TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, d.sampleFormat), "format");
    if (!d.extraSamples.empty()) {
        check(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(d.extraSamples.size()),
                           d.extraSamples.data()),
              "extra samples");
    }
    if (d.subfileType) check(TIFFSetField(tif, TIFFTAG_SUBFILETYPE, d.subfileType), "subfile");
    if (d.inkSet) check(TIFFSetField(tif, TIFFTAG_INKSET, d.inkSet), "inks");
    // libtiff takes 2^bits entries per colour, so the bits tag must be set first. The table is cut
    // in thirds: 12 values give n = 4, with reds at 0, greens at 4 and blues at 8.
    if (!d.colormap.empty()) {
        const size_t n = d.colormap.size() / 3;
        std::vector<uint16_t> map = d.colormap;
        check(TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n),
              "colormap");
    }
    if (d.xResolution > 0) check(TIFFSetField(tif, TIFFTAG_XRESOLUTION, d.xResolution), "x res");
    if (d.yResolution > 0) check(TIFFSetField(tif, TIFFTAG_YRESOLUTION, d.yResolution), "y res");
    if (d.resolutionUnit)
        check(TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, d.resolutionUnit), "unit");
    if (d.subsampling[0]) {
        check(TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, d.subsampling[0], d.subsampling[1]),
              "subsampling");
    }
    // Quality and colour mode are tags of the JPEG codec, which libtiff knows only once the
    // compression tag above has selected it.
    if (d.quality) check(TIFFSetField(tif, TIFFTAG_JPEGQUALITY, d.quality), "quality");
    if (d.jpegRgb)
        check(TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB), "colour mode");
    const bool tiled = d.tileWidth && d.tileLength;
    if (tiled) {
        check(TIFFSetField(tif, TIFFTAG_TILEWIDTH, d.tileWidth), "tile width");
        check(TIFFSetField(tif, TIFFTAG_TILELENGTH, d.tileLength), "tile length");
    } else {
        // Zero rows per strip means one strip for the whole image.
        check(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, d.rowsPerStrip ? d.rowsPerStrip : d.height),
              "rows per strip");
    }
    // The write calls take mutable buffers, and libtiff may swap 16-bit samples in place, so a
    // copy keeps the spec unchanged.
    std::vector<uint8_t> data = d.data;
    // Raw data bypasses the codec and fills strip or tile 0 alone; the row layout below does not
    // apply to it.
    if (d.rawStrip) {
        const tmsize_t n = static_cast<tmsize_t>(data.size());
        check((tiled ? TIFFWriteRawTile(tif, 0, data.data(), n)
                     : TIFFWriteRawStrip(tif, 0, data.data(), n)) >= 0,
              "raw strip");
        check(TIFFWriteDirectory(tif), "directory");
        return;
    }
    const bool separate = d.planar == PLANARCONFIG_SEPARATE;
    const uint16_t planes = separate ? d.samples : 1;
    // Bytes of one stored row, rounded up: 19 RGB pixels of 8 bits take 57 contiguous, or 19 in
    // each of three separate planes.
    const size_t planeRow =
        (static_cast<size_t>(d.width) * (separate ? 1 : d.samples) * d.bits + 7) / 8;
    if (tiled) {
        const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(tif));
        std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
        for (uint16_t s = 0; s < planes; ++s) {
            const uint8_t* plane = data.data() + planeRow * d.height * s;
            for (uint32_t y = 0; y < d.height; y += d.tileLength) {
                for (uint32_t x = 0, t = 0; x < d.width; x += d.tileWidth, ++t) {
                    // Edge tiles are only partly covered by the image; clearing keeps the previous
                    // tile's pixels out of their padding.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t r = 0; r < d.tileLength && y + r < d.height; ++r) {
                        // Tile column t starts t whole tile rows into the image row. For 57-byte
                        // rows and 48-byte tile rows, column 1 starts at 48 and copies 9 bytes.
                        // The inner min keeps the subtraction from wrapping.
                        const size_t from = t * tileRow;
                        const size_t n = std::min(tileRow, planeRow - std::min(planeRow, from));
                        std::memcpy(tile.data() + r * tileRow, plane + (y + r) * planeRow + from,
                                    n);
                    }
                    check(TIFFWriteTile(tif, tile.data(), x, y, 0, s) >= 0, "tile");
                }
            }
        }
    } else {
        for (uint16_t s = 0; s < planes; ++s) {
            for (uint32_t y = 0; y < d.height; ++y) {
                // Rows go out in order, plane after plane, since the codecs compress a strip
                // sequentially.
                uint8_t* row = data.data() + planeRow * (static_cast<size_t>(d.height) * s + y);
                check(TIFFWriteScanline(tif, row, y, s) >= 0, "scanline");
            }
        }
    }
    // Ends this directory and resets libtiff's tags, so the next TiffDir starts from defaults.
    check(TIFFWriteDirectory(tif), "directory");
}

}  // namespace

std::vector<uint8_t> buildTiff(const std::vector<TiffDir>& dirs, bool bigEndian) {
    MemFile f;
    // The letter after w forces the byte order, whatever the host's own is.
    TIFF* tif = TIFFClientOpen("craft", bigEndian ? "wb" : "wl", &f, memRead, memWrite, memSeek,
                               memClose, memSize, memMap, memUnmap);
    if (!tif) die("TIFF open");
    for (const TiffDir& d : dirs) writeDirectory(tif, d);
    // Closing writes what libtiff still buffers through memWrite, so the bytes are taken after it.
    TIFFClose(tif);
    return f.bytes;
}

TiffTags readTiffTags(const std::vector<uint8_t>& bytes, int dir) {
    TiffTags t;
    MemFile f{bytes, 0};
    TIFF* tif = TIFFClientOpen("tags", "r", &f, memRead, memWrite, memSeek, memClose, memSize,
                               memMap, memUnmap);
    if (!tif) return t;
    t.directories = static_cast<int>(TIFFNumberOfDirectories(tif));
    // If the directory cannot be selected, just the directory count is filled in and the other
    // tags stay 0.
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(dir))) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &t.compression);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &t.photometric);
        t.predictor = PREDICTOR_NONE;  // a tag of the codecs that use it
        if (t.compression == COMPRESSION_LZW || t.compression == COMPRESSION_ADOBE_DEFLATE) {
            TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &t.predictor);
        }
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &t.rowsPerStrip);
        TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &t.subfileType);
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &t.subsampling[0], &t.subsampling[1]);
        // These pointers belong to libtiff and die with TIFFClose, so the result records presence
        // alone.
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        t.colormap = TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) != 0;
        t.strips = TIFFNumberOfStrips(tif);
    }
    TIFFClose(tif);
    return t;
}

// ---------------------------------------------------------------------------

namespace {

struct JpegOut {
    // Must stay the first member: libjpeg holds a pointer to it, and the callbacks cast that back
    // to JpegOut.
    jpeg_destination_mgr mgr;
    std::vector<uint8_t>* bytes;
    uint8_t buffer[4096];
};

void jpegInit(j_compress_ptr c) {
    auto* out = reinterpret_cast<JpegOut*>(c->dest);
    out->mgr.next_output_byte = out->buffer;
    out->mgr.free_in_buffer = sizeof out->buffer;
}

// Takes the whole buffer and ignores free_in_buffer, as libjpeg requires here, then resets it.
// Returning FALSE would suspend the compressor.
boolean jpegEmpty(j_compress_ptr c) {
    auto* out = reinterpret_cast<JpegOut*>(c->dest);
    out->bytes->insert(out->bytes->end(), out->buffer, out->buffer + sizeof out->buffer);
    jpegInit(c);
    return TRUE;
}

// Appends the used part of the last buffer: with 4000 of 4096 bytes free, 96 are copied.
void jpegTerm(j_compress_ptr c) {
    auto* out = reinterpret_cast<JpegOut*>(c->dest);
    out->bytes->insert(out->bytes->end(), out->buffer,
                       out->buffer + (sizeof out->buffer - out->mgr.free_in_buffer));
}

}  // namespace

std::vector<uint8_t> buildJpeg(const JpegSpec& spec) {
    std::vector<uint8_t> bytes;
    jpeg_compress_struct c{};
    jpeg_error_mgr error{};
    c.err = jpeg_std_error(&error);  // test input: libjpeg's own exit on error
    jpeg_create_compress(&c);
    JpegOut out{};
    out.bytes = &bytes;
    out.mgr.init_destination = jpegInit;
    out.mgr.empty_output_buffer = jpegEmpty;
    out.mgr.term_destination = jpegTerm;
    // Set after jpeg_create_compress, which clears the struct apart from the error handler.
    c.dest = &out.mgr;
    c.image_width = static_cast<JDIMENSION>(spec.width);
    c.image_height = static_cast<JDIMENSION>(spec.height);
    c.input_components = spec.components;
    c.in_color_space = static_cast<J_COLOR_SPACE>(spec.inSpace);
    // Reads the input colour space, so that is set first. The calls below override its defaults
    // and must follow it.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, static_cast<J_COLOR_SPACE>(spec.fileSpace));
    jpeg_set_quality(&c, spec.quality, TRUE);
    if (spec.progressive) jpeg_simple_progression(&c);
    // jpeg_set_colorspace picks its own value for this flag, so the spec's choice has to come
    // later.
    c.write_Adobe_marker = spec.adobe ? TRUE : FALSE;
    c.density_unit = static_cast<UINT8>(spec.densityUnit);
    c.X_density = static_cast<UINT16>(spec.xDensity);
    c.Y_density = static_cast<UINT16>(spec.yDensity);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> samples = spec.samples;
    const size_t line = static_cast<size_t>(spec.width) * static_cast<size_t>(spec.components);
    for (int32_t y = 0; y < spec.height; ++y) {
        JSAMPROW row = samples.data() + line * static_cast<size_t>(y);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Calls jpegTerm, without which the tail of the file would be missing.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return bytes;
}

// ---------------------------------------------------------------------------

namespace {

int gifOut(GifFileType* gif, const GifByteType* b, int n) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), b, b + n);
    return n;
}

// An empty list gives null, meaning no map. giflib accepts just power-of-two sizes, so another
// count ends in die. The caller frees the result.
ColorMapObject* mapOf(const std::vector<GifRgb>& colours) {
    if (colours.empty()) return nullptr;
    std::vector<GifColorType> c(colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        c[i] = {colours[i][0], colours[i][1], colours[i][2]};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(c.size()), c.data());
    if (!map) die("GIF colour map");
    return map;
}

}  // namespace

std::vector<uint8_t> buildGif(const GifSpec& spec) {
    std::vector<uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, gifOut, &error);
    if (!gif) die("GIF open");
    // The version is part of the header that EGifPutScreenDesc writes, so it is chosen before that
    // call.
    EGifSetGifVersion(gif, spec.graphicsControl);
    ColorMapObject* global = mapOf(spec.colours);
    check(EGifPutScreenDesc(gif, spec.width, spec.height, 8, spec.background, global) == GIF_OK,
          "screen");
    // giflib keeps its own copy of the map, so this one can go.
    GifFreeMapObject(global);
    for (const GifFrame& f : spec.frames) {
        if (spec.graphicsControl) {
            const GifByteType control[4] = {0, 0, 0, 0};
            check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK, "ext");
        }
        ColorMapObject* local = mapOf(f.colours);
        // giflib drops the previous frame's map without freeing it.
        GifFreeMapObject(gif->Image.ColorMap);
        // Cleared so that giflib is not left holding the freed pointer.
        gif->Image.ColorMap = nullptr;
        check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local) == GIF_OK,
              "image");
        GifFreeMapObject(local);
        std::vector<GifPixelType> row(static_cast<size_t>(f.width));
        std::vector<int> order;
        if (f.interlace) {
            // giflib writes lines in the order given, so the four interlace passes are laid out
            // here. Height 11 gives 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
            const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // EGifPutLine wants a mutable line, hence the copy out of the const frame.
            std::memcpy(row.data(), f.indices.data() + static_cast<size_t>(y) * f.width,
                        static_cast<size_t>(f.width));
            check(EGifPutLine(gif, row.data(), f.width) == GIF_OK, "line");
        }
    }
    // Writes the trailer and releases gif, which must not be used afterwards.
    check(EGifCloseFile(gif, &error) == GIF_OK, "GIF close");
    return bytes;
}

}  // namespace zftest
