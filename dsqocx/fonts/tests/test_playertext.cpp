// The player's own text output into a 32-bit memory DC: glyphs at depths 1,
// 4 and 8 against the core's own bitmaps of the same font, transparent and
// opaque strings, clipping, alignment, font selection from a LOGFONT with
// synthetic styles, measuring, and stale instance handles.
#include <fonttest.h>
#include <gditest.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/fontplayer.h"
#include "fonts/tests/ttfcheck.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fontcanvas.h"

namespace {

using namespace dsq;
using namespace win;

// Also the row stride for every pixel vector here: pixels() returns the rows one after another, so
// pixel (3, 2) is element 2 * 240 + 3 = 483.
constexpr int kW = 240, kH = 64;
// Paper, text and background differ from each other, so a pixel read back tells whether it was
// left alone, inked or filled by an opaque string.
constexpr COLORREF kPaper = RGB(0xC0, 0xE0, 0xF0);
constexpr COLORREF kText = RGB(0x20, 0x40, 0x80);
constexpr COLORREF kBack = RGB(0xF8, 0xF0, 0x10);
constexpr const char* kFace = "Test Sans PFR";

// The face with an internal leading of 384 units in its information item.
std::vector<uint8_t> fixturePfr(const dsqtest::DejaVuFace& face, uint16_t internalLeading) {
    dsqtest::PfrBlockDef def = dsqtest::ttfFixtureDef(face);
    std::vector<uint8_t> info = dsqtest::fontItem({});
    // The leading is stored high byte first: 384 = 0x0180 becomes 0x01 and 0x80. It has to be
    // patched before the item is copied into the auxiliary data below.
    info[16] = static_cast<uint8_t>(internalLeading >> 8);
    info[17] = static_cast<uint8_t>(internalLeading & 0xFF);
    def.physical[0].aux = dsqtest::nameItem(kFace);
    def.physical[0].aux.insert(def.physical[0].aux.end(), info.begin(), info.end());
    return dsqtest::assemblePfr(def);
}

// By GDI's convention a negative height is the em size in pixels, while a positive one is the cell
// height, which includes the internal leading. Most tests pass -24 so that the em is 24 pixels
// whatever the leading.
LOGFONTA logFont(LONG height, LONG weight = 400, bool italic = false, const char* face = kFace) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    // strncpy adds no terminator when it fills its limit. The limit stops one byte short and the
    // record starts zeroed, so the name ends in a null even if it is cut.
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

// Each test gets a player instance holding one font resource and a memory DC with known colours,
// transparent mode and baseline alignment. Tests first bind() the DC if they draw, then select() a
// font, call the player and compare pixels() or state().
class PlayerText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(face_.ok());
        pfr_ = fixturePfr(face_, 0);
        inst_ = FontPlayerOpen(nullptr);
        ASSERT_TRUE(inst_);
        addResource(pfr_);
        screen_ = CreateScreenDC(kW, kH, 32, 1);
        dc_ = CreateCompatibleDC(screen_);
        // The bitmap is made from the screen DC because a new memory DC holds a one-by-one
        // monochrome bitmap, and a bitmap compatible with that would have no colours.
        bitmap_ = CreateCompatibleBitmap(screen_, kW, kH);
        old_ = SelectObject(dc_, bitmap_);
        SetTextColor(dc_, kText);
        SetBkColor(dc_, kBack);
        SetBkMode(dc_, TRANSPARENT);
        // With this alignment the y passed to the text calls is the baseline itself, which lets
        // tests compare rows with it directly.
        SetTextAlign(dc_, TA_BASELINE);
        clear();
    }
    void TearDown() override {
        // The order matters: resources go before the instance that holds them, and the memory
        // blocks only after both, since the player was given the blocks' handles as its font
        // source.
        for (HGLOBAL r : resources_) EXPECT_EQ(FontPlayerRemoveFontResource(inst_, r), 0u);
        EXPECT_EQ(FontPlayerClose(inst_), 0u);
        for (HGLOBAL m : blocks_) GlobalFree(m);
        // A bitmap cannot be deleted while a DC has it selected, so the original one is put back
        // first.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        DeleteDC(screen_);
    }
    void addResource(const std::vector<uint8_t>& pfr) {
        HGLOBAL mem = dsqtest::movableCopy(pfr);
        // Recorded before the add can fail, so that TearDown frees the block even when the
        // assertion below leaves early.
        blocks_.push_back(mem);
        HGLOBAL r =
            FontPlayerAddFontResource(inst_, kPlayerSourceMemory, mem.value, 0, nullptr, nullptr);
        ASSERT_TRUE(r);
        resources_.push_back(r);
    }
    void clear() { gditest::fill(dc_, 0, 0, kW, kH, kPaper); }
    // Without clip the player is bound with a null rectangle, and strings then show only through a
    // rectangle passed with ETO_CLIPPED.
    void bind(bool clip = true) {
        const RECT all{0, 0, kW, kH};
        ASSERT_EQ(FontPlayerBindDC(inst_, dc_, clip ? &all : nullptr), 0u);
    }
    // Takes the record by value because the player may write to it: a negative lfWidth comes back
    // positive. A test that wants to see this must call FontPlayerSelectFont itself.
    void select(LOGFONTA lf) { ASSERT_EQ(FontPlayerSelectFont(inst_, &lf), 0u); }
    std::vector<COLORREF> pixels() const { return gditest::readDc(dc_, kW, kH); }
    // A copy of the instance record.
    FontPlayerInstance state() const {
        // The locked pointer is good only until the unlock, so the record is copied out in
        // between. The copy is a snapshot and does not follow later calls.
        FontPlayerInstance copy = *static_cast<FontPlayerInstance*>(GlobalLock(inst_));
        GlobalUnlock(inst_);
        return copy;
    }
    // The transform of the font the core has selected.
    FontCoreTransform currentTransform() const {
        auto* p = static_cast<FontPlayerInstance*>(GlobalLock(inst_));
        // The core is used only between locking and unlocking the player's data, inside the lock
        // on the instance itself; the two are released in reverse order.
        FontPlayerLockData(p);
        uint32_t n = 0;
        PfrFontInfo info{};
        FontCoreTransform t{};
        // An ASSERT would return without a value, which this function cannot do. After a failure
        // the caller therefore gets whatever is in t, zeroed to begin with.
        EXPECT_EQ(FontCoreGetFontInfo(p->core, &n, &info, &t), 0);
        FontPlayerUnlockData(p);
        GlobalUnlock(inst_);
        return t;
    }

    dsqtest::DejaVuFace face_;
    std::vector<uint8_t> pfr_;
    HGLOBAL inst_;
    // Kept apart because a test may remove a resource early and drop it from the first list, while
    // its memory block stays in the second until TearDown.
    std::vector<HGLOBAL> resources_, blocks_;
    HDC screen_, dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// The colour of grey level v of 2^depth - 1 between background and text.
