// The Redaction: areas burnt into packed DIBs of each depth, rows
// bottom-up and top-down, given by handle and by pointer; every byte
// outside the area unchanged; the depth, size and missing-image refusals;
// creation by dragging over a bitmap.
#include <gtest/gtest.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/memory.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/store.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"

using namespace win;

namespace {

// Burns redactions into images and checks that the area changed and the rest did not. A packed DIB
// is built with noise for pixels, handed to an annotation by handle or by pointer, and changed by
// creating a redaction object; the bytes are then compared with a copy taken before. The Dib type
// does its own row and pixel arithmetic, so the results are not read through the code under test.
// The image and the colour must be set before the object is created, because creation itself does
// the burning. A last test drags over a device bitmap instead.
struct Dib {
    std::vector<uint8_t> bytes;
    int width, height, bits;
    uint32_t colours;
    // Rows are padded to a multiple of four bytes. For 13 pixels of 24 bits that is (312 + 31) /
    // 32 * 4 = 40, of which 39 are used.
    size_t stride() const { return (size_t(width) * bits + 31) / 32 * 4; }
    size_t bitsAt() const { return 40 + 4 * size_t(colours); }
    int rows() const { return height < 0 ? -height : height; }
    uint8_t* row(int y) {
        // Here y counts from the top of the picture. A positive height means the bottom row is
        // stored first, so with 9 rows row 0 is stored as row 8; a negative height stores the rows
        // in order.
        const int stored = height < 0 ? y : rows() - 1 - y;
        return bytes.data() + bitsAt() + size_t(stored) * stride();
    }
    uint32_t pixel(int x, int y) {
        const uint8_t* r = row(y);
        switch (bits) {
            case 1:
                // The leftmost pixel is the highest bit of its byte: x = 10 is bit 5 of byte 1.
                // With 4 bits the even pixel is likewise the upper half.
                return (r[x / 8] >> (7 - x % 8)) & 1;
            case 4:
                return x % 2 == 0 ? r[x / 2] >> 4 : r[x / 2] & 0x0F;
            case 8:
                return r[x];
            case 16:
                return r[2 * x] | uint32_t(r[2 * x + 1]) << 8;
            default:  // as a COLORREF
                return r[3 * x + 2] | uint32_t(r[3 * x + 1]) << 8 | uint32_t(r[3 * x]) << 16;
        }
    }
};

// A DIB of noise bytes with the given colour table (blue, green, red).
Dib makeDib(int width, int height, int bits, std::vector<COLORREF> table = {},
            uint32_t clrUsed = 0) {
    Dib d{{}, width, height, bits, uint32_t(table.size())};
    d.bytes.resize(d.bitsAt() + d.stride() * size_t(d.rows()));
    uint32_t seed = 12345;
    // The fixed seed gives the same noise on every run. It fills the whole buffer, padding
    // included, so a stray write is likely to show; the header and table are written over it
    // afterwards.
    for (uint8_t& b : d.bytes) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(d.bytes.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(width));
    // A negative height wraps in the cast and is stored as the same 32 bits, which a reader of the
    // signed field sees as negative again.
    put32(8, uint32_t(height));
    const uint16_t planes = 1, count = uint16_t(bits);
    std::memcpy(d.bytes.data() + 12, &planes, 2);
    std::memcpy(d.bytes.data() + 14, &count, 2);
    for (size_t at = 16; at < 40; ++at) d.bytes[at] = 0;
    // A count of 0 stands for the full table of the depth, 256 entries at 8 bits; another value
    // says how many entries precede the rows.
    put32(32, clrUsed);
    for (size_t i = 0; i < table.size(); ++i) {
        const COLORREF c = table[i];
        // A COLORREF has red in its low byte, while a table entry starts with blue, so the bytes
        // are written in reverse.
        d.bytes[40 + 4 * i] = uint8_t(c >> 16);
        d.bytes[41 + 4 * i] = uint8_t(c >> 8);
        d.bytes[42 + 4 * i] = uint8_t(c);
        d.bytes[43 + 4 * i] = 0;
    }
    return d;
}

std::vector<COLORREF> greys(int n) {
    std::vector<COLORREF> t;
    for (int i = 0; i < n; ++i) {
        // Spreads n greys evenly from black to white: steps of 17 for 16 entries, and entry i
        // equal to grey i for 256. At least two entries are needed, as one would divide by zero.
        const uint32_t g = uint32_t(i * 255 / (n - 1));
        t.push_back(g | g << 8 | g << 16);
    }
    return t;
}

class RedactionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
    }
    // The area covers image columns x1..x2 - 1 and rows y1..y2.
    MKP_error_code redact(COLORREF colour, int x1, int y1, int x2, int y2) {
        EXPECT_EQ(MKP_object_foreground_set_next(a, colour), MKP_SUCCESS);
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_REDACTION, x1, y1, x2, y2);
        return MKP_object_create_indirect(a, &b);
    }
    // Burns the DIB by handle or by pointer and gives back its bytes.
    MKP_error_code burn(Dib& d, bool byHandle, COLORREF colour, int x1, int y1, int x2, int y2,
                        size_t blockSize = 0) {
        MKP_error_code e;
        if (byHandle) {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, blockSize ? blockSize : d.bytes.size());
            auto* p = static_cast<uint8_t*>(GlobalLock(h));
            // A given block size may be shorter than the image, so the copy is limited here and
            // again on the way back. Bytes that did not fit keep their old values in the Dib.
            std::memcpy(p, d.bytes.data(), std::min(d.bytes.size(), GlobalSize(h)));
            GlobalUnlock(h);
            EXPECT_EQ(MKP_annotation_DIB_handle_set(a, h), MKP_SUCCESS);
            e = redact(colour, x1, y1, x2, y2);
            p = static_cast<uint8_t*>(GlobalLock(h));
            std::memcpy(d.bytes.data(), p, std::min(d.bytes.size(), GlobalSize(h)));
            GlobalUnlock(h);
            GlobalFree(h);
        } else {
            // The pointer leads straight into the Dib's own bytes, so the result needs no copying
            // back. A bare pointer carries no size, which is why the test of a short block goes by
            // handle.
            EXPECT_EQ(MKP_annotation_DIB_pointer_set(a, d.bytes.data()), MKP_SUCCESS);
            e = redact(colour, x1, y1, x2, y2);
        }
        return e;
    }
    mkptest::Owned a;
};

