// Annotation handles and their settings, the engine's memory with the
// out-of-memory box (allocations made to fail for real by taking every
// global memory handle), the resource store, the next attributes and the
// module's strings.
#include <gtest/gtest.h>
#include <win/memory.h>
#include <win/module.h>
#include <win/strings.h>
#include <win/ui_script.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

// ---- Handles ----

TEST(Handle, ANewAnnotationHasItsDefaults) {
    // Reads the fields straight from the block, so a changed default shows up here even where no
    // getter exposes it. Owned supplies the handle, and a.block() is the structure behind it.
    mkptest::Owned a;
    ASSERT_GT(int32_t(a.handle), 0);
    Annotation* b = a.block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->marker, kAnnotationMarker);
    EXPECT_EQ(b->arrow_head_size, 20);
    EXPECT_EQ(b->arrow_head_type, 2);
    EXPECT_EQ(b->button_shape, 0);
    EXPECT_EQ(b->run_mode, 0);
    EXPECT_EQ(b->clip_to_paint_rect, 1u);
    EXPECT_EQ(b->menu_enabled, 1u);
    EXPECT_EQ(b->current_lock, 0);
    // The default resolution is the vertical one of the screen the test runs on, so it is queried
    // here instead of being a constant. The DC has to be released again.
    HDC screen = GetDC(HWND());
    EXPECT_EQ(b->dpi, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(HWND(), screen);
    // Registering a name a second time answers the same format number, so this call yields the
    // value to compare with.
    EXPECT_EQ(b->clipboard_format, RegisterClipboardFormatA("Calvisto Markpen Toolkit"));
    // Each module constant selects one pointer that the block already holds. An index outside the
    // known ones, above or below, answers null and does not read past the table.
    EXPECT_EQ(MKP_module_context(b, kModuleObjectStore), b->object_store);
    EXPECT_EQ(MKP_module_context(b, kModuleViewMapping), b->view_mapping);
    EXPECT_EQ(MKP_module_context(b, kModuleResourceStore), b->resource_store);
    EXPECT_EQ(MKP_module_context(b, kModuleNextAttributes), b->next_attributes);
    EXPECT_EQ(MKP_module_context(b, 7), nullptr);
    EXPECT_EQ(MKP_module_context(b, -1), nullptr);

    EXPECT_EQ(MKP_annotation_DPI_set(a, 300), MKP_SUCCESS);
    EXPECT_EQ(b->dpi, 300);
    EXPECT_EQ(MKP_annotation_arrow_set(a, 35, 3), MKP_SUCCESS);
    // Type 4 is refused and type 3 from the call before stays in the block, so a refused value is
    // not stored.
    EXPECT_EQ(MKP_annotation_arrow_set(a, 35, 4), MKP_ERR_ARROW_TYPE_INVALID);
    EXPECT_EQ(b->arrow_head_size, 35);
    EXPECT_EQ(b->arrow_head_type, 3);
    // For the shape and the toolbox behaviour 2 is already out of range and 1 is accepted.
    EXPECT_EQ(MKP_annotation_shape_set(a, 2), MKP_ERR_SHAPE_TYPE_INVALID);
    EXPECT_EQ(MKP_annotation_shape_set(a, 1), MKP_SUCCESS);
    EXPECT_EQ(MKP_annotation_automated_toolbox_behavior_set(a, 2), MKP_ERR_INVALID_VALUE);
    EXPECT_EQ(MKP_annotation_automated_toolbox_behavior_set(a, 1), MKP_SUCCESS);
    EXPECT_EQ(b->toolbox_behavior, 1);
    EXPECT_EQ(MKP_annotation_control_update_set(a, 9), MKP_SUCCESS);
    EXPECT_EQ(b->control_update, 9u);
}

