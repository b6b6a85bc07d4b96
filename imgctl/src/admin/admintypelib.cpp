// The type library AdminLib: the administration control's dispatch
// interface (it fires no events).
#include <imgctl/imgctl.h>

#include "module/typelibs.h"

namespace imgctl {

using namespace win;

namespace {

// Constant tables that describe the administration control to readers of its type library. They
// build on each other: parameter lists are used by the member table, the member table by the
// dispatch interface entry, and the type table by the library description at the end. Numbers,
// names and types repeat what ImgAdmin::kDispatch implements, so a member that is added or changed
// there has to be changed here too. The coclass refers to its interfaces by name, so those strings
// must equal the names of the entries before it.
const TypeLibParam kNameParams[] = {
    {"Folder", VT_BSTR}, {"Template", VT_BSTR}, {"Extension", VT_BSTR}};
const TypeLibParam kOwnerParams[] = {{"hParentWnd", VT_I4}};
const TypeLibParam kDeleteParams[] = {{"StartPage", VT_I4}, {"NumPages", VT_I4}};
const TypeLibParam kInsertParams[] = {
    {"Source", VT_BSTR}, {"SourcePage", VT_I4}, {"DestinationPage", VT_I4}, {"NumPages", VT_I4}};
// StatusCode and PageCount carry VARFLAG_FREADONLY because kDispatch gives them a getter and no
// setter. The parameter lists follow the argument order of the ImgAdmin methods.
const TypeLibMember kMembers[] = {
    {kAdminPrintFlags, "PrintFlags", TypeLibMemberKind::Property, VT_I4},
    {kAdminImage, "Image", TypeLibMemberKind::Property, VT_BSTR},
    {kAdminStatus,
     "StatusCode",
     TypeLibMemberKind::Property,
     VT_I4,
     nullptr,
     {},
     VARFLAG_FREADONLY},
    {kAdminPageCount,
     "PageCount",
     TypeLibMemberKind::Property,
     VT_I4,
     nullptr,
     {},
     VARFLAG_FREADONLY},
    {kAdminPrintCopies, "PrintNumCopies", TypeLibMemberKind::Property, VT_I4},
    {kAdminPrintRange, "PrintRangeOption", TypeLibMemberKind::Property, VT_I4},
    {kAdminPrintOption16, "PrintOutputFormat", TypeLibMemberKind::Property, VT_I4},
    {kAdminPrintOption26, "PrintAnnotations", TypeLibMemberKind::Property, VT_I4},
    {kAdminPrintOption27, "PrintToFit", TypeLibMemberKind::Property, VT_BOOL},
    {kAdminPrintEndPage, "PrintEndPage", TypeLibMemberKind::Property, VT_I4},
    {kAdminPrintStartPage, "PrintStartPage", TypeLibMemberKind::Property, VT_I4},
    {kAdminTempName, "GetUniqueName", TypeLibMemberKind::Method, VT_BSTR, nullptr, kNameParams},
    {kAdminShowPrintDialog, "ShowPrintDialog", TypeLibMemberKind::Method, VT_VOID, nullptr,
     kOwnerParams},
    {kAdminDeletePages, "DeletePages", TypeLibMemberKind::Method, VT_VOID, nullptr, kDeleteParams},
    {kAdminInsertPages, "Insert", TypeLibMemberKind::Method, VT_VOID, nullptr, kInsertParams},
};
// The event interface has no member table, yet the coclass names it and the ImgAdmin constructor
// passes its identifier to InitializeIIDs, so the entry has to stay.
const TypeLibType kTypes[] = {
    {TKIND_DISPATCH, "_DImgAdmin", kImgAdminDispatchIid,
     "Dispatch interface of the administration control", kMembers},
    {TKIND_DISPATCH, "_DImgAdminEvents", kImgAdminEventIid,
     "Event interface of the administration control"},
    {TKIND_COCLASS,
     "ImgAdmin",
     kImgAdminClsid,
     "The administration control",
     {},
     {},
     "_DImgAdmin",
     "_DImgAdminEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};

}  // namespace

// The identifier and the 1 and 0 after it are the same values the ImgAdmin constructor gives to
// setTypeLib; change them together.
const TypeLibDescription kAdminTypeLib = {kTypeLibMagic,
                                          "AdminLib",
                                          kAdminLibId,
                                          1,
                                          0,
                                          0x0409,
                                          "Administration control module",
                                          "",
                                          0,
                                          kTypes,
                                          LIBFLAG_FCONTROL};

}  // namespace imgctl
