// Bitmaps: the stored record against hand-built bytes, refused records,
// strides, row flips, the BITMAPINFO, and capture of GDI bitmaps.
#include <gtest/gtest.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/print.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "core/memblock.h"
#include "core/streams.h"
#include "core/testsupport/bytebuilder.h"
#include "render/raster/bitmap.h"
#include "render/testsupport/rasters.h"

using namespace dsq;
using testsupport::ByteBuilder;
using testsupport::MakeBitmap;
using testsupport::PixelAt;
using Bytes = std::vector<uint8_t>;

namespace {

// Takes a copy, because the stream and its buffer end with this function. The stream is flushed
// before its data and size are read.
Bytes WriteRecord(BitmapBufferI& b) {
    MemoryOutputStreamC out;
    b.Write(out);
    out.Flush();
    return Bytes(out.Data(), out.Data() + out.Size());
}

// Reads bytes as a record; false when it was refused as an invalid file.
bool ReadRecord(const Bytes& bytes, BitmapC& b) {
    MemoryInputStreamC in(bytes.data(), uint32_t(bytes.size()));
    try {
        b.Read(in);
        return true;
    } catch (const CFileException& e) {
        // A file exception with another cause is recorded as a test failure, yet still counts as a
        // refusal. Exceptions of other types pass through to the test.
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        return false;
    }
}

// Builds the 18 bytes in front of the table and pixels: marker, width and height of 4 bytes each,
// then entry count, depth and flags of 2 bytes each. In these tests flag value 2 stands for a
// standard table, whose entries are not stored.
ByteBuilder Head(uint32_t w, uint32_t h, uint16_t count, uint16_t bits, uint16_t flags) {
    ByteBuilder b;
    b.u32(kBitmapStartMarker).u32(w).u32(h).u16(count).u16(bits).u16(flags);
    return b;
}

// The pixel value is (x + y) & 1, so the bottom row, y = 1, is 1 0 1. Packed from the high bit
// that is 0xA0, and the top row 0 1 0 is 0x40. Each row is padded to 4 bytes, which gives 18 + 2 *
// 4 + 4 = 30 bytes in all.
TEST(BitmapRecord, OneBitBitmapWithTheSharedTable) {
    auto b = MakeBitmap(1, 3, 2, [](int32_t x, int32_t y) { return uint32_t(x + y) & 1; });
    const Bytes expected = Head(3, 2, 2, 1, 3)
                               .u8(0xA0)
                               .fill(3, 0)  // bottom row: 1 0 1
                               .u8(0x40)
                               .fill(3, 0)  // top row: 0 1 0
                               .u32(kBitmapEndMarker)
                               .data();
    ASSERT_EQ(expected.size(), 30u);
    EXPECT_EQ(WriteRecord(*b), expected);
    BitmapC back;
    ASSERT_TRUE(ReadRecord(expected, back));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.bits, 1);
    EXPECT_EQ(back.bottomUp, 1);
    ASSERT_NE(back.colorTable, nullptr);
    EXPECT_EQ(back.colorTable->Kind(), ColorTableKind::BlackWhite);
    EXPECT_EQ(std::memcmp(back.pixels, b->pixels, 8), 0);
}

// Five 4-bit pixels take 20 bits, padded to 4 bytes a row, so the record has 34 bytes. Stored
// entries would add 16 * 3 = 48 more. The pixel values reach at most 4 * 3 + 2 = 14 and fit in 4
// bits.
TEST(BitmapRecord, SixteenColourTableIsWrittenAsAFlag) {
    auto b = MakeBitmap(4, 5, 3, [](int32_t x, int32_t y) { return uint32_t(x * 3 + y); });
    const Bytes bytes = WriteRecord(*b);
    ASSERT_EQ(bytes.size(), 4 + 14 + 3 * 4 + 4u);
    // Bytes 12 to 17 are the three 16-bit fields, low byte first: 16 entries, 4 bits, flags 3.
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 18), (Bytes{16, 0, 4, 0, 3, 0}));
    BitmapC back;
    ASSERT_TRUE(ReadRecord(bytes, back));
    ASSERT_NE(back.colorTable, nullptr);
    EXPECT_EQ(back.colorTable->Kind(), ColorTableKind::SixteenColors);
    EXPECT_EQ(back.colorTable->entries, ColorTableC(4).entries);
    EXPECT_EQ(back.colours, 16);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(back, x, y), PixelAt(*b, x, y));
}

