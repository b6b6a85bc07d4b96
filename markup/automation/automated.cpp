// The automated mode: the host's subclass and its handlers.
#include "automation/automated.h"

#include <win/clipboard.h>
#include <win/controls.h>
#include <win/cursor.h>
#include <win/dc.h>
#include <win/gdi.h>
#include <win/input.h>
#include <win/kernel.h>
#include <win/menu.h>
#include <win/message.h>
#include <win/paint.h>
#include <win/region.h>
#include <win/subclass.h>
#include <win/system.h>
#include <win/timer.h>
#include <win/update.h>
#include <win/user.h>
#include <win/window.h>
#include <win/winstate.h>

#include <vector>

#include "automation/toolbox.h"
#include "engine/clipboard.h"
#include "engine/handle.h"
#include "engine/hooks.h"
#include "engine/list.h"
#include "engine/memory.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/transform.h"
#include "engine/undo.h"
#include "engine/view.h"

// Puts annotations into edit or run mode on a host window by subclassing it and keeping one record
// per host, each with a list of per-annotation records. MKP_auto_mode_set creates those records
// and installs hostProc, which then turns the host's paint, size, mouse, key, timer and menu
// messages into calls on the store, selection, undo and clipboard. Pointer moves leave a cursor
// state and the object under the pointer in the record, and a later click is decided from them.
// Events go to the host as MKP_NOTIFY and are relayed to the record's notify window. Handlers can
// destroy annotations or hosts, so records are looked up again by handle or window.
extern "C" MKP_error_code MKP_object_create(MKP_annotation_handle annotation, win::HWND host,
                                            uint16_t code, win::POINT* point);

