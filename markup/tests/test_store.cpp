// The object store end to end through the exports, painted into a
// 1700 x 2200 memory DC: drawing order, hit order, locks and hidden locks,
// enumeration, replacement by id, descriptions, user-defined types, and the
// record lengths the store admits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/memory.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_test.h"

using namespace mkp;
using namespace win;

namespace {

// A COLORREF keeps red in its low byte and blue in its high one, 0x00BBGGRR, so 0x0000FF is red
// and 0xFF0000 is blue.
constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// Each test starts with a red and a blue ellipse whose 300 x 300 boxes share the square from (300,
// 300) to (400, 400). The ids kept in first and second are what hit tests and enumeration are
// compared with.
class Store : public ::testing::Test {
  protected:
    // The "next" settings go into objects created afterwards, so each colour has to be set before
    // its own ellipse; the opaque mode is set once and serves both. A failed ASSERT here keeps the
    // test body from running on a half-made fixture.
    void SetUp() override {
        ASSERT_GT(int32_t(a.handle), 0);
        ASSERT_EQ(MKP_object_mode_set_next(a, MKP_PAINT_OPAQUE), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_background_set_next(a, kRed), MKP_SUCCESS);
        first = mkptest::ellipse(a, 100, 100, 400, 400);
        ASSERT_EQ(MKP_object_background_set_next(a, kBlue), MKP_SUCCESS);
        second = mkptest::ellipse(a, 300, 300, 600, 600);
    }
    // A new canvas for each call, so that a pixel left from an earlier paint cannot hide an object
    // that is no longer drawn.
    mkptest::Pixels paint() {
        mkptest::MemoryCanvas canvas(1700, 2200);
        MKP_store_paint_all(a.block(), canvas);
        return mkptest::snapshot(canvas);
    }
    // One return value carries both outcomes: the id of the object hit, or an error code such as
    // MKP_ERR_NO_MATCH. That is why the tests cast ids to MKP_error_code before comparing.
    MKP_error_code at(int x, int y) {
        POINT p{x, y};
        return MKP_object_get(a, host, &p);
    }