COLORREF levelColour(int32_t v, int32_t depth) {
    const int32_t top = (1 << depth) - 1;
    // The full level has to be caught before the mix, because depth 4 divides by 16 and not by 15.
    // Level 15 would otherwise give red 248 - 216 * 15 / 16 = 46 in place of the text's 32.
    if (v >= top) return kText;
    const int32_t n = depth == 4 ? 16 : 255;
    // Integer division cuts towards zero, so each channel stays on the background's side of the
    // exact value. At depth 4, level 1 gives red 248 - 13 = 235, where the exact value is 234.5.
    auto mix = [&](int32_t b, int32_t t) { return static_cast<BYTE>(b + (t - b) * v / n); };
    return RGB(mix(GetRValue(kBack), GetRValue(kText)), mix(GetGValue(kBack), GetGValue(kText)),
               mix(GetBValue(kBack), GetBValue(kText)));
}

// The same string is drawn twice, once by the player into the DC and once by a separately opened
// core into a canvas, and all pixels of the two are compared.
TEST_F(PlayerText, GlyphsAtEveryDepthAreTheCoresBitmapsInTheTableColours) {
    const char* text = "Hamburg";
    const int32_t count = 7, step = 32;
    // The fixed step replaces the font's own advances, so every pen is a whole pixel known
    // beforehand: with x0 = 6 the last glyph starts at 6 + 6 * 32 = 198.
    const int32_t spacing[count] = {step, step, step, step, step, step, step};
    // Bound to the device, glyphs near its edges reach the target directly
    // and the others through the work bitmaps; unbound, every glyph comes
    // from the cache and the passed rectangle cuts those across the edges.
    const struct {
        bool bound;
        int32_t x0, baseline;
    } cases[] = {{true, 6, 40}, {false, -10, 12}, {false, 20, 70}};
    const RECT all{0, 0, kW, kH};
    for (const auto& c : cases)
        for (int16_t depth : {1, 4, 8}) {
            SCOPED_TRACE(testing::Message() << depth << " " << c.baseline);
            bind(c.bound);
            select(logFont(-24));
            ASSERT_EQ(FontPlayerSetBitDepth(inst_, depth), 0);
            clear();
            const int32_t x0 = c.x0, baseline = c.baseline;
            ASSERT_EQ(FontPlayerExtTextOut(inst_, x0, baseline, c.bound ? 0 : ETO_CLIPPED, &all,
                                           text, count, spacing),
                      0u);

            // The core's own glyphs of the same font at the same pens.
            dsqtest::Canvas canvas;
            canvas.depth = depth;
            dsqtest::FontCoreHandle core;
            ASSERT_EQ(dsqtest::openFontCore(pfr_, 200, false, 0, &canvas, core), 0);
            // The font that is already in the file is selected first only to read its id and
            // outline resolution, which the creation of the 24-pixel font needs.
            ASSERT_EQ(FontCoreSelectFont(core.core, 0), 0);
            uint32_t n = 0;
            PfrFontInfo info{};
            FontCoreTransform t{};
            ASSERT_EQ(FontCoreGetFontInfo(core.core, &n, &info, &t), 0);
            // The matrix is in 16.16 fixed point. It scales the em to 24 pixels, as the height of
            // -24 does in the player, and is negative vertically because rows count downwards.
            t.matrix[0] = 24 << 16;
            t.matrix[1] = t.matrix[2] = 0;
            t.matrix[3] = -(24 << 16);
            uint16_t created = 0;
            const std::string id = info.fontId;
            ASSERT_EQ(
                FontCoreCreateFont(core.core, id.c_str(), info.outlineResolution, &t, &created), 0);
            ASSERT_EQ(FontCoreSelectFont(core.core, created), 0);
            const int32_t identity[4] = {0x10000, 0, 0, 0x10000};
            const int16_t clip[4] = {0, 0, c.bound ? int16_t(kW) : int16_t(0),
                                     c.bound ? int16_t(kH) : int16_t(0)};
            const FontCoreOutputSpec spec =
                dsqtest::canvasSpec(depth == 1 ? 1 : 4, depth, identity, clip);
            ASSERT_EQ(FontCoreSetOutput(core.core, &spec), 0);
            for (int32_t i = 0; i < count; ++i) {
                // The pen is passed by address, so it is set anew from the step for every glyph
                // and does not depend on what the core leaves in it.
                int32_t px = (x0 + step * i) << 16, py = baseline << 16;
                ASSERT_EQ(FontCoreDrawChar(core.core, static_cast<uint8_t>(text[i]), &px, &py), 0);
            }

            const std::vector<COLORREF> got = pixels();
            int mismatches = 0, inked = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The canvas holds only the pixels the core delivered, and a missing key means
                    // untouched paper. Anything delivered outside the 240 by 64 area is never
                    // looked up, which matters for the strings cut by the edges.
                    const auto it = canvas.px.find({x, y});
                    // Partly covered pixels are mixed with the DC's background colour even though
                    // the mode is transparent, not with the paper beneath them.
                    const COLORREF want =
                        it == canvas.px.end() ? kPaper : levelColour(it->second, depth);
                    inked += it != canvas.px.end();
                    // The counter moves only when the colours differ, and just the first five
                    // differences are printed; the total is checked after the loop.
                    if (got[size_t(y) * kW + x] != want && mismatches++ < 5)
                        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex
                                      << got[size_t(y) * kW + x] << " not " << want;
                }
            EXPECT_EQ(mismatches, 0);
            // Guards against an empty comparison: two blank pictures would have no mismatches
            // either.
            EXPECT_GT(inked, 50);
        }
}