namespace mkp {

namespace {

// Window property that carries a host record's number. contextMenu also puts it on the host's
// parent for as long as the popup is up, so finding it on a window does not prove that the window
// is a host.
constexpr char kHostProperty[] = "1";
// Used together with hostProc on hosts and with ownerProc on the menu's owner. Windows tells
// subclasses apart by procedure and id as a pair, so both can sit on one window under the same id.
constexpr win::UINT_PTR kSubclassId = 0x3ADB;
// Cursor resource ids in this module, loaded by moduleCursor.
constexpr uint16_t kCursorMove = 102, kCursorActivate = 402, kCursorEndPoint = 406;
// Indexed by the handle kinds 0 to 7 from MKP_sel_cursor_kind; kind 3, for instance, gives 103.
// Kind 10 has its own cursor and must not be used as an index here.
constexpr uint16_t kHandleCursors[8] = {103, 104, 104, 103, 105, 105, 106, 106};
// Drives both sides of the menu: buildMenu appends the items in this order and menuCommand claims
// exactly these ids. An id added here also needs a case in menuCommand's switch, or it is
// swallowed without doing anything.
constexpr uint32_t kMenuTexts[] = {kMenuUndo,   kMenuCut,    kMenuCopy,   kMenuPaste,
                                   kMenuDelete, kMenuToBack, kMenuToFront};

// Every host record, and the number the next one gets.
MKP_list* hosts() {
    // The list is made on first use and holds bare pointers. The records belong to this code and
    // are freed by dropHost.
    static MKP_list* list = MKP_list_create();
    return list;
}
// Starts at 1 because a window without the property reads as 0, which must match no record.
uint32_t nextNumber = 1;

// The first host record the test takes, or null.
template <class Test>
AutomatedHost* firstHost(Test test) {
    // The test must not add or remove hosts, since the walk goes on from the current cell.
    for (MKP_list_cell* c = hosts()->header->head; c != nullptr; c = c->next) {
        auto* h = static_cast<AutomatedHost*>(c->data);
        if (test(h)) return h;
    }
    return nullptr;
}

// Tries the number stored on the window first, then searches by window handle. The number alone is
// not enough: during a popup the parent carries the child host's number, so the record's own
// window is compared too. The second search also covers a host whose property was overwritten or
// removed because it served as another host's menu parent.
AutomatedHost* findHost(win::HWND host) {
    const uint32_t number = win::GetPropA(host, kHostProperty).value;
    if (AutomatedHost* h = firstHost([&](AutomatedHost* h) { return h->number == number; });
        h != nullptr && h->host == host) {
        return h;
    }
    return firstHost([&](AutomatedHost* h) { return h->host == host; });
}

// Accepts a null host, so calls can be chained as recordOf(findHost(host), handle) and give null
// when either step finds nothing.
AutomatedAnnotation* recordOf(AutomatedHost* h, MKP_annotation_handle annotation) {
    if (h == nullptr) return nullptr;
    for (MKP_list_cell* c = h->annotations->header->head; c != nullptr; c = c->next) {
        auto* r = static_cast<AutomatedAnnotation*>(c->data);
        if (r->annotation == annotation) return r;
    }
    return nullptr;
}

// The annotations automated on a host, in order (records may go while a
// handler runs: each is found again by its handle).
std::vector<MKP_annotation_handle> handlesOf(AutomatedHost* h) {
    std::vector<MKP_annotation_handle> out;
    for (MKP_list_cell* c = h->annotations->header->head; c != nullptr; c = c->next)
        out.push_back(static_cast<AutomatedAnnotation*>(c->data)->annotation);
    return out;
}

// The notify record lives on this stack frame. That works because SendMessageA returns only after
// the receiver is done; a receiver that needs the data later must copy it. By the time this
// returns, the handler may have destroyed the annotation.
void send(win::HWND host, Annotation* ann, win::WPARAM event, uint16_t code, uint32_t id) {
    MKP_notify_record n{ann->self, code, id};
    win::SendMessageA(host, MKP_NOTIFY, event, reinterpret_cast<win::LPARAM>(&n));
}

// Default WM_SETCURSOR handling puts the class cursor back as the mouse moves, so SetCursor alone
// would not last. The class value makes the change stick and SetCursor shows it at once. The class
// value is shared by all windows of that class.
void setClassCursor(win::HWND host, win::HCURSOR cursor) {
    win::SetClassLongPtrA(host, win::GCLP_HCURSOR, win::LONG_PTR(cursor.value));
    win::SetCursor(cursor);
}

win::HCURSOR moduleCursor(uint16_t id) {
    return win::LoadCursorA(win::ThisModule(), win::MAKEINTRESOURCEA(id));
}

// Can be called with no timer running. The flag is cleared so that a second call does not kill the
// timer again.
void stopHover(AutomatedHost* h) {
    if (h->timer) win::KillTimer(h->host, kHoverTimer);
    h->timer = false;
}

// Frees the record and the menu it owns but does not unlink it, so take it off the host's list
// first.
void destroyRecord(AutomatedAnnotation* r) {
    if (r->menu) win::DestroyMenu(r->menu);
    MKP_mem_free(r);
}

win::LRESULT hostProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM, win::UINT_PTR,
                      win::DWORD_PTR);

// Unlinks the first cell holding this pointer and returns at once, because the cell must not be
// read after it is unlinked. The data itself is left for the caller to free.
void removeFrom(MKP_list* list, void* data) {
    for (MKP_list_cell* c = list->header->head; c != nullptr; c = c->next) {
        if (c->data == data) {
            MKP_list_unlink(list, c);
            return;
        }
    }
}

// Takes a host out of automation and frees it, so the caller must not touch h afterwards. Pass
// windowAlive as false once the window is gone: the cursor, subclass and property are then left
// alone and only the records are released.
void dropHost(AutomatedHost* h, bool windowAlive) {
    stopHover(h);
    if (windowAlive) {
        // Puts back the class cursor that was saved when the host record was made.
        setClassCursor(h->host, h->cursor);
        win::RemoveWindowSubclass(h->host, hostProc, kSubclassId);
        win::RemovePropA(h->host, kHostProperty);
    }
    removeFrom(hosts(), h);
    void* item = nullptr;
    // Each record is unlinked before it is freed, so the head moves on and the loop ends when the
    // list is empty.
    while ((item = MKP_list_head(h->annotations)) != nullptr) {
        removeFrom(h->annotations, item);
        destroyRecord(static_cast<AutomatedAnnotation*>(item));
    }
    MKP_list_destroy(h->annotations);
    MKP_mem_free(h);
}

// The caller owns the returned menu, which is null if Windows could not create one. Item ids are
// the string resource ids, so the same number names the text and comes back in WM_COMMAND.
win::HMENU buildMenu() {
    win::HMENU menu = win::CreatePopupMenu();
    if (!menu) return menu;
    char text[64];
    for (uint32_t id : kMenuTexts) {
        if (id == kMenuToBack) win::AppendMenuA(menu, win::MF_SEPARATOR, 0, nullptr);
        // Reset on each pass so that a string that fails to load gives an empty item instead of
        // repeating the previous text.
        text[0] = '\0';
        win::LoadStringA(win::ThisModule(), id, text, sizeof text);
        win::AppendMenuA(menu, win::MF_STRING, id, text);
    }
    return menu;
}

// The window point of a mouse message plus the scroll origin: device units.
win::POINT devicePoint(Annotation* ann, win::HWND host, win::POINT client) {
    const win::POINT o = MKP_view_origin_get(ann, host);
    return {MKP_add32(client.x, o.x), MKP_add32(client.y, o.y)};
}

// Goes from client to device to logical units. MKP_store_hit_test takes the logical point, while
// MKP_sel_cursor_kind takes the device point.
win::POINT logicalPoint(Annotation* ann, win::HWND host, win::POINT client) {
    return MKP_view_to_logical(ann, devicePoint(ann, host, client));
}

// The halves are read as signed 16-bit values because client coordinates can be negative, for
// example while the mouse is captured. A low word of 0xFFFB becomes -5, not 65531.
win::POINT pointOf(win::LPARAM lParam) {
    return {int(int16_t(win::LOWORD(uintptr_t(lParam)))),
            int(int16_t(win::HIWORD(uintptr_t(lParam))))};
}

// Edit mode: the cursor over handles and selected objects; true when it
// set one.
bool editCursorRule(AutomatedHost* h, AutomatedAnnotation* r, Annotation* ann, win::POINT client,
                    win::WPARAM keys) {
    // In edit mode this field names only a selected object under the pointer. It is cleared first,
    // so a handle, an unselected object or empty space leaves it at kNoObject for moveOrEdit.
    r->under = kNoObject;
    const win::POINT device = devicePoint(ann, h->host, client);
    // Starts at a value that is neither a handle (0 to 7) nor an end point (10), so if the call
    // leaves it alone the code falls through to the object test.
    uint16_t kind = 9;
    MKP_sel_cursor_kind(ann, device, &kind);
    if (kind <= 7 || kind == 10) {
        const uint16_t cursor = kind == 10 ? kCursorEndPoint : kHandleCursors[kind];
        // Set on each move without checking the state, because going from one handle straight to
        // another keeps state 1 but may need a different shape.
        setClassCursor(h->host, moduleCursor(cursor));
        r->cursor_state = 1;
        return true;
    }
    // With Shift or Control down a selected object does not count as movable, so the state falls
    // back to 0 and leftButton takes its branches for that state.
    if ((keys & (win::MK_SHIFT | win::MK_CONTROL)) == 0) {
        const MKP_error_code id = MKP_store_hit_test(ann, MKP_view_to_logical(ann, device));
        if (id >= 0 && MKP_sel_contains(ann, uint32_t(id))) {
            r->under = id;
            if (r->cursor_state != 2) setClassCursor(h->host, moduleCursor(kCursorMove));
            r->cursor_state = 2;
            return true;
        }
    }
    // State 0 means the host's own cursor is showing, 1 a handle or end point, 2 a selected object
    // and 3 the activate cursor of run mode. The cursor is put back only when leaving another
    // state.
    if (r->cursor_state != 0) {
        setClassCursor(h->host, h->cursor);
        r->cursor_state = 0;
    }
    return false;
}

bool isActivateCursorCode(uint16_t code) {
    return code == MKP_OBJECT_HOT_SPOT || code == MKP_OBJECT_SOUND;
}

// Run mode: Enter and Leave, the activate cursor; true when the cursor
// changed.
bool runPointerRule(AutomatedHost* h, AutomatedAnnotation* r, Annotation* ann, win::POINT client) {
    const MKP_error_code id = MKP_store_hit_test(ann, logicalPoint(ann, h->host, client));
    bool changed = false;
    // A negative hit means that no object is under the pointer. Leave goes out only if the old
    // object still exists, since it may have been deleted while the pointer was over it.
    if (id < 0) {
        if (r->cursor_state == 3) {
            setClassCursor(h->host, h->cursor);
            r->cursor_state = 0;
            changed = true;
        }
        if (r->under >= 0 && MKP_store_exists(ann, uint32_t(r->under))) {
            stopHover(h);
            send(h->host, ann, MKP_NOTIFY_LEAVE, MKP_store_code_get(ann, uint32_t(r->under)),
                 uint32_t(r->under));
        }
        stopHover(h);
        r->under = kNoObject;
        return changed;
    }
    // Still over the same object, so Enter is not sent again on each move.
    if (id == r->under) return false;
    const uint16_t code = MKP_store_code_get(ann, uint32_t(id));
    // Leave for the old object comes before Enter for the new one. Going from hot spot 4 to a
    // plain object 7 restores the host's cursor, sends Leave for 4, sends Enter for 7 and answers
    // true because the cursor changed.
    if (r->under >= 0 && MKP_store_exists(ann, uint32_t(r->under))) {
        if (!isActivateCursorCode(code) && r->cursor_state == 3) {
            setClassCursor(h->host, h->cursor);
            r->cursor_state = 0;
            changed = true;
        }
        stopHover(h);
        send(h->host, ann, MKP_NOTIFY_LEAVE, MKP_store_code_get(ann, uint32_t(r->under)),
             uint32_t(r->under));
    }
    // Moving from one hot spot or sound to another keeps state 3, so the cursor is not loaded
    // again.
    if (isActivateCursorCode(code) && r->cursor_state != 3) {
        setClassCursor(h->host, moduleCursor(kCursorActivate));
        r->cursor_state = 3;
        changed = true;
    }
    stopHover(h);
    // Set before Enter is sent, so a pointer move handled inside the Enter handler finds the same
    // id and does not send a second Enter.
    r->under = id;
    send(h->host, ann, MKP_NOTIFY_ENTER, code, uint32_t(id));
    h->hover = 1;
    // The pointer can leave the window without a further WM_MOUSEMOVE reaching the host. The timer
    // lets hoverTick notice that; with no callback given, it arrives at hostProc as WM_TIMER.
    h->timer = win::SetTimer(h->host, kHoverTimer, kHoverPeriod, nullptr) != 0;
    return changed;
}

// Asks the annotations in list order and stops at the first that reports a cursor, so a later one
// cannot replace it during the same move.
void pointerTracking(AutomatedHost* h, win::POINT client, win::WPARAM keys) {
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(h, handle);
        if (ann == nullptr || r == nullptr) continue;
        const bool changed = r->mode == 1 ? editCursorRule(h, r, ann, client, keys)
                                          : runPointerRule(h, r, ann, client);
        if (changed) return;
    }
}

