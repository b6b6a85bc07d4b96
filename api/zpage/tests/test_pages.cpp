// Segments, segment arrays and pages: copy modes and use counts, the page
// grid, page information, segment hits, swapping whole pages and a page
// written to a ZWF file and read back.
#include <zfile/zfile.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scratch.h"
#include "zpfileroad.h"
#include "zpfixture.h"
#include "zpmaps.h"

using namespace zptest;

namespace {

// Builds pages from segments with known pixel patterns and checks that their contents, use counts
// and reported geometry hold through copying, swapping and file transfer. The helpers form a
// chain: segment makes one entry, layeredPage stacks three of them and registers the page,
// snapshot records every segment, and expectSame compares two records. Tests that move pixels take
// a snapshot first, run the operation, bring the page back into memory and compare. Page methods
// and arrays count segments from 0 in Segment and At, while the ZP_ calls that take a segment
// number count from 1.
class PagesTest : public PageTest {
  protected:
    // A segment wrapping a patterned image at an offset.
    CSegment* segment(int32_t type, uint32_t width, uint32_t height, uint32_t dpi, int32_t x,
                      int32_t y, bool mask = false, uint32_t seed = 1) {
        const ZI_Handle image = patternImage(zi, type, width, height, dpi, dpi, seed);
        // The mask's seed follows the image's, so masked segments built with different seeds also
        // get different mask seeds.
        if (mask) maskImage(zi, image, seed + 5);
        // The caller must hand the new segment to a page or an array, which then holds the
        // reference that keeps it alive.
        return new CSegment(*m, ZI_PlacedImage{uint32_t(x), uint32_t(y), image});
    }

    // A page of segment 1 (bilevel 64 x 48 at 200 dpi), segment 2 (grey,
    // masked) and segment 3 (colour), added under a new handle.
    int32_t layeredPage() {
        // A page of 0 x 0 starts without a segment, so the first one added becomes segment 1. With
        // a real size the page would already hold a white bilevel segment.
        auto page = std::make_unique<CPage>(*m, 0, 0, 300, 300);
        // Segment 1 sets the width and resolution that the page reports: 64 and 200 here, not the
        // 300 dpi given to the constructor.
        page->AddSegment(segment(0, 64, 48, 200, 0, 0, false, 1));
        page->AddSegment(segment(2, 20, 16, 100, 10, 12, true, 2));
        page->AddSegment(segment(5, 9, 7, 200, 40, 30, false, 3));
        return m->AddPage(std::move(page));
    }

    // One segment's state at a moment. The vectors are copies, so they stay valid after the
    // segment is swapped out or released; an empty mask means there was none.
    struct Snapshot {
        ZP_SEGINFO_S info;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> mask;
    };
    std::vector<Snapshot> snapshot(CPage& page) {
        std::vector<Snapshot> out;
        for (int32_t i = 0; i < page.SegmentCount(); ++i) {
            CSegment& s = page.Segment(i);
            // Zeroed first because expectSame compares the info as raw bytes, where a field left
            // unset would otherwise differ at random.
            Snapshot shot{};
            s.Info(shot.info);
            // The image must be in memory here: a swapped-out image answers 0 as its handle, so
            // snapshots are taken before a flush or after the reload.
            shot.pixels = pixelsOf(zi, s.Image().Handle());
            if (const ZI_Handle mask = s.Mask()) shot.mask = pixelsOf(zi, mask);
            out.push_back(shot);
        }
        return out;
    }
    void expectSame(const std::vector<Snapshot>& a, const std::vector<Snapshot>& b) {
        // Guards the indexing of b below. A failed ASSERT returns from this helper only, so the
        // calling test carries on.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(memcmp(&a[i].info, &b[i].info, sizeof a[i].info), 0);
            EXPECT_TRUE(a[i].pixels == b[i].pixels);
            EXPECT_TRUE(a[i].mask == b[i].mask);
        }
    }
};

