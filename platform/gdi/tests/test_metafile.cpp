// Metafiles: recording on metafile DCs, the Windows Metafile Format written,
// read and played, enhanced metafiles, their clipboard forms, and what
// hostile bytes and stale handles get.
#include <gtest/gtest.h>
#include <unistd.h>
#include <win/clipconvert.h>
#include <win/error.h>
#include <win/gdi.h>
#include <win/memory.h>
#include <win/metafile.h>
#include <win/text.h>

#include <QByteArray>
#include <QImage>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fonttest.h"
#include "gditest.h"

namespace {

using namespace win;
using gditest::Owned;
using gditest::OwnedDc;

constexpr UINT kMetafilePict = 3;  // CF_METAFILEPICT
constexpr UINT kEnhMetafile = 14;  // CF_ENHMETAFILE

// Metafile tests draw text with the test fonts.
class Metafiles : public fonttest::LiberationAndDejaVu {};

// A bitmap DC of width x height, white, and its pixels.
struct Surface {
    // The bitmap stays selected for the whole life of the surface, and tests draw through this DC.
    OwnedDc dc;
    Owned<HBITMAP> bitmap;
    int width, height;
    Surface(int w, int h)
        : dc(CreateCompatibleDC(HDC())),
          bitmap(CreateBitmap(w, h, 1, 24, nullptr)),
          width(w),
          height(h) {
        // A new bitmap has no defined contents, so it is painted white before use; comparisons of
        // whole surfaces depend on equal backgrounds.
        SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    // Tests index the result as y * width + x, with row 0 at the top.
    std::vector<COLORREF> pixels() const { return gditest::readBitmap(bitmap); }
};

// The colours vary with x and with y, so a flipped, shifted or wrongly scaled image shows in a
// comparison. Every channel stays within a byte: pixel (5, 3) is RGB(200, 180, 50).
gditest::Dib smallDib() {
    gditest::DibSpec spec;
    spec.width = 6;
    spec.height = 4;
    spec.bitCount = 24;
    return gditest::makeDib(spec, [](int x, int y) { return RGB(x * 40, y * 60, 200 - x * 30); });
}

// A drawing of most calls a metafile records, in a logical space of
// 1700 x 2200 units.
void drawScene(HDC dc) {
    // Only the window extent is set here; the mapping mode and the viewport are the caller's.
    // Under mapHalf the point (100, 100) lands on pixel (50, 50), while a DC in MM_TEXT keeps one
    // unit to the pixel.
    SetWindowExtEx(dc, 1700, 2200, nullptr);
    Owned<HPEN> wide(CreatePen(PS_SOLID, 6, RGB(200, 0, 0)));
    Owned<HPEN> dotted(CreatePen(PS_DOT, 0, RGB(0, 0, 200)));
    Owned<HPEN> frame(CreatePen(PS_INSIDEFRAME, 10, RGB(0, 90, 90)));
    Owned<HBRUSH> hatch(CreateHatchBrush(HS_DIAGCROSS, RGB(0, 120, 0)));
    Owned<HBRUSH> solid(CreateSolidBrush(RGB(250, 200, 0)));
    // Rows of a monochrome bitmap are aligned to 16 bits, so each of the eight rows is one byte of
    // pixels and one of padding.
    const uint8_t bits[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xF0, 0, 0x0F, 0, 0xFF, 0, 0, 0};
    Owned<HBITMAP> tile(CreateBitmap(8, 8, 1, 1, bits));
    Owned<HBRUSH> pattern(CreatePatternBrush(tile));
    // The first pen and brush are kept and selected again at the end, so that none of the local
    // objects is still selected when its owner deletes it.
    const HGDIOBJ oldPen = SelectObject(dc, wide);
    const HGDIOBJ oldBrush = SelectObject(dc, hatch);

    MoveToEx(dc, 100, 100, nullptr);
    LineTo(dc, 1600, 300);
    LineTo(dc, 1500, 700);
    const POINT zigzag[] = {{100, 300}, {300, 500}, {500, 300}, {700, 500}};
    Polyline(dc, zigzag, 4);
    SetBkColor(dc, RGB(255, 255, 200));
    Ellipse(dc, 200, 400, 1200, 1100);
    SelectObject(dc, dotted);
    SetBkMode(dc, TRANSPARENT);
    Rectangle(dc, 100, 1200, 800, 1600);
    const gditest::Dib dib = smallDib();
    StretchDIBits(dc, 900, 1200, 600, 400, 0, 0, 6, 4, dib.bits(), dib.info(), DIB_RGB_COLORS,
                  SRCCOPY);
    SetTextColor(dc, RGB(120, 0, 120));
    SelectObject(dc, pattern);
    RoundRect(dc, 1000, 1700, 1600, 2100, 200, 150);
    // The clip, the solid brush and the raster operation set from here on are undone by RestoreDC
    // below. The Arc and PolyPolygon after it use the dotted pen and the pattern brush again,
    // which exercises state that a player must restore too.
    SaveDC(dc);
    IntersectClipRect(dc, 100, 1700, 900, 2100);
    SelectObject(dc, frame);
    SelectObject(dc, solid);
    Pie(dc, 0, 1600, 1000, 2200, 1000, 1600, 0, 2200);
    SetROP2(dc, R2_MASKPEN);
    Chord(dc, 300, 1650, 900, 2150, 900, 1900, 300, 1900);
    RestoreDC(dc, -1);
    Arc(dc, 1200, 100, 1600, 500, 1600, 100, 1200, 500);
    SetPolyFillMode(dc, WINDING);
    const POINT star[] = {{1300, 800},  {1400, 1100}, {1150, 900}, {1450, 900},
                          {1200, 1100}, {1550, 700},  {1650, 700}, {1650, 800}};
    // The eight points are split into a star of five and a triangle of three; the counts must add
    // up to the length of the array.
    const INT counts[] = {5, 3};
    PolyPolygon(dc, star, counts, 2);
    const RECT box{1250, 1150, 1650, 1250};
    FillRect(dc, &box, solid);
    const RECT inverted{1300, 1180, 1400, 1300};
    InvertRect(dc, &inverted);
    PatBlt(dc, 200, 1300, 500, 200, 0x00A000C9);
    // Two neighbouring logical pixels. Under mapHalf they are half a pixel apart, at 25 and 25.5,
    // so rounding has to agree between drawing and playing.
    SetPixel(dc, 50, 50, RGB(0, 0, 255));
    SetPixel(dc, 51, 50, RGB(0, 0, 255));
    {
        // The block bounds the font's selection, so it ends before the region and bitmap calls
        // that follow.
        fonttest::Selected font(dc, fonttest::logFont("Arial", -80, 700));
        SetTextColor(dc, RGB(20, 20, 120));
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, RGB(220, 255, 220));
        TextOutA(dc, 120, 700, "Metafile text", 13);
        SetBkMode(dc, TRANSPARENT);
        // One advance for each of the six characters. They add up to 460, so the text runs from
        // 120 to 580 and stays inside the band it is clipped to.
        const INT dx[] = {90, 70, 70, 70, 70, 90};
        const RECT band{100, 800, 800, 900};
        ExtTextOutA(dc, 120, 810, ETO_OPAQUE | ETO_CLIPPED, &band, "Spaced", 6, dx);
        SetTextAlign(dc, TA_BASELINE | TA_CENTER);
        TextOutA(dc, 1000, 1150, "centred", 7);
        SetTextAlign(dc, TA_TOP | TA_LEFT);
    }
    // A clip region of device pixels, and a painted region.
    Owned<HRGN> clip(CreateRectRgn(0, 0, 400, 350));
    SelectClipRgn(dc, clip);
    const POINT tri[] = {{0, 0}, {700, 0}, {0, 650}};
    // PaintRgn reads its region in logical units, while the clip region above is in device pixels.
    // Under mapHalf this triangle measures 350 x 325 pixels and so fits the 400 x 350 clip; mixing
    // up the two kinds of units would cut or enlarge it.
    Owned<HRGN> region(CreatePolygonRgn(tri, 3, ALTERNATE));
    SelectObject(dc, solid);
    PaintRgn(dc, region);
    // A null region removes the clip, so the transfers below are not cut off.
    SelectClipRgn(dc, HRGN());
    // Block transfers from a colour and a monochrome bitmap.
    OwnedDc mem(CreateCompatibleDC(HDC()));
    // The source bitmaps are local and gone when drawScene returns, so a recording has to keep
    // their pixels and cannot refer to the handles.
    Owned<HBITMAP> colour(CreateBitmap(16, 12, 1, 24, nullptr));
    const HGDIOBJ oldBitmap = SelectObject(mem, colour);
    gditest::fill(mem, 0, 0, 16, 12, RGB(10, 200, 250));
    gditest::fill(mem, 4, 3, 6, 5, RGB(250, 10, 10));
    BitBlt(dc, 1300, 1400, 16, 12, mem, 0, 0, SRCCOPY);
    StretchBlt(dc, 1400, 1400, 160, 120, mem, 2, 2, 12, 8, SRCAND);
    // A negative width mirrors the image: it extends to the left from 1600 to 1440.
    StretchBlt(dc, 1600, 1400, -160, 120, mem, 0, 0, 16, 12, SRCCOPY);
    SelectObject(mem, tile);
    // A monochrome source takes its colours from the destination DC: 0 bits get the text colour, 1
    // bits the background colour. Both are set just before the transfer and have to be in effect
    // when it is played.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 0, 255));
    StretchBlt(dc, 100, 2000, 80, 80, mem, 0, 0, 8, 8, SRCCOPY);
    // Puts the memory DC's first bitmap back, so that the tile is free when it is deleted.
    SelectObject(mem, oldBitmap);
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Rectangle(dc, 20, 2100, 60, 2150);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// A DC drawing onto 850 x 1100 pixels of a 1700 x 2200 window (the window
// extent is the drawing's).
void mapHalf(HDC dc) {
    // The mode comes first, because under MM_TEXT a change of the extents is ignored. Until the
    // drawing sets its window extent, the window remains 1 x 1.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 850, 1100, nullptr);
}

// Without a file name the metafile lives in memory. CloseMetaFile ends the DC and returns a
// handle, which the caller must delete.
HMETAFILE recordScene(LPCSTR file = nullptr) {
    HDC mf = CreateMetaFileA(file);
    EXPECT_TRUE(mf);
    drawScene(mf);
    return CloseMetaFile(mf);
}

// The first call returns the size and the second copies the bytes, so the result outlives the
// metafile.
std::vector<uint8_t> bitsOf(HMETAFILE mf) {
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    EXPECT_EQ(GetMetaFileBitsEx(mf, UINT(bytes.size()), bytes.data()), bytes.size());
    return bytes;
}

// Reads little-endian, as the format stores its numbers. The offset is not checked, so at + 1 must
// lie inside the vector.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
// The low word comes first: the bytes D7 CD C6 9A read as 0x9AC6CDD7.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return u16(b, at) | uint32_t(u16(b, at + 2)) << 16;
}
// Takes 32 bits and keeps the low 16, so callers can pass sums and halves without a cast. The
// vector must already reach that far, as nothing is appended.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

struct RecordAt {
    // In bytes from the start of the metafile, whereas the size below is in 16-bit words.
    size_t offset;
    // Counts the whole record, including its own six bytes of size and function.
    uint32_t size;
    uint16_t function;
};
// Records follow the 18-byte header directly, and each one's size leads to the next: 7 words move
// the offset by 14 bytes, from 18 to 32. The walk needs six bytes for a size and a function and
// stops when fewer remain.
std::vector<RecordAt> recordsOf(const std::vector<uint8_t>& b) {
    std::vector<RecordAt> out;
    for (size_t at = 18; at + 6 <= b.size();) {
        const uint32_t size = u32(b, at);
        out.push_back({at, size, u16(b, at + 4)});
        // A size of 0 would never advance the offset, so the walk ends after listing that record.
        if (size == 0) break;
        at += size_t(size) * 2;
    }
    return out;
}

// The process id keeps test processes that run at the same time from using each other's files.
std::string tempPath(const char* name) {
    return ::testing::TempDir() + "qvmf-" + std::to_string(getpid()) + "-" + name;
}

// A file that cannot be opened yields an empty vector, which the test of late writing relies on.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Metafiles, PlaysAsTheCallsDrawDirectlyUnderTheSameMapping) {
    // The same calls go to a bitmap directly and through a recording, under equal mappings, so any
    // difference in the pixels comes from recording or playing.
    Surface direct(850, 1100);
    mapHalf(direct.dc);
    drawScene(direct.dc);

