// Get and put streams: every image type and every combination of stream
// flags against lines built by hand, the checks of the start exports and
// what a stream refuses.
#include <gtest/gtest.h>
#include <pixmill/pixr.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ziimage.h"
#include "ziinstance.h"
#include "zistream.h"
#include "zitest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 24-bit colour image is kept as three planes of 8 bits, so its depth here is that of one plane;
// the other types use their own depth.
uint32_t planeBits(ZI_ImageType type) {
    return type == ZI_TYPE_RGB24 ? 8 : ZiTypeBits(type);
}

// The pixel pattern every image of the table holds.
uint32_t pixel(ZI_ImageType type, uint32_t x, uint32_t y, int plane) {
    // The factors differ for column, row and plane, so a swapped coordinate or plane shows up. At
    // x = 3, y = 2, plane 0 the sum is 111 + 22 + 0 + 6 = 139, cut to the plane depth: 139 at 8
    // bits, 11 at 4 bits, 1 at 1 bit.
    const uint32_t v = x * 37 + y * 11 + static_cast<uint32_t>(plane) * 85 + (x * y) % 7;
    return v & ((1u << planeBits(type)) - 1);
}

// Rounds up to whole 32-bit words: 5 bytes become 8, 111 become 112, and 8 stay 8.
size_t padded(size_t bytes) {
    return (bytes + 3) / 4 * 4;
}

