// Merging into the page image (DIB by handle and by pointer, DDB) and the
// metafile exports: drawn at page resolution, the virtual size restored
// exactly, and the errors of a missing or unusable image.
#include <gtest/gtest.h>
#include <win/clipboard.h>
#include <win/dib.h>
#include <win/memory.h>
#include <win/metafile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/handle.h"
#include "engine/merge.h"
#include "engine/record.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_test.h"

using namespace mkp;
using namespace win;

namespace {

constexpr int kWidth = 1700, kHeight = 2200;
// Offsets in a packed DIB: the pixels follow a 40-byte header and a colour table of 256 entries of
// 4 bytes, so they start at byte 1064.
constexpr int kInfo = 40, kTable = 1024;

// Plays a metafile onto a white page-sized canvas.
mkptest::Pixels played(HMETAFILE metafile) {
    mkptest::MemoryCanvas canvas(kWidth, kHeight);
    EXPECT_TRUE(PlayMetaFile(canvas, metafile));
    return mkptest::snapshot(canvas);
}

// Counts pixels off white outside columns 95 to 605 and rows 95 to 105, which is the fixture's
// line with a margin of 5 pixels around it. It expects a page-sized picture.
int strayPlayed(const mkptest::Pixels& p) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (p.at(x, y) != 0xFFFFFF && (x < 95 || x > 605 || y < 95 || y > 105)) ++n;
    return n;
}

class MergeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), kWidth, kHeight), MKP_SUCCESS);
        // Half size on screen: the line below lies at (100, 100)-(600, 100)
        // on the page (a row lower: creation rounds).
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), kWidth / 2, kHeight / 2), MKP_SUCCESS);
        // Created after both sizes are set, because the corners are screen positions at half
        // scale: 50 to 300 across a width of 850 is 100 to 600 across the page's 1700.
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_LINE, 50, 50, 300, 50);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        ASSERT_GE(id, 0);
        line = uint32_t(id);
    }
    void TearDown() override {
        // Only tests that call whiteDib have a block to free. The fixture keeps ownership even
        // when the handle is given to the annotation.
        if (dib) GlobalFree(dib);
    }
    // A white 8-bit DIB of the page's size with a grey-ramp colour table.
    uint8_t* whiteDib() {
        // The block is returned locked and stays recorded in dib. The caller has to unlock it once
        // it is done with the pointer.
        PackedDibFormat f;
        f.width = kWidth;
        f.height = kHeight;
        f.bitCount = 8;
        dib = CreatePackedDib(f);
        EXPECT_TRUE(dib);
        auto* p = static_cast<uint8_t*>(GlobalLock(dib));
        for (int i = 0; i < 256; ++i) {
            // Entry i gets the value i in its three colour bytes, so index 0 is black and 255 is
            // white; that is why filling the pixels with 255 makes a white page.
            p[kInfo + 4 * i] = p[kInfo + 4 * i + 1] = p[kInfo + 4 * i + 2] = uint8_t(i);
        }
        std::memset(p + kInfo + kTable, 255, size_t(rowBytes()) * kHeight);
        return p;
    }
    // DIB rows are padded to a multiple of 4 bytes. For 1700 pixels of 8 bits: 13631 / 32 = 425,
    // times 4 is 1700, so this width needs no padding.
    static int rowBytes() { return (kWidth * 8 + 31) / 32 * 4; }
    // The pixel index at a page position of the (bottom-up) DIB.
    static uint8_t at(const uint8_t* p, int x, int y) {
        // Row 0 of the page is stored last: y = 0 reads stored row 2199 and y = 2199 reads stored
        // row 0. One byte is one pixel.
        return p[kInfo + kTable + size_t(kHeight - 1 - y) * rowBytes() + x];
    }
    // Pixels off white, outside the band y0..y1 of x0..x1.
    static int strayPixels(const uint8_t* p, int x0, int y0, int x1, int y1) {
        // The band's edges are inclusive: a pixel on x0, x1, y0 or y1 does not count as stray.
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (at(p, x, y) != 255 && (x < x0 || x > x1 || y < y0 || y > y1)) ++n;
        return n;
    }
    // Reads the stored mapping itself, so that a size restored only nearly, or an unset -1
    // replaced by a computed size, is noticed.
    void expectVirtual(int32_t width, int32_t height) {
        EXPECT_EQ(a.block()->view_mapping->virtual_width, width);
        EXPECT_EQ(a.block()->view_mapping->virtual_height, height);
    }

    mkptest::Owned a;
    uint32_t line = 0;
    HGLOBAL dib{};
};