    HMETAFILE mf = recordScene();
    ASSERT_TRUE(mf);
    // Playing starts after drawScene has deleted all its pens, brushes and bitmaps, so the
    // metafile must stand on its own.
    Surface played(850, 1100);
    mapHalf(played.dc);
    EXPECT_TRUE(PlayMetaFile(played.dc, mf));
    EXPECT_EQ(played.pixels(), direct.pixels());
    // The player leaves the DC as it found it.
    SIZE ext;
    GetWindowExtEx(played.dc, &ext);
    // The scene sets a window extent of 1700, yet the value from before the playing has to be
    // back; likewise the raster operation.
    EXPECT_EQ(ext.cx, 1);
    EXPECT_EQ(GetROP2(played.dc), R2_COPYPEN);
    EXPECT_TRUE(DeleteMetaFile(mf));
}

// Text that the calls lay out themselves: tab stops and broken lines.
void drawLaidOut(HDC dc) {
    fonttest::Selected font(dc, fonttest::logFont("Liberation Serif", -16));
    SetTextAlign(dc, TA_BASELINE);
    // A single stop repeats at its own distance, so with origin 0 the columns begin at x = 60 and
    // x = 120.
    const INT stops[] = {60};
    TabbedTextOutA(dc, 10, 30, "A\tBB\tCCC", 8, 1, stops, 0);
    const INT two[] = {50, 140};
    // Stops count from the tab origin and not from the text's start: with origin 5 the second and
    // third columns begin at 55 and 145.
    TabbedTextOutA(dc, 10, 60, "x\ty\tz", 5, 2, two, 5);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 230, 200));
    RECT box{150, 5, 290, 115};
    // The box is 140 pixels wide, too narrow for the sentence, so the call has to break it and
    // place every line itself.
    DrawTextA(dc, "Drawn text that breaks into lines", -1, &box, DT_WORDBREAK | DT_CENTER);
    RECT one{10, 80, 140, 110};
    DrawTextA(dc, "&Single\tline", -1, &one, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_EXPANDTABS);
}