// Uses the plain create and destroy calls because the test ends the handle's life itself and goes
// on using the old value. A second destroy must answer an error and must not touch the freed slot.
TEST(Handle, ADestroyedHandleIsStaleAndHandlesDoNotAlias) {
    MKP_error_code first = ::MKP_annotation_create();
    ASSERT_GT(first, 0);
    EXPECT_EQ(MKP_handle_valid(MKP_annotation_handle(first)), 1);
    EXPECT_EQ(::MKP_annotation_destroy(MKP_annotation_handle(first)), MKP_SUCCESS);
    EXPECT_EQ(MKP_handle_valid(MKP_annotation_handle(first)), 0);
    EXPECT_EQ(::MKP_annotation_destroy(MKP_annotation_handle(first)), MKP_ERR_INVALID_HANDLE);
    // The slot comes back under another value.
    mkptest::Owned again;
    EXPECT_NE(again.handle, MKP_annotation_handle(first));
    // Zero and a number that create did not answer are both reported as invalid.
    EXPECT_EQ(MKP_handle_valid(0), 0);
    EXPECT_EQ(MKP_handle_valid(0xD2A45F9C), 0);
}

// The setter answers the value it replaces: setting 0 gives back the 5 stored just before, and
// leaves the flag at 0.
TEST(Handle, TheFavourSpeedFlagIsStored) {
    EXPECT_EQ(MKP_dll_favor_speed(5), MKP_SUCCESS);
    EXPECT_EQ(MKP_favor_speed_set(0), 5u);
    EXPECT_EQ(MKP_engine_init(), 1);
    EXPECT_EQ(MKP_engine_term(), 1);
}

// ---- Memory ----

// The user at the out-of-memory box: an answer per box, each box kept.
class BoxAnswers final : public UiScript {
  public:
    // Installs itself as the script and remembers the one it replaces, which the destructor puts
    // back. Scripts therefore have to end in the reverse order of their start. previous_ is the
    // last member, so boxes, beeps and answer_ are already constructed when the script is
    // installed.
    explicit BoxAnswers(std::function<int(size_t box)> answer)
        : answer_(std::move(answer)), previous_(SetUiScript(this)) {}
    ~BoxAnswers() override { SetUiScript(previous_); }
    MessageBoxAction messageBoxAction(const MessageBoxRequest& box) override {
        boxes.push_back(box);
        // The box is stored before the answer is asked for, so the number handed to answer_ counts
        // from 1: the first box is 1, the second 2.
        return {MessageBoxAction::Button, answer_(boxes.size())};
    }
    void messageBoxAnswered(const MessageBoxRequest&, int) override {}
    UINT menuChoice(const MenuRequest&) override { return 0; }
    void menuAnswered(const MenuRequest&, UINT) override {}
    void beep(UINT type) override { beeps.push_back(type); }

    std::vector<MessageBoxRequest> boxes;
    std::vector<UINT> beeps;

  private:
    std::function<int(size_t)> answer_;
    UiScript* previous_;
};

// Holds every free global memory handle, so that the next allocations fail
// until some are given back.
class Exhaustion {
  public:
    // Takes everything at once, so from construction on an allocation fails until giveBack is
    // called. Whatever a test needs beforehand has to be allocated before this object exists.
    Exhaustion() { take(); }
    ~Exhaustion() {
        for (HGLOBAL h : held_) GlobalFree(h);
    }
    // Takes every handle that is free again; answers how many.
    size_t take() {
        size_t n = 0;
        // One byte is enough, since it is the handles that run out and not the bytes. The loop
        // ends at the first null answer.
        while (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1)) {
            held_.push_back(h);
            ++n;
        }
        return n;
    }
    void giveBack(size_t n) {
        // Stops early when nothing is held any more, so asking for more than was taken does no
        // harm.
        for (; n > 0 && !held_.empty(); --n) {
            GlobalFree(held_.back());
            held_.pop_back();
        }
    }

  private:
    std::vector<HGLOBAL> held_;
};