// Flags of 1 mean that the entries are stored, three bytes each, between the head and the pixels.
// Only the 3 entries in use are written, not the 256 the depth allows. The row 0 1 is padded to 4
// bytes.
TEST(BitmapRecord, OwnTableEntriesFollowTheFormat) {
    const RgbColor own[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    auto b = MakeBitmap(
        8, 2, 1, [](int32_t x, int32_t) { return uint32_t(x); }, new ColorTableC(8, own, 3));
    const Bytes bytes = WriteRecord(*b);
    const Bytes expected = Head(2, 1, 3, 8, 1)
                               .bytes({1, 2, 3, 4, 5, 6, 7, 8, 9})
                               .bytes({0, 1, 0, 0})
                               .u32(kBitmapEndMarker)
                               .data();
    EXPECT_EQ(bytes, expected);
    BitmapC back;
    ASSERT_TRUE(ReadRecord(bytes, back));
    ASSERT_NE(back.colorTable, nullptr);
    EXPECT_EQ(back.colorTable->Kind(), ColorTableKind::Own);
    EXPECT_EQ(back.colours, 3);
    EXPECT_EQ(back.TableColor(2), own[2]);
}

// A count of 0xFFFF is -1 as a signed 16-bit value and stands for 1 << 8 = 256 entries. Entry i is
// {i, 0, 255 - i}, so a last entry of {255, 0, 0} shows that the whole table was read in step.
TEST(BitmapRecord, CountMinusOneIsAWholeTable) {
    ByteBuilder r = Head(1, 1, 0xFFFF, 8, 1);
    for (int i = 0; i < 256; ++i) r.u8(uint8_t(i)).u8(0).u8(uint8_t(255 - i));
    const Bytes bytes = r.bytes({7, 0, 0, 0}).u32(kBitmapEndMarker).data();
    BitmapC back;
    ASSERT_TRUE(ReadRecord(bytes, back));
    EXPECT_EQ(back.colours, 256);
    EXPECT_EQ(back.TableColor(255), (RgbColor{255, 0, 0}));
    EXPECT_EQ(back.pixels[0], 7);
}

// A row of 3 * 3 = 9 bytes is padded to 12, so the pixels take 24 bytes and the record 46. Without
// a table the info block is the bare 40-byte header.
TEST(BitmapRecord, TrueColourHasNoTable) {
    auto b = MakeBitmap(24, 3, 2, [](int32_t x, int32_t y) { return uint32_t(x * 0x10203 + y); });
    const Bytes bytes = WriteRecord(*b);
    EXPECT_EQ(bytes[12], 0);
    EXPECT_EQ(bytes[13], 0);
    EXPECT_EQ(bytes.size(), 4 + 14 + 2 * 12 + 4u);
    BitmapC back;
    ASSERT_TRUE(ReadRecord(bytes, back));
    EXPECT_EQ(back.colorTable, nullptr);
    win::BITMAPINFO* info = back.GetBitmapInfo();
    EXPECT_EQ(BlockSize(info), 40u);
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    EXPECT_EQ(info->bmiHeader.biClrUsed, 0u);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 24u);
}