// Line y of the image in the caller's format, built from the pixel values:
// one plane (plane >= 0) or interleaved 24-bit pixels (plane < 0), padded
// with zeros (with ones for dirtyPadding, which a put must ignore), then
// complemented and byte-swapped as the flags say.
Bytes lineByHand(ZI_ImageType type, uint32_t width, uint32_t y, ZI_StreamFlags flags, int plane,
                 bool dirtyPadding) {
    const uint32_t bits = planeBits(type);
    // Bytes that carry pixels, before padding: 37 pixels take 5 bytes at 1 bit, 19 at 4 bits and
    // 111 when interleaved.
    const size_t length = plane < 0 ? 3 * width : (width * bits + 7) / 8;
    // Starts at zero because the plane branch below ORs its pixels in, and because the padding of
    // an expected line is zero.
    Bytes line(padded(length), 0);
    for (uint32_t x = 0; x < width; ++x) {
        if (plane < 0) {
            for (int c = 0; c < 3; ++c)
                line[3 * x + c] = static_cast<uint8_t>(
                    pixel(type, x, y, (flags & ZI_STREAM_BGR_ORDER) ? 2 - c : c));
        } else {
            // Packs from the most significant bit down. At 4 bits, pixel 2 starts at bit 8 and is
            // shifted left by 4 into the high half of byte 1; pixel 3 starts at bit 12 and is
            // shifted by 0 into the low half.
            const uint32_t at = x * bits;
            line[at / 8] |= static_cast<uint8_t>(pixel(type, x, y, plane) << (8 - bits - at % 8));
        }
    }
    // Counted in bits, since the last pixel byte can hold padding too: 37 pixels of 4 bits use 148
    // of the 160 bits in the padded line.
    const size_t usedBits = plane < 0 ? 8 * length : size_t{width} * bits;
    if (dirtyPadding)
        for (size_t bit = usedBits; bit < 8 * line.size(); ++bit)
            line[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
    // The two conditions cancel out. A 1-bit line is complemented when the flag is clear, a deeper
    // one when it is set. The complement covers the padding as well, so zero padding comes out as
    // 0xFF.
    if (((flags & ZI_STREAM_INVERT) != 0) != (bits == 1))
        for (uint8_t& b : line) b = static_cast<uint8_t>(~b);
    // Reverses each group of four bytes, padding included; the line length is a multiple of 4, so
    // no group is cut short.
    if (flags & ZI_STREAM_SWAP_BYTES)
        for (size_t k = 0; k < line.size(); k += 4)
            std::reverse(line.begin() + k, line.begin() + k + 4);
    return line;
}

// A whole transfer of one plane (or of interleaved lines): the lines in
// stream order, bytesPerLine apart, the gaps filled with fill.
Bytes linesByHand(ZI_ImageType type, uint32_t width, uint32_t height, ZI_StreamFlags flags,
                  int plane, size_t bytesPerLine, uint8_t fill, bool dirtyPadding = false) {
    // Needs bytesPerLine to be at least the padded line length, as each line is copied in whole at
    // its offset. What lies between two lines keeps the fill value, which lets a get test see
    // whether the gaps were written.
    Bytes all(height * bytesPerLine, fill);
    for (uint32_t i = 0; i < height; ++i) {
        const uint32_t y = (flags & ZI_STREAM_BOTTOM_UP) ? height - 1 - i : i;
        const Bytes line = lineByHand(type, width, y, flags, plane, dirtyPadding);
        std::copy(line.begin(), line.end(), all.begin() + i * bytesPerLine);
    }
    return all;
}

// The pixel as the library stores it: rows of 32-bit words, the leftmost
// pixel in the most significant bits.
uint32_t storedPixel(const ZiImage& image, int plane, uint32_t x, uint32_t y) {
    // Reads the library's memory directly rather than through a get stream, so the put side can be
    // judged on its own.
    pixr* p = nullptr;
    uint32_t* origin = nullptr;
    uint32_t stride = 0;
    int32_t depth = 0;
    EXPECT_EQ(pxmGetPlane(image.Context(), image.Library(), plane, &p), PXM_OK);
    EXPECT_EQ(pxmGetOrigin(image.Context(), p, &origin), PXM_OK);
    EXPECT_EQ(pxmGetBytesPerLine(image.Context(), p, &stride), PXM_OK);
    EXPECT_EQ(pxmGetDepth(image.Context(), p, &depth), PXM_OK);
    // The stride is in bytes and origin points to 32-bit words, hence the division by 4.
    const uint32_t* row = origin + y * stride / 4;
    const uint32_t at = x * static_cast<uint32_t>(depth);
    // For depth 4 and x = 9 the pixel starts at bit 36: word 1, bit 4 from the left, so the word
    // is shifted right by 32 - 4 - 4 = 24 and masked with 15.
    return (row[at / 32] >> (32 - depth - at % 32)) & ((1u << depth) - 1);
}

using StreamTest = zitest::InstanceTest;

// Each pass puts an image, compares the stored pixels with the pattern, then gets the image back
// with the same flags. Checking the storage in between keeps a put error and a matching get error
// from cancelling out.
TEST_F(StreamTest, PutThenGetEveryTypeAndEveryFlagCombination) {
    // An odd width leaves a partly used last byte at 1 and 4 bits per pixel, and padding for the
    // other formats too.
    constexpr uint32_t kWidth = 37, kHeight = 5;
    for (ZI_ImageType type = ZI_TYPE_BILEVEL; type <= ZI_TYPE_RGB24; ++type) {
        // Runs through the combinations of the five low flag bits, including those that make no
        // difference to the type at hand.
        for (ZI_StreamFlags flags = 0; flags < 32; ++flags) {
            // Separate planes matter for 24-bit images alone; for the other types the flag must
            // change nothing.
            const bool planar = type == ZI_TYPE_RGB24 && (flags & ZI_STREAM_PLANAR);
            // Plane -1 stands for interleaved lines, as in lineByHand; the planar case runs from 0
            // to 2, and one-plane types use 0.
            const int firstPlane = type != ZI_TYPE_RGB24 ? 0 : planar ? 0 : -1;
            const int lastPlane = planar ? 2 : firstPlane;
            // A gap of 8 makes the line distance larger than the padded line, so a stream that
            // steps by its own line length instead of bytesPerLine fails.
            for (size_t gap : {size_t{0}, size_t{8}}) {
                SCOPED_TRACE(::testing::Message()
                             << "type " << type << " flags " << flags << " gap " << gap);
                const ZI_Handle image = makeImage(type, kWidth, kHeight);
                const size_t lineBytes =
                    firstPlane < 0 ? 3 * kWidth : (kWidth * planeBits(type) + 7) / 8;
                const size_t bpl = padded(lineBytes) + gap;
                ZI_Handle put = 0, get = 0;
                ASSERT_EQ(ZI_PutStart(inst, image, flags, bpl, 0, 0, &put), ZI_OK);
                for (int plane = firstPlane; plane <= lastPlane; ++plane) {
                    // Exactly as many bytes as the lines need: a read past
                    // them is caught.
                    const Bytes lines =
                        linesByHand(type, kWidth, kHeight, flags, plane, bpl, 0x5A, true);
                    // Selectors count planes from 1. Interleaved lines, plane -1, get selector 0.
                    const uint32_t selector = static_cast<uint32_t>(plane + 1);
                    // The lines go in as 2 and then 3, so the second call has to continue where
                    // the first one stopped.
                    ASSERT_EQ(ZI_Put(put, lines.data(), selector, 2), ZI_OK);
                    ASSERT_EQ(ZI_Put(put, lines.data() + 2 * bpl, selector, kHeight - 2), ZI_OK);
                }
                ASSERT_EQ(ZI_PutFinish(put), ZI_OK);

                // Compares all pixels of all planes with the pattern, whatever flags the lines
                // were put with.
                const ZiImage& stored = *ZiImage::Find(image);
                for (uint32_t y = 0; y < kHeight; ++y)
                    for (uint32_t x = 0; x < kWidth; ++x)
                        for (int p = 0; p < (type == ZI_TYPE_RGB24 ? 3 : 1); ++p)
                            ASSERT_EQ(storedPixel(stored, p, x, y), pixel(type, x, y, p))
                                << x << "," << y << " plane " << p;

                ASSERT_EQ(ZI_GetStart(inst, image, flags, bpl, 0, nullptr, &get), ZI_OK);
                for (int plane = firstPlane; plane <= lastPlane; ++plane) {
                    // The padding is zero here although the put lines had ones in it, so padding
                    // that leaked into the image would come back and be noticed. The complement
                    // flag still applies to it.
                    const Bytes expected =
                        linesByHand(type, kWidth, kHeight, flags, plane, bpl, 0xC3);
                    // Filled with the same 0xC3 as the gaps of the expected bytes, so equality
                    // also proves that the get left the gaps alone.
                    Bytes got(expected.size(), 0xC3);
                    const uint32_t selector = static_cast<uint32_t>(plane + 1);
                    // Split as 3 and 2 lines, another division than the put used.
                    ASSERT_EQ(ZI_Get(get, got.data(), selector, 3), ZI_OK);
                    ASSERT_EQ(ZI_Get(get, got.data() + 3 * bpl, selector, kHeight - 3), ZI_OK);
                    ASSERT_EQ(got, expected) << "plane " << plane;
                }
                ASSERT_EQ(ZI_GetFinish(get), ZI_OK);
                ASSERT_EQ(ZI_DestroyImage(inst, image), ZI_OK);
            }
        }
    }
}

// The bytes are written out literally and do not come from lineByHand, so a mistake shared by that
// helper and the streams cannot hide here.
TEST_F(StreamTest, SmallLinesByHand) {
    // One 6-pixel line of each kind, read with the flags named.
    const struct {
        ZI_ImageType type;
        ZI_StreamFlags flags;
        Bytes stored;  // put with the flags in `putFlags`
        ZI_StreamFlags putFlags;
        Bytes read;
    } cases[] = {
        // Bilevel lines come out complemented unless the polarity flag is set.
        {ZI_TYPE_BILEVEL, 0, {0x84, 0, 0, 0}, ZI_STREAM_INVERT, {0x7B, 0xFF, 0xFF, 0xFF}},
        {ZI_TYPE_BILEVEL, ZI_STREAM_INVERT, {0x84, 0, 0, 0}, ZI_STREAM_INVERT, {0x84, 0, 0, 0}},
        // Deeper lines come out as stored unless it is set.
        {ZI_TYPE_GREY8, 0, {1, 2, 3, 4, 5, 6, 0, 0}, 0, {1, 2, 3, 4, 5, 6, 0, 0}},
        {ZI_TYPE_GREY8,
         ZI_STREAM_INVERT,
         {1, 2, 3, 4, 5, 6, 0, 0},
         0,
         {0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xFF, 0xFF}},
        {ZI_TYPE_GREY4, ZI_STREAM_SWAP_BYTES, {0x12, 0x34, 0x56, 0}, 0, {0, 0x56, 0x34, 0x12}},
        // Interleaved 24-bit pixels: red, green, blue, or blue, green, red.
        {ZI_TYPE_RGB24,
         ZI_STREAM_BGR_ORDER,
         {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, 14, 24, 34, 15, 25, 35, 0, 0},
         0,
         {30, 20, 10, 31, 21, 11, 32, 22, 12, 33, 23, 13, 34, 24, 14, 35, 25, 15, 0, 0}},
        // One plane at a time.
        {ZI_TYPE_RGB24,
         ZI_STREAM_PLANAR,
         {10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33, 14, 24, 34, 15, 25, 35, 0, 0},
         0,
         {20, 21, 22, 23, 24, 25, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " flags " << c.flags);
        const ZI_Handle image = makeImage(c.type, 6, 1);
        ZI_Handle put = 0, get = 0;
        // Each image is one line high, so the size of the byte list serves as the bytes per line:
        // 4, 8 or 20.
        ASSERT_EQ(ZI_PutStart(inst, image, c.putFlags, c.stored.size(), 0, 0, &put), ZI_OK);
        ASSERT_EQ(ZI_Put(put, c.stored.data(), 1, 1), ZI_OK);
        ASSERT_EQ(ZI_PutFinish(put), ZI_OK);
        ASSERT_EQ(ZI_GetStart(inst, image, c.flags, c.read.size(), 0, nullptr, &get), ZI_OK);
        // 0x99 occurs in none of the expected lines, so a byte the get skips is noticed.
        Bytes got(c.read.size(), 0x99);
        // For one-plane and interleaved streams selector 2 gives the same line as any other. In
        // the planar case it picks the green values 20 to 25.
        ASSERT_EQ(ZI_Get(get, got.data(), 2, 1), ZI_OK);  // plane 2 where planes are apart
        EXPECT_EQ(got, c.read);
        ASSERT_EQ(ZI_GetFinish(get), ZI_OK);
    }
}

// The suggested byte count is not padded: 100 bilevel pixels give 13, while a start wants the line
// padded to 4 bytes, here 16. A caller has to round up first. For 24-bit images the suggestion is
// 100, the line of a single plane.
TEST_F(StreamTest, QueriesSuggestTheLineFormat) {
    const struct {
        ZI_ImageType type;
        uint32_t bytes;
        ZI_StreamFlags flags;
    } cases[] = {{ZI_TYPE_BILEVEL, 13, 1},  {ZI_TYPE_GREY4, 50, 5},     {ZI_TYPE_GREY8, 100, 5},
                 {ZI_TYPE_PALETTE4, 50, 5}, {ZI_TYPE_PALETTE8, 100, 5}, {ZI_TYPE_RGB24, 100, 5}};
    for (const auto& c : cases) {
        const ZI_Handle image = makeImage(c.type, 100, 3);
        // The band starts at 9 so that the expected 0 must have been written by the query; it is
        // set again before the put query.
        uint32_t bytes = 0, band = 9;
        ZI_StreamFlags flags = 0;
        ASSERT_EQ(ZI_GetQuery(inst, image, nullptr, &bytes, &band, &flags), ZI_OK);
        EXPECT_EQ(bytes, c.bytes) << c.type;
        EXPECT_EQ(band, 0u);
        EXPECT_EQ(flags, c.flags);
        band = 9;
        ASSERT_EQ(ZI_PutQuery(inst, image, 0, &bytes, &band, &flags), ZI_OK);
        EXPECT_EQ(bytes, c.bytes) << c.type;
        EXPECT_EQ(band, 0u);
        EXPECT_EQ(flags, c.flags);
    }
    const ZI_Handle colour = makeImage(ZI_TYPE_RGB24, 100, 3);
    // With a descriptor the answer describes the converted output: 100 pixels of 24 bits make 300
    // bytes, and a band of 16 is suggested instead of 0.
    ZI_GetDescriptor d{};
    d.targetType = ZI_TYPE_RGB24;
    d.width = 100;
    uint32_t bytes = 0, band = 0;
    ZI_StreamFlags flags = 0;
    ASSERT_EQ(ZI_GetQuery(inst, colour, &d, &bytes, &band, &flags), ZI_OK);
    EXPECT_EQ(bytes, 300u);
    EXPECT_EQ(band, 16u);
    EXPECT_EQ(ZI_GetQuery(inst, colour, nullptr, nullptr, &band, &flags), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_PutQuery(inst, colour, 1, &bytes, &band, &flags), ZI_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ZI_PutQuery(inst, colour, 0, &bytes, nullptr, &flags), ZI_ERR_BAD_ARGUMENT);
    // A handle that names no image is reported as a bad image, not as a bad argument.
    EXPECT_EQ(ZI_PutQuery(inst, colour + 50, 0, &bytes, &band, &flags), ZI_ERR_BAD_IMAGE);
}

TEST_F(StreamTest, StartsRefuseLinesThatDoNotFitBytesPerLine) {
    // A put reads whole words of every line: bytes per line must hold the
    // line padded to 4 bytes.
    const struct {
        ZI_ImageType type;
        ZI_StreamFlags flags;
        // The smallest bytes per line a start accepts: 19 bytes of 4-bit pixels need 20, 37 bytes
        // of 8-bit pixels need 40.
        uint32_t padded;
    } cases[] = {{ZI_TYPE_BILEVEL, 0, 8},  // 37 pixels: 5 bytes
                 {ZI_TYPE_GREY4, 0, 20},
                 {ZI_TYPE_GREY8, 0, 40},
                 {ZI_TYPE_RGB24, 0, 112},  // 111 interleaved bytes
                 {ZI_TYPE_RGB24, ZI_STREAM_PLANAR, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ZI_Handle image = makeImage(c.type, 37, 2);
        // One byte below the padded length is refused even where the pixels would fit: 7 for a
        // bilevel line that uses 5.
        for (uint32_t bpl : {0u, c.padded - 1}) {
            ZI_Handle s = 0;
            EXPECT_EQ(ZI_PutStart(inst, image, c.flags, bpl, 0, 0, &s), ZI_ERR_BAD_ARGUMENT);
            EXPECT_EQ(ZI_GetStart(inst, image, c.flags, bpl, 0, nullptr, &s), ZI_ERR_BAD_ARGUMENT);
            // A refused start leaves the caller's handle as it was.
            EXPECT_EQ(s, 0u);
        }
        ZI_Handle put = 0, get = 0;
        // The exact padded length is enough, and a put and a get may be open on one image at the
        // same time.
        ASSERT_EQ(ZI_PutStart(inst, image, c.flags, c.padded, 0, 0, &put), ZI_OK);
        ASSERT_EQ(ZI_GetStart(inst, image, c.flags, c.padded, 0, nullptr, &get), ZI_OK);
        EXPECT_EQ(ZI_PutFinish(put), ZI_OK);
        EXPECT_EQ(ZI_GetFinish(get), ZI_OK);
    }
}

// Most calls here carry several wrong arguments at once, and the code returned tells which check
// comes first. The order is instance, image, bytes per line, the unsupported sixth argument, then
// the result pointer.
TEST_F(StreamTest, StartsCheckInOrder) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 8, 2);
    ZI_Handle elsewhere = 0, foreign = 0, s = 0;
    // A second instance supplies an image that is valid but belongs to someone else.
    ASSERT_EQ(ZI_InitInstance(0, nullptr, &elsewhere), ZI_OK);
    ASSERT_EQ(ZI_CreateImage(elsewhere, 8, 2, 300, 300, ZI_TYPE_GREY8, &foreign), ZI_OK);
    EXPECT_EQ(ZI_PutStart(image, image, 0, 8, 0, 0, &s), ZI_ERR_BAD_INSTANCE);
    // Everything after the instance is wrong here, yet the foreign image is what gets reported.
    EXPECT_EQ(ZI_PutStart(inst, foreign, 0, 0, 0, 1, nullptr), ZI_ERR_BAD_IMAGE);
    EXPECT_EQ(ZI_PutStart(inst, image, 0, 0, 0, 1, nullptr), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_PutStart(inst, image, 0, 8, 0, 1, nullptr), ZI_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ZI_PutStart(inst, image, 0, 8, 0, 0, nullptr), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ZI_GetStart(inst, foreign, 0, 0, 0, nullptr, nullptr), ZI_ERR_BAD_IMAGE);
    EXPECT_EQ(ZI_GetStart(inst, image, 0, 8, 0, nullptr, nullptr), ZI_ERR_BAD_ARGUMENT);
    // A converting stream onto a display of no size is refused; the
    // operation ends with the refusal.
    ZI_GetDescriptor d{};
    EXPECT_EQ(ZI_GetStart(inst, image, 0, 8, 16, &d, &s), ZI_ERR_BAD_ARGUMENT);
    EXPECT_EQ(s, 0u);
    // An operation code left behind by the failed start would make the instance look busy.
    EXPECT_EQ(ZiFind<ZiInstance>(inst)->progress.operation, ZI_OP_IDLE);
    EXPECT_EQ(ZI_EndInstance(elsewhere), ZI_OK);
}

// The code is set by the start and stays until the finish, even though no line is transferred in
// between.
TEST_F(StreamTest, OpenStreamsKeepTheirOperationCode) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 8, 2);
    const ZiInstance* instance = ZiFind<ZiInstance>(inst);
    ZI_Handle put = 0, get = 0;
    ASSERT_EQ(ZI_PutStart(inst, image, 0, 8, 0, 0, &put), ZI_OK);
    EXPECT_EQ(instance->progress.operation, ZI_OP_PUT);
    ASSERT_EQ(ZI_PutFinish(put), ZI_OK);
    EXPECT_EQ(instance->progress.operation, ZI_OP_IDLE);
    ASSERT_EQ(ZI_GetStart(inst, image, 0, 8, 0, nullptr, &get), ZI_OK);
    EXPECT_EQ(instance->progress.operation, ZI_OP_GET);
    ASSERT_EQ(ZI_GetFinish(get), ZI_OK);
    EXPECT_EQ(instance->progress.operation, ZI_OP_IDLE);
}

