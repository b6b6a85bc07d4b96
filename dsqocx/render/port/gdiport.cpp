// The GDI port's construction, device set-up, placement, palette mode and
// destruction.
#include "render/port/gdiport.h"

#include <afx/dc.h>
#include <win/escape.h>
#include <win/gdi.h>
#include <win/geometry.h>
#include <win/print.h>

#include <cstring>

#include "render/raster/colortable.h"

namespace dsq {

namespace {

// Scales of 1 rather than 0 keep the divisions by the placement scale valid until a real placement
// is set.
constexpr PortPlacement kProvisional{0, 0, 1, 1, kFixedOne};

}  // namespace

GdiDrawPortC::GdiDrawPortC(afx::Dc* deviceContext, const PortPlacement& place,
                           DrawPortKind portKind, Fixed greekingSize, bool align, int32_t offsetX,
                           int32_t offsetY)
    : DrawPortI(portKind, greekingSize) {
    Init(deviceContext, place, align, offsetX, offsetY);
}

GdiDrawPortC::GdiDrawPortC(win::HWND window) : DrawPortI(DrawPortKind::Screen, 0) {
    ownDc = std::make_unique<afx::ClientDc>(window);
    // The client origin in screen coordinates becomes the brush offset, so patterns line up with
    // the window's position on screen.
    win::POINT origin{0, 0};
    win::ClientToScreen(window, &origin);
    Init(ownDc.get(), kProvisional, true, origin.x, origin.y);
}

void GdiDrawPortC::Init(afx::Dc* deviceContext, const PortPlacement& place, bool align,
                        int32_t offsetX, int32_t offsetY) {
    // These handles have no initialiser in the class, and the destructor deletes those that are
    // not null, so they must be cleared before anything can be selected.
    font = nullptr;
    brush = nullptr;
    pen = nullptr;
    patternBitmap = nullptr;
    displayContext = nullptr;
    lightGreyBrush = nullptr;
    stockPenObject = nullptr;
    stockBrushObject = nullptr;
    pageClipInStep = 0;
    clipApplied = 0;
    stockBrush = 0;
    charWidthsValid = 0;
    charWidths = std::make_unique<std::array<int32_t, 256>>();
    overhang = 0;
    paletteRealised = 0;
    paletteInBackground = 0;
    colourTable = nullptr;
    fillOutlinePen = 0;
    fillOutlineColour = 0;
    colourOrAllowed = 0;
    colourAndAllowed = 0;
    alignBrushOrigin = align ? 1 : 0;
    brushOriginOffsetX = offsetX;
    brushOriginOffsetY = offsetY;
    clipRecords.clear();
    // The base clip level and the placement must be there before SetupDevice: it gives the records
    // their rectangle and reads the clip box, whose page form depends on the placement.
    pushRecord(nullptr);
    placement = place;
    SetupDevice(deviceContext);
    escapeAsked = 0;
    escapeAnswered = 0;
}

void GdiDrawPortC::SetupDevice(afx::Dc* deviceContext) {
    dc = deviceContext;
    // Paired with RestoreDC(-1) in the destructor, which hands the caller's DC back with its
    // earlier settings.
    dc->SaveDC();
    // A metafile DC may have no attribute DC to answer questions about metrics, so a display DC is
    // made for that. The port owns it and deletes it on destruction.
    if (kind == DrawPortKind::Metafile && !dc->m_hAttribDC) {
        displayContext = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
        dc->SetAttribDC(displayContext);
    }
    readClipBox();
    pageClipInStep = 1;
    for (auto& record : clipRecords) {
        // A level with a rectangle is cut to the device clip, so 0 to 500 against 100 to 400
        // leaves 100 to 400; one without takes the whole device clip.
        if (record->hasRect) {
            record->rect = IntersectExtents(record->rect, deviceClip);
        } else {
            record->rect = deviceClip;
            record->hasRect = 1;
        }
    }
    dc->SetBkMode(win::TRANSPARENT);
    dc->SetTextAlign(win::TA_BASELINE);
    ResetState();

    if (kind != DrawPortKind::Printer) {
        colourOrAllowed = colourAndAllowed = 1;
        return;
    }
    colourOrAllowed = colourAndAllowed = 0;
    const int32_t asked = win::GETTECHNOLOGY;
    char technology[256] = {};
    // The driver is first asked whether it knows the technology escape, and the name is fetched
    // after a positive answer. On failure both colour operations stay off.
    if (dc->Escape(win::QUERYESCSUPPORT, 4, reinterpret_cast<const char*>(&asked), nullptr) > 0 &&
        win::ExtEscape(dc->m_hDC, win::GETTECHNOLOGY, 0, nullptr, sizeof technology, technology) >
            0) {
        // Ends the string even if the driver filled the whole buffer, so strcmp cannot run past
        // it.
        technology[sizeof technology - 1] = 0;
        if (std::strcmp(technology, "DOSSANE") == 0 || std::strcmp(technology, "PDF") == 0)
            colourOrAllowed = colourAndAllowed = 1;
    }
}

void GdiDrawPortC::SetPalette(ColorTableC* table, bool background) {
    colourTable = table;
    paletteInBackground = background ? 1 : 0;
    paletteRealised = 0;
}

const RgbColor* GdiDrawPortC::GetSystemColour(int32_t index) {
    return SystemColour(index);
}

void GdiDrawPortC::SetPlacementFromResolution() {
    const int32_t dpiX = dc->GetDeviceCaps(win::LOGPIXELSX);
    const int32_t dpiY = dc->GetDeviceCaps(win::LOGPIXELSY);
    // Points per pixel: 72 / 96 gives 0.75 and 72 / 600 gives 0.12. A resolution of zero or less
    // falls back to one point per pixel instead of dividing by it.
    constexpr Fixed kPoints = 72 * kFixedOne;
    SetPlacement({0, 0, dpiX > 0 ? kPoints / dpiX : kFixedOne,
                  dpiY > 0 ? kPoints / dpiY : kFixedOne, kFixedOne});
}

void GdiDrawPortC::SetPlacement(const PortPlacement& place) {
    // An outstanding clip change is settled under the old placement; the clip box is then read
    // again so that the page clip is in the new units.
    if (!pageClipInStep) syncClip();
    placement = place;
    readClipBox();
    pageClipInStep = 1;
}

GdiDrawPortC::~GdiDrawPortC() {
    clipRecords.clear();
    if (patternBitmap) win::DeleteObject(patternBitmap);
    // GDI does not delete a pen, brush or font that is selected into a DC, so a stock object
    // replaces each one before its handle is deleted.
    dc->SelectStockObject(win::BLACK_PEN);
    if (pen) win::DeleteObject(pen);
    dc->SelectStockObject(win::WHITE_BRUSH);
    // The current brush may be the shared light grey one, which is deleted once, further down.
    if (brush && brush != lightGreyBrush) win::DeleteObject(brush);
    dc->SelectStockObject(win::DEVICE_DEFAULT_FONT);
    if (font) win::DeleteObject(font);
    dc->RestoreDC(-1);
    if (lightGreyBrush) win::DeleteObject(lightGreyBrush);
    // The display DC is made for metafile ports and ownDc for window ports, which are screen
    // ports, so the object behind this pointer has not been destroyed by the reset when it is
    // used.
    afx::Dc* const used = dc;
    ownDc.reset();
    if (displayContext) {
        used->SetAttribDC(nullptr);
        win::DeleteDC(displayContext);
    }
    charWidths.reset();
}

}  // namespace dsq
