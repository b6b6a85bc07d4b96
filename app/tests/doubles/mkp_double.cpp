// The annotation control's double: an annotation of objects in memory over
// a host window, its file in the test form, and the events of the program's
// contract raised inside the property calls that cause them.
#include <afx/afxreg.h>
#include <afx/controlbase.h>
#include <afx/controlmodule.h>
#include <win/resource.h>
#include <win/strings.h>
#include <win/typelib.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "doubles.h"

using namespace win;
using namespace qvdoubles;

namespace {

// Keeps an annotation as a map of objects by id and lets tests check it without a real drawing
// control. A host window must be set first: that starts an empty annotation, which Open can then
// replace with one read from a file. Many properties work on the object chosen by ObjectID, with
// -1 for none, and most report their outcome in ErrCode instead of failing the call. Some property
// calls are really commands, such as the one that creates an object or the one that lists them
// all, and they raise their events before they return. Click and Fire let a test play the user's
// part.
constexpr UINT kIdsTypeName = 100;
constexpr DWORD kMiscStatus = 0x20191;
// Run-time error 380, invalid property value.
constexpr SCODE kInvalidValue = SCODE(0x800A017Cu);
// Failures are kept in err_ as negative numbers and success as 0, except that SetIndirect leaves
// the new object's id there. A caller must therefore read ErrCode before making the next call that
// sets it.
constexpr LONG kNoAnnotation = -22;
constexpr LONG kNoObject = -32;
constexpr LONG kUnreadable = -5;

const StringResource kStrings[] = {{kIdsTypeName, "Annotation Control (test double)"}};
const StringTable kStringTable(kStrings);

enum : DISPID {
    kHwnd = 9,
    kToolbarX = 16,
    kToolbarY = 17,
    kMode = 18,
    kPhysW = 19,
    kPhysH = 20,
    kVirtW = 21,
    kVirtH = 22,
    kOpen = 23,
    kSave = 24,
    kText = 43,
    kEnumerate = 44,
    kObjectId = 47,
    kErrCode = 49,
    kUserData = 63,
    kIndirect = 70,
    kLayer = 88,
    kLayerShow = 89,
    kLayerHide = 90,
};
enum : DISPID {
    kEvCreate = 1,
    kEvDelete = 2,
    kEvActivate = 4,
    kEvEnter = 5,
    kEvLeave = 6,
    kEvButtonDown = 7,
    kEvButtonUp = 9,
    kEvEnumerate = 12,
    kEvToolbarClose = 13,
    kEvModify = 25,
    kEvPreCreate = 28,
};

// Only these members are described in the type library; the others, such as the layer, size and
// object id properties, are answered through kDispatch alone.
const TypeLibMember kDispatchMembers[] = {
    {kHwnd, "hWndRedline", TypeLibMemberKind::Property, VT_I4},
    {kMode, "Mode", TypeLibMemberKind::Property, VT_I2},
    {kOpen, "Open", TypeLibMemberKind::Property, VT_BSTR},
    {kSave, "Save", TypeLibMemberKind::Property, VT_BSTR},
    {kText, "Text", TypeLibMemberKind::Property, VT_BSTR},
    {kErrCode, "ErrCode", TypeLibMemberKind::Property, VT_I4, nullptr, {}, VARFLAG_FREADONLY},
};
// Event arguments go by reference. The callers pass the addresses of local variables, so what a
// handler writes into them does not reach the stored objects.
const TypeLibParam kObjParams[] = {{"ObjectCode", VT_BYREF | VT_I2},
                                   {"ObjectID", VT_BYREF | VT_I4}};
const TypeLibParam kPreParams[] = {
    {"ObjectCode", VT_BYREF | VT_I2}, {"x", VT_BYREF | VT_R4}, {"y", VT_BYREF | VT_R4}};
const TypeLibParam kModifyParams[] = {{"ObjectCode", VT_BYREF | VT_I2},
                                      {"ObjectID", VT_BYREF | VT_I4},
                                      {"ModType", VT_BYREF | VT_I2}};
const TypeLibMember kEventMembers[] = {
    {kEvCreate, "Create", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvDelete, "Delete", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvActivate, "Activate", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvEnter, "Enter", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvLeave, "Leave", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvButtonDown, "ButtonDown", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvButtonUp, "ButtonUp", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvEnumerate, "Enumerate", TypeLibMemberKind::Method, VT_VOID, nullptr, kObjParams},
    {kEvToolbarClose, "ToolbarClose", TypeLibMemberKind::Method, VT_VOID},
    {kEvModify, "Modify", TypeLibMemberKind::Method, VT_VOID, nullptr, kModifyParams},
    {kEvPreCreate, "PreCreate", TypeLibMemberKind::Method, VT_VOID, nullptr, kPreParams},
};
const TypeLibType kTypes[] = {
    {TKIND_DISPATCH, "_DMKP", kMkpDispatchIid, "Dispatch interface", kDispatchMembers},
    {TKIND_DISPATCH, "_DMKPEvents", kMkpEventIid, "Event interface", kEventMembers},
    {TKIND_COCLASS,
     "MKP",
     kMkpClsid,
     "The annotation control's double",
     {},
     {},
     "_DMKP",
     "_DMKPEvents",
     TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL},
};
const TypeLibDescription kTypeLib = {
    kTypeLibMagic, "MkpLib",        kMkpLibId, 1, 0, 0x0409, "Annotation control double", "", 0,
    kTypes,        LIBFLAG_FCONTROL};

const ResourceEntry kResources[] = {{"TYPELIB", 1, &kTypeLib, sizeof kTypeLib}};
const ResourceTable kResourceTable(kResources);

afx::ControlModule theApp;

// lock is the number of the layer the object lies on; it is compared with hidden_ to tell whether
// the object is drawn. tag is the caller's own number, reached through UserObjectData.
struct Object {
    SHORT code = 0;
    LONG lock = 0;
    LONG tag = 0;
    std::string text;
};

class MkpDouble : public afx::ControlBase {
  public:
    MkpDouble() {
        InitializeIIDs(kMkpDispatchIid, kMkpEventIid);
        setTypeLib(kMkpLibId, 1, 0);
    }
    static const afx::DispatchEntry kDispatch[];
    static const afx::EventEntry kEvents[];
    std::span<const afx::DispatchEntry> GetDispatchMap() const override;
    std::span<const afx::EventEntry> GetEventMap() const override;
    DWORD GetMiscStatus() const override { return kMiscStatus; }