TEST(Memory, RetryRepeatsTheAllocationAndShowsTheBoxAgain) {
    mkptest::Owned a;
    MKP_indirect_block block = mkptest::corners(MKP_OBJECT_ELLIPSE, 10, 10, 50, 50);
    Exhaustion exhaustion;
    // The first box changes nothing, so the retry after it fails and brings up the second box.
    // That one frees 8 handles before it answers Retry, and the next attempt succeeds. The lambda
    // refers to exhaustion, which is declared first and so outlives the script.
    BoxAnswers user([&](size_t box) {
        if (box == 2) exhaustion.giveBack(8);
        return IDRETRY;
    });
    const MKP_error_code id = MKP_object_create_indirect(a, &block);
    EXPECT_GE(id, 0);
    ASSERT_EQ(user.boxes.size(), 2u);
    const MessageBoxRequest& box = user.boxes[0];
    // The text carries the size of the refused request, so this check depends on the size of the
    // ellipse's allocation and has to change with it.
    EXPECT_EQ(box.text,
              "Couldn't allocate 50 bytes, memory has been exhausted.\nTry exiting other "
              "applications");
    EXPECT_EQ(box.owner, HWND());
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, MB_ICONHAND);
    EXPECT_NE(box.style & MB_TASKMODAL, 0u);
    ASSERT_EQ(box.buttons.size(), 3u);
    EXPECT_EQ(box.buttons[0].id, IDABORT);
    EXPECT_EQ(box.buttons[1].id, IDRETRY);
    EXPECT_EQ(box.buttons[2].id, IDIGNORE);
    // One beep for each of the two boxes, with the same kind as the icon.
    EXPECT_EQ(user.beeps, (std::vector<UINT>{MB_ICONHAND, MB_ICONHAND}));
}

// Runs an operation with the first n allocations granted, for n = 0, 1, ...,
// each further one refused by Ignore: until it succeeds it must answer -1
// and give back every block it took.
void failEachAllocation(const char* what, const std::function<MKP_error_code()>& operation,
                        const std::function<void()>& undo = {}) {
    // granted is the number of allocations that may succeed in this round. Each round moves the
    // failure one allocation further, until the operation gets through.
    for (size_t granted = 0;; ++granted) {
        // Ends the loop for an operation that never succeeds. The assertion leaves only this
        // helper, and the calling test goes on.
        ASSERT_LT(granted, 200u) << what;
        MKP_error_code result;
        size_t returned;
        {
            // The inner scope matters: its end frees the held handles and restores the script, so
            // that undo and the next round run with normal memory.
            Exhaustion exhaustion;
            BoxAnswers user([](size_t) { return IDIGNORE; });
            exhaustion.giveBack(granted);
            result = operation();
            // A failure must be reported as out of memory and must have shown at least one box. A
            // round that succeeds is not checked for boxes.
            if (result < 0) {
                EXPECT_EQ(result, MKP_ERR_OUT_OF_MEMORY) << what << " with " << granted;
                EXPECT_FALSE(user.boxes.empty()) << what;
            }
            // Taken while the rest is still held, so the count is exactly what the operation left
            // free. With 3 granted and one block kept by a failed operation this gives 2, and the
            // comparison below fails.
            returned = exhaustion.take();
        }
        // A successful operation may keep its blocks, so the count is compared only after a
        // failure.
        if (result >= 0) {
            if (undo) undo();
            return;
        }
        EXPECT_EQ(returned, granted) << what << ": blocks left after a failure with " << granted;
    }
}

TEST(Memory, IgnoreFailsTheOperationAndNothingIsLeft) {
    // Every round overwrites made, with an error in the failing ones. The undo runs only after the
    // successful round, when made holds a real handle to destroy.
    MKP_error_code made = 0;
    failEachAllocation(
        "annotation", [&] { return made = ::MKP_annotation_create(); },
        [&] { ::MKP_annotation_destroy(MKP_annotation_handle(made)); });

    mkptest::Owned a;
    MKP_indirect_block block = mkptest::corners(MKP_OBJECT_ELLIPSE, 10, 10, 50, 50);
    failEachAllocation("ellipse", [&] { return MKP_object_create_indirect(a, &block); });
    // This text is set for good in the last round, and the check at the end of the test looks for
    // it after all the later failures.
    failEachAllocation("text", [&] { return MKP_object_text_set_next(a, "a text"); });
    failEachAllocation("font", [&] {
        return MKP_object_font_set_next(a, HFONT(GetStockObject(SYSTEM_FONT).value));
    });
    uint16_t lock = 40;
    // The lock number is raised before each attempt, so the rounds use 41, 42 and so on and no two
    // rounds share a number.
    failEachAllocation("lock", [&] { return MKP_annotation_lock_hide(a, ++lock); });
    MKP_user_object_type type{};
    type.code = 6000;
    failEachAllocation("user type", [&] { return MKP_annotation_user_object_add(a, &type); });
    failEachAllocation("enumeration", [&] {
        return MKP_annotation_enumerate(
            a, [](MKP_annotation_handle, uint32_t, uint16_t, uintptr_t) { return int32_t(1); }, 0);
    });
    // The annotation is whole after all of it.
    EXPECT_STREQ(MKP_next_text_get(a.block()), "a text");
}

