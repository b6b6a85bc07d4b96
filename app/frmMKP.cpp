// The hidden annotation form and the handlers of its controls' events.
#include "frmMKP.h"

#include <forms/runtime.h>

#include "ctlcalls.h"
#include "frmImaging.h"
#include "later_calls.h"
#include "workspace/doctable.h"

namespace qvimage {

using namespace win::forms;

// Keeps one annotation control per document slot on a form and carries its events into the
// document records. Design creates the controls and sends their events to MKP_Event, which updates
// the monitor labels, the annotation counts and the modified marks, and runs a clicked button
// object. Code elsewhere reaches a control through Mkp, SetMkp and MkpErrCode, which load the form
// when needed. One slot number indexes both the control array and DocumentTable, so the two have
// to stay aligned.
FrmMKP frmMKP;

namespace {

// One more than the number of documents, because slot 0 has a control too and the index needs no
// offset.
constexpr int kSlots = kMaxDocuments + 1;

// These are the numbers the control sends with its events, so they cannot be renumbered; events
// not listed end in the default case of MKP_Event.
enum : win::DISPID {
    evCreate = 1,
    evDelete = 2,
    evActivate = 4,
    evEnter = 5,
    evLeave = 6,
    evButtonDown = 7,
    evButtonUp = 9,
    evEnumerate = 12,
    evToolbarClose = 13,
    evUserCreate = 15,
    evUserMove = 16,
    evModify = 25,
    evPreCreate = 28,
};

constexpr int16_t kButton = 14;
constexpr int16_t kTextObject = 2;
constexpr int16_t kHiddenLock = 99;

// An event argument as a number (by value or by reference).
long argument(const afx::EventArgs& args, win::UINT i) {
    // A missing argument counts as 0, so an event with fewer arguments is still handled.
    if (i >= args.size()) return 0;
    return Variant(args[i]).ToLong();
}

// Without an id the label keeps the one from the event before.
void monitor(const char* event, const afx::EventArgs& args, bool withId) {
    frmMKP.lblEvent->SetCaption(event);
    frmMKP.lblObjCode->SetCaption(std::to_string(argument(args, 0)));
    if (withId) frmMKP.lblObjID->SetCaption(std::to_string(argument(args, 1)));
}

// A slot outside the table throws std::out_of_range instead of touching foreign memory.
DocumentRecord& record(int slot) {
    return DocumentTable.at(static_cast<size_t>(slot));
}

Variant getMkp(int slot, win::DISPID id) {
    return CallControl(Mkp(slot), id, vbGet);
}

// A button object was clicked in run mode.
void activateButton(int slot, long objectId) {
    // Text and user data belong to the object selected by ObjectID, so the clicked button has to
    // be selected before its text is read.
    SetMkp(slot, kMkpObjectID, objectId);
    const std::string text = getMkp(slot, kMkpText).ToString();
    // The button's text serves as its state. The first click on "Get" stores the document path in
    // a hidden text object and renames the button to "Show Filename"; later clicks show the stored
    // path.
    if (text == "Get") {
        SetMkp(slot, kMkpObjectID, -1L);
        SetMkp(slot, kMkpIndirectType, int16_t(kTextObject));
        // ErrCode is read here as the new object's id, so no other call to the control may come
        // between the creation and this line.
        const int32_t created = MkpErrCode(slot);
        SetMkp(slot, kMkpObjectID, long(created));
        SetMkp(slot, kMkpText, GetDocumentPath(slot));
        SetMkp(slot, kMkpLayer, kHiddenLock);
        SetMkp(slot, kMkpLayerHide, kHiddenLock);
        // Selects the button again; otherwise the link and the new caption would go to the hidden
        // text object.
        SetMkp(slot, kMkpObjectID, objectId);
        SetMkp(slot, kMkpUserObjectData, long(created));
        SetMkp(slot, kMkpText, "Show Filename");
        CurrentRecord().Modified = -1;
    } else if (text == "Show Filename") {
        // Follows the id stored in the button to the hidden object, whose text is then read.
        SetMkp(slot, kMkpObjectID, getMkp(slot, kMkpUserObjectData).ToLong());
        MsgBox(getMkp(slot, kMkpText).ToString());
    } else {
        const long tag = getMkp(slot, kMkpUserObjectData).ToLong();
        MsgBox(text + " / " + std::to_string(tag));
    }
}

}  // namespace

void FrmMKP::Design() {
    SetCaption("Annotation Monitor");
    SetBorderStyle(3);
    SetControlBox(false);
    SetShowInTaskbar(false);
    Move(0, 0, 3000, 1400);
    // The three arrays run in parallel: entry i gives the caption, the member and the name of row
    // i. The rows stand at 120, 480 and 840 twips.
    const char* captions[] = {"Event:", "Object Code:", "Object ID:"};
    Label** values[] = {&lblEvent, &lblObjCode, &lblObjID};
    const char* names[] = {"lblEvent", "lblObjCode", "lblObjID"};
    for (int i = 0; i < 3; ++i) {
        Label& caption = Add<Label>("lblCaption" + std::to_string(i + 1));
        caption.SetCaption(captions[i]);
        caption.Move(120, 120 + 360 * float(i), 1200, 255);
        *values[i] = &Add<Label>(names[i]);
        (*values[i])->Move(1380, 120 + 360 * float(i), 1500, 255);
    }
    MKP = &AddArray<HostedControl>("MKP");
    for (int i = 0; i < kSlots; ++i) {
        HostedControl& c = MKP->Add(i);
        // The control is created before its handler is attached.
        CreateOutsideControl(c, kMkpClass);
        c.ControlEvent = MKP_Event;
    }
    // Just below the main window's lower right corner.
    Move(frmImaging.Left() + frmImaging.Width() - Width(), frmImaging.Top() + frmImaging.Height());
}

// Loading first matters because the MKP pointer is null until Design has run.
HostedControl& Mkp(int slot) {
    if (!frmMKP.IsLoaded()) Load(frmMKP);
    return (*frmMKP.MKP)(slot);
}

void SetMkp(int slot, win::DISPID id, const Variant& value) {
    CallControl(Mkp(slot), id, vbLet, {value});
}

// After an object has been created, the same property supplies its id, as activateButton uses it.
int32_t MkpErrCode(int slot) {
    const Variant v = getMkp(slot, kMkpErrCode);
    return v.vt() == win::VT_EMPTY ? -22 : int32_t(v.ToLong());
}

// For the monitored events, argument 0 is shown as the object code and argument 1, where used, as
// the object id.
void MKP_Event(int index, win::DISPID event, afx::EventArgs args) {
    switch (event) {
        case evCreate:
            monitor("Create", args, true);
            ++record(index).AnnotationCount;
            record(index).Modified = -1;
            break;
        case evDelete:
            monitor("Delete", args, true);
            --record(index).AnnotationCount;
            record(index).Modified = -1;
            break;
        case evActivate:
            monitor("Activate", args, true);
            // Objects of other kinds are only shown in the monitor when activated.
            if (argument(args, 0) == kButton) activateButton(index, argument(args, 1));
            break;
        case evEnter:
            monitor("Enter", args, true);
            break;
        case evLeave:
            monitor("Leave", args, true);
            break;
        case evButtonDown:
            monitor("Button Down", args, true);
            break;
        case evButtonUp:
            monitor("Button Up", args, true);
            break;
        case evEnumerate:
            monitor("Enumerate", args, true);
            // Counts like Create but leaves Modified alone, since listing existing annotations
            // does not change the document.
            ++record(index).AnnotationCount;
            break;
        case evToolbarClose:
            HideAnnotationTools();
            break;
        case evUserCreate:
            MsgBox("Create");
            break;
        case evUserMove:
            monitor("UserMove", args, true);
            CurrentRecord().Modified = -1;
            break;
        case evModify:
            monitor("Modify", args, true);
            CurrentRecord().Modified = -1;
            break;
        case evPreCreate:
            monitor("Pre Create", args, false);
            // Clears the text before the object comes into being, so that it does not start with
            // an earlier one.
            SetMkp(index, kMkpText, "");
            break;
        default:
            break;
    }
}

}  // namespace qvimage