TEST_F(PagesTest, SegmentArraysGrowByAnEighth) {
    CSegmentArray small;
    CSegment* first = new CSegment(*m);
    small.Append(first);
    EXPECT_EQ(small.Capacity(), 4);  // at least 4 at a time
    EXPECT_EQ(first->UseCount(), 1);

    CSegmentArray array;
    // A step of 100 makes room for exactly the hundred entries below, so the array is full when
    // the step is set back to 0.
    array.SetGrowBy(100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(array.Append(new CSegment(*m)), i);
    EXPECT_EQ(array.Capacity(), 100);
    array.SetGrowBy(0);
    EXPECT_EQ(array.Append(new CSegment(*m)), 100);
    EXPECT_EQ(array.Capacity(), 112);  // 100 + 100 / 8
    array.SetGrowBy(3);
    // 101 entries are in use, so eleven appends fill the 112 places and the twelfth, entry 113,
    // grows the array by the step: 112 + 3 = 115.
    for (int i = 0; i < 12; ++i) array.Append(new CSegment(*m));
    EXPECT_EQ(array.Capacity(), 115);  // a set step
}

TEST_F(PagesTest, RemovingEntriesMovesTheLaterOnesDown) {
    CSegmentArray array;
    CSegment* s[4];
    for (auto& each : s) array.Append(each = new CSegment(*m));
    s[0]->AddRef();  // kept alive past the array
    // Arguments are the start and the number of entries: s[1] and s[2] go and s[3] moves from
    // index 3 to 1. Both removed segments had only the array's reference, so their pointers must
    // not be used afterwards.
    array.Remove(1, 2);
    ASSERT_EQ(array.Count(), 2);
    EXPECT_EQ(array.At(0), s[0]);
    EXPECT_EQ(array.At(1), s[3]);
    // Set releases the old entry and holds the new one.
    array.Set(0, s[3]);
    // Each entry counts for itself: s[3] now stands at both index 0 and index 1.
    EXPECT_EQ(s[3]->UseCount(), 2);
    EXPECT_EQ(s[0]->UseCount(), 1);
    // Gives back the reference taken by AddRef above, the last one left on s[0].
    CSegment::Release(s[0]);
    // Valid indexes end at Count() - 1, so index 2 of two entries raises instead of reading past
    // the end.
    EXPECT_EQ(raised([&] { array.At(2); }), kZpBadValue);
}

// Use counts of segments and images follow the copy modes.
TEST_F(PagesTest, CopyModesShareOrCopy) {
    CPage source(*m, 0, 0, 300, 300);
    source.AddSegment(segment(2, 12, 10, 100, 3, 4, true));
    CSegment& original = source.Segment(0);
    // What each copy mode shares with the source, and whether the copy has an image handle at all.
    struct Case {
        int32_t mode;
        bool sameSegment;
        bool sameImage;
        bool hasPixels;
    } cases[] = {{kZpCopyDeep, false, false, true},
                 {kZpCopySharedImage, false, true, true},
                 {kZpCopyEmptyImage, false, false, false},
                 {kZpCopySharedSegment, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        {
            // The copy lives in its own block so that it is destroyed, and its references dropped,
            // before the counts are checked again below.
            CPage copy(*m, source, c.mode);
            ASSERT_EQ(copy.SegmentCount(), 1);
            CSegment& s = copy.Segment(0);
            EXPECT_EQ(&s == &original, c.sameSegment);
            EXPECT_EQ(&s.Image() == &original.Image(), c.sameImage);
            // Two pages hold a shared segment, giving 2; in the other modes the copy has a segment
            // of its own and the original stays at 1.
            EXPECT_EQ(original.UseCount(), c.sameSegment ? 2 : 1);
            // A shared segment holds its image once.
            EXPECT_EQ(original.Image().UseCount(), c.sameImage && !c.sameSegment ? 2 : 1);
            EXPECT_EQ(s.X(), 3);
            EXPECT_EQ(s.Y(), 4);
            EXPECT_EQ(s.Image().Handle() != 0, c.hasPixels);
            if (c.mode == kZpCopyDeep) {
                // A deep copy has to differ in handle yet match in pixels and mask; either check
                // alone would also pass for a shared or a wrongly filled image.
                EXPECT_NE(s.Image().Handle(), original.Image().Handle());
                EXPECT_TRUE(pixelsOf(zi, s.Image().Handle()) ==
                            pixelsOf(zi, original.Image().Handle()));
                EXPECT_TRUE(pixelsOf(zi, s.Mask()) == pixelsOf(zi, original.Mask()));
            }
        }
        EXPECT_EQ(original.UseCount(), 1);
        EXPECT_EQ(original.Image().UseCount(), 1);
    }
}

TEST_F(PagesTest, ASegmentOfTwoPagesLivesUntilBoth) {
    int32_t first = 0;
    ASSERT_EQ(ZP_CreateEmptyPage(&first, 30, 20, 100, 100), 0);
    int32_t second = 0;
    ASSERT_EQ(ZP_CopyPage(first, &second), 0);
    // Taken through the second page, which outlives the first, so the reference is still valid
    // after the first page is deleted.
    CSegment& shared = m->PageFromHandle(second).Segment(0);
    EXPECT_EQ(&shared, &m->PageFromHandle(first).Segment(0));
    EXPECT_EQ(shared.UseCount(), 2);
    EXPECT_TRUE(m->PageFromHandle(second).HasSharedSegment());
    ASSERT_EQ(ZP_DeletePage(first), 0);
    EXPECT_EQ(shared.UseCount(), 1);
    ZP_SEGINFO_S info{};
    info.size = 32;
    EXPECT_EQ(ZP_GetSegmentInfo(second, 1, &info), 0);
    EXPECT_EQ(info.width, 30);
    EXPECT_EQ(ZP_DeletePage(second), 0);
}

TEST_F(PagesTest, EmptyAndWhitePages) {
    int32_t none = 0;
    ASSERT_EQ(ZP_CreateEmptyPage(&none, 0, 0, 300, 300), 0);
    ZP_PAGEINFO_S info{};
    info.size = 36;
    ASSERT_EQ(ZP_GetPageInfo(none, &info), 0);
    EXPECT_EQ(info.segmentCount, 0);
    // The resolution is that of the segments, so a page without any reports 0 although 300 was
    // passed in.
    EXPECT_EQ(info.xDpi, 0);
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.word, -1);
    EXPECT_EQ(info.memoryState, 0);  // left as zeroed
    win::POINT point{0, 0};
    EXPECT_EQ(ZP_SegmentHit(none, &point, 10, 10), 0);

    int32_t white = 0;
    ASSERT_EQ(ZP_CreateEmptyPage(&white, 1000, 1400, 200, 200), 0);
    int32_t count = 0;
    ASSERT_EQ(ZP_GetNumberOfSegments(white, &count), 0);
    EXPECT_EQ(count, 1);
    ZP_SEGINFO_S seg{};
    seg.size = 32;
    ASSERT_EQ(ZP_GetSegmentInfo(white, 1, &seg), 0);
    const ZP_SEGINFO_S want{32, 0, 0, 200, 200, 1000, 1400, ZP_TYPE_BILEVEL};
    EXPECT_EQ(memcmp(&seg, &want, sizeof seg), 0);
    const std::vector<uint8_t> pixels =
        pixelsOf(zi, m->PageFromHandle(white).Segment(0).Image().Handle());
    for (uint8_t byte : pixels) ASSERT_EQ(byte, 0xFF);  // white, 1000 = 125 whole bytes
    ASSERT_EQ(ZP_GetPageInfo(white, &info), 0);
    // 1000 bilevel pixels take 125 bytes a row, so 1400 rows make 175000 bytes.
    EXPECT_EQ(info.bytes, 125 * 1400);
    EXPECT_EQ(info.memoryState, ZP_MEMORY_IN);
    // Segment numbers run from 1 to the count, here 1, so both 2 and 0 are refused with 4.
    EXPECT_EQ(ZP_GetSegmentInfo(white, 2, &seg), 4);
    EXPECT_EQ(ZP_GetSegmentInfo(white, 0, &seg), 4);
}

// The page grid: a 150-dpi segment on a 300-dpi page of 2550 x 3300.
TEST_F(PagesTest, PageRectanglesAndSegmentHits) {
    int32_t handle = 0;
    ASSERT_EQ(ZP_CreateEmptyPage(&handle, 2550, 3300, 300, 300), 0);
    CPage& page = m->PageFromHandle(handle);
    // Offsets are in page pixels, the size in the segment's own. At 150 dpi on a 300-dpi page each
    // segment pixel spans two page pixels, so 600 x 400 covers 1200 x 800 from (300, 450), ending
    // at (1500, 1250).
    page.AddSegment(new CSegment(*m, ZP_SEGINFO_S{32, 300, 450, 150, 150, 600, 400, 2}));
    const win::RECT rect = page.PageRect(1);
    EXPECT_TRUE(RectEqual(rect, {300, 450, 1500, 1250}));
    // The way back subtracts the offset and halves: x 400 gives (400 - 300) / 2 = 50 and y 650
    // gives (650 - 450) / 2 = 100.
    const win::RECT inner = page.ToSegmentPixels(1, {400, 650, 1500, 1250});
    EXPECT_TRUE(RectEqual(inner, {50, 100, 600, 400}));
    EXPECT_TRUE(page.SegmentInside(1, {0, 0, 2550, 3300}));
    EXPECT_FALSE(page.SegmentInside(1, {0, 0, 1000, 3300}));
    // Right and bottom edges are exclusive: a region ending at 301, 451 still covers the segment's
    // corner pixel (300, 450), while one ending at x 300 only touches its edge.
    EXPECT_TRUE(page.SegmentMeets(1, {0, 0, 301, 451}));
    EXPECT_FALSE(page.SegmentMeets(1, {0, 0, 300, 3300}));
    EXPECT_EQ(page.SegmentsMeeting({0, 0, 301, 451}), 2);
    // Bilevel and grey together combine to grey; the corner region below meets only the bilevel
    // segment and gives 0.
    EXPECT_EQ(page.CombinedType(), 2);
    const win::RECT corner{0, 0, 100, 100};
    EXPECT_EQ(page.CombinedType(&corner), 0);

    // The view of 255 x 330 shows the page at a tenth, so segment 2 spans x 30 to 149 and y 45 to
    // 124. Where both segments lie under the point the later one wins; points outside the page
    // give 0.
    struct Case {
        win::POINT point;
        int32_t hit;
    } cases[] = {{{50, 50}, 2},  {{30, 45}, 2},   {{149, 124}, 2}, {{150, 60}, 1}, {{29, 50}, 1},
                 {{60, 125}, 1}, {{254, 329}, 1}, {{255, 10}, 0},  {{10, 330}, 0}, {{-1, 10}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZP_SegmentHit(handle, &c.point, 255, 330), c.hit)
            << c.point.x << "," << c.point.y;
}

// Flushing a page and caching it again keeps every segment's pixels, type,
// resolution and mask and removes the temporary files.
TEST_F(PagesTest, FlushAndCacheKeepEverySegment) {
    const int32_t handle = layeredPage();
    CPage& page = m->PageFromHandle(handle);
    const auto before = snapshot(page);
    ASSERT_EQ(ZP_FlushPage(handle, 0), 0);
    // The names are collected while the images are out, because a reload clears them.
    std::vector<std::string> names;
    for (int32_t i = 0; i < page.SegmentCount(); ++i) {
        names.push_back(page.Segment(i).Image().TempName());
        EXPECT_TRUE(fileExists(names.back().c_str()));
    }
    ZP_PAGEINFO_S info{};
    info.size = 36;
    ASSERT_EQ(ZP_GetPageInfo(handle, &info), 0);
    EXPECT_EQ(info.memoryState, ZP_MEMORY_SWAPPED);
    EXPECT_EQ(info.bytes, 0);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.xDpi, 200);
    ZP_SEGINFO_S seg{};
    seg.size = 32;
    // Segment information is answered while the image is still out; number 2 here is index 1 of
    // the snapshot.
    ASSERT_EQ(ZP_GetSegmentInfo(handle, 2, &seg), 0);
    EXPECT_EQ(memcmp(&seg, &before[1].info, sizeof seg), 0);

    ASSERT_EQ(ZP_CachePage(handle), 0);
    for (const std::string& name : names) EXPECT_FALSE(fileExists(name.c_str()));
    expectSame(snapshot(page), before);
    ASSERT_EQ(ZP_GetPageInfo(handle, &info), 0);
    EXPECT_EQ(info.memoryState, ZP_MEMORY_IN);
    // Bytes a row times rows: 64 bilevel pixels take 8 bytes, 20 grey ones 20 and 9 colour ones
    // 27, so 384 + 320 + 189 = 893. The mask of segment 2 is not counted.
    EXPECT_EQ(info.bytes, 8 * 48 + 20 * 16 + 27 * 7);

    // One segment out: mixed.
    ASSERT_TRUE(page.Segment(1).Flush());
    ASSERT_EQ(ZP_GetPageInfo(handle, &info), 0);
    EXPECT_EQ(info.memoryState, ZP_MEMORY_MIXED);
    // The image handle getter brings it back.
    EXPECT_NE(ZP_GetZImageImgHandle(handle, 1), 0u);
    EXPECT_TRUE(page.IsInMemory());
}

TEST_F(PagesTest, FlushWithAFlagSwapsOutEveryOtherPage) {
    int32_t named = 0, other = 0, third = 0;
    ASSERT_EQ(ZP_CreateEmptyPage(&named, 40, 40, 100, 100), 0);
    ASSERT_EQ(ZP_CreateEmptyPage(&other, 40, 40, 100, 100), 0);
    third = layeredPage();
    // With a flag of 1 the named page is the one that stays in memory; with 0, as further down, it
    // is the one swapped out.
    ASSERT_EQ(ZP_FlushPage(named, 1), 0);
    ZP_PAGEINFO_S info{};
    info.size = 36;
    ASSERT_EQ(ZP_GetPageInfo(named, &info), 0);
    EXPECT_EQ(info.memoryState, ZP_MEMORY_IN);
    for (int32_t page : {other, third}) {
        ASSERT_EQ(ZP_GetPageInfo(page, &info), 0);
        EXPECT_EQ(info.memoryState, ZP_MEMORY_SWAPPED);
        EXPECT_EQ(info.bytes, 0);
    }
    // Deleting a swapped-out page deletes its files.
    const std::string name = m->PageFromHandle(third).Segment(2).Image().TempName();
    ASSERT_TRUE(fileExists(name.c_str()));
    ASSERT_EQ(ZP_DeletePage(third), 0);
    EXPECT_FALSE(fileExists(name.c_str()));
    ASSERT_EQ(ZP_CachePage(other), 0);
    ASSERT_EQ(ZP_GetPageInfo(other, &info), 0);
    EXPECT_EQ(info.memoryState, ZP_MEMORY_IN);
    // A page whose file went missing cannot come back: 2.
    ASSERT_EQ(ZP_FlushPage(other, 0), 0);
    std::remove(m->PageFromHandle(other).Segment(0).Image().TempName());
    EXPECT_EQ(ZP_CachePage(other), 2);
    // Starts at -1 so that the 0 expected below shows the call wrote it: the error is the page
    // module's own, not one passed on from another module.
    int32_t module = -1;
    EXPECT_EQ(ZP_GetLastError(&module), 2);
    EXPECT_EQ(module, 0);
}

// Without a temporary folder nothing is swapped out: 2, and the page stays
// as it was.
TEST_F(PagesTest, NoTemporaryFolderMeansNoSwap) {
    const int32_t handle = layeredPage();
    CPage& page = m->PageFromHandle(handle);
    const auto before = snapshot(page);
    const std::string blocker = kerneltest::inScratch("not-a-folder");
    kerneltest::writeFile(blocker, "x");
    {
        kerneltest::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
        // TMPDIR names a regular file, in which no temporary file can be created, so this way out
        // is closed as well.
        kerneltest::ScopedEnv tmp("TMPDIR", blocker.c_str());
        EXPECT_EQ(ZP_FlushPage(handle, 0), 2);
    }
    EXPECT_TRUE(page.IsInMemory());
    for (int32_t i = 0; i < page.SegmentCount(); ++i)
        EXPECT_EQ(page.Segment(i).CacheState(), kZpInMemory);
    expectSame(snapshot(page), before);
}

// A page of three segments, the second masked, written to a ZWF file and
// read back segment by segment.
TEST_F(PagesTest, APageWithAMaskedSegmentSurvivesAZwfFile) {
    const int32_t handle = layeredPage();
    CPage& page = m->PageFromHandle(handle);
    const auto before = snapshot(page);
    const std::string at = kerneltest::inScratch("layers.zwf");
    const int32_t fi = m->EnsureFileInstance();
    int32_t file = ZpOpenFile(*m, at.c_str(), kZpOpenCreate, 0, 100);
    page.WriteToFile(file, 0, 100);
    // Closed before it is opened again for reading, so the second open sees the finished file.
    ZpCloseFile(*m, file);

    file = ZpOpenFile(*m, at.c_str(), kZpOpenRead, 0, 0);
    const int32_t document = m->DocumentOf(file);
    ASSERT_GE(ZF_SetPage(fi, document, 1), 0);
    ZF_PAGEINFO_S pageInfo{12, 0, 0};
    ASSERT_EQ(ZF_GetPageInfo(fi, document, &pageInfo), 0);
    EXPECT_EQ(pageInfo.images, 4);  // three images and one mask
    CPage back(*m, 0, 0, 300, 300);
    for (int32_t n = 1; n <= pageInfo.images; ++n) {
        ZF_IMAGEINFO_S record{};
        record.size = int32_t(sizeof record);
        ASSERT_EQ(ZF_GetImageInfo(fi, document, n, &record), 0);
        // Mask records get no segment of their own; the comparison at the end shows that the mask
        // comes back with its image.
        if (record.role == ZF_ROLE_MASK) continue;
        auto* s = new CSegment(*m);
        // Added before it is read, so the page already owns the segment if the read raises.
        back.AddSegment(s);
        s->ReadFromFile(file, n);
    }
    ZpCloseFile(*m, file);
    expectSame(snapshot(back), before);
}

// A segment's own one-page temporary file keeps image, mask and offsets.
TEST_F(PagesTest, ASegmentWritesAndReadsItsOwnTemporaryFile) {
    CPage page(*m, 0, 0, 300, 300);
    page.AddSegment(segment(4, 13, 11, 150, 5, 6, true, 8));
    const auto before = snapshot(page);
    char name[kZpTempNameChars];
    page.Segment(0).WriteTempFile(name);
    ASSERT_TRUE(fileExists(name));
    CPage back(*m, 0, 0, 300, 300);
    back.AddSegment(new CSegment(*m));
    back.Segment(0).ReadTempFile(name);
    expectSame(snapshot(back), before);
    std::remove(name);
}

TEST_F(PagesTest, ReplacingAndDeletingSegments) {
    const int32_t three = layeredPage();
    // The constructor's size gives this page a white segment 1, so the added empty one is segment
    // 2.
    auto two = std::make_unique<CPage>(*m, 20, 10, 100, 100);
    two->AddSegment(new CSegment(*m));
    CPage& page = m->PageFromHandle(three);
    page.ReplaceSegments(*two);
    EXPECT_EQ(page.SegmentCount(), 2);
    EXPECT_EQ(&page.Segment(1), &two->Segment(1));
    // Replacing shares the segments rather than copying them: each is now held by both pages.
    EXPECT_EQ(two->Segment(0).UseCount(), 2);
    // Replaced by its own segments: nothing is lost.
    page.ReplaceSegments(page);
    EXPECT_EQ(page.SegmentCount(), 2);
    EXPECT_EQ(two->Segment(0).UseCount(), 2);
    // The first segment cannot be deleted, and 3 lies beyond the count of two.
    EXPECT_EQ(raised([&] { page.DeleteSegment(1); }), kZpBadArgument);
    EXPECT_EQ(raised([&] { page.DeleteSegment(3); }), kZpBadArgument);
    page.DeleteSegment(2);
    EXPECT_EQ(page.SegmentCount(), 1);
    // Only the deleted page's reference is gone; the other page still holds the segment.
    EXPECT_EQ(two->Segment(1).UseCount(), 1);
}

TEST_F(PagesTest, AssigningAProfileCopiesOrReleasesIt) {
    int32_t handle = 0;
    ASSERT_EQ(ZP_CreateEmptyPage(&handle, 0, 0, 300, 300), 0);
    ZP_PROFILEFILE data{"/profiles/sRGB.icc", 2};
    const ZP_PROFILE_S profile{int32_t(sizeof(ZP_PROFILE_S)), ZP_PROFILE_FILE, &data,
                               int32_t(sizeof data)};
    ASSERT_EQ(ZP_AssignProfile(handle, &profile), 0);
    // Refers to the page's own profile object, so the release by a null profile further down shows
    // through the same reference.
    const CProfile& own = m->PageFromHandle(handle).Profile();
    ASSERT_NE(own.Data(), nullptr);
    // The page keeps its own copy of the data, so the caller's record need not outlive the call.
    EXPECT_NE(own.Data(), &data);
    EXPECT_STREQ(static_cast<const ZP_PROFILEFILE*>(own.Data())->path, data.path);
    // A copy of the page copies the profile.
    int32_t copy = 0;
    ASSERT_EQ(ZP_CopyPage(handle, &copy), 0);
    EXPECT_NE(m->PageFromHandle(copy).Profile().Data(), nullptr);
    ASSERT_EQ(ZP_AssignProfile(handle, nullptr), 0);
    EXPECT_EQ(own.Data(), nullptr);
}

}  // namespace