TEST_F(MergeTest, ALineIsDrawnAtItsPagePositionAndHeaderAndTableStay) {
    uint8_t* p = whiteDib();
    // A copy, taken while the block is locked, to compare with the bytes after the merge.
    const std::vector<uint8_t> head(p, p + kInfo + kTable);
    GlobalUnlock(dib);
    ASSERT_EQ(MKP_annotation_DIB_handle_set(a, dib), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_merge(a), MKP_SUCCESS);
    // The block is locked again rather than reusing the old pointer, which held only until the
    // unlock.
    p = static_cast<uint8_t*>(GlobalLock(dib));
    EXPECT_EQ(std::vector<uint8_t>(p, p + kInfo + kTable), head);
    // One point near each end and one in the middle of the line. The values are palette indices,
    // so 0 is black.
    for (int x : {110, 350, 590}) EXPECT_EQ(at(p, x, 101), 0) << x;
    EXPECT_EQ(at(p, 94, 101), 255);
    EXPECT_EQ(at(p, 100, 110), 255);
    EXPECT_EQ(strayPixels(p, 95, 95, 605, 105), 0);
    GlobalUnlock(dib);
    expectVirtual(kWidth / 2, kHeight / 2);
}

TEST_F(MergeTest, ADibByPointerIsMergedInPlace) {
    uint8_t* p = whiteDib();
    // The annotation gets the bare address, so the block stays locked until the merge and the
    // check are over.
    ASSERT_EQ(MKP_annotation_DIB_pointer_set(a, p), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_merge(a), MKP_SUCCESS);
    EXPECT_EQ(at(p, 350, 101), 0);
    GlobalUnlock(dib);
}

TEST_F(MergeTest, AnUnsetVirtualSizeStaysUnsetSoThePhysicalSizeStillRescales) {
    ASSERT_EQ(MKP_view_virtual_size_set(a.block(), -1, -1), MKP_SUCCESS);
    whiteDib();
    GlobalUnlock(dib);
    ASSERT_EQ(MKP_annotation_DIB_handle_set(a, dib), MKP_SUCCESS);
    // The same logical point is mapped before and after. With no virtual size set, the device
    // position follows the physical size, so halving that size must halve the position. A page
    // size left behind by the merge would hold it still.
    const POINT before = MKP_view_to_device(a.block(), {16383, 16383});
    ASSERT_EQ(MKP_annotation_merge(a), MKP_SUCCESS);
    expectVirtual(-1, -1);
    ASSERT_EQ(MKP_view_physical_size_set(a.block(), kWidth / 2, kHeight / 2), MKP_SUCCESS);
    const POINT after = MKP_view_to_device(a.block(), {16383, 16383});
    // Integer rounding in the mapping and in the halving may differ by one.
    EXPECT_NEAR(after.x, before.x / 2, 1);
    EXPECT_NEAR(after.y, before.y / 2, 1);
}

TEST_F(MergeTest, ADdbIsPaintedThrough) {
    mkptest::MemoryCanvas canvas(kWidth, kHeight);
    // Selecting the earlier bitmap back frees canvas.bitmap for the merge; it is selected again
    // below so that the snapshot can read it.
    SelectObject(canvas.dc, canvas.previous);  // a bitmap is selected into one DC at a time
    ASSERT_EQ(MKP_annotation_DDB_set(a, canvas.bitmap), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_merge(a), MKP_SUCCESS);
    SelectObject(canvas.dc, canvas.bitmap);
    const mkptest::Pixels p = mkptest::snapshot(canvas);
    EXPECT_EQ(p.at(350, 101), 0x000000u);
    EXPECT_EQ(strayPlayed(p), 0);
    expectVirtual(kWidth / 2, kHeight / 2);
}

TEST_F(MergeTest, ErrorsOfAMissingOrUnusableImage) {
    // Neither a DIB nor a DDB has been set at this point.
    EXPECT_EQ(MKP_annotation_merge(a), MKP_ERR_DIB_OR_DDB_UNDEFINED);
    EXPECT_EQ(MKP_annotation_merge(MKP_annotation_handle(12345)), MKP_ERR_INVALID_HANDLE);

    // A block shorter than its header's image.
    uint8_t* p = whiteDib();
    GlobalUnlock(dib);
    // The header and table are copied whole and promise 1700 by 2200 pixels, 3740000 bytes, but
    // only 16 bytes follow them.
    HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, kInfo + kTable + 16);
    std::memcpy(GlobalLock(small), p, kInfo + kTable);
    GlobalUnlock(small);
    ASSERT_EQ(MKP_annotation_DIB_handle_set(a, small), MKP_SUCCESS);
    EXPECT_EQ(MKP_annotation_merge(a), MKP_ERR_DIB_INVALID);
    // A header of no image.
    auto* q = static_cast<uint8_t*>(GlobalLock(small));
    // The annotation still holds this handle, so the same block is examined again, now with a
    // header of zeros.
    std::memset(q, 0, kInfo);
    GlobalUnlock(small);
    EXPECT_EQ(MKP_annotation_merge(a), MKP_ERR_DIB_INVALID);
    GlobalFree(small);

    // A DDB that is not a bitmap.
    HBRUSH brush = CreateSolidBrush(0);
    // The setter accepts the brush without complaint; the wrong kind of object is reported only by
    // the merge.
    ASSERT_EQ(MKP_annotation_DDB_set(a, HBITMAP(brush.value)), MKP_SUCCESS);
    EXPECT_EQ(MKP_annotation_merge(a), MKP_ERR_DDB_INVALID);
    DeleteObject(brush);
    // The failed merges must leave the virtual size as it was, too.
    expectVirtual(kWidth / 2, kHeight / 2);
}

