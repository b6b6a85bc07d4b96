// Ordered dithering of colour images to colour-cube palette images.
#include <pixmill/dither.h>

#include <array>

#include "pxm_internal.h"

namespace {
// Turns a three-plane, 8-bit-per-plane image into palette indices of 8 or 4 bits, scaling the
// chosen rectangle to the output size by picking source pixels. A table built beforehand holds,
// for each plane, 64 sample steps times 32 thresholds, and each entry is already that plane's
// share of the index. Per pixel, the three shares for the same threshold are added, and 4-bit
// output then passes the sum through a remap array. The range of sums and remap values is checked
// before the pixel loop, which therefore does no checks of its own.
constexpr char kSrcFile[] = "odither";

constexpr uint8_t kMatrix[16][16] = {
    {1, 235, 59, 219, 15, 231, 55, 215, 2, 232, 56, 216, 12, 228, 52, 212},
    {129, 65, 187, 123, 143, 79, 183, 119, 130, 66, 184, 120, 140, 76, 180, 116},
    {33, 193, 17, 251, 47, 207, 31, 247, 34, 194, 18, 248, 44, 204, 28, 244},
    {161, 97, 145, 81, 175, 111, 159, 95, 162, 98, 146, 82, 172, 108, 156, 92},
    {9, 225, 49, 209, 5, 239, 63, 223, 10, 226, 50, 210, 6, 236, 60, 220},
    {137, 73, 177, 113, 133, 69, 191, 127, 138, 74, 178, 114, 134, 70, 188, 124},
    {41, 201, 25, 241, 37, 197, 21, 255, 42, 202, 26, 242, 38, 198, 22, 252},
    {169, 105, 153, 89, 165, 101, 149, 85, 170, 106, 154, 90, 166, 102, 150, 86},
    {3, 233, 57, 217, 13, 229, 53, 213, 0, 234, 58, 218, 14, 230, 54, 214},
    {131, 67, 185, 121, 141, 77, 181, 117, 128, 64, 186, 122, 142, 78, 182, 118},
    {35, 195, 19, 249, 45, 205, 29, 245, 32, 192, 16, 250, 46, 206, 30, 246},
    {163, 99, 147, 83, 173, 109, 157, 93, 160, 96, 144, 80, 174, 110, 158, 94},
    {11, 227, 51, 211, 7, 237, 61, 221, 8, 224, 48, 208, 4, 238, 62, 222},
    {139, 75, 179, 115, 135, 71, 189, 125, 136, 72, 176, 112, 132, 68, 190, 126},
    {43, 203, 27, 243, 39, 199, 23, 253, 40, 200, 24, 240, 36, 196, 20, 254},
    {171, 107, 155, 91, 167, 103, 151, 87, 168, 104, 152, 88, 164, 100, 148, 84},
};

// The matrix thresholds as used: every value shifted right by 3 (0-31).
constexpr std::array<uint8_t, 256> shiftedMatrix() {
    std::array<uint8_t, 256> m{};
    // The high four bits of i select the row and the low four the column: i = 17 reads row 1,
    // column 1, and 65 >> 3 gives 8.
    for (int i = 0; i < 256; ++i) m[i] = (uint8_t)(kMatrix[i >> 4][i & 15] >> 3);
    return m;
}
constexpr std::array<uint8_t, 256> kThreshold = shiftedMatrix();

// Largest palette index the table can produce.
uint32_t largestIndex(const PxmDitherTable* t) {
    // Adds the largest share of each plane. The three maxima may belong to different thresholds,
    // so the sum is an upper bound on what a pixel can reach.
    uint32_t sum = 0;
    for (const auto& plane : t->share) {
        uint8_t top = 0;
        for (uint8_t v : plane) top = v > top ? v : top;
        sum += top;
    }
    return sum;
}

// One output row: three look-ups and two additions per pixel, whole words
// stored at once, the rest of the last word cleared.
template <int depth>
void ditherRow(uint32_t* row, int32_t W, const uint32_t* columns, const uint8_t* const src[3],
               const PxmDitherTable* table, const uint8_t* m, uint32_t mc, const uint8_t* remap) {
    // 4 pixels to a word at depth 8, 8 pixels at depth 4.
    constexpr int32_t perWord = 32 / depth;
    const uint8_t* t0 = table->share[0];
    const uint8_t* t1 = table->share[1];
    const uint8_t* t2 = table->share[2];
    const uint8_t *r0 = src[0], *r1 = src[1], *r2 = src[2];
    auto pixel = [&](int32_t j) {
        const uint32_t col = columns[j], t = m[(mc + (uint32_t)j) & 15];
        // Dropping the low two sample bits and shifting by 3 leaves the low five bits free for the
        // threshold. Sample 200 with threshold 8 reads entry 200 * 8 + 8 = 1608, which is step 50
        // times 32 plus 8, the layout pxmCreateDitherTable writes.
        uint32_t index = (uint32_t)t0[(r0[col] & 0xFCu) << 3 | t] + t1[(r1[col] & 0xFCu) << 3 | t] +
                         t2[(r2[col] & 0xFCu) << 3 | t];
        return depth == 4 ? (uint32_t)remap[index] : index;
    };
    int32_t j = 0;
    for (; j + perWord <= W; j += perWord) {
        uint32_t word = 0;
        // Shifting before each insert puts the leftmost pixel in the highest bits of the word.
        for (int32_t k = 0; k < perWord; ++k) word = word << depth | pixel(j + k);
        row[j / perWord] = word;
    }
    if (j < W) {
        uint32_t word = 0;
        for (int32_t k = j; k < W; ++k) word = word << depth | pixel(k);
        // Moves the leftover pixels up to the high end. For W = 10 at depth 4, two pixels remain
        // and the shift is 32 - 8 = 24. The j < W test also keeps the shift below 32, where it
        // would be undefined.
        row[j / perWord] = word << (32 - (W - j) * depth);
    }
}

// Checks the arguments and dithers; remap is null for 8-bit output.
PxmError dither(PxmContext* ctx, const pixr* source, const PxmRect* rect, int32_t phaseX,
                int32_t phaseY, const PxmDitherTable* table, const uint8_t* remap,
                uint32_t remapCount, pixr* out) {
    if (phaseX < 0 || phaseY < 0) return PXM_ERR_BAD_ARG;
    const pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_THREE_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err == PXM_OK)
        err = pxmValidateImage(ctx, out, PXM_ACCEPT_FLAG_0,
                               remap ? PXM_ACCEPT_DEPTH_4 : PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return err;
    pxm::Area a;
    err = pxm::rectArea(primary, rect, PXM_ERR_RECT_OUTSIDE, &a);
    if (err != PXM_OK) return err;
    const int64_t x = a.x, y = a.y, w = a.width, h = a.height;
    const uint32_t top = largestIndex(table);
    if (remap) {
        // The pixel loop indexes remap with sums up to top, so the array must hold at least top +
        // 1 entries. Each entry must fit in 4 bits, or it would spill into the neighbouring pixel
        // of the word.
        if (top >= remapCount) return PXM_ERR_BAD_ARG;
        for (uint32_t i = 0; i <= top; ++i)
            if (remap[i] > 15) return PXM_ERR_BAD_ARG;
    } else if (top > 255) {
        return PXM_ERR_BAD_ARG;
    }
    const int32_t W = out->width, H = out->height;
    // An empty output succeeds, but only after the arguments were checked. Returning here also
    // keeps W and H from being zero divisors below.
    if (W < 1 || H < 1) return PXM_OK;

    // Byte offset in a buffer row of the source column of each output column.
    pxm::Scratch columnMap(nullptr, (size_t)W, sizeof(uint32_t));
    if (!columnMap) return PXM_ERR_NO_MEMORY;
    uint32_t* columns = columnMap.as<uint32_t>();
    // Adds the 32-pixel border, scales with truncation, then flips the low two bits because pixels
    // sit from the high byte down in little-endian 32-bit words. With x = 0, w = 100, W = 50 and j
    // = 3 the position is 32 + 6 = 38, stored as offset 37.
    for (int64_t j = 0; j < W; ++j) columns[j] = (uint32_t)((x + 32 + j * w / W) ^ 3);

    const uint8_t* base[3];
    size_t stride[3];
    for (int c = 0; c < 3; ++c) {
        base[c] = reinterpret_cast<const uint8_t*>(source->planes[c]->data);
        stride[c] = source->planes[c]->bytesPerLine;
    }
    for (int64_t i = 0; i < H; ++i) {
        const size_t srcRow = (size_t)(y + 32 + i * h / H);
        const uint8_t* rows[3] = {base[0] + srcRow * stride[0], base[1] + srcRow * stride[1],
                                  base[2] + srcRow * stride[2]};
        // The threshold row repeats every 16 output rows, starting at phaseY. Thresholds follow
        // output positions, not source positions, so the pattern keeps its scale when the image is
        // resized.
        const uint8_t* m = kThreshold.data() + ((phaseY + i) & 15) * 16;
        uint32_t* row = pxm::rowAt(pxm::originOf(out), (size_t)i, out->bytesPerLine);
        if (remap)
            ditherRow<4>(row, W, columns, rows, table, m, (uint32_t)phaseX & 15, remap);
        else
            ditherRow<8>(row, W, columns, rows, table, m, (uint32_t)phaseX & 15, nullptr);
    }
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmCreateDitherTable(PxmContext* ctx, uint32_t levels0, uint32_t levels1, uint32_t levels2,
                              const uint8_t* levelTable0, const uint8_t* levelTable1,
                              const uint8_t* levelTable2, PxmDitherTable** out) {
    if (!levelTable0 || !levelTable1 || !levelTable2 || !out)
        return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The caller must pass a pointer already set to null; an existing table is refused rather than
    // overwritten.
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (levels0 == 0 || levels1 == 0 || levels2 == 0 || (uint64_t)levels0 * levels1 * levels2 > 256)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    auto* t = pxm::newRecord<PxmDitherTable>(ctx);
    if (!t) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    const uint32_t levels[3] = {levels0, levels1, levels2};
    // Weights that make each combination of levels a distinct index, with plane 0 varying slowest.
    // For 6, 6 and 6 levels they are 36, 6 and 1, and the highest index is 180 + 30 + 5 = 215.
    const uint32_t multiplier[3] = {levels1 * levels2, levels2, 1};
    const uint8_t* tables[3] = {levelTable0, levelTable1, levelTable2};
    for (int c = 0; c < 3; ++c) {
        const uint32_t n = levels[c];
        for (uint32_t i = 0; i < 2048; ++i) {
            const uint32_t v = i / 32, m = i % 32;
            // Reads every fourth entry of the level table, up to index 252, and lets the threshold
            // decide between neighbouring levels. With n = 6 and a table value of 128, (33 * 5 + 2
            // * m) / 64 gives 2 for m = 0 and 3 for m = 31.
            const uint32_t level = ((tables[c][4 * v] / 4 + 1) * (n - 1) + 2 * m) / 64;
            t->share[c][i] = (uint8_t)((level < n - 1 ? level : n - 1) * multiplier[c]);
        }
    }
    *out = t;
    return PXM_OK;
}

PxmError pxmDestroyDitherTable(PxmContext* ctx, PxmDitherTable** table) {
    return pxm::releaseRecord(ctx, table, kSrcFile, __LINE__);
}

PxmError pxmDitherColorTo8(PxmContext* ctx, const pixr* source, const PxmRect* rect, int32_t phaseX,
                           int32_t phaseY, const PxmDitherTable* table, pixr* out) {
    if (!source || !table || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The null remap is what selects 8-bit output in dither.
    PxmError err = dither(ctx, source, rect, phaseX, phaseY, table, nullptr, 0, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmDitherColorTo4(PxmContext* ctx, const pixr* source, const PxmRect* rect, int32_t phaseX,
                           int32_t phaseY, const PxmDitherTable* table, const uint8_t* remap,
                           uint32_t remapCount, pixr* out) {
    // A null remap has to be refused here, because dither would take it as a request for 8-bit
    // output.
    if (!source || !table || !remap || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = dither(ctx, source, rect, phaseX, phaseY, table, remap, remapCount, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
