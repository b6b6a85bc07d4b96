// The edit context menu, What's This and the help contents.
#include "frmImaging_context.h"

#include <forms/help.h>
#include <forms/runtime.h>

#include <string>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "langtext.h"
#include "workspace/doctable.h"

namespace qvimage {

using namespace win::forms;

// Prepares and pops up the window's context menus and opens the help. The edit menu is set in two
// places: ShowEditPopupMenu sets the clipboard, region and image items from the current document's
// record, and the Click handler of the menu itself sets the delete item. The What's This menu
// works in two steps that share WhatsThisTarget: ShowWhatsThisMenu stores the control and the
// item's handler reads it later, so the control must still exist then.
Control* WhatsThisTarget = nullptr;

namespace {

FrmImaging& W() {
    return frmImaging;
}

Menu& M(const char* name) {
    return W().Menu(name);
}

// False without a control in the current slot or with an empty answer; otherwise the control's
// clipboard state decides.
bool imgEditCanPaste() {
    auto* c = static_cast<HostedControl*>(W().ImgEdit->Find(CurrentDocument));
    if (!c) return false;
    const Variant v = CallControl(*c, kImgEditClipboardState, vbMethod);
    return v.vt() != win::VT_EMPTY && v.ToBool();
}

// The page view draws only its visible part (the page is larger than it).
bool drawsVisiblePart() {
    auto* view = static_cast<PictureBox*>(W().picEdit->Find(CurrentDocument));
    return view && !view->AutoRedraw();
}

}  // namespace

void ShowEditPopupMenu(float x, float y) {
    const DocumentRecord& d = CurrentRecord();
    const bool imgEdit = d.FileType == "TIF" || d.FileType == "AWD";
    const bool selection = d.HasSelection != 0;
    const bool readOnly = d.ReadOnly != 0;
    const bool selecting = d.ToolState == 100;
    M("rcmnuCut").SetEnabled(selecting && selection && !readOnly);
    M("rcmnuCopy").SetEnabled(selecting && selection);
    M("rcmnuZoomToRegion").SetEnabled(selecting && selection);
    M("rcmnuCrop").SetEnabled(selecting && !imgEdit && selection && !readOnly);
    // The control is asked last, so && skips the call unless the tool state, file type and write
    // access already allow pasting.
    M("rcmnuPaste").SetEnabled(selecting && imgEdit && !readOnly && imgEditCanPaste());
    if (imgEdit) {
        M("rcmnuEnhanceRegion").SetVisible(false);
    } else {
        M("rcmnuEnhanceRegion").SetVisible(drawsVisiblePart());
        M("rcmnuImageProperities").SetCaption(LoadLangString(d.SegmentNumber > 1 ? 61 : 193));
        M("rcmnuModifyImage").SetEnabled(!readOnly);
    }
    if (x == -1)
        W().PopupMenu(M("mnuEditRightClick"));
    else
        W().PopupMenu(M("mnuEditRightClick"), 0, x, y);
}

void ShowWhatsThisMenu(Control& target) {
    WhatsThisTarget = &target;
    W().PopupMenu(M("mnuWhatsThisRightClick"));
}

void ShowHelpContents() {
    win::WinHelp(W().hWnd(), App.HelpFile().c_str(), win::HELP_FINDER, 0);
}

void ConnectContextHandlers() {
    M("mnuEditRightClick").Click = [](int) {
        const DocumentRecord& d = CurrentRecord();
        // A document of one page keeps it: with PageCount 1 the item is disabled even when the
        // document is writable.
        M("rcmnuDeletePage").SetEnabled(!d.ReadOnly && d.PageCount != 1);
    };
    M("rcmnuWhatsThis").Click = [](int) {
        if (WhatsThisTarget) ShowWhatsThis(*WhatsThisTarget);
    };
    M("mnuHelpTopics").Click = [](int) { ShowHelpContents(); };
}

}  // namespace qvimage
