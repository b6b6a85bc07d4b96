// Creating an Ellipse by dragging, with real mouse events reaching the
// offscreen host while the creation's loop runs: corners in x order, one
// paint, cancelling by a release at the press point or a right press, the
// surface left as it was, the pointer held to the client area, cursor 101,
// a second start while one runs.
#include <gtest/gtest.h>
#include <win/module.h>
#include <win/user_qt.h>

#include <QCursor>
#include <QWidget>
#include <functional>
#include <vector>

#include "engine/memory.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_test.h"
#include "objects/types.h"
#include "qt_input.h"

using namespace mkp;
using namespace win;

namespace {

constexpr UINT kLook = WM_USER + 7;

class Drag : public ::testing::Test {
  protected:
    // Presses at `press` (the host takes the press first, as a host that
    // then starts the creation), runs the creation while the steps deliver
    // their input one at a time, and answers its result.
    MKP_error_code drag(QPoint press, std::vector<std::function<void()>> steps) {
        usertest::mousePress(host, press);
        mkptest::Host::pump();
        before = mkptest::windowPixels(host);
        paintsBefore = host.paints();
        usertest::Script script(std::move(steps));
        const POINT logical = MKP_view_client_to_logical(a.block(), host, {press.x(), press.y()});
        return MKP_store_create_interactive(a.block(), host, MKP_OBJECT_ELLIPSE, logical, &record);
    }
    void TearDown() override {
        MKP_mem_free(record);
        usertest::mouseRelease(host, QPoint(1, 1), Qt::RightButton);
        usertest::mouseRelease(host, QPoint(1, 1));
        mkptest::Host::pump();
    }
    BoxCorners corners() const { return MKP_box_corners(record); }
    POINT logical(int x, int y) { return MKP_view_to_logical(a.block(), {x, y}); }

    mkptest::Owned a;
    mkptest::Host host{300, 200};
    mkptest::Pixels before;
    int paintsBefore = 0;
    uint8_t* record = nullptr;
};

TEST_F(Drag, RightToLeftStoresTheSmallerXFirstAndPaintsOnce) {
    const MKP_error_code r =
        drag(QPoint(200, 100), {
                                   [&] { usertest::mouseMove(host, QPoint(150, 120)); },
                                   [&] { usertest::mouseMove(host, QPoint(60, 150)); },
                                   [&] { usertest::mouseRelease(host, QPoint(60, 150)); },
                               });
    ASSERT_EQ(r, MKP_SUCCESS);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[kOffReady], 1);
    const BoxCorners c = corners();
    const POINT left = logical(60, 150), right = logical(200, 100);
    EXPECT_EQ(c.x1, left.x);
    EXPECT_EQ(c.y1, left.y);  // y keeps its point
    EXPECT_EQ(c.x2, right.x);
    EXPECT_EQ(c.y2, right.y);
    EXPECT_EQ(host.paints(), paintsBefore);  // no WM_PAINT: the object was drawn directly
    const mkptest::Pixels after = mkptest::windowPixels(host);
    EXPECT_EQ(after.at(60, 125), 0x000000u);   // its outline, left end
    EXPECT_EQ(after.at(130, 125), 0xFFFFFFu);  // transparent inside
    EXPECT_EQ(GetCapture(), HWND());
    // The object goes into the store as the creation export puts it there.
    const MKP_error_code id = MKP_store_add(a.block(), record);
    ASSERT_GE(id, 0);
    record = nullptr;
    EXPECT_EQ(MKP_store_hit_test(a.block(), logical(130, 125)), id);
}

TEST_F(Drag, AReleaseAtThePressPointCancelsAndLeavesTheSurface) {
    const MKP_error_code r =
        drag(QPoint(200, 100), {
                                   [&] { usertest::mouseMove(host, QPoint(250, 150)); },
                                   [&] { usertest::mouseMove(host, QPoint(200, 100)); },
                                   [&] { usertest::mouseRelease(host, QPoint(200, 100)); },
                               });
    EXPECT_EQ(r, MKP_ERR_INTERRUPTED);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(mkptest::windowPixels(host), before);
    EXPECT_EQ(host.paints(), paintsBefore);
}

