// The layered page container: every write option per type, layers with
// masks and offsets, annotations, author and reference page through page
// copies, swap pages, commits torn at every byte, damaged and hostile files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "zftest.h"

namespace {

using zftest::Image;
using zftest::Instance;
using zftest::MemStream;

// The file starts with a 32-byte header, then two 48-byte slots at 32 and 80, so chunks and
// payloads begin at 128. A slot starts with a 32-bit number that is higher in the newer slot,
// holds a table offset in bytes 8 to 15, and ends with a CRC in bytes 44 to 47 over the 44 bytes
// before it.
constexpr int64_t kSlotA = 32;
constexpr int64_t kSlotB = 80;

// The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int. There is no bounds check: at + 3 must lie inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// Tests that patch a header or slot use this to reseal it, so that the patched value is judged and
// not a stale checksum.
uint32_t testCrc(const uint8_t* bytes, size_t n) {
    return static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(n)));
}

// The size must equal that of the image it is to mask; RefusedCalls shows another size being
// turned down with ZF_E_IMAGE.
Image masked(int32_t width, int32_t height, uint32_t seed) {
    return zftest::randomImage(ZF_TYPE_BILEVEL, width, height, seed);
}

// A layer of a page to write: the image, its offset, its option, and a mask.
struct Layer {
    // Not explicit, so an Image alone can stand where a Layer is wanted, at offset 0,0 with the
    // lossless option.
    Layer(Image im, int32_t x0 = 0, int32_t y0 = 0, int32_t opt = ZF_OPTION_LOSSLESS)
        : image(std::move(im)), x(x0), y(y0), option(opt) {}
    // The bool is a tag that picks this overload and its value is ignored: hasMask becomes true
    // even if false is passed.
    Layer(Image im, int32_t x0, int32_t y0, int32_t opt, bool, Image m)
        : image(std::move(im)), x(x0), y(y0), option(opt), hasMask(true), mask(std::move(m)) {}
    Image image;
    int32_t x = 0, y = 0;
    int32_t option = ZF_OPTION_LOSSLESS;
    bool hasMask = false;
    Image mask;
};

// Adds one page with the layers in vector order. A mask is written straight after its layer and
// gets the next image number, so a plain layer, a masked layer and another plain one become images
// 1, 2 with mask 3, and 4. The first failure is returned at once, with the page started but not
// finished.
int32_t writeLayers(int32_t inst, int32_t doc, const std::vector<Layer>& layers,
                    int32_t flags = 0) {
    if (int32_t r = ZF_AddPageStart(inst, doc, flags)) return r;
    for (const Layer& l : layers) {
        int32_t option = l.option, quality = 90, n = 0, m = 0;
        // The argument after the image is 0 for a layer and the number of the masked image for a
        // mask. The number given to this image comes back in n, which is why the layer has to be
        // written before its mask.
        if (int32_t r = zftest::writeLayer(inst, doc, l.image, 0, l.x, l.y, option, quality, 7, &n))
            return r;
        if (l.hasMask) {
            // writeLayer writes the option it really used back into its argument, so the requested
            // one is restored before the mask is written.
            option = l.option;
            if (int32_t r = zftest::writeLayer(inst, doc, l.mask, n, 0, 0, option, quality, 5, &m))
                return r;
        }
    }
    return ZF_AddPageFinish(inst, doc);
}

// A file that opens as some other format gives -1, so a test that compares the result with ZF_OK
// also checks the format that was detected.
int32_t openRead(int32_t inst, MemStream& file, int32_t& doc) {
    ZF_TOKEN_S token = file.token();
    int32_t format = 0;
    const int32_t r = ZF_OpenDocumentRead(inst, &doc, &token, &format);
    if (r == ZF_OK && format != ZF_FORMAT_ZWF) return -1;
    return r;
}

int32_t openWrite(int32_t inst, MemStream& file, int32_t& doc) {
    ZF_TOKEN_S token = file.token();
    // Set before the call here, whereas openRead passes 0 and checks what the library found.
    int32_t format = ZF_FORMAT_ZWF;
    return ZF_OpenDocumentWrite(inst, &doc, &token, &format);
}

int32_t create(int32_t inst, MemStream& file, int32_t& doc) {
    ZF_TOKEN_S token = file.token();
    return ZF_CreateDocument(inst, &doc, ZF_FORMAT_ZWF, &token);
}

// Leaves wordB at zero. The data length goes to ZF_AddAnnotation as its own argument, and a reader
// gets it back in wordB.
ZF_ANNOTINFO_S annot(int32_t wordA, int32_t x, int32_t y, int32_t w, int32_t h) {
    ZF_ANNOTINFO_S a{};
    a.size = sizeof a;
    a.wordA = wordA, a.x = x, a.y = y, a.width = w, a.height = h;
    return a;
}

