// What the engine asks of and tells the control that owns an annotation.
// An annotation that no control owns allows every change and is told
// nothing.
#ifndef MARKUP_ENGINE_HOOKS_H
#define MARKUP_ENGINE_HOOKS_H

#include <cstdint>

namespace mkp {

struct Annotation;

// Whether the change of that modification type may go on (non-zero).
int16_t MKP_hook_inquire_modify(Annotation* ann, uint32_t id, uint16_t type) noexcept;
// The object was changed.
void MKP_hook_modify(Annotation* ann, uint32_t id, uint16_t type) noexcept;
// The object (of that code) joined (1) or left (0) the selection.
void MKP_hook_selection(Annotation* ann, uint16_t code, uint32_t id, int selected) noexcept;

}  // namespace mkp

#endif
