// Grey dilation by lines and rectangles: a pass of maxima along each row and
// a pass of maxima of whole rows, fused so that every source row is read
// once and every output row written once. Rows are filtered sixteen pixels
// at a time: short elements take the maximum of shifted rows, longer rows
// double their windows (2, 4, 8 ... pixels), and long columns and very long
// rows use block prefix and suffix maxima, so the cost per pixel stays
// bounded whatever the length.
#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "morphg_internal.h"

namespace {
constexpr char kSrcFile[] = "morphg4";

using pxm::V16;
using pxm::grey::Out8;
using pxm::grey::Plane8;

// Rows up to this length take the maximum of shifted copies; up to
// kDoublingRow they double their windows; longer ones use prefix and suffix
// blocks. Columns up to kDirectColumn take the maximum of their rows.
constexpr int32_t kDirectRow = 4;
constexpr int32_t kDoublingRow = 64;
constexpr int32_t kDirectColumn = 4;

inline V16 load16(const uint8_t* p) {
    return pxm::loadAt<V16>(p);
}
inline void store16(uint8_t* p, V16 v) {
    pxm::storeAt(p, v);
}
inline size_t roundUp16(size_t n) {
    return (n + 15) & ~(size_t)15;
}

// Running maxima of windows of `length` over a padded sequence: for every
// start s, max(p[s .. s + length - 1]) = max(suffix max of s's block,
// prefix max of the block holding s + length - 1), blocks of `length`.
void windowMaxima(const uint8_t* p, size_t count, size_t length, uint8_t* prefix, uint8_t* suffix) {
    for (size_t b = 0; b < count; b += length) {
        size_t e = b + length < count ? b + length : count;
        uint8_t m = p[b];
        prefix[b] = m;
        for (size_t j = b + 1; j < e; ++j) prefix[j] = m = p[j] > m ? p[j] : m;
        m = p[e - 1];
        suffix[e - 1] = m;
        for (size_t j = e - 1; j-- > b;) suffix[j] = m = p[j] > m ? p[j] : m;
    }
}

// The last word of an output row of `width` pixels: the result's pixels,
// and what the destination holds right of them when it is wider.
inline void putLastWord(uint32_t* word, uint32_t value, int32_t width, bool keepRest) {
    const uint32_t mask = pxm::lastWordMask(width, 8);
    *word = (value & mask) | (keepRest ? *word & ~mask : 0u);
}

// Writes an output row of `width` pixels from f(k), the sixteen result bytes
// (in memory order) at byte k. f is called for k up to 4 * words + 12, so
// the rows it reads need 32 readable bytes past the row's words.
template <typename F>
inline void emitRow(uint32_t* d, int32_t width, bool keepRest, F f) {
    const size_t words = pxm::rowWords(width, 8);
    const size_t full = 4 * (words - 1);
    auto* db = reinterpret_cast<uint8_t*>(d);
    size_t k = 0;
    for (; k + 16 <= full; k += 16) store16(db + k, f(k));
    uint8_t tail[32];
    store16(tail, f(k));
    store16(tail + 16, f(k + 16));
    std::memcpy(db + k, tail, full - k);
    putLastWord(d + words - 1, pxm::load32(tail + (full - k)), width, keepRest);
}

// Bytes of a scratch row of `width` result pixels: whole vectors and the
// slack emitRow reads.
inline size_t rowBytesFor(int32_t width) {
    return roundUp16(4 * pxm::rowWords(width, 8)) + 48;
}

// The row pass: out(x) = max of S(x - centre + i), i = 0 .. length - 1,
// for x = 0 .. width - 1 (and a little beyond), S outside the row's
// `srcWidth` pixels = outside; results in word order.
class RowPass {
  public:
    RowPass(PxmContext* ctx, int32_t srcWidth, int32_t width, int32_t length, int32_t centre,
            uint32_t outside)
        : srcWidth_(srcWidth), length_(length) {
        // A centre beyond these bounds puts every window outside the row,
        // which the bound itself does too: the scratch stays in proportion
        // to the row and the element.
        const int64_t c =
            std::clamp<int64_t>(centre, -(int64_t)srcWidth, (int64_t)srcWidth + length - 1);
        before_ = c > 0 ? (size_t)c : 0;
        start_ = (size_t)((int64_t)before_ - c);
        results_ = rowBytesFor(width);
        // Padded pixels: [0, before) outside, the row, outside after it,
        // over every index a result reads, with room for whole vectors.
        const size_t reach = start_ + results_ + (size_t)length + 64;
        size_ = std::max(reach, before_ + roundUp16(4 * pxm::rowWords(srcWidth, 8)) + 16);
        const bool extra = length > kDirectRow;
        scratch_.emplace(ctx, (extra ? 3 : 1) * size_, 1);
        if (!*scratch_) return;
        pad_ = scratch_->as<uint8_t>();
        work_ = extra ? pad_ + size_ : nullptr;
        std::memset(pad_, (int)outside, size_);
        outside_ = outside;
    }
    bool ok() const { return pad_ != nullptr; }

