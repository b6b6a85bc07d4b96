// Packed DIBs of segments and pages (sizes, headers, colour tables, pixels)
// and pages drawn into memory device contexts, checked against rasters
// computed from the blocks the page is made of.
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/dib.h>
#include <win/gdiobj.h>
#include <win/memory.h>

#include <memory>
#include <vector>

#include "zpfixture.h"
#include "zprender.h"

using namespace zptest;

namespace {

struct Block {
    int32_t left, top, right, bottom;
    uint8_t value;
};

class RenderTest : public PageTest {
  protected:
    // An image of the type filled white with the blocks painted in
    // (bilevel: any value below 128 black; grey: the value). Streams carry
    // bilevel lines with 1 white.
    ZI_Handle blockImage(int32_t type, int32_t width, int32_t height, uint32_t dpi,
                         const std::vector<Block>& blocks) {
        ZI_Handle image = 0;
        EXPECT_EQ(ZI_CreateImage(zi, uint32_t(width), uint32_t(height), dpi, dpi, type, &image), 0);
        const uint32_t spacing = paddedBytes(type, uint32_t(width));
        std::vector<uint8_t> lines(size_t(spacing) * height, 0xFF);
        for (const Block& b : blocks)
            for (int32_t y = b.top; y < b.bottom; ++y)
                for (int32_t x = b.left; x < b.right; ++x) {
                    uint8_t* line = lines.data() + size_t(y) * spacing;
                    if (type == 0) {
                        if (b.value < 128)
                            line[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
                        else
                            line[x / 8] |= uint8_t(0x80 >> (x % 8));
                    } else {
                        line[x] = b.value;
                    }
                }
        ZI_Handle stream = 0;
        EXPECT_EQ(ZI_PutStart(zi, image, 0, spacing, 0, 0, &stream), 0);
        EXPECT_EQ(ZI_Put(stream, lines.data(), 1, uint32_t(height)), 0);
        ZI_PutFinish(stream);
        return image;
    }

    int32_t addPage(std::vector<CSegment*> segments) {
        auto page = std::make_unique<CPage>(*m, 0, 0, 300, 300);
        for (CSegment* s : segments) page->AddSegment(s);
        return m->AddPage(std::move(page));
    }

    // The device's pixels as grey (red channel) values, top row first.
    static std::vector<uint8_t> devicePixels(win::HDC dc, win::HBITMAP bitmap, int w, int h) {
        std::vector<uint8_t> bgr(size_t(win::DibRowBytes(w, 24)) * h);
        win::BITMAPINFO info{};
        info.bmiHeader = {40, w, -h, 1, 24, win::BI_RGB, 0, 0, 0, 0, 0};
        EXPECT_EQ(win::GetDIBits(dc, bitmap, 0, win::UINT(h), bgr.data(), &info, win::DIB_RGB_COLORS), h);
        std::vector<uint8_t> out(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out[size_t(y) * w + x] = bgr[size_t(y) * win::DibRowBytes(w, 24) + x * 3 + 2];
        return out;
    }
};

TEST(DibSizes, FollowRowBytesTableAndSpareHalfRow) {
    struct Case {
        int32_t width, height, bits;
        int64_t size;
    } cases[] = {
        {1000, 1000, 1, 128 * 1000 + 8 + 64 + 40},
        {3, 2, 4, 4 * 2 + 64 + 2 + 40},
        {5, 1, 8, 8 + 1024 + 4 + 40},
        {2, 3, 24, 8 * 3 + 0 + 4 + 40},
        {32, 1, 1, 4 + 8 + 2 + 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZpDibBlockSize(c.width, c.height, c.bits), c.size) << c.width << "x" << c.bits;
}

TEST_F(RenderTest, SegmentDibOfABilevelPageIsAValidPackedDib) {
    const int32_t page = addPage({new CSegment(
        *m, ZI_PlacedImage{0, 0, blockImage(0, 1000, 1000, 300, {{0, 0, 10, 1, 0}})})});
    int32_t size = 0;
    ASSERT_EQ(ZP_GetSegmentDIBInfo(page, 1, 0, 0, &size), 0);
    EXPECT_EQ(size, 128 * 1000 + 8 + 64 + 40);
    EXPECT_EQ(ZP_GetSegmentDIBInfo(page, 0, 0, 0, &size), 4);
    EXPECT_EQ(ZP_GetSegmentDIBInfo(page, 2, 0, 0, &size), 4);

    win::HGLOBAL dib{};
    ASSERT_EQ(ZP_GetSegmentDIB(page, 1, 1000, 1000, nullptr, 0, nullptr, &dib), 0);
    EXPECT_EQ(win::GlobalSize(dib), win::SIZE_T(size));
    win::PackedDib packed{};
    ASSERT_TRUE(win::LockPackedDib(dib, win::DIB_RGB_COLORS, &packed));
    const win::BITMAPINFOHEADER& h = packed.info->bmiHeader;
    EXPECT_EQ(h.biWidth, 1000);
    EXPECT_EQ(h.biHeight, 1000);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biSizeImage, 128u * 1000);
    EXPECT_EQ(h.biXPelsPerMeter, 11811);
    EXPECT_EQ(h.biClrUsed, 2u);
    const win::RGBQUAD* table = packed.info->bmiColors;
    EXPECT_EQ(table[0].rgbRed | table[0].rgbGreen | table[0].rgbBlue, 0);
    EXPECT_EQ(table[1].rgbRed & table[1].rgbGreen & table[1].rgbBlue, 255);
    // Bottom-up: the top line (ten black pixels) is the last row.
    const auto* rows = static_cast<const uint8_t*>(packed.bits);
    const uint8_t* top = rows + size_t(999) * 128;
    EXPECT_EQ(top[0], 0x00);
    EXPECT_EQ(top[1], 0x3F);
    EXPECT_EQ(rows[0], 0xFF);
    win::GlobalUnlock(dib);
    win::GlobalFree(dib);

    // A region of the page: the DIB of its part at the display size.
    const win::RECT region{0, 0, 500, 250};
    ASSERT_EQ(ZP_GetSegmentDIB(page, 1, 1000, 1000, &region, 0, nullptr, &dib), 0);
    ASSERT_TRUE(win::LockPackedDib(dib, win::DIB_RGB_COLORS, &packed));
    EXPECT_EQ(packed.layout.width, 500);
    EXPECT_EQ(packed.layout.height, 250);
    win::GlobalUnlock(dib);
    win::GlobalFree(dib);

    // The page DIB of a one-segment page is that segment's.
    ASSERT_EQ(ZP_GetPageDIB(page, -1, 300, 300, 100, 100, nullptr, 0, nullptr, &dib), 0);
    ASSERT_TRUE(win::LockPackedDib(dib, win::DIB_RGB_COLORS, &packed));
    EXPECT_EQ(packed.layout.width, 100);
    EXPECT_EQ(packed.layout.bitCount, 1);
    win::GlobalUnlock(dib);
    win::GlobalFree(dib);
}

TEST_F(RenderTest, PageDibOfARegionCropsACopy) {
    // Black left half, white right half; the region is the right half's
    // top quarter, drawn at half the page's size.
    const int32_t page = addPage({new CSegment(
        *m, ZI_PlacedImage{0, 0, blockImage(0, 400, 200, 300, {{0, 0, 200, 200, 0}})})});
    const win::RECT region{200, 0, 400, 50};
    win::HGLOBAL dib{};
    ASSERT_EQ(ZP_GetPageDIB(page, -1, 300, 300, 200, 100, &region, 0, nullptr, &dib), 0);
    win::PackedDib packed{};
    ASSERT_TRUE(win::LockPackedDib(dib, win::DIB_RGB_COLORS, &packed));
    EXPECT_EQ(packed.layout.width, 100);
    EXPECT_EQ(packed.layout.height, 25);
    const auto* rows = static_cast<const uint8_t*>(packed.bits);
    for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(rows[size_t(y) * packed.layout.rowBytes + x], 0xFF);
    win::GlobalUnlock(dib);
    win::GlobalFree(dib);
    // The page itself is whole.
    ZP_SEGINFO_S info{};
    info.size = int32_t(sizeof info);
    ASSERT_EQ(ZP_GetSegmentInfo(page, 1, &info), 0);
    EXPECT_EQ(info.width, 400);
    const win::RECT outside{500, 0, 600, 50};
    EXPECT_EQ(ZP_GetPageDIB(page, -1, 300, 300, 200, 100, &outside, 0, nullptr, &dib), 4);
}

// Sizes the 32-bit answer cannot hold, negative sizes, and regions whose
// corners sit at the ends of the 32-bit range are refused; a region reaching
// left of the page shows its part on the page at the page's scale.
TEST_F(RenderTest, SizesAndRegionsBeyond32BitsAreRefused) {
    const int32_t page = addPage({new CSegment(
        *m, ZI_PlacedImage{0, 0, blockImage(2, 400, 200, 300, {{0, 0, 200, 200, 0}})})});
    win::HDC dc = win::CreateScreenDC(64, 64, 24, 1);
    ASSERT_TRUE(dc);
    int32_t size = 0;
    // 8-bit grey; 100000 x 100000 would take 10,000,051,064 bytes.
    ASSERT_EQ(ZP_GetPageDIBInfo(page, 2, 0, 0, 30000, 30000, &size), 0);
    EXPECT_EQ(size, 30000 * 30000 + 1024 + 15000 + 40);
    const struct {
        int32_t width, height;
    } refused[] = {{100000, 100000}, {-5, 10}, {10, -5}, {INT32_MIN, 1}, {1, INT32_MIN}};
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        size = -7;
        EXPECT_EQ(ZP_GetPageDIBInfo(page, 2, 0, 0, c.width, c.height, &size), 4);
        EXPECT_EQ(ZP_GetPageDDBInfo(page, dc, 2, 0, 0, c.width, c.height, &size), 4);
        EXPECT_EQ(ZP_GetSegmentDIBInfo(page, 1, c.width, c.height, &size), 4);
        EXPECT_EQ(ZP_GetSegmentDDBInfo(page, dc, 1, c.width, c.height, &size), 4);
        EXPECT_EQ(size, -7);
        int32_t module = -9;
        EXPECT_EQ(ZP_GetLastError(&module), 4);
        EXPECT_EQ(module, 0);
    }

    win::HGLOBAL dib{};
    const win::RECT wide[] = {{INT32_MIN, 0, 100, 100},
                              {0, INT32_MIN, 100, 100},
                              {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
    for (const win::RECT& r : wide) {
        SCOPED_TRACE(testing::Message()
                     << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        EXPECT_EQ(ZP_GetSegmentDIB(page, 1, 400, 200, &r, 0, nullptr, &dib), 4);
        EXPECT_EQ(ZP_GetSegmentDDB(page, dc, 1, 400, 200, &r, 0, nullptr, &dib), 4);
        // The page DIB clips the region to the page first.
        ASSERT_EQ(ZP_GetPageDIB(page, -1, 300, 300, 400, 200, &r, 0, nullptr, &dib), 0);
        win::GlobalFree(dib);
    }
    const win::RECT left{-200, 0, 100, 100};
    ASSERT_EQ(ZP_GetPageDIB(page, -1, 300, 300, 400, 200, &left, 0, nullptr, &dib), 0);
    win::PackedDib packed{};
    ASSERT_TRUE(win::LockPackedDib(dib, win::DIB_RGB_COLORS, &packed));
    EXPECT_EQ(packed.layout.width, 100);
    EXPECT_EQ(packed.layout.height, 100);
    win::GlobalUnlock(dib);
    win::GlobalFree(dib);
    win::DeleteDC(dc);
}

TEST_F(RenderTest, DeviceDibTakesTheDevicesType) {
    const int32_t page = addPage({new CSegment(
        *m, ZI_PlacedImage{0, 0, blockImage(2, 40, 30, 300, {{0, 0, 20, 30, 90}})})});
    struct Case {
        int depth, bits;
    } cases[] = {{1, 1}, {8, 8}, {24, 8}};
    for (const Case& c : cases) {
        win::HDC dc = win::CreateScreenDC(64, 64, c.depth, 1);
        ASSERT_TRUE(dc);
        int32_t size = 0;
        ASSERT_EQ(ZP_GetSegmentDDBInfo(page, dc, 1, 0, 0, &size), 0);
        EXPECT_EQ(size, 30 * int32_t(win::DibRowBytes(40, win::WORD(c.bits)))) << c.depth;
        win::HGLOBAL dib{};
        ASSERT_EQ(ZP_GetSegmentDDB(page, dc, 1, 20, 15, nullptr, 0, nullptr, &dib), 0) << c.depth;
        win::PackedDib packed{};
        ASSERT_TRUE(win::LockPackedDib(dib, win::DIB_RGB_COLORS, &packed));
        EXPECT_EQ(packed.layout.width, 20);
        EXPECT_EQ(packed.layout.height, 15);
        EXPECT_EQ(packed.layout.bitCount, c.bits) << c.depth;
        win::GlobalUnlock(dib);
        win::GlobalFree(dib);
        win::DeleteDC(dc);
    }
}

// Segment 1: bilevel text blocks on a W0 x H0 page; segment 2: a grey
// picture of two tones at (400, 300), masked outside a rectangle. Blocks lie
// on even coordinates so that halving keeps them whole.
class TwoLayerRender : public RenderTest {
  protected:
    static constexpr int32_t kW0 = 2048, kH0 = 1536;
    const std::vector<Block> text{{100, 100, 900, 140, 0}, {100, 200, 1300, 240, 0},
                                  {1500, 1000, 1900, 1400, 0}};
    const Block maskRect{40, 20, 560, 360, 0};  // kept part of the picture
    static constexpr int32_t kPx = 400, kPy = 300, kPw = 600, kPh = 400;

    int32_t makePage() {
        const ZI_Handle picture =
            blockImage(2, kPw, kPh, 300, {{0, 0, 300, kPh, 100}, {300, 0, kPw, kPh, 180}});
        // The mask keeps its black pixels.
        const ZI_Handle mask = blockImage(0, kPw, kPh, 300, {maskRect});
        EXPECT_EQ(ZI_AssignMask(zi, picture, mask), 0);
        EXPECT_EQ(ZI_ApplyMask(zi, picture), 0);
        return addPage({new CSegment(*m, ZI_PlacedImage{0, 0, blockImage(0, kW0, kH0, 300, text)}),
                        new CSegment(*m, ZI_PlacedImage{kPx, kPy, picture})});
    }

    // The composite at page pixel (x, y): the picture where it is not white,
    // else the text layer.
    uint8_t composite(int32_t x, int32_t y) const {
        const int32_t px = x - kPx, py = y - kPy;
        if (px >= maskRect.left && px < maskRect.right && py >= maskRect.top &&
            py < maskRect.bottom)
            return px < 300 ? 100 : 180;
        for (const Block& b : text)
            if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) return 0;
        return 255;
    }
};

TEST_F(TwoLayerRender, DrawsTheCompositeAtOneToOneAndFittedToTheDisplay) {
    const int32_t page = makePage();
    struct Case {
        int32_t dw, dh, scale;
    } cases[] = {{kW0, kH0, 1}, {1024, 768, 2}};
    for (const Case& c : cases) {
        win::HDC screen = win::CreateScreenDC(16, 16, 24, 1);
        win::HDC dc = win::CreateCompatibleDC(screen);
        win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, c.dw, c.dh);
        ASSERT_TRUE(bitmap);
        win::HGDIOBJ old = win::SelectObject(dc, bitmap);
        const win::RECT clip{0, 0, c.dw, c.dh};
        ASSERT_EQ(ZP_Render(dc, page, c.dh, c.dw, 0, nullptr, &clip), 0) << c.dw;
        win::SelectObject(dc, old);
        const std::vector<uint8_t> got = devicePixels(dc, bitmap, c.dw, c.dh);
        int wrong = 0, firstX = -1, firstY = -1;
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x) {
                const uint8_t want = composite(x * c.scale, y * c.scale);
                if (got[size_t(y) * c.dw + x] != want && wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        EXPECT_EQ(wrong, 0) << c.dw << " first at " << firstX << "," << firstY << " got "
                            << int(got[size_t(firstY < 0 ? 0 : firstY) * c.dw + (firstX < 0 ? 0 : firstX)]);
        win::DeleteObject(bitmap);
        win::DeleteDC(dc);
        win::DeleteDC(screen);
    }
}

TEST_F(TwoLayerRender, ClipLimitsTheDrawing) {
    const int32_t page = makePage();
    win::HDC screen = win::CreateScreenDC(16, 16, 24, 1);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, 256, 192);
    win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    // Start from a white device; draw only a band across the picture.
    win::BitBlt(dc, 0, 0, 256, 192, win::HDC(), 0, 0, win::WHITENESS);
    const win::RECT clip{0, 40, 256, 60};
    ASSERT_EQ(ZP_Render(dc, page, 192, 256, 0, nullptr, &clip), 0);
    win::SelectObject(dc, old);
    const std::vector<uint8_t> got = devicePixels(dc, bitmap, 256, 192);
    for (int32_t y : {10, 39, 60, 100})
        for (int32_t x = 0; x < 256; x += 8) EXPECT_EQ(got[size_t(y) * 256 + x], 255) << x << "," << y;
    // Inside the band the picture's left tone shows (page 480..., 360...).
    EXPECT_EQ(got[size_t(50) * 256 + 64], 100);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    win::DeleteDC(screen);
}

}  // namespace
