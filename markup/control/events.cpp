// CMKPCtrl's events: the engine's notification message, the engine hooks
// and the event and message maps of _DMKPEvents.
#include <win/dc.h>
#include <win/menu.h>
#include <win/paint.h>
#include <win/winstate.h>

#include <cstring>

#include "control/mkpctrl.h"
#include "engine/handle.h"
#include "engine/store.h"
#include "engine/view.h"

using namespace win;

namespace mkp {

namespace {

// Every event argument is passed by reference (VT_BYREF), so a handler in the container can write
// a value back. These four shorthands are 16-bit integer, 32-bit integer, float and string, in the
// order they stand here.
constexpr VARTYPE B = VT_BYREF | VT_I2;
constexpr VARTYPE C = VT_BYREF | VT_I4;
constexpr VARTYPE D = VT_BYREF | VT_R4;
constexpr VARTYPE H = VT_BYREF | VT_BSTR;

// Twips per pixel along the axis that index selects (LOGPIXELSX or LOGPIXELSY): 1440 twips make an
// inch, so 96 dpi gives 15.0 and 120 dpi gives 12.0. A resolution of zero or less counts as 96,
// which keeps the division defined.
float twips(int index) {
    HDC screen = GetDC(HWND{});
    const int dpi = GetDeviceCaps(screen, index);
    ReleaseDC(HWND{}, screen);
    return 1440.0f / float(dpi > 0 ? dpi : 96);
}

}  // namespace

// The engine's record at the address of lParam.
LRESULT CMKPCtrl::OnMkpNotify(WPARAM wParam, LPARAM lParam) {
    // The event number in wParam is used directly as the dispatch id of the event, so the two
    // numberings have to stay equal. Numbers 1 to 9 carry a record, 10 and 11 fire without
    // arguments, and other numbers are ignored.
    if (wParam >= 1 && wParam <= 9) {
        if (lParam == 0) return 0;
        MKP_notify_record record;
        // The record is copied out before any handler runs, and the handlers get references to the
        // locals below. What a handler writes into them is therefore dropped.
        std::memcpy(&record, reinterpret_cast<const void*>(lParam), sizeof record);
        // The engine's unsigned values become signed automation types with the same bits: a code
        // of 40000 reaches the container as -25536.
        SHORT code = SHORT(record.code);
        LONG id = LONG(record.id);
        FireEvent(DISPID(wParam), &code, &id);
    } else if (wParam == 10 || wParam == 11) {
        FireEvent(DISPID(wParam));
    }
    return 0;
}

// What the control sends itself around a creation without interaction.
void CMKPCtrl::notify(WPARAM event, uint16_t code, uint32_t id) {
    // The record lives on this stack frame. That is enough because OnMkpNotify is called directly,
    // not posted, and has finished with it on return.
    MKP_notify_record record{annotation_, code, id};
    OnMkpNotify(event, reinterpret_cast<LPARAM>(&record));
}

// Static, so that it can serve as a plain callback; user carries the control's address and must
// have been passed as such. It answers 1 for each object, whatever the handler of the event does.
int32_t CMKPCtrl::enumerateHook(MKP_annotation_handle, uint32_t id, uint16_t code, uintptr_t user) {
    auto* self = reinterpret_cast<CMKPCtrl*>(user);
    SHORT c = SHORT(code);
    LONG i = LONG(id);
    self->FireEvent(mkpctl::EvEnumerate, &c, &i);
    return 1;
}

// Asks the container whether a change may go ahead. success starts at 1 and goes out by reference,
// so without a handler the change is allowed, and a handler refuses it by writing 0.
int16_t CMKPCtrl::inquireModify(uint32_t id, uint16_t type) {
    Annotation* ann = MKP_annotation_block(annotation_);
    // Without an annotation block the object's code is reported as 0, and the event is still
    // fired.
    SHORT code = SHORT(ann != nullptr ? MKP_store_code_get(ann, id) : 0);
    LONG i = LONG(id);
    SHORT t = SHORT(type), success = 1;
    FireEvent(mkpctl::EvInquireModify, &code, &i, &t, &success);
    return success;
}

// The counterpart of inquireModify with the same arguments but no answer to read back.
void CMKPCtrl::modified(uint32_t id, uint16_t type) {
    Annotation* ann = MKP_annotation_block(annotation_);
    SHORT code = SHORT(ann != nullptr ? MKP_store_code_get(ann, id) : 0);
    LONG i = LONG(id);
    SHORT t = SHORT(type);
    FireEvent(mkpctl::EvModify, &code, &i, &t);
}

void CMKPCtrl::selection(uint16_t code, uint32_t id, int selected) {
    SHORT c = SHORT(code);
    LONG i = LONG(id);
    // Any non-zero selected value is reduced to 1, so the container sees just 0 or 1.
    SHORT flag = SHORT(selected != 0 ? 1 : 0);
    FireEvent(mkpctl::EvSelection, &c, &i, &flag);
}

// Lets the container replace a dialog caption in the engine's own buffer of room bytes. The
// present text goes out by reference and whatever the handler leaves in it is written back.
void CMKPCtrl::dialogTitle(uint16_t type, char* title, size_t room) {
    if (title == nullptr || room == 0) return;
    // The scan for the terminator stops at room or 256 bytes, whichever is smaller, so an
    // unterminated buffer is not read past its end.
    std::string caption(title, strnlen(title, std::min<size_t>(room, 256)));
    SHORT t = SHORT(type);
    FireEvent(mkpctl::EvDialogTitle, &t, &caption);
    // One byte is kept for the terminator: with room 8 and a caption of 12 characters, 7 are
    // copied and title[7] ends the text.
    const size_t n = std::min(caption.size(), room - 1);
    std::memcpy(title, caption.data(), n);
    title[n] = '\0';
}

// Applies the recorded customisations for this menu type in list order. Order matters, since the
// remove, enable and grey entries address items by position in the menu as the earlier entries
// left it.
void CMKPCtrl::menuCustomise(HMENU menu, uint16_t type) {
    if (!IsMenu(menu) || menuEntries_ == nullptr) return;
    MKP_list_iterator it = nullptr;
    void* data = nullptr;
    for (int more = MKP_list_first(menuEntries_, &it, &data); more != 0;
         more = MKP_list_next(menuEntries_, &it, &data)) {
        const auto* e = static_cast<const MKP_menu_item_entry*>(data);
        if (e->menu_type != type) continue;
        switch (e->action) {
            case 0: {
                // An item whose id is already in the menu is not added again, so customising the
                // same menu twice does not double it. GetMenuState reports a missing item as -1.
                if (GetMenuState(menu, e->item_id, MF_BYCOMMAND) != UINT(-1)) break;
                // An added entry without text becomes a separator.
                const bool separator = e->text == nullptr || e->text[0] == '\0';
                const UINT flags = separator ? MF_SEPARATOR : MF_STRING;
                if (type == 0) {
                    AppendMenuA(menu, flags, e->item_id, separator ? nullptr : e->text);
                } else {
                    const int count = GetMenuItemCount(menu);
                    // For menu types other than 0 the new item goes in front of the last two: in a
                    // menu of 6 items it is inserted at position 4.
                    InsertMenuA(menu, UINT(count - 2), flags | MF_BYPOSITION, e->item_id,
                                separator ? nullptr : e->text);
                }
                break;
            }
            case 1:
                // Here item_id is a zero-based position, not a command id. Removing an item moves
                // those after it up by one, which later entries have to allow for.
                RemoveMenu(menu, e->item_id, MF_BYPOSITION);
                break;
            case 2:
                EnableMenuItem(menu, e->item_id, MF_BYPOSITION | MF_ENABLED);
                break;
            case 3:
                EnableMenuItem(menu, e->item_id, MF_BYPOSITION | MF_GRAYED);
                break;
            default:
                break;
        }
    }
}

// Tells the container of a chosen command only if the recorded entries hold that id for the same
// menu type. The first match fires the event and ends the search, so duplicates do not fire it
// twice.
void CMKPCtrl::menuActivate(uint16_t type, uint32_t command) {
    if (menuEntries_ == nullptr) return;
    MKP_list_iterator it = nullptr;
    void* data = nullptr;
    for (int more = MKP_list_first(menuEntries_, &it, &data); more != 0;
         more = MKP_list_next(menuEntries_, &it, &data)) {
        const auto* e = static_cast<const MKP_menu_item_entry*>(data);
        if (e->menu_type == type && e->item_id == command) {
            SHORT t = SHORT(type), id = SHORT(command);
            FireEvent(mkpctl::EvMenuActivate, &t, &id);
            return;
        }
    }
}

// Reports the position in twips: the view's origin is added to the point in pixels and the sum is
// scaled per axis. At 96 dpi, x 100 with origin 20 becomes 120 * 15 = 1800. Without an annotation
// block the origin is 0, 0.
void CMKPCtrl::preCreate(HWND host, uint16_t code, POINT point) {
    Annotation* ann = MKP_annotation_block(annotation_);
    const POINT origin = ann != nullptr ? MKP_view_origin_get(ann, host) : POINT{};
    SHORT c = SHORT(code);
    float x = float(point.x + origin.x) * twips(LOGPIXELSX);
    float y = float(point.y + origin.y) * twips(LOGPIXELSY);
    FireEvent(mkpctl::EvPreCreate, &c, &x, &y);
}

void CMKPCtrl::toolbarClosed() {
    FireEvent(mkpctl::EvToolbarClose);
}

// Each row binds a dispatch id to its name and argument types. The types must agree in number and
// order with the pointers given to FireEvent: Modify, for one, is short, long, short, as
// modified() passes them.
const afx::EventEntry CMKPCtrl::kEvents[] = {
    afx::eventEntry<B, C>(mkpctl::EvCreate, "Create"),
    afx::eventEntry<B, C>(mkpctl::EvDelete, "Delete"),
    afx::eventEntry<B, C>(mkpctl::EvUndelete, "Undelete"),
    afx::eventEntry<B, C>(mkpctl::EvActivate, "Activate"),
    afx::eventEntry<B, C>(mkpctl::EvEnter, "Enter"),
    afx::eventEntry<B, C>(mkpctl::EvLeave, "Leave"),
    afx::eventEntry<B, C>(mkpctl::EvButtonDown, "ButtonDown"),
    afx::eventEntry<B, C>(mkpctl::EvButtonDoubleClick, "ButtonDoubleClick"),
    afx::eventEntry<B, C>(mkpctl::EvButtonUp, "ButtonUp"),
    afx::eventEntry<>(mkpctl::EvRedactBegin, "RedactBegin"),
    afx::eventEntry<>(mkpctl::EvRedactEnd, "RedactEnd"),
    afx::eventEntry<B, C>(mkpctl::EvEnumerate, "Enumerate"),
    afx::eventEntry<>(mkpctl::EvToolbarClose, "ToolbarClose"),
    afx::eventEntry<B, B>(mkpctl::EvMenuActivate, "MenuActivate"),
    afx::eventEntry<B, D, D, D, D, B>(mkpctl::EvUserCreate, "UserCreate"),
    afx::eventEntry<B, C, D, D, D, D>(mkpctl::EvUserMove, "UserMove"),
    afx::eventEntry<B, C, D, D, D, D>(mkpctl::EvUserResize, "UserResize"),
    afx::eventEntry<B, C, D, D, D, D>(mkpctl::EvUserPaint, "UserPaint"),
    afx::eventEntry<B, C, D, D, D, D>(mkpctl::EvUserPrint, "UserPrint"),
    afx::eventEntry<B, C, D>(mkpctl::EvUserRotate, "UserRotate"),
    afx::eventEntry<B, C>(mkpctl::EvUserMirror, "UserMirror"),
    afx::eventEntry<B, C>(mkpctl::EvUserFlip, "UserFlip"),
    afx::eventEntry<B, C, B, C, B>(mkpctl::EvUserAttributeSet, "UserAttributeSet"),
    afx::eventEntry<B, H>(mkpctl::EvDialogTitle, "DialogTitle"),
    afx::eventEntry<B, C, B>(mkpctl::EvModify, "Modify"),
    afx::eventEntry<B, C, B, B>(mkpctl::EvInquireModify, "InquireModify"),
    afx::eventEntry<B, C, B>(mkpctl::EvSelection, "Selection"),
    afx::eventEntry<B, D, D>(mkpctl::EvPreCreate, "PreCreate"),
};

std::span<const afx::EventEntry> CMKPCtrl::GetEventMap() const {
    return kEvents;
}

// Routes two window messages: the engine's notification, which OnMkpNotify turns into events, and
// the background erase, which is answered without painting.
const afx::MessageEntry CMKPCtrl::kMessages[] = {
    afx::onMessage<MKP_NOTIFY, &CMKPCtrl::OnMkpNotify>(),
    afx::onMessage<WM_ERASEBKGND, &CMKPCtrl::OnEraseBkgnd>(),
};

std::span<const afx::MessageEntry> CMKPCtrl::GetMessageMap() const {
    return kMessages;
}

}  // namespace mkp