// Everything a reader sees of a document, as text; or the first failure.
int32_t snapshot(MemStream& file, std::string& out) {
    // Two files are taken as equal when their texts are equal, so a property that is not appended
    // below cannot make a test fail. After an error, out holds what was read up to that point.
    out.clear();
    Instance inst;
    int32_t doc = 0;
    if (int32_t r = openRead(inst, file, doc)) return r;
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    if (int32_t r = ZF_GetDocInfo(inst, doc, &info)) return r;
    out += "pages " + std::to_string(info.pages) + " ref " + std::to_string(info.referencePage);
    // A document without an author reports a null pointer and zero bytes, so the line reads
    // "author " followed directly by the newline. HostileHeadersAndSlots searches for exactly
    // that.
    out += " author " + std::string(info.author ? info.author : "", info.authorBytes) + "\n";
    for (int32_t p = 1; p <= info.pages; ++p) {
        const int32_t sel = ZF_SetPage(inst, doc, p);
        // Just negative results are errors. ZF_NO_ANNOTATIONS is a success that differs from
        // ZF_OK, and it goes into the text below.
        if (sel < 0) return sel;
        ZF_PAGEINFO_S page{};
        page.size = sizeof page;
        if (int32_t r = ZF_GetPageInfo(inst, doc, &page)) return r;
        out += "page " + std::to_string(page.images) + " " + std::to_string(page.annotations) +
               " " + std::to_string(sel) + "\n";
        for (int32_t i = 1; i <= page.images; ++i) {
            ZF_IMAGEINFO_S rec{};
            rec.size = sizeof rec;
            if (int32_t r = ZF_GetImageInfo(inst, doc, i, &rec)) return r;
            Image im;
            // The mask flag has to agree with the image's role, since a read with the wrong one is
            // refused with ZF_E_IMAGE.
            const int32_t flags = rec.role == ZF_ROLE_MASK ? ZF_STREAM_MASK : 0;
            if (int32_t r = zftest::readImage(inst, doc, i, 3, flags, im)) return r;
            out += "image " + std::to_string(rec.x) + "," + std::to_string(rec.y) + " m" +
                   std::to_string(rec.maskImage) + " r" + std::to_string(rec.role) + " ";
            // Raw pixel bytes, zeros included. The text is therefore to be compared as a
            // std::string with its length, not as a C string.
            out.append(im.pixels.begin(), im.pixels.end());
            out += "\n";
        }
        for (int32_t a = 1; a <= page.annotations; ++a) {
            ZF_ANNOTINFO_S ai{};
            ai.size = sizeof ai;
            if (int32_t r = ZF_GetAnnotInfo(inst, doc, a, &ai)) return r;
            // The extra byte keeps the buffer non-empty for an annotation of zero bytes.
            std::vector<char> data(static_cast<size_t>(ai.wordB) + 1);
            if (int32_t r = ZF_GetAnnotData(inst, doc, a, data.data())) return r;
            out += "annot " + std::to_string(ai.wordA) + " " + std::to_string(ai.x) + " " +
                   std::to_string(ai.y) + " " + std::to_string(ai.width) + " " +
                   std::to_string(ai.height) + " " + std::string(data.data(), ai.wordB) + "\n";
        }
    }
    ZF_CloseDocument(inst, doc);
    return ZF_OK;
}

// A file of two pages: a masked grey layer over a bilevel page, with an
// annotation and an author; and a plain page.
MemStream sampleFile(int32_t option = ZF_OPTION_NONE) {
    MemStream file;
    Instance inst;
    int32_t doc = 0;
    EXPECT_EQ(create(inst, file, doc), ZF_OK);
    // Written first, so its rows start at byte 128, right behind the slots. CopyChecksPayloads
    // relies on this place and on the 40x30 size.
    Layer base{zftest::randomImage(ZF_TYPE_BILEVEL, 40, 30, 1)};
    base.option = option;
    Layer grey{zftest::randomImage(ZF_TYPE_GREY8, 12, 9, 2), 5, 6, option, true, masked(12, 9, 3)};
    EXPECT_EQ(writeLayers(inst, doc, {base, grey}), ZF_OK);
    Layer plain{zftest::randomImage(ZF_TYPE_PALETTE4, 9, 4, 4)};
    plain.option = option;
    EXPECT_EQ(writeLayers(inst, doc, {plain}), ZF_OK);
    // An annotation goes to the selected page, so a page has to be selected first.
    // ZF_NO_ANNOTATIONS is the success result for a page that has none yet.
    EXPECT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
    const ZF_ANNOTINFO_S a = annot(7, 10, 20, 110, 70);
    EXPECT_EQ(ZF_AddAnnotation(inst, doc, &a, "note", 4), ZF_OK);
    // Set last on purpose for the tests: the commit before this one has both pages and the
    // annotation but no author, and HostileHeadersAndSlots expects that state when the newest slot
    // is unusable. Another edit after this line would change what that test falls back to.
    EXPECT_EQ(ZF_SetAuthor(inst, doc, "Ann"), ZF_OK);
    EXPECT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    return file;
}

// Every option on every type: exact, the option used written back and
// reported; JPEG on grey and colour within its PSNR bounds.
TEST(Zwf, OptionsRoundTrip) {
    // The loop below asks for each of these on every type, also where the type cannot use it,
    // because the library then has to pick another option and say so.
    const int32_t options[] = {0, 1, 2, 4, 8, 32, 64};
    for (int32_t type = ZF_TYPE_BILEVEL; type <= ZF_TYPE_RGB; ++type) {
        for (int32_t option : options) {
            SCOPED_TRACE("type " + std::to_string(type) + " option " + std::to_string(option));
            const bool jpeg = option == 64 && (type == ZF_TYPE_GREY8 || type == ZF_TYPE_RGB);
            const bool bilevel = type == ZF_TYPE_BILEVEL;
            // What the library settles on. Bilevel keeps 1 and turns the rest into 2. Other types
            // take 0 or 1 as 1, keep 64 on grey and RGB, and otherwise use 32. So 8 on grey gives
            // 32, 64 on a palette type gives 32, and 64 on bilevel gives 2.
            const int32_t expected = bilevel       ? (option == 1 ? 1 : 2)
                                     : option <= 1 ? 1
                                     : jpeg        ? 64
                                                   : 32;
            // Quality matters for JPEG alone, so the other combinations run once with 0.
            for (int32_t quality : jpeg ? std::vector<int32_t>{75, 95} : std::vector<int32_t>{0}) {
                // JPEG loses much more on noise than on smooth content, so the PSNR bounds would
                // not suit a random image. The width of 61 is 7 * 8 + 5, which makes bilevel rows
                // end inside a byte and leaves JPEG a partial block at the edge.
                Image image = jpeg ? zftest::smoothImage(type, 61, 47)
                                   : zftest::randomImage(type, 61, 47, 11 + type);
                image.xDpi = 200, image.yDpi = 100;
                MemStream file;
                Instance inst;
                // used and q are copies handed to the write, which reports back through them. The
                // loop variables keep the request for the checks that follow.
                int32_t doc = 0, n = 0, used = option, q = quality;
                ASSERT_EQ(create(inst, file, doc), ZF_OK);
                ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
                ASSERT_EQ(zftest::writeLayer(inst, doc, image, 0, 3, 4, used, q, 7, &n), ZF_OK);
                ASSERT_EQ(ZF_AddPageFinish(inst, doc), ZF_OK);
                EXPECT_EQ(used, expected);
                ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);

                ASSERT_EQ(openRead(inst, file, doc), ZF_OK);
                ASSERT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
                ZF_IMAGEINFO_S rec{};
                rec.size = sizeof rec;
                ASSERT_EQ(ZF_GetImageInfo(inst, doc, 1, &rec), ZF_OK);
                // The record in the file must name the same option that the write reported, not
                // the one that was asked for.
                EXPECT_EQ(rec.option, expected);
                EXPECT_EQ(rec.x, 3);
                EXPECT_EQ(rec.y, 4);
                Image back;
                ASSERT_EQ(zftest::readImage(inst, doc, 1, 5, 0, back), ZF_OK);
                if (!jpeg) {
                    EXPECT_TRUE(back == image);
                } else {
                    EXPECT_EQ(rec.quality, quality);
                    const bool grey = type == ZF_TYPE_GREY8;
                    const double db =
                        zftest::psnr(zftest::expanded(image, grey), zftest::expanded(back, grey));
                    // With a peak of 255, 30 dB is a mean squared error of about 65 and 40 dB one
                    // of about 6.5, so quality 95 has to come ten times closer than quality 75.
                    EXPECT_GE(db, quality == 75 ? 30.0 : 40.0);
                }
            }
        }
    }
}

