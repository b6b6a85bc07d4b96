// The type library ThumbnailLib: the thumbnail control's dispatch and event
// interfaces.
#include <imgctl/imgctl.h>

#include "module/typelibs.h"

namespace imgctl {

using namespace win;

namespace {

// Describes the thumbnail control to automation clients as constant tables. Parameter lists feed
// the member tables, these feed the list of types, and kThumbnailTypeLib at the end ties the types
// to the library's id and version. The tables refer to one another, so each one is defined before
// the table that uses it.
const TypeLibParam kIndex[] = {{"Index", VT_I4}};
// For a property put the new value comes last, after the index.
const TypeLibParam kIndexValue[] = {{"Index", VT_I4}, {"Selected", VT_BOOL}};
const TypeLibParam kExtentParams[] = {{"ThumbCount", VT_I4}, {"ScrollBar", VT_BOOL}};
const TypeLibParam kScrollParams[] = {{"ThumbNumber", VT_I4}, {"Option", VT_I4}};
const TypeLibParam kRefreshParams[] = {{"Option", VT_I4}, {"ThumbNumber", VT_I4}};
// Both may be left out, which is why they are VARIANTs: an omitted one arrives as an error value
// that the method can recognise.
const TypeLibParam kSizeParams[] = {{"Image", VT_VARIANT, nullptr, PARAMFLAG_FOPT},
                                    {"Page", VT_VARIANT, nullptr, PARAMFLAG_FOPT}};
// The names are what scripts and containers bind to, and some differ from the constants beside
// them. The indexed property has two entries under one id, since its get and its put take
// different parameters.
const TypeLibMember kMembers[] = {
    {kThumbWidth, "ThumbWidth", TypeLibMemberKind::Property, VT_I4},
    {kThumbHeight, "ThumbHeight", TypeLibMemberKind::Property, VT_I4},
    {kThumbLayout, "ScrollDirection", TypeLibMemberKind::Property, VT_I4},
    {kThumbLastClicked, "ThumbSelected", TypeLibMemberKind::Property, VT_I4},
    {kThumbImage, "Image", TypeLibMemberKind::Property, VT_BSTR},
    {kThumbSelected, "ThumbSelectedIndex", TypeLibMemberKind::PropertyGet, VT_BOOL, nullptr,
     kIndex},
    {kThumbSelected, "ThumbSelectedIndex", TypeLibMemberKind::PropertyPut, VT_BOOL, nullptr,
     kIndexValue},
    {kThumbDeselectAll, "DeselectAllThumbs", TypeLibMemberKind::Method, VT_VOID},
    {kThumbExtent, "GetMinimumSize", TypeLibMemberKind::Method, VT_I4, nullptr, kExtentParams},
    {kThumbScrollTo, "DisplayThumbs", TypeLibMemberKind::Method, VT_VOID, nullptr, kScrollParams},
    {kThumbRefresh, "GenerateThumb", TypeLibMemberKind::Method, VT_VOID, nullptr, kRefreshParams},
    {kThumbSizeDialog, "UISetThumbSize", TypeLibMemberKind::Method, VT_BOOL, nullptr, kSizeParams},
};
const TypeLibParam kClickParams[] = {{"ThumbNumber", VT_I4}};
// The order and types here are what event handlers are built from, so the arguments fired have to
// match them.
const TypeLibParam kMouseParams[] = {
    {"Button", VT_I2}, {"Shift", VT_I2}, {"x", VT_I4}, {"y", VT_I4}};
const TypeLibMember kEvents[] = {
    {kThumbEventClick, "Click", TypeLibMemberKind::Method, VT_VOID, nullptr, kClickParams},
    {kThumbEventDblClick, "DblClick", TypeLibMemberKind::Method, VT_VOID, nullptr, kClickParams},
    {kThumbEventMouse, "MouseDown", TypeLibMemberKind::Method, VT_VOID, nullptr, kMouseParams},
};
// The coclass refers to its default and event interfaces by name, so those two strings must stay
// equal to the names of the entries above it.
const TypeLibType kTypes[] = {
    {TKIND_DISPATCH, "_DImgThumbnail", kImgThumbnailDispatchIid,
     "Dispatch interface of the thumbnail control", kMembers},
    {TKIND_DISPATCH, "_DImgThumbnailEvents", kImgThumbnailEventIid,
     "Event interface of the thumbnail control", kEvents},
    {TKIND_COCLASS,
     "ImgThumbnail",
     kImgThumbnailClsid,
     "The thumbnail control",
     {},
     {},
     "_DImgThumbnail",
     "_DImgThumbnailEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};

}  // namespace

const TypeLibDescription kThumbnailTypeLib = {kTypeLibMagic,
                                              "ThumbnailLib",
                                              kThumbnailLibId,
                                              1,
                                              0,
                                              0x0409,
                                              "Thumbnail control module",
                                              "",
                                              0,
                                              kTypes,
                                              LIBFLAG_FCONTROL};

}  // namespace imgctl
