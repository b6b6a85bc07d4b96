// Colour error diffusion to 4- and 8-bit palette images through an inverse
// colour map.
#include <pixmill/floyd.h>
#include <pixmill/props.h>

#include <cstring>

#include "pxm_internal.h"

namespace {
// Turns three 8-bit colour planes into packed palette indices, passing each pixel's colour error
// on to its neighbours. pxmFloydColorToPalette checks the arguments, obtains the working storage
// and prepares the output; diffuse then walks the rectangle row by row, left to right. A level
// goes through its plane's table, takes on the stored errors, is clamped and selects a cell of the
// inverse map, whose entry yields the new error. buildWork must have filled the tables, and the
// error row must be attached, before diffuse runs.
constexpr char kSrcFile[] = "floyd2";

// Per-plane errors reach -255..255 against a sparse palette, so the share
// table covers that whole range.
constexpr int32_t kMaxError = 255;

struct Shares {
    int16_t s3, s5, s1, s7;
};

// Working storage of one call (C heap).
struct Work {
    // The errors meeting in one pixel add about 256 at most, either way, to a level of 0..255, so
    // the sum stays inside -512..511 and needs no range test.
    uint8_t clamp[1024];  // level + 512
    Shares shares[2 * kMaxError + 1];
    int16_t (*errors)[3] = nullptr;  // width + 2 entries; [x + 1] is pixel x
};

void buildWork(Work& w) {
    for (int32_t v = -512; v < 512; ++v)
        w.clamp[v + 512] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    for (int32_t e = -kMaxError; e <= kMaxError; ++e) {
        // 0.1875e + 0.5 and so on, exact in integers, truncated toward zero.
        int32_t s3 = (3 * e + 8) / 16, s5 = (5 * e + 8) / 16, s1 = (e + 8) / 16;
        // The fourth share is the remainder, so the four add up to e exactly and rounding loses
        // nothing. For e = 10 they are 2, 3, 1 and 4; for e = -10 they are -1, -2, 0 and -7.
        w.shares[e + kMaxError] = {(int16_t)s3, (int16_t)s5, (int16_t)s1,
                                   (int16_t)(e - s3 - s5 - s1)};
    }
}

void diffuse(Work& w, const pixr* source, int32_t x0, int32_t y0, int32_t width, int32_t height,
             const uint8_t* const tables[3], const uint8_t* entries, const uint8_t* map,
             uint8_t first, int32_t depth, pixr* out) {
    // carry holds the share for the pixel to the right, below the lower-right share. Neither is
    // cleared between rows, so what a row's last pixel leaves in them is taken up at the start of
    // the next row.
    int32_t carry[3] = {0, 0, 0}, below[3] = {0, 0, 0};
    const uint8_t* clamp = w.clamp + 512;
    const int32_t perWord = 32 / depth;
    uint32_t* dst = pxm::originOf(out);
    const uint8_t* origin[3];
    for (int c = 0; c < 3; ++c)
        origin[c] = reinterpret_cast<const uint8_t*>(pxm::originOf(source->planes[c]));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* rows[3];
        for (int c = 0; c < 3; ++c)
            rows[c] = origin[c] + (size_t)(y0 + y) * source->planes[c]->bytesPerLine;
        uint32_t* outRow = pxm::rowAt(dst, (size_t)y, out->bytesPerLine);
        uint32_t word = 0;
        for (int32_t x = 0; x < width; ++x) {
            int16_t* err = w.errors[x + 1];
            int32_t v[3];
            for (int c = 0; c < 3; ++c)
                v[c] = clamp[tables[c][rows[c][(size_t)(x0 + x) ^ 3]] + err[c] + carry[c]];
            // Four top bits per component address the 4096 cells: levels 200, 100 and 50 give 12,
            // 6 and 3, hence cell 0xC63.
            const uint32_t index = map[(v[0] >> 4) << 8 | (v[1] >> 4) << 4 | v[2] >> 4];
            const uint8_t* entry = entries + 4 * (size_t)index;
            for (int c = 0; c < 3; ++c) {
                const Shares& s = w.shares[v[c] - entry[c] + kMaxError];
                // Entry x belongs to the pixel on the left, which this row has already read, so it
                // now collects for the row below. The current entry was used in v and is therefore
                // overwritten, not added to.
                w.errors[x][c] = (int16_t)(w.errors[x][c] + s.s3);
                err[c] = (int16_t)(s.s5 + below[c]);
                below[c] = s.s1;
                carry[c] = s.s7;
            }
            word = word << depth | ((first + index) & ((1u << depth) - 1));
            if ((x + 1) % perWord == 0) {
                outRow[x / perWord] = word;
                word = 0;
            }
        }
        // A row ending inside a word is moved to the leftmost bits: 10 pixels of 4 bits leave 2
        // over, shifted up by 24.
        if (width % perWord) outRow[width / perWord] = word << (32 - (width % perWord) * depth);
    }
}

}  // namespace

extern "C" {

PxmError pxmFloydColorToPalette(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                                const uint8_t* table0, const uint8_t* table1, const uint8_t* table2,
                                const PxmPalette* palette, const uint8_t* map, uint8_t firstIndex,
                                int32_t outDepth, pixr** out) {
    if (!source || !table0 || !table1 || !table2 || !palette || !map || !out)
        return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (outDepth != 4 && outDepth != 8) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int32_t count = palette->count;
    // A count of 0 or less gets past this check and the next, but the scan of the map then refuses
    // it, because no cell value is below such a count.
    if (firstIndex + count > (1 << outDepth)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (count > 0 && !palette->entries) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_THREE_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const pixr* primary = pxm::primaryOf(source);
    uint32_t attribute = 0;
    err = pxmGetAttribute(ctx, source, &attribute);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (attribute != 0) return PXM_FAIL(ctx, PXM_ERR_SOURCE_ATTRIBUTE);
    pxm::Area a;
    err = pxm::rectArea(primary, rect, PXM_ERR_BAD_ARG, &a);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t x = a.x, y = a.y, w = a.width, h = a.height;
    // Every cell of the map must name an entry of this palette.
    for (int32_t i = 0; i < 4096; ++i)
        if (map[i] >= count) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (*out) {
        err = pxmValidateImage(ctx, *out, PXM_ACCEPT_FLAG_0,
                               outDepth == 4 ? PXM_ACCEPT_DEPTH_4 : PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }

    // Working storage of the call, from the C heap.
    pxm::Scratch work(nullptr, 1, sizeof(Work));
    // Row 0 adds these entries in before diffuse has written them, so the block has to start out
    // zeroed. Entry 0 takes pixel 0's lower-left share, which spares an edge test.
    pxm::Scratch errors(nullptr, (size_t)w + 2, sizeof(int16_t[3]));
    if (!work || !errors) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    buildWork(*work.as<Work>());
    // Work lies in raw storage, so its member initialiser has not run and the pointer must be set
    // here.
    work.as<Work>()->errors = errors.as<int16_t[3]>();
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    err = pxmPrepareOutput(ctx, w, h, outDepth, primary->xRes, primary->yRes, 32, out, &dx, &dy,
                           made.flag());
    if (err == PXM_OK) {
        const uint8_t* tables[3] = {table0, table1, table2};
        diffuse(*work.as<Work>(), source, x, y, w, h, tables, palette->entries, map, firstIndex,
                outDepth, *out);
        err = pxm::finishOutput(ctx, *out, w, h);
    }
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

}  // extern "C"
