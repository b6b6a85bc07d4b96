// What the engine asks of and tells the control that owns an annotation.
// An annotation that no control owns allows every change and is told
// nothing.
#ifndef MARKUP_ENGINE_HOOKS_H
#define MARKUP_ENGINE_HOOKS_H

#include <win/types.h>

#include <cstddef>
#include <cstdint>

namespace mkp {

struct Annotation;

// Whether the change of that modification type may go on (non-zero).
int16_t MKP_hook_inquire_modify(Annotation* ann, uint32_t id, uint16_t type) noexcept;
// The object was changed.
void MKP_hook_modify(Annotation* ann, uint32_t id, uint16_t type) noexcept;
// The object (of that code) joined (1) or left (0) the selection.
void MKP_hook_selection(Annotation* ann, uint16_t code, uint32_t id, int selected) noexcept;
// A dialog's caption (0 button, 1 angle, 2 background mode and colour,
// 4 arrow style):
// the control may answer another one in place (room bytes).
void MKP_hook_dialog_title(Annotation* ann, uint16_t type, char* title, size_t room) noexcept;
// The editor's popup menu (1 Text, 2 Sticky Note) before it shows, and each
// command chosen from it.
void MKP_hook_menu_customise(Annotation* ann, win::HMENU menu, uint16_t type) noexcept;
void MKP_hook_menu_activate(Annotation* ann, uint16_t type, uint32_t command) noexcept;
// Before an interactive creation of the automated mode (window point).
void MKP_hook_pre_create(Annotation* ann, win::HWND host, uint16_t code, win::POINT point) noexcept;
// The toolbox was closed by its user.
void MKP_hook_toolbar_close(Annotation* ann) noexcept;

}  // namespace mkp

#endif