    // Filters source row s into out (rowBytesFor(width) bytes).
    void run(const uint32_t* s, uint8_t* out) {
        unpack(s);
        switch (length_) {
            case 1:
                return direct<1>(out);
            case 2:
                return direct<2>(out);
            case 3:
                return direct<3>(out);
            case 4:
                return direct<4>(out);
            default:
                if (length_ <= kDoublingRow) return doubling(out);
                return blocks(out);
        }
    }

  private:
    // The row's pixels in order at pad_ + before_.
    void unpack(const uint32_t* s) {
        const auto* sb = reinterpret_cast<const uint8_t*>(s);
        const size_t bytes = roundUp16(4 * pxm::rowWords(srcWidth_, 8));
        uint8_t* p = pad_ + before_;
        for (size_t k = 0; k < bytes; k += 16) store16(p + k, pxm::swapWordBytes(load16(sb + k)));
        std::memset(p + srcWidth_, (int)outside_, bytes - (size_t)srcWidth_);
    }
    template <int N>
    void direct(uint8_t* out) const {
        const uint8_t* p = pad_ + start_;
        for (size_t k = 0; k < results_; k += 16) {
            V16 v = load16(p + k);
            for (int i = 1; i < N; ++i) v = pxm::maxV16(v, load16(p + k + i));
            store16(out + k, pxm::swapWordBytes(v));
        }
    }
    // Windows of 2, 4, ... k pixels, k the largest power of two up to the
    // length; a window of the length is two overlapping windows of k.
    void doubling(uint8_t* out) const {
        const size_t end = start_ + results_ + (size_t)length_;
        uint8_t* m = work_;
        for (size_t i = start_; i < end; i += 16)
            store16(m + i, pxm::maxV16(load16(pad_ + i), load16(pad_ + i + 1)));
        size_t k = 2;
        for (; 2 * k <= (size_t)length_; k *= 2)
            for (size_t i = start_; i < end; i += 16)
                store16(m + i, pxm::maxV16(load16(m + i), load16(m + i + k)));
        const uint8_t* a = m + start_;
        const uint8_t* b = a + ((size_t)length_ - k);
        for (size_t x = 0; x < results_; x += 16)
            store16(out + x, pxm::swapWordBytes(pxm::maxV16(load16(a + x), load16(b + x))));
    }
    void blocks(uint8_t* out) const {
        uint8_t* prefix = work_;
        uint8_t* suffix = work_ + size_;
        const size_t count = results_ + (size_t)length_;
        windowMaxima(pad_ + start_, count, (size_t)length_, prefix, suffix);
        const uint8_t* b = prefix + (length_ - 1);
        for (size_t x = 0; x < results_; x += 16)
            store16(out + x, pxm::swapWordBytes(pxm::maxV16(load16(suffix + x), load16(b + x))));
    }

    int32_t srcWidth_, length_;
    size_t before_ = 0, start_ = 0, results_ = 0, size_ = 0;
    uint32_t outside_ = 0;
    std::optional<pxm::Scratch> scratch_;
    uint8_t* pad_ = nullptr;
    uint8_t* work_ = nullptr;
};

// Rows of the column pass by padded index j (source row j - centre): the
// source's own rows when the row pass is the identity, else the row pass's
// results, kept in a ring of `slots` rows so each is made once.
class Rows {
  public:
    Rows(PxmContext* ctx, const Plane8& src, int32_t width, int32_t centre, uint32_t outside,
         RowPass* pass, size_t slots)
        : src_(src), centre_(centre), pass_(pass), bytes_(rowBytesFor(width)),
          slots_(pass ? slots : 0), block_(ctx, bytes_ * (slots_ + 1) + 8 * slots_, 1) {
        if (!block_) return;
        outside8_ = block_.as<uint8_t>();
        ring_ = outside8_ + bytes_;
        tags_ = reinterpret_cast<int64_t*>(ring_ + bytes_ * slots_);
        std::memset(outside8_, (int)outside, bytes_);
        for (size_t i = 0; i < slots_; ++i) pxm::storeAt<int64_t>(tags_ + i, -1);
    }
    bool ok() const { return outside8_ != nullptr; }
    size_t bytes() const { return bytes_; }
    const uint8_t* outside() const { return outside8_; }

