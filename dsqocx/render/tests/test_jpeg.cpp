// JPEG image data: round trips, the quality levels against libjpeg-turbo
// itself, colour order, depths, orientation, and failing streams with their
// messages.
#include <gtest/gtest.h>
#include <win/msgbox.h>
#include <win/ui_script.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/streams.h"
#include "render/raster/bitmap.h"
#include "render/raster/jpegglue.h"
#include "render/raster/jpegmessage.h"
#include "render/testsupport/rasters.h"

// jpeglib.h needs stdio.h first, and it defines TRUE and FALSE: after the
// platform headers.
#include <jerror.h>
#include <jpeglib.h>

#include <cstdio>

using namespace dsq;
using testsupport::MakeBitmap;
using testsupport::PixelAt;
using Bytes = std::vector<uint8_t>;

namespace {

// Answers every box with Enter and keeps what was shown.
class BoxRecorder : public win::UiScript {
  public:
    // SetUiScript hands back the script it replaces. The destructor reinstalls that one, so a
    // recorder only has effect within its scope.
    BoxRecorder() { previous_ = win::SetUiScript(this); }
    ~BoxRecorder() override { win::SetUiScript(previous_); }
    win::MessageBoxAction messageBoxAction(const win::MessageBoxRequest& box) override {
        boxes.push_back(box);
        return {};
    }
    void messageBoxAnswered(const win::MessageBoxRequest&, int) override {}
    win::UINT menuChoice(const win::MenuRequest&) override { return 0; }
    void menuAnswered(const win::MenuRequest&, win::UINT) override {}
    void beep(win::UINT) override {}

    std::vector<win::MessageBoxRequest> boxes;

  private:
    win::UiScript* previous_;
};

// Returns whatever reached the stream even when WriteJpeg fails, so a test can check that a
// refused bitmap left no bytes behind.
Bytes Write(BitmapBufferI& b, int32_t level, bool* complete = nullptr) {
    MemoryOutputStreamC out;
    const bool ok = WriteJpeg(out, b, level);
    if (complete != nullptr) *complete = ok;
    // Flushed before Data and Size are read, so that buffered bytes are counted.
    out.Flush();
    return Bytes(out.Data(), out.Data() + out.Size());
}

bool Read(const Bytes& bytes, BitmapC& b) {
    MemoryInputStreamC in(bytes.data(), uint32_t(bytes.size()));
    return ReadJpeg(in, b);
}

// A pattern with different values in each channel, packed as red, green, blue from the high byte
// down. At (10, 5) red is 40, green 15 and blue 10^5 = 15, giving 0x280F0F.
std::unique_ptr<BitmapC> Sample24(int32_t w, int32_t h) {
    return MakeBitmap(24, w, h, [](int32_t x, int32_t y) {
        return uint32_t(x * 4 & 255) << 16 | uint32_t(y * 3 & 255) << 8 | uint32_t((x ^ y) & 255);
    });
}

// Peak signal-to-noise ratio in decibels over the stored rows. Both bitmaps must be 24-bit with
// the same size and row order, because a's stride and dimensions are used for b as well. A mean
// squared error of 65.025 gives 65025/65.025 = 1000, which is 30 dB.
double Psnr(const BitmapBufferI& a, const BitmapBufferI& b) {
    double error = 0;
    const uint64_t stride = a.Stride();
    for (int32_t y = 0; y < a.height; ++y) {
        const uint8_t* p = a.pixels + stride * uint64_t(y);
        const uint8_t* q = b.pixels + stride * uint64_t(y);
        // Stops at three bytes per pixel, leaving the row padding out of the error.
        for (int32_t x = 0; x < 3 * a.width; ++x) error += double(p[x] - q[x]) * (p[x] - q[x]);
    }
    error /= 3.0 * a.width * a.height;
    return 10 * std::log10(255.0 * 255.0 / error);
}

TEST(Jpeg, ColourPageRoundTrip) {
    const std::unique_ptr<BitmapC> page = testsupport::ColourPage();
    bool complete = false;
    const Bytes bytes = Write(*page, 5, &complete);
    ASSERT_TRUE(complete);
    // The stream opens with one orientation byte, 1 for bottom-up rows; the JPEG data follows it.
    EXPECT_EQ(bytes[0], 1);
    BitmapC back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.width, page->width);
    EXPECT_EQ(back.height, page->height);
    EXPECT_EQ(back.bits, 24);
    EXPECT_EQ(back.bottomUp, 1);
    EXPECT_EQ(back.colorTable, nullptr);
    EXPECT_GE(Psnr(*page, back), 30.0);
}

