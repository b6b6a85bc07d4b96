// The engine hooks. No annotation has a control registered yet: every
// change is allowed and nothing is told.
#include "engine/hooks.h"

namespace mkp {

int16_t MKP_hook_inquire_modify(Annotation*, uint32_t, uint16_t) noexcept {
    return 1;
}

void MKP_hook_modify(Annotation*, uint32_t, uint16_t) noexcept {}

void MKP_hook_selection(Annotation*, uint16_t, uint32_t, int) noexcept {}
void MKP_hook_dialog_title(Annotation*, uint16_t, char*, size_t) noexcept {}

void MKP_hook_menu_customise(Annotation*, win::HMENU, uint16_t) noexcept {}

void MKP_hook_menu_activate(Annotation*, uint16_t, uint32_t) noexcept {}

void MKP_hook_pre_create(Annotation*, win::HWND, uint16_t, win::POINT) noexcept {}

void MKP_hook_toolbar_close(Annotation*) noexcept {}

}  // namespace mkp