// Polls the real pointer position for run-mode annotations that still have an object under the
// pointer, and sends the Leave that no mouse move would trigger. Moving onto another object is not
// handled here: the hit is then not negative, and runPointerRule sends the Leave and Enter pair.
void hoverTick(AutomatedHost* h) {
    h->hover = 0;
    bool anyUnder = false;
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(h, handle);
        if (ann == nullptr || r == nullptr || r->mode != 2 || r->under < 0) continue;
        win::POINT p{};
        win::GetCursorPos(&p);
        win::ScreenToClient(h->host, &p);
        if (MKP_store_hit_test(ann, logicalPoint(ann, h->host, p)) < 0 &&
            MKP_store_exists(ann, uint32_t(r->under))) {
            send(h->host, ann, MKP_NOTIFY_LEAVE, MKP_store_code_get(ann, uint32_t(r->under)),
                 uint32_t(r->under));
            r->under = kNoObject;
        }
        // The send may have taken records away.
        if (AutomatedAnnotation* again = recordOf(h, handle); again && again->under >= 0)
            anyUnder = true;
    }
    // The timer is shared by the host's annotations, so it keeps running while at least one of
    // them still has an object under the pointer.
    if (!anyUnder) stopHover(h);
}

// Records each selected id as deselected, then clears the selection. The ids come from a snapshot
// that this function must free and that may be null. The last argument is 0 for the first id and 1
// for the rest, so three selected objects are recorded with 0, 1, 1.
void deselectWithUndo(Annotation* ann, win::HWND host) {
    int32_t count = 0;
    uint32_t* ids = MKP_sel_snapshot(ann, &count);
    for (int32_t i = 0; i < count; ++i)
        MKP_undo_record_add(ann, MKP_UNDO_DESELECTED, ids[i], i == 0 ? 0 : 1);
    if (ids != nullptr) MKP_mem_free(ids);
    MKP_sel_clear(ann, host);
}