TEST(Jpeg, LevelsAreLibraryQualities) {
    auto b = Sample24(61, 37);
    for (int32_t level = 0; level < 8; ++level) {
        const int quality = JpegQuality(level);
        const Bytes bytes = Write(*b, level);
        const Bytes plain =
            testsupport::EncodeJpeg(b->pixels, b->Stride(), b->width, b->height, quality);
        ASSERT_FALSE(plain.empty());
        // Skips the orientation byte; the rest must equal the library's own output byte for byte,
        // not just look alike.
        EXPECT_EQ(Bytes(bytes.begin() + 1, bytes.end()), plain) << level << ": " << quality;
    }
    // Level -1 gives the same bytes as level 5, which is quality 80.
    EXPECT_EQ(Write(*b, -1), Write(*b, 5));
    const int want[8] = {20, 30, 45, 55, 65, 80, 90, 100};
    for (int32_t level = 0; level < 8; ++level) EXPECT_EQ(JpegQuality(level), want[level]);
}

TEST(Jpeg, StoredByteOrderIsKept) {
    auto red = MakeBitmap(24, 16, 16, [](int32_t, int32_t) { return 0xFF0000u; });
    // Blue is stored first, so red sits at offset 2 of each pixel.
    ASSERT_EQ(red->pixels[2], 0xFF);
    BitmapC back;
    ASSERT_TRUE(Read(Write(*red, 5), back));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t v = PixelAt(back, x, y);
            // The compression is lossy, so each channel may be off by up to 3: 0xFC is 252.
            EXPECT_GE(v >> 16, 0xFCu);
            EXPECT_LE(v >> 8 & 255, 3u);
            EXPECT_LE(v & 255, 3u);
        }
}

TEST(Jpeg, IndexedBitmapsAreWrittenThroughTheirTables) {
    for (int32_t bits : {4, 8}) {
        auto b = MakeBitmap(bits, 13, 9, [](int32_t x, int32_t) { return x < 6 ? 12u : 15u; });
        bool complete = false;
        const Bytes bytes = Write(*b, 7, &complete);
        ASSERT_TRUE(complete) << bits;
        BitmapC back;
        ASSERT_TRUE(Read(bytes, back)) << bits;
        EXPECT_EQ(back.width, 13);
        EXPECT_EQ(back.height, 9);
        EXPECT_EQ(back.bits, 24);
        const RgbColor left = b->TableColor(12), right = b->TableColor(15);
        // Columns 1 and 11 are sampled well away from the colour change at column 6, where
        // compression mixes the two sides.
        const uint32_t l = PixelAt(back, 1, 4), r = PixelAt(back, 11, 4);
        EXPECT_NEAR(int(l >> 16), left.red, 4) << bits;
        EXPECT_NEAR(int(l >> 8 & 255), left.green, 4) << bits;
        EXPECT_NEAR(int(r & 255), right.blue, 4) << bits;
    }
}

TEST(Jpeg, DepthsWithoutARowCopyWriteNothing) {
    for (int32_t bits : {1, 2}) {
        auto b = MakeBitmap(bits, 8, 2, [](int32_t x, int32_t) { return uint32_t(x & 1); });
        // Starts as true, so the false checked below must have come from WriteJpeg. Not even the
        // orientation byte may be written.
        bool complete = true;
        EXPECT_TRUE(Write(*b, 5, &complete).empty()) << bits;
        EXPECT_FALSE(complete);
    }
}

TEST(Jpeg, OrientationByte) {
    auto b = Sample24(8, 8);
    Bytes bytes = Write(*b, 5);
    BitmapC back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.bottomUp, 1);
    // Only the leading byte changes, which shows that the reader takes bottomUp from it and not
    // from the JPEG data.
    bytes[0] = 0;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.bottomUp, 0);
    b->bottomUp = 0;
    EXPECT_EQ(Write(*b, 5)[0], 0);
}

