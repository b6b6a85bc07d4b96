// Plain get streams and put streams. Lines are converted one at a time
// straight between the caller's buffer and the image's rows.
#include "zistream.h"

#include <pixmill/props.h>

#include <algorithm>
#include <cstring>

#include "ziinstance.h"

namespace {

// Going through memcpy lets the word sit at any address, so callers' buffers need no alignment.
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Copies whole words unchanged or complemented, eight bytes at a time.
void copyWords(const void* src, void* dst, size_t words, bool invert) {
    if (!invert) {
        std::memcpy(dst, src, 4 * words);
        return;
    }
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    size_t k = 0;
    // Each value is loaded before it is stored, so src and dst may be the same line when
    // inverting, as ZiInvertBytes needs. An odd last word is handled after the loop: five words
    // take two steps and one single word.
    for (; k + 2 <= words; k += 2) {
        uint64_t v;
        std::memcpy(&v, s + 4 * k, sizeof v);
        v = ~v;
        std::memcpy(d + 4 * k, &v, sizeof v);
    }
    if (k < words) store32(d + 4 * k, ~load32(s + 4 * k));
}

// The bits of a row's last word that hold pixels (leftmost pixel in the
// most significant bits).
uint32_t lastWordMask(uint64_t rowBits) {
    const unsigned used = static_cast<unsigned>(rowBits % 32);
    // A row of 40 bits uses 8 bits of its last word, giving 0xFF000000. A full last word is a
    // separate case because shifting a 32-bit value by 32 is undefined.
    return used == 0 ? ~0u : ~0u << (32 - used);
}

}  // namespace

void ZiSwapBytes(void* line, size_t length) {
    auto* p = static_cast<uint8_t*>(line);
    // The length is rounded up to whole words: 5 bytes touch 8. The buffer must therefore reach to
    // the padded length.
    for (size_t k = 0; k < (length + 3) / 4; ++k)
        store32(p + 4 * k, __builtin_bswap32(load32(p + 4 * k)));
}

void ZiInvertBytes(void* line, size_t length) {
    auto* p = static_cast<uint8_t*>(line);
    const size_t words = length / 4;
    copyWords(p, p, words, true);
    // Unlike the swap, this stops exactly at length: 6 bytes are one word and two single bytes.
    for (size_t k = 4 * words; k < length; ++k) p[k] = static_cast<uint8_t>(~p[k]);
}

void ZiSwapAndInvert(void* line, size_t length) {
    ZiSwapBytes(line, length);
    ZiInvertBytes(line, length);
}

size_t ZiStreamLineBytes(PxmContext* context, const pixr* image, ZI_StreamFlags flags) {
    int32_t width = 0, depth = 0, planes = 0;
    if (!image || pxmGetWidth(context, image, &width) != PXM_OK ||
        pxmGetDepth(context, image, &depth) != PXM_OK ||
        pxmGetPlaneCount(context, image, &planes) != PXM_OK || width < 0 || depth < 0)
        return 0;
    // Interleaved lines take three bytes per pixel, so 10 pixels need 30. Otherwise the size is
    // that of one plane, rounded up to whole bytes: 10 pixels at 1 bit need 2.
    if (planes > 1 && !(flags & ZI_STREAM_PLANAR)) return 3 * static_cast<size_t>(width);
    return (static_cast<size_t>(width) * static_cast<size_t>(depth) + 7) / 8;
}

void ZiStream::Get(void*, uint32_t, uint32_t) {
    Keep(ZI_ERR_NOT_SUPPORTED);
}

void ZiStream::Put(const void*, uint32_t, uint32_t) {
    Keep(ZI_ERR_NOT_SUPPORTED);
}

void ZiStream::TaskPutStart(ZI_StreamFlags, uint32_t, uint32_t, uint32_t) {
    Keep(ZI_ERR_NOT_SUPPORTED);
}

void ZiStream::TaskPutFinish() {
    Keep(ZI_ERR_NOT_SUPPORTED);
}