// Answers true when the annotation's handle went away.
bool creation(AutomatedHost* h, AutomatedAnnotation* r, Annotation* ann, win::POINT client,
              win::WPARAM keys) {
    const win::HWND host = h->host;
    // Copied now because ann may be gone after the calls below. The handle is what tells whether
    // it still exists.
    const MKP_annotation_handle handle = ann->self;
    // With Control down the create tool makes nothing; it sends the object under the pointer to
    // the back.
    if ((keys & win::MK_CONTROL) != 0) {
        const MKP_error_code id = MKP_store_hit_test(ann, logicalPoint(ann, host, client));
        if (id >= 0) MKP_store_send_to_back(ann, host, uint32_t(id));
        editCursorRule(h, r, ann, client, keys);
        return false;
    }
    deselectWithUndo(ann, host);
    const uint16_t code = r->object_code;
    const bool redaction = code == MKP_OBJECT_REDACTION;
    if (redaction) send(host, ann, MKP_NOTIFY_REDACT_BEGIN, MKP_OBJECT_REDACTION, uint32_t(-1));
    // The handler of Redact Begin may have destroyed the annotation, so ann must not be used
    // before this check.
    if (MKP_annotation_block(handle) == nullptr) return true;
    MKP_hook_pre_create(ann, host, code, client);
    win::POINT at = client;
    // Works on a copy of the point, so the original client point is still there for the cursor
    // rule at the end.
    const MKP_error_code made = ::MKP_object_create(handle, host, code, &at);
    // A failed edit is answered like a vanished annotation: nothing more is sent and ann is not
    // touched again.
    if (made == MKP_ERR_EDIT_FAILED || MKP_annotation_block(handle) == nullptr) return true;
    // A Redaction answers 0 and stores nothing: no Create for it.
    if (!redaction && made >= 0 && MKP_store_exists(ann, uint32_t(made)) &&
        MKP_store_code_get(ann, uint32_t(made)) != 0) {
        send(host, ann, MKP_NOTIFY_CREATE, MKP_store_code_get(ann, uint32_t(made)), uint32_t(made));
    }
    if (redaction) send(host, ann, MKP_NOTIFY_REDACT_END, MKP_OBJECT_REDACTION, uint32_t(-1));
    // One check covers both sends above. Create goes out only for other objects and Redact End
    // only for a redaction, so at most one handler has run since the last check.
    if (MKP_annotation_block(handle) == nullptr) return true;
    r = recordOf(findHost(host), handle);
    if (r == nullptr) return false;
    // With a toolbox behaviour of 0 the create tool works once and the Select tool comes back.
    // Other values keep the create tool for the next click.
    if (ann->toolbox_behavior == 0) MKP_auto_tool_state_set(ann, host, kToolSelect);
    if (AutomatedHost* again = findHost(host); again && (r = recordOf(again, handle)))
        editCursorRule(again, r, ann, client, keys);
    return false;
}

// Handles a press on a selected object: a double click opens its editor, a drag moves it, and a
// press without movement counts as a selection click. Answers true when the annotation's handle
// went away, as creation does.
bool moveOrEdit(AutomatedHost* h, AutomatedAnnotation* r, Annotation* ann, win::POINT client,
                win::WPARAM keys) {
    const win::HWND host = h->host;
    const MKP_annotation_handle handle = ann->self;
    uint32_t lastClick = 0, doubleClickTime = 0;
    MKP_sel_click_get(ann, &lastClick, &doubleClickTime);
    const win::POINT logical = logicalPoint(ann, host, client);
    // Read before any tracking, because the record may be freed while the tracking call runs.
    const int32_t id = r->under;
    // Looks the host and record up again, since both may have gone. It still uses ann, so call it
    // only after the handle has been checked.
    auto restoreCursor = [&] {
        if (AutomatedHost* again = findHost(host))
            if (AutomatedAnnotation* rr = recordOf(again, handle))
                editCursorRule(again, rr, ann, client, keys);
    };
    if (id >= 0 && MKP_code_has_edit(MKP_store_code_get(ann, uint32_t(id)))) {
        const uint32_t now = win::GetTickCount();
        // Unsigned subtraction keeps this right when the tick count wraps: a last click at
        // 0xFFFFFFF0 and now at 0x10 give 0x20, or 32 ms.
        if (now - lastClick <= doubleClickTime) {
            const win::POINT before = MKP_sel_click_point(ann);
            // The second press must land within 3 logical units on each axis. After a click at
            // (100, 50), a press at (103, 48) opens the editor, while one at (104, 50) does not.
            // Either way a quick second press never starts a move.
            if (std::abs(before.x - logical.x) <= 3 && std::abs(before.y - logical.y) <= 3) {
                if (MKP_store_edit(ann, host, uint32_t(id)) == MKP_ERR_EDIT_FAILED) return true;
                if (MKP_annotation_block(handle) == nullptr) return true;
            }
            return false;
        }
        win::POINT offset{};
        const MKP_error_code moved = MKP_xf_move_track(ann, host, logical, &offset);
        if (MKP_annotation_block(handle) == nullptr) return true;
        // A cancelled move and a move by nothing are both treated as a plain click. The time is
        // taken after tracking, so the double-click interval runs from the end of this press.
        if (moved != MKP_SUCCESS || (offset.x == 0 && offset.y == 0)) {
            MKP_sel_click(ann, host, logical);
            MKP_sel_click_set(ann, win::GetTickCount(), &logical);
            restoreCursor();
            return false;
        }
    } else {
        win::POINT offset{};
        const MKP_error_code moved = MKP_xf_move_track(ann, host, logical, &offset);
        if (MKP_annotation_block(handle) == nullptr) return true;
        if (moved != MKP_SUCCESS || (offset.x == 0 && offset.y == 0))
            MKP_sel_click(ann, host, logical);
    }
    // Reached after a real move, or for an object that has no editor. No click time or point is
    // handed over, so the next press has nothing to pair with as a double click.
    MKP_sel_click_set(ann, 0, nullptr);
    restoreCursor();
    return false;
}