TEST_F(Metafiles, TextLaidOutByTabsAndLinesPlaysAtItsPlaces) {
    Surface direct(300, 120), played(300, 120);
    drawLaidOut(direct.dc);
    HDC mf = CreateMetaFileA(nullptr);
    drawLaidOut(mf);
    HMETAFILE h = CloseMetaFile(mf);
    ASSERT_TRUE(h);
    EXPECT_TRUE(PlayMetaFile(played.dc, h));
    EXPECT_EQ(played.pixels(), direct.pixels());
    // Each tabbed line and each drawn line is one ExtTextOut record.
    int lines = 0;
    for (const RecordAt& r : recordsOf(bitsOf(h))) lines += r.function == 0x0A32;
    // Two tabbed lines, two lines from the broken sentence and the single line make five. A record
    // for each column or word would give more.
    EXPECT_EQ(lines, 5);
    DeleteMetaFile(h);
}

TEST_F(Metafiles, FileHasAValidHeaderAndReadsBackToEqualBytes) {
    const std::string path = tempPath("scene.wmf");
    HMETAFILE onFile = recordScene(path.c_str());
    ASSERT_TRUE(onFile);
    const std::vector<uint8_t> file = readFile(path);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(u16(file, 0), 2);  // on disk
    // The header's own size in words: 9 words are the 18 bytes that recordsOf skips.
    EXPECT_EQ(u16(file, 2), 9);
    EXPECT_EQ(u16(file, 4), 0x0300);
    // The header gives the whole size in words, so it is doubled to compare with bytes.
    EXPECT_EQ(size_t(u32(file, 6)) * 2, file.size());
    uint32_t largest = 0;
    int creates = 0;
    const std::vector<RecordAt> records = recordsOf(file);
    for (const RecordAt& r : records) {
        largest = std::max(largest, r.size);
        // These function codes are the ones that create an object, and their number bounds the
        // object table checked below.
        if ((r.function & 0xFF) >= 0xF7 || r.function == 0x0142) ++creates;
    }
    EXPECT_EQ(u32(file, 12), largest);
    EXPECT_GE(u16(file, 10), 3);
    // A slot can be used again after its object is deleted, so the table may be smaller than the
    // number of objects created but never larger.
    EXPECT_LE(u16(file, 10), creates);
    EXPECT_EQ(records.back().function, 0);
    // The last record is just its size and function, three words without parameters.
    EXPECT_EQ(records.back().size, 3u);
    // A metafile made on disk still hands out its bytes through the handle, identical to the file
    // and with the disk type in the first word.
    EXPECT_EQ(bitsOf(onFile), file);

    HMETAFILE read = GetMetaFileA(path.c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(bitsOf(read), file);
    // The memory metafile differs in its type only.
    HMETAFILE inMemory = recordScene();
    std::vector<uint8_t> memory = bitsOf(inMemory);
    EXPECT_EQ(u16(memory, 0), 1);
    // Sets the type to that of a file, so that one comparison covers all the remaining bytes.
    put16(memory, 0, 2);
    EXPECT_EQ(memory, file);
    // What was read plays as what was recorded.
    Surface a(850, 1100), b(850, 1100);
    mapHalf(a.dc);
    mapHalf(b.dc);
    PlayMetaFile(a.dc, read);
    PlayMetaFile(b.dc, inMemory);
    EXPECT_EQ(a.pixels(), b.pixels());
    DeleteMetaFile(read);
    DeleteMetaFile(inMemory);
    DeleteMetaFile(onFile);
    std::remove(path.c_str());
}

TEST_F(Metafiles, FileIsWrittenWhenClosedAndNotBefore) {
    const std::string path = tempPath("late.wmf");
    // Removes what an earlier run may have left, as old contents would fail the checks for an
    // empty result.
    std::remove(path.c_str());
    HDC mf = CreateMetaFileA(path.c_str());
    ASSERT_TRUE(mf);
    // Records something, so that there would be bytes to write if the file were written early.
    Rectangle(mf, 1, 2, 3, 4);
    EXPECT_TRUE(readFile(path).empty());
    // A DC deleted without closing leaves no file.
    EXPECT_TRUE(DeleteDC(mf));
    EXPECT_TRUE(readFile(path).empty());
    // A path that cannot be written is refused when the DC is created, before any drawing is done.
    EXPECT_FALSE(CreateMetaFileA("/nonexistent-folder/x.wmf"));
}

TEST_F(Metafiles, PlaceableHeaderIsReadAndSkipped) {
    HMETAFILE mf = recordScene();
    const std::vector<uint8_t> plain = bitsOf(mf);
    // The placeable header is 22 bytes placed before the ordinary one: the key at 0, the right and
    // bottom bounds at 10 and 12, the units per inch at 14 and the checksum at 20. What stays zero
    // is valid as it is.
    std::vector<uint8_t> placeable(22, 0);
    put32(placeable, 0, 0x9AC6CDD7);
    put16(placeable, 10, 1700);
    put16(placeable, 12, 2200);
    put16(placeable, 14, 1440);
    uint16_t sum = 0;
    // The checksum is the exclusive or of the ten words before it. The two words of the key give
    // 0x5711, and with 1700, 2200 and 1440 the result is 0x5C8D.
    for (size_t i = 0; i < 20; i += 2) sum ^= u16(placeable, i);
    put16(placeable, 20, sum);
    placeable.insert(placeable.end(), plain.begin(), plain.end());
    HMETAFILE read = SetMetaFileBitsEx(UINT(placeable.size()), placeable.data());
    ASSERT_TRUE(read);
    // The bytes come back without the 22 in front, so that header is used for reading and is not
    // kept.
    EXPECT_EQ(bitsOf(read), plain);
    DeleteMetaFile(read);
    DeleteMetaFile(mf);
}

TEST_F(Metafiles, DeviceIsAMetafileAndValuesMustFitTheFormat) {
    HDC mf = CreateMetaFileA(nullptr);
    EXPECT_EQ(GetDeviceCaps(mf, TECHNOLOGY), DT_METAFILE);
    // State calls are applied as on any DC.
    EXPECT_EQ(SetTextColor(mf, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(mf), RGB(1, 2, 3));
    EXPECT_TRUE(Rectangle(mf, 0, 0, 32767, 10));
    SetLastError(0);
    // Coordinates are stored as signed 16-bit numbers. 32767 is the largest that fits, so 40000 is
    // refused instead of wrapping to a negative value.
    EXPECT_FALSE(Rectangle(mf, 0, 0, 40000, 10));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // No bitmap goes into a metafile DC; forged objects are refused.
    Owned<HBITMAP> bm(CreateBitmap(4, 4, 1, 1, nullptr));
    EXPECT_FALSE(SelectObject(mf, bm));
    EXPECT_FALSE(SelectObject(mf, HGDIOBJ(bm.h.value + 1)));
    Owned<HPEN> pen(CreatePen(PS_SOLID, 1, 0));
    // The number is saved before the pen is deleted, and the owner's handle is then cleared so
    // that it does not delete the pen a second time.
    const uint32_t stale = pen.h.value;
    DeleteObject(pen.h);
    pen.h = nullptr;
    EXPECT_FALSE(SelectObject(mf, HGDIOBJ(stale)));
    HMETAFILE h = CloseMetaFile(mf);
    ASSERT_TRUE(h);
    // Only the two rectangles' calls and the colour went in.
    const std::vector<uint8_t> b = bitsOf(h);
    std::vector<uint16_t> functions;
    for (const RecordAt& r : recordsOf(b)) functions.push_back(r.function);
    // In order: the text colour, the rectangle that was accepted and the end record. The refused
    // rectangle and the refused selections left nothing behind.
    EXPECT_EQ(functions, (std::vector<uint16_t>{0x0209, 0x041B, 0}));
    DeleteMetaFile(h);
}

TEST_F(Metafiles, ObjectsDeletedWhileRecordingAreRecordedByTheirDescription) {
    HDC mf = CreateMetaFileA(nullptr);
    // Without an outline, what shows in the pixels is the brush alone.
    SelectObject(mf, GetStockObject(NULL_PEN));
    for (int i = 0; i < 100; ++i) {
        HBRUSH b = CreateSolidBrush(RGB(i, 0, 0));
        const HGDIOBJ old = SelectObject(mf, b);
        Rectangle(mf, i, 0, i + 2, 2);
        // The brush has to leave the DC before it is deleted. From then on, the recording is the
        // only place that knows its colour.
        SelectObject(mf, old);
        DeleteObject(b);
    }
    HMETAFILE h = CloseMetaFile(mf);
    const std::vector<uint8_t> b = bitsOf(h);
    // The object table stays small: brushes no state holds are deleted.
    EXPECT_LE(u16(b, 10), 40);
    Surface out(100, 4);
    PlayMetaFile(out.dc, h);
    const std::vector<COLORREF> px = out.pixels();
    // Each rectangle starts one pixel to the right of the one before it, so column i is last
    // painted by brush i or a neighbour that leaves it alone, and the top row shows all hundred
    // colours in order.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(px[size_t(i)], RGB(i, 0, 0)) << i;
    DeleteMetaFile(h);
}

// A small metafile: a brush, a polygon and a rectangle.
std::vector<uint8_t> smallMetafile() {
    HDC mf = CreateMetaFileA(nullptr);
    Owned<HBRUSH> brush(CreateSolidBrush(RGB(9, 9, 9)));
    const HGDIOBJ old = SelectObject(mf, brush);
    const POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    Polygon(mf, tri, 3);
    Rectangle(mf, 2, 2, 8, 8);
    SelectObject(mf, old);
    HMETAFILE h = CloseMetaFile(mf);
    std::vector<uint8_t> b = bitsOf(h);
    DeleteMetaFile(h);
    return b;
}

// Returns the first record with that function. If there is none, the test is marked as failed and
// 0 is returned, which points into the header.
size_t offsetOf(const std::vector<uint8_t>& b, uint16_t function) {
    for (const RecordAt& r : recordsOf(b))
        if (r.function == function) return r.offset;
    ADD_FAILURE() << "no record " << function;
    return 0;
}

TEST_F(Metafiles, HostileBytesAreRefused) {
    const std::vector<uint8_t> good = smallMetafile();
    // The unchanged bytes must load, or the refusals below would prove nothing about the
    // mutations.
    ASSERT_TRUE(SetMetaFileBitsEx(UINT(good.size()), good.data()));
    using Mutate = void (*)(std::vector<uint8_t>&);
    // Each entry spoils one thing and leaves the other bytes as they were. Several take the
    // nearest wrong value: valid object indexes run from 0 to the slot count less one, so the
    // count itself is the first bad index; a polygon count of 4 asks for one point more than the
    // three stored; the header's size or largest record is off by a word or two.
    const std::map<std::string, Mutate> cases = {
        {"record size 0", [](std::vector<uint8_t>& b) { put32(b, 18, 0); }},
        {"record beyond the file", [](std::vector<uint8_t>& b) { put32(b, 18, 0x10000); }},
        {"record beyond the header's size",
         [](std::vector<uint8_t>& b) { put32(b, 6, u32(b, 6) - 2); }},
        {"record larger than the largest",
         [](std::vector<uint8_t>& b) { put32(b, 12, u32(b, 12) - 1); }},
        {"object index out of range",
         [](std::vector<uint8_t>& b) { put16(b, offsetOf(b, 0x012D) + 6, u16(b, 10)); }},
        {"object made with every slot taken", [](std::vector<uint8_t>& b) { put16(b, 10, 0); }},
        {"poly count larger than the record",
         [](std::vector<uint8_t>& b) { put16(b, offsetOf(b, 0x0324) + 6, 4); }},
        {"header size beyond the bytes",
         [](std::vector<uint8_t>& b) { put32(b, 6, u32(b, 6) + 1); }},
        {"header of 8 words", [](std::vector<uint8_t>& b) { put16(b, 2, 8); }},
        {"unknown type", [](std::vector<uint8_t>& b) { put16(b, 0, 3); }},
        {"end record before the end", [](std::vector<uint8_t>& b) { put16(b, 18 + 4, 0); }},
        {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
    };
    const std::string path = tempPath("hostile.wmf");
    for (const auto& [name, mutate] : cases) {
        // Every case starts from a fresh copy, so mutations do not add up.
        std::vector<uint8_t> bad = good;
        mutate(bad);
        // Cleared first, so the code checked below must come from this call and not from the case
        // before.
        SetLastError(0);
        EXPECT_FALSE(SetMetaFileBitsEx(UINT(bad.size()), bad.data())) << name;
        EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT) << name;
        // The same bytes are tried as a file. The stream is a temporary that is closed at the end
        // of the statement, so the file is complete before GetMetaFileA opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(bad.size()));
        EXPECT_FALSE(GetMetaFileA(path.c_str())) << name;
    }
    std::remove(path.c_str());
    EXPECT_FALSE(GetMetaFileA(tempPath("missing.wmf").c_str()));
}

TEST_F(Metafiles, ForgedAndStaleHandlesAreRefused) {
    Surface out(8, 8);
    HMETAFILE mf = recordScene();
    const RECT frame{0, 0, 100, 100};
    // Nothing is drawn on this one; the test needs just a live handle of the enhanced kind.
    HDC emfDc = CreateEnhMetaFileA(HDC(), nullptr, &frame, nullptr);
    HENHMETAFILE emf = CloseEnhMetaFile(emfDc);
    ASSERT_TRUE(mf && emf);
    const RECT r{0, 0, 8, 8};
    // One kind for the other, and values that name nothing.
    EXPECT_FALSE(PlayMetaFile(out.dc, HMETAFILE(emf.value)));
    EXPECT_FALSE(PlayEnhMetaFile(out.dc, HENHMETAFILE(mf.value), &r));
    EXPECT_FALSE(PlayMetaFile(out.dc, HMETAFILE(mf.value + 1)));
    // Changes one bit in the upper half of the value, so a lookup that used the lower half alone
    // would still find the metafile.
    EXPECT_EQ(GetEnhMetaFileHeader(HENHMETAFILE(emf.value ^ 0x10000), 0, nullptr), 0u);
    EXPECT_TRUE(DeleteMetaFile(mf));
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
    // After deletion, playing, reading and deleting again all have to fail, although the handle
    // values were good a moment ago.
    EXPECT_FALSE(PlayMetaFile(out.dc, mf));
    EXPECT_FALSE(PlayEnhMetaFile(out.dc, emf, &r));
    EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), 0u);
    EXPECT_FALSE(DeleteMetaFile(mf));
    EXPECT_FALSE(DeleteEnhMetaFile(emf));
    // Closing is for the DC's own kind.
    EXPECT_FALSE(CloseMetaFile(out.dc));
    HDC wmfDc = CreateMetaFileA(nullptr);
    // A refused close must leave the DC alive, which the successful DeleteDC after it shows.
    EXPECT_FALSE(CloseEnhMetaFile(wmfDc));
    EXPECT_TRUE(DeleteDC(wmfDc));
    EXPECT_FALSE(CloseMetaFile(wmfDc));
}