    LONG GetHwnd() { return host_; }
    // Setting the same window again keeps the annotation. Another window, or 0, discards all
    // objects unsaved; a nonzero one then starts an empty annotation.
    void SetHwnd(LONG window) {
        if (window == host_) return;
        detach();
        if (window != 0) attach(window);
    }
    SHORT GetMode() { return mode_; }
    // A mode outside 0 to 4 raises a run-time error, while a missing annotation is only noted in
    // err_ and the mode is stored all the same.
    void SetMode(SHORT mode) {
        if (mode < 0 || mode > 4) ThrowError(kInvalidValue, "Invalid property value");
        mode_ = mode;
        err_ = annotation_ ? 0 : kNoAnnotation;
    }
    SHORT GetToolbarX() { return toolbarX_; }
    // The position is stored even when there is no annotation; err_ alone tells the caller.
    void SetToolbarX(SHORT v) { toolbarX_ = v, err_ = ready() ? 0 : kNoAnnotation; }
    SHORT GetToolbarY() { return toolbarY_; }
    void SetToolbarY(SHORT v) { toolbarY_ = v, err_ = ready() ? 0 : kNoAnnotation; }
    LONG GetPhysW() { return size_[0]; }
    void SetPhysW(LONG v) { setSize(0, v); }
    LONG GetPhysH() { return size_[1]; }
    void SetPhysH(LONG v) { setSize(1, v); }
    LONG GetVirtW() { return size_[2]; }
    void SetVirtW(LONG v) { setSize(2, v); }
    LONG GetVirtH() { return size_[3]; }
    void SetVirtH(LONG v) { setSize(3, v); }

