// Delete, copy, cut and paste through the private clipboard format between
// two annotations of this process, with their undo, and blocks that are not
// ours or do not fit their size.
#include <gtest/gtest.h>
#include <win/clipboard.h>
#include <win/memory.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/clipboard.h"
#include "engine/handle.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

using Bytes = std::vector<uint8_t>;

// Every test moves objects between annotations a and b through the one system clipboard, so a
// block left there by one step is what the next paste reads. The host's reaction logs
// notifications into notes, and the helpers read back store order, selection and pixels for
// comparison.
class ClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lambda answers false even for MKP_NOTIFY: it listens and leaves the message
        // unhandled. lParam carries the address of a record, so its bytes are copied out and the
        // id is kept by value in notes.
        host.react([this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT*) {
            if (message == MKP_NOTIFY) {
                MKP_notify_record n;
                std::memcpy(&n, reinterpret_cast<const void*>(lParam), sizeof n);
                const uint32_t id = n.id;
                notes.push_back({uint32_t(wParam), id});
            }
            return false;
        });
    }
    // Walks from MKP_store_last backwards, so the result runs opposite to the MKP_store_first walk
    // further down. Tests that index the result depend on this order; an empty store gives an
    // empty vector.
    std::vector<uint32_t> ids(Annotation* ann) {
        std::vector<uint32_t> out;
        MKP_list_iterator it{};
        uint32_t id = 0;
        for (int more = MKP_store_last(ann, &it, &id); more;
             more = MKP_store_previous(ann, &it, &id))
            out.push_back(id);
        return out;
    }
    std::vector<uint32_t> selection(Annotation* ann) {
        std::vector<uint32_t> out;
        MKP_list_iterator it{};
        uint32_t id = 0;
        for (int more = MKP_sel_first(ann, &it, &id); more; more = MKP_sel_next(ann, &it, &id))
            out.push_back(id);
        return out;
    }
    // The bitmap has to be set as the next attribute before the create call, because the indirect
    // block itself carries only type and corners. A negative result is an error code, hence the
    // check before the cast, which would turn it into a large id.
    uint32_t stamp(Annotation* ann, int x) {
        EXPECT_EQ(MKP_object_bitmap_set_next(ann->self, mkptest::patternBitmap(24, 16, 24, x)),
                  MKP_SUCCESS);
        const MKP_indirect_block b = mkptest::corners(MKP_OBJECT_STAMP, x, 20, x + 48, 52);
        const MKP_error_code id = MKP_object_create_indirect(ann->self, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    static mkptest::Pixels paint(Annotation* ann) {
        mkptest::MemoryCanvas canvas(200, 100);
        MKP_store_paint_all(ann, canvas);
        return mkptest::snapshot(canvas);
    }
    // SetClipboardData wants a movable block, and once it succeeds the system owns the memory, so
    // nothing frees it here. EmptyClipboard comes first to drop the formats of the previous copy.
    static void putBlock(UINT format, const Bytes& bytes) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(HWND()));
        EmptyClipboard();
        SetClipboardData(format, block);
        CloseClipboard();
    }
    // The handle still belongs to the clipboard, so the bytes are copied out before CloseClipboard
    // and the handle is not freed. A clipboard that cannot be opened, or lacks the format, gives
    // an empty vector.
    static Bytes takeBlock(UINT format) {
        Bytes out;
        if (!OpenClipboard(HWND())) return out;
        HGLOBAL block = HGLOBAL(GetClipboardData(format).value);
        if (block) {
            const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
            out.assign(p, p + GlobalSize(block));
            GlobalUnlock(block);
        }
        CloseClipboard();
        return out;
    }

    mkptest::Host host{300, 200};
    // Passed as they are to the exports, which take a handle; block() gives the Annotation that
    // the engine's own functions take, and stamp() goes back the other way through ann->self.
    mkptest::Owned a, b;
    std::vector<std::pair<uint32_t, uint32_t>> notes;  // event, id
};

