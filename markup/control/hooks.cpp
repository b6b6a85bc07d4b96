// The engine hooks: each finds the control that owns the annotation and
// tells it. An annotation without a control allows every change and is told
// nothing.
#include "engine/hooks.h"

#include "control/registry.h"
#include "engine/handle.h"
#include "engine/memory.h"

namespace mkp {

MKP_list* MKP_control_registry = nullptr;

MKP_control_sink* MKP_control_find(MKP_annotation_handle annotation) noexcept {
    if (MKP_control_registry == nullptr) return nullptr;
    auto* e = static_cast<MKP_control_entry*>(
        MKP_list_find(MKP_control_registry, &annotation, 0, sizeof annotation));
    return e != nullptr ? e->control : nullptr;
}

int MKP_control_register(MKP_annotation_handle annotation, MKP_control_sink* control) noexcept {
    if (MKP_control_registry == nullptr) return 0;
    auto* e = static_cast<MKP_control_entry*>(MKP_mem_alloc(sizeof(MKP_control_entry)));
    if (e == nullptr) return 0;
    e->annotation = annotation;
    e->control = control;
    if (MKP_list_push_back(MKP_control_registry, e) == 0) {
        MKP_mem_free(e);
        return 0;
    }
    return 1;
}

void MKP_control_unregister(MKP_annotation_handle annotation) noexcept {
    if (MKP_control_registry == nullptr) return;
    MKP_list_remove_with_data(MKP_control_registry, &annotation, 0, sizeof annotation);
}

namespace {

MKP_control_sink* owner(Annotation* ann) noexcept {
    return ann != nullptr ? MKP_control_find(ann->self) : nullptr;
}

}  // namespace

int16_t MKP_hook_inquire_modify(Annotation* ann, uint32_t id, uint16_t type) noexcept {
    MKP_control_sink* c = owner(ann);
    return c != nullptr ? c->inquireModify(id, type) : int16_t(1);
}

void MKP_hook_modify(Annotation* ann, uint32_t id, uint16_t type) noexcept {
    if (MKP_control_sink* c = owner(ann)) c->modified(id, type);
}

void MKP_hook_selection(Annotation* ann, uint16_t code, uint32_t id, int selected) noexcept {
    if (MKP_control_sink* c = owner(ann)) c->selection(code, id, selected);
}

void MKP_hook_dialog_title(Annotation* ann, uint16_t type, char* title, size_t room) noexcept {
    if (MKP_control_sink* c = owner(ann)) c->dialogTitle(type, title, room);
}

void MKP_hook_menu_customise(Annotation* ann, win::HMENU menu, uint16_t type) noexcept {
    if (MKP_control_sink* c = owner(ann)) c->menuCustomise(menu, type);
}

void MKP_hook_menu_activate(Annotation* ann, uint16_t type, uint32_t command) noexcept {
    if (MKP_control_sink* c = owner(ann)) c->menuActivate(type, command);
}

void MKP_hook_pre_create(Annotation* ann, win::HWND host, uint16_t code,
                         win::POINT point) noexcept {
    if (MKP_control_sink* c = owner(ann)) c->preCreate(host, code, point);
}

void MKP_hook_toolbar_close(Annotation* ann) noexcept {
    if (MKP_control_sink* c = owner(ann)) c->toolbarClosed();
}

}  // namespace mkp
