// The undo buffer: adding records (the oldest dropped past the limit) and
// taking back the newest group.
#include "engine/undo.h"

#include <win/message.h>
#include <win/update.h>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/view.h"

namespace mkp {

namespace {

// Keeps a list of changes and reverses them from its tail. MKP_undo_record_add pushes a record,
// with a copy of the object where the kind needs one, so it has to be called before the object
// changes. MKP_undo_step passes the newest record to takeBack, frees it and goes on until it has
// handled one that isn't chained. Each record owns its copy, unless takeBack gives that copy to
// the store.
constexpr uint32_t kLastKind = MKP_UNDO_FLIPPED;

// True for kinds 0, 3 and 5 to 8. Selecting, deselecting and creating are undone from the id
// alone, so those records carry a null copy.
bool hasCopy(uint32_t kind) {
    return kind == MKP_UNDO_MOVED || kind == MKP_UNDO_DELETED || kind >= MKP_UNDO_RESIZED;
}

void freeRecord(MKP_undo_record* r) {
    MKP_mem_free(r->copy);
    MKP_mem_free(r);
}

// Releases the resources a copy names.
void releaseResources(Annotation* ann, uint8_t* copy) {
    // A null field pointer means that the record names no such resource. Font ids are read as 16
    // bits, string and bitmap ids as 32.
    if (uint8_t* f = MKP_record_string_id(copy)) {
        MKP_res_string_release(ann, MKP_rec_get<uint32_t>(f, 0));
    }
    if (uint8_t* f = MKP_record_font_id(copy))
        MKP_res_font_release(ann, MKP_rec_get<uint16_t>(f, 0));
    if (uint8_t* f = MKP_record_bitmap_id(copy)) {
        MKP_res_bitmap_release(ann, MKP_rec_get<uint32_t>(f, 0));
    }
}

void repaintClipless(Annotation* ann, win::HWND host) {
    ann->clip_to_paint_rect = 0;
    win::UpdateWindow(host);
    ann->clip_to_paint_rect = 1;
}

// Takes back one record; the copy is taken from it when the store keeps it.
void takeBack(Annotation* ann, win::HWND host, MKP_undo_record* r) {
    switch (r->kind) {
        case MKP_UNDO_SELECTED:
            MKP_sel_deselect_one(ann, host, r->id);
            return;
        case MKP_UNDO_DESELECTED:
            MKP_sel_select_draw(ann, host, r->id);
            return;
        case MKP_UNDO_CREATED:
            // Deselecting and invalidating both go by the id, so they come before the object is
            // deleted.
            MKP_sel_deselect_one(ann, host, r->id);
            MKP_store_invalidate(ann, host, r->id);
            MKP_store_delete(ann, r->id);
            return;
        case MKP_UNDO_DELETED: {
            // Only under a free id: an object that took the id meanwhile stays
            // alone with it.
            if (MKP_store_exists(ann, r->id)) return;
            // Success is reported as the id itself, so another value means the object was not
            // added. The copy then stays with the record and is freed with it.
            if (MKP_store_add_with_id(ann, r->copy, r->id) != MKP_error_code(r->id)) return;
            uint8_t* rec = r->copy;
            // The store owns the copy from here on; clearing the pointer keeps freeRecord from
            // freeing it.
            r->copy = nullptr;
            MKP_notify_record notify{ann->self, MKP_rec_code(rec), r->id};
            win::SendMessageA(host, MKP_NOTIFY, MKP_NOTIFY_UNDELETE,
                              reinterpret_cast<win::LPARAM>(&notify));
            ann->clip_to_paint_rect = 0;
            {
                // The inner block ends the life of the device context holder, and so releases the
                // context, before the flag goes back to 1.
                MKP_host_dc h(ann, host);
                if (h.dc) MKP_store_paint_one(ann, h.dc, r->id);
            }
            ann->clip_to_paint_rect = 1;
            return;
        }
        default: {
            // Only over the object the copy was taken of: the same code and
            // length (an id reused by another object keeps that object).
            const uint8_t* live = MKP_store_record(ann, r->id);
            if (live == nullptr || MKP_rec_code(live) != MKP_rec_code(r->copy) ||
                MKP_rec_length(live) != MKP_rec_length(r->copy)) {
                return;
            }
            MKP_store_invalidate(ann, host, r->id);
            MKP_store_record_replace(ann, r->id, r->copy);
            // The first record of a group is the last to be taken back and the one with chained 0,
            // so a group of geometry changes is repainted once, at its end.
            if (r->chained == 0) repaintClipless(ann, host);
            return;
        }
    }
}

}  // namespace

MKP_undo_buffer* MKP_undo_create() noexcept {
    auto* u = static_cast<MKP_undo_buffer*>(MKP_mem_alloc_zero(sizeof(MKP_undo_buffer)));
    if (u == nullptr) return nullptr;
    u->limit = 1000;
    if ((u->records = MKP_list_create()) == nullptr) {
        MKP_mem_free(u);
        return nullptr;
    }
    return u;
}

void MKP_undo_destroy(Annotation* ann) noexcept {
    MKP_undo_buffer* u = ann->undo_buffer;
    if (u == nullptr) return;
    // Resources can be released only while the resource store exists, so this has to run before
    // that store is torn down. The copies are freed here because the list knows just the records
    // themselves.
    for (MKP_list_cell* c = u->records->header->head; c != nullptr; c = c->next) {
        auto* r = static_cast<MKP_undo_record*>(c->data);
        if (r->copy != nullptr && ann->resource_store != nullptr) releaseResources(ann, r->copy);
        MKP_mem_free(r->copy);
    }
    MKP_list_destroy_with_data(u->records);
    MKP_mem_free(u);
    ann->undo_buffer = nullptr;
}

MKP_error_code MKP_undo_record_add(Annotation* ann, uint32_t kind, uint32_t id,
                                   uint32_t chained) noexcept {
    MKP_undo_buffer* u = ann->undo_buffer;
    if (MKP_list_count(u->records) > u->limit) {
        MKP_list_cell* oldest = u->records->header->head;
        auto* r = static_cast<MKP_undo_record*>(oldest->data);
        MKP_list_unlink(u->records, oldest);
        freeRecord(r);
    }
    if (kind > kLastKind) return MKP_ERR_INVALID_ACTION;
    uint8_t* copy = nullptr;
    // Without a copy the change couldn't be taken back, so no record is added when copying fails.
    if (hasCopy(kind) && (copy = MKP_store_record_copy(ann, id)) == nullptr) {
        return MKP_ERR_OUT_OF_MEMORY;
    }
    auto* r = static_cast<MKP_undo_record*>(MKP_mem_alloc(sizeof(MKP_undo_record)));
    // The list stores the pointer, so the record can be filled in after the push. Until the push
    // succeeds nothing else owns the record or its copy, and both are freed on failure.
    if (r == nullptr || !MKP_list_push_back(u->records, r)) {
        MKP_mem_free(r);
        MKP_mem_free(copy);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    *r = MKP_undo_record{id, kind, chained, copy};
    return MKP_SUCCESS;
}

MKP_error_code MKP_undo_step(Annotation* ann, win::HWND host) noexcept {
    MKP_list* records = ann->undo_buffer->records;
    for (;;) {
        MKP_list_cell* newest = records->header->tail;
        if (newest == nullptr) return MKP_ERR_STACK_EMPTY;
        auto* r = static_cast<MKP_undo_record*>(newest->data);
        takeBack(ann, host, r);
        // Read before the record is freed. A group with the flags 0, 1, 1 takes three passes, from
        // the newest back to the record with 0.
        const bool chained = r->chained != 0;
        MKP_list_unlink(records, newest);
        freeRecord(r);
        if (!chained) return MKP_SUCCESS;
    }
}

// Drops nothing by itself; the new limit is first compared in the next MKP_undo_record_add.
MKP_error_code MKP_undo_limit_set(Annotation* ann, uint16_t limit) noexcept {
    ann->undo_buffer->limit = limit;
    return MKP_SUCCESS;
}

// Counts records, not groups, so it can be larger than the number of undo steps left.
int32_t MKP_undo_count(Annotation* ann) noexcept {
    return MKP_list_count(ann->undo_buffer->records);
}

int MKP_undo_empty(Annotation* ann) noexcept {
    return uint16_t(MKP_undo_count(ann)) == 0 ? 1 : 0;
}

}  // namespace mkp
