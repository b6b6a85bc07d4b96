// Run-length codecs of BMP and PCX.
#include "rle.h"

#include <algorithm>
#include <cstring>

namespace zf {

// Feeds run-length decoders from memory or a stream window and encodes PCX lines. ByteSource hands
// out bytes and refills its buffer when it runs dry; BmpRleDecoder and PcxDecoder pull from it and
// keep their position between calls, so rows must be requested in order with the same source.
ByteSource::ByteSource(Stream& stream, int64_t begin, int64_t end)
    : stream_(&stream), pos_(begin), limit_(std::max(begin, end)) {}

bool ByteSource::refill() {
    // A memory source has no stream and ends here. An error is kept, so later calls fail without
    // reading again.
    if (!stream_ || error_ || pos_ >= limit_) return false;
    const size_t n = static_cast<size_t>(std::min<int64_t>(limit_ - pos_, Stream::kBufferBytes));
    buffer_.resize(Stream::kBufferBytes);
    if (int32_t r = stream_->readAt(pos_, buffer_.data(), n)) {
        error_ = r;
        return false;
    }
    pos_ += static_cast<int64_t>(n);
    cur_ = buffer_.data();
    end_ = cur_ + n;
    return true;
}

bool ByteSource::take(uint8_t* dst, size_t n) {
    while (n > 0) {
        // On failure the bytes copied so far stay in dst and are consumed.
        if (cur_ == end_ && !refill()) return false;
        const size_t k = std::min(n, static_cast<size_t>(end_ - cur_));
        std::memcpy(dst, cur_, k);
        cur_ += k;
        dst += k;
        n -= k;
    }
    return true;
}

bool ByteSource::skip(size_t n) {
    while (n > 0) {
        if (cur_ == end_ && !refill()) return false;
        const size_t k = std::min(n, static_cast<size_t>(end_ - cur_));
        cur_ += k;
        n -= k;
    }
    return true;
}

void BmpRleDecoder::run(int32_t count, uint8_t value, uint8_t* row) {
    const int32_t n = std::min(count, width_ - x_);
    if (bits_ == 8) {
        std::memset(row + x_, value, static_cast<size_t>(n));
    } else {
        // The two nibbles alternate: count 3 with value 0x5A writes 5, 10, 5.
        const uint8_t pair[2] = {static_cast<uint8_t>(value >> 4),
                                 static_cast<uint8_t>(value & 15)};
        for (int32_t i = 0; i < n; ++i) row[x_ + i] = pair[i & 1];
    }
    x_ += n;
}

bool BmpRleDecoder::literal(ByteSource& src, int32_t count, uint8_t* row) {
    const int32_t bytes = bits_ == 8 ? count : (count + 1) / 2;
    uint8_t data[256];
    if (!src.take(data, static_cast<size_t>(bytes))) return false;
    // Five 4-bit pixels take 3 bytes and one pad byte. All are consumed even when the row clips
    // them, so the next code pair is read from the right place.
    if ((bytes & 1) && !src.skip(1)) return false;
    const int32_t n = std::min(count, width_ - x_);
    for (int32_t i = 0; i < n; ++i) {
        row[x_ + i] = bits_ == 8 ? data[i] : ((i & 1) ? data[i >> 1] & 15 : data[i >> 1] >> 4);
    }
    x_ += n;
    return true;
}

void BmpRleDecoder::nextRow(ByteSource& src, uint8_t* row) {
    std::memset(row, 0, static_cast<size_t>(width_));
    const int32_t wanted = row_++;
    // y_ runs ahead after a downward move: from row 2 with dy 3 it is 5, so rows 3 and 4 come out
    // blank and decoding resumes in row 5.
    if (done_ || y_ > wanted) return;
    for (;;) {
        uint8_t a = 0, b = 0;
        if (!src.get(a) || !src.get(b)) break;
        if (a > 0) {
            run(a, b, row);
            continue;
        }
        if (b == 0) {  // end of line
            ++y_;
            x_ = 0;
            return;
        }
        if (b == 1) break;  // end of image
        if (b == 2) {
            uint8_t dx = 0, dy = 0;
            if (!src.get(dx) || !src.get(dy)) break;
            const int32_t nx = x_ + dx, ny = y_ + dy;
            // nx may equal width_; later runs in that row are then clipped to nothing.
            if (nx > width_ || ny >= height_) break;
            x_ = nx;
            if (dy > 0) {
                y_ = ny;
                return;
            }
            continue;
        }
        if (!literal(src, b, row)) break;
    }
    done_ = true;
}

bool PcxDecoder::fill(ByteSource& src, uint8_t* out, size_t n) {
    if (!compressed_) return src.take(out, n);
    size_t i = 0;
    while (i < n) {
        // A run longer than this fill continues in the next: 0xC5 0x07 with n = 3 leaves two
        // sevens.
        if (runLeft_ > 0) {
            const size_t k = std::min<size_t>(runLeft_, n - i);
            std::memset(out + i, runValue_, k);
            i += k;
            runLeft_ -= static_cast<uint32_t>(k);
            continue;
        }
        uint8_t b = 0;
        if (!src.get(b)) return false;
        if (b >= 0xC0) {
            if (!src.get(runValue_)) return false;
            runLeft_ = b & 0x3F;
        } else {
            out[i++] = b;
        }
    }
    return true;
}

size_t pcxEncode(const uint8_t* in, size_t n, uint8_t* out) {
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        const uint8_t v = in[i];
        size_t run = 1;
        while (i + run < n && run < 63 && in[i + run] == v) ++run;
        // A lone 0xC1 must become 0xC1 0xC1, or the decoder would take it for a run. 100 equal
        // bytes split into runs of 63 and 37.
        if (run > 1 || v >= 0xC0) out[o++] = static_cast<uint8_t>(0xC0 | run);
        out[o++] = v;
        i += run;
    }
    return o;
}

}  // namespace zf
