// Class longs and subclass chains.
#include <win/error.h>
#include <win/subclass.h>

#include <algorithm>
#include <mutex>

#include "window_ext.h"

namespace win {
namespace user {
namespace {

// Guards the class fields that SetClassLongPtrA changes.
std::mutex& classMutex() {
    static auto* m = new std::mutex;  // lives as long as the process
    return *m;
}

// Reads the long at `index` into *old and, when `value` is given, stores it.
// Answers 0 or the last error to set.
DWORD accessClassLong(WindowClass& c, int index, const LONG_PTR* value, ULONG_PTR* old) {
    std::lock_guard<std::mutex> lock(classMutex());
    // Serves the fields that are handles. A handle holds 32 bits, so the upper half of a wider
    // value is dropped.
    auto handleLong = [&](auto& field) {
        *old = field.value;
        if (value != nullptr) field.value = static_cast<uint32_t>(*value);
        return DWORD(0);
    };
    switch (index) {
        case GCLP_HBRBACKGROUND:
            return handleLong(c.background);
        case GCLP_HCURSOR:
            return handleLong(c.cursor);
        case GCLP_HICON:
            return handleLong(c.icon);
        case GCLP_HMODULE:
            return handleLong(c.instance);
        case GCLP_WNDPROC:
            // Refused before anything is read or stored, so the class keeps a procedure that can
            // be called.
            if (value != nullptr && *value == 0) return ERROR_INVALID_PARAMETER;
            *old = reinterpret_cast<ULONG_PTR>(c.proc);
            // Changes the class alone: a window carries its own procedure in w.proc, which this
            // doesn't touch.
            if (value != nullptr) c.proc = reinterpret_cast<WNDPROC>(*value);
            return 0;
        case GCL_STYLE:
            *old = c.style;
            if (value != nullptr) c.style = static_cast<UINT>(*value);
            return 0;
        case GCL_CBWNDEXTRA:
        case GCL_CBCLSEXTRA:
        case GCLP_MENUNAME:
            // These can be read but not set. The menu name is answered as a pointer into the
            // class's own string, so it is good no longer than that string.
            if (value != nullptr) return ERROR_INVALID_INDEX;
            *old = index == GCL_CBWNDEXTRA   ? ULONG_PTR(c.windowExtra)
                   : index == GCL_CBCLSEXTRA ? ULONG_PTR(c.classExtra)
                                             : reinterpret_cast<ULONG_PTR>(c.menuName.c_str());
            return 0;
        default:
            return ERROR_INVALID_INDEX;
    }
}

ULONG_PTR classLong(HWND hwnd, int index, const LONG_PTR* value) {
    std::shared_ptr<WindowClass> cls;
    // The copied shared_ptr keeps the class alive after the callback, while its fields are read
    // and changed. It stays null when the handle names no window.
    withWindow(hwnd, [&](Window& w) { cls = w.cls; });
    if (!cls) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    ULONG_PTR old = 0;
    // An old value of 0 is also a valid answer, so a caller can tell a failure by the last error
    // alone.
    if (DWORD error = accessClassLong(*cls, index, value, &old)) {
        SetLastError(error);
        return 0;
    }
    return old;
}

// A subclass procedure call in progress: the window and the entry it is at
// (0: before the first).
struct Frame {
    HWND hwnd;
    // Holds an entry's serial, not its index, as indexes shift when a subclass is added during the
    // call. UINT64_MAX means the chain is used up and the base procedure has been reached.
    uint64_t at;
};

// The innermost call is last. The same window can appear more than once when a procedure sends it
// another message.
thread_local std::vector<Frame> frames;
uint64_t nextSerial = 0;  // the Qt thread's; windows are used on their threads

struct Entry {
    SUBCLASSPROC proc;
    UINT_PTR id;
    DWORD_PTR refData;
    uint64_t serial;
    // Set instead of erasing while calls run in the chain; dispatch erases the entry when the last
    // of them ends.
    bool removed;
};

struct Chain {
    std::vector<Entry> entries;  // the newest first
    // The procedure the window had before dispatch took its place; it gets the messages that the
    // entries pass on.
    WNDPROC base = nullptr;
    // Counts the dispatch calls in progress for this window, nested ones included.
    int running = 0;
};

Chain* chainOf(HWND hwnd);

LRESULT callNext(HWND hwnd, Frame& frame, UINT message, WPARAM wParam, LPARAM lParam);

// The window procedure of a subclassed window. It starts the newest entry; from there each
// DefSubclassProc call leads one entry further and at last to the base procedure.
LRESULT dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Chain* chain = chainOf(hwnd);
    if (chain == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    std::shared_ptr<WindowExt> keep = windowExt(hwnd);
    ++chain->running;
    frames.push_back({hwnd, 0});
    size_t depth = frames.size();
    LRESULT r = callNext(hwnd, frames.back(), message, wParam, lParam);
    // Cuts the stack back to its size before this call, so an outer call finds its own frame on
    // top again.
    frames.resize(depth - 1);
    // The window may be gone; `keep` holds the chain until here.
    if (--chain->running == 0) {
        auto& e = chain->entries;
        e.erase(std::remove_if(e.begin(), e.end(), [](const Entry& x) { return x.removed; }),
                e.end());
        if (e.empty() && IsWindow(hwnd)) {
            withWindow(hwnd, [&](Window& w) {
                // If another procedure has been set over dispatch, it is left there. Messages it
                // still passes to dispatch find an empty chain and go to the base.
                if (w.proc == dispatch) w.proc = chain->base;
            });
        }
    }
    return r;
}

LRESULT callNext(HWND hwnd, Frame& frame, UINT message, WPARAM wParam, LPARAM lParam) {
    Chain* chain = chainOf(hwnd);
    if (chain == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    auto& e = chain->entries;
    size_t from = 0;
    if (frame.at != 0) {
        auto it =
            std::find_if(e.begin(), e.end(), [&](const Entry& x) { return x.serial == frame.at; });
        // With serials 3, 2, 1 and the frame at 3, the search goes on at index 1, serial 2. If
        // serial 4 is added in front meanwhile, 3 is found at index 1 and 2 still comes next, so
        // the new entry doesn't see this message. A serial that isn't found leads to the base.
        from = it == e.end() ? e.size() : size_t(it - e.begin()) + 1;
    }
    for (size_t i = from; i < e.size(); ++i) {
        if (e[i].removed) continue;
        // Must be written before the call: a nested dispatch can grow `frames` and move its
        // elements, so `frame` may not be used after the procedure has run.
        frame.at = e[i].serial;
        // A copy, because the procedure may add or remove subclasses and so move the entries.
        Entry entry = e[i];
        return entry.proc(hwnd, message, wParam, lParam, entry.id, entry.refData);
    }
    frame.at = UINT64_MAX;
    WNDPROC base = chain->base;
    return base != nullptr ? base(hwnd, message, wParam, lParam) : 0;
}

}  // namespace

// The chain lives in the window's extra state.
struct SubclassChain : Chain {};

namespace {

Chain* chainOf(HWND hwnd) {
    std::shared_ptr<WindowExt> ext;
    withWindow(hwnd, [&](Window& w) { ext = w.ext; });
    if (!ext) return nullptr;
    // The pointer doesn't own the chain. dispatch holds the window's extra state for as long as it
    // uses the pointer.
    return ext->chain.get();
}

}  // namespace
}  // namespace user

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) noexcept {
    return user::classLong(hwnd, index, nullptr);
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) noexcept {
    return user::classLong(hwnd, index, &value);
}

DWORD GetClassLongA(HWND hwnd, int index) noexcept {
    // Keeps the low 32 bits, so on a 64-bit platform a procedure or menu name needs
    // GetClassLongPtrA.
    return static_cast<DWORD>(user::classLong(hwnd, index, nullptr));
}

DWORD SetClassLongA(HWND hwnd, int index, LONG value) noexcept {
    LONG_PTR v = value;
    return static_cast<DWORD>(user::classLong(hwnd, index, &v));
}

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData) noexcept {
    if (proc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!user::ownWindow(hwnd)) return FALSE;
    std::shared_ptr<user::WindowExt> ext = user::windowExt(hwnd);
    if (!ext) return FALSE;
    try {
        if (!ext->chain) ext->chain = std::make_shared<user::SubclassChain>();
        user::Chain& chain = *ext->chain;
        for (user::Entry& e : chain.entries) {
            // The same procedure and id mean the same subclass: it gets new data but keeps its
            // place in the chain. An entry marked as removed doesn't match, so adding it again
            // during a call makes a new one at the front.
            if (!e.removed && e.proc == proc && e.id == id) {
                e.refData = refData;
                return TRUE;
            }
        }
        // The serial is raised before use and so starts at 1, which leaves 0 free to mean "before
        // the first" in a frame.
        chain.entries.insert(chain.entries.begin(), {proc, id, refData, ++user::nextSerial, false});
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    user::withWindow(hwnd, [&](user::Window& w) {
        // From the second subclass on, dispatch is already in place; storing it as the base would
        // make it call itself without end.
        if (w.proc != user::dispatch) {
            ext->chain->base = w.proc;
            w.proc = user::dispatch;
        }
    });
    return TRUE;
}

BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) noexcept {
    user::Chain* chain = user::chainOf(hwnd);
    if (chain == nullptr) return FALSE;
    auto& e = chain->entries;
    auto it = std::find_if(e.begin(), e.end(), [&](const user::Entry& x) {
        return !x.removed && x.proc == proc && x.id == id;
    });
    if (it == e.end()) return FALSE;
    // A procedure may remove itself and then call DefSubclassProc. Its entry must still be found
    // by serial then, or the search would skip the older subclasses and go straight to the base.
    if (chain->running > 0) {
        it->removed = true;  // calls running in the chain step over it
        return TRUE;
    }
    e.erase(it);
    if (e.empty()) {
        user::withWindow(hwnd, [&](user::Window& w) {
            // With the last entry gone the window gets its former procedure back, unless something
            // else has replaced dispatch by now.
            if (w.proc == user::dispatch) w.proc = chain->base;
        });
    }
    return TRUE;
}

BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData) noexcept {
    user::Chain* chain = user::chainOf(hwnd);
    if (chain == nullptr) return FALSE;
    for (const user::Entry& e : chain->entries) {
        if (!e.removed && e.proc == proc && e.id == id) {
            // Written on a match alone; without one the caller's variable keeps its value.
            if (refData != nullptr) *refData = e.refData;
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT DefSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    // Searched from the innermost call outwards, because a procedure may have sent messages to
    // other windows whose frames lie between. The frame goes by reference, so callNext can move it
    // forward.
    for (auto it = user::frames.rbegin(); it != user::frames.rend(); ++it) {
        if (it->hwnd == hwnd) return user::callNext(hwnd, *it, message, wParam, lParam);
    }
    // No subclass call for this window runs on this thread, so there is no place to go on from,
    // and the message goes to the window's procedure.
    return user::callProcedure(hwnd, message, wParam, lParam);
}

}  // namespace win
