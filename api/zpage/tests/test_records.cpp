// Record checks, counted lists and the record converters between the page
// API's records and the sub-modules'.
#include <gtest/gtest.h>

#include <cstring>

#include "zpexcept.h"
#include "zplists.h"
#include "zpmaps.h"

namespace {

// Gives the code of a raised CZPageException, or 0 when fn returns normally, so success and
// failure can be compared in the same way.
int32_t raisedCode(auto fn) {
    try {
        fn();
    } catch (const CZPageException& e) {
        EXPECT_EQ(e.module, 0);
        return e.code;
    }
    return 0;
}

TEST(RecordChecks, NullOrWrongSizeWordGivesFourAndOptionalRecordsMayBeNull) {
    ZP_SEGINFO_S seg{};
    seg.size = 32;
    EXPECT_EQ(raisedCode([&] { CheckRecord(&seg); }), 0);
    // The size word must match exactly: one byte less, one byte more, a larger multiple of four
    // and the negated size are all refused.
    for (int32_t wrong : {0, 31, 33, 36, -32}) {
        seg.size = wrong;
        EXPECT_EQ(raisedCode([&] { CheckRecord(&seg); }), 4) << wrong;
        // Optional means that the pointer may be null; a record that is given is checked as
        // strictly as a required one.
        EXPECT_EQ(raisedCode([&] { CheckOptionalRecord(&seg); }), 4) << wrong;
    }
    // The cast gives the null pointer a record type, from which the check is chosen.
    EXPECT_EQ(raisedCode([] { CheckRecord(static_cast<const ZP_PAGEINFO_S*>(nullptr)); }), 4);
    EXPECT_EQ(raisedCode([] { CheckOptionalRecord(static_cast<const ZP_PROFILE_S*>(nullptr)); }), 0);
    // This record holds a pointer, so its size depends on the platform and is taken with sizeof
    // instead of a fixed number.
    ZP_PROFILE_S profile{int32_t(sizeof(ZP_PROFILE_S)), 1, nullptr, 0};
    EXPECT_EQ(raisedCode([&] { CheckOptionalRecord(&profile); }), 0);
}

TEST(CountedLists, RectListHoldsItsCountOfZeroedRectangles) {
    // A count of 0 still gives a real list that has to be freed; a negative count raises 4.
    for (int32_t count : {0, 1, 5}) {
        ZP_RECTLIST_S* list = NewRectList(count);
        EXPECT_EQ(list->count, count);
        win::RECT* rects = list->rects;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(RectEqual(rects[i], win::RECT{0, 0, 0, 0}));
            // Each rectangle gets values of its own after its zero check, so an overlap between
            // entries would make the next zero check fail.
            rects[i] = win::RECT{i, i, i + 10, i + 20};  // the whole list is writable
        }
        FreeRectList(list);
    }
    EXPECT_EQ(raisedCode([] { NewRectList(-1); }), 4);
    // Freeing null is allowed and does nothing.
    FreeRectList(nullptr);
}

// A small file image record: a grey image at an offset, with a mask and a
// palette the page record does not carry.
ZF_IMAGEINFO_S fileImage() {
    ZF_IMAGEINFO_S info{};
    info.size = 820;
    info.x = 40;
    info.y = -8;
    info.xDpi = 300;
    info.yDpi = 200;
    info.width = 2550;
    info.height = 3300;
    info.maskImage = 2;
    info.rowsPerStrip = 16;
    info.type = ZF_TYPE_GREY8;
    info.role = ZF_ROLE_LAYER;
    // A marker byte late in the palette, used to see that converting back leaves the caller's
    // palette alone.
    info.palette[767] = 0xAB;
    return info;
}

TEST(RecordConverters, ImageInfoAndSegInfoConvertBothWaysThroughTheTypeMaps) {
    ZP_SEGINFO_S seg{};
    // The output starts zeroed with no size word, so the 32 checked next is written by the
    // converter.
    ImageInfoToSegInfo(fileImage(), seg);
    EXPECT_EQ(seg.size, 32);
    EXPECT_EQ(seg.x, 40);
    EXPECT_EQ(seg.y, -8);
    EXPECT_EQ(seg.xDpi, 300);
    EXPECT_EQ(seg.yDpi, 200);
    EXPECT_EQ(seg.width, 2550);
    EXPECT_EQ(seg.height, 3300);
    EXPECT_EQ(seg.imageType, ZP_TYPE_GREY8);

    // The target starts as a filled record with its size cleared, and the segment gets a new type
    // and width. That separates the fields the converter writes from those it must leave to the
    // caller.
    ZF_IMAGEINFO_S back = fileImage();
    back.size = 0;
    seg.imageType = ZP_TYPE_RGB;
    seg.width = 17;
    SegInfoToImageInfo(seg, back);
    EXPECT_EQ(back.size, 820);
    EXPECT_EQ(back.width, 17);
    EXPECT_EQ(back.type, ZF_TYPE_RGB);
    EXPECT_EQ(back.maskImage, 2);  // the caller's words stay
    EXPECT_EQ(back.rowsPerStrip, 16);
    EXPECT_EQ(back.role, ZF_ROLE_LAYER);
    EXPECT_EQ(back.palette[767], 0xAB);

    ZF_IMAGEINFO_S odd = fileImage();
    // Type 7 has no entry in the file-to-page map, and 6 below has none in the opposite map. Both
    // raise 5 instead of passing an unknown number on.
    odd.type = 7;
    EXPECT_EQ(raisedCode([&] { ImageInfoToSegInfo(odd, seg); }), 5);
    seg.imageType = 6;
    EXPECT_EQ(raisedCode([&] { SegInfoToImageInfo(seg, odd); }), 5);
}