TEST_F(PlayerText, OpaqueTextPaintsTheBackgroundOverTheClippedArea) {
    bind();
    select(logFont(-24));
    SetTextColor(dc_, RGB(0, 0, 0));
    // Pens where every glyph is wholly inside the bound rectangle: such
    // glyphs come from the cache and reach the target only through the
    // work bitmaps (glyphs on the rectangle's edge reach it directly).
    const RECT rect{50, 24, 110, 44};
    ASSERT_EQ(
        FontPlayerExtTextOut(inst_, 40, 40, ETO_OPAQUE | ETO_CLIPPED, &rect, "Hamburg", 7, nullptr),
        0u);
    const std::vector<COLORREF> got = pixels();
    int ink = 0, back = 0, other = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const COLORREF c = got[size_t(y) * kW + x];
            const bool inside =
                x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            if (!inside) {
                other += c != kPaper;
            } else {
                ink += c == RGB(0, 0, 0);
                back += c == kBack;
                // No grey is accepted inside the rectangle. The test sets no bit depth and so
                // relies on the depth a new instance starts with.
                other += c != RGB(0, 0, 0) && c != kBack;
            }
        }
    EXPECT_EQ(other, 0);
    EXPECT_GT(ink, 50);
    EXPECT_GT(back, 500);

    // TextOut takes the opaque option from the background mode.
    clear();
    SetBkMode(dc_, OPAQUE);
    ASSERT_EQ(FontPlayerTextOut(inst_, 40, 40, "Hamburg", 7), 0u);
    // The box encloses everything that is not paper, so here it measures the painted background
    // and not just the letters.
    const RECT box = fonttest::inkBox(pixels(), kW, kPaper);
    const FontPlayerInstance s = state();
    EXPECT_EQ(box.top, 40 - s.fontInfo.ascent);
    EXPECT_GE(box.bottom, 40 - s.fontInfo.ascent + s.fontInfo.height);
    // The lower edge may lie one row beyond the font height. The upper edge is exact: 40 - 22 = 18
    // for this font.
    EXPECT_LE(box.bottom, 40 - s.fontInfo.ascent + s.fontInfo.height + 1);
    EXPECT_EQ(pixels()[size_t(box.top) * kW + box.left + 1], kBack);
}