// The start marker is a wrong value and the data ends after 9 pixel bytes, with no end marker, and
// the record is still accepted. Two 24-bit pixels pad to 8 bytes a row, so the block has 24 bytes
// and the last 15 must read as zero.
TEST(BitmapRecord, MarkersAreNotComparedAndShortPixelsStayZero) {
    const Bytes bytes =
        ByteBuilder().u32(0x12345678).u32(2).u32(3).u16(0).u16(24).u16(1).fill(9, 0xEE).data();
    BitmapC back;
    ASSERT_TRUE(ReadRecord(bytes, back));
    ASSERT_NE(back.pixels, nullptr);
    EXPECT_EQ(BlockSize(back.pixels), 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(back.pixels[i], i < 9 ? 0xEE : 0) << i;
}

struct HostileCase {
    const char* what;
    uint32_t w, h;
    uint16_t count, bits, flags;
};

TEST(BitmapRecord, HostileRecordsAreRefusedAndLeaveTheBitmapEmpty) {
    // The two large sizes need arithmetic wider than 32 bits. At 65536 x 65536 and 24 bits the
    // stride is 196608, and the product is 3 * 2^32. At 2^30 x 2^30 and 1 bit it is 2^27 * 2^30 =
    // 2^57. Cut to 32 bits both are 0 and would look harmless. The 3-bit case has a matching count
    // of 8, so only its depth is wrong.
    const HostileCase cases[] = {
        {"0 bits", 4, 4, 0, 0, 1},
        {"3 bits", 4, 4, 8, 3, 1},
        {"16 bits", 4, 4, 0, 16, 1},
        {"32 bits", 4, 4, 0, 32, 1},
        {"count above 1 << bits", 4, 4, 3, 1, 1},
        {"count above 256", 4, 4, 257, 8, 1},
        {"no table at 8 bits", 4, 4, 0, 8, 1},
        {"standard table at 2 bits", 4, 4, 4, 2, 3},
        {"standard table at 24 bits", 4, 4, 0, 24, 3},
        {"standard table not whole", 4, 4, 255, 8, 3},
        {"block above the cap", 65536, 65536, 0, 24, 1},
        {"height x stride overflowing 32 bits", 0x40000000, 0x40000000, 2, 1, 3},
        {"width beyond 2^31", 0x80000000u, 1, 0, 24, 1},
    };
    for (const HostileCase& c : cases) {
        ByteBuilder r = Head(c.w, c.h, c.count, c.bits, c.flags);
        // The filler gives the reader data after the head, so a refusal does not come from the
        // record simply ending there.
        const Bytes bytes = r.fill(64, 0x55).data();
        BitmapC b;
        // The bitmap starts with a table, a size and pixels, so the checks below show that a
        // refused read clears old contents instead of leaving them.
        b.SetColorTable(new ColorTableC(8));
        b.SetSize(2, 2);
        b.AllocatePixels();
        EXPECT_FALSE(ReadRecord(bytes, b)) << c.what;
        EXPECT_EQ(b.colorTable, nullptr) << c.what;
        EXPECT_EQ(b.pixels, nullptr) << c.what;
        EXPECT_EQ(b.width, 0) << c.what;
        EXPECT_EQ(b.GetBitmapInfo()->bmiHeader.biSizeImage, 0u) << c.what;
    }
}

// Rows round up to whole 32-bit units: 3 * 24 = 72 bits become 96, or 12 bytes, and 33 bits become
// 64, or 8 bytes.
TEST(Bitmap, StridesArePaddedTo32Bits) {
    EXPECT_EQ(RowStride(3, 24), 12u);
    EXPECT_EQ(RowStride(3, 1), 4u);
    EXPECT_EQ(RowStride(3, 4), 4u);
    EXPECT_EQ(RowStride(33, 1), 8u);
    auto b = MakeBitmap(24, 3, 2, [](int32_t, int32_t) { return 0u; });
    EXPECT_EQ(b->Stride(), 12u);
    EXPECT_EQ(BlockSize(b->pixels), 24u);
}

TEST(Bitmap, FlipRowsTwiceRestoresRowsAndFlag) {
    auto b = MakeBitmap(8, 5, 3, [](int32_t x, int32_t y) { return uint32_t(10 * y + x); });
    const Bytes before(b->pixels, b->pixels + 24);
    b->FlipRows();
    EXPECT_EQ(b->bottomUp, 0);
    EXPECT_EQ(b->pixels[0], 0);  // now the top row first
    // Stride 8 puts the third stored row at byte 16. After the flip that is y = 2, so x = 4 holds
    // 10 * 2 + 4 = 24.
    EXPECT_EQ(b->pixels[16 + 4], 24);
    b->FlipRows();
    EXPECT_EQ(b->bottomUp, 1);
    EXPECT_EQ(Bytes(b->pixels, b->pixels + 24), before);
}

// The info block is kept between calls while the format stays the same. It holds the 40-byte
// header and 16 entries of 4 bytes.
TEST(Bitmap, BitmapInfoFollowsTheFormat) {
    auto b = MakeBitmap(4, 5, 3, [](int32_t, int32_t) { return 9u; });
    win::BITMAPINFO* info = b->GetBitmapInfo();
    EXPECT_EQ(b->GetBitmapInfo(), info);
    EXPECT_EQ(BlockSize(info), 40u + 16 * 4);
    EXPECT_EQ(info->bmiHeader.biWidth, 5);
    EXPECT_EQ(info->bmiHeader.biClrUsed, 16u);
    EXPECT_EQ(info->bmiColors[12].rgbRed, 255);
    EXPECT_EQ(info->bmiColors[12].rgbBlue, 0);
    // A new size changes the header, so the pointer is fetched again instead of reusing the old
    // one. 40 pixels of 4 bits make 20 bytes a row.
    b->SetSize(40, 7);
    info = b->GetBitmapInfo();
    EXPECT_EQ(info->bmiHeader.biWidth, 40);
    EXPECT_EQ(info->bmiHeader.biHeight, 7);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 20u * 7);
}