    std::string GetOpen() { return name_; }
    // Needs a host window. The old annotation is dropped before the file is read, so a failed read
    // leaves neither objects nor a host, and the window must be set again before the next Open.
    // The name of the earlier file stays in that case.
    void SetOpen(const char* name) {
        if (host_ == 0) {
            err_ = kNoAnnotation;
            return;
        }
        // detach clears host_, so the window is kept here for attach.
        const LONG window = host_;
        detach();
        // Read into a separate map, so that objects from a file that breaks off at a bad line
        // never reach objects_.
        std::map<LONG, Object> read;
        if (!readFile(name, read)) {
            err_ = kUnreadable;
            return;
        }
        attach(window);
        objects_ = std::move(read);
        name_ = name;
        err_ = 0;
    }
    std::string GetSave() { return name_; }
    // Writes the form that readFile takes, one object a line in ascending order of id; an object 4
    // of code 13 on layer 0 with tag 7 becomes "13 4 0 7 " and its text. Which layers are hidden
    // is not written.
    void SetSave(const char* name) {
        if (!annotation_) {
            err_ = kNoAnnotation;
            return;
        }
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out << "MKPTEST\n";
        for (const auto& [id, o] : objects_)
            out << o.code << ' ' << id << ' ' << o.lock << ' ' << o.tag << ' ' << o.text << '\n';
        name_ = name;
        err_ = out ? 0 : -1;
    }

    // Reading has a side effect: with an object chosen, its text also replaces text_, which the
    // next created object receives. An id without an object gives, and stores, an empty text. With
    // -1 the text set last is returned.
    std::string GetText() {
        if (objectId_ != -1) {
            const auto it = objects_.find(objectId_);
            text_ = it != objects_.end() ? it->second.text : std::string();
        }
        return text_;
    }
    // The text is kept in text_ first, even without an annotation, because SetIndirect gives it to
    // the object it creates. If ObjectID names an existing object, that object's text changes too.
    void SetText(const char* text) {
        text_ = text;
        if (!annotation_) {
            err_ = kNoAnnotation;
            return;
        }
        const auto it = objects_.find(objectId_);
        if (it != objects_.end()) it->second.text = text;
        err_ = 0;
    }
    VARIANT_BOOL GetEnumerate() { return VARIANT_FALSE; }
    // Raises one Enumerate event per object, in ascending order of id, before the call returns.
    void SetEnumerate(VARIANT_BOOL on) {
        if (!on || !annotation_) {
            err_ = kNoAnnotation;
            return;
        }
        // The ids and codes are copied first, since a handler may create or delete objects and so
        // invalidate an iterator over the map. An object deleted by an earlier handler is still
        // reported.
        std::vector<std::pair<LONG, SHORT>> list;
        for (const auto& [id, o] : objects_) list.emplace_back(id, o.code);
        for (auto [id, code] : list) FireEvent(kEvEnumerate, &code, &id);
        // Set after the events, so it replaces whatever the handlers' own calls left in err_.
        err_ = 0;
    }
    LONG GetObjectId() { return objectId_; }
    void SetObjectId(LONG id) { objectId_ = id; }
    LONG GetErrCode() { return err_; }
    void SetErrCode(LONG) { SetNotSupported(); }
    LONG GetUserData() {
        Object* o = addressed();
        return o ? o->tag : 0;
    }
    // Without an annotation or a matching object nothing is stored, and addressed has already
    // noted why in err_.
    void SetUserData(LONG tag) {
        if (Object* o = addressed()) o->tag = tag;
    }
    SHORT GetIndirect() { return 0; }
    // Creates an object of this code on the current default layer, with the text set last and tag
    // 0. The code is checked before the annotation, so a code outside 1 to 15 raises the error in
    // either case.
    void SetIndirect(SHORT code) {
        if (code < 1 || code > 15) ThrowError(kInvalidValue, "Invalid property value");
        if (!annotation_) {
            err_ = kNoAnnotation;
            return;
        }
        LONG id = objectId_;
        // A chosen id is used if it is not negative and still free; otherwise the highest id plus
        // one, or 1 for an empty annotation. With objects 1, 2 and 7, choosing 5 gives 5, while
        // choosing 2 or -1 gives 8.
        if (id < 0 || objects_.count(id)) id = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
        objects_[id] = Object{code, layer_, 0, text_};
        // Set before the event, so that a Create handler can already read the new id from ErrCode.
        // objectId_ itself is not moved to the new object.
        err_ = id;
        FireEvent(kEvCreate, &code, &id);
    }
    SHORT GetLayer() {
        const auto it = objects_.find(objectId_);
        return SHORT(it != objects_.end() ? it->second.lock : layer_);
    }
    // With ObjectID -1 this sets the layer for objects created later; with an existing id it moves
    // that object. An id without an object changes nothing, yet err_ becomes 0.
    void SetLayer(SHORT lock) {
        if (!annotation_) {
            err_ = kNoAnnotation;
            return;
        }
        const auto it = objects_.find(objectId_);
        if (objectId_ == -1)
            layer_ = lock;
        else if (it != objects_.end())
            it->second.lock = lock;
        err_ = 0;
    }
    SHORT GetLayerShow() { return 0; }
    // Showing and hiding work on layer numbers, not on objects, so an object moved to a hidden
    // layer disappears as well. err_ is left as it was.
    void SetLayerShow(SHORT lock) {
        hidden_.erase(lock);
        ++repaints_;
    }
    SHORT GetLayerHide() { return 0; }
    void SetLayerHide(SHORT lock) {
        hidden_.insert(lock);
        ++repaints_;
    }