TEST_F(PlayerText, WithoutAClipRectangleNothingReachesTheTarget) {
    bind(false);
    select(logFont(-24));
    for (uint32_t options : {0u, uint32_t{ETO_OPAQUE}}) {
        ASSERT_EQ(FontPlayerExtTextOut(inst_, 6, 40, options, nullptr, "Hamburg", 7, nullptr), 0u);
        // An empty picture is recognised by a right edge of 0.
        EXPECT_EQ(fonttest::inkBox(pixels(), kW, kPaper).right, 0) << options;
    }
    // A rectangle passed with ETO_CLIPPED bounds the transfer instead, and
    // shows only this string.
    const RECT rect{30, 10, 90, 50};
    ASSERT_EQ(FontPlayerExtTextOut(inst_, 6, 40, ETO_CLIPPED, &rect, "Hamburg", 7, nullptr), 0u);
    const RECT box = fonttest::inkBox(pixels(), kW, kPaper);
    // The string starts at x = 6, well left of the rectangle, so this limit holds only if the
    // clipping works.
    EXPECT_GE(box.left, rect.left);
    EXPECT_LE(box.right, rect.right);
    EXPECT_GT(box.right, box.left);
}

TEST_F(PlayerText, VerticalAlignmentMovesTheBaseline) {
    bind();
    select(logFont(-24));
    PlayerFontInfo m{};
    ASSERT_EQ(FontPlayerGetTextMetrics(inst_, &m), 0u);
    // Scaled from 2048 units with half an em added for rounding: 1901 gives 46648 / 2048 = 22 and
    // 483 gives 12616 / 2048 = 6.
    EXPECT_EQ(m.ascent, (1024 + 1901 * 24) / 2048);
    EXPECT_EQ(m.descent, (1024 + 483 * 24) / 2048);
    auto boxAt = [&](UINT align) {
        clear();
        SetTextAlign(dc_, align);
        EXPECT_EQ(FontPlayerTextOut(inst_, 100, 36, "H", 1), 0u);
        return fonttest::inkBox(pixels(), kW, kPaper);
    };
    const RECT base = boxAt(TA_BASELINE);
    ASSERT_GT(base.right, base.left);
    // The lower edge is exclusive: the H stands on the baseline, so its last inked row is 35.
    EXPECT_EQ(base.bottom, 36);
    const RECT top = boxAt(TA_TOP);
    // With TA_TOP the given y is the top of the cell, so the baseline and the ink drop by the
    // ascent, 22 rows. TA_BOTTOM below raises them by the descent, 6 rows.
    EXPECT_EQ(top.top - base.top, m.ascent);
    EXPECT_EQ(top.left, base.left);
    const RECT bottom = boxAt(TA_BOTTOM);
    EXPECT_EQ(base.top - bottom.top, m.descent);
    // TA_RIGHT: the transferred text moves left by the drawn width (from
    // the glyph's left edge to the pen after it), so that its ink ends
    // about at x (the glyph is wholly inside the bound rectangle, so it
    // comes through the work bitmaps).
    const RECT right = boxAt(TA_RIGHT | TA_BASELINE);
    EXPECT_EQ(right.top, base.top);
    EXPECT_LE(right.right, 100 + 2);
    EXPECT_GE(right.right, 100 - 4);
}