struct Case {
    const char* name;
    int bits;
    std::vector<COLORREF> table;
    COLORREF colour;
    uint32_t expected;  // the pixel value
};

TEST_F(RedactionTest, EachDepthOrderAndSourceFillsTheAreaAndNothingElse) {
    std::vector<COLORREF> four = greys(16);
    // Replaces the grey 0x555555 at index 5 with a colour that no other entry has, so an exact
    // match can only give 5.
    four[5] = 0x3366CC;
    const std::vector<Case> cases = {
        {"1 bit, grey 127", 1, {0x000000, 0xFFFFFF}, 0x7F7F7F, 0},
        {"1 bit, grey 128", 1, {0x000000, 0xFFFFFF}, 0x808080, 1},
        {"1 bit, white entry 0, black", 1, {0xFFFFFF, 0x000000}, 0x000000, 1},
        {"1 bit, white entry 0, white", 1, {0xFFFFFF, 0x000000}, 0xFFFFFF, 0},
        {"4 bits, exact entry", 4, four, 0x3366CC, 5},
        {"8 bits, exact entry", 8, greys(256), 0x404040, 64},
        {"16 bits", 16, {}, 0xF89048, (0x48 / 8) * 1024 + (0x90 / 8) * 32 + 0xF8 / 8},
        {"24 bits", 24, {}, 0x112233, 0x112233},
    };
    for (const Case& c : cases) {
        for (const bool topDown : {false, true}) {
            for (const bool byHandle : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (topDown ? ", top-down" : ", bottom-up") +
                             (byHandle ? ", by handle" : ", by pointer"));
                // 13 x 9, the area partly outside at the right and bottom.
                const Dib original = makeDib(13, topDown ? -9 : 9, c.bits, c.table);
                Dib d = original;
                ASSERT_EQ(burn(d, byHandle, c.colour, 3, 2, 20, 15), MKP_SUCCESS);
                // A second copy is needed because the row and pixel methods are not const and
                // can't be called on the original.
                Dib o = original;
                EXPECT_TRUE(std::equal(d.bytes.begin(), d.bytes.begin() + long(d.bitsAt()),
                                       o.bytes.begin()));
                for (int y = 0; y < 9; ++y) {
                    for (int x = 0; x < 13; ++x) {
                        const bool inside = x >= 3 && y >= 2;
                        ASSERT_EQ(d.pixel(x, y), inside ? c.expected : o.pixel(x, y))
                            << x << ", " << y;
                    }
                    // The padding of each row stays.
                    const size_t used = (13 * size_t(c.bits) + 7) / 8;
                    EXPECT_EQ(std::memcmp(d.row(y) + used, o.row(y) + used, d.stride() - used), 0);
                    if (c.bits == 1 || c.bits == 4) {
                        // The last used byte can hold bits beyond the final pixel. At 1 bit, 13
                        // pixels use 2 bytes and leave 16 - 13 = 3 spare bits, mask 7; at 4 bits
                        // they use 7 bytes and leave 4, mask 15.
                        const int spare = int(used * 8 - 13 * size_t(c.bits));
                        const uint8_t mask = uint8_t((1u << spare) - 1);
                        EXPECT_EQ(d.row(y)[used - 1] & mask, o.row(y)[used - 1] & mask);
                    }
                }
            }
        }
    }
}