// ---- Resources ----

struct Fonts {
    std::vector<uint32_t> ids;
    std::vector<LOGFONTA> fonts;
};
// Collects the font entries in the order of the store's own walk. The fonts are copied by value,
// so the result can be compared after the store has changed.
Fonts fontsOf(Annotation* ann) {
    Fonts f;
    MKP_list_iterator it;
    uint32_t id;
    const LOGFONTA* font;
    for (int more = MKP_res_font_first(ann, &it, &id, &font); more;
         more = MKP_res_font_next(ann, &it, &id, &font)) {
        f.ids.push_back(id);
        f.fonts.push_back(*font);
    }
    return f;
}

TEST(Resources, ANewAnnotationHoldsTheDefaultFontOnly) {
    mkptest::Owned a;
    Fonts f = fontsOf(a.block());
    // The default font sits in the store as an ordinary entry under id 0.
    ASSERT_EQ(f.ids, (std::vector<uint32_t>{0}));
    const LOGFONTA& font = f.fonts[0];
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(font.lfHeight, -15);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfCharSet, 1);
    EXPECT_EQ(font.lfOutPrecision, 7);
    EXPECT_EQ(font.lfPitchAndFamily, 0x20);
    MKP_list_iterator it;
    uint16_t id;
    const char* text;
    HBITMAP bitmap;
    // With nothing stored the first call already answers false, so a walk over an empty list does
    // not run its body.
    EXPECT_FALSE(MKP_res_string_first(a.block(), &it, &id, &text));
    EXPECT_FALSE(MKP_res_bitmap_first(a.block(), &it, &id, &bitmap));
}

TEST(Resources, StringsGetConsecutiveIdsAndKeepTheirOrder) {
    mkptest::Owned a;
    Annotation* b = a.block();
    const MKP_error_code one = MKP_res_string_add(b, MKP_mem_strdup("one"));
    const MKP_error_code two = MKP_res_string_add(b, MKP_mem_strdup("two"));
    ASSERT_GE(one, 0);
    // Compared with the id before it, not with a fixed number, so the test does not depend on
    // where the counter starts. The modulo covers the wrap: after 65534 comes 0.
    EXPECT_EQ(two, (one + 1) % 65535);
    EXPECT_STREQ(MKP_res_string_get(b, uint32_t(two)), "two");
    // An id taken in this annotation is skipped.
    ASSERT_EQ(MKP_res_string_add_with_id(b, uint16_t(two + 1), MKP_mem_strdup("taken")), two + 1);
    // Two + 1 was just given to "taken", so the counter passes over it and "three" gets two + 2.
    EXPECT_EQ(MKP_res_string_add(b, MKP_mem_strdup("three")), two + 2);
    MKP_list_iterator it;
    uint16_t id;
    const char* text;
    std::vector<std::string> order;
    for (int more = MKP_res_string_first(b, &it, &id, &text); more;
         more = MKP_res_string_next(b, &it, &id, &text)) {
        order.push_back(text);
    }
    // The walk gives the strings in the order they were added, whether their id was assigned or
    // chosen by the caller.
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "taken", "three"}));
    EXPECT_EQ(MKP_res_string_release(b, 65535), MKP_ERR_NO_MATCH);
    EXPECT_EQ(MKP_res_string_get(b, 65535), nullptr);
    EXPECT_EQ(MKP_res_string_release(b, uint32_t(one)), MKP_SUCCESS);
    // The first release removed the entry, so the second finds no match, the same answer as for an
    // id that was not there at all.
    EXPECT_EQ(MKP_res_string_release(b, uint32_t(one)), MKP_ERR_NO_MATCH);
    EXPECT_EQ(MKP_res_string_get(b, uint32_t(one)), nullptr);
}