// Three images at offsets, one masked; annotations added, deleted and
// renumbered; author and reference page carried by page copies.
TEST(Zwf, LayersAnnotationsAndCopies) {
    Instance inst;
    MemStream src;
    int32_t doc = 0;
    ASSERT_EQ(create(inst, src, doc), ZF_OK);
    Layer page{zftest::randomImage(ZF_TYPE_BILEVEL, 100, 80, 21)};
    Layer grey{zftest::randomImage(ZF_TYPE_GREY8, 30, 20, 22),
               10,
               15,
               ZF_OPTION_DEFLATE,
               true,
               masked(30, 20, 23)};
    // The negative x checks that offsets survive as signed values, through the file and through a
    // page copy.
    Layer colour{zftest::randomImage(ZF_TYPE_RGB, 17, 13, 24), -4, 60, ZF_OPTION_NONE};
    ASSERT_EQ(writeLayers(inst, doc, {page, grey, colour}), ZF_OK);
    Layer other{zftest::randomImage(ZF_TYPE_GREY4, 8, 8, 25)};
    ASSERT_EQ(writeLayers(inst, doc, {other}), ZF_OK);

    ASSERT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
    // The empty text in the middle checks that an annotation without data is accepted and can be
    // deleted like the others.
    const char* texts[] = {"first", "", "third"};
    for (int32_t i = 0; i < 3; ++i) {
        // The values 100, 101 and 102 identify the annotations after their numbers shift: once
        // number 2 is deleted, 100 and 102 must remain.
        const ZF_ANNOTINFO_S a = annot(100 + i, 10, 20, 110, 70);
        ASSERT_EQ(ZF_AddAnnotation(inst, doc, &a, texts[i], int32_t(std::strlen(texts[i]))), ZF_OK);
    }
    ASSERT_EQ(ZF_DeleteAnnotation(inst, doc, 2), ZF_OK);
    // Two annotations are left and are numbered 1 and 2, so number 3 no longer exists.
    EXPECT_EQ(ZF_DeleteAnnotation(inst, doc, 3), ZF_E_ANNOT);
    ASSERT_EQ(ZF_SetReferencePage(inst, doc, 1), ZF_OK);
    EXPECT_EQ(ZF_SetReferencePage(inst, doc, 3), ZF_E_PAGE);
    ASSERT_EQ(ZF_SetAuthor(inst, doc, "Dana Ruiz"), ZF_OK);
    ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);

    // Copy into a new document in reverse order: the reference page moves.
    MemStream dst;
    int32_t from = 0, to = 0;
    ASSERT_EQ(openRead(inst, src, from), ZF_OK);
    ASSERT_EQ(create(inst, dst, to), ZF_OK);
    // The target is still empty, so position 2 would leave a gap. A copy may go to the position
    // just after the last page: 1 here, then 2 for the second copy.
    EXPECT_EQ(ZF_CopyPage(inst, from, to, 2, 2), ZF_E_PAGE);
    ASSERT_EQ(ZF_CopyPage(inst, from, to, 2, 1), ZF_OK);
    // Source page 1 is the reference page and lands at position 2, so the target's reference page
    // must become 2 although nobody sets it there.
    ASSERT_EQ(ZF_CopyPage(inst, from, to, 1, 2), ZF_OK);
    ASSERT_EQ(ZF_CloseDocument(inst, to), ZF_OK);
    ASSERT_EQ(ZF_CloseDocument(inst, from), ZF_OK);

    for (MemStream* file : {&src, &dst}) {
        const bool copied = file == &dst;
        SCOPED_TRACE(copied ? "copy" : "source");
        ASSERT_EQ(openRead(inst, *file, doc), ZF_OK);
        ZF_DOCINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
        EXPECT_EQ(info.pages, 2);
        EXPECT_EQ(std::string(info.author, info.authorBytes), "Dana Ruiz");
        EXPECT_EQ(info.referencePage, copied ? 2 : 1);
        // The page with the layers is number 1 in the source and 2 in the copy. With two pages, 3
        // - layered is the other one: 3 - 2 = 1 and 3 - 1 = 2.
        const int32_t layered = copied ? 2 : 1;
        EXPECT_EQ(ZF_SetPage(inst, doc, 3 - layered), ZF_NO_ANNOTATIONS);
        ASSERT_EQ(ZF_SetPage(inst, doc, layered), ZF_OK);
        ZF_PAGEINFO_S pi{};
        pi.size = sizeof pi;
        ASSERT_EQ(ZF_GetPageInfo(inst, doc, &pi), ZF_OK);
        // Masks count as images: three layers and one mask make four.
        EXPECT_EQ(pi.images, 4);
        EXPECT_EQ(pi.annotations, 2);
        // The mask member is the image number of the mask, or 0 for none. The grey layer is image
        // 2 and its mask was written right after it, hence 3.
        struct Expect {
            const Image* image;
            int32_t x, y, mask, role;
        } const expect[] = {{&page.image, 0, 0, 0, ZF_ROLE_FIRST},
                            {&grey.image, 10, 15, 3, ZF_ROLE_LAYER},
                            {&grey.mask, 0, 0, 0, ZF_ROLE_MASK},
                            {&colour.image, -4, 60, 0, ZF_ROLE_LAYER}};
        for (int32_t i = 0; i < 4; ++i) {
            ZF_IMAGEINFO_S rec{};
            rec.size = sizeof rec;
            ASSERT_EQ(ZF_GetImageInfo(inst, doc, i + 1, &rec), ZF_OK);
            EXPECT_EQ(rec.x, expect[i].x);
            EXPECT_EQ(rec.y, expect[i].y);
            EXPECT_EQ(rec.maskImage, expect[i].mask);
            EXPECT_EQ(rec.role, expect[i].role);
            const int32_t flags = rec.role == ZF_ROLE_MASK ? ZF_STREAM_MASK : 0;
            // The XOR turns the right flag into the wrong one: a layer is asked for as a mask and
            // a mask as a layer. Both are refused, and the refusal must not disturb the proper
            // read that follows.
            EXPECT_EQ(ZF_ImageReadStart(inst, doc, i + 1, flags ^ ZF_STREAM_MASK, 64), ZF_E_IMAGE);
            Image back;
            ASSERT_EQ(zftest::readImage(inst, doc, i + 1, 4, flags, back), ZF_OK);
            EXPECT_TRUE(back == *expect[i].image);
        }
        // The deleted second annotation is gone; the third is now number 2.
        const char* kept[] = {"first", "third"};
        for (int32_t a = 1; a <= 2; ++a) {
            ZF_ANNOTINFO_S ai{};
            ai.size = sizeof ai;
            ASSERT_EQ(ZF_GetAnnotInfo(inst, doc, a, &ai), ZF_OK);
            EXPECT_EQ(ai.wordA, a == 1 ? 100 : 102);
            EXPECT_EQ(ai.x, 10);
            EXPECT_EQ(ai.y, 20);
            EXPECT_EQ(ai.width, 110);
            EXPECT_EQ(ai.height, 70);
            // This has to stop the test on a mismatch, because the data is then copied into a
            // buffer of 16 bytes. That buffer is zeroed, so the five bytes of a text are followed
            // by the terminator that EXPECT_STREQ needs.
            ASSERT_EQ(ai.wordB, int32_t(std::strlen(kept[a - 1])));
            char data[16] = {};
            ASSERT_EQ(ZF_GetAnnotData(inst, doc, a, data), ZF_OK);
            EXPECT_STREQ(data, kept[a - 1]);
        }
        ZF_ANNOTINFO_S none{};
        none.size = sizeof none;
        EXPECT_EQ(ZF_GetAnnotInfo(inst, doc, 3, &none), ZF_E_ANNOT);
        // A document opened for reading refuses the edit with ZF_E_READONLY, even for an empty
        // annotation.
        EXPECT_EQ(ZF_AddAnnotation(inst, doc, &none, nullptr, 0), ZF_E_READONLY);
        ZF_CloseDocument(inst, doc);
    }
}

