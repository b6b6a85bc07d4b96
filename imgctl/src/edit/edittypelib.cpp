// The type library ImgeditLib: the image-edit control's dispatch and event
// interfaces.
#include <imgctl/imgctl.h>

#include "module/typelibs.h"

namespace imgctl {

using namespace win;

namespace {

// Describes the image-edit control to automation clients as constant tables. Parameter lists feed
// the member tables, kMembers for calls and kEvents for notifications; kTypes wraps these into two
// dispatch interfaces and the class that joins them, and kImgeditTypeLib publishes the result. The
// ids, names and types repeat those of the dispatch and event maps in imgedit.cpp, so a change to
// one side has to be made on the other. kOpt marks a parameter the caller may leave out.
constexpr USHORT kOpt = PARAMFLAG_FOPT;
const TypeLibParam kScrollParams[] = {{"Direction", VT_I4}, {"Pixels", VT_I4}};
// Shared by the method DrawSelectionRect and the event SelectionRectDrawn; both carry a corner and
// a size, not two corners.
const TypeLibParam kRectParams[] = {
    {"Left", VT_I4}, {"Top", VT_I4}, {"Width", VT_I4}, {"Height", VT_I4}};
// Optional parameters must come after the required ones. They are variants because that type can
// say "left out", which SaveToNewFile tests. The three here match the 3 given for SaveAs in the
// dispatch map.
const TypeLibParam kSaveAsParams[] = {{"Image", VT_BSTR},
                                      {"FileType", VT_I4},
                                      {"PageType", VT_VARIANT, nullptr, kOpt},
                                      {"CompressionType", VT_VARIANT, nullptr, kOpt},
                                      {"CompressionInfo", VT_VARIANT, nullptr, kOpt}};
const TypeLibParam kPaletteParams[] = {{"Show", VT_VARIANT, nullptr, kOpt},
                                       {"Left", VT_VARIANT, nullptr, kOpt},
                                       {"Top", VT_VARIANT, nullptr, kOpt}};
const TypeLibParam kToolParams[] = {{"Tool", VT_I4}};
// Annotations is required and typed as a boolean although Print leaves it unnamed and does not use
// it; the position must stay, or the printer arguments would shift.
const TypeLibParam kPrintParams[] = {{"StartPage", VT_I4},
                                     {"EndPage", VT_I4},
                                     {"OutputFormat", VT_I4},
                                     {"Annotations", VT_BOOL},
                                     {"Printer", VT_VARIANT, nullptr, kOpt},
                                     {"Driver", VT_VARIANT, nullptr, kOpt},
                                     {"Port", VT_VARIANT, nullptr, kOpt}};
// Repaint is the one optional argument, as the 1 in the dispatch map's FitTo entry says.
const TypeLibParam kFitParams[] = {{"Option", VT_I4}, {"Repaint", VT_VARIANT, nullptr, kOpt}};
const TypeLibParam kBurnParams[] = {{"Option", VT_VARIANT, nullptr, kOpt},
                                    {"MarkOption", VT_VARIANT, nullptr, kOpt}};
const TypeLibParam kTextParams[] = {{"Left", VT_VARIANT, nullptr, kOpt},
                                    {"Top", VT_VARIANT, nullptr, kOpt}};

// P is for members that have both a getter and a setter in the dispatch map, G for those with a
// getter alone. Listing a G member as P would promise clients a setter that does not exist.
constexpr auto P = TypeLibMemberKind::Property;
constexpr auto G = TypeLibMemberKind::PropertyGet;
constexpr auto M = TypeLibMemberKind::Method;

// The entries after the return type are optional: members without parameters stop there, the
// others give a nullptr and then their parameter list.
const TypeLibMember kMembers[] = {
    {kEditImage, "Image", P, VT_BSTR},
    {kEditZoom, "Zoom", P, VT_R4},
    {kEditPage, "Page", P, VT_I4},
    {kEditDisplayScale, "DisplayScaleAlgorithm", P, VT_I4},
    {kEditHeight, "ImageHeight", G, VT_I4},
    {kEditModified, "ImageModified", G, VT_BOOL},
    {kEditXDpi, "ImageResolutionX", G, VT_I4},
    {kEditYDpi, "ImageResolutionY", G, VT_I4},
    {kEditPointer, "MousePointer", P, VT_I4},
    {kEditCompression, "CompressionType", G, VT_I4},
    {kEditSelectionAllowed, "SelectionRectangle", P, VT_BOOL},
    {kEditPageType, "PageType", G, VT_I4},
    {kEditStatus, "StatusCode", G, VT_I4},
    {kEditCustomPointer, "MouseIcon", P, VT_I4},
    {kEditAutoRefresh, "AutoRefresh", P, VT_BOOL},
    {kEditWidth, "ImageWidth", G, VT_I4},
    {kEditAnnotationCount, "AnnotationCount", G, VT_I4},
    {kEditDisplay, "Display", M, VT_VOID},
    {kEditClearDisplay, "ClearDisplay", M, VT_VOID},
    {kEditDeleteSelected, "DeleteImageData", M, VT_VOID},
    {kEditCopy, "ClipboardCopy", M, VT_VOID},
    {kEditCut, "ClipboardCut", M, VT_VOID},
    {kEditDeleteMarks, "DeleteSelectedAnnotations", M, VT_VOID},
    {kEditHidePalette, "HideAnnotationToolPalette", M, VT_VOID},
    {kEditCanPaste, "IsClipboardDataAvailable", M, VT_BOOL},
    {kEditRefresh, "Refresh", M, VT_VOID},
    {kEditRotateLeft, "RotateLeft", M, VT_VOID},
    {kEditRotateRight, "RotateRight", M, VT_VOID},
    {kEditSave, "Save", M, VT_VOID},
    {kEditScroll, "ScrollImage", M, VT_VOID, nullptr, kScrollParams},
    {kEditZoomToSelection, "ZoomToSelection", M, VT_VOID},
    {kEditSaveMarks, "BurnInAnnotations", M, VT_VOID, nullptr, kBurnParams},
    {kEditHideMarks, "HideAnnotationGroup", M, VT_VOID},
    {kEditShowMarks, "ShowAnnotationGroup", M, VT_VOID},
    {kEditSaveAs, "SaveAs", M, VT_VOID, nullptr, kSaveAsParams},
    {kEditSetSelection, "DrawSelectionRect", M, VT_VOID, nullptr, kRectParams},
    {kEditShowPalette, "ShowAnnotationToolPalette", M, VT_VOID, nullptr, kPaletteParams},
    {kEditSelectTool, "SelectTool", M, VT_VOID, nullptr, kToolParams},
    {kEditPaste, "ClipboardPaste", M, VT_VOID},
    {kEditPrint, "PrintImage", M, VT_VOID, nullptr, kPrintParams},
    {kEditFitTo, "FitTo", M, VT_VOID, nullptr, kFitParams},
    {kEditMarkProperties, "ShowAttribsDialog", M, VT_VOID},
    {kEditStamp, "ShowRubberStampDialog", M, VT_VOID},
    {kEditMarkText, "EditTextMark", M, VT_VOID, nullptr, kTextParams},
};
const TypeLibParam kKeyParams[] = {{"KeyCode", VT_I2}, {"Shift", VT_I2}};
// x and y are longs, unlike the two shorts before them, because mouseEvent sends twips: pixel 3000
// becomes 45000, too large for a short.
const TypeLibParam kMouseParams[] = {
    {"Button", VT_I2}, {"Shift", VT_I2}, {"x", VT_I4}, {"y", VT_I4}};
// Kept apart from kToolParams because the event passes a short where the method SelectTool takes a
// long.
const TypeLibParam kToolEventParams[] = {{"Tool", VT_I2}};
const TypeLibMember kEvents[] = {
    {kEditEventKeyDown, "KeyDown", M, VT_VOID, nullptr, kKeyParams},
    {kEditEventMouseDown, "MouseDown", M, VT_VOID, nullptr, kMouseParams},
    {kEditEventMouseMove, "MouseMove", M, VT_VOID, nullptr, kMouseParams},
    {kEditEventMouseUp, "MouseUp", M, VT_VOID, nullptr, kMouseParams},
    {kEditEventToolSelected, "ToolSelected", M, VT_VOID, nullptr, kToolEventParams},
    {kEditEventSelection, "SelectionRectDrawn", M, VT_VOID, nullptr, kRectParams},
    {kEditEventPaletteHidden, "ToolPaletteHidden", M, VT_VOID},
    {kEditEventPageDisplayed, "PageDisplayed", M, VT_VOID},
};
// The class has no members of its own; it refers to its two interfaces by name, so these strings
// must equal the names of the first two entries. The flags let clients create the class and mark
// it as a control.
const TypeLibType kTypes[] = {
    {TKIND_DISPATCH, "_DImgEdit", kImgEditDispatchIid,
     "Dispatch interface of the image-edit control", kMembers},
    {TKIND_DISPATCH, "_DImgEditEvents", kImgEditEventIid,
     "Event interface of the image-edit control", kEvents},
    {TKIND_COCLASS,
     "ImgEdit",
     kImgEditClsid,
     "The image-edit control",
     {},
     {},
     "_DImgEdit",
     "_DImgEditEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};

}  // namespace

// The id and the version 1, 0 must agree with the setTypeLib call in ImgEdit's constructor.
const TypeLibDescription kImgeditTypeLib = {
    kTypeLibMagic, "ImgeditLib",    kImgeditLibId, 1, 0, 0x0409, "Image-edit control module", "", 0,
    kTypes,        LIBFLAG_FCONTROL};

}  // namespace imgctl