TEST_F(MergeTest, AMetafileFileHoldsTheObjectsAtPagePositionsAndNoSelectionFrames) {
    // The line is selected on purpose: without a selection there would be no frames to leave out
    // and the stray count would prove nothing about them.
    ASSERT_EQ(MKP_sel_add(a.block(), line), MKP_SUCCESS);
    const std::string name = ::testing::TempDir() + "merge_test.wmf";
    // A file left from an earlier run could otherwise pass for the new one.
    std::filesystem::remove(name);
    ASSERT_EQ(MKP_annotation_save_WMF(a, name.c_str()), MKP_SUCCESS);
    expectVirtual(kWidth / 2, kHeight / 2);
    HMETAFILE metafile = GetMetaFileA(name.c_str());
    ASSERT_TRUE(metafile);
    const mkptest::Pixels p = played(metafile);
    DeleteMetaFile(metafile);
    EXPECT_EQ(p.at(110, 101), 0x000000u);
    EXPECT_EQ(p.at(590, 101), 0x000000u);
    EXPECT_EQ(strayPlayed(p), 0);
    // Another reader of the format (libwmf-bin) takes the file as well.
    const std::string svg = name + ".svg";
    const std::string command = "wmf2svg -o '" + svg + "' '" + name + "' >/dev/null 2>&1";
    // The shell is asked first whether the tool exists; where it does not, this part is skipped
    // and the test can still pass.
    if (std::system("command -v wmf2svg >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(svg);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // One line of 500 pixels, nothing else (wmf2svg crops to what is drawn).
        auto count = [&](const std::string& what) {
            size_t n = 0;
            // Each search starts one character after the last match, so the loop moves on and ends
            // at npos.
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
                ++n;
            return n;
        };
        // The blank after "<line" belongs to the pattern and keeps longer element names from
        // matching.
        EXPECT_EQ(count("<line "), 1u) << text;
        EXPECT_EQ(count("<rect") + count("<polygon") + count("<polyline") + count("<path"), 0u)
            << text;
        // Columns 100 to 600 with both ends counted are 501.
        EXPECT_NE(text.find("width=\"501\""), std::string::npos) << text;
        std::filesystem::remove(svg);
    }
    std::filesystem::remove(name);
}

TEST_F(MergeTest, AMetafileThatCannotBeWrittenIs20) {
    // The folder does not exist, so the file cannot be created. A null name is a different error,
    // reported as an invalid pointer.
    EXPECT_EQ(MKP_annotation_save_WMF(a, "/nonexistent-folder/x.wmf"), MKP_ERR_METAFILE_CREATION);
    EXPECT_EQ(MKP_annotation_save_WMF(a, nullptr), MKP_ERR_POINTER_INVALID);
    expectVirtual(kWidth / 2, kHeight / 2);
}

TEST_F(MergeTest, TheClipboardPictureHasModeOneAndThePhysicalExtents) {
    ASSERT_EQ(MKP_annotation_copy_WMF(a), MKP_SUCCESS);
    expectVirtual(kWidth / 2, kHeight / 2);
    // The data can be fetched only while the clipboard is open, and opening it here also shows
    // that the copy did not leave it open.
    ASSERT_TRUE(OpenClipboard(HWND()));
    HANDLE data = GetClipboardData(CF_METAFILEPICT);
    ASSERT_TRUE(data);
    METAFILEPICT picture{};
    // The picture description lies in a global memory block and is copied out, so the block can be
    // unlocked at once.
    std::memcpy(&picture, GlobalLock(HGLOBAL(data.value)), sizeof picture);
    GlobalUnlock(HGLOBAL(data.value));
    // Mapping mode 1 is MM_TEXT, one unit to a pixel, and the extents below are the page's size in
    // pixels, not the halved screen size.
    EXPECT_EQ(picture.mm, 1);
    EXPECT_EQ(picture.xExt, kWidth);
    EXPECT_EQ(picture.yExt, kHeight);
    // The clipboard owns the block and the metafile in it, so neither is deleted here, and the
    // metafile is played before the clipboard is closed.
    const mkptest::Pixels p = played(picture.hMF);
    EXPECT_EQ(p.at(350, 101), 0x000000u);
    EXPECT_EQ(strayPlayed(p), 0);
    CloseClipboard();
}

TEST_F(MergeTest, TheClipboardHeldElsewhereIs17) {
    ASSERT_TRUE(OpenClipboard(HWND()));
    // The calling thread has it open: another thread's copy cannot.
    MKP_error_code e = 0;
    // The join keeps the clipboard held for the whole of the other thread's attempt and makes e
    // ready to read afterwards.
    std::thread([&] { e = MKP_annotation_copy_WMF(a); }).join();
    CloseClipboard();
    EXPECT_EQ(e, MKP_ERR_CLIPBOARD_UNAVAILABLE);
    expectVirtual(kWidth / 2, kHeight / 2);
}

}  // namespace