TEST_F(ClipboardTest, AStampPastedIntoAnotherAnnotationKeepsItsPicture) {
    const uint32_t id = stamp(a.block(), 30);
    ASSERT_EQ(MKP_object_copy(a, id), MKP_SUCCESS);
    uint32_t available = 0;
    ASSERT_EQ(MKP_annotation_paste_available(b, &available), MKP_SUCCESS);
    EXPECT_EQ(available, 1u);
    ASSERT_EQ(MKP_annotation_paste(b, host), MKP_SUCCESS);
    ASSERT_EQ(ids(b.block()).size(), 1u);
    const uint32_t pasted = ids(b.block())[0];
    const uint8_t* from = MKP_store_record(a.block(), id);
    const uint8_t* to = MKP_store_record(b.block(), pasted);
    // The pasted record must name a bitmap of its own, so an id carried over unchanged from a
    // would fail. The equal pictures below then show that the new id leads to the same image.
    EXPECT_NE(MKP_rec_get<uint32_t>(MKP_record_bitmap_id(const_cast<uint8_t*>(to)), 0),
              MKP_rec_get<uint32_t>(MKP_record_bitmap_id(const_cast<uint8_t*>(from)), 0));
    EXPECT_EQ(paint(b.block()), paint(a.block()));
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.back(), (std::pair<uint32_t, uint32_t>{MKP_NOTIFY_CREATE, pasted}));
}

TEST_F(ClipboardTest, PastingTwiceGivesTwoObjectsOnlyTheSecondSelected) {
    mkptest::addEveryType(a, false);
    // The index counts in the order of ids(), so it depends on the order in which addEveryType
    // adds its objects. The string check at the end fails if another object is picked.
    const uint32_t text = ids(a.block())[9];  // the Text "abc"
    ASSERT_EQ(MKP_object_copy(a, text), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_paste(b, host), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_paste(b, host), MKP_SUCCESS);
    const std::vector<uint32_t> both = ids(b.block());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0], both[1]);
    EXPECT_EQ(selection(b.block()), std::vector<uint32_t>{both[1]});
    const uint8_t* r0 = MKP_store_record(b.block(), both[0]);
    const uint8_t* r1 = MKP_store_record(b.block(), both[1]);
    const uint32_t length = MKP_rec_length(r0);
    // Same place and kind; each names a text of its own that reads "abc".
    EXPECT_EQ(std::memcmp(r0 + kHeaderSize, r1 + kHeaderSize, text::kFontId - kHeaderSize), 0);
    EXPECT_EQ(length, MKP_rec_length(MKP_store_record(a.block(), text)));
    const uint32_t s0 = MKP_rec_get<uint32_t>(r0, text::kStringId);
    const uint32_t s1 = MKP_rec_get<uint32_t>(r1, text::kStringId);
    EXPECT_NE(s0, s1);
    EXPECT_STREQ(MKP_res_string_get(b.block(), s1), "abc");
}