    mkptest::Owned a;
    mkptest::Host host;
    uint32_t first = 0, second = 0;
};

// Both circles have a radius of 150, about (250, 250) and (450, 450). The point (350, 350) is 141
// away from either centre, so it lies inside both; (500, 500) is 71 from the second centre and far
// outside the first.
TEST_F(Store, TheSecondOfTwoOverlappingEllipsesIsPaintedLastAndHitFirst) {
    EXPECT_NE(first, second);
    mkptest::Pixels p = paint();
    EXPECT_EQ(p.at(350, 350), kBlue);  // in both
    EXPECT_EQ(p.at(250, 250), kRed);   // in the first only
    EXPECT_EQ(p.at(500, 500), kBlue);
    EXPECT_EQ(p.at(50, 50), kWhite);
    EXPECT_EQ(p.at(100, 250), 0x000000u);  // the outline
    EXPECT_EQ(at(350, 350), MKP_error_code(second));
    EXPECT_EQ(at(250, 250), MKP_error_code(first));
    EXPECT_EQ(at(1000, 1000), MKP_ERR_NO_MATCH);
    uint16_t code = 0;
    EXPECT_EQ(MKP_object_type_get(a, second, &code), MKP_SUCCESS);
    EXPECT_EQ(code, MKP_OBJECT_ELLIPSE);
}

// The first ellipse gets lock 5. A current lock of 3 differs from it and the hit misses; with 0
// the same point finds the ellipse again, so 0 sets no limit.
TEST_F(Store, TheCurrentLockLimitsHitsAndAHiddenLockIsNeitherPaintedNorHit) {
    ASSERT_EQ(MKP_object_lock_set(a, first, 5), MKP_SUCCESS);
    uint16_t lock = 0;
    EXPECT_EQ(MKP_object_lock_get(a, first, &lock), MKP_SUCCESS);
    EXPECT_EQ(lock, 5);
    ASSERT_EQ(MKP_annotation_lock_set(a, 3), MKP_SUCCESS);
    EXPECT_EQ(at(250, 250), MKP_ERR_NO_MATCH);
    ASSERT_EQ(MKP_annotation_lock_set(a, 0), MKP_SUCCESS);
    EXPECT_EQ(at(250, 250), MKP_error_code(first));

    ASSERT_EQ(MKP_annotation_lock_hide(a, 5), MKP_SUCCESS);
    EXPECT_EQ(MKP_annotation_lock_hide(a, 5), MKP_SUCCESS);  // again: nothing more
    uint32_t hidden = 0;
    EXPECT_EQ(MKP_annotation_lock_hidden(a, 5, &hidden), MKP_SUCCESS);
    EXPECT_EQ(hidden, 1u);
    mkptest::Pixels p = paint();
    EXPECT_EQ(p.at(250, 250), kWhite);
    // Both ellipses cover this point, but just the first one carries the hidden lock, so the blue
    // one is still drawn.
    EXPECT_EQ(p.at(350, 350), kBlue);
    EXPECT_EQ(at(250, 250), MKP_ERR_NO_MATCH);

    ASSERT_EQ(MKP_annotation_lock_show(a, 5), MKP_SUCCESS);
    // The variable still holds 1 from the query above, so reading 0 shows that the call wrote it.
    EXPECT_EQ(MKP_annotation_lock_hidden(a, 5, &hidden), MKP_SUCCESS);
    EXPECT_EQ(hidden, 0u);
    EXPECT_EQ(paint().at(250, 250), kRed);
    EXPECT_EQ(at(250, 250), MKP_error_code(first));
}

// The user value carries the address of an int, which counts the calls. Returning 0 ends the walk,
// so a count above 1 would mean that the result was ignored.
int32_t stopAtOnce(MKP_annotation_handle, uint32_t, uint16_t, uintptr_t user) {
    ++*reinterpret_cast<int*>(user);
    return 0;
}

// Each object adds two entries, its id and then its type code, so two ellipses give a vector of
// four. Returning 1 asks for the next object.
int32_t collect(MKP_annotation_handle, uint32_t id, uint16_t code, uintptr_t user) {
    auto* seen = reinterpret_cast<std::vector<uint32_t>*>(user);
    seen->push_back(id);
    seen->push_back(code);
    return 1;
}

// A walk that the callback stops still counts as a success. An annotation without objects is
// reported as MKP_ERR_NO_MATCH instead, and a null callback is refused with an error of its own.
TEST_F(Store, EnumerationRunsTopmostFirstAndStopsAtAZero) {
    int calls = 0;
    EXPECT_EQ(MKP_annotation_enumerate(a, stopAtOnce, reinterpret_cast<uintptr_t>(&calls)),
              MKP_SUCCESS);
    EXPECT_EQ(calls, 1);
    std::vector<uint32_t> seen;
    EXPECT_EQ(MKP_annotation_enumerate(a, collect, reinterpret_cast<uintptr_t>(&seen)),
              MKP_SUCCESS);
    EXPECT_EQ(seen, (std::vector<uint32_t>{second, 5, first, 5}));
    EXPECT_EQ(MKP_annotation_enumerate(a, nullptr, 0), MKP_ERR_FUNCTION_INVALID);
    mkptest::Owned empty;
    EXPECT_EQ(MKP_annotation_enumerate(empty, collect, reinterpret_cast<uintptr_t>(&seen)),
              MKP_ERR_NO_MATCH);
}

int32_t deleteAll(MKP_annotation_handle annotation, uint32_t id, uint16_t, uintptr_t) {
    // Takes out the object after this one too: the walk must not visit it.
    Annotation* ann = MKP_annotation_block(annotation);
    MKP_list_iterator it;
    uint32_t other;
    // This walk has its own iterator, apart from the one of the enumeration that called. With two
    // objects the first call gets the topmost id; the loop passes over that one and breaks with
    // the lower one in other, so both are deleted in a single call.
    for (int more = MKP_store_first(ann, &it, &other); more;
         more = MKP_store_next(ann, &it, &other)) {
        if (other != id) break;
    }
    MKP_store_delete(ann, other);
    MKP_store_delete(ann, id);
    return 1;
}

TEST_F(Store, AnEnumerationCallbackMayDeleteObjects) {
    EXPECT_EQ(MKP_annotation_enumerate(a, deleteAll, 0), MKP_SUCCESS);
    EXPECT_FALSE(MKP_store_exists(a.block(), first));
    EXPECT_FALSE(MKP_store_exists(a.block(), second));
}

// The object keeps its id but loses its place in the drawing order: the enumeration was second,
// first and becomes first, second. It still gives four entries, so the old object was not left
// beside the new one.
TEST_F(Store, CreatingUnderAnExistingIdReplacesTheObject) {
    MKP_indirect_block b = mkptest::corners(MKP_OBJECT_ELLIPSE, 700, 700, 800, 800);
    EXPECT_EQ(MKP_object_create_indirect_id(a, first, &b), MKP_error_code(first));
    std::vector<uint32_t> seen;
    MKP_annotation_enumerate(a, collect, reinterpret_cast<uintptr_t>(&seen));
    EXPECT_EQ(seen, (std::vector<uint32_t>{first, 5, second, 5}));  // topmost now
    MKP_indirect_block d{};
    // The block states its own length, which the call checks before it writes, so the size has to
    // be filled in first.
    d.size = sizeof d;
    ASSERT_EQ(MKP_object_desc_get(a, first, &d), MKP_SUCCESS);
    // The unary plus makes a plain value of the field, so the macro binds no reference to the
    // field inside the block.
    EXPECT_EQ(+d.code, MKP_OBJECT_ELLIPSE);
    EXPECT_EQ(+d.x1, 700);
    EXPECT_EQ(+d.y1, 700);
    EXPECT_EQ(+d.x2, 800);
    EXPECT_EQ(+d.y2, 800);
    EXPECT_EQ(at(250, 250), MKP_ERR_NO_MATCH);  // the old geometry is gone
    // An id no object has yet is taken as it is.
    EXPECT_EQ(MKP_object_create_indirect_id(a, 777777, &b), 777777);
}

// The 22 bytes are a length of 4, a code of 2 and four coordinates of 4 each. One byte less has to
// be refused as a whole, not filled in part.
TEST_F(Store, AnEllipsesDescriptionNeeds22Bytes) {
    uint32_t size = 0;
    EXPECT_EQ(MKP_object_desc_size(a, first, &size), MKP_SUCCESS);
    EXPECT_EQ(size, 22u);
    unsigned char block[22] = {};
    const uint32_t tooSmall = 21;
    std::memcpy(block, &tooSmall, 4);
    EXPECT_EQ(MKP_object_desc_get(a, first, block), MKP_ERR_BLOCK_TOO_SMALL);
    // Byte 4 is the first one after the length, the low byte of the type code. It would be 5 for
    // an Ellipse if the refused call had written its fields.
    EXPECT_EQ(block[4], 0);  // nothing written
    EXPECT_EQ(MKP_object_desc_size(a, 123456, &size), MKP_ERR_OBJECT_ID_INVALID);
}

// The length in the header has to fit the type exactly: 50 is taken for an Ellipse, while 48 and
// 60 are not. The unknown code has a result of its own, -3, although its length is 50 as well.
TEST_F(Store, RecordsOfTheWrongLengthAreRefused) {
    Annotation* ann = a.block();
    struct Case {
        uint32_t length;
        uint16_t code;
        MKP_error_code result;
    };
    const Case cases[] = {
        {50, MKP_OBJECT_ELLIPSE, 0},    // taken
        {48, MKP_OBJECT_ELLIPSE, -45},  // short of the type's fields
        {60, MKP_OBJECT_ELLIPSE, -45},  // longer than its type
        {10, MKP_OBJECT_ELLIPSE, -45},  // shorter than the header
        {50, 16, -3},                   // no such code
        {50, MKP_OBJECT_LINE, -45},     // a Line holds 42
    };
    for (const Case& c : cases) {
        // The 64 bytes hold even the longest length claimed below, 60. Once the store has accepted
        // the record it owns it; after a refusal the record is still the caller's, which is why
        // just the failing branch frees it.
        auto* rec = static_cast<uint8_t*>(MKP_mem_alloc_zero(64));
        MKP_rec_header(rec, c.length, c.code, 0);
        MKP_error_code r = MKP_store_add_with_id(ann, rec, 9000 + c.length);
        if (c.result == 0) {
            EXPECT_EQ(r, MKP_error_code(9000 + c.length));
        } else {
            EXPECT_EQ(r, c.result) << c.length << " " << c.code;
            MKP_mem_free(rec);
        }
    }
    // A replacement must stay a record of the object's type.
    uint8_t other[50] = {};
    MKP_rec_header(other, 30, MKP_OBJECT_HOT_SPOT, 0);
    // The refused record is a Hot Spot of 30 bytes offered for an Ellipse. The accepted one below
    // is the second ellipse's own record, which has the right type and length.
    EXPECT_EQ(MKP_store_record_replace(ann, first, other), MKP_ERR_INVALID_VALUE);
    uint8_t copy[50];
    ASSERT_EQ(MKP_store_record_read(ann, second, copy), MKP_SUCCESS);
    EXPECT_EQ(MKP_store_record_replace(ann, first, copy), MKP_SUCCESS);
    // The stored record is looked up again after the replacement and compared by content, since
    // copy is a local array that the store cannot keep.
    EXPECT_EQ(std::memcmp(MKP_store_record(ann, first), copy, 50), 0);
}

// ---- A user-defined type: its record is the creation block (a header and
// a device rectangle of its own).
constexpr uint16_t kUserCode = 5001;
// These callbacks get no user value, so what they see is passed to the tests through globals.
RECT received{};
int painted = 0;

// The rectangle goes both ways: it arrives holding the caller's rectangle and leaves holding the
// object's. The incoming one has to be saved before the copy overwrites it. The object's rectangle
// follows the 14-byte header, an offset that is not aligned for a RECT, hence memcpy.
void userBounds(MKP_annotation_handle, uint32_t, void* record, RECT* device) {
    received = *device;
    std::memcpy(device, static_cast<uint8_t*>(record) + 14, sizeof *device);
}
void userPaint(MKP_annotation_handle, HDC, uint32_t, void*) {
    ++painted;
}
// Right and bottom are exclusive: for the box {170, 220, 340, 440} the last point hit is (339,
// 439).
int32_t userHit(MKP_annotation_handle, uint32_t, void* record, POINT device) {
    RECT r;
    std::memcpy(&r, static_cast<uint8_t*>(record) + 14, sizeof r);
    return device.x >= r.left && device.x < r.right && device.y >= r.top && device.y < r.bottom;
}

// Code 4097 is tried twice, first with a bad callback and then with a good one. Had the refused
// attempt left an entry behind, the second would be reported as defined already.
TEST_F(Store, ARegistrationIsCheckedBeforeAnythingIsKept) {
    static int data = 0;
    struct Case {
        const char* what;
        uint16_t code;
        bool badCallback;
        MKP_error_code expected;
    } cases[] = {
        {"a built-in code", MKP_OBJECT_ELLIPSE, false, MKP_ERR_OBJECT_CODE_RESERVED},
        {"the first free code", 16, false, MKP_ERR_OBJECT_CODE_RESERVED},
        {"the code left open", 4096, false, MKP_ERR_OBJECT_CODE_RESERVED},
        {"a callback that is no code", 4097, true, MKP_ERR_FUNCTION_INVALID},
        {"the first user code", 4097, false, MKP_SUCCESS},
    };
    for (const Case& c : cases) {
        MKP_user_object_type type{};
        type.code = c.code;
        type.paint = userPaint;
        // The address of a static variable lies in data, not in executable memory, so it is not
        // null and yet no function.
        if (c.badCallback) type.flip = reinterpret_cast<MKP_user_flip_fn>(&data);
        EXPECT_EQ(MKP_annotation_user_object_add(a, &type), c.expected) << c.what;
    }
    EXPECT_EQ(MKP_annotation_user_object_add(a, nullptr), MKP_ERR_POINTER_INVALID);
    EXPECT_EQ(MKP_store_code_valid(a.block(), 4096), MKP_ERR_OBJECT_CODE_INVALID);
    EXPECT_EQ(MKP_store_code_valid(a.block(), 4097), MKP_SUCCESS);
    EXPECT_EQ(MKP_store_code_valid(a.block(), 4098), MKP_ERR_OBJECT_CODE_INVALID);
}

TEST_F(Store, AUserDefinedTypeWorksInDeviceUnits) {
    MKP_user_object_type type{};
    type.code = kUserCode;
    type.bounds_get = userBounds;
    type.paint = userPaint;
    type.hit_test = userHit;
    ASSERT_EQ(MKP_annotation_user_object_add(a, &type), MKP_SUCCESS);
    EXPECT_EQ(MKP_annotation_user_object_add(a, &type), MKP_ERR_OBJECT_PREVIOUSLY_DEFINED);

    uint8_t block[30] = {};
    MKP_rec_header(block, sizeof block, kUserCode, 0);
    MKP_rec_put<uint32_t>(block, 8, 0xABCD);  // a tag the creation clears
    const RECT box{170, 220, 340, 440};
    std::memcpy(block + 14, &box, sizeof box);
    // A new object takes the current lock, so 7 is set just for the creation and checked below. It
    // then goes back to 0, which leaves the later hit unlimited.
    ASSERT_EQ(MKP_annotation_lock_set(a, 7), MKP_SUCCESS);
    const MKP_error_code id = MKP_object_create_indirect(a, block);
    ASSERT_GE(id, 0);
    ASSERT_EQ(MKP_annotation_lock_set(a, 0), MKP_SUCCESS);

    Annotation* ann = a.block();
    // The bounds go in as the whole logical range, reach the callback as the 1700 x 2200 page, and
    // come back in logical units. The box runs from a tenth to a fifth of the page both ways, as
    // 170 / 1700 and 440 / 2200 show.
    RECT bounds{0, 0, 32767, 32767};
    ASSERT_EQ(MKP_store_bounds_get(ann, uint32_t(id), &bounds), MKP_SUCCESS);
    EXPECT_EQ(received.right, 1700);  // the caller's rectangle in device units
    EXPECT_EQ(received.bottom, 2200);
    const POINT lt = MKP_view_to_logical(ann, {170, 220});
    const POINT rb = MKP_view_to_logical(ann, {340, 440});
    EXPECT_EQ(bounds.left, lt.x);
    EXPECT_EQ(bounds.top, lt.y);
    EXPECT_EQ(bounds.right, rb.x);
    EXPECT_EQ(bounds.bottom, rb.y);

    uint16_t lock = 0;
    uint32_t tag = 1;
    EXPECT_EQ(MKP_object_lock_get(a, uint32_t(id), &lock), MKP_SUCCESS);
    EXPECT_EQ(lock, 7);
    EXPECT_EQ(MKP_object_tag_get(a, uint32_t(id), &tag), MKP_SUCCESS);
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(at(200, 230), id);  // on top of the Ellipses, hit in device units
    painted = 0;
    paint();
    EXPECT_EQ(painted, 1);

    // Its description is its record.
    uint32_t size = 0;
    EXPECT_EQ(MKP_object_desc_size(a, uint32_t(id), &size), MKP_SUCCESS);
    EXPECT_EQ(size, sizeof block);
    uint8_t description[30] = {};
    description[0] = sizeof description;
    EXPECT_EQ(MKP_object_desc_get(a, uint32_t(id), description), MKP_SUCCESS);
    // The comparison starts behind the header, because the stored header differs from the block:
    // its tag was cleared from 0xABCD to 0.
    EXPECT_EQ(std::memcmp(description + 14, block + 14, 16), 0);

    // A block shorter than a header, a code nobody registered.
    MKP_rec_header(block, 10, kUserCode, 0);
    EXPECT_EQ(MKP_object_create_indirect(a, block), MKP_ERR_BLOCK_TOO_SMALL);
    // The full length is put back first, so that the unknown code is the one thing left to refuse.
    MKP_rec_header(block, sizeof block, kUserCode + 1, 0);
    EXPECT_EQ(MKP_object_create_indirect(a, block), MKP_ERR_OBJECT_CODE_INVALID);
}

TEST_F(Store, ChangesGoThroughTheTypesOperations) {
    Annotation* ann = a.block();
    RECT before{}, after{};
    MKP_store_bounds_get(ann, first, &before);
    EXPECT_EQ(MKP_store_move(ann, first, {100, -50}), MKP_SUCCESS);
    MKP_store_bounds_get(ann, first, &after);
    EXPECT_EQ(after.left, before.left + 100);
    EXPECT_EQ(after.bottom, before.bottom - 50);
    EXPECT_EQ(MKP_store_move(ann, 424242, {1, 1}), MKP_ERR_NO_MATCH);
    EXPECT_EQ(MKP_store_attribute_set(ann, first, MKP_ATTRIBUTE_BITMAP, 1),
              MKP_ERR_ATTRIBUTE_UNUSED);
    SIZE extent{};
    MKP_store_attribute_set(ann, first, MKP_ATTRIBUTE_LINE_THICKNESS, 7);
    EXPECT_EQ(MKP_store_pen_extent_get(ann, first, &extent), MKP_SUCCESS);
    EXPECT_EQ(extent.cx, 6);
    uint16_t kind = 0;
    RECT frame{};
    EXPECT_EQ(MKP_store_frame_get(ann, first, &kind, &frame), MKP_SUCCESS);
    EXPECT_EQ(kind, 1);
    // The frame is compared with bounds read before the thickness was changed, so a thicker
    // outline must not shift its left edge.
    EXPECT_EQ(frame.left, after.left);
    EXPECT_EQ(MKP_store_edit(ann, host, first), MKP_ERR_NO_MATCH);  // no dialog
    EXPECT_EQ(MKP_store_activate(ann, host, first), MKP_SUCCESS);
    // Drawing order.
    EXPECT_EQ(MKP_store_send_to_back(ann, host, second), MKP_SUCCESS);
    // The point lies in both ellipses, so its colour tells which one was painted last: red once
    // the blue one is at the back.
    EXPECT_EQ(paint().at(350, 350), kRed);
    EXPECT_EQ(MKP_store_bring_to_front(ann, host, second), MKP_SUCCESS);
    EXPECT_EQ(MKP_store_delete(ann, second), MKP_SUCCESS);
    EXPECT_EQ(MKP_store_delete(ann, second), MKP_ERR_NO_MATCH);
}

// The id counter is shared by the annotations. If the first ellipse gets 10, the one in the other
// annotation gets 11; the caller then takes 12, and the next automatic id in that annotation is
// 13.
TEST(StoreIds, IdsRiseAcrossAnnotationsAndSkipTakenOnes) {
    mkptest::Owned a, b;
    const uint32_t one = mkptest::ellipse(a, 1, 1, 20, 20);
    const uint32_t two = mkptest::ellipse(b, 1, 1, 20, 20);
    EXPECT_EQ(two, one + 1);
    // An id given by the caller ahead of the counter is skipped.
    MKP_indirect_block block = mkptest::corners(MKP_OBJECT_ELLIPSE, 1, 1, 20, 20);
    ASSERT_EQ(MKP_object_create_indirect_id(a, two + 1, &block), MKP_error_code(two + 1));
    EXPECT_EQ(mkptest::ellipse(a, 1, 1, 20, 20), two + 2);
}

}  // namespace
