// Annotation handles: the block behind each handle with the engine's module
// contexts and the per-annotation settings, and the table that names the
// blocks by 32-bit values (a slot and a generation, so that a destroyed or
// made-up value is refused without being dereferenced).
#ifndef MARKUP_ENGINE_HANDLE_H
#define MARKUP_ENGINE_HANDLE_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

namespace mkp {

struct MKP_list;
struct MKP_object_store;
struct MKP_next_attributes;
struct MKP_view_mapping;
struct MKP_resource_store;
struct MKP_selection;
struct MKP_undo_buffer;

inline constexpr uint32_t kAnnotationMarker = 0xD2A45F9C;

// The block behind an annotation handle.
struct Annotation {
    uint32_t marker;                       // kAnnotationMarker while live
    MKP_object_store* object_store;        // module 0
    MKP_next_attributes* next_attributes;  // module 2
    MKP_selection* selection;              // module 1
    MKP_undo_buffer* undo_buffer;          // module 3
    MKP_view_mapping* view_mapping;        // module 4
    MKP_resource_store* resource_store;    // module 5
    uint32_t clipboard_format;             // the private object format
    uint32_t clip_to_paint_rect;           // painting clips to the caller's rectangle
    uint16_t run_mode;                     // 0 none, 1 edit, 2 run, 3, 4 paint only
    uint16_t arrow_head_size;              // of new Arrows
    uint16_t arrow_head_type;
    uint16_t button_shape;  // of new Buttons: 0 square, 1 round
    void* toolbox;          // module 6
    uint16_t toolbox_behavior;
    uint16_t current_lock;  // lock of new objects; limits hit testing
    uint32_t control_update;
    uint16_t dpi;
    uint32_t menu_enabled;
    MKP_list* hidden_locks;      // u16 lock numbers, newest first
    MKP_annotation_handle self;  // the value that names this block
};

// Module indices of MKP_module_context.
inline constexpr int kModuleObjectStore = 0;
inline constexpr int kModuleSelection = 1;
inline constexpr int kModuleNextAttributes = 2;
inline constexpr int kModuleUndoBuffer = 3;
inline constexpr int kModuleViewMapping = 4;
inline constexpr int kModuleResourceStore = 5;
inline constexpr int kModuleToolbox = 6;

// A new annotation's handle, or -1 with nothing left allocated.
MKP_error_code MKP_annotation_create() noexcept;
// 0, or -2 for a handle that names no live annotation.
MKP_error_code MKP_annotation_destroy(MKP_annotation_handle handle) noexcept;
// 1 when the handle names a live annotation, else 0.
int MKP_handle_valid(MKP_annotation_handle handle) noexcept;
// The block of a live annotation, or null.
Annotation* MKP_annotation_block(MKP_annotation_handle handle) noexcept;
// The context of module `index`, or null for any other index.
void* MKP_module_context(Annotation* ann, int index) noexcept;

// Called when the library is loaded and unloaded; they answer 1.
int MKP_engine_init() noexcept;
int MKP_engine_term() noexcept;

}  // namespace mkp

#endif
