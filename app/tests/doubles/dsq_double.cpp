// The portable-document viewer's double: a document of the test form gives
// a page count and a page size; pages, zoom, style and tool are kept as the
// viewer keeps them, commands are recorded.
#include <afx/afxreg.h>
#include <afx/controlbase.h>
#include <afx/controlmodule.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/typelib.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "doubles.h"

using namespace win;
using namespace qvdoubles;

namespace {

// Stands in for the document viewer with a control that reads one line of text instead of a real
// document. OpenFile sets the name, the page count and the first page; the page count then decides
// which pages can be set and which commands count as enabled. Callers reach the methods through
// the dispatch map, and changes of zoom and document are raised as events from inside the calls
// that cause them. Commands are only recorded, so that a test can read back the last one. The
// factory and the two exported functions at the end put the class and its type library in the
// registry or take them out.
constexpr UINT kIdsTypeName = 100;
// Used both by GetMiscStatus and by the registration in DsqFactory, so that the live object and
// its registry entry agree.
constexpr DWORD kMiscStatus = 0x20191;

const StringResource kStrings[] = {{kIdsTypeName, "Dossane viewer (test double)"}};
const StringTable kStringTable(kStrings);

enum : DISPID {
    kDocumentName = 1,
    kCurrentPage = 4,
    kViewZoom = 5,
    kViewStyle = 6,
    kCurrentTool = 7,
    kPageCount = 12,
    kCommandExecute = 15,
    kIsCommandEnabled = 16,
    kOpenFile = 22,
};
enum : DISPID {
    kEvZoomChange = 1,
    kEvDocumentChange = 2,
};

const TypeLibParam kIdParam[] = {{"id", VT_I4}};
const TypeLibParam kPathParam[] = {{"path", VT_BSTR}};
// Describes only part of what kDispatch answers: zoom, style, tool and the double's own two
// members are in the map alone. An id listed in both places comes from the same constant.
const TypeLibMember kDispatchMembers[] = {
    {kDocumentName, "DocumentName", TypeLibMemberKind::Property, VT_BSTR},
    {kCurrentPage, "CurrentPage", TypeLibMemberKind::Property, VT_I2},
    {kPageCount, "GetDocumentPageCount", TypeLibMemberKind::Method, VT_I2},
    {kCommandExecute, "CommandExecute", TypeLibMemberKind::Method, VT_VOID, nullptr, kIdParam},
    {kIsCommandEnabled, "IsCommandEnabled", TypeLibMemberKind::Method, VT_BOOL, nullptr, kIdParam},
    {kOpenFile, "OpenFile", TypeLibMemberKind::Method, VT_BOOL, nullptr, kPathParam},
};
const TypeLibParam kZoomParams[] = {{"zoom", VT_I4}};
const TypeLibParam kNameParams[] = {{"name", VT_BYREF | VT_BSTR}};
const TypeLibMember kEventMembers[] = {
    {kEvZoomChange, "ZoomChange", TypeLibMemberKind::Method, VT_VOID, nullptr, kZoomParams},
    {kEvDocumentChange, "DocumentChange", TypeLibMemberKind::Method, VT_VOID, nullptr, kNameParams},
};
// The coclass names its two interfaces by text, so "_DDsqocx" and "_DDsqocxEvents" must be spelled
// as in the entries above it.
const TypeLibType kTypes[] = {
    {TKIND_DISPATCH, "_DDsqocx", kDsqDispatchIid, "Dispatch interface", kDispatchMembers},
    {TKIND_DISPATCH, "_DDsqocxEvents", kDsqEventIid, "Event interface", kEventMembers},
    {TKIND_COCLASS,
     "Dsqocx",
     kDsqClsid,
     "The viewer control's double",
     {},
     {},
     "_DDsqocx",
     "_DDsqocxEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};
const TypeLibDescription kTypeLib = {
    kTypeLibMagic, "DSQOCXLib",     kDsqLibId, 1, 0, 0x0409, "Viewer control double", "", 0,
    kTypes,        LIBFLAG_FCONTROL};

const ResourceEntry kResources[] = {{"TYPELIB", 1, &kTypeLib, sizeof kTypeLib}};
const ResourceTable kResourceTable(kResources);

afx::ControlModule theApp;

class DsqDouble : public afx::ControlBase {
  public:
    DsqDouble() {
        // These ids must be the ones the type library gives its two dispatch interfaces, and the
        // library id and version must match kTypeLib.
        InitializeIIDs(kDsqDispatchIid, kDsqEventIid);
        setTypeLib(kDsqLibId, 1, 0);
    }
    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    DWORD GetMiscStatus() const override { return kMiscStatus; }

    std::string GetDocumentName() { return name_; }
    // The name is changed by OpenFile only; a direct assignment is refused.
    void SetDocumentName(const char*) { SetNotSupported(); }
    SHORT GetCurrentPage() { return page_; }
    // Pages count from 0. With 3 pages open, 2 is taken and 3 is ignored without an error. With no
    // document (pages_ is -1) every number is stored unchecked.
    void SetCurrentPage(SHORT page) {
        if (pages_ < 0 || (page >= 0 && page < pages_)) page_ = page;
    }
    SHORT GetViewZoom() { return zoom_; }
    // Takes 0 to 2000, both included; other values are dropped with no event. The field is set
    // before the event, so a handler that reads the zoom gets the new value. Setting the current
    // zoom again raises the event again.
    void SetViewZoom(SHORT zoom) {
        if (zoom < 0 || zoom > 2000) return;
        zoom_ = zoom;
        FireEvent(kEvZoomChange, LONG(zoom));
    }
    LONG GetViewStyle() { return style_; }
    void SetViewStyle(LONG style) {
        if (style == 0 || style == 1) style_ = style;
    }
    LONG GetCurrentTool() { return tool_; }
    // Tools 2 to 4 act as toggles: with tool 3 current, setting 3 goes back to tool 1, and setting
    // 3 once more selects it again. Other numbers are stored as given.
    void SetCurrentTool(LONG tool) { tool_ = (tool >= 2 && tool <= 4 && tool == tool_) ? 1 : tool; }
    SHORT GetDocumentPageCount() { return pages_; }
    void CommandExecute(LONG id) { lastCommand_ = id; }
    // The order of the tests matters. Ids outside 2 to 23 are enabled, then those a test has
    // added, even without a document. Ids 2 to 11 and 14 need an open document; the rest (12, 13
    // and 15 to 23) are disabled unless added.
    BOOL IsCommandEnabled(LONG id) {
        if (id < 2 || id > 23) return TRUE;
        if (enabled_.count(id)) return TRUE;
        if ((id >= 2 && id <= 11) || id == 14) return pages_ >= 0;
        return FALSE;
    }
    // The old document is forgotten before the file is read, so after a failed read the new path
    // stands as the name with a page count of -1. The answer is TRUE in that case too; the page
    // count and the absence of DocumentChange tell a caller that nothing was read.
    BOOL OpenFile(const char* path) {
        name_ = path;
        pages_ = -1;
        page_ = 0;
        std::ifstream in(path, std::ios::binary);
        std::string word;
        int pages = 0, width = 0, height = 0;
        // All four fields must be present, though width and height are not kept: "DSQTEST 3 612
        // 792" gives 3 pages. The upper limit keeps the count within a SHORT.
        if (in >> word >> pages >> width >> height && word == "DSQTEST" && pages > 0 &&
            pages < 32768) {
            pages_ = SHORT(pages);
            // The event passes its argument by reference, so a handler gets this copy and cannot
            // change name_.
            std::string name = path;
            FireEvent(kEvDocumentChange, &name);
        }
        return TRUE;
    }
    LONG GetLastCommand() { return lastCommand_; }
    void SetLastCommand(LONG v) { lastCommand_ = v; }
    std::string GetEnabled() { return {}; }
    // Replaces the earlier set instead of adding to it, so an empty text clears it. Reading stops
    // at the first word that is not a number: "12 15 x 20" enables 12 and 15.
    void SetEnabled(const char* ids) {
        enabled_.clear();
        std::istringstream s(ids);
        for (LONG id; s >> id;) enabled_.insert(id);
    }

  private:
    std::string name_;
    // -1 means that no document is open; SetCurrentPage and IsCommandEnabled both test for it.
    SHORT pages_ = -1;
    SHORT page_ = 0;
    SHORT zoom_ = 100;
    LONG style_ = 0;
    LONG tool_ = 1;
    LONG lastCommand_ = 0;
    std::set<LONG> enabled_;
};

const afx::DispatchEntry DsqDouble::kDispatch[] = {
    afx::dispProperty<&DsqDouble::GetDocumentName, &DsqDouble::SetDocumentName, VT_BSTR>(
        kDocumentName, "DocumentName"),
    afx::dispProperty<&DsqDouble::GetCurrentPage, &DsqDouble::SetCurrentPage, VT_I2>(kCurrentPage,
                                                                                     "CurrentPage"),
    afx::dispProperty<&DsqDouble::GetViewZoom, &DsqDouble::SetViewZoom, VT_I2>(kViewZoom,
                                                                               "ViewZoom"),
    afx::dispProperty<&DsqDouble::GetViewStyle, &DsqDouble::SetViewStyle, VT_I4>(kViewStyle,
                                                                                 "ViewStyle"),
    afx::dispProperty<&DsqDouble::GetCurrentTool, &DsqDouble::SetCurrentTool, VT_I4>(kCurrentTool,
                                                                                     "CurrentTool"),
    afx::dispMethod<&DsqDouble::GetDocumentPageCount, VT_I2>(kPageCount, "GetDocumentPageCount"),
    afx::dispMethod<&DsqDouble::CommandExecute, VT_EMPTY, VT_I4>(kCommandExecute, "CommandExecute"),
    afx::dispMethod<&DsqDouble::IsCommandEnabled, VT_BOOL, VT_I4>(kIsCommandEnabled,
                                                                  "IsCommandEnabled"),
    afx::dispMethod<&DsqDouble::OpenFile, VT_BOOL, VT_BSTR>(kOpenFile, "OpenFile"),
    afx::dispProperty<&DsqDouble::GetLastCommand, &DsqDouble::SetLastCommand, VT_I4>(
        kDsqLastCommand, "LastCommand"),
    afx::dispProperty<&DsqDouble::GetEnabled, &DsqDouble::SetEnabled, VT_BSTR>(kDsqEnabled,
                                                                               "Enabled"),
};

// The types listed here must fit the arguments given to FireEvent: a LONG for the zoom, a pointer
// to a string for the name.
const afx::EventEntry DsqDouble::kEvents[] = {
    afx::eventEntry<VT_I4>(kEvZoomChange, "ZoomChange"),
    afx::eventEntry<VT_BYREF | VT_BSTR>(kEvDocumentChange, "DocumentChange"),
};

std::span<const afx::DispatchEntry> DsqDouble::GetDispatchMap() const {
    return kDispatch;
}

std::span<const afx::EventEntry> DsqDouble::GetEventMap() const {
    return kEvents;
}

class DsqFactory : public afx::ObjectFactory {
  public:
    DsqFactory() : ObjectFactory(kDsqClsid, kDsqProgId, &afx::createObject<DsqDouble>) {}
    // Removal needs just the class id and the ProgID; registering also stores the type name's
    // string id, the status bits and the type library's id and version.
    BOOL UpdateRegistry(BOOL registering) override {
        if (!registering) return afx::AfxOleUnregisterClass(clsid(), progId());
        return afx::AfxOleRegisterControlClass(afx::thisModule().instance(), clsid(), progId(),
                                               kIdsTypeName, 1, 0, kMiscStatus, kDsqLibId, 1, 0);
    }
};
DsqFactory theFactory;

}  // namespace

// The C linkage keeps the plain name under which registration tools look the function up. The last
// argument chooses between registering and removing.
extern "C" HRESULT DllRegisterServer() {
    return afx::registerServer(afx::thisModule(), kDsqLibId, TRUE);
}

extern "C" HRESULT DllUnregisterServer() {
    return afx::registerServer(afx::thisModule(), kDsqLibId, FALSE);
}