    const uint8_t* get(int64_t j) {
        const int64_t r = j - centre_;
        if (r < 0 || r >= src_.height) return outside8_;
        const uint32_t* s = pxm::rowAt(src_.origin, (size_t)r, src_.stride);
        if (!pass_) return reinterpret_cast<const uint8_t*>(s);
        const size_t slot = (size_t)j % slots_;
        uint8_t* row = ring_ + slot * bytes_;
        if (pxm::loadAt<int64_t>(tags_ + slot) != j) {
            pass_->run(s, row);
            pxm::storeAt<int64_t>(tags_ + slot, j);
        }
        return row;
    }

  private:
    Plane8 src_;
    int64_t centre_;
    RowPass* pass_;
    size_t bytes_, slots_;
    pxm::Scratch block_;
    uint8_t* outside8_ = nullptr;
    uint8_t* ring_ = nullptr;
    int64_t* tags_ = nullptr;
};

// Output rows of a short column: the maximum of N rows.
template <int N>
void directColumns(Rows& rows, const Out8& dst, int32_t outW, int32_t outH, bool keepRest) {
    for (int32_t y = 0; y < outH; ++y) {
        const uint8_t* r[N];
        for (int i = 0; i < N; ++i) r[i] = rows.get((int64_t)y + i);
        emitRow(pxm::rowAt(dst.origin, (size_t)y, dst.stride), outW, keepRest, [&](size_t k) {
            V16 v = load16(r[0] + k);
            for (int i = 1; i < N; ++i) v = pxm::maxV16(v, load16(r[i] + k));
            return v;
        });
    }
}

// d = max(a, b) over n bytes (whole vectors).
inline void maxRows(uint8_t* d, const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t k = 0; k < n; k += 16) store16(d + k, pxm::maxV16(load16(a + k), load16(b + k)));
}

// Output rows of a long column, blocks of `length` rows: the suffix maxima of
// a block's rows and the running prefix maximum of the next block's.
PxmError blockColumns(PxmContext* ctx, Rows& rows, int32_t length, const Out8& dst, int32_t outW,
                      int32_t outH, bool keepRest) {
    const size_t h = (size_t)length, bytes = rows.bytes();
    pxm::Scratch scratch(ctx, (h + 1) * bytes, 1);
    if (!scratch) return PXM_ERR_NO_MEMORY;
    uint8_t* suffix = scratch.as<uint8_t>();
    uint8_t* prefix = suffix + h * bytes;
    for (size_t b = 0; b < (size_t)outH; b += h) {
        std::memcpy(suffix + (h - 1) * bytes, rows.get((int64_t)(b + h - 1)), bytes);
        for (size_t i = h - 1; i-- > 0;)
            maxRows(suffix + i * bytes, rows.get((int64_t)(b + i)), suffix + (i + 1) * bytes,
                    bytes);
        emitRow(pxm::rowAt(dst.origin, b, dst.stride), outW, keepRest,
                [&](size_t k) { return load16(suffix + k); });
        for (size_t i = 1; i < h && b + i < (size_t)outH; ++i) {
            const uint8_t* s = suffix + i * bytes;
            const uint8_t* r = rows.get((int64_t)(b + h - 1 + i));
            if (i == 1) std::memcpy(prefix, r, bytes);
            emitRow(pxm::rowAt(dst.origin, b + i, dst.stride), outW, keepRest, [&](size_t k) {
                V16 p = pxm::maxV16(load16(prefix + k), load16(r + k));
                store16(prefix + k, p);
                return pxm::maxV16(load16(s + k), p);
            });
        }
    }
    return PXM_OK;
}

// The part of the result a filter writes: what destination and source have
// in common; keepRest when the destination is wider than that.
struct Written {
    int32_t width, height;
    bool keepRest;
};
Written written(const Plane8& src, const Out8& dst) {
    const int32_t w = std::min(src.width, dst.width), h = std::min(src.height, dst.height);
    return Written{w, h, dst.width > w};
}

