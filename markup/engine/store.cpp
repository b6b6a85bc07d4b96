// The object store: nodes in drawing order, the id index beside them, the
// dispatch of every per-object operation, locks, tags and enumeration.
#include "engine/store.h"

#include <win/update.h>

#include <cstddef>
#include <cstring>

#include "engine/handle.h"
#include "engine/hooks.h"
#include "engine/idindex.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/selection.h"
#include "engine/view.h"

namespace mkp {

namespace {

// The process-wide id counter.
uint32_t idCounter = 0;

// The comparison is strict: 4096 itself is still looked up among the built-in types, and 4097 is
// the first code that takes the user-defined path.
bool isUserCode(uint16_t code) {
    return code > kLastReservedCode;
}

// The cell's data pointer is untyped, so this may be used only on cells of the objects list, not
// on those of user_types or the hidden locks.
MKP_object_node* nodeOf(const MKP_list_cell* cell) {
    return static_cast<MKP_object_node*>(cell->data);
}

// Goes through the index and does not walk the list. Several nodes may share an id, and the answer
// is then the cell of the topmost one.
MKP_list_cell* findCell(Annotation* ann, uint32_t id) {
    MKP_id_entry* e = MKP_index_find(ann->object_store->index, id);
    return e != nullptr ? e->cell : nullptr;
}

MKP_object_node* findNode(Annotation* ann, uint32_t id) {
    MKP_list_cell* cell = findCell(ann, id);
    return cell != nullptr ? nodeOf(cell) : nullptr;
}

// After a node with this id left its place (unlinked or moved): the index
// names the topmost node with the id again.
void reindex(Annotation* ann, uint32_t id, bool removed) {
    // Must run after the list has been changed, because the scan below takes the new order as it
    // finds it. The entry's count is the number of nodes that carry the id.
    MKP_object_store* s = ann->object_store;
    MKP_id_entry* e = MKP_index_find(s->index, id);
    if (e == nullptr) return;
    // The count drops only for a removal, as the && skips the decrement after a move. At zero no
    // node is left to name, so the entry goes too.
    if (removed && --e->count == 0) {
        MKP_index_erase(s->index, id);
        return;
    }
    // A single node that only moved keeps its cell, so the entry is still right and the scan is
    // spared. After a removal the scan is needed even at count 1, since the entry still names the
    // unlinked cell.
    if (e->count == 1 && !removed) return;
    // The head is topmost, so the first match from there is the node the index has to name.
    for (MKP_list_cell* c = s->objects->header->head; c != nullptr; c = c->next) {
        if (nodeOf(c)->id == id) {
            e->cell = c;
            return;
        }
    }
}

// Each entry of the hidden list is one uint16_t, so the search compares two bytes at offset 0 of
// the entry's data.
bool lockHidden(Annotation* ann, uint16_t lock) {
    return MKP_list_find(ann->hidden_locks, &lock, 0, sizeof lock) != nullptr;
}

// The two corners are converted separately and are not put in order afterwards.
win::RECT rectToDevice(const Annotation* ann, const win::RECT& r) {
    win::POINT a = MKP_view_to_device(ann, {r.left, r.top});
    win::POINT b = MKP_view_to_device(ann, {r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

win::RECT rectToLogical(const Annotation* ann, const win::RECT& r) {
    win::POINT a = MKP_view_to_logical(ann, {r.left, r.top});
    win::POINT b = MKP_view_to_logical(ann, {r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

// User-defined types get the control's own handle, the id and the record; built-in types get the
// annotation. The ready test applies to built-in records only, so a user-defined object is painted
// whatever state its record is in.
void paintNode(Annotation* ann, win::HDC dc, MKP_object_node* n) {
    if (lockHidden(ann, MKP_rec_lock(n->record))) return;
    if (n->user != nullptr) {
        if (n->user->paint != nullptr) n->user->paint(ann->self, dc, n->id, n->record);
    } else if (n->ops->paint != nullptr && MKP_rec_ready(n->record)) {
        n->ops->paint(ann, n->record, dc);
    }
}

// The bounds of a node in logical units; false when it has none.
bool boundsOf(Annotation* ann, MKP_object_node* n, win::RECT* bounds) {
    // The user-defined callback works in device units. What the rectangle holds on entry is
    // converted and handed to it, so the caller must have initialised the rectangle; the result is
    // converted back to logical units.
    if (n->user != nullptr) {
        if (n->user->bounds_get == nullptr) return false;
        win::RECT device = rectToDevice(ann, *bounds);
        n->user->bounds_get(ann->self, n->id, n->record, &device);
        *bounds = rectToLogical(ann, device);
        return true;
    }
    if (n->ops->bounds_get == nullptr) return false;
    n->ops->bounds_get(ann, n->record, bounds);
    return true;
}

void invalidateNode(Annotation* ann, win::HWND host, MKP_object_node* n, win::POINT origin) {
    // Zeroed because boundsOf reads the rectangle before it calls a user-defined type.
    win::RECT bounds{};
    if (!boundsOf(ann, n, &bounds)) return;
    // Device units less the scroll origin give client coordinates, which InvalidateRect expects.
    // With d.left 100, d.right 200 and origin.x 40 the area runs from 54 to 166. The sums are made
    // in 64 bits so that neither the margin nor the negated origin can overflow before MKP_add32.
    win::RECT d = rectToDevice(ann, bounds);
    win::RECT area{MKP_add32(int64_t(d.left) - 6, -int64_t(origin.x)),
                   MKP_add32(int64_t(d.top) - 6, -int64_t(origin.y)),
                   MKP_add32(int64_t(d.right) + 6, -int64_t(origin.x)),
                   MKP_add32(int64_t(d.bottom) + 6, -int64_t(origin.y))};
    win::InvalidateRect(host, &area, win::TRUE);
}

// One change of an object: missing node or operation -5; refused by the
// control 0 and nothing done; else the change and the control told.
template <class Has, class Call>
MKP_error_code change(Annotation* ann, uint32_t id, uint16_t type, Has has, Call call) {
    // The operation is looked for before the control is asked, so the control is not bothered with
    // a change the type cannot make.
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr || !has(n)) return MKP_ERR_NO_MATCH;
    // A refusal gives the same 0 as a finished change, so the caller cannot tell the two apart
    // from the result.
    if (MKP_hook_inquire_modify(ann, id, type) == 0) return MKP_SUCCESS;
    // The operation reports nothing back, so the control is told of the change in any case once it
    // has run.
    call(n);
    MKP_hook_modify(ann, id, type);
    return MKP_SUCCESS;
}

// Frees what the node owns and then the node. The user type is left alone, as it belongs to the
// store's list of types and other nodes may share it. The cell must already be out of the list.
void freeNode(MKP_object_node* n) {
    MKP_mem_free(n->record);
    MKP_mem_free(n);
}

// The node's type for a record: the operations or the user type; -3 when
// the code has none, -45 for a record whose length does not fit its type.
MKP_error_code typeOf(Annotation* ann, const uint8_t* record, const MKP_object_ops** ops,
                      const MKP_user_object_type** user) {
    // On success exactly one of the two outputs is set. The other methods rely on this: they test
    // the node's user pointer and, when it is null, use the operations without a further test.
    const uint32_t length = MKP_rec_length(record);
    // This return comes before the outputs are written, so callers may read them only on success.
    if (length < kHeaderSize) return MKP_ERR_INVALID_VALUE;
    const uint16_t code = MKP_rec_code(record);
    *ops = nullptr;
    *user = nullptr;
    // For a user-defined record only the minimum length is checked, because its layout is known to
    // its own callbacks alone.
    if (isUserCode(code)) {
        *user = MKP_store_user_type(ann, code);
        return *user != nullptr ? MKP_SUCCESS : MKP_ERR_OBJECT_CODE_INVALID;
    }
    const MKP_object_type* type = MKP_object_type_find(code);
    if (type == nullptr) return MKP_ERR_OBJECT_CODE_INVALID;
    // A built-in record must have exactly the length its type and its own length fields call for,
    // neither shorter nor longer.
    if (MKP_record_expected_length(record, length) != length) return MKP_ERR_INVALID_VALUE;
    *ops = &type->ops;
    return MKP_SUCCESS;
}

}  // namespace

MKP_object_store* MKP_store_create() noexcept {
    // Zeroed memory leaves the later members null when an earlier creation fails, so the
    // half-built store can go to MKP_store_destroy.
    auto* s = static_cast<MKP_object_store*>(MKP_mem_alloc_zero(sizeof(MKP_object_store)));
    if (s == nullptr) return nullptr;
    // The || chain stops at the first failure, so the members after it stay null.
    if ((s->objects = MKP_list_create()) == nullptr ||
        (s->user_types = MKP_list_create()) == nullptr ||
        (s->index = MKP_index_create()) == nullptr) {
        MKP_store_destroy(s);
        return nullptr;
    }
    return s;
}

void MKP_store_destroy(MKP_object_store* store) noexcept {
    if (store == nullptr) return;
    // Null when the very first creation in MKP_store_create failed; the loop below would otherwise
    // read through it.
    if (store->objects != nullptr) {
        for (MKP_list_cell* c = store->objects->header->head; c != nullptr; c = c->next) {
            // The list knows the nodes only as plain data, so the records they own have to be
            // freed first, while the nodes can still be read.
            MKP_mem_free(nodeOf(c)->record);
        }
        MKP_list_destroy_with_data(store->objects);
    }
    MKP_list_destroy_with_data(store->user_types);
    MKP_index_destroy(store->index);
    MKP_mem_free(store);
}

MKP_error_code MKP_store_add(Annotation* ann, uint8_t* record) noexcept {
    // The counter is shared by all annotations of the process, so the ids within one store may
    // have gaps.
    const uint32_t start = idCounter;
    // Skips ids in use in this store: with the counter at 5 and ids 5 and 6 taken, the object gets
    // 7 and the counter ends at 8. The counter wraps round after its largest value, and coming
    // back to the start means that no id is free.
    while (MKP_store_exists(ann, idCounter)) {
        if (++idCounter == start) return MKP_ERR_OUT_OF_MEMORY;
    }
    const uint32_t id = idCounter;
    MKP_error_code result = MKP_store_add_with_id(ann, record, id);
    // The counter moves on only when the object was added, so after a failure the next call tries
    // the same id again.
    if (result == static_cast<MKP_error_code>(id)) ++idCounter;
    return result;
}

MKP_error_code MKP_store_add_with_id(Annotation* ann, uint8_t* record, uint32_t id) noexcept {
    const MKP_object_ops* ops;
    const MKP_user_object_type* user;
    // The type is settled before anything is allocated, so a refused record leaves the store
    // unchanged.
    if (MKP_error_code e = typeOf(ann, record, &ops, &user); e != MKP_SUCCESS) return e;
    MKP_object_store* s = ann->object_store;
    // Room in the index is made first, because MKP_index_add_top below has no failure path and
    // runs when the node is already in the list.
    if (!MKP_index_reserve(s->index)) return MKP_ERR_OUT_OF_MEMORY;
    auto* n = static_cast<MKP_object_node*>(MKP_mem_alloc(sizeof(MKP_object_node)));
    if (n == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    *n = MKP_object_node{id, record, ops, user};
    // The front of the list is the top of the drawing order. An id already in use is not refused:
    // the new node then hides the older one from lookups by id until it is deleted or moved below
    // it.
    MKP_list_cell* cell = MKP_list_push_front_cell(s->objects, n);
    if (cell == nullptr) {
        // Only the node is freed. The record remains the caller's on every failure.
        MKP_mem_free(n);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    MKP_index_add_top(s->index, id, cell);
    return static_cast<MKP_error_code>(id);
}

MKP_error_code MKP_store_delete(Annotation* ann, uint32_t id) noexcept {
    MKP_list_cell* cell = findCell(ann, id);
    if (cell == nullptr) return MKP_ERR_NO_MATCH;
    // The node is taken from the cell before the unlink, after which the cell must not be used.
    MKP_object_node* n = nodeOf(cell);
    MKP_list_unlink(ann->object_store->objects, cell);
    // Runs after the unlink so that the scan cannot find the node being deleted. If two nodes had
    // the id, the lower one now answers to it.
    reindex(ann, id, true);
    freeNode(n);
    return MKP_SUCCESS;
}

// The pointer stays owned by the store. It ends with the object, and also when
// MKP_store_record_replace brings a record of another length.
uint8_t* MKP_store_record(Annotation* ann, uint32_t id) noexcept {
    MKP_object_node* n = findNode(ann, id);
    return n != nullptr ? n->record : nullptr;
}

// Null stands for an unknown id as well as for a lack of memory.
uint8_t* MKP_store_record_copy(Annotation* ann, uint32_t id) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return nullptr;
    const uint32_t length = MKP_rec_length(n->record);
    auto* copy = static_cast<uint8_t*>(MKP_mem_alloc(length));
    if (copy != nullptr) std::memcpy(copy, n->record, length);
    return copy;
}

MKP_error_code MKP_store_record_replace(Annotation* ann, uint32_t id,
                                        const uint8_t* record) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    // The record must stay one of the node's type.
    const MKP_object_ops* ops;
    const MKP_user_object_type* user;
    // The node keeps the operations it was created with, so a record with another code would be
    // handed to the wrong type. The lookup below only checks the record; its outputs are not
    // stored.
    if (MKP_rec_code(record) != MKP_rec_code(n->record)) return MKP_ERR_INVALID_VALUE;
    if (MKP_error_code e = typeOf(ann, record, &ops, &user); e != MKP_SUCCESS) return e;
    const uint32_t length = MKP_rec_length(record);
    // With equal lengths the record is overwritten in place, and pointers from MKP_store_record
    // stay valid.
    if (length != MKP_rec_length(n->record)) {
        // The new memory is taken before the old record is freed, so a failure leaves the object
        // as it was.
        auto* grown = static_cast<uint8_t*>(MKP_mem_alloc(length));
        if (grown == nullptr) return MKP_ERR_OUT_OF_MEMORY;
        MKP_mem_free(n->record);
        n->record = grown;
    }
    // A move and not a plain copy, since the caller may pass the live record itself. In that case
    // the lengths agree and nothing has been freed above.
    std::memmove(n->record, record, length);
    return MKP_SUCCESS;
}

uint32_t MKP_store_record_length(Annotation* ann, uint32_t id) noexcept {
    MKP_object_node* n = findNode(ann, id);
    return n != nullptr ? MKP_rec_length(n->record) : 0;
}

MKP_error_code MKP_store_record_read(Annotation* ann, uint32_t id, void* buffer) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    // The buffer's size is not passed in, so the caller must take it from MKP_store_record_length
    // beforehand.
    std::memcpy(buffer, n->record, MKP_rec_length(n->record));
    return MKP_SUCCESS;
}

// An unknown id answers 0.
uint16_t MKP_store_code_get(Annotation* ann, uint32_t id) noexcept {
    MKP_object_node* n = findNode(ann, id);
    return n != nullptr ? MKP_rec_code(n->record) : 0;
}

int MKP_store_exists(Annotation* ann, uint32_t id) noexcept {
    return findCell(ann, id) != nullptr ? 1 : 0;
}

// Sets up the iterator that MKP_store_next goes on with. At the end of the list, or for an empty
// store, the id is left unwritten.
int MKP_store_first(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept {
    void* data;
    if (!MKP_list_first(ann->object_store->objects, it, &data)) return 0;
    *id = static_cast<MKP_object_node*>(data)->id;
    return 1;
}

int MKP_store_next(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept {
    void* data;
    if (!MKP_list_next(ann->object_store->objects, it, &data)) return 0;
    *id = static_cast<MKP_object_node*>(data)->id;
    return 1;
}

// The start of the upward walk; MKP_store_previous goes on from this iterator.
int MKP_store_last(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept {
    void* data;
    if (!MKP_list_last(ann->object_store->objects, it, &data)) return 0;
    *id = static_cast<MKP_object_node*>(data)->id;
    return 1;
}

int MKP_store_previous(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept {
    void* data;
    if (!MKP_list_previous(ann->object_store->objects, it, &data)) return 0;
    *id = static_cast<MKP_object_node*>(data)->id;
    return 1;
}

void MKP_store_paint_all(Annotation* ann, win::HDC dc) noexcept {
    // From the tail to the head, so that upper objects are painted over lower ones.
    for (MKP_list_cell* c = ann->object_store->objects->header->tail; c != nullptr;
         c = c->previous) {
        paintNode(ann, dc, nodeOf(c));
    }
}

// Objects lying above this one are not painted again, so it may cover them in the DC.
void MKP_store_paint_one(Annotation* ann, win::HDC dc, uint32_t id) noexcept {
    if (MKP_object_node* n = findNode(ann, id)) paintNode(ann, dc, n);
}

MKP_error_code MKP_store_hit_test(Annotation* ann, win::POINT logical) noexcept {
    const uint16_t current = ann->current_lock;
    for (MKP_list_cell* c = ann->object_store->objects->header->head; c != nullptr; c = c->next) {
        MKP_object_node* n = nodeOf(c);
        const uint16_t lock = MKP_rec_lock(n->record);
        // A current lock of 0 admits every lock; otherwise only objects of exactly that lock
        // count. With 2 current, an object of lock 3 is passed over and those below it are tried.
        if ((current != 0 && lock != current) || lockHidden(ann, lock)) continue;
        bool hit = false;
        if (n->user != nullptr) {
            // An absent hit test counts as a miss, so the search goes on with the next object
            // down. User-defined types are given the point in device units.
            hit = n->user->hit_test != nullptr &&
                  n->user->hit_test(ann->self, n->id, n->record,
                                    MKP_view_to_device(ann, logical)) != 0;
        } else {
            hit = n->ops->hit_test != nullptr && n->ops->hit_test(ann, n->record, logical) != 0;
        }
        if (hit) return static_cast<MKP_error_code>(n->id);
    }
    return MKP_ERR_NO_MATCH;
}

MKP_error_code MKP_store_bounds_get(Annotation* ann, uint32_t id, win::RECT* bounds) noexcept {
    MKP_object_node* n = findNode(ann, id);
    // For a user-defined type the caller's rectangle is read as well as written; see boundsOf.
    if (n == nullptr || !boundsOf(ann, n, bounds)) return MKP_ERR_NO_MATCH;
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_move(Annotation* ann, uint32_t id, win::POINT offset) noexcept {
    // The test and the call choose the table by the same user pointer, so the operation that was
    // tested is the one that runs. The user-defined callback gets the offset in device units.
    return change(
        ann, id, kModifyMove,
        [](MKP_object_node* n) {
            return n->user ? n->user->move != nullptr : n->ops->move != nullptr;
        },
        [&](MKP_object_node* n) {
            if (n->user) {
                n->user->move(ann->self, n->id, n->record, MKP_view_to_device(ann, offset));
            } else {
                n->ops->move(ann, n->record, offset);
            }
        });
}

MKP_error_code MKP_store_resize(Annotation* ann, uint32_t id, const win::RECT* bounds) noexcept {
    return change(
        ann, id, kModifyResize,
        [](MKP_object_node* n) {
            return n->user ? n->user->resize != nullptr : n->ops->resize != nullptr;
        },
        [&](MKP_object_node* n) {
            if (n->user) {
                // Converted into a local, as the caller's bounds are const. The callback may use
                // this rectangle only during the call.
                win::RECT device = rectToDevice(ann, *bounds);
                n->user->resize(ann->self, n->id, n->record, &device);
            } else {
                n->ops->resize(ann, n->record, bounds);
            }
        });
}

MKP_error_code MKP_store_rotate(Annotation* ann, uint32_t id, double degrees, double cos,
                                double sin, win::POINT pivot, win::POINT offset) noexcept {
    return change(
        ann, id, kModifyRotate,
        [](MKP_object_node* n) {
            return n->user ? n->user->rotate != nullptr : n->ops->rotate != nullptr;
        },
        [&](MKP_object_node* n) {
            if (n->user) {
                // A user-defined type gets only the angle and the pivot. The sine, cosine and
                // offset go to built-in types alone and are passed on as the caller worked them
                // out.
                n->user->rotate(ann->self, n->id, n->record, degrees,
                                MKP_view_to_device(ann, pivot));
            } else {
                n->ops->rotate(ann, n->record, degrees, cos, sin, pivot, offset);
            }
        });
}

MKP_error_code MKP_store_mirror(Annotation* ann, uint32_t id, int32_t axis) noexcept {
    return change(
        ann, id, kModifyMirror,
        [](MKP_object_node* n) {
            return n->user ? n->user->mirror != nullptr : n->ops->mirror != nullptr;
        },
        [&](MKP_object_node* n) {
            if (n->user) {
                // The axis is a vertical line, given by its x. The mapping takes whole points, so
                // a point with y 0 is converted and only its x is used.
                n->user->mirror(ann->self, n->id, n->record, MKP_view_to_device(ann, {axis, 0}).x);
            } else {
                n->ops->mirror(ann, n->record, axis);
            }
        });
}

MKP_error_code MKP_store_flip(Annotation* ann, uint32_t id, int32_t axis) noexcept {
    return change(
        ann, id, kModifyFlip,
        [](MKP_object_node* n) {
            return n->user ? n->user->flip != nullptr : n->ops->flip != nullptr;
        },
        [&](MKP_object_node* n) {
            if (n->user) {
                // As for the mirror axis, but here the line is horizontal and the y of the
                // converted point counts.
                n->user->flip(ann->self, n->id, n->record, MKP_view_to_device(ann, {0, axis}).y);
            } else {
                n->ops->flip(ann, n->record, axis);
            }
        });
}

MKP_error_code MKP_store_pen_extent_get(Annotation* ann, uint32_t id, win::SIZE* extent) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    *extent = {1, 1};
    // The default of 1, 1 is in place before the call, so it stands for user-defined types and for
    // built-in ones without this operation.
    if (n->user == nullptr && n->ops->pen_extent_get != nullptr) {
        n->ops->pen_extent_get(ann, n->record, extent);
    }
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_attribute_set(Annotation* ann, uint32_t id, uint16_t attribute,
                                       uintptr_t value) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    // An operation the type lacks gives -5, while an attribute that an existing operation does not
    // take gives -35 further down.
    if (n->user ? n->user->attribute_set == nullptr : n->ops->attribute_set == nullptr) {
        return MKP_ERR_NO_MATCH;
    }
    // This does not go through change() because the operation answers whether it took the
    // attribute. The control may therefore be asked and then, when nothing was changed, not told.
    if (MKP_hook_inquire_modify(ann, id, kModifyAttribute) == 0) return MKP_SUCCESS;
    int taken = n->user ? n->user->attribute_set(ann->self, id, n->record, attribute, value)
                        : n->ops->attribute_set(ann, n->record, attribute, value);
    if (taken == 0) return MKP_ERR_ATTRIBUTE_UNUSED;
    MKP_hook_modify(ann, id, kModifyAttribute);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_attribute_get(Annotation* ann, uint32_t id, uint16_t attribute,
                                       uintptr_t* value) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    if (n->user ? n->user->attribute_get == nullptr : n->ops->attribute_get == nullptr) {
        return MKP_ERR_NO_MATCH;
    }
    // Reading alters nothing, so neither hook is called.
    int found = n->user ? n->user->attribute_get(ann->self, id, n->record, attribute, value)
                        : n->ops->attribute_get(ann, n->record, attribute, value);
    return found != 0 ? MKP_SUCCESS : MKP_ERR_ATTRIBUTE_UNUSED;
}

MKP_error_code MKP_store_edit(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    MKP_object_node* n = findNode(ann, id);
    // User-defined types have no edit operation here. For built-in ones both the code and the
    // table must allow it.
    if (n == nullptr || n->user != nullptr || !MKP_code_has_edit(MKP_rec_code(n->record)) ||
        n->ops->edit == nullptr) {
        return MKP_ERR_NO_MATCH;
    }
    if (MKP_hook_inquire_modify(ann, id, kModifyEdit) == 0) return MKP_SUCCESS;
    // The control is told only of an edit that succeeded, so a failed dialog brings no Modify
    // after the inquiry.
    if (n->ops->edit(ann, n->record, host) == 0) return MKP_ERR_EDIT_FAILED;
    MKP_hook_modify(ann, id, kModifyEdit);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_activate(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr || n->user != nullptr || !MKP_code_activates(MKP_rec_code(n->record)) ||
        n->ops->activate == nullptr) {
        // An unknown id or an object that cannot be activated is no error here, unlike in
        // MKP_store_edit.
        return MKP_SUCCESS;
    }
    return n->ops->activate(ann, n->record, host);
}

MKP_error_code MKP_store_frame_get(Annotation* ann, uint32_t id, uint16_t* kind,
                                   win::RECT* frame) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    // A type that draws its own frame sets both outputs. For the others the kind is 0, written
    // even when the bounds are then missing and the answer is -5.
    if (n->user == nullptr && n->ops->frame_get != nullptr) {
        n->ops->frame_get(ann, n->record, kind, frame);
        return MKP_SUCCESS;
    }
    *kind = 0;
    return boundsOf(ann, n, frame) ? MKP_SUCCESS : MKP_ERR_NO_MATCH;
}

void MKP_store_invalidate(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n != nullptr) invalidateNode(ann, host, n, MKP_view_origin_get(ann, host));
}

void MKP_store_invalidate_all(Annotation* ann, win::HWND host) noexcept {
    // The scroll origin is the same for all objects, so it is fetched once before the loop.
    // Objects without bounds are passed over by invalidateNode.
    const win::POINT origin = MKP_view_origin_get(ann, host);
    for (MKP_list_cell* c = ann->object_store->objects->header->head; c != nullptr; c = c->next) {
        invalidateNode(ann, host, nodeOf(c), origin);
    }
}

MKP_error_code MKP_store_bring_to_front(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    MKP_list_cell* cell = findCell(ann, id);
    if (cell == nullptr) return MKP_ERR_NO_MATCH;
    MKP_list_move_to_front(ann->object_store->objects, cell);
    // The index named the topmost node with the id already, and that node is now at the head, so a
    // scan finds the same cell again.
    reindex(ann, id, false);
    win::InvalidateRect(host, nullptr, win::TRUE);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_send_to_back(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    MKP_list_cell* cell = findCell(ann, id);
    if (cell == nullptr) return MKP_ERR_NO_MATCH;
    MKP_list_move_to_back(ann->object_store->objects, cell);
    // With the order 7, 3, 7 the upper 7 goes below the other one, and the index must change to
    // the node that is now the higher of the two.
    reindex(ann, id, false);
    win::InvalidateRect(host, nullptr, win::TRUE);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_enumerate(Annotation* ann, MKP_enumerate_fn callback,
                                   uintptr_t user) noexcept {
    MKP_list* objects = ann->object_store->objects;
    const int32_t count = MKP_list_count(objects);
    // Answered before the allocation, so no block of zero bytes is asked for.
    if (count == 0) return MKP_ERR_NO_MATCH;
    // The ids as they stand, so that the callback may change the store.
    auto* ids = static_cast<uint32_t*>(MKP_mem_alloc(sizeof(uint32_t) * size_t(count)));
    if (ids == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    int32_t i = 0;
    for (MKP_list_cell* c = objects->header->head; c != nullptr; c = c->next)
        ids[i++] = nodeOf(c)->id;
    for (i = 0; i < count; ++i) {
        // Looked up afresh each time, since an earlier callback may have deleted the object; such
        // ids are skipped. Objects added meanwhile are not in the copied ids and are not reported.
        MKP_object_node* n = findNode(ann, ids[i]);
        if (n == nullptr) continue;
        // Stopping early still leads to the free below and to a result of 0.
        if (callback(ann->self, n->id, MKP_rec_code(n->record), user) == 0) break;
    }
    MKP_mem_free(ids);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_lock_set(Annotation* ann, uint32_t id, uint16_t lock) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    // Written straight into the record; the control is neither asked nor told, and nothing is
    // invalidated.
    MKP_rec_put<uint16_t>(n->record, kOffLock, lock);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_lock_get(Annotation* ann, uint32_t id, uint16_t* lock) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    *lock = MKP_rec_lock(n->record);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_tag_set(Annotation* ann, uint32_t id, uint32_t tag) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    // Like the lock, the tag lives in the record, so it goes along with MKP_store_record_copy.
    MKP_rec_put<uint32_t>(n->record, kOffTag, tag);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_tag_get(Annotation* ann, uint32_t id, uint32_t* tag) noexcept {
    MKP_object_node* n = findNode(ann, id);
    if (n == nullptr) return MKP_ERR_NO_MATCH;
    *tag = MKP_rec_get<uint32_t>(n->record, kOffTag);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_lock_hide(Annotation* ann, uint16_t lock) noexcept {
    // Hiding twice must not add a second entry, or one MKP_store_lock_show might leave the lock
    // hidden.
    if (lockHidden(ann, lock)) return MKP_SUCCESS;
    auto* entry = static_cast<uint16_t*>(MKP_mem_alloc(sizeof(uint16_t)));
    if (entry == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    *entry = lock;
    if (!MKP_list_push_front(ann->hidden_locks, entry)) {
        // The list did not take the entry, so it is still this function's to free.
        MKP_mem_free(entry);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    // Comes last, so that a failed hide leaves the selection as it was. Repainting is left to the
    // caller.
    MKP_sel_remove_lock(ann, lock);
    return MKP_SUCCESS;
}

MKP_error_code MKP_store_lock_show(Annotation* ann, uint16_t lock) noexcept {
    // A lock that was not hidden also gives 0.
    MKP_list_remove_with_data(ann->hidden_locks, &lock, 0, sizeof lock);
    return MKP_SUCCESS;
}

int MKP_store_lock_hidden(Annotation* ann, uint16_t lock) noexcept {
    return lockHidden(ann, lock) ? 1 : 0;
}

MKP_error_code MKP_store_code_valid(Annotation* ann, uint16_t code) noexcept {
    // Codes 0 to 15 pass by number alone, without a look at the table of built-in types; 16 passes
    // only when a type is registered under it.
    if (code <= 15 || MKP_store_user_type(ann, code) != nullptr) return MKP_SUCCESS;
    return MKP_ERR_OBJECT_CODE_INVALID;
}

// Compares the code field inside each registered block. The pointer leads to the store's own copy,
// and nodes keep it, so a type must stay registered as long as objects of it exist.
const MKP_user_object_type* MKP_store_user_type(Annotation* ann, uint16_t code) noexcept {
    return static_cast<const MKP_user_object_type*>(MKP_list_find(
        ann->object_store->user_types, &code, offsetof(MKP_user_object_type, code), sizeof code));
}

MKP_error_code MKP_store_user_type_add(Annotation* ann, const MKP_user_object_type* type) noexcept {
    // Registering a code again does not replace the first type, since existing objects may be
    // using it.
    if (MKP_store_user_type(ann, type->code) != nullptr) return MKP_ERR_OBJECT_PREVIOUSLY_DEFINED;
    auto* copy = static_cast<MKP_user_object_type*>(MKP_mem_alloc(sizeof(MKP_user_object_type)));
    if (copy == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    *copy = *type;
    // The caller's block may go after this, but what it points to, such as the callbacks and
    // bitmaps, is copied only as pointers and handles and must stay valid.
    if (!MKP_list_push_front(ann->object_store->user_types, copy)) {
        MKP_mem_free(copy);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    return MKP_SUCCESS;
}

int MKP_store_user_type_count(Annotation* ann) noexcept {
    int count = 0;
    MKP_list* types = ann->object_store->user_types;
    for (MKP_list_cell* c = types->header->head; c != nullptr; c = c->next) {
        // Types registered without a raised-state bitmap are left out of the number.
        if (static_cast<const MKP_user_object_type*>(c->data)->raised_bitmap) ++count;
    }
    return count;
}

// New types are pushed to the front of the list, so the walk meets the latest one first. The code
// is written only when the answer is 1.
int MKP_store_user_type_first(Annotation* ann, MKP_list_iterator* it, uint16_t* code) noexcept {
    void* data;
    if (!MKP_list_first(ann->object_store->user_types, it, &data)) return 0;
    *code = static_cast<const MKP_user_object_type*>(data)->code;
    return 1;
}

int MKP_store_user_type_next(Annotation* ann, MKP_list_iterator* it, uint16_t* code) noexcept {
    void* data;
    if (!MKP_list_next(ann->object_store->user_types, it, &data)) return 0;
    *code = static_cast<const MKP_user_object_type*>(data)->code;
    return 1;
}

MKP_error_code MKP_store_user_type_bitmaps(Annotation* ann, uint16_t code, win::HBITMAP* raised,
                                           win::HBITMAP* pressed) noexcept {
    // Both outputs are written in either case, with empty handles for an unregistered code, so the
    // caller never reads stale ones.
    const MKP_user_object_type* type = MKP_store_user_type(ann, code);
    *raised = type != nullptr ? type->raised_bitmap : win::HBITMAP();
    *pressed = type != nullptr ? type->pressed_bitmap : win::HBITMAP();
    return type != nullptr ? MKP_SUCCESS : MKP_ERR_OBJECT_CODE_INVALID;
}

}  // namespace mkp
