// Printer DCs and information contexts: made for a queue, their device
// properties, and what their device reports.
#include <strings.h>
#include <win/error.h>
#include <win/print.h>

#include <cstring>

#include "printer.h"
#include "printjob.h"

namespace win::gdi {

// Defined here rather than in the header because destroying the job member needs PrintJob
// complete, and printer.h only declares it.
PrinterState::PrinterState() = default;
PrinterState::~PrinterState() = default;

void PrinterStateDeleter::operator()(PrinterState* state) const {
    delete state;
}

namespace {

// Sheet tenths of a millimetre at dpi, in pixels, rounded.
int pixelsOf(int tenths, int dpi) {
    // An inch is 254 tenths of a millimetre; doubling both sides lets the added 254 round to
    // nearest. 2100 tenths at 600 dpi: 2520254 / 508 gives 4961. The 64-bit product keeps large
    // sheets from overflowing.
    return int((int64_t(tenths) * dpi * 2 + 254) / 508);
}

bool isDisplay(LPCSTR name) {
    return name != nullptr && strcasecmp(name, "DISPLAY") == 0;
}

// The screen: a display DC (96 dots per inch, the display's size and mode)
// drawing into a surface of its own, or an information context of it.
HDC createDisplayDc(DcKind kind) {
    return locked(HDC(), [&]() -> HDC {
        auto dc = std::make_unique<Dc>();
        dc->kind = kind;
        dc->device = displayDevice();
        // An information context gets no surface, only the device's properties.
        if (kind == DcKind::Display) {
            dc->ownSurface = std::make_unique<Surface>();
            if (!dc->ownSurface->allocate(dc->device.width, dc->device.height, kWhite)) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            // A plain pointer into the surface the DC owns; it stays valid when the DC itself is
            // moved, as the surface has its own allocation.
            dc->surface = dc->ownSurface.get();
        }
        return insertDc(std::move(dc));
    });
}

// The function-level try catches what is thrown outside the locked part, such as a failed string
// allocation, which would otherwise end the process at noexcept.
HDC createPrinterDc(DcKind kind, LPCSTR device, const DEVMODEA* init) noexcept try {
    Queue queue;
    if (device == nullptr || !findQueue(device, &queue)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    PrinterSettings settings;
    if (init != nullptr) {
        DEVMODEA dm;
        // Both helpers set the last error themselves, so their failure is passed on as it is.
        if (!readDevMode(init, &dm) || !applyDevMode(dm, &settings)) return nullptr;
    }
    return locked(HDC(), [&]() -> HDC {
        auto dc = std::make_unique<Dc>();
        dc->kind = kind;
        dc->printer.reset(new PrinterState);
        dc->printer->queue = std::move(queue);
        dc->printer->settings = settings;
        // Uses the state's queue, because the local one has been moved from.
        dc->device = printerDevice(dc->printer->queue, settings);
        return insertDc(std::move(dc));
    });
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

}  // namespace

// The DC must have a printer part. Outside an open page nothing is noted.
void markPageDrawn(Dc& dc) {
    if (dc.printer->pageOpen) dc.printer->pageDrawn = true;
}

// Recomputes the whole device from the changed settings. endPage calls it only after the page
// raster has gone to the job, since that raster was sized by the old device.
void setOrientation(Dc& dc, bool landscape) {
    PrinterState& p = *dc.printer;
    p.settings.landscape = landscape;
    dc.device = printerDevice(p.queue, p.settings);
}

Device printerDevice(const Queue& queue, const PrinterSettings& settings) {
    Device d;
    d.technology = DT_RASPRINTER;
    d.dpiX = queue.dpiX;
    d.dpiY = queue.dpiY;
    // Turned sideways, the sheet's length runs across.
    d.width = settings.landscape ? pixelsOf(queue.paperLength, d.dpiX)
                                 : pixelsOf(queue.paperWidth, d.dpiX);
    d.height = settings.landscape ? pixelsOf(queue.paperWidth, d.dpiY)
                                  : pixelsOf(queue.paperLength, d.dpiY);
    d.bitsPixel = queue.colour ? 24 : 1;
    d.planes = 1;
    return d;
}

bool readDevMode(const DEVMODEA* devMode, DEVMODEA* out) {
    WORD size = 0;
    // Only the size field is read before the length is known, as the caller's record may be
    // shorter than DEVMODEA.
    if (devMode != nullptr) std::memcpy(&size, &devMode->dmSize, sizeof size);
    if (size < kDevModeMinSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Fields beyond a short record's end read as zero; bytes beyond DEVMODEA in a longer one are
    // ignored.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, devMode, std::min<size_t>(size, sizeof *out));
    return true;
}

bool applyDevMode(const DEVMODEA& dm, PrinterSettings* settings) {
    // Changes go to a copy, because a refused scale may follow an orientation already taken over.
    PrinterSettings s = *settings;
    if (dm.dmFields & DM_ORIENTATION) {
        if (dm.dmOrientation != DMORIENT_PORTRAIT && dm.dmOrientation != DMORIENT_LANDSCAPE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        s.landscape = dm.dmOrientation == DMORIENT_LANDSCAPE;
    }
    if ((dm.dmFields & DM_SCALE) && dm.dmScale != 100) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (dm.dmFields & DM_COPIES) s.copies = dm.dmCopies < 1 ? 1 : dm.dmCopies;
    *settings = s;
    return true;
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

// DISPLAY as either name selects the screen, and init is then ignored. For a printer only the
// device name picks the queue.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR /*output*/, const DEVMODEA* init) noexcept {
    if (isDisplay(driver) || isDisplay(device)) return createDisplayDc(DcKind::Display);
    return createPrinterDc(DcKind::Printer, device, init);
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR /*output*/, const DEVMODEA* init) noexcept {
    if (isDisplay(driver) || isDisplay(device)) return createDisplayDc(DcKind::Information);
    return createPrinterDc(DcKind::Information, device, init);
}

HDC ResetDCA(HDC hdc, const DEVMODEA* devMode) noexcept {
    DEVMODEA dm;
    if (!readDevMode(devMode, &dm)) return nullptr;
    return locked(HDC(), [&]() -> HDC {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return nullptr;
        // An open page's raster has the size of the current device, so the device may not change
        // under it. Between pages of a running job the reset is allowed.
        if (dc->printer == nullptr || dc->printer->pageOpen) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        PrinterState& p = *dc->printer;
        // Applied over the settings in force, so what dmFields does not name keeps its earlier
        // value.
        if (!applyDevMode(dm, &p.settings)) return nullptr;
        dc->device = printerDevice(p.queue, p.settings);
        return hdc;
    });
}

}  // namespace win
