// DG_IMAGE: the image a source has ready (from sane_get_parameters), the
// scan area (the device's "tl-x" to "br-y" in millimetres), and its
// transfers: native (the whole image as a packed device-independent bitmap
// in global memory, bottom-up) and memory (whole rows of the frame under way
// from sane_read into the application's buffer, the last buffer answered
// with TWRC_XFERDONE). Three-pass devices deliver planar images, one frame
// per plane.
#include <sane/sane.h>
#include <win/memory.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "manager.h"

namespace twain::detail {

namespace {

// The largest rows and images the source takes from a device.
constexpr SANE_Int kMaxBytesPerLine = 1 << 24;
constexpr size_t kMaxImageBytes = size_t{1} << 31;

bool planarFrame(SANE_Frame f) {
    return f == SANE_FRAME_RED || f == SANE_FRAME_GREEN || f == SANE_FRAME_BLUE;
}

// Bits of one pixel of the frame as the device delivers it.
int64_t frameBits(const SANE_Parameters& p) {
    return int64_t{p.depth} * (p.format == SANE_FRAME_RGB ? 3 : 1);
}

// Parameters a source can deliver: a known format and depth, rows that
// hold their pixels and no more than we take.
bool sane(const SANE_Parameters& p) {
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && !planarFrame(p.format))
        return false;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
    if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || p.bytes_per_line > kMaxBytesPerLine)
        return false;
    return (int64_t{p.pixels_per_line} * frameBits(p) + 7) / 8 <= p.bytes_per_line;
}

// Reads exactly bytes into out, across short reads; SANE_STATUS_EOF when the
// frame ends first (*got tells how far it came).
SANE_Status readFully(SANE_Handle h, uint8_t* out, size_t bytes, size_t* got) {
    *got = 0;
    while (*got < bytes) {
        SANE_Int n = 0;
        const size_t want = std::min<size_t>(bytes - *got, 1 << 30);
        SANE_Status st = sane_read(h, out + *got, static_cast<SANE_Int>(want), &n);
        if (st != SANE_STATUS_GOOD) return st;
        if (n < 0 || static_cast<size_t>(n) > want) return SANE_STATUS_IO_ERROR;
        *got += static_cast<size_t>(n);
    }
    return SANE_STATUS_GOOD;
}

// Reads the rest of a frame whose rows are all in, to its end.
void drainFrame(SANE_Handle h) {
    uint8_t sink[256];
    for (int i = 0; i < 4096; ++i) {
        SANE_Int n = 0;
        if (sane_read(h, sink, sizeof sink, &n) != SANE_STATUS_GOOD) return;
    }
}

double resolutionOf(const Source& s) {
    double dpi = 0;
    getNumber(s.handle, findOption(s.handle, SANE_NAME_SCAN_RESOLUTION), &dpi);
    return dpi;
}

const char* const kEdges[4] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                               SANE_NAME_SCAN_BR_Y};

double mmPerUnit(TW_UINT16 units) {
    return units == TWUN_CENTIMETERS ? 10.0 : 25.4;
}

}  // namespace

bool Manager::feederInUse(Source& s) {
    Option source = findOption(s.handle, SANE_NAME_SCAN_SOURCE);
    std::string current;
    if (!getString(s.handle, source, &current)) return false;
    for (const char* part : {"adf", "feeder", "document", "ADF", "Feeder", "Document"}) {
        if (current.find(part) != std::string::npos) return true;
    }
    return false;
}

// Starts the next image (or frame) on the device and checks what it says
// it delivers.
SANE_Status Manager::startImage(Source& s) {
    // Options cannot be read once the device scans.
    const bool firstFrame = !s.image.started || s.image.done;
    double dpi = s.image.dpi;
    if (firstFrame) dpi = resolutionOf(s);
    SANE_Status st = sane_start(s.handle);
    if (st != SANE_STATUS_GOOD) {
        s.image = Image{};
        return st;
    }
    SANE_Parameters p{};
    st = sane_get_parameters(s.handle, &p);
    if (st == SANE_STATUS_GOOD && !sane(p)) st = SANE_STATUS_INVAL;
    if (st == SANE_STATUS_GOOD && !firstFrame &&
        (p.pixels_per_line != s.image.params.pixels_per_line || p.depth != s.image.params.depth ||
         p.bytes_per_line != s.image.params.bytes_per_line || !planarFrame(p.format))) {
        st = SANE_STATUS_INVAL;  // a plane that does not fit the first
    }
    if (st != SANE_STATUS_GOOD) {
        sane_cancel(s.handle);
        s.image = Image{};
        return st;
    }
    if (firstFrame) {
        s.image = Image{};
        s.image.first = p.format;
        s.image.dpi = dpi;
    }
    s.image.started = true;
    s.image.params = p;
    s.image.row = 0;
    s.image.frameEnded = false;
    return SANE_STATUS_GOOD;
}

