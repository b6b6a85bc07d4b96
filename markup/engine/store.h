// The object store of an annotation: the objects in drawing order (head
// topmost), each a record, an id and the operations of its type, with an
// index of the ids beside the list; and the registered user-defined types.
// Every per-object operation is dispatched through the object's type.
#ifndef MARKUP_ENGINE_STORE_H
#define MARKUP_ENGINE_STORE_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

#include "engine/list.h"

namespace mkp {

struct Annotation;
struct MKP_id_index;

// The operations of a built-in type, in table order; coordinates logical.
// Any may be absent.
struct MKP_object_ops {
    void (*paint)(Annotation* ann, uint8_t* rec, win::HDC dc);
    int (*hit_test)(Annotation* ann, uint8_t* rec, win::POINT point);
    void (*bounds_get)(Annotation* ann, uint8_t* rec, win::RECT* bounds);
    void (*move)(Annotation* ann, uint8_t* rec, win::POINT offset);
    void (*resize)(Annotation* ann, uint8_t* rec, const win::RECT* bounds);
    void (*pen_extent_get)(Annotation* ann, uint8_t* rec, win::SIZE* extent);
    void (*rotate)(Annotation* ann, uint8_t* rec, double degrees, double cos, double sin,
                   win::POINT pivot, win::POINT offset);
    void (*mirror)(Annotation* ann, uint8_t* rec, int32_t axis);
    void (*flip)(Annotation* ann, uint8_t* rec, int32_t axis);
    int (*attribute_set)(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t value);
    int (*attribute_get)(Annotation* ann, uint8_t* rec, uint16_t attribute, uintptr_t* value);
    int (*edit)(Annotation* ann, uint8_t* rec, win::HWND host);
    int (*activate)(Annotation* ann, uint8_t* rec, win::HWND host);
    void (*frame_get)(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame);
};

// What the creation dispatch needs of a built-in type besides its
// operations.
struct MKP_object_type {
    uint16_t code;
    uint32_t record_size;  // the prepared record
    MKP_object_ops ops;
    // Fills the type's fields of a prepared record from the next attributes.
    MKP_error_code (*prepare)(Annotation* ann, uint8_t* rec);
    // The rubber-band loop: 0 (the record complete when its ready flag is
    // set), -6 cancelled, -1 out of memory.
    MKP_error_code (*create)(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec);
    // Places a prepared record by a creation block (device units) whose
    // length has been checked.
    void (*from_block)(Annotation* ann, uint8_t* rec, const uint8_t* block);
    // Writes the object's description into a block of the needed size.
    void (*describe)(Annotation* ann, const uint8_t* rec, uint8_t* block);
};

// The built-in type of a code, or null when there is none.
const MKP_object_type* MKP_object_type_find(uint16_t code) noexcept;

struct MKP_object_node {
    uint32_t id;
    uint8_t* record;                   // owned
    const MKP_object_ops* ops;         // built-in types
    const MKP_user_object_type* user;  // user-defined types (the store's copy)
};

struct MKP_object_store {
    MKP_list* objects;     // MKP_object_node, head topmost
    MKP_list* user_types;  // MKP_user_object_type copies, newest first
    MKP_id_index* index;   // id -> the cell of the topmost node with it
};

// Modification types of InquireModify and Modify.
inline constexpr uint16_t kModifyMove = 0;
inline constexpr uint16_t kModifyResize = 1;
inline constexpr uint16_t kModifyRotate = 2;
inline constexpr uint16_t kModifyMirror = 3;
inline constexpr uint16_t kModifyFlip = 4;
inline constexpr uint16_t kModifyEdit = 5;
inline constexpr uint16_t kModifyAttribute = 6;

// Codes above this one use the user-defined calling convention.
inline constexpr uint16_t kLastReservedCode = 4096;

MKP_object_store* MKP_store_create() noexcept;
void MKP_store_destroy(MKP_object_store* store) noexcept;

// Adds a record (engine memory, taken by the store on success) under the
// next free id: the id, or -1, -3 for a code without a type, or -45 for a
// record shorter than its header or, of a built-in type, of a length other
// than the type's (the record is then the caller's again).
MKP_error_code MKP_store_add(Annotation* ann, uint8_t* record) noexcept;
// The same under a given id; the object becomes topmost.
MKP_error_code MKP_store_add_with_id(Annotation* ann, uint8_t* record, uint32_t id) noexcept;
MKP_error_code MKP_store_delete(Annotation* ann, uint32_t id) noexcept;
// The live record, or null.
uint8_t* MKP_store_record(Annotation* ann, uint32_t id) noexcept;
// A copy in engine memory (the caller's), or null.
uint8_t* MKP_store_record_copy(Annotation* ann, uint32_t id) noexcept;
// The live record becomes a copy of the given one: 0, -5, or -1.
MKP_error_code MKP_store_record_replace(Annotation* ann, uint32_t id,
                                        const uint8_t* record) noexcept;
// The record's length, or 0 for an unknown id.
uint32_t MKP_store_record_length(Annotation* ann, uint32_t id) noexcept;
// Copies the record into a buffer of at least its length: 0, or -5.
MKP_error_code MKP_store_record_read(Annotation* ann, uint32_t id, void* buffer) noexcept;
uint16_t MKP_store_code_get(Annotation* ann, uint32_t id) noexcept;
int MKP_store_exists(Annotation* ann, uint32_t id) noexcept;
// Top to bottom (first, next) and bottom to top (last, previous): 1 and the
// id, or 0 at the end.
int MKP_store_first(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept;
int MKP_store_next(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept;
int MKP_store_last(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept;
int MKP_store_previous(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept;

// Paints every object bottom to top into a DC whose window origin is the
// scroll origin; hidden locks and unfinished built-in objects are skipped.
void MKP_store_paint_all(Annotation* ann, win::HDC dc) noexcept;
void MKP_store_paint_one(Annotation* ann, win::HDC dc, uint32_t id) noexcept;
// The topmost object at a logical point (of the current lock, unless it is
// 0, and not hidden), or -5.
MKP_error_code MKP_store_hit_test(Annotation* ann, win::POINT logical) noexcept;
// The object's bounds in logical units: 0, or -5.
MKP_error_code MKP_store_bounds_get(Annotation* ann, uint32_t id, win::RECT* bounds) noexcept;

// Changes of one object, asked of and told to the owning control: 0 (also
// when the control refuses), or -5 for an unknown id or a missing operation.
MKP_error_code MKP_store_move(Annotation* ann, uint32_t id, win::POINT offset) noexcept;
MKP_error_code MKP_store_resize(Annotation* ann, uint32_t id, const win::RECT* bounds) noexcept;
MKP_error_code MKP_store_rotate(Annotation* ann, uint32_t id, double degrees, double cos,
                                double sin, win::POINT pivot, win::POINT offset) noexcept;
MKP_error_code MKP_store_mirror(Annotation* ann, uint32_t id, int32_t axis) noexcept;
MKP_error_code MKP_store_flip(Annotation* ann, uint32_t id, int32_t axis) noexcept;
// The minimum extent (1, 1 unless a built-in type says more): 0, or -5.
MKP_error_code MKP_store_pen_extent_get(Annotation* ann, uint32_t id, win::SIZE* extent) noexcept;
// 0, -5, or -35 when the type has no such attribute.
MKP_error_code MKP_store_attribute_set(Annotation* ann, uint32_t id, uint16_t attribute,
                                       uintptr_t value) noexcept;
MKP_error_code MKP_store_attribute_get(Annotation* ann, uint32_t id, uint16_t attribute,
                                       uintptr_t* value) noexcept;
// The type's own dialog: 0, -5, or -1000 when it reports failure.
MKP_error_code MKP_store_edit(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// The activation of a Button or Sound: its result, or 0.
MKP_error_code MKP_store_activate(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// The selection frame (kind 0 and the bounds without frame_get): 0, or -5.
MKP_error_code MKP_store_frame_get(Annotation* ann, uint32_t id, uint16_t* kind,
                                   win::RECT* frame) noexcept;

// Invalidates (with erase) the object's device area widened by 6 pixels.
void MKP_store_invalidate(Annotation* ann, win::HWND host, uint32_t id) noexcept;
void MKP_store_invalidate_all(Annotation* ann, win::HWND host) noexcept;
// To the top or the bottom of the drawing order; the client area is
// invalidated: 0, or -5.
MKP_error_code MKP_store_bring_to_front(Annotation* ann, win::HWND host, uint32_t id) noexcept;
MKP_error_code MKP_store_send_to_back(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// Calls back for each object, topmost first, until it answers 0: 0, or -5
// for an empty store.
MKP_error_code MKP_store_enumerate(Annotation* ann, MKP_enumerate_fn callback,
                                   uintptr_t user) noexcept;

MKP_error_code MKP_store_lock_set(Annotation* ann, uint32_t id, uint16_t lock) noexcept;
MKP_error_code MKP_store_lock_get(Annotation* ann, uint32_t id, uint16_t* lock) noexcept;
MKP_error_code MKP_store_tag_set(Annotation* ann, uint32_t id, uint32_t tag) noexcept;
MKP_error_code MKP_store_tag_get(Annotation* ann, uint32_t id, uint32_t* tag) noexcept;
// The hidden locks of the annotation: hide adds a lock not hidden yet (0,
// or -1), show takes it out (0), hidden answers 1 or 0.
MKP_error_code MKP_store_lock_hide(Annotation* ann, uint16_t lock) noexcept;
MKP_error_code MKP_store_lock_show(Annotation* ann, uint16_t lock) noexcept;
int MKP_store_lock_hidden(Annotation* ann, uint16_t lock) noexcept;

// 0 for codes up to 15 and registered user codes, else -3.
MKP_error_code MKP_store_code_valid(Annotation* ann, uint16_t code) noexcept;
// Registers a copy of the block: 0, -38 for a code registered already, -1.
MKP_error_code MKP_store_user_type_add(Annotation* ann, const MKP_user_object_type* type) noexcept;
// The registered type of a code, or null.
const MKP_user_object_type* MKP_store_user_type(Annotation* ann, uint16_t code) noexcept;
// The types with a raised-state bitmap: their number, their codes newest
// first, and the two bitmaps of a code (0 when not registered).
int MKP_store_user_type_count(Annotation* ann) noexcept;
int MKP_store_user_type_first(Annotation* ann, MKP_list_iterator* it, uint16_t* code) noexcept;
int MKP_store_user_type_next(Annotation* ann, MKP_list_iterator* it, uint16_t* code) noexcept;
MKP_error_code MKP_store_user_type_bitmaps(Annotation* ann, uint16_t code, win::HBITMAP* raised,
                                           win::HBITMAP* pressed) noexcept;

// Interactive creation from a logical press point: 0 and the record (the
// caller's; ready unless a creation of the type was running already, and
// null for a Redaction), or an error (-3, -30, -39, -6, -1).
MKP_error_code MKP_store_create_interactive(Annotation* ann, win::HWND host, uint16_t code,
                                            win::POINT logical, uint8_t** record) noexcept;
// Creation from a block (its whole length readable): the object's id, or
// -3, -36, -1. kNewId asks for a new id; an existing object with the id
// given is replaced.
inline constexpr uint32_t kNewId = 0xFFFFFFFF;
MKP_error_code MKP_store_create_indirect(Annotation* ann, uint32_t id,
                                         const uint8_t* block) noexcept;
// The bytes an object's description needs (user-defined: its record): 0,
// -5, or -3 for an unregistered code.
MKP_error_code MKP_store_desc_size(Annotation* ann, uint32_t id, uint32_t* size) noexcept;
// Fills a block whose size field the caller has set: 0, -5, -3, or -36 when
// the size field is smaller than needed.
MKP_error_code MKP_store_desc_get(Annotation* ann, uint32_t id, uint8_t* block) noexcept;

// The bytes a creation block of this code needs, read from its first bytes
// (`available` of them readable); 0 when they do not say (too few bytes or
// a bad count).
uint32_t MKP_block_size(Annotation* ann, const uint8_t* block, uint32_t available) noexcept;
// The length a built-in record of this code must have (0 when its length
// fields do not fit), or the record's own length for other codes.
uint32_t MKP_record_expected_length(const uint8_t* record, uint32_t available) noexcept;

// Record fields that name resources; null for types without them.
uint8_t* MKP_record_string_id(uint8_t* record) noexcept;  // u32
uint8_t* MKP_record_font_id(uint8_t* record) noexcept;    // u16
uint8_t* MKP_record_bitmap_id(uint8_t* record) noexcept;  // u32
bool MKP_code_activates(uint16_t code) noexcept;
bool MKP_code_has_edit(uint16_t code) noexcept;
bool MKP_code_enter_leave(uint16_t code) noexcept;

}  // namespace mkp

#endif
