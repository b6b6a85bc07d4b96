// The page API end to end, through its exports only: a ZWF page opened for
// changes, read, drawn, annotated and saved as ZWF and TIFF, then read back;
// a scan from SANE's test backend saved as TIFF and read back.
#include <gtest/gtest.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>
#include <win/memory.h>
#include <zfile/zfile.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scratch.h"
#include "twain_test.h"

namespace {

// Pixels as red, green, blue triples, top row first.
struct Picture {
    int32_t width = 0, height = 0;
    // Holds width * height * 3 bytes with no row padding. A grey pixel repeats its value in all
    // three places, so grey and colour pictures compare the same way.
    std::vector<uint8_t> rgb;
};

// Peak signal-to-noise ratio in decibels over all channel bytes; higher means closer. Pictures of
// different size, or empty ones, score 0 so that a minimum check fails on them. A mean squared
// error of 6.5 gives 10 * log10(65025 / 6.5), about 40 dB, the bound the tests use.
double psnr(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    // Identical pictures would divide by zero below.
    if (sum == 0) return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * double(a.rgb.size()) / sum);
}

// A photo-like picture: gradients and a soft disc (grey: one channel).
Picture smooth(int32_t width, int32_t height, bool colour) {
    Picture p{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The disc is centred at 60% of the width and 40% of the height. For 240 x 180 that is
            // (144, 72), where disc is 80 and the colour pixel is red 120 + 80 = 200, green 88 +
            // 40 = 128, blue 255 - 82 = 173. At this size no channel reaches 256, so the
            // remainders never wrap into a hard edge.
            const double dx = x - width * 0.6, dy = y - height * 0.4;
            const double disc = 80 * std::exp(-(dx * dx + dy * dy) / (2.0 * 30 * 30));
            const int r = int(x * 200 / width + disc) % 256;
            const int g = colour ? int(y * 220 / height + disc / 2) % 256 : r;
            const int b = colour ? int(255 - (x + y) * 160 / (width + height)) : r;
            p.rgb.insert(p.rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
        }
    return p;
}

// A stream of the standard library behind a file token.
int32_t streamRead(void* s, void* buffer, int32_t n) {
    return int32_t(std::fread(buffer, 1, size_t(n), static_cast<FILE*>(s)));
}
int32_t streamWrite(void* s, const void* buffer, int32_t n) {
    return int32_t(std::fwrite(buffer, 1, size_t(n), static_cast<FILE*>(s)));
}
int64_t streamSeek(void* s, int64_t offset) {
    // Gives the new position on success and -1 on failure; a negative offset is refused before it
    // reaches the stream.
    return offset >= 0 && fseeko(static_cast<FILE*>(s), offset, SEEK_SET) == 0 ? offset : -1;
}
int64_t streamLength(void* s) {
    FILE* f = static_cast<FILE*>(s);
    // Reads, writes and seeks share the stream's one position, so it is noted here and put back
    // after the jump to the end.
    const off_t at = ftello(f);
    fseeko(f, 0, SEEK_END);
    const off_t length = ftello(f);
    fseeko(f, at, SEEK_SET);
    return length;
}

// Writes the picture as the one image of a one-page ZWF file with the file
// module's own writer, as JPEG at quality 95.
void writeZwf(const std::string& path, const Picture& p, bool colour) {
    // The ASSERT macros need a function returning void. A failure leaves only this helper, and the
    // calling test goes on to its next statement.
    int32_t instance = 0;
    ASSERT_EQ(ZF_InitInstance(1, &instance), 0);
    FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    // The stream goes in as the token's handle; the callbacks cast their first argument back to
    // FILE*.
    ZF_TOKEN_S token{int32_t(sizeof(ZF_TOKEN_S)), f, 0, 0, streamRead, streamWrite, streamSeek,
                     streamLength};
    int32_t document = 0, image = 0;
    ASSERT_EQ(ZF_CreateDocument(instance, &document, ZF_FORMAT_ZWF, &token), 0);
    ASSERT_EQ(ZF_AddPageStart(instance, document, 0), 0);
    ZF_IMAGEINFO_S info{};
    info.size = int32_t(sizeof info);
    info.xDpi = info.yDpi = 150;
    info.width = p.width;
    info.height = p.height;
    info.type = colour ? ZF_TYPE_RGB : ZF_TYPE_GREY8;
    ASSERT_EQ(ZF_AddImage(instance, document, &info, &image), 0);
    std::vector<uint8_t> rows;
    // Grey takes only the first byte of each triple, which loses nothing because smooth stores
    // equal values. A 240 x 180 picture gives 43200 bytes in grey and 129600 in colour.
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        rows.insert(rows.end(), p.rgb.begin() + ptrdiff_t(i),
                    p.rgb.begin() + ptrdiff_t(colour ? i + 3 : i + 1));
    // The rows are packed without padding: 240 bytes for a grey row of 240 pixels, 720 for a
    // colour one.
    const int32_t rowBytes = p.width * (colour ? 3 : 1);
    // Both are passed by address, so the option is checked after the call to be JPEG still.
    int32_t option = ZF_OPTION_JPEG, quality = 95;
    ASSERT_EQ(ZF_ImageWriteStart(instance, document, image, 0, rowBytes, &option, &quality), 0);
    EXPECT_EQ(option, ZF_OPTION_JPEG);
    // The whole picture goes in as a single strip of p.height rows.
    ASSERT_EQ(ZF_ImageWriteStrip(instance, document, p.height, rows.data()), 0);
    ASSERT_EQ(ZF_ImageWriteFinish(instance, document), 0);
    ASSERT_EQ(ZF_AddPageFinish(instance, document), 0);
    ASSERT_EQ(ZF_CloseDocument(instance, document), 0);
    // The stream is closed only after the document, which works through the token's callbacks
    // until then.
    std::fclose(f);
    ASSERT_EQ(ZF_EndInstance(instance), 0);
}

// The bottom-up rows of a packed DIB (1, 4, 8 bits through its colour
// table, or 24 bits) as a picture.
Picture fromDib(const uint8_t* block) {
    win::BITMAPINFOHEADER h;
    std::memcpy(&h, block, sizeof h);
    Picture p{h.biWidth, h.biHeight, {}};
    const int32_t bits = h.biBitCount;
    const uint8_t* table = block + h.biSize;
    // The table's length comes from biClrUsed alone: an indexed DIB must state its count there,
    // and a 24-bit one with zero has its pixels right after the header.
    const uint8_t* pixels = table + 4 * h.biClrUsed;
    const size_t rowBytes = size_t(win::DibRowBytes(h.biWidth, h.biBitCount));
    for (int32_t y = 0; y < p.height; ++y) {
        // Picture row 0 is the last row stored, so with 180 rows y = 0 reads row 179. This needs a
        // positive biHeight.
        const uint8_t* row = pixels + size_t(p.height - 1 - y) * rowBytes;
        for (int32_t x = 0; x < p.width; ++x) {
            if (bits == 24) {
                p.rgb.insert(p.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                continue;
            }
            const int32_t bit = x * bits;
            // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 starts at
            // bit 12: byte 1, shift 0, mask 15. At 1 bit, x = 10 is byte 1, shift 5, mask 1.
            const int32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
            // Table entries take four bytes in the order blue, green, red, unused, hence the
            // reversed indexes below.
            const uint8_t* q = table + 4 * index;
            p.rgb.insert(p.rgb.end(), {q[2], q[1], q[0]});
        }
    }
    return p;
}

// Segment 1 of the page at its own size, through the DIB export.
Picture pixelsOf(int32_t page) {
    ZP_SEGINFO_S info{};
    info.size = int32_t(sizeof info);
    EXPECT_EQ(ZP_GetSegmentInfo(page, 1, &info), 0);
    win::HGLOBAL dib{};
    EXPECT_EQ(ZP_GetSegmentDIB(page, 1, info.width, info.height, nullptr, 0, nullptr, &dib), 0);
    // Without a handle there is nothing to lock; the empty picture returned scores 0 in psnr.
    if (!dib) return {};
    const Picture p = fromDib(static_cast<const uint8_t*>(win::GlobalLock(dib)));
    win::GlobalUnlock(dib);
    // The caller owns the exported block. fromDib has copied the pixels out by now.
    win::GlobalFree(dib);
    return p;
}

// The page drawn at its own size into a 24-bit memory device context.
Picture rendered(int32_t page, int32_t width, int32_t height) {
    // This context only lends its 24-bit format, so its 16 x 16 size does not matter. The bitmap
    // is made from it and not from dc, since in GDI a fresh memory context would give a monochrome
    // bitmap.
    win::HDC screen = win::CreateScreenDC(16, 16, 24, 1);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, width, height);
    win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    const win::RECT clip{0, 0, width, height};
    // Height comes before width here, the reverse of the order in ZP_GetSegmentDIB.
    EXPECT_EQ(ZP_Render(dc, page, height, width, 0, nullptr, &clip), 0);
    // GDI wants the bitmap out of the context before GetDIBits reads it and before it is deleted.
    win::SelectObject(dc, old);
    const size_t rowBytes = size_t(win::DibRowBytes(width, 24));
    std::vector<uint8_t> bgr(rowBytes * size_t(height));
    win::BITMAPINFO info{};
    // The negative height asks for the top row first, so the loop below needs no flip, unlike
    // fromDib.
    info.bmiHeader = {40, width, -height, 1, 24, win::BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_EQ(win::GetDIBits(dc, bitmap, 0, win::UINT(height), bgr.data(), &info,
                             win::DIB_RGB_COLORS),
              height);
    Picture p{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* q = bgr.data() + size_t(y) * rowBytes + 3 * size_t(x);
            p.rgb.insert(p.rgb.end(), {q[2], q[1], q[0]});
        }
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    win::DeleteDC(screen);
    return p;
}

// Writes the page as the one page of a new file of the type.
void save(int32_t page, const std::string& path, int32_t fileType) {
    int32_t file = 0;
    ASSERT_EQ(ZP_OpenFile(path.c_str(), &file, 0, fileType, 95), 0);
    ASSERT_EQ(ZP_FileAppendPage(file, page), 0);
    ASSERT_EQ(ZP_CloseFile(file), 0);
}

// Page 1 of the file read into a new page (0 when it cannot be).
int32_t readBack(const std::string& path, int32_t* fileType = nullptr) {
    // A function that returns a value cannot use ASSERT, so failures are recorded and page stays 0
    // for the caller to test. The page outlives the closed file, and the caller must delete it.
    int32_t file = 0, page = 0;
    EXPECT_EQ(ZP_OpenFile(path.c_str(), &file, 1, 0, 0), 0);
    ZP_FILEINFO_S info{};
    info.size = int32_t(sizeof info);
    EXPECT_EQ(ZP_GetFileInfo(file, &info), 0);
    EXPECT_EQ(info.pageCount, 1) << path;
    if (fileType) *fileType = info.fileType;
    EXPECT_EQ(ZP_FileReadPage(file, 1, &page), 0);
    EXPECT_EQ(ZP_CloseFile(file), 0);
    return page;
}

class EndToEnd : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ZP_InitInstance(), 0); }
    void TearDown() override { EXPECT_EQ(ZP_EndInstance(), 0); }
};

