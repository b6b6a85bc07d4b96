// The annotation control MKP ("MKP.MKPCtrl.1", type library MkpLib): its
// identifiers, the dispatch ids of its members, the ids of its events and
// its enumerations. A container drives the control through these alone.
#ifndef MARKUP_MKP_CONTROL_H
#define MARKUP_MKP_CONTROL_H

#include <win/comtypes.h>

namespace mkpctl {

inline constexpr win::CLSID kClsid = {
    0x248b1449, 0x7e60, 0x4654, {0x80, 0xfe, 0x37, 0xe1, 0xb2, 0x5b, 0x8d, 0x4f}};
inline constexpr win::IID kDispatchIid = {
    0x20a545ef, 0x10f4, 0x435b, {0x89, 0x6b, 0x05, 0x89, 0xfe, 0x01, 0x53, 0xc2}};
inline constexpr win::IID kEventIid = {
    0xb28351bb, 0x1b1c, 0x4043, {0xb4, 0x3d, 0xa3, 0xbd, 0x0c, 0xf1, 0x97, 0xe9}};
inline constexpr win::GUID kLibId = {
    0x55ac998d, 0xdc21, 0x4138, {0xb8, 0x29, 0x64, 0x83, 0x78, 0x51, 0x6d, 0x40}};
inline constexpr win::CLSID kPropPageClsid = {
    0x6187f434, 0x0546, 0x42ff, {0x85, 0x6e, 0xfa, 0x1d, 0x3b, 0x04, 0xee, 0x23}};

inline constexpr char kProgId[] = "MKP.MKPCtrl.1";
inline constexpr char kPropPageProgId[] = "MKP.MKPPropPage.1";
// How a form names the control: "<type library>Ctl.<class>".
inline constexpr char kFormClassName[] = "MkpLibCtl.MKP";

// Members of _DMKP.
enum Member : win::DISPID {
    FontName = 1,
    FontBold = 2,
    FontItalic = 3,
    FontStrikethru = 4,
    FontUnderline = 5,
    FontSize = 6,
    About = 7,
    Toolbar = 8,
    hWndRedline = 9,
    Foreground = 10,
    Background = 11,
    PaintMode = 12,
    LineStyle = 13,
    LineThickness = 14,
    Pattern = 15,
    ToolbarXPos = 16,
    ToolbarYPos = 17,
    Mode = 18,
    PhysicalWidth = 19,
    PhysicalHeight = 20,
    VirtualWidth = 21,
    VirtualHeight = 22,
    Open = 23,
    Save = 24,
    Stamp = 25,
    DDB = 26,
    DIB = 27,
    Cut = 28,
    Copy = 29,
    Paste = 30,
    Erase = 31,
    Undo = 32,
    SendToBack = 33,
    BringToFront = 34,
    SaveAsWMF = 35,
    CopyAsWMF = 36,
    UndoBufferSize = 37,
    Next = 38,
    Rotate = 39,
    Mirror = 40,
    Flip = 41,
    RotationAngle = 42,
    Text = 43,
    Enumerate = 44,
    MirrorAll = 45,
    FlipAll = 46,
    ObjectID = 47,
    RotateAll = 48,
    ErrCode = 49,
    ErrString = 50,
    IsSelected = 51,
    ObjectType = 52,
    ScrollResync = 53,
    ArrowHeadSize = 54,
    MenuItemModify = 55,
    MenuType = 56,
    MenuItemID = 57,
    MenuItemText = 58,
    PrintDC = 59,
    UserObjectCode = 60,
    UserBitmapUp = 61,
    UserBitmapDown = 62,
    UserObjectData = 63,
    ArrowHeadType = 64,
    Merge = 65,
    IndirectXPos = 66,
    IndirectYPos = 67,
    IndirectWidth = 68,
    IndirectHeight = 69,
    IndirectType = 70,
    ButtonShape = 71,
    OriginX = 72,
    OriginY = 73,
    ObjectPosX = 74,
    ObjectPosY = 75,
    ObjectWidth = 76,
    ObjectHeight = 77,
    ToolbarBehavior = 78,
    PrintXPos = 79,
    PrintYPos = 80,
    PrintWidth = 81,
    PrintHeight = 82,
    Handle = 83,
    HDIB = 84,
    ToolbarButtonEnable = 85,
    ToolbarButtonDisable = 86,
    hWndParent = 87,
    Layer = 88,
    LayerShow = 89,
    LayerHide = 90,
    Select = 91,
    UndoBufferEmpty = 92,
    PrintSize = 93,
    DPI = 94,
    FavorSpeed = 95,
    DefaultPrintDC = 96,
    DefaultPrinterStartDoc = 97,
    DefaultPrinterEndDoc = 98,
    PointX = 99,
    PointY = 100,
    PointCount = 101,
};

// Events of _DMKPEvents; every parameter by reference.
enum Event : win::DISPID {
    EvCreate = 1,             // ObjectCode short, ObjectID long
    EvDelete = 2,             // ObjectCode, ObjectID
    EvUndelete = 3,           // ObjectCode, ObjectID
    EvActivate = 4,           // ObjectCode, ObjectID
    EvEnter = 5,              // ObjectCode, ObjectID
    EvLeave = 6,              // ObjectCode, ObjectID
    EvButtonDown = 7,         // ObjectCode, ObjectID
    EvButtonDoubleClick = 8,  // ObjectCode, ObjectID
    EvButtonUp = 9,           // ObjectCode, ObjectID
    EvRedactBegin = 10,
    EvRedactEnd = 11,
    EvEnumerate = 12,  // ObjectCode, ObjectID
    EvToolbarClose = 13,
    EvMenuActivate = 14,      // MenuType short, MenuItemID short
    EvUserCreate = 15,        // ObjectCode short, x, y, width, height float, CreateFlag short
    EvUserMove = 16,          // ObjectCode, ObjectID, old x, old y, new x, new y float
    EvUserResize = 17,        // ObjectCode, ObjectID, old w, old h, new w, new h float
    EvUserPaint = 18,         // ObjectCode, ObjectID, x, y, width, height float
    EvUserPrint = 19,         // as UserPaint
    EvUserRotate = 20,        // ObjectCode, ObjectID, Angle float
    EvUserMirror = 21,        // ObjectCode, ObjectID
    EvUserFlip = 22,          // ObjectCode, ObjectID
    EvUserAttributeSet = 23,  // ObjectCode short, ObjectID long, AttribCode short, Value long,
                              // SuccessFlag short
    EvDialogTitle = 24,       // DialogType short, Title string
    EvModify = 25,            // ObjectCode, ObjectID, ModificationType short
    EvInquireModify = 26,     // ObjectCode, ObjectID, ModificationType, SuccessFlag short
    EvSelection = 27,         // ObjectCode, ObjectID, SelectionFlag short
    EvPreCreate = 28,         // ObjectCode short, XPos float, YPos float (twips)
};

enum enumToolbarBehavior : short { Reset = 0, DoNotReset = 1 };
enum enumPaintMode : short { Transparent = 0, Opaque = 1, Tinted = 2 };
enum enumLineStyle : short { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };
enum enumPattern : short {
    Horizontal = 0,
    Vertial = 1,
    ForwardDiagonal = 2,
    BackwardDiagonal = 3,
    Cross = 4,
    DiagonalCross = 5,
    PatternNone = 6,
};
enum enumMode : short { ModeNone = 0, Edit = 1, Run = 2, PaintOnly = 3, PaintOnlyNoHotSpots = 4 };
enum enumObjects : short {
    ObjSelect = 0,
    ObjLine = 1,
    ObjText = 2,
    ObjArrow = 3,
    ObjRectangle = 4,
    ObjEllipse = 5,
    ObjStickyNote = 6,
    ObjPolygon = 7,
    ObjPolyline = 8,
    ObjFreehand = 9,
    ObjHighlighter = 10,
    ObjRedaction = 11,
    ObjStamp = 12,
    ObjHotSpot = 13,
    ObjButton = 14,
    ObjSound = 15,
};
enum enumMenuItemModify : short { Add = 0, Remove = 1, Enable = 2, Disable = 3 };
enum enumMenuType : short { GeneralMenu = 0, TextMenu = 1, StickyNoteMenu = 2 };
enum enumArrowHeadType : short { Pointer = 0, ArrowSolid = 1, ArrowOpen = 2, PointerSolid = 3 };
enum enumButtonShape : short { Square = 0, Round = 1 };
enum enumPrintSize : short {
    EighthOfPage = 0,
    QuarterOfPage = 1,
    HalfOfPage = 2,
    ThreeQuartersOfPage = 3,
    FullPage = 4,
    ManualPage = 5,
};

}  // namespace mkpctl

#endif
