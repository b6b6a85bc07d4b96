// The drawing state: its reset, the cached colours and raster mode, and the
// saved-state stack.
#include <utility>

#include "render/port/drawport.h"

namespace dsq {

// The cached colour decides whether the device is touched, so setting the same colour twice makes
// one SetTextColour call. The previous colour is returned, which lets a caller put it back.
RgbColor DrawPortI::UpdateTextColor(RgbColor colour) {
    const RgbColor previous = textColour;
    if (colour != textColour) {
        SetTextColour(colour);
        textColour = colour;
    }
    return previous;
}

RgbColor DrawPortI::UpdateBkColor(RgbColor colour) {
    const RgbColor previous = backgroundColour;
    if (colour != backgroundColour) {
        SetBackgroundColour(colour);
        backgroundColour = colour;
    }
    return previous;
}

// The cache is written only after the slot call, and when rasterOp already holds the wanted code
// nothing is sent.
void DrawPortI::SetXorMode(bool on) {
    const int32_t code = on ? kRasterXor : kRasterCopy;
    if (code == rasterOp) return;
    SetRasterOp(code);
    rasterOp = code;
}

// The cache is marked unknown first, so the Update calls below compare against that and not
// against stale colours. Miter limit, fill mode, cap and join stay unknown until something sets
// them.
void DrawPortI::ResetState() {
    textColour = kUnknownColour;
    backgroundColour = kUnknownColour;
    rasterOp = kUnknownCode;
    miterLimit = kUnknownCode;
    fillMode = kUnknownCode;
    lineCap = kUnknownCode;
    lineJoin = kUnknownCode;
    textVisible = 1;

    UpdateTextColor({0, 0, 0});
    UpdateBkColor({255, 255, 255});
    SetRasterOp(kRasterCopy);
    rasterOp = kRasterCopy;
    SelectStockBrush(kStockWhite);
    brushKind = kStockWhite;
    fillSelected = 1;
    fillState = nullptr;
    SelectStockPen(kStockBlack);
    lineSelected = 1;
    penKind = kStockBlack;
    lineState = nullptr;
}

// The cast copies just the DrawStateC part of the port; the clip is saved separately by SaveClip,
// so each call needs its RestoreState.
void DrawPortI::SaveState() {
    SaveClip();
    savedStates.push_back(static_cast<const DrawStateC&>(*this));
}

// With nothing saved, the clip level is left alone as well. ApplyTo has to run before RestoreClip,
// because the GDI port's RestoreClip sends the port's current colours and modes to the DC again.
void DrawPortI::RestoreState() {
    if (savedStates.empty()) return;
    const DrawStateC saved = std::move(savedStates.back());
    savedStates.pop_back();
    saved.ApplyTo(*this);
    RestoreClip();
}

// The member pointer names one field in both states, so port and saved value are compared and
// updated alike; slot must be the setter of that same field.
void DrawStateC::applyCode(DrawPortI& port, int32_t DrawStateC::*code,
                           void (DrawPortI::*slot)(int32_t)) const {
    if (port.*code == this->*code) return;
    (port.*slot)(this->*code);
    port.*code = this->*code;
}

void DrawStateC::ApplyTo(DrawPortI& port) const {
    port.UpdateTextColor(textColour);
    port.UpdateBkColor(backgroundColour);
    applyCode(port, &DrawStateC::rasterOp, &DrawPortI::SetRasterOp);
    applyCode(port, &DrawStateC::fillMode, &DrawPortI::SetFillMode);
    applyCode(port, &DrawStateC::miterLimit, &DrawPortI::SetMiterLimit);
    applyCode(port, &DrawStateC::lineJoin, &DrawPortI::SetLineJoin);
    applyCode(port, &DrawStateC::lineCap, &DrawPortI::SetLineCap);
    port.textVisible = textVisible;
    if (fontState != nullptr) port.SetFontState(fontState, false);

    if (lineState != nullptr) {
        port.lineState = lineState;
        // Cleared before the call, so SelectLine finds the line object not yet selected.
        port.lineSelected = 0;
        port.SelectLine();
    } else {
        // Without a line object, penKind either marks a pen made from lineColour or is itself the
        // stock pen to select.
        if (penKind == kColourKind) {
            port.SelectColourPen(&lineColour);
            port.lineColour = lineColour;
        } else {
            port.SelectStockPen(penKind);
        }
        // The pen kind follows the pen now selected, as the brush kind does.
        port.penKind = penKind;
        port.lineState = nullptr;
        port.lineSelected = 1;
    }

    if (fillState != nullptr) {
        port.fillState = fillState;
        port.fillSelected = 0;
        port.SelectFill();
    } else {
        if (brushKind == kColourKind) {
            port.SelectColourBrush(&fillColour, false);
            port.brushApproximation = 0;
            port.fillColour = fillColour;
        } else {
            port.SelectStockBrush(brushKind);
        }
        port.brushKind = brushKind;
        port.fillState = nullptr;
        port.fillSelected = 1;
    }
}

}  // namespace dsq
