// The GDI port's construction, placement, system colours, destruction and
// the device half of its drawing state.
#include <gtest/gtest.h>
#include <win/escape.h>
#include <win/font.h>
#include <win/metafile.h>
#include <win/metrics.h>
#include <win/print.h>
#include <win/recorddc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "gdiport_fixture.h"
#include "render/raster/colortable.h"

namespace dsq::testing {
namespace {

using win::HDC;

// Makes a 200 x 200 pixel device that keeps a record of what is sent to it. The technology string
// may be null for a device that reports none, and lineEscapes says whether it accepts the line
// join, cap and miter escapes.
HDC recordingDc(const char* technology, bool lineEscapes, int dpi = 300) {
    win::RecordingDevice d;
    d.width = 200;
    d.height = 200;
    d.dpiX = d.dpiY = dpi;
    d.technology = technology;
    d.lineEscapes = lineEscapes;
    return win::CreateRecordingDC(d);
}

std::vector<win::RecordedEscape> escapesOf(HDC hdc) {
    // The first call, without a buffer, returns the count; the second fills a vector of exactly
    // that size.
    std::vector<win::RecordedEscape> out(
        static_cast<size_t>(win::GetRecordedEscapes(hdc, nullptr, 0)));
    win::GetRecordedEscapes(hdc, out.data(), static_cast<int>(out.size()));
    return out;
}

TEST(GdiPortConstruction, PrinterColourHighlightsFollowTheTechnologyExactly) {
    struct Case {
        // The match is on the whole string and is case-sensitive, so a trailing blank or lower
        // case is enough to refuse. An empty or absent technology is refused as well.
        const char* technology;
        int32_t allowed;
    } cases[] = {{"PDF", 1}, {"DOSSANE", 1}, {"PDF ", 0}, {"pdf", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        afx::Dc dc;
        dc.Attach(recordingDc(c.technology, false));
        TestPort port(dc, DrawPortKind::Printer);
        EXPECT_EQ(port.colourOrAllowed, c.allowed) << (c.technology ? c.technology : "(none)");
        EXPECT_EQ(port.colourAndAllowed, c.allowed);
        // Constructing a port also sets a flag outside it: 1 for a printer, and 0 again for the
        // other kinds below. The order of the two loops shows that a later port clears what a
        // printer port set.
        EXPECT_EQ(PrintingFlag(), 1);
    }
    for (DrawPortKind k : {DrawPortKind::Screen, DrawPortKind::Metafile}) {
        afx::Dc dc;
        // Screen and metafile ports allow both highlights without asking the device, so a DC that
        // reports no technology at all must not hold them back.
        dc.Attach(recordingDc(nullptr, false));
        TestPort port(dc, k);
        EXPECT_EQ(port.colourOrAllowed, 1);
        EXPECT_EQ(port.colourAndAllowed, 1);
        EXPECT_EQ(PrintingFlag(), 0);
    }
}

TEST(GdiPortConstruction, MetafilePortWithoutAttributeDcMeasuresThroughTheDisplay) {
    const win::RECT frame{0, 0, 5000, 5000};
    const HDC meta = win::CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    ASSERT_TRUE(meta);
    const HDC display = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    afx::Dc dc;
    // Only the output half of the DC is set. Metafile DCs are poor for measuring, so the port has
    // to find the attribute half empty and put a display DC there itself.
    dc.SetOutputDC(meta);
    {
        TestPort port(dc, DrawPortKind::Metafile);
        ASSERT_TRUE(port.displayContext);
        EXPECT_EQ(dc.m_hAttribDC, port.displayContext);
        for (int index : {win::LOGPIXELSX, win::LOGPIXELSY, win::HORZRES, win::VERTRES,
                          win::BITSPIXEL, win::TECHNOLOGY})
            EXPECT_EQ(dc.GetDeviceCaps(index), win::GetDeviceCaps(display, index)) << index;
        port.SetPlacementFromResolution();
        // The display has 96 dots to the inch, and 72 / 96 = 0.75, which is 0xC000 when one is
        // 0x10000.
        EXPECT_EQ(port.placement.scaleX, 0xC000);
    }
    // The port has to take its display DC out of the wrapper when it ends, or the wrapper would be
    // left with a handle that no longer belongs to it.
    EXPECT_FALSE(dc.m_hAttribDC);
    // Closing the metafile DC yields a metafile handle, which is then deleted. The wrapper lets go
    // of the DC first, so that it does not try to release a handle that closing has used up.
    win::DeleteEnhMetaFile(win::CloseEnhMetaFile(dc.Detach()));
    win::DeleteDC(display);
}

TEST(GdiPortPlacement, ResolutionGivesTruncatedScales) {
    Canvas canvas;
    TestPort screen(canvas.dc);
    screen.SetPlacementFromResolution();
    EXPECT_EQ(screen.placement.scaleX, 0xC000);
    EXPECT_EQ(screen.placement.scaleY, 0xC000);
    EXPECT_EQ(screen.placement.zoom, kFixedOne);

    afx::Dc printer;
    printer.Attach(recordingDc("PDF", false, 300));
    TestPort port(printer, DrawPortKind::Printer);
    port.SetPlacementFromResolution();
    // 72 / 300 of 0x10000 is 15728.64, and the fraction is cut off to give 15728, or 0x3D70.
    // Rounding would give 0x3D71, so this case tells the two apart where 96 dpi cannot.
    EXPECT_EQ(port.placement.scaleX, 0x3D70);
    EXPECT_EQ(port.placement.scaleY, 0x3D70);
    // The page clip follows the placement: the 200-pixel page is 48 points.
    EXPECT_EQ(port.pageClip.width, 200 * 0x3D70);
}

TEST(GdiPortColours, SystemColoursComeFromTheWindowLayer) {
    Canvas canvas;
    TestPort port(canvas.dc);
    const int expected[] = {win::COLOR_BTNFACE, win::COLOR_BTNSHADOW, win::COLOR_BTNHIGHLIGHT,
                            win::COLOR_BTNTEXT};
    for (int32_t i : {0, 1, 2, 3, 7, -1}) {
        // Indices 0 to 2 pick the face, shadow and highlight colours. Anything else, negative
        // values included, falls back to the button text colour, so 3, 7 and -1 expect the same
        // answer.
        const int index = expected[i >= 0 && i < 3 ? i : 3];
        const win::COLORREF c = win::GetSysColor(index);
        const RgbColor* got = port.GetSystemColour(i);
        EXPECT_EQ(*got, (RgbColor{win::GetRValue(c), win::GetGValue(c), win::GetBValue(c)})) << i;
    }
}

TEST(GdiPortDestruction, TheDcGetsBackItsObjectsModesAndClip) {
    Canvas canvas;
    const HDC h = canvas.hdc;
    // Every mode and object set from here to the clip differs from the default of a new DC. The
    // port must therefore bring back what it found, and resetting to defaults would not pass.
    const win::HBRUSH red = win::CreateSolidBrush(win::RGB(255, 0, 0));
    const win::HPEN blue = win::CreatePen(0, 0, win::RGB(0, 0, 255));
    win::SelectObject(h, red);
    win::SelectObject(h, blue);
    win::SetTextColor(h, win::RGB(1, 2, 3));
    win::SetBkColor(h, win::RGB(4, 5, 6));
    win::SetBkMode(h, win::OPAQUE);
    win::SetROP2(h, win::R2_XORPEN);
    win::SetTextAlign(h, win::TA_CENTER);
    win::SetPolyFillMode(h, win::WINDING);
    win::IntersectClipRect(h, 0, 0, 150, 150);
    {
        TestPort port(canvas.dc);
        FillResourceC fill;
        fill.style = kFillPattern;
        fill.pattern = {0xF0, 0x0F, 0, 0, 0, 0, 0, 0};
        PenResourceC line(kPenDash, 3 * kFixedOne, {0, 255, 0});
        port.SetFillState(&fill, false);
        port.SetLineState(&line, false);
        port.SetRasterOp(16);
        port.SetFillMode(0);
        port.SetTextColour({9, 9, 9});
        // The clip is saved and then narrowed, and no restore follows. The destructor has to undo
        // the open save too; otherwise the clip box would still end at 30 and not at 150.
        port.SaveClip();
        port.IntersectClipRect(B(10, 10, 20, 20));
        // The pending fill and pen are put to use here, so that the port has objects of its own
        // selected in the DC when it is destroyed.
        port.FillPageRect(B(0, 0, 200, 200));
        port.DrawLine(P(0, 15), P(200, 15));
    }
    EXPECT_EQ(win::GetTextColor(h), win::RGB(1, 2, 3));
    EXPECT_EQ(win::GetBkColor(h), win::RGB(4, 5, 6));
    EXPECT_EQ(win::GetBkMode(h), win::OPAQUE);
    EXPECT_EQ(win::GetROP2(h), win::R2_XORPEN);
    EXPECT_EQ(win::GetTextAlign(h), win::TA_CENTER);
    EXPECT_EQ(win::GetPolyFillMode(h), win::WINDING);
    win::RECT box;
    win::GetClipBox(h, &box);
    EXPECT_EQ(box.right, 150);
    EXPECT_EQ(box.left, 0);
    // The caller's brush and pen draw again.
    win::SetROP2(h, win::R2_COPYPEN);
    win::PatBlt(h, 100, 100, 10, 10, win::PATCOPY);
    EXPECT_EQ(canvas.At(105, 105), 0xFF0000u);
    win::MoveToEx(h, 0, 120, nullptr);
    win::LineTo(h, 140, 120);
    EXPECT_EQ(canvas.At(70, 120), 0x0000FFu);
    EXPECT_EQ(canvas.At(140, 140), 0xFFFFFFu);
    // Stock objects replace the caller's brush and pen before they are deleted, because GDI
    // objects must not be deleted while a DC has them selected.
    win::SelectObject(h, win::GetStockObject(win::WHITE_BRUSH));
    win::SelectObject(h, win::GetStockObject(win::BLACK_PEN));
    EXPECT_TRUE(win::DeleteObject(red));
    EXPECT_TRUE(win::DeleteObject(blue));
}

TEST(GdiPortConstruction, EmptyClipBoxGivesEmptyPageClip) {
    Canvas canvas;
    // Left equals right and top equals bottom, so nothing remains of the clip. The page clip taken
    // from it may have a size of zero or less, and neither may be positive.
    win::IntersectClipRect(canvas.hdc, 50, 50, 50, 50);
    TestPort port(canvas.dc);
    EXPECT_LE(port.pageClip.width, 0);
    EXPECT_LE(port.pageClip.height, 0);
}

// Resources and modes.

TEST(GdiPortFills, PatternKeepsItsPhaseToThePageWhenTheOriginMoves) {
    FillResourceC fill;
    fill.style = kFillPattern;
    fill.colour = {0, 0, 0};
    fill.pattern = {0x80, 0x41, 0x22, 0x14, 0x08, 0x07, 0x03, 0xF1};
    Canvas before, after;
    {
        TestPort port(before.dc);
        port.SetFillState(&fill, true);
        port.FillPageRect(B(0, 0, 200, 200));
    }
    {
        TestPort port(after.dc);
        // The origin moves 13 pixels left and 5 up, so pixel (x, y) now shows page position (x +
        // 13, y + 5). Neither shift is a multiple of the pattern's 8, so a pattern fixed to the
        // device would not line up.
        port.SetPlacement({-13, -5, kFixedOne, kFixedOne, kFixedOne});
        port.SetFillState(&fill, true);
        port.FillPageRect(B(0, 0, 200, 200));
    }
    const auto a = before.Pixels();
    const auto b = after.Pixels();
    int dark = 0;
    // Stopping at 150 keeps the shifted position inside the 200-pixel canvas, at most (162, 154),
    // and inside the part of the page that the moved rectangle still covers.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x) {
            ASSERT_EQ(b[static_cast<size_t>(y) * 200 + x],
                      a[static_cast<size_t>(y + 5) * 200 + x + 13])
                << x << "," << y;
            dark += a[static_cast<size_t>(y) * 200 + x] != 0xFFFFFF;
        }
    // Two blank canvases would also match, so some ink is required.
    EXPECT_GT(dark, 0);
}

TEST(GdiPortFills, HatchKindsDrawTheSixHatchesInTheFillColour) {
    // One byte is one row, top row first, with the leftmost pixel in the high bit. Kind 16 uses
    // entry 0, and so on up to kind 21 with entry 5.
    const uint8_t hatches[6][8] = {
        {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},
        {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},
        {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
        {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
        {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},
        {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    };
    for (int32_t k = 16; k <= 21; ++k) {
        FillResourceC fill;
        fill.style = k;
        fill.colour = {200, 10, 30};
        Canvas canvas(32, 32);
        {
            TestPort port(canvas.dc);
            port.SetFillState(&fill, true);
            port.FillPageRect(B(0, 0, 32, 32));
        }
        const auto px = canvas.Pixels();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Column 0 reads bit 7 and column 7 reads bit 0, after which the tile repeats. For
                // kind 16 row 3 is 0xFF, so all of rows 3, 11, 19 and 27 take the colour {200, 10,
                // 30}, which is 0xC80A1E.
                const bool on = (hatches[k - 16][y % 8] >> (7 - x % 8)) & 1;
                ASSERT_EQ(px[static_cast<size_t>(y) * 32 + x], on ? 0xC80A1Eu : 0xFFFFFFu)
                    << "kind " << k << " at " << x << "," << y;
            }
    }
}

// The rows a horizontal line covers in column 100.
int thickness(const Canvas& canvas) {
    const auto px = canvas.Pixels();
    int n = 0;
    // Column 100 is well away from the ends of a line from 10 to 190, so line caps do not affect
    // the count. The canvas has to be wider than 100 pixels.
    for (int y = 0; y < canvas.h; ++y) n += px[static_cast<size_t>(y) * canvas.w + 100] != 0xFFFFFF;
    return n;
}

TEST(GdiPortPens, WidthsInPageUnitsBecomeDevicePixels) {
    struct Case {
        uint16_t style;
        Fixed width, second;
        // The expected thickness in rows. Both two-width styles turn 2 and 4 into 3, the mean of
        // the two. A width of 0 still gives a line one pixel thick, and the null pen gives nothing
        // whatever its width.
        int pixels;
    } cases[] = {{kPenTwoWidths, 2 * kFixedOne, 4 * kFixedOne, 3},
                 {kPenTwoWidthsAlt, 2 * kFixedOne, 4 * kFixedOne, 3},
                 {kPenSolid, 0, 0, 1},
                 {kPenSolid, 5 * kFixedOne, 0, 5},
                 {kPenNone, 5 * kFixedOne, 0, 0}};
    for (const Case& c : cases) {
        Canvas canvas;
        PenResourceC line(c.style, c.width, {0, 0, 0});
        line.secondWidth = c.second;
        {
            TestPort port(canvas.dc);
            port.SetPlacementFromResolution();
            // This replaces the scales just taken from the resolution, so one unit is one pixel
            // and a width of 5 gives 5 rows. At the canvas's own 0.75 units to the pixel it would
            // come to more than 6.
            port.SetPlacement({0, 0, kFixedOne, kFixedOne, kFixedOne});  // 72 dpi, 100 %
            port.SetLineState(&line, true);
            port.DrawLine(P(10, 100), P(190, 100));
        }
        EXPECT_EQ(thickness(canvas), c.pixels) << "style " << c.style;
    }
}

TEST(GdiPortModes, RasterCodesAreTheSixteenBinaryOperations) {
    const uint32_t d = 0x336699, p = 0x5A0FC3;
    // Entry i belongs to code 11 + i, in the order in which the platform numbers its binary raster
    // operations from black to white. Code 17, for example, is entry 6, d ^ p: 0x336699 ^ 0x5A0FC3
    // = 0x69695A.
    const uint32_t expected[16] = {0,     ~(d | p), d & ~p, ~p,       p & ~d, ~d,
                                   d ^ p, ~(d & p), d & p,  ~(d ^ p), d,      d | ~p,
                                   p,     p | ~d,   d | p,  0xFFFFFF};
    for (int32_t code = 11; code <= 26; ++code) {
        Canvas canvas(40, 10);
        const win::HBRUSH back = win::CreateSolidBrush(win::RGB(0x33, 0x66, 0x99));
        const win::HGDIOBJ old = win::SelectObject(canvas.hdc, back);
        // The background is painted through the DC itself before the port exists, so that d is
        // known exactly whatever the raster code does afterwards.
        win::PatBlt(canvas.hdc, 0, 0, 40, 10, win::PATCOPY);
        win::SelectObject(canvas.hdc, old);
        win::DeleteObject(back);
        {
            TestPort port(canvas.dc);
            const RgbColor pen{0x5A, 0x0F, 0xC3};
            port.SelectColourPen(&pen);
            port.SetRasterOp(code);
            port.DrawLine(P(0, 5), P(40, 5));
        }
        // The complements above also set the top eight bits of the 32-bit value, which a pixel
        // does not have, so they are masked off.
        EXPECT_EQ(canvas.At(20, 5), expected[code - 11] & 0xFFFFFF) << "code " << code;
        // Row 2 is not touched by the line and has to keep the background under all sixteen codes.
        EXPECT_EQ(canvas.At(20, 2), d);
    }
}

TEST(GdiPortModes, PaletteModeMakesSolidBrushesPaletteRelativeButTheExactKind) {
    Canvas canvas;
    ColorTableC table(ColorTableKind::ColorCube);
    {
        TestPort port(canvas.dc);
        port.SetPalette(&table, false);
        FillResourceC fill;
        fill.colour = {10, 20, 30};
        for (int32_t style : {kFillSolid, kFillExact, 18}) {
            fill.style = style;
            // Passing false makes the brush at once and does not wait for a drawing call, so
            // port.brush can be inspected directly.
            port.SetFillState(&fill, false);
            win::LOGBRUSH lb{};
            ASSERT_GT(win::GetObject(win::HGDIOBJ(port.brush), sizeof lb, &lb), 0);
            EXPECT_EQ(lb.lbColor & 0xFFFFFF, win::RGB(10, 20, 30));
            // The high byte of a COLORREF says how the colour is matched: 2 asks for the nearest
            // entry of the selected palette, 0 is a plain RGB value. The solid and hatched kinds
            // get the 2; the exact kind keeps its colour out of the palette.
            EXPECT_EQ(lb.lbColor >> 24, style == kFillExact ? 0u : 2u) << style;
        }
        EXPECT_EQ(port.paletteRealised, 1);
        // With the table gone the same solid fill must get a plain RGB brush again, so the brush
        // has to be built anew and not kept from palette mode.
        port.SetPalette(nullptr, false);
        fill.style = kFillSolid;
        port.SetFillState(&fill, false);
        win::LOGBRUSH lb{};
        win::GetObject(win::HGDIOBJ(port.brush), sizeof lb, &lb);
        EXPECT_EQ(lb.lbColor, win::RGB(10, 20, 30));
    }
    // The palette is released after the port's block has ended, when the port can no longer be
    // using it in the DC.
    table.ReleasePalette();
}

TEST(GdiPortModes, LineEscapesGoToPrintersThatTakeThem) {
    struct Case {
        // Two conditions must both hold: the port is a printer port and the device accepts the
        // escapes. The screen and metafile rows use an accepting device, so there the kind of port
        // alone keeps the escapes back.
        DrawPortKind kind;
        bool takes;
        bool sent;
    } cases[] = {{DrawPortKind::Printer, true, true},
                 {DrawPortKind::Printer, false, false},
                 {DrawPortKind::Screen, true, false},
                 {DrawPortKind::Metafile, true, false}};
    for (const Case& c : cases) {
        afx::Dc dc;
        dc.Attach(recordingDc("PDF", c.takes));
        {
            TestPort port(dc, c.kind);
            port.SetLineJoin(35);
            port.SetLineJoin(33);
            port.SetLineCap(66);
            // An unknown code sends nothing, which is why six calls leave five records.
            port.SetLineCap(kUnknownCode);
            port.SetMiterLimit(-kFixedOne);
            port.SetMiterLimit(10 * kFixedOne);
        }
        // The record is read after the port is destroyed, so an escape sent by its destructor
        // would show up here as well.
        const auto sent = escapesOf(dc.m_hDC);
        if (!c.sent) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // Join codes 35 and 33 are sent as -1 and 1, and cap code 66 as 2. The miter limit goes
        // out in whole units, not in fixed point, and a negative one is passed on as -1.
        const std::vector<std::pair<int, int32_t>> want = {{win::SETLINEJOIN, -1},
                                                           {win::SETLINEJOIN, 1},
                                                           {win::SETLINECAP, 2},
                                                           {win::SETMITERLIMIT, -1},
                                                           {win::SETMITERLIMIT, 10}};
        // The sizes must agree before the loop below may index both vectors.
        ASSERT_EQ(sent.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(sent[i].escape, want[i].first) << i;
            EXPECT_EQ(sent[i].value, want[i].second) << i;
        }
    }
}

TEST(GdiPortOutline, FillNeedsOutlineOnlyForSolidLookingFillsWithoutAPen) {
    FillResourceC fill;
    PenResourceC visible(kPenSolid, 0, {0, 0, 0});
    PenResourceC none(kPenNone, 0, {0, 0, 0});
    struct Case {
        DrawPortKind kind;
        int32_t style;
        // The last row of the pattern, with the other seven at zero. Zero bits take the fill
        // colour, so an all-zero pattern looks solid and needs the outline. A single set bit in
        // the last row is enough to rule it out.
        uint8_t row;
        // Null stands for no line state at all. A null pen counts the same, since neither would
        // draw the edge.
        PenResourceC* line;
        bool needs;
    } cases[] = {
        {DrawPortKind::Screen, kFillSolid, 0, nullptr, true},
        {DrawPortKind::Screen, kFillExact, 0, &none, true},
        {DrawPortKind::Screen, kFillPattern, 0, nullptr, true},
        {DrawPortKind::Screen, kFillPattern, 1, nullptr, false},
        {DrawPortKind::Screen, kFillHollow, 0, nullptr, false},
        {DrawPortKind::Screen, 16, 0, nullptr, false},
        {DrawPortKind::Screen, kFillSolid, 0, &visible, false},
        {DrawPortKind::Printer, kFillSolid, 0, nullptr, false},
        {DrawPortKind::Metafile, kFillSolid, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        TestPort port(canvas.dc, c.kind);
        fill.style = c.style;
        fill.pattern = {0, 0, 0, 0, 0, 0, 0, c.row};
        port.SetFillState(&fill, true);
        port.SetLineState(c.line, true);
        EXPECT_EQ(port.FillNeedsOutline(), c.needs) << c.style << " " << int(c.kind);
    }
}

TEST(GdiPortOutline, SecondOutlinePenOfTheSameColourMakesNone) {
    Canvas canvas;
    TestPort port(canvas.dc);
    FillResourceC fill;
    fill.colour = {1, 2, 3};
    port.SetFillState(&fill, true);
    // The pen comes from the fill colour and not from the line state, so lineSelected has to be 0:
    // the next line drawn must select its own pen again.
    port.SelectFillOutlinePen();
    const win::HPEN first = port.pen;
    ASSERT_TRUE(first);
    EXPECT_EQ(port.lineSelected, 0);
    EXPECT_EQ(port.fillOutlineColour, win::RGB(1, 2, 3));
    // The colour noted for the outline pen lets a second call keep the same handle. The port
    // compares colours and does not make a pen per shape.
    port.SelectFillOutlinePen();
    EXPECT_EQ(port.pen, first);
    // The resource is changed in place, with no new SetFillState. The port has to read the colour
    // from it at the time of the call and make a new pen when it differs.
    fill.colour = {4, 5, 6};
    port.SelectFillOutlinePen();
    EXPECT_NE(port.pen, first);
    const RgbColor black{0, 0, 0};
    // Another pen has taken the place of the outline pen, so the port must forget the outline, or
    // a later shape would be outlined in black.
    port.SelectColourPen(&black);
    EXPECT_EQ(port.fillOutlinePen, 0);
}

// A font state stand-in: the reader realises a font of its height.
struct TestFont {
    Fixed size;
    int32_t height;
};

// Stands in for the code that knows what a font state holds. The port passes the state through
// unread, so a TestFont can travel under the FontStateC type as long as this reader is the one
// installed.
class RealizingReader : public FontStateReaderI {
  public:
    Fixed GetSize(const FontStateC& s) const override { return of(s).size; }
    int32_t GetCharSetCode(const FontStateC&) const override { return 0; }
    FontMetricsC* NewMetrics() const override { return nullptr; }
    void DeleteMetrics(FontMetricsC*) const override {}
    void GetMetrics(const FontStateC&, FontMetricsC&) const override {}
    // Makes the font, selects it into the DC and returns the handle without keeping it. Deleting
    // it is left to the port, which the test below checks on the first font.
    win::HFONT RealizeFont(const FontStateC& s, afx::Dc& dc, const PortPlacement&) const override {
        win::LOGFONTA lf{};
        lf.lfHeight = of(s).height;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        const win::HFONT made = win::CreateFontIndirectA(&lf);
        dc.SelectObject(win::HGDIOBJ(made));
        ++realised;
        return made;
    }
    // Counts the fonts made. It is mutable because the interface declares RealizeFont as const.
    mutable int realised = 0;

  private:
    // The cast holds only for states that were TestFont objects to begin with, as both in the test
    // below are.
    static const TestFont& of(const FontStateC& s) { return reinterpret_cast<const TestFont&>(s); }
};

TEST(GdiPortFonts, SlotSixtyRealisesOnceAndDeletesThePreviousFont) {
    RealizingReader reader;
    // The reader is shared by all ports, and this one is a local object. The earlier reader is put
    // back at the end, after the port's block has closed, so no port is left using a reader that
    // has gone.
    const FontStateReaderI* previous = SetFontStateReader(&reader);
    TestFont small{10 * kFixedOne, 12}, large{20 * kFixedOne, 24};
    {
        Canvas canvas;
        TestPort port(canvas.dc);
        port.SetFontState(reinterpret_cast<FontStateC*>(&small), true);
        EXPECT_EQ(reader.realised, 0);
        // Set by hand so that the reset can be seen: widths measured for one font are of no use
        // once another is selected.
        port.charWidthsValid = 1;
        port.SelectFont();
        // The second call finds the font already selected and must not ask the reader again, so
        // the count stays at 1.
        port.SelectFont();
        EXPECT_EQ(reader.realised, 1);
        EXPECT_EQ(port.fontSelected, 1);
        EXPECT_EQ(port.charWidthsValid, 0);
        const win::HFONT first = port.font;
        ASSERT_TRUE(first);
        // With false the new font is selected at once. The old one can be deleted only after the
        // new one has replaced it in the DC.
        port.SetFontState(reinterpret_cast<FontStateC*>(&large), false);
        EXPECT_EQ(reader.realised, 2);
        EXPECT_NE(port.font, first);
        win::TEXTMETRICA tm{};
        ASSERT_TRUE(canvas.dc.GetTextMetrics(&tm));
        // The fonts ask for heights of 12 and 24, so a height above 20 can only come from the
        // large one.
        EXPECT_GT(tm.tmHeight, 20);
        // The first font is gone: it can no longer be described.
        win::LOGFONTA lf{};
        EXPECT_EQ(win::GetObject(win::HGDIOBJ(first), sizeof lf, &lf), 0);
        // A device reset keeps the font selected.
        port.SaveClip();
        port.RestoreClip();
        ASSERT_TRUE(canvas.dc.GetTextMetrics(&tm));
        EXPECT_GT(tm.tmHeight, 20);
    }
    SetFontStateReader(previous);
}

}  // namespace
}  // namespace dsq::testing