// Stands in for the store's check whether an id is in use. With this one the search can only end
// by giving up.
bool everyIdTaken(void*, uint16_t) {
    return true;
}
bool onlyTopFree(void*, uint16_t id) {
    return id != 0xFFFF;
}

TEST(Resources, IdAllocationEndsWhenEveryIdIsTaken) {
    uint16_t counter = 100;
    // The search goes once round all ids and gives up, and the counter stands where it began.
    EXPECT_EQ(MKP_res_allocate_id(&counter, false, everyIdTaken, nullptr), -1);
    EXPECT_EQ(counter, 100);
    counter = 0xFFF0;
    // Starting at 0xFFF0 the search climbs past the taken ids to 0xFFFF. The counter then moves
    // one past the id it gave, which in 16 bits is 0.
    EXPECT_EQ(MKP_res_allocate_id(&counter, false, onlyTopFree, nullptr), 0xFFFF);
    EXPECT_EQ(counter, 0);  // wrapped
    counter = 0xFFF0;
    // With the flag set 0xFFFF is not handed out even though it is free, so the same search finds
    // nothing.
    EXPECT_EQ(MKP_res_allocate_id(&counter, true, onlyTopFree, nullptr), -1);
}

TEST(Resources, FontsAndBitmapsBySetAndRelease) {
    mkptest::Owned a;
    Annotation* b = a.block();
    LOGFONTA font = MKP_res_default_font();
    font.lfHeight = -30;
    const MKP_error_code added = MKP_res_font_add(b, font);
    ASSERT_GT(added, 0);  // font ids are never 0
    font.lfWeight = 700;
    // Setting an id that exists replaces its font in place; setting 4321, which does not exist
    // yet, adds an entry. The list below shows each id once.
    EXPECT_EQ(MKP_res_font_set(b, uint16_t(added), font), added);
    EXPECT_EQ(MKP_res_font_get(b, uint32_t(added))->lfWeight, 700);
    EXPECT_EQ(MKP_res_font_set(b, 4321, font), 4321);
    EXPECT_EQ(fontsOf(b).ids, (std::vector<uint32_t>{0, uint32_t(added), 4321}));
    EXPECT_EQ(MKP_res_font_release(b, 4321), MKP_SUCCESS);
    EXPECT_EQ(MKP_res_font_release(b, 4321), MKP_ERR_NO_MATCH);

    HBITMAP first = CreateBitmap(4, 4, 1, 1, nullptr);
    HBITMAP second = CreateBitmap(4, 4, 1, 1, nullptr);
    const MKP_error_code bid = MKP_res_bitmap_add(b, first);
    ASSERT_GE(bid, 0);
    EXPECT_EQ(MKP_res_bitmap_get(b, uint32_t(bid)), first);
    // Replacing the bitmap does not delete the old one, while releasing the entry deletes the
    // bitmap it holds. GetObject answers 0 for a deleted handle, which tells the two apart, and
    // only the first is left for the test to delete.
    EXPECT_EQ(MKP_res_bitmap_set(b, uint16_t(bid), second), bid);  // the first stays the caller's
    BITMAP info;
    EXPECT_GT(GetObject(first, sizeof info, &info), 0);
    EXPECT_EQ(MKP_res_bitmap_release(b, uint32_t(bid)), MKP_SUCCESS);
    EXPECT_EQ(GetObject(second, sizeof info, &info), 0);  // deleted with its entry
    DeleteObject(first);
}

// ---- Next attributes ----