// A request for too many lines transfers those that fit and then reports the error. The put of 4
// lines into 3 rows is refused, yet the values 1 to 12 are read back afterwards.
TEST_F(StreamTest, LinesBeyondTheImageAreNotTransferred) {
    // Putting and getting in the same direction restores the order of the lines, so both
    // directions share one expected result.
    for (ZI_StreamFlags flags : {0u, uint32_t{ZI_STREAM_BOTTOM_UP}}) {
        const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 4, 3);
        ZI_Handle put = 0, get = 0;
        const Bytes lines = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        ASSERT_EQ(ZI_PutStart(inst, image, flags, 4, 0, 0, &put), ZI_OK);
        EXPECT_EQ(ZI_Put(put, lines.data(), 1, 4), ZI_ERR_BAD_ARGUMENT);  // three fit
        EXPECT_EQ(ZI_Put(put, lines.data(), 1, 1), ZI_ERR_BAD_ARGUMENT);  // none left
        // Asking for zero lines succeeds even when the stream is used up.
        EXPECT_EQ(ZI_Put(put, lines.data(), 1, 0), ZI_OK);
        ASSERT_EQ(ZI_PutFinish(put), ZI_OK);
        ASSERT_EQ(ZI_GetStart(inst, image, flags, 4, 0, nullptr, &get), ZI_OK);
        Bytes got(16, 0xEE);
        EXPECT_EQ(ZI_Get(get, got.data(), 1, 2), ZI_OK);
        // One line is left after the first two: it is written, and the last four bytes keep 0xEE.
        EXPECT_EQ(ZI_Get(get, got.data() + 8, 1, 2), ZI_ERR_BAD_ARGUMENT);
        EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE}));
        EXPECT_EQ(ZI_Get(get, nullptr, 1, 1), ZI_ERR_BAD_ARGUMENT);
        ASSERT_EQ(ZI_GetFinish(get), ZI_OK);
    }
}