    // Activate is raised only in mode 2, for an existing object on a visible layer whose code is
    // 13 to 15. Any other click passes silently.
    void Click(LONG id) {
        const auto it = objects_.find(id);
        if (mode_ != 2 || it == objects_.end() || hidden_.count(it->second.lock)) return;
        SHORT code = it->second.code;
        if (code >= 13 && code <= 15) FireEvent(kEvActivate, &code, &id);
    }
    // Raises an event as if the user had caused it. ToolbarClose carries no arguments, PreCreate
    // ignores id and sends the fixed point 1, 2, and Modify always sends type 1.
    void Fire(LONG event, SHORT code, LONG id) {
        if (event == kEvToolbarClose) {
            FireEvent(kEvToolbarClose);
        } else if (event == kEvPreCreate) {
            float x = 1, y = 2;
            FireEvent(kEvPreCreate, &code, &x, &y);
        } else if (event == kEvModify) {
            SHORT type = 1;
            FireEvent(kEvModify, &code, &id, &type);
        } else {
            // Delete and Create change the map before the event, so a handler sees the new state.
            // Unlike SetIndirect, Create here replaces an object that already has the id and does
            // not touch err_. The remaining events change no data.
            if (event == kEvDelete) objects_.erase(id);
            if (event == kEvCreate) objects_[id] = Object{code, layer_, 0, text_};
            FireEvent(DISPID(event), &code, &id);
        }
    }
    LONG GetDrawnCount() {
        LONG n = 0;
        for (const auto& [id, o] : objects_) n += hidden_.count(o.lock) ? 0 : 1;
        return annotation_ ? n : 0;
    }
    LONG GetObjectCount() { return annotation_ ? LONG(objects_.size()) : 0; }
    BOOL Drawn(LONG id) {
        const auto it = objects_.find(id);
        return annotation_ && it != objects_.end() && !hidden_.count(it->second.lock);
    }
    // Serves as the refusing setter for both counts in kDispatch.
    void SetReadOnlyLong(LONG) { SetNotSupported(); }