TEST(RecordConverters, DocInfoGivesTheTextOnlyWhenItIsNotEmpty) {
    char author[] = "Ada";
    char empty[] = "";
    // The text word 3 of the document record is passed on only with a text. An empty string is
    // treated like null: the pointer becomes null and the word 0.
    struct Case {
        char* text;
        const char* expected;
        uint16_t textWord;
    } cases[] = {{author, author, 3}, {empty, nullptr, 0}, {nullptr, nullptr, 0}};
    for (const Case& c : cases) {
        ZF_DOCINFO_S doc{int32_t(sizeof(ZF_DOCINFO_S)), 5, c.text, 3, 0, 2};
        ZP_FILEINFO_S info;
        // The fill makes a field that the converter skips stand out, since it would still read
        // 0xEE in every byte.
        memset(&info, 0xEE, sizeof info);
        info.size = int32_t(sizeof info);
        DocInfoToFileInfo(doc, info);
        EXPECT_EQ(info.size, int32_t(sizeof(ZP_FILEINFO_S)));
        EXPECT_EQ(info.pageCount, 5);
        EXPECT_EQ(info.word, 2);
        // Both sides are char pointers, so this compares addresses: the record points at the
        // caller's text, not at a copy, and that text must outlive it.
        EXPECT_EQ(info.text, c.expected);
        EXPECT_EQ(info.textWord, c.textWord);
        EXPECT_EQ(info.reserved, 0xEEEE);  // the two bytes after it are not written
    }
}

TEST(RecordConverters, PageInfoOfAFilePageWaitsForItsFirstImage) {
    ZF_PAGEINFO_S page{12, 3, 4};
    ZP_PAGEINFO_S info{};
    PageInfoFromFile(page, info);
    EXPECT_EQ(info.size, 36);
    EXPECT_EQ(info.segmentCount, 3);
    EXPECT_EQ(info.word, 4);
    // Resolution and size are -1, meaning not known yet, because the file's page record carries
    // only a segment count and one other word.
    EXPECT_EQ(info.xDpi, -1);
    EXPECT_EQ(info.yDpi, -1);
    EXPECT_EQ(info.width, -1);
    EXPECT_EQ(info.height, -1);
    EXPECT_EQ(info.bytes, 0);
    EXPECT_EQ(info.memoryState, ZP_MEMORY_SWAPPED);
}

TEST(RecordConverters, AnnotationRectanglesRoundTripThroughBoxes) {
    ZP_ANNOTINFO_S annot{28, 11, 10, 20, 110, 70, 99};
    ZF_ANNOTINFO_S file{};
    // The page record holds left, top, right and bottom, the file record a corner with a width and
    // height: 110 - 10 gives 100 and 70 - 20 gives 50.
    AnnotInfoToFile(annot, file);
    EXPECT_EQ(file.size, 28);
    EXPECT_EQ(file.wordA, 11);
    EXPECT_EQ(file.x, 10);
    EXPECT_EQ(file.y, 20);
    EXPECT_EQ(file.width, 100);
    EXPECT_EQ(file.height, 50);
    EXPECT_EQ(file.wordB, 99);
    ZP_ANNOTINFO_S back{};
    AnnotInfoFromFile(file, back);
    // Comparing the whole record also covers the size and both plain words, not just the
    // rectangle.
    EXPECT_EQ(memcmp(&back, &annot, sizeof annot), 0);

    // Dragged right to left and bottom to top: the same place.
    ZP_ANNOTINFO_S flipped{28, 0, 110, 70, 10, 20, 0};
    // The smaller coordinate of each pair becomes the corner and the distance becomes the size, so
    // 110 to 10 gives x 10 and width 100.
    AnnotInfoToFile(flipped, file);
    EXPECT_EQ(file.x, 10);
    EXPECT_EQ(file.y, 20);
    EXPECT_EQ(file.width, 100);
    EXPECT_EQ(file.height, 50);
    // Here just the horizontal pair is reversed, which shows that each axis is put in order by
    // itself.
    ZP_ANNOTINFO_S leftward{28, 0, 110, 20, 10, 70, 0};
    AnnotInfoToFile(leftward, file);
    EXPECT_EQ(file.x, 10);
    EXPECT_EQ(file.y, 20);

    // Words from a file at the ends of the range wrap instead of overflowing.
    ZF_ANNOTINFO_S extreme{28, 0, INT32_MAX, INT32_MIN, 1, -1, 0};
    AnnotInfoFromFile(extreme, back);
    // INT32_MAX + 1 wraps to INT32_MIN, and INT32_MIN - 1 below wraps to INT32_MAX. A plain signed
    // addition would be undefined here.
    EXPECT_EQ(back.right, INT32_MIN);
    EXPECT_EQ(back.bottom, INT32_MAX);
}