// A target that has an author keeps it; one that holds the reference page
// keeps it when the copied page is not the source's reference.
TEST(Zwf, CopyKeepsTargetAuthor) {
    MemStream src = sampleFile();  // author "Ann", no reference page
    Instance inst;
    MemStream dst;
    int32_t from = 0, to = 0;
    ASSERT_EQ(create(inst, dst, to), ZF_OK);
    ASSERT_EQ(writeLayers(inst, to, {Layer{zftest::randomImage(ZF_TYPE_BILEVEL, 5, 5, 1)}}), ZF_OK);
    ASSERT_EQ(ZF_SetAuthor(inst, to, "Bo"), ZF_OK);
    ASSERT_EQ(ZF_SetReferencePage(inst, to, 1), ZF_OK);
    ASSERT_EQ(openRead(inst, src, from), ZF_OK);
    // This copy brings an author and a page while the target already has "Bo" and reference page
    // 1; neither may change.
    ASSERT_EQ(ZF_CopyPage(inst, from, to, 1, 2), ZF_OK);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    ASSERT_EQ(ZF_GetDocInfo(inst, to, &info), ZF_OK);
    EXPECT_EQ(std::string(info.author, info.authorBytes), "Bo");
    EXPECT_EQ(info.referencePage, 1);
    EXPECT_EQ(info.pages, 2);
    // A null author removes the one that is set, and the info then reports a null pointer with
    // zero bytes.
    ASSERT_EQ(ZF_SetAuthor(inst, to, nullptr), ZF_OK);
    ASSERT_EQ(ZF_GetDocInfo(inst, to, &info), ZF_OK);
    EXPECT_EQ(info.author, nullptr);
    EXPECT_EQ(info.authorBytes, 0);
}

// Swap pages: flag 1, option 0, the image as a role-0 image with its mask.
TEST(Zwf, SwapPageKeepsMask) {
    for (int32_t type : {ZF_TYPE_BILEVEL, ZF_TYPE_GREY4, ZF_TYPE_PALETTE8, ZF_TYPE_RGB}) {
        SCOPED_TRACE(type);
        Layer l{zftest::randomImage(type, 33, 19, uint32_t(type)),
                0,
                0,
                ZF_OPTION_DEFAULT,
                true,
                masked(33, 19, 99)};
        MemStream file;
        Instance inst;
        int32_t doc = 0;
        ASSERT_EQ(create(inst, file, doc), ZF_OK);
        ASSERT_EQ(writeLayers(inst, doc, {l}, ZF_PAGE_SWAP), ZF_OK);
        ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        ASSERT_EQ(openRead(inst, file, doc), ZF_OK);
        ASSERT_EQ(ZF_SetPage(inst, doc, 1), ZF_NO_ANNOTATIONS);
        ZF_IMAGEINFO_S rec{};
        rec.size = sizeof rec;
        ASSERT_EQ(ZF_GetImageInfo(inst, doc, 1, &rec), ZF_OK);
        EXPECT_EQ(rec.role, ZF_ROLE_FIRST);
        EXPECT_EQ(rec.maskImage, 2);
        // The default option is resolved when the page is written, so the record names a real one:
        // lossless for bilevel and none for the other types, the same as on ordinary pages.
        EXPECT_EQ(rec.option, type == ZF_TYPE_BILEVEL ? ZF_OPTION_LOSSLESS : ZF_OPTION_NONE);
        Image back, mask;
        ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
        ASSERT_EQ(zftest::readImage(inst, doc, 2, 0, ZF_STREAM_MASK, mask), ZF_OK);
        EXPECT_TRUE(back == l.image);
        EXPECT_TRUE(mask == l.mask);
    }
}