TEST_F(StreamTest, PlaneSelectorsOfSeparatePlanes) {
    const ZI_Handle colour = makeImage(ZI_TYPE_RGB24, 4, 1);
    ZI_Handle get = 0;
    ASSERT_EQ(ZI_GetStart(inst, colour, ZI_STREAM_PLANAR, 4, 0, nullptr, &get), ZI_OK);
    Bytes got(4, 0xEE);
    // With separate planes a selector must be 1 to 3; a refusal leaves the buffer untouched.
    for (uint32_t selector : {0u, 4u}) {
        EXPECT_EQ(ZI_Get(get, got.data(), selector, 1), ZI_ERR_BAD_ARGUMENT);
        EXPECT_EQ(got, Bytes(4, 0xEE));
    }
    // The image has one line, and still three gets succeed, because the position is counted for
    // each plane separately.
    for (uint32_t selector : {1u, 2u, 3u}) EXPECT_EQ(ZI_Get(get, got.data(), selector, 1), ZI_OK);
    EXPECT_EQ(ZI_GetFinish(get), ZI_OK);
}

TEST_F(StreamTest, StreamsRefuseWhatTheyDoNotOffer) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY8, 4, 2);
    ZI_Handle put = 0, get = 0;
    ASSERT_EQ(ZI_PutStart(inst, image, 0, 4, 0, 0, &put), ZI_OK);
    ASSERT_EQ(ZI_GetStart(inst, image, 0, 4, 0, nullptr, &get), ZI_OK);
    Bytes line(4, 0);
    EXPECT_EQ(ZI_Get(put, line.data(), 1, 1), ZI_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ZI_Put(get, line.data(), 1, 1), ZI_ERR_NOT_SUPPORTED);
    // Any finish ends any stream.
    EXPECT_EQ(ZI_GetFinish(put), ZI_OK);
    EXPECT_EQ(ZI_PutFinish(get), ZI_OK);
    // A finish makes the handle invalid whichever finish was used, so later calls with it report a
    // bad handle.
    EXPECT_EQ(ZI_PutFinish(put), ZI_ERR_BAD_HANDLE);
    EXPECT_EQ(ZI_Get(get, line.data(), 1, 1), ZI_ERR_BAD_HANDLE);
}