// Answers true when the click was taken.
bool leftButton(AutomatedHost* h, win::POINT client, win::WPARAM keys, bool doubleClick) {
    // Kept apart from h because a handler may free the host record during the loop. Each round
    // finds the record again from this window handle.
    const win::HWND host = h->host;
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedHost* now = findHost(host);
        AutomatedAnnotation* r = recordOf(now, handle);
        if (ann == nullptr || r == nullptr) continue;
        if (r->mode == 1) {
            // Repaints the toolbox first, since the actions below may hold the thread while they
            // track the mouse.
            if (MKP_toolbox_visible(ann)) win::UpdateWindow(MKP_toolbox_window(ann));
            const bool control = (keys & win::MK_CONTROL) != 0;
            // The branches pair the tool with the cursor state left by editCursorRule. In state 0
            // the Create tool creates, while Select draws a rubber band; state 1 resizes with
            // either tool; state 2 moves or edits. Control with the Select tool sends the object
            // under the pointer to the back.
            if (r->tool_state == kToolCreate && r->cursor_state == 0) {
                // The answer can be ignored here and for moveOrEdit, because nothing touches the
                // annotation between these calls and the return.
                creation(now, r, ann, client, keys);
            } else if (r->cursor_state == 1) {
                win::POINT at = client;
                MKP_xf_resize_track(ann, host, at);
                if (MKP_annotation_block(handle) == nullptr) return true;
                if (AutomatedAnnotation* rr = recordOf(findHost(host), handle))
                    editCursorRule(findHost(host), rr, ann, client, 0);
            } else if ((r->tool_state == kToolCreate && r->cursor_state == 2) ||
                       (r->tool_state == kToolSelect && r->cursor_state == 2 && !control)) {
                moveOrEdit(now, r, ann, client, keys);
            } else if (r->tool_state == kToolSelect && r->cursor_state == 0) {
                if (control) {
                    const MKP_error_code id =
                        MKP_store_hit_test(ann, logicalPoint(ann, host, client));
                    if (id >= 0) MKP_store_send_to_back(ann, host, uint32_t(id));
                } else {
                    MKP_sel_rubber_band(ann, host, logicalPoint(ann, host, client));
                }
                if (MKP_annotation_block(handle) == nullptr) return true;
                if (AutomatedAnnotation* rr = recordOf(findHost(host), handle))
                    editCursorRule(findHost(host), rr, ann, client, keys);
            } else if (r->tool_state == kToolSelect && r->cursor_state == 2 && control) {
                const MKP_error_code id = MKP_store_hit_test(ann, logicalPoint(ann, host, client));
                if (id >= 0) MKP_store_send_to_back(ann, host, uint32_t(id));
                MKP_sel_click_set(ann, 0, nullptr);
                editCursorRule(now, r, ann, client, keys);
            }
            // The first edit-mode annotation takes the click whatever it hit, so those after it in
            // the list do not see it.
            return true;
        }
        if (r->mode == 2) {
            const MKP_error_code id = MKP_store_hit_test(ann, logicalPoint(ann, host, client));
            // A miss in run mode lets the next annotation try. If all miss, the answer is false
            // and the host gets the click.
            if (id < 0) continue;
            const uint16_t code = MKP_store_code_get(ann, uint32_t(id));
            if (MKP_code_activates(code)) {
                // Activating may destroy the annotation, so the handle is checked before Activate
                // is sent. The click counts as taken even when activation answers 0 and no event
                // goes out.
                if (MKP_store_activate(ann, host, uint32_t(id)) != 0 &&
                    MKP_annotation_block(handle) != nullptr) {
                    send(host, ann, MKP_NOTIFY_ACTIVATE, code, uint32_t(id));
                }
                return true;
            }
            send(host, ann, doubleClick ? MKP_NOTIFY_BUTTON_DOUBLE_CLICK : MKP_NOTIFY_BUTTON_DOWN,
                 code, uint32_t(id));
            return true;
        }
    }
    return false;
}

bool leftButtonUp(AutomatedHost* h, win::POINT client) {
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(findHost(h->host), handle);
        if (ann == nullptr || r == nullptr || r->mode != 2) continue;
        const MKP_error_code id = MKP_store_hit_test(ann, logicalPoint(ann, h->host, client));
        if (id < 0) continue;
        const uint16_t code = MKP_store_code_get(ann, uint32_t(id));
        // Objects that activate did their work on the button press and get no Button Up event.
        if (MKP_code_activates(code)) continue;
        send(h->host, ann, MKP_NOTIFY_BUTTON_UP, code, uint32_t(id));
        return true;
    }
    return false;
}

// The menu's owner: the host's parent passes its commands on to the host.
struct MenuOwner {
    win::HWND host;
};
// While the popup is up, WM_COMMAND messages sent to the parent go to the host, where hostProc
// hands them to menuCommand. Other messages take their normal way.
win::LRESULT ownerProc(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                       win::UINT_PTR, win::DWORD_PTR refData) {
    if (message == win::WM_COMMAND) {
        return win::SendMessageA(reinterpret_cast<MenuOwner*>(refData)->host, message, wParam,
                                 lParam);
    }
    return win::DefSubclassProc(window, message, wParam, lParam);
}

bool contextMenu(AutomatedHost* h, win::POINT client) {
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(h, handle);
        if (ann == nullptr || r == nullptr || r->mode != 1) continue;
        win::POINT screen = client;
        win::ClientToScreen(h->host, &screen);
        // The menu is built afresh for each right click, so changes made by the customise hook
        // last time do not pile up.
        if (r->menu) win::DestroyMenu(r->menu);
        r->menu = buildMenu();
        if (!r->menu) return true;
        const bool none = MKP_sel_count(ann) == 0;
        auto grey = [&](win::UINT id, bool off) {
            win::EnableMenuItem(r->menu, id, win::MF_BYCOMMAND | (off ? win::MF_GRAYED : 0));
        };
        grey(kMenuUndo, MKP_undo_empty(ann) != 0);
        for (win::UINT id : {kMenuCut, kMenuCopy, kMenuDelete, kMenuToBack, kMenuToFront})
            grey(id, none);
        grey(kMenuPaste, MKP_clip_paste_available(ann) == 0);
        MKP_hook_menu_customise(ann, r->menu, 0);
        // Read after the hook has run. The click still counts as taken, so the host does not get
        // it either.
        if (ann->menu_enabled == 0) return true;
        win::HWND parent = win::GetParent(h->host);
        if (!parent) parent = h->host;
        MenuOwner owner{h->host};
        // When the host has no parent it owns the menu itself and its subclass sees the commands
        // directly, so no relay is needed.
        const bool relay =
            parent != h->host && win::SetWindowSubclass(parent, ownerProc, kSubclassId,
                                                        reinterpret_cast<win::DWORD_PTR>(&owner));
        if (relay) win::SetPropA(parent, kHostProperty, win::HANDLE(h->number));
        win::TrackPopupMenu(r->menu, win::TPM_LEFTALIGN | win::TPM_RIGHTBUTTON, screen.x, screen.y,
                            0, parent, nullptr);
        win::MSG msg;
        // TrackPopupMenu posts the chosen command instead of sending it, so it may still be queued
        // when the call returns. The queue is emptied while ownerProc is still installed;
        // otherwise the command would reach the parent with no relay. A command may also destroy
        // the parent, hence the IsWindow test on each round.
        while (win::IsWindow(parent) && win::PeekMessageA(&msg, parent, 0, 0, win::PM_REMOVE)) {
            win::TranslateMessage(&msg);
            win::DispatchMessageA(&msg);
        }
        if (relay && win::IsWindow(parent)) {
            win::RemoveWindowSubclass(parent, ownerProc, kSubclassId);
            win::RemovePropA(parent, kHostProperty);
        }
        return true;
    }
    return false;
}