TEST_F(EndToEnd, AZwfPageIsDrawnAnnotatedAndSavedAsZwfAndTiff) {
    const struct {
        const char* name;
        bool colour;
        int32_t type;
    } cases[] = {{"grey", false, ZP_TYPE_GREY8}, {"colour", true, ZP_TYPE_RGB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file names, so the grey and colour runs do not overwrite each
        // other.
        const std::string base = kerneltest::inScratch(std::string("e2e-") + c.name);
        const std::string source = base + ".zwf", asZwf = base + "-saved.zwf",
                          asTiff = base + "-saved.tif";
        const Picture original = smooth(240, 180, c.colour);
        writeZwf(source, original, c.colour);

        int32_t file = 0, page = 0;
        ASSERT_EQ(ZP_OpenFile(source.c_str(), &file, 3, ZP_FILE_ZWF, 95), 0);
        ASSERT_EQ(ZP_FileReadPage(file, 1, &page), 0);
        ZP_SEGINFO_S seg{};
        seg.size = int32_t(sizeof seg);
        ASSERT_EQ(ZP_GetSegmentInfo(page, 1, &seg), 0);
        EXPECT_EQ(seg.imageType, c.type);
        EXPECT_EQ(seg.width, 240);
        EXPECT_EQ(seg.height, 180);
        EXPECT_EQ(seg.xDpi, 150);
        // The stored JPEG is within the bound of quality 95.
        const Picture read = pixelsOf(page);
        EXPECT_GE(psnr(read, original), 40.0);
        // Drawn at its own size, the page shows its own pixels.
        EXPECT_EQ(rendered(page, 240, 180).rgb, read.rgb);

        // An annotation kept in the file, with its data.
        const char note[] = "approved 27.12.";
        ZP_ANNOTINFO_S annot{28, 7, 10, 20, 110, 70, 3};
        // The length includes the terminating zero, which lets the data be compared as a string
        // after reading.
        ASSERT_EQ(ZP_FileZWFSaveAnnot(file, 1, &annot, note, int32_t(sizeof note)), 0);

        save(page, asZwf, ZP_FILE_ZWF);
        save(page, asTiff, ZP_FILE_TIFF_LZW);
        ASSERT_EQ(ZP_CloseFile(file), 0);

        // The source keeps the annotation and its page.
        ASSERT_EQ(ZP_OpenFile(source.c_str(), &file, 1, 0, 0), 0);
        ZP_ANNOTINFO_S got{};
        got.size = 28;
        ASSERT_EQ(ZP_FileZWFReadAnnotInfo(file, 1, 1, &got), 0);
        EXPECT_EQ(got.left, 10);
        EXPECT_EQ(got.top, 20);
        EXPECT_EQ(got.right, 110);
        EXPECT_EQ(got.bottom, 70);
        EXPECT_EQ(got.wordA, 7);
        // ZP_FileZWFReadAnnot is given no buffer length, so the buffer must already be large
        // enough for the stored data.
        char data[sizeof note] = {};
        ASSERT_EQ(ZP_FileZWFReadAnnot(file, 1, 1, data), 0);
        EXPECT_STREQ(data, note);
        int32_t again = 0;
        ASSERT_EQ(ZP_FileReadPage(file, 1, &again), 0);
        // Exact equality, not a bound: saving the annotation must leave the stored image as it
        // was, not compress it again.
        EXPECT_EQ(pixelsOf(again).rgb, read.rgb);
        EXPECT_EQ(ZP_DeletePage(again), 0);
        ASSERT_EQ(ZP_CloseFile(file), 0);

        // A ZWF page of grey or colour is written as JPEG at the quality of
        // the open, within its bound; TIFF with LZW holds the page as read.
        const struct {
            const std::string& path;
            int32_t fileType;
            bool lossless;
        } saves[] = {{asZwf, ZP_FILE_ZWF, false}, {asTiff, ZP_FILE_TIFF_NONE, true}};
        for (const auto& s : saves) {
            SCOPED_TRACE(s.path);
            int32_t fileType = -1;
            const int32_t back = readBack(s.path, &fileType);
            ASSERT_NE(back, 0);
            EXPECT_EQ(fileType, s.fileType);
            ZP_SEGINFO_S backSeg{};
            backSeg.size = int32_t(sizeof backSeg);
            ASSERT_EQ(ZP_GetSegmentInfo(back, 1, &backSeg), 0);
            EXPECT_EQ(backSeg.imageType, c.type);
            EXPECT_EQ(backSeg.xDpi, 150);
            const Picture saved = pixelsOf(back);
            if (s.lossless) {
                EXPECT_EQ(saved.rgb, read.rgb);
            } else {
                // A difference shows that the page was compressed again. Without this check an
                // exact copy would pass too, as its psnr is infinite.
                EXPECT_NE(saved.rgb, read.rgb);
                EXPECT_GE(psnr(saved, read), 40.0);
            }
            EXPECT_EQ(ZP_DeletePage(back), 0);
        }
        // The page is still valid here although its file was closed before the saved copies were
        // read.
        EXPECT_EQ(ZP_DeletePage(page), 0);
    }
}

// SANE's test device: its colour pattern, 80 x 100 mm.
std::string saneConf(const char* mode) {
    // Only the mode varies. The fixed pattern, with delays, read limits and fuzzy parameters off,
    // keeps scans repeatable, and the br_x and br_y corner sets the area that the size checks rely
    // on.
    return std::string("number_of_devices 2\nmode ") + mode +
           "\ndepth 8\nhand-scanner false\nthree-pass false\nresolution_min 1.0\n"
           "resolution_max 1200.0\nresolution_quant 1.0\nresolution 50.0\n"
           "test-picture \"Color pattern\"\nread-limit false\nread-delay false\n"
           "fuzzy-parameters false\nnon-blocking false\nselect-fd false\n"
           "enable-test-options false\ngeometry_min 0.0\ngeometry_max 200.0\n"
           "geometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
}

class ScanEndToEnd : public twaintest::SessionTest {
  protected:
    void SetUp() override {
        // The session comes up before the page API and goes down after it, so TearDown runs in the
        // reverse order.
        SessionTest::SetUp();
        ASSERT_EQ(ZP_InitInstance(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(ZP_EndInstance(), 0);
        SessionTest::TearDown();
    }
};

TEST_F(ScanEndToEnd, AScannedPageIsSavedAsTiffAndReadBackUnchanged) {
    const struct {
        const char* mode;
        int32_t colourType, type;
    } cases[] = {{"Gray", ZP_COLOR_GREY8, ZP_TYPE_GREY8}, {"Color", ZP_COLOR_RGB, ZP_TYPE_RGB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The backend's configuration has to be in place before the source is opened on the next
        // line.
        twaintest::useSane(saneConf(c.mode));
        ASSERT_EQ(ZP_InitializeScanSource("test:0", 1, window_), 0);
        ZP_SCANSETTINGS_S s{};
        s.size = int32_t(sizeof s);
        s.colortype = c.colourType;
        s.resolution = 50;
        s.brightnessSetting = 2;
        s.contrastSetting = 2;
        s.scanAreaIndex = 99;
        s.feederMode = 2;
        int32_t page = 0;
        ASSERT_EQ(ZP_ScanToPage(&s, 0, &page), 0);
        // The source is closed before the page is examined, so the page must not depend on it.
        EXPECT_EQ(ZP_DeInitializeScanSource(), 0);
        ZP_SEGINFO_S seg{};
        seg.size = int32_t(sizeof seg);
        ASSERT_EQ(ZP_GetSegmentInfo(page, 1, &seg), 0);
        EXPECT_EQ(seg.imageType, c.type);
        EXPECT_EQ(seg.xDpi, 50);
        // 80 x 100 mm at 50 dpi.
        EXPECT_NEAR(seg.width, 157, 1);
        // 80 mm is 157.5 pixels and 100 mm is 196.9, so a tolerance of 1 accepts rounding either
        // way.
        EXPECT_NEAR(seg.height, 197, 1);
        const Picture scanned = pixelsOf(page);
        // The test picture is not blank.
        ASSERT_FALSE(scanned.rgb.empty());
        // Counts the bytes equal to the first one; a picture of a single value would give the full
        // size.
        EXPECT_NE(std::count(scanned.rgb.begin(), scanned.rgb.end(), scanned.rgb[0]),
                  ptrdiff_t(scanned.rgb.size()));

        const std::string path = kerneltest::inScratch(std::string("scan-") + c.mode + ".tif");
        save(page, path, ZP_FILE_TIFF_LZW);
        const int32_t back = readBack(path);
        ASSERT_NE(back, 0);
        ZP_SEGINFO_S backSeg{};
        backSeg.size = int32_t(sizeof backSeg);
        ASSERT_EQ(ZP_GetSegmentInfo(back, 1, &backSeg), 0);
        EXPECT_EQ(backSeg.imageType, c.type);
        EXPECT_EQ(backSeg.width, seg.width);
        EXPECT_EQ(backSeg.height, seg.height);
        EXPECT_EQ(backSeg.xDpi, 50);
        // LZW loses nothing, so every byte must match the scan.
        EXPECT_EQ(pixelsOf(back).rgb, scanned.rgb);
        EXPECT_EQ(ZP_DeletePage(back), 0);
        EXPECT_EQ(ZP_DeletePage(page), 0);
    }
}

}  // namespace