TEST_F(RedactionTest, ASmallerColourCountPlacesTheRows) {
    // Two entries used of 256: the rows start right after them.
    Dib d = makeDib(8, 4, 8, {0x000000, 0xFFFFFF}, 2);
    const Dib original = d;
    // The lower bound 0 is inclusive, so exactly the top row is filled, and that row is stored
    // last in this bottom-up image.
    ASSERT_EQ(burn(d, true, 0xFFFFFF, 0, 0, 8, 0), MKP_SUCCESS);
    Dib o = original;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(d.pixel(x, 0), 1u);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(d.pixel(x, y), o.pixel(x, y));
}

TEST_F(RedactionTest, RefusalsLeaveTheImageUnchanged) {
    Dib deep = makeDib(6, 6, 32);
    const Dib deepBefore = deep;
    EXPECT_EQ(burn(deep, false, 0, 0, 0, 4, 4), MKP_ERR_BIT_DEPTH_INVALID);
    EXPECT_EQ(deep.bytes, deepBefore.bytes);
    EXPECT_EQ(burn(deep, true, 0, 0, 0, 4, 4), MKP_ERR_BIT_DEPTH_INVALID);
    EXPECT_EQ(deep.bytes, deepBefore.bytes);

    // A block shorter than the header, table and rows need.
    Dib cut = makeDib(16, 16, 8, greys(256));
    const Dib cutBefore = cut;
    EXPECT_EQ(burn(cut, true, 0, 0, 0, 4, 4, cut.bytes.size() - 1), MKP_ERR_DIB_INVALID);
    // The last byte is left out of the comparison because it was never part of the block.
    EXPECT_TRUE(std::equal(cut.bytes.begin(), cut.bytes.end() - 1, cutBefore.bytes.begin()));

    mkptest::Owned none;
    ASSERT_EQ(MKP_view_physical_size_set(none.block(), 2000, 2000), MKP_SUCCESS);
    MKP_indirect_block b = mkptest::corners(MKP_OBJECT_REDACTION, 0, 0, 4, 4);
    EXPECT_EQ(MKP_object_create_indirect(none, &b), MKP_ERR_DIB_OR_DDB_UNDEFINED);
}

// The bitmap's pixels through a memory DC.
mkptest::Pixels bitmapPixels(HBITMAP bitmap, int w, int h) {
    mkptest::MemoryCanvas canvas(w, h);
    HDC src = CreateCompatibleDC(canvas);
    const HGDIOBJ old = SelectObject(src, bitmap);
    BitBlt(canvas, 0, 0, w, h, src, 0, 0, SRCCOPY);
    // The bitmap is taken out of the DC before the DC is deleted; a bitmap can be selected into
    // just one DC at a time.
    SelectObject(src, old);
    DeleteDC(src);
    return mkptest::snapshot(canvas);
}

TEST_F(RedactionTest, ADragFillsTheBitmapAndKeepsNoObject) {
    HDC screen = GetDC(HWND());
    // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 200);
    HDC fill = CreateCompatibleDC(screen);
    ReleaseDC(HWND(), screen);
    const HGDIOBJ old = SelectObject(fill, bitmap);
    RECT all{0, 0, 300, 200};
    FillRect(fill, &all, HBRUSH(GetStockObject(WHITE_BRUSH).value));
    SelectObject(fill, old);
    DeleteDC(fill);
    ASSERT_EQ(MKP_annotation_DDB_set(a, bitmap), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_foreground_set_next(a, 0x000000), MKP_SUCCESS);

    mkptest::Host host{300, 200};
    const MKP_error_code result = mkptest::drag(
        host, QPoint(120, 90),
        {
            [&] { usertest::mouseMove(host, QPoint(80, 60)); },
            [&] { usertest::mouseMove(host, QPoint(40, 30)); },
            [&] { usertest::mouseRelease(host, QPoint(40, 30)); },
        },
        [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_REDACTION, p); });
    mkptest::releaseButtons(host);
    // Success comes back in place of an object id, and the hit test at the end confirms that
    // nothing was stored at the middle of the area.
    EXPECT_EQ(result, MKP_SUCCESS);
    const mkptest::Pixels p = bitmapPixels(bitmap, 300, 200);
    EXPECT_EQ(p.at(40, 30), 0x000000u);
    // The drag runs up and to the left, yet the area is put in order: columns 40 to 119 and rows
    // 30 to 89 are filled, and the press point (120, 90) is just outside.
    EXPECT_EQ(p.at(119, 89), 0x000000u);
    EXPECT_EQ(p.at(120, 90), 0xFFFFFFu);
    EXPECT_EQ(p.at(39, 29), 0xFFFFFFu);
    DeleteObject(bitmap);
    EXPECT_EQ(MKP_store_hit_test(a.block(), MKP_view_to_logical(a.block(), {80, 60})),
              MKP_ERR_NO_MATCH);
}

}  // namespace