// Answers true when the command was one of the menu's.
bool menuCommand(AutomatedHost* h, win::UINT command) {
    // Depends only on the id, so a menu command is claimed even when no annotation on the host is
    // in edit mode.
    bool ours = false;
    for (uint32_t id : kMenuTexts) ours = ours || id == command;
    const win::HWND host = h->host;
    // The command is applied to each edit-mode annotation on the host, not just the one whose
    // popup was used.
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(findHost(host), handle);
        if (ann == nullptr || r == nullptr || r->mode != 1) continue;
        switch (command) {
            case kMenuUndo:
                MKP_undo_step(ann, host);
                break;
            case kMenuCut:
                MKP_clip_cut_selected(ann, host);
                break;
            case kMenuCopy:
                MKP_clip_copy_selected(ann);
                break;
            case kMenuPaste:
                MKP_clip_paste(ann, host);
                break;
            case kMenuDelete:
                MKP_clip_delete_selected(ann, host);
                break;
            case kMenuToBack:
                MKP_sel_send_to_back(ann, host);
                break;
            case kMenuToFront:
                MKP_sel_bring_to_front(ann, host);
                break;
            default:
                break;
        }
        // Also runs for ids outside the menu's own, which lets the hook act on items it added
        // itself. For those the answer stays false and the host sees the command too.
        if (MKP_annotation_block(handle) != nullptr) MKP_hook_menu_activate(ann, 0, command);
    }
    return ours;
}

// Draws the objects and then the selection over what the host has just painted, one annotation
// after another in list order.
void paintAll(AutomatedHost* h, const win::RECT& update) {
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(h, handle);
        if (ann == nullptr || r == nullptr) continue;
        MKP_host_dc d(ann, h->host);
        if (!d.dc) continue;
        if (ann->clip_to_paint_rect != 0) {
            const win::POINT o = MKP_view_origin_get(ann, h->host);
            // The update rectangle is in client units and the drawing is offset by the scroll
            // origin, so the origin is added: left 10 with an origin of 100 clips at 110.
            win::IntersectClipRect(d.dc, MKP_add32(update.left, o.x), MKP_add32(update.top, o.y),
                                   MKP_add32(update.right, o.x), MKP_add32(update.bottom, o.y));
        }
        const uint16_t mode = ann->run_mode;
        // Mode 4 is shown to the painting code as 2 and put back right after. The change must not
        // outlive these two calls, since other code reads the field as the real mode.
        if (mode == 4) ann->run_mode = 2;
        MKP_store_paint_all(ann, d.dc);
        MKP_sel_draw_all(ann, d.dc);
        ann->run_mode = mode;
        // A null region removes the clip set above.
        win::SelectClipRgn(d.dc, win::HRGN());
    }
}

void sizeHandling(AutomatedHost* h, win::WPARAM kind) {
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(h, handle);
        if (ann == nullptr || r == nullptr || r->mode != 1) continue;
        if (MKP_toolbox_visible(ann) || (kind != win::SIZE_MINIMIZED && MKP_toolbox_window(ann))) {
            win::HWND box = MKP_toolbox_window(ann);
            if (kind == win::SIZE_MINIMIZED) {
                if (win::IsWindowVisible(box)) win::ShowWindow(box, win::SW_HIDE);
            } else if (win::IsWindowVisible(box)) {
                win::ShowWindow(box, win::SW_SHOWNA);
                win::UpdateWindow(box);
            }
        }
        MKP_view_scroll_resync(ann, h->host);
    }
}

// Keys in run mode: the cursor rule at the pointer, which can only put the
// host's cursor back; true when it set one.
bool keyHandling(AutomatedHost* h, win::UINT message, win::WPARAM key) {
    // Key messages carry no MK_ flags, so the mask is made from the key itself. Releasing a key
    // gives 0.
    win::WPARAM keys = 0;
    if (message == win::WM_KEYDOWN && key == win::VK_CONTROL) keys = win::MK_CONTROL;
    if (message == win::WM_KEYDOWN && key == win::VK_SHIFT) keys = win::MK_SHIFT;
    win::POINT p{};
    win::GetCursorPos(&p);
    win::ScreenToClient(h->host, &p);
    for (MKP_annotation_handle handle : handlesOf(h)) {
        Annotation* ann = MKP_annotation_block(handle);
        AutomatedAnnotation* r = recordOf(h, handle);
        if (ann == nullptr || r == nullptr || r->mode != 2) continue;
        if (editCursorRule(h, r, ann, p, keys)) return true;
    }
    return false;
}

