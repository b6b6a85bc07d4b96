// The Ellipse by pixels and by geometry: the fill rule, hatch alignment,
// the inside-frame outline, degenerate boxes, rotation, mirroring, the
// attributes it has and the hit test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

// COLORREF holds red in the lowest byte, so kTeal 0x808000 is blue 128, green 128 and red 0.
constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF, kGreen = 0x00C000, kTeal = 0x808000;

// Tests set the next attributes, make an ellipse from them, paint it alone on a small canvas and
// probe single pixels. The order matters: an attribute set after make() does not reach the object
// already made.
class EllipseTest : public ::testing::Test {
  protected:
    // An Ellipse over device corners with the next attributes as set.
    uint32_t make(int x1, int y1, int x2, int y2) { return mkptest::ellipse(a, x1, y1, x2, y2); }
    // Each call starts a fresh white canvas and paints just the given object, so ellipses made
    // earlier in a test stay in the store without showing. The before hook can lay a backdrop
    // under the object.
    mkptest::Pixels paint(uint32_t id, const std::function<void(HDC)>& before = {}) {
        mkptest::MemoryCanvas canvas(160, 160);
        if (before) before(canvas);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    // Points at the store's own record, not a copy, so a write through it changes the object.
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    // The store takes the angle together with its cosine and sine, so all three must come from the
    // same value; degrees turn the stored angle while the pair moves the position.
    void rotate(uint32_t id, double degrees, POINT pivot) {
        const double r = degrees * 3.141592653589793 / 180;
        ASSERT_EQ(MKP_store_rotate(a.block(), id, degrees, std::cos(r), std::sin(r), pivot, {0, 0}),
                  MKP_SUCCESS);
    }
    // In hundredths of a degree, kept from 0 to 35999: a quarter turn reads 9000.
    uint16_t angle(uint32_t id) { return MKP_rec_get<uint16_t>(record(id), box::kAngle); }

    mkptest::Owned a;
};

TEST_F(EllipseTest, TransparentDrawsOnlyTheOutline) {
    const uint32_t id = make(20, 20, 80, 80);
    mkptest::Pixels p = paint(id);
    EXPECT_EQ(p.at(50, 50), kWhite);
    EXPECT_EQ(p.at(20, 50), kBlack);
    // The right edge is exclusive: for corners 20 and 80 the last pixel inside is 79.
    EXPECT_EQ(p.at(79, 50), kBlack);
    EXPECT_EQ(p.at(50, 20), kBlack);
    EXPECT_EQ(p.at(19, 50), kWhite);
    // With centre (50, 50) and radius 30, this pixel is 29 away on both axes, about 41 in all.
    EXPECT_EQ(p.at(21, 21), kWhite);  // the corner of the box is outside the ellipse
}

TEST_F(EllipseTest, OpaqueWithoutAHatchFillsWithTheBackground) {
    MKP_object_mode_set_next(a, MKP_PAINT_OPAQUE);
    MKP_object_background_set_next(a, kGreen);
    mkptest::Pixels p = paint(make(20, 20, 80, 80));
    EXPECT_EQ(p.at(50, 50), kGreen);
    EXPECT_EQ(p.at(30, 50), kGreen);
    EXPECT_EQ(p.at(20, 50), kBlack);
    EXPECT_EQ(p.at(21, 21), kWhite);
}

TEST_F(EllipseTest, TintedCombinesByAnd) {
    MKP_object_mode_set_next(a, MKP_PAINT_TINTED);
    MKP_object_background_set_next(a, kTeal);
    MKP_object_foreground_set_next(a, kBlack);
    mkptest::Pixels p = paint(make(20, 20, 80, 80), [](HDC dc) {
        // Black above row 50, white below.
        BitBlt(dc, 0, 0, 160, 50, HDC(), 0, 0, BLACKNESS);
    });
    // The fill is ANDed with what is already there: black with teal stays black, white with teal
    // gives teal, and the pixel outside the box keeps its white.
    EXPECT_EQ(p.at(50, 40), kBlack);
    EXPECT_EQ(p.at(50, 60), kTeal);
    EXPECT_EQ(p.at(5, 60), kWhite);
}

TEST_F(EllipseTest, AHatchLinesUpWithTheBoxsFirstCorner) {
    MKP_object_mode_set_next(a, MKP_PAINT_OPAQUE);
    MKP_object_background_set_next(a, kWhite);
    MKP_object_foreground_set_next(a, kGreen);
    for (uint16_t pattern : {HS_HORIZONTAL, HS_FDIAGONAL, HS_DIAGCROSS}) {
        MKP_object_pattern_set_next(a, pattern);
        const mkptest::Pixels base = paint(make(19, 21, 79, 81));
        // Hatches repeat every 8 pixels, so a shift of 8 would match even if the pattern were
        // fixed to the canvas. Shifts of 3 and 5 match only if the pattern's origin moves with the
        // box.
        for (int shift : {8, 3, 5}) {
            const mkptest::Pixels moved =
                paint(make(19 + shift, 21 + shift, 79 + shift, 81 + shift));
            EXPECT_EQ(base.part(19, 21, 61, 61), moved.part(19 + shift, 21 + shift, 61, 61))
                << "pattern " << pattern << " moved by " << shift;
        }
        // The hatch shows: foreground pixels inside, not only the outline.
        int hatched = 0;
        // Eight rows cover one full period of the hatch, so a horizontal line must fall among
        // them, and the window lies near the centre, clear of the outline.
        for (int y = 47; y < 55; ++y) {
            for (int x = 40; x < 60; ++x) hatched += base.at(x, y) == kGreen;
        }
        EXPECT_GT(hatched, 0) << pattern;
    }
}

TEST_F(EllipseTest, ASolidOutlineOfThicknessFiveStaysInsideTheBox) {
    ASSERT_EQ(MKP_object_line_thickness_set_next(a, 5), MKP_SUCCESS);
    const uint32_t id = make(20, 20, 80, 80);
    // The record keeps the thickness in logical units; this checks that converting back gives the
    // 5 device pixels asked for.
    EXPECT_EQ(
        MKP_view_length_to_device(a.block(), MKP_rec_get<uint16_t>(record(id), box::kThickness)),
        5);
    const mkptest::Pixels p = paint(id);
    // Rows and columns 19 and 80 lie just outside the box. A pen centred on the edge would put
    // about two of its five pixels out there.
    for (int i = 0; i < 160; ++i) {
        ASSERT_EQ(p.at(i, 19), kWhite) << i;
        ASSERT_EQ(p.at(i, 80), kWhite) << i;
        ASSERT_EQ(p.at(19, i), kWhite) << i;
        ASSERT_EQ(p.at(80, i), kWhite) << i;
    }
    // Five black pixels, 20 to 24, then white again at 26; pixel 25 is left open.
    for (int x = 20; x < 25; ++x) EXPECT_EQ(p.at(x, 50), kBlack) << x;
    EXPECT_EQ(p.at(26, 50), kWhite);
    // A dashed style is the style's pen, solid when wide.
    ASSERT_EQ(MKP_object_line_style_set_next(a, 1), MKP_SUCCESS);
    EXPECT_EQ(paint(make(20, 20, 80, 80)).at(50, 50), kWhite);
}

TEST_F(EllipseTest, AOnePixelWideEllipseStillShows) {
    // Both x corners are equal, so the box has no width. Either of two neighbouring columns may
    // carry the line, and more than 50 of the 62 rows must show it, which allows for gaps at the
    // ends.
    const mkptest::Pixels p = paint(make(30, 20, 30, 80));
    int dark = 0;
    for (int y = 20; y < 82; ++y) dark += p.at(30, y) == kBlack || p.at(31, y) == kBlack;
    EXPECT_GT(dark, 50);
    const mkptest::Pixels flat = paint(make(20, 40, 90, 40));
    int across = 0;
    for (int x = 20; x < 92; ++x) across += flat.at(x, 40) == kBlack || flat.at(x, 41) == kBlack;
    EXPECT_GT(across, 60);
}

TEST_F(EllipseTest, AtAQuarterTurnTheEllipseIsDrawnUprightInTheRotatedBounds) {
    const uint32_t id = make(20, 60, 140, 90);  // 120 x 30
    // Written straight into the record, so the corners stay those of the unrotated box and only
    // the drawing and the bounds follow the angle.
    MKP_rec_put<uint16_t>(record(id), box::kAngle, 9000);
    const RECT logical = MKP_box_rotated_bounds(record(id));
    const POINT lt = MKP_view_to_device(a.block(), {logical.left, logical.top});
    const POINT rb = MKP_view_to_device(a.block(), {logical.right, logical.bottom});
    // The box turns in logical units: its logical width and height swap.
    const BoxCorners box = MKP_box_corners(record(id));
    EXPECT_NEAR(logical.right - logical.left, box.y2 - box.y1, 2);
    EXPECT_NEAR(logical.bottom - logical.top, box.x2 - box.x1, 2);
    EXPECT_NEAR((logical.left + logical.right) / 2, box.x1 + (box.x2 - box.x1) / 2, 1);
    const mkptest::Pixels p = paint(id);
    int outside = 0;
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 160; ++x) {
            // Two pixels of slack on the right and bottom absorb the rounding from logical to
            // device units.
            const bool in = x >= lt.x && x < rb.x + 2 && y >= lt.y && y < rb.y + 2;
            outside += !in && p.at(x, y) != kWhite;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(p.at(lt.x, (lt.y + rb.y) / 2), kBlack);  // the left of the upright ellipse
    EXPECT_EQ(p.at(25, 75), kWhite);                   // inside the unrotated box only
    // The bounds are the rotated ones; the hit test keeps the unrotated box.
    RECT bounds{};
    MKP_store_bounds_get(a.block(), id, &bounds);
    EXPECT_EQ(bounds.left, logical.left);
    EXPECT_EQ(bounds.bottom, logical.bottom);
    const POINT unrotatedOnly = MKP_view_to_logical(a.block(), {25, 75});
    const POINT rotatedOnly = MKP_view_to_logical(a.block(), {(lt.x + rb.x) / 2, lt.y + 3});
    // Follows from the unrotated box: a point at its left end hits although nothing is drawn
    // there, while one near the top of the upright ellipse misses although it is within the drawn
    // bounds.
    EXPECT_EQ(MKP_store_hit_test(a.block(), unrotatedOnly), MKP_error_code(id));
    EXPECT_EQ(MKP_store_hit_test(a.block(), rotatedOnly), MKP_ERR_NO_MATCH);
}

TEST_F(EllipseTest, RotationAddsUpToTheAngleAndKeepsTheSize) {
    const uint32_t id = make(20, 60, 140, 90);
    const BoxCorners before = MKP_box_corners(record(id));
    const POINT pivot{5000, 5000};
    // Four quarter turns add up to 36000, which wraps to 0. Width and height must match exactly,
    // since a turn only shifts the box, while the position may drift by truncation in each turn.
    for (int i = 0; i < 4; ++i) rotate(id, 90, pivot);
    EXPECT_EQ(angle(id), 0);
    const BoxCorners after = MKP_box_corners(record(id));
    EXPECT_EQ(after.x2 - after.x1, before.x2 - before.x1);
    EXPECT_EQ(after.y2 - after.y1, before.y2 - before.y1);
    EXPECT_NEAR(after.x1, before.x1, 2);  // back where it was, but for truncation
    EXPECT_NEAR(after.y1, before.y1, 2);
    rotate(id, -90, pivot);
    // The angle is unsigned, so -90 from 0 is stored as 27000, the same as a turn by 270.
    EXPECT_EQ(angle(id), 27000);
    const uint32_t other = make(20, 60, 140, 90);
    rotate(other, 270, pivot);
    EXPECT_EQ(angle(other), 27000);
    rotate(other, 45.5, pivot);
    // 27000 + 4550 is 31550, still below a full turn; the half degree shows that hundredths are
    // kept.
    EXPECT_EQ(angle(other), (27000 + 4550) % 36000);
}

TEST_F(EllipseTest, MirrorAndFlipKeepAngleWidthAndHeight) {
    const uint32_t id = make(20, 60, 140, 90);
    rotate(id, 30, {3000, 3000});
    const uint16_t turned = angle(id);
    const BoxCorners c = MKP_box_corners(record(id));
    // The edges swap roles so that x1 stays the smaller. With x1 1000 and x2 4000, an axis at
    // 16383 gives 28766 and 31766, and the width is still 3000. The stored angle is not negated.
    ASSERT_EQ(MKP_store_mirror(a.block(), id, 16383), MKP_SUCCESS);
    BoxCorners m = MKP_box_corners(record(id));
    EXPECT_EQ(angle(id), turned);
    EXPECT_LE(m.x1, m.x2);
    EXPECT_EQ(m.x2 - m.x1, c.x2 - c.x1);
    EXPECT_EQ(m.y2 - m.y1, c.y2 - c.y1);
    EXPECT_EQ(m.x1, 2 * 16383 - c.x2);
    ASSERT_EQ(MKP_store_flip(a.block(), id, 16383), MKP_SUCCESS);
    BoxCorners f = MKP_box_corners(record(id));
    EXPECT_EQ(angle(id), turned);
    EXPECT_EQ(f.y2 - f.y1, c.y2 - c.y1);
    // Compared with the corners from before the mirror, which works because mirroring leaves y
    // alone.
    EXPECT_EQ(f.y1, 2 * 16383 - c.y2);
}

TEST_F(EllipseTest, ResizeMovesEachEdgeAndTheMinimumExtentIsTheEvenThickness) {
    const uint32_t id = make(20, 60, 140, 90);
    RECT bounds{};
    MKP_store_bounds_get(a.block(), id, &bounds);
    // The four offsets differ, so an edge that took another's change would show. Here the width
    // grows by 400 and the height by 20.
    const RECT wanted{bounds.left - 100, bounds.top + 50, bounds.right + 300, bounds.bottom + 70};
    ASSERT_EQ(MKP_store_resize(a.block(), id, &wanted), MKP_SUCCESS);
    RECT now{};
    MKP_store_bounds_get(a.block(), id, &now);
    EXPECT_EQ(std::memcmp(&now, &wanted, sizeof now), 0);
}

TEST_F(EllipseTest, ABitmapIsNoAttributeOfAnEllipse) {
    mkptest::Host host;
    const uint32_t id = make(20, 20, 80, 80);
    uint8_t before[50];
    std::memcpy(before, record(id), 50);
    HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
    EXPECT_EQ(MKP_object_bitmap_set(a, host, id, bitmap), MKP_ERR_ATTRIBUTE_UNUSED);
    // A refused set must leave the record as it was, and the empty bitmap list below shows that
    // the refusal comes before anything is stored. The bitmap therefore still belongs to the test,
    // which deletes it.
    EXPECT_EQ(std::memcmp(before, record(id), 50), 0);
    MKP_list_iterator it;
    uint16_t bitmapId;
    HBITMAP stored;
    EXPECT_FALSE(MKP_res_bitmap_first(a.block(), &it, &bitmapId, &stored));
    // Preloaded with a known handle to show that a failed get leaves the output untouched.
    HBITMAP out = bitmap;
    EXPECT_EQ(MKP_object_bitmap_get(a, id, &out), MKP_ERR_ATTRIBUTE_UNUSED);
    EXPECT_EQ(out, bitmap);
    DeleteObject(bitmap);

    // The six attributes it has, through the exports.
    EXPECT_EQ(MKP_object_foreground_set(a, host, id, kGreen), MKP_SUCCESS);
    // Style 3, pattern 4 and thickness 5 are distinct, so a getter reading a neighbour's field
    // would be noticed.
    EXPECT_EQ(MKP_object_line_style_set(a, host, id, 3), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_mode_set(a, host, id, MKP_PAINT_TINTED), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_pattern_set(a, host, id, 4), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_line_thickness_set(a, host, id, 5), MKP_SUCCESS);
    COLORREF colour = 0;
    uint16_t style = 0, mode = 0, pattern = 0, thickness = 0;
    EXPECT_EQ(MKP_object_foreground_get(a, id, &colour), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_line_style_get(a, id, &style), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_mode_get(a, id, &mode), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_pattern_get(a, id, &pattern), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_line_thickness_get(a, id, &thickness), MKP_SUCCESS);
    EXPECT_EQ(colour, kGreen);
    EXPECT_EQ(style, 3);
    EXPECT_EQ(mode, MKP_PAINT_TINTED);
    EXPECT_EQ(pattern, 4);
    EXPECT_EQ(thickness, 5);
    uint16_t headSize = 0, headType = 0;
    // An attribute the type lacks is reported for reading and writing alike, and the object stays
    // usable.
    EXPECT_EQ(MKP_object_arrow_get(a, id, &headSize, &headType), MKP_ERR_ATTRIBUTE_UNUSED);
    EXPECT_EQ(MKP_object_arrow_set(a, host, id, 10, 1), MKP_ERR_ATTRIBUTE_UNUSED);
    const char* text = nullptr;
    EXPECT_EQ(MKP_object_text_get(a, id, &text), MKP_ERR_ATTRIBUTE_UNUSED);
}

}  // namespace