// Completeness needs the last line of every plane. A planar put stays incomplete after its first
// and second plane, while the other two cases have a single run of lines.
TEST_F(StreamTest, APutIsCompleteAfterItsLastLine) {
    for (ZI_StreamFlags flags : {0u, uint32_t{ZI_STREAM_PLANAR}, uint32_t{ZI_STREAM_BOTTOM_UP}}) {
        SCOPED_TRACE(flags);
        const ZI_Handle image = makeImage(ZI_TYPE_RGB24, 4, 3);
        ZI_Handle put = 0;
        // 12 bytes hold one interleaved line of 4 pixels; for separate planes this leaves a gap of
        // 8.
        ASSERT_EQ(ZI_PutStart(inst, image, flags, 12, 0, 0, &put), ZI_OK);
        // The cast relies on the handle coming from ZI_PutStart.
        auto* stream = static_cast<ZiPutStream*>(ZiFind<ZiStream>(put));
        const Bytes lines(36, 7);
        const uint32_t planes = (flags & ZI_STREAM_PLANAR) ? 3 : 1;
        for (uint32_t p = 1; p <= planes; ++p) {
            EXPECT_FALSE(stream->IsComplete());
            ASSERT_EQ(ZI_Put(put, lines.data(), p, 2), ZI_OK);
            EXPECT_FALSE(stream->IsComplete());
            ASSERT_EQ(ZI_Put(put, lines.data(), p, 1), ZI_OK);
        }
        EXPECT_TRUE(stream->IsComplete());
        // Rewinds the line count without closing the stream, which can still be finished while
        // incomplete.
        stream->ResetLines();
        EXPECT_FALSE(stream->IsComplete());
        ASSERT_EQ(ZI_PutFinish(put), ZI_OK);
    }
}