TEST(Jpeg, EmptyStreamShowsOneMessageAndFails) {
    BoxRecorder boxes;
    BitmapC b;
    EXPECT_THROW(Read({}, b), CMemoryException);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const std::string missing = JpegMessageString(kJpegMessageBase + JERR_NO_SOI);
    ASSERT_FALSE(missing.empty());
    // Compares only the beginning, since the stored string can hold placeholders that the
    // displayed text has already filled in.
    EXPECT_EQ(boxes.boxes[0].text.substr(0, 15), missing.substr(0, 15));
    EXPECT_EQ(boxes.boxes[0].icon, win::UINT(win::MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes.boxes[0].caption, "Dossane OCX");
    EXPECT_EQ(b.pixels, nullptr);
}

TEST(Jpeg, CorruptDataFailsLikeTheLibrary) {
    auto b = Sample24(32, 32);
    Bytes bytes = Write(*b, 5);
    bytes.resize(30);  // into the tables
    BoxRecorder boxes;
    BitmapC back;
    EXPECT_THROW(Read(bytes, back), CMemoryException);
    EXPECT_GE(boxes.boxes.size(), 1u);
}

TEST(Jpeg, GreyscaleReadsAsEqualComponents) {
    std::vector<uint8_t> rows(40 * 20);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7);
    const Bytes plain = testsupport::EncodeJpeg(rows.data(), 40, 40, 20, 90, 1);
    // Braces make a vector holding one zero byte, the orientation; parentheses would make an empty
    // vector.
    Bytes bytes{0};
    bytes.insert(bytes.end(), plain.begin(), plain.end());
    BitmapC back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.bits, 24);
    EXPECT_EQ(back.width, 40);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t v = PixelAt(back, x, y);
            ASSERT_EQ(v >> 16, v & 255);
            ASSERT_EQ(v >> 8 & 255, v & 255);
        }
}

TEST(Jpeg, CmykIsRefusedWithoutOverrun) {
    std::vector<uint8_t> rows(16 * 16 * 4, 0x40);
    const Bytes plain = testsupport::EncodeJpeg(rows.data(), 64, 16, 16, 90, 4);
    ASSERT_FALSE(plain.empty());
    Bytes bytes{1};
    bytes.insert(bytes.end(), plain.begin(), plain.end());
    BoxRecorder boxes;
    BitmapC back;
    // A CMYK row of 16 pixels takes 64 bytes, while a 24-bit row holds 48. The reader must
    // therefore refuse the image with one message and leave no pixels allocated.
    EXPECT_THROW(Read(bytes, back), CMemoryException);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(back.pixels, nullptr);
}

TEST(Jpeg, HugeHeaderAnswersFalseWithItsSize) {
    auto b = Sample24(16, 16);
    Bytes bytes = Write(*b, 5);
    // The frame header: FF C0, length, precision, height, width.
    size_t at = 1;
    while (at + 1 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0xC0)) ++at;
    // Guards the patching below, which writes up to at + 8.
    ASSERT_LT(at + 8, bytes.size());
    for (size_t k : {at + 5, at + 7}) {
        // Big-endian, high byte first: 65500 is stored as 255 and 220. The height lies at offset 5
        // from the marker and the width at 7.
        bytes[k] = 65500 >> 8;
        bytes[k + 1] = 65500 & 255;
    }
    BitmapC back;
    // A different outcome from damaged data: no exception, but false, with the dimensions filled
    // in and no pixels. At 24 bits this image would need about 12.9 billion bytes.
    EXPECT_FALSE(Read(bytes, back));
    EXPECT_EQ(back.width, 65500);
    EXPECT_EQ(back.height, 65500);
    EXPECT_EQ(back.bits, 24);
    EXPECT_EQ(back.pixels, nullptr);
}

TEST(Jpeg, MessageStrings) {
    // Numbers without a text answer an empty string and not null, whether they lie below the
    // range, at its base or far above it.
    EXPECT_STREQ(JpegMessageString(7999), "");
    EXPECT_STRNE(JpegMessageString(kJpegMessageBase + 1), "");
    EXPECT_STREQ(JpegMessageString(kJpegMessageBase), "");
    // 8111: the text of a code without one, taking the code.
    EXPECT_NE(std::string(JpegMessageString(kJpegUnknownMessage)).find("%d"), std::string::npos);
    EXPECT_STREQ(JpegMessageString(kJpegMessageBase + 100000), "");
}

}  // namespace
