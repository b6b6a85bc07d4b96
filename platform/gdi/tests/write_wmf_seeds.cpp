// Writes the seed corpus of the metafile fuzz target: metafiles recorded by
// this layer's metafile DCs, one per family of records, and one behind a
// placeable header.
#include <win/gdi.h>
#include <win/metafile.h>
#include <win/text.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace win;

// Records pens, brushes, outlines, filled shapes and mapping changes. The drawing stays within the
// 200 x 100 window set first, which is also the extent that main() puts in the placeable header.
void shapes(HDC dc) {
    SetWindowExtEx(dc, 200, 100, nullptr);
    HPEN pen = CreatePen(PS_DASH, 0, RGB(200, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 200));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, hatch);
    MoveToEx(dc, 1, 1, nullptr);
    LineTo(dc, 30, 20);
    const POINT pts[] = {{5, 5}, {40, 10}, {20, 30}, {2, 25}};
    Polyline(dc, pts, 4);
    Polygon(dc, pts, 4);
    const INT counts[] = {3, 4};
    // The counts 3 and 4 split these seven points into a triangle and a square, so their sum must
    // match the length of the array.
    const POINT two[] = {{50, 5}, {70, 5}, {60, 20}, {80, 5}, {95, 5}, {95, 20}, {80, 20}};
    SetPolyFillMode(dc, WINDING);
    PolyPolygon(dc, two, counts, 2);
    Rectangle(dc, 10, 40, 50, 60);
    RoundRect(dc, 60, 40, 100, 60, 10, 8);
    Ellipse(dc, 110, 40, 150, 60);
    Arc(dc, 10, 65, 50, 95, 50, 65, 10, 95);
    Pie(dc, 60, 65, 100, 95, 100, 80, 60, 80);
    Chord(dc, 110, 65, 150, 95, 150, 65, 110, 95);
    SetROP2(dc, R2_XORPEN);
    PatBlt(dc, 160, 10, 30, 30, PATINVERT);
    SetPixel(dc, 199, 99, RGB(1, 2, 3));
    // The mapping changes below are bracketed by SaveDC and RestoreDC; -1 brings back the state
    // saved last. The anisotropic mode comes before the viewport extent because the fixed mapping
    // modes ignore extents.
    SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 5, 5, nullptr);
    SetWindowOrgEx(dc, -5, -5, nullptr);
    SetViewportExtEx(dc, 2, 3, nullptr);
    RestoreDC(dc, -1);
    // The old pen and brush go back first, since an object must not be deleted while it is
    // selected into a DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(hatch);
}

void text(HDC dc) {
    LOGFONTA lf{};
    // A negative height asks for the character height rather than the cell height. The escapement
    // counts tenths of a degree, so 300 slants the line by 30 degrees.
    lf.lfHeight = -14;
    lf.lfEscapement = 300;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, RGB(0, 100, 0));
    SetBkColor(dc, RGB(255, 255, 0));
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    TextOutA(dc, 50, 20, "Seed", 4);
    // One advance for each of the five characters of "Seeds", 35 units together; a longer string
    // would read past the array.
    const INT dx[] = {9, 8, 7, 6, 5};
    const RECT r{0, 30, 80, 50};
    ExtTextOutA(dc, 2, 32, ETO_OPAQUE | ETO_CLIPPED, &r, "Seeds", 5, dx);
    // The length 3 includes the tab, which moves "b" to the single stop at 40, measured from
    // origin 0.
    const INT stops[] = {40};
    TabbedTextOutA(dc, 2, 60, "a\tb", 3, 1, stops, 0);
    RECT box{0, 70, 90, 100};
    // The length -1 means a zero-terminated string. Without DT_NOPREFIX the ampersand is not drawn
    // but underlines the D.
    DrawTextA(dc, "&Drawn words in a box", -1, &box, DT_WORDBREAK);
    SelectObject(dc, old);
    DeleteObject(font);
}

