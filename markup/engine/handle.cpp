// Annotation handles: creation, validation and destruction of the block and
// its module contexts.
#include "engine/handle.h"

#include <win/clipboard.h>
#include <win/dc.h>
#include <win/handles.h>
#include <win/paint.h>

#include <cstring>

#include "automation/automated.h"
#include "automation/toolbox.h"
#include "engine/list.h"
#include "engine/memory.h"
#include "engine/next.h"
#include "engine/resources.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Never destroyed: handles may be destroyed from static destructors.
win::HandleTableCore& handles() {
    static auto* table = new win::HandleTableCore(win::HandleKind::Annotation);
    return *table;
}

// Takes apart whatever contexts the block has, in destruction order.
void destroyContexts(Annotation* ann) {
    // Also runs on a block whose creation stopped halfway, where contexts not yet made are still
    // null. The toolbox and undo calls take the whole block, so they come first, while the other
    // contexts still exist.
    MKP_toolbox_destroy(ann);
    MKP_undo_destroy(ann);
    MKP_sel_destroy(ann->selection);
    MKP_store_destroy(ann->object_store);
    MKP_next_destroy(ann->next_attributes);
    MKP_view_destroy(ann->view_mapping);
    MKP_res_destroy(ann->resource_store);
    MKP_list_destroy_with_data(ann->hidden_locks);
}

uint16_t screenDpi() {
    win::HDC screen = win::GetDC(win::HWND());
    // Without a screen DC the usual 96 dots per inch are assumed.
    int dpi = screen ? win::GetDeviceCaps(screen, win::LOGPIXELSY) : 96;
    if (screen) win::ReleaseDC(win::HWND(), screen);
    return static_cast<uint16_t>(dpi);
}

}  // namespace

MKP_error_code MKP_annotation_create() noexcept {
    // Zeroed memory matters here: on failure the pointers not yet filled in must read as null, and
    // self as 0, for the clean-up below.
    auto* ann = static_cast<Annotation*>(MKP_mem_alloc_zero(sizeof(Annotation)));
    if (ann == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    ann->marker = kAnnotationMarker;
    // The chain stops at the first context that fails and leaves the later ones null.
    // MKP_next_create is handed the block itself, with only the marker and the object store set by
    // then.
    bool made = (ann->object_store = MKP_store_create()) != nullptr &&
                (ann->next_attributes = MKP_next_create(ann)) != nullptr &&
                (ann->view_mapping = MKP_view_create()) != nullptr &&
                (ann->resource_store = MKP_res_create()) != nullptr &&
                (ann->selection = MKP_sel_create()) != nullptr &&
                (ann->undo_buffer = MKP_undo_create()) != nullptr;
    if (made) {
        ann->clipboard_format = win::RegisterClipboardFormatA("Calvisto Markpen Toolkit");
        ann->clip_to_paint_rect = 1;
        ann->run_mode = 0;
        ann->arrow_head_size = 20;
        ann->arrow_head_type = 2;
        ann->button_shape = 0;
        ann->current_lock = 0;
        ann->control_update = 0;
        made = (ann->hidden_locks = MKP_list_create()) != nullptr;
    }
    if (made) {
        // The block enters the table only after the contexts above exist, because from here on a
        // lookup can find it. The toolbox follows, so that it is created for a block that already
        // has its handle.
        ann->self = handles().insert(ann);
        made = ann->self != 0 && (ann->toolbox = MKP_toolbox_create(ann)) != nullptr;
    }
    if (made) {
        ann->dpi = screenDpi();
        ann->menu_enabled = 1;
    }
    if (!made) {
        // The handle is withdrawn before anything is taken apart, so no lookup reaches a
        // half-destroyed block. A full unwind follows whichever step failed, and each failure is
        // reported as out of memory.
        if (ann->self != 0) handles().remove(ann->self);
        ann->marker = 0;
        destroyContexts(ann);
        MKP_mem_free(ann);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    return static_cast<MKP_error_code>(ann->self);
}

MKP_error_code MKP_annotation_destroy(MKP_annotation_handle handle) noexcept {
    // Removing the handle first makes this the only call that gets the block: a second destroy of
    // the same value finds nothing and is refused.
    auto* ann = static_cast<Annotation*>(handles().remove(handle));
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // The sound and automation modules are told while the contexts are still whole and the marker
    // is still set.
    MKP_sound_annotation_destroyed(ann);
    MKP_auto_annotation_destroyed(ann);
    ann->marker = 0;
    destroyContexts(ann);
    std::memset(ann, 0, sizeof *ann);
    MKP_mem_free(ann);
    return MKP_SUCCESS;
}

// The table settles whether the value names an entry; the marker then confirms that the block
// behind it is live. MKP_handle_valid uses the same test, so both agree on what a valid handle is.
Annotation* MKP_annotation_block(MKP_annotation_handle handle) noexcept {
    auto* ann = static_cast<Annotation*>(handles().find(handle));
    return ann != nullptr && ann->marker == kAnnotationMarker ? ann : nullptr;
}

int MKP_handle_valid(MKP_annotation_handle handle) noexcept {
    return MKP_annotation_block(handle) != nullptr ? 1 : 0;
}

// The result is untyped, so the caller must cast it to the type that belongs to the index. Indices
// do not follow the field order of the block: selection is 1 although next_attributes stands
// before it.
void* MKP_module_context(Annotation* ann, int index) noexcept {
    switch (index) {
        case kModuleObjectStore:
            return ann->object_store;
        case kModuleSelection:
            return ann->selection;
        case kModuleNextAttributes:
            return ann->next_attributes;
        case kModuleUndoBuffer:
            return ann->undo_buffer;
        case kModuleViewMapping:
            return ann->view_mapping;
        case kModuleResourceStore:
            return ann->resource_store;
        case kModuleToolbox:
            return ann->toolbox;
        default:
            return nullptr;
    }
}

// Nothing needs setting up, as the handle table is built on first use by handles().
int MKP_engine_init() noexcept {
    return 1;
}

int MKP_engine_term() noexcept {
    return 1;
}

}  // namespace mkp