TEST(LineRoutines, SwapAndInvertWholeWordsAndTails) {
    Bytes words = {1, 2, 3, 4, 5, 6, 7, 8};
    // The length is rounded up to whole words, so 5 bytes swap 8 and the buffer must be that long.
    ZiSwapBytes(words.data(), 5);  // two words
    EXPECT_EQ(words, (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
    ZiSwapBytes(words.data(), 0);
    EXPECT_EQ(words, (Bytes{4, 3, 2, 1, 8, 7, 6, 5}));
    Bytes bytes = {0x00, 0x0F, 0xF0, 0xFF, 0x12, 0x34, 0x56};
    // Inversion is exact to the byte: one word and a tail of two change, the seventh byte stays
    // 0x56.
    ZiInvertBytes(bytes.data(), 6);
    EXPECT_EQ(bytes, (Bytes{0xFF, 0xF0, 0x0F, 0x00, 0xED, 0xCB, 0x56}));
    Bytes both = {1, 2, 3, 4};
    // 1, 2, 3, 4 is reversed to 4, 3, 2, 1 and then complemented to 0xFB, 0xFC, 0xFD, 0xFE.
    ZiSwapAndInvert(both.data(), 4);
    EXPECT_EQ(both, (Bytes{0xFB, 0xFC, 0xFD, 0xFE}));
}

}  // namespace