void Manager::stopImage(Source& s) {
    if (s.image.started) sane_cancel(s.handle);
    s.image = Image{};
}

namespace {

// The frame ends when its rows are all in (or the device says so).
bool frameComplete(const Image& im) {
    return im.frameEnded || (im.params.lines >= 0 && im.row >= im.params.lines);
}

// Reads rows of the frame under way into out, at bytes_per_line apart; at
// most max rows. Answers the rows read; *status the failure of a read.
int32_t readRows(Source& s, uint8_t* out, int32_t max, SANE_Status* status) {
    Image& im = s.image;
    const size_t bpl = static_cast<size_t>(im.params.bytes_per_line);
    int32_t n = 0;
    *status = SANE_STATUS_GOOD;
    while (n < max && !frameComplete(im)) {
        size_t got = 0;
        SANE_Status st = readFully(s.handle, out + n * bpl, bpl, &got);
        if (st == SANE_STATUS_EOF) {
            im.frameEnded = true;  // a part row at the end is dropped
            break;
        }
        if (st != SANE_STATUS_GOOD) {
            *status = st;
            break;
        }
        ++n;
        ++im.row;
    }
    if (*status == SANE_STATUS_GOOD && frameComplete(im) && !im.frameEnded) {
        drainFrame(s.handle);
        im.frameEnded = true;
    }
    return n;
}

// The whole image as rows of each frame (one frame, or three planes).
struct WholeImage {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<SANE_Frame> formats;
};

}  // namespace