TEST(NextAttributes, AFreshAnnotationMakesBlackOnWhiteOneUnitSolidTransparentObjects) {
    mkptest::Owned a;
    const uint32_t id = mkptest::ellipse(a, 10, 10, 60, 60);
    // The attributes are read from the stored record by offset, so this also fixes the layout of
    // the box types.
    const uint8_t* rec = MKP_store_record(a.block(), id);
    EXPECT_EQ(MKP_rec_get<uint32_t>(rec, box::kForeground), 0x000000u);
    EXPECT_EQ(MKP_rec_get<uint32_t>(rec, box::kBackground), 0xFFFFFFu);
    EXPECT_EQ(MKP_rec_get<uint16_t>(rec, box::kThickness), 1);
    EXPECT_EQ(MKP_rec_get<uint16_t>(rec, box::kStyle), 0);
    EXPECT_EQ(MKP_rec_get<uint16_t>(rec, box::kMode), MKP_PAINT_TRANSPARENT);
    EXPECT_EQ(MKP_rec_get<uint16_t>(rec, box::kPattern), MKP_PATTERN_SOLID);
    EXPECT_EQ(MKP_rec_get<uint16_t>(rec, box::kAngle), 0);
    EXPECT_EQ(rec[kOffReserved], 0);
    EXPECT_EQ(MKP_rec_get<uint16_t>(rec, 36), 0);  // reserved
    EXPECT_EQ(MKP_rec_get<uint32_t>(rec, kOffTag), 0u);
    EXPECT_EQ(rec[kOffReady], 1);
    EXPECT_EQ(a.block()->next_attributes->font_id, 0);
    EXPECT_STREQ(MKP_next_text_get(a.block()), "");
}

TEST(NextAttributes, SettingTheNextFontTwiceLeavesOnlyTheSecond) {
    mkptest::Owned a;
    Annotation* b = a.block();
    const HFONT system(GetStockObject(SYSTEM_FONT).value);
    const HFONT device(GetStockObject(DEVICE_DEFAULT_FONT).value);
    ASSERT_EQ(MKP_object_font_set_next(a, system), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_font_set_next(a, device), MKP_SUCCESS);
    const Fonts f = fontsOf(b);
    // A single id remains: setting the next font removes the entry of the font before it, the
    // default one under id 0 included.
    ASSERT_EQ(f.ids, (std::vector<uint32_t>{b->next_attributes->font_id}));
    LOGFONTA expected;
    ASSERT_EQ(GetObject(device, sizeof expected, &expected), int(sizeof expected));
    // Compares all bytes of the structure, also those behind the end of the face name.
    EXPECT_EQ(std::memcmp(&f.fonts[0], &expected, sizeof expected), 0);

    // No font, or a handle of something else: refused, nothing changes.
    EXPECT_EQ(MKP_object_font_set_next(a, HFONT()), MKP_ERR_FONT_INVALID);
    // A brush is a valid GDI handle but no font, so a check for null alone would not refuse it.
    HBRUSH brush = CreateSolidBrush(0x123456);
    EXPECT_EQ(MKP_object_font_set_next(a, HFONT(brush.value)), MKP_ERR_FONT_INVALID);
    DeleteObject(brush);
    EXPECT_EQ(fontsOf(b).ids, f.ids);
}

TEST(NextAttributes, TheBackgroundImageKindIsTheLastOneSet) {
    mkptest::Owned a;
    Annotation* b = a.block();
    HGLOBAL dib = GlobalAlloc(GHND, 64);
    static const unsigned char bytes[64] = {};
    EXPECT_EQ(MKP_annotation_DIB_handle_set(a, HGLOBAL()), MKP_ERR_DIB_INVALID);
    EXPECT_EQ(MKP_annotation_DIB_pointer_set(a, nullptr), MKP_ERR_DIB_INVALID);
    ASSERT_EQ(MKP_annotation_DIB_handle_set(a, dib), MKP_SUCCESS);
    // Each getter answers its value only while its kind is the current one. After the pointer is
    // set the handle getter gives null, and after the bitmap is set the pointer getter does.
    EXPECT_EQ(MKP_next_dib_handle_get(b), dib);
    ASSERT_EQ(MKP_annotation_DIB_pointer_set(a, bytes), MKP_SUCCESS);
    EXPECT_EQ(b->next_attributes->image_kind, kImageDibPointer);
    EXPECT_EQ(MKP_next_dib_handle_get(b), HGLOBAL());
    EXPECT_EQ(MKP_next_dib_pointer_get(b), bytes);
    // No bitmap is created for this: 7 is passed as a handle and has to come back as given.
    ASSERT_EQ(MKP_annotation_DDB_set(a, HBITMAP(7u)), MKP_SUCCESS);
    EXPECT_EQ(MKP_next_dib_pointer_get(b), nullptr);
    EXPECT_EQ(MKP_next_ddb_get(b), HBITMAP(7u));
    // The annotation does not take over the memory block, so the test frees it.
    GlobalFree(dib);
}