// A filter on bordered buffers (buffer starts, borders in pixels) of one
// size; pixels outside count as the source's smallest value.
template <typename Filter>
PxmError bufferFilter(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                      const uint32_t* src, int32_t srcStride, int32_t srcBorder, uint32_t* dst,
                      Filter filter) {
    if (width < 0 || height < 0 || !src || !dst) return PXM_ERR_BAD_ARG;
    if (width == 0 || height == 0) return PXM_OK;
    const Plane8 s{pxm::rowAt(src, (size_t)srcBorder, (size_t)srcStride) + srcBorder / 4,
                   (size_t)srcStride, width, height};
    const Out8 d{pxm::rowAt(dst, (size_t)dstBorder, (size_t)dstStride) + dstBorder / 4,
                 (size_t)dstStride, width, height};
    uint32_t lo = 0, hi = 0;
    pxm::grey::valueRange(s, &lo, &hi);
    return filter(s, lo, d);
}

}  // namespace

namespace pxm::grey {

void valueRange(const Plane8& src, uint32_t* lo, uint32_t* hi) {
    if (src.width <= 0 || src.height <= 0) {
        *lo = *hi = 0;
        return;
    }
    // Whole words hold four pixels each (in any order); the pixels of a last
    // partial word are taken one by one.
    const size_t whole = (size_t)src.width / 4 * 4;
    V16 vmn, vmx;
    for (int i = 0; i < 16; ++i) vmn[i] = 255, vmx[i] = 0;
    uint8_t mn = 255, mx = 0;
    for (int32_t y = 0; y < src.height; ++y) {
        const uint32_t* w = rowAt(src.origin, (size_t)y, src.stride);
        const auto* row = reinterpret_cast<const uint8_t*>(w);
        size_t k = 0;
        for (; k + 16 <= whole; k += 16) {
            V16 v = load16(row + k);
            vmn = v < vmn ? v : vmn;
            vmx = maxV16(v, vmx);
        }
        for (; k < whole; ++k) {
            mn = row[k] < mn ? row[k] : mn;
            mx = row[k] > mx ? row[k] : mx;
        }
        for (int32_t x = (int32_t)whole; x < src.width; ++x) {
            uint8_t v = pixel8(w, x);
            mn = v < mn ? v : mn;
            mx = v > mx ? v : mx;
        }
    }
    for (int i = 0; i < 16; ++i) {
        mn = vmn[i] < mn ? vmn[i] : mn;
        mx = vmx[i] > mx ? vmx[i] : mx;
    }
    *lo = mn;
    *hi = mx;
}

PxmError maxRect(PxmContext* scratchCtx, const Plane8& src, int32_t rowLength, int32_t rowCentre,
                 int32_t columnLength, int32_t columnCentre, uint32_t outside, const Out8& dst) {
    if (rowLength < 1 || columnLength < 1) return PXM_ERR_BAD_ARG;
    const Written part = written(src, dst);
    if (part.width <= 0 || part.height <= 0) return PXM_OK;
    std::optional<RowPass> pass;
    if (rowLength != 1 || rowCentre != 0) {
        pass.emplace(scratchCtx, src.width, part.width, rowLength, rowCentre, outside);
        if (!pass->ok()) return PXM_ERR_NO_MEMORY;
    }
    const bool direct = columnLength <= kDirectColumn;
    // The rows a column step reads: its own window, or for blocks the
    // block and the next.
    Rows rows(scratchCtx, src, part.width, columnCentre, outside, pass ? &*pass : nullptr,
              direct ? (size_t)columnLength : 2 * (size_t)columnLength);
    if (!rows.ok()) return PXM_ERR_NO_MEMORY;
    switch (direct ? columnLength : 0) {
        case 1:
            directColumns<1>(rows, dst, part.width, part.height, part.keepRest);
            return PXM_OK;
        case 2:
            directColumns<2>(rows, dst, part.width, part.height, part.keepRest);
            return PXM_OK;
        case 3:
            directColumns<3>(rows, dst, part.width, part.height, part.keepRest);
            return PXM_OK;
        case 4:
            directColumns<4>(rows, dst, part.width, part.height, part.keepRest);
            return PXM_OK;
        default:
            return blockColumns(scratchCtx, rows, columnLength, dst, part.width, part.height,
                                part.keepRest);
    }
}

PxmError maxRows(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                 int32_t rowOffset, uint32_t outside, const Out8& dst) {
    return maxRect(scratchCtx, src, length, centre, 1, -rowOffset, outside, dst);
}

PxmError maxColumns(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                    int32_t columnOffset, uint32_t outside, const Out8& dst) {
    return maxRect(scratchCtx, src, 1, -columnOffset, length, centre, outside, dst);
}

}  // namespace pxm::grey

