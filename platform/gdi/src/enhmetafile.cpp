// Enhanced metafiles: recordings of a reference device kept in memory and
// played scaled from their frame.
#include <win/dc.h>
#include <win/error.h>
#include <win/metafile.h>

#include <algorithm>
#include <cstring>

#include "metafiles.h"
#include "metaplay.h"

namespace win::gdi {

namespace {

// Keeps the operations as they come.
class EnhSink final : public MetaSink {
  public:
    // The view is stored as an OwnedOp so the recording can outlive the call that made it. The
    // size added to bytes must stay the same expression that rollback() subtracts.
    bool put(const OpView& op) override {
        ops.emplace_back(op);
        bytes += sizeof(OwnedOp) + op.data0.size() + op.data1.size();
        return true;
    }
    size_t mark() const override { return ops.size(); }
    // The argument is a count taken from mark(), so it must not exceed the current size. The sizes
    // are subtracted before the erase because they are read from the operations about to go.
    void rollback(size_t mark) override {
        for (size_t i = mark; i < ops.size(); ++i)
            bytes -= sizeof(OwnedOp) + ops[i].data0.size() + ops[i].data1.size();
        ops.erase(ops.begin() + ptrdiff_t(mark), ops.end());
    }

    // What the recording becomes at its end.
    std::shared_ptr<EnhRecording> recording = std::make_shared<EnhRecording>();
    // Collected here while recording; CloseEnhMetaFile moves them into the recording together with
    // bytes.
    std::vector<OwnedOp> ops;
    size_t bytes = 0;
};

// Hundredths of a millimetre to pixels at dpi, rounded.
LONG pixelsOf(int64_t hundredths, int dpi) {
    // An inch has 2540 hundredths of a millimetre. Numerator and divisor are doubled so that
    // adding 2540 rounds halves away from zero; negatives are mirrored because integer division
    // truncates. For example 1000 at 96 dpi gives (192000 + 2540) / 5080 = 38.
    const int64_t n = hundredths * dpi;
    return LONG(n >= 0 ? (n * 2 + 2540) / 5080 : -((-n * 2 + 2540) / 5080));
}

// A description: its two strings and the zero byte after them.
std::string descriptionOf(LPCSTR text) {
    // The text must hold two terminated strings in a row, the second possibly empty, since its
    // length is read right behind the first terminator. "App" and "Pic" give 4 + 4 + 1 = 9 bytes;
    // null gives an empty description.
    if (text == nullptr) return {};
    const size_t first = std::strlen(text);
    const size_t second = std::strlen(text + first + 1);
    return std::string(text, first + 1 + second + 1) + '\0';
}

}  // namespace

// The table is allocated on first use and not destroyed, so it still exists while other statics
// are torn down at exit.
HandleTable<EnhMetafile, HENHMETAFILE>& enhMetafiles() {
    static auto* t = new HandleTable<EnhMetafile, HENHMETAFILE>(HandleKind::EnhMetafile);
    return *t;
}

// The caller gets its own share of the recording, taken under the lock. It can go on reading after
// the lock is released, even if the handle is deleted meanwhile.
std::shared_ptr<const EnhRecording> enhRecording(HENHMETAFILE h) {
    return locked(std::shared_ptr<const EnhRecording>(),
                  [&]() -> std::shared_ptr<const EnhRecording> {
                      const EnhMetafile* m = enhMetafiles().find(h);
                      if (m == nullptr) {
                          SetLastError(ERROR_INVALID_HANDLE);
                          return nullptr;
                      }
                      return m->recording;
                  });
}

RECT framePixels(const EnhRecording& r) {
    return {pixelsOf(r.frame.left, r.device.dpiX), pixelsOf(r.frame.top, r.device.dpiY),
            pixelsOf(r.frame.right, r.device.dpiX), pixelsOf(r.frame.bottom, r.device.dpiY)};
}

// Maps x to (x * nx + tx) / dx, kept as whole numbers so that nothing is rounded before the end.
// With a frame from 0 to 2540, 96 dpi and d from 100 to 292, x = 48 becomes (23408640 + 24384000)
// / 243840 = 196, the middle of d.
bool playEnh(HDC hdc, const EnhRecording& r, const RECT& d) {
    // Device x of the recording to the DC's: the frame's left edge onto
    // d.left, its width onto d's.
    const int64_t fw = int64_t(r.frame.right) - r.frame.left;
    const int64_t fh = int64_t(r.frame.bottom) - r.frame.top;
    const int64_t dw = int64_t(d.right) - d.left, dh = int64_t(d.bottom) - d.top;
    Placement p;
    p.nx = dw * 2540;
    p.dx = fw * r.device.dpiX;
    p.tx = int64_t(r.device.dpiX) * (int64_t(d.left) * fw - int64_t(r.frame.left) * dw);
    p.ny = dh * 2540;
    p.dy = fh * r.device.dpiY;
    p.ty = int64_t(r.device.dpiY) * (int64_t(d.top) * fh - int64_t(r.frame.top) * dh);
    // An empty target is refused, but a negative width or height passes and gives a negative
    // scale, which mirrors the picture.
    if (p.dx <= 0 || p.dy <= 0 || dw == 0 || dh == 0) return false;
    HDC shadow = createSurfacelessDc(r.device, nullptr);
    if (!shadow) return false;
    bool ok = false;
    {
        // The inner block ends the player's life before the shadow DC it was given is deleted.
        MetaPlayer player(hdc, r.slotCount, shadow, p);
        if (player.begin()) {
            for (const OwnedOp& op : r.ops) player.play(op.view());
            player.end();
            ok = true;
        }
    }
    DeleteDC(shadow);
    return ok;
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

// Recordings stay in memory, so a file name is refused. The function is noexcept, hence the
// handler around its whole body that turns an exception into an error code.
HDC CreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT* frame, LPCSTR description) noexcept
    try {
    if (file != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // The frame must have a positive width and height because playEnh() scales by their inverse.
    if (frame == nullptr || frame->right <= frame->left || frame->bottom <= frame->top) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Without a reference DC the recording keeps this default device; otherwise the reference's
    // device is copied under the lock.
    Device device;
    if (reference && !locked(false, [&] {
            const Dc* ref = findDc(reference);
            if (ref != nullptr) device = ref->device;
            return ref != nullptr;
        }))
        return nullptr;
    auto sink = std::make_unique<EnhSink>();
    sink->recording->frame = *frame;
    sink->recording->device = device;
    sink->recording->description = descriptionOf(description);
    return createSurfacelessDc(device, std::make_unique<MetaRecorder>(std::move(sink)));
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// The cast on the sink picks out DCs made by CreateEnhMetaFileA. Other DCs, including recorders
// with another sink, are left as they were.
HENHMETAFILE CloseEnhMetaFile(HDC hdc) noexcept {
    return locked(HENHMETAFILE(), [&]() -> HENHMETAFILE {
        Dc* dc = findDc(hdc);
        MetaRecorder* r = dc != nullptr ? metaRecorderOf(*dc) : nullptr;
        auto* sink = r != nullptr ? dynamic_cast<EnhSink*>(&r->sink()) : nullptr;
        if (sink == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        auto m = std::make_unique<EnhMetafile>();
        // Recorder and sink belong to the DC, so the recording is shared and filled in before
        // takeDc() removes that DC. If the insertion then fails, the DC is gone all the same.
        std::shared_ptr<EnhRecording> rec = sink->recording;
        rec->ops = std::move(sink->ops);
        rec->bytes = sink->bytes;
        rec->slotCount = r->objectSlots();
        m->recording = std::move(rec);
        takeDc(hdc);
        HENHMETAFILE h = enhMetafiles().insert(std::move(m));
        if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return h;
    });
}

// This drops the table's share; a playback already running holds its own and finishes.
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) noexcept {
    return locked(FALSE, [&]() -> BOOL {
        if (enhMetafiles().remove(metafile)) return TRUE;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    });
}

BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* rect) noexcept try {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto recording = enhRecording(metafile);
    if (!recording) return FALSE;
    // The rectangle is in logical units. Converting both corners lets the DC's mapping apply, and
    // a flipped axis simply yields a negative extent for playEnh().
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    if (!LPtoDP(hdc, corners, 2)) return FALSE;
    const RECT device{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    if (!playEnh(hdc, *recording, device)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
}

UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, ENHMETAHEADER* header) noexcept {
    const auto r = enhRecording(metafile);
    if (!r) return 0;
    // A null header asks for the size needed. Otherwise at most size bytes are copied, so a short
    // buffer receives the beginning of the header.
    if (header == nullptr) return sizeof(ENHMETAHEADER);
    ENHMETAHEADER h{};
    h.iType = EMR_HEADER;
    h.nSize = sizeof h;
    const RECT px = framePixels(*r);
    // The bounds include their last pixel, unlike the frame's right and bottom edges. They come
    // from the frame, not from what was drawn.
    h.rclBounds = {px.left, px.top, px.right - 1, px.bottom - 1};
    h.rclFrame = r->frame;
    h.dSignature = ENHMETA_SIGNATURE;
    h.nVersion = 0x10000;
    h.nBytes = DWORD(std::min<size_t>(r->bytes + sizeof h, UINT32_MAX));
    h.nRecords = DWORD(std::min<size_t>(r->ops.size() + 2, UINT32_MAX));
    h.nHandles = WORD(std::min(r->slotCount + 1, 0xFFFF));
    h.nDescription = DWORD(r->description.size());
    h.szlDevice = {r->device.width, r->device.height};
    // Pixels times 25.4 over dpi, scaled by ten to stay in integers, with half the divisor added
    // for rounding: 1920 pixels at 96 dpi give (487680 + 480) / 960 = 508.
    h.szlMillimeters = {
        LONG((int64_t(r->device.width) * 254 + r->device.dpiX * 5) / (r->device.dpiX * 10)),
        LONG((int64_t(r->device.height) * 254 + r->device.dpiY * 5) / (r->device.dpiY * 10))};
    const UINT n = std::min<UINT>(size, sizeof h);
    std::memcpy(header, &h, n);
    return n;
}

}  // namespace win