// Several pages, page numbers out of range, appends through a write open.
TEST(Zwf, PagesAndAppends) {
    MemStream file = sampleFile();
    Instance inst;
    int32_t doc = 0;
    ASSERT_EQ(openWrite(inst, file, doc), ZF_OK);
    // Pages count from 1 and the sample has two, so 0 and 3 are the nearest numbers on either side
    // of the range.
    EXPECT_EQ(ZF_SetPage(inst, doc, 0), ZF_E_PAGE);
    EXPECT_EQ(ZF_SetPage(inst, doc, 3), ZF_E_PAGE);
    const Image third = zftest::randomImage(ZF_TYPE_PALETTE8, 21, 3, 5);
    // More pages than the first table holds.
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(zftest::writePage(inst, doc, third, 2, false), ZF_OK);
    ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    std::string state;
    // Reads every image of every page, which shows that the older pages are still reachable after
    // the page table has grown.
    ASSERT_EQ(snapshot(file, state), ZF_OK);
    ASSERT_EQ(openRead(inst, file, doc), ZF_OK);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
    // Two pages from the sample and 20 appended ones. The first table has room for 16: the two
    // entries that a two-page file uses and the 14 spare ones counted in FlippedBytesAreCorrupt.
    EXPECT_EQ(info.pages, 22);
    ASSERT_EQ(ZF_SetPage(inst, doc, 22), ZF_NO_ANNOTATIONS);
    Image back;
    ASSERT_EQ(zftest::readImage(inst, doc, 1, 0, 0, back), ZF_OK);
    EXPECT_TRUE(back == third);
    EXPECT_EQ(ZF_SetPage(inst, doc, 1), ZF_OK);  // it has an annotation
}

// A budget of k written bytes for every k that an edit writes: reopening
// shows the state before or the state after, never an error or a mix.
TEST(Zwf, TornCommitsLeaveOldOrNewState) {
    using Edit = int32_t (*)(int32_t inst, int32_t doc);
    // The lambdas below capture nothing, so they convert to the plain function pointer Edit. The
    // same edit runs once in full and once for each budget.
    struct Case {
        const char* name;
        Edit edit;
    } const cases[] = {
        {"page",
         [](int32_t inst, int32_t doc) {
             Layer l{zftest::randomImage(ZF_TYPE_GREY8, 11, 7, 8),
                     2,
                     3,
                     ZF_OPTION_DEFLATE,
                     true,
                     masked(11, 7, 9)};
             Layer b{zftest::randomImage(ZF_TYPE_BILEVEL, 30, 12, 10)};
             return writeLayers(inst, doc, {b, l});
         }},
        {"annotation added",
         [](int32_t inst, int32_t doc) {
             // Page 2 has no annotation, so selecting it gives ZF_NO_ANNOTATIONS. A test against
             // ZF_OK would stop the edit here before it wrote anything.
             if (int32_t r = ZF_SetPage(inst, doc, 2); r < 0) return r;
             const ZF_ANNOTINFO_S a = annot(3, 1, 2, 3, 4);
             return ZF_AddAnnotation(inst, doc, &a, "added text", 10);
         }},
        {"annotation deleted",
         [](int32_t inst, int32_t doc) {
             if (int32_t r = ZF_SetPage(inst, doc, 1); r < 0) return r;
             return ZF_DeleteAnnotation(inst, doc, 1);
         }},
        {"author",
         [](int32_t inst, int32_t doc) { return ZF_SetAuthor(inst, doc, "A new author"); }},
        {"reference page",
         [](int32_t inst, int32_t doc) { return ZF_SetReferencePage(inst, doc, 2); }},
    };
    const MemStream base = sampleFile(ZF_OPTION_NONE);
    std::string before;
    MemStream copy = base;
    ASSERT_EQ(snapshot(copy, before), ZF_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole edit, for its bytes and its state.
        MemStream full = base;
        // The budget goes down with each byte written, so a huge start value serves as a counter:
        // the total is 2^40 minus what is left.
        full.writeBudget = int64_t{1} << 40;
        {
            Instance inst;
            int32_t doc = 0;
            ASSERT_EQ(openWrite(inst, full, doc), ZF_OK);
            ASSERT_EQ(c.edit(inst, doc), ZF_OK);
            ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
        }
        const int64_t total = (int64_t{1} << 40) - full.writeBudget;
        ASSERT_GT(total, 0);
        std::string after;
        ASSERT_EQ(snapshot(full, after), ZF_OK);
        // Without a visible difference the check in the loop would prove nothing, so each edit has
        // to change the snapshot.
        ASSERT_NE(after, before);
        int64_t olds = 0;
        for (int64_t k = 0; k < total; ++k) {
            MemStream torn = base;
            torn.writeBudget = k;
            {
                Instance inst;
                int32_t doc = 0;
                // Opening must succeed even with a budget of 0, so a write open may not write to
                // the file.
                ASSERT_EQ(openWrite(inst, torn, doc), ZF_OK);
                // For each k below the total the edit itself has to report the failure. This also
                // means that the close may not write bytes of its own: if it did, the edit would
                // succeed at k = total - 1.
                EXPECT_NE(c.edit(inst, doc), ZF_OK) << k;
                ZF_CloseDocument(inst, doc);
            }
            // A budget of -1 means no limit, and the stream is read from here on as after a
            // restart.
            torn.writeBudget = -1;
            std::string state;
            ASSERT_EQ(snapshot(torn, state), ZF_OK) << "k = " << k;
            ASSERT_TRUE(state == before || state == after) << "k = " << k;
            olds += state == before;
        }
        // Only the last bytes of the slot make the new state live.
        EXPECT_GE(olds, total - 4);
    }
}