// A drawing clipped to a rectangle of 96 x 48 pixels at the origin, with
// much outside it.
void drawClipped(HDC dc) {
    // The clip stays in the DC when the function returns. The shapes below cross all four edges of
    // it, so a clip lost in recording would show in the bounds and the pixels.
    IntersectClipRect(dc, 0, 0, 96, 48);
    Owned<HBRUSH> blue(CreateSolidBrush(RGB(30, 60, 220)));
    Owned<HPEN> pen(CreatePen(PS_SOLID, 3, RGB(220, 20, 20)));
    const HGDIOBJ oldBrush = SelectObject(dc, blue);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, -20, -20, 60, 30);
    Ellipse(dc, 50, 10, 140, 90);
    MoveToEx(dc, 0, 47, nullptr);
    LineTo(dc, 200, -40);
    const POINT star[] = {{20, 5}, {30, 40}, {5, 15}, {35, 15}, {10, 40}};
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    const gditest::Dib dib = smallDib();
    StretchDIBits(dc, 70, 30, 60, 40, 0, 0, 6, 4, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY);
    PatBlt(dc, 0, 35, 50, 20, 0x00A000C9);
    fonttest::Selected font(dc, fonttest::logFont("DejaVu Sans", -12));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 40, 2, "Clipped text", 12);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