TEST_F(ClipboardTest, UndoTakesBackCutsPastesAndDeletes) {
    // The boxes span x 10 to 58 and 90 to 138, so they do not overlap and the pixel comparison
    // after the undo does not depend on which is painted first.
    const uint32_t one = stamp(a.block(), 10), two = stamp(a.block(), 90);
    ASSERT_EQ(MKP_sel_select_draw(a.block(), host, one), MKP_SUCCESS);
    ASSERT_EQ(MKP_sel_select_draw(a.block(), host, two), MKP_SUCCESS);
    const mkptest::Pixels before = paint(a.block());

    // Cut and one undo.
    ASSERT_EQ(MKP_object_cut_selected(a, host), MKP_SUCCESS);
    EXPECT_TRUE(ids(a.block()).empty());
    ASSERT_EQ(MKP_undo_step(a.block(), host), MKP_SUCCESS);
    EXPECT_EQ(ids(b.block()).size(), 0u);
    std::vector<uint32_t> restored = ids(a.block());
    // Sorted because the order after an undo is not what is tested; the expected list relies on
    // the second stamp having the higher id.
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, (std::vector<uint32_t>{one, two}));
    std::vector<uint32_t> sel = selection(a.block());
    std::sort(sel.begin(), sel.end());
    EXPECT_EQ(sel, (std::vector<uint32_t>{one, two}));
    EXPECT_EQ(paint(a.block()), before);

    // A paste of the two, then its undo: both go, the selection before is back.
    const uint32_t kept = stamp(b.block(), 50);
    ASSERT_EQ(MKP_sel_select_draw(b.block(), host, kept), MKP_SUCCESS);
    // Nothing is copied anew: this pastes the block the cut above left on the clipboard, which the
    // undo in a did not take back. The two pasted objects replace kept as the selection.
    ASSERT_EQ(MKP_annotation_paste(b, host), MKP_SUCCESS);
    EXPECT_EQ(ids(b.block()).size(), 3u);
    EXPECT_EQ(selection(b.block()).size(), 2u);
    ASSERT_EQ(MKP_undo_step(b.block(), host), MKP_SUCCESS);
    EXPECT_EQ(ids(b.block()), std::vector<uint32_t>{kept});
    EXPECT_EQ(selection(b.block()), std::vector<uint32_t>{kept});

    // Deleting the selected object and undoing: the same id, an Undelete
    // notification, selected again.
    notes.clear();
    ASSERT_EQ(MKP_object_delete_selected(b, host), MKP_SUCCESS);
    EXPECT_TRUE(ids(b.block()).empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], (std::pair<uint32_t, uint32_t>{MKP_NOTIFY_DELETE, kept}));
    ASSERT_EQ(MKP_undo_step(b.block(), host), MKP_SUCCESS);
    EXPECT_EQ(ids(b.block()), std::vector<uint32_t>{kept});
    EXPECT_EQ(selection(b.block()), std::vector<uint32_t>{kept});
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], (std::pair<uint32_t, uint32_t>{MKP_NOTIFY_UNDELETE, kept}));

    // Nothing selected: nothing deleted, nothing recorded.
    MKP_sel_clear(b.block(), host);
    const int32_t records = MKP_undo_count(b.block());
    // An empty selection is a success, not an error, and must leave the undo count alone;
    // otherwise a later undo step would appear to do nothing. Deleting by an id that no object has
    // does report an error.
    EXPECT_EQ(MKP_object_delete_selected(b, host), MKP_SUCCESS);
    EXPECT_EQ(MKP_undo_count(b.block()), records);
    EXPECT_EQ(ids(b.block()).size(), 1u);
    EXPECT_EQ(MKP_object_delete(b, host, 0x7FFFFFF0), MKP_ERR_OBJECT_ID_INVALID);
}