TEST_F(PlayerText, BitDepthsOutsideOneFourEightAreRefused) {
    EXPECT_EQ(FontPlayerSetBitDepth(inst_, 4), 0);
    EXPECT_EQ(FontPlayerSetBitDepth(inst_, 2), -1);
    // A refused depth leaves the previous one in force.
    EXPECT_EQ(state().bitDepth, 4);
    EXPECT_EQ(FontPlayerSetBitDepth(inst_, 4), 0);
    EXPECT_EQ(state().bitDepth, 4);
    EXPECT_EQ(FontPlayerSetBitDepth(inst_, 0), -1);
    EXPECT_EQ(FontPlayerSetBitDepth(inst_, 8), 0);
    EXPECT_EQ(state().bitDepth, 8);
}

TEST_F(PlayerText, SyntheticStylesForAFaceThatExistsOnlyAsRegular) {
    bind();
    select(logFont(-24, 700, true));
    const uint16_t boldItalic = state().createdFont;
    FontCoreTransform t = currentTransform();
    EXPECT_EQ(t.style, 2);
    EXPECT_EQ(t.thickness, 50);
    EXPECT_EQ(t.matrix[0], 24 << 16);
    EXPECT_EQ(t.matrix[1], 0);
    // The slant is the share of the height that goes into x: 24 * 0.33 = 7.92 pixels per em, cut
    // to 519045 in 16.16. The boldness shows in style and thickness instead.
    EXPECT_EQ(t.matrix[2], static_cast<int32_t>(24 * 0.33 * 65536.0));
    EXPECT_EQ(t.matrix[3], -(24 << 16));

    select(logFont(-24));
    const uint16_t regular = state().createdFont;
    EXPECT_NE(regular, boldItalic);
    t = currentTransform();
    EXPECT_EQ(t.style, 0);
    EXPECT_EQ(t.matrix[2], 0);
    // The regular face is reused, a synthesised one never.
    select(logFont(-24));
    EXPECT_EQ(state().createdFont, regular);
    select(logFont(-24, 700, true));
    EXPECT_NE(state().createdFont, boldItalic);
    EXPECT_NE(state().createdFont, regular);

    // A face name no PFR font has changes nothing.
    select(logFont(-30, 400, false, "DejaVu Sans"));
    // The call still answers 0, so only the unchanged size of 24, not 30, shows that the old font
    // stayed selected.
    EXPECT_EQ(state().pixelSize, 24);

    // An escapement of 90 degrees turns the axes.
    LOGFONTA up = logFont(-20);
    // Escapements are in tenths of a degree.
    up.lfEscapement = 900;
    select(up);
    t = currentTransform();
    // The sine and cosine are not exact at 90 degrees, hence the tolerance of one 16.16 unit. The
    // font's x axis now points up the screen and its y axis to the left, so both cross terms are
    // negative.
    EXPECT_LE(std::abs(t.matrix[0]), 1);
    EXPECT_NEAR(t.matrix[1], -(20 << 16), 1);
    EXPECT_NEAR(t.matrix[2], -(20 << 16), 1);
}