// Collects origin, stride and size of each plane, derives the line layout from the flags, picks
// the library routines and sets the line counters. Get and Put depend on all of this and do not
// check it again.
bool ZiLineStream::Setup(pixr* image, ZI_StreamFlags flags, uint32_t bytesPerLine,
                         int32_t direction) {
    PxmContext* ctx = Context();
    int32_t planes = 0;
    PxmError err = pxmGetPlaneCount(ctx, image, &planes);
    // The plane arrays hold three entries, and only one or three planes have a meaning here.
    if (err == PXM_OK && planes != 1 && planes != 3) err = PXM_ERR_PLANES_NOT_ALLOWED;
    for (int32_t p = 0; err == PXM_OK && p < planes; ++p) {
        pixr* plane = nullptr;
        uint32_t* origin = nullptr;
        uint32_t stride = 0;
        int32_t w = 0, h = 0, d = 0;
        err = pxmGetPlane(ctx, image, p, &plane);
        if (err == PXM_OK)
            err = pxmValidateImage(ctx, plane, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                   PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
        if (err == PXM_OK) err = pxmGetOrigin(ctx, plane, &origin);
        if (err == PXM_OK) err = pxmGetBytesPerLine(ctx, plane, &stride);
        if (err == PXM_OK) err = pxmGetWidth(ctx, plane, &w);
        if (err == PXM_OK) err = pxmGetHeight(ctx, plane, &h);
        if (err == PXM_OK) err = pxmGetDepth(ctx, plane, &d);
        if (err != PXM_OK) break;
        // The first plane fixes the geometry. The others must agree, because a single width,
        // height and word count serve all planes.
        if (p == 0) {
            width_ = w;
            height_ = h;
            depth_ = d;
        } else if (w != width_ || h != height_ || d != depth_) {
            err = PXM_ERR_SIZE_DIFFERS;
        }
        origin_[p] = reinterpret_cast<uint8_t*>(origin);
        stride_[p] = stride;
    }
    if (err == PXM_OK && planes == 3 && depth_ != 8) err = PXM_ERR_DEPTH_NOT_ALLOWED;
    if (err != PXM_OK) {
        KeepLibrary(err);
        return false;
    }
    image_ = image;
    planes_ = planes;
    interleave_ = planes > 1 && !(flags & ZI_STREAM_PLANAR);
    exchange_ = interleave_ && !(flags & ZI_STREAM_BGR_ORDER);
    // One-bit images have the opposite default: without the flag they are inverted, and the flag
    // turns that off. At other depths the flag directly means inverting.
    invert_ = ((flags & ZI_STREAM_INVERT) != 0) != (depth_ == 1);
    bottomUp_ = (flags & ZI_STREAM_BOTTOM_UP) != 0;
    swap_ = (flags & ZI_STREAM_SWAP_BYTES) != 0;
    bytesPerLine_ = bytesPerLine;
    const uint64_t rowBits = static_cast<uint64_t>(width_) * static_cast<uint64_t>(depth_);
    // A row of 100 one-bit pixels gives 4 words, 13 significant bytes and 16 padded bytes.
    rowWords_ = static_cast<size_t>((rowBits + 31) / 32);
    lineBytes_ =
        interleave_ ? 3 * static_cast<size_t>(width_) : static_cast<size_t>((rowBits + 7) / 8);
    paddedBytes_ = ZiPaddedLine(lineBytes_);
    // Lines are transferred in whole words, so a shorter line distance would make neighbouring
    // lines overlap and the last one run past the buffer.
    if (bytesPerLine_ < paddedBytes_) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return false;
    }
    err = pxmSelectDibKernel(ctx, invert_, direction, interleave_, &wordRoutine_, &wordRoutine_,
                             &wordRoutine_, &colourRoutine_);
    if (err != PXM_OK) {
        KeepLibrary(err);
        return false;
    }
    // Needs height_ and bottomUp_, so it comes after both are set.
    ResetLines();
    return true;
}

void ZiLineStream::ResetLines() {
    // Bottom-up counters run from height_ - 1 down to -1, which is why they are signed.
    for (int64_t& line : line_) line = bottomUp_ ? height_ - 1 : 0;
}

bool ZiLineStream::IsComplete() const {
    // Interleaved transfers advance only the first counter, so the other two would never look
    // finished.
    const int counted = interleave_ ? 1 : planes_;
    for (int p = 0; p < counted; ++p)
        if (bottomUp_ ? line_[p] >= 0 : line_[p] < height_) return false;
    return true;
}

int ZiLineStream::PlaneFor(uint32_t selector) const {
    if (planes_ == 1 || interleave_) return 0;
    if (selector >= 1 && selector <= 3) return static_cast<int>(selector) - 1;
    Keep(ZI_ERR_BAD_ARGUMENT);
    return -1;
}

uint32_t ZiLineStream::LinesFor(int plane, const void* buffer, uint32_t count) const {
    if (count == 0) return 0;
    if (!buffer) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return 0;
    }
    // With 10 rows and the counter at 4, top-down has 6 lines left and bottom-up has 5.
    const int64_t left = bottomUp_ ? line_[plane] + 1 : height_ - line_[plane];
    // Asking for too many lines keeps the error, yet the lines that remain are still returned for
    // transfer.
    if (left < count) {
        Keep(ZI_ERR_BAD_ARGUMENT);
        return static_cast<uint32_t>(std::max<int64_t>(left, 0));
    }
    return count;
}

uint32_t* ZiLineStream::TakeRow(int plane) {
    // There is no range check here. Callers must limit their loops with LinesFor, or the row
    // address leaves the plane.
    uint8_t* row = origin_[plane] + static_cast<size_t>(line_[plane]) * stride_[plane];
    line_[plane] += bottomUp_ ? -1 : 1;
    return reinterpret_cast<uint32_t*>(row);
}