// Runs ahead of the host's own window procedure. Returning 0 keeps a message from the host, and
// DefSubclassProc passes it on. Handlers may free the host record, so h must not be trusted after
// one has run without another findHost.
win::LRESULT hostProc(win::HWND host, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR) {
    AutomatedHost* h = findHost(host);
    if (h == nullptr) return win::DefSubclassProc(host, message, wParam, lParam);
    switch (message) {
        case win::WM_PAINT: {
            win::RECT update{};
            // Must be read before the host paints, because its BeginPaint validates the region and
            // the rectangle would then be empty.
            win::GetUpdateRect(host, &update, win::FALSE);
            const win::LRESULT result = win::DefSubclassProc(host, message, wParam, lParam);
            // The annotations go on after the host's own painting so that they end up on top. The
            // host is looked up again since its paint code may have ended automation.
            if (AutomatedHost* again = findHost(host)) paintAll(again, update);
            return result;
        }
        case win::WM_SIZE:
            sizeHandling(h, wParam);
            return win::DefSubclassProc(host, message, wParam, lParam);
        case win::WM_ACTIVATE: {
            const bool active = win::LOWORD(wParam) != win::WA_INACTIVE;
            for (MKP_annotation_handle handle : handlesOf(h)) {
                Annotation* ann = MKP_annotation_block(handle);
                if (ann == nullptr || !MKP_toolbox_visible(ann)) continue;
                // The toolbox stays above other windows only while the host is active. The flags
                // leave its position, size and activation unchanged.
                win::SetWindowPos(MKP_toolbox_window(ann),
                                  active ? win::HWND_TOPMOST : win::HWND_NOTOPMOST, 0, 0, 0, 0,
                                  win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
            }
            return win::DefSubclassProc(host, message, wParam, lParam);
        }
        case win::WM_KEYDOWN:
        case win::WM_KEYUP:
            if (keyHandling(h, message, wParam)) return 0;
            return win::DefSubclassProc(host, message, wParam, lParam);
        case win::WM_COMMAND:
            if (menuCommand(h, win::LOWORD(wParam))) return 0;
            return win::DefSubclassProc(host, message, wParam, lParam);
        case win::WM_TIMER:
            // Other timer ids belong to the host and are passed on.
            if (wParam != kHoverTimer) return win::DefSubclassProc(host, message, wParam, lParam);
            hoverTick(h);
            return 0;
        case win::WM_MOUSEMOVE:
            pointerTracking(h, pointOf(lParam), wParam);
            return win::DefSubclassProc(host, message, wParam, lParam);
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONDBLCLK:
            if (leftButton(h, pointOf(lParam), wParam, message == win::WM_LBUTTONDBLCLK)) return 0;
            return win::DefSubclassProc(host, message, wParam, lParam);
        case win::WM_LBUTTONUP:
            if (leftButtonUp(h, pointOf(lParam))) return 0;
            return win::DefSubclassProc(host, message, wParam, lParam);
        case win::WM_RBUTTONDOWN:
            if (contextMenu(h, pointOf(lParam))) return 0;
            return win::DefSubclassProc(host, message, wParam, lParam);
        // Events from send arrive here and are forwarded unchanged to the annotation's notify
        // window, if one is set and still exists. The host's own procedure does not get them.
        case MKP_NOTIFY: {
            const auto* n = reinterpret_cast<const MKP_notify_record*>(lParam);
            if (n == nullptr) return 0;
            AutomatedAnnotation* r = recordOf(h, n->annotation);
            if (r != nullptr && r->notify && win::IsWindow(r->notify))
                win::SendMessageA(r->notify, message, wParam, lParam);
            return 0;
        }
        case win::WM_NCDESTROY:
            // The host goes before its annotations leave automation: its
            // records go with it.
            dropHost(h, true);
            // Still works after the subclass was removed, and the host's procedure needs this last
            // message for its own cleanup.
            return win::DefSubclassProc(host, message, wParam, lParam);
        default:
            return win::DefSubclassProc(host, message, wParam, lParam);
    }
}

}  // namespace

// Null when the window is not automated or this annotation has no record on it; the setters and
// getters below all start from this.
AutomatedAnnotation* MKP_auto_record(Annotation* ann, win::HWND host) noexcept {
    return recordOf(findHost(host), ann->self);
}

