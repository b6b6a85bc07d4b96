// The control module: CMKPApp (start-up and exit), the class factory of
// CMKPCtrl, registration, and the type library MkpLib.
#include <afx/afxreg.h>
#include <afx/controlmodule.h>
#include <win/resource.h>
#include <win/typelib.h>

#include "control/mkpctrl.h"
#include "engine/handle.h"

using namespace win;
using namespace mkpctl;

namespace mkp {

namespace {

// Describes the control to COM and ties its start-up and exit to the engine's. The constant tables
// build one type library: enum values and member lists feed kTypes, kTypes feeds kTypeLib, and
// kResourceTable carries that description as a TYPELIB resource. theApp starts the engine before
// it creates the list of attached controls, and takes both down in the reverse order. theFactory
// creates CMKPCtrl objects and writes or removes their class registration, while the two exported
// functions hand the module to afx::registerServer. The identifiers come from mkpctl, so the
// library and the registration agree on them.
constexpr UINT kIdsTypeName = 14000;
constexpr UINT kIdBitmapToolbox = 14001;
constexpr DWORD kMiscStatus = 0x20191;

// Null until InitInstance has passed its base call; MKP_control_instance falls back to
// ThisModule() for that time.
HINSTANCE moduleInstance;

// ---- Type library ------------------------------------------------------------

const TypeLibValue kToolbarBehavior[] = {{"Reset", 0}, {"DoNotReset", 1}};
// The numbers are written out because clients of a type library store the number and not the name,
// so a new value belongs at the end and an old one keeps its number.
const TypeLibValue kPaintMode[] = {{"Transparent", 0}, {"Opaque", 1}, {"Tinted", 2}};
const TypeLibValue kLineStyle[] = {
    {"Solid", 0}, {"Dash", 1}, {"Dot", 2}, {"DashDot", 3}, {"DashDotDot", 4}};
const TypeLibValue kPattern[] = {{"Horizontal", 0},
                                 {"Vertial", 1},
                                 {"ForwardDiagonal", 2},
                                 {"BackwardDiagonal", 3},
                                 {"Cross", 4},
                                 {"DiagonalCross", 5},
                                 {"None", 6}};
// The range ends at 4: the control raises an error for a Mode of 5 and keeps the old value.
const TypeLibValue kMode[] = {
    {"None", 0}, {"Edit", 1}, {"Run", 2}, {"PaintOnly", 3}, {"PaintOnlyNoHotSpots", 4}};
// Rows 1 to 15 are shared by the two object enums below, which differ only in the name of their
// zero. A macro is used because a run of braced rows can't be spliced into an initializer from
// another array.
#define MKP_OBJECT_NAMES                                                                          \
    {"Line", 1}, {"Text", 2}, {"Arrow", 3}, {"Rectangle", 4}, {"Ellipse", 5}, {"StickyNote", 6},  \
        {"Polygon", 7}, {"Polyline", 8}, {"Freehand", 9}, {"Highlighter", 10}, {"Redaction", 11}, \
        {"Stamp", 12}, {"HotSpot", 13}, {"Button", 14}, {                                         \
        "Sound", 15                                                                               \
    }
const TypeLibValue kObjects[] = {{"Select", 0}, MKP_OBJECT_NAMES};
// Zero stays in the enum as a reserved name, but writing it to IndirectType raises an error, as 16
// does.
const TypeLibValue kIndirect[] = {{"Reserved", 0}, MKP_OBJECT_NAMES};
#undef MKP_OBJECT_NAMES
const TypeLibValue kMenuItemModify[] = {{"Add", 0}, {"Remove", 1}, {"Enable", 2}, {"Disable", 3}};
const TypeLibValue kMenuType[] = {{"GeneralMenu", 0}, {"TextMenu", 1}, {"StickyNoteMenu", 2}};
const TypeLibValue kArrowHeadType[] = {
    {"Pointer", 0}, {"Solid", 1}, {"Open", 2}, {"PointerSolid", 3}};
const TypeLibValue kButtonShape[] = {{"Square", 0}, {"Round", 1}};
// These values are the cases of the switch in CMKPCtrl::printAnnotation: 1 to 4 choose a fraction
// of the page width, 0 takes an eighth, and 5 also skips the centring and lets the caller's sizes
// replace the computed ones.
const TypeLibValue kPrintSize[] = {{"EighthOfPage", 0}, {"QuarterOfPage", 1},
                                   {"HalfOfPage", 2},   {"ThreeQuartersOfPage", 3},
                                   {"FullPage", 4},     {"ManualPage", 5}};

constexpr auto P = TypeLibMemberKind::Property;
constexpr auto U = VT_USERDEFINED;
// For properties with a plain automation type. The short macros are undefined after the table so
// that they can't replace a name further down.
#define M(id, name, vt) \
    { id, name, P, vt }
// For properties whose type is given by name. An enum name must match an ENUM entry in kTypes
// letter for letter; OLE_COLOR, OLE_HANDLE and Picture are standard OLE types and have no entry
// there.
#define T(id, name, type) \
    { id, name, P, U, type }
// The hidden flag keeps a member out of object browsers while calls by its id still work. The
// empty braces hold the place of the parameter list, which stands before the flags.
#define HIDDEN(id, name, vt, type) \
    { id, name, P, vt, type, {}, VARFLAG_FHIDDEN }

const TypeLibParam kPointGet[] = {{"Index", VT_I2}};
// A put of an indexed property lists the new value last, after the index.
const TypeLibParam kPointPut[] = {{"Index", VT_I2}, {"Value", VT_I2}};

// Rows tie a dispatch id to a name and a type. A property without parameters needs one row for
// reading and writing; PointX and PointY need two rows under the same id, because their get and
// put take different parameters. Actions such as Cut and Paste are Boolean properties here and not
// methods, so a client starts them by writing a value.
const TypeLibMember kDispatchMembers[] = {
    M(FontName, "FontName", VT_BSTR),
    M(FontBold, "FontBold", VT_BOOL),
    M(FontItalic, "FontItalic", VT_BOOL),
    M(FontStrikethru, "FontStrikethru", VT_BOOL),
    M(FontUnderline, "FontUnderline", VT_BOOL),
    M(FontSize, "FontSize", VT_R4),
    M(About, "About", VT_BOOL),
    M(Toolbar, "Toolbar", VT_BOOL),
    HIDDEN(hWndRedline, "hWndRedline", U, "OLE_HANDLE"),
    T(Foreground, "Foreground", "OLE_COLOR"),
    T(Background, "Background", "OLE_COLOR"),
    T(PaintMode, "PaintMode", "enumPaintMode"),
    T(LineStyle, "LineStyle", "enumLineStyle"),
    M(LineThickness, "LineThickness", VT_I2),
    T(Pattern, "Pattern", "enumPattern"),
    M(ToolbarXPos, "ToolbarXPos", VT_I2),
    M(ToolbarYPos, "ToolbarYPos", VT_I2),
    T(Mode, "Mode", "enumMode"),
    M(PhysicalWidth, "PhysicalWidth", VT_I4),
    M(PhysicalHeight, "PhysicalHeight", VT_I4),
    M(VirtualWidth, "VirtualWidth", VT_I4),
    M(VirtualHeight, "VirtualHeight", VT_I4),
    M(Open, "Open", VT_BSTR),
    M(Save, "Save", VT_BSTR),
    T(Stamp, "Stamp", "Picture"),
    T(DDB, "DDB", "Picture"),
    M(DIB, "DIB", VT_I4),
    M(Cut, "Cut", VT_BOOL),
    M(Copy, "Copy", VT_BOOL),
    M(Paste, "Paste", VT_BOOL),
    M(Erase, "Erase", VT_BOOL),
    M(Undo, "Undo", VT_BOOL),
    M(SendToBack, "SendToBack", VT_BOOL),
    M(BringToFront, "BringToFront", VT_BOOL),
    M(SaveAsWMF, "SaveAsWMF", VT_BSTR),
    M(CopyAsWMF, "CopyAsWMF", VT_BOOL),
    M(UndoBufferSize, "UndoBufferSize", VT_I2),
    T(Next, "Next", "enumObjects"),
    M(Rotate, "Rotate", VT_BOOL),
    M(Mirror, "Mirror", VT_BOOL),
    M(Flip, "Flip", VT_BOOL),
    M(RotationAngle, "RotationAngle", VT_R4),
    M(Text, "Text", VT_BSTR),
    M(Enumerate, "Enumerate", VT_BOOL),
    M(MirrorAll, "MirrorAll", VT_BOOL),
    M(FlipAll, "FlipAll", VT_BOOL),
    M(ObjectID, "ObjectID", VT_I4),
    M(RotateAll, "RotateAll", VT_BOOL),
    M(ErrCode, "ErrCode", VT_I4),
    M(ErrString, "ErrString", VT_BSTR),
    M(IsSelected, "IsSelected", VT_BOOL),
    M(ObjectType, "ObjectType", VT_BSTR),
    M(ScrollResync, "ScrollResync", VT_BOOL),
    M(ArrowHeadSize, "ArrowHeadSize", VT_I2),
    T(MenuItemModify, "MenuItemModify", "enumMenuItemModify"),
    T(MenuType, "MenuType", "enumMenuType"),
    M(MenuItemID, "MenuItemID", VT_I2),
    M(MenuItemText, "MenuItemText", VT_BSTR),
    T(PrintDC, "PrintDC", "OLE_HANDLE"),
    M(UserObjectCode, "UserObjectCode", VT_I2),
    T(UserBitmapUp, "UserBitmapUp", "Picture"),
    T(UserBitmapDown, "UserBitmapDown", "Picture"),
    M(UserObjectData, "UserObjectData", VT_I4),
    T(ArrowHeadType, "ArrowHeadType", "enumArrowHeadType"),
    M(Merge, "Merge", VT_BOOL),
    M(IndirectXPos, "IndirectXPos", VT_I4),
    M(IndirectYPos, "IndirectYPos", VT_I4),
    M(IndirectWidth, "IndirectWidth", VT_I4),
    M(IndirectHeight, "IndirectHeight", VT_I4),
    T(IndirectType, "IndirectType", "enumIndirectObjects"),
    T(ButtonShape, "ButtonShape", "enumButtonShape"),
    M(OriginX, "OriginX", VT_I2),
    M(OriginY, "OriginY", VT_I2),
    M(ObjectPosX, "ObjectPosX", VT_I2),
    M(ObjectPosY, "ObjectPosY", VT_I2),
    M(ObjectWidth, "ObjectWidth", VT_I2),
    M(ObjectHeight, "ObjectHeight", VT_I2),
    T(ToolbarBehavior, "ToolbarBehavior", "enumToolbarBehavior"),
    M(PrintXPos, "PrintXPos", VT_I4),
    M(PrintYPos, "PrintYPos", VT_I4),
    M(PrintWidth, "PrintWidth", VT_I4),
    M(PrintHeight, "PrintHeight", VT_I4),
    HIDDEN(mkpctl::Handle, "Handle", VT_I4, nullptr),
    {DISPID_FONT, "Font", P, U, "Font", {}, VARFLAG_FBINDABLE},
    M(HDIB, "HDIB", VT_I4),
    T(ToolbarButtonEnable, "ToolbarButtonEnable", "enumObjects"),
    T(ToolbarButtonDisable, "ToolbarButtonDisable", "enumObjects"),
    {DISPID_HWND, "hWnd", P, U, "OLE_HANDLE"},
    HIDDEN(hWndParent, "hWndParent", U, "OLE_HANDLE"),
    M(Layer, "Layer", VT_I2),
    M(LayerShow, "LayerShow", VT_I2),
    M(LayerHide, "LayerHide", VT_I2),
    M(Select, "Select", VT_BOOL),
    M(UndoBufferEmpty, "UndoBufferEmpty", VT_BOOL),
    T(PrintSize, "PrintSize", "enumPrintSize"),
    M(DPI, "DPI", VT_I2),
    M(FavorSpeed, "FavorSpeed", VT_BOOL),
    T(DefaultPrintDC, "DefaultPrintDC", "OLE_HANDLE"),
    M(DefaultPrinterStartDoc, "DefaultPrinterStartDoc", VT_BOOL),
    M(DefaultPrinterEndDoc, "DefaultPrinterEndDoc", VT_BOOL),
    {PointX, "PointX", TypeLibMemberKind::PropertyGet, VT_I2, nullptr, kPointGet},
    {PointX, "PointX", TypeLibMemberKind::PropertyPut, VT_I2, nullptr, kPointPut},
    {PointY, "PointY", TypeLibMemberKind::PropertyGet, VT_I2, nullptr, kPointGet},
    {PointY, "PointY", TypeLibMemberKind::PropertyPut, VT_I2, nullptr, kPointPut},
    M(PointCount, "PointCount", VT_I2),
    {DISPID_ABOUTBOX, "AboutBox", TypeLibMemberKind::Method, VT_VOID},
};

#undef HIDDEN
#undef T
#undef M

// Event parameters are passed by reference, so a handler can write its answer into the argument.
// The three types are pointers to a 16-bit integer, a 32-bit integer and a 4-byte float.
constexpr VARTYPE B = VT_BYREF | VT_I2;
constexpr VARTYPE C = VT_BYREF | VT_I4;
constexpr VARTYPE D = VT_BYREF | VT_R4;
// The common shape of the object events: a handler for a new rectangle gets 4 and then the
// object's id.
const TypeLibParam kObject[] = {{"ObjectCode", B}, {"ObjectID", C}};
const TypeLibParam kMenu[] = {{"MenuType", B}, {"MenuItemID", B}};
// The handler fills in part of this: width at index 3, height at 4 and CreateFlag at 5. With the
// flag left at 0 no object is made. Lengths are in twips, so 1440 gives 96 pixels at 15 twips a
// pixel.
const TypeLibParam kUserCreate[] = {{"ObjectCode", B}, {"ObjXPos", D},   {"ObjYPos", D},
                                    {"ObjWidth", D},   {"ObjHeight", D}, {"CreateFlag", B}};
// The old place comes before the new one. A move of 10 pixels to the right makes NewXPos 150 twips
// larger than OldXPos at 15 twips a pixel.
const TypeLibParam kUserMove[] = {{"ObjectCode", B}, {"ObjectID", C}, {"OldXPos", D},
                                  {"OldYPos", D},    {"NewXPos", D},  {"NewYPos", D}};
const TypeLibParam kUserResize[] = {{"ObjectCode", B}, {"ObjectID", C}, {"OldWidth", D},
                                    {"OldHeight", D},  {"NewWidth", D}, {"NewHeight", D}};
// Shared by UserPaint and UserPrint, so one handler body can serve the screen and the printer.
const TypeLibParam kUserPaint[] = {{"ObjectCode", B}, {"ObjectID", C}, {"ObjXPos", D},
                                   {"ObjYPos", D},    {"ObjWidth", D}, {"ObjHeight", D}};
const TypeLibParam kUserRotate[] = {{"ObjectCode", B}, {"ObjectID", C}, {"Angle", D}};
// SuccessFlag is the handler's answer: when it is set to 0, the new value isn't stored.
const TypeLibParam kUserAttribute[] = {
    {"ObjectCode", B}, {"ObjectID", C}, {"AttribCode", B}, {"Value", C}, {"SuccessFlag", B}};
const TypeLibParam kDialogTitle[] = {{"DialogType", B}, {"Title", VT_BYREF | VT_BSTR}};
const TypeLibParam kModify[] = {{"ObjectCode", B}, {"ObjectID", C}, {"ModificationType", B}};
// The Modify parameters with an answer added. The question comes before the change; a 0 in
// SuccessFlag stops the change, and then Modify doesn't fire.
const TypeLibParam kInquire[] = {
    {"ObjectCode", B}, {"ObjectID", C}, {"ModificationType", B}, {"SuccessFlag", B}};
const TypeLibParam kSelection[] = {{"ObjectCode", B}, {"ObjectID", C}, {"SelectionFlag", B}};
// No id is passed here, unlike in Create, which reports an object that has been made.
const TypeLibParam kPreCreate[] = {{"ObjectCode", B}, {"XPos", D}, {"YPos", D}};

constexpr auto E = TypeLibMemberKind::Method;
// Events are void methods of a source interface, so an answer can come back only through a
// by-reference parameter. A client's sink is called by id, so the ids here have to be the ones the
// control fires with.
const TypeLibMember kEventMembers[] = {
    {EvCreate, "Create", E, VT_VOID, nullptr, kObject},
    {EvDelete, "Delete", E, VT_VOID, nullptr, kObject},
    {EvUndelete, "Undelete", E, VT_VOID, nullptr, kObject},
    {EvActivate, "Activate", E, VT_VOID, nullptr, kObject},
    {EvEnter, "Enter", E, VT_VOID, nullptr, kObject},
    {EvLeave, "Leave", E, VT_VOID, nullptr, kObject},
    {EvButtonDown, "ButtonDown", E, VT_VOID, nullptr, kObject},
    {EvButtonDoubleClick, "ButtonDoubleClick", E, VT_VOID, nullptr, kObject},
    {EvButtonUp, "ButtonUp", E, VT_VOID, nullptr, kObject},
    {EvRedactBegin, "RedactBegin", E, VT_VOID},
    {EvRedactEnd, "RedactEnd", E, VT_VOID},
    {EvEnumerate, "Enumerate", E, VT_VOID, nullptr, kObject},
    {EvToolbarClose, "ToolbarClose", E, VT_VOID},
    {EvMenuActivate, "MenuActivate", E, VT_VOID, nullptr, kMenu},
    {EvUserCreate, "UserCreate", E, VT_VOID, nullptr, kUserCreate},
    {EvUserMove, "UserMove", E, VT_VOID, nullptr, kUserMove},
    {EvUserResize, "UserResize", E, VT_VOID, nullptr, kUserResize},
    {EvUserPaint, "UserPaint", E, VT_VOID, nullptr, kUserPaint},
    {EvUserPrint, "UserPrint", E, VT_VOID, nullptr, kUserPaint},
    {EvUserRotate, "UserRotate", E, VT_VOID, nullptr, kUserRotate},
    {EvUserMirror, "UserMirror", E, VT_VOID, nullptr, kObject},
    {EvUserFlip, "UserFlip", E, VT_VOID, nullptr, kObject},
    {EvUserAttributeSet, "UserAttributeSet", E, VT_VOID, nullptr, kUserAttribute},
    {EvDialogTitle, "DialogTitle", E, VT_VOID, nullptr, kDialogTitle},
    {EvModify, "Modify", E, VT_VOID, nullptr, kModify},
    {EvInquireModify, "InquireModify", E, VT_VOID, nullptr, kInquire},
    {EvSelection, "Selection", E, VT_VOID, nullptr, kSelection},
    {EvPreCreate, "PreCreate", E, VT_VOID, nullptr, kPreCreate},
};

// Enums carry no GUID, because the members above refer to them by name. They fill the values field
// and leave the member list empty.
#define ENUM(name, values) \
    { TKIND_ENUM, name, GUID_NULL, nullptr, {}, values, nullptr, nullptr, 0 }
// The coclass names its default interface and its event interface as strings, so "_DMKP" and
// "_DMKPEvents" must stay equal to the names of the two dispatch entries.
const TypeLibType kTypes[] = {
    ENUM("enumToolbarBehavior", kToolbarBehavior),
    ENUM("enumPaintMode", kPaintMode),
    ENUM("enumLineStyle", kLineStyle),
    ENUM("enumPattern", kPattern),
    ENUM("enumMode", kMode),
    ENUM("enumObjects", kObjects),
    ENUM("enumMenuItemModify", kMenuItemModify),
    ENUM("enumMenuType", kMenuType),
    ENUM("enumArrowHeadType", kArrowHeadType),
    ENUM("enumIndirectObjects", kIndirect),
    ENUM("enumButtonShape", kButtonShape),
    ENUM("enumPrintSize", kPrintSize),
    {TKIND_DISPATCH,
     "_DMKP",
     kDispatchIid,
     "Dispatch interface for MKP Control",
     kDispatchMembers,
     {},
     nullptr,
     nullptr,
     0},
    {TKIND_DISPATCH,
     "_DMKPEvents",
     kEventIid,
     "Event interface for MKP Control",
     kEventMembers,
     {},
     nullptr,
     nullptr,
     0},
    {TKIND_COCLASS,
     "MKP",
     kClsid,
     "MKP Control",
     {},
     {},
     "_DMKP",
     "_DMKPEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};
#undef ENUM

// Version 1.0 stands here and again in CMKPCtrlFactory::UpdateRegistry; change both together, or
// the class registration will point at a library version that this description doesn't have.
const TypeLibDescription kTypeLib = {kTypeLibMagic,
                                     "MkpLib",
                                     kLibId,
                                     1,
                                     0,
                                     0x0409,
                                     "MKP OLE Custom Control module",
                                     "mkpvbh10.hlp",
                                     1,
                                     kTypes,
                                     LIBFLAG_FCONTROL};

// The entry holds the address of kTypeLib and not serialized bytes, so the description has to have
// static storage.
const ResourceEntry kResources[] = {{"TYPELIB", 1, &kTypeLib, sizeof kTypeLib}};
const ResourceTable kResourceTable(kResources);

// ---- The module --------------------------------------------------------------

class CMKPApp : public afx::ControlModule {
  public:
    // When the base start-up fails, this returns before the engine is touched, so there is nothing
    // to undo.
    BOOL InitInstance() override {
        if (!ControlModule::InitInstance()) return FALSE;
        MKP_engine_init();
        MKP_control_registry = MKP_list_create();
        moduleInstance = instance();
        return TRUE;
    }
    int ExitInstance() override {
        MKP_list_destroy(MKP_control_registry);
        // Null is the state in which the engine's hooks tell nobody. It is set before
        // MKP_engine_term so that nothing called from there can search the destroyed list.
        MKP_control_registry = nullptr;
        MKP_engine_term();
        return ControlModule::ExitInstance();
    }
};
CMKPApp theApp;

class CMKPCtrlFactory : public afx::ObjectFactory {
  public:
    // Hands the base a function that creates a CMKPCtrl, under the class id and ProgID that
    // UpdateRegistry later reads back through clsid() and progId().
    CMKPCtrlFactory() : ObjectFactory(kClsid, kProgId, &afx::createObject<CMKPCtrl>) {}
    BOOL UpdateRegistry(BOOL registering) override {
        if (!registering) return afx::AfxOleUnregisterClass(clsid(), progId());
        // The final 1 and 0 are the type library's version, next to its id; the 0 before
        // kMiscStatus sets no registration flags.
        return afx::AfxOleRegisterControlClass(afx::thisModule().instance(), clsid(), progId(),
                                               kIdsTypeName, kIdBitmapToolbox, 0, kMiscStatus,
                                               kLibId, 1, 0);
    }
};
CMKPCtrlFactory theFactory;

}  // namespace

// Works before InitInstance has run too, by returning the handle of the module that contains this
// code.
HINSTANCE MKP_control_instance() noexcept {
    return moduleInstance ? moduleInstance : ThisModule();
}

}  // namespace mkp

// May be called again on a registered module: the second call also returns S_OK.
extern "C" HRESULT DllRegisterServer() {
    return afx::registerServer(afx::thisModule(), mkpctl::kLibId, TRUE);
}

// Afterwards the ProgID no longer resolves and new controls can't be created by name.
extern "C" HRESULT DllUnregisterServer() {
    return afx::registerServer(afx::thisModule(), mkpctl::kLibId, FALSE);
}