// Copies of sampleFile's pages into a new document: no chunk left over by
// edits, so every byte but the spare table entries is live.
MemStream compactFile() {
    MemStream src = sampleFile(ZF_OPTION_NONE), dst;
    Instance inst;
    int32_t from = 0, to = 0;
    EXPECT_EQ(openRead(inst, src, from), ZF_OK);
    EXPECT_EQ(create(inst, dst, to), ZF_OK);
    // Each copy is a commit of its own, so after the second one the older slot still describes a
    // document with page 1 alone. FlippedBytesAreCorrupt expects that state when the live slot is
    // damaged.
    EXPECT_EQ(ZF_CopyPage(inst, from, to, 1, 1), ZF_OK);
    EXPECT_EQ(ZF_CopyPage(inst, from, to, 2, 2), ZF_OK);
    EXPECT_EQ(ZF_CloseDocument(inst, to), ZF_OK);
    return dst;
}

// A flipped byte in any referenced chunk or payload is found by a CRC.
TEST(Zwf, FlippedBytesAreCorrupt) {
    const MemStream base = compactFile();
    std::string good;
    MemStream copy = base;
    ASSERT_EQ(snapshot(copy, good), ZF_OK);
    ASSERT_NE(good.find("author Ann"), std::string::npos);
    // The slot with the higher leading number belongs to the last commit and is the one a reader
    // takes.
    const size_t live = le32(base.bytes, kSlotB) > le32(base.bytes, kSlotA) ? kSlotB : kSlotA;
    int64_t unchanged = 0;
    for (size_t at = 0; at < base.bytes.size(); ++at) {
        MemStream bad = base;
        // A single flipped bit, which a CRC-32 is certain to detect, so no offset can pass by
        // chance.
        bad.bytes[at] ^= 0x10;
        std::string state;
        const int32_t r = snapshot(bad, state);
        const bool inLiveSlot = at >= live && at < live + 48;
        const bool otherSlot = at >= 32 && at < 128 && !inLiveSlot;
        // The first eight bytes identify the format. Damage in the rest of the header, bytes 8 to
        // 31, reaches the last branch as ZF_E_CORRUPT through the header's own CRC.
        if (at < 8) {
            EXPECT_EQ(r, ZF_E_FORMAT) << at;  // no longer this format
        } else if (otherSlot) {
            // The older slot is not read while the live one holds.
            EXPECT_EQ(r, ZF_OK) << at;
            EXPECT_EQ(state, good) << at;
        } else if (inLiveSlot) {
            // The older state (one page) comes back.
            EXPECT_EQ(r, ZF_OK) << at;
            // rfind with position 0 tests whether the text starts with these words.
            EXPECT_EQ(state.rfind("pages 1 ", 0), 0u) << at;
        } else if (r == ZF_OK) {
            // Only bytes no live state names: the spare table entries.
            EXPECT_EQ(state, good) << at;
            ++unchanged;
        } else {
            EXPECT_EQ(r, ZF_E_CORRUPT) << at;
        }
    }
    // The table has 16 entries of 16 bytes and two pages use two of them, leaving 14 * 16 = 224
    // bytes. Another table size or entry size changes this number, and so does a field that no CRC
    // covers.
    EXPECT_EQ(unchanged, 14 * 16);
}

