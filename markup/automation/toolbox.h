// The toolbox of the automated edit mode: a floating palette owned by the
// host's top-level window, one owner-drawn picture button per tool (Select,
// the fifteen built-in types, each registered user-defined type), a
// half-height caption to drag it by and a system box with Move and Close.
#ifndef MARKUP_AUTOMATION_TOOLBOX_H
#define MARKUP_AUTOMATION_TOOLBOX_H

#include <markup/mkp.h>
#include <win/types.h>

namespace mkp {

struct Annotation;

// Module context 6.
struct MKP_toolbox {
    MKP_annotation_handle annotation;
    win::HWND window;  // none until first shown
    win::HMENU menu;   // the system box's
    win::HWND host;    // the owner given at creation
};

inline constexpr char kToolboxClass[] = "CalvistoToolBoxClass";
inline constexpr win::UINT kToolboxMove = 63477;
inline constexpr win::UINT kToolboxClose = 63478;

// Registers the class when absent and builds the context with its menu;
// null when either fails.
MKP_toolbox* MKP_toolbox_create(Annotation* ann) noexcept;
void MKP_toolbox_destroy(Annotation* ann) noexcept;

// Shows the toolbox for the host (at a screen point when given) in edit
// mode; in every other case hides it. 0.
MKP_error_code MKP_toolbox_show(Annotation* ann, win::HWND host, bool show,
                                const win::POINT* screen) noexcept;
win::HWND MKP_toolbox_window(Annotation* ann) noexcept;
bool MKP_toolbox_visible(Annotation* ann) noexcept;
// The current button's tool: state 2 (select, the code left as it is), or
// 1 and the code it creates.
void MKP_toolbox_current_tool(Annotation* ann, uint16_t* state, uint16_t* code) noexcept;
// The current button follows tool state 2, tool state 1 (the code of the
// automated record on the toolbox's host) or, for -1, the code given.
void MKP_toolbox_follow(Annotation* ann, int state, uint16_t code) noexcept;
// A button for a user type registered while the window exists: 1, or 0
// without a window.
int MKP_toolbox_add_button(Annotation* ann, const MKP_user_object_type* type) noexcept;
// Shows or hides the button of a code and lays the visible buttons out
// again: 0, or -22 without a window.
MKP_error_code MKP_toolbox_enable(Annotation* ann, uint16_t code, bool enable) noexcept;

}  // namespace mkp

#endif