Manager::Answer Manager::imageTriplet(Source& s, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (data == nullptr) return fail(TWCC_BADVALUE);
    if (dat == DAT_IMAGELAYOUT) {
        auto* layout = static_cast<TW_IMAGELAYOUT*>(data);
        const double scale = mmPerUnit(s.units);
        if (msg == MSG_GET || msg == MSG_GETCURRENT) {
            double edges[4] = {};
            for (int i = 0; i < 4; ++i) {
                if (!getNumber(s.handle, findOption(s.handle, kEdges[i]), &edges[i]))
                    return fail(TWCC_BADCAP);
            }
            *layout = TW_IMAGELAYOUT{};
            layout->Frame = {toFix32(edges[0] / scale), toFix32(edges[1] / scale),
                             toFix32(edges[2] / scale), toFix32(edges[3] / scale)};
            layout->DocumentNumber = layout->PageNumber = layout->FrameNumber = 1;
            return ok();
        }
        if (msg != MSG_SET) return fail(TWCC_BADPROTOCOL);
        if (s.state != 4) return fail(TWCC_SEQERROR);
        const TW_FRAME& f = layout->Frame;
        const double mm[4] = {fromFix32(f.Left) * scale, fromFix32(f.Top) * scale,
                              fromFix32(f.Right) * scale, fromFix32(f.Bottom) * scale};
        if (!(mm[2] > mm[0]) || !(mm[3] > mm[1])) return fail(TWCC_BADVALUE);
        Option options[4];
        for (int i = 0; i < 4; ++i) {
            options[i] = findOption(s.handle, kEdges[i]);
            if (!options[i] || options[i].desc->unit != SANE_UNIT_MM) return fail(TWCC_BADCAP);
        }
        bool inexact = false;
        for (int i = 0; i < 4; ++i) {
            bool clamped = false;
            if (!setNumber(s.handle, options[i], mm[i], &clamped)) return fail(TWCC_BADVALUE);
            inexact = inexact || clamped;
        }
        // The area was held to what the device scans.
        if (inexact) return {TWRC_CHECKSTATUS, TWCC_SUCCESS};
        return ok();
    }

    if (s.state != 6 && s.state != 7) return fail(TWCC_SEQERROR);
    if (msg != MSG_GET) return fail(TWCC_BADPROTOCOL);
    Image& im = s.image;
    if (!im.started) return fail(TWCC_SEQERROR);
    const SANE_Parameters& p = im.params;

    if (dat == DAT_IMAGEINFO) {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        *info = TW_IMAGEINFO{};
        const double dpi = im.dpi / (s.units == TWUN_CENTIMETERS ? 2.54 : 1.0);
        info->XResolution = info->YResolution = toFix32(dpi);
        info->ImageWidth = p.pixels_per_line;
        info->ImageLength = p.lines;
        const bool grey = im.first == SANE_FRAME_GRAY;
        info->SamplesPerPixel = static_cast<TW_INT16>(grey ? 1 : 3);
        for (int i = 0; i < info->SamplesPerPixel; ++i)
            info->BitsPerSample[i] = static_cast<TW_INT16>(p.depth);
        info->BitsPerPixel = static_cast<TW_INT16>(p.depth * info->SamplesPerPixel);
        // A native transfer is a bitmap: chunky whatever the device delivers.
        info->Planar = planarFrame(im.first) && s.mechanism == TWSX_MEMORY ? 1 : 0;
        info->PixelType =
            static_cast<TW_INT16>(grey ? (p.depth == 1 ? TWPT_BW : TWPT_GRAY) : TWPT_RGB);
        info->Compression = TWCP_NONE;
        return ok();
    }

    if (dat == DAT_SETUPMEMXFER) {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        const TW_UINT32 row = static_cast<TW_UINT32>(p.bytes_per_line);
        setup->MinBufSize = row;
        setup->Preferred = std::max<TW_UINT32>(1, 65536 / row) * row;
        setup->MaxBufSize = std::max<TW_UINT32>(1, (1u << 20) / row) * row;
        return ok();
    }

    if (dat == DAT_IMAGEMEMXFER) {
        auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
        if (im.done) return fail(TWCC_SEQERROR);
        if ((xfer->Memory.Flags & TWMF_POINTER) == 0 || xfer->Memory.TheMem == nullptr)
            return fail(TWCC_BADVALUE);
        if (xfer->Memory.Length < static_cast<TW_UINT32>(p.bytes_per_line))
            return fail(TWCC_BADVALUE);
        s.state = 7;
        // The next plane of a three-pass image.
        if (frameComplete(im) && !im.params.last_frame) {
            SANE_Status st = startImage(s);
            if (st != SANE_STATUS_GOOD) {
                im.done = true;
                return st == SANE_STATUS_CANCELLED ? Answer{TWRC_CANCEL, TWCC_SUCCESS}
                                                   : fail(conditionOf(st));
            }
        }
        const TW_UINT32 bpl = static_cast<TW_UINT32>(im.params.bytes_per_line);
        const TW_UINT32 fit = xfer->Memory.Length / bpl;
        const int32_t firstRow = im.row;
        SANE_Status st = SANE_STATUS_GOOD;
        const int32_t n = readRows(s, static_cast<uint8_t*>(xfer->Memory.TheMem),
                                   static_cast<int32_t>(std::min<TW_UINT32>(fit, 1u << 30)), &st);
        if (st != SANE_STATUS_GOOD) {
            im.done = true;
            return st == SANE_STATUS_CANCELLED ? Answer{TWRC_CANCEL, TWCC_SUCCESS}
                                               : fail(conditionOf(st));
        }
        xfer->Compression = TWCP_NONE;
        xfer->BytesPerRow = bpl;
        xfer->Columns = static_cast<TW_UINT32>(im.params.pixels_per_line);
        xfer->Rows = static_cast<TW_UINT32>(n);
        xfer->XOffset = 0;
        xfer->YOffset = static_cast<TW_UINT32>(firstRow);
        xfer->BytesWritten = static_cast<TW_UINT32>(n) * bpl;
        if (frameComplete(im) && im.params.last_frame) {
            im.done = true;
            return {TWRC_XFERDONE, TWCC_SUCCESS};
        }
        return ok();
    }

    if (dat == DAT_IMAGENATIVEXFER) {
        if (s.state != 6) return fail(TWCC_SEQERROR);
        if (p.depth == 16) return fail(TWCC_BADVALUE);  // a bitmap holds 8 bits per sample
        // A failed native transfer leaves the source ready (state 6).
        WholeImage whole;
        const size_t bpl = static_cast<size_t>(p.bytes_per_line);
        for (;;) {
            std::vector<uint8_t> rows;
            SANE_Status st = SANE_STATUS_GOOD;
            while (!frameComplete(im)) {
                const int32_t chunk = 64;
                const size_t at = rows.size();
                if (at + chunk * bpl > kMaxImageBytes) {
                    im.done = true;
                    return fail(TWCC_LOWMEMORY);
                }
                rows.resize(at + chunk * bpl);
                const int32_t n = readRows(s, rows.data() + at, chunk, &st);
                rows.resize(at + static_cast<size_t>(n) * bpl);
                if (st != SANE_STATUS_GOOD) break;
            }
            if (st != SANE_STATUS_GOOD) {
                im.done = true;
                return st == SANE_STATUS_CANCELLED ? Answer{TWRC_CANCEL, TWCC_SUCCESS}
                                                   : fail(conditionOf(st));
            }
            whole.frames.push_back(std::move(rows));
            whole.formats.push_back(im.params.format);
            if (im.params.last_frame || whole.frames.size() == 3) break;
            st = startImage(s);
            if (st != SANE_STATUS_GOOD) {
                im.done = true;
                return fail(conditionOf(st));
            }
        }
        im.done = true;
        // Rows every plane holds.
        size_t rows = SIZE_MAX;
        for (const auto& f : whole.frames) rows = std::min(rows, f.size() / bpl);
        const SANE_Frame format = whole.formats[0];
        const int bits = format == SANE_FRAME_GRAY ? p.depth : 24;
        const size_t width = static_cast<size_t>(p.pixels_per_line);
        const size_t stride = (width * bits + 31) / 32 * 4;
        const size_t colours = bits <= 8 ? size_t{1} << bits : 0;
        const size_t header = 40 + colours * 4;
        if (rows > INT32_MAX || stride * rows > kMaxImageBytes) return fail(TWCC_LOWMEMORY);
        win::HGLOBAL mem = win::GlobalAlloc(win::GHND, header + stride * rows);
        auto* dib = static_cast<uint8_t*>(win::GlobalLock(mem));
        if (dib == nullptr) return fail(TWCC_LOWMEMORY);
        const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(dib + at, &v, 4); };
        put32(0, 40);
        put32(4, static_cast<uint32_t>(width));
        put32(8, static_cast<uint32_t>(rows));  // positive: bottom-up
        dib[12] = 1;
        dib[14] = static_cast<uint8_t>(bits);
        put32(20, static_cast<uint32_t>(stride * rows));
        const auto perMetre = static_cast<uint32_t>(std::lround(im.dpi / 0.0254));
        put32(24, perMetre);
        put32(28, perMetre);
        for (size_t i = 0; i < colours; ++i) {
            // Line art: 1 is black; grey: a ramp from black.
            const uint8_t v = bits == 1 ? (i == 0 ? 255 : 0) : static_cast<uint8_t>(i);
            dib[40 + i * 4] = dib[41 + i * 4] = dib[42 + i * 4] = v;
        }
        uint8_t* pixels = dib + header;
        for (size_t y = 0; y < rows; ++y) {
            uint8_t* out = pixels + (rows - 1 - y) * stride;
            if (format == SANE_FRAME_GRAY) {
                std::memcpy(out, whole.frames[0].data() + y * bpl, std::min(bpl, stride));
            } else if (format == SANE_FRAME_RGB) {
                const uint8_t* in = whole.frames[0].data() + y * bpl;
                for (size_t x = 0; x < width; ++x) {
                    out[x * 3] = in[x * 3 + 2];
                    out[x * 3 + 1] = in[x * 3 + 1];
                    out[x * 3 + 2] = in[x * 3];
                }
            } else {
                for (size_t f = 0; f < whole.frames.size(); ++f) {
                    const size_t at = whole.formats[f] == SANE_FRAME_BLUE    ? 0
                                      : whole.formats[f] == SANE_FRAME_GREEN ? 1
                                                                             : 2;
                    const uint8_t* in = whole.frames[f].data() + y * bpl;
                    for (size_t x = 0; x < width; ++x) out[x * 3 + at] = in[x];
                }
            }
        }
        win::GlobalUnlock(mem);
        *static_cast<TW_HANDLE*>(data) = mem.value;
        s.state = 7;
        return {TWRC_XFERDONE, TWCC_SUCCESS};
    }
    return fail(TWCC_BADPROTOCOL);
}

}  // namespace twain::detail