TEST_F(ClipboardTest, BlocksThatAreNotOursOrDoNotFitPasteNothing) {
    mkptest::addEveryType(a, false);
    MKP_list_iterator it{};
    uint32_t id = 0;
    // Selecting all types puts records with texts, fonts and bitmaps into one block, which gives
    // the damage cases below something of each sort to hit.
    for (int more = MKP_store_first(a.block(), &it, &id); more;
         more = MKP_store_next(a.block(), &it, &id))
        ASSERT_EQ(MKP_sel_add(a.block(), id), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_copy_selected(a), MKP_SUCCESS);
    const UINT format = a.block()->clipboard_format;
    const Bytes good = takeBlock(format);
    ASSERT_GT(good.size(), 256u);
    EXPECT_EQ(MKP_clip_check(good.data(), good.size()), MKP_SUCCESS);
    const uint32_t first = MKP_rec_get<uint32_t>(good.data(), 256);
    auto u32at = [](const Bytes& b, size_t at) { return MKP_rec_get<uint32_t>(b.data(), at); };
    auto put32 = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // Where the first text length and the first DIB header stand.
    size_t textAt = 0, dibAt = 0;
    // Records start at 256, after the header, and each begins with its own length. Behind a record
    // come the parts its type has, in this order: a text as a 4-byte length and its bytes, 60
    // bytes of font, a DIB. The accessors return null for a part the type lacks.
    for (size_t at = 256; at < good.size() && (textAt == 0 || dibAt == 0);) {
        Bytes rec(good.begin() + ptrdiff_t(at),
                  good.begin() + ptrdiff_t(at + MKP_rec_get<uint32_t>(good.data(), at)));
        at += rec.size();
        if (MKP_record_string_id(rec.data()) != nullptr) {
            if (textAt == 0) textAt = at;
            at += 4 + MKP_rec_get<uint32_t>(good.data(), at);
        }
        if (MKP_record_font_id(rec.data()) != nullptr) at += 60;
        if (MKP_record_bitmap_id(rec.data()) != nullptr) {
            if (dibAt == 0) dibAt = at;
            BITMAPINFOHEADER h;
            std::memcpy(&h, good.data() + at, 40);
            // Skips a 40-byte header and the padded rows, with no colour table between them. It
            // matters when a bitmap comes before the first text, because the walk then has to go
            // on to the next record.
            at += 40 + DibRowBytes(h.biWidth, h.biBitCount) * size_t(h.biHeight);
        }
    }
    ASSERT_NE(textAt, 0u);
    ASSERT_NE(dibAt, 0u);
    // Each edit damages one place in a fresh copy: the header size at 0, the count at 20, the
    // first record's length at 256, or fields found by the walk. In the DIB header, width is at 4
    // and height at 8. A text's length includes its NUL, so with length 4 the NUL sits at textAt +
    // 7.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
    } cases[] = {
        {"another magic", [](Bytes& b) { b[4] ^= 0x10; }},
        {"a header size past the end", [&](Bytes& b) { put32(b, 0, uint32_t(b.size()) + 1); }},
        {"a count past the end", [&](Bytes& b) { put32(b, 20, 1000); }},
        {"a record length past the end", [&](Bytes& b) { put32(b, 256, uint32_t(b.size())); }},
        {"a record length below its header", [&](Bytes& b) { put32(b, 256, 8); }},
        {"a record length not its type's", [&](Bytes& b) { put32(b, 256, first - 2); }},
        {"a DIB cut short", [](Bytes& b) { b.pop_back(); }},
        {"a text length past the end", [&](Bytes& b) { put32(b, textAt, 0x7FFFFFF0); }},
        {"a text without its NUL", [&](Bytes& b) { b[textAt + 4 + u32at(b, textAt) - 1] = 'x'; }},
        {"a DIB height past the end", [&](Bytes& b) { put32(b, dibAt + 8, 0x100000); }},
        {"a DIB width that overflows", [&](Bytes& b) { put32(b, dibAt + 4, 0x7FFFFFFF); }},
        {"shorter than the header", [](Bytes& b) { b.erase(b.begin() + 100, b.end()); }},
    };
    for (const Case& c : cases) {
        Bytes block = good;
        c.edit(block);
        putBlock(format, block);
        EXPECT_EQ(MKP_annotation_paste(b, host), MKP_ERR_CLIPBOARD_CORRUPTED) << c.what;
        // A rejected block must add nothing at all, not even the intact records ahead of the
        // damage. All cases share b, so a leftover would also fail the cases after it.
        EXPECT_TRUE(ids(b.block()).empty()) << c.what;
    }
    // The block as it was pastes every object with its picture.
    putBlock(format, good);
    ASSERT_EQ(MKP_annotation_paste(b, host), MKP_SUCCESS);
    EXPECT_EQ(ids(b.block()).size(), ids(a.block()).size());
    EXPECT_EQ(paint(b.block()), paint(a.block()));
}

}  // namespace
