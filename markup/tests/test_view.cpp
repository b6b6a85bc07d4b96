// The view mapping: conversions by table, refused sizes, and the scroll
// origin in the host's origin child (resync, scrolling, the exports).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/view.h"
#include "mkp_test.h"

using namespace mkp;
using namespace win;

namespace {

// Checks how the engine maps between logical, physical and device coordinates, and how it keeps
// the scroll origin. The mapping tests give a fresh annotation its sizes through apply and compare
// conversions with tables; the logical axis ends at 32767, whatever the page size. A virtual size
// of -1 means not set, and the physical size is then used instead. The Origin tests work on a
// hidden child window of the host, whose position, with its sign turned round, is the scroll
// origin.
struct Sizes {
    int32_t pw = 1700, ph = 2200, vw = -1, vh = -1;
};

// A failed ASSERT leaves only this helper, not the calling test, which then goes on with the sizes
// it has.
void apply(Annotation* a, const Sizes& s) {
    ASSERT_EQ(MKP_view_physical_size_set(a, s.pw, s.ph), MKP_SUCCESS);
    ASSERT_EQ(MKP_view_virtual_size_set(a, s.vw, s.vh), MKP_SUCCESS);
}

struct PointCase {
    const char* what;
    Sizes sizes;
    // Selects the conversion, and with it the units of in and out.
    enum { ToDevice, ToLogical, ToPhysical } op;
    POINT in, out;
};

// Going from device to logical, one pixel is added first and the fraction dropped: device x 0
// gives 1 * 32767 / 1700 = 19, and x 849 gives 850 * 32767 / 1700 = 16383. Device to physical has
// the same bias, so 849 at width 850 gives 850 * 1700 / 850 = 1700. Logical to device has none,
// and 0 stays 0.
const PointCase kPoints[] = {
    {"far corner, defaults", {}, PointCase::ToDevice, {32767, 32767}, {1700, 2200}},
    {"origin, defaults", {}, PointCase::ToDevice, {0, 0}, {0, 0}},
    {"far corner at half size",
     {1700, 2200, 850, 1100},
     PointCase::ToDevice,
     {32767, 32767},
     {850, 1100}},
    {"device origin, one pixel of bias", {}, PointCase::ToLogical, {0, 0}, {19, 14}},
    {"device origin at half size", {1700, 2200, 850, 1100}, PointCase::ToLogical, {0, 0}, {38, 29}},
    {"a middle point", {}, PointCase::ToLogical, {849, 1099}, {16383, 16383}},
    {"device to physical, defaults", {}, PointCase::ToPhysical, {0, 0}, {1, 1}},
    {"device to physical at half size",
     {1700, 2200, 850, 1100},
     PointCase::ToPhysical,
     {849, 1099},
     {1700, 2200}},
};

TEST(ViewMapping, PointsByTable) {
    for (const PointCase& c : kPoints) {
        // A new annotation for each row, so no size carries over from the row before.
        mkptest::Owned a;
        apply(a.block(), c.sizes);
        POINT got{};
        switch (c.op) {
            case PointCase::ToDevice:
                got = MKP_view_to_device(a.block(), c.in);
                break;
            case PointCase::ToLogical:
                got = MKP_view_to_logical(a.block(), c.in);
                break;
            case PointCase::ToPhysical:
                got = MKP_view_device_to_physical(a.block(), c.in);
                break;
        }
        EXPECT_EQ(got.x, c.out.x) << c.what;
        EXPECT_EQ(got.y, c.out.y) << c.what;
    }
}

TEST(ViewMapping, LengthsByTable) {
    struct Case {
        Sizes sizes;
        uint16_t logical, device;  // to device: logical -> device
        uint16_t deviceIn, logicalOut;
        double size, sizeOut;
    };
    // Whole lengths scale by the width: 100 * 1700 / 32767 is 5, and back, with one added, 6 *
    // 32767 / 1700 is 115. The fractional size scales by the shorter physical side, as the last
    // row shows: there the lengths use 3400 but the size uses 1000. A virtual size of half the
    // page halves the result.
    const Case cases[] = {
        {{}, 100, 5, 5, 115, 100.0, 1700.0 * 100 / 32767},
        {{}, 10, 0, 0, 19, 0.0, 0.0},
        {{1700, 2200, 850, 1100}, 100, 2, 5, 231, 100.0, 1700.0 * 100 / 32767 * 0.5},
        {{3400, 1000}, 100, 10, 9, 96, 10.0, 1000.0 * 10 / 32767},
    };
    for (const Case& c : cases) {
        mkptest::Owned a;
        apply(a.block(), c.sizes);
        EXPECT_EQ(MKP_view_length_to_device(a.block(), c.logical), c.device) << c.logical;
        EXPECT_EQ(MKP_view_length_to_logical(a.block(), c.deviceIn), c.logicalOut) << c.deviceIn;
        // Compared as a floating-point value, because this conversion keeps the fraction that the
        // whole lengths drop.
        EXPECT_DOUBLE_EQ(MKP_view_size_to_device(a.block(), c.size), c.sizeOut);
    }
}

TEST(ViewMapping, SizesThatWouldDivideByZeroAreRefused) {
    mkptest::Owned a;
    Annotation* b = a.block();
    int32_t w, h;
    MKP_view_virtual_size_get(b, &w, &h);
    EXPECT_EQ(w, 1700);  // not set: the physical size
    EXPECT_EQ(h, 2200);
    EXPECT_EQ(MKP_view_physical_size_set(b, 0, 10), MKP_ERR_INVALID_VALUE);
    EXPECT_EQ(MKP_view_physical_size_set(b, 10, -3), MKP_ERR_INVALID_VALUE);
    EXPECT_EQ(MKP_view_virtual_size_set(b, 0, 10), MKP_ERR_INVALID_VALUE);
    EXPECT_EQ(MKP_view_virtual_size_set(b, 10, 0), MKP_ERR_INVALID_VALUE);
    // The four refused calls must have left the earlier size in place.
    MKP_view_physical_size_get(b, &w, &h);
    EXPECT_EQ(w, 1700);
    EXPECT_EQ(h, 2200);
    EXPECT_EQ(MKP_view_virtual_size_set(b, 850, 1100), MKP_SUCCESS);
    // A positive width does not excuse a negative height. The 850 by 1100 set just before must
    // survive the refusal.
    EXPECT_EQ(MKP_view_virtual_size_set(b, 5, -1), MKP_ERR_INVALID_VALUE);
    MKP_view_virtual_size_get(b, &w, &h);
    EXPECT_EQ(w, 850);
    EXPECT_EQ(h, 1100);
    // A negative width clears the virtual size again.
    EXPECT_EQ(MKP_view_virtual_size_set(b, -1, -1), MKP_SUCCESS);
    EXPECT_EQ(MKP_view_to_device(b, {32767, 32767}).x, 1700);

    // Through the exports: checks first, then the same refusals.
    SIZE size{0, 10};
    EXPECT_EQ(MKP_annotation_physical_size(a, &size), MKP_ERR_INVALID_VALUE);
    EXPECT_EQ(MKP_annotation_physical_size(a, nullptr), MKP_ERR_POINTER_INVALID);
    size = {850, 1100};
    EXPECT_EQ(MKP_annotation_virtual_size(a, &size), MKP_SUCCESS);
    // The far corner now lands on 1100, which shows that the size given through the export reached
    // the mapping.
    EXPECT_EQ(MKP_view_to_device(b, {32767, 32767}).y, 1100);
}

class Origin : public ::testing::Test {
  protected:
    // Reading the origin also creates the child window if the host has none yet, so even a plain
    // read changes the host.
    POINT origin(HWND host) { return MKP_view_origin_get(annotation.block(), host); }
    mkptest::Owned annotation;
};

TEST_F(Origin, TheOriginChildIsMadeOnFirstUse) {
    mkptest::Host host;
    EXPECT_FALSE(GetDlgItem(host, kOriginChildId));
    POINT o = origin(host);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 0);
    HWND child = GetDlgItem(host, kOriginChildId);
    ASSERT_TRUE(child);
    char text[64] = {};
    GetWindowTextA(child, text, sizeof text);
    EXPECT_STREQ(text, "Calvisto Markpen Toolkit");
    // Masking with both bits and expecting only WS_CHILD checks two things at once: the window is
    // a child, and it is not visible.
    EXPECT_EQ(DWORD(GetWindowLongA(child, GWL_STYLE)) & (WS_CHILD | WS_VISIBLE), WS_CHILD);
    RECT r{};
    GetWindowRect(child, &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    // This call must find the existing child by its id instead of making another.
    origin(host);
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), HWND());  // no second child
}