  private:
    // attach and detach change both fields together, so this gives the same answer as annotation_
    // alone.
    bool ready() const { return annotation_ && host_ != 0; }
    void setSize(int i, LONG v) {
        size_[i] = v;
        err_ = annotation_ ? 0 : kNoAnnotation;
    }
    // Finds the object chosen by ObjectID and sets err_ on every path, so even reading
    // UserObjectData changes ErrCode. The pointer leads into objects_ and must not be kept once
    // that object can be erased.
    Object* addressed() {
        if (!annotation_) {
            err_ = kNoAnnotation;
            return nullptr;
        }
        if (objectId_ == -1) {
            err_ = kNoObject;
            return nullptr;
        }
        const auto it = objects_.find(objectId_);
        err_ = it != objects_.end() ? 0 : kNoObject;
        return it != objects_.end() ? &it->second : nullptr;
    }
    // Ends the annotation and resets the layers. Mode, toolbar position, sizes, file name, pending
    // text and ObjectID survive, so an ObjectID set earlier also applies to the next annotation.
    void detach() {
        host_ = 0;
        annotation_ = false;
        objects_.clear();
        hidden_.clear();
        layer_ = 0;
    }
    void attach(LONG window) {
        host_ = window;
        annotation_ = true;
        err_ = 0;
    }
    // Any line without four leading numbers, an empty one included, makes the whole file
    // unreadable. When an id occurs twice, the later line wins.
    static bool readFile(const char* name, std::map<LONG, Object>& out) {
        std::ifstream in(name, std::ios::binary);
        std::string line;
        if (!std::getline(in, line) || line != "MKPTEST") return false;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            Object o;
            LONG id = 0;
            if (!(s >> o.code >> id >> o.lock >> o.tag)) return false;
            // Drops the one blank after the tag; further blanks belong to the text. "13 4 0 7 Note
            // one" gives code 13, id 4, layer 0, tag 7 and the text "Note one". A line that ends
            // after the tag gives an empty text.
            s.get();
            std::getline(s, o.text);
            out[id] = o;
        }
        return true;
    }

    LONG host_ = 0;
    bool annotation_ = false;
    SHORT mode_ = 0;
    SHORT toolbarX_ = 0, toolbarY_ = 0;
    LONG size_[4] = {};
    std::string name_;
    std::string text_;
    // -1 means that no object is chosen; text and layer calls then work on the defaults for new
    // objects.
    LONG objectId_ = -1;
    LONG err_ = 0;
    SHORT layer_ = 0;
    std::map<LONG, Object> objects_;
    // Holds layer numbers; a layer that is not listed is visible, so each new annotation starts
    // fully shown.
    std::set<LONG> hidden_;
    int repaints_ = 0;
};