// Slots whose references leave the file fall back to the other slot;
// headers of other versions and features.
TEST(Zwf, HostileHeadersAndSlots) {
    const MemStream base = sampleFile();
    std::string good;
    MemStream copy = base;
    ASSERT_EQ(snapshot(copy, good), ZF_OK);
    const size_t live = le32(base.bytes, kSlotB) > le32(base.bytes, kSlotA) ? kSlotB : kSlotA;

    // The live slot names a table past the end, with a valid CRC: the older
    // slot (one commit earlier: the annotation without the author) is read.
    {
        MemStream bad = base;
        const uint64_t past = bad.bytes.size() + 100;
        // Writes the offset in little-endian order over the table reference in bytes 8 to 15 of
        // the slot.
        for (int i = 0; i < 8; ++i) bad.bytes[live + 8 + i] = uint8_t(past >> (8 * i));
        // Recompute the slot's CRC so that only the reference is wrong.
        const uint32_t crc = testCrc(&bad.bytes[live], 44);
        for (int i = 0; i < 4; ++i) bad.bytes[live + 44 + i] = uint8_t(crc >> (8 * i));
        std::string state;
        ASSERT_EQ(snapshot(bad, state), ZF_OK);
        EXPECT_NE(state, good);
        // The newline directly after the space means that no author is set, which together with
        // the annotation pins the state down to the commit just before the last.
        EXPECT_NE(state.find("author \n"), std::string::npos);
        EXPECT_NE(state.find("annot 7 10 20 110 70 note"), std::string::npos);
    }
    // Both slots damaged: nothing to read.
    {
        MemStream bad = base;
        // The CRCs are left as they were, so neither slot passes its check and there is no state
        // to fall back to.
        bad.bytes[kSlotA + 3] ^= 1;
        bad.bytes[kSlotB + 3] ^= 1;
        std::string state;
        EXPECT_EQ(snapshot(bad, state), ZF_E_CORRUPT);
    }
    // Version and features (the header CRC recomputed).
    struct Case {
        const char* name;
        // One byte of the header is replaced at this offset, with the rest of the header kept from
        // the sample.
        size_t at;
        uint8_t value;
        int32_t read, write;  // open results; write: a page written after a write open
    } const cases[] = {
        {"major 2", 8, 2, ZF_E_UNSUPPORTED, ZF_E_UNSUPPORTED},
        {"minor 7", 10, 7, ZF_OK, ZF_OK},
        {"incompatible feature", 16, 1, ZF_E_UNSUPPORTED, ZF_E_UNSUPPORTED},
        {"read-only feature", 20, 4, ZF_OK, ZF_E_READONLY},
        {"header size 64", 12, 64, ZF_E_CORRUPT, ZF_E_CORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemStream bad = base;
        bad.bytes[c.at] = c.value;
        // The header CRC covers bytes 0 to 27 and is stored in 28 to 31. Without the new value
        // each case would end as corrupt before its version or feature is looked at.
        const uint32_t crc = testCrc(bad.bytes.data(), 28);
        for (int i = 0; i < 4; ++i) bad.bytes[28 + i] = uint8_t(crc >> (8 * i));
        std::string state;
        EXPECT_EQ(snapshot(bad, state), c.read);
        Instance inst;
        int32_t doc = 0;
        // r is the result of the open, or of the page write if the open succeeds. A refusal may
        // therefore come at either step and still match the expected value.
        int32_t r = openWrite(inst, bad, doc);
        if (r == ZF_OK) {
            r = zftest::writePage(inst, doc, zftest::randomImage(ZF_TYPE_BILEVEL, 3, 3, 1), 0,
                                  false);
            ZF_CloseDocument(inst, doc);
        }
        EXPECT_EQ(r, c.write);
    }
    // A header whose CRC fails, and a file cut inside the header.
    MemStream bad = base;
    // This byte lies between the version bytes 8 and 10 patched above, but the CRC is stale this
    // time. The answer must be corrupt and not unsupported, so the CRC counts before the version
    // fields do.
    bad.bytes[9] ^= 1;
    std::string state;
    EXPECT_EQ(snapshot(bad, state), ZF_E_CORRUPT);
    // 100 bytes keep the 32-byte header and slot A whole but end inside slot B, which covers 80 to
    // 127.
    MemStream cut(std::vector<uint8_t>(base.bytes.begin(), base.bytes.begin() + 100));
    EXPECT_EQ(snapshot(cut, state), ZF_E_CORRUPT);
}

// A copy whose source payload is damaged fails and leaves the target as it was.
TEST(Zwf, CopyChecksPayloads) {
    MemStream src = sampleFile(ZF_OPTION_NONE);
    // Damage the last byte of the first image's raw rows: find it by
    // reading it back through the page's record.
    Instance inst;
    int32_t from = 0, to = 0;
    MemStream dst;
    ASSERT_EQ(create(inst, dst, to), ZF_OK);
    ASSERT_EQ(ZF_CloseDocument(inst, to), ZF_OK);
    const std::vector<uint8_t> empty = dst.bytes;
    // The first image's 40x30 bilevel rows are 150 bytes right after the header.
    src.bytes[128 + 149] ^= 0x80;
    // Opening still succeeds, because the damage is in a payload and shows when that payload is
    // read or copied.
    ASSERT_EQ(openRead(inst, src, from), ZF_OK);
    ASSERT_EQ(openWrite(inst, dst, to), ZF_OK);
    EXPECT_EQ(ZF_CopyPage(inst, from, to, 1, 1), ZF_E_CORRUPT);
    // The failed copy added no page, so position 1 is still the next free one.
    ASSERT_EQ(ZF_CopyPage(inst, from, to, 2, 1), ZF_OK);
    ZF_CloseDocument(inst, to);
    ZF_CloseDocument(inst, from);
    std::string state;
    ASSERT_EQ(snapshot(dst, state), ZF_OK);
    // The author arrives with page 2: any copied page brings it to a target that has none, not
    // just the first page of the source.
    EXPECT_EQ(state.rfind("pages 1 ref 0 author Ann\n", 0), 0u);
    // Reading the damaged image finds it at the end.
    ASSERT_EQ(openRead(inst, src, from), ZF_OK);
    ASSERT_EQ(ZF_SetPage(inst, from, 1), ZF_OK);
    Image back;
    EXPECT_EQ(zftest::readImage(inst, from, 1, 0, 0, back), ZF_E_CORRUPT);
}

// Page copies report progress; a stop answer cancels without a commit.
TEST(Zwf, CopyProgressAndCancel) {
    MemStream src = sampleFile();
    // From the progress function, 1 asks for a stop and 0 lets the copy go on.
    for (int32_t answer : {1, 0}) {
        SCOPED_TRACE(answer);
        Instance inst;
        ASSERT_EQ(ZF_SetProgressFunc(inst, zftest::recordProgress), ZF_OK);
        zftest::progressSeen.clear();
        zftest::progressAnswer = answer;
        MemStream dst;
        int32_t from = 0, to = 0;
        ASSERT_EQ(openRead(inst, src, from), ZF_OK);
        ASSERT_EQ(create(inst, dst, to), ZF_OK);
        EXPECT_EQ(ZF_CopyPage(inst, from, to, 1, 1), answer ? ZF_E_CANCELLED : ZF_OK);
        // The answer is shared by all tests through a global, so it is put back to 0 before other
        // calls can meet a leftover stop.
        zftest::progressAnswer = 0;
        ASSERT_FALSE(zftest::progressSeen.empty());
        // A copy that is stopped at its first report has seen nothing but 0, while a complete one
        // ends with 100.
        EXPECT_EQ(zftest::progressSeen.back(), answer ? 0 : 100);
        ZF_DOCINFO_S info{};
        info.size = sizeof info;
        ASSERT_EQ(ZF_GetDocInfo(inst, to, &info), ZF_OK);
        EXPECT_EQ(info.pages, answer ? 0 : 1);
        ZF_CloseDocument(inst, to);
        std::string state;
        ASSERT_EQ(snapshot(dst, state), ZF_OK);
        // After the cancel the target is still a readable document, with no pages.
        EXPECT_EQ(state.rfind(answer ? "pages 0 " : "pages 1 ", 0), 0u);
    }
}

// From the progress function of a page copy, the two documents cannot be
// used or closed and the instance cannot end; a third document can.
struct ReentryState {
    // The handles live in a global because the progress function receives just two integers and
    // has no other way to reach them.
    int32_t inst = 0, from = 0, to = 0, other = 0;
    std::vector<int32_t> answers;
};
ReentryState g_reentry;

int32_t reenter(int32_t, int32_t) {
    ReentryState& r = g_reentry;
    // The calls are made at the first report alone. A second round would find the third document
    // already closed and would overwrite the answers.
    if (!r.answers.empty()) return 0;
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    // A braced list is evaluated from left to right, so the third document is queried before it is
    // closed, and the answers line up with the expected list in the test.
    r.answers = {ZF_CloseDocument(r.inst, r.to),   ZF_CloseDocument(r.inst, r.from),
                 ZF_SetPage(r.inst, r.to, 1),      ZF_GetDocInfo(r.inst, r.from, &info),
                 ZF_EndInstance(r.inst),           ZF_GetDocInfo(r.inst, r.other, &info),
                 ZF_CloseDocument(r.inst, r.other)};
    return 0;
}

TEST(Zwf, CopyProgressCannotEndItsDocuments) {
    MemStream src = sampleFile();
    MemStream third = sampleFile();
    Instance inst;
    ASSERT_EQ(ZF_SetProgressFunc(inst, reenter), ZF_OK);
    MemStream dst;
    // Clears the answers, without which a repeated run of this test would make no calls and
    // compare old results.
    g_reentry = ReentryState{};
    g_reentry.inst = inst;
    ASSERT_EQ(openRead(inst, src, g_reentry.from), ZF_OK);
    ASSERT_EQ(create(inst, dst, g_reentry.to), ZF_OK);
    ASSERT_EQ(openRead(inst, third, g_reentry.other), ZF_OK);
    ASSERT_EQ(ZF_CopyPage(inst, g_reentry.from, g_reentry.to, 1, 1), ZF_OK);
    const std::vector<int32_t> expected = {ZF_E_STATE, ZF_E_STATE, ZF_E_STATE, ZF_E_STATE,
                                           ZF_E_STATE, ZF_OK,      ZF_OK};
    EXPECT_EQ(g_reentry.answers, expected);
    ASSERT_EQ(ZF_SetProgressFunc(inst, nullptr), ZF_OK);
    // The refusals last as long as the copy: the same handles close normally once it has returned.
    EXPECT_EQ(ZF_CloseDocument(inst, g_reentry.to), ZF_OK);
    EXPECT_EQ(ZF_CloseDocument(inst, g_reentry.from), ZF_OK);
    std::string state;
    ASSERT_EQ(snapshot(dst, state), ZF_OK);
    EXPECT_EQ(state.rfind("pages 1 ", 0), 0u);
}

// The order of calls and the limits of annotations and author.
TEST(Zwf, RefusedCalls) {
    MemStream file = sampleFile();
    Instance inst;
    int32_t doc = 0;
    ASSERT_EQ(openWrite(inst, file, doc), ZF_OK);
    const ZF_ANNOTINFO_S a = annot(1, 0, 0, 1, 1);
    EXPECT_EQ(ZF_AddAnnotation(inst, doc, &a, "x", 1), ZF_E_STATE);  // no page selected
    ASSERT_EQ(ZF_SetPage(inst, doc, 2), ZF_NO_ANNOTATIONS);
    // One byte over 16 MiB, that is 16777217. The buffer holds far less, so the length must be
    // refused before the data is touched.
    EXPECT_EQ(ZF_AddAnnotation(inst, doc, &a, "x", (16 << 20) + 1), ZF_E_LIMIT);
    // While a page is being added, other edits of the document are refused with ZF_E_STATE, even
    // though a page was selected before.
    ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
    EXPECT_EQ(ZF_AddAnnotation(inst, doc, &a, "x", 1), ZF_E_STATE);
    EXPECT_EQ(ZF_SetAuthor(inst, doc, "x"), ZF_E_STATE);
    // A page without an image cannot be finished. The start below is accepted all the same, so the
    // failed finish leaves no page open.
    EXPECT_EQ(ZF_AddPageFinish(inst, doc), ZF_E_IMAGE);
    // A mask of another size, and a mask of a mask.
    const Image page = zftest::randomImage(ZF_TYPE_GREY8, 6, 6, 1);
    int32_t option = 0, quality = 0, n = 0, m = 0;
    ASSERT_EQ(ZF_AddPageStart(inst, doc, 0), ZF_OK);
    ASSERT_EQ(zftest::writeLayer(inst, doc, page, 0, 0, 0, option, quality, 0, &n), ZF_OK);
    // A 5x6 mask for a 6x6 image. The refusal leaves the page usable, as the mask of the right
    // size is accepted next.
    EXPECT_EQ(zftest::writeLayer(inst, doc, masked(5, 6, 1), n, 0, 0, option, quality, 0, &m),
              ZF_E_IMAGE);
    ASSERT_EQ(zftest::writeLayer(inst, doc, masked(6, 6, 1), n, 0, 0, option, quality, 0, &m),
              ZF_OK);
    // m is the number of the mask just written, and a mask cannot have a mask of its own.
    EXPECT_EQ(zftest::writeLayer(inst, doc, masked(6, 6, 1), m, 0, 0, option, quality, 0, &n),
              ZF_E_IMAGE);
    ASSERT_EQ(ZF_AddPageFinish(inst, doc), ZF_OK);
    // 65536 bytes is one more than the longest author, and with one character removed the 65535
    // left are accepted.
    std::string longAuthor(65536, 'a');
    EXPECT_EQ(ZF_SetAuthor(inst, doc, longAuthor.c_str()), ZF_E_LIMIT);
    longAuthor.pop_back();
    EXPECT_EQ(ZF_SetAuthor(inst, doc, longAuthor.c_str()), ZF_OK);
    ZF_DOCINFO_S info{};
    info.size = sizeof info;
    ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
    EXPECT_EQ(info.authorBytes, 65535);
    // Two sample pages and the one finished above; the page that failed to finish does not count.
    EXPECT_EQ(info.pages, 3);
    // An unfinished page is never committed.
    ASSERT_EQ(zftest::startImage(inst, doc, page, 2), ZF_OK);
    ASSERT_EQ(ZF_CloseDocument(inst, doc), ZF_OK);
    ASSERT_EQ(openRead(inst, file, doc), ZF_OK);
    ASSERT_EQ(ZF_GetDocInfo(inst, doc, &info), ZF_OK);
    EXPECT_EQ(info.pages, 3);
}

}  // namespace