HENHMETAFILE recordClipped() {
    // The frame is in hundredths of a millimetre: 2540 x 1270 is 1 x 0.5 inch, which at 96 dots
    // per inch is the 96 x 48 pixels that drawClipped fills.
    const RECT frame{0, 0, 2540, 1270};
    HDC emf = CreateEnhMetaFileA(HDC(), nullptr, &frame, nullptr);
    EXPECT_TRUE(emf);
    drawClipped(emf);
    return CloseEnhMetaFile(emf);
}

TEST_F(Metafiles, EnhancedPlaysItsFrameOntoTheRectangle) {
    HENHMETAFILE emf = recordClipped();
    ASSERT_TRUE(emf);
    ENHMETAHEADER h{};
    // Without a buffer the call returns the size needed. No description was given, so that is the
    // plain header.
    EXPECT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), sizeof h);
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
    EXPECT_EQ(h.iType, EMR_HEADER);
    EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(h.rclFrame.right, 2540);
    EXPECT_EQ(h.rclFrame.bottom, 1270);
    // Bounds include their last pixel, so 96 columns end at 95 and 48 rows at 47. The shapes reach
    // further, and the clip is what holds the bounds to these values.
    EXPECT_EQ(h.rclBounds.right, 95);
    EXPECT_EQ(h.rclBounds.bottom, 47);

    Surface direct(96, 48), played(96, 48);
    drawClipped(direct.dc);
    // The rectangle has the frame's size in pixels, so the playing neither scales nor moves, and
    // the pixels can be compared one to one.
    const RECT r{0, 0, 96, 48};
    EXPECT_TRUE(PlayEnhMetaFile(played.dc, emf, &r));
    EXPECT_EQ(played.pixels(), direct.pixels());

    // Twice the size, and moved.
    const RECT frame{0, 0, 2540, 1270};
    HDC dc = CreateEnhMetaFileA(HDC(), nullptr, &frame, nullptr);
    PatBlt(dc, 10, 10, 10, 10, BLACKNESS);
    HENHMETAFILE square = CloseEnhMetaFile(dc);
    Surface big(250, 120);
    // The target is 192 x 96, twice the frame, with its corner at (50, 10). The square from 10 to
    // 20 therefore covers x from 50 + 20 = 70 up to 90 and y from 10 + 20 = 30 up to 50, the ends
    // not included.
    const RECT twice{50, 10, 242, 106};
    EXPECT_TRUE(PlayEnhMetaFile(big.dc, square, &twice));
    const std::vector<COLORREF> px = big.pixels();
    auto at = [&](int x, int y) { return px[size_t(y) * 250 + size_t(x)]; };
    // The first and last black pixels are tested together with the white ones just outside, so an
    // error of one pixel in scale or position is caught.
    EXPECT_EQ(at(70, 30), RGB(0, 0, 0));
    EXPECT_EQ(at(89, 49), RGB(0, 0, 0));
    EXPECT_EQ(at(90, 49), RGB(255, 255, 255));
    EXPECT_EQ(at(69, 30), RGB(255, 255, 255));
    EXPECT_EQ(at(70, 29), RGB(255, 255, 255));
    DeleteEnhMetaFile(square);
    DeleteEnhMetaFile(emf);
}

