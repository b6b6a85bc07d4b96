// The display format of a document and the layout of its page view and its
// thumbnail view in the edit and thumbnail areas.
#include <forms/controlarray.h>
#include <forms/helpers.h>
#include <forms/twips.h>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "frmImaging_tabs.h"
#include "settings.h"
#include "workspace/doctable.h"
#include "workspace/view.h"

namespace qvimage {

using namespace win::forms;

namespace {

// Stretches the control over the whole inner area of its container, in the container's own scale
// units.
void fill(Control& c, const PictureBox& area) {
    c.Move(area.ScaleLeft(), area.ScaleTop(), area.ScaleWidth(), area.ScaleHeight());
}

Variant call(HostedControl& c, win::DISPID id, int kind, std::initializer_list<Variant> args = {}) {
    return CallControl(c, id, kind, args);
}

}  // namespace

void SetDisplayFormat(int16_t format) {
    CurrentRecord().DisplayMode = format;
    // This hides and shows both areas again, so the focus is set afterwards; set earlier, it would
    // go to an area about to be hidden.
    ActivateTab();
    if (format == 2)
        frmImaging.ThumbContainer->SetFocus();
    else
        frmImaging.EditContainer->SetFocus();
}

// A slot whose view controls are not there has nothing to lay out.
void LayoutDocumentView(int16_t slot) {
    FrmImaging& f = frmImaging;
    DocumentRecord& d = DocumentTable[size_t(slot)];
    const std::string& type = d.FileType;
    if ((type == "TIF" || type == "AWD") && f.ImgEdit->Exists(slot)) {
        HostedControl& edit = (*f.ImgEdit)(slot);
        fill(edit, *f.EditContainer);
        // Modes 0 to 3 go to the control as they are, and 4 sets the zoom from the first entry of
        // ZoomLevels. Another mode leaves the control's zoom alone.
        if (d.FitMode >= 0 && d.FitMode <= 3)
            call(edit, kImgEditFitTo, vbMethod, {d.FitMode, true});
        else if (d.FitMode == 4)
            call(edit, kImgEditZoom, vbLet, {float(Settings.ZoomLevels[0])});
    } else if (type == "DSQ" && f.DsqEdit->Exists(slot)) {
        HostedControl& edit = (*f.DsqEdit)(slot);
        // The control is hidden while its size and zoom change, and it is shown at the end
        // whatever its state was before.
        edit.SetVisible(false);
        fill(edit, *f.EditContainer);
        // This control has no fit modes of its own numbering here: modes 0, 1 and 2 become
        // commands 10, 8 and 9. Mode 3 falls to the default and keeps the zoom.
        switch (d.FitMode) {
            case 0:
                call(edit, kDsqCommandExecute, vbMethod, {10L});
                break;
            case 1:
                call(edit, kDsqCommandExecute, vbMethod, {8L});
                break;
            case 2:
                call(edit, kDsqCommandExecute, vbMethod, {9L});
                break;
            case 4:
                call(edit, kDsqViewZoom, vbLet, {int16_t(Settings.ZoomLevels[0])});
                break;
            default:
                break;
        }
        edit.SetVisible(true);
    } else if (IsWrapperPageType(type) && f.picEdit->Exists(slot)) {
        // Zoom 0 asks RenderPage to work out the zoom from FitMode. Both values are locals because
        // it takes them by reference; what it leaves in them is not used here.
        float zoom = 0;
        int16_t toSelection = 0;
        RenderPage(slot, zoom, toSelection);
    }
}

void ArrangeDsqView(int16_t slot) {
    FrmImaging& f = frmImaging;
    const PictureBox& area = *f.ThumbContainer;
    // Other types are handled here too, through the ImgThumb element, if the slot has one.
    if (DocumentTable[size_t(slot)].FileType != "DSQ") {
        if (!f.ImgThumb->Exists(slot)) return;
        HostedControl& thumb = (*f.ImgThumb)(slot);
        call(thumb, kThumbLayout, vbLet, {int16_t(Settings.ThumbLocation == 4 ? 1 : 0)});
        call(thumb, kThumbWidth, vbLet, {long(Settings.ThumbWidth)});
        call(thumb, kThumbHeight, vbLet, {long(Settings.ThumbHeight)});
        // The strip size is stored in the shared settings, so the slot arranged last determines
        // it.
        Settings.ThumbStripSize =
            call(thumb, kThumbStripSize, vbMethod, {long(Settings.ThumbRows), true}).ToLong() + 10;
        fill(thumb, area);
        return;
    }
    if (!f.DsqThumb->Exists(slot) || !f.DsqEdit->Exists(slot)) return;
    HostedControl& thumb = (*f.DsqThumb)(slot);
    HostedControl& edit = (*f.DsqEdit)(slot);
    thumb.SetVisible(false);
    fill(thumb, area);
    // The page control is borrowed to measure the fit zoom: its zoom and visibility are kept here,
    // command 8 refits it out of sight, and both are put back below.
    const Variant zoom = call(edit, kDsqViewZoom, vbGet);
    const bool visible = edit.Visible();
    edit.SetVisible(false);
    call(edit, kDsqCommandExecute, vbMethod, {8L});
    call(thumb, kDsqViewStyle, vbLet, {0L});
    const double fitZoom = call(edit, kDsqViewZoom, vbGet).ToDouble();
    // Scales the fit zoom by the ratio of thumbnail width to control width. A thumbnail of 100
    // pixels at 15 twips, a fit zoom of 50 and a control 9000 twips wide give 8.33, cut to 8, plus
    // 1 = 9. The control's width must not be 0.
    const double thumbZoom =
        Int(Settings.ThumbWidth * double(TwipsPerPixelX()) * fitZoom / double(edit.Width())) + 1;
    call(thumb, kDsqViewZoom, vbLet, {int16_t(thumbZoom)});
    call(thumb, kDsqViewStyle, vbLet, {1L});
    call(edit, kDsqViewZoom, vbLet, {zoom});
    edit.SetVisible(visible);
    thumb.SetVisible(true);
}

}  // namespace qvimage