TEST_F(PlayerText, PixelSizeFromNegativeAndPositiveHeights) {
    // A second resource whose face has an internal leading.
    FontPlayerRemoveFontResource(inst_, resources_.back());
    resources_.pop_back();
    addResource(fixturePfr(face_, 384));
    select(logFont(-12));
    EXPECT_EQ(state().pixelSize, 12);
    select(logFont(12));
    // Of a cell of 2384 units the leading takes 384, which leaves 12 * 2000 / 2384 = 10 pixels for
    // the em.
    EXPECT_EQ(state().pixelSize, 12 * (2384 - 384) / 2384);
    // A width asks for the horizontal size against the average width.
    LOGFONTA wide = logFont(-20);
    // The average width of 1038 units is 21784 / 2048 = 10 pixels at size 20. Asking for twice
    // that, 20, doubles the horizontal scale to 40 and leaves the vertical one at 20.
    wide.lfWidth = -2 * ((1024 + 20 * 1038) / 2048);
    ASSERT_EQ(FontPlayerSelectFont(inst_, &wide), 0u);
    EXPECT_EQ(wide.lfWidth, 2 * ((1024 + 20 * 1038) / 2048));
    EXPECT_EQ(currentTransform().matrix[0], 40 << 16);
    EXPECT_EQ(currentTransform().matrix[3], -(20 << 16));
}

TEST_F(PlayerText, WidthsAreRoundedAndTheExtentIsTheirSum) {
    PlayerFontInfo before{};
    ASSERT_EQ(FontPlayerGetTextMetrics(inst_, &before), 0u);
    // Before a font is selected the call succeeds and reports zeros.
    EXPECT_EQ(before.ascent, 0);
    EXPECT_EQ(before.height, 0);
    select(logFont(-24));
    // Both ends of the range count: 126 - 32 + 1 = 95 widths.
    int32_t widths[95];
    ASSERT_EQ(FontPlayerGetCharWidths(inst_, 32, 126, widths), 0u);
    for (uint32_t c = 32; c <= 126; ++c) {
        int32_t advance = 0;
        ASSERT_TRUE(face_.load(c, &advance));
        // The expected value is the unrounded advance from the original face, so a correctly
        // rounded width is at most half a pixel away; the small extra absorbs floating-point error
        // at exact halves.
        EXPECT_NEAR(widths[c - 32], advance * 24.0 / face_.unitsPerEm(), 0.5 + 1e-6) << c;
    }
    const std::string text = "Hamburgefonstiv";
    SIZE size{};
    ASSERT_EQ(FontPlayerGetTextExtent(inst_, text.data(), int32_t(text.size()), &size), 0u);
    int32_t sum = 0;
    for (char ch : text) sum += widths[ch - 32];
    // The rounded widths are added up, not the exact advances, so the extent agrees with
    // GetCharWidths glyph by glyph.
    EXPECT_EQ(size.cx, sum);
    EXPECT_EQ(size.cy, (1024 + 2384 * 24) / 2048);
}

TEST_F(PlayerText, StaleInstanceHandlesAnswer1004) {
    HGLOBAL dead = FontPlayerOpen(nullptr);
    FontPlayerClose(dead);
    LOGFONTA lf = logFont(-24);
    SIZE size{};
    PlayerFontInfo info{};
    int32_t widths[1];
    EXPECT_EQ(FontPlayerBindDC(dead, dc_, nullptr), kPlayerBadInstance);
    EXPECT_EQ(FontPlayerSelectFont(dead, &lf), kPlayerBadInstance);
    // This call answers a signed number, with -1 for a bad depth, so the stale handle must give
    // its own code even though 4 is a valid depth.
    EXPECT_EQ(FontPlayerSetBitDepth(dead, 4), int32_t(kPlayerBadInstance));
    EXPECT_EQ(FontPlayerGetTextExtent(dead, "a", 1, &size), kPlayerBadInstance);
    EXPECT_EQ(FontPlayerGetTextMetrics(dead, &info), kPlayerBadInstance);
    EXPECT_EQ(FontPlayerGetCharWidths(dead, 65, 65, widths), kPlayerBadInstance);
    EXPECT_EQ(FontPlayerTextOut(dead, 0, 0, "a", 1), kPlayerBadInstance);
    EXPECT_EQ(FontPlayerExtTextOut(dead, 0, 0, 0, nullptr, "a", 1, nullptr), kPlayerBadInstance);
}

}  // namespace