TEST_F(Metafiles, EnhancedDcReportsItsReferenceDevice) {
    const RECT frame{0, 0, 100, 100};
    HDC emf = CreateEnhMetaFileA(HDC(), nullptr, &frame, "App\0Picture\0");
    // In contrast to a DC from CreateMetaFileA, which reports DT_METAFILE, this one answers like
    // the display it refers to.
    EXPECT_EQ(GetDeviceCaps(emf, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(emf, LOGPIXELSX), 96);
    RECT clip;
    EXPECT_EQ(GetClipBox(emf, &clip), SIMPLEREGION);
    // Nothing has been clipped yet, so the clip box is the whole reference device, whose width
    // appears again in the header below.
    EXPECT_EQ(clip.right, 1024);
    HENHMETAFILE h = CloseEnhMetaFile(emf);
    ENHMETAHEADER header{};
    GetEnhMetaFileHeader(h, sizeof header, &header);
    // The count includes all the terminators: 3 + 1 for the first string, 7 + 1 for the second and
    // 1 for the closing zero, which the literal's own terminator supplies.
    EXPECT_EQ(header.nDescription, 13u);  // "App\0Picture\0\0"
    EXPECT_EQ(header.szlDevice.cx, 1024);
    DeleteEnhMetaFile(h);
    // No file, and a frame to fill.
    EXPECT_FALSE(CreateEnhMetaFileA(HDC(), "x.emf", &frame, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(CreateEnhMetaFileA(HDC(), nullptr, nullptr, nullptr));
    // Left and right are equal, so the frame has a height but no width and is refused like a
    // missing one.
    const RECT empty{10, 10, 10, 20};
    EXPECT_FALSE(CreateEnhMetaFileA(HDC(), nullptr, &empty, nullptr));
}

// What a converter offers for a handle.
std::map<std::string, QByteArray> offered(UINT format, HANDLE data) {
    const ClipboardConverter* c = GetClipboardConverter(format);
    EXPECT_NE(c, nullptr);
    std::map<std::string, QByteArray> forms;
    if (c == nullptr) return forms;
    EXPECT_TRUE(c->accept(format, data));
    // The converter passes each form to a callback along with the context pointer. The bytes are
    // copied into the map, so they stay valid after the call.
    c->render(
        format, data,
        [](void* context, const char* type, const void* bytes, SIZE_T size) {
            (*static_cast<std::map<std::string, QByteArray>*>(context))[type] =
                QByteArray(static_cast<const char*>(bytes), qsizetype(size));
        },
        &forms);
    return forms;
}

// Gives the same order as Surface::pixels, row by row from the top, and drops the alpha channel,
// so the two can be compared directly.
std::vector<COLORREF> pixelsOf(const QImage& image) {
    std::vector<COLORREF> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            out.push_back(RGB(qRed(p), qGreen(p), qBlue(p)));
        }
    return out;
}

TEST_F(Metafiles, ClipboardEnhancedMetafileIsOfferedAsSvgAndPng) {
    HENHMETAFILE emf = recordClipped();
    std::map<std::string, QByteArray> forms = offered(kEnhMetafile, HANDLE(emf.value));
    ASSERT_EQ(forms.count("image/svg+xml"), 1u);
    ASSERT_EQ(forms.count("image/png"), 1u);
    const QByteArray& svg = forms["image/svg+xml"];
    // The width and height come from the frame: 2540 hundredths of a millimetre are 25.4 mm.
    EXPECT_TRUE(svg.contains("width=\"25.4mm\"")) << svg.left(600).toStdString();
    EXPECT_TRUE(svg.contains("height=\"12.7mm\""));
    // Some shape has to be present as vector data; an image wrapped in SVG would not pass.
    EXPECT_TRUE(svg.contains("<path") || svg.contains("<polygon"));
    const QImage png = QImage::fromData(forms["image/png"], "PNG");
    ASSERT_EQ(png.width(), 96);
    ASSERT_EQ(png.height(), 48);
    Surface direct(96, 48);
    drawClipped(direct.dc);
    EXPECT_EQ(pixelsOf(png), direct.pixels());
    GetClipboardConverter(kEnhMetafile)->release(kEnhMetafile, HANDLE(emf.value));
    // Releasing the clipboard data deletes the metafile itself, so the test has no
    // DeleteEnhMetaFile, and the converter must now turn the old handle down.
    EXPECT_EQ(GetEnhMetaFileHeader(emf, 0, nullptr), 0u);
    EXPECT_FALSE(GetClipboardConverter(kEnhMetafile)->accept(kEnhMetafile, HANDLE(emf.value)));
}

TEST_F(Metafiles, ClipboardMetafilePictureIsOfferedAsWmfAndPng) {
    HDC mf = CreateMetaFileA(nullptr);
    SetWindowExtEx(mf, 170, 220, nullptr);
    drawClipped(mf);
    HMETAFILE h = CloseMetaFile(mf);
    // The picture form passes a global block that holds the metafile's handle and its size. The
    // block is movable, so it is locked to get an address and unlocked once it is filled.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof(METAFILEPICT));
    // Under MM_TEXT the extents are pixels, hence the 170 x 220 image expected below.
    const METAFILEPICT pict{MM_TEXT, 170, 220, h};
    std::memcpy(GlobalLock(block), &pict, sizeof pict);
    GlobalUnlock(block);
    std::map<std::string, QByteArray> forms = offered(kMetafilePict, block);
    // Read before the release at the end, which invalidates the metafile.
    const std::vector<uint8_t> bits = bitsOf(h);
    EXPECT_EQ(forms["image/x-wmf"],
              QByteArray(reinterpret_cast<const char*>(bits.data()), qsizetype(bits.size())));
    const QImage png = QImage::fromData(forms["image/png"], "PNG");
    ASSERT_EQ(png.width(), 170);
    ASSERT_EQ(png.height(), 220);
    // The drawing reaches no further than its 96 x 48 clip, so the rest of the picture has to come
    // out white, as it does on a new surface.
    Surface direct(170, 220);
    drawClipped(direct.dc);
    EXPECT_EQ(pixelsOf(png), direct.pixels());
    // Not a picture: a block too small, a stale metafile.
    const ClipboardConverter* c = GetClipboardConverter(kMetafilePict);
    // Four bytes cannot hold a METAFILEPICT, so the size has to be checked before the fields are
    // read.
    HGLOBAL tiny = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_FALSE(c->accept(kMetafilePict, tiny));
    GlobalFree(tiny);
    // The release has two things to free, the metafile named inside the block and the block
    // itself; the checks below look at both.
    c->release(kMetafilePict, block);
    EXPECT_EQ(GetMetaFileBitsEx(h, 0, nullptr), 0u);
    EXPECT_EQ(GlobalSize(block), 0u);
}

}  // namespace