void bitmaps(HDC dc) {
    // Only dc records; mem is a real memory DC that supplies the pixels which the blits below copy
    // into the metafile.
    HDC mem = CreateCompatibleDC(HDC());
    HBITMAP colour = CreateBitmap(6, 5, 1, 24, nullptr);
    HGDIOBJ old = SelectObject(mem, colour);
    PatBlt(mem, 0, 0, 3, 5, WHITENESS);
    BitBlt(dc, 0, 0, 6, 5, mem, 0, 0, SRCCOPY);
    // The negative width mirrors the picture: the target runs left from x = 10 to -2 while a 4 x 3
    // source is stretched.
    StretchBlt(dc, 10, 0, -12, 10, mem, 1, 1, 4, 3, SRCAND);
    // CreateBitmap takes rows padded to 16 bits, so each 8-pixel row is one data byte and one
    // zero; 8 rows make 16 bytes. The alternating bits form a checkerboard.
    const uint8_t bits[] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    HBITMAP mono = CreateBitmap(8, 8, 1, 1, bits);
    SelectObject(mem, mono);
    StretchBlt(dc, 30, 0, 16, 16, mem, 0, 0, 8, 8, SRCCOPY);
    HBRUSH pattern = CreatePatternBrush(mono);
    const RECT r{0, 20, 40, 40};
    FillRect(dc, &r, pattern);
    InvertRect(dc, &r);
    DrawFocusRect(dc, &r);
    // Header, colour table and rows lie in one struct so that its address can pass as a
    // BITMAPINFO. A row of 5 one-bit pixels fills up to 4 bytes, hence uint32_t rows and an image
    // size of 16.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD table[2];
        uint32_t rows[4];
    } dib{{40, 5, 4, 1, 1, BI_RGB, 16, 0, 0, 2, 0},
          {{0, 0, 255, 0}, {255, 255, 255, 0}},
          {0x50, 0xA8, 0x50, 0xF8}};
    StretchDIBits(dc, 50, 20, 20, 16, 0, 0, 5, 4, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib),
                  DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, 80, 20, 5, 4, 0, 0, 0, 4, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib),
                      DIB_RGB_COLORS);
    // Takes the last bitmap out of mem before the bitmaps and the DC are deleted.
    SelectObject(mem, old);
    DeleteObject(pattern);
    DeleteObject(mono);
    DeleteObject(colour);
    DeleteDC(mem);
}

void regions(HDC dc) {
    // The outline crosses itself; WINDING fills the middle of the star too, where ALTERNATE would
    // leave a hole.
    const POINT star[] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
    HRGN a = CreatePolygonRgn(star, 5, WINDING);
    HRGN b = CreateRectRgn(10, 10, 60, 30);
    // CombineRgn needs an existing region as its destination, so an empty one is made first.
    HRGN c = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(c, a, b, RGN_XOR);
    SelectClipRgn(dc, c);
    HBRUSH brush = CreateSolidBrush(RGB(30, 30, 30));
    HGDIOBJ old = SelectObject(dc, brush);
    PaintRgn(dc, a);
    InvertRgn(dc, b);
    // Selecting a region sets the clip area, in place of the XOR region. The next two calls narrow
    // it to (10,10)-(50,30) and cut out (20,20)-(25,25). The result is not kept, as it is no
    // handle to put back.
    SelectObject(dc, b);
    IntersectClipRect(dc, 5, 5, 50, 50);
    ExcludeClipRect(dc, 20, 20, 25, 25);
    SelectClipRgn(dc, HRGN());
    // The palette is selected before PALETTEINDEX(0) is used, so that the index refers to its
    // single entry, (10, 20, 30).
    LOGPALETTE lp{0x300, 1, {{10, 20, 30, 0}}};
    HPALETTE pal = CreatePalette(&lp);
    SelectPalette(dc, pal, FALSE);
    RealizePalette(dc);
    SetTextColor(dc, PALETTEINDEX(0));
    Escape(dc, 4660, 3, "abc", nullptr);
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(c);
}

// Runs draw against a memory metafile and returns its bytes. GetMetaFileBitsEx is called twice:
// without a buffer it answers the size, then it fills the vector.
std::vector<uint8_t> record(void (*draw)(HDC)) {
    HDC dc = CreateMetaFileA(nullptr);
    draw(dc);
    HMETAFILE mf = CloseMetaFile(dc);
    std::vector<uint8_t> bytes(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, UINT(bytes.size()), bytes.data());
    DeleteMetaFile(mf);
    return bytes;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression, so the file is closed even after a short write and a
    // failed flush is noticed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::pair<const char*, void (*)(HDC)> seeds[] = {{"shapes.wmf", shapes},
                                                           {"text.wmf", text},
                                                           {"bitmaps.wmf", bitmaps},
                                                           {"regions.wmf", regions}};
    bool ok = true;
    for (const auto& [name, draw] : seeds) ok = save(folder + "/" + name, record(draw)) && ok;
    // A placeable header before the shapes.
    std::vector<uint8_t> placeable = {0xD7, 0xCD, 0xC6, 0x9A, 0,    0, 0, 0, 0, 0, 200,
                                      0,    100,  0,    0xA0, 0x05, 0, 0, 0, 0, 0, 0};
    uint16_t sum = 0;
    // The checksum is the XOR of the ten little-endian words before it, here 0x521D, and is stored
    // low byte first at offsets 20 and 21. It must be computed after the other header fields are
    // set.
    for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(placeable[i] | placeable[i + 1] << 8);
    placeable[20] = uint8_t(sum);
    placeable[21] = uint8_t(sum >> 8);
    const std::vector<uint8_t> body = record(shapes);
    placeable.insert(placeable.end(), body.begin(), body.end());
    ok = save(folder + "/placeable.wmf", placeable) && ok;
    return ok ? 0 : 1;
}
