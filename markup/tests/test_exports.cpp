// The handle check comes first in every export that takes an annotation:
// a destroyed handle, values that never named one and handles of other
// kinds answer -2, whatever the other arguments are.
#include <gtest/gtest.h>
#include <markup/mkp.h>
#include <win/gdi.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

using namespace win;

namespace {

// The blocks that cross the boundary keep their packed layouts.
static_assert(sizeof(MKP_indirect_block) == 22);
// The sizes show the packing. With default alignment a struct that holds a four-byte member is
// padded to a multiple of four, so 22 would become 24, 14 would become 16 and 10 would become 12.
// A change of packing therefore stops the build here instead of moving fields under callers.
static_assert(sizeof(MKP_indirect_position) == 14);
static_assert(offsetof(MKP_indirect_points, points) == 10);
static_assert(sizeof(MKP_notify_record) == 10);
// Offset 6 leaves four bytes up to the end of the 10-byte record. Default alignment would push a
// four-byte member on to offset 8.
static_assert(offsetof(MKP_notify_record, id) == 6);

// One row of the table. The arguments after the handle are fixed inside the callable, so one loop
// can run exports of different signatures. A new export that takes an annotation comes under the
// test only when a row is added for it.
struct Export {
    // Labels a failure and nothing else, so it need not be unique: arrow_set stands for both the
    // annotation export and the object export.
    const char* name;
    // A std::function, because some of the lambdas capture a window and others capture nothing,
    // and both kinds have to fit in one vector.
    std::function<MKP_error_code(MKP_annotation_handle)> call;
};

// Every export that takes a handle, called with null or nonsense for the rest.
std::vector<Export> exports() {
    using H = MKP_annotation_handle;
    // A null window. The lambdas capture it by copy because they are called after this function
    // has returned.
    const HWND w{};
    return {
        {"destroy", [](H a) { return MKP_annotation_destroy(a); }},
        {"DDB_set", [](H a) { return MKP_annotation_DDB_set(a, HBITMAP()); }},
        {"DIB_handle_set", [](H a) { return MKP_annotation_DIB_handle_set(a, HGLOBAL()); }},
        {"DIB_pointer_set", [](H a) { return MKP_annotation_DIB_pointer_set(a, nullptr); }},
        {"enumerate", [](H a) { return MKP_annotation_enumerate(a, nullptr, 0); }},
        {"physical_size", [](H a) { return MKP_annotation_physical_size(a, nullptr); }},
        {"scroll_resync", [w](H a) { return MKP_annotation_scroll_resync(a, w); }},
        {"simulated_run_mode_set",
         [w](H a) { return MKP_annotation_simulated_run_mode_set(a, w, 1); }},
        {"user_object_add", [](H a) { return MKP_annotation_user_object_add(a, nullptr); }},
        {"virtual_size", [](H a) { return MKP_annotation_virtual_size(a, nullptr); }},
        {"arrow_set", [](H a) { return MKP_annotation_arrow_set(a, 10, 9); }},
        {"shape_set", [](H a) { return MKP_annotation_shape_set(a, 9); }},
        {"origin_set", [w](H a) { return MKP_annotation_origin_set(a, w, nullptr); }},
        {"automated_toolbox_behavior_set",
         [](H a) { return MKP_annotation_automated_toolbox_behavior_set(a, 9); }},
        {"automated_menu_enable",
         [w](H a) { return MKP_annotation_automated_menu_enable(a, w, 1); }},
        {"control_update_set", [](H a) { return MKP_annotation_control_update_set(a, 1); }},
        {"DPI_set", [](H a) { return MKP_annotation_DPI_set(a, 300); }},
        {"lock_set", [](H a) { return MKP_annotation_lock_set(a, 3); }},
        {"lock_get", [](H a) { return MKP_annotation_lock_get(a, nullptr); }},
        {"lock_show", [](H a) { return MKP_annotation_lock_show(a, 3); }},
        {"lock_hide", [](H a) { return MKP_annotation_lock_hide(a, 3); }},
        {"lock_hidden", [](H a) { return MKP_annotation_lock_hidden(a, 3, nullptr); }},
        {"create_indirect", [](H a) { return MKP_object_create_indirect(a, nullptr); }},
        {"create_indirect_id", [](H a) { return MKP_object_create_indirect_id(a, 1, nullptr); }},
        {"desc_size", [](H a) { return MKP_object_desc_size(a, 1, nullptr); }},
        {"desc_get", [](H a) { return MKP_object_desc_get(a, 1, nullptr); }},
        {"object_get", [w](H a) { return MKP_object_get(a, w, nullptr); }},
        {"type_get", [](H a) { return MKP_object_type_get(a, 1, nullptr); }},
        {"object_lock_set", [](H a) { return MKP_object_lock_set(a, 1, 3); }},
        {"object_lock_get", [](H a) { return MKP_object_lock_get(a, 1, nullptr); }},
        {"tag_set", [](H a) { return MKP_object_tag_set(a, 1, 7); }},
        {"tag_get", [](H a) { return MKP_object_tag_get(a, 1, nullptr); }},
        {"foreground_set_next", [](H a) { return MKP_object_foreground_set_next(a, 0); }},
        {"foreground_set", [w](H a) { return MKP_object_foreground_set(a, w, 1, 0); }},
        {"foreground_get", [](H a) { return MKP_object_foreground_get(a, 1, nullptr); }},
        {"background_set_next", [](H a) { return MKP_object_background_set_next(a, 0); }},
        {"background_set", [w](H a) { return MKP_object_background_set(a, w, 1, 0); }},
        {"background_get", [](H a) { return MKP_object_background_get(a, 1, nullptr); }},
        {"line_thickness_set_next", [](H a) { return MKP_object_line_thickness_set_next(a, 2); }},
        {"line_thickness_set", [w](H a) { return MKP_object_line_thickness_set(a, w, 1, 2); }},
        {"line_thickness_get", [](H a) { return MKP_object_line_thickness_get(a, 1, nullptr); }},
        {"line_style_set_next", [](H a) { return MKP_object_line_style_set_next(a, 9); }},
        {"line_style_set", [w](H a) { return MKP_object_line_style_set(a, w, 1, 9); }},
        {"line_style_get", [](H a) { return MKP_object_line_style_get(a, 1, nullptr); }},
        {"mode_set_next", [](H a) { return MKP_object_mode_set_next(a, 9); }},
        {"mode_set", [w](H a) { return MKP_object_mode_set(a, w, 1, 9); }},
        {"mode_get", [](H a) { return MKP_object_mode_get(a, 1, nullptr); }},
        {"pattern_set_next", [](H a) { return MKP_object_pattern_set_next(a, 9); }},
        {"pattern_set", [w](H a) { return MKP_object_pattern_set(a, w, 1, 9); }},
        {"pattern_get", [](H a) { return MKP_object_pattern_get(a, 1, nullptr); }},
        {"bitmap_set_next", [](H a) { return MKP_object_bitmap_set_next(a, HBITMAP()); }},
        {"bitmap_set", [w](H a) { return MKP_object_bitmap_set(a, w, 1, HBITMAP()); }},
        {"bitmap_get", [](H a) { return MKP_object_bitmap_get(a, 1, nullptr); }},
        {"font_set_next", [](H a) { return MKP_object_font_set_next(a, HFONT()); }},
        {"font_set", [w](H a) { return MKP_object_font_set(a, w, 1, HFONT()); }},
        {"font_get", [](H a) { return MKP_object_font_get(a, 1, nullptr); }},
        {"text_set_next", [](H a) { return MKP_object_text_set_next(a, nullptr); }},
        {"text_set", [w](H a) { return MKP_object_text_set(a, w, 1, nullptr); }},
        {"text_get", [](H a) { return MKP_object_text_get(a, 1, nullptr); }},
        {"arrow_set_next", [](H a) { return MKP_object_arrow_set_next(a, 10, 9); }},
        {"arrow_set", [w](H a) { return MKP_object_arrow_set(a, w, 1, 10, 9); }},
        {"arrow_get", [](H a) { return MKP_object_arrow_get(a, 1, nullptr, nullptr); }},
    };
}

// Runs the full product of exports and bad handles. The other arguments would be errors of their
// own in many rows, so an export that looked at them before the handle would return a different
// code and fail here.
TEST(Exports, EveryExportRefusesAHandleThatNamesNoAnnotation) {
    // One integer carries both results: a positive value is the new handle, anything else means
    // that no annotation was made.
    const MKP_error_code made = MKP_annotation_create();
    ASSERT_GT(made, 0);
    const auto destroyed = MKP_annotation_handle(made);
    // Destroyed before the loops start, so its value did name an annotation once. The destroy row
    // then also covers destroying the same handle twice.
    ASSERT_EQ(MKP_annotation_destroy(destroyed), MKP_SUCCESS);
    // A handle of another kind: a brush's value.
    HBRUSH brush = CreateSolidBrush(0x123456);
    // Besides the stale value, the list has both ends of the range: 0x7FFFFFFF is the largest
    // positive 32-bit value and 0xFFFFFFFF reads as -1 when taken as signed.
    const std::vector<std::pair<std::string, MKP_annotation_handle>> handles = {
        {"destroyed", destroyed},
        {"zero", 0},
        {"one", 1},
        {"made up", 0x12345678},
        {"largest", 0x7FFFFFFF},
        {"negative", MKP_annotation_handle(0xFFFFFFFF)},
        {"brush", MKP_annotation_handle(brush.value)},
    };
    for (const Export& e : exports()) {
        for (const auto& [what, handle] : handles) {
            // EXPECT rather than ASSERT, so a single run reports each failing pair of export and
            // handle by name.
            EXPECT_EQ(e.call(handle), MKP_ERR_INVALID_HANDLE) << e.name << ", " << what;
        }
    }
    // Deleted only after the loops: during the calls the brush's value must name a live object of
    // another kind, not a stale one.
    DeleteObject(brush);
}

TEST(Exports, TheLibraryCallsNeedNoHandle) {
    // The start value 9 differs from each expected number, so an output that is left unwritten
    // shows up.
    uint32_t major = 9, minor = 9, build = 9;
    EXPECT_EQ(MKP_dll_version(&major, &minor, &build), MKP_SUCCESS);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 0u);
    // The same 93 is 0x5D in the low byte of the version word that the saved file header carries.
    EXPECT_EQ(build, 93u);
    // A bad later pointer: the earlier values are written all the same.
    major = minor = 9;
    // Both values are set back to 9 first, as otherwise the results of the earlier call would
    // satisfy the checks below even if this call wrote nothing.
    EXPECT_EQ(MKP_dll_version(&major, &minor, nullptr), MKP_ERR_POINTER_INVALID);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 0u);
    // Switched on and then off again, so the setting ends at 0 for tests that run later in the
    // same process.
    EXPECT_EQ(MKP_dll_favor_speed(1), MKP_SUCCESS);
    EXPECT_EQ(MKP_dll_favor_speed(0), MKP_SUCCESS);
}

}  // namespace
