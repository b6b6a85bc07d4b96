// Recording DCs: display-like surfaces that report a printer's device and
// keep a record of the DIB stretches drawn on them.
#include <win/error.h>
#include <win/recorddc.h>

#include <algorithm>

#include "gdi_internal.h"

namespace win {

using namespace gdi;

// The DC owns a surface of the device's full size in pixels, white at the start, and has its own
// lists for stretches and escapes. Until insertDc takes it, only the local pointer owns it, so a
// failed allocation leaves no handle behind.
HDC CreateRecordingDC(const RecordingDevice& d) noexcept {
    if (d.width < 1 || d.width > 65535 || d.height < 1 || d.height > 65535 || d.dpiX < 1 ||
        d.dpiX > 10000 || d.dpiY < 1 || d.dpiY > 10000 || (d.bitsPixel != 1 && d.bitsPixel != 24)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HDC(), [&]() -> HDC {
        auto dc = std::make_unique<Dc>();
        dc->kind = DcKind::Display;
        dc->device.technology = DT_RASPRINTER;
        dc->device.width = d.width;
        dc->device.height = d.height;
        dc->device.dpiX = d.dpiX;
        dc->device.dpiY = d.dpiY;
        dc->device.bitsPixel = d.bitsPixel;
        dc->device.planes = 1;
        dc->ownSurface = std::make_unique<Surface>();
        dc->ownSurface->monochrome = d.bitsPixel == 1;
        if (!dc->ownSurface->allocate(d.width, d.height, kWhite)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Points into the surface this same Dc owns, so it must be set after ownSurface and lives
        // as long as it does.
        dc->surface = dc->ownSurface.get();
        dc->recording = std::make_unique<std::vector<RecordedStretch>>();
        dc->recordingEscapes = std::make_unique<RecordingEscapes>();
        // Keeps a null technology apart from an empty one, and the text is taken only when there
        // is one.
        dc->recordingEscapes->hasTechnology = d.technology != nullptr;
        if (d.technology != nullptr) dc->recordingEscapes->technology = d.technology;
        dc->recordingEscapes->lineEscapes = d.lineEscapes;
        return insertDc(std::move(dc));
    });
}

// Returns how many stretches were recorded, not how many were copied: with 5 recorded and max 3,
// three are copied and 5 comes back. A null out or a max of 0 just asks for the count, and -1
// means the handle names no DC or one without a record.
int GetRecordedStretches(HDC hdc, RecordedStretch* out, int max) noexcept {
    return locked(-1, [&]() -> int {
        const Dc* dc = findDc(hdc);
        if (dc == nullptr || !dc->recording) return -1;
        const std::vector<RecordedStretch>& r = *dc->recording;
        if (out != nullptr && max > 0)
            std::copy_n(r.begin(), std::min<size_t>(size_t(max), r.size()), out);
        return int(r.size());
    });
}

// Counts and copies as GetRecordedStretches does, from the list of escapes sent.
int GetRecordedEscapes(HDC hdc, RecordedEscape* out, int max) noexcept {
    return locked(-1, [&]() -> int {
        const Dc* dc = findDc(hdc);
        if (dc == nullptr || !dc->recordingEscapes) return -1;
        const std::vector<RecordedEscape>& r = dc->recordingEscapes->sent;
        if (out != nullptr && max > 0)
            std::copy_n(r.begin(), std::min<size_t>(size_t(max), r.size()), out);
        return int(r.size());
    });
}

}  // namespace win
