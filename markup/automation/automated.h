// The automated mode: the engine drives itself from the mouse and keys of
// its host window through a subclass of the host. One host record per
// subclassed host (window property "1" holds its number; all of them are in
// a process-wide list) with one annotation record per annotation automated
// on it; mode 1 edits with the toolbox's tool, 2 runs buttons and sounds
// and reports the pointer, 3 and 4 only paint (4 without hot spots).
#ifndef MARKUP_AUTOMATION_AUTOMATED_H
#define MARKUP_AUTOMATION_AUTOMATED_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

namespace mkp {

struct Annotation;
struct MKP_list;

inline constexpr uint16_t kToolCreate = 1;
inline constexpr uint16_t kToolSelect = 2;
inline constexpr int32_t kNoObject = -5;
inline constexpr win::UINT_PTR kHoverTimer = 54872;
inline constexpr win::UINT kHoverPeriod = 250;

// The commands of the edit mode's context menu.
inline constexpr win::UINT kMenuUndo = 53873;
inline constexpr win::UINT kMenuCut = 53874;
inline constexpr win::UINT kMenuCopy = 54875;
inline constexpr win::UINT kMenuPaste = 54876;
inline constexpr win::UINT kMenuDelete = 54877;
inline constexpr win::UINT kMenuToBack = 54878;
inline constexpr win::UINT kMenuToFront = 54879;

struct AutomatedAnnotation {
    MKP_annotation_handle annotation;
    uint16_t tool_state;  // 1 create object_code, 2 select
    uint16_t object_code;
    uint16_t cursor_state;  // 0 the host's, 1 a handle's, 2 move, 3 activate
    uint16_t mode;
    int32_t under;  // the object under the pointer, -5 none
    win::HMENU menu;
    win::HWND notify;
};

struct AutomatedHost {
    win::HWND host;
    uint32_t number;        // the value of property "1"
    win::HCURSOR cursor;    // the host class's cursor before
    uint32_t hover;         // an Enter started the timer since its last tick
    bool timer;             // the hover timer runs
    MKP_list* annotations;  // AutomatedAnnotation*
};

// Switches the mode (0 to 4): 0, or -1 out of memory.
MKP_error_code MKP_auto_mode_set(Annotation* ann, win::HWND host, uint16_t mode) noexcept;
// The annotation's record on the host, or null.
AutomatedAnnotation* MKP_auto_record(Annotation* ann, win::HWND host) noexcept;
// Where the annotation's notifications go; the record, or null.
AutomatedAnnotation* MKP_auto_notify_window_set(Annotation* ann, win::HWND host,
                                                win::HWND window) noexcept;
// 0, or -22 without a record on the host; the toolbox's button follows.
MKP_error_code MKP_auto_tool_state_set(Annotation* ann, win::HWND host, uint16_t state) noexcept;
// Code 0 is tool state 2; any other is kept with tool state 1.
MKP_error_code MKP_auto_object_code_set(Annotation* ann, win::HWND host, uint16_t code) noexcept;
// The code created next (tool state 1), else 0.
uint16_t MKP_auto_object_code_get(Annotation* ann, win::HWND host) noexcept;
uint16_t MKP_auto_tool_state_get(Annotation* ann, win::HWND host) noexcept;
win::HMENU MKP_auto_menu_get(Annotation* ann, win::HWND host) noexcept;
// Drops every record of an annotation that is being destroyed.
void MKP_auto_annotation_destroyed(Annotation* ann) noexcept;
// For tests: the number of host records.
int32_t MKP_auto_host_count() noexcept;

}  // namespace mkp

#endif