extern "C" {

PxmError pxmMaxFilterRows(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                          const uint32_t* src, int32_t srcStride, int32_t srcBorder, int32_t length,
                          int32_t centre, uint32_t* dst) {
    return bufferFilter(width, height, dstStride, dstBorder, src, srcStride, srcBorder, dst,
                        [&](const Plane8& s, uint32_t lo, const Out8& d) {
                            return pxm::grey::maxRows(nullptr, s, length, centre, 0, lo, d);
                        });
}

PxmError pxmMaxFilterColumns(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                             const uint32_t* src, int32_t srcStride, int32_t srcBorder,
                             int32_t length, int32_t centre, uint32_t* dst) {
    return bufferFilter(width, height, dstStride, dstBorder, src, srcStride, srcBorder, dst,
                        [&](const Plane8& s, uint32_t lo, const Out8& d) {
                            return pxm::grey::maxColumns(nullptr, s, length, centre, 0, lo, d);
                        });
}

}  // extern "C"

namespace {

// Both planes 8-bit, one plane, border 32; a destination other than the
// source must not share its pixels.
PxmError checkPlanes(PxmContext* ctx, const pixr* source, const PxmStrel* strel, const pixr* dest) {
    if (!source || !strel || !dest) return PXM_ERR_NULL_POINTER;
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK)
        err = pxmValidateImage(ctx, dest, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK && dest != source && pxm::sharesBuffer(source, dest)) err = PXM_ERR_BAD_ARG;
    return err;
}

// Runs a filter into dest, through a temporary when dest is the source.
template <typename Filter>
PxmError intoDest(PxmContext* ctx, pixr* source, pixr* dest, Filter filter) {
    pixr* temp = nullptr;
    pixr* into = dest;
    if (dest == source) {
        PxmError err = pxmCreateImageLike(ctx, source, &temp);
        if (err != PXM_OK) return err;
        into = temp;
    }
    PxmError err = filter(pxm::grey::outOf(into));
    if (err == PXM_OK && temp) {
        pixr* back = source;
        err = pxmDuplicateImage(ctx, temp, &back);
    }
    pxmDestroyImage(ctx, &temp);
    return err;
}

// A line by its kind, with the offset of its row (column) from the centre.
PxmError lineFilter(PxmContext* ctx, const Plane8& src, const PxmStrel* strel, int32_t kind,
                    uint32_t outside, const Out8& dst) {
    if (kind == PXM_STREL_HLINE)
        return pxm::grey::maxRows(ctx, src, strel->width, strel->centreX, -strel->centreY, outside,
                                  dst);
    return pxm::grey::maxColumns(ctx, src, strel->height, strel->centreY, -strel->centreX, outside,
                                 dst);
}

}  // namespace

extern "C" {

PxmError pxmGreyDilateLine(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest) {
    PxmError err = checkPlanes(ctx, source, strel, dest);
    int32_t kind = 0;
    if (err == PXM_OK) err = pxmClassifyStrel(ctx, strel, &kind);
    if (err == PXM_OK && kind != PXM_STREL_HLINE && kind != PXM_STREL_VLINE) err = PXM_ERR_BAD_ARG;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const Plane8 src = pxm::grey::planeOf(source);
    uint32_t lo = 0, hi = 0;
    pxm::grey::valueRange(src, &lo, &hi);
    err = intoDest(ctx, source, dest,
                   [&](const Out8& out) { return lineFilter(ctx, src, strel, kind, lo, out); });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmGreyDilateRect(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest) {
    PxmError err = checkPlanes(ctx, source, strel, dest);
    int32_t kind = 0;
    if (err == PXM_OK) err = pxmClassifyStrel(ctx, strel, &kind);
    if (err == PXM_OK && kind != PXM_STREL_RECT) err = PXM_ERR_BAD_ARG;
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Both passes count pixels outside the image as the source's smallest
    // value: a window of the column pass that lies wholly outside must not
    // take the smallest value of the row pass's results.
    const Plane8 src = pxm::grey::planeOf(source);
    uint32_t lo = 0, hi = 0;
    pxm::grey::valueRange(src, &lo, &hi);
    err = intoDest(ctx, source, dest, [&](const Out8& out) {
        return pxm::grey::maxRect(ctx, src, strel->width, strel->centreX, strel->height,
                                  strel->centreY, lo, out);
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
