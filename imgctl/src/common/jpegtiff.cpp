// JPEG-in-TIFF through the file-format module over a file descriptor.
#include "jpegtiff.h"

#include <fcntl.h>
#include <unistd.h>
#include <zfile/zfile.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "pagefile.h"

namespace imgctl {

namespace {

// The stream of the token: a file and the offset reached.
struct FdStream {
    // Not owned by the stream: writeJpegTiff opens the descriptor, and closes it after the
    // document is closed.
    int fd;
    int64_t offset = 0;
};

// Answers the bytes read, and 0 for both the end of the file and an error. pread takes its
// position from offset, which moves by what was really read.
int32_t fdRead(void* stream, void* buffer, int32_t count) {
    auto* s = static_cast<FdStream*>(stream);
    if (count <= 0) return 0;
    ssize_t n;
    do {
        n = ::pread(s->fd, buffer, size_t(count), s->offset);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    s->offset += n;
    return int32_t(n);
}

// Loops because pwrite may take fewer bytes than asked. A return below count is how a failed write
// shows, with offset then standing after the bytes that did go out.
int32_t fdWrite(void* stream, const void* buffer, int32_t count) {
    auto* s = static_cast<FdStream*>(stream);
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(s->fd, static_cast<const char*>(buffer) + done,
                                   size_t(count - done), s->offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += int32_t(n);
        s->offset += n;
    }
    return done;
}

// Only sets the offset kept here, with no check against the length: a seek past the end succeeds,
// and a write there leaves a gap that reads as zeros.
int64_t fdSeek(void* stream, int64_t offset) {
    auto* s = static_cast<FdStream*>(stream);
    if (offset < 0) return -1;
    s->offset = offset;
    return offset;
}

// Moves the descriptor's own position, which disturbs nothing: fdRead and fdWrite pass their
// offset with each call.
int64_t fdLength(void* stream) {
    const off_t end = ::lseek(static_cast<FdStream*>(stream)->fd, 0, SEEK_END);
    return end < 0 ? -1 : int64_t(end);
}

int bitsOf(int32_t zpType) {
    switch (zpType) {
        case ZP_TYPE_BILEVEL:
            return 1;
        case ZP_TYPE_GREY4:
        case ZP_TYPE_PALETTE4:
            return 4;
        case ZP_TYPE_RGB:
            return 24;
        default:
            return 8;
    }
}

// Appends the page (one segment) to the open document.
Status appendPage(int32_t instance, int32_t doc, int32_t page, int32_t quality,
                  const std::string& what) {
    // Starts at 0, so a count that is never filled in is refused like a page of layers.
    int32_t segments = 0;
    ZP_GetNumberOfSegments(page, &segments);
    if (segments != 1) return failure(ZP_ERR_NOTHING_PROCESSED, what + ": a page of layers");
    ZP_SEGINFO_S seg{};
    seg.size = sizeof seg;
    int32_t r = ZP_GetSegmentInfo(page, 1, &seg);
    if (r != 0) return pageFailure(r, what);
    const ZI_Handle zi = ZP_GetZImageInstance();
    const ZI_Handle image = ZP_GetZImageImgHandle(page, 0);
    if (zi == 0 || image == 0) return failure(ZP_ERR_BAD_VALUE, what + ": the page has no image");
    const uint32_t width = uint32_t(seg.width), height = uint32_t(seg.height);
    // Rows are padded to whole 32-bit words. A bilevel page 1700 wide takes (1700 + 31) / 32 = 54
    // words, 216 bytes. The 64-bit sum cannot wrap for a large width.
    const uint64_t spacing64 = ((uint64_t(width) * uint64_t(bitsOf(seg.imageType)) + 31) / 32) * 4;
    // Refusing width 0 also keeps spacing, the divisor for rowsPerStrip, from being 0.
    if (spacing64 > INT32_MAX / 2 || width == 0 || height == 0) {
        return failure(ZP_ERR_BAD_VALUE, what + ": the page is too large");
    }
    const uint32_t spacing = uint32_t(spacing64);

    ZF_IMAGEINFO_S info{};
    info.size = sizeof info;
    info.xDpi = seg.xDpi;
    info.yDpi = seg.yDpi;
    info.width = seg.width;
    info.height = seg.height;
    info.type = seg.imageType + 1;
    // As many rows as fit in 32768 bytes, within 1 and the page's height: a spacing of 216 gives
    // 151 rows, and one above 32768 gives 0, raised to 1.
    info.rowsPerStrip =
        std::max<int32_t>(1, std::min<int32_t>(32768 / int32_t(spacing), seg.height));
    if (seg.imageType == ZP_TYPE_PALETTE4 || seg.imageType == ZP_TYPE_PALETTE8) {
        ZI_GetPalette(zi, image, info.palette);
    }
    const auto zfailure = [&](int32_t code) {
        return failure(ZP_ERR_CANNOT_OPEN,
                       what + ": the file module answered " + std::to_string(code));
    };
    if ((r = ZF_AddPageStart(instance, doc, 0)) != 0) return zfailure(r);
    int32_t number = 0;
    if ((r = ZF_AddImage(instance, doc, &info, &number)) != 0) return zfailure(r);
    int32_t compression = ZF_OPTION_JPEG, q = quality;
    if ((r = ZF_ImageWriteStart(instance, doc, number, 0, int32_t(spacing), &compression, &q)) !=
        0) {
        return zfailure(r);
    }
    // The strip writer is open from here on, so leaving early has to finish it too.
    ZI_Handle stream = 0;
    if (ZI_GetStart(zi, image, 0, spacing, 0, nullptr, &stream) != 0) {
        ZF_ImageWriteFinish(instance, doc);
        return failure(ZP_ERR_BAD_VALUE, what + ": the page cannot be read");
    }
    const uint32_t band = uint32_t(info.rowsPerStrip);
    std::vector<uint8_t> lines(size_t(spacing) * band);
    Status s;
    // One buffer serves all bands, and the last may be shorter: 2200 rows at 151 a band make 14
    // full bands and one of 86.
    for (uint32_t y = 0; y < height && s.ok(); y += band) {
        const uint32_t n = std::min(band, height - y);
        if (ZI_Get(stream, lines.data(), 1, n) != 0) {
            s = failure(ZP_ERR_BAD_VALUE, what + ": the page cannot be read");
        } else if ((r = ZF_ImageWriteStrip(instance, doc, int32_t(n), lines.data())) != 0) {
            s = zfailure(r);
        }
    }
    // Both finishes run after a failed band as well. The first failure is the one kept, and the
    // page is completed only if there was none.
    ZI_GetFinish(stream);
    r = ZF_ImageWriteFinish(instance, doc);
    if (s.ok() && r != 0) s = zfailure(r);
    if (s.ok() && (r = ZF_AddPageFinish(instance, doc)) != 0) s = zfailure(r);
    return s;
}

}  // namespace

// Builds the document inside writeNewFile's callback, whose status decides whether the new file
// replaces target. Failures of the closing write, the sync and the close must therefore all reach
// s.
Status writeJpegTiff(const std::string& target, const std::vector<PageSource>& plan,
                     int32_t quality) {
    const std::string what = "Cannot write \"" + target + "\"";
    return writeNewFile(target, [&](const std::string& temp) -> Status {
        const int32_t instance = ZP_GetZFileInstance();
        if (instance == 0) return failure(ZP_ERR_UNEXPECTED, what + ": no file module");
        FdStream file{::open(temp.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC)};
        if (file.fd < 0) return failure(ZP_ERR_CANNOT_OPEN, what);
        ZF_TOKEN_S token{};
        token.size = sizeof token;
        // The token points at the local file, so the document has to be closed before this
        // function returns.
        token.stream = &file;
        token.read = &fdRead;
        token.write = &fdWrite;
        token.seek = &fdSeek;
        token.length = &fdLength;
        int32_t doc = 0;
        int32_t r = ZF_CreateDocument(instance, &doc, ZF_FORMAT_TIFF, &token);
        Status s = r == 0 ? Status{} : failure(ZP_ERR_CANNOT_OPEN, what);
        for (size_t i = 0; s.ok() && i < plan.size(); ++i) {
            // Made anew for each page, so one page is deleted before the next is prepared.
            PageHandle page;
            s = preparePage(plan[i], target, &page);
            if (s.ok()) s = appendPage(instance, doc, page.get(), quality, what);
        }
        if (doc != 0) {
            // Runs after a failed page too, and before the sync, because closing can still write.
            r = ZF_CloseDocument(instance, doc);
            if (r != 0) {
                if (s.ok()) s = failure(ZP_ERR_CANNOT_OPEN, what + ": the last write failed");
                // Still open after a failed final write: dropped with the file.
                ZF_CloseDocument(instance, doc);
            }
        }
        if (s.ok() && ::fsync(file.fd) != 0) s = failure(ZP_ERR_CANNOT_OPEN, what);
        // close stands first in the condition so that it runs whatever s holds.
        if (::close(file.fd) != 0 && s.ok()) s = failure(ZP_ERR_CANNOT_OPEN, what);
        return s;
    });
}

}  // namespace imgctl
