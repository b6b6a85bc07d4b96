// Bitmaps and plain JPEG coding for the raster tests and benchmarks.
#include "render/testsupport/rasters.h"

#include <pages.h>

#include <csetjmp>
#include <cstring>

#include "render/raster/pixelaccess.h"

// jpeglib.h needs stdio.h first, and it defines TRUE and FALSE: after the
// platform headers.
#include <jpeglib.h>

namespace dsq::testsupport {

namespace {

// Builds bitmaps in memory and runs libjpeg over plain rows. Callers count image rows from the
// top, while a bottom-up bitmap stores the last row first; blockRow converts between the two, so
// row 0 of 7 lies at block row 6. MakeBitmap and PixelAt share it and the same colour swap, while
// the two page makers work out the target row themselves. EncodeJpeg and DecodeJpeg install
// jumpBack as the error exit, so a library error returns to their setjmp, where they clean up and
// give an empty vector.
int32_t blockRow(const BitmapBufferI& b, int32_t y) {
    return b.bottomUp ? b.height - 1 - y : y;
}

// An error manager that jumps back instead of exiting.
struct Jump {
    // Has to stay the first member: libjpeg hands back only the pointer to e, and jumpBack casts
    // it to the whole Jump.
    jpeg_error_mgr e;
    std::jmp_buf back;
};

// libjpeg requires that error_exit does not return, so control leaves by the jump; the 1 makes
// setjmp return nonzero.
void jumpBack(j_common_ptr c) {
    std::longjmp(reinterpret_cast<Jump*>(c->err)->back, 1);
}

}  // namespace

std::unique_ptr<BitmapC> MakeBitmap(int32_t bits, int32_t w, int32_t h, const PixelValue& value,
                                    ColorTableC* table, bool bottomUp) {
    auto b = std::make_unique<BitmapC>();
    b->SetSize(w, h);
    // 2 bits have no standard table: four greys.
    static constexpr RgbColor kGreys[4] = {
        {0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}};
    if (bits <= 8) {
        if (table == nullptr)
            table = bits == 2 ? new ColorTableC(2, kGreys, 4) : new ColorTableC(bits);
        b->SetColorTable(table);
    } else {
        b->SetDepth(bits, -1);
    }
    b->bits = bits;
    b->bottomUp = bottomUp;
    // Takes no arguments, so the size and depth have to be set before it, and pixels is read only
    // after it.
    b->AllocatePixels();
    PixelAccessC a(bits, w, h);
    a.rows = b->pixels;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = value(x, y);
            // Swaps red and blue, so 0x112233 becomes 0x332211, and drops bits above the low 24.
            if (bits == 24) v = (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
            a.SetPixel(x, blockRow(*b, y), v);
        }
    }
    return b;
}

// Undoes both mappings of MakeBitmap, the row order and the red and blue swap, so a 24-bit pixel
// reads back as the low 24 bits of what value(x, y) gave.
uint32_t PixelAt(const BitmapBufferI& b, int32_t x, int32_t y) {
    PixelAccessC a(b.bits, b.width, b.height);
    a.rows = b.pixels;
    const uint32_t v = a.GetPixel(x, blockRow(b, y));
    return b.bits == 24 ? (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF) : v;
}

std::unique_ptr<BitmapC> ColourPage() {
    const int32_t w = pxmtest::kPageWidth, h = pxmtest::kPageHeight;
    auto b = std::make_unique<BitmapC>();
    b->SetSize(w, h);
    b->SetDepth(24, -1);
    b->AllocatePixels();
    const uint64_t stride = b->Stride();
    for (int plane = 0; plane < 3; ++plane) {
        const pxmtest::RawPage& raw = pxmtest::colourPlane(plane);
        for (int32_t y = 0; y < h; ++y) {
            const auto* from = reinterpret_cast<const uint8_t*>(raw.origin()) +
                               size_t(raw.bytesPerLine) * size_t(y);
            // Each plane fills every third byte. Plane 0 starts at offset 2 and plane 2 at offset
            // 0, which gives the blue, green, red order.
            uint8_t* to = b->pixels + stride * uint64_t(h - 1 - y) + (2 - plane);
            // The source keeps each group of four pixels in reverse byte order: pixel 0 is byte 3,
            // pixel 4 is byte 7. With 2550 pixels the last group is incomplete, yet pixel 2548 is
            // read from byte 2551, so source lines must hold whole groups of four.
            for (int32_t x = 0; x < w; ++x) to[3 * x] = from[x ^ 3];
        }
    }
    return b;
}

std::unique_ptr<BitmapC> GreyPage() {
    const int32_t w = pxmtest::kPageWidth, h = pxmtest::kPageHeight;
    RgbColor greys[256];
    for (int i = 0; i < 256; ++i) greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    auto b = std::make_unique<BitmapC>();
    b->SetSize(w, h);
    // Entry i is the grey level i, so a pixel's byte is both its index and its brightness.
    b->SetColorTable(new ColorTableC(8, greys, 256));
    b->AllocatePixels();
    const pxmtest::RawPage& raw = pxmtest::greyPage();
    const uint64_t stride = b->Stride();
    for (int32_t y = 0; y < h; ++y) {
        const auto* from =
            reinterpret_cast<const uint8_t*>(raw.origin()) + size_t(raw.bytesPerLine) * size_t(y);
        uint8_t* to = b->pixels + stride * uint64_t(h - 1 - y);
        for (int32_t x = 0; x < w; ++x) to[x] = from[x ^ 3];
    }
    return b;
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* rows, size_t stride, int32_t w, int32_t h,
                                int quality, int components) {
    jpeg_compress_struct c{};
    Jump err;
    c.err = jpeg_std_error(&err.e);
    // Must follow jpeg_std_error, which fills in the default handlers, including one that exits
    // the process.
    err.e.error_exit = jumpBack;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(err.back) != 0) {
        jpeg_destroy_compress(&c);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // Picks the JPEG colour space from in_color_space, so that has to be set first; it also resets
    // the quality, so jpeg_set_quality comes after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int32_t y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<uint8_t*>(rows + stride * size_t(y));
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Flushes the last bytes and settles out and size. Destroying the compressor does not free
    // this buffer, so it is copied and freed here.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

std::vector<uint8_t> DecodeJpeg(const uint8_t* jpeg, size_t size, int32_t* w, int32_t* h) {
    jpeg_decompress_struct d{};
    Jump err;
    d.err = jpeg_std_error(&err.e);
    err.e.error_exit = jumpBack;
    // longjmp runs no destructors for what it skips, so the vector lives on the heap, its pointer
    // is set before setjmp, and both ways out delete it.
    std::vector<uint8_t>* volatile result = new std::vector<uint8_t>;
    if (setjmp(err.back) != 0) {
        jpeg_destroy_decompress(&d);
        delete result;
        return {};
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header sets a default here and jpeg_start_decompress acts on it, so the choice of
    // RGB has to fall between them.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    const size_t stride = size_t(d.output_width) * 3;
    result->resize(stride * d.output_height);
    // libjpeg only warns when the image data ends early and fills in the rest, so a JPEG cut after
    // its headers still gives all its rows, not an empty result.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = result->data() + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    *w = int32_t(d.output_width);
    *h = int32_t(d.output_height);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::vector<uint8_t> rows = std::move(*result);
    delete result;
    return rows;
}

}  // namespace dsq::testsupport