MKP_error_code MKP_auto_mode_set(Annotation* ann, win::HWND host, uint16_t mode) noexcept {
    if (ann->run_mode == mode) return MKP_SUCCESS;
    ann->run_mode = mode;
    AutomatedHost* h = findHost(host);
    if (mode == 0) {
        if (MKP_toolbox_visible(ann)) MKP_toolbox_show(ann, host, false, nullptr);
        if (AutomatedAnnotation* r = recordOf(h, ann->self)) {
            removeFrom(h->annotations, r);
            destroyRecord(r);
            // When the last annotation leaves, the host gets its cursor and window procedure back.
            // The record is freed here, so h must not be used further down.
            if (MKP_list_count(h->annotations) == 0) dropHost(h, win::IsWindow(host) != 0);
        }
    } else {
        if (h == nullptr) {
            // Zeroed memory means no timer and a null list until the fields are filled in.
            h = static_cast<AutomatedHost*>(MKP_mem_alloc_zero(sizeof(AutomatedHost)));
            if (h == nullptr) return MKP_ERR_OUT_OF_MEMORY;
            h->annotations = MKP_list_create();
            if (h->annotations == nullptr || !MKP_list_push_back(hosts(), h)) {
                MKP_list_destroy(h->annotations);
                MKP_mem_free(h);
                return MKP_ERR_OUT_OF_MEMORY;
            }
            h->host = host;
            h->number = nextNumber++;
            // Must be saved before any cursor rule runs, because this is the cursor dropHost and
            // the rules put back.
            h->cursor = win::HCURSOR(uint32_t(win::GetClassLongPtrA(host, win::GCLP_HCURSOR)));
            win::SetWindowSubclass(host, hostProc, kSubclassId, 0);
            win::SetPropA(host, kHostProperty, win::HANDLE(h->number));
        }
        AutomatedAnnotation* r = recordOf(h, ann->self);
        if (r == nullptr) {
            r = static_cast<AutomatedAnnotation*>(MKP_mem_alloc_zero(sizeof(AutomatedAnnotation)));
            if (r == nullptr || !MKP_list_push_back(h->annotations, r)) {
                MKP_mem_free(r);
                return MKP_ERR_OUT_OF_MEMORY;
            }
        } else if (r->menu) {
            // Must come before the record is cleared below, or the menu handle would be lost and
            // the menu leak.
            win::DestroyMenu(r->menu);
        }
        // Cleared: the control names its window again after each switch.
        *r = AutomatedAnnotation{};
        r->annotation = ann->self;
        r->mode = mode;
        r->cursor_state = 0;
        r->under = kNoObject;
        if (mode == 1) {
            r->menu = buildMenu();
            r->tool_state = kToolSelect;
            r->object_code = MKP_OBJECT_TEXT;
            // A visible toolbox overrides the defaults of the Select tool and the text object with
            // what it currently shows.
            if (MKP_toolbox_visible(ann))
                MKP_toolbox_current_tool(ann, &r->tool_state, &r->object_code);
            MKP_list_iterator it;
            uint32_t id = 0;
            const win::POINT o = MKP_view_origin_get(ann, host);
            for (int more = MKP_store_first(ann, &it, &id); more;
                 more = MKP_store_next(ann, &it, &id)) {
                win::RECT b{};
                if (MKP_store_bounds_get(ann, id, &b) != MKP_SUCCESS) continue;
                const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
                const win::POINT z = MKP_view_to_device(ann, {b.right, b.bottom});
                // Each object's device bounds are turned into client units and widened by 6 on
                // each side. With bounds from 100 to 200 and an origin of 50, the area runs from
                // 44 to 156. Only these areas are repainted when edit mode starts, not the whole
                // host.
                const win::RECT area{a.x - o.x - 6, a.y - o.y - 6, z.x - o.x + 6, z.y - o.y + 6};
                win::InvalidateRect(host, &area, win::TRUE);
            }
            return MKP_SUCCESS;
        }
        if (MKP_toolbox_visible(ann)) MKP_toolbox_show(ann, host, false, nullptr);
    }
    // Reached for mode 0 and for modes other than edit: the selection goes away and the whole host
    // is repainted. The window may already be gone when automation ends, hence the test.
    if (win::IsWindow(host)) {
        MKP_sel_deselect_all(ann, host);
        win::InvalidateRect(host, nullptr, win::TRUE);
    }
    return MKP_SUCCESS;
}

// Returns null when the annotation is not automated on this host. Setting a null window stops the
// relay in hostProc.
AutomatedAnnotation* MKP_auto_notify_window_set(Annotation* ann, win::HWND host,
                                                win::HWND window) noexcept {
    AutomatedAnnotation* r = MKP_auto_record(ann, host);
    if (r != nullptr) r->notify = window;
    return r;
}

// Leaves the object code as it was, so going to Select and back to Create keeps the chosen object.
// Fails when the annotation has no record on this host.
MKP_error_code MKP_auto_tool_state_set(Annotation* ann, win::HWND host, uint16_t state) noexcept {
    AutomatedAnnotation* r = MKP_auto_record(ann, host);
    if (r == nullptr) return MKP_ERR_HOST_WINDOW_INVALID;
    r->tool_state = state;
    if (MKP_toolbox_visible(ann)) MKP_toolbox_follow(ann, state, r->object_code);
    return MKP_SUCCESS;
}

// Choosing an object also switches to the Create tool. Code 0 means no object and switches to
// Select, leaving the stored code untouched.
MKP_error_code MKP_auto_object_code_set(Annotation* ann, win::HWND host, uint16_t code) noexcept {
    AutomatedAnnotation* r = MKP_auto_record(ann, host);
    if (r == nullptr) return MKP_ERR_HOST_WINDOW_INVALID;
    if (code == 0) return MKP_auto_tool_state_set(ann, host, kToolSelect);
    r->object_code = code;
    r->tool_state = kToolCreate;
    if (MKP_toolbox_visible(ann)) MKP_toolbox_follow(ann, -1, code);
    return MKP_SUCCESS;
}

// Answers 0 under the Select tool even though the record still keeps a code, which mirrors the
// meaning of 0 in the setter.
uint16_t MKP_auto_object_code_get(Annotation* ann, win::HWND host) noexcept {
    AutomatedAnnotation* r = MKP_auto_record(ann, host);
    return r != nullptr && r->tool_state == kToolCreate ? r->object_code : 0;
}

// Also answers 0 when there is no record, so 0 alone does not prove that the annotation is
// automated.
uint16_t MKP_auto_tool_state_get(Annotation* ann, win::HWND host) noexcept {
    AutomatedAnnotation* r = MKP_auto_record(ann, host);
    return r != nullptr ? r->tool_state : 0;
}

// The record keeps ownership, so the caller must not destroy the menu. The handle goes stale at
// the next right click or mode switch, which destroys this menu.
win::HMENU MKP_auto_menu_get(Annotation* ann, win::HWND host) noexcept {
    AutomatedAnnotation* r = MKP_auto_record(ann, host);
    return r != nullptr ? r->menu : win::HMENU();
}

// Searches all hosts, since the annotation may have a record on more than one window.
void MKP_auto_annotation_destroyed(Annotation* ann) noexcept {
    // Emptied hosts are only collected during the walk. dropHost unlinks the host's cell, and
    // doing that inside the loop would pull the current cell from under it.
    std::vector<AutomatedHost*> emptied;
    for (MKP_list_cell* c = hosts()->header->head; c != nullptr; c = c->next) {
        auto* h = static_cast<AutomatedHost*>(c->data);
        if (AutomatedAnnotation* r = recordOf(h, ann->self)) {
            removeFrom(h->annotations, r);
            destroyRecord(r);
            if (MKP_list_count(h->annotations) == 0) emptied.push_back(h);
        }
    }
    for (AutomatedHost* h : emptied) dropHost(h, win::IsWindow(h->host) != 0);
}

// Falls back to 0 once the last annotation has left the last host, because dropHost takes each
// emptied host off the list.
int32_t MKP_auto_host_count() noexcept {
    return MKP_list_count(hosts());
}

}  // namespace mkp
