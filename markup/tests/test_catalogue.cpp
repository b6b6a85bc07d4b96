// The catalogue of the 130 exports: every export that takes a handle
// refuses a destroyed one, every export's checks come in their order with
// their codes and change nothing, the cases the interface names, and one
// road through the exports alone: draw, save, open, paint and print.
#include <gtest/gtest.h>
#include <markup/mkp.h>
#include <unistd.h>
#include <win/gdi.h>
#include <win/recorddc.h>
#include <win/user.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/store.h"
#include "fonttest.h"
#include "mkp_test.h"

using namespace win;

namespace {

using H = MKP_annotation_handle;

int notCode = 0;  // its address is data, not code
// The pointer is not null, so a plain null test would let it through; getting -30 for it means the
// export looks at what the address points to before it would call it.
MKP_file_fn badCallback() {
    return reinterpret_cast<MKP_file_fn>(&notCode);
}

// Everything an export could change: the records in drawing order, the
// selection and the undo buffer.
std::string fingerprint(H a) {
    // The id in front of each record makes a change of drawing order visible even between records
    // with equal bytes. The string is built with an explicit length because records are binary and
    // may hold zero bytes.
    std::string out;
    mkp::Annotation* ann = mkp::MKP_annotation_block(a);
    mkp::MKP_list_iterator it;
    uint32_t id = 0;
    for (int more = mkp::MKP_store_first(ann, &it, &id); more;
         more = mkp::MKP_store_next(ann, &it, &id)) {
        const uint8_t* rec = mkp::MKP_store_record(ann, id);
        out +=
            std::to_string(id) + ":" +
            std::string(reinterpret_cast<const char*>(rec), mkp::MKP_store_record_length(ann, id));
    }
    uint16_t n = 0;
    MKP_annotation_select_count_get(a, &n);
    out += "/" + std::to_string(n);
    MKP_annotation_undo_count_get(a, &n);
    out += "/" + std::to_string(n);
    return out;
}

// One call with the code it must return. The ordinal only labels a failure. The calls capture the
// test's locals by reference, so a table of them must not outlive the test body.
struct Refusal {
    int ordinal;
    MKP_error_code code;
    std::function<MKP_error_code()> call;
};

// Starts each test with one rectangle in a fresh annotation, so r is a valid id and nothing else
// is in the store.
class Catalogue : public ::testing::Test {
  protected:
    void SetUp() override {
        const MKP_indirect_block b = mkptest::corners(MKP_OBJECT_RECTANGLE, 10, 10, 60, 40);
        // A negative result is an error code and any other value is the new id, zero included,
        // hence GE and not GT.
        const MKP_error_code made = MKP_object_create_indirect(a, &b);
        ASSERT_GE(made, 0);
        r = uint32_t(made);
    }
    mkptest::Owned a;
    mkptest::Host host{200, 100};
    uint32_t r = 0;
};

// A row passes only if its code matches and the annotation is left as it was. Where several
// arguments of a call are unusable at once, the expected code also fixes which check comes first.
TEST_F(Catalogue, EveryExportChecksInItsOrderAndChangesNothing) {
    // w is a real window and bw a made-up handle value. Rows that pass bw expect -11, often with
    // the other arguments valid, so the window is the only thing to refuse.
    const HWND w = host;
    const HWND bw{0x7FFF1234u};
    // The annotation holds a single object, so this id names nothing and gives -32 wherever the
    // checks get as far as the id.
    const uint32_t bad = 999999;
    // Valid inputs and places for results. They let a row have one wrong argument: a bad id goes
    // with a good pointer, and a null pointer goes with the good id r.
    POINT p{1, 1};
    SIZE s{10, 10};
    COLORREF colour = 0;
    uint16_t u16 = 0, u16b = 0;
    uint32_t u32 = 0;
    // Stays null. Ordinal 43 passes it with bw while nothing is selected and still expects -11, so
    // the window is checked before the bitmap and the selection.
    HBITMAP bitmap{};
    LOGFONTA lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    // A real font, so that ordinal 58 with bw is refused for its window; the next rows pass a null
    // font and expect -25 instead.
    HFONT font = CreateFontIndirectA(&lf);
    HMENU menu{};
    HWND window{};
    const char* text = nullptr;
    MKP_indirect_block block{};
    uint8_t desc[64] = {};
    // A polygon block: a size field short of its points, and a negative count.
    struct {
        // Packed, the fields before the points take 4 + 2 + 4 = 10 bytes; without the attribute
        // the compiler would pad after the 16-bit code and shift the count. Two points of 8 bytes
        // need a size of 26, but the field says 18.
        uint32_t size;
        uint16_t code;
        int32_t count;
        int32_t points[2][2];
    } __attribute__((packed)) polygon{10 + 8, MKP_OBJECT_POLYGON, 2, {{1, 1}, {20, 20}}};
    auto negative = polygon;
    negative.count = -1;
    // 26 is the true size of the whole block, so here the count of -1 is the only thing wrong.
    // Both blocks give the same code, -36.
    negative.size = 26;
    MKP_user_object_type reserved{};
    // The paint function is null here as well, yet the expected code is -37 and not -30, so the
    // code number is checked before the function.
    reserved.code = 4000;
    MKP_user_object_type badFn{};
    // 5000 gets past the check that stops 4000, which lets the row reach the function pointer and
    // its -30.
    badFn.code = 5000;
    badFn.paint = reinterpret_cast<MKP_user_paint_fn>(&notCode);
    // A plain copy of the handle for the lambdas, so the rows pass the handle type itself and not
    // the owner object.
    const H A = a;
    // Some rows show the order of checks. Ordinal 127 gets arrow sizes 10 and 4 twice: with a bad
    // id it answers -32, with r it answers -40, so the id comes first. Ordinals 69, 79 and 85 pass
    // a bad value while nothing is selected and report the value, whereas 39 and 64 pass a good
    // colour and report -5 for the empty selection. Ordinal 203 refuses type 16 with -3 before it
    // answers -22 for a window that is not automated.
    const std::vector<Refusal> table = {
        {6, -11, [&] { return MKP_annotation_automated_toolbox(A, bw, 1, nullptr); }},
        {6, -4,
         [&] { return MKP_annotation_automated_toolbox(A, w, 1, reinterpret_cast<POINT*>(8)); }},
        {7, -4, [&] { return MKP_annotation_automated_toolbox_get(A, nullptr); }},
        {7, -22, [&] { return MKP_annotation_automated_toolbox_get(A, &window); }},
        {12, -23, [&] { return MKP_annotation_DIB_handle_set(A, HGLOBAL()); }},
        {13, -23, [&] { return MKP_annotation_DIB_pointer_set(A, nullptr); }},
        {14, -30, [&] { return MKP_annotation_enumerate(A, nullptr, 0); }},
        {15, -11, [&] { return MKP_annotation_flip(A, bw); }},
        {16, -11, [&] { return MKP_annotation_mirror(A, bw); }},
        {17, -30, [&] { return MKP_annotation_open_fd(0, badCallback(), 0); }},
        {18, -4, [&] { return MKP_annotation_open(nullptr, nullptr, 0); }},
        {18, -30, [&] { return MKP_annotation_open("x.mkp", badCallback(), 0); }},
        {19, -11, [&] { return MKP_annotation_paint(A, bw, nullptr); }},
        {20, -11, [&] { return MKP_annotation_paste(A, bw); }},
        {21, -4, [&] { return MKP_annotation_physical_size(A, nullptr); }},
        {22, -21, [&] { return MKP_annotation_print(A, HDC(), nullptr, nullptr, nullptr); }},
        {22, -21,
         [&] { return MKP_annotation_print(A, HDC(0xFFFFFFFFu), nullptr, nullptr, nullptr); }},
        {23, -11, [&] { return MKP_annotation_rotate(A, bw, 10); }},
        {24, -30, [&] { return MKP_annotation_save_fd(A, 0, badCallback(), 0); }},
        {25, -4, [&] { return MKP_annotation_save_WMF(A, nullptr); }},
        {26, -4, [&] { return MKP_annotation_save(A, nullptr, nullptr, 0); }},
        {26, -30, [&] { return MKP_annotation_save(A, "x.mkp", badCallback(), 0); }},
        {27, -11, [&] { return MKP_annotation_scroll_resync(A, bw); }},
        {28, -11, [&] { return MKP_annotation_simulated_run_mode_set(A, bw, 1); }},
        {29, -11, [&] { return MKP_annotation_undo(A, bw); }},
        {31, -4, [&] { return MKP_annotation_user_object_add(A, nullptr); }},
        {31, -37, [&] { return MKP_annotation_user_object_add(A, &reserved); }},
        {31, -30, [&] { return MKP_annotation_user_object_add(A, &badFn); }},
        {32, -4, [&] { return MKP_annotation_virtual_size(A, nullptr); }},
        {33, -4, [&] { return MKP_dll_version(nullptr, &u32, &u32); }},
        {34, -11, [&] { return MKP_object_activate(A, bw, r); }},
        {34, -32, [&] { return MKP_object_activate(A, w, bad); }},
        {34, -34, [&] { return MKP_object_activate(A, w, r); }},
        {35, -11, [&] { return MKP_object_activate_point(A, bw, &p); }},
        {35, -4, [&] { return MKP_object_activate_point(A, w, nullptr); }},
        {36, -4, [&] { return MKP_object_background_get(A, r, nullptr); }},
        {36, -32, [&] { return MKP_object_background_get(A, bad, &colour); }},
        {37, -11, [&] { return MKP_object_background_set(A, bw, r, 0); }},
        {37, -32, [&] { return MKP_object_background_set(A, w, bad, 0); }},
        {39, -11, [&] { return MKP_object_background_set_selected(A, bw, 0); }},
        {39, -5, [&] { return MKP_object_background_set_selected(A, w, 0); }},
        {40, -4, [&] { return MKP_object_bitmap_get(A, r, nullptr); }},
        {41, -11, [&] { return MKP_object_bitmap_set(A, bw, r, bitmap); }},
        {41, -32, [&] { return MKP_object_bitmap_set(A, w, bad, bitmap); }},
        {43, -11, [&] { return MKP_object_bitmap_set_selected(A, bw, bitmap); }},
        {44, -11, [&] { return MKP_object_bring_to_front(A, bw); }},
        {45, -32, [&] { return MKP_object_copy(A, bad); }},
        {47, -11, [&] { return MKP_object_create(A, bw, 1, &p); }},
        {47, -3, [&] { return MKP_object_create(A, w, 16, &p); }},
        {47, -4, [&] { return MKP_object_create(A, w, 1, nullptr); }},
        {48, -4, [&] { return MKP_object_create_indirect(A, nullptr); }},
        {48, -36, [&] { return MKP_object_create_indirect(A, &polygon); }},
        {48, -36, [&] { return MKP_object_create_indirect(A, &negative); }},
        {49, -11, [&] { return MKP_object_cut(A, bw, r); }},
        {49, -32, [&] { return MKP_object_cut(A, w, bad); }},
        {50, -11, [&] { return MKP_object_cut_selected(A, bw); }},
        {51, -11, [&] { return MKP_object_delete(A, bw, r); }},
        {51, -32, [&] { return MKP_object_delete(A, w, bad); }},
        {52, -11, [&] { return MKP_object_delete_selected(A, bw); }},
        {53, -32, [&] { return MKP_object_desc_get(A, bad, desc); }},
        {53, -4, [&] { return MKP_object_desc_get(A, r, nullptr); }},
        {54, -32, [&] { return MKP_object_desc_size(A, bad, &u32); }},
        {54, -4, [&] { return MKP_object_desc_size(A, r, nullptr); }},
        {55, -11, [&] { return MKP_object_flip(A, bw, r); }},
        {55, -32, [&] { return MKP_object_flip(A, w, bad); }},
        {56, -11, [&] { return MKP_object_flip_selected(A, bw); }},
        {57, -4, [&] { return MKP_object_font_get(A, r, nullptr); }},
        {58, -11, [&] { return MKP_object_font_set(A, bw, r, font); }},
        {58, -25, [&] { return MKP_object_font_set(A, w, r, HFONT()); }},
        {59, -25, [&] { return MKP_object_font_set_next(A, HFONT()); }},
        {60, -25, [&] { return MKP_object_font_set_selected(A, w, HFONT()); }},
        {61, -4, [&] { return MKP_object_foreground_get(A, r, nullptr); }},
        {62, -11, [&] { return MKP_object_foreground_set(A, bw, r, 0); }},
        {62, -32, [&] { return MKP_object_foreground_set(A, w, bad, 0); }},
        {64, -11, [&] { return MKP_object_foreground_set_selected(A, bw, 0); }},
        {64, -5, [&] { return MKP_object_foreground_set_selected(A, w, 0); }},
        {65, -11, [&] { return MKP_object_get(A, bw, &p); }},
        {65, -4, [&] { return MKP_object_get(A, w, nullptr); }},
        {66, -4, [&] { return MKP_object_line_style_get(A, r, nullptr); }},
        {67, -28, [&] { return MKP_object_line_style_set(A, w, r, 5); }},
        {68, -28, [&] { return MKP_object_line_style_set_next(A, 5); }},
        {69, -28, [&] { return MKP_object_line_style_set_selected(A, w, 5); }},
        {70, -4, [&] { return MKP_object_line_thickness_get(A, r, nullptr); }},
        {71, -11, [&] { return MKP_object_line_thickness_set(A, bw, r, 1); }},
        {71, -32, [&] { return MKP_object_line_thickness_set(A, w, bad, 1); }},
        {73, -11, [&] { return MKP_object_line_thickness_set_selected(A, bw, 1); }},
        {74, -11, [&] { return MKP_object_mirror(A, bw, r); }},
        {75, -11, [&] { return MKP_object_mirror_selected(A, bw); }},
        {76, -4, [&] { return MKP_object_mode_get(A, r, nullptr); }},
        {77, -26, [&] { return MKP_object_mode_set(A, w, r, 8); }},
        {78, -26, [&] { return MKP_object_mode_set_next(A, 8); }},
        {79, -26, [&] { return MKP_object_mode_set_selected(A, w, 8); }},
        {80, -4, [&] { return MKP_object_move(A, w, r, nullptr); }},
        {80, -32, [&] { return MKP_object_move(A, w, bad, &p); }},
        {81, -4, [&] { return MKP_object_move_selected(A, w, nullptr); }},
        {82, -4, [&] { return MKP_object_pattern_get(A, r, nullptr); }},
        {83, -29, [&] { return MKP_object_pattern_set(A, w, r, 7); }},
        {84, -29, [&] { return MKP_object_pattern_set_next(A, 7); }},
        {85, -29, [&] { return MKP_object_pattern_set_selected(A, w, 7); }},
        {86, -11, [&] { return MKP_object_position_get(A, bw, r, &p); }},
        {86, -4, [&] { return MKP_object_position_get(A, w, r, nullptr); }},
        {86, -32, [&] { return MKP_object_position_get(A, w, bad, &p); }},
        {87, -4, [&] { return MKP_object_resize(A, w, r, nullptr); }},
        {87, -32, [&] { return MKP_object_resize(A, w, bad, &s); }},
        {88, -4, [&] { return MKP_object_resize_point(A, w, nullptr); }},
        {89, -11, [&] { return MKP_object_rotate(A, bw, r, 5); }},
        {89, -32, [&] { return MKP_object_rotate(A, w, bad, 5); }},
        {90, -11, [&] { return MKP_object_rotate_selected(A, bw, 5); }},
        {91, -4, [&] { return MKP_object_select_multiple(A, w, nullptr); }},
        {92, -4, [&] { return MKP_object_select_rect(A, w, nullptr); }},
        {93, -4, [&] { return MKP_object_select_single(A, w, nullptr); }},
        {94, -32, [&] { return MKP_object_selected(A, bad, &u32); }},
        {94, -4, [&] { return MKP_object_selected(A, r, nullptr); }},
        {95, -11, [&] { return MKP_object_send_to_back(A, bw); }},
        {96, -11, [&] { return MKP_object_size_get(A, bw, r, &s); }},
        {96, -4, [&] { return MKP_object_size_get(A, w, r, nullptr); }},
        {96, -32, [&] { return MKP_object_size_get(A, w, bad, &s); }},
        {97, -4, [&] { return MKP_object_text_get(A, r, nullptr); }},
        {98, -4, [&] { return MKP_object_text_set(A, w, r, nullptr); }},
        {99, -4, [&] { return MKP_object_text_set_next(A, nullptr); }},
        {100, -4, [&] { return MKP_object_text_set_selected(A, w, nullptr); }},
        {101, -32, [&] { return MKP_object_type_get(A, bad, &u16); }},
        {101, -4, [&] { return MKP_object_type_get(A, r, nullptr); }},
        {102, -40, [&] { return MKP_annotation_arrow_set(A, 10, 4); }},
        {103, -42, [&] { return MKP_annotation_merge(A); }},
        {105, -44, [&] { return MKP_annotation_shape_set(A, 2); }},
        {106, -11, [&] { return MKP_annotation_cursor_get(A, bw, &p, &u16); }},
        {106, -4, [&] { return MKP_annotation_cursor_get(A, w, nullptr, &u16); }},
        {106, -4, [&] { return MKP_annotation_cursor_get(A, w, &p, nullptr); }},
        {107, -4, [&] { return MKP_annotation_origin_set(A, w, nullptr); }},
        {108, -4, [&] { return MKP_object_create_indirect_id(A, 1, nullptr); }},
        {109, -45, [&] { return MKP_annotation_automated_toolbox_behavior_set(A, 2); }},
        {110, -11, [&] { return MKP_annotation_deselect(A, bw); }},
        {111, -11, [&] { return MKP_object_deselect(A, bw, r); }},
        {111, -32, [&] { return MKP_object_deselect(A, w, bad); }},
        {112, -3, [&] { return MKP_annotation_automated_toolbox_object_enable(A, 16, 1); }},
        {112, -22, [&] { return MKP_annotation_automated_toolbox_object_enable(A, 4, 0); }},
        {113, -32, [&] { return MKP_object_lock_set(A, bad, 1); }},
        {114, -32, [&] { return MKP_object_lock_get(A, bad, &u16); }},
        {114, -4, [&] { return MKP_object_lock_get(A, r, nullptr); }},
        {116, -4, [&] { return MKP_annotation_lock_get(A, nullptr); }},
        {119, -4, [&] { return MKP_annotation_lock_hidden(A, 1, nullptr); }},
        {120, -32, [&] { return MKP_object_tag_set(A, bad, 1); }},
        {121, -4, [&] { return MKP_object_tag_get(A, r, nullptr); }},
        {123, -4, [&] { return MKP_annotation_undo_count_get(A, nullptr); }},
        {124, -4, [&] { return MKP_annotation_paste_available(A, nullptr); }},
        {125, -4, [&] { return MKP_annotation_select_count_get(A, nullptr); }},
        {126, -4, [&] { return MKP_object_arrow_get(A, r, nullptr, &u16b); }},
        {127, -32, [&] { return MKP_object_arrow_set(A, w, bad, 10, 4); }},
        {127, -40, [&] { return MKP_object_arrow_set(A, w, r, 10, 4); }},
        {128, -40, [&] { return MKP_object_arrow_set_next(A, 10, 4); }},
        {129, -40, [&] { return MKP_object_arrow_set_selected(A, w, 10, 4); }},
        {131, -11, [&] { return MKP_annotation_automated_menu_enable(A, bw, 1); }},
        {200, -11, [&] { return MKP_annotation_automate(A, bw, 1); }},
        {200, -26, [&] { return MKP_annotation_automate(A, w, 5); }},
        {201, -11, [&] { return MKP_annotation_automated_menu_get(A, bw, &menu); }},
        {201, -4, [&] { return MKP_annotation_automated_menu_get(A, w, nullptr); }},
        {201, -22, [&] { return MKP_annotation_automated_menu_get(A, w, &menu); }},
        {202, -11, [&] { return MKP_annotation_automated_object_get(A, bw, &u16); }},
        {202, -4, [&] { return MKP_annotation_automated_object_get(A, w, nullptr); }},
        {203, -11, [&] { return MKP_annotation_automated_object_set(A, bw, 1); }},
        {203, -3, [&] { return MKP_annotation_automated_object_set(A, w, 16); }},
        {203, -22, [&] { return MKP_annotation_automated_object_set(A, w, 1); }},
    };
    (void)text;
    (void)block;
    // Building the table runs none of the calls, so this is the state before the first of them.
    const std::string before = fingerprint(a);
    // EXPECT lets the loop go on after a failure, so one run reports all the rows that differ. The
    // fingerprint is taken after each call, so the first mismatch names the export that made the
    // change; since before is never renewed, later rows would then fail too.
    for (const Refusal& row : table) {
        EXPECT_EQ(row.call(), row.code) << "ordinal " << row.ordinal;
        EXPECT_EQ(fingerprint(a), before) << "ordinal " << row.ordinal;
    }
    // Deleted only after the loop, because a row in the table passes this font.
    DeleteObject(font);
}

// Unlike the table, these cases depend on earlier successful calls, so their order matters: the
// picture is set before the stamp is made, and the automation is on before the tool is asked for.
TEST_F(Catalogue, TheCasesTheInterfaceNames) {
    // A Stamp has no background.
    HBITMAP picture = mkptest::patternBitmap(8, 8, 24, 3);
    // Set for objects made next, so that the stamp created below has a picture to take.
    ASSERT_EQ(MKP_object_bitmap_set_next(a, picture), MKP_SUCCESS);
    const MKP_indirect_block b = mkptest::corners(MKP_OBJECT_STAMP, 100, 10, 140, 40);
    const MKP_error_code stamp = MKP_object_create_indirect(a, &b);
    ASSERT_GE(stamp, 0);
    // Taken after the stamp exists, so that only the two background calls lie between the
    // fingerprints.
    const std::string before = fingerprint(a);
    COLORREF colour = 7;
    // The id is valid here, so the answer is -35 for the kind of object and not the -32 of an
    // unknown id.
    EXPECT_EQ(MKP_object_background_set(a, host, uint32_t(stamp), 0x00FF00), -35);
    EXPECT_EQ(MKP_object_background_get(a, uint32_t(stamp), &colour), -35);
    EXPECT_EQ(fingerprint(a), before);
    // A Hot Spot cannot be activated.
    const MKP_indirect_block spot = mkptest::corners(MKP_OBJECT_HOT_SPOT, 10, 60, 40, 20);
    // The block gives y as 60 and then 20, so the creation also has to accept corners in reversed
    // order.
    const MKP_error_code hot = MKP_object_create_indirect(a, &spot);
    ASSERT_GE(hot, 0);
    EXPECT_EQ(MKP_object_activate(a, host, uint32_t(hot)), MKP_ERR_NO_OBJECT_TRIGGER);
    // Modes: 7 accepted for objects made next, 8 refused.
    EXPECT_EQ(MKP_object_mode_set_next(a, 7), MKP_SUCCESS);
    // 7 is the highest mode accepted, so the two calls test both sides of the limit.
    EXPECT_EQ(MKP_object_mode_set_next(a, 8), MKP_ERR_PAINT_MODE_INVALID);
    // The open by name takes no callback; the walk needs one.
    EXPECT_EQ(MKP_annotation_open("/nonexistent/x.mkp", nullptr, 0), MKP_ERR_FILE_OPEN);
    // The same null that the open accepts is refused here. The open got as far as the missing
    // file, which shows that it did not object to the callback.
    EXPECT_EQ(MKP_annotation_enumerate(a, nullptr, 0), MKP_ERR_FUNCTION_INVALID);
    // The select tool current: -22 and out 0.
    ASSERT_EQ(MKP_annotation_automate(a, host, 1), MKP_SUCCESS);
    // Starts at a value other than 0, so the check below proves that the call wrote the 0 even
    // though it returned an error.
    uint16_t code = 9;
    EXPECT_EQ(MKP_annotation_automated_object_get(a, host, &code), MKP_ERR_HOST_WINDOW_INVALID);
    EXPECT_EQ(code, 0);
    // Choosing a drawing tool is all that changes between the two queries; with the line tool
    // current the same call succeeds and gives its type.
    EXPECT_EQ(MKP_annotation_automated_object_set(a, host, MKP_OBJECT_LINE), MKP_SUCCESS);
    EXPECT_EQ(MKP_annotation_automated_object_get(a, host, &code), MKP_SUCCESS);
    EXPECT_EQ(code, MKP_OBJECT_LINE);
    // The automation is switched off while the window still exists; the fixture destroys host only
    // after the body.
    EXPECT_EQ(MKP_annotation_automate(a, host, 0), MKP_SUCCESS);
    // A long file name passes the string check.
    const std::string longName = "/nonexistent/" + std::string(300, 'n') + ".mkp";
    // The name is 13 + 300 + 4 = 317 characters long. The error has to be the one for a file that
    // cannot be opened, the same as for the short name, and not one about the string.
    EXPECT_EQ(MKP_annotation_open(longName.c_str(), nullptr, 0), MKP_ERR_FILE_OPEN);
}

// Stands outside the fixture because it needs a handle that it can destroy itself. The handle
// check has to come before all others: nearly all the calls also carry a null window, a null
// pointer or an id that names nothing, and none of those may decide the code.
TEST(CatalogueHandles, EveryExportThatTakesAHandleRefusesADestroyedOne) {
    const MKP_error_code made = MKP_annotation_create();
    // A created annotation gives a positive number that serves as its handle; errors are negative
    // and 0 is not accepted either.
    ASSERT_GT(made, 0);
    const H d = H(made);
    // No annotation is created after this point, so no new one can take over the old number while
    // the calls run.
    ASSERT_EQ(MKP_annotation_destroy(d), MKP_SUCCESS);
    // A null window, where the table above uses a real one or a made-up value. An export that
    // looked at its window first would not answer with the handle error.
    const HWND w{};
    POINT p{};
    SIZE s{};
    RECT rc{};
    // The destroy export is in the list too, so destroying the same handle a second time must be
    // refused like any other call. A new export that takes a handle needs a line here, and the
    // count checked below has to grow with it.
    const std::vector<std::function<MKP_error_code()>> calls = {
        [&] { return MKP_annotation_automated_toolbox(d, w, 1, nullptr); },
        [&] { return MKP_annotation_automated_toolbox_get(d, nullptr); },
        [&] { return MKP_annotation_copy_WMF(d); },
        [&] { return MKP_annotation_DDB_set(d, HBITMAP()); },
        [&] { return MKP_annotation_destroy(d); },
        [&] { return MKP_annotation_DIB_handle_set(d, HGLOBAL()); },
        [&] { return MKP_annotation_DIB_pointer_set(d, nullptr); },
        [&] { return MKP_annotation_enumerate(d, nullptr, 0); },
        [&] { return MKP_annotation_flip(d, w); },
        [&] { return MKP_annotation_mirror(d, w); },
        [&] { return MKP_annotation_paint(d, w, nullptr); },
        [&] { return MKP_annotation_paste(d, w); },
        [&] { return MKP_annotation_physical_size(d, &s); },
        [&] { return MKP_annotation_print(d, HDC(), &p, &s, &rc); },
        [&] { return MKP_annotation_rotate(d, w, 1); },
        [&] { return MKP_annotation_save_fd(d, 0, nullptr, 0); },
        [&] { return MKP_annotation_save_WMF(d, nullptr); },
        [&] { return MKP_annotation_save(d, nullptr, nullptr, 0); },
        [&] { return MKP_annotation_scroll_resync(d, w); },
        [&] { return MKP_annotation_simulated_run_mode_set(d, w, 1); },
        [&] { return MKP_annotation_undo(d, w); },
        [&] { return MKP_annotation_undo_buffer_set(d, 5); },
        [&] { return MKP_annotation_user_object_add(d, nullptr); },
        [&] { return MKP_annotation_virtual_size(d, &s); },
        [&] { return MKP_object_activate(d, w, 0); },
        [&] { return MKP_object_activate_point(d, w, &p); },
        [&] { return MKP_object_background_get(d, 0, nullptr); },
        [&] { return MKP_object_background_set(d, w, 0, 0); },
        [&] { return MKP_object_background_set_next(d, 0); },
        [&] { return MKP_object_background_set_selected(d, w, 0); },
        [&] { return MKP_object_bitmap_get(d, 0, nullptr); },
        [&] { return MKP_object_bitmap_set(d, w, 0, HBITMAP()); },
        [&] { return MKP_object_bitmap_set_next(d, HBITMAP()); },
        [&] { return MKP_object_bitmap_set_selected(d, w, HBITMAP()); },
        [&] { return MKP_object_bring_to_front(d, w); },
        [&] { return MKP_object_copy(d, 0); },
        [&] { return MKP_object_copy_selected(d); },
        [&] { return MKP_object_create(d, w, 1, &p); },
        [&] { return MKP_object_create_indirect(d, nullptr); },
        [&] { return MKP_object_cut(d, w, 0); },
        [&] { return MKP_object_cut_selected(d, w); },
        [&] { return MKP_object_delete(d, w, 0); },
        [&] { return MKP_object_delete_selected(d, w); },
        [&] { return MKP_object_desc_get(d, 0, nullptr); },
        [&] { return MKP_object_desc_size(d, 0, nullptr); },
        [&] { return MKP_object_flip(d, w, 0); },
        [&] { return MKP_object_flip_selected(d, w); },
        [&] { return MKP_object_font_get(d, 0, nullptr); },
        [&] { return MKP_object_font_set(d, w, 0, HFONT()); },
        [&] { return MKP_object_font_set_next(d, HFONT()); },
        [&] { return MKP_object_font_set_selected(d, w, HFONT()); },
        [&] { return MKP_object_foreground_get(d, 0, nullptr); },
        [&] { return MKP_object_foreground_set(d, w, 0, 0); },
        [&] { return MKP_object_foreground_set_next(d, 0); },
        [&] { return MKP_object_foreground_set_selected(d, w, 0); },
        [&] { return MKP_object_get(d, w, &p); },
        [&] { return MKP_object_line_style_get(d, 0, nullptr); },
        [&] { return MKP_object_line_style_set(d, w, 0, 0); },
        [&] { return MKP_object_line_style_set_next(d, 0); },
        [&] { return MKP_object_line_style_set_selected(d, w, 0); },
        [&] { return MKP_object_line_thickness_get(d, 0, nullptr); },
        [&] { return MKP_object_line_thickness_set(d, w, 0, 1); },
        [&] { return MKP_object_line_thickness_set_next(d, 1); },
        [&] { return MKP_object_line_thickness_set_selected(d, w, 1); },
        [&] { return MKP_object_mirror(d, w, 0); },
        [&] { return MKP_object_mirror_selected(d, w); },
        [&] { return MKP_object_mode_get(d, 0, nullptr); },
        [&] { return MKP_object_mode_set(d, w, 0, 1); },
        [&] { return MKP_object_mode_set_next(d, 1); },
        [&] { return MKP_object_mode_set_selected(d, w, 1); },
        [&] { return MKP_object_move(d, w, 0, &p); },
        [&] { return MKP_object_move_selected(d, w, &p); },
        [&] { return MKP_object_pattern_get(d, 0, nullptr); },
        [&] { return MKP_object_pattern_set(d, w, 0, 1); },
        [&] { return MKP_object_pattern_set_next(d, 1); },
        [&] { return MKP_object_pattern_set_selected(d, w, 1); },
        [&] { return MKP_object_position_get(d, w, 0, &p); },
        [&] { return MKP_object_resize(d, w, 0, &s); },
        [&] { return MKP_object_resize_point(d, w, &p); },
        [&] { return MKP_object_rotate(d, w, 0, 1); },
        [&] { return MKP_object_rotate_selected(d, w, 1); },
        [&] { return MKP_object_select_multiple(d, w, &p); },
        [&] { return MKP_object_select_rect(d, w, &rc); },
        [&] { return MKP_object_select_single(d, w, &p); },
        [&] { return MKP_object_selected(d, 0, nullptr); },
        [&] { return MKP_object_send_to_back(d, w); },
        [&] { return MKP_object_size_get(d, w, 0, &s); },
        [&] { return MKP_object_text_get(d, 0, nullptr); },
        [&] { return MKP_object_text_set(d, w, 0, "a"); },
        [&] { return MKP_object_text_set_next(d, "a"); },
        [&] { return MKP_object_text_set_selected(d, w, "a"); },
        [&] { return MKP_object_type_get(d, 0, nullptr); },
        [&] { return MKP_annotation_arrow_set(d, 1, 1); },
        [&] { return MKP_annotation_merge(d); },
        [&] { return MKP_annotation_shape_set(d, 1); },
        [&] { return MKP_annotation_cursor_get(d, w, &p, nullptr); },
        [&] { return MKP_annotation_origin_set(d, w, &p); },
        [&] { return MKP_object_create_indirect_id(d, 1, nullptr); },
        [&] { return MKP_annotation_automated_toolbox_behavior_set(d, 1); },
        [&] { return MKP_annotation_deselect(d, w); },
        [&] { return MKP_object_deselect(d, w, 0); },
        [&] { return MKP_annotation_automated_toolbox_object_enable(d, 4, 1); },
        [&] { return MKP_object_lock_set(d, 0, 1); },
        [&] { return MKP_object_lock_get(d, 0, nullptr); },
        [&] { return MKP_annotation_lock_set(d, 1); },
        [&] { return MKP_annotation_lock_get(d, nullptr); },
        [&] { return MKP_annotation_lock_show(d, 1); },
        [&] { return MKP_annotation_lock_hide(d, 1); },
        [&] { return MKP_annotation_lock_hidden(d, 1, nullptr); },
        [&] { return MKP_object_tag_set(d, 0, 1); },
        [&] { return MKP_object_tag_get(d, 0, nullptr); },
        [&] { return MKP_annotation_control_update_set(d, 1); },
        [&] { return MKP_annotation_undo_count_get(d, nullptr); },
        [&] { return MKP_annotation_paste_available(d, nullptr); },
        [&] { return MKP_annotation_select_count_get(d, nullptr); },
        [&] { return MKP_object_arrow_get(d, 0, nullptr, nullptr); },
        [&] { return MKP_object_arrow_set(d, w, 0, 1, 1); },
        [&] { return MKP_object_arrow_set_next(d, 1, 1); },
        [&] { return MKP_object_arrow_set_selected(d, w, 1, 1); },
        [&] { return MKP_annotation_DPI_set(d, 96); },
        [&] { return MKP_annotation_automated_menu_enable(d, w, 1); },
        [&] { return MKP_annotation_automate(d, w, 1); },
        [&] { return MKP_annotation_automated_menu_get(d, w, nullptr); },
        [&] { return MKP_annotation_automated_object_get(d, w, nullptr); },
        [&] { return MKP_annotation_automated_object_set(d, w, 1); },
    };
    // 130 exports less the five that take no handle.
    EXPECT_EQ(calls.size(), 125u);
    // The number printed on a failure is the position in the list, counted from 0, and not the
    // export's ordinal.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), MKP_ERR_INVALID_HANDLE) << i;
}

// Pixels of an annotation painted through its paint export.
mkptest::Pixels painted(HWND host) {
    // Marks the whole window for repainting with its background erased, so nothing of a previously
    // shown annotation remains. UpdateWindow then has the paint done at once, before the pixels
    // are read.
    InvalidateRect(host, nullptr, TRUE);
    UpdateWindow(host);
    return mkptest::windowPixels(host);
}

// The objects are made, saved and read back into a second annotation; the two are compared first
// by their records and then by their pixels, and the first one is printed at twice its size. Each
// stage uses the result of the one before, so the assertions stop the test where going on would
// make no sense.
TEST(CatalogueRoad, DrawSaveOpenPaintAndPrintThroughTheExportsAlone) {
    mkptest::Host host{300, 200};
    const MKP_error_code made = MKP_annotation_create();
    ASSERT_GT(made, 0);
    const H a = H(made);
    // The first field is the block's own size in bytes, followed by the type and the two corners.
    // The start (20, 20) is used again below, once as a window pixel and once scaled on the
    // printed sheet.
    MKP_indirect_block line{sizeof line, MKP_OBJECT_LINE, 20, 20, 200, 120};
    const MKP_error_code lineId = MKP_object_create_indirect(a, &line);
    ASSERT_GE(lineId, 0);
    // Has to come before the text object is created, since it applies to objects made after it.
    ASSERT_EQ(MKP_object_text_set_next(a, "road"), MKP_SUCCESS);
    MKP_indirect_block text{sizeof text, MKP_OBJECT_TEXT, 40, 140, 200, 180};
    const MKP_error_code textId = MKP_object_create_indirect(a, &text);
    ASSERT_GE(textId, 0);
    // An array and not a pointer to a literal, because mkstemp writes the final name over the six
    // X characters.
    char name[] = "/tmp/mkp_road_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // mkstemp also creates and opens the file. Only the name is wanted, so the descriptor is
    // closed before the save opens the file by that name.
    close(fd);
    ASSERT_EQ(MKP_annotation_save(a, name, nullptr, 0), MKP_SUCCESS);
    // Gives a second annotation with a handle of its own, while the first stays open for the
    // comparison.
    const MKP_error_code opened = MKP_annotation_open(name, nullptr, 0);
    ASSERT_GT(opened, 0);
    const H b = H(opened);
    // The name is removed as soon as the open has succeeded, so the file does not stay behind if a
    // later assertion ends the test.
    unlink(name);
    // The ids from the first annotation are used on the second as well, so this also requires that
    // saving and opening keep them.
    for (MKP_error_code id : {lineId, textId}) {
        uint32_t n = 0, m = 0;
        ASSERT_EQ(MKP_object_desc_size(a, uint32_t(id), &n), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_desc_size(b, uint32_t(id), &m), MKP_SUCCESS);
        // With unequal sizes there would be no point in comparing the bytes, so this stops the
        // test.
        ASSERT_EQ(n, m);
        std::vector<uint8_t> x(n), y(m);
        // Each buffer goes into the call with its own size in its first four bytes, in the place
        // where a block has its size field.
        std::memcpy(x.data(), &n, 4);
        std::memcpy(y.data(), &m, 4);
        ASSERT_EQ(MKP_object_desc_get(a, uint32_t(id), x.data()), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_desc_get(b, uint32_t(id), y.data()), MKP_SUCCESS);
        // Compares the descriptions byte for byte, which covers the text object's content as far
        // as its description holds it.
        EXPECT_EQ(x, y) << id;
    }
    // Both annotations are painted in the same window, one after the other, so a difference in
    // pixels can only come from the annotations.
    host.paintAnnotation(a);
    const mkptest::Pixels first = painted(host);
    host.paintAnnotation(b);
    const mkptest::Pixels second = painted(host);
    EXPECT_EQ(first, second);
    // Two empty pictures would be equal too. The black pixel at the line's start shows that
    // something was drawn.
    EXPECT_EQ(first.at(20, 20), 0x000000u);
    // Printed at (100, 50) in a 600 x 400 rectangle of a recording printer:
    // the page's display size maps onto that rectangle.
    RecordingDevice device;
    // The sheet is larger than the print rectangle on all four sides, which leaves a margin where
    // stray ink would show.
    device.width = 1000;
    device.height = 800;
    HDC printer = CreateRecordingDC(device);
    ASSERT_TRUE(printer);
    POINT at{100, 50};
    SIZE size{600, 400};
    // 300 x 200 mapped onto 600 x 400 doubles both directions, so a point (x, y) lands at (100 +
    // 2x, 50 + 2y).
    RECT source{0, 0, 300, 200};
    ASSERT_EQ(MKP_annotation_print(a, printer, &at, &size, &source), MKP_SUCCESS);
    const std::vector<COLORREF> sheet = fonttest::pixels(printer, 1000, 800);
    // The sheet is stored row by row, 1000 pixels each, so (140, 90) is entry 90 * 1000 + 140 =
    // 90140. The mask drops the top byte and leaves the colour to compare with white.
    auto at2 = [&](int x, int y) { return sheet[size_t(y) * 1000 + size_t(x)] & 0xFFFFFF; };
    // The line's start (20, 20) lands at 100 + 20 * 2, 50 + 20 * 2.
    int near = 0;
    // Looks at the 5 x 5 pixels around (140, 90) and asks for at least one that is not white, so a
    // shift of up to two pixels from rounding does no harm.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) near += at2(140 + dx, 90 + dy) != 0xFFFFFF;
    EXPECT_GT(near, 0);
    int outside = 0, inside = 0;
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 1000; ++x) {
            const bool ink = at2(x, y) != 0xFFFFFF;
            // The rectangle covers x from 100 to 699 and y from 50 to 449; 100 + 600 and 50 + 400
            // are already the first column and row outside it.
            if (x < 100 || y < 50 || x >= 700 || y >= 450)
                outside += ink;
            else
                inside += ink;
        }
    }
    // No ink may fall outside the given rectangle, not even a single pixel.
    EXPECT_EQ(outside, 0);
    // The line runs from (140, 90) to (500, 290) on the sheet, 360 columns wide, so it passes 300
    // even if it is only one pixel thick. An empty print or a line at its original size, 180
    // columns, would be much less likely to get there.
    EXPECT_GT(inside, 300);
    // The pixels were copied into sheet earlier, so the printer context is no longer needed.
    DeleteDC(printer);
    // No fixture or owner object holds these two handles, so the test destroys both itself.
    MKP_annotation_destroy(b);
    MKP_annotation_destroy(a);
}

}  // namespace