// A table of the bitmap's own is copied with its entries, so neither bitmap depends on the other's
// table or pixels.
TEST(Bitmap, CopyHasItsOwnTableAndPixels) {
    const RgbColor own[2] = {{1, 2, 3}, {4, 5, 6}};
    auto b = MakeBitmap(
        8, 3, 3, [](int32_t x, int32_t) { return uint32_t(x & 1); }, new ColorTableC(8, own, 2));
    const BitmapC copy(*b);
    ASSERT_NE(copy.colorTable, nullptr);
    EXPECT_NE(copy.colorTable->entries, b->colorTable->entries);
    EXPECT_EQ(copy.TableColor(1), own[1]);
    EXPECT_NE(copy.pixels, b->pixels);
    EXPECT_EQ(std::memcmp(copy.pixels, b->pixels, 12), 0);
}

// ---- Capture ----

TEST(BitmapCapture, TrueColourBitmapOfTheDisplay) {
    using namespace win;
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP handle = CreateCompatibleBitmap(screen, 4, 3);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, handle);
    SetPixel(dc, 0, 0, RGB(10, 20, 30));
    SetPixel(dc, 3, 2, RGB(200, 100, 50));
    // GetDIBits needs a bitmap that is not selected into a device context, so the old one goes
    // back in before the capture.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteDC(screen);
    const BitmapC b(handle);
    DeleteObject(handle);
    EXPECT_EQ(b.bits, 24);
    EXPECT_EQ(b.bottomUp, 1);
    EXPECT_EQ(b.width, 4);
    EXPECT_EQ(b.height, 3);
    ASSERT_NE(b.pixels, nullptr);
    // PixelAt gives a 24-bit pixel as red, green, blue from the high byte down: 10, 20, 30 is
    // 0x0A141E.
    EXPECT_EQ(PixelAt(b, 0, 0), 0x0A141Eu);
    EXPECT_EQ(PixelAt(b, 3, 2), 0xC86432u);
    EXPECT_EQ(PixelAt(b, 1, 1), 0u);
}

TEST(BitmapCapture, MonochromeBitmapBecomesSixteenColours) {
    using namespace win;
    // CreateBitmap takes rows padded to 16 bits, hence two bytes each. 0xA0 is 1010 in its high
    // four bits, so pixels 0 and 2 are white, and 0x50 makes it 1 and 3. White must come out as
    // index 15 and black as 0.
    const uint8_t rows[2][2] = {{0xA0, 0}, {0x50, 0}};  // 1 white, 0 black
    HBITMAP handle = CreateBitmap(4, 2, 1, 1, rows);
    const BitmapC b(handle);
    DeleteObject(handle);
    EXPECT_EQ(b.bits, 4);
    ASSERT_NE(b.colorTable, nullptr);
    EXPECT_EQ(b.colorTable->Kind(), ColorTableKind::SixteenColors);
    ASSERT_NE(b.pixels, nullptr);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(PixelAt(b, x, 0), x % 2 == 0 ? 15u : 0u) << x;
        EXPECT_EQ(PixelAt(b, x, 1), x % 2 == 1 ? 15u : 0u) << x;
    }
}

// The handle is already deleted when the bitmap is built from it. Construction must still succeed
// and leave neither pixels nor an info block.
TEST(BitmapCapture, FailedGetDIBitsLeavesNoPixels) {
    using namespace win;
    HBITMAP handle = CreateBitmap(4, 2, 1, 1, nullptr);
    DeleteObject(handle);
    const BitmapC b(handle);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.bitmapInfo, nullptr);
}

}  // namespace