TEST(RecordConverters, RectanglesAndBoxes) {
    win::RECT rect{10, 20, 110, 70};
    ZpBox box = RectToBox(rect);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 20);
    EXPECT_EQ(box.width, 100);
    EXPECT_EQ(box.height, 50);
    EXPECT_TRUE(RectEqual(BoxToRect(box), rect));
    // Width and height are distances, so reversed sides still give positive numbers: 5 to -5 is
    // 10, and 9 to 2 is 7.
    EXPECT_EQ(RectWidth(win::RECT{5, 0, -5, 0}), 10);
    EXPECT_EQ(RectHeight(win::RECT{0, 9, 0, 2}), 7);
    // A difference of one in a single side is enough to make two rectangles unequal.
    EXPECT_FALSE(RectEqual(rect, win::RECT{10, 20, 110, 71}));
    EXPECT_FALSE(RectEqual(rect, win::RECT{11, 20, 110, 70}));
}

TEST(RecordConverters, CapabilitiesBecomeScannerInfoWithoutTheFlatbedWord) {
    // The source has sixteen 32-bit words and the result fifteen: the size word becomes 60 and the
    // last word is dropped.
    ZS_CAPINFO_S cap{64, 3, 2550, 3508, 75, -1, 600, 128, 0, 255, 1, 127, 1, 254, 1, 1};
    ZP_SCANNERINFO_S info;
    memset(&info, 0, sizeof info);
    CapInfoToScannerInfo(cap, info);
    EXPECT_EQ(info.size, 60);
    const int32_t expected[] = {60, 3, 2550, 3508, 75, -1, 600, 128, 0, 255, 1, 127, 1, 254, 1};
    // The comparison against a plain array also fixes the order of the words in the record.
    EXPECT_EQ(memcmp(&info, expected, sizeof expected), 0);
    // A colour type of 4 cannot be mapped and raises 5.
    cap.maxColortype = 4;
    EXPECT_EQ(raisedCode([&] { CapInfoToScannerInfo(cap, info); }), 5);
}

TEST(RecordConverters, ScanSettingsBecomeTheSetUpWithoutAProgressFunction) {
    ZP_SCANSETTINGS_S settings{52, 2, 300, 1, 40, 3, -20, -1, {1, 2, 2401, 3302}, 2};
    ZS_SETUP_S setup;
    // The fill is not zero, so the null progressFunc checked at the end must have been written by
    // the converter.
    memset(&setup, 0x55, sizeof setup);
    ScanSettingsToSetup(settings, setup);
    EXPECT_EQ(setup.dwSize, int32_t(sizeof(ZS_SETUP_S)));
    EXPECT_EQ(setup.colortype, 2);
    EXPECT_EQ(setup.resolution, 300);
    EXPECT_EQ(setup.brightnessSetting, 1);
    EXPECT_EQ(setup.brightnessValue, 40);
    EXPECT_EQ(setup.contrastSetting, 3);
    EXPECT_EQ(setup.contrastValue, -20);
    EXPECT_EQ(setup.scanAreaIndex, -1);
    EXPECT_TRUE(RectEqual(setup.scanArea, win::RECT{1, 2, 2401, 3302}));
    EXPECT_EQ(setup.feederMode, 2);
    EXPECT_EQ(setup.progressFunc, nullptr);
}

TEST(RecordConverters, ImageProfileSharesTheDataAndTakesOnlyKindOne) {
    ZP_PROFILEFILE file{"/tmp/monitor.icc", 2};
    ZP_PROFILE_S profile{int32_t(sizeof(ZP_PROFILE_S)), ZP_PROFILE_FILE, &file, int32_t(sizeof file)};
    ZP_PROFILE_S entry{};
    ProfileForImage(profile, entry);
    EXPECT_EQ(entry.size, int32_t(sizeof(ZP_PROFILE_S)));
    EXPECT_EQ(entry.kind, 1);
    // The entry borrows the caller's data pointer, so the data must stay alive as long as the
    // entry is used.
    EXPECT_EQ(entry.data, &file);
    EXPECT_EQ(entry.dataSize, int32_t(sizeof file));
    // The other kind is refused with 5, although its size word and data are unchanged.
    profile.kind = ZP_PROFILE_BRIGHTNESS_CONTRAST;
    EXPECT_EQ(raisedCode([&] { ProfileForImage(profile, entry); }), 5);
}

}  // namespace