void ZiLineStream::TakeColourRows(uint32_t* rows[3]) {
    // One counter gives the row in all three planes, which keeps the colours of a line together.
    const size_t y = static_cast<size_t>(line_[0]);
    for (int i = 0; i < 3; ++i) {
        const int p = exchange_ ? 2 - i : i;
        rows[i] = reinterpret_cast<uint32_t*>(origin_[p] + y * stride_[p]);
    }
    line_[0] += bottomUp_ ? -1 : 1;
}

bool ZiGetStream::Init(pixr* image, ZI_StreamFlags flags, uint32_t bytesPerLine) {
    return Setup(image, flags, bytesPerLine, PXM_DIB_FROM_IMAGE);
}

void ZiGetStream::Get(void* buffer, uint32_t planeSelector, uint32_t lineCount) {
    const int plane = PlaneFor(planeSelector);
    if (plane < 0) return;
    const uint32_t n = LinesFor(plane, buffer, lineCount);
    auto* line = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < n; ++i, line += bytesPerLine_) {
        if (interleave_) {
            uint32_t* rows[3];
            TakeColourRows(rows);
            colourRoutine_(line, rows[0], rows[1], rows[2], width_);
            // Padding is zeroed before inverting, so on inverted lines it ends up as 0xFF. For 10
            // pixels that is bytes 30 and 31 of 32.
            std::memset(line + lineBytes_, 0, paddedBytes_ - lineBytes_);
            if (invert_) ZiInvertBytes(line, paddedBytes_);
            if (swap_) ZiSwapBytes(line, paddedBytes_);
        } else if (swap_) {
            // The word routine reverses the bytes of each word by itself, so a caller who wants
            // them swapped gets the words copied as stored, only complemented if needed.
            copyWords(TakeRow(plane), line, rowWords_, invert_);
        } else {
            wordRoutine_(TakeRow(plane), line, static_cast<int32_t>(rowWords_));
        }
    }
}

bool ZiPutStream::Init(pixr* image, ZI_StreamFlags flags, uint32_t bytesPerLine) {
    if (!Setup(image, flags, bytesPerLine, PXM_DIB_TO_IMAGE)) return false;
    borderFlag_ = swap_;
    // The caller's buffer is const, so changing polarity or byte order needs a line of our own.
    // Planar lines are converted on the way into the row and need none. Call Release before a
    // second Init, as the pointer is overwritten here.
    if (interleave_ && (invert_ || swap_)) {
        scratch_ = static_cast<uint8_t*>(Owner()->Alloc(paddedBytes_ ? paddedBytes_ : 4));
        if (!scratch_) {
            Keep(ZI_ERR_NO_MEMORY);
            return false;
        }
    }
    return true;
}

ZiPutStream::~ZiPutStream() {
    Release();
}

void ZiPutStream::TidyBorder() {
    if (borderFlag_ && image_) pxmFillBorder(Context(), image_, 0);
}

void ZiPutStream::Release() {
    // Must run first, since it tests the flag and the image that are cleared next. Clearing them
    // also makes a repeated Release, or the destructor after it, do nothing more.
    TidyBorder();
    borderFlag_ = false;
    image_ = nullptr;
    if (scratch_) Owner()->Free(scratch_);
    scratch_ = nullptr;
}

void ZiPutStream::Put(const void* buffer, uint32_t planeSelector, uint32_t lineCount) {
    const int plane = PlaneFor(planeSelector);
    if (plane < 0) return;
    const uint32_t n = LinesFor(plane, buffer, lineCount);
    const uint32_t tailMask =
        lastWordMask(static_cast<uint64_t>(width_) * static_cast<uint64_t>(depth_));
    const auto* line = static_cast<const uint8_t*>(buffer);
    for (uint32_t i = 0; i < n; ++i, line += bytesPerLine_) {
        if (interleave_) {
            uint32_t* rows[3];
            TakeColourRows(rows);
            const uint8_t* source = line;
            if (scratch_) {
                // Works on the whole padded line, so the complement and the word swap cover the
                // same bytes before the routine splits the line into planes.
                std::memcpy(scratch_, line, paddedBytes_);
                if (invert_) ZiInvertBytes(scratch_, paddedBytes_);
                if (swap_) ZiSwapBytes(scratch_, paddedBytes_);
                source = scratch_;
            }
            colourRoutine_(const_cast<uint8_t*>(source), rows[0], rows[1], rows[2], width_);
            continue;
        }
        uint32_t* row = TakeRow(plane);
        if (swap_)
            copyWords(line, row, rowWords_, invert_);
        else
            wordRoutine_(line, row, static_cast<int32_t>(rowWords_));
        // The caller's padding may hold anything, and inverting turns zero padding into ones. For
        // 40 bits per row only the top 8 bits of the last word are kept. A row without words has
        // nothing to mask.
        if (rowWords_) row[rowWords_ - 1] &= tailMask;  // padding bits stay 0
    }
}