TEST_F(Origin, AHostWithoutScrollBarsResyncsToZero) {
    mkptest::Host host;
    // Sets the page corner's position in the window. The origin read back is its negative, so -30
    // becomes 30.
    MKP_view_origin_set(annotation.block(), host, {-30, -40});
    POINT o = origin(host);
    EXPECT_EQ(o.x, 30);
    EXPECT_EQ(o.y, 40);
    MKP_view_scroll_resync(annotation.block(), host);
    o = origin(host);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 0);
}

TEST_F(Origin, ScrollBarsWhoseMaximumIsThePageLessTheClientGiveTheirPosition) {
    mkptest::Host host(400, 300, WS_HSCROLL | WS_VSCROLL);
    // The bars take room from the client area: set the ranges by its size
    // once they show.
    SetScrollRange(host, SB_HORZ, 0, 1000, TRUE);
    SetScrollRange(host, SB_VERT, 0, 1000, TRUE);
    RECT client{};
    GetClientRect(host, &client);
    // Proves that the bars are showing and have taken their room; otherwise the ranges below would
    // be worked out from the wrong client size.
    ASSERT_LT(client.right, 400);
    // For a client area 380 wide, the maximum would be 1700 - 380 = 1320. With such a range, a bar
    // position of 120 is an origin of 120 pixels.
    SetScrollRange(host, SB_HORZ, 0, 1700 - client.right, TRUE);
    SetScrollRange(host, SB_VERT, 0, 2200 - client.bottom, TRUE);
    SetScrollPos(host, SB_HORZ, 120, TRUE);
    SetScrollPos(host, SB_VERT, 345, TRUE);
    ASSERT_EQ(MKP_annotation_scroll_resync(annotation, host), MKP_SUCCESS);
    POINT o = origin(host);
    EXPECT_EQ(o.x, 120);
    EXPECT_EQ(o.y, 345);

    // A maximum equal to the page size would divide by zero: that axis is 0.
    SetScrollRange(host, SB_HORZ, 0, 1700, TRUE);
    MKP_view_scroll_resync(annotation.block(), host);
    o = origin(host);
    // The bar may still stand at 120, so the 0 comes from the rule for this range. The vertical
    // axis is worked out on its own and keeps 345.
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, 345);
}