// Each property needs a getter and a setter here, which is why ErrCode and the counts have setters
// that only refuse.
const afx::DispatchEntry MkpDouble::kDispatch[] = {
    afx::dispProperty<&MkpDouble::GetHwnd, &MkpDouble::SetHwnd, VT_I4>(kHwnd, "hWndRedline"),
    afx::dispProperty<&MkpDouble::GetToolbarX, &MkpDouble::SetToolbarX, VT_I2>(kToolbarX,
                                                                               "ToolbarXPos"),
    afx::dispProperty<&MkpDouble::GetToolbarY, &MkpDouble::SetToolbarY, VT_I2>(kToolbarY,
                                                                               "ToolbarYPos"),
    afx::dispProperty<&MkpDouble::GetMode, &MkpDouble::SetMode, VT_I2>(kMode, "Mode"),
    afx::dispProperty<&MkpDouble::GetPhysW, &MkpDouble::SetPhysW, VT_I4>(kPhysW, "PhysicalWidth"),
    afx::dispProperty<&MkpDouble::GetPhysH, &MkpDouble::SetPhysH, VT_I4>(kPhysH, "PhysicalHeight"),
    afx::dispProperty<&MkpDouble::GetVirtW, &MkpDouble::SetVirtW, VT_I4>(kVirtW, "VirtualWidth"),
    afx::dispProperty<&MkpDouble::GetVirtH, &MkpDouble::SetVirtH, VT_I4>(kVirtH, "VirtualHeight"),
    afx::dispProperty<&MkpDouble::GetOpen, &MkpDouble::SetOpen, VT_BSTR>(kOpen, "Open"),
    afx::dispProperty<&MkpDouble::GetSave, &MkpDouble::SetSave, VT_BSTR>(kSave, "Save"),
    afx::dispProperty<&MkpDouble::GetText, &MkpDouble::SetText, VT_BSTR>(kText, "Text"),
    afx::dispProperty<&MkpDouble::GetEnumerate, &MkpDouble::SetEnumerate, VT_BOOL>(kEnumerate,
                                                                                   "Enumerate"),
    afx::dispProperty<&MkpDouble::GetObjectId, &MkpDouble::SetObjectId, VT_I4>(kObjectId,
                                                                               "ObjectID"),
    afx::dispProperty<&MkpDouble::GetErrCode, &MkpDouble::SetErrCode, VT_I4>(kErrCode, "ErrCode"),
    afx::dispProperty<&MkpDouble::GetUserData, &MkpDouble::SetUserData, VT_I4>(kUserData,
                                                                               "UserObjectData"),
    afx::dispProperty<&MkpDouble::GetIndirect, &MkpDouble::SetIndirect, VT_I2>(kIndirect,
                                                                               "IndirectType"),
    afx::dispProperty<&MkpDouble::GetLayer, &MkpDouble::SetLayer, VT_I2>(kLayer, "Layer"),
    afx::dispProperty<&MkpDouble::GetLayerShow, &MkpDouble::SetLayerShow, VT_I2>(kLayerShow,
                                                                                 "LayerShow"),
    afx::dispProperty<&MkpDouble::GetLayerHide, &MkpDouble::SetLayerHide, VT_I2>(kLayerHide,
                                                                                 "LayerHide"),
    afx::dispMethod<&MkpDouble::Click, VT_EMPTY, VT_I4>(kMkpClick, "Click"),
    afx::dispMethod<&MkpDouble::Fire, VT_EMPTY, VT_I4, VT_I2, VT_I4>(kMkpFire, "Fire"),
    afx::dispProperty<&MkpDouble::GetDrawnCount, &MkpDouble::SetReadOnlyLong, VT_I4>(kMkpDrawnCount,
                                                                                     "DrawnCount"),
    afx::dispProperty<&MkpDouble::GetObjectCount, &MkpDouble::SetReadOnlyLong, VT_I4>(
        kMkpObjectCount, "ObjectCount"),
    afx::dispMethod<&MkpDouble::Drawn, VT_BOOL, VT_I4>(kMkpDrawn, "Drawn"),
};

// The types must match both kEventMembers and the pointers passed to FireEvent, in the same order.
const afx::EventEntry MkpDouble::kEvents[] = {
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvCreate, "Create"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvDelete, "Delete"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvActivate, "Activate"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvEnter, "Enter"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvLeave, "Leave"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvButtonDown, "ButtonDown"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvButtonUp, "ButtonUp"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4>(kEvEnumerate, "Enumerate"),
    afx::eventEntry<>(kEvToolbarClose, "ToolbarClose"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_I4, VT_BYREF | VT_I2>(kEvModify, "Modify"),
    afx::eventEntry<VT_BYREF | VT_I2, VT_BYREF | VT_R4, VT_BYREF | VT_R4>(kEvPreCreate,
                                                                          "PreCreate"),
};

std::span<const afx::DispatchEntry> MkpDouble::GetDispatchMap() const {
    return kDispatch;
}

std::span<const afx::EventEntry> MkpDouble::GetEventMap() const {
    return kEvents;
}

class MkpFactory : public afx::ObjectFactory {
  public:
    MkpFactory() : ObjectFactory(kMkpClsid, kMkpProgId, &afx::createObject<MkpDouble>) {}
    // Passes the same status bits, library id and version as the control and kTypeLib use; they
    // have to be changed together.
    BOOL UpdateRegistry(BOOL registering) override {
        if (!registering) return afx::AfxOleUnregisterClass(clsid(), progId());
        return afx::AfxOleRegisterControlClass(afx::thisModule().instance(), clsid(), progId(),
                                               kIdsTypeName, 1, 0, kMiscStatus, kMkpLibId, 1, 0);
    }
};
MkpFactory theFactory;

}  // namespace

// Registers the class under the type library's id; the function below undoes it with FALSE as the
// last argument.
extern "C" HRESULT DllRegisterServer() {
    return afx::registerServer(afx::thisModule(), kMkpLibId, TRUE);
}

extern "C" HRESULT DllUnregisterServer() {
    return afx::registerServer(afx::thisModule(), kMkpLibId, FALSE);
}
