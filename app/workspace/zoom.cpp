// Zoom and fit of the current document over its three kinds of view: the
// wrapper pages drawn here, the image-edit control and the viewer control;
// the zoom panel and the enabling of the zoom items and buttons.
#include "workspace/zoom.h"

#include <forms/comctl.h>
#include <forms/controlarray.h>
#include <forms/runtime.h>

#include <charconv>
#include <string>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/view.h"

namespace qvimage {

using namespace win::forms;

namespace {

// Shows the current document at a new zoom or fit by branching on its FileType: DSQ goes to the
// viewer control, TIF and AWD to the image-edit control, and other types to RenderPage. Menu
// clicks lead to StepZoom, SetFitMode or a zoom-to-selection routine, each of which ends up in
// ShowZoomStatus. With the status bar shown, that reads the resulting zoom back from the control
// into the record's Zoom, from which the next zoom in or out starts. The record's FitMode carries
// the choice over to ImgEdit_Refit, where 5 means that the zoom is left alone.
constexpr float kMinZoom = 10;
constexpr float kMaxZoom = 600;
constexpr long kDsqFitWidth = 8;
constexpr long kDsqFitHeight = 9;
constexpr long kDsqFitPage = 10;
constexpr win::DISPID kImgEditZoomToSelection = 330;

FrmImaging& W() {
    return frmImaging;
}

bool isImgEdit(const std::string& type) {
    return type == "TIF" || type == "AWD";
}

Variant edit(int slot, win::DISPID id, int kind, std::initializer_list<Variant> args = {}) {
    return CallControl((*W().ImgEdit)(slot), id, kind, args);
}

Variant dsq(int slot, win::DISPID id, int kind, std::initializer_list<Variant> args = {}) {
    return CallControl((*W().DsqEdit)(slot), id, kind, args);
}

// An empty answer from a control counts as zoom 0 instead of being converted.
float number(const Variant& v) {
    return v.vt() == win::VT_EMPTY ? 0.f : float(v.ToDouble());
}

// The shortest decimal text of a single ("33.3", "12.5", "100").
std::string decimal(float value) {
    char text[32];
    // to_chars writes no terminating zero, so the string is built from the range up to r.ptr.
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

void setZoomPanel(const std::string& text) {
    W().StatusBar->Panels("Zoom").SetText(text);
}

}  // namespace

// The clamp writes through the reference, so the caller's variable ends up in range too: 800
// becomes 600 and 7.5 becomes 10.
void StepZoom(float& zoom) {
    MousePointerGuard pointer(vbHourglass);
    if (zoom < kMinZoom) zoom = kMinZoom;
    if (zoom > kMaxZoom) zoom = kMaxZoom;
    const int16_t slot = CurrentDocument;
    DocumentRecord& d = CurrentRecord();
    if (d.FileType == "DSQ") {
        dsq(slot, kDsqViewZoom, vbLet, {double(zoom)});
    } else if (isImgEdit(d.FileType)) {
        edit(slot, kImgEditZoom, vbLet, {double(zoom)});
        edit(slot, kImgEditRedisplay, vbMethod);
    } else {
        int16_t toSelection = 0;
        // RenderPage gets a copy, so the clamped zoom used for the menu items below stays as it
        // is.
        float z = zoom;
        RenderPage(slot, z, toSelection);
    }
    UpdateZoomControls(zoom);
    ShowZoomStatus();
    d.FitMode = 5;
}

// The mode goes into the record before any view is touched. Modes 0, 1 and 2 fit the page, its
// width and its height; 4 applies the custom level kept in ZoomLevels[0]. A viewer document has no
// branch for 3, so there only the record changes.
void SetFitMode(int16_t mode) {
    const int16_t slot = CurrentDocument;
    DocumentRecord& d = CurrentRecord();
    d.FitMode = mode;
    const float custom = float(Settings.ZoomLevels[0]);
    if (d.FileType == "DSQ") {
        if (mode == 0)
            dsq(slot, kDsqCommandExecute, vbMethod, {kDsqFitPage});
        else if (mode == 1)
            dsq(slot, kDsqCommandExecute, vbMethod, {kDsqFitWidth});
        else if (mode == 2)
            dsq(slot, kDsqCommandExecute, vbMethod, {kDsqFitHeight});
        else if (mode == 4)
            dsq(slot, kDsqViewZoom, vbLet, {double(custom)});
    } else if (isImgEdit(d.FileType)) {
        if (mode >= 0 && mode <= 3) {
            edit(slot, kImgEditFitTo, vbMethod, {mode, true});
        } else if (mode == 4 && number(edit(slot, kImgEditZoom, vbGet)) != custom) {
            edit(slot, kImgEditZoom, vbLet, {double(custom)});
            edit(slot, kImgEditRedisplay, vbMethod);
        }
    } else {
        int16_t toSelection = 0;
        float z = 0;
        RenderPage(slot, z, toSelection);
    }
    ShowZoomStatus();
}

void ShowZoomStatus() {
    if (!Settings.ShowStatusBar) return;
    // The test for slot 0 comes first, so CurrentRecord is not asked for a record when no document
    // is current.
    if (CurrentDocument == 0 || CurrentRecord().DisplayMode == 2) {
        setZoomPanel("");
        if (CurrentDocument != 0) UpdateZoomControls(CurrentRecord().Zoom);
        return;
    }
    DocumentRecord& d = CurrentRecord();
    if (isImgEdit(d.FileType)) {
        // After a fit the control has chosen the zoom itself, so it is asked for the value, which
        // then replaces the record's.
        const float z = number(edit(CurrentDocument, kImgEditZoom, vbGet));
        setZoomPanel(decimal(z) + " %");
        UpdateZoomControls(z);
        d.Zoom = z;
    } else if (d.FileType == "DSQ") {
        // The viewer's zoom is cut to a whole percent before it is shown and stored: 66.7 becomes
        // 66, and the next zoom in starts from 66 and asks for 132.
        const float z = float(long(number(dsq(CurrentDocument, kDsqViewZoom, vbGet))));
        setZoomPanel(decimal(z) + " %");
        UpdateZoomControls(z);
        d.Zoom = z;
    } else if (IsWrapperPageType(d.FileType)) {
        setZoomPanel(decimal(d.Zoom) + " %");
        UpdateZoomControls(d.Zoom);
    }
}

// Levels 1 to 9 belong to the menu items; level 0 is the custom one and has no item here. The
// comparison is exact, so a fitted zoom of 99.5 leaves the item for 100 unchecked. At 10 zooming
// out is disabled, at 600 zooming in.
void UpdateZoomControls(float zoom) {
    if (CurrentDocument == 0) return;
    for (int i = 1; i <= 9; ++i)
        W().Menu("mnuZoomPer", i).SetChecked(float(Settings.ZoomLevels[size_t(i)]) == zoom);
    Buttons& buttons = W().Toolbar->Buttons();
    W().Menu("mnuZoomOut").SetEnabled(zoom > kMinZoom);
    buttons("ZoomOut").SetEnabled(zoom > kMinZoom);
    W().Menu("mnuZoomIn").SetEnabled(zoom < kMaxZoom);
    buttons("ZoomIn").SetEnabled(zoom < kMaxZoom);
    // This has to follow the lines above, as it overrides what they set for the two toolbar
    // buttons.
    if (CurrentRecord().DisplayMode == 2) {
        buttons("ZoomOut").SetEnabled(false);
        buttons("ZoomIn").SetEnabled(false);
    }
}

// At the upper limit there is nothing left to enlarge, so the selection is just erased. Below it
// the zoom doubles up to the limit: 250 gives 500, 400 gives 600.
void ZoomToPageSelection() {
    DocumentRecord& d = CurrentRecord();
    if (d.Zoom >= kMaxZoom) {
        EraseSelection();
        return;
    }
    d.FitMode = 5;
    float z = d.Zoom * 2 > kMaxZoom ? kMaxZoom : d.Zoom * 2;
    // -1 is the 16-bit Boolean true; the other RenderPage calls here pass 0.
    int16_t toSelection = -1;
    RenderPage(CurrentDocument, z, toSelection);
    UpdateZoomControls(d.Zoom);
    ShowZoomStatus();
}

// The control works out the zoom from its own selection. At 600 or more that step is skipped, but
// the selection rectangle is still zeroed, the page redrawn and the mode set to 5.
void ZoomToImgEditSelection() {
    const int16_t slot = CurrentDocument;
    if (number(edit(slot, kImgEditZoom, vbGet)) < kMaxZoom)
        edit(slot, kImgEditZoomToSelection, vbMethod);
    UpdateZoomControls(float(long(number(edit(slot, kImgEditZoom, vbGet)))));
    edit(slot, kImgEditSelectionRect, vbMethod, {0L, 0L, 0L, 0L});
    ShowZoomStatus();
    edit(slot, kImgEditRedisplay, vbMethod);
    CurrentRecord().FitMode = 5;
}

// The slot comes from the caller and need not be the current document, so the record is looked up
// by slot. Mode 5 matches neither branch and keeps the control's zoom, while AnnotationsShown is
// reset in every mode.
void ImgEdit_Refit(int slot) {
    DocumentRecord& d = DocumentTable[size_t(slot)];
    if (d.FitMode >= 0 && d.FitMode <= 3)
        edit(slot, kImgEditFitTo, vbMethod, {d.FitMode, true});
    else if (d.FitMode == 4)
        edit(slot, kImgEditZoom, vbLet, {double(Settings.ZoomLevels[0])});
    d.AnnotationsShown = 0;
}

void mnuZoomPer_Click(int16_t index) {
    // The lower bound also keeps the custom level at index 0 out of reach of the menu.
    if (index < 1 || index > 9) return;
    float z = float(Settings.ZoomLevels[size_t(index)]);
    StepZoom(z);
}

void ConnectZoomHandlers() {
    FrmImaging& w = W();
    w.Menu("mnuZoomIn").Click = [](int) {
        // StepZoom takes a non-const reference, so the product needs a variable of its own; the
        // limits are applied there, not here.
        float z = CurrentRecord().Zoom * 2;
        StepZoom(z);
    };
    w.Menu("mnuZoomOut").Click = [](int) {
        float z = CurrentRecord().Zoom / 2;
        StepZoom(z);
    };
    for (int i = 1; i <= 9; ++i)
        w.Menu("mnuZoomPer", i).Click = [](int index) { mnuZoomPer_Click(int16_t(index)); };
    w.Menu("mnuFitWindow").Click = [](int) { SetFitMode(0); };
    w.Menu("mnuFitWidth").Click = [](int) { SetFitMode(1); };
    w.Menu("mnuFitHeight").Click = [](int) { SetFitMode(2); };
    // The type is looked up at each click, as the current document may have changed. Types that
    // are neither wrapper pages nor image-edit pages only get the zoom-region tool selected.
    w.Menu("rcmnuZoomToRegion").Click = [](int) {
        const std::string& type = CurrentRecord().FileType;
        if (IsWrapperPageType(type)) {
            ZoomToPageSelection();
        } else if (isImgEdit(type)) {
            ZoomToImgEditSelection();
        } else {
            int16_t tool = kToolZoomRegion;
            SetViewTool(tool);
        }
    };
}

}  // namespace qvimage