TEST(NextAttributes, ValuesAreCheckedAndConverted) {
    mkptest::Owned a;
    Annotation* b = a.block();
    // The highest paint mode is 7, so 8 is the first value refused.
    EXPECT_EQ(MKP_object_mode_set_next(a, 8), MKP_ERR_PAINT_MODE_INVALID);
    EXPECT_EQ(MKP_object_mode_set_next(a, 7), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_line_style_set_next(a, 5), MKP_ERR_LINE_STYLE_INVALID);
    EXPECT_EQ(MKP_object_pattern_set_next(a, 7), MKP_ERR_PATTERN_INVALID);
    EXPECT_EQ(MKP_object_arrow_set_next(a, 12, 4), MKP_ERR_ARROW_TYPE_INVALID);
    EXPECT_EQ(MKP_object_arrow_set_next(a, 12, 1), MKP_SUCCESS);
    // The arrow size set for the next object lands in the annotation's own field, the same one
    // MKP_annotation_arrow_set writes.
    EXPECT_EQ(b->arrow_head_size, 12);
    EXPECT_EQ(MKP_object_line_thickness_set_next(a, 5), MKP_SUCCESS);
    // The division drops the fraction: 6 x 32767 = 196602, divided by 1700 is 115.6, stored as
    // 115.
    EXPECT_EQ(b->next_attributes->line_thickness, 115);  // (5 + 1) x 32767 / 1700
    // The limit is 65535 characters without the closing zero: 65536 are refused, and one character
    // less is kept whole.
    std::string longText(65536, 'x');
    EXPECT_EQ(MKP_object_text_set_next(a, longText.c_str()), MKP_ERR_POINTER_INVALID);
    longText.pop_back();
    EXPECT_EQ(MKP_object_text_set_next(a, longText.c_str()), MKP_SUCCESS);
    EXPECT_EQ(std::strlen(MKP_next_text_get(b)), 65535u);
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 1, nullptr);
    EXPECT_EQ(MKP_object_bitmap_set_next(a, bitmap), MKP_SUCCESS);
    EXPECT_EQ(MKP_res_bitmap_get(b, b->next_attributes->bitmap_id),
              bitmap);  // owned by the store now
}

// ---- The module's strings ----

TEST(Strings, ErrorTextsAndTypeNames) {
    char text[80];
    struct Entry {
        UINT id;
        const char* text;
    };
    const Entry entries[] = {
        {MKP_ERROR_TEXT_ID(MKP_SUCCESS), "Success."},
        {MKP_ERROR_TEXT_ID(MKP_ERR_HOST_WINDOW_INVALID), "hWndRedline property invalid."},
        {MKP_ERROR_TEXT_ID(MKP_ERR_DIB_OR_DDB_UNDEFINED), "Undefined DIB or DDB."},
        {MKP_ERROR_TEXT_ID(MKP_ERR_INVALID_VALUE), "Invalid value."},
        {MKP_TYPE_NAME_INVALID, "Invalid Object"},
        {100 + MKP_OBJECT_ELLIPSE, "Ellipse"},
        {100 + MKP_OBJECT_HOT_SPOT, "Hot Spot"},
        {MKP_TYPE_NAME_USER, "User Defined"},
    };
    for (const Entry& e : entries) {
        ASSERT_GT(LoadStringA(ThisModule(), e.id, text, sizeof text), 0) << e.id;
        EXPECT_STREQ(text, e.text);
    }
    // An error number without a text loads nothing, and LoadStringA answers 0.
    EXPECT_EQ(LoadStringA(ThisModule(), MKP_ERROR_TEXT_ID(-41), text, sizeof text), 0);
}

}  // namespace