TEST_F(Drag, ARightPressCancelsAndTheBandIsErased) {
    bool bandShown = false;
    const MKP_error_code r =
        drag(QPoint(100, 50), {
                                  [&] { usertest::mouseMove(host, QPoint(220, 160)); },
                                  [&] {
                                      // The band shows while the drag runs.
                                      bandShown = !(mkptest::windowPixels(host) == before);
                                      usertest::mousePress(host, QPoint(220, 160), Qt::RightButton);
                                  },
                              });
    EXPECT_EQ(r, MKP_ERR_INTERRUPTED);
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(bandShown);
    EXPECT_EQ(mkptest::windowPixels(host), before);
    EXPECT_EQ(host.paints(), paintsBefore);
}

TEST_F(Drag, ThePointerIsHeldToTheClientAreaAndCursor101Shows) {
    const HCURSOR creation = LoadCursorA(ThisModule(), MAKEINTRESOURCEA(101));
    ASSERT_TRUE(creation);
    HCURSOR during{};
    QPoint hotSpot;
    HWND captured{};
    RECT clip{};
    // A message of the host's own passes through the loop to the host.
    bool looked = false;
    host.react([&](UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m != kLook) return false;
        looked = true;
        during = GetCursor();
        hotSpot = WindowWidget(host)->cursor().hotSpot();
        captured = GetCapture();
        GetClipCursor(&clip);
        return true;
    });
    const MKP_error_code r =
        drag(QPoint(50, 40), {
                                 [&] { usertest::mouseMove(host, QPoint(500, 400)); },
                                 [&] { PostMessageA(host, kLook, 0, 0); },
                                 [&] { usertest::mouseRelease(host, QPoint(-50, 600)); },
                             });
    ASSERT_EQ(r, MKP_SUCCESS);
    EXPECT_TRUE(looked);
    EXPECT_EQ(during, creation);
    EXPECT_EQ(hotSpot, QPoint(15, 15));
    EXPECT_EQ(captured, HWND(host));
    POINT topLeft{0, 0};
    ClientToScreen(host, &topLeft);
    EXPECT_EQ(clip.left, topLeft.x);
    EXPECT_EQ(clip.right, topLeft.x + 301);
    EXPECT_EQ(clip.bottom, topLeft.y + 201);
    // Released below and left of the client area: held at its left and bottom edges.
    const BoxCorners c = corners();
    const POINT held = logical(0, 200), press = logical(50, 40);
    EXPECT_EQ(c.x1, held.x);
    EXPECT_EQ(c.y1, held.y);
    EXPECT_EQ(c.x2, press.x);
    EXPECT_EQ(c.y2, press.y);
    // Everything is given back.
    RECT free{};
    GetClipCursor(&free);
    EXPECT_GT(free.right - free.left, 301);
    EXPECT_NE(GetCursor(), creation);
    looked = false;
    SendMessageA(host, kLook, 0, 0);
    EXPECT_TRUE(looked);
}

TEST_F(Drag, ASecondStartWhileOneRunsReturnsAtOnceWithTheRecordUnfinished) {
    MKP_error_code nested = -100;
    uint8_t* nestedRecord = nullptr;
    const MKP_error_code r =
        drag(QPoint(40, 40), {
                                 [&] { usertest::mouseMove(host, QPoint(120, 90)); },
                                 [&] {
                                     nested = MKP_store_create_interactive(
                                         a.block(), host, MKP_OBJECT_ELLIPSE, logical(10, 10),
                                         &nestedRecord);
                                     usertest::mouseRelease(host, QPoint(120, 90));
                                 },
                             });
    EXPECT_EQ(r, MKP_SUCCESS);
    EXPECT_EQ(nested, MKP_SUCCESS);
    ASSERT_NE(nestedRecord, nullptr);
    EXPECT_EQ(nestedRecord[kOffReady], 0);
    // Unfinished objects are not painted.
    const MKP_error_code id = MKP_store_add(a.block(), nestedRecord);
    ASSERT_GE(id, 0);
    mkptest::MemoryCanvas canvas(200, 200);
    MKP_store_paint_all(a.block(), canvas);
    const mkptest::Pixels p = mkptest::snapshot(canvas);
    int dark = 0;
    for (COLORREF c : p.colours) dark += c != 0xFFFFFF;
    EXPECT_EQ(dark, 0);
}

}  // namespace