TEST_F(Origin, ScrollingTheHostsChildrenMovesTheOrigin) {
    mkptest::Host host;
    // This first read also makes the child, so the scrolling below has a window to move.
    ASSERT_EQ(origin(host).x, 0);
    // Without a rectangle, ScrollWindow moves the child windows along with the contents. The child
    // goes to -25, -35, which reads as an origin of 25, 35.
    ScrollWindow(host, -25, -35, nullptr, nullptr);
    POINT o = origin(host);
    EXPECT_EQ(o.x, 25);
    EXPECT_EQ(o.y, 35);
    // Scrolling a part of the client area leaves the children.
    RECT part{0, 0, 100, 100};
    ScrollWindow(host, -10, 0, &part, nullptr);
    EXPECT_EQ(origin(host).x, 25);
}

TEST_F(Origin, ExportsTakeWindowPointsWithTheScrollOrigin) {
    mkptest::Host host;
    uint32_t id = mkptest::ellipse(annotation, 300, 300, 400, 400);
    POINT p{60, 60};
    EXPECT_EQ(MKP_object_get(annotation, host, &p), MKP_ERR_NO_MATCH);
    POINT client{-250, -250};  // the page's corner left of and above the client area
    ASSERT_EQ(MKP_annotation_origin_set(annotation, host, &client), MKP_SUCCESS);
    // The same window point now means 60 + 250 = 310 on the page, within the ellipse's bounds of
    // 300 to 400. Before the origin was set, 60 lay outside them.
    EXPECT_EQ(MKP_object_get(annotation, host, &p), MKP_error_code(id));
    EXPECT_EQ(MKP_annotation_origin_set(annotation, host, nullptr), MKP_ERR_POINTER_INVALID);
    EXPECT_EQ(MKP_annotation_origin_set(annotation, HWND(12345u), &client), MKP_ERR_INVALID_WINDOW);
}

}  // namespace
